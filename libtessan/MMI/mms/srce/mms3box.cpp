// The message-box header lists: fetch, count, sort, field changes, deletion
// box by box and the shown list's updates.
#include <cstring>

#include "handset_app/charset/cnv_text.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"

namespace {

// Priority that mms3_23UpdateFieldsOfMessage keeps when the header cannot be fetched, since
// ChangedFieldOf then leaves its output untouched.
constexpr uint32_t kPriorityNormal = 129;

// Index into gs_NumberInMsgBox. Any other box gives -1, which must be tested before indexing.
int BoxSlot(uint32_t box) {
  switch (box) {
    case kMmsBoxInbox: return 0;
    case kMmsBoxOutbox: return 1;
    case kMmsBoxDraft: return 2;
    case kMmsBoxMyFolder: return 3;
    default: return -1;
  }
}

// Packs the date so that comparing numbers compares days: 15 March 2004 gives 2004 * 65536 + 3 *
// 256 + 15 = 131334927. Month and day must each fit in eight bits.
uint32_t DateKey(const MessageHeader& h) {
  return static_cast<uint32_t>(h.date.year) * 65536 + h.date.month * 256u + h.date.day;
}
uint32_t TimeKey(const MessageHeader& h) { return h.date.hour * 65536u + h.date.minute * 256u + h.date.second; }

// A chain element: three words, a kernel block.
struct Link {
  MessageHeader* header;
  Link* next;
  uintptr_t spare;
};

// Keeps the chain ordered from newest to oldest. The link only refers to the header, which stays
// the property of the engine's list.
void Insert(Link** head, MessageHeader* h) {
  auto* e = static_cast<Link*>(RtkGetMemory(sizeof(Link)));
  e->header = h;
  e->next = nullptr;
  e->spare = 0;
  // Holds the address of the pointer to change, so inserting at the head needs no case of its own.
  Link** at = head;
  while (*at != nullptr) {
    const MessageHeader& o = *(*at)->header;
    // Equal stamps stop the search too, so the header inserted later goes in front; the backward
    // walk in mms3_15SortingMessageHeaderList depends on this.
    if (DateKey(o) < DateKey(*h) || (DateKey(o) == DateKey(*h) && TimeKey(o) <= TimeKey(*h))) break;
    at = &(*at)->next;
  }
  e->next = *at;
  *at = e;
}

// Appends the chain's headers to out from index n and frees the links, not the headers. The
// returned index is where the next chain continues; out must have room for both.
size_t Drain(Link* chain, MessageHeader** out, size_t n) {
  while (chain != nullptr) {
    out[n++] = chain->header;
    // Read before the link is released, because its memory may not be touched afterwards.
    Link* next = chain->next;
    RtkReleaseMemory(chain);
    chain = next;
  }
  return n;
}

// Gives the entry of the shown view, or null when there is no view or the message is not in it.
// The pointer leads into the message-box list itself, so writing through it changes what the view
// shows.
MessageHeader* FindInView(int32_t id) {
  if (gp_SortingMessageHeaderList == nullptr) return nullptr;
  for (uint16_t i = 0; i < gv_SortingMessageHeaderNumber; ++i)
    if (gp_SortingMessageHeaderList[i] != nullptr && gp_SortingMessageHeaderList[i]->id == id)
      return gp_SortingMessageHeaderList[i];
  return nullptr;
}

}  // namespace

// Fetches the box into the working list, carries out one process on it and frees it again. Process
// 0 finds the first unread message, 1 deletes the first message, 2 stores the box's count and 3
// recounts the unread ones. The result is the count before any deletion, and 0 when no list came.
uint32_t mms3_11ProcessMessageHeaderList(uint8_t process, uint32_t box) {
  // Management 0 is used so that the list behind the open message box is left alone.
  mms2_23MapiMmsctrMMListMessagesByParamReq(0, box);
  const MessageHeaderList* l = gs_MmsContext.p_MessageHeaderList;
  const uint32_t n = l != nullptr ? l->count : 0;
  if (l == nullptr) upv2_1SpvTrace(kMmsTraceId, ">>> Message Header List is NULL.");
  MmsEventHandle& handle = gs_MmsContext.s_MMIEventHandle;
  switch (process) {
    case 0: {
      // Stays at -1 (0xFFFFFFFF) when every message has been read, which tells the caller that
      // none was found.
      handle.v_MessageId = static_cast<uint32_t>(-1);
      for (uint32_t i = 0; i < n && l->headers != nullptr; ++i)
        if (l->headers[i].read == 0) {
          handle.v_MessageId = static_cast<uint32_t>(l->headers[i].id);
          break;
        }
      break;
    }
    case 1:
      if (n > 0 && l->headers != nullptr) {
        // The delete request takes no argument and finds its message through the event handle, so
        // the id held there before is lost.
        handle.v_MessageId = static_cast<uint32_t>(l->headers[0].id);
        mms2_24MapiMmsctrMMDeleteMessageReq();
      }
      break;
    case 2:
      if (const int slot = BoxSlot(box); slot >= 0) gs_NumberInMsgBox[slot] = n;
      break;
    case 3: {
      uint16_t unread = 0;
      for (uint32_t i = 0; i < n && l->headers != nullptr; ++i)
        if (l->headers[i].read == 0) ++unread;
      gv_UnreadMessageNumber = unread;
      break;
    }
    default:
      break;
  }
  mms3_17FreeMessageHeaderList(0);
  return n;
}

// Only the array of pointers is freed; the headers remain with p_MsgBoxHeaderList.
void mms3_16FreeSortingMessageHeaderList() {
  gv_SortingMessageHeaderNumber = 0;
  if (gp_SortingMessageHeaderList != nullptr) RtkReleaseMemory(gp_SortingMessageHeaderList);
  gp_SortingMessageHeaderList = nullptr;
}

// Builds the order in which the box is shown, newest first. In the inbox all unread messages come
// before the read ones. The view points into p_MsgBoxHeaderList, so it must be built again after
// that list is replaced. An empty box leaves a null view and a count of 0.
void mms3_15SortingMessageHeaderList(uint32_t box) {
  if (gp_SortingMessageHeaderList != nullptr) RtkReleaseMemory(gp_SortingMessageHeaderList);
  gp_SortingMessageHeaderList = nullptr;
  MessageHeaderList* l = gs_MmsContext.p_MsgBoxHeaderList;
  const uint32_t count = l != nullptr && l->headers != nullptr ? l->count : 0;
  if (count == 0) {
    gv_SortingMessageHeaderNumber = 0;
    return;
  }
  Link* unread = nullptr;
  Link* others = nullptr;
  // From the last to the first, so that of two equal stamps the earlier
  // header of the engine's list ends up first.
  for (uint32_t i = count; i-- > 0;) {
    MessageHeader* h = &l->headers[i];
    Insert(box == kMmsBoxInbox && h->read == 0 ? &unread : &others, h);
  }
  // One pointer more than there are headers, for the closing null: five headers take six entries.
  auto* view = static_cast<MessageHeader**>(RtkGetDynMemory((count + 1) * sizeof(MessageHeader*)));
  size_t n = Drain(unread, view, 0);
  n = Drain(others, view, n);
  view[n] = nullptr;
  gp_SortingMessageHeaderList = view;
  gv_SortingMessageHeaderNumber = static_cast<uint16_t>(n);
}

// The context lets go of the header before it is released, so no dangling pointer remains there
// and a second call does nothing.
void mms3_18FreeMessageHeader() {
  MessageHeader* h = gs_MmsContext.p_MessageHeader;
  gs_MmsContext.p_MessageHeader = nullptr;
  if (h != nullptr && h->release != nullptr) h->release(h);
}

// Changes one field in the header of the event handle's message and writes it back only if the
// value differs. After a change the header stays in the context for the modify request; otherwise
// it is freed here.
void mms3_24ChangeFieldOfMessage(uint8_t field, uint32_t value) {
  mms2_21MapiMmsctrMMRetrieveMessageHeaderReq();
  MessageHeader* h = gs_MmsContext.p_MessageHeader;
  if (h == nullptr) {
    upv2_1SpvTrace(kMmsTraceId, "Message header pointer is null.");
    return;
  }
  // Only the low eight bits count: a value of 256 is treated as 0.
  const auto byte = static_cast<uint8_t>(value);
  bool changed = false;
  switch (field) {
    case 0:
      if (h->read != byte) {
        h->read = byte;
        changed = true;
        // The test for zero keeps the unread count from wrapping round.
        if (gv_MmsMsgBoxLocation == kMmsBoxInbox && gv_UnreadMessageNumber != 0) --gv_UnreadMessageNumber;
      }
      break;
    case 1:
      if (h->folder != byte) {
        h->folder = byte;
        changed = true;
      }
      break;
    case 8:
      if (h->part.mms.readReport != byte) {
        h->part.mms.readReport = byte;
        changed = true;
      }
      break;
    case 23:
      if (h->sentStatus != byte) {
        h->sentStatus = byte;
        changed = true;
      }
      break;
    default:
      break;
  }
  if (changed)
    mms2_22MapiMmsctrMMModifyMessageParamsReq();
  else
    mms3_18FreeMessageHeader();
}

namespace {

// Field 3, 13 or 21 of the message `id`'s header (see below).
void ChangedFieldOf(uint32_t id, uint8_t field, uint32_t* word, char* text) {
  // The outputs are written only if the header arrives, the field matches and the pointer is not
  // null. Callers must therefore preset them.
  mms2_21RetrieveMessageHeaderOf(id);
  const MessageHeader* h = gs_MmsContext.p_MessageHeader;
  if (h == nullptr) {
    upv2_1SpvTrace(kMmsTraceId, "Message header pointer is null.");
    return;
  }
  if (field == 13 && text != nullptr && h->part.mms.subject != nullptr && h->part.mms.subject[0] != 0) {
    int units = 0;
    while (h->part.mms.subject[units] != 0) ++units;
    const int n = UCS2toUTF8byLen(h->part.mms.subject, units, reinterpret_cast<uint8_t*>(text), 32);
    // The terminator goes behind the converted bytes, so text needs one byte more than the
    // conversion can return. A negative result gives an empty text.
    text[n < 0 ? 0 : n] = 0;
  } else if (field == 21 && word != nullptr) {
    *word = h->part.mms.priority;
  } else if (field == 3 && word != nullptr) {
    *word = h->part.mms.messageSize;
  }
  mms3_18FreeMessageHeader();
}

}  // namespace

void mms3_82GetChangedFieldOfMessage(uint8_t field, uint32_t* word, char* text) {
  ChangedFieldOf(gs_MmsContext.s_MMIEventHandle.v_MessageId, field, word, text);
}

// Brings the open box's view up to date after a retrieval or a delivery report, without fetching
// the list again. gv_MsgboxRealTimeUpdate ends as 1 only if the message was found in the shown
// inbox or outbox. A non-zero status in the inbox still raises it but changes no field.
void mms3_23UpdateFieldsOfMessage(int32_t id, uint32_t status) {
  gv_MsgboxRealTimeUpdate = 0;
  MessageHeader* selected = gs_MmsContext.p_MM_SelectedMessageHeader;
  if (gv_MmsMsgBoxLocation == kMmsBoxInbox) {
    upv2_1SpvTrace(kMmsTraceId, "---> MMS Inbox Icon update");
    MessageHeader* h = FindInView(id);
    if (h == nullptr) return;
    if (status == 0) {
      uint32_t size = 0;
      uint32_t priority = kPriorityNormal;
      // The reads name the message; the event handle, which the controller
      // reads on its own task, keeps the message the screens have selected
      // (the one just retrieved, to be played next).
      ChangedFieldOf(static_cast<uint32_t>(id), 3, &size, nullptr);
      ChangedFieldOf(static_cast<uint32_t>(id), 21, &priority, nullptr);
      h->part.mms.messageSize = size;
      h->part.mms.priority = priority;
      h->retrieved = 1;
      h->pendingAck = 0;
      // The selected header is kept in step with the view entry, as the screens may hold it
      // separately.
      if (selected != nullptr && selected->id == id) {
        selected->retrieved = 1;
        selected->pendingAck = 0;
        selected->part.mms.messageSize = size;
      }
    }
    gv_MsgboxRealTimeUpdate = 1;
  } else if (gv_MmsMsgBoxLocation == kMmsBoxOutbox) {
    upv2_1SpvTrace(kMmsTraceId, "---> MMS Outbox Icon update");
    MessageHeader* h = FindInView(id);
    if (h == nullptr) return;
    h->delivered = 1;
    if (selected != nullptr && selected->id == id) selected->delivered = 1;
    gv_MsgboxRealTimeUpdate = 1;
  }
}

// Deletes at most one message per call and returns the count found before that, so it is to be
// called until it gives 0. A box's bit is dropped only when its list comes back empty. With 0x06,
// two inbox messages and an empty outbox, the calls return 2, 1 and 0 if the deletions succeed.
uint32_t mms3_83CheckMessageDeleteAll() {
  struct Box {
    uint8_t bit;
    uint32_t box;
  } constexpr kBoxes[] = {{0x02, kMmsBoxInbox}, {0x04, kMmsBoxOutbox}, {0x08, kMmsBoxDraft}, {0x10, kMmsBoxMyFolder}};
  for (const Box& b : kBoxes) {
    if ((gv_MessageDeleteAll & b.bit) == 0) continue;
    const uint32_t n = mms3_11ProcessMessageHeaderList(1, b.box);
    if (n != 0) return n;
    gv_MessageDeleteAll = static_cast<uint8_t>(gv_MessageDeleteAll & ~b.bit);
    // My folder is the last box of the table, so bit 0x01 goes with it: 0x1F ends as 0.
    if (b.bit == 0x10) gv_MessageDeleteAll = static_cast<uint8_t>(gv_MessageDeleteAll & ~0x01);
  }
  return 0;
}

void mms3_26MsgBoxStop() {
  gv_MmsMsgBoxLocation = kMmsBoxNone;
  gv_MmsWriteMMSReturn = 0;
  gv_MsgboxRealTimeUpdate = 0;
  mms3_17FreeMessageHeaderList(1);
  // Must follow the freeing of the list above, because it overwrites the context's pointer to it.
  gs_MmsContext = MmsContext{};
  mms3_66ExtractableMediaMemoryFree();
  gv_MessageDeleteAll = 0;
  gv_MmsMsgStatus = 0;
  RtkStopTimer(MMI_TITLE_SLIDING_TIMER);
  RtkStopTimer(MMI_DISP_TIMER);
}

uint16_t mms3_207GetNumberOfMsg() {
  // Preset so that the result is 0 if the engine leaves it unwritten.
  uint32_t count = 0;
  MM_GetNumberOfMessages(&count);
  return static_cast<uint16_t>(count);
}
