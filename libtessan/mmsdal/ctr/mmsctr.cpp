/*
 * Runs the controller process between the MMI and the MMS engine. Messages from the MMI arrive
 * through the state tables: a_mmsctr_Init takes little more than the start request, and
 * a_mmsctr_Idle passes the engine calls to Request. Calls that end at once are confirmed there
 * with their status, while asynchronous ones take the MMI's event record along and are confirmed
 * from mmsctr8_50MMIEventHandler when the engine reports their end. For synchronous requests the
 * MMI waits on MMS_SEM_SYNC, so each path of such a request has to give that semaphore. The 64-bit
 * slots of the messages carry plain values or pointers into the MMI's memory.
 */
#include "libtessan/mmsdal/ctr/mmsctr.h"

#include <cstddef>
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/message_names.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmsctr_msgs.h"
#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/EV/Extract/extract.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/TM/tm.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_header.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/mmsdal/dal/mmsdal0dev.h"
#include "libtessan/mmsdal/dal/mmsdal1util.h"

// Set once OM_Initialise has run for a document and taken back by the ETSN_End event, so
// OM_Closedown runs only after an initialisation and not twice for the same one.
std::atomic<uint8_t> Is_OmInitialize{0};

namespace {

constexpr uint8_t kMmsTrace = 42;
// The low 11 bits of a completion value are its status: 0x0805 gives 5. The MMI is sent the value
// unmasked.
constexpr uint32_t kStatusMask = 0x7FF;
// The request from a process other than the MMI: dropped.
constexpr uint32_t kForeignRequest = 0xE8010100;
// The MMI's current request type of a save that answers an empty
// confirmation.
constexpr uint16_t kSaveRequestType = 17;
// Whole message sizes including the 8-byte header, so these confirmations have 12 and 4 bytes of
// body.
constexpr uint16_t kTerminateCnfBytes = 20;
constexpr uint16_t kShortCnfBytes = 12;

const uint8_t* Bytes(const RtkMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

// The 8-byte slot at `offset`, 0 past the message.
uint64_t SlotAt(const RtkMessage* m, size_t offset) {
  // Offsets count from the start of the message, header included, so the first slot is at 8. In a
  // message of 20 bytes the slot at 16 would end at 24 and reads as 0, which the callers take as a
  // null pointer or a zero value. The copy avoids an unaligned read.
  uint64_t v = 0;
  if (offset + sizeof v <= m->length) std::memcpy(&v, Bytes(m) + offset, sizeof v);
  return v;
}
uint32_t WordAt(const RtkMessage* m, size_t offset) {
  uint32_t v = 0;
  if (offset + sizeof v <= m->length) std::memcpy(&v, Bytes(m) + offset, sizeof v);
  return v;
}
// Turns a slot back into a pointer of this address space; slot 0 becomes null.
template <typename T>
T* As(uint64_t slot) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(slot));
}

// Takes over the message: the receiver owns it once it is sent, and it is released here when
// sending fails.
void ToMmi(RtkMessageId id, void* m) {
  if (m == nullptr) return;
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMI), id, m) != RtkOk) RtkReleaseMemory(m);
}

// The default size is the full confirmation. A caller that passes fewer bytes must still leave
// room for the status. Without memory nothing is sent and the MMI gets no confirmation.
void SendStatus(RtkMessageId id, uint32_t status, uint16_t bytes = sizeof(MmsCtrStatusCnf)) {
  auto* c = static_cast<MmsCtrStatusCnf*>(RtkGetMemory(bytes));
  if (c == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(RtkMessage), 0, bytes - sizeof(RtkMessage));
  c->status = static_cast<int32_t>(status);
  ToMmi(id, c);
}

void SendEmpty(RtkMessageId id, uint16_t bytes) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(bytes));
  if (m == nullptr) return;
  std::memset(m + sizeof(RtkMessage), 0, bytes - sizeof(RtkMessage));
  ToMmi(id, m);
}

// Tells the MMI how a request with a record ended and hands the record's pointer back, so that the
// MMI can match the two. The refusal is set only for a transaction request the engine did not
// accept.
void SendCompletion(RtkMessageId id, uint32_t event, uint32_t value, int32_t amParam, const void* record,
                    int32_t refusal = 0) {
  const uint16_t bytes = id == MAPI_MMSCTR_EV_PLAY_MESSAGE_CNF ? kMmsCtrCompletionBytes : sizeof(MmsCtrCompletionCnf);
  auto* c = static_cast<MmsCtrCompletionCnf*>(RtkGetMemory(bytes));
  if (c == nullptr) return;
  std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(RtkMessage), 0, bytes - sizeof(RtkMessage));
  c->event = event;
  c->value = value;
  c->amParam = amParam;
  c->record = reinterpret_cast<uintptr_t>(record);
  // The play confirmation has a size of its own, so the refusal is written only when the full
  // structure was allocated.
  if (bytes == sizeof(MmsCtrCompletionCnf)) c->refusal = refusal;
  ToMmi(id, c);
}

// Stores the status, cut to 16 bits, where the MMI can ask for it, and returns it whole, so an
// engine call can be wrapped and confirmed in one line.
uint32_t Keep(uint32_t status) {
  mms3_117SetMmsApiErrStatus(static_cast<uint16_t>(status));
  return status;
}

// Lets the waiting MMI go on. One request should give it once: a missing one leaves the MMI
// waiting, and one too many lets a later wait through before its request is done.
void GiveSync() { RtkSemProduce(MMS_SEM_SYNC); }

// Results into the MMI's value slot: a byte into its most significant
// byte, 16 bits into its high half.
void PutByte(uint64_t slot, uint8_t v) {
  // The other 24 bits of the MMI's word are kept: 0xAB put into 0x12345678 gives 0xAB345678. A
  // null slot is skipped.
  if (auto* p = As<uint32_t>(slot)) *p = (*p & 0x00FFFFFFu) | uint32_t{v} << 24;
}
void PutHalf(uint64_t slot, uint16_t v) {
  // Likewise 0xBEEF put into 0x12345678 gives 0xBEEF5678.
  if (auto* p = As<uint32_t>(slot)) *p = (*p & 0xFFFFu) | uint32_t{v} << 16;
}

using ByteGet = uint32_t (*)(int32_t, uint8_t*);
using ByteSet = uint32_t (*)(int32_t, uint8_t);
using TextGet = uint32_t (*)(int32_t, MSafeString*);
using TextSet = uint32_t (*)(int32_t, MSafeString);

// The accessors of one header field. A field has either the byte pair or the text pair, and a null
// member means that this way of access does not exist; all four are null for types that need other
// arguments.
struct Field {
  ByteGet getByte = nullptr;
  ByteSet setByte = nullptr;
  TextGet getText = nullptr;
  TextSet setText = nullptr;
};

// The byte and text fields by type; the others are handled by name below.
Field FieldOf(uint32_t type) {
  // Type 18 has a getter but no setter. Types 1, 3, 5, 6, 21 and 24 fall to the default and are
  // handled by the two functions below, because their values are 16 or 32 bits wide or their
  // setter takes a bare text pointer.
  switch (type) {
    case 0: return {MM_UtilGetRead, MM_UtilSetRead, nullptr, nullptr};
    case 2: return {nullptr, nullptr, MM_UtilGetMmsTransactionId, MM_UtilSetMmsTransactionId};
    case 4: return {nullptr, nullptr, MM_UtilGetMmsServerMessageId, MM_UtilSetMmsServerMessageId};
    case 7: return {MM_UtilGetMmsDeliverReportReq, MM_UtilSetMmsDeliverReportReq, nullptr, nullptr};
    case 8: return {MM_UtilGetMmsReadReportReq, MM_UtilSetMmsReadReportReq, nullptr, nullptr};
    case 9: return {nullptr, nullptr, MM_UtilGetMmsFrom, MM_UtilSetMmsFrom};
    case 10: return {nullptr, nullptr, MM_UtilGetMmsTo, MM_UtilSetMmsTo};
    case 11: return {nullptr, nullptr, MM_UtilGetMmsBcc, MM_UtilSetMmsBcc};
    case 12: return {nullptr, nullptr, MM_UtilGetMmsCc, MM_UtilSetMmsCc};
    case 13: return {nullptr, nullptr, MM_UtilGetMmsSubject, MM_UtilSetMmsSubject};
    case 14: return {nullptr, nullptr, MM_UtilGetMmsUrl, MM_UtilSetMmsUrl};
    case 15: return {MM_UtilGetMmsSetReadRemote, MM_UtilSetMmsSetReadRemote, nullptr, nullptr};
    case 16: return {MM_UtilGetMmsDelivered, MM_UtilSetMmsDelivered, nullptr, nullptr};
    case 17: return {MM_UtilGetMmsExpired, MM_UtilSetMmsExpired, nullptr, nullptr};
    case 18: return {MM_UtilGetMmsRetrieved, nullptr, nullptr, nullptr};
    case 19: return {MM_UtilGetMmsSetRejected, MM_UtilSetMmsSetRejected, nullptr, nullptr};
    case 20: return {MM_UtilGetMmsSetDeferred, MM_UtilSetMmsSetDeferred, nullptr, nullptr};
    case 22: return {nullptr, nullptr, MM_UtilGetMmsContentType, MM_UtilSetMmsContentType};
    default: return {};
  }
}

constexpr uint32_t kFieldFolder = 1;
constexpr uint32_t kFieldMessageSize = 3;
constexpr uint32_t kFieldMessageClass = 5;
constexpr uint32_t kFieldVersion = 6;
constexpr uint32_t kFieldRetrieved = 18;
constexpr uint32_t kFieldPriority = 21;
constexpr uint32_t kFieldName = 24;

}  // namespace

// The field type decides which of the four slots receives the result: folder, message class and
// text have one each, and the numbers go to the argument slot. The slots are pointers into the
// MMI's memory here, whereas mmsctr_SetHeaderField takes most of them as the values themselves.
uint32_t mmsctr_GetHeaderField(uint32_t type, int32_t id, uint64_t folder, uint64_t messageClass, uint64_t text,
                               uint64_t argument) {
  const Field f = FieldOf(type);
  if (f.getByte != nullptr) {
    uint8_t v = 0;
    const uint32_t s = f.getByte(id, &v);
    // Written even when the getter fails; the MMI then finds the 0 set above unless the getter
    // stored something, and has to go by the returned status.
    PutByte(argument, v);
    return s;
  }
  if (f.getText != nullptr) return f.getText(id, As<MSafeString>(text));
  switch (type) {
    case kFieldFolder: return MM_UtilGetFolder(id, As<uint32_t>(folder));
    case kFieldMessageSize: return MM_UtilGetMmsMessageSize(id, As<uint32_t>(argument));
    case kFieldMessageClass: return MM_UtilGetMmsMessageClass(id, As<uint32_t>(messageClass));
    case kFieldVersion:
    // Both are 16-bit values and share the way back through the high half of the argument word.
    case kFieldPriority: {
      uint16_t v = 0;
      const uint32_t s = type == kFieldVersion ? MM_UtilGetMmsVersion(id, &v) : MM_UtilGetMmsPriority(id, &v);
      PutHalf(argument, v);
      return s;
    }
    case kFieldName: return MM_UtilGetName(id, As<MSafeString>(text));
    default: return EHeaderNotFound;
  }
}

uint32_t mmsctr_SetHeaderField(uint32_t type, int32_t id, uint64_t folder, uint64_t messageClass, uint64_t text,
                               uint64_t argument) {
  // Accepted without effect, as this field can only be read. Without this line it would end as
  // EHeaderNotFound below.
  if (type == kFieldRetrieved) return 0;
  const Field f = FieldOf(type);
  // The new value is taken from the lowest byte of the argument, while reading delivers it in the
  // highest byte of a word.
  if (f.setByte != nullptr) return f.setByte(id, static_cast<uint8_t>(argument & 0xFF));
  if (f.setText != nullptr || type == kFieldName) {
    const auto* s = As<const MSafeString>(text);
    // The text structure is read right below, by both setters, so a null slot is refused first.
    if (s == nullptr) return EBadArgument;
    return type == kFieldName ? MM_UtilSetName(id, s->text) : f.setText(id, *s);
  }
  switch (type) {
    case kFieldFolder: return MM_UtilSetFolder(id, static_cast<uint32_t>(folder));
    case kFieldMessageSize: return MM_UtilSetMmsMessageSize(id, static_cast<uint32_t>(argument));
    case kFieldMessageClass: return MM_UtilSetMmsMessageClass(id, static_cast<uint32_t>(messageClass));
    case kFieldVersion: return MM_UtilSetMmsVersion(id, static_cast<uint16_t>(argument & 0xFFFF));
    case kFieldPriority: return MM_UtilSetMmsPriority(id, static_cast<uint16_t>(argument & 0xFFFF));
    default: return EHeaderNotFound;
  }
}

// The engine calls this when an asynchronous request ends, and Request calls it directly for a
// refused play. The event tells how the request ended and the type in the record tells which
// request it was; together they choose the confirmation. Pairs that are not listed are ignored,
// and the result is 0 in each case.
int mmsctr8_50MMIEventHandler(uint32_t event, uint16_t param, DalValue value, EngineRequest* request) {
  // The request is the MMI's record that Prepare handed to the engine under another type. Events
  // that belong to no request come without one and end here.
  auto* record = reinterpret_cast<MmsEventHandle*>(request);
  if (record == nullptr) return 0;
  const uint32_t type = record->v_MMIEventType;
  const auto amParam = static_cast<int32_t>(value);
  const uint32_t status = static_cast<uint32_t>(amParam) & kStatusMask;
  const auto messageId = static_cast<int32_t>(record->v_MessageId);
  upv2_1SpvTrace(kMmsTrace, "mmsctr8_50MMIEventHandler(event=0x%x, type=%u, status=%u)", static_cast<unsigned>(event),
                 static_cast<unsigned>(type), static_cast<unsigned>(status));
  // Passes on the event and the complete value, so the MMI can tell success from failure where
  // both use the same confirmation id.
  const auto confirm = [&](RtkMessageId id) { SendCompletion(id, event, param, amParam, record); };
  switch (event) {
    case ETSN_FileOpDone:
      switch (type) {
        case MMI_EV_CREATE_MSG:
        // A message being sent is written to a file first. That step is confirmed as a save, and
        // the sending itself later by ETSN_NetworkOpDone.
        case MMI_TM_SEND_MSG: confirm(MAPI_MMSCTR_EDIT_SAVE_CNF); break;
        case MMI_EV_OPEN_MSG: confirm(MAPI_MMSCTR_EV_OPEN_DOC_CNF); break;
        case MMI_EV_PLAY_MSG:
          confirm(MAPI_MMSCTR_EV_PLAY_MESSAGE_CNF);
          // Stays set until DalPostMsg sees ETSN_Exit. It is set after a failed play too, since
          // that is confirmed in the same way.
          gv_MmsPlayMessageConfirmed = 1;
          break;
        case MMI_MM_CREATE_MSG:
          // The header fields are set by this call, so it has to stand first: in the other order
          // they would be left out whenever the request type is not the save.
          if (mms3_73SetHeaderFieldForSavedMM() != 0 && gv_bs_type == kSaveRequestType) {
            SendEmpty(MAPI_MMSCTR_EDIT_SAVE_CNF, kShortCnfBytes);
          } else {
            confirm(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_CNF);
          }
          break;
        case MMI_MM_CREATE_FROM_MSG: confirm(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_CNF); break;
        // This type, the commit and the delete are the requests whose semaphore Request gives only
        // on a refusal; when they were accepted it has to come from here.
        case MMI_MM_STORE_MSG_HDR:
          GiveSync();
          confirm(MAPI_MMSCTR_MM_MODIFY_MESSAGE_PARAMS_CNF);
          break;
        case MMI_MM_COMMIT_UPDATE_MSG:
          GiveSync();
          confirm(MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_CNF);
          break;
        case MMI_MM_DELETE_MSG:
          GiveSync();
          confirm(MAPI_MMSCTR_MM_DELETE_MESSAGE_CNF);
          break;
        case MMI_TM_FORWARD_MSG: confirm(MAPI_MMSCTR_TM_FORWARD_MESSAGE_CNF); break;
        default: break;
      }
      break;
    case ETSN_NetworkOpDone:
      if (type == MMI_TM_SEND_MSG) {
        // The message no longer counts as being sent before the MMI hears of the result, so the
        // MMI does not find the old state when it reacts.
        mms3_112SetSendingMmsStatus(messageId, 0);
        confirm(MAPI_MMSCTR_TM_SEND_MESSAGE_CNF);
      } else if (type == MMI_TM_GET_MSG) {
        confirm(MAPI_MMSCTR_TM_GET_MESSAGE_CNF);
      } else if (type == MMI_TM_PROCESS_ACK) {
        confirm(MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_CNF);
      }
      break;
    case ETSN_OpError:
      // Noted for each type of request, before the type decides on the confirmation.
      if (status == EOutOfMemory) mms3_212SetOutOfMemoryOccur();
      switch (type) {
        case MMI_EV_CREATE_MSG: confirm(MAPI_MMSCTR_EDIT_SAVE_ERR); break;
        case MMI_EV_OPEN_MSG: confirm(MAPI_MMSCTR_EV_OPEN_DOC_CNF); break;
        case MMI_EV_PLAY_MSG:
          confirm(MAPI_MMSCTR_EV_PLAY_MESSAGE_CNF);
          gv_MmsPlayMessageConfirmed = 1;
          break;
        case MMI_MM_CREATE_MSG:
          SendEmpty(MAPI_MMSCTR_EDIT_SAVE_ERR, kShortCnfBytes);
          GiveSync();
          confirm(MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_CNF);
          break;
        case MMI_MM_STORE_MSG_HDR:
        case MMI_MM_COMMIT_UPDATE_MSG:
          // The MMI waits for a commit as for a modify.
          GiveSync();
          confirm(MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_CNF);
          break;
        // A failed delete gets no confirmation; the MMI is only released from its wait.
        case MMI_MM_DELETE_MSG: GiveSync(); break;
        case MMI_TM_SEND_MSG:
          // A cancel was asked for, so it is confirmed but raises no general information.
          if (status != ETransactionCancelled) mms3_119SendMmsGeneralInformation(status);
          mms3_112SetSendingMmsStatus(messageId, 0);
          confirm(MAPI_MMSCTR_TM_SEND_MESSAGE_CNF);
          break;
        case MMI_TM_GET_MSG:
        case MMI_TM_PROCESS_ACK: {
          // The state that shows the message already arrived: after a fetch it is waiting for its
          // own acknowledgement, after an automatic retrieval for the notification response.
          // DeviceEndAck keeps these states when the last step fails. A fetch in MMS_ACK_IND is
          // thus confirmed with ETSN_NetworkOpDone in place of ETSN_OpError, though the value
          // still holds the error.
          const uint32_t done = type == MMI_TM_GET_MSG ? MMS_ACK_IND : MMS_NOTI_RESP_IND_IMMEDIATE;
          const RtkMessageId id =
              type == MMI_TM_GET_MSG ? MAPI_MMSCTR_TM_GET_MESSAGE_CNF : MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_CNF;
          if (mms3_100GetReceivingMmsStatus(messageId) == done) {
            // Only the acknowledgement failed: the message is there.
            mms3_98SetReceivingMmsStatus(messageId, 0);
            SendCompletion(id, ETSN_NetworkOpDone, param, amParam, record);
          } else {
            if (status != ETransactionCancelled) mms3_119SendMmsGeneralInformation(status);
            confirm(id);
          }
          break;
        }
        default: break;
      }
      break;
    // Exchanging the flag tests and clears it in one step, so a second end event closes nothing.
    case ETSN_End:
      if (Is_OmInitialize.exchange(0) != 0) OM_Closedown();
      break;
    default: break;
  }
  return 0;
}

namespace {

// Requests with a record carry its pointer in their first slot, so their other arguments begin
// with the second.
MmsEventHandle* RecordOf(const RtkMessage* m) { return As<MmsEventHandle>(SlotAt(m, 8)); }

// Installs the completion routine and returns the record.
EngineRequest* Prepare(MmsEventHandle* record) {
  // Has to run before the record is given to the engine, or the completion would not find its way
  // back here. The record is not copied: the completion reads its type and message id, so it must
  // live until then.
  record->callback = reinterpret_cast<void*>(mmsctr8_50MMIEventHandler);
  return reinterpret_cast<EngineRequest*>(record);
}

// A big-endian UCS-2 name of `bytes` bytes as host units, ended by 0.
void NameOf(const uint8_t* be, size_t bytes, uint16_t* out, size_t units) {
  // Stops at the end mark, at the last complete pair of bytes or one unit before the buffer is
  // full, so there is room for the final 0. The bytes 00 41 give 0x0041, and a single odd byte at
  // the end is ignored. The buffer must hold at least one unit.
  size_t n = 0;
  for (; n + 1 < units && 2 * n + 1 < bytes; ++n) {
    out[n] = static_cast<uint16_t>(be[2 * n] << 8 | be[2 * n + 1]);
    if (out[n] == 0) break;
  }
  out[n] = 0;
}

// Carries out one MMI request. The outcome is confirmed at once for calls that are finished on
// return; for the asynchronous ones the status is only kept and the event handler confirms later.
// It returns null, as its rows leave the process in its state.
const RtkTransition* Request(RtkReceived* r) {
  const RtkMessage* m = r->message;
  const RtkMessageId op = m->op;
  // The confirmation of a request has the next higher id. A new request that is confirmed through
  // this value must have its ids numbered in the same way.
  const auto cnf = static_cast<RtkMessageId>(op + 1);
  // The low bits of the code name the sender: process 44 is reported as 0xE801012C. The request
  // ends before the semaphore is given, since a process other than the MMI is not the one waiting
  // for it.
  if (RtkPidOf(m->tx) != PID_MMI) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kForeignRequest | RtkPidOf(m->tx));
    return nullptr;
  }
  // Read for each request, whether it uses them or not; the slots a short message lacks are 0.
  // Each case decides whether a slot is a value or a pointer.
  const uint64_t s1 = SlotAt(m, 8);
  const uint64_t s2 = SlotAt(m, 16);
  const uint64_t s3 = SlotAt(m, 24);
  MmsEventHandle* record = nullptr;
  // Fetches the record and tells whether there is one. It must be called before the record or the
  // message id below is used, and a request without its record is traced and otherwise skipped.
  const auto needRecord = [&] {
    record = RecordOf(m);
    if (record == nullptr) upv2_1SpvTrace(kMmsTrace, "%s without its record", RtkGetMessageName(op));
    return record != nullptr;
  };
  const auto messageId = [&] { return static_cast<int32_t>(record->v_MessageId); };
  // A refused transaction request is confirmed at once with its status.
  const auto transaction = [&](uint32_t status) {
    if (Keep(status) != 0) SendCompletion(cnf, 0, 0, 0, record, static_cast<int32_t>(status));
  };
  uint32_t status = 0;
  switch (op) {
    case MAPI_MMSCTR_EDIT_SAVE_REQ:
      // Only starts the save by an event to the engine; the confirmation comes when the file
      // operation ends.
      DVT_TracePostMessage(ETSN_SaveMsg, 0, 0, nullptr, __LINE__, __FILE__);
      break;
    case MAPI_MMSCTR_EV_CREATE_DOC_REQ:
      if (!needRecord()) break;
      // The object manager must be ready before the document is created. The flag set next makes
      // ETSN_End close it again.
      OM_Initialise();
      Is_OmInitialize = 1;
      SendStatus(cnf, Keep(EV_CreateDocument(Prepare(record), record->param[3], record->v_MessageId)));
      break;
    case MAPI_MMSCTR_EV_READ_EXTRACTABLE_ITEM_REQ:
      SendStatus(cnf, Keep(EV_ReadExtractableItem(As<const ExtractableObjectInfo>(s1), As<PPObjectData*>(s2))));
      break;
    case MAPI_MMSCTR_EV_GET_EXTRACTABLE_LIST_REQ:
      SendStatus(cnf, Keep(EV_GetExtractableList(static_cast<uint32_t>(s1), As<ExtractableMessageList>(s2))));
      break;
    case MAPI_MMSCTR_EV_PLAY_MESSAGE_REQ:
      if (!needRecord()) break;
      status = Keep(EV_PlayMessage(Prepare(record), static_cast<int32_t>(record->param[0])));
      // A refused play has no completion of its own, so it is reported as if the engine had ended
      // it with an error. The MMI then receives the usual play confirmation with the status in it.
      if (status != 0) mmsctr8_50MMIEventHandler(ETSN_OpError, 0, status, Prepare(record));
      break;
    case MAPI_MMSCTR_EV_OPEN_DOC_REQ:
      if (!needRecord()) break;
      OM_Initialise();
      Is_OmInitialize = 1;
      // The status is only kept; the open confirmation is sent by the event handler.
      Keep(EV_OpenDocument(Prepare(record), static_cast<int32_t>(record->param[0]), record->param[1]));
      break;
    case MAPI_MMSCTR_EV_INITIALISE_REQ: SendStatus(cnf, Keep(EV_Initialize())); break;
    case MAPI_MMSCTR_EV_UNINITIALISE_REQ: SendStatus(cnf, Keep(EV_Uninitialize())); break;
    case MAPI_MMSCTR_EV_SWITCH_TEXT_AND_IMAGE_REGION_REQ: SendStatus(cnf, Keep(EV_SwitchTextAndImageRegions())); break;
    case MAPI_MMSCTR_EV_GET_CURRENT_SLIDE_INFO_REQ:
      SendStatus(cnf, Keep(EV_GetCurrentSlideInfo(As<CurrentSlideInfo>(s1), As<uint32_t>(s2))));
      break;
    case MAPI_MMSCTR_EV_INSERT_OBJECT_BY_NAME_REQ: {
      const auto* q = reinterpret_cast<const MmsCtrInsertObjectReq*>(m);
      // Tested before the fields are read in place, since a shorter message does not hold the
      // whole name.
      if (m->length < sizeof(MmsCtrInsertObjectReq)) break;
      // One unit for each two bytes of the name and one more for the end mark: a field of 64 bytes
      // would need 33.
      uint16_t name[sizeof q->name / 2 + 1];
      NameOf(q->name, sizeof q->name, name, sizeof name / sizeof name[0]);
      SendStatus(cnf, Keep(EV_InsertObjectByName(q->directory, name)));
      break;
    }
    case MAPI_MMSCTR_MM_RETRIEVE_MESSAGE_HEADER_REQ:
      SendStatus(cnf, Keep(MM_RetrieveMessageHeader(static_cast<int32_t>(s1), As<MessageHeader*>(s2))));
      break;
    case MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_REQ:
      if (!needRecord()) break;
      Keep(MM_CreateMessageEntryAsync(Prepare(record), As<MessageHeader>(s2)));
      break;
    case MAPI_MMSCTR_MM_MODIFY_MESSAGE_PARAMS_REQ:
    case MAPI_MMSCTR_MM_DELETE_MESSAGE_REQ:
    case MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_REQ:
      // These three requests are left out of the common release at the end, so without a record
      // the semaphore has to be given here or the MMI would wait on.
      if (!needRecord()) {
        GiveSync();
        break;
      }
      if (op == MAPI_MMSCTR_MM_MODIFY_MESSAGE_PARAMS_REQ) {
        status = MM_ModifyMessageParamsAsync(Prepare(record), messageId(), As<MessageHeader>(s2));
      } else if (op == MAPI_MMSCTR_MM_DELETE_MESSAGE_REQ) {
        status = MM_DeleteMessageAsync(Prepare(record), messageId());
      } else {
        status = MM_CommitUpdateHeaderAsync(Prepare(record), messageId());
      }
      // A refused call has no completion: the waiting MMI goes on now.
      if (Keep(status) != 0) GiveSync();
      break;
    case MAPI_MMSCTR_MM_LIST_MESSAGES_BY_PARAM_REQ:
      SendStatus(cnf, Keep(MM_ListMessagesByParam(As<MessageHeaderList*>(s1), static_cast<uint32_t>(s2))));
      break;
    case MAPI_MMSCTR_MM_BEGIN_UPDATE_HEADER_REQ:
      SendStatus(cnf, Keep(MM_BeginUpdateHeader(static_cast<int32_t>(s1))), kShortCnfBytes);
      break;
    case MAPI_MMSCTR_MM_UTIL_GET_HEADER_FIELD_REQ:
    case MAPI_MMSCTR_MM_UTIL_SET_HEADER_FIELD_REQ: {
      // The fields are fetched one by one with a length test each, so a request cut short gives
      // zeros for the missing ones and needs no test of the whole size.
      const uint32_t type = WordAt(m, offsetof(MmsCtrHeaderFieldReq, fieldType));
      const auto id = static_cast<int32_t>(WordAt(m, offsetof(MmsCtrHeaderFieldReq, messageId)));
      const uint64_t folder = SlotAt(m, offsetof(MmsCtrHeaderFieldReq, folder));
      const uint64_t cls = SlotAt(m, offsetof(MmsCtrHeaderFieldReq, messageClass));
      const uint64_t text = SlotAt(m, offsetof(MmsCtrHeaderFieldReq, text));
      const uint64_t arg = SlotAt(m, offsetof(MmsCtrHeaderFieldReq, argument));
      status = op == MAPI_MMSCTR_MM_UTIL_GET_HEADER_FIELD_REQ ? mmsctr_GetHeaderField(type, id, folder, cls, text, arg)
                                                              : mmsctr_SetHeaderField(type, id, folder, cls, text, arg);
      SendStatus(cnf, Keep(status), kShortCnfBytes);
      break;
    }
    case MAPI_MMSCTR_TM_GET_MESSAGE_REQ:
      // The transaction calls run over the network. Acceptance is silent here, and the result
      // arrives through the event handler.
      if (needRecord()) transaction(TM_GetMessageAsync(Prepare(record), messageId()));
      break;
    case MAPI_MMSCTR_TM_SEND_MESSAGE_REQ:
      if (needRecord()) transaction(TM_SendMessageAsync(Prepare(record), messageId()));
      break;
    case MAPI_MMSCTR_TM_FORWARD_MESSAGE_REQ:
      if (needRecord()) transaction(TM_ForwardMessageAsync(Prepare(record), messageId()));
      break;
    case MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_REQ:
      if (needRecord()) transaction(TM_ProcessAckForMessage(Prepare(record), messageId()));
      break;
    case MAPI_MMSCTR_TM_GET_MESSAGE_CANCEL_REQ:
      // The cancel requests carry the message id itself in the first slot, not a record, and are
      // confirmed at once with the status of the cancel call.
      SendStatus(cnf, Keep(TM_GetMessageCancel(static_cast<int32_t>(s1))));
      break;
    case MAPI_MMSCTR_TM_SEND_MESSAGE_CANCEL_REQ:
      SendStatus(cnf, Keep(TM_SendMessageCancel(static_cast<int32_t>(s1))));
      break;
    case MAPI_MMSCTR_OM_LIST_OBJECTS_BY_PARAM_REQ:
      SendStatus(cnf, Keep(OM_ListObjectsByParam(As<void>(s1), static_cast<uint32_t>(s2))));
      break;
    case MAPI_MMSCTR_OM_STORE_OBJECT_REQ:
      // The record takes the first slot, so the objects are in the second and third.
      if (needRecord()) Keep(OM_StoreObjectAsync(Prepare(record), As<void>(s2), As<void>(s3), nullptr));
      break;
    case MAPI_MMSCTR_OM_DELETE_OBJECT_REQ:
      if (needRecord()) Keep(OM_DeleteObjectAsync(Prepare(record), static_cast<int32_t>(s2)));
      break;
    case MAPI_MMSCTR_PP_OPEN_MESSAGE_REQ:
      if (needRecord()) Keep(PP_OpenMessageAsync(Prepare(record), messageId()));
      break;
    case MAPI_MMSCTR_PP_LIST_MESSAGE_OBJECTS_REQ:
      // The first slot is the session number, of which 16 bits are used in all the calls on an
      // open message.
      SendStatus(cnf, Keep(PP_ListMessageObjects(static_cast<uint16_t>(s1), As<PPMimeObjectArray*>(s2))));
      break;
    case MAPI_MMSCTR_PP_GET_OBJECT_BY_ID_REQ:
      SendStatus(cnf, Keep(PP_GetObjectByID(static_cast<uint16_t>(s1), static_cast<uint32_t>(s2), As<PPObjectData*>(s3))));
      break;
    case MAPI_MMSCTR_PP_GET_OBJECT_ATTRIBUTES_REQ:
      SendStatus(cnf, Keep(PP_GetObjectAttributes(static_cast<uint16_t>(s1), static_cast<uint32_t>(s2),
                                                  As<PPObjectAttributes*>(s3))));
      break;
    case MAPI_MMSCTR_PP_GET_MESSAGE_DRM_STATUS_REQ:
      SendStatus(cnf, Keep(PP_GetMessageDrmStatus(static_cast<uint16_t>(s1), As<uint32_t>(s2))));
      break;
    case MAPI_MMSCTR_PP_CLOSE_MESSAGE_SESSION_REQ:
      SendStatus(cnf, Keep(PP_CloseMessageSession(static_cast<uint16_t>(s1))));
      break;
    default:
      // Sending, getting a message and the templates: traced only.
      upv2_1SpvTrace(kMmsTrace, "%s", RtkGetMessageName(op));
      break;
  }
  // Gives the semaphore for the synchronous requests that are finished by now, including those
  // that left their case early. The three excluded ones were released above on refusal or will be
  // by their completion; giving it here as well would let the MMI go on too early.
  if (MmsCtrIsSyncRequest(op) && op != MAPI_MMSCTR_MM_MODIFY_MESSAGE_PARAMS_REQ && op != MAPI_MMSCTR_MM_DELETE_MESSAGE_REQ &&
      op != MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_REQ)
    GiveSync();
  return nullptr;
}

// Brings an event posted to this process into the engine, in the engine's own task. The mark event
// is not passed on: it serves the MMI to wait until the events posted before it have been dealt
// with.
const RtkTransition* DalPostMsg(RtkReceived* r) {
  const auto* m = reinterpret_cast<const MmsCtrDalPostMsg*>(r->message);
  if (m->header.length < sizeof(MmsCtrDalPostMsg)) return nullptr;
  if (m->event == kMmsCtrPostedEventsMark) {
    // The wake-ups of the events posted before this mark were queued before
    // it was taken; sent round once more, it comes back after all of them.
    if (m->param1 != 0) {
      // Param1 counts the rounds: 0 on the first arrival and 1 on the second, when the waiting
      // side may go on.
      GiveSync();
      return nullptr;
    }
    auto* again = static_cast<MmsCtrDalPostMsg*>(RtkGetMemory(sizeof(MmsCtrDalPostMsg)));
    // The received message is not sent on itself; a fresh copy goes round with param1 set.
    std::memcpy(again, m, sizeof *again);
    again->param1 = 1;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMS), MAPI_MMSCTR_DAL_POST_MSG, again);
    return nullptr;
  }
  // Cleared before the engine sees the exit, so the play no longer counts as confirmed while the
  // exit is being handled.
  if (m->event == ETSN_Exit) gv_MmsPlayMessageConfirmed = 0;
  DVT_TracePostMessage(m->event, m->param1, static_cast<DalValue>(m->param2), As<void>(m->param3), __LINE__, __FILE__);
  return nullptr;
}

// MAPI_MMSCTR_OM_FREE_OBJECT_REQ: the MMI's free function on its object,
// in the task that owns the engine.
const RtkTransition* FreeFunc(RtkReceived* r) {
  // Freeing has to happen here because the object belongs to the engine's task. The first slot
  // holds the function and the second the object.
  const RtkMessage* m = r->message;
  // The slot is called as a function, so only a message from the MMI, whose pointers are valid in
  // this address space, is accepted.
  if (RtkPidOf(m->tx) != PID_MMI) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kForeignRequest | RtkPidOf(m->tx));
    return nullptr;
  }
  const auto release = reinterpret_cast<MmsRelease>(static_cast<uintptr_t>(SlotAt(m, 8)));
  if (release != nullptr) release(As<void>(SlotAt(m, 16)));
  return nullptr;
}

// The result is the state to enter, which the row in a_mmsctr_Init takes from the handler. The
// start routine is given both tables to choose from: idle and init.
const RtkTransition* DalInit(RtkReceived*) { return mmsdal1_10InitDalApplication(a_mmsctr_Idle, a_mmsctr_Init); }

const RtkTransition* DeleteAll(RtkReceived*) {
  mmsdal1_18DeleteAllMmsMsgbox();
  return nullptr;
}

const RtkTransition* Dump(RtkReceived*) {
  mmsdal1_24DumpMmFile();
  return nullptr;
}

// Stops the engine only when it was started, which the idle state shows. In a_mmsctr_Init there is
// nothing to stop, but the confirmation is sent all the same, so the MMI can ask in either state.
const RtkTransition* Terminate(RtkReceived*) {
  const RtkTransition* state = nullptr;
  if (Rtk05_9GetActiveProcessState(PID_MMS, &state) == RtkOk && state == a_mmsctr_Idle) {
    DAL_ApplicationUnInitialise();
    mmsdal1_EngineStopped();
  }
  SendEmpty(MAPI_MMSCTR_TERMINATE_CNF, kTerminateCnfBytes);
  return nullptr;
}

}  // namespace

// Takes what the current state has no row for and only traces it. No confirmation and no semaphore
// follow, so a request sent before the engine is started stays unanswered.
const RtkTransition* mmsctr_SemWarningError(RtkReceived* r) {
  const RtkTransition* state = nullptr;
  Rtk05_9GetActiveProcessState(PID_MMS, &state);
  const char* name = state == a_mmsctr_Init ? "a_mmsctr_Init" : state == a_mmsctr_Idle ? "a_mmsctr_Idle" : "another";
  // The message is read only if one was received; for other kinds the id is traced as 0.
  upv2_1SpvTrace(kMmsTrace, "Call in %s Line:%d, PROCESS_MMS state=> %s (0x%x)", __FILE__, __LINE__, name,
                 r->kind == kRtkReceivedMessage ? static_cast<unsigned>(r->message->op) : 0u);
  return nullptr;
}

// The application data and the timer table are set up before the process instance exists, so no
// message or timer expiry can meet them unprepared.
void mmsctr0_0Init() {
  mmsdal1_2InitAppilcation();
  mmsdal1_0InitPrivateTimer();
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_MMS, &instance);
}

// A row for an MMI request: handled by Request, with no change of state.
#define MMSCTR_REQUEST(id) RtkRow(id, Request, nullptr)

// The state before the engine runs. Starting is the only way on to a_mmsctr_Idle; a terminate is
// confirmed and leaves the process here.
const RtkTransition a_mmsctr_Init[] = {
    RtkRow(MAPI_MMSCTR_DAL_INIT_REQ, DalInit, kRtkFromHandler),
    RtkRow(MMSDAL_DELETE_ALL_MSGBOX_REQ, DeleteAll, nullptr),
    RtkRow(MMSDAL_DUMP_MM_FILE_REQ, Dump, nullptr),
    RtkRow(MAPI_MMSCTR_TERMINATE_REQ, Terminate, nullptr),
    RtkDefaultRow(mmsctr_SemWarningError, nullptr),
};

// The state while the engine runs. A request needs a row here as well as a case in Request,
// otherwise it ends in mmsctr_SemWarningError. Terminate is the row that leaves the state, back to
// a_mmsctr_Init. The eight private timers share one handler, and the transaction timer is entered
// with the low 16 bits of its id, which is the width a row matches.
const RtkTransition a_mmsctr_Idle[] = {
    MMSCTR_REQUEST(MAPI_MMSCTR_EDIT_SEND_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EDIT_SAVE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_GET_TEMPLATES_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_SET_TEMPLATES_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_ADD_TEMPLATES_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_DELETE_TEMPLATES_REQ),
    RtkRow(MAPI_MMSCTR_TERMINATE_REQ, Terminate, a_mmsctr_Init),
    MMSCTR_REQUEST(MAPI_MMSCTR_GET_MESSAGE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EV_CREATE_DOC_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EV_READ_EXTRACTABLE_ITEM_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EV_GET_EXTRACTABLE_LIST_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EV_PLAY_MESSAGE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EV_OPEN_DOC_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EV_INITIALISE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EV_UNINITIALISE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EV_SWITCH_TEXT_AND_IMAGE_REGION_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EV_GET_CURRENT_SLIDE_INFO_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_EV_INSERT_OBJECT_BY_NAME_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_MM_RETRIEVE_MESSAGE_HEADER_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_MM_MODIFY_MESSAGE_PARAMS_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_MM_LIST_MESSAGES_BY_PARAM_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_MM_DELETE_MESSAGE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_MM_BEGIN_UPDATE_HEADER_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_MM_UTIL_GET_HEADER_FIELD_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_MM_UTIL_SET_HEADER_FIELD_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_TM_GET_MESSAGE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_TM_SEND_MESSAGE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_TM_FORWARD_MESSAGE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_TM_GET_MESSAGE_CANCEL_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_TM_SEND_MESSAGE_CANCEL_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_OM_LIST_OBJECTS_BY_PARAM_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_OM_STORE_OBJECT_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_OM_DELETE_OBJECT_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_PP_OPEN_MESSAGE_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_PP_LIST_MESSAGE_OBJECTS_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_PP_GET_OBJECT_BY_ID_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_PP_GET_OBJECT_ATTRIBUTES_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_PP_GET_MESSAGE_DRM_STATUS_REQ),
    MMSCTR_REQUEST(MAPI_MMSCTR_PP_CLOSE_MESSAGE_SESSION_REQ),
    RtkRow(MMSDAL_POST_RTOS_MSG, mmsdal1_3PostRTOSMsg, nullptr),
    RtkRow(MAPI_MMSCTR_DAL_POST_MSG, DalPostMsg, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER1, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER2, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER3, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER4, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER5, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER6, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER7, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER8, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(static_cast<RtkMessageId>(MMS_TRANSACTION_TIMER & 0xFFFF), mmsdal0_TransactionTimeout, nullptr),
    RtkRow(MMSDAL_DELETE_ALL_MSGBOX_REQ, DeleteAll, nullptr),
    RtkRow(MMSDAL_DUMP_MM_FILE_REQ, Dump, nullptr),
    RtkRow(MAPI_MMSCTR_OM_FREE_OBJECT_REQ, FreeFunc, nullptr),
    RtkRow(MAPI_MMSCTR_SIP_RECV_REQ, mmsctr9_0SipRecvMessage, nullptr),
    RtkRow(MMSCTR_DEBUG_STORE_REQ, mmsctr_DebugStore, nullptr),
    RtkDefaultRow(mmsctr_SemWarningError, nullptr),
};
