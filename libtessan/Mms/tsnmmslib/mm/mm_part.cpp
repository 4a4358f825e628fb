#include "libtessan/Mms/tsnmmslib/mm/mm_part.h"

#include <cstddef>
#include <cstring>

#include "libtessan/Mms/mmscommon/srce/mms_files.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_pending.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/Mms/tsnmmslib/mm/readwrite.h"

namespace {

void Acknowledge(EngineRequest* request, int32_t id) {
  MMS_POST_EVENT(ETSN_FileOpDone, 1, static_cast<DalValue>(static_cast<uint32_t>(id)), request);
}

EngineRequest* AsRequest(MmPendingOp* p) { return reinterpret_cast<EngineRequest*>(p); }

// A copy of the part's bytes; kMmOutOfMemory without room.
uint32_t CopyBytes(const MessagePartData& in, uint8_t** out) {
  *out = nullptr;
  if (in.length == 0 || in.data == nullptr) return kMmOk;
  *out = static_cast<uint8_t*>(MMS_MemMgr_Allocate(in.length));
  if (*out == nullptr) return kMmOutOfMemory;
  std::memcpy(*out, in.data, in.length);
  return kMmOk;
}

// The supplied type part (and for MMS the state fields) in place of the
// header's: the copy is made whole before the old texts go.
uint32_t ReplaceTypeHeader(MessageHeader* header, const MessageHeader* supplied, bool dropName) {
  MessageHeader fresh{};
  fresh.type = header->type;
  MessageHeader source = *supplied;
  source.type = header->type;
  const uint32_t r = CopyMessageTypeHeader(&fresh, &source);
  if (r != kMmOk) return r;
  uint16_t* name = header->displayName;
  header->displayName = nullptr;
  FreeMessageHeader(header);
  header->part = fresh.part;
  if (IsMMS(header->type)) {
    std::memcpy(&header->deferred, &fresh.deferred, offsetof(MessageHeader, flags) - offsetof(MessageHeader, deferred));
  }
  if (dropName) {
    MMS_MemMgr_Deallocate(name);
  } else {
    header->displayName = name;
  }
  return kMmOk;
}

uint32_t AppendCopy(MessageBodyPartList* list, uint16_t number, const MessagePartData& data) {
  uint8_t* bytes = nullptr;
  uint32_t r = CopyBytes(data, &bytes);
  if (r == kMmOk) r = mm_AppendPart(list, number, data.word, bytes == nullptr ? 0 : data.length, bytes);
  if (r != kMmOk) MMS_MemMgr_Deallocate(bytes);
  return r;
}

// A data part after the message's type header (when it carries one): the
// first makes the part list, a later one is appended to it.
uint32_t StoreMMSDataPart(EngineRequest* request, MessageNode* node, const MessagePartRecord* part, bool first) {
  uint32_t r = kMmOk;
  if (part->typeHeader != nullptr) r = ReplaceTypeHeader(&node->header, part->typeHeader, true);
  if (r == kMmOk && first) {
    node->parts = CreateMessageBodyPartList();
    if (node->parts == nullptr) r = kMmOutOfMemory; else node->parts->owner = part->messageId;
  }
  if (r == kMmOk) r = AppendCopy(node->parts, 0, part->data);
  if (r != kMmOk) {
    FreeMessageBodyPartList(node->parts);
    node->parts = nullptr;
    return r;
  }
  Acknowledge(request, node->header.id);
  return kMmOk;
}

uint32_t HandleFirstMMSPart(EngineRequest* request, MessageNode* node, const MessagePartRecord* part) {
  return StoreMMSDataPart(request, node, part, true);
}

uint32_t HandleIntermediateMMSPart(EngineRequest* request, MessageNode* node, const MessagePartRecord* part) {
  return StoreMMSDataPart(request, node, part, false);
}

uint32_t HandleLastMMSPart(EngineRequest* request, MessageNode* node) {
  const int32_t id = node->header.id;
  if (node->parts == nullptr) return kMmOutOfMemory;
  MmPendingOp* done = mm_Completion(request, true, id);
  MmPendingOp* silent = done == nullptr ? nullptr : mm_Pending(MM_MasterFileUpdateHandler, nullptr, nullptr);
  uint32_t r = silent == nullptr ? kMmOutOfMemory : kMmOk;
  if (r == kMmOk) r = WriteMessageBody(node->parts, node->header.folder, nullptr, id, AsRequest(done));
  if (r == kMmOk) {
    // The body's completion is queued; it owns `done` from here.
    done = nullptr;
    node->bodyKey = id;
    node->header.retrieved = 1;
    node->header.complete = 1;
    SetMessageUpdateType(&node->header, kMmUpdateBodyStored);
    node->header.flags = ConstructMessageFlag(&node->header);
    FreeMessageBodyPartList(node->parts);
    node->parts = nullptr;
    r = ModifyMessageHeader(node, 'U', AsRequest(silent));
    if (r == kMmOk) silent = nullptr;
  }
  FreeMessageBodyPartList(node->parts);
  node->parts = nullptr;
  mm_FreeCompletion(done);
  MMS_MemMgr_Deallocate(silent);
  return r;
}

// The collected message's body, then the index ("A" for one part, else
// "U"); the caller hears once the body is written.
uint32_t WriteMessageToFile(MessageNode* node, EngineRequest* request) {
  const int32_t id = node->header.id;
  MmPendingOp* silent = mm_Pending(MM_MasterFileUpdateHandler, nullptr, nullptr);
  MmPendingOp* done = silent == nullptr ? nullptr : mm_Completion(request, true, id);
  if (done == nullptr) {
    MMS_MemMgr_Deallocate(silent);
    return kMmOutOfMemory;
  }
  const uint32_t r = WriteMessageBody(node->parts, node->header.folder, nullptr, id, AsRequest(done));
  if (r != kMmOk) {
    mm_FreeCompletion(done);
    MMS_MemMgr_Deallocate(silent);
    return r;
  }
  node->bodyKey = id;
  const char mode = node->parts->count == 1 ? 'A' : 'U';
  FreeMessageBodyPartList(node->parts);
  node->parts = nullptr;
  if (ModifyMessageHeader(node, mode, AsRequest(silent)) != kMmOk) MMS_MemMgr_Deallocate(silent);
  return kMmOk;
}

uint32_t HandleFirstSMSPart(EngineRequest* request, const MessagePartRecord* part) {
  if (part->typeHeader == nullptr) return kMmBadArgument;
  MessageNode* node = Create_MM_S_MESSAGE_NODE();
  if (node == nullptr) return kMmOutOfMemory;
  MessageHeader& h = node->header;
  h.type = part->type;
  MessageHeader source = *part->typeHeader;
  source.type = part->type;
  uint32_t r = CopyMessageTypeHeader(&node->header, &source);
  if (r != kMmOk) {
    FreeMessageNode(node);
    return r;
  }
  h.release = FreeMessageHeader;
  h.folder = kMmFolderInbox;
  h.concatRef = static_cast<uint16_t>(part->smsReference & 0xFFFFU);
  h.complete = 0;
  node->bodyKey = 0;
  h.flags = ConstructMessageFlag(&h);
  h.id = GenerateMessageID();
  AppendMessageNode(node);
  const uint8_t segment = h.part.sms.bytes[2];
  node->parts = CreateMessageBodyPartList();
  r = node->parts == nullptr ? kMmOutOfMemory : kMmOk;
  if (r == kMmOk) {
    node->parts->owner = part->messageId;
    r = AppendCopy(node->parts, segment, part->data);
  }
  if (r == kMmOk && node->parts->count == h.part.sms.bytes[1]) {
    h.complete = 1;
    h.flags = ConstructMessageFlag(&h);
    r = WriteMessageToFile(node, request);
  } else if (r == kMmOk) {
    MmPendingOp* silent = mm_Pending(MM_MasterFileUpdateHandler, nullptr, nullptr);
    if (silent == nullptr) {
      r = kMmOutOfMemory;
    } else {
      if (ModifyMessageHeader(node, 'A', AsRequest(silent)) != kMmOk) MMS_MemMgr_Deallocate(silent);
      Acknowledge(request, h.id);
    }
  }
  if (r != kMmOk) {
    DetachNodeFromListOfMessages(node);
    FreeMessageNode(node);
  }
  return r;
}

uint32_t HandleInterSMSPart(EngineRequest* request, MessageNode* node, const MessagePartRecord* part) {
  MessageHeader& h = node->header;
  if (node->bodyKey != 0) {
    // A complete message takes a new segment: it is collected again.
    h.read = 0;
    h.complete = 0;
    h.flags = ConstructMessageFlag(&h);
    const uint32_t r = DeleteMessageBody(node->bodyKey, h.folder, nullptr);
    if (r != kMmOk) return r;
    node->bodyKey = 0;
  }
  if (part->typeHeader == nullptr) return kMmBadArgument;
  uint32_t r = ReplaceTypeHeader(&h, part->typeHeader, false);
  const uint8_t segment = part->typeHeader->part.sms.bytes[2];
  if (r == kMmOk && node->parts == nullptr) {
    node->parts = CreateMessageBodyPartList();
    if (node->parts == nullptr) r = kMmOutOfMemory; else node->parts->owner = part->messageId;
  }
  if (r != kMmOk) {
    FreeMessageBodyPartList(node->parts);
    node->parts = nullptr;
    return r;
  }
  MessageBodyPartList* list = node->parts;
  MessageBodyPartNode* after = nullptr;
  for (MessageBodyPartNode* p = list->first; p != nullptr && p->number <= segment; p = p->next) {
    if (p->number == segment) {
      Acknowledge(request, h.id);
      return kMmOk;
    }
    after = p;
  }
  uint8_t* bytes = nullptr;
  MessageBodyPartNode* added = CreateMessageBodyPartNode();
  MessagePartData* data = added == nullptr ? nullptr : CreateMessagePartData();
  r = data == nullptr ? kMmOutOfMemory : CopyBytes(part->data, &bytes);
  if (r != kMmOk) {
    MMS_MemMgr_Deallocate(data);
    MMS_MemMgr_Deallocate(added);
    FreeMessageBodyPartList(node->parts);
    node->parts = nullptr;
    return r;
  }
  data->length = bytes == nullptr ? 0 : part->data.length;
  data->word = part->data.word;
  data->data = bytes;
  added->number = segment;
  added->part = data;
  added->prev = after;
  added->next = after == nullptr ? list->first : after->next;
  if (added->next != nullptr) added->next->prev = added; else list->last = added;
  if (after != nullptr) after->next = added; else list->first = added;
  ++list->count;
  if (list->count != h.part.sms.bytes[1]) {
    Acknowledge(request, h.id);
    return kMmOk;
  }
  h.complete = 1;
  h.flags = ConstructMessageFlag(&h);
  r = WriteMessageToFile(node, request);
  if (r != kMmOk) {
    FreeMessageBodyPartList(node->parts);
    node->parts = nullptr;
  }
  return r;
}

int StoreMsgPartAsyncEvtHandler(uint32_t, uint16_t, DalValue, EngineRequest* r) {
  auto* op = reinterpret_cast<MmPendingOp*>(r);
  auto* part = static_cast<MessagePartRecord*>(op->argument);
  uint32_t result = kMmBadArgument;
  if (IsSMS(part->type)) {
    result = StoreSMSMessagePart(op->request, part);
  } else if (IsMMS(part->type)) {
    result = StoreMMSMessagePart(op->request, part);
  }
  mm_Release(part);
  if (result != kMmOk) mm_PostError(op->request, result);
  MMS_MemMgr_Deallocate(op);
  return 0;
}

}  // namespace

uint32_t MM_StoreMessagePartAsync(EngineRequest* request, MessagePartRecord* part) {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (part == nullptr) return kMmBadArgument;
  if (mm_Defer(StoreMsgPartAsyncEvtHandler, request, part) != kMmOk) {
    mm_Release(part);
    return kMmOutOfMemory;
  }
  return kMmOk;
}

uint32_t StoreMMSMessagePart(EngineRequest* request, MessagePartRecord* part) {
  MessageNode* node = SearhInListForId(part->messageId);
  if (node == nullptr) return kMmNoSuchMessage;
  if (part->data.length == 0 && part->data.data == nullptr) return HandleLastMMSPart(request, node);
  if (node->parts == nullptr) return HandleFirstMMSPart(request, node, part);
  return HandleIntermediateMMSPart(request, node, part);
}

uint32_t StoreSMSMessagePart(EngineRequest* request, MessagePartRecord* part) {
  for (MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) {
    if (IsSMS(n->header.type) && n->header.concatRef == part->smsReference) return HandleInterSMSPart(request, n, part);
  }
  return HandleFirstSMSPart(request, part);
}
