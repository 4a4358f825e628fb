// Entry modes and field types: the mode table (the device's mode rows with
// the kit's defaults for the slots a row leaves empty), the field-type
// table (the WML format mask and the phone number), their operations with
// the call-out wrappers of external rows, and the growable pointer vector.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/entry/text_entry.h"

// Mode flags.
inline constexpr uint16_t kModeOneInsert = 0x0001;
inline constexpr uint16_t kModeUpper = 0x0002;
inline constexpr uint16_t kModeLower = 0x0004;
inline constexpr uint16_t kModeDefaultCapable = 0x0008;
inline constexpr uint16_t kModeDigits = 0x0010;
inline constexpr uint16_t kModeSymbols = 0x0020;
inline constexpr uint16_t kModeWord = 0x0040;
inline constexpr uint16_t kModeMaskedOk = 0x0100;
inline constexpr uint16_t kModeHiragana = 0x0200;
inline constexpr uint16_t kModeHankaku = 0x0400;
inline constexpr uint16_t kModeNumericHint = 0x0800;
inline constexpr uint16_t kModeAlphabet = 0x1000;
inline constexpr uint16_t kModeKatakana = 0x4000;
inline constexpr uint16_t kModeWeb = 0x8000;
inline constexpr int16_t kModeNoIcon = -1;
inline constexpr int kModeTableMax = 32;
// The tags compared by EntrySuspendTextMode.
inline constexpr uint32_t kModeTagAlpha = 0x5550616c;  // "UPal"
inline constexpr uint32_t kModeTagPr = 0x55507072;     // "UPpr"
// The format-mask type's flags.
inline constexpr uint16_t kFormatTypeFlags = 0xb77e;
// The source-file number of the call-out wrappers' assertions.
inline constexpr int32_t kEntryCallOutFile = 231;
// Bytes of one label text.
inline constexpr int kEntryLabelBytes = 32;

// Label texts a mode or type gives (element 1 the label shown).
struct EntryLabels {
  char text[2][kEntryLabelBytes];
};

// One field-type row: its key, external flag, accepted mode flags and
// nine operations (the record and its type data first).
struct FieldTypeDesc {
  uint32_t key;
  uint32_t external;
  uint16_t flags;
  uint16_t (*typeModeFlags)(TextEntry* e, uint32_t* data, const EntryModeRecord* mode, int32_t moved);
  int (*typeValidateText)(TextEntry* e, uint32_t* data, const char* text);
  int (*typeKey)(TextEntry* e, uint32_t* data, const EntryEvent* event, uint16_t* errorText);
  void (*typeFormat)(TextEntry* e, uint32_t* data, uint16_t size, char* out, const char* text, int* cursorOut,
                     int cursorIn);
  void (*typeSetText)(TextEntry* e, uint32_t* data, uint16_t size, char* out, const char* text, int* cursorOut,
                      int cursorIn);
  void (*typeNotify)(TextEntry* e, uint32_t* data);
  void (*typeInfo)(TextEntry* e, uint32_t* data, EntryLabels* labels, int n, int16_t* icon);
  void (*typeInit)(TextEntry* e, uint32_t* data, const char* format);
  void (*typeDestroy)(TextEntry* e, uint32_t* data);
};

// The field-type table: format mask (key 0), phone number (key 1).
extern const FieldTypeDesc formatTypeDesc;
const FieldTypeDesc* FieldTypeTable(int row);
const FieldTypeDesc* FieldTypeLookup(uint32_t key);

// The mode table: the device's rows, ending with null.
const EntryModeRecord* ModeTableRow(int index);
int ModeTableCount();
uint32_t ModeTag(const EntryModeRecord* mode);

// The mode operations with the kit's defaults for empty slots.
int ModeCallKey(TextEntry* e, uint32_t code);
int ModeCallChar(TextEntry* e, const char* character);
uint16_t ModeCallQuery(TextEntry* e, uint16_t value);
int ModeCallEnter(TextEntry* e);
void ModeCallLeave(TextEntry* e);
void ModeCallCommit(TextEntry* e);
int16_t ModeCallInfo(TextEntry* e, EntryLabels* labels, int n, int16_t* icon);
int ModeCallUpdate(TextEntry* e);
uint16_t ModeCallFlags(TextEntry* e);

// Default operations.
int16_t ModeInfoDefault(TextEntry* e, const EntryModeRecord* mode, EntryLabels* labels, int n, int16_t* icon);
uint16_t EntryModeAllowed(TextEntry* e, uint32_t* data, const EntryModeRecord* mode, int32_t moved);
int TypeValidateAll(TextEntry* e, uint32_t* data, const char* text);
int EntryNoopCB(TextEntry* e, uint32_t* data, const EntryEvent* event, uint16_t* errorText);
void FieldTypeCopyText(TextEntry* e, uint32_t* data, uint16_t size, char* out, const char* text, int* cursorOut,
                       int cursorIn);
void TypeNotifyCount(TextEntry* e, uint32_t* data);
// TextCopyCut: at most size - 1 bytes, the cursor at most the copy's end.
void TextCopyCut(uint16_t size, char* out, const char* text, int* cursorOut, int cursorIn);

// The format mask.
int EntryFormatClassAtCursor(TextEntry* e);
// Compiles a format into a mask record for tests and fuzzing: the classes
// (one byte a position), the repeat count and the numeric flag; 0 when the
// format was refused and "*M" used instead.
struct FormatMask {
  uint8_t classes[256];
  char literals[256 * 4];
  uint16_t length;
  int16_t repeat;
  uint8_t single;
  uint8_t numeric;
};
int FormatMaskParse(const char* format, FormatMask* out);

// The growable pointer vector.
struct PtrVec {
  uint16_t count;
  uint16_t step;
  uint16_t capacity;
  HZN32MID items;
};
void PtrVecInit(PtrVec* v, uint16_t step);
int PtrVecPush(PtrVec* v, uint32_t item);
uint32_t PtrVecPop(PtrVec* v);
uint32_t PtrVecGet(const PtrVec* v, uint16_t index);
uint16_t PtrVecCount(const PtrVec* v);
int PtrVecIsEmpty(const PtrVec* v);
int PtrVecAddUnique(PtrVec* v, uint32_t item);
