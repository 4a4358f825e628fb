/*
 * Makes, copies, links and frees the message manager's records around one global list,
 * mm_message_list. Records start zeroed, so the free routines can run on a half-built one, and a
 * header's type decides which member of its union holds texts to release. Appending and detaching
 * keep the list's ends and count in step. Part bytes are copied on the way into a list and handed
 * over on the way out, and with a handover the duty to free them moves to the new holder.
 */
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"

#include <cstring>

#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

MessageList mm_message_list{};
MessageNode* pUpdateMsgNode = nullptr;

namespace {

template <typename T>
T* Zeroed() {
  return static_cast<T*>(MMS_MemMgr_Callocate(1, sizeof(T)));
}

void FreeText(uint16_t*& t) {
  MMS_MemMgr_Deallocate(t);
  t = nullptr;
}

// Gives the address of the field itself, so a caller can both free and refill it; k must be 0 to
// 8. The order is the one in which TextsOf lists a record's MMS texts.
uint16_t** MmsTexts(MmsHeaderPart& p, int k) {
  uint16_t** texts[] = {&p.transactionId, &p.serverMessageId, &p.contentType, &p.from, &p.to,
                        &p.cc,            &p.bcc,             &p.subject,     &p.contentLocation};
  return texts[k];
}

}  // namespace

void FreeSmsMsgHeader(MessageHeader* header) {
  if (header == nullptr) return;
  MmsEngineLock lock(__LINE__, __FILE__);
  FreeText(header->part.sms.address);
}

void FreeMmsMsgHeader(MessageHeader* header) {
  if (header == nullptr) return;
  MmsEngineLock lock(__LINE__, __FILE__);
  for (int k = 0; k < 9; ++k) FreeText(*MmsTexts(header->part.mms, k));
}

MessageNode* Create_MM_S_MESSAGE_NODE() { return Zeroed<MessageNode>(); }

RetrievedMessage* Create_MM_S_MESSAGE() {
  auto* m = Zeroed<RetrievedMessage>();
  if (m != nullptr) m->release = FreeMessage;
  return m;
}

MessageBodyPartList* CreateMessageBodyPartList() {
  auto* l = Zeroed<MessageBodyPartList>();
  // GenerateMessageID returns -1 only when it fails, so a fresh list does not look like one owned
  // by a message.
  if (l != nullptr) l->owner = -1;
  return l;
}

MessageBodyPartNode* CreateMessageBodyPartNode() { return Zeroed<MessageBodyPartNode>(); }
MessagePartData* CreateMessagePartData() { return Zeroed<MessagePartData>(); }

uint32_t AllocateMemory(void** record, uint32_t size) {
  if (record == nullptr) return kMmBadArgument;
  *record = MMS_MemMgr_Callocate(1, size & 0xFFFFU);
  return *record == nullptr ? kMmOutOfMemory : kMmOk;
}

uint32_t DuplicateUCS2String(uint16_t** out, const uint16_t* text) {
  *out = nullptr;
  if (text == nullptr) return kMmOk;
  *out = MMS_CreateCopyString(text);
  return *out == nullptr ? kMmOutOfMemory : kMmOk;
}

uint32_t CopyMessageTypeHeader(MessageHeader* out, const MessageHeader* in) {
  if (IsSMS(in->type)) {
    out->part.sms = in->part.sms;
    out->part.sms.address = nullptr;
    return DuplicateUCS2String(&out->part.sms.address, in->part.sms.address);
  }
  if (!IsMMS(in->type)) return kMmOk;
  out->part.mms = in->part.mms;
  // One block copy takes the state fields from deferred up to, but not including, flags, so it
  // depends on their order in MessageHeader. A pointer field placed between the two would end up
  // shared by both headers.
  std::memcpy(&out->deferred, &in->deferred,
              offsetof(MessageHeader, flags) - offsetof(MessageHeader, deferred));
  MmsHeaderPart& o = out->part.mms;
  MmsHeaderPart& src = const_cast<MmsHeaderPart&>(in->part.mms);
  // The struct copy left the source's pointers in o. All nine are cleared before the first
  // duplicate, or the cleanup after a failure on the third text would free the source's remaining
  // six.
  for (int k = 0; k < 9; ++k) *MmsTexts(o, k) = nullptr;
  for (int k = 0; k < 9; ++k) {
    if (DuplicateUCS2String(MmsTexts(o, k), *MmsTexts(src, k)) != kMmOk) {
      for (int j = 0; j < 9; ++j) FreeText(*MmsTexts(o, j));
      return kMmOutOfMemory;
    }
  }
  return kMmOk;
}

// Starts from a flat copy, then clears the pointers that still belong to the source before
// duplicating them. Whatever out held before is overwritten without being freed, so it must own no
// texts on entry.
uint32_t CopyMessageHeader(MessageHeader* out, const MessageHeader* in) {
  *out = *in;
  out->release = FreeMessageHeader;
  out->displayName = nullptr;
  std::memset(&out->part, 0, sizeof out->part);
  if (DuplicateUCS2String(&out->displayName, in->displayName) != kMmOk) return kMmOutOfMemory;
  out->type = in->type;
  if (CopyMessageTypeHeader(out, in) != kMmOk) {
    FreeText(out->displayName);
    std::memset(&out->part, 0, sizeof out->part);
    return kMmOutOfMemory;
  }
  return kMmOk;
}

void AppendMessageNode(MessageNode* node) {
  node->next = nullptr;
  node->prev = mm_message_list.last;
  if (mm_message_list.last != nullptr) mm_message_list.last->next = node; else mm_message_list.first = node;
  mm_message_list.last = node;
  ++mm_message_list.count;
}

// The node must be in the list: count drops even when no neighbour or end pointed at it. An open
// header update on this node is forgotten too, so pUpdateMsgNode does not outlive it.
void DetachNodeFromListOfMessages(MessageNode* node) {
  if (node == nullptr) return;
  if (node->prev != nullptr) node->prev->next = node->next; else if (mm_message_list.first == node) mm_message_list.first = node->next;
  if (node->next != nullptr) node->next->prev = node->prev; else if (mm_message_list.last == node) mm_message_list.last = node->prev;
  node->next = node->prev = nullptr;
  if (mm_message_list.count > 0) --mm_message_list.count;
  if (pUpdateMsgNode == node) pUpdateMsgNode = nullptr;
}

MessageNode* SearhInListForId(int32_t id) {
  MessageNode* n = mm_message_list.first;
  // The walk ends at count as well as at the null link, so a node linked without raising count may
  // not be found.
  for (uint32_t k = 0; n != nullptr && k < mm_message_list.count; ++k, n = n->next) {
    if (n->header.id == id) return n;
  }
  return nullptr;
}

int SearhForNextID(int32_t id) { return SearhInListForId(id) != nullptr ? 42 : 0; }

// The loop ends only because FreeMessageNode detaches the node it frees, which moves first on to
// the next one.
void ClearMessageList() {
  while (mm_message_list.first != nullptr) FreeMessageNode(mm_message_list.first);
  mm_message_list = MessageList{};
}

void SetMessageUpdateType(MessageHeader* header, uint32_t type) {
  if (IsMMS(header->type)) header->updateType = type;
}

// Builds the flags afresh from the header's fields and keeps only the kCarried bits of the old
// word. An unread, complete SMS in folder 1 with creator 0 gives 0x1 + 0x200 + 0x20000 + 0x1000 =
// 0x21201, plus whatever was carried.
uint32_t ConstructMessageFlag(const MessageHeader* h) {
  using namespace mm_flag;
  uint32_t f = h->flags & kCarried;
  if (h->folder >= 1 && h->folder <= 6) f |= 1U << (h->folder - 1);
  f |= h->read != 0 ? kRead : kUnread;
  f |= h->complete != 0 ? kComplete : kIncomplete;
  f |= h->creator != 0 ? kCreator : kNotCreator;
  if (IsMMS(h->type)) {
    f |= h->delivered != 0 ? kDelivered : kNotDelivered;
    // Status 4 lands on 0x400000. A status of 5 would shift onto kNoPendingAck, so larger values
    // set no bit.
    if (h->sentStatus <= 4) f |= kSentStatus0 << h->sentStatus;
    f |= h->pendingAck != 0 ? kPendingAck : kNoPendingAck;
    f |= h->retrieved != 0 ? kRetrieved : kNotRetrieved;
  }
  return f;
}

// Tries the id after the last node's and counts up until one is free: with a last id of 7 it
// returns 8, or 9 if 8 is taken elsewhere in the list. An empty list starts at 2.
int32_t GenerateMessageID() {
  if (mm_message_list.count == 0 || mm_message_list.last == nullptr) return kMmFirstId;
  uint32_t candidate = static_cast<uint32_t>(mm_message_list.last->header.id) + 1U;
  for (uint32_t tries = 0; tries < 0xFFFFFFFEU; ++tries) {
    // Ids wrap back to 2. A body file uses the message id as its key, so 0 would mean no body and
    // 1 is the index's own key, while a stored id of -1 makes ReadHeader skip the record.
    if (candidate == 0xFFFFFFFFU || candidate < static_cast<uint32_t>(kMmFirstId)) candidate = kMmFirstId;
    if (SearhInListForId(static_cast<int32_t>(candidate)) == nullptr) return static_cast<int32_t>(candidate);
    ++candidate;
  }
  return -1;
}

// Frees the texts but not the header's own block, since headers also live inside nodes and arrays.
// The type must still be the one the texts were stored under, as it picks the union member to
// free.
void FreeMessageHeader(void* header) {
  if (header == nullptr) return;
  MmsEngineLock lock(__LINE__, __FILE__);
  auto* h = static_cast<MessageHeader*>(header);
  FreeText(h->displayName);
  if (IsSMS(h->type)) {
    FreeSmsMsgHeader(h);
  } else if (IsMMS(h->type)) {
    FreeMmsMsgHeader(h);
  }
}

void FreeDynamicMessageHeader(void* header) {
  if (header == nullptr) return;
  FreeMessageHeader(header);
  MMS_MemMgr_Deallocate(header);
}

void FreeMessageHdrList(void* list) {
  if (list == nullptr) return;
  auto* l = static_cast<MessageHeaderList*>(list);
  for (uint32_t k = 0; l->headers != nullptr && k < l->count; ++k) FreeMessageHeader(&l->headers[k]);
  MMS_MemMgr_Deallocate(l->headers);
  MMS_MemMgr_Deallocate(l);
}

void FreeMessageBodyPartData(MessagePartData* part) {
  if (part == nullptr) return;
  MMS_MemMgr_Deallocate(part->data);
  MMS_MemMgr_Deallocate(part);
}

void FreeMessage(void* message) {
  if (message == nullptr) return;
  auto* m = static_cast<RetrievedMessage*>(message);
  // The header's own release routine decides how much goes: FreeMessageHeader frees just the
  // texts, FreeDynamicMessageHeader the block as well.
  if (m->header != nullptr && m->header->release != nullptr) m->header->release(m->header);
  if (m->body != nullptr) {
    for (uint32_t k = 0; m->body->parts != nullptr && k < m->body->count; ++k) FreeMessageBodyPartData(m->body->parts[k]);
    MMS_MemMgr_Deallocate(m->body->parts);
    MMS_MemMgr_Deallocate(m->body);
  }
  MMS_MemMgr_Deallocate(m);
}

namespace {
void FreeParts(MessageBodyPartList* list, bool bytes) {
  if (list == nullptr) return;
  for (MessageBodyPartNode* n = list->first; n != nullptr;) {
    MessageBodyPartNode* next = n->next;
    // Without the bytes, the part records stay with whoever took them.
    if (bytes && n->part != nullptr) {
      MMS_MemMgr_Deallocate(n->part->data);
      MMS_MemMgr_Deallocate(n->part);
    }
    MMS_MemMgr_Deallocate(n);
    n = next;
  }
  MMS_MemMgr_Deallocate(list);
}
}  // namespace

void FreeMessageBodyPartList(MessageBodyPartList* list) { FreeParts(list, true); }
void FreeMessageBodyPartListOnly(MessageBodyPartList* list) { FreeParts(list, false); }

void FreeMessageNode(MessageNode* node) {
  if (node == nullptr) return;
  // A sole node in the list has no neighbours, so the test against first is needed to tell it from
  // a node that was never linked; detaching the latter would spoil count.
  if (node->next != nullptr || node->prev != nullptr || mm_message_list.first == node) DetachNodeFromListOfMessages(node);
  FreeMessageHeader(&node->header);
  FreeMessageBodyPartList(node->parts);
  MMS_MemMgr_Deallocate(node);
}

uint32_t mm_AppendPart(MessageBodyPartList* list, uint16_t number, uint32_t word, uint32_t length, uint8_t* data) {
  MessageBodyPartNode* n = CreateMessageBodyPartNode();
  MessagePartData* p = n == nullptr ? nullptr : CreateMessagePartData();
  if (p == nullptr) {
    // The bytes are not taken over on failure; the caller still has to free them.
    MMS_MemMgr_Deallocate(n);
    return kMmOutOfMemory;
  }
  p->length = length;
  p->word = word;
  p->data = data;
  n->number = number;
  n->part = p;
  n->prev = list->last;
  if (list->last != nullptr) list->last->next = n; else list->first = n;
  list->last = n;
  ++list->count;
  return kMmOk;
}

// A null or empty source part still gets a node of length 0, so a part's number stays equal to its
// array index. On failure the parts already appended remain in the list for the caller to free
// with it.
uint32_t CopyMessagebody(MessageBodyPartList* list, const MessageBodyArray* body) {
  for (uint32_t k = 0; body != nullptr && k < body->count; ++k) {
    const MessagePartData* src = body->parts == nullptr ? nullptr : body->parts[k];
    uint8_t* bytes = nullptr;
    if (src != nullptr && src->length > 0 && src->data != nullptr) {
      bytes = static_cast<uint8_t*>(MMS_MemMgr_Allocate(src->length));
      if (bytes == nullptr) return kMmOutOfMemory;
      std::memcpy(bytes, src->data, src->length);
    }
    const uint32_t r = mm_AppendPart(list, static_cast<uint16_t>(k), src == nullptr ? 0 : src->word,
                                     bytes == nullptr ? 0 : src->length, bytes);
    if (r != kMmOk) {
      MMS_MemMgr_Deallocate(bytes);
      return r;
    }
  }
  return kMmOk;
}

void CopyMessageBodyPartData(MessagePartData** out, MessageBodyPartNode* node) { *out = node->part; }

uint32_t MessageBodyFormatConvert(RetrievedMessage* message, MessageBodyPartList* list) {
  message->body = static_cast<MessageBodyArray*>(MMS_MemMgr_Callocate(1, sizeof(MessageBodyArray)));
  if (message->body == nullptr) return kMmOutOfMemory;
  if (list->count > 0) {
    message->body->parts = static_cast<MessagePartData**>(MMS_MemMgr_Callocate(list->count, sizeof(MessagePartData*)));
    // The message keeps a body with count 0, which FreeMessage can release, and the list still
    // owns all its parts.
    if (message->body->parts == nullptr) return kMmOutOfMemory;
  }
  uint32_t k = 0;
  for (MessageBodyPartNode* p = list->first; p != nullptr && k < list->count; p = p->next) {
    CopyMessageBodyPartData(&message->body->parts[k++], p);
  }
  message->body->count = k;
  // The part records belong to the message now.
  FreeMessageBodyPartListOnly(list);
  return kMmOk;
}
