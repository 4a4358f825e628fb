// The dialog node (row 3): a title bar, a list of line blocks and up to two
// softkeys whose action kind goes back to the opener through its answer
// word; and the confirmations, information notes and error note the
// engine opens with it.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

inline constexpr uint32_t kRowDialog = 3;

// Dialog kinds.
inline constexpr uint32_t kDialogKindInformation = 1;
inline constexpr uint32_t kDialogKindError = 3;
inline constexpr uint32_t kDialogKindConfirm = 4;
inline constexpr uint32_t kDialogKinds = 6;

// The answers a confirmation writes into its answer word.
inline constexpr uint32_t kDialogYes = 4;
inline constexpr uint32_t kDialogNo = 5;

// Line kinds: the prefix glyph word of a line block (bit 16: a glyph is
// drawn, bits 0 to 15 its id).
inline constexpr uint32_t kDialogLinePlain = 0;
inline constexpr uint32_t kDialogLineNote = 7;
inline constexpr uint32_t kDialogLineNumber = 0x10005;
inline constexpr uint32_t kDialogLineError = 0x10007;

// Scroll-bar positions.
inline constexpr int32_t kDialogScrollUp = 1;
inline constexpr int32_t kDialogScrollDown = 8;
inline constexpr int32_t kDialogScrollBoth = 9;

// The word that tells a dialog record from other records.
inline constexpr uint32_t kDialogIdentity = 0x44494C47;

// A line block: its prefix glyph and its text, which it owns.
struct DialogLineBlock {
  uint32_t glyph;
  uint16_t* text;
};

// The push parameter of row 3 (the second push parameter is the answer
// word, or null).
struct DialogRequest {
  uint32_t kind;
  const uint16_t* title;
  DialogLineBlock** lines;
  uint16_t lineCount;
  uint8_t ownsArray;  // 1: the dialog frees the array and its blocks
  uint8_t ownsTitle;  // 1: the dialog frees the title
};

struct Dialog {
  Node node;
  uint32_t kind;
  uint32_t identity;
  const uint16_t* title;
  uint16_t lineCount;
  uint16_t lineCapacity;
  DialogLineBlock** lines;
  uint8_t ownsArray;
  uint8_t ownsTitle;
  uint32_t* result;
  uint16_t totalLines;
  uint16_t visibleLines;
  uint16_t firstLine;
  uint8_t stored;
};

// The first and third softkeys of each dialog kind (generated from
// data/tsn/dialog_softkeys.tsv); entry 0 is empty.
struct DialogSoftkey {
  uint8_t enabled;
  uint16_t text;
  uint16_t action;
};
struct DialogSoftkeys {
  DialogSoftkey first;
  DialogSoftkey third;
};
extern const DialogSoftkeys kDialogSoftkeysByKind[kDialogKinds + 1];

// ---- The dialog node ----
void Dialog_Preset(Dialog* dialog);
EngineResult Dialog_Load(Node* node, uint32_t row);
// 2 for no dialog, 11 for a record that is not one; 5 when the count
// exceeds the capacity, the capacity is 0 or the array is null.
EngineResult Dialog_AssignLineArray(Dialog* dialog, DialogLineBlock** lines, uint8_t owns, uint16_t capacity,
                                    uint16_t count);
// Frees what the dialog owns and clears it, keeping its identity word.
EngineResult Dialog_Delete(Dialog* dialog);

// ---- Line blocks ----
// A block on the engine heap that takes `text` (freed with the block);
// null when out of memory.
DialogLineBlock* DialogLineBlock_New(uint32_t kind, uint16_t* text);
DialogLineBlock* DialogLineBlock_Construct(DialogLineBlock* block, uint32_t kind, uint16_t* text);
// Frees the block and its text; 0.
EngineResult DialogLineBlock_Delete(DialogLineBlock* block);
uint32_t DialogLineBlock_GetPrefixGlyph(const DialogLineBlock* block);
const uint16_t* DialogLineBlock_GetText(const DialogLineBlock* block);
// Draws the block's lines after the first `skip` into the top of
// `region`, as many as fit, and moves the region's top below them; the
// lines of the block and those drawn go out.
EngineResult DialogLineBlock_Draw(const DialogLineBlock* block, uint16_t skip, uint16_t* lines, uint16_t* drawn,
                                  DeviceRect* region);
// The static line-block area (the error note's) for 0, else null.
DialogLineBlock* DialogLineBlock_GetSaticDialogLineBlocks(uint32_t which);

// ---- Dialogs the engine opens ----
// One line of line kind 0 under a title, with "(n)" after the title when
// `number` is given; a confirmation's answer goes to `answer`. 0 when the
// dialog is in front, 1 when out of memory, else the push's refusal.
EngineResult Dialog_ShowOneLine(uint32_t kind, uint32_t titleId, const uint8_t* number, uint32_t lineId,
                                uint32_t* answer);

EngineResult DeletePictureConfirm(uint32_t* answer);
EngineResult DeleteAnimationConfirm(uint32_t* answer);
EngineResult DeleteMelodyConfirm(uint32_t* answer);
EngineResult DiscardODIMediaConfirm(uint32_t* answer);
EngineResult OverwritePictureConfirm(uint32_t* answer);
EngineResult OverwriteAnimationConfirm(uint32_t* answer);
EngineResult OverwriteMelodyConfirm(uint32_t* answer);

EngineResult DeletePictureAcknowledge();
EngineResult DeleteAnimationAcknowledge();
EngineResult DeleteMelodyAcknowledge();
EngineResult SavePictureAcknowledge();
EngineResult SaveAnimationAcknowledge();
EngineResult SaveMelodyAcknowledge();
EngineResult SendMessageAcknowledge(uint8_t n);
EngineResult SendMessageAcknowledgeFailure();
EngineResult SendMessageOutOfMemory();
EngineResult StoreDraftAcknowledge(uint8_t n);
EngineResult StoreDraftAcknowledgeFailure();
EngineResult StoreMessageOutOfMemory();
EngineResult DeleteMessageAcknowledge();
EngineResult SaveVCardAcknowledge();
EngineResult SaveVCalendarAcknowledge();
EngineResult UPISaveRingtoneAcknowledge();
EngineResult UPIMelodyDiscardedAcknowledge();
EngineResult UPISavePictureLogoAcknowledge();
EngineResult UPIPictureDiscardedAcknowledge();
EngineResult UPISaveAnimationLogoAcknowledge();
EngineResult UPIAnimationDiscardedAcknowledge();
struct FileInfo;
// The message's phone number (21 characters) as a number line, then the
// question; the answer goes to `answer`.
EngineResult DeleteMessageConfirm(uint32_t* answer, const FileInfo* record);
// The empty-mailbox note of box kind 7, 8, 9 or another.
EngineResult EmptyMailBoxDialog(uint32_t kind);
// The error note of `code`, from static records: only the node is
// allocated. 60 while a dialog is in front.
EngineResult ErrorHandler(EngineResult code);
