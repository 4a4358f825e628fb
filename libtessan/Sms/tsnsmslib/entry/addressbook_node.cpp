#include "libtessan/Sms/tsnsmslib/entry/addressbook_node.h"

#include <algorithm>
#include <iterator>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

constexpr uint8_t kFont = 0;

AddressBook* AsBook(Node* node) { return reinterpret_cast<AddressBook*>(node); }

int PhoneBook(uint16_t* name, char* number, int mode) {
  return tsn_DeviceOps().DevicePhoneBook(0, name, number, mode);
}

// Whether the device has an entry after (mode 1) or before (mode 2) the
// one shown; the device is stepped back after a successful probe.
uint8_t Probe(int mode, int back) {
  AddressBookEntry scratch{};
  if (PhoneBook(scratch.name, scratch.number, mode) != 0) return 0;
  PhoneBook(scratch.name, scratch.number, back);
  return 1;
}

EngineResult Draw(Node* node) {
  AddressBook* book = AsBook(node);
  if (book->stored != 0) return kEngineOk;
  DL_ClearDisplay();
  DLEditText title{};
  title.text = const_cast<uint16_t*>(book->title);
  title.font = kFont;
  DLItemBar bar{};
  bar.text = &title;
  bar.highlight = 1;
  DL_DrawTitleBar(&bar);
  DeviceRect area = DL_GetAvailableRect();
  if (book->entry != nullptr) {
    DLEditText text{};
    text.text = book->entry->name;
    text.font = kFont;
    text.rect = area;
    text.alignment = 1;
    text.flags = kDLEditWrap;
    DL_EditText(&text);
    area.topY = static_cast<int16_t>(area.topY + DL_GetFontHeight(kFont) * text.linesDrawn);
    uint16_t number[kAddressBookNumberBytes] = {};
    for (uint16_t i = 0; i + 1 < kAddressBookNumberBytes && book->entry->number[i] != 0; ++i) {
      number[i] = static_cast<uint8_t>(book->entry->number[i]);
    }
    text = DLEditText{};
    text.text = number;
    text.font = kFont;
    text.rect = area;
    text.alignment = 1;
    text.flags = kDLEditWrap;
    if (area.topY < area.bottomY) DL_EditText(&text);
  }
  const int32_t position = (book->hasNext != 0 ? 8 : 0) + (book->hasPrevious != 0 ? 1 : 0);
  if (position != 0) DL_DrawScrollBar(position);
  DL_RefreshDisplay();
  return kEngineOk;
}

void Page(Node* node, bool forward) {
  AddressBook* book = AsBook(node);
  if (book->entry == nullptr) return;
  if (forward) {
    if (book->hasNext == 0) return;
    book->hasPrevious = 1;
    PhoneBook(book->entry->name, book->entry->number, kPhoneBookNext);
    book->hasNext = Probe(kPhoneBookNext, kPhoneBookPrevious);
  } else {
    if (book->hasPrevious == 0) return;
    book->hasNext = 1;
    PhoneBook(book->entry->name, book->entry->number, kPhoneBookPrevious);
    book->hasPrevious = Probe(kPhoneBookPrevious, kPhoneBookNext);
  }
  Node_Draw(node);
}

EngineResult PressSoftkey(AddressBook* book, uintptr_t data) {
  if (data == 0) return kEngineNoSoftkey;
  const uint32_t index = *reinterpret_cast<const uint32_t*>(data);
  if (index > 2) return kEngineNoSoftkey;
  const Softkey& softkey = book->node.softkeys[index];
  if (softkey.enabled == 0) return kEngineOk;
  if (softkey.command != kAddressBookBack && softkey.command != kAddressBookChosen) return kEngineOk;
  if (book->entry != nullptr) book->entry->result = softkey.command;
  return Navigator_Pop(1);  // the node is gone after this
}

EngineResult Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  AddressBook* book = AsBook(node);
  if (type == kClientNotify) {
    if (param == kNotifyNewMessage) {
      tsn_DeviceOps().DeviceSetNewMessageIndication(1, static_cast<int>(kClientNotify));
    } else if (param == kNotifyToFront && Navigator_Foreground() == node) {
      return Node_Draw(node);
    }
    return kEngineOk;
  }
  if (param != 0) return kEngineOk;
  switch (type) {
    case kClientStoreContext:
      book->stored = 1;
      return Node_StoreContext(node);
    case kClientRestoreContext:
      return Node_RestoreMarked(&book->stored);
    case kClientSoftkey:
      return PressSoftkey(book, data);
    case kClientBack:
      Node_CancelLong(node);
      return kEngineOk;
    case kClientKeyUp:
    case kClientKeyUpAlternative:
      Page(node, false);
      return kEngineOk;
    case kClientKeyDown:
    case kClientKeyDownAlternative:
      Page(node, true);
      return kEngineOk;
    default:
      return Node_Answer(node, type, data);
  }
}

EngineResult Teardown(Node* node) {
  AddressBook* book = AsBook(node);
  if (book->ownsTitle != 0) MemMgr_Deallocate(const_cast<uint16_t*>(book->title));
  book->title = nullptr;
  book->ownsTitle = 0;
  return kEngineOk;
}

Node* DeleteNode(Node* node) {
  AddressBook_Delete(node);
  return nullptr;
}

}  // namespace

void AddressBookEntry_Reset(AddressBookEntry* entry) {
  if (entry == nullptr) return;
  std::fill(std::begin(entry->name), std::end(entry->name), uint16_t{0});
  std::fill(std::begin(entry->number), std::end(entry->number), '\0');
}

EngineResult AddressBook_New(Node** out) {
  if (out == nullptr) return kEngineNothingToActOn;
  *out = nullptr;
  auto* book = static_cast<AddressBook*>(MemMgr_Allocate(sizeof(AddressBook)));
  if (book == nullptr) return kEngineOutOfMemory;
  *book = AddressBook{};
  Node_PresetKind(&book->node, kNodeKindAddressBook, DeleteNode, AddressBook_Load, Draw, Procedure);
  book->identity = kAddressBookIdentity;
  book->node.terminate = Teardown;
  *out = &book->node;
  return kEngineOk;
}

EngineResult AddressBook_Delete(Node* node) {
  if (node == nullptr) return kEngineOk;
  AddressBook* book = AsBook(node);
  if (node->kind != kNodeKindAddressBook || book->identity != kAddressBookIdentity) return kEngineOk;
  Teardown(node);
  book->identity = 0;
  MemMgr_Deallocate(book);
  return kEngineOk;
}

EngineResult AddressBook_Load(Node* node, uint32_t row) {
  const EngineResult loaded = Node_Load(node, row);
  if (loaded != kEngineOk) return loaded;
  AddressBook* book = AsBook(node);
  if (node->resource >= kAddressBookResources) return kEngineRowNotServed;
  book->title = GetResourceString(abrAddressBooks[node->resource]);
  book->ownsTitle = 0;
  book->hasPrevious = book->hasNext = 0;
  // The row's loader clears the teardown of a row without initialiser.
  node->terminate = Teardown;
  return kEngineOk;
}

EngineResult AddressBook_Initialise(Node* node, uintptr_t, uintptr_t param2) {
  auto* entry = reinterpret_cast<AddressBookEntry*>(param2);
  if (node == nullptr || entry == nullptr) return kEngineRowNotServed;
  AddressBook* book = AsBook(node);
  node->terminate = Teardown;
  book->entry = entry;
  entry->result = kAddressBookNone;
  AddressBookEntry_Reset(entry);
  if (PhoneBook(entry->name, entry->number, kPhoneBookFirst) != 0) {
    Softkey_Disable(&node->softkeys[2]);
    AddressBookEntry_Reset(entry);
    return kEngineOk;
  }
  book->hasNext = Probe(kPhoneBookNext, kPhoneBookPrevious);
  return kEngineOk;
}
