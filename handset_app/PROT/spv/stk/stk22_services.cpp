// SEND SHORT MESSAGE through the SMS supervisor, SEND SS and SEND USSD
// through the SS supervisor: the notification, the request made of the
// decode record and the supervisors' answers.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/spvss/sps3fnct.h"
#include "handset_app/PROT/spv/stk/stk_internal.h"
#include "handset_app/PROT/spv/stk/stk_record.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

namespace stk {

namespace {

constexpr uint8_t kTypeSendSms = 0x13;
constexpr uint16_t kNotificationSize = 68;
constexpr uint16_t kSendSmsSize = 192;
constexpr size_t kSmsLengthAt = 14;
constexpr size_t kSmsCopied = kSendSmsSize - kSmsLengthAt;
constexpr uint16_t kSmsAnswerSize = 16;
constexpr uint8_t kCauseDropped = 0x0D;
constexpr uint8_t kCauseNotUsable = 0x09;

const StkSendSmsRecord* SmsRecord() { return reinterpret_cast<const StkSendSmsRecord*>(g.record); }

constexpr uint8_t kTypeSendSs = 0x11, kTypeSendUssd = 0x12;
constexpr uint16_t kUssdReqSize = 180;
constexpr size_t kUssdCodingAt = 16, kUssdTextAt = 17, kUssdTextSize = 162;
constexpr uint16_t kSsAnswerSize = 16;

void SendNotification(uint8_t type, const StkAlphaField& alpha, const StkIconField& icon) {
  RtkMessage* m = NewBlock(kNotificationSize);
  if (m != nullptr) {
    auto* p = reinterpret_cast<uint8_t*>(m);
    p[12] = g.dec.command_number;
    p[13] = type;
    std::memcpy(p + 16, &alpha, 48);
    p[64] = icon.id;
    p[65] = icon.qualifier;
  }
  g.command_type = type;
  SendToMmi(APPI_STK_NOTIFICATION_IND, m);
}

// The SS string of the decode record parsed by the SS supervisor's check.
uint8_t ParseSs(uint8_t* parsed) {
  const auto* r = reinterpret_cast<const StkSendSsRecord*>(g.record);
  char text[kStkSsStringMax + 1] = {};
  std::memcpy(text, r->ss, sizeof r->ss);
  return sps3_1CheckGsmString(text, parsed);
}

struct SsRequest {
  uint8_t operation;
  RtkMessageId id;
  uint16_t size;
};
constexpr SsRequest kSsRequests[] = {
    {kSsOpRegistration, APPI_SS_REGISTRATION_REQ, 60},   {kSsOpErasure, APPI_SS_ERASURE_REQ, 16},
    {kSsOpActivation, APPI_SS_ACTIVATION_REQ, 20},       {kSsOpDeactivation, APPI_SS_DEACTIVATION_REQ, 20},
    {kSsOpInterrogation, APPI_SS_INTERROGATION_REQ, 16}, {kSsOpPasswordRegistration, APPI_SS_REGISTER_PASSWORD_REQ, 32},
    {kSsOpUssd, APPI_SS_UNSTRUCTURED_SEND_REQ, kUssdReqSize},
};

}  // namespace

// stk22_44SendSsNotification.
const RtkTransition* stk22_44SendSsNotification() {
  uint8_t parsed[kSsRecordSize] = {};
  const uint8_t check = ParseSs(parsed);
  const uint8_t op = parsed[kSsOperation];
  const bool known = std::any_of(std::begin(kSsRequests), std::end(kSsRequests),
                                 [op](const SsRequest& q) { return q.operation == op; });
  if (check != kSsValid || !known) return stk20_5FillSendTerminalRsp(0x32);
  g.spv_command = true;
  const auto* r = reinterpret_cast<const StkSendSsRecord*>(g.record);
  SendNotification(kTypeSendSs, r->alpha, r->icon);
  return s_stk_WaitMmiRsp;
}

// stk22_45SendUssdNotification.
const RtkTransition* stk22_45SendUssdNotification() {
  g.spv_command = true;
  const auto* r = reinterpret_cast<const StkSendUssdRecord*>(g.record);
  SendNotification(kTypeSendUssd, r->alpha, r->icon);
  return s_stk_WaitMmiRsp;
}

// stk22_26SendSs: the request the parsed operation names (an unstructured
// one makes the command a USSD one).
const RtkTransition* stk22_26SendSs(RtkReceived* r) {
  if (ByteAtOf(r, 13) == kStkIconNotShown) g.result = 0x04;
  uint8_t parsed[kSsRecordSize] = {};
  const uint8_t check = ParseSs(parsed);
  const uint8_t op = parsed[kSsOperation];
  for (const SsRequest& q : kSsRequests) {
    if (check != kSsValid || q.operation != op) continue;
    RtkMessage* m = NewBlock(q.size);
    if (m == nullptr) break;
    auto* p = reinterpret_cast<uint8_t*>(m);
    std::memcpy(p + 12, parsed + 12, std::min<size_t>(q.size, kSsRecordSize) - 12);
    p[12] = 1;
    if (op == kSsOpUssd) g.command_type = kTypeSendUssd;
    SendToProcess(PID_SPS, q.id, m);
    return s_stk_WaitSpvRsp;
  }
  return stk20_5FillSendTerminalRsp(0x32);
}

// stk22_27SendUssd.
const RtkTransition* stk22_27SendUssd(RtkReceived* r) {
  if (ByteAtOf(r, 13) == kStkIconNotShown) g.result = 0x04;
  RtkMessage* m = NewBlock(kUssdReqSize);
  if (m == nullptr) return stk20_5FillSendTerminalRsp(0x20, Additional{1, {0x00, 0}});
  auto* p = reinterpret_cast<uint8_t*>(m);
  const auto* rec = reinterpret_cast<const StkSendUssdRecord*>(g.record);
  p[12] = 1;
  p[13] = 1;
  p[kUssdCodingAt] = rec->text.coding;
  std::memcpy(p + kUssdTextAt, rec->text.text, std::min(sizeof rec->text.text, kUssdTextSize));
  SendToProcess(PID_SPS, APPI_SS_UNSTRUCTURED_SEND_REQ, m);
  return s_stk_WaitSpvRsp;
}

// stk22_10UnstructuredSendCnf: the network's answer behind the result.
const RtkTransition* stk22_10UnstructuredSendCnf(RtkReceived* r) {
  size_t held = 0;
  const uint8_t* p = ReceivedBytes(r, &held);
  uint8_t text[kUssdTextSize] = {};
  size_t n = 0;
  if (p != nullptr && held > 13) {
    n = std::min(held - 13, sizeof text - 1);
    std::memcpy(text, p + 13, n);
    n = strnlen(reinterpret_cast<const char*>(text), n);
  }
  const uint8_t coding = ByteAtOf(r, 12);
  uint8_t tlv[256];
  TlvWriter w(tlv, sizeof tlv);
  stk5_8FillString(&w, 0x0D, coding == kStkTextUcs2 ? 0x08 : coding == kStkTextGsm7 ? 0x00 : 0x04, text, n);
  return stk20_5FillSendTerminalRsp(g.result, {}, w.data(), w.size());
}

// stk22_SsErr: the failure kept for the MMI's answer.
const RtkTransition* stk22_SsErr(RtkReceived* r) {
  g.err_class = ByteAtOf(r, 12);
  g.err_value = ByteAtOf(r, 13);
  stk32_ReleaseControl();
  SendToMmi(APPI_STK_SEND_SS_ERR, NewBlock(kSsAnswerSize));
  return s_stk_WaitMmiRsp;
}

// stk22_47SendSms: mode 1, or 4 after MO short message control.
void stk22_47SendSms(uint8_t mode) {
  RtkMessage* m = NewBlock(kSendSmsSize);
  if (m == nullptr || g.record == nullptr) {
    if (m != nullptr) RtkReleaseMemory(m);
    return;
  }
  auto* p = reinterpret_cast<uint8_t*>(m);
  p[12] = mode;
  // RP length, address length, then the address and the TPDU.
  const size_t from = offsetof(StkSendSmsRecord, rp_length);
  const size_t held = offsetof(StkSendSmsRecord, alpha) - from;
  std::memcpy(p + kSmsLengthAt, g.record + from, std::min(kSmsCopied, held));
  SendToProcess(PID_SPM, APPI_SMS_SEND_MSG_PDU_REQ, m);
}

// stk22_46SendSmsNotification.
const RtkTransition* stk22_46SendSmsNotification() {
  g.spv_command = true;
  const StkSendSmsRecord* r = SmsRecord();
  if (r->alpha.present != 0 && r->alpha.coding == kStkTextNone) {
    // The card asks for no notice to the user: the sending is logged.
    g.no_notification = true;
    upv2_0SpvTrace("STK: toolkit short message sent without notification");
    stk22_47SendSms(1);
    return s_stk_WaitSpvRsp;
  }
  RtkMessage* m = NewBlock(kNotificationSize);
  if (m != nullptr) {
    auto* p = reinterpret_cast<uint8_t*>(m);
    p[12] = g.dec.command_number;
    p[13] = kTypeSendSms;
    std::memcpy(p + 16, &r->alpha, 48);
    p[64] = r->icon.id;
    p[65] = r->icon.qualifier;
  }
  g.command_type = kTypeSendSms;
  SendToMmi(APPI_STK_NOTIFICATION_IND, m);
  return s_stk_WaitMmiRsp;
}

// The user saw the notification: the message goes.
const RtkTransition* stk22_28SendSms(RtkReceived* r) {
  if (ByteAtOf(r, 13) == kStkIconNotShown) g.result = 0x04;
  stk22_47SendSms(1);
  return s_stk_WaitSpvRsp;
}

const RtkTransition* stk22_SmsCnf(RtkReceived*) {
  if (g.no_notification) {
    g.no_notification = false;
    return stk20_5FillSendTerminalRsp(g.result);
  }
  SendToMmi(APPI_STK_SEND_SMS_CNF, NewBlock(kSmsAnswerSize));
  return s_stk_WaitMmiRsp;
}

const RtkTransition* stk22_SmsErr(RtkReceived* r) {
  g.err_class = ByteAtOf(r, 12);
  g.err_value = ByteAtOf(r, 13);
  if (g.no_notification) {
    g.no_notification = false;
    return stk22_11TerminateOngoingCommand(g.err_class, g.err_value);
  }
  RtkMessage* m = NewBlock(kSmsAnswerSize);
  if (m != nullptr) reinterpret_cast<uint8_t*>(m)[12] = g.err_value;
  SendToMmi(APPI_STK_SEND_SMS_ERR, m);
  return s_stk_WaitMmiRsp;
}

// stk22_11TerminateOngoingCommand: the mapped cause ends the command.
const RtkTransition* stk22_11TerminateOngoingCommand(uint8_t cause_class, uint8_t value) {
  if (value == kCauseDropped) value = kCauseNotUsable;
  Additional a;
  const uint8_t result = stk20_MapErrorToResult(&a.bytes[0], cause_class, value);
  a.length = 1;
  return stk20_5FillSendTerminalRsp(result, a);
}

}  // namespace stk
