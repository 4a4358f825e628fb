// SPM's sending: a decoded message or a PDU, the SIM access process's
// restriction check for a PDU, the message reference and the transmit
// confirmation.
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/PROT/spv/spvmsg/spm_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/trace/trace.h"

namespace spm {

namespace {

constexpr uint8_t kSrr = 0x20;  // first octet: status report requested
constexpr uint8_t kClassChangedNumbers = 71;
constexpr uint8_t kCauseExtra = 11, kCauseExtraAndNumbers = 12;
constexpr uint8_t kNoExtra[3] = {0, 4, 0};

AppiSmsSendMsgReq* SendReq() { return reinterpret_cast<AppiSmsSendMsgReq*>(S().request); }
AppiSmsSendMsgPduReq* PduReq() { return reinterpret_cast<AppiSmsSendMsgPduReq*>(S().request); }

// Bearer 1 is used only while the link status says so, which its stub
// never does.
uint8_t BearerToUse(uint8_t bearer) { return bearer == 1 ? 0 : bearer; }

void HoldRequest(const RtkMessage* m, size_t size) {
  std::memset(S().request, 0, sizeof S().request);
  for (size_t i = 0; i < size && i < sizeof S().request; ++i) S().request[i] = Byte(m, i);
  S().request_size = size;
}

void SendTransmitReq(const SmsEncodedMessage& message) {
  const size_t n = message.length < kSmsEncodedSize - 1 ? message.length : kSmsEncodedSize - 1;
  uint8_t* b = NewBlock(static_cast<uint16_t>(n + 10));
  if (b == nullptr) return;
  b[8] = S().last_bearer;
  b[9] = static_cast<uint8_t>(n);
  std::memcpy(b + 10, message.bytes, n);
  Direct(PID_SIPRX, CAPI_SMS_TRANSMIT_REQ, b);
}

const RtkTransition* SendingState() {
  return Requester().state == s_spm_START ? s_spm_SENDING : s_spm_SENDING_RECEIVING;
}

uint8_t CheckNumber(const SmsPhoneNumber& n) {
  char text[kSmsNumberTextSize];
  std::memcpy(text, n.text, sizeof text);
  text[sizeof text - 1] = '\0';
  return upv0_62CheckPhoneNumToNetwork(text);
}

uint8_t CheckValidityForSending(const SmsDecodedRecord& rec) {
  if (rec.status != kSmsStatusSent && rec.status != kSmsStatusToSend) return kCauseRange;
  if (CheckNumber(rec.tpdu.address) != 0) return kCauseRange;
  if (CheckNumber(rec.service_centre) != 0) return kCauseBadCentre;
  if (rec.tpdu.msg.dcs[0] > 2 || rec.tpdu.msg.dcs[1] > 4) return kCauseRange;
  return 0;
}

// The service-centre field size of the PDU (its length byte and octets),
// 0 when it does not fit.
size_t ScSize(const SmsEncodedMessage& m) {
  const size_t sca = size_t{m.bytes[0]} + 1;
  return sca <= 12 && sca < m.length ? sca : 0;
}

// The restriction check of the held PDU.
const RtkTransition* CheckRestriction() {
  const SmsEncodedMessage& msg = PduReq()->message;
  const size_t sca = ScSize(msg);
  const uint8_t fo = sca != 0 ? msg.bytes[sca] : 0;
  const uint8_t st = ServiceStatus((fo & kSrr) != 0 ? 3 : 2);
  if (!Available(st) || sca == 0) {
    ReplyPendingError(kSendMessagePdu, kClassSpm, sca == 0 ? kCauseRange : kCauseNoService);
    return GetBack();
  }
  uint8_t* b = NewBlock(sizeof(SpvCheckRestrictionReq));
  if (b == nullptr) {
    ReplyPendingError(kSendMessagePdu, kClassSpm, kCauseNoService);
    return GetBack();
  }
  auto* req = reinterpret_cast<SpvCheckRestrictionReq*>(b);
  req->three = 3;
  req->check_class = PduReq()->check_class;
  spm_DecodeScField(msg.bytes, sca, &req->service_centre);
  const size_t dest_at = sca + 2;
  if (dest_at < msg.length) spm2_10DecodeTPDUAddress(msg.bytes + dest_at, msg.length - dest_at, &req->destination);
  Direct(PID_ACC, SPV_CHECK_RESTRICTION_REQ, b);
  return s_spm_WAIT_APPLICATION;
}

void ReplyWithPdu(RtkMessageId id, uint8_t error_class, uint8_t cause, uint8_t third, const uint8_t* extra) {
  uint8_t* b = NewBlock(sizeof(AppiSmsSendMsgPduErr));
  if (b == nullptr) return;
  b[12] = error_class, b[13] = cause, b[14] = third;
  std::memcpy(b + 15, &PduReq()->message, sizeof(SmsEncodedMessage));
  if (extra != nullptr) {
    std::memcpy(b + 192, extra, kSmsExtraDataSize);
  } else {
    std::memcpy(b + 192, kNoExtra, sizeof kNoExtra);
  }
  Reply(id, b);
}

void ReplySendError(uint8_t error_class, uint8_t cause, uint8_t third, const uint8_t* extra) {
  uint8_t* b = NewBlock(sizeof(AppiSmsSendMsgErr));
  if (b == nullptr) return;
  b[12] = error_class, b[13] = cause, b[16] = third;
  if (extra != nullptr) {
    std::memcpy(b + 276, extra, kSmsExtraDataSize);
  } else {
    std::memcpy(b + 276, kNoExtra, sizeof kNoExtra);
  }
  Reply(APPI_SMS_SEND_MSG_ERR, b);
}

}  // namespace

void ReplyPendingError(uint8_t action, uint8_t error_class, uint8_t cause) {
  switch (action) {
    case kSaveMessage: ReplyShort(APPI_SMS_SAVE_MSG_ERR, error_class, cause, S().record); break;
    case kSaveMessagePdu: ReplyShort(APPI_SMS_SAVE_MSG_PDU_ERR, error_class, cause, S().record); break;
    case kSendMessage: ReplySendError(error_class, cause, SendReq()->bearer, nullptr); break;
    case kSendMessagePdu:
      ReplyWithPdu(APPI_SMS_SEND_MSG_PDU_ERR, error_class, cause, PduReq()->bearer, nullptr);
      break;
    default: break;
  }
}

const RtkTransition* ContinueSendMsgPdu() { return CheckRestriction(); }

}  // namespace spm

using namespace spm;

const RtkTransition* spm1_03AppiSmsSendMsgReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_03AppiSmsSendMsgReq");
  InitializeCurrentAction(kSendMessage);
  HoldRequest(r->message, sizeof(AppiSmsSendMsgReq));
  AppiSmsSendMsgReq* req = SendReq();
  req->bearer = BearerToUse(req->bearer);
  S().last_bearer = req->bearer;
  SmsDecodedRecord& rec = req->record;
  const uint8_t st = ServiceStatus((rec.tpdu.flags[0] & kSrr) != 0 ? 3 : 2);
  if (!Available(st)) {
    ReplySendError(kClassSpm, kCauseNoService, req->bearer, nullptr);
    return GetBack();
  }
  if (const uint8_t cause = CheckValidityForSending(rec)) {
    ReplySendError(kClassSpm, cause, req->bearer, nullptr);
    return GetBack();
  }
  UpdateMsgRef();
  rec.tpdu.reference = S().message_reference;
  SmsEncodedMessage enc{};
  if (!spm2_35EncodeSms(&rec, &enc, 0)) {
    ReplySendError(kClassSpm, kCauseRange, req->bearer, nullptr);
    return GetBack();
  }
  SendTransmitReq(enc);
  return SendingState();
}

const RtkTransition* spm1_35AppiSmsSendMsgPduReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_35AppiSmsSendMsgPduReq");
  InitializeCurrentAction(kSendMessagePdu);
  HoldRequest(r->message, sizeof(AppiSmsSendMsgPduReq));
  AppiSmsSendMsgPduReq* req = PduReq();
  req->bearer = BearerToUse(req->bearer);
  S().last_bearer = req->bearer;
  if (req->message.length > kSmsEncodedSize - 1) {
    ReplyPendingError(kSendMessagePdu, kClassSpm, kCauseRange);
    return GetBack();
  }
  if (req->message.bytes[0] != 0) return CheckRestriction();
  return ReadDefaultParameters();
}

const RtkTransition* spm1_39CheckRestrictionCnf(RtkReceived*) {
  SmsEncodedMessage& msg = PduReq()->message;
  const size_t sca = ScSize(msg);
  UpdateMsgRef();
  if (sca + 1 < msg.length) msg.bytes[sca + 1] = S().message_reference;
  SendTransmitReq(msg);
  return SendingState();
}

const RtkTransition* spm1_40CheckRestrictionErr(RtkReceived* r) {
  const RtkMessage* m = r->message;
  const uint8_t error_class = Byte(m, 12), cause = Byte(m, 13);
  SmsEncodedMessage& msg = PduReq()->message;
  if (error_class == kClassChangedNumbers && cause == kCauseExtraAndNumbers) {
    SmsPhoneNumber centre{}, dest{};
    uint8_t raw[2 * sizeof(SmsPhoneNumber)];
    for (size_t i = 0; i < sizeof raw; ++i) raw[i] = Byte(m, 16 + i);
    std::memcpy(&centre, raw, sizeof centre);
    std::memcpy(&dest, raw + sizeof centre, sizeof dest);
    centre.text[kSmsNumberTextSize - 1] = dest.text[kSmsNumberTextSize - 1] = '\0';
    const size_t sca = ScSize(msg);
    const size_t old_dest_at = sca + 2;
    if (sca != 0 && old_dest_at < msg.length) {
      const size_t old_dest = spm2_47NbBytesForEncodedTPDUAdd(msg.bytes[old_dest_at]);
      uint8_t buf[kSmsEncodedSize];
      std::memset(buf, 0xFF, sizeof buf);
      uint8_t field[kSmsAddressFieldMax + 1];
      const size_t new_sca = spm_EncodeScField(&centre, field);
      size_t pos = 1;
      std::memcpy(buf + pos, field, new_sca > 12 ? 12 : new_sca);
      pos += new_sca > 12 ? 12 : new_sca;
      buf[pos++] = msg.bytes[sca];
      buf[pos++] = msg.bytes[sca + 1];
      const size_t new_dest = spm_EncodeTpAddress(&dest, buf + pos, 12);
      const size_t rest_at = old_dest_at + old_dest;
      const size_t rest = rest_at < msg.length ? msg.length - rest_at : 0;
      if (new_dest != 0 && rest_at <= msg.length && pos + new_dest + rest <= kSmsEncodedSize) {
        pos += new_dest;
        std::memcpy(buf + pos, msg.bytes + rest_at, rest);
        pos += rest;
        buf[0] = static_cast<uint8_t>(pos - 1);
        std::memcpy(&msg, buf, sizeof buf);
      }
    }
  }
  uint8_t extra[kSmsExtraDataSize];
  const bool with_extra = cause == kCauseExtra || cause == kCauseExtraAndNumbers;
  for (size_t i = 0; i < sizeof extra; ++i) extra[i] = Byte(m, 216 + i);
  ReplyWithPdu(APPI_SMS_SEND_MSG_PDU_ERR, error_class, cause, PduReq()->bearer, with_extra ? extra : nullptr);
  GetBackCurrentAction();
  return GetBackRecepContext();
}

const RtkTransition* spm1_11CapiSmsTransmitCnf(RtkReceived* r) {
  const RtkMessage* m = r->message;
  const uint8_t reference = Byte(m, 8), error_class = Byte(m, 9), cause = Byte(m, 10);
  if (S().action == kSendMessage) {
    AppiSmsSendMsgReq* req = SendReq();
    if (error_class == 0) {
      req->record.status = kSmsStatusSent;
      uint8_t* b = NewBlock(sizeof(AppiSmsSendMsgCnf));
      if (b != nullptr) {
        b[12] = req->request_reference;
        b[16] = reference;
        b[17] = req->record.status;
        std::memcpy(b + 20, &req->record.service_centre, sizeof req->record.service_centre);
        std::memcpy(b + 44, &req->record.tpdu, sizeof req->record.tpdu);
        const UpvOrigin& o = Requester();
        Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPM),
                                RtkAddress(static_cast<uint8_t>(o.sender_instance >> 4), o.sender_pid),
                                APPI_SMS_SEND_MSG_CNF, reinterpret_cast<RtkMessage*>(b));
      }
    } else {
      ReplySendError(error_class, cause, reference, nullptr);
    }
  } else if (S().action == kSendMessagePdu) {
    if (error_class == 0) {
      uint8_t* b = NewBlock(sizeof(AppiSmsSendMsgPduCnf));
      if (b != nullptr) {
        b[12] = reference;
        std::memcpy(b + 13, &PduReq()->message, sizeof(SmsEncodedMessage));
        Reply(APPI_SMS_SEND_MSG_PDU_CNF, b);
      }
    } else {
      ReplyWithPdu(APPI_SMS_SEND_MSG_PDU_ERR, error_class, cause, reference, nullptr);
    }
  } else {
    return nullptr;
  }
  GetBackCurrentAction();
  return GetBackRecepContext();
}
