// Debug-shell commands for short messages, test aids:
//   sms_transmit HEX  the service-centre field and TPDU in HEX sent to SIPRX
//                     as the SMS supervisor's CAPI_SMS_TRANSMIT_REQ (bearer 0)
//   sms_ack [CAUSE]   CAPI_SMS_RECEIVE_RSP acknowledging the last delivery,
//                     or with a cause refusing it (22: memory full), sent
//                     to SIPRX as the SMS supervisor's
//   sms_memory        CAPI_SMS_MEMORY_AVAIL_REQ (bearer 0), the same way
//   sms_send HEX      the same decoded into a record (status "to be sent")
//                     and sent to the SMS supervisor as the MMI's
//                     APPI_SMS_SEND_MSG_REQ (reference 1, bearer 0)
#include "handset_app/kld_main/sms_shell.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace {

constexpr uint8_t kRequestReference = 1;

// The HEX argument into out (at most the encoded message's n bytes); its
// length, or 0 when it is not an even run of hexadecimal digits that fits.
size_t Octets(int argc, const char* const argv[], uint8_t out[spm::kSmsEncodedSize - 1]) {
  if (argc < 1 || argv[0] == nullptr) return 0;
  const char* hex = argv[0];
  const size_t digits = strnlen(hex, 2 * (spm::kSmsEncodedSize - 1) + 1);
  if (digits == 0 || digits % 2 != 0 || digits / 2 > spm::kSmsEncodedSize - 1) return 0;
  for (size_t i = 0; i < digits; i += 2) {
    if (!isxdigit(static_cast<unsigned char>(hex[i])) || !isxdigit(static_cast<unsigned char>(hex[i + 1])))
      return 0;
    unsigned v = 0;
    std::sscanf(hex + i, "%2x", &v);
    out[i / 2] = static_cast<uint8_t>(v);
  }
  return digits / 2;
}

long Transmit(int argc, const char* const argv[]) {
  uint8_t octets[spm::kSmsEncodedSize - 1];
  const size_t n = Octets(argc, argv, octets);
  if (n == 0) {
    std::printf("sms_transmit: HEX of at most %zu octets\n", spm::kSmsEncodedSize - 1);
    return -1;
  }
  const size_t size = offsetof(spm::CapiSmsTransmitReq, message) + 1 + n;
  auto* m = static_cast<spm::CapiSmsTransmitReq*>(RtkGetMemory(static_cast<uint16_t>(size)));
  if (m == nullptr) return -1;
  m->bearer = 0;
  m->message.length = static_cast<uint8_t>(n);
  std::memcpy(m->message.bytes, octets, n);
  const int rc = Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPM), RtkAddress(0, PID_SIPRX), CAPI_SMS_TRANSMIT_REQ, m);
  std::printf("sms_transmit: %zu octets %s\n", n, rc == 10 ? "sent" : "not sent");
  return rc == 10 ? 0 : -1;
}

long Ack(int argc, const char* const argv[]) {
  constexpr uint8_t kRefused = 69;
  constexpr uint8_t kMemoryFull = 22;
  constexpr uint8_t kMemoryFullCode = 0xD0;
  unsigned cause = 0;
  if (argc > 0 && argv[0] != nullptr && (std::sscanf(argv[0], "%u", &cause) != 1 || cause > 255)) {
    std::printf("sms_ack: CAUSE is 0 to 255\n");
    return -1;
  }
  // No deliver-report data: {2, 0xD0 for memory full else 0xFF, 0}.
  const uint8_t report[] = {2, static_cast<uint8_t>(cause == kMemoryFull ? kMemoryFullCode : 0xFF), 0x00};
  const size_t size = offsetof(spm::CapiSmsReceiveRsp, report) + sizeof report - 1;
  auto* m = static_cast<spm::CapiSmsReceiveRsp*>(RtkGetMemory(static_cast<uint16_t>(size)));
  if (m == nullptr) return -1;
  m->result = cause == 0 ? 0 : kRefused;
  m->cause = static_cast<uint8_t>(cause);
  std::memcpy(&m->report_length, report, sizeof report);
  const int rc = Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPM), RtkAddress(0, PID_SIPRX), CAPI_SMS_RECEIVE_RSP, m);
  std::printf("sms_ack: %s\n", rc == 10 ? "sent" : "not sent");
  return rc == 10 ? 0 : -1;
}

long Memory(int, const char* const[]) {
  auto* m = static_cast<spm::CapiSmsMemoryAvailReq*>(RtkGetMemory(sizeof(spm::CapiSmsMemoryAvailReq)));
  if (m == nullptr) return -1;
  m->bearer = 0;
  const int rc =
      Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPM), RtkAddress(0, PID_SIPRX), CAPI_SMS_MEMORY_AVAIL_REQ, m);
  std::printf("sms_memory: %s\n", rc == 10 ? "sent" : "not sent");
  return rc == 10 ? 0 : -1;
}

long Send(int argc, const char* const argv[]) {
  uint8_t octets[spm::kSmsEncodedSize - 1];
  const size_t n = Octets(argc, argv, octets);
  if (n == 0) {
    std::printf("sms_send: HEX of at most %zu octets\n", spm::kSmsEncodedSize - 1);
    return -1;
  }
  spm::SmsDecodedRecord record{};
  spm2_5DecodeSms(octets, n, &record, spm::kSmsStatusToSend, 0);
  if (record.status == spm::kSmsStatusFree) {
    std::printf("sms_send: not a message\n");
    return -1;
  }
  auto* m = static_cast<spm::AppiSmsSendMsgReq*>(RtkGetMemory(sizeof(spm::AppiSmsSendMsgReq)));
  if (m == nullptr) return -1;
  std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof *m - sizeof(RtkMessage));
  m->request_reference = kRequestReference;
  m->bearer = 0;
  m->record = record;
  m->record.status = spm::kSmsStatusToSend;
  const int rc = Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SPM), APPI_SMS_SEND_MSG_REQ, m);
  std::printf("sms_send: %s\n", rc == 10 ? "sent" : "not sent");
  return rc == 10 ? 0 : -1;
}

}  // namespace

std::vector<SmsShellCommand> sms_ShellCommands() {
  return {{"sms_transmit", Transmit, 1}, {"sms_ack", Ack, -1}, {"sms_memory", Memory, 0}, {"sms_send", Send, 1}};
}
