// The composer's menus. The actions reach the composer only by posting
// client messages or through the data the menus were initialised with;
// sending runs through the recipient text box and the progress screen.
#include "libtessan/Sms/tsnsmslib/entry/editor_menu.h"

#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_packer.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/editor_node.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_items.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_node.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/entry/progress_node.h"
#include "libtessan/Sms/tsnsmslib/entry/textbox_node.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"

namespace {

// One send dialogue at a time.
struct SendState {
  // Moves from kSendIdle to kSendRecipient to kSendProgress and back; EditorMenu_SendMessage picks
  // its next step by it.
  uint32_t state;
  Node* menu;  // the menu the dialogue runs from
  // Owned here from packing until GoIdle frees the list or FinishSend takes it over.
  SMS_PACKET* packets;
  uint16_t count;
  // Kept here and not on a stack because the text box is given the addresses of request and
  // result, which ShowProgress reads in a later call.
  TextBoxInit request;
  TextBoxResult result;
  ProgressDataOut* progress;
};

SendState gSend{};
// The posted format message carries only this object's address, so it must outlive
// TextOptions_ChangeFormat. It holds one change at a time.
EditorFormatChange gFormatChange{};
const uint16_t kNoText[1] = {0};

// The cast checks nothing, so only nodes that are menus may be passed. A null node stays null.
Menu* AsMenu(Node* node) { return reinterpret_cast<Menu*>(node); }

uint16_t CountPackets(const SMS_PACKET* packet) {
  uint16_t n = 0;
  // Stops at 65535, since one more step would wrap the 16-bit count to 0 and make a full list look
  // empty.
  for (; packet != nullptr && n < 0xFFFF; packet = packet->next) ++n;
  return n;
}

void FreePackets() {
  FreeSMS_PACKET_LIST(gSend.packets);
  gSend.packets = nullptr;
  gSend.count = 0;
}

void FreeBuffer() {
  MemMgr_Deallocate(gSend.result.buffer);
  // Clears the pointer together with the capacity and the answer, so that a second call finds no
  // stale buffer to free.
  gSend.result = TextBoxResult{};
}

// Back to idle: the buffer and the packets are freed and the menu no
// longer waits.
void GoIdle() {
  // Must come before the menu pointer is cleared, as this is the only way back to the waiting
  // menu.
  if (gSend.menu != nullptr) gSend.menu->pending = 0;
  gSend.state = kSendIdle;
  gSend.menu = nullptr;
  FreeBuffer();
  FreePackets();
  ProgressDataOut_Delete(gSend.progress);
  gSend.progress = nullptr;
}

// A menu that ends while its send dialogue runs takes the dialogue with it.
EngineResult EditorMenu_Terminate(Node* menu) {
  // The menu is compared too, so that another menu of this kind can end without stopping a
  // dialogue it did not start.
  if (gSend.state != kSendIdle && gSend.menu == menu) GoIdle();
  return kEngineOk;
}

// Packs the tag list; on exhausted memory the out-of-memory note is shown
// and the answer is 0 with no packets.
EngineResult Pack(const TagQueue* tags, SMS_PACKET** packets, bool* quiet) {
  *packets = nullptr;
  *quiet = false;
  const EngineResult packed = EMS_Packer(tags, packets, 1);
  if (packed == kEngineOk) return kEngineOk;
  // A failed packing may leave part of a list behind; it is freed here, so callers get packets
  // only with success.
  FreeSMS_PACKET_LIST(*packets);
  *packets = nullptr;
  if (packed == kEngineOutOfMemory) {
    SendMessageOutOfMemory();
    *quiet = true;
    // The user has already been told, so this counts as handled. Callers must test quiet as well
    // as the result, or they would go on with a null list.
    return kEngineOk;
  }
  return packed;
}

// The message goes to the editor below the menu before the menu closes:
// the editor goes back to the top of its message when it comes to the
// front again, which would lose a running selection.
EngineResult PostAndClose(Node* menu, uint32_t type, uintptr_t target) {
  // The search runs down from the menu while it is still on the stack; after the pop its next
  // pointer could no longer be relied on.
  Node* editor = menu != nullptr ? menu->next : nullptr;
  while (editor != nullptr && editor->kind != kNodeKindEditor) editor = editor->next;
  // With no editor below, the order is reversed: the menu closes first and the message is posted
  // to the device instead.
  if (editor == nullptr) {
    const EngineResult closed = Navigator_Pop(1);
    if (closed != kEngineOk) return closed;
    return DevicePostMessage(type, 0, target);
  }
  const EngineResult posted = editor->procedure(editor, type, 0, target);
  const EngineResult closed = Navigator_Pop(1);
  // The menu closes even when the editor refuses the message, and the editor's refusal is the one
  // reported.
  return posted != kEngineOk ? posted : closed;
}

EngineResult AskForRecipient(Node* menu, const Envelope* record) {
  // Drops packets left from an earlier attempt before the pointer is overwritten.
  FreePackets();
  bool quiet = false;
  const EngineResult packed = Pack(record != nullptr ? record->tags : nullptr, &gSend.packets, &quiet);
  if (packed != kEngineOk || quiet) return packed;
  gSend.count = CountPackets(gSend.packets);
  // Nothing to send: the menu just closes, and the state is still idle.
  if (gSend.count == 0) return Navigator_Pop(1);
  const uint16_t* recipient = record->number[0] != 0 ? record->number : kNoText;
  // The request keeps a pointer into the record, so the record must live as long as the text box
  // uses it. The packet count has one byte here: 300 packets are given as 255.
  gSend.request = TextBoxInit{0, recipient, 1, static_cast<uint8_t>(gSend.count > 0xFF ? 0xFF : gSend.count)};
  auto* buffer = static_cast<uint16_t*>(MemMgr_Allocate(kRecipientChars * sizeof(uint16_t)));
  if (buffer == nullptr) {
    GoIdle();
    return kEngineOutOfMemory;
  }
  gSend.result = TextBoxResult{kRecipientChars, buffer, 0};
  // The state moves on before the push: the screen may already have
  // closed again when it returns.
  gSend.menu = menu;
  menu->pending = 1;
  gSend.state = kSendRecipient;
  const EngineResult pushed = Navigator_Push(kRowTextBox, reinterpret_cast<uintptr_t>(&gSend.request),
                                             reinterpret_cast<uintptr_t>(&gSend.result));
  if (pushed != kEngineOk) GoIdle();
  return pushed;
}

EngineResult ShowProgress() {
  const uint16_t* buffer = gSend.result.buffer;
  uint16_t length = 0;
  while (buffer != nullptr && length + 1 < gSend.result.capacity && buffer[length] != 0) ++length;
  // The loop above leaves room for the terminator: with a capacity of 10 it counts at most 9
  // characters. A cancelled box or an empty number ends the dialogue quietly, with the menu still
  // open.
  if (gSend.result.result != kTextBoxConfirm || length == 0) {
    GoIdle();
    return kEngineOk;
  }
  uint8_t* address = ConvertUcs2To8BitString(buffer, length, nullptr);
  ProgressDataIn* request = address != nullptr ? ProgressDataIn_New(gSend.packets, address, 1, 0, 1) : nullptr;
  if (request == nullptr) {
    // Without a request the converted address is still ours to free. Once the request exists, the
    // failure paths below delete the request only.
    MemMgr_Deallocate(address);
    GoIdle();
    return kEngineOutOfMemory;
  }
  ProgressDataOut_Delete(gSend.progress);
  gSend.progress = ProgressDataOut_New(0);
  if (gSend.progress == nullptr) {
    ProgressDataIn_Delete(request);
    GoIdle();
    return kEngineOutOfMemory;
  }
  // The sending may be over when the push returns; a refused push leaves
  // the request with us.
  gSend.state = kSendProgress;
  if (Navigator_Push(kRowProgress, reinterpret_cast<uintptr_t>(request), reinterpret_cast<uintptr_t>(gSend.progress)) !=
      kEngineOk) {
    ProgressDataIn_Delete(request);
    GoIdle();
    return kEngineOutOfMemory;
  }
  return kEngineOk;
}

EngineResult FinishSend() {
  // The dialogue is over before the menu closes, so its end leaves the
  // packets to us.
  SMS_PACKET* packets = gSend.packets;
  const uint16_t count = gSend.count;
  ProgressDataOut* progress = gSend.progress;
  gSend.packets = nullptr;
  // Taken out of gSend so that GoIdle does not delete the status, which is read below.
  gSend.progress = nullptr;
  GoIdle();
  // The state is idle by now, so EditorMenu_Terminate has nothing to undo. The pop also has to
  // precede the notes, or it would take the note off instead of the menu.
  Navigator_Pop(1);
  if (ProgressDataOut_GetTxStatus(progress) == 1) {
    SendMessageAcknowledge(static_cast<uint8_t>(count > 0xFF ? 0xFF : count));
    EditorMenu_StorePackets(packets, kFsBoxOutbox);
  } else {
    SendMessageAcknowledgeFailure();
  }
  ProgressDataOut_Delete(progress);
  FreeSMS_PACKET_LIST(packets);
  return kEngineOk;
}

// The item's setting as its byte shows it.
uint8_t FormatByte(const Editor* editor, uint8_t byte) {
  switch (byte) {
    case kTextOptionPredictive:
      return editor->predictive;
    case kTextOptionAlignment:
      return editor->tags.alignment;
    default:
      return editor->tags.formatByte;
  }
}

}  // namespace

uint32_t EditorMenu_SendState() { return gSend.state; }

EngineResult EditorMenu_StorePackets(SMS_PACKET* packets, uint32_t box) {
  const uint16_t count = CountPackets(packets);
  if (count == 0) return kEngineNoPackets;
  // All parts of one message share this number. The record and info.reference keep its low byte
  // and info.id the whole: 0x0123 is stored as 0x23 and 0x0123.
  const uint16_t reference = FS_NewMessageReference();
  uint8_t part = 1;
  for (SMS_PACKET* packet = packets; packet != nullptr; packet = packet->next, ++part) {
    packet->record.messageReference = static_cast<uint8_t>(reference);
    FileInfo info{};
    info.kind = kFsKindSmsSegment;
    info.reference = static_cast<uint8_t>(reference);
    info.id = reference;
    info.part = part;
    info.parts = static_cast<uint8_t>(count);
    info.length = sizeof(TsnSmsRecord);
    // Points into the packet itself, so the message reference has to be set first and the list
    // must stay alive through the store call.
    info.data = reinterpret_cast<uint8_t*>(&packet->record);
    info.box = box;
    const uint32_t stored = FS_StoreFile(&info);
    // Stops at the first failure; parts stored before it are not removed here.
    if (stored != kEngineOk) return stored;
  }
  return kEngineOk;
}

EngineResult EditorMenu_Initialise(Node* node, uintptr_t param, uintptr_t) {
  const auto* record = reinterpret_cast<const Envelope*>(param);
  if (node == nullptr || record == nullptr) return kEngineRowNotServed;
  Menu* menu = AsMenu(node);
  node->pending = 0;
  node->terminate = EditorMenu_Terminate;
  for (uint16_t i = 0; i < menu->itemCount; ++i) {
    if (i >= kEditorMenuItems) return kEngineRefused;
    MenuItem* item = menu->items[i];
    // Each data1 must have the type its action casts it to: the editor for the text options, the
    // tag list for storing and the whole envelope for sending.
    if (i == kEditorMenuTextOptionsItem) item->data1 = reinterpret_cast<uintptr_t>(record->editor);
    if (i == kEditorMenuStoreItem) item->data1 = reinterpret_cast<uintptr_t>(record->tags);
    if (i == kEditorMenuSendItem) item->data1 = param;
  }
  return kEngineOk;
}

EngineResult EditorMenu_StoreMessage(Node*, uintptr_t, uintptr_t tags, uintptr_t) {
  SMS_PACKET* packets = nullptr;
  bool quiet = false;
  const EngineResult packed = Pack(reinterpret_cast<const TagQueue*>(tags), &packets, &quiet);
  if (packed != kEngineOk || quiet) return packed;
  // Counted before storing for the note's number. An empty list makes EditorMenu_StorePackets
  // fail, so the failure note appears.
  const uint16_t count = CountPackets(packets);
  const EngineResult stored = EditorMenu_StorePackets(packets, kFsBoxDrafts);
  Navigator_Pop(1);
  if (stored != kEngineOk) {
    StoreDraftAcknowledgeFailure();
  } else {
    StoreDraftAcknowledge(static_cast<uint8_t>(count > 0xFF ? 0xFF : count));
  }
  FreeSMS_PACKET_LIST(packets);
  // A failed store still answers 0, because the note has already reported it.
  return kEngineOk;
}

EngineResult EditorMenu_SendMessage(Node* menu, uintptr_t, uintptr_t record, uintptr_t) {
  if (menu == nullptr) return kEngineNothingToActOn;
  // The same action runs once for each stage: ask for the recipient, start the sending, then
  // report and store the result.
  switch (gSend.state) {
    case kSendIdle:
      return AskForRecipient(menu, reinterpret_cast<const Envelope*>(record));
    case kSendRecipient:
      return ShowProgress();
    case kSendProgress:
      return FinishSend();
    default:
      GoIdle();
      return kEngineOk;
  }
}

EngineResult DoPostCutMessage(Node* menu, uintptr_t, uintptr_t, uintptr_t target) {
  return PostAndClose(menu, kEditorStartCut, target);
}
EngineResult DoPostCopyMessage(Node* menu, uintptr_t, uintptr_t, uintptr_t target) {
  return PostAndClose(menu, kEditorStartCopy, target);
}
EngineResult DoPostPasteMessage(Node* menu, uintptr_t, uintptr_t, uintptr_t target) {
  return PostAndClose(menu, kEditorPaste, target);
}
EngineResult DoPostStopMessage(Node* menu, uintptr_t, uintptr_t, uintptr_t target) {
  return PostAndClose(menu, kEditorStopCutCopy, target);
}
EngineResult DoPostCancelMessage(Node* menu, uintptr_t, uintptr_t, uintptr_t target) {
  return PostAndClose(menu, kEditorEndSelection, target);
}

EngineResult CutPasteSelectNextNode(Node* node, uintptr_t, uintptr_t data, uintptr_t) {
  if (node == nullptr) return kEngineNothingToActOn;
  // The row is tested first, so that Editor_SelectionRunning is asked only about a composer node.
  const bool selecting = node->row == kRowComposer && Editor_SelectionRunning(node);
  return Navigator_Push(selecting ? kRowSelectionMenu : kRowEditorMenu, data, 0);
}

EngineResult DoCreateMessage(Node*, uintptr_t row, uintptr_t, uintptr_t) {
  Envelope* envelope = nullptr;
  const EngineResult made = Envelope_New(&envelope);
  if (made != kEngineOk) return made;
  // The composer edits a tag list: a new message starts with an empty one.
  if (TagQueue_Create(&envelope->tags) != kEngineOk) {
    Envelope_Delete(envelope);
    return kEngineOutOfMemory;
  }
  const EngineResult pushed = Navigator_Push(static_cast<uint32_t>(row), reinterpret_cast<uintptr_t>(envelope), 0);
  // The envelope and its tag list stay ours until the push succeeds. The list goes first, while
  // the envelope still holds its pointer.
  if (pushed != kEngineOk) {
    TagQueue_Destroy(envelope->tags);
    Envelope_Delete(envelope);
  }
  return pushed;
}

uint32_t TextOptions_ItemText(uint32_t type, const Editor* editor) {
  if (editor == nullptr || type < kTextOptionFirstType || type >= kTextOptionFirstType + kTextOptionTypes) return 0;
  const TextOptionText& entry = kTextOptionTexts[type - kTextOptionFirstType];
  // Only the option's own bits count: with a mask of 0x03, a byte of 0x06 gives 2, and the entry
  // with value 2 supplies the text. Without a match the table's otherwise text is used.
  const uint8_t bits = FormatByte(editor, entry.byte) & entry.mask;
  for (uint8_t i = 0; i < entry.count; ++i) {
    if (entry.values[i].value == bits) return entry.values[i].text;
  }
  return entry.otherwise;
}

// Holds nothing to release, but must be installed, since TextOptions_Action calls node->terminate
// without testing it.
EngineResult TextOptions_Terminate(Node*) { return kEngineOk; }

EngineResult TextOptions_Initialise(Node* node, uintptr_t formatBytes, uintptr_t value) {
  if (node == nullptr) return kEngineRowNotServed;
  Menu* menu = AsMenu(node);
  node->terminate = TextOptions_Terminate;
  const auto* editor = reinterpret_cast<const Editor*>(formatBytes);
  for (uint16_t i = 0; i < menu->itemCount; ++i) {
    MenuItem* item = menu->items[i];
    item->data1 = formatBytes;
    item->data2 = value;
    const uint32_t text = TextOptions_ItemText(static_cast<uint32_t>(item->argument), editor);
    // 0 means the item shows no setting or there is no editor; it keeps the text it has.
    if (text == 0) continue;
    const uint16_t* shown = GetResourceString(text);
    uint16_t* copy = CreateCopyString(shown != nullptr ? shown : kNoText);
    // The old text is freed only after the copy exists, so an item never points to freed text when
    // memory runs out.
    if (copy == nullptr) return kEngineOutOfMemory;
    MemMgr_Deallocate(item->text);
    item->text = copy;
  }
  return kEngineOk;
}

EngineResult TextOptions_Action(Node* node, uintptr_t row, uintptr_t data, uintptr_t) {
  if (node == nullptr) return kEngineNothingToActOn;
  // The first call opens the submenu and marks the node as waiting; the next one clears the mark
  // and redraws the node. A refused push leaves the mark at 0, so the action can be tried again.
  switch (node->pending) {
    case 0: {
      const EngineResult pushed = Navigator_Push(static_cast<uint32_t>(row), data, 0);
      if (pushed == kEngineOk) node->pending = 1;
      return pushed;
    }
    case 1: {
      node->pending = 0;
      const EngineResult ended = node->terminate(node);
      if (ended != kEngineOk) return ended;
      return node->draw(node);
    }
    default:
      return kEngineRefused;
  }
}

EngineResult TextOptions_ChangeFormat(uint8_t mask, uint8_t value) {
  gFormatChange = EditorFormatChange{mask, value};
  // Back at the composer first, so that the change reaches it.
  const EngineResult back = Navigator_PopTo(kRowComposer);
  if (back != kEngineOk) return back;
  return DevicePostMessage(kEditorNotify, kEditorNotifyFormat, reinterpret_cast<uintptr_t>(&gFormatChange));
}

EngineResult TextOptions_PredictiveOn(Node*, uintptr_t, uintptr_t, uintptr_t) {
  return Navigator_PopTo(kRowComposer);
}
EngineResult TextOptions_PredictiveOff(Node*, uintptr_t, uintptr_t, uintptr_t) {
  return Navigator_PopTo(kRowComposer);
}

void MailboxMenu_FreeItems(Node* node, FileInfo* infos) {
  Menu* menu = AsMenu(node);
  if (menu == nullptr) return;
  // Needs the item count, so it runs before the items are removed. The infos array must have an
  // entry for each menu item.
  FS_FreeFileInfo(infos, menu->itemCount, 1);
  Menu_RemoveItems(node);
}

EngineResult MailboxMenu_ShowEmpty(uint32_t box) {
  // Closes the mailbox menu first; after the push, the pop would remove the note.
  Navigator_Pop(1);
  return EmptyMailBoxDialog(box);
}
