#include "libtessan/Sms/tsnsmslib/entry/textbox_node.h"

#include <algorithm>

#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"

namespace {

constexpr uint16_t kPlus = u'+';
constexpr uint8_t kFont = 0;
constexpr uint16_t kEditFlags = kDLEditWrap | kDLEditCursor | (1u << 1);

TextBox* AsBox(Node* node) { return reinterpret_cast<TextBox*>(node); }

uint16_t* Buffer(const TextBox* box) { return box->edit->text; }

uint16_t Length(const TextBox* box) { return Buffer(box) != nullptr ? GetStringChars(Buffer(box)) : 0; }

void StopKeyTimer(TextBox* box) { Node_StopTimer(&box->keyTimer); }

void Insert(TextBox* box, uint16_t c, bool replace) {
  uint16_t* text = Buffer(box);
  if (text == nullptr || box->capacity < 2) return;
  const uint16_t length = Length(box);
  uint16_t& cursor = box->edit->cursor;
  if (!replace && length + 1 < box->capacity) {
    for (uint16_t i = length + 1; i > cursor; --i) text[i] = text[i - 1];
    text[cursor] = c;
    ++cursor;
    return;
  }
  text[cursor > 0 ? cursor - 1 : 0] = c;
  if (length == 0 && box->capacity > 1) {
    text[1] = 0;
    cursor = 1;
  }
}

void DeleteBefore(TextBox* box) {
  uint16_t* text = Buffer(box);
  uint16_t& cursor = box->edit->cursor;
  if (text == nullptr || cursor == 0) return;
  --cursor;
  for (uint16_t i = cursor; text[i] != 0; ++i) text[i] = text[i + 1];
}

void RedrawField(TextBox* box) {
  DLEditText* edit = box->edit;
  if (box->node.resource == kTextBoxRecipient) {
    for (Softkey& softkey : box->node.softkeys) {
      if (softkey.command != kTextBoxConfirm) continue;
      if (Length(box) == 0) {
        Softkey_Disable(&softkey);
      } else {
        Softkey_Enable(&softkey);
      }
      Softkey_Draw(&softkey);
    }
  }
  DL_ClearRect(edit->rect);
  edit->firstChar = 0;
  const uint16_t font = DL_GetFontHeight(kFont);
  if (box->framed != 0) {
    const DeviceRect field = edit->rect;
    DL_AdjustRectSize(&edit->rect, -2, -2);
    DL_RectOffset(&edit->rect, 1, 1);
    DL_EditText(edit);
    edit->rect = field;
    DeviceRect frame = field;
    const int32_t bottom = field.topY + font * std::max<uint16_t>(edit->linesDrawn, 1) + 2;
    frame.bottomY = static_cast<int16_t>(std::min<int32_t>(bottom, field.bottomY));
    DL_DrawRect(frame);
  } else {
    DL_EditText(edit);
  }
  const uint16_t length = Length(box);
  if (edit->charsDrawn < length) {
    int32_t position = 1;
    if (edit->firstChar == 0) {
      position = 8;
    } else if (edit->firstChar + edit->charsDrawn < length) {
      position = 9;
    }
    DL_DrawScrollBar(position);
  }
  DL_RefreshDisplay();
}

EngineResult Draw(Node* node) {
  TextBox* box = AsBox(node);
  DL_ClearDisplay();
  DL_DrawBackground();
  DLEditText title{};
  title.text = box->title->text;
  title.font = kFont;
  DLItemBar bar{};
  bar.text = &title;
  bar.highlight = 1;
  DL_DrawTitleBar(&bar);
  DeviceRect area = DL_GetAvailableRect();
  if (box->prompt != nullptr && box->prompt[0] != 0) {
    DLEditText prompt{};
    prompt.text = box->prompt;
    prompt.font = kFont;
    prompt.rect = area;
    const int32_t bottom = area.topY + DL_GetFontHeight(kFont);
    prompt.rect.bottomY = static_cast<int16_t>(std::min<int32_t>(bottom, area.bottomY));
    DL_EditText(&prompt);
    area.topY = prompt.rect.bottomY;
  }
  box->edit->rect = area;
  RedrawField(box);
  return kEngineOk;
}

void KeyPress(TextBox* box, uintptr_t key) {
  uint8_t replace = 0;
  uint16_t c = DL_HandleKeyPress(static_cast<int>(key), &box->keyTimer, &replace);
  const uint16_t length = Length(box);
  const bool atStart = length == 0 || (replace != 0 && box->edit->cursor <= 1);
  // '+' only starts a text: elsewhere the key's next character.
  if (c == kPlus && !atStart) c = tsn_DeviceOps().DeviceGetNextChar(static_cast<int>(key), 0);
  if (c != 0) {
    Insert(box, c, c != box->lastChar && replace != 0);
    box->lastChar = c;
  }
  RedrawField(box);
  box->keyTimer = DL_CreateKeyTimer();
}

EngineResult PressSoftkey(TextBox* box, uintptr_t data) {
  if (data == 0) return kEngineNoSoftkey;
  const uint32_t index = *reinterpret_cast<const uint32_t*>(data);
  if (index > 2) return kEngineNoSoftkey;
  const Softkey& softkey = box->node.softkeys[index];
  if (softkey.enabled == 0) return kEngineOk;
  const uint32_t kind = softkey.command;
  if (box->result != nullptr) *box->result = kind;
  switch (kind) {
    case kSoftkeyCommandAction: {
      const Action& action = box->node.action;
      return action.function(&box->node, action.a1, action.a2, action.a3);
    }
    case kTextBoxClear:
      if (Buffer(box) != nullptr) {
        std::fill(Buffer(box), Buffer(box) + box->capacity, uint16_t{0});
        box->edit->cursor = 0;
      }
      [[fallthrough]];
    case kTextBoxClose:
    case kTextBoxConfirm:
      StopKeyTimer(box);
      return Navigator_Pop(1);  // the box is gone after this
    default:
      return kEngineOk;
  }
}

EngineResult Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  TextBox* box = AsBox(node);
  if (type == kClientNotify) {
    if (param == kNotifyNewMessage) {
      tsn_DeviceOps().DeviceSetNewMessageIndication(1, static_cast<int>(kClientNotify));
    } else if (param == kNotifyToFront && Navigator_Foreground() == node) {
      if (box->waiting != 0) TextBox_AddressBookAction(box);
      tsn_DeviceOps().DeviceSetTextEntryMode(node->resource == kTextBoxRecipient ? kTextEntryNumber
                                                                                 : kTextEntryDefault);
      return Node_Draw(node);
    }
    return kEngineOk;
  }
  if (param != 0) return kEngineOk;
  switch (type) {
    case kClientTimerExpired:
      DL_HandleKeyTimer(&box->keyTimer);
      return kEngineOk;
    case kClientStoreContext:
      return Node_StoreContext(node);
    case kTextBoxKeyPress:
      KeyPress(box, data);
      return kEngineOk;
    case kTextBoxDelete:
    case kTextBoxDeleteAlternative:
      DeleteBefore(box);
      RedrawField(box);
      return kEngineOk;
    case kClientSoftkey:
      return PressSoftkey(box, data);
    case kClientBack:
      if (Buffer(box) != nullptr) {
        Buffer(box)[0] = 0;
        box->edit->cursor = 0;
      }
      RedrawField(box);
      StopKeyTimer(box);
      Node_CancelLong(node);
      return kEngineOk;
    case kTextBoxEntryMode:
      tsn_DeviceOps().DeviceSetTextEntryMode(kTextEntryDefault);
      RedrawField(box);
      return kEngineOk;
    case kTextBoxLeft:
    case kTextBoxLeftAlternative:
      if (box->edit->cursor > 0) --box->edit->cursor;
      RedrawField(box);
      return kEngineOk;
    case kTextBoxRight:
    case kTextBoxRightAlternative:
      if (box->edit->cursor < Length(box)) ++box->edit->cursor;
      RedrawField(box);
      return kEngineOk;
    default:
      return Node_Answer(node, type, data);
  }
}

void FreeAll(TextBox* box) {
  if (box->title != nullptr) {
    MemMgr_Deallocate(box->title->text);
    MemMgr_Deallocate(box->title);
  }
  MemMgr_Deallocate(box->prompt);
  MemMgr_Deallocate(box->edit);
  MemMgr_Deallocate(box->entry);
  MemMgr_Deallocate(box);
}

Node* DeleteNode(Node* node) {
  TextBox* box = AsBox(node);
  StopKeyTimer(box);
  FreeAll(box);
  return nullptr;
}

EngineResult Teardown(Node*) {
  tsn_DeviceOps().DeviceSetTextEntryMode(kTextEntryDefault);
  return kEngineOk;
}

}  // namespace

EngineResult TextBox_New(Node** out) {
  if (out == nullptr) return kEngineNothingToActOn;
  *out = nullptr;
  auto* box = static_cast<TextBox*>(MemMgr_Allocate(sizeof(TextBox)));
  if (box == nullptr) return kEngineOutOfMemory;
  *box = TextBox{};
  box->title = static_cast<TextBoxTitle*>(MemMgr_Allocate(sizeof(TextBoxTitle)));
  box->edit = static_cast<DLEditText*>(MemMgr_Allocate(sizeof(DLEditText)));
  if (box->title == nullptr || box->edit == nullptr) {
    FreeAll(box);
    return kEngineOutOfMemory;
  }
  *box->title = TextBoxTitle{};
  *box->edit = DLEditText{};
  Node_PresetKind(&box->node, kNodeKindTextBox, DeleteNode, TextBox_Load, Draw, Procedure);
  *out = &box->node;
  return kEngineOk;
}

EngineResult TextBox_Load(Node* node, uint32_t row) {
  const EngineResult loaded = Node_Load(node, row);
  if (loaded != kEngineOk) return loaded;
  TextBox* box = AsBox(node);
  if (node->resource >= kTextBoxKinds) return kEngineRowNotServed;
  const uint32_t* words = tbrTextBoxs[node->resource];
  uint16_t* title = Node_CopyText(GetResourceString(words[0]));
  if (title == nullptr) return kEngineOutOfMemory;
  uint16_t* prompt = Node_CopyText(GetResourceString(words[1]));
  if (prompt == nullptr) {
    MemMgr_Deallocate(title);
    return kEngineOutOfMemory;
  }
  MemMgr_Deallocate(box->title->text);
  MemMgr_Deallocate(box->prompt);
  box->title->text = title;
  std::copy(words + 2, words + 6, box->title->words);
  box->prompt = prompt;
  return kEngineOk;
}

EngineResult TextBox_Initialise(Node* node, uintptr_t param, uintptr_t param2) {
  const auto* init = reinterpret_cast<const TextBoxInit*>(param);
  auto* result = reinterpret_cast<TextBoxResult*>(param2);
  if (init == nullptr || result == nullptr || result->buffer == nullptr || result->capacity == 0) {
    return kEngineRowNotServed;
  }
  TextBox* box = AsBox(node);
  node->terminate = Teardown;
  box->capacity = result->capacity;
  box->result = &result->result;
  DLEditText* edit = box->edit;
  edit->text = result->buffer;
  edit->font = kFont;
  std::fill(result->buffer, result->buffer + box->capacity, uint16_t{0});
  uint16_t length = 0;
  if (init->text != nullptr) {
    for (; init->text[length] != 0 && length + 1 < box->capacity; ++length) result->buffer[length] = init->text[length];
  }
  edit->cursor = length;
  edit->alignment = 0;
  edit->flags = kEditFlags;
  box->framed = init->framed;
  if (node->resource == kTextBoxRecipient) {
    uint16_t* title = AppendNumberInBrackets(GetResourceString(tbrTextBoxs[kTextBoxRecipient][0]), init->number);
    if (title == nullptr) return kEngineOutOfMemory;
    MemMgr_Deallocate(box->title->text);
    box->title->text = title;
  }
  return kEngineOk;
}

EngineResult TextBox_LaunchAddressBook(Node* node, uintptr_t row, uintptr_t, uintptr_t) {
  if (node == nullptr) return kEngineNothingToActOn;
  TextBox* box = AsBox(node);
  if (box->entry == nullptr) {
    box->entry = static_cast<AddressBookEntry*>(MemMgr_Allocate(sizeof(AddressBookEntry)));
    if (box->entry == nullptr) return kEngineOutOfMemory;
    *box->entry = AddressBookEntry{};
  }
  const EngineResult pushed = Node_Push(node, row, 0, reinterpret_cast<uintptr_t>(box->entry));
  if (pushed == kEngineOk) box->waiting = 1;
  return pushed;
}

EngineResult TextBox_AddressBookAction(TextBox* box) {
  if (box->waiting != 0 && box->entry != nullptr && box->entry->result == kAddressBookChosen &&
      Buffer(box) != nullptr) {
    uint16_t* text = Buffer(box);
    std::fill(text, text + box->capacity, uint16_t{0});
    uint16_t n = 0;
    for (; n + 1 < box->capacity && n + 1 < kAddressBookNumberBytes && box->entry->number[n] != 0; ++n) {
      text[n] = static_cast<uint8_t>(box->entry->number[n]);
    }
    box->edit->cursor = n;
  }
  box->waiting = 0;
  return kEngineOk;
}
