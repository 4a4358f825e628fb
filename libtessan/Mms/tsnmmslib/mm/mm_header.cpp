#include "libtessan/Mms/tsnmmslib/mm/mm_header.h"

#include <cstring>

#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/Mms/tsnmmslib/mm/readwrite.h"

namespace {

#define ENGINE_LOCK MmsEngineLock engine_lock_(__LINE__, __FILE__)

void ReleaseString(MSafeString* s) {
  if (s->release != nullptr) s->release(s);
}

// The open update's node when `id` is it: 804 with none open (or, for an
// MMS field, an open message that is no MMS message), 800 for another id.
uint32_t Open(int32_t id, bool mmsOnly, MessageNode** node) {
  *node = nullptr;
  if (pUpdateMsgNode == nullptr) return kMmNoUpdate;
  if (mmsOnly && !IsMMS(pUpdateMsgNode->header.type)) return kMmNoUpdate;
  if (pUpdateMsgNode->header.id != id) return kMmNoSuchMessage;
  *node = pUpdateMsgNode;
  return kMmOk;
}

uint32_t Stored(int32_t id, bool mmsOnly, const MessageNode** node) {
  *node = SearhInListForId(id);
  if (*node == nullptr || (mmsOnly && !IsMMS((*node)->header.type))) return kMmNoSuchMessage;
  return kMmOk;
}

// A copy of the counted string's text, zero-ended whatever it holds.
uint32_t TextOf(const MSafeString& s, uint16_t** out) {
  *out = nullptr;
  if (s.length == 0 || s.text == nullptr) return kMmOk;
  const uint32_t units = s.length / 2U;
  *out = static_cast<uint16_t*>(MMS_MemMgr_Callocate(units + 1, 2));
  if (*out == nullptr) return kMmOutOfMemory;
  std::memcpy(*out, s.text, units * 2U);
  (*out)[units] = 0;
  return kMmOk;
}

template <typename T>
uint32_t SetValue(int32_t id, bool mmsOnly, T MessageHeader::*field, T value) {
  ENGINE_LOCK;
  MessageNode* n = nullptr;
  const uint32_t r = Open(id, mmsOnly, &n);
  if (r == kMmOk) n->header.*field = value;
  return r;
}

template <typename T>
uint32_t GetValue(int32_t id, bool mmsOnly, T MessageHeader::*field, T* value) {
  ENGINE_LOCK;
  const MessageNode* n = nullptr;
  const uint32_t r = Stored(id, mmsOnly, &n);
  if (r == kMmOk && value != nullptr) *value = n->header.*field;
  return r;
}

template <typename T>
uint32_t SetMms(int32_t id, T MmsHeaderPart::*field, T value) {
  ENGINE_LOCK;
  MessageNode* n = nullptr;
  const uint32_t r = Open(id, true, &n);
  if (r == kMmOk) n->header.part.mms.*field = value;
  return r;
}

template <typename T>
uint32_t GetMms(int32_t id, T MmsHeaderPart::*field, T* value) {
  ENGINE_LOCK;
  const MessageNode* n = nullptr;
  const uint32_t r = Stored(id, true, &n);
  if (r == kMmOk && value != nullptr) *value = n->header.part.mms.*field;
  return r;
}

uint32_t SetText(int32_t id, uint16_t* MmsHeaderPart::*field, MSafeString text) {
  uint32_t r = kMmOk;
  {
    ENGINE_LOCK;
    MessageNode* n = nullptr;
    r = Open(id, true, &n);
    if (r == kMmOk) {
      uint16_t*& slot = n->header.part.mms.*field;
      MMS_MemMgr_Deallocate(slot);
      slot = nullptr;
      r = TextOf(text, &slot);
    }
  }
  ReleaseString(&text);
  return r;
}

uint32_t GetText(int32_t id, uint16_t* MmsHeaderPart::*field, MSafeString* out) {
  ENGINE_LOCK;
  const MessageNode* n = nullptr;
  uint32_t r = Stored(id, true, &n);
  if (out == nullptr) return r == kMmOk ? kMmBadArgument : r;
  *out = MSafeString{FreeMSafeString, 0, nullptr};
  if (r == kMmOk) r = CopyUCS2ToMsafeString(out, n->header.part.mms.*field);
  return r;
}

int CommitUpdateHdrAsyncEvtHandler(uint32_t, uint16_t, DalValue, EngineRequest* r) {
  auto* op = reinterpret_cast<MmPendingOp*>(r);
  const int32_t id = *static_cast<int32_t*>(op->argument);
  // By id: a deletion dispatched before the commit takes the node.
  MessageNode* node = SearhInListForId(id);
  uint32_t result = node == nullptr ? kMmNoSuchMessage : kMmOk;
  MmPendingOp* done = result == kMmOk ? mm_Completion(op->request, true, id) : nullptr;
  if (result == kMmOk && done == nullptr) result = kMmOutOfMemory;
  if (result == kMmOk) {
    node->header.flags = ConstructMessageFlag(&node->header);
    SetMessageUpdateType(&node->header, kMmUpdateHeaderChanged);
    result = ModifyMessageHeader(node, 'U', reinterpret_cast<EngineRequest*>(done));
    if (result != kMmOk) mm_FreeCompletion(done);
  }
  if (result != kMmOk) mm_PostError(op->request, result);
  MMS_MemMgr_Deallocate(op->argument);
  MMS_MemMgr_Deallocate(op);
  return 0;
}

}  // namespace

void FreeMSafeString(void* string) {
  if (string == nullptr) return;
  auto* s = static_cast<MSafeString*>(string);
  MMS_MemMgr_Deallocate(s->text);
  s->text = nullptr;
}

uint32_t CopyUCS2ToMsafeString(MSafeString* out, const uint16_t* text) {
  out->release = FreeMSafeString;
  out->length = 0;
  out->text = nullptr;
  if (text == nullptr) return kMmOk;
  out->text = MMS_CreateCopyString(text);
  if (out->text == nullptr) return kMmOutOfMemory;
  out->length = MMS_GetStringBytes(text);
  return kMmOk;
}

uint32_t CopyMsafeStringToUSC2(uint16_t** out, const MSafeString* in) {
  if (out == nullptr) return kMmBadArgument;
  if (in == nullptr) {
    *out = nullptr;
    return kMmOk;
  }
  return TextOf(*in, out);
}

uint32_t MM_BeginUpdateHeader(int32_t id) {
  ENGINE_LOCK;
  MessageNode* n = SearhInListForId(id);
  if (n == nullptr) return kMmNoSuchMessage;
  if (pUpdateMsgNode != nullptr) return kMmNoUpdate;
  pUpdateMsgNode = n;
  return kMmOk;
}

uint32_t MM_CommitUpdateHeaderAsync(EngineRequest* request, int32_t id) {
  ENGINE_LOCK;
  if (pUpdateMsgNode == nullptr) {
    mm_PostError(request, kMmNoUpdate);
    return kMmOk;
  }
  if (pUpdateMsgNode->header.id != id) {
    mm_PostError(request, kMmNoSuchMessage);
    return kMmOk;
  }
  pUpdateMsgNode = nullptr;
  auto* block = static_cast<int32_t*>(MMS_MemMgr_Allocate(sizeof(int32_t)));
  if (block != nullptr) *block = id;
  if (block == nullptr || mm_Defer(CommitUpdateHdrAsyncEvtHandler, request, block) != kMmOk) {
    MMS_MemMgr_Deallocate(block);
    mm_PostError(request, kMmOutOfMemory);
  }
  return kMmOk;
}

uint32_t MM_CancelUpdateHeader(int32_t id) {
  ENGINE_LOCK;
  if (pUpdateMsgNode == nullptr) return kMmNoUpdate;
  if (pUpdateMsgNode->header.id != id) return kMmNoSuchMessage;
  pUpdateMsgNode = nullptr;
  return kMmOk;
}

uint32_t MM_UtilSetRead(int32_t id, uint8_t v) { return SetValue(id, false, &MessageHeader::read, v); }
uint32_t MM_UtilGetRead(int32_t id, uint8_t* v) { return GetValue(id, false, &MessageHeader::read, v); }

uint32_t MM_UtilSetFolder(int32_t id, uint32_t folder) {
  ENGINE_LOCK;
  MessageNode* n = nullptr;
  uint32_t r = Open(id, false, &n);
  if (r != kMmOk) return r;
  if (n->bodyKey != 0) r = RenameMoveMessage(n->bodyKey, folder, n->header.folder);
  if (r == kMmOk) n->header.folder = folder;
  return r;
}
uint32_t MM_UtilGetFolder(int32_t id, uint32_t* v) { return GetValue(id, false, &MessageHeader::folder, v); }

uint32_t MM_UtilSetName(int32_t id, const uint16_t* name) {
  ENGINE_LOCK;
  MessageNode* n = nullptr;
  const uint32_t r = Open(id, true, &n);
  if (r != kMmOk) return r;
  MMS_MemMgr_Deallocate(n->header.displayName);
  return DuplicateUCS2String(&n->header.displayName, name);
}

uint32_t MM_UtilGetName(int32_t id, MSafeString* out) {
  ENGINE_LOCK;
  const MessageNode* n = nullptr;
  uint32_t r = Stored(id, true, &n);
  if (out == nullptr) return r == kMmOk ? kMmBadArgument : r;
  *out = MSafeString{FreeMSafeString, 0, nullptr};
  if (r == kMmOk) r = CopyUCS2ToMsafeString(out, n->header.displayName);
  return r;
}

uint32_t MM_UtilSetMmsTransactionId(int32_t id, MSafeString t) { return SetText(id, &MmsHeaderPart::transactionId, t); }
uint32_t MM_UtilGetMmsTransactionId(int32_t id, MSafeString* t) {
  return GetText(id, &MmsHeaderPart::transactionId, t);
}
uint32_t MM_UtilSetMmsServerMessageId(int32_t id, MSafeString t) {
  return SetText(id, &MmsHeaderPart::serverMessageId, t);
}
uint32_t MM_UtilGetMmsServerMessageId(int32_t id, MSafeString* t) {
  return GetText(id, &MmsHeaderPart::serverMessageId, t);
}
uint32_t MM_UtilSetMmsMessageClass(int32_t id, uint32_t v) { return SetMms(id, &MmsHeaderPart::messageClass, v); }
uint32_t MM_UtilGetMmsMessageClass(int32_t id, uint32_t* v) { return GetMms(id, &MmsHeaderPart::messageClass, v); }
uint32_t MM_UtilSetMmsVersion(int32_t id, uint16_t v) { return SetMms(id, &MmsHeaderPart::mmsVersion, v); }
uint32_t MM_UtilGetMmsVersion(int32_t id, uint16_t* v) { return GetMms(id, &MmsHeaderPart::mmsVersion, v); }
uint32_t MM_UtilSetMmsDeliverReportReq(int32_t id, uint8_t v) {
  return SetMms(id, &MmsHeaderPart::deliveryReport, v);
}
uint32_t MM_UtilGetMmsDeliverReportReq(int32_t id, uint8_t* v) {
  return GetMms(id, &MmsHeaderPart::deliveryReport, v);
}
uint32_t MM_UtilSetMmsReadReportReq(int32_t id, uint8_t v) { return SetMms(id, &MmsHeaderPart::readReport, v); }
uint32_t MM_UtilGetMmsReadReportReq(int32_t id, uint8_t* v) { return GetMms(id, &MmsHeaderPart::readReport, v); }
uint32_t MM_UtilSetMmsFrom(int32_t id, MSafeString t) { return SetText(id, &MmsHeaderPart::from, t); }
uint32_t MM_UtilGetMmsFrom(int32_t id, MSafeString* t) { return GetText(id, &MmsHeaderPart::from, t); }
uint32_t MM_UtilSetMmsTo(int32_t id, MSafeString t) { return SetText(id, &MmsHeaderPart::to, t); }
uint32_t MM_UtilGetMmsTo(int32_t id, MSafeString* t) { return GetText(id, &MmsHeaderPart::to, t); }
uint32_t MM_UtilSetMmsCc(int32_t id, MSafeString t) { return SetText(id, &MmsHeaderPart::cc, t); }
uint32_t MM_UtilGetMmsCc(int32_t id, MSafeString* t) { return GetText(id, &MmsHeaderPart::cc, t); }
uint32_t MM_UtilSetMmsBcc(int32_t id, MSafeString t) { return SetText(id, &MmsHeaderPart::bcc, t); }
uint32_t MM_UtilGetMmsBcc(int32_t id, MSafeString* t) { return GetText(id, &MmsHeaderPart::bcc, t); }

uint32_t MM_UtilSetMmsSubject(int32_t id, MSafeString t) {
  {
    ENGINE_LOCK;
    MessageNode* n = nullptr;
    if (Open(id, true, &n) == kMmOk && n->bodyKey != 0) {
      RenameMoveMessage(n->bodyKey, n->header.folder, n->header.folder);
    }
  }
  return SetText(id, &MmsHeaderPart::subject, t);
}
uint32_t MM_UtilGetMmsSubject(int32_t id, MSafeString* t) { return GetText(id, &MmsHeaderPart::subject, t); }
uint32_t MM_UtilSetMmsUrl(int32_t id, MSafeString t) { return SetText(id, &MmsHeaderPart::contentLocation, t); }
uint32_t MM_UtilGetMmsUrl(int32_t id, MSafeString* t) { return GetText(id, &MmsHeaderPart::contentLocation, t); }

uint32_t MM_UtilSetMmsContentType(int32_t id, MSafeString t) {
  const uint32_t r = SetText(id, &MmsHeaderPart::contentType, t);
  return r == kMmOutOfMemory ? kMmOk : r;
}
uint32_t MM_UtilGetMmsContentType(int32_t id, MSafeString* t) { return GetText(id, &MmsHeaderPart::contentType, t); }

uint32_t MM_UtilSetMmsSetReadRemote(int32_t id, uint8_t v) { return SetValue(id, true, &MessageHeader::readRemote, v); }
uint32_t MM_UtilGetMmsSetReadRemote(int32_t id, uint8_t* v) {
  return GetValue(id, true, &MessageHeader::readRemote, v);
}
uint32_t MM_UtilSetMmsDelivered(int32_t id, uint8_t v) { return SetValue(id, true, &MessageHeader::delivered, v); }
uint32_t MM_UtilGetMmsDelivered(int32_t id, uint8_t* v) { return GetValue(id, true, &MessageHeader::delivered, v); }
uint32_t MM_UtilSetMmsExpired(int32_t id, uint8_t v) { return SetValue(id, true, &MessageHeader::expired, v); }
uint32_t MM_UtilGetMmsExpired(int32_t id, uint8_t* v) { return GetValue(id, true, &MessageHeader::expired, v); }
uint32_t MM_UtilSetMmsRetrived(int32_t id, uint8_t v) { return SetValue(id, true, &MessageHeader::retrieved, v); }
uint32_t MM_UtilGetMmsRetrieved(int32_t id, uint8_t* v) { return GetValue(id, true, &MessageHeader::retrieved, v); }
uint32_t MM_UtilSetMmsSetRejected(int32_t id, uint8_t v) { return SetValue(id, true, &MessageHeader::rejected, v); }
uint32_t MM_UtilGetMmsSetRejected(int32_t id, uint8_t* v) { return GetValue(id, true, &MessageHeader::rejected, v); }
uint32_t MM_UtilSetMmsSetDeferred(int32_t id, uint8_t v) { return SetValue(id, true, &MessageHeader::deferred, v); }
uint32_t MM_UtilGetMmsSetDeferred(int32_t id, uint8_t* v) { return GetValue(id, true, &MessageHeader::deferred, v); }
uint32_t MM_UtilGetMmsPendingAck(int32_t id, uint8_t* v) { return GetValue(id, true, &MessageHeader::pendingAck, v); }
uint32_t MM_UtilSetMmsMessageSize(int32_t id, uint32_t v) { return SetMms(id, &MmsHeaderPart::messageSize, v); }
uint32_t MM_UtilGetMmsMessageSize(int32_t id, uint32_t* v) { return GetMms(id, &MmsHeaderPart::messageSize, v); }

uint32_t MM_UtilSetMmsExpiryTime(int32_t id, uint32_t word0, uint32_t word1, uint32_t word2) {
  const uint32_t words[3] = {word0, word1, word2};
  EngineDateTime d{};
  std::memcpy(&d, words, sizeof d);
  return SetMms(id, &MmsHeaderPart::expiry, d);
}

uint32_t MM_UtilSetMmsDownloadDate(int32_t id, const EngineDateTime* date) {
  if (date == nullptr) return kMmBadArgument;
  return SetValue(id, true, &MessageHeader::downloadDate, *date);
}
uint32_t MM_UtilGetMmsDownloadDate(int32_t id, EngineDateTime* date) {
  return GetValue(id, true, &MessageHeader::downloadDate, date);
}

uint32_t MM_UtilSetMmsPriority(int32_t id, uint32_t v) { return SetMms(id, &MmsHeaderPart::priority, v); }
uint32_t MM_UtilGetMmsPriority(int32_t id, uint16_t* v) {
  uint32_t whole = 0;
  const uint32_t r = GetMms(id, &MmsHeaderPart::priority, &whole);
  if (r == kMmOk && v != nullptr) *v = static_cast<uint16_t>(whole & 0xFFFFU);
  return r;
}
uint32_t MM_UtilSetMmsSentStatus(int32_t id, uint32_t v) { return SetValue(id, true, &MessageHeader::sentStatus, v); }
uint32_t MM_UtilGetMmsSentStatus(int32_t id, uint32_t* v) { return GetValue(id, true, &MessageHeader::sentStatus, v); }

uint32_t MM_UtilSetMmsDeliveryTime(int32_t, MSafeString) { return kMmOk; }

uint32_t MM_UpdateNameForAllMessages() {
  ENGINE_LOCK;
  if (mm_message_list.first == nullptr) return 20;
  uint32_t result = 0;
  for (MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) {
    MessageHeader& h = n->header;
    MMS_MemMgr_Deallocate(h.displayName);
    h.displayName = nullptr;
    const uint16_t* address = IsMMS(h.type) ? h.part.mms.from : IsSMS(h.type) ? h.part.sms.address : nullptr;
    MSafeString name{nullptr, 0, nullptr};
    result = static_cast<uint32_t>(mms_DeviceOps().DeviceGetFromName(address, &name));
    if (name.text != nullptr && name.length > 0) TextOf(name, &h.displayName);
    if (name.release != nullptr) name.release(&name);
  }
  return result;
}
