// The mailboxes, the message options and the envelope.
#include "libtessan/Sms/tsnsmslib/entry/mailbox.h"

#include <cstring>

#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/display/engine_timers.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_parser.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/editor_node.h"
#include "libtessan/Sms/tsnsmslib/entry/engine_error.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_items.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"

namespace {

constexpr uint32_t kTextDraft = 39;
// The command DraftsProcedure looks for on softkey 1; the other numbers in this group are text ids
// handed to GetResourceString.
constexpr uint32_t kCommandDelete = 10;
constexpr uint32_t kTitleDetails = 122;
constexpr uint32_t kTextFrom = 123;
constexpr uint32_t kTextTo = 124;
constexpr uint32_t kTextReceived = 125;
constexpr uint32_t kTextSent = 126;
constexpr uint32_t kTextNone = 113;
constexpr uint32_t kTextSegments = 127;
constexpr uint32_t kTextCentre = 128;
// Note titles in the order of the hot-text items: 0 call, 1 save number, 2 e-mail, 3 URL.
constexpr uint32_t kTitleHotText[4] = {103, 104, 105, 106};
constexpr uint32_t kTitleVCard = 224;
constexpr uint32_t kTitleVCalendar = 225;
// Capacity of a Line with its terminator, so a line carries at most 63 characters.
constexpr uint16_t kLineChars = 64;
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Answer of the information notes: nobody reads it.
uint32_t gNoteAnswer = 0;

// Both casts rely on the Node being the first member of Menu and the Menu the first member of
// Mailbox; moving either would break these casts and the freeing of a mailbox by its node pointer.
Mailbox* AsMailbox(Node* node) { return reinterpret_cast<Mailbox*>(node); }
Menu* AsMenu(Node* node) { return reinterpret_cast<Menu*>(node); }

// ---- Texts ----

// A bounded UCS-2 line being built.
struct Line {
  uint16_t text[kLineChars];
  uint16_t length = 0;
  Line() { text[0] = 0; }
  // Appends one character and keeps the text terminated after each step. Once 63 characters are
  // in, further ones are dropped silently, so long numbers or property values are cut rather than
  // refused.
  void Add(uint16_t c) {
    if (length + 1 < kLineChars) {
      text[length++] = c;
      text[length] = 0;
    }
  }
  void Add(const uint16_t* s) {
    for (uint16_t i = 0; s != nullptr && s[i] != 0; ++i) Add(s[i]);
  }
  void Add(const char* s) {
    // The step through uint8_t stops sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (; s != nullptr && *s != 0; ++s) Add(static_cast<uint16_t>(static_cast<uint8_t>(*s)));
  }
  // Appends `n` in decimal, zero-padded on the left to `width` digits. The digits are produced
  // lowest first and then added in reverse: 7 with width 2 gives '7', '0' and so "07", while 0
  // with width 1 still gives "0". `width` must not exceed the 12 places of `digits`.
  void Number(uint32_t n, int width = 1) {
    char digits[12];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0 || count < width);
    while (count > 0) Add(static_cast<uint16_t>(digits[--count]));
  }
  // Returns a heap copy trimmed to the used length plus terminator, or null when memory runs out.
  // The caller owns it.
  uint16_t* Copy() const {
    auto* out = static_cast<uint16_t*>(MemMgr_Allocate((length + 1u) * sizeof(uint16_t)));
    if (out != nullptr) std::memcpy(out, text, (length + 1u) * sizeof(uint16_t));
    return out;
  }
};

// An information dialog of `count` lines (the blocks are the dialog's
// once it opens); everything is freed on failure. 1 when a line is missing.
EngineResult ShowNote(uint32_t title, DialogLineBlock** built, uint16_t count) {
  // Callers pass the results of Block unchecked, so one null entry here means an allocation
  // failed; the blocks that were made are given up and no partial note is shown.
  for (uint16_t i = 0; i < count; ++i) {
    if (built[i] == nullptr) {
      for (uint16_t j = 0; j < count; ++j) DialogLineBlock_Delete(built[j]);
      return kEngineOutOfMemory;
    }
  }
  // The dialog needs a pointer array that outlives this call, while callers pass a local one, so
  // the pointers are copied to the heap. A count of 0 still allocates one entry.
  auto** lines = static_cast<DialogLineBlock**>(MemMgr_Allocate((count != 0 ? count : 1) * sizeof(DialogLineBlock*)));
  if (lines == nullptr) {
    for (uint16_t j = 0; j < count; ++j) DialogLineBlock_Delete(built[j]);
    return kEngineOutOfMemory;
  }
  for (uint16_t i = 0; i < count; ++i) lines[i] = built[i];
  const DialogRequest request{kDialogKindInformation, GetResourceString(title), lines, count, 1, 0};
  const EngineResult r =
      Navigator_Push(kRowDialog, reinterpret_cast<uintptr_t>(&request), reinterpret_cast<uintptr_t>(&gNoteAnswer));
  // The dialog did not take over the blocks or the array, so both are released here; after a
  // successful push they must not be touched.
  if (r != kEngineOk) {
    for (uint16_t j = 0; j < count; ++j) DialogLineBlock_Delete(lines[j]);
    MemMgr_Deallocate(lines);
  }
  return r;
}

// Wraps a line's text in a dialog block. The heap copy passes to the block on success and is freed
// here if the block cannot be made, so the caller has only the block, or null, to deal with.
DialogLineBlock* Block(uint32_t kind, const Line& line) {
  uint16_t* copy = line.Copy();
  if (copy == nullptr) return nullptr;
  DialogLineBlock* block = DialogLineBlock_New(kind, copy);
  if (block == nullptr) MemMgr_Deallocate(copy);
  return block;
}

// ---- The mailbox ----

void FreeListed(Mailbox* box) {
  // The items go before the list because the data1 of each item points at a record inside it.
  // Clearing the pointer and the count afterwards lets Terminate, Mailbox_Reset and List call this
  // one after another without freeing the list twice.
  Menu_RemoveItems(&box->menu.node);
  if (box->list != nullptr) FS_FreeFileInfo(box->list, box->listCount, 1);
  box->list = nullptr;
  box->listCount = 0;
}

EngineResult Terminate(Node* node) {
  FreeListed(AsMailbox(node));
  return kEngineOk;
}

// Adapter for the node's `del` hook, installed by Mailbox_Preset, so that deleting through the
// generic node also releases the listed records.
Node* DeleteNode(Node* node) {
  Mailbox_Delete(node);
  return nullptr;
}

// The saved procedure of an empty box: the mailbox goes and the note of
// the empty box shows.
EngineResult EmptyProcedure(Node* node, uint32_t type, uint32_t param, uintptr_t) {
  if (type != kClientNotify || param != kNotifyToFront) return kEngineOk;
  // The row is read before the pop, because the node may be gone after it; the note needs the row
  // to tell which box was empty.
  const uint32_t row = node->row;
  Navigator_Pop(1);
  return EmptyMailBoxDialog(row);
}

// Rebuilds the menu from the store: the old items and records go, the box is listed by age, and
// each record becomes one item whose data1 points into the new list. Those pointers, and the
// envelopes made from them, hold only until the next call or until the list is freed.
EngineResult List(Mailbox* box) {
  FreeListed(box);
  Menu* menu = &box->menu;
  const uint16_t highlighted = menu->highlighted;
  uint16_t count = 0;
  FileInfo* list = nullptr;
  EngineResult r = FS_ListSMSByAge(box->box, &count, &list);
  if (r != kEngineOk) return r;
  box->list = list;
  box->listCount = count;
  // This row travels with the item and comes back as the `row` argument of Mailbox_DoOpenMessage,
  // which pushes it: drafts reopen in the composer, other messages in the viewer.
  const uintptr_t row = box->box == kFsBoxDrafts ? kRowComposer : kRowViewer;
  for (uint16_t i = 0; i < count; ++i) {
    Line text;
    if (box->box == kFsBoxDrafts) {
      text.Add(GetResourceString(kTextDraft));
      // Ids count from 0 in the store but from 1 on screen: the draft with id 0 is shown with the
      // number 1.
      text.Number(uint32_t{list[i].id} + 1);
    } else {
      uint16_t number[kPhoneNumberChars];
      FS_GetPhoneNumber(&list[i], number, kPhoneNumberChars);
      number[kPhoneNumberChars - 1] = 0;
      text.Add(number);
    }
    MenuItem* item = MenuItem_New(text.text, Mailbox_DoOpenMessage, row);
    if (item == nullptr || Menu_AddItem(&menu->node, item) != kEngineOk) {
      // An item that was made but not taken by the menu is still owned here. FreeListed then drops
      // the items already added together with the records, so a failure leaves an empty box and
      // not half a list.
      MenuItem_Delete(item);
      FreeListed(box);
      return kEngineOutOfMemory;
    }
    item->glyphs[0] = box->box == kFsBoxDrafts ? 0
                      : FS_GetReadIndicator(&list[i]) != 0 ? kMailboxReadGlyph
                                                           : kMailboxUnreadGlyph;
    item->data1 = reinterpret_cast<uintptr_t>(&list[i]);
  }
  // Keeps the highlight where it was unless the list got shorter: with 4 messages left, a
  // highlight of 4 moves to 3, and with none left it is 0. The first shown item is pulled up if it
  // would start below the highlight.
  menu->highlighted = highlighted < count ? highlighted : static_cast<uint16_t>(count != 0 ? count - 1 : 0);
  if (menu->firstShown > menu->highlighted) menu->firstShown = menu->highlighted;
  // BoxMessages_Procedure calls `saved` right after List, so the swap takes effect within the same
  // to-front notice: the empty box pops itself and its note appears.
  if (count == 0) box->saved = EmptyProcedure;
  return kEngineOk;
}

// Adds deletion by softkey to the common box procedure. The softkey opens the question and sets
// `pending`; the answer is collected when the box next comes to front, as the dialog only writes
// it to box->answer later.
EngineResult DraftsProcedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  Mailbox* box = AsMailbox(node);
  Menu* menu = &box->menu;
  if (type == kClientSoftkey && data != 0 && *reinterpret_cast<const uint32_t*>(data) == 1 &&
      node->softkeys[1].enabled != 0 && node->softkeys[1].command == kCommandDelete) {
    // A question is already marked open, so the key only clears the mark and does not ask a second
    // time.
    if (node->pending != 0) {
      node->pending = 0;
      return kEngineOk;
    }
    if (menu->itemCount == 0 || menu->highlighted >= menu->itemCount) return kEngineOk;
    const auto* record = reinterpret_cast<const FileInfo*>(menu->items[menu->highlighted]->data1);
    box->answer = 0;
    const EngineResult r = DeleteMessageConfirm(&box->answer, record);
    if (r == kEngineOk) node->pending = 1;
    return r;
  }
  if (type == kClientNotify && param == kNotifyToFront && node->pending != 0) {
    // The answer and the mark are cleared before acting, so a later to-front notice cannot delete
    // another draft on the strength of an old Yes.
    const uint32_t answer = box->answer;
    box->answer = 0;
    node->pending = 0;
    if (answer == kDialogYes && menu->highlighted < menu->itemCount) {
      // The deletion works on a copy, which keeps the list's own entry unchanged. After a Yes the
      // box is not listed again here: the acknowledgement is opened first, and the next to-front
      // notice, with `pending` clear, reaches BoxMessages_Procedure and rebuilds the list.
      FileInfo record = *reinterpret_cast<const FileInfo*>(menu->items[menu->highlighted]->data1);
      const EngineResult r = FS_DeleteAllSMSParts(&record);
      if (r != kEngineOk) return r;
      return DeleteMessageAcknowledge();
    }
  }
  return BoxMessages_Procedure(node, type, param, data);
}

EngineResult InitialiseBox(Node* node, uint32_t boxNumber) {
  if (boxNumber > kFsBoxDrafts) return kEngineBadMailboxKind;
  Mailbox* box = AsMailbox(node);
  node->terminate = Terminate;
  // The menu's procedure must be saved before it is replaced, since BoxMessages_Procedure forwards
  // to it. Running this again on a node that still has the replaced procedure would make the box
  // forward to itself without end.
  box->saved = node->procedure;
  box->box = boxNumber;
  node->procedure = boxNumber == kFsBoxDrafts ? DraftsProcedure : BoxMessages_Procedure;
  return kEngineOk;
}

// ---- Message options ----

Node* NearestEditor() {
  for (Node* n = Navigator_Foreground(); n != nullptr; n = n->next) {
    if (n->row == kRowViewer || n->row == kRowComposer) return n;
  }
  return nullptr;
}

// The index of the last focus object of `type`, or -1.
int LastOfType(const NativeObject& focus, uint32_t type) {
  int found = -1;
  // At most the first two entries are looked at, whatever `count` says. A later match replaces an
  // earlier one: with both entries of the type the result is 1.
  for (uint8_t i = 0; i < focus.count && i < 2; ++i) {
    if (focus.entry[i].mediaType == type) found = i;
  }
  return found;
}

// True as soon as one tag in the whole chain of queues carries the no-forward bit, in either its
// own control or its sound control.
bool AnyNotForwarded(const TagQueue* tags) {
  for (const TagQueue* q = tags; q != nullptr; q = q->nextQueue) {
    for (const TInfo* t = q->first; t != nullptr; t = t->next) {
      if ((t->control & kEmsControlNoForward) != 0 || (t->soundControl & kEmsControlNoForward) != 0) return true;
    }
  }
  return false;
}

// Shows the text of the focus object as a note under `title`, when the
// object is of `type`.
EngineResult ShowHotText(uint32_t type, uint32_t title) {
  Node* editor = NearestEditor();
  if (editor == nullptr) return kEngineOk;
  NativeObject focus{};
  if (Editor_GetFocusObject(editor, &focus) != kEngineOk || focus.count == 0) return kEngineOk;
  const NativeObjectEntry& object = focus.entry[0];
  if (object.mediaType != type) return kEngineWrongObject;
  // The title is checked before anything is allocated, so this return has nothing to free.
  if (object.media == nullptr || object.media->text == nullptr || GetResourceString(title) == nullptr) {
    return kEngineResourceMissing;
  }
  Line line;
  for (uint16_t i = 0; i < object.media->length && object.media->text[i] != 0; ++i) line.Add(object.media->text[i]);
  DialogLineBlock* block = Block(kDialogLineNote, line);
  return ShowNote(title, &block, 1);
}

// The value of the first `key` property of a vCard or vCalendar text: from
// the ':' after the key up to the line feed, less the character before it.
Line PropertyValue(const uint8_t* data, uint32_t length, const char* key, bool* found) {
  Line value;
  *found = false;
  // Example: in "TEL;PREF;VOICE:555\r\n" the key "PREF;" matches at 4, the search for ':' starts
  // at 9 and stops at 14, the line feed is at 19, `stop` is 18 and the value is "555".
  const uint32_t k = static_cast<uint32_t>(std::strlen(key));
  if (data == nullptr || length < k) return value;
  for (uint32_t at = 0; at + k <= length; ++at) {
    if (std::memcmp(data + at, key, k) != 0) continue;
    uint32_t colon = at + k;
    while (colon < length && data[colon] != ':' && data[colon] != '\n') ++colon;
    // The line ended before any ':' came. The search stops at this first match and does not try
    // later ones; `found` stays false and the value empty.
    if (colon >= length || data[colon] != ':') return value;
    uint32_t end = colon + 1;
    while (end < length && data[end] != '\n') ++end;
    // The character before the line feed is its carriage return.
    const uint32_t stop = end < length && end > colon + 1 ? end - 1 : end;
    // Without a line feed the value runs to the end of the data and nothing is cut off. Each byte
    // is widened to one character, with no decoding of multi-byte text.
    for (uint32_t i = colon + 1; i < stop; ++i) value.Add(data[i]);
    *found = true;
    return value;
  }
  return value;
}

// Shows the property of the chosen card in a note. `index` was stored in the item when the options
// opened, so it is checked again here against the present focus: its range, the object's type and
// its media.
EngineResult SaveCardObject(uintptr_t index, uint32_t type, const char* key, uint32_t title) {
  Node* editor = NearestEditor();
  NativeObject focus{};
  if (editor == nullptr || Editor_GetFocusObject(editor, &focus) != kEngineOk) return kEngineWrongObject;
  if (index >= focus.count || index >= 2 || focus.entry[index].mediaType != type ||
      focus.entry[index].media == nullptr) {
    return kEngineWrongObject;
  }
  if (GetResourceString(title) == nullptr) return kEngineResourceMissing;
  const EmsMedia& m = *focus.entry[index].media;
  bool found = false;
  // Without the property the note shows an empty line (a dialog holds at
  // least one).
  const Line value = PropertyValue(m.binData, m.binLength, key, &found);
  DialogLineBlock* block = Block(kDialogLineNote, value);
  return ShowNote(title, &block, 1);
}

// The content of a stored message, read from the store into a new tag
// list.
EngineResult LoadTags(const FileInfo* record, TagQueue** out) {
  *out = nullptr;
  if (record == nullptr) return kEngineNothingToActOn;
  TagQueue* tags = nullptr;
  EngineResult r = TagQueue_Create(&tags);
  if (r != kEngineOk) return r;
  // The search pattern is a copy, so the caller's record keeps its kind and match fields. It is
  // set to segments, matched on reference and part, from which TagQueue_Assemble fills the tags.
  FileInfo segments = *record;
  segments.kind = kFsKindSmsSegment;
  segments.match = kFsMatchReference | kFsMatchPart;
  r = TagQueue_Assemble(tags, &segments);
  if (r != kEngineOk) {
    TagQueue_Destroy(tags);
    return r;
  }
  *out = tags;
  return kEngineOk;
}

// Pushes `row` with the envelope, which the viewer or composer then owns;
// a refusal frees it and its tags.
EngineResult PushEnvelope(uint32_t row, Envelope* envelope) {
  const EngineResult r = Navigator_Push(row, reinterpret_cast<uintptr_t>(envelope), 0);
  if (r != kEngineOk) {
    // The tags are destroyed first because their pointer is read from the envelope. After a
    // failure the caller must not use or free the envelope.
    TagQueue_Destroy(envelope->tags);
    Envelope_Delete(envelope);
  }
  return r;
}

}  // namespace

// ---- The mailbox node ----

EngineResult Mailbox_New(Node** node) {
  if (node == nullptr) return kEngineNothingToActOn;
  *node = nullptr;
  auto* box = static_cast<Mailbox*>(MemMgr_Allocate(sizeof(Mailbox)));
  if (box == nullptr) return kEngineOutOfMemory;
  // Zeroing gives the fields their starting state: no list, no pending question, no saved
  // procedure. Preset and Set then build the menu part on top of it.
  std::memset(static_cast<void*>(box), 0, sizeof(Mailbox));
  Mailbox_Preset(&box->menu.node);
  Mailbox_Set(&box->menu.node);
  *node = &box->menu.node;
  return kEngineOk;
}

void Mailbox_Preset(Node* node) {
  Menu_Preset(node);
  // Must follow Menu_Preset, so that the mailbox's own delete hook and kind are the ones that
  // stay.
  node->del = DeleteNode;
  node->kind = kNodeKindMailbox;
}

EngineResult Mailbox_Set(Node* node) { return Menu_Set(node); }

// The records are released while the menu is still intact, since FreeListed works through the
// menu's items; only then is the menu itself reset.
EngineResult Mailbox_Reset(Node* node) {
  FreeListed(AsMailbox(node));
  return Menu_Reset(node);
}

EngineResult Mailbox_Delete(Node* node) {
  if (node == nullptr) return kEngineOk;
  Mailbox_Reset(node);
  MemMgr_Deallocate(node);
  return kEngineOk;
}

// Nothing is read at this point: BoxMessages_Procedure lists the box whenever it comes to front.
EngineResult Mailbox_Load(Node*, uint32_t) { return kEngineOk; }

EngineResult InboxMessages_Initialise(Node* node, uintptr_t, uintptr_t) { return InitialiseBox(node, kFsBoxInbox); }
EngineResult OutboxMessages_Initialise(Node* node, uintptr_t, uintptr_t) { return InitialiseBox(node, kFsBoxOutbox); }
EngineResult DraftMessages_Initialise(Node* node, uintptr_t, uintptr_t) { return InitialiseBox(node, kFsBoxDrafts); }

// On a to-front notice the list is rebuilt before the message is passed on, so the saved procedure
// sees current items, or is by then EmptyProcedure. That one pops the node, so nothing here may
// touch `box` after the call. A failed listing ends the handling of the notice.
EngineResult BoxMessages_Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  Mailbox* box = AsMailbox(node);
  if (type == kClientNotify && param == kNotifyToFront) {
    const EngineResult r = List(box);
    if (r != kEngineOk) return r;
  }
  return box->saved != nullptr ? box->saved(node, type, param, data) : kEngineOk;
}

// Each run takes one step, chosen by menu->pending: 0 opens the message; 1, set after a failed
// opening, offers to delete it; 2 reads the answer to that offer. The steps are separate runs
// because the dialogs give their answer only after this function has returned.
EngineResult Mailbox_DoOpenMessage(Node* menu, uintptr_t row, uintptr_t recordWord, uintptr_t) {
  auto* record = reinterpret_cast<FileInfo*>(recordWord);
  Mailbox* box = AsMailbox(menu);
  switch (menu->pending) {
    case 0: {
      Envelope* envelope = nullptr;
      EngineResult r = Envelope_New(&envelope);
      if (r != kEngineOk) return r;
      // The envelope borrows the record from the mailbox's list and does not get a copy of its own
      // here.
      envelope->message = record;
      FS_GetPhoneNumber(record, envelope->number, kPhoneNumberChars);
      envelope->number[kPhoneNumberChars - 1] = 0;
      r = LoadTags(record, &envelope->tags);
      if (r == kEngineOk) {
        r = PushEnvelope(static_cast<uint32_t>(row), envelope);
        // The message is marked read only once its row has opened, so one that cannot be shown
        // stays unread.
        if (r == kEngineOk) return FS_SetReadIndicator(record, 1);
      } else {
        // Only a failure of LoadTags leaves the envelope to be freed here, and then without tags;
        // PushEnvelope has already freed it on a refusal.
        Envelope_Delete(envelope);
      }
      ErrorHandler(r);
      menu->pending = 1;
      return r;
    }
    case 1: {
      box->answer = 0;
      const EngineResult r = DeleteMessageConfirm(&box->answer, record);
      // If the question cannot be shown, the state returns to 0 and the next run tries to open the
      // message again.
      menu->pending = r == kEngineOk ? 2 : 0;
      return r;
    }
    default: {
      const uint32_t answer = box->answer;
      box->answer = 0;
      menu->pending = 0;
      if (answer != kDialogYes) return kEngineOk;
      FileInfo first = *record;
      const EngineResult r = FS_DeleteAllSMSParts(&first);
      if (r != kEngineOk) return r;
      return DeleteMessageAcknowledge();
    }
  }
}

// Lists the box only to learn whether it holds anything, and frees the list at once; the mailbox
// reads its own later. `kind` is the row number of the box, so it also serves as the row to push.
// Any value other than the inbox or outbox row counts as drafts.
EngineResult CountMessages(Node*, uintptr_t kind, uintptr_t, uintptr_t) {
  const uint32_t boxNumber = kind == kRowInbox ? kFsBoxInbox : kind == kRowOutbox ? kFsBoxOutbox : kFsBoxDrafts;
  uint16_t count = 0;
  FileInfo* list = nullptr;
  const EngineResult r = FS_ListSMSByAge(boxNumber, &count, &list);
  if (r != kEngineOk) return r;
  FS_FreeFileInfo(list, count, 1);
  if (count != 0) return Navigator_Push(static_cast<uint32_t>(kind), 0, 0);
  // With no message in the inbox there can be no new one, so the mark is cleared.
  if (kind == kRowInbox) g_dwRuntimeFlags &= ~kRuntimeNewMessageMark;
  return EmptyMailBoxDialog(static_cast<uint32_t>(kind));
}

// ---- Message options ----

namespace {
// The deletion's progress and the answers of the options' questions.
uint32_t gDeleteState = 0;
// These answers are written after the item that asked has returned and are read on its next run,
// so they cannot be locals.
uint32_t gDeleteAnswer = 0;
uint32_t gForwardAnswer = 0;
}  // namespace

// Fits the options to the message and to the objects in focus: each item is shown or hidden, and
// its data1 set to what its handler needs, an envelope, a record or a focus index. With no editor
// open the focus stays zeroed, with a count of 0, and all items that need an object are hidden.
EngineResult MessageOptions_Initialise(Node* node, uintptr_t param, uintptr_t) {
  Menu* menu = AsMenu(node);
  auto* envelope = reinterpret_cast<Envelope*>(param);
  NativeObject focus{};
  Node* editor = NearestEditor();
  if (editor != nullptr) Editor_GetFocusObject(editor, &focus);
  node->terminate = [](Node*) -> EngineResult { return kEngineOk; };
  // A question left open by options that went away is over.
  gDeleteState = 0;
  gDeleteAnswer = 0;
  // The items below are addressed by fixed index, so a menu with fewer than the full set is left
  // as it is.
  if (menu->itemCount < kMessageOptions) return kEngineOk;
  MenuItem** items = menu->items;
  // A message the device showed itself has no stored record: nothing to
  // reply to, delete, forward or detail.
  const bool stored = envelope != nullptr && envelope->message != nullptr;
  items[kOptionReply]->data1 = param;
  items[kOptionReply]->hidden = stored ? 0 : 1;
  items[kOptionDelete]->data1 = stored ? reinterpret_cast<uintptr_t>(envelope->message) : 0;
  items[kOptionDelete]->hidden = stored ? 0 : 1;
  items[kOptionForward]->data1 = param;
  items[kOptionForward]->hidden = stored ? 0 : 1;
  // The order must match the items from kOptionSavePicture on: entry 3, the vCard, sets item
  // kOptionSavePicture + 3.
  constexpr uint8_t kSaveKinds[5] = {kEmsBasePicture, kEmsBaseUserAnim, kEmsBaseUserSound, kEmsBaseVCard,
                                     kEmsBaseVCalendar};
  for (uint16_t k = 0; k < 5; ++k) {
    const int at = LastOfType(focus, EO_LookupMediaType(kSaveKinds[k], 0));
    items[kOptionSavePicture + k]->hidden = at < 0 ? 1 : 0;
    // A missing object also gives 0, which is a valid index too; it is `hidden` that tells the two
    // apart.
    items[kOptionSavePicture + k]->data1 = at < 0 ? 0 : static_cast<uintptr_t>(at);
  }
  items[kOptionDetails]->data1 = stored ? reinterpret_cast<uintptr_t>(envelope->message) : 0;
  items[kOptionDetails]->hidden = stored ? 0 : 1;
  // The phone number stands twice because calling it and saving it are separate items for the same
  // kind of object.
  constexpr uint8_t kHotKinds[4] = {kEmsSubPhoneNumber, kEmsSubPhoneNumber, kEmsSubEmail, kEmsSubUrl};
  for (uint16_t k = 0; k < 4; ++k) {
    const int at = LastOfType(focus, EO_LookupMediaType(kEmsBaseText, kHotKinds[k]));
    items[kOptionCall + k]->hidden = at < 0 ? 1 : 0;
    items[kOptionCall + k]->data1 = at < 0 ? 0 : static_cast<uintptr_t>(at);
  }
  // The highlight starts on the first item shown.
  menu->highlighted = 0;
  while (menu->highlighted + 1 < menu->itemCount && items[menu->highlighted]->hidden) ++menu->highlighted;
  return kEngineOk;
}

// The first run opens the composer with the sender's number and an empty tag list, and sets
// `pending`. A run with `pending` set only clears it, so coming back from the composer does not
// start a second reply.
EngineResult ReplyMessage(Node* menu, uintptr_t, uintptr_t envelopeWord, uintptr_t) {
  if (menu->pending != 0) {
    const uint32_t was = menu->pending;
    menu->pending = 0;
    return was == 1 ? kEngineOk : kEngineNothingToActOn;
  }
  const auto* viewed = reinterpret_cast<const Envelope*>(envelopeWord);
  if (viewed == nullptr || viewed->message == nullptr) return kEngineNothingToActOn;
  Envelope* envelope = nullptr;
  EngineResult r = Envelope_New(&envelope);
  if (r != kEngineOk) return r;
  std::memcpy(envelope->number, viewed->number, sizeof envelope->number);
  envelope->number[kPhoneNumberChars - 1] = 0;
  r = TagQueue_Create(&envelope->tags);
  if (r != kEngineOk) {
    Envelope_Delete(envelope);
    return r;
  }
  r = PushEnvelope(kRowComposer, envelope);
  if (r != kEngineOk) return r;
  menu->pending = 1;
  return kEngineOk;
}

// Runs twice for one deletion. In state 0 it asks and moves to state 1; in state 1 it reads the
// answer, deletes on Yes and takes the nodes of the message away.
EngineResult DeleteMessage(Node* menu, uintptr_t, uintptr_t recordWord, uintptr_t) {
  auto* record = reinterpret_cast<FileInfo*>(recordWord);
  if (gDeleteState == 0) {
    if (record == nullptr) return kEngineNothingToActOn;
    gDeleteAnswer = 0;
    const EngineResult r = DeleteMessageConfirm(&gDeleteAnswer, record);
    if (r != kEngineOk) return r;
    menu->pending = 1;
    gDeleteState = 1;
    return kEngineOk;
  }
  if (gDeleteState != 1) return kEngineRefused;
  // State and answer are cleared before anything can fail, so the next choice of the item starts
  // with a fresh question.
  gDeleteState = 0;
  const uint32_t answer = gDeleteAnswer;
  gDeleteAnswer = 0;
  if (answer != kDialogYes || record == nullptr) {
    menu->pending = 0;
    if (answer == kDialogNo) DevicePostMessage(kClientNotify, kNotifyToFront, 0);
    return kEngineOk;
  }
  FileInfo first = *record;
  EngineResult r = FS_DeleteAllSMSParts(&first);
  if (r != kEngineOk) return r;
  r = DeleteMessageAcknowledge();
  if (r != kEngineOk) return r;
  // The acknowledgement, the options, the viewer and the mailbox go; never
  // the bottom node.
  Node_Pop(menu, 4);
  // The menu may be gone after the pop, so from here only globals and the device queue are used.
  gNodeRedrawAllowed = 0;
  DevicePostMessage(kClientNotify, kNotifyRunItem, 0);
  return kEngineOk;
}

EngineResult ForwardMessage(Node* menu, uintptr_t, uintptr_t envelopeWord, uintptr_t) {
  const auto* source = reinterpret_cast<const Envelope*>(envelopeWord);
  if (source == nullptr || source->message == nullptr) return kEngineNothingToActOn;
  // The tags are checked on each run. Content without a no-forward bit goes straight on; otherwise
  // the first run asks and the next one goes on only with a Yes.
  if (AnyNotForwarded(source->tags)) {
    if (menu->pending == 0) {
      gForwardAnswer = 0;
      const EngineResult r = DiscardODIMediaConfirm(&gForwardAnswer);
      if (r == kEngineOk) menu->pending = 1;
      return r;
    }
    menu->pending = 0;
    const uint32_t answer = gForwardAnswer;
    gForwardAnswer = 0;
    if (answer != kDialogYes) return kEngineOk;
  }
  Envelope* copy = nullptr;
  EngineResult r = Envelope_Copy(&copy, source);
  if (r != kEngineOk) return r;
  // The viewer keeps its tag list: the composer gets its own, read from
  // the store again.
  r = LoadTags(source->message, &copy->tags);
  if (r != kEngineOk) {
    Envelope_Delete(copy);
    return r;
  }
  return PushEnvelope(kRowComposer, copy);
}

EngineResult MessageDetails(Node*, uintptr_t, uintptr_t recordWord, uintptr_t) {
  const auto* record = reinterpret_cast<const FileInfo*>(recordWord);
  if (record == nullptr) return kEngineNothingToActOn;
  uint32_t box = 0;
  FS_GetFileLocation(record, &box);
  uint16_t number[kPhoneNumberChars];
  FS_GetPhoneNumber(record, number, kPhoneNumberChars);
  number[kPhoneNumberChars - 1] = 0;
  Line party;
  if (box == kFsBoxInbox) party.Add(GetResourceString(kTextFrom));
  if (box == kFsBoxOutbox) party.Add(GetResourceString(kTextTo));
  party.Add(number);
  Line when;
  // A message in neither the inbox nor the outbox gets the neutral label here and no From or To
  // before the number. Labels and values are joined without a space; any gap comes from the
  // resource texts.
  when.Add(GetResourceString(box == kFsBoxInbox ? kTextReceived : box == kFsBoxOutbox ? kTextSent : kTextNone));
  uint32_t stamp = 0;
  FS_GetTimeStamp(record, &stamp);
  EngineDate date{};
  TM_ConvertTimeStamp(&date, stamp);
  when.Number(date.day);
  when.Add(u' ');
  // The month counts from 1, so March, 3, takes entry 2. A value outside 1 to 12 adds nothing
  // instead of reading past the table.
  when.Add(date.month >= 1 && date.month <= 12 ? kMonths[date.month - 1] : "");
  when.Add(u' ');
  when.Number(date.hour);
  when.Add(u':');
  // Only the minute is padded: day 5, month 3, 9 hours and 7 minutes read "5 Mar 9:07".
  when.Number(date.minute, 2);
  Line segments;
  segments.Number(record->parts);
  segments.Add(GetResourceString(kTextSegments));
  Line centre;
  centre.Add(GetResourceString(kTextCentre));
  uint16_t smsc[kPhoneNumberChars];
  FS_GetSMSCNumber(record, smsc, kPhoneNumberChars);
  smsc[kPhoneNumberChars - 1] = 0;
  centre.Add(smsc);
  DialogLineBlock* lines[4] = {Block(kDialogLineNumber, party), Block(kDialogLineNumber, when),
                               Block(kDialogLineNumber, segments), Block(kDialogLineNumber, centre)};
  return ShowNote(kTitleDetails, lines, 4);
}

// The four hot-text items differ only in the native type they accept and in their title;
// ShowHotText refuses an object of another type.
EngineResult CallPhoneNumber(Node*, uintptr_t, uintptr_t, uintptr_t) {
  return ShowHotText(kNativePhoneNumber, kTitleHotText[0]);
}
EngineResult SavePhoneNumber(Node*, uintptr_t, uintptr_t, uintptr_t) {
  return ShowHotText(kNativePhoneNumber, kTitleHotText[1]);
}
EngineResult SendEmailTo(Node*, uintptr_t, uintptr_t, uintptr_t) { return ShowHotText(kNativeEmail, kTitleHotText[2]); }
EngineResult LaunchURL(Node*, uintptr_t, uintptr_t, uintptr_t) { return ShowHotText(kNativeUrl, kTitleHotText[3]); }

EngineResult SaveVCard(Node*, uintptr_t, uintptr_t index, uintptr_t) {
  // The key includes the ';' so that it matches a property followed by parameters; PropertyValue
  // then skips these up to the ':'.
  return SaveCardObject(index, kNativeVCard, "PREF;", kTitleVCard);
}
EngineResult SaveVCal(Node*, uintptr_t, uintptr_t index, uintptr_t) {
  return SaveCardObject(index, kNativeVCalendar, "SUMMARY;", kTitleVCalendar);
}
