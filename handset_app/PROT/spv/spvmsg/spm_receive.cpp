// SPM's reception: decoding, upgrade notices, SIM data download,
// de-personalisation, WAP push and MMS routing, the hand-over to the MMI
// with the acknowledgement, and the voice-mail waiting indications.
#include <cstdio>
#include <mutex>
#include <string>

#include "handset_app/PROT/prov/prov.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/PROT/spv/spvmsg/spm_image.h"
#include "handset_app/PROT/spv/spvmsg/spm_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/hw/devinfo.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/trace/trace.h"

namespace spm {

namespace {

constexpr uint8_t kAlphabet7Bit = 0, kAlphabet8Bit = 1;
constexpr uint8_t kUdhi = 0x40;
constexpr uint16_t kWapPushPort = 2948;
constexpr size_t kUserDataAt = 10;  // CAPI_SMS_RECEIVE_IND: length at 9, bytes from 10
constexpr size_t kWapIndSize = 176;
constexpr uint8_t kAlsSecondLine = 0x40;
constexpr uint8_t kStkDataDownload = 0x02;

std::mutex g_upgrade_lock;
SpmUpgradeInfo g_upgrade{};

const uint8_t* ReceivedData() { return S().received + kUserDataAt; }
size_t ReceivedLength() {
  const size_t n = S().received[9];
  const size_t have = S().received_size > kUserDataAt ? S().received_size - kUserDataAt : 0;
  return n < have ? n : have;
}

// ---- Acknowledgement -----------------------------------------------------------------

void SendReceiveRsp(uint8_t result, uint8_t cause, const uint8_t* data) {
  const uint8_t m = data != nullptr ? data[0] : 2;
  uint8_t* b = NewBlock(static_cast<uint16_t>(11 + m));
  if (b == nullptr) return;
  b[8] = result, b[9] = cause;
  if (data != nullptr) {
    std::memcpy(b + 10, data, size_t{m} + 1);
  } else {
    b[10] = 2, b[11] = cause == kCauseMemoryFull ? 0xD0 : 0xFF, b[12] = 0x00;
  }
  Direct(PID_SIPRX, CAPI_SMS_RECEIVE_RSP, b);
}

// Where a reception ends: back to the state it arrived in.
const RtkTransition* EndReception() {
  const RtkTransition* back = S().received_state;
  S().received_state = nullptr;
  return back == nullptr || back == CurrentState() ? nullptr : back;
}

// ---- Voice-mail waiting indication -----------------------------------------------------------

uint8_t MustUpdateVmwiFile(uint8_t type, uint8_t set, uint8_t line) {
  const uint8_t nibble = set == 1 ? 0xA : 0x5;
  uint8_t* image = S().voice_indicator;
  uint8_t* byte = nullptr;
  bool high = false;
  if (type == 0) {
    byte = &image[0];
    high = line == 2;
  } else if ((type == 1 || type == 2) && S().vmwi_file_length > 1) {
    byte = &image[1];
    high = type == 2;
  }
  if (byte == nullptr) return 0;
  const uint8_t old = high ? static_cast<uint8_t>(*byte >> 4) : static_cast<uint8_t>(*byte & 0x0F);
  if (old == nibble) return 0;
  *byte = high ? static_cast<uint8_t>((*byte & 0x0F) | nibble << 4) : static_cast<uint8_t>((*byte & 0xF0) | nibble);
  return 1;
}

uint8_t IconStatus(bool set) {
  const bool second = (v_upv_Als.load() & kAlsSecondLine) != 0;
  switch (S().voice_indicator[0]) {
    case 0xA5: return second ? 2 : 255;
    case 0x5A: return second ? 1 : 0;
    case 0xAA: return second ? 3 : 0;
    default: return set ? 0 : 255;
  }
}

void SendWaitingInd(uint8_t type, uint8_t count, uint8_t line, uint8_t icon, uint8_t action) {
  uint8_t* b = NewBlock(sizeof(AppiSmsWaitingInd));
  if (b == nullptr) return;
  b[12] = 0, b[13] = type, b[14] = count, b[15] = line, b[16] = icon, b[17] = 1, b[18] = action;
  ToMmi(APPI_SMS_WAITING_IND, b);
}

bool ReceivedMsgIsSpecialMsg() {
  for (const auto& e : gv_spm_SpecialIndications) {
    if ((e[0] & 0xC0) != 0) return true;
  }
  return false;
}

uint8_t SendSpecialIndication() {
  bool changed = false;
  const bool writable = S().vmwi_status == kDone && (acc3_6TestAllAccessFiles(kTestIndicator) & 0x0F) == kAvailable &&
                        (acc3_6TestAllAccessFiles(kTestWriteIndicator) & 0x0F) == kAvailable;
  for (uint8_t type = 0; type < 3; ++type) {
    const uint8_t bits = gv_spm_SpecialIndications[type][0];
    const uint8_t indication = bits >> 6, line = bits >> 2 & 3, count = gv_spm_SpecialIndications[type][1];
    if (indication != 1 && indication != 2) continue;
    if (writable && MustUpdateVmwiFile(type, indication, line) != 0) changed = true;
    SendWaitingInd(type, count, line, IconStatus(indication == 1), indication);
  }
  if (!changed) return 0;
  const uint16_t n = S().vmwi_file_length < 2 ? 1 : 2;
  return acc3_12SimBinaryUpdReq(PID_SPM, kFileVoiceIndicator, n, S().voice_indicator, S().vmwi_file_length) != 0 ? 1
                                                                                                             : 0;
}

// ---- Push -------------------------------------------------------------------------------

// The user-data text of the received DELIVER, header skipped: as octets
// for 8-bit data, as handset characters for 7-bit data.
size_t UserText(uint8_t* out, size_t size) {
  const SmsDecodedTpdu& t = S().decoded.tpdu;
  const uint8_t* ud = t.msg.user_data;
  const size_t length = ud[0];
  const bool udhi = (t.flags[0] & kUdhi) != 0;
  const size_t header = udhi && length > 0 ? size_t{ud[1]} + 1 : 0;
  if (t.msg.dcs[0] == kAlphabet8Bit) {
    if (header > length) return 0;
    const size_t n = length - header < size ? length - header : size;
    std::memcpy(out, ud + 1 + header, n);
    return n;
  }
  if (t.msg.dcs[0] != kAlphabet7Bit) return 0;
  uint8_t text[kSmsUserDataSize + 1] = {};
  const size_t chars = upv_Gsm7BitToPcc(ud + 1, length, text, sizeof text - 1);
  const size_t skip = (header * 8 + 6) / 7;
  if (skip >= chars) return 0;
  const size_t n = chars - skip < size ? chars - skip : size;
  std::memcpy(out, text + skip, n);
  return n;
}

bool IsWapPush() {
  uint8_t text[8] = {};
  const size_t n = UserText(text, sizeof text);
  if ((n >= 4 && std::memcmp(text, "//WD", 4) == 0) || (n >= 5 && std::memcmp(text, "//PP ", 5) == 0)) return true;
  const SmsDecodedTpdu& t = S().decoded.tpdu;
  if (t.msg.dcs[0] != kAlphabet8Bit || (t.flags[0] & kUdhi) == 0) return false;
  const uint8_t* ud = t.msg.user_data;
  const size_t length = ud[0];
  if (length < 1) return false;
  const size_t header = ud[1];
  if (header + 1 > length) return false;
  size_t at = 0;
  while (at + 2 <= header) {
    const uint8_t id = ud[2 + at], size = ud[3 + at];
    if (at + 2 + size > header) return false;
    if (id == 5 && size >= 2 && (ud[4 + at] << 8 | ud[5 + at]) == kWapPushPort) return true;
    at += 2 + size;
  }
  return false;
}

void SendWapInd() {
  const uint8_t* ud = S().decoded.tpdu.msg.user_data;
  uint8_t* b = NewBlock(kWapIndSize);
  if (b == nullptr) return;
  std::memset(b + 13, 0xFF, 160);
  if (S().decoded.tpdu.msg.dcs[0] != kAlphabet7Bit) {
    const size_t n = ud[0] < 160 ? ud[0] : 160;
    b[12] = static_cast<uint8_t>(n);
    std::memcpy(b + 13, ud + 1, n);
  } else {
    uint8_t pcc[161] = {};
    upv_Gsm7BitToPcc(ud + 1, ud[0], pcc, 160);
    uint8_t gsm[161];
    const size_t n = upv_PccToGsm8Bit(pcc, gsm, 160);
    b[12] = static_cast<uint8_t>(n);
    std::memcpy(b + 13, gsm, n);
  }
  Direct(PID_MMSNET, APPI_SMS_RECEIVE_MSG_WAP_IND, b);
}

const RtkTransition* RoutePush() {
  const SpmLinks links = Links();
  const char setting = links.wap_push_setting != nullptr ? links.wap_push_setting() : '3';
  const uint8_t* ud = S().decoded.tpdu.msg.user_data;
  if (IsMsgForMMS(ud, kSmsUserDataSize) != 0) {
    if (links.clear_push_to_browser != nullptr) links.clear_push_to_browser();
    if (links.mms_memory_full != nullptr && links.mms_memory_full() != 0) {
      SendReceiveRsp(kAckError, kCauseMemoryFull, nullptr);
    } else {
      SendWapInd();
      SendReceiveRsp(kAckOk, 0, nullptr);
    }
  } else {
    bool forward = true;
    if (setting == '1') forward = false;
    if (setting == '2') {
      const char* trusted = links.wap_trusted_centre != nullptr ? links.wap_trusted_centre() : "";
      forward = trusted != nullptr && trusted[0] != '\0' &&
                std::strncmp(S().decoded.service_centre.text, trusted, kSmsNumberTextSize) == 0;
    }
    if (forward) SendWapInd();
    SendReceiveRsp(kAckOk, 0, nullptr);
  }
  return EndReception();
}

// ---- Hand-over to the MMI ----------------------------------------------------------------

// The replace-type search: 1 when an entry with reply data has the raw
// PID, service-centre and originator fields of the received message.
bool SearchTypeReplace(const uint8_t* data, size_t length) {
  const uint8_t type = S().decoded.tpdu.msg.pid[0];
  if (type == 255 || type == 62 || type == 63) return false;
  const size_t sca = size_t{data[0]} + 1;
  if (sca > 12 || sca + 2 > length) return false;
  const uint8_t* tpdu = data + sca;
  const size_t orig = spm2_47NbBytesForEncodedTPDUAdd(tpdu[1]);
  if (orig > 12 || sca + 1 + orig + 1 > length) return false;
  const uint8_t pid = tpdu[1 + orig];
  const uint8_t n = spm_ImageCounters().size;
  for (uint8_t rec = 1; rec <= n; ++rec) {
    SpmMessageEntry e{};
    if (!spm_ImageRead(rec, &e) || (e.flags & 0x01) == 0) continue;
    if (e.info[0] == pid && std::memcmp(e.info + 1, data, sca) == 0 && std::memcmp(e.info + 13, tpdu + 1, orig) == 0)
      return true;
  }
  return false;
}

void SendReceiveInd(uint8_t status, bool with_summary) {
  uint8_t* b = NewBlock(sizeof(AppiSmsReceiveMsgInd));
  if (b == nullptr) return;
  b[12] = S().bearer_type, b[13] = S().storage_type, b[14] = 0, b[15] = status, b[16] = S().replaced;
  S().replaced = 0;
  std::memcpy(b + 20, &S().decoded.service_centre, sizeof(SmsPhoneNumber));
  std::memcpy(b + 44, &S().decoded.tpdu, sizeof(SmsDecodedTpdu));
  if (with_summary) std::memcpy(b + 108, S().concat_summary, 4);
  ToMmi(APPI_SMS_RECEIVE_MSG_IND, b);
}

uint8_t StorageType() {
  const auto room = Links().store_has_room;
  return room == nullptr || room() != 0 ? 1 : 3;
}

// Acknowledges by the store's room: a full store answers memory full and
// sets the memory-exceeded flag.
void AckByStorage() {
  S().storage_type = StorageType();
  if (S().storage_type == 1) {
    SendReceiveRsp(kAckOk, 0, nullptr);
  } else {
    SendReceiveRsp(kAckError, kCauseMemoryFull, nullptr);
    UpdateSmssFile(1);
  }
}

const RtkTransition* StoreOrAckTheReceivedMsg(const uint8_t* data, size_t length) {
  S().replaced = 0;
  if (!Available(ServiceStatus(1)) || (Links().mmi_ready != nullptr && Links().mmi_ready() == 0)) {
    SendReceiveRsp(kAckError, kCauseNotReady, nullptr);
    GetBackCurrentAction();
    return EndReception();
  }
  const uint8_t* c = S().decoded.tpdu.msg.concat;
  std::memset(S().concat_summary, 0, 4);
  if (c[0] != 0 && c[2] > 1) S().concat_summary[0] = 1, std::memcpy(S().concat_summary + 1, c + 1, 3);
  if (SearchTypeReplace(data, length)) S().replaced = 1;
  AckByStorage();
  SendReceiveInd(S().decoded.status, true);
  GetBackCurrentAction();
  if (ReceivedMsgIsSpecialMsg() && SendSpecialIndication() != 0) return s_spm_UPDATE_VMWI;
  return EndReception();
}

const RtkTransition* StoreAndAckTheReceivedSR() {
  if (!Available(ServiceStatus(1))) {
    SendReceiveRsp(kAckError, kCauseNotReady, nullptr);
    GetBackCurrentAction();
    return EndReception();
  }
  std::memset(S().concat_summary, 0, 4);
  AckByStorage();
  SendReceiveInd(S().decoded.status, false);
  GetBackCurrentAction();
  return EndReception();
}

// ---- Upgrade notice ------------------------------------------------------------------------

std::string DottedAddress(uint32_t a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24 & 0xFF, a >> 16 & 0xFF, a >> 8 & 0xFF, a & 0xFF);
  return text;
}

void UpgradeNotice() {
  SendReceiveRsp(kAckOk, 0, nullptr);
  std::printf("Upgrade Start Received ...(%d) \n", S().received[9]);
  char text[sizeof S().received - kUserDataAt + 1] = {};
  const size_t have = S().received_size > kUserDataAt ? S().received_size - kUserDataAt : 0;
  for (size_t i = 0; i < have && S().received[kUserDataAt + i] != 0; ++i) text[i] = static_cast<char>(S().received[kUserDataAt + i]);
  if (text[0] == '\0' || std::strstr(text, "SW_V") == nullptr) {
    std::printf("SPM> upgrade xml version not found !!! \n");
    return;
  }
  std::printf("SPM> Upgrade Version Info Found...\n");
  char running[64] = {};
  devinfo_GetVersionString(running, 2);
  SpmUpgradeInfo info{};
  const int result = smsXmldata(text, running, &info);
  {
    std::lock_guard<std::mutex> hold(g_upgrade_lock);
    g_upgrade = info;
  }
  if (result != 0) {
    if (info.package != 0 || std::strstr(text, "SW_V") == nullptr) std::printf("SPM> upgrade xml parsing error !!! \n");
    return;
  }
  const uint32_t server = prov_ServerAddress();
  if (server == 0 || DottedAddress(server) != info.host) {
    std::printf("SPM> upgrade host is not a provisioning server !!! \n");
    return;
  }
  uint8_t* b = NewBlock(sizeof(AppiSmsReceiveMsgInd));
  if (b == nullptr) return;
  b[12] = S().bearer_type;
  ToMmi(APPI_SMS_RECEIVE_MSG_IND, b);
}

}  // namespace

}  // namespace spm

using namespace spm;

SpmUpgradeInfo spm_LastUpgrade() {
  std::lock_guard<std::mutex> hold(g_upgrade_lock);
  return g_upgrade;
}

const RtkTransition* spm1_04CapiSmsReceiveInd(RtkReceived* r) {
  upv2_0SpvTrace("spm1_04CapiSmsReceiveInd");
  const RtkMessage* m = r->message;
  const size_t size = BlockSize(m);
  std::memset(S().received, 0, sizeof S().received);
  S().received_size = size < sizeof S().received ? size : sizeof S().received;
  std::memcpy(S().received, m, S().received_size);
  S().received_state = CurrentState();
  S().bearer_type = S().received[8];
  if (S().bearer_type != 0) {
    UpgradeNotice();
    S().received_state = nullptr;
    return nullptr;
  }
  const uint8_t* data = ReceivedData();
  const size_t length = ReceivedLength();
  spm2_5DecodeSms(data, length, &S().decoded, 255, 0);
  const SmsDecodedRecord& d = S().decoded;
  if (d.status != kSmsStatusUnread) {
    InitializeCurrentAction(kStoreReport);
    return StoreAndAckTheReceivedSR();
  }
  const uint8_t type = d.tpdu.msg.pid[0];
  const uint8_t dcs = gv_spm_LastReceivedDcs;
  if ((acc3_0ActivationStatus(kToolkitActivation) & 0x0F) == kAvailable &&
      (v_stk_ServiceByte.load() & kStkDataDownload) != 0 && (type == 0x3C || type == 0x3F) &&
      ((dcs & 0xD3) == 0x12 || (dcs & 0xFB) == 0xF2)) {
    uint8_t* b = NewBlock(sizeof(AppiSmsPpDataDownloadInd));
    if (b != nullptr) {
      const size_t n = length < 175 ? length : 175;
      b[12] = static_cast<uint8_t>(n);
      std::memcpy(b + 13, data, n);
      Direct(PID_STK, APPI_SMS_PP_DATA_DOWNLOAD_IND, b);
      return s_spm_WAIT_APPLICATION;
    }
  }
  if (type == 0x3E && dcs == 0x11) {
    uint8_t* b = NewBlock(sizeof(SpvSmsDepersonnalisationReq));
    if (b != nullptr) {
      std::memcpy(b + 12, reinterpret_cast<const uint8_t*>(&d) + 136, kSmsExtraDataSize);
      Direct(PID_ACC, SPV_SMS_DEPERSONNALISATION_REQ, b);
      return s_spm_WAIT_DEPERSONALISATION;
    }
  }
  if (!IsWapPush()) {
    InitializeCurrentAction(kStoreReceived);
    return StoreOrAckTheReceivedMsg(data, length);
  }
  return RoutePush();
}

// ---- Answers to the waits a reception starts ----------------------------------------------------

namespace {

const RtkTransition* PrepareDeliverReport(uint8_t error, uint8_t cause, size_t n, const uint8_t* bytes) {
  if (n > 160) n = 160;
  uint8_t data[256] = {};
  const uint8_t pid = gv_spm_LastReceivedPid, dcs = gv_spm_LastReceivedDcs;
  if (error != 0) {
    data[0] = static_cast<uint8_t>(n == 0 ? 5 : n + 6);
    data[1] = 0, data[2] = cause == 13 ? 0xD4 : 0xD5, data[3] = n == 0 ? 3 : 7, data[4] = pid, data[5] = dcs;
    if (n != 0) data[6] = static_cast<uint8_t>(n), std::memcpy(data + 7, bytes, n);
    SendReceiveRsp(kAckError, kCauseNotReady, data);
  } else if (n != 0) {
    data[0] = static_cast<uint8_t>(n + 5);
    data[1] = 0, data[2] = 7, data[3] = pid, data[4] = dcs, data[5] = static_cast<uint8_t>(n);
    std::memcpy(data + 6, bytes, n);
    SendReceiveRsp(kAckOk, cause, data);
  } else {
    SendReceiveRsp(kAckOk, cause, nullptr);
  }
  return EndReception();
}

}  // namespace

const RtkTransition* spm1_33AppiSmsPpDownloadRsp(RtkReceived* r) {
  const RtkMessage* m = r->message;
  const size_t n = Byte(m, 12);
  uint8_t bytes[256];
  for (size_t i = 0; i < n; ++i) bytes[i] = Byte(m, 13 + i);
  const size_t have = BlockSize(m) > 13 ? BlockSize(m) - 13 : 0;
  return PrepareDeliverReport(0, 0, n < have ? n : have, bytes);
}

const RtkTransition* spm1_34AppiSmsPpDownloadRjt(RtkReceived* r) {
  const RtkMessage* m = r->message;
  const size_t n = Byte(m, 16);
  uint8_t bytes[256];
  for (size_t i = 0; i < n; ++i) bytes[i] = Byte(m, 17 + i);
  const size_t have = BlockSize(m) > 17 ? BlockSize(m) - 17 : 0;
  return PrepareDeliverReport(Byte(m, 12), Byte(m, 13), n < have ? n : have, bytes);
}

const RtkTransition* spm1_37SpvDepersonnalisationCnf(RtkReceived* r) {
  uint8_t data[24] = {0x17, 0x00, 0x07, 0x7E, 0x00, 0x14};
  uint8_t text[21] = {};
  for (size_t i = 0; i < 20; ++i) text[i] = Byte(r->message, 12 + i);
  upv_PccToGsm7Bit(text, data + 6, 18);
  SendReceiveRsp(kAckOk, 0, data);
  return EndReception();
}
