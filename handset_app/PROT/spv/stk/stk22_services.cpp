// SEND SHORT MESSAGE through the SMS supervisor: the notification, the
// message sent from the decode record and the supervisor's answers.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/stk/stk_internal.h"
#include "handset_app/PROT/spv/stk/stk_record.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

namespace stk {

namespace {

constexpr uint8_t kTypeSendSms = 0x13;
constexpr uint8_t kIconNotShown = 2;
constexpr uint16_t kNotificationSize = 68;
constexpr uint16_t kSendSmsSize = 192;
constexpr size_t kSmsLengthAt = 14;
constexpr size_t kSmsCopied = kSendSmsSize - kSmsLengthAt;
constexpr uint16_t kSmsAnswerSize = 16;
constexpr uint8_t kCauseDropped = 0x0D;
constexpr uint8_t kCauseNotUsable = 0x09;

const StkSendSmsRecord* SmsRecord() { return reinterpret_cast<const StkSendSmsRecord*>(g.record); }

}  // namespace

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
  if (ByteAtOf(r, 13) == kIconNotShown) g.result = 0x04;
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
