/*
 * Runs MMS transactions as chains of asynchronous steps: handling pushed notifications and
 * delivery reports, fetching, answering, sending and marking as read. A request creates a
 * TmTransaction in ptmArena, and the steps below it receive a handle holding its key instead of
 * its address. Each step's completion looks the key up again, so an event that arrives after the
 * transaction's release finds nothing and only frees what it brought. Message store steps use a
 * TmHandle, MM1 network steps an Mm1Handle. A chain ends by settling the network state, posting
 * the outcome to the caller and releasing the transaction; a failure while a request is still
 * being started is returned instead of posted.
 */
#include "libtessan/Mms/tsnmmslib/TM/tm.h"

#include <cstdio>
#include <cstring>

#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/tsnmmslib/Globals/objlist.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_lock.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_header.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_part.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"

// Holds all live transactions. It is null before TM_Initialize and after TM_CloseDown, and
// NewTransaction and Lookup then return null.
ObjectArena* ptmArena = nullptr;

namespace {

// Every stored message matches this list mask: complete or not, the inbox
// bit and the first carried bit.
constexpr uint32_t kEveryMessage = mm_flag::kComplete | mm_flag::kIncomplete | 0x40U | 1U << (kMmFolderInbox - 1);
// These status octets serve both ways: they are read from delivery reports, and all but the
// expired one are also sent as answers to notifications.
constexpr uint8_t kStatusExpired = 128;
constexpr uint8_t kStatusRetrieved = 129;
constexpr uint8_t kStatusRejected = 130;
constexpr uint8_t kStatusDeferred = 131;
constexpr uint8_t kResponseOk = 128;

void Trace(const char* text) {
  if (mms_tsn_trace != 0) std::printf("%s%d%s\n", __FILE__, __LINE__, text);
}

// Keeps the low 11 bits of an event's value as the status, 0 to 2047: 0x12C5 becomes 0x2C5, which
// is 709.
uint32_t Low(DalValue value) { return static_cast<uint32_t>(value) & 0x7FFU; }

// A null receiver is allowed and the event is then dropped, so requests without a caller need no
// special handling.
void PostTo(EngineRequest* to, uint32_t event, DalValue value, uint16_t param = 1) {
  if (to != nullptr) MMS_POST_EVENT(event, param, value, to);
}
void PostError(EngineRequest* to, uint32_t status) { PostTo(to, ETSN_OpError, TmErrorValue(status)); }

// Needs a transaction created with a decoder; one made by TM_MarkAsReadAsync has no context to
// read.
const wap209::FieldValue& Field(const TmTransaction* t, wap209::Field code) {
  return t->context->decoded.headers.fields[code];
}
// The text is only lent: Take moves it away, and ResetContext or the transaction's release ends
// its life.
const uint16_t* Text(const TmTransaction* t, wap209::Field code) {
  const wap209::FieldValue& f = Field(t, code);
  return f.present != 0 ? f.text : nullptr;
}

// The decoded texts are cleared before the struct is overwritten; the other order would lose the
// pointers to them.
void ResetContext(TmTransaction* t) {
  if (t->context == nullptr) return;
  wap209::ClearDecoded(&t->context->decoded.headers, mm1_CodecHeap());
  t->context->decoded = wap209::DecodeContext{};
}

void tmDecoderDestructor(void* object) {
  auto* c = static_cast<TmDecoderContext*>(object);
  if (c == nullptr) return;
  wap209::ClearDecoded(&c->decoded.headers, mm1_CodecHeap());
  MMS_MemMgr_Deallocate(c);
}

// Leaves the arena first, so that a later Lookup of the key no longer finds the transaction, and
// then frees the parts it owns. The caller is not owned and is left alone.
void tmContextDestructor(void* object) {
  auto* t = static_cast<TmTransaction*>(object);
  if (t == nullptr) return;
  if (ptmArena != nullptr) M4_RemoveObject(ptmArena, t->key);
  if (t->decoder != nullptr) {
    WAP209DecoderEnd(t->decoder);
    MMS_MemMgr_Deallocate(t->decoder);
  }
  if (t->context != nullptr) t->context->release(t->context);
  MMS_MemMgr_Deallocate(t->transactionId.text);
  MMS_MemMgr_Deallocate(t);
}

void Release(TmTransaction* t) {
  if (t != nullptr) t->release(t);
}

// Returns a transaction already registered in the arena, or null with its memory given back.
// Message id -1 means no message is known yet, and the decoder pair is created only on request.
TmTransaction* NewTransaction(bool withDecoder) {
  if (ptmArena == nullptr) return nullptr;
  auto* t = static_cast<TmTransaction*>(MMS_MemMgr_Callocate(1, sizeof(TmTransaction)));
  if (t == nullptr) return nullptr;
  t->release = tmContextDestructor;
  t->messageId = -1;
  t->retrievalCondition = kMmsRetrieveDeferred;
  if (withDecoder) {
    t->decoder = static_cast<wap209::DecoderState*>(MMS_MemMgr_Callocate(1, sizeof(wap209::DecoderState)));
    t->context = static_cast<TmDecoderContext*>(MMS_MemMgr_Callocate(1, sizeof(TmDecoderContext)));
    if (t->decoder == nullptr || t->context == nullptr) {
      MMS_MemMgr_Deallocate(t->decoder);
      MMS_MemMgr_Deallocate(t->context);
      MMS_MemMgr_Deallocate(t);
      return nullptr;
    }
    t->context->release = tmDecoderDestructor;
    WAP209DecoderInit(t->decoder, mm1_CodecHeap());
  }
  // A result of -1 means no key was assigned. The memory is then freed directly, because the
  // release routine would try to remove a key that was never inserted.
  const int32_t key = M4_InsertObject(ptmArena, t);
  if (key == -1) {
    t->key = 0;
    if (t->decoder != nullptr) MMS_MemMgr_Deallocate(t->decoder);
    if (t->context != nullptr) MMS_MemMgr_Deallocate(t->context);
    MMS_MemMgr_Deallocate(t);
    return nullptr;
  }
  t->key = static_cast<uint32_t>(key);
  return t;
}

// Completions must get their transaction through here and accept null, since it may have been
// released while their step was running.
TmTransaction* Lookup(uint32_t key) {
  return ptmArena == nullptr ? nullptr : static_cast<TmTransaction*>(M4_GetObject(ptmArena, key));
}

// ---- Handles ----

void tmMMContextDestructor(void* h) { MMS_MemMgr_Deallocate(h); }
void tmMM1ContextDestructor(void* h) { MMS_MemMgr_Deallocate(h); }

// Stores the key and a copy of the caller, never the transaction's address, so the handle may
// outlive the transaction.
TmHandle* NewTmHandle(TmTransaction* t, EngineCompletion routine) {
  auto* h = static_cast<TmHandle*>(MMS_MemMgr_Callocate(1, sizeof(TmHandle)));
  if (h == nullptr) return nullptr;
  *h = TmHandle{routine, t->caller, tmMMContextDestructor, t->key, 0};
  return h;
}
Mm1Handle* NewMm1Handle(TmTransaction* t, EngineCompletion routine) {
  auto* h = static_cast<Mm1Handle*>(MMS_MemMgr_Callocate(1, sizeof(Mm1Handle)));
  if (h == nullptr) return nullptr;
  *h = Mm1Handle{routine, t->caller, tmMM1ContextDestructor, t->key};
  return h;
}
// Calls the handle's own release routine and accepts null, so a failure path can call it whether
// or not the handle was created.
template <typename H>
void Free(H* h) {
  if (h != nullptr) h->release(h);
}
// Completions cast the request back to the concrete handle type, so a TmHandle may go only with
// routines that expect a TmHandle, and likewise for an Mm1Handle.
EngineRequest* Req(void* h) { return static_cast<EngineRequest*>(h); }

// ---- Network state and phases ----

uint32_t tmSetNetworkState(TmTransaction* t, uint32_t state, bool activate, uint32_t status) {
  // Changes phase in a fixed order: give the network back, end the old phase, begin the new one,
  // then activate. Only the activation can fail, and its code is returned with the new state
  // already in place.
  const MmsDeviceOps& ops = mms_DeviceOps();
  const auto id = static_cast<uint32_t>(t->messageId);
  t->state = state;
  // The flag makes this happen once per activation, so several failure steps may ask for it
  // without releasing the network twice.
  if (!activate && t->networkActive != 0) {
    ops.DeviceNetworkDeactivate(id, static_cast<int>(state));
    t->networkActive = 0;
  }
  // The device hooks fire only on a real change, measured against previousState. Code that sets
  // state directly, such as the move to kStoring, leaves the old phase open: from retrieving by
  // way of storing to an answer, the retrieval ends when the answer begins.
  if (state != t->previousState) {
    if (t->previousState == tm_state::kRetrieving) ops.DeviceEndRetrieval(id, status);
    if (t->previousState == tm_state::kNotifyResponse || t->previousState == tm_state::kAcknowledge) {
      ops.DeviceEndAck(id, status);
    }
    if (state == tm_state::kRetrieving) ops.DeviceBeginRetrieval(id);
    if (state == tm_state::kNotifyResponse || state == tm_state::kAcknowledge) ops.DeviceBeginAck(id);
  }
  uint32_t r = 0;
  // An active network is kept, so going from the download to the answer does not activate it a
  // second time.
  if (activate && t->networkActive == 0) {
    r = ops.DeviceNetworkActivate(id);
    if (r == 0) t->networkActive = 1;
  }
  t->previousState = state;
  return r;
}

// A receiving-side failure: the phase ended with the status, the network
// given back, the caller told, the transaction released.
uint32_t FailReceive(TmTransaction* t, uint32_t status) {
  // The release comes last because the two steps before it still read the transaction; callers
  // must not touch it after this returns.
  tmSetNetworkState(t, tm_state::kReceiveFailed, false, status);
  PostError(t->caller, status);
  Release(t);
  return status;
}

int Txn_CreateHeaderCompletion(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
int Txn_UpdateHeaderFlagsCompletion(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
// An MM1 event for a transaction that is gone: frees what it carries.
int DropOrphanEvent(uint32_t event, DalValue value, Mm1Handle* m) {
  if (event == ETSN_MM1HandleMessageData && value != 0) {
    auto* d = reinterpret_cast<Mm1DataRecord*>(value);
    MMS_MemMgr_Deallocate(d->bytes);
    MMS_MemMgr_Deallocate(d);
  }
  // Only the two closing events free the handle. After a data event MM1 may still send more with
  // the same handle.
  if (event == ETSN_OpError || event == ETSN_MM1_OpDone) Free(m);
  return static_cast<int>(ENullsForbidden);
}

int Txn_MM1ReceiveHandler(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
int Txn_StoreMsgPartCompleted(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
int Txn_RxMMCommitChangesCompleted(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
int Txn_NotifyRespCompleted(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
int Txn_NotifyUpdateHeaderCompletion(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);
int Txn_MM1SendHandler(uint32_t event, uint16_t param, DalValue value, EngineRequest* request);

// ---- Delivery reports ----

void NotifyDelivered(int32_t id, const uint16_t* to, uint8_t status) {
  // Without a recipient there is nothing to tell the device, so the report passes silently.
  if (to == nullptr || to[0] == 0) return;
  auto* record = static_cast<MSafeString*>(MMS_MemMgr_Callocate(1, sizeof(MSafeString)));
  uint16_t* copy = record == nullptr ? nullptr : MMS_CreateCopyString(to);
  if (copy == nullptr) {
    MMS_MemMgr_Deallocate(record);
    return;
  }
  *record = MSafeString{TM_FreeDeliveryNotificationString, MMS_GetStringBytes(copy), copy};
  mms_DeviceOps().DeviceNotifyMMSDelivered(static_cast<uint32_t>(id), record, status);
  // The porting layer copies what it keeps.
  TM_FreeDeliveryNotificationString(record);
}

// Finds the sent message by the server's message id, records the reported status in its header and
// starts an asynchronous commit. Failures are returned with the transaction released; on success
// Txn_NotifyUpdateHeaderCompletion reports to the caller and releases it.
uint32_t HandleDeliveryReport(TmTransaction* t) {
  const uint16_t* serverId = Text(t, wap209::kMessageId);
  const int32_t id = serverId == nullptr ? -1 : MM_UtilMmsFindIdByServerId(serverId);
  const uint16_t* to = Text(t, wap209::kTo);
  const uint8_t status = Field(t, wap209::kStatus).present != 0 ? Field(t, wap209::kStatus).byte : 0;
  uint32_t r = MM_BeginUpdateHeader(id);
  // A report for a message no longer stored is still passed to the device before the error is
  // returned.
  if (r == EHeaderNotFound) {
    NotifyDelivered(id, to, status);
    Release(t);
    return EHeaderNotFound;
  }
  if (r != 0) {
    Release(t);
    return r;
  }
  t->messageId = id;
  switch (status) {
    case kStatusExpired: r = MM_UtilSetMmsExpired(id, 1); break;
    case kStatusRetrieved: r = MM_UtilSetMmsDelivered(id, 1); break;
    case kStatusRejected: r = MM_UtilSetMmsSetRejected(id, 1); break;
    case kStatusDeferred: r = MM_UtilSetMmsSetDeferred(id, 1); break;
    default:
      // The header was opened for update above, so leaving without a commit has to cancel that
      // update.
      MM_CancelUpdateHeader(id);
      Release(t);
      return EWAPBadServerResponse;
  }
  TmHandle* h = r == 0 ? NewTmHandle(t, Txn_NotifyUpdateHeaderCompletion) : nullptr;
  if (r == 0 && h == nullptr) r = EOutOfMemory;
  if (r == 0) r = MM_CommitUpdateHeaderAsync(Req(h), id);
  if (r != 0) {
    Free(h);
    MM_CancelUpdateHeader(id);
    Release(t);
    return r;
  }
  NotifyDelivered(id, to, status);
  return 0;
}

// ---- Notifications ----

bool SameText(const uint16_t* a, const uint16_t* b) {
  // A missing text matches nothing, not even another missing one, so two absent fields never count
  // as the same.
  if (a == nullptr || b == nullptr) return false;
  while (*a != 0 && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a; the two are equal only if both have
  // reached their 0.
  return *a == *b;
}

// An absent field leaves the date zeroed. A relative time is added to the device's current time:
// 3600 received at second 1000000 gives 1003600.
void ToDate(EngineDateTime* out, const wap209::FieldValue& f) {
  *out = EngineDateTime{};
  if (f.present == 0) return;
  uint32_t seconds = f.seconds;
  if (f.relative != 0) {
    EngineDateTime now{};
    mms_DeviceOps().DeviceMMSGetTime(&now);
    uint32_t base = 0;
    TIM_ConvertDateToSeconds(&base, &now);
    seconds += base;
  }
  TIM_ConvertTimeStamp(out, seconds);
  out->kind = 2;
}

// Takes a decoded text over: the set no longer holds it.
uint16_t* Take(TmTransaction* t, wap209::Field code) {
  // Clearing both text and present passes ownership to the caller: a later ClearDecoded cannot
  // free the text, and Text returns null for this field.
  wap209::FieldValue& f = t->context->decoded.headers.fields[code];
  uint16_t* text = f.present != 0 ? f.text : nullptr;
  f.text = nullptr;
  f.present = 0;
  return text;
}

// Rejects a notification without a content location, then looks for the same location among
// running transactions and among stored messages. A known but unanswered message goes through the
// retrieval decision again; an unknown one gets a new inbox entry first. Both ways continue in
// Txn_CreateHeaderCompletion.
uint32_t HandleNotification(TmTransaction* t) {
  const uint16_t* location = Text(t, wap209::kContentLocation);
  if (location == nullptr || location[0] == 0) {
    Release(t);
    return EWAPBadServerResponse;
  }
  for (ObjectHolder* o = ptmArena->first; o != nullptr; o = o->next) {
    const auto* other = static_cast<const TmTransaction*>(o->object);
    // The new transaction is itself in the arena already and must be skipped, or it would match
    // itself. Transactions without a context are passed over because Field reads it.
    if (other == nullptr || other == t || other->context == nullptr) continue;
    const wap209::FieldValue& type = Field(other, wap209::kMessageType);
    if (type.present != 0 && type.byte == wap209::kNotificationInd &&
        SameText(Text(other, wap209::kContentLocation), location)) {
      Release(t);
      return ENotifyAlreadyProcessed;
    }
  }
  tmSetNetworkState(t, tm_state::kNotification, false, 0);
  const uint32_t size = Field(t, wap209::kMessageSize).present != 0 ? Field(t, wap209::kMessageSize).number : 0;
  const uint32_t cls = Field(t, wap209::kMessageClass).present != 0 ? Field(t, wap209::kMessageClass).byte : 0;
  MessageHeaderList* list = nullptr;
  if (MM_ListMessagesByParam(&list, kEveryMessage) == 0 && list != nullptr) {
    const MessageHeader* match = nullptr;
    // The part is read as an MMS part only for types above the SMS ones. When several entries
    // share the location, the last in the list is used.
    for (uint32_t k = 0; k < list->count; ++k) {
      const MessageHeader& h = list->headers[k];
      // A retrieved entry matches too, so its repeat is refused, not fetched again.
      if (h.type > kMmLastSmsType && SameText(h.part.mms.contentLocation, location)) match = &h;
    }
    if (match != nullptr) {
      const int32_t id = match->id;
      // Copied out, like the id, before the list is released, because match points into the list.
      const bool answered = match->retrieved != 0 || match->pendingAck == 0;
      list->release(list);
      if (answered) {
        Release(t);
        return EMessageRetrievedEarlier;
      }
      // An MM1 transaction for this message is still running, so a second one is refused. This
      // also covers a download whose first piece has already replaced the notification fields that
      // the scan above compares.
      if (MM1_GetMessageTransactionState(id) != 0) {
        Release(t);
        return EUnExpectedStatus;
      }
      t->messageSize = size;
      t->messageClass = cls;
      t->messageId = id;
      TmHandle* h = NewTmHandle(t, Txn_CreateHeaderCompletion);
      if (h == nullptr) {
        Release(t);
        return EOutOfMemory;
      }
      // Posts the event that creating an entry would have brought, with the existing id, so both
      // cases share one path from here.
      PostTo(Req(h), ETSN_MM_OpDone, static_cast<DalValue>(static_cast<uint32_t>(id)));
      return 0;
    }
    list->release(list);
  }
  auto* header = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
  TmHandle* h = header == nullptr ? nullptr : NewTmHandle(t, Txn_CreateHeaderCompletion);
  uint32_t r = h == nullptr ? EOutOfMemory : 0;
  if (r == 0) {
    header->release = TM_FreeMessageHeader;
    header->type = 3;
    header->folder = kMmFolderInbox;
    mms_DeviceOps().DeviceMMSGetTime(&header->date);
    MmsHeaderPart& p = header->part.mms;
    // Transaction id and subject move into the header, but sender and location are duplicated:
    // Txn_CreateHeaderCompletion still reads the sender, and the repeat check compares the
    // location while this transaction lives.
    p.transactionId = Take(t, wap209::kTransactionId);
    p.subject = Take(t, wap209::kSubject);
    if (TM_DuplicateUCS2String(Text(t, wap209::kFrom), &p.from) != 0 ||
        TM_DuplicateUCS2String(location, &p.contentLocation) != 0) {
      r = EOutOfMemory;
    }
    p.messageClass = cls;
    p.mmsVersion = Field(t, wap209::kMmsVersion).present != 0 ? Field(t, wap209::kMmsVersion).byte : 0x10;
    p.messageSize = size;
    ToDate(&p.expiry, Field(t, wap209::kExpiry));
    // Marks the notification as unanswered. Txn_NotifyRespCompleted clears it after the answer,
    // and until then TM_GetMessageAsync refuses to fetch the message.
    header->pendingAck = 1;
  }
  t->messageSize = size;
  t->messageClass = cls;
  if (r != 0) {
    // Goes through the header's own free routine, since some texts may have been moved in before
    // the failure.
    if (header != nullptr) TM_FreeMessageHeader(header);
    Free(h);
    Release(t);
    return r;
  }
  // The header goes to the message store with this call and is not touched here again.
  MM_CreateMessageEntryAsync(Req(h), header);
  return 0;
}

// ---- Retrieval condition ----

int Txn_CreateHeaderCompletion(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  // Reached after a new entry is created, after a repeated notification and from
  // TM_ProcessAckForMessage; in each case the value is the message id. Asks the device whether to
  // fetch now, defer or reject, and stores the decision in the header.
  auto* h = reinterpret_cast<TmHandle*>(request);
  TmTransaction* t = Lookup(h->key);
  if (t == nullptr) {
    Free(h);
    return static_cast<int>(ENullsForbidden);
  }
  const auto id = static_cast<int32_t>(value);
  if (event == ETSN_OpError || id == -1) {
    Free(h);
    return static_cast<int>(FailReceive(t, EMsgMgrOpFailed));
  }
  t->messageId = id;
  const uint16_t* from = t->context != nullptr ? Text(t, wap209::kFrom) : nullptr;
  MessageHeader* header = nullptr;
  uint32_t r = MM_RetrieveMessageHeader(id, &header);
  // A request from TM_ProcessAckForMessage has no decoded notification, so the sender comes from
  // the stored header. It points into that header, which stays alive through the device call
  // below.
  if (r == 0 && from == nullptr && header->part.mms.from != nullptr) from = header->part.mms.from;
  if (r == 0) {
    t->retrievalCondition = static_cast<uint32_t>(mms_DeviceOps().DeviceCheckMmsRetrievalCondition(
        static_cast<uint32_t>(id), t->messageSize, static_cast<uint8_t>(t->messageClass), from));
    header->retrievalCondition = t->retrievalCondition;
    // The same handle serves the next step; only its completion routine is exchanged.
    h->complete = Txn_UpdateHeaderFlagsCompletion;
    tmSetNetworkState(t, tm_state::kUpdating, false, 0);
    MM_ModifyMessageParamsAsync(request, id, header);
    return 0;
  }
  Free(h);
  return static_cast<int>(FailReceive(t, r));
}

// Acts on the stored decision: retrieve now starts the download, anything else only sends an
// answer. The network is activated for both. Once the MM1 request is accepted its own handle
// carries the chain on, so the TmHandle is freed.
int Txn_UpdateHeaderFlagsCompletion(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* h = reinterpret_cast<TmHandle*>(request);
  TmTransaction* t = Lookup(h->key);
  if (t == nullptr) {
    Free(h);
    return static_cast<int>(ENullsForbidden);
  }
  uint32_t r = event == ETSN_OpError || static_cast<int32_t>(value) == -1 ? EHeaderUpdateFailed : 0;
  const bool now = t->retrievalCondition == static_cast<uint32_t>(kMmsRetrieveNow);
  if (r == 0) {
    r = tmSetNetworkState(t, now ? tm_state::kRetrieving : tm_state::kNotifyResponse, true, 0);
  }
  if (r == 0 && now) {
    uint32_t free = 0;
    // The free space must exceed the announced size: a message of 30000 bytes with exactly 30000
    // free is refused.
    if (FS_GetFreeFileSpace(&free) != 0 || free <= t->messageSize) r = EFileSystemMemoryUnavailable;
    MSafeString url{nullptr, 0, nullptr};
    if (r == 0) {
      t->kind = tm_kind::kRetrieve;
      if (MM_UtilGetMmsUrl(t->messageId, &url) != 0 || url.text == nullptr) r = EMsgMgrOpFailed;
    }
    Mm1Handle* m = r == 0 ? NewMm1Handle(t, Txn_MM1ReceiveHandler) : nullptr;
    if (r == 0 && m == nullptr) r = EOutOfMemory;
    if (r == 0) {
      r = MM1_RetrieveMMSMessageAsync(Req(m), url.text, t->messageId);
      if (r != 0) Free(m);
    }
    // The address text was allocated for this call and is freed whether or not the request
    // started.
    MMS_MemMgr_Deallocate(url.text);
    if (r == 0) {
      Free(h);
      return 0;
    }
  } else if (r == 0) {
    // Only an explicit reject is answered as rejected; other conditions are reported as deferred.
    const uint8_t status =
        t->retrievalCondition == static_cast<uint32_t>(kMmsRetrieveReject) ? kStatusRejected : kStatusDeferred;
    Mm1Handle* m = NewMm1Handle(t, Txn_NotifyRespCompleted);
    if (m == nullptr) {
      r = EOutOfMemory;
    } else if (MM1_SendMMSNotificationRespAsync(Req(m), t->messageId, status) != 0) {
      Free(m);
      r = EWAPNetFail;
    } else {
      Free(h);
      return 0;
    }
  }
  Free(h);
  return static_cast<int>(FailReceive(t, r));
}

// ---- Receiving ----

uint32_t StorePart(TmTransaction* t, uint8_t* bytes, uint32_t length, bool last) {
  // Takes over bytes, freeing them itself if the record or handle cannot be allocated. A null
  // pointer with length 0 and last set is the closing marker that tells the store's completion
  // that the body is finished.
  auto* part = static_cast<MessagePartRecord*>(MMS_MemMgr_Callocate(1, sizeof(MessagePartRecord)));
  TmHandle* h = part == nullptr ? nullptr : NewTmHandle(t, Txn_StoreMsgPartCompleted);
  if (h == nullptr) {
    MMS_MemMgr_Deallocate(part);
    MMS_MemMgr_Deallocate(bytes);
    return EOutOfMemory;
  }
  h->lastPart = last ? 1 : 0;
  part->release = TM_FreeMessagePart;
  part->messageId = t->messageId;
  part->type = 3;
  part->data.length = length;
  part->data.data = bytes;
  const uint32_t r = MM_StoreMessagePartAsync(Req(h), part);
  if (r != 0) Free(h);
  return r;
}

void DeleteBodyDone(TmTransaction* t);

// If MM1 accepts the cancel, the transaction and handle are kept and the kReceiveFailed state
// makes the handler discard further data until a closing event arrives. If it does not, no more
// events are awaited and everything is ended here.
uint32_t ReceiveFailed(TmTransaction* t, Mm1Handle* m, uint32_t status) {
  if (MM1_CancelTransaction(t->messageId, status) == 0) {
    tmSetNetworkState(t, tm_state::kReceiveFailed, false, status);
    return status;
  }
  // Started before FailReceive, which releases the transaction whose message id the deletion
  // needs.
  DeleteBodyDone(t);
  Free(m);
  return FailReceive(t, status);
}

int Txn_DeleteMessageBodyCompleted(uint32_t, uint16_t, DalValue, EngineRequest* request) {
  Free(reinterpret_cast<TmHandle*>(request));
  return 0;
}

void DeleteBodyDone(TmTransaction* t) {
  TmHandle* h = NewTmHandle(t, Txn_DeleteMessageBodyCompleted);
  if (h == nullptr) return;
  // The caller is taken out of this handle: it learns of the failure from FailReceive, not from
  // the clean-up.
  h->owner = nullptr;
  if (MM_DeleteMessageBodyAsync(Req(h), t->messageId) != 0) Free(h);
}

// Pieces are decoded as headers until the body is reached and then stored as they come. Takes over
// the record and its bytes; a non-zero return means the download should be given up.
uint32_t ReceivePiece(TmTransaction* t, Mm1DataRecord* d) {
  ++t->chunks;
  if (t->caller != nullptr && t->messageSize != 0) {
    t->received += d->length;
    // Computed in 64 bits so the multiplication cannot overflow, and capped in case more arrives
    // than was announced: 15000 of 60000 bytes gives 25. With an unknown size no progress is sent.
    const uint64_t percent = static_cast<uint64_t>(t->received) * 100U / t->messageSize;
    PostTo(t->caller, ETSN_OpProgress, static_cast<DalValue>(percent > 100 ? 100 : percent), 0);
  }
  // After a push the context still holds the notification's fields, and the decoder its state.
  // Both must be reset before the first piece of the retrieved message is decoded, or old fields
  // would mix with the new ones.
  if (t->chunks == 1) {
    ResetContext(t);
    WAP209DecoderEnd(t->decoder);
    WAP209DecoderInit(t->decoder, mm1_CodecHeap());
  }
  // The bytes are detached before the record is freed; from here each path must free them or pass
  // them on.
  uint8_t* bytes = d->bytes;
  const uint32_t length = d->length;
  MMS_MemMgr_Deallocate(d);
  wap209::DecodeContext& c = t->context->decoded;
  if (c.bodyReached != 0) return StorePart(t, bytes, length, false);
  const int r = WAP209DecodePdu(bytes, length, &c, t->decoder);
  if (r != 0) {
    Trace("Txn_MM1ReceiveHandler() - WAP decode detected error");
    MMS_MemMgr_Deallocate(bytes);
    return EWAPDataError;
  }
  // The headers run on into the next piece. The decoder state keeps the position, so these bytes
  // are no longer needed.
  if (c.bodyReached == 0) {
    MMS_MemMgr_Deallocate(bytes);
    return 0;
  }
  const wap209::FieldValue& type = c.headers.fields[wap209::kMessageType];
  if (type.byte != wap209::kRetrieveConf) {
    MMS_MemMgr_Deallocate(bytes);
    return EWAPBadServerResponse;
  }
  // The piece that ends the headers usually also begins the body. With 1400 bytes and a body start
  // of 180, the last 1220 are copied into a block of their own, which the store can own.
  const uint32_t start = c.bodyStart > length ? length : c.bodyStart;
  const uint32_t rest = length - start;
  uint8_t* body = static_cast<uint8_t*>(MMS_MemMgr_Allocate(rest == 0 ? 1 : rest));
  if (body == nullptr) {
    MMS_MemMgr_Deallocate(bytes);
    return EOutOfMemory;
  }
  if (rest > 0) std::memcpy(body, bytes + start, rest);
  MMS_MemMgr_Deallocate(bytes);
  // The headers ended exactly at the piece's end, so there is nothing to store yet.
  if (rest == 0) {
    MMS_MemMgr_Deallocate(body);
    return 0;
  }
  return StorePart(t, body, rest, false);
}

// Receives the download's events. Data goes to ReceivePiece, an error to ReceiveFailed, and the
// closing event queues the end marker. The handle is reused for every data event and freed only
// when the exchange is over.
int Txn_MM1ReceiveHandler(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* m = reinterpret_cast<Mm1Handle*>(request);
  TmTransaction* t = Lookup(m->key);
  if (t == nullptr) return DropOrphanEvent(event, value, m);
  if (event == ETSN_OpError) return static_cast<int>(ReceiveFailed(t, m, Low(value)));
  // A cancel is under way: data still arriving is freed unread, and the closing event finally
  // reports the failure and releases the transaction.
  if (t->state == tm_state::kReceiveFailed) {
    if (event == ETSN_MM1_OpDone) {
      Free(m);
      FailReceive(t, EWAPDataError);
    } else if (event == ETSN_MM1HandleMessageData && value != 0) {
      auto* d = reinterpret_cast<Mm1DataRecord*>(value);
      MMS_MemMgr_Deallocate(d->bytes);
      MMS_MemMgr_Deallocate(d);
    }
    return 0;
  }
  if (event == ETSN_MM1HandleMessageData) {
    auto* d = reinterpret_cast<Mm1DataRecord*>(value);
    if (d == nullptr) return static_cast<int>(ReceiveFailed(t, m, EOutOfMemory));
    const uint32_t r = ReceivePiece(t, d);
    if (r != 0) return static_cast<int>(ReceiveFailed(t, m, r));
    return 0;
  }
  if (event == ETSN_MM1_OpDone) {
    if (t->context->decoded.bodyReached == 0) {
      // No MM1 transaction is left: the failure ends here.
      Free(m);
      DeleteBodyDone(t);
      return static_cast<int>(FailReceive(t, EWAPDataError));
    }
    Free(m);
    // The empty last part is queued behind the real ones, and its completion carries on with the
    // header update.
    const uint32_t r = StorePart(t, nullptr, 0, true);
    if (r != 0) return static_cast<int>(FailReceive(t, r));
  }
  return 0;
}

// The header of the stored message filled from the m-retrieve-conf.
void tmSetValuesMsgMgr(TmTransaction* t, MessageHeader* h) {
  // Moves decoded fields into the header copy. A field missing from the retrieved message leaves
  // the value stored from the notification, and a replaced text is freed first.
  MmsHeaderPart& p = h->part.mms;
  auto replace = [&](uint16_t*& field, wap209::Field code) {
    uint16_t* text = Take(t, code);
    if (text == nullptr) return;
    MMS_MemMgr_Deallocate(field);
    field = text;
  };
  replace(p.transactionId, wap209::kTransactionId);
  replace(p.from, wap209::kFrom);
  replace(p.to, wap209::kTo);
  replace(p.cc, wap209::kCc);
  replace(p.subject, wap209::kSubject);
  if (Field(t, wap209::kMessageId).present != 0) replace(p.serverMessageId, wap209::kMessageId);
  const wap209::FieldValue& version = Field(t, wap209::kMmsVersion);
  if (version.present != 0) p.mmsVersion = version.byte;
  const wap209::FieldValue& cls = Field(t, wap209::kMessageClass);
  if (cls.present != 0) p.messageClass = cls.byte;
  const wap209::FieldValue& dr = Field(t, wap209::kDeliveryReport);
  // The octet 128 stands for yes here and in the read report field below; another value is stored
  // as 0.
  if (dr.present != 0) p.deliveryReport = dr.byte == 128 ? 1 : 0;
  const wap209::FieldValue& rr = Field(t, wap209::kReadReply);
  if (rr.present != 0) p.readReport = rr.byte == 128 ? 1 : 0;
  const wap209::FieldValue& pr = Field(t, wap209::kPriority);
  if (pr.present != 0) p.priority = pr.byte;
  mms_DeviceOps().DeviceMMSGetTime(&h->downloadDate);
  h->folder = kMmFolderInbox;
}

// Called once per stored part. An ordinary part only has its result checked; the end marker's
// completion goes on to rewrite the message header from the received fields.
int Txn_StoreMsgPartCompleted(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* h = reinterpret_cast<TmHandle*>(request);
  TmTransaction* t = Lookup(h->key);
  if (t == nullptr) {
    Free(h);
    return static_cast<int>(ENullsForbidden);
  }
  // A failure arrives in two forms, an error event with a status or a done event whose value is
  // -1; other values mean success.
  uint32_t r = event == ETSN_OpError ? Low(value) : static_cast<int32_t>(value) == -1 ? EMsgMgrOpFailed : 0;
  if (h->lastPart == 0) {
    Free(h);
    if (r != 0 && MM1_CancelTransaction(t->messageId, r) != 0) {
      tmSetNetworkState(t, tm_state::kReceiveFailed, false, r);
      PostError(t->caller, r);
      // The caller has just been told, so it is removed to keep a later failure from being posted
      // twice. The transaction stays, as other parts may still be on their way.
      t->caller = nullptr;
    }
    return 0;
  }
  MessageHeader* stored = nullptr;
  MessageHeader* copy = nullptr;
  if (r == 0) r = MM_RetrieveMessageHeader(t->messageId, &stored);
  if (r == 0) {
    // The changes are made on a separate copy, which is passed to the store; the header that was
    // read is released right after copying.
    copy = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
    r = copy == nullptr ? EOutOfMemory : TM_CopyMessageHeader(stored, copy);
    if (r != 0) {
      MMS_MemMgr_Deallocate(copy);
      copy = nullptr;
    }
  }
  if (stored != nullptr) stored->release(stored);
  if (r != 0) {
    Free(h);
    return static_cast<int>(FailReceive(t, r));
  }
  tmSetValuesMsgMgr(t, copy);
  h->complete = Txn_RxMMCommitChangesCompleted;
  // The retrieval phase stays open until the answer starts.
  t->state = tm_state::kStoring;
  MM_ModifyMessageParamsAsync(request, t->messageId, copy);
  return 0;
}

// Chooses the answer by how the fetch began. A download made directly on a notification is
// answered with a notification response saying retrieved; one started by TM_GetMessageAsync, whose
// condition is deferred, gets an acknowledgement.
int Txn_RxMMCommitChangesCompleted(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* h = reinterpret_cast<TmHandle*>(request);
  TmTransaction* t = Lookup(h->key);
  Free(h);
  if (t == nullptr) return static_cast<int>(ENullsForbidden);
  uint32_t r = event == ETSN_OpError ? Low(value) : static_cast<int32_t>(value) == -1 ? EHeaderUpdateFailed : 0;
  const bool now = t->retrievalCondition == static_cast<uint32_t>(kMmsRetrieveNow);
  if (r == 0) r = tmSetNetworkState(t, now ? tm_state::kNotifyResponse : tm_state::kAcknowledge, true, 0);
  Mm1Handle* m = r == 0 ? NewMm1Handle(t, Txn_NotifyRespCompleted) : nullptr;
  if (r == 0 && m == nullptr) r = EOutOfMemory;
  if (r == 0) {
    r = now ? MM1_SendMMSNotificationRespAsync(Req(m), t->messageId, kStatusRetrieved)
            : MM1_SendAcknowledgeIndAsync(Req(m), t->messageId);
    if (r == 0) return 0;
    Free(m);
  }
  return static_cast<int>(FailReceive(t, r));
}

// ---- Answers ----

int Txn_NotifyRespCompleted(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* m = reinterpret_cast<Mm1Handle*>(request);
  TmTransaction* t = Lookup(m->key);
  // Progress is not the end of the exchange, so the handle must survive it; the events handled
  // below free it.
  if (event == ETSN_OpProgress) return 0;
  if (t == nullptr) {
    Free(m);
    return static_cast<int>(ENullsForbidden);
  }
  Free(m);
  uint32_t r = event == ETSN_OpError ? Low(value) : 0;
  // A notification answer still has to clear pendingAck in the stored header, so reporting waits
  // for that update. An acknowledgement changes no header and finishes at once in the next branch.
  if (r == 0 && t->state == tm_state::kNotifyResponse) {
    MessageHeader* header = nullptr;
    TmHandle* h = NewTmHandle(t, Txn_NotifyUpdateHeaderCompletion);
    r = h == nullptr ? EOutOfMemory : MM_RetrieveMessageHeader(t->messageId, &header);
    if (r == 0) {
      header->pendingAck = 0;
      MM_ModifyMessageParamsAsync(Req(h), t->messageId, header);
      return 0;
    }
    Free(h);
    // The exchange went well; the header step failed.
    r = EOutOfMemory;
  } else if (r == 0 && t->state == tm_state::kAcknowledge) {
    tmSetNetworkState(t, tm_state::kIdle, false, 0);
    PostTo(t->caller, ETSN_NetworkOpDone, 0);
    Release(t);
    return 0;
  } else if (r == 0) {
    t->state = tm_state::kIdle;
    return 0;
  }
  return static_cast<int>(FailReceive(t, r));
}

// Last step both of a delivery report and of an answered notification: returns to idle, posts
// success or the error, and releases the transaction.
int Txn_NotifyUpdateHeaderCompletion(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* h = reinterpret_cast<TmHandle*>(request);
  TmTransaction* t = Lookup(h->key);
  Free(h);
  if (t == nullptr) return static_cast<int>(ENullsForbidden);
  const uint32_t r = event == ETSN_OpError ? Low(value) : static_cast<int32_t>(value) == -1 ? EHeaderUpdateFailed : 0;
  tmSetNetworkState(t, tm_state::kIdle, false, r);
  if (r != 0) {
    PostError(t->caller, r);
  } else {
    PostTo(t->caller, ETSN_NetworkOpDone, 0);
  }
  Release(t);
  return 0;
}

// ---- Sending ----

int tmSendFailCommitted(uint32_t, uint16_t, DalValue, EngineRequest* request) {
  // Looks at neither the event nor its value: the caller receives the original send failure even
  // if recording it did not succeed.
  auto* h = reinterpret_cast<TmHandle*>(request);
  // The handle's key holds the failure status.
  PostTo(h->owner, ETSN_OpError, TmErrorValue(h->key));
  Free(h);
  return 0;
}

// Writes the failure into the message header and then informs the caller. The handle is filled by
// hand because its key field carries the status; the step therefore needs no transaction, which
// may be released straight away.
void tmMarkSendFailed(TmTransaction* t, uint32_t status) {
  const int32_t id = t->messageId;
  EngineRequest* caller = t->caller;
  auto* h = static_cast<TmHandle*>(MMS_MemMgr_Callocate(1, sizeof(TmHandle)));
  uint32_t r = h == nullptr ? EOutOfMemory : MM_BeginUpdateHeader(id);
  // Cancelled sends are recorded as 4 and other failures as 3; SendConfirmed records success as 2.
  if (r == 0) r = MM_UtilSetMmsSentStatus(id, status == ETransactionCancelled ? 4 : 3);
  if (r == 0) {
    *h = TmHandle{tmSendFailCommitted, caller, tmMMContextDestructor, status, 0};
    r = MM_CommitUpdateHeaderAsync(Req(h), id);
    if (r == 0) return;
  }
  // The failure could not be recorded, so the caller is told directly instead of through the
  // commit's completion.
  if (h != nullptr) MMS_MemMgr_Deallocate(h);
  MM_CancelUpdateHeader(id);
  PostError(caller, status);
}

// Works like ReceiveFailed: an accepted cancel keeps the transaction for a later event, otherwise
// the failure is recorded and the transaction released now.
uint32_t SendFailed(TmTransaction* t, Mm1Handle* m, uint32_t status) {
  if (MM1_CancelTransaction(t->messageId, status) == 0) {
    tmSetNetworkState(t, tm_state::kSendFailed, false, status);
    return status;
  }
  tmSetNetworkState(t, tm_state::kSendFailed, false, status);
  // Must run before the release, as it reads the message id and the caller from the transaction.
  tmMarkSendFailed(t, status);
  Free(m);
  Release(t);
  return status;
}

// Only an error needs a state change here, because SendConfirmed moved to kSent before this header
// update began.
int Txn_SendCommitHeaderComplete(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* h = reinterpret_cast<TmHandle*>(request);
  TmTransaction* t = Lookup(h->key);
  Free(h);
  if (t == nullptr) return static_cast<int>(ENullsForbidden);
  if (event == ETSN_OpError || static_cast<int32_t>(value) == -1) {
    PostError(t->caller, event == ETSN_OpError ? Low(value) : EMsgMgrOpFailed);
    tmSetNetworkState(t, tm_state::kSendFailed, false, EMsgMgrOpFailed);
  } else {
    PostTo(t->caller, ETSN_NetworkOpDone, 1);
  }
  Release(t);
  return 0;
}

// Checks the server's reply in stages: complete and of the right type, same transaction id,
// accepted status. It then saves the server's id and the date in the header. A non-zero return
// leaves it to the caller to record the failure and release the transaction.
uint32_t SendConfirmed(TmTransaction* t) {
  const wap209::DecodeContext& c = t->context->decoded;
  const wap209::FieldValue& type = c.headers.fields[wap209::kMessageType];
  if (t->chunks == 0 || type.present == 0 || type.byte != wap209::kSendConf ||
      WAP209DecoderEnd(t->decoder) != 0) {
    return EWAPBadServerResponse;
  }
  MSafeString stored{nullptr, 0, nullptr};
  const uint32_t got = MM_UtilGetMmsTransactionId(t->messageId, &stored);
  // SameText rejects a missing text, so a reply without a transaction id fails as well.
  const bool same = got == 0 && SameText(stored.text, Text(t, wap209::kTransactionId));
  MMS_MemMgr_Deallocate(stored.text);
  if (!same) return EUnExpectedTransactionId;
  const wap209::FieldValue& rs = c.headers.fields[wap209::kResponseStatus];
  const uint8_t status = rs.present != 0 ? rs.byte : 0;
  if (status != kResponseOk) {
    // Octets 129 to 136 map onto consecutive error codes: 129 gives ESendMMSFailUnspecified itself
    // and 131 gives that plus 2. A missing status counts as 0 and becomes the general
    // ESendMMSFail.
    if (status >= 129 && status <= 136) return ESendMMSFailUnspecified + (status - 129U);
    return ESendMMSFail;
  }
  MessageHeader* header = nullptr;
  uint32_t r = MM_RetrieveMessageHeader(t->messageId, &header);
  if (r != 0) return r;
  const uint16_t* serverId = Text(t, wap209::kMessageId);
  // This id is what HandleDeliveryReport later uses to find the message a report belongs to.
  if (serverId != nullptr) {
    uint16_t* copy = nullptr;
    if (TM_DuplicateUCS2String(serverId, &copy) != 0) {
      header->release(header);
      return EOutOfMemory;
    }
    MMS_MemMgr_Deallocate(header->part.mms.serverMessageId);
    header->part.mms.serverMessageId = copy;
  }
  mms_DeviceOps().DeviceMMSGetTime(&header->date);
  header->sentStatus = 2;
  // The exchange is over, so the network is given back before the header update starts.
  tmSetNetworkState(t, tm_state::kSent, false, 0);
  TmHandle* h = NewTmHandle(t, Txn_SendCommitHeaderComplete);
  if (h == nullptr) {
    header->release(header);
    return EOutOfMemory;
  }
  MM_ModifyMessageParamsAsync(Req(h), t->messageId, header);
  return 0;
}

// Receives a send's events. Progress is passed on unchanged, reply data is decoded piece by piece,
// and the closing event has the collected reply judged by SendConfirmed.
int Txn_MM1SendHandler(uint32_t event, uint16_t param, DalValue value, EngineRequest* request) {
  auto* m = reinterpret_cast<Mm1Handle*>(request);
  TmTransaction* t = Lookup(m->key);
  if (t == nullptr) return DropOrphanEvent(event, value, m);
  switch (event) {
    case ETSN_OpProgress:
      PostTo(t->caller, ETSN_OpProgress, value, param);
      return 0;
    case ETSN_MM1HandleMessageData: {
      auto* d = reinterpret_cast<Mm1DataRecord*>(value);
      if (d == nullptr) return 0;
      ++t->chunks;
      // Once the send has failed the state is no longer kSending, and late data is just freed.
      if (t->state == tm_state::kSending) WAP209DecodePdu(d->bytes, d->length, &t->context->decoded, t->decoder);
      MMS_MemMgr_Deallocate(d->bytes);
      MMS_MemMgr_Deallocate(d);
      return 0;
    }
    case ETSN_MM1_OpDone: {
      Free(m);
      const uint32_t r = SendConfirmed(t);
      if (r != 0) {
        // The MM1 transaction has ended: the failure is recorded here.
        tmSetNetworkState(t, tm_state::kSendFailed, false, r);
        tmMarkSendFailed(t, r);
        Release(t);
      }
      return static_cast<int>(r);
    }
    case ETSN_OpError:
      return static_cast<int>(SendFailed(t, m, Low(value)));
    default:
      return 0;
  }
}

int Txn_MarkAsReadCompleted(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  auto* h = reinterpret_cast<TmHandle*>(request);
  TmTransaction* t = Lookup(h->key);
  Free(h);
  if (t == nullptr) return static_cast<int>(ENullsForbidden);
  if (event == ETSN_OpError || static_cast<int32_t>(value) == -1) {
    // The caller hears of a read flag that was not written.
    PostError(t->caller, event == ETSN_OpError ? Low(value) : EMsgMgrOpFailed);
  } else {
    uint8_t report = 0;
    MM_UtilGetMmsReadReportReq(t->messageId, &report);
    PostTo(t->caller, ETSN_NetworkOpDone, value, 0);
  }
  Release(t);
  return 0;
}

// Adapts the push entry point to the handler that tm_BindEngineLayer installs in MM1.
uint32_t tm_PushEntry(EngineRequest* handle, Mm1DataRecord* data) {
  return TM_MMSHandlePushMessageAsync(handle, data);
}

}  // namespace

int TM_Initialize() {
  MmsEngineLock lock(__LINE__, __FILE__);
  ptmArena = M4_InitialiseObjectArena();
  return ptmArena == nullptr ? static_cast<int>(EOutOfMemory) : 0;
}

int TM_CloseDown() {
  MmsEngineLock lock(__LINE__, __FILE__);
  if (ptmArena == nullptr) return 0;
  // Releasing a transaction removes it from the arena, which is what moves this loop forward. A
  // holder without an object has to be removed by its id, or it would stay first forever.
  while (ptmArena->first != nullptr) {
    auto* t = static_cast<TmTransaction*>(ptmArena->first->object);
    if (t == nullptr) {
      M4_RemoveObject(ptmArena, ptmArena->first->id);
      continue;
    }
    Release(t);
  }
  if (ptmArena->release != nullptr) {
    ptmArena->release(ptmArena);
  } else {
    MMS_MemMgr_Deallocate(ptmArena);
  }
  ptmArena = nullptr;
  return 0;
}

// Takes over the record and its bytes and frees them before the result is examined; only a null
// record returns without creating a transaction. The decoded message type then selects the
// delivery report or the notification path, which owns the transaction from there on.
uint32_t TM_MMSHandlePushMessageAsync(EngineRequest* caller, Mm1DataRecord* data) {
  MmsEngineLock lock(__LINE__, __FILE__);
  Trace("Entered TM_MMSHandlePushMessageAsync()");
  if (data == nullptr) return EBadArgument;
  TmTransaction* t = NewTransaction(true);
  if (t == nullptr) {
    MMS_MemMgr_Deallocate(data->bytes);
    MMS_MemMgr_Deallocate(data);
    return EOutOfMemory;
  }
  int r = WAP209DecodePdu(data->bytes, data->length, &t->context->decoded, t->decoder);
  std::printf(" WAP209DecodePdu eStatus : %d\n", r);
  // A notification has no body: a PDU ending inside a field is cut short.
  if (r == 0 && t->context->decoded.bodyReached == 0) r = WAP209DecoderEnd(t->decoder);
  MMS_MemMgr_Deallocate(data->bytes);
  MMS_MemMgr_Deallocate(data);
  t->caller = caller;
  if (r != 0) {
    Release(t);
    return static_cast<uint32_t>(r);
  }
  const wap209::FieldValue& type = Field(t, wap209::kMessageType);
  if (type.byte == wap209::kDeliveryInd) return HandleDeliveryReport(t);
  if (type.byte == wap209::kNotificationInd) return HandleNotification(t);
  Release(t);
  return EUnExpectedMessageType;
}

// Fetches a message whose notification was answered earlier. One already retrieved, or one whose
// answer is still pending, is refused with its own code.
uint32_t TM_GetMessageAsync(EngineRequest* caller, int32_t messageId) {
  MmsEngineLock lock(__LINE__, __FILE__);
  TmTransaction* t = NewTransaction(true);
  if (t == nullptr) return EOutOfMemory;
  t->caller = caller;
  t->kind = tm_kind::kRetrieve;
  // This value later makes Txn_RxMMCommitChangesCompleted send an acknowledgement instead of a
  // second notification response.
  t->retrievalCondition = kMmsRetrieveDeferred;
  t->messageId = messageId;
  uint8_t retrieved = 0;
  uint8_t pending = 0;
  uint32_t r = MM_UtilGetMmsRetrieved(messageId, &retrieved);
  if (r == 0) r = MM_UtilGetMmsPendingAck(messageId, &pending);
  if (r == 0 && retrieved != 0) r = EMessageRetrievedEarlier;
  if (r == 0 && pending != 0) r = ENotifyNotProcessed;
  MSafeString url{nullptr, 0, nullptr};
  // The size is what ReceivePiece needs to work out the progress percentage.
  if (r == 0) r = MM_UtilGetMmsMessageSize(messageId, &t->messageSize);
  if (r == 0 && (MM_UtilGetMmsUrl(messageId, &url) != 0 || url.text == nullptr)) r = EMsgMgrOpFailed;
  if (r != 0) {
    MMS_MemMgr_Deallocate(url.text);
    Release(t);
    return r;
  }
  r = tmSetNetworkState(t, tm_state::kRetrieving, true, 0);
  Mm1Handle* m = r == 0 ? NewMm1Handle(t, Txn_MM1ReceiveHandler) : nullptr;
  if (r == 0 && m == nullptr) r = EOutOfMemory;
  if (r == 0) {
    r = MM1_RetrieveMMSMessageAsync(Req(m), url.text, messageId);
    if (r != 0) Free(m);
  }
  MMS_MemMgr_Deallocate(url.text);
  // The request never started, so the code is returned and nothing is posted; FailReceive would
  // report it a second time.
  if (r != 0) {
    tmSetNetworkState(t, tm_state::kReceiveFailed, false, r);
    Release(t);
  }
  return r;
}

// Resumes a notification whose answer is outstanding. If the message is already stored, only the
// answer is sent; otherwise the whole retrieval decision runs again. Without a pending answer the
// request is refused.
uint32_t TM_ProcessAckForMessage(EngineRequest* caller, int32_t messageId) {
  MmsEngineLock lock(__LINE__, __FILE__);
  TmTransaction* t = NewTransaction(true);
  if (t == nullptr) return EOutOfMemory;
  MessageHeader* h = nullptr;
  uint32_t r = MM_RetrieveMessageHeader(messageId, &h);
  if (r != 0) {
    Release(t);
    return r;
  }
  const bool pending = h->pendingAck != 0;
  const bool retrieved = h->retrieved != 0;
  t->messageId = messageId;
  t->messageClass = h->part.mms.messageClass;
  t->messageSize = h->part.mms.messageSize;
  t->caller = caller;
  // The needed values were copied above, because the header is not kept beyond this point.
  h->release(h);
  if (!pending) {
    Release(t);
    return ENotifyAlreadyProcessed;
  }
  if (retrieved) {
    r = tmSetNetworkState(t, tm_state::kNotifyResponse, true, 0);
    if (r != 0) {
      tmSetNetworkState(t, tm_state::kReceiveFailed, false, r);
      Release(t);
      return r;
    }
    Mm1Handle* m = NewMm1Handle(t, Txn_NotifyRespCompleted);
    r = m == nullptr ? EOutOfMemory : MM1_SendMMSNotificationRespAsync(Req(m), messageId, kStatusRetrieved);
    if (r != 0) {
      Free(m);
      tmSetNetworkState(t, tm_state::kReceiveFailed, false, r);
      Release(t);
    }
    return r;
  }
  TmHandle* handle = NewTmHandle(t, Txn_CreateHeaderCompletion);
  if (handle == nullptr) {
    Release(t);
    return EOutOfMemory;
  }
  // Txn_CreateHeaderCompletion singles out only the error event, so this one counts as success and
  // its value as the message id.
  PostTo(Req(handle), ETSN_FileOpDone, static_cast<DalValue>(static_cast<uint32_t>(messageId)));
  return 0;
}

uint32_t TM_SendMessageAsync(EngineRequest* caller, int32_t messageId) {
  MmsEngineLock lock(__LINE__, __FILE__);
  TmTransaction* t = NewTransaction(true);
  if (t == nullptr) return EOutOfMemory;
  t->messageId = messageId;
  t->caller = caller;
  // Created before the network is activated, so running out of memory here leaves no phase to
  // undo.
  Mm1Handle* m = NewMm1Handle(t, Txn_MM1SendHandler);
  if (m == nullptr) {
    Release(t);
    return EOutOfMemory;
  }
  uint32_t r = tmSetNetworkState(t, tm_state::kSending, true, 0);
  if (r == 0) {
    t->kind = tm_kind::kSend;
    r = MM1_SendMMSMessageAsync(Req(m), messageId);
  }
  // A send that cannot start is reported only by the return code; the message's stored sent status
  // is not changed.
  if (r != 0) {
    Free(m);
    tmSetNetworkState(t, tm_state::kSendFailed, false, r);
    Release(t);
  }
  return r;
}

// Sets the read flag through an open, set and commit sequence on the header. No PDU is involved,
// so the transaction has no decoder; the completion posts the result.
uint32_t TM_MarkAsReadAsync(EngineRequest* caller, int32_t messageId) {
  MmsEngineLock lock(__LINE__, __FILE__);
  TmTransaction* t = NewTransaction(false);
  if (t == nullptr) return EOutOfMemory;
  t->kind = tm_kind::kMarkRead;
  t->caller = caller;
  t->messageId = messageId;
  uint8_t read = 0;
  uint32_t r = MM_UtilGetRead(messageId, &read) != 0 ? EMsgMgrOpFailed : 0;
  if (r == 0 && read != 0) r = EMsgReadEarlier;
  bool opened = false;
  if (r == 0) {
    r = MM_BeginUpdateHeader(messageId);
    opened = r == 0;
  }
  if (r == 0) r = MM_UtilSetRead(messageId, 1);
  TmHandle* h = r == 0 ? NewTmHandle(t, Txn_MarkAsReadCompleted) : nullptr;
  if (r == 0 && h == nullptr) r = EOutOfMemory;
  if (r == 0) r = MM_CommitUpdateHeaderAsync(Req(h), messageId);
  if (r == 0) return 0;
  Free(h);
  // The update is cancelled only if this call opened it; the earlier refusals leave the header
  // alone.
  if (opened) MM_CancelUpdateHeader(messageId);
  Release(t);
  return r;
}

uint32_t TM_ForwardMessageAsync(EngineRequest*, int32_t) { return 0; }

// Passes the request to MM1 by message id without touching the transaction; its handler deals with
// whatever events follow.
uint32_t TM_SendMessageCancel(int32_t messageId) { return MM1_CancelTransaction(messageId, 0); }
uint32_t TM_GetMessageCancel(int32_t messageId) { return MM1_CancelTransaction(messageId, 0); }

uint32_t TM_EventHandler(uint32_t, uint16_t, DalValue, void* data) {
  if (data == nullptr) {
    if (mms_tsn_trace != 0) std::printf("%s%dInvalid argument received\n", __FILE__, __LINE__);
    return EBadArgument;
  }
  return 0;
}

// A null text is a valid absent field: it succeeds with a null copy, so optional header fields can
// go through without a test.
uint32_t TM_DuplicateUCS2String(const uint16_t* text, uint16_t** copy) {
  if (copy == nullptr) return EBadArgument;
  *copy = nullptr;
  if (text == nullptr) return 0;
  *copy = MMS_CreateCopyString(text);
  return *copy == nullptr ? EOutOfMemory : 0;
}

uint32_t TM_CopyMessageHeader(const MessageHeader* source, MessageHeader* destination) {
  if (source == nullptr || destination == nullptr) return EBadArgument;
  if (CopyMessageHeader(destination, source) != kMmOk) return EOutOfMemory;
  // The copy gets this layer's free routine in place of the source's, so it can be released on its
  // own.
  destination->release = TM_FreeMessageHeader;
  return 0;
}

void TM_FreeMessageHeader(void* header) { FreeDynamicMessageHeader(header); }

// Frees the data block along with its record; StorePart attaches it as the part's release.
void TM_FreeMessagePart(void* part) {
  auto* p = static_cast<MessagePartRecord*>(part);
  if (p == nullptr) return;
  MMS_MemMgr_Deallocate(p->data.data);
  MMS_MemMgr_Deallocate(p);
}

void TM_FreeDeliveryNotificationString(void* record) {
  auto* r = static_cast<MSafeString*>(record);
  if (r == nullptr) return;
  MMS_MemMgr_Deallocate(r->text);
  MMS_MemMgr_Deallocate(r);
}

// Installs the push handler even when layers is null, then fills in the start and stop entries and
// lets MM1 add its own.
void tm_BindEngineLayer(MmsEngineLayers* layers) {
  mm1_InstallPushHandler(tm_PushEntry);
  if (layers == nullptr) return;
  layers->tm_start = TM_Initialize;
  // The stop entry takes no result, so a small wrapper drops the one TM_CloseDown returns.
  layers->tm_stop = [] { TM_CloseDown(); };
  mm1_BindEngineLayer(layers);
}
