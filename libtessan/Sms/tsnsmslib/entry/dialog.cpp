#include "libtessan/Sms/tsnsmslib/entry/dialog.h"

#include <algorithm>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/display/display_mgr.h"
#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"

namespace {

constexpr uint8_t kDialogFont = 0;
// Text starts this far right of a prefix glyph's column.
constexpr int16_t kGlyphIndent = kDLGlyphSide + 1;
// The most lines one block is broken into.
constexpr uint16_t kBlockMaxLines = 64;

// The error note's static records.
DialogLineBlock gStaticBlocks[1];
DialogLineBlock* gStaticLines[1] = {&gStaticBlocks[0]};
// The answer word of notes, which nobody reads.
uint32_t gUnreadAnswer = 0;

EngineResult Check(const Dialog* dialog) {
  if (dialog == nullptr) return kEngineNoSoftkey;
  if (dialog->identity != kDialogIdentity) return kEngineWrongObject;
  return kEngineOk;
}

void ClearFields(Dialog* dialog) {
  dialog->kind = 0;
  dialog->title = nullptr;
  dialog->lineCount = dialog->lineCapacity = 0;
  dialog->lines = nullptr;
  dialog->ownsArray = dialog->ownsTitle = 0;
  dialog->result = nullptr;
  dialog->totalLines = dialog->visibleLines = dialog->firstLine = 0;
  dialog->stored = 0;
}

Dialog* AsDialog(Node* node) { return reinterpret_cast<Dialog*>(node); }

bool GlyphShown(uint32_t glyph) { return (glyph & kDLGlyphPresent) != 0; }

uint16_t LineHeight(uint32_t glyph) {
  const uint16_t font = DL_GetFontHeight(kDialogFont);
  return std::max<uint16_t>(font, GlyphShown(glyph) ? kDLGlyphSide : 1);
}

struct BlockLine {
  uint16_t start;
  uint16_t count;
};

// The block's text broken into lines of `width` pixels, wrapped after the
// last break character of a line that does not end at one.
uint16_t BreakLines(const uint16_t* text, uint16_t width, BlockLine* lines) {
  const uint16_t length = GetStringChars(text);
  uint16_t n = 0;
  uint16_t pos = 0;
  while (pos < length && n < kBlockMaxLines) {
    uint16_t count = 0, used = 0;
    DL_GetFittingChars(text + pos, kDialogFont, width, 0, &count, &used, static_cast<uint16_t>(length - pos), false);
    if (count == 0) break;  // narrower than one character
    if (pos + count < length && DL_IsBreakChar(text[pos + count]) == 0) {
      for (uint16_t k = static_cast<uint16_t>(pos + count - 1); k > pos; --k) {
        if (DL_IsBreakChar(text[k]) != 0) {
          count = static_cast<uint16_t>(k - pos + 1);
          break;
        }
      }
    }
    lines[n++] = BlockLine{pos, count};
    pos = static_cast<uint16_t>(pos + count);
  }
  return n;
}

void DrawSoftkeys(const Node* node) {
  for (const Softkey& softkey : node->softkeys) Softkey_Draw(&softkey);
}

// Title bar, the visible lines from the first shown one, the scroll bar.
EngineResult DrawDialog(Dialog* dialog, bool recount) {
  if (dialog->stored != 0) return kEngineOk;
  DL_ClearDisplay();
  DLEditText title{};
  title.text = const_cast<uint16_t*>(dialog->title);
  title.font = kDialogFont;
  DLItemBar bar{};
  bar.text = &title;
  bar.highlight = 1;
  DL_DrawTitleBar(&bar);
  DeviceRect region = DL_GetAvailableRect();
  uint16_t total = 0, visible = 0;
  for (uint16_t i = 0; i < dialog->lineCount; ++i) {
    const DialogLineBlock* block = dialog->lines[i];
    if (block == nullptr) continue;
    const uint16_t skip = dialog->firstLine > total ? static_cast<uint16_t>(dialog->firstLine - total) : 0;
    uint16_t lines = 0, drawn = 0;
    DialogLineBlock_Draw(block, skip, &lines, &drawn, &region);
    total = static_cast<uint16_t>(total + lines);
    visible = static_cast<uint16_t>(visible + drawn);
  }
  if (recount) {
    dialog->totalLines = total;
    dialog->visibleLines = visible;
  }
  if (dialog->visibleLines < dialog->totalLines) {
    int32_t position = kDialogScrollUp;
    if (dialog->firstLine == 0) {
      position = kDialogScrollDown;
    } else if (dialog->firstLine + dialog->visibleLines < dialog->totalLines) {
      position = kDialogScrollBoth;
    }
    DL_DrawScrollBar(position);
  }
  DL_RefreshDisplay();
  return kEngineOk;
}

EngineResult Draw(Node* node) {
  Dialog* dialog = AsDialog(node);
  if (dialog->kind < 1 || dialog->kind > kDialogKinds) return kEngineWrongObject;
  dialog->firstLine = 0;
  return DrawDialog(dialog, true);
}

void Scroll(Dialog* dialog, int step) {
  if (step < 0 && dialog->firstLine > 0) {
    --dialog->firstLine;
  } else if (step > 0 && dialog->firstLine + dialog->visibleLines < dialog->totalLines) {
    ++dialog->firstLine;
  } else {
    return;
  }
  DrawDialog(dialog, false);
  DrawSoftkeys(&dialog->node);
}

EngineResult PressSoftkey(Dialog* dialog, uintptr_t data) {
  if (data == 0) return kEngineNoSoftkey;
  const uint32_t index = *reinterpret_cast<const uint32_t*>(data);
  if (index > 2) return kEngineNoSoftkey;
  const Softkey& softkey = dialog->node.softkeys[index];
  if (softkey.enabled == 0) return kEngineOk;
  switch (softkey.command) {
    case 1:
    case kDialogYes:
    case kDialogNo:
    case 6:
    case 7:
    case 13:
      if (dialog->result != nullptr) *dialog->result = softkey.command;
      return Navigator_Pop(1);  // the dialog is gone after this
    default:
      return kEngineOk;
  }
}

EngineResult Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  Dialog* dialog = AsDialog(node);
  switch (type) {
    case kClientStoreContext:
      dialog->stored = 1;
      return Node_StoreContext(node);
    case kClientRestoreContext:
      return Node_RestoreMarked(&dialog->stored);
    case kClientSoftkey:
      return PressSoftkey(dialog, data);
    case kClientBack:
      Node_CancelLong(node);
      return kEngineOk;
    case kClientKeyUp:
    case kClientKeyUpAlternative:
      Scroll(dialog, -1);
      return kEngineOk;
    case kClientKeyDown:
    case kClientKeyDownAlternative:
      Scroll(dialog, 1);
      return kEngineOk;
    case kClientNotify:
      if (param == kNotifyNewMessage) {
        tsn_DeviceOps().DeviceSetNewMessageIndication(1, static_cast<int>(kClientNotify));
      } else if (param == kNotifyToFront && Navigator_Foreground() == node) {
        return Node_Draw(node);
      }
      return kEngineOk;
    default:
      return Node_Answer(node, type, data);
  }
}

EngineResult Teardown(Node* node) { return Dialog_Delete(AsDialog(node)); }

Node* DeleteNode(Node* node) {
  Dialog_Delete(AsDialog(node));
  MemMgr_Deallocate(node);
  return nullptr;
}

}  // namespace

// ---- The dialog node ----

void Dialog_Preset(Dialog* dialog) {
  Node_PresetKind(&dialog->node, kNodeKindDialog, DeleteNode, Dialog_Load, Draw, Procedure);
  dialog->node.terminate = Teardown;
  dialog->identity = kDialogIdentity;
  ClearFields(dialog);
}

EngineResult Dialog_New(Node** node) {
  if (node == nullptr) return kEngineNothingToActOn;
  *node = nullptr;
  auto* dialog = static_cast<Dialog*>(MemMgr_Allocate(sizeof(Dialog)));
  if (dialog == nullptr) return kEngineOutOfMemory;
  Dialog_Preset(dialog);
  *node = &dialog->node;
  return kEngineOk;
}

EngineResult Dialog_Load(Node* node, uint32_t row) { return Node_Load(node, row); }

EngineResult Dialog_Initialise(Node* node, uintptr_t param, uintptr_t param2) {
  Dialog* dialog = AsDialog(node);
  EngineResult result = Check(dialog);
  if (result != kEngineOk) return result;
  const auto* request = reinterpret_cast<const DialogRequest*>(param);
  if (request == nullptr) return kEngineNothingToActOn;
  dialog->kind = request->kind;
  dialog->title = request->title;
  dialog->result = reinterpret_cast<uint32_t*>(param2);
  dialog->ownsTitle = request->ownsTitle;
  result = Dialog_AssignLineArray(dialog, request->lines, request->ownsArray, request->lineCount, request->lineCount);
  if (result == kEngineOk && request->kind >= 1 && request->kind <= kDialogKinds) {
    const DialogSoftkeys& keys = kDialogSoftkeysByKind[request->kind];
    if (keys.first.enabled != 0) {
      result = Node_SetSoftkey(node, kSoftkeyLeft, keys.first.text, keys.first.action);
    } else {
      Softkey_Disable(Node_GetSoftkey(node, kSoftkeyLeft));
    }
    if (result == kEngineOk && keys.third.enabled != 0) {
      result = Node_SetSoftkey(node, kSoftkeyRight, keys.third.text, keys.third.action);
    }
  }
  // On a refusal nothing is taken: the opener still owns what it gave.
  if (result != kEngineOk) ClearFields(dialog);
  return result;
}

EngineResult Dialog_AssignLineArray(Dialog* dialog, DialogLineBlock** lines, uint8_t owns, uint16_t capacity,
                                    uint16_t count) {
  const EngineResult result = Check(dialog);
  if (result != kEngineOk) return result;
  if (count > capacity || capacity == 0 || lines == nullptr) return kEngineNothingToActOn;
  dialog->lines = lines;
  dialog->lineCount = count;
  dialog->lineCapacity = capacity;
  dialog->ownsArray = owns;
  return kEngineOk;
}

EngineResult Dialog_Delete(Dialog* dialog) {
  const EngineResult result = Check(dialog);
  if (result != kEngineOk) return result;
  if (dialog->ownsTitle != 0) MemMgr_Deallocate(const_cast<uint16_t*>(dialog->title));
  if (dialog->ownsArray != 0 && dialog->lines != nullptr) {
    for (uint16_t i = 0; i < dialog->lineCount; ++i) DialogLineBlock_Delete(dialog->lines[i]);
    MemMgr_Deallocate(dialog->lines);
  }
  ClearFields(dialog);
  return kEngineOk;
}

// ---- Line blocks ----

DialogLineBlock* DialogLineBlock_New(uint32_t kind, uint16_t* text) {
  auto* block = static_cast<DialogLineBlock*>(MemMgr_Allocate(sizeof(DialogLineBlock)));
  if (block == nullptr) return nullptr;
  return DialogLineBlock_Construct(block, kind, text);
}

DialogLineBlock* DialogLineBlock_Construct(DialogLineBlock* block, uint32_t kind, uint16_t* text) {
  if (block == nullptr) return nullptr;
  block->glyph = kind;
  block->text = text;
  return block;
}

EngineResult DialogLineBlock_Delete(DialogLineBlock* block) {
  if (block == nullptr) return kEngineOk;
  MemMgr_Deallocate(block->text);
  MemMgr_Deallocate(block);
  return kEngineOk;
}

uint32_t DialogLineBlock_GetPrefixGlyph(const DialogLineBlock* block) { return block != nullptr ? block->glyph : 0; }

const uint16_t* DialogLineBlock_GetText(const DialogLineBlock* block) {
  return block != nullptr ? block->text : nullptr;
}

EngineResult DialogLineBlock_Draw(const DialogLineBlock* block, uint16_t skip, uint16_t* lines, uint16_t* drawn,
                                  DeviceRect* region) {
  if (lines != nullptr) *lines = 0;
  if (drawn != nullptr) *drawn = 0;
  if (block == nullptr || region == nullptr) return kEngineNothingToActOn;
  const bool glyph = GlyphShown(block->glyph);
  const int16_t indent = glyph ? kGlyphIndent : 0;
  const int width = DL_RectWidth(*region) - indent - 1;
  BlockLine broken[kBlockMaxLines];
  uint16_t n = width > 0 ? BreakLines(block->text, static_cast<uint16_t>(width), broken) : 0;
  // A glyph without text still takes its line.
  if (n == 0 && glyph) broken[n++] = BlockLine{0, 0};
  const uint16_t height = LineHeight(block->glyph);
  uint16_t shown = 0;
  for (uint16_t i = skip; i < n; ++i) {
    const int16_t top = region->topY;
    if (top + height - 1 > region->bottomY) break;
    if (broken[i].count != 0) {
      const DevicePoint at{static_cast<int16_t>(region->topX + indent + 1), top};
      tsn_DeviceOps().DeviceDrawText(&at, block->text + broken[i].start, broken[i].count, kDialogFont);
    }
    if (i == 0 && glyph) {
      DL_DrawGlyph(block->glyph, DeviceRect{region->topX, top, static_cast<int16_t>(region->topX + kDLGlyphSide - 1),
                                            static_cast<int16_t>(top + height - 1)});
    }
    region->topY = static_cast<int16_t>(top + height);
    ++shown;
  }
  if (lines != nullptr) *lines = n;
  if (drawn != nullptr) *drawn = shown;
  return kEngineOk;
}

DialogLineBlock* DialogLineBlock_GetSaticDialogLineBlocks(uint32_t which) {
  return which == 0 ? gStaticBlocks : nullptr;
}

// ---- Dialogs the engine opens ----

EngineResult Dialog_ShowOneLine(uint32_t kind, uint32_t titleId, const uint8_t* number, uint32_t lineId,
                                uint32_t* answer) {
  const uint16_t* title = GetResourceString(titleId);
  uint16_t* numbered = nullptr;
  if (number != nullptr) {
    numbered = AppendNumberInBrackets(title, *number);
    if (numbered == nullptr) return kEngineOutOfMemory;
    title = numbered;
  }
  auto** lines = static_cast<DialogLineBlock**>(MemMgr_Allocate(sizeof(DialogLineBlock*)));
  uint16_t* text = lines != nullptr ? Node_CopyText(GetResourceString(lineId)) : nullptr;
  DialogLineBlock* block = text != nullptr ? DialogLineBlock_New(kDialogLinePlain, text) : nullptr;
  if (block == nullptr) {
    MemMgr_Deallocate(text);
    MemMgr_Deallocate(lines);
    MemMgr_Deallocate(numbered);
    return kEngineOutOfMemory;
  }
  lines[0] = block;
  const DialogRequest request{kind, title, lines, 1, 1, static_cast<uint8_t>(numbered != nullptr ? 1 : 0)};
  const EngineResult result = Navigator_Push(kRowDialog, reinterpret_cast<uintptr_t>(&request),
                                             reinterpret_cast<uintptr_t>(answer != nullptr ? answer : &gUnreadAnswer));
  if (result != kEngineOk) {
    DialogLineBlock_Delete(block);
    MemMgr_Deallocate(lines);
    MemMgr_Deallocate(numbered);
  }
  return result;
}

EngineResult EmptyMailBoxDialog(uint32_t kind) {
  switch (kind) {
    case 7: return Dialog_ShowOneLine(kDialogKindInformation, 37, nullptr, 165, nullptr);
    case 8: return Dialog_ShowOneLine(kDialogKindInformation, 40, nullptr, 166, nullptr);
    case 9: return Dialog_ShowOneLine(kDialogKindInformation, 38, nullptr, 167, nullptr);
    default: return Dialog_ShowOneLine(kDialogKindInformation, 34, nullptr, 113, nullptr);
  }
}

EngineResult ErrorHandler(EngineResult code) {
  // The static records belong to the error note in front, if any.
  const Node* front = Navigator_Foreground();
  if (front != nullptr && front->kind == kNodeKindDialog) return kEngineRefused;
  DialogLineBlock* block = DialogLineBlock_GetSaticDialogLineBlocks(0);
  DialogLineBlock_Construct(block, kDialogLineError, const_cast<uint16_t*>(GetErrorString(code)));
  static DialogRequest request;
  request = DialogRequest{kDialogKindError, GetResourceString(134), gStaticLines, 1, 0, 0};
  return Navigator_Push(kRowDialog, reinterpret_cast<uintptr_t>(&request), reinterpret_cast<uintptr_t>(&gUnreadAnswer));
}
