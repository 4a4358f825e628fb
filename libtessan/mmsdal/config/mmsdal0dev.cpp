/*
 * Answers the engine's questions about the user's MMS settings and follows each received message
 * through retrieval and acknowledgement. Settings are read afresh from the RAM image of the
 * settings blocks on each call, and server texts come from the current MMS profile. The reception
 * calls share the receiving state that the mms3 functions keep per message id:
 * DeviceCheckMmsRetrievalCondition sets the first state, the begin and end calls move it on, and
 * DeviceEndRetrieval and DeviceEndAck bring it back to MMS_IDLE. Each step also sends the MMI an
 * indication, whose memory is freed here only when sending fails. mmsdal0_InstallConfigOps puts
 * the calls the engine uses into its device table.
 */
#include "libtessan/mmsdal/config/mmsdal0dev.h"

#include <cstring>

#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"

// Written on each retrieval decision before the answer is acted on, so it also names a message
// that was deferred or rejected.
std::atomic<uint32_t> v_LastRetrieveMsgID{0};

namespace {

constexpr uint8_t kTraceId = PID_MMS;

// Bytes of the send settings (0x0F5A), the receive settings (0x0F5B) and
// the server profile (0x0F5C).
constexpr int kHideSenderAt = 2;
constexpr int kDeliveryReportAt = 3;
constexpr int kReadReplyAt = 4;
constexpr int kStoreSentAt = 5;
constexpr int kPriorityAt = 6;
constexpr int kRetrievalModeAt = 0;
constexpr int kRejectAnonymousAt = 1;
constexpr int kRejectAdvertsAt = 2;
constexpr int kReportsAllowedAt = 3;
constexpr int kServerProfileAt = 0;
constexpr int kMncAt = 2;

// While mms3_79CheckReadReplyMessage returns this value, neither a delivery report nor a read
// reply is requested, whatever the send settings say.
constexpr uint8_t kReadReplyMessage = 6;
constexpr uint8_t kClassAdvertisement = 129;
constexpr uint8_t kClassInformational = 130;

// Defence codes, one for each place and kind of failure, so that a report tells which step met the
// unexpected state. The codes ending in Other are for state values that the step's switch does not
// list.
constexpr uint32_t kDefStateImmediate = 0xE8002E00;
constexpr uint32_t kDefStateDeferred = 0xE8002E01;
constexpr uint32_t kDefReject = 0xE8002E02;
constexpr uint32_t kDefBeginRetrievalState = 0xE8004100;
constexpr uint32_t kDefBeginRetrievalOther = 0xE8004101;
constexpr uint32_t kDefBeginAckState = 0xE8003F00;
constexpr uint32_t kDefBeginAckOther = 0xE8003F01;
constexpr uint32_t kDefEndAckState = 0xE8004000;
constexpr uint32_t kDefEndAckOther = 0xE8004001;
constexpr uint32_t kDefEndAckFailed = 0xE8004002;
constexpr uint32_t kDefEndAckOtherFailed = 0xE8004003;

// A block without a RAM image reads as 0, so each caller gets its meaning of 0: retrieval mode 0
// defers and priority 0 is low. The offset is not checked against the block's length; the caller
// must keep it inside.
uint8_t Setting(BlockName block, int at) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return b != nullptr ? b[at] : 0;
}
uint8_t SendSetting(int at) { return Setting(eep::block::HEE_MMS_SEND_SETTING, at); }
uint8_t ReceiveSetting(int at) { return Setting(eep::block::HEE_MMS_RECEIVE_SETTING, at); }

// Reported without blocking, so the caller carries on after it and must still leave the message in
// a usable state.
void Defence(uint32_t code) { din3_0GeneralDefense(DIN3_NO_BLOCKING, code); }

// Only traces and reports. The receiving state is not touched here; each caller decides whether to
// leave it, reset it or force it on.
void IllegalState(uint32_t state, uint32_t code) {
  tra1_3trace(kTraceId, "Illegal MMS state=%d", static_cast<int>(state));
  Defence(code);
}

// Clears the body but not the RtkMessage header, which RtkGetMemory's block already carries. For
// MmsDalNotifyInd that is 24 - 8 = 16 bytes, so a field the caller leaves alone, such as the spare
// word, goes out as 0. Returns null without memory, which SendToMmi accepts.
template <typename T>
T* NewIndication() {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (m != nullptr) std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  return m;
}

// Takes over the message: once sent it belongs to the receiver, and when the send fails it is
// released here. A null message, from a failed allocation, is dropped without a report, so the
// callers need no check of their own before this call.
void SendToMmi(RtkMessageId id, void* m) {
  if (m == nullptr) return;
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMI), id, m) != RtkOk) RtkReleaseMemory(m);
}

void SendId(RtkMessageId id, uint32_t messageId) {
  auto* m = NewIndication<MmsDalIdInd>();
  if (m != nullptr) m->messageId = messageId;
  SendToMmi(id, m);
}

void SendStatus(RtkMessageId id, uint32_t messageId, uint32_t status) {
  auto* m = NewIndication<MmsDalStatusInd>();
  if (m != nullptr) {
    m->messageId = messageId;
    m->status = status;
  }
  SendToMmi(id, m);
}

// Status is 0 for a notification that is to be retrieved at once; for a deferred one it is the
// result of the response to the server, passed on by DeviceEndAck.
void SendNotify(uint32_t messageId, uint32_t size, uint32_t messageClass, uint32_t status) {
  auto* m = NewIndication<MmsDalNotifyInd>();
  if (m != nullptr) {
    m->messageId = messageId;
    m->size = size;
    m->messageClass = messageClass;
    m->status = status;
  }
  SendToMmi(MAPI_MMSDAL_NOTIFY_IND, m);
}

void SendInformation(uint32_t messageId, uint32_t type, uint32_t value) {
  auto* m = NewIndication<MmsCtrInformationInd>();
  if (m != nullptr) {
    m->messageId = messageId;
    m->type = type;
    m->value = value;
  }
  SendToMmi(MAPI_MMSCTR_GENERAL_INFORMATION_IND, m);
}

// The engine counts message ids unsigned and the mms3 functions take them signed; the bits stay
// the same.
int32_t Id(uint32_t messageId) { return static_cast<int32_t>(messageId); }

// Stored statuses that keep a notification for at once, or for later.
bool StoredForNow(uint32_t c) { return c == 1 || c == 4 || c == 5 || c == 6; }
// Statuses outside both groups, such as 3 or 8, are traced as illegal by
// DeviceCheckMmsRetrievalCondition.
bool StoredForLater(uint32_t c) { return c == 2 || c == 7; }

// Sets the receiving state and keeps the notification's information; a
// failure is reported and the call goes on.
void Keep(uint32_t messageId, uint32_t state, uint32_t size, uint8_t messageClass) {
  const MmsNotifyInfo info{messageId, size, messageClass, 0};
  // Both calls are made before either result is tested, so a failure to set the state does not
  // keep the information from being saved. DeviceEndAck needs that information to announce a
  // deferred message.
  const bool set = mms3_98SetReceivingMmsStatus(Id(messageId), state) != 0;
  const bool saved = mms3_99SaveNotifyInfo(Id(messageId), &info) != 0;
  if (!set || !saved) Defence(state == MMS_NOTI_IND_RECEIVED_IMMEDIATE ? kDefStateImmediate : kDefStateDeferred);
}

// The settings' answer to a notification.
int SettingsAnswer(uint8_t messageClass, const uint16_t* from) {
  // The rejections come before the retrieval mode: with mode 1 a message without a sender is still
  // rejected when the anonymous setting is 1. A null sender is what counts as anonymous here.
  if (from == nullptr && ReceiveSetting(kRejectAnonymousAt) == 1) return kMmsRetrieveReject;
  if ((messageClass == kClassAdvertisement || messageClass == kClassInformational) &&
      ReceiveSetting(kRejectAdvertsAt) == 1)
    return kMmsRetrieveReject;
  // Mode 0 defers and 2 rejects; 1 and unknown values retrieve now.
  switch (ReceiveSetting(kRetrievalModeAt)) {
    case 0: return kMmsRetrieveDeferred;
    case 2: return kMmsRetrieveReject;
    default: return kMmsRetrieveNow;
  }
}

// A text item of the current MMS profile.
const char* ProfileItem(uint8_t item) {
  // The global receives the index exactly as stored, while only the local copy falls back to 0
  // when it lies past the last MMS profile. The MMS profiles follow the others from
  // kWapMmsProfileFirst on, so that constant is added to get the profile number for the read.
  uint8_t index = Setting(eep::block::HEE_MMS_CURRENT_SERVER, kServerProfileAt);
  gs_MMSServerProfile_Index = index;
  if (index >= eep::kWapProfileCount - eep::kWapMmsProfileFirst) index = 0;
  return wap1_0ReadEeprom(item, static_cast<uint8_t>(eep::kWapMmsProfileFirst + index));
}

// A text of the current MMS profile as the engine's UCS-2 text.
int ProfileText(uint8_t item, MSafeString* out) {
  // Returns 0 on success and 1 for a null result pointer or a failed conversion. The result is
  // emptied before the conversion, so after a failure it holds no stale text pointer. A missing
  // profile item becomes an empty text and still succeeds.
  if (out == nullptr) return 1;
  *out = MSafeString{nullptr, 0, nullptr};
  const char* text = ProfileItem(item);
  // The scan stops at 80 characters, so a stored text without an end mark cannot lead it further.
  const uint32_t n = text != nullptr ? static_cast<uint32_t>(strnlen(text, kMmsServerTextChars)) : 0;
  uint16_t* wide = MMS_Convert8BitStringToUcs2(text != nullptr ? text : "", n, nullptr);
  if (wide == nullptr) return 1;
  out->text = wide;
  // The length is in bytes and includes the 16-bit end mark: 10 characters give 22, an empty text
  // 2 and the longest 162.
  out->length = static_cast<uint16_t>(2 * n + 2);
  return 0;
}

}  // namespace

// Asks for a report only when the setting is exactly 1 and the message being sent is not marked as
// a read reply by the MMS module; DeviceConfigMmsReadReply follows the same rule.
int DeviceConfigMmsDeliverReport() {
  return SendSetting(kDeliveryReportAt) == 1 && mms3_79CheckReadReplyMessage() != kReadReplyMessage ? 1 : 0;
}
int DeviceConfigMmsReadReply() {
  return SendSetting(kReadReplyAt) == 1 && mms3_79CheckReadReplyMessage() != kReadReplyMessage ? 1 : 0;
}
int DeviceConfigMmsHideOrigin() { return SendSetting(kHideSenderAt) == 1 ? kMmsSenderHide : kMmsSenderShow; }
int DeviceConfigMessageStoreSent() { return SendSetting(kStoreSentAt) == 1 ? 1 : 0; }
int DeviceConfigMmsPayForReply() { return 1; }
// Maps the stored 0, 1, 2 to the header values 128, 129, 130; a stored value above 2 counts as
// normal.
uint8_t DeviceConfigMmsPriority() {
  switch (SendSetting(kPriorityAt)) {
    case 0: return kMmsPriorityLow;
    case 2: return kMmsPriorityHigh;
    default: return kMmsPriorityNormal;
  }
}
int DeviceConfigMmsReportsAllowed() { return ReceiveSetting(kReportsAllowedAt) == 1 ? 1 : 0; }
// Tells the retrieval mode alone: the reject settings, which SettingsAnswer tests first, do not
// count here.
int DeviceConfigMmsDeferredDownload() { return ReceiveSetting(kRetrievalModeAt) == 0 ? 1 : 0; }
uint32_t DeviceMaxReceivedMMSMessageSize() { return kMmsMaxReceivedSize; }
int DeviceGetMaxFilenameLength() { return kMmsMaxFilenameLength; }

// Either pointer may be null when the caller wants only one code. The country code is a constant,
// while the network code is a single byte of the IMSI settings block.
void DeviceGetMccAndMnc(uint32_t* mcc, uint32_t* mnc) {
  if (mcc != nullptr) *mcc = kMmsMcc;
  if (mnc != nullptr) *mnc = Setting(eep::block::HEE_SETTINGS_IMSI, kMncAt);
}

int MMS_DeviceConfigDefaultServer(MSafeString* server) { return ProfileText(TPW_HOMEPAGE_URL, server); }
const char* mmsdal0_ServerUrl() { return ProfileItem(TPW_HOMEPAGE_URL); }
int MMS_DeviceConfigDefaultProxyServer(MSafeString* proxy) { return ProfileText(TPW_APN, proxy); }

// A message the MMI already has in store is decided by its stored status, ahead of the settings;
// only an unknown one follows the settings. Every path but rejection saves the notification
// through Keep, so the later steps find a state and its size and class.
int DeviceCheckMmsRetrievalCondition(uint32_t messageId, uint32_t size, uint8_t messageClass, const uint16_t* from) {
  const int answer = SettingsAnswer(messageClass, from);
  v_LastRetrieveMsgID = messageId;
  const uint32_t c = mms3_109GetMmsMessageStatus(Id(messageId));
  // No notification goes to the MMI from this branch, since the message is already stored. With
  // stored status 4, for example, it is retrieved now even if the settings would reject it.
  if (c != 0) {
    if (StoredForNow(c)) {
      Keep(messageId, MMS_NOTI_IND_RECEIVED_IMMEDIATE, size, messageClass);
      return kMmsRetrieveNow;
    }
    Keep(messageId, MMS_NOTI_IND_RECEIVED_DEFERRED, size, messageClass);
    if (StoredForLater(c)) return kMmsRetrieveDeferred;
    tra1_3trace(kTraceId, "Illegal Message Status=%d", static_cast<int>(c));
    return answer;
  }
  switch (answer) {
    case kMmsRetrieveNow:
      Keep(messageId, MMS_NOTI_IND_RECEIVED_IMMEDIATE, size, messageClass);
      // Only immediate retrieval is announced here. A deferred message is announced by
      // DeviceEndAck, once the response to its notification has ended.
      SendNotify(messageId, size, messageClass, 0);
      return kMmsRetrieveNow;
    case kMmsRetrieveDeferred:
      Keep(messageId, MMS_NOTI_IND_RECEIVED_DEFERRED, size, messageClass);
      return kMmsRetrieveDeferred;
    // A rejected message gets no receiving state and no saved information, and the MMI is not
    // told.
    default:
      tra1_3trace(kTraceId, "Do nothing with MMS_MESSAGE_RECEPTION_REJECT");
      Defence(kDefReject);
      return kMmsRetrieveReject;
  }
}

// Moves the state on as the transfer starts: an idle message is one fetched later, on its own,
// while one with an immediate notification is the automatic retrieval. The two are kept apart
// because DeviceBeginAck and DeviceEndRetrieval treat them differently.
void DeviceBeginRetrieval(uint32_t messageId) {
  const uint32_t state = mms3_100GetReceivingMmsStatus(Id(messageId));
  switch (state) {
    case MMS_IDLE:
      mms3_98SetReceivingMmsStatus(Id(messageId), MMS_RETRIEVING_DEFERRED);
      break;
    case MMS_NOTI_IND_RECEIVED_IMMEDIATE:
      mms3_98SetReceivingMmsStatus(Id(messageId), MMS_RETRIEVING_IMMEDIATE);
      break;
    // These states are unexpected at a start and are reported, but the message is moved to
    // MMS_ACK_IND so that DeviceEndAck can still end it.
    case MMS_NOTI_IND_RECEIVED_DEFERRED:
    case MMS_RETRIEVING_IMMEDIATE:
    case MMS_RETRIEVING_DEFERRED:
    case MMS_NOTI_RESP_IND_IMMEDIATE:
    case MMS_NOTI_RESP_IND_DEFERRED:
    case MMS_ACK_IND:
      IllegalState(state, kDefBeginRetrievalState);
      mms3_98SetReceivingMmsStatus(Id(messageId), MMS_ACK_IND);
      break;
    // An unlisted state value is reported and left as it is.
    default:
      IllegalState(state, kDefBeginRetrievalOther);
      break;
  }
  // Sent after the illegal states too, so the MMI sees the start of each retrieval.
  SendId(MAPI_MMSDAL_BEGIN_RETRIEVAL_IND, messageId);
}

// Handles failures only. A retrieval that succeeds goes on to its acknowledgement, and
// DeviceEndAck then sends the end indication with its status.
void DeviceEndRetrieval(uint32_t messageId, uint32_t status) {
  if (status == 0) return;
  const uint32_t stored = mms3_109GetMmsMessageStatus(Id(messageId));
  // Read before the reset to MMS_IDLE below, because the test for an automatic retrieval needs the
  // state in which the transfer failed.
  const uint32_t state = mms3_100GetReceivingMmsStatus(Id(messageId));
  mms3_98SetReceivingMmsStatus(Id(messageId), MMS_IDLE);
  SendStatus(MAPI_MMSDAL_END_RETRIEVAL_IND, messageId, status);
  // Only an automatic retrieval of a message not yet stored raises a general information; for the
  // others the end indication with its status is all the MMI gets. Full memory is told apart from
  // other failures by the information type.
  if (stored == 0 && (state == MMS_RETRIEVING_IMMEDIATE || state == MMS_NOTI_IND_RECEIVED_IMMEDIATE)) {
    const uint32_t type =
        mms3_75IsMemoryFull() != 0 ? kMmsInfoAutoRetrievalFailedMemoryFull : kMmsInfoAutoRetrievalFailed;
    SendInformation(messageId, type, status);
  }
}

// Chooses what is being acknowledged from the state. A deferred notification gets its response
// without a retrieval, an immediate retrieval ends in a notification response, and a later
// retrieval ends in an acknowledgement of its own. The storage request is preset for the last two
// and changed back for the first.
void DeviceBeginAck(uint32_t messageId) {
  gv_StorageRequest = SR_HTTPPOSTED;
  const uint32_t state = mms3_100GetReceivingMmsStatus(Id(messageId));
  switch (state) {
    case MMS_NOTI_IND_RECEIVED_DEFERRED:
      mms3_98SetReceivingMmsStatus(Id(messageId), MMS_NOTI_RESP_IND_DEFERRED);
      // This response goes through the token path.
      gv_StorageRequest = SR_INITIAL;
      break;
    case MMS_RETRIEVING_IMMEDIATE:
      mms3_98SetReceivingMmsStatus(Id(messageId), MMS_NOTI_RESP_IND_IMMEDIATE);
      break;
    case MMS_RETRIEVING_DEFERRED:
      mms3_98SetReceivingMmsStatus(Id(messageId), MMS_ACK_IND);
      break;
    // Unlike in DeviceBeginRetrieval, an illegal state is left unchanged here; DeviceEndAck
    // settles it.
    case MMS_NOTI_IND_RECEIVED_IMMEDIATE:
    case MMS_NOTI_RESP_IND_IMMEDIATE:
    case MMS_NOTI_RESP_IND_DEFERRED:
    case MMS_ACK_IND:
      IllegalState(state, kDefBeginAckState);
      break;
    default:
      IllegalState(state, kDefBeginAckOther);
      break;
  }
  SendId(MAPI_MMSDAL_BEGIN_ACK_IND, messageId);
}

// The end of the acknowledgement is told to the MMI first, in whatever state the message is. The
// state then decides whether the whole reception is over and which further indication follows;
// status 0 means success.
void DeviceEndAck(uint32_t messageId, uint32_t status) {
  SendStatus(MAPI_MMSDAL_END_ACK_IND, messageId, status);
  const int32_t id = Id(messageId);
  const uint32_t state = mms3_100GetReceivingMmsStatus(id);
  switch (state) {
    // The response ended before a retrieval began: success moves on to retrieving, failure gives
    // the message up.
    case MMS_NOTI_IND_RECEIVED_IMMEDIATE:
      if (status == 0) {
        mms3_98SetReceivingMmsStatus(id, MMS_RETRIEVING_IMMEDIATE);
      } else {
        mms3_98SetReceivingMmsStatus(id, MMS_IDLE);
        IllegalState(state, kDefEndAckFailed);
      }
      break;
    // No acknowledgement is expected to end in these states. Success is reported and leaves the
    // state alone, while a failure also resets it to idle.
    case MMS_NOTI_IND_RECEIVED_DEFERRED:
    case MMS_RETRIEVING_IMMEDIATE:
    case MMS_RETRIEVING_DEFERRED:
      if (status == 0) {
        IllegalState(state, kDefEndAckState);
      } else {
        mms3_98SetReceivingMmsStatus(id, MMS_IDLE);
        IllegalState(state, kDefEndAckFailed);
      }
      break;
    // With stored status 5 and a failure other than a cancel, for example, the state stays
    // MMS_NOTI_RESP_IND_IMMEDIATE. The MMI event handler looks for exactly this state to tell a
    // failed response from a failed retrieval, and clears it then.
    case MMS_NOTI_RESP_IND_IMMEDIATE:
      // A stored message whose response failed keeps its state.
      if (status == 0 || !StoredForNow(mms3_109GetMmsMessageStatus(id)) || status == ETransactionCancelled)
        mms3_98SetReceivingMmsStatus(id, MMS_IDLE);
      SendStatus(MAPI_MMSDAL_END_RETRIEVAL_IND, messageId, status);
      break;
    case MMS_NOTI_RESP_IND_DEFERRED: {
      // Filled by Keep when the message was deferred. The id is compared as well, because the
      // information found may belong to another message.
      MmsNotifyInfo info{};
      // Nothing saved for this message: its bare id.
      if (mms3_101GetNotifyInfo(id, &info) == 0 || info.messageId != messageId)
        info = MmsNotifyInfo{messageId, 0, 0, 0};
      SendNotify(info.messageId, info.size, info.messageClass, status);
      mms3_98SetReceivingMmsStatus(id, MMS_IDLE);
      break;
    }
    // The message itself has arrived by now. A failure other than a cancel therefore keeps
    // MMS_ACK_IND, by which the MMI event handler sees that only the acknowledgement was lost.
    case MMS_ACK_IND:
      if (status == 0 || status == ETransactionCancelled) mms3_98SetReceivingMmsStatus(id, MMS_IDLE);
      SendStatus(MAPI_MMSDAL_END_RETRIEVAL_IND, messageId, status);
      break;
    // MMS_IDLE is not listed above and so ends up here too.
    default:
      if (status == 0) {
        IllegalState(state, kDefEndAckOther);
      } else {
        mms3_98SetReceivingMmsStatus(id, MMS_IDLE);
        IllegalState(state, kDefEndAckOtherFailed);
      }
      break;
  }
}

void DeviceNotifyMessageChange(uint32_t messageId) { SendId(MAPI_MMSDAL_NOTIFY_MSG_CHANGE_IND, messageId); }

// The indication carries only the report status; the address travels in the shared
// ga_GeneralInformationString. It is cleared first, so a report without an address shows an empty
// one and not that of the report before. The limit passed is 52 units, 51 characters and the end
// mark.
void DeviceNotifyMMSDelivered(uint32_t messageId, const MSafeString* address, uint8_t status) {
  std::memset(ga_GeneralInformationString, 0, sizeof ga_GeneralInformationString);
  if (address != nullptr && address->text != nullptr)
    mms3_14GetAddressExceptType(address->text, ga_GeneralInformationString, kMmsDeliveryAddressChars + 1);
  SendInformation(messageId, kMmsInfoDeliveryReport, status);
}

// Message id 0, as the full store concerns no single message.
void mmsdal0_SendStoreFull() { SendInformation(0, kMmsInfoStoreFull, 0); }

// Sets only the entries listed here and leaves the rest of the table as it was, so the other parts
// can fill in theirs before or after.
void mmsdal0_InstallConfigOps(MmsDeviceOps* ops) {
  ops->DeviceConfigMmsDeliverReport = DeviceConfigMmsDeliverReport;
  ops->DeviceConfigMmsReadReply = DeviceConfigMmsReadReply;
  ops->DeviceConfigMmsHideOrigin = DeviceConfigMmsHideOrigin;
  ops->DeviceConfigMmsPriority = DeviceConfigMmsPriority;
  ops->DeviceConfigMmsReportsAllowed = DeviceConfigMmsReportsAllowed;
  ops->DeviceMaxReceivedMMSMessageSize = DeviceMaxReceivedMMSMessageSize;
  ops->DeviceGetMaxFilenameLength = DeviceGetMaxFilenameLength;
  ops->MMS_DeviceConfigDefaultServer = MMS_DeviceConfigDefaultServer;
  ops->MMS_DeviceConfigDefaultProxyServer = MMS_DeviceConfigDefaultProxyServer;
  ops->DeviceCheckMmsRetrievalCondition = DeviceCheckMmsRetrievalCondition;
  ops->DeviceBeginRetrieval = DeviceBeginRetrieval;
  ops->DeviceEndRetrieval = DeviceEndRetrieval;
  ops->DeviceBeginAck = DeviceBeginAck;
  ops->DeviceEndAck = DeviceEndAck;
  ops->DeviceNotifyMessageChange = DeviceNotifyMessageChange;
  ops->DeviceNotifyMMSDelivered = DeviceNotifyMMSDelivered;
}
