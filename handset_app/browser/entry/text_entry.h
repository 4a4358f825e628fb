// The text entry engine of editable fields: one TextEntry record per field
// (text, cursor, insert or overwrite, shift and caps lock, the multi-tap
// state, the field type and the entry mode), its editing primitives, its
// key and character handling and the choice of entry mode.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/dev_ops.h"

struct FieldTypeDesc;

// The record of one field, kept in its own handle (164 bytes of 32-bit
// words; handles as their index, the field type as two words).
struct TextEntry {
  KitMID text;
  uint16_t cursor;
  uint16_t charCount;
  int16_t viewOffset;
  uint16_t self;  // the record's own handle as its index
  int32_t active;
  int32_t shift;
  int32_t capsLock;
  int32_t insertMode;
  int32_t acceptable;
  int32_t full;
  int32_t notice;
  int32_t explicitOverwrite;
  int32_t redraw;
  int32_t changed;
  int16_t extent[2];
  int16_t creatorValues[2];
  int32_t capacity;
  int32_t maxChars;
  int32_t createMode;
  int32_t masked;
  int32_t flag100;
  KitFn<const FieldTypeDesc*> fieldType;
  int16_t mode;
  int16_t preferredMode;
  int32_t insertNext;
  int32_t cycling;
  uint32_t typeData[5];
  uint32_t modeData[8];
  uint16_t creationFlags;
  uint16_t pad1;
  KitMID format;
  KitMID name;
};
static_assert(sizeof(TextEntry) == 164, "the text entry record is 164 bytes");

// Creation flags.
inline constexpr uint16_t kEntryMasked = 0x0001;
inline constexpr uint16_t kEntryMayBeEmpty = 0x0002;
inline constexpr uint16_t kEntryHintWord = 0x0004;
inline constexpr uint16_t kEntryHintHiragana = 0x0008;
inline constexpr uint16_t kEntryHintHankaku = 0x0010;
inline constexpr uint16_t kEntryHintNumeric = 0x0020;
inline constexpr uint16_t kEntryHintAlphabet = 0x0040;
inline constexpr uint16_t kEntryEmptyUnsaid = 0x0080;
inline constexpr uint16_t kEntryFlag100 = 0x0100;
inline constexpr uint16_t kEntryHintKatakana = 0x0200;
inline constexpr uint16_t kEntryHintAa = 0x0400;
inline constexpr uint16_t kEntryHintUpper = 0x0800;
inline constexpr uint16_t kEntryHintT = 0x1000;
inline constexpr uint16_t kEntryUrlField = 0x2000;

// Limits.
inline constexpr int32_t kEntryMaxChars = 1024;
inline constexpr int32_t kEntryInitialBytes = 32;
inline constexpr int32_t kEntryGrowStep = 64;

// Key and event codes the engine reads or posts.
inline constexpr uint16_t kEntryEventKey = 1;
inline constexpr uint16_t kEntryEventChar = 2;
inline constexpr uint16_t kEntryEventActivate = 14;
inline constexpr uint16_t kEntryEventError = 117;
inline constexpr uint32_t kEntryCmdSpace = 32;
inline constexpr uint32_t kEntryCmdCommitted = 192;
inline constexpr uint32_t kEntryCmdSoftRight = 213;
inline constexpr uint32_t kEntryCmdSoftLeft = 212;
inline constexpr uint32_t kEntryCmdDelete = 224;
inline constexpr uint32_t kEntryCmdClear = 231;
inline constexpr uint32_t kEntryCmdBack = 232;
inline constexpr uint32_t kEntryCmdForward = 233;
inline constexpr uint32_t kEntryCmdShift = 236;

// Texts of the kit's text table the engine shows.
inline constexpr uint16_t kEntryTextInvalid = 5140;
inline constexpr uint16_t kEntryTextNumber = 5143;
inline constexpr uint16_t kEntryTextNoNumber = 5144;
inline constexpr uint16_t kEntryTextClearValid = 5145;

// The kit's source-file number of the engine's assertions.
inline constexpr int32_t kEntryFile = 3017;

// An event for a focused field: class 1 key or command, 2 character, 14.
struct EntryEvent {
  uint16_t eventClass;
  uint16_t quiet;
  uint32_t code;
};

// Lifecycle (the handle ones lock the record themselves).
HZN32MID EntryCreate(uint16_t creationFlags, uint32_t fieldTypeKey, const char* format, const char* name,
                     int16_t creatorValue1, int16_t creatorValue2, int16_t maxLength);
HZN32MID EntryCreateSimple(int16_t creatorValue1, int16_t creatorValue2, int16_t maxLength);
void EntryDestroy(HZN32MID entry);
int EntryActivate(HZN32MID entry);
void EntryDeactivate(HZN32MID entry);
void EntryActivateMode(HZN32MID entry, int on);
void EntrySuspendTextMode(HZN32MID entry);

// Text.
int EntrySetText(HZN32MID entry, const char* text);
void EntryReplaceText(HZN32MID entry, const char* text);
int EntryInsertString(HZN32MID entry, const char* text, int withSpace);
int EntryValidateText(HZN32MID entry, const char* text);
int EntryValidateTextRecord(TextEntry* e, const char* text);
int EntryInsertStringRecord(TextEntry* e, const char* text, int withSpace);
int EntrySelectModeByNameRecord(TextEntry* e, const char* name);
int EntryCommandAvailableRecord(TextEntry* e, uint32_t code);
HZN32MID EntryHandleOf(const TextEntry* e);
int EntryInsertText(TextEntry* e, char* at, const char* text, int nChars, int insert);
int EntryDeleteChars(TextEntry* e, char* at, int n);
int EntryClearUrl(TextEntry* e, char* start, int n);
// A new counted handle with the formatted (or raw) text.
HZN32MID EntryGetFormattedText(HZN32MID entry, int keepMask);
HZN32MID EntryCopyText(HZN32MID entry);
int EntryGetTextAndCursor(HZN32MID entry, int* insertNext);
char* EntryGetBuffer(TextEntry* e);
char* EntryGetCursorPtr(TextEntry* e);

// Cursor.
void EntrySetCursor(TextEntry* e, char* position);
int EntryStepCursor(TextEntry* e, int forward);
void EntrySetCursorIndex(HZN32MID entry, int index);
void EntryResetCursor(TextEntry* e, int toEnd);
void EntryCursorToStart(HZN32MID entry);

// Events and commands: 0 not taken, 1 taken, 2 refused.
int EntryHandleEvent(HZN32MID entry, const EntryEvent& event);
int EntryHandleEventRecord(TextEntry* e, const EntryEvent& event);
int EntryHandleCommand(TextEntry* e, uint32_t code);
void EntryCommitPending(TextEntry* e, int notify);
void EntryCycleTimeout(uint32_t user, uint32_t id);
int EntryCommandAvailable(HZN32MID entry, uint32_t code);

// Modes.
struct EntryTryState {
  uint32_t tried;
  int16_t skip;
};
void EntryChooseMode(TextEntry* e, int cycleFromCurrent, int tryPreferred, int preferDefaultCapable,
                     int preferSymbols, uint16_t hints);
void EntryResetMode(TextEntry* e);
int EntryTryMode(TextEntry* e, EntryTryState* state, int index);
int EntryTryModes(TextEntry* e, EntryTryState* state, uint16_t mask, uint16_t value);
void EntryCheckModeAllowed(TextEntry* e, int tryPreferred);
// Lists (names non-null: up to *count labels as new counted handles) or
// selects by name (1 selected, 2 no such mode).
int EntryEnumModes(TextEntry* e, const char* name, int* count, int wantList, int16_t* icons, HZN32MID* labels,
                   uint16_t* flags, uint16_t hints);
void EntryGetModeList(HZN32MID entry, int* count, int16_t* icons, HZN32MID* labels, uint16_t* flags);
int EntrySelectModeByName(HZN32MID entry, const char* name);
const EntryModeRecord* EntryGetMode(const TextEntry* e);
uint32_t EntryGetModeTag(HZN32MID entry);
uint16_t EntryGetModeFlags(TextEntry* e);
uint16_t EntryGetTypeModeFlags(TextEntry* e);
// The label (into out, n bytes) and icon of the current mode and type.
int16_t EntryGetInfo(HZN32MID entry, char* out, int n, int16_t* icon);
int EntryModeUpdate(HZN32MID entry);
int EntryModeQuery(HZN32MID entry);
uint16_t EntryModeQuery2(HZN32MID entry);

// Accessors.
int32_t EntryGetShiftState(const TextEntry* e);
void EntrySetShiftState(TextEntry* e, int32_t state);
void EntrySetShift(TextEntry* e, int32_t shift);
int32_t EntryInsertsNext(const TextEntry* e);
void EntrySetInsertMode(TextEntry* e, int32_t insert);
void EntrySetMaxLength(TextEntry* e, int32_t maxLength);
int32_t EntryGetBufferLimit(const TextEntry* e);
int32_t EntryIsUrlField(const TextEntry* e);
const FieldTypeDesc* EntryGetFieldType(const TextEntry* e);
void EntryInvalidate(TextEntry* e);
void EntrySetExtent(TextEntry* e, int16_t a, int16_t b);
const char* EntryGetFormat(const TextEntry* e);
const char* EntryGetName(const TextEntry* e);
uint32_t EntryGetModeWord(const TextEntry* e);

// Text operations on device-set text.
int32_t EntryCountChars(const char* text);
int32_t TextBytesOfChars(const char* text, int32_t n);
const char* TextSkipChars(const char* text, int32_t n);
int32_t EntryCharIndexOf(const char* text, const char* position);
uint32_t EntryCharToCode(const char* character);
void EntryCodeToChar(uint32_t code, char* buffer);
const char* TextFindWordBoundary(const char* start, const char* at, int forward);
uint16_t StrLen16(const char* text);

// The record of a handle locked for the scope.
class EntryLock {
 public:
  explicit EntryLock(HZN32MID entry);
  ~EntryLock();
  EntryLock(const EntryLock&) = delete;
  EntryLock& operator=(const EntryLock&) = delete;
  TextEntry* get() const { return record_; }

 private:
  HZN32MID mid_;
  TextEntry* record_;
};

// Installs the engine's entries in the kit's neighbour table and the cycle
// timer in the timer function table.
void TextEntryInstall();
// The state the engine keeps across fields, cleared at the kit's start.
void TextEntryReset();
