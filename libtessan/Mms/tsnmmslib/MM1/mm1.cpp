/*
 * Runs the MMS transactions: sending a stored message, fetching one by its URL, and answering or
 * acknowledging a notification; pushes go to an installed handler. A transaction is a record in
 * the pmm1Sessions arena that also serves as the request its events are posted to, with `complete`
 * naming the handler for the current step. Requests go to the toolkit interface as posted events,
 * and replies come back as start, data and end events. The owner hears of the result through
 * PostTo, after which the transaction is released. MM1_Initialize must run first, and the MM1_
 * functions take the engine lock.
 */
#include "libtessan/Mms/tsnmmslib/MM1/mm1.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_header.h"
#include "libtessan/Mms/tsnmmslib/network/netif.h"

// The live transactions. Null outside MM1_Initialize and MM1_Uninitialize, which the searches
// treat as an empty list.
ObjectArena* pmm1Sessions = nullptr;
// The number written into the next message sent, separate from the message id that keys a
// transaction.
int32_t gv_mm1TransactionId = kMm1FirstTransactionId;

namespace {

constexpr const char* kMmsContentType = "application/vnd.wap.mms-message";

// While this is null, an arriving push is freed and its owner told that it is done.
Mm1PushHandler g_push_handler = nullptr;

// Lets the codec allocate from the engine heap, so encoded bytes can be kept in t->header and
// freed like other engine memory.
class EngineHeap : public wsp::Allocator {
 public:
  void* Allocate(uint32_t length) override { return MMS_MemMgr_Allocate(length == 0 ? 1 : length); }
  void Release(void* block) override { MMS_MemMgr_Deallocate(block); }
};

void Trace(const char* text) {
  if (mms_tsn_trace != 0) std::printf("%s%d%s\n", __FILE__, __LINE__, text);
}

void PostTo(EngineRequest* to, uint32_t event, DalValue value, uint16_t param = 1) {
  // An event without an owner is dropped, so a caller whose value is a heap record must deal with
  // a null owner itself.
  if (to != nullptr) MMS_POST_EVENT(event, param, value, to);
}
void PostError(EngineRequest* to, uint32_t status) { PostTo(to, ETSN_OpError, Mm1ErrorValue(status)); }

Mm1Transaction* Find(int32_t messageId) {
  if (pmm1Sessions == nullptr) return nullptr;
  for (ObjectHolder* h = pmm1Sessions->first; h != nullptr; h = h->next) {
    auto* t = static_cast<Mm1Transaction*>(h->object);
    // Compares the transaction's key and not the holder's id. The newest transaction for a message
    // is met first.
    if (t != nullptr && t->key == messageId) return t;
  }
  return nullptr;
}

// Compares addresses and does not read through t, so it can test a pointer whose transaction has
// already been freed.
bool Alive(const Mm1Transaction* t) {
  if (pmm1Sessions == nullptr || t == nullptr) return false;
  for (ObjectHolder* h = pmm1Sessions->first; h != nullptr; h = h->next) {
    if (h->object == t) return true;
  }
  return false;
}

// The kind tells which record type tkRequest points to, so it must be set before a request is
// stored. The texts belong to the record and go with it.
void FreeTkRequest(Mm1Transaction* t) {
  if (t->tkRequest == nullptr) return;
  if (t->kind == mm1_kind::kRetrieve) {
    auto* r = static_cast<TkGetRequest*>(t->tkRequest);
    MMS_MemMgr_Deallocate(const_cast<char*>(r->url));
  } else {
    auto* r = static_cast<TkPostStartRequest*>(t->tkRequest);
    MMS_MemMgr_Deallocate(const_cast<char*>(r->serverUrl));
    MMS_MemMgr_Deallocate(const_cast<char*>(r->contentTypeName));
  }
  MMS_MemMgr_Deallocate(t->tkRequest);
  t->tkRequest = nullptr;
}

void mm1ContextDestructor(void* object) {
  auto* t = static_cast<Mm1Transaction*>(object);
  if (t == nullptr) return;
  if (pmm1Sessions != nullptr) {
    for (ObjectHolder* h = pmm1Sessions->first; h != nullptr; h = h->next) {
      if (h->object == t) {
        M4_RemoveObject(pmm1Sessions, h->id);
        // The removal frees h, so the walk cannot go on from it.
        break;
      }
    }
  }
  FreeTkRequest(t);
  MMS_MemMgr_Deallocate(t->header);
  if (t->message != nullptr && t->message->release != nullptr) t->message->release(t->message);
  // Both cancel records are null here once MM1_CancelTransaction has handed them on, which keeps
  // them from being freed twice.
  MMS_MemMgr_Deallocate(t->cancel);
  MMS_MemMgr_Deallocate(t->cancelDone);
  MMS_MemMgr_Deallocate(t);
}

void Release(Mm1Transaction* t) {
  if (t != nullptr) t->release(t);
}

Mm1Transaction* mm1ContextConstructor() {
  if (pmm1Sessions == nullptr) return nullptr;
  auto* t = static_cast<Mm1Transaction*>(MMS_MemMgr_Callocate(1, sizeof(Mm1Transaction)));
  if (t == nullptr) return nullptr;
  t->release = mm1ContextDestructor;
  t->pduType = -1;
  // The two cancel records are made along with the transaction, so a later cancel needs no memory
  // for them.
  t->cancel = static_cast<TkCancelRequest*>(MMS_MemMgr_Callocate(1, sizeof(TkCancelRequest)));
  t->cancelDone = static_cast<Mm1CancelCompletion*>(MMS_MemMgr_Callocate(1, sizeof(Mm1CancelCompletion)));
  // One test of id covers both failed allocations and a failed insertion.
  const int32_t id = t->cancel == nullptr || t->cancelDone == nullptr ? -1 : M4_InsertObject(pmm1Sessions, t);
  if (id == -1) {
    MMS_MemMgr_Deallocate(t->cancelDone);
    MMS_MemMgr_Deallocate(t->cancel);
    MMS_MemMgr_Deallocate(t);
    return nullptr;
  }
  // The arena's number serves as key until mm1SetTransactionMessageId puts the message id in its
  // place.
  t->key = id;
  return t;
}

// Changes the holder's id and the key together, since the arena functions search by the one and
// Find by the other. The arena must exist, which holds after mm1ContextConstructor has succeeded.
void mm1SetTransactionMessageId(Mm1Transaction* t, int32_t messageId) {
  for (ObjectHolder* h = pmm1Sessions->first; h != nullptr; h = h->next) {
    if (h->object == t) {
      h->id = static_cast<uint32_t>(messageId);
      break;
    }
  }
  t->key = messageId;
}

// The server URL in 8 bits, or its getter's status.
uint32_t ServerUrl(char** out, bool* noServer) {
  MSafeString server{nullptr, 0, nullptr};
  const int r = mms_DeviceOps().MMS_DeviceConfigDefaultServer(&server);
  if (r != 0 || server.text == nullptr) {
    MMS_MemMgr_Deallocate(server.text);
    *noServer = true;
    // A getter that succeeds without a text is turned into an error, so a missing server is not
    // returned as 0.
    return r != 0 ? static_cast<uint32_t>(r) : EBadArgument;
  }
  *out = MMS_ConvertUcs2To8BitString(server.text, MMS_GetStringChars(server.text), nullptr);
  MMS_MemMgr_Deallocate(server.text);
  return *out == nullptr ? EOutOfMemory : 0;
}

// Hands the encoded PDU to the toolkit interface for a POST; `noServer`
// tells a failure of the server URL getter.
uint32_t PostStart(Mm1Transaction* t, EngineCompletion handler, bool* noServer = nullptr) {
  char* url = nullptr;
  bool none = false;
  uint32_t r = ServerUrl(&url, &none);
  if (noServer != nullptr) *noServer = none;
  if (r != 0) return r;
  auto* q = static_cast<TkPostStartRequest*>(MMS_MemMgr_Callocate(1, sizeof(TkPostStartRequest)));
  // A heap copy, because FreeTkRequest frees the content type together with the URL.
  char* type = MMS_CreateCopyCharString(kMmsContentType);
  if (q == nullptr || type == nullptr) {
    MMS_MemMgr_Deallocate(q);
    MMS_MemMgr_Deallocate(type);
    MMS_MemMgr_Deallocate(url);
    return EOutOfMemory;
  }
  *q = TkPostStartRequest{&t->handle, url, type, t->total, reinterpret_cast<EngineRequest*>(t)};
  // The request and its handler are in place before the event is posted, as the reply arrives
  // through them. From here the transaction owns the record, the URL and the type.
  t->tkRequest = q;
  t->complete = handler;
  MMS_POST_EVENT(ETSN_MM1UPMmsPostStart, 2, reinterpret_cast<DalValue>(q), nullptr);
  return 0;
}

// A kind of 0, or a record whose fields are all 0, means that no date was given.
bool DatePresent(const EngineDateTime& d) {
  return d.kind != 0 && (d.year != 0 || d.month != 0 || d.day != 0 || d.hour != 0 || d.minute != 0 || d.second != 0);
}

void SetDate(wap209::PduHeaderSet* set, wap209::Field code, const EngineDateTime& d) {
  if (!DatePresent(d)) return;
  if (d.kind == 2) {
    uint32_t seconds = 0;
    TIM_ConvertDateToSeconds(&seconds, &d);
    wap209::SetTime(set, code, seconds, 0);
    return;
  }
  // Other kinds are lengths of time: year and month are left out, and the last argument of SetTime
  // is 1 instead of 0. Day 2 with hour 1 gives 172800 + 3600 = 176400 seconds.
  const uint32_t seconds = static_cast<uint32_t>(d.day) * 86400U + d.hour * 3600U + d.minute * 60U + d.second;
  wap209::SetTime(set, code, seconds, 1);
}

// The first handler of a fetch. It goes through MM1_EventHandler, which takes the lock and checks
// that the transaction still exists.
int mm1EventRoute(uint32_t event, uint16_t param, DalValue value, EngineRequest* request) {
  return MM1_EventHandler(event, param, value, request);
}

// ---- POST body ----

uint32_t mm1CopyFromHeader(Mm1Transaction* t, uint8_t* to, uint32_t room) {
  // A 300-byte header asked for with room for 128 goes out as 128, 128 and 44 bytes.
  const uint32_t n = room < t->headerLeft ? room : t->headerLeft;
  if (n > 0) std::memcpy(to, t->copyPos, n);
  t->copyPos += n;
  t->headerLeft -= n;
  // copyPos serves header and body in turn. After the last header byte the encoded header is freed
  // and, for a send request, copyPos moves to the first part.
  if (t->headerLeft == 0) {
    t->headerCopied = 1;
    MMS_MemMgr_Deallocate(t->header);
    t->header = nullptr;
    t->copyPos = nullptr;
    if (t->pduType == wap209::kSendReq) {
      t->partIndex = 0;
      if (t->partCount == 0 || t->parts == nullptr) {
        // A message without parts has its body finished along with the header.
        t->bodyCopied = 1;
      } else {
        t->partLeft = t->parts[0]->length;
        t->copyPos = t->parts[0]->data;
      }
    }
  }
  return n;
}

void ReleaseMessage(Mm1Transaction* t) {
  if (t->message != nullptr && t->message->release != nullptr) t->message->release(t->message);
  t->message = nullptr;
  // The array belongs to the message just released, so the pointer must go too.
  t->parts = nullptr;
}

uint32_t mm1CopyFromMessageBody(Mm1Transaction* t, uint8_t* to, uint32_t room) {
  uint32_t copied = 0;
  // Fills the room across parts and passes over empty ones. Parts of 100, 0 and 50 bytes with room
  // for 120 give 100 from the first and 20 from the third, leaving 30 for the next call.
  while (t->bodyCopied == 0 && copied < room) {
    const uint32_t want = room - copied;
    const uint32_t n = want < t->partLeft ? want : t->partLeft;
    if (n > 0) std::memcpy(to + copied, t->copyPos, n);
    copied += n;
    t->copyPos += n;
    t->partLeft -= n;
    if (t->partLeft > 0) break;
    if (++t->partIndex >= t->partCount) {
      t->bodyCopied = 1;
      // After the last byte the stored message is no longer needed and is released before the
      // reply arrives.
      ReleaseMessage(t);
      break;
    }
    t->partLeft = t->parts[t->partIndex]->length;
    t->copyPos = t->parts[t->partIndex]->data;
  }
  return copied;
}

void Progress(Mm1Transaction* t, uint32_t n) {
  if (t->owner == nullptr || t->total == 0) return;
  t->copied += n;
  // Multiplied in 64 bits so that a large count does not overflow: 512 of 2048 bytes gives 25.
  const uint64_t percent = static_cast<uint64_t>(t->copied) * 100U / t->total;
  PostTo(t->owner, ETSN_OpProgress, static_cast<DalValue>(percent > 100 ? 100 : percent), 0);
}

void mm1ProcessRequestPostData(TkPostDataRecord* r, Mm1Transaction* t) {
  if (r == nullptr) return;
  const uint32_t room = r->buffer == nullptr ? 0 : r->size;
  // size comes in as the buffer's capacity and goes out as the count copied. Clearing it first
  // makes the early returns below answer with no data.
  r->size = 0;
  if (t->state == mm1_state::kCancelSent || t->state == mm1_state::kDataFailed) return;
  if (t->pduType == wap209::kSendReq) {
    // True when header and body had gone out before this call; a further request then gets 0 bytes
    // and causes no progress event.
    const bool before = t->headerCopied != 0 && t->bodyCopied != 0;
    uint32_t n = t->headerCopied == 0 ? mm1CopyFromHeader(t, r->buffer, room) : 0;
    // A buffer filled by part of the header is counted but not reported. With a 200-byte header
    // and room for 150, the first call gives 150 header bytes, the second 50 and up to 100 of the
    // body.
    if (t->headerCopied == 0 || before) {
      t->copied += n;
      r->size = n;
      return;
    }
    n += mm1CopyFromMessageBody(t, r->buffer + n, room - n);
    r->size = n;
    Progress(t, n);
    return;
  }
  if (t->pduType == wap209::kNotifyRespInd || t->pduType == wap209::kAcknowledgeInd) {
    // Answers have no body, so once the header is out the size stays 0.
    if (t->headerCopied != 0) return;
    const uint32_t n = mm1CopyFromHeader(t, r->buffer, room);
    r->size = n;
    Progress(t, n);
    return;
  }
  Trace("mm1ProcessRequestPostData():Invalid message type");
}

// ---- Responses ----

void mm1ProcessMessageStart(TkStatusRecord* r, Mm1Transaction* t) {
  const uint32_t status = r == nullptr ? 0 : r->status;
  MMS_MemMgr_Deallocate(r);
  // A good start leaves the transaction waiting for its data and end events; a bad one finishes it
  // here.
  if (status == 0) return;
  const bool answer = t->pduType == wap209::kNotifyRespInd || t->pduType == wap209::kAcknowledgeInd;
  // For a notification response or an acknowledgement, a status in this range is reported to the
  // owner as done; a send request gets it as an error.
  if (answer && status >= EHTTPMethodNotAllowed && status <= EHTTPVersionNotSupported) {
    PostTo(t->owner, ETSN_MM1_OpDone, 1);
  } else {
    PostError(t->owner, status);
  }
  Release(t);
}

// Takes over the record and its bytes. The bytes are passed on to the owner in a new record
// without being copied, and each early return frees them where there are some.
void mm1ProcessMessageData(TkDataRecord* r, Mm1Transaction* t) {
  // States are compared by number, so the place of a new state in mm1_state decides whether its
  // data is still taken.
  const bool takes = t->state <= mm1_state::kCancelAsked &&
                     (t->kind == mm1_kind::kSend || t->kind == mm1_kind::kRetrieve);
  if (!takes) {
    if (r != nullptr) MMS_MemMgr_Deallocate(r->bytes);
    MMS_MemMgr_Deallocate(r);
    return;
  }
  if (r == nullptr) {
    PostError(t->owner, EOutOfMemory);
    t->state = mm1_state::kDataFailed;
    return;
  }
  if (r->failed != 0 || r->bytes == nullptr) {
    Trace("mm1ProcessMessageData():Invalid message handle received");
    PostError(t->owner, r->failed != 0 ? r->failed : EOutOfMemory);
    t->state = mm1_state::kDataFailed;
    MMS_MemMgr_Deallocate(r->bytes);
    MMS_MemMgr_Deallocate(r);
    return;
  }
  auto* d = static_cast<Mm1DataRecord*>(MMS_MemMgr_Callocate(1, sizeof(Mm1DataRecord)));
  if (d == nullptr) {
    MMS_MemMgr_Deallocate(r->bytes);
    MMS_MemMgr_Deallocate(r);
    // The reason is kept in the transaction, and the owner hears of it when the cancel completes.
    // The error is posted here only if the cancel itself fails.
    if (MM1_CancelTransaction(t->key, EOutOfMemory) != 0) {
      t->state = mm1_state::kDataFailed;
      PostError(t->owner, EOutOfMemory);
    }
    return;
  }
  *d = Mm1DataRecord{r->length, 0, r->bytes};
  // The bytes have moved to the new record, so only the wrapper is freed.
  MMS_MemMgr_Deallocate(r);
  // PostTo would drop the event and leave the record with no one to free it.
  if (t->owner == nullptr) {
    MMS_MemMgr_Deallocate(d->bytes);
    MMS_MemMgr_Deallocate(d);
    return;
  }
  PostTo(t->owner, ETSN_MM1HandleMessageData, reinterpret_cast<DalValue>(d));
}

void mm1ProcessMessageEnd(TkStatusRecord* r, Mm1Transaction* t) {
  const uint32_t status = r == nullptr ? 0 : r->status;
  MMS_MemMgr_Deallocate(r);
  // States past kCancelAsked get no report or release here; for a cancel already sent,
  // mm1CancelCompletion does both.
  if (t->state > mm1_state::kCancelAsked) return;
  if (status != 0) {
    PostError(t->owner, status);
  } else {
    PostTo(t->owner, ETSN_MM1_OpDone, 1);
  }
  // The final event is posted first, since the owner is read from the transaction.
  Release(t);
}

void mm1UPMmsTaken(Mm1Transaction* t, uint32_t status) {
  // The toolkit interface has answered the request, so its record is no longer needed whatever the
  // status.
  FreeTkRequest(t);
  if (status != 0) {
    PostError(t->owner, status);
    Release(t);
    return;
  }
  // A cancel asked for before the toolkit had a handle was only noted. The state goes back to
  // posted and the cancel is made again, now that there is something to cancel.
  if (t->state == mm1_state::kCancelAsked) {
    // This reason counts only if none was noted earlier. A fetch passes 0, which lets
    // mm1CancelCompletion use the status of the cancel event.
    const uint32_t reason = t->kind == mm1_kind::kRetrieve ? 0 : ETransactionCancelled;
    t->state = t->kind == mm1_kind::kRetrieve ? mm1_state::kGetPosted : mm1_state::kPosted;
    MM1_CancelTransaction(t->key, reason);
  }
}

// Handles a fetch once the GET is posted. The event decides what the value is: a record to take
// over or a plain status.
int mm1GetEventHandler(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* t = reinterpret_cast<Mm1Transaction*>(request);
  switch (event) {
    case ETSN_MM1HandleMessageData: mm1ProcessMessageData(reinterpret_cast<TkDataRecord*>(value), t); break;
    case ETSN_MM1HandleMessageEnd: mm1ProcessMessageEnd(reinterpret_cast<TkStatusRecord*>(value), t); break;
    case ETSN_MM1HandleMessageStart: mm1ProcessMessageStart(reinterpret_cast<TkStatusRecord*>(value), t); break;
    case ETSN_MM1UpMmsGetDone: mm1UPMmsTaken(t, static_cast<uint32_t>(value)); break;
    default: break;
  }
  return 0;
}

// Handles a POST. Besides the reply events of a fetch it answers requests for the next piece of
// the encoded message.
int mm1PostEventHandler(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* t = reinterpret_cast<Mm1Transaction*>(request);
  switch (event) {
    case ETSN_MM1UpMmsPostStartDone: mm1UPMmsTaken(t, static_cast<uint32_t>(value)); break;
    case ETSN_MM1HandleMessageData: mm1ProcessMessageData(reinterpret_cast<TkDataRecord*>(value), t); break;
    case ETSN_MM1HandleMessageEnd: mm1ProcessMessageEnd(reinterpret_cast<TkStatusRecord*>(value), t); break;
    case ETSN_MM1RequestPostData: mm1ProcessRequestPostData(reinterpret_cast<TkPostDataRecord*>(value), t); break;
    case ETSN_MM1HandleMessageStart: mm1ProcessMessageStart(reinterpret_cast<TkStatusRecord*>(value), t); break;
    default: break;
  }
  return 0;
}

int mm1CancelCompletion(uint32_t, uint16_t, DalValue value, EngineRequest* request) {
  auto* done = reinterpret_cast<Mm1CancelCompletion*>(request);
  // Looked up by message id, since the transaction may have ended while the cancel was under way.
  Mm1Transaction* t = Find(done->messageId);
  if (t != nullptr && t->state == mm1_state::kCancelSent) {
    // The caller's reason comes first, then a status from the event, then the general cancelled
    // code.
    const uint32_t status = t->cancelReason != 0 ? t->cancelReason
                            : value != 0       ? static_cast<uint32_t>(value)
                                               : ETransactionCancelled;
    PostError(t->owner, status);
    Release(t);
  }
  // The transaction gave this record up when the cancel was sent, so it is freed here even if no
  // transaction is found.
  MMS_MemMgr_Deallocate(done);
  return 0;
}

// ---- Send ----

uint32_t SetTransactionId(int32_t messageId) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(gv_mm1TransactionId));
  // After the largest int32_t the count starts again at its first value, which avoids a signed
  // overflow.
  gv_mm1TransactionId = gv_mm1TransactionId >= INT32_MAX ? kMm1FirstTransactionId : gv_mm1TransactionId + 1;
  uint16_t* text = GetUcs2String(digits);
  if (text == nullptr) return EOutOfMemory;
  MSafeString s{FreeMSafeString, MMS_GetStringBytes(text), text};
  const uint32_t r = MM_UtilSetMmsTransactionId(messageId, s);
  MMS_MemMgr_Deallocate(text);
  return r;
}

// The second half of a send, run when the updated header has been saved. It loads the whole
// message, encodes its header, hands the sizes to the transaction and starts the POST.
int mm1SendMMSMessage(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* t = reinterpret_cast<Mm1Transaction*>(request);
  // The cancel came while the header was being saved. Nothing has gone to the toolkit yet, so the
  // transaction ends here.
  if (t->state == mm1_state::kCancelAsked) {
    PostError(t->owner, t->cancelReason != 0 ? t->cancelReason : ETransactionCancelled);
    Release(t);
    return static_cast<int>(ETransactionCancelled);
  }
  uint32_t status = 0;
  if (event == ETSN_OpError) {
    // The low 11 bits of the error event's value are taken as the status.
    status = static_cast<uint32_t>(value) & 0x7FFU;
  } else if (event != ETSN_FileOpDone) {
    status = EBadArgument;
  } else if (static_cast<int32_t>(value) == -1) {
    Trace("mm1SendMMSMessage():Error in saving the Message header");
    status = EHeaderSaveFailed;
  }
  RetrievedMessage* message = nullptr;
  if (status == 0) {
    status = MM_RetrieveMessageComplete(&message, t->key);
    if (status == 0 && (message == nullptr || message->header == nullptr)) status = kMmNoSuchMessage;
  }
  if (status == 0) {
    wap209::PduHeaderSet set{};
    status = mm1SetWAP209Headers(wap209::kSendReq, &set, &message->header->part.mms, 0);
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (status == 0) status = static_cast<uint32_t>(WAP209EncodePdu(&set, mm1_CodecHeap(), &bytes, &length));
    // The set refers to texts inside the message header, so it is cleared while that message still
    // exists.
    mm1ClearWAP209Header(&set);
    if (status != 0) {
      Trace("mm1SendMMSMessage():Encoding Failure");
      MMS_MemMgr_Deallocate(bytes);
    } else {
      t->pduType = wap209::kSendReq;
      t->header = bytes;
      t->headerLength = length;
      t->headerLeft = length;
      t->copyPos = bytes;
      t->message = message;
      // The transaction owns the message now; clearing the pointer keeps the release below from
      // freeing it a second time.
      message = nullptr;
      const MessageBodyArray* body = t->message->body;
      t->partCount = body == nullptr ? 0 : body->count;
      t->parts = body == nullptr ? nullptr : body->parts;
      t->partLeft = t->partCount > 0 ? t->parts[0]->length : 0;
      t->total = length;
      // The full length of the POST, also the base of the progress figure: a 200-byte header with
      // parts of 1000 and 800 gives 2000.
      for (uint32_t k = 0; k < t->partCount; ++k) t->total += t->parts[k]->length;
      t->state = mm1_state::kPosted;
      status = PostStart(t, mm1PostEventHandler);
      if (status != 0) Trace("mm1SendMMSMessage():The Server URL couldn't be retrieved");
    }
  }
  if (message != nullptr && message->release != nullptr) message->release(message);
  // Failures from the steps above meet here, so the owner gets one error and the transaction is
  // released once.
  if (status != 0) {
    PostError(t->owner, status);
    Release(t);
  }
  return static_cast<int>(status);
}

// The notification response (131) and the acknowledgement (133).
uint32_t SendAnswer(EngineRequest* owner, int32_t messageId, uint8_t type, uint8_t status) {
  // Builds a PDU that is a header only and posts it. Errors go back as the return value, while the
  // result of a started POST reaches the owner through events.
  Mm1Transaction* t = mm1ContextConstructor();
  if (t == nullptr) return EOutOfMemory;
  t->kind = type == wap209::kNotifyRespInd ? mm1_kind::kNotifyResponse : mm1_kind::kAcknowledge;
  mm1SetTransactionMessageId(t, messageId);
  MessageHeader* h = nullptr;
  uint32_t r = MM_RetrieveMessageHeader(messageId, &h);
  if (r != 0) {
    Trace("Message header couldn't be retrieved");
    Release(t);
    return r;
  }
  wap209::PduHeaderSet set{};
  r = mm1SetWAP209Headers(type, &set, &h->part.mms, status);
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (r == 0) r = static_cast<uint32_t>(WAP209EncodePdu(&set, mm1_CodecHeap(), &bytes, &length));
  mm1ClearWAP209Header(&set);
  // Released after the encoding and after the set is cleared, because the set points at the texts
  // of this header.
  if (h->release != nullptr) h->release(h);
  if (r != 0) {
    MMS_MemMgr_Deallocate(bytes);
    Release(t);
    return r;
  }
  t->pduType = type;
  t->header = bytes;
  t->headerLength = length;
  t->headerLeft = length;
  t->copyPos = bytes;
  t->total = length;
  // Set late, so the failures above reach the caller by return value without an event to the owner
  // as well.
  t->owner = owner;
  t->state = mm1_state::kPosted;
  bool noServer = false;
  r = PostStart(t, mm1PostEventHandler, &noServer);
  if (r != 0) {
    Release(t);
    // Without a server the acknowledgement reports a bad configuration.
    return type == wap209::kAcknowledgeInd && noServer ? ESysBadConfig : r;
  }
  return 0;
}

// ---- Retrieval ----

struct GetRecord {
  // Travels as the value of ETSN_MM1GetMessage. Whoever receives that event frees the record and
  // its text; the URL for the GET is read from t->header.
  uint16_t* contentLocation;
  EngineRequest* owner;
};

void mm1RetrieveMMSMessage(GetRecord* record, Mm1Transaction* t) {
  if (record != nullptr) {
    MMS_MemMgr_Deallocate(record->contentLocation);
    MMS_MemMgr_Deallocate(record);
  }
  // The cancel came before this step was reached, so no GET is posted.
  if (t->state == mm1_state::kCancelAsked) {
    PostError(t->owner, t->cancelReason != 0 ? t->cancelReason : ETransactionCancelled);
    Release(t);
    return;
  }
  t->state = mm1_state::kGetPosted;
  auto* q = static_cast<TkGetRequest*>(MMS_MemMgr_Callocate(1, sizeof(TkGetRequest)));
  char* url = nullptr;
  // For a fetch, header holds the URL as 16-bit text and not encoded bytes. It is turned into 8
  // bits and freed, leaving the field null for the destructor.
  if (q != nullptr && t->header != nullptr) {
    url = MMS_ConvertUcs2To8BitString(reinterpret_cast<uint16_t*>(t->header),
                                      MMS_GetStringChars(reinterpret_cast<uint16_t*>(t->header)), nullptr);
  }
  MMS_MemMgr_Deallocate(t->header);
  t->header = nullptr;
  if (q == nullptr || url == nullptr) {
    MMS_MemMgr_Deallocate(q);
    MMS_MemMgr_Deallocate(url);
    PostError(t->owner, EOutOfMemory);
    Release(t);
    return;
  }
  *q = TkGetRequest{&t->handle, url, reinterpret_cast<EngineRequest*>(t)};
  t->tkRequest = q;
  // From here the events go to the GET handler instead of mm1EventRoute.
  t->complete = mm1GetEventHandler;
  MMS_POST_EVENT(ETSN_MM1UPMmsGet, 2, reinterpret_cast<DalValue>(q), nullptr);
}

// ---- Pushes ----

struct PushHandle {
  // Passed to the push handler as the request to report to. It remembers the owner and lives until
  // a final event or a failed start.
  EngineCompletion complete;
  EngineRequest* owner;
  uint32_t spare;
};

int mm1PushMsgCompletion(uint32_t event, uint16_t param, DalValue value, EngineRequest* request) {
  auto* h = reinterpret_cast<PushHandle*>(request);
  // Progress may come several times, so the handle is kept; other events are final and free it.
  if (event == ETSN_OpProgress) {
    PostTo(h->owner, event, value, param);
    return 0;
  }
  // Anything but an error is turned into ETSN_MM1HandlePushMsgDone for the owner.
  PostTo(h->owner, event == ETSN_OpError ? ETSN_OpError : ETSN_MM1HandlePushMsgDone, value);
  MMS_MemMgr_Deallocate(h);
  return 0;
}

// Takes over the push record and its bytes, wraps them for the installed handler and gives it a
// handle to report through.
int mm1ProcessPushMessage(TkPushRecord* push, EngineRequest* owner) {
  if (push == nullptr) return static_cast<int>(EBadArgument);
  auto* d = static_cast<Mm1DataRecord*>(MMS_MemMgr_Callocate(1, sizeof(Mm1DataRecord)));
  auto* h = static_cast<PushHandle*>(MMS_MemMgr_Callocate(1, sizeof(PushHandle)));
  if (d == nullptr || h == nullptr) {
    MMS_MemMgr_Deallocate(push->bytes);
    MMS_MemMgr_Deallocate(push);
    MMS_MemMgr_Deallocate(d);
    MMS_MemMgr_Deallocate(h);
    // The owner is told that the push is done even when it could not be handled.
    PostTo(owner, ETSN_MM1HandlePushMsgDone, 0);
    return static_cast<int>(EOutOfMemory);
  }
  *d = Mm1DataRecord{push->length, 0, push->bytes};
  MMS_MemMgr_Deallocate(push);
  *h = PushHandle{mm1PushMsgCompletion, owner, 0};
  uint32_t r = EBadArgument;
  if (g_push_handler != nullptr) {
    // The data record goes to the handler and is not freed here afterwards, even if the handler
    // returns an error.
    r = g_push_handler(reinterpret_cast<EngineRequest*>(h), d);
  } else {
    MMS_MemMgr_Deallocate(d->bytes);
    MMS_MemMgr_Deallocate(d);
  }
  // A nonzero result frees the handle and reports to the owner at once, so a handler that returns
  // one must not report through the handle later.
  if (r != 0) {
    std::printf(" eStatus : %d\n", static_cast<int>(r));
    MMS_MemMgr_Deallocate(h);
    PostTo(owner, ETSN_MM1HandlePushMsgDone, 0);
  }
  return 0;
}

}  // namespace

wsp::Allocator& mm1_CodecHeap() {
  // One heap object without state of its own, made on first use and shared by the codec calls.
  static EngineHeap heap;
  return heap;
}

void mm1_InstallPushHandler(Mm1PushHandler handler) { g_push_handler = handler; }

int MM1_Initialize() {
  MmsEngineLock lock(__LINE__, __FILE__);
  // Transaction numbers start over with each initialization.
  gv_mm1TransactionId = kMm1FirstTransactionId;
  pmm1Sessions = M4_InitialiseObjectArena();
  if (pmm1Sessions == nullptr) {
    Trace("MM1_Initialize():Memory Couldn't be allocated");
    return static_cast<int>(EOutOfMemory);
  }
  return 0;
}

void MM1_Uninitialize() {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (pmm1Sessions == nullptr) return;
  // Releasing a transaction also removes its holder, so the loop reads the first entry afresh each
  // time. Owners get no event for transactions dropped here.
  while (pmm1Sessions->first != nullptr) {
    auto* t = static_cast<Mm1Transaction*>(pmm1Sessions->first->object);
    if (t == nullptr) {
      // A holder without an object has no destructor to unlink it, so it is removed by its id.
      M4_RemoveObject(pmm1Sessions, pmm1Sessions->first->id);
      continue;
    }
    Release(t);
  }
  if (pmm1Sessions->release != nullptr) {
    pmm1Sessions->release(pmm1Sessions);
  } else {
    MMS_MemMgr_Deallocate(pmm1Sessions);
  }
  pmm1Sessions = nullptr;
}

// Writes the device's send settings into the stored header and commits it; mm1SendMMSMessage goes
// on when the save is done. A result of 0 means that the outcome will come to the owner as events.
uint32_t MM1_SendMMSMessageAsync(EngineRequest* owner, int32_t messageId) {
  MmsEngineLock lock(__LINE__, __FILE__);
  Mm1Transaction* t = mm1ContextConstructor();
  if (t == nullptr) return EOutOfMemory;
  t->kind = mm1_kind::kSend;
  mm1SetTransactionMessageId(t, messageId);
  // Opens an update that must be closed, by the commit below or by the cancel at the end.
  uint32_t r = MM_BeginUpdateHeader(messageId);
  if (r != 0) {
    Release(t);
    return r;
  }
  // From here each step runs only while r is 0, so the first failure is the status returned.
  r = SetTransactionId(messageId);
  if (r == 0) r = MM_UtilSetMmsVersion(messageId, 0x10);
  if (r == 0) {
    EngineDateTime expiry{};
    mms_DeviceOps().DeviceConfigMmsExpiryTime(&expiry);
    uint32_t words[3];
    // The 12-byte date record goes on as three 32-bit words: kind, then year, month and day, then
    // the time.
    std::memcpy(words, &expiry, sizeof words);
    r = MM_UtilSetMmsExpiryTime(messageId, words[0], words[1], words[2]);
  }
  const MmsDeviceOps& ops = mms_DeviceOps();
  if (r == 0) r = MM_UtilSetMmsPriority(messageId, ops.DeviceConfigMmsPriority());
  if (r == 0) r = MM_UtilSetMmsDeliverReportReq(messageId, static_cast<uint8_t>(ops.DeviceConfigMmsDeliverReport()));
  if (r == 0) r = MM_UtilSetMmsReadReportReq(messageId, static_cast<uint8_t>(ops.DeviceConfigMmsReadReply()));
  if (r == 0) r = MM_UtilSetMmsSentStatus(messageId, 1);
  if (r == 0) {
    t->owner = owner;
    // Set before the commit, whose completion arrives through this field.
    t->complete = mm1SendMMSMessage;
    r = MM_CommitUpdateHeaderAsync(reinterpret_cast<EngineRequest*>(t), messageId);
    if (r == 0) return 0;
  }
  Release(t);
  MM_CancelUpdateHeader(messageId);
  return r;
}

uint32_t MM1_RetrieveMMSMessageAsync(EngineRequest* owner, const uint16_t* contentLocation, int32_t messageId) {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (contentLocation == nullptr) return EBadArgument;
  // Refuses a message that is already being sent or fetched; a running answer for the same message
  // does not count. The call takes the engine lock a second time, so the lock must allow nesting.
  if (MM1_GetMessageTransactionState(messageId) != 0) return EUnExpectedStatus;
  uint16_t* location = MMS_CreateCopyString(contentLocation);
  auto* record = static_cast<GetRecord*>(MMS_MemMgr_Callocate(1, sizeof(GetRecord)));
  // The transaction is made only if both allocations worked, so a null t stands for a failure of
  // any of the three.
  Mm1Transaction* t = location == nullptr || record == nullptr ? nullptr : mm1ContextConstructor();
  if (t == nullptr) {
    MMS_MemMgr_Deallocate(location);
    MMS_MemMgr_Deallocate(record);
    return EOutOfMemory;
  }
  *record = GetRecord{location, owner};
  t->kind = mm1_kind::kRetrieve;
  t->pduType = wap209::kRetrieveConf;
  t->complete = mm1EventRoute;
  t->owner = owner;
  // The URL the GET step reads.
  t->header = reinterpret_cast<uint8_t*>(MMS_CreateCopyString(contentLocation));
  if (t->header == nullptr) {
    MMS_MemMgr_Deallocate(location);
    MMS_MemMgr_Deallocate(record);
    Release(t);
    return EOutOfMemory;
  }
  mm1SetTransactionMessageId(t, messageId);
  // The GET is prepared when this event is handled, so the caller returns before anything goes to
  // the toolkit.
  MMS_POST_EVENT(ETSN_MM1GetMessage, 1, reinterpret_cast<DalValue>(record), t);
  return 0;
}

uint32_t MM1_SendMMSNotificationRespAsync(EngineRequest* owner, int32_t messageId, uint8_t status) {
  MmsEngineLock lock(__LINE__, __FILE__);
  return SendAnswer(owner, messageId, wap209::kNotifyRespInd, status);
}

uint32_t MM1_SendAcknowledgeIndAsync(EngineRequest* owner, int32_t messageId) {
  MmsEngineLock lock(__LINE__, __FILE__);
  // The status argument is not used for an acknowledgement; mm1SetWAP209Headers reads it for the
  // notification response only.
  return SendAnswer(owner, messageId, wap209::kAcknowledgeInd, 0);
}

// Cancels at once if the toolkit has given a handle, and otherwise notes the wish for the next
// step. The owner is told later by event.
uint32_t MM1_CancelTransaction(int32_t messageId, uint32_t reason) {
  MmsEngineLock lock(__LINE__, __FILE__);
  Mm1Transaction* t = Find(messageId);
  if (t == nullptr) return EInvalidMsgId;
  // A repeated cancel succeeds and changes nothing.
  if (t->state == mm1_state::kCancelSent) return 0;
  // The first reason given is kept.
  if (t->cancelReason == 0) t->cancelReason = reason;
  // Without a handle there is nothing to cancel at the toolkit. The mark is picked up by
  // mm1SendMMSMessage, mm1RetrieveMMSMessage or mm1UPMmsTaken.
  if (t->handle == 0 || t->cancel == nullptr) {
    t->state = mm1_state::kCancelAsked;
    return 0;
  }
  TkCancelRequest* q = t->cancel;
  Mm1CancelCompletion* done = t->cancelDone;
  // Both records leave the transaction, which may be released before the cancel completes; its
  // destructor must not free them.
  t->cancel = nullptr;
  t->cancelDone = nullptr;
  done->complete = mm1CancelCompletion;
  done->messageId = messageId;
  q->handle = t->handle;
  q->done = reinterpret_cast<EngineRequest*>(done);
  t->state = mm1_state::kCancelSent;
  MMS_POST_EVENT(ETSN_MM1UPMmsPostCancel, 2, reinterpret_cast<DalValue>(q), nullptr);
  return 0;
}

// Gives 1 for a send, 2 for a fetch and 0 for neither. Answers for the same message are passed
// over and the search goes on.
uint32_t MM1_GetMessageTransactionState(int32_t messageId) {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (pmm1Sessions == nullptr) return 0;
  for (ObjectHolder* h = pmm1Sessions->first; h != nullptr; h = h->next) {
    const auto* t = static_cast<const Mm1Transaction*>(h->object);
    if (t == nullptr || t->key != messageId) continue;
    if (t->kind == mm1_kind::kSend) return 1;
    if (t->kind == mm1_kind::kRetrieve) return 2;
  }
  return 0;
}

int MM1_EventHandler(uint32_t event, uint16_t, DalValue value, void* data) {
  MmsEngineLock lock(__LINE__, __FILE__);
  auto* t = static_cast<Mm1Transaction*>(data);
  // For a push, data is the owner and not a transaction. For the other events it may point to a
  // transaction already released, so it is looked up before use.
  const bool own = event != ETSN_MM1HandlePushMsg && Alive(t);
  switch (event) {
    case ETSN_MM1HandlePushMsg:
      return mm1ProcessPushMessage(reinterpret_cast<TkPushRecord*>(value), static_cast<EngineRequest*>(data));
    case ETSN_MM1HandleMessageData:
      if (own) mm1ProcessMessageData(reinterpret_cast<TkDataRecord*>(value), t);
      return 0;
    case ETSN_MM1HandleMessageEnd:
      if (own) mm1ProcessMessageEnd(reinterpret_cast<TkStatusRecord*>(value), t);
      return 0;
    case ETSN_MM1RequestPostData:
      if (own) mm1ProcessRequestPostData(reinterpret_cast<TkPostDataRecord*>(value), t);
      return 0;
    case ETSN_MM1HandleMessageStart:
      if (own) mm1ProcessMessageStart(reinterpret_cast<TkStatusRecord*>(value), t);
      return 0;
    case ETSN_MM1GetMessage:
      if (own) {
        mm1RetrieveMMSMessage(reinterpret_cast<GetRecord*>(value), t);
      } else if (value != 0) {
        // The fetch ended before its first step ran, and the record is still to be freed.
        auto* record = reinterpret_cast<GetRecord*>(value);
        MMS_MemMgr_Deallocate(record->contentLocation);
        MMS_MemMgr_Deallocate(record);
      }
      return 0;
    default:
      Trace("MM1_EventHandler():Invalid event received");
      return 0;
  }
}

// Fills the set for one PDU type from the stored header and the device settings. The set keeps
// references to the header's texts, so the header must outlive the encoding.
uint32_t mm1SetWAP209Headers(uint8_t type, wap209::PduHeaderSet* set, const MmsHeaderPart* header, uint8_t status) {
  if (set == nullptr || header == nullptr) return EBadArgument;
  *set = wap209::PduHeaderSet{};
  if (header->transactionId != nullptr) wap209::SetText(set, wap209::kTransactionId, header->transactionId);
  wap209::SetByte(set, wap209::kMmsVersion, 0x10);
  wap209::SetByte(set, wap209::kMessageType, type);
  const MmsDeviceOps& ops = mms_DeviceOps();
  const uint8_t allowed = ops.DeviceConfigMmsReportsAllowed() == 1 ? 128 : 129;
  switch (type) {
    case wap209::kNotifyRespInd:
      wap209::SetByte(set, wap209::kStatus, status);
      wap209::SetByte(set, wap209::kReportAllowed, allowed);
      break;
    case wap209::kAcknowledgeInd:
      wap209::SetByte(set, wap209::kReportAllowed, allowed);
      break;
    case wap209::kSendReq: {
      if (header->messageClass != 0) {
        wap209::SetByte(set, wap209::kMessageClass, static_cast<uint8_t>(header->messageClass));
      }
      if (header->priority != 0) wap209::SetByte(set, wap209::kPriority, static_cast<uint8_t>(header->priority));
      const int hide = ops.DeviceConfigMmsHideOrigin();
      // A setting other than 1 or 2 leaves the sender visibility out of the PDU.
      if (hide == 2 || hide == 1) wap209::SetByte(set, wap209::kSenderVisibility, hide == 2 ? 128 : 129);
      wap209::SetByte(set, wap209::kDeliveryReport, header->deliveryReport != 0 ? 128 : 129);
      wap209::SetByte(set, wap209::kReadReply, header->readReport != 0 ? 128 : 129);
      // SetDate leaves the field out when the record holds no date, and the same goes for the
      // delivery time below.
      SetDate(set, wap209::kExpiry, header->expiry);
      EngineDateTime delivery{};
      ops.DeviceConfigMmsDeliverTime(&delivery);
      SetDate(set, wap209::kDeliveryTime, delivery);
      // Address and subject texts that are null or empty are left out and not sent as empty
      // fields.
      if (header->from != nullptr && header->from[0] != 0) wap209::SetText(set, wap209::kFrom, header->from);
      if (header->subject != nullptr && header->subject[0] != 0) {
        wap209::SetText(set, wap209::kSubject, header->subject);
      }
      if (header->to != nullptr && header->to[0] != 0) wap209::SetText(set, wap209::kTo, header->to);
      if (header->cc != nullptr && header->cc[0] != 0) wap209::SetText(set, wap209::kCc, header->cc);
      if (header->bcc != nullptr && header->bcc[0] != 0) wap209::SetText(set, wap209::kBcc, header->bcc);
      if (header->contentType != nullptr) wap209::SetText(set, wap209::kContentType, header->contentType);
      break;
    }
    default:
      break;
  }
  return 0;
}

uint32_t mm1ClearWAP209Header(wap209::PduHeaderSet* set) {
  if (set == nullptr) return EBadArgument;
  // The texts are the header's: only the set's references go.
  *set = wap209::PduHeaderSet{};
  return 0;
}

// Frees the text and leaves the record to its owner; with the pointer cleared, a second call finds
// null.
void TMMM1_FreeMSafeString(MSafeString* string) {
  if (string == nullptr) return;
  MMS_MemMgr_Deallocate(string->text);
  string->text = nullptr;
}

// Puts the start, stop and event functions into the engine's table, through which they can be
// called.
void mm1_BindEngineLayer(MmsEngineLayers* layers) {
  if (layers == nullptr) return;
  layers->mm1_start = MM1_Initialize;
  layers->mm1_stop = MM1_Uninitialize;
  layers->mm1_handler = MM1_EventHandler;
}
