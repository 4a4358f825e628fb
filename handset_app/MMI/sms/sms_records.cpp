#include "handset_app/MMI/sms/sms_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/sms/sms_read.h"
#include "handset_app/MMI/sms/sms_trace.h"
#include "handset_app/MMI/sms/tsn/tsn_adapter.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"

TsnSmsRecord gTsnRecordArea[kTsnEditRecords];
TsnSmsRecord gTsnSaveList[kTsnSaveRecords];

namespace {

using sms::DcsAlphabet;

constexpr size_t kFieldBytes = 12, kDigitBytes = 10;
constexpr size_t kBodyBytes = kTsnRecordBytes - 12;
constexpr uint8_t kFirstOctetKept = 0x04 | 0x20 | 0x40 | 0x80;  // MMS/RD, SRR/SRI, UDHI, reply path
constexpr uint8_t kVpfMask = 0x18, kVpfRelative = 0x10;
constexpr size_t kAlphaChars = kDigitBytes * 8 / 7;  // 11 septets in 10 bytes
constexpr size_t kMaxNumberChars = 21;

uint8_t g_edit_count = 0;
uint8_t g_built_count = 0;
TsnPacketBuilder g_packet_builder = nullptr;

bool IsAlphanumeric(const spm::SmsPhoneNumber& n) {
  return n.format == spm::kSmsFormatAlpha && (n.ton_npi & 0xF0) == 0xD0;
}

size_t TextLength(const spm::SmsPhoneNumber& n) { return strnlen(n.text, sizeof n.text); }

// Semi-octets written in a 10-byte digit field (up to the first 0xF).
uint8_t DigitCount(const uint8_t* digits) {
  uint8_t n = 0;
  for (size_t i = 0; i < kDigitBytes * 2; ++i, ++n) {
    const uint8_t d = (i % 2) == 0 ? (digits[i / 2] & 0x0F) : (digits[i / 2] >> 4);
    if (d == 0x0F) break;
  }
  return n;
}

uint8_t ProtocolId(const uint8_t pid[2]) {
  const uint8_t type = pid[0], device = pid[1];
  if (device == 0xFF) return type == 0xFF ? 0 : static_cast<uint8_t>((type & 0x3F) | 0x40);
  return static_cast<uint8_t>((device & 0x1F) | 0x20);
}

uint8_t DataCoding(const uint8_t dcs[2]) {
  const uint8_t alphabet = dcs[0], cls = dcs[1];
  const bool eight_bit = alphabet == 1 || alphabet == 4;
  if (cls > 3) return eight_bit ? 0x04 : alphabet == 2 ? 0x08 : 0x00;
  if (alphabet == 2) return static_cast<uint8_t>(0x18 | cls);
  return static_cast<uint8_t>((eight_bit ? 0xF4 : 0xF0) | cls);
}

// The 7-byte validity or time stamp of the record.
void ValidityOrTime(const spm::SmsDecodedTpdu& tpdu, uint8_t out[7]) {
  std::memset(out, 0, 7);
  const uint8_t* time = tpdu.msg.time;
  if ((tpdu.flags[0] & kVpfMask) == kVpfRelative) {
    // Less than five minutes is the shortest period (0), not 63 weeks.
    const bool none = time[3] == 0 && time[2] == 0 && time[1] == 0 && time[0] < 5;
    out[0] = none ? 0 : spm2_44EncodeRelativeTime(time);
  } else if (time[0] >= '0' && time[0] <= '9') {
    spm2_45EncodeAbsoluteTime(time, out);
  }
}

// Octets of user data of a length byte for an alphabet, at most 140.
size_t UserDataBytes(uint8_t alphabet_is_gsm7, uint8_t length) {
  const size_t n = alphabet_is_gsm7 != 0 ? (static_cast<size_t>(length) * 7 + 7) / 8 : length;
  return std::min<size_t>(n, kSmsUserDataOctets);
}

}  // namespace

bool tsn_IsRecordPresent(const TsnSmsRecord& r) {
  return r.firstOctet != 0 || r.addressLength != 0 || r.addressType != 0 || r.userDataLength != 0;
}

void tsn_PhoneNumToBcd(const spm::SmsPhoneNumber& number, uint8_t out[12]) {
  SMS_TRACE(" **Tessan_PhoneNumToBcd ** ");
  std::memset(out, 0xFF, kFieldBytes);
  const size_t length = TextLength(number);
  if (length == 0) {
    out[0] = 0;
    return;
  }
  if (IsAlphanumeric(number)) {
    uint8_t pcc[kAlphaChars + 1] = {};
    std::memcpy(pcc, number.text, std::min(length, kAlphaChars));
    std::memset(out + 2, 0, kDigitBytes);
    const size_t septets = std::min(upv_PccToGsm7Bit(pcc, out + 2, kDigitBytes), kAlphaChars);
    out[0] = static_cast<uint8_t>((septets * 7 + 3) / 4);
    out[1] = number.ton_npi;
    return;
  }
  char text[kMaxNumberChars + 1] = {};
  std::memcpy(text, number.text, std::min(length, kMaxNumberChars));
  UpvPhoneNumber n{number.ton_npi, 0, {}};
  std::snprintf(n.digits, sizeof n.digits, "%s", text);
  if (text[0] == '+' && std::strlen(text) <= 2) {
    upv3_10StdTonNpi(&n);
  } else {
    const uint8_t type = upv3_11GsmStringType(text);
    n.ton_npi = type != kUpvTonNpiInvalid && type != kUpvTonNpiControl ? type
                : text[0] == '+'                                          ? kUpvTonNpiInternational
                                                                          : kUpvTonNpiUnknown;
  }
  out[1] = n.ton_npi;
  // Digits beyond 20 are cut: the field holds 10 bytes of them.
  char digits[kDigitBytes * 2 + 1] = {};
  size_t k = 0;
  for (const char* c = text; *c != '\0' && k < kDigitBytes * 2; ++c) {
    if (upv3_1AsciiToBcdArray(*c) != 0xFF) digits[k++] = *c;
  }
  const size_t used = upv3_3StrToBcd(digits, out + 2, kDigitBytes);
  out[0] = static_cast<uint8_t>(used + 1);
}

void tsn_ConvertForEngine(const spm::SmsDecodedTpdu& tpdu, uint8_t* body, uint8_t packText) {
  TsnSmsRecord r{};
  r.firstOctet = static_cast<uint8_t>(tpdu.flags[0] & kFirstOctetKept);
  r.messageReference = 0;
  uint8_t field[kFieldBytes];
  tsn_PhoneNumToBcd(tpdu.address, field);
  r.addressLength = field[0];
  r.addressType = field[1];
  std::memcpy(r.addressDigits, field + 2, kDigitBytes);
  if (!IsAlphanumeric(tpdu.address)) r.addressLength = field[0] == 0 ? 0 : DigitCount(field + 2);
  r.protocolId = ProtocolId(tpdu.msg.pid);
  r.dataCoding = DataCoding(tpdu.msg.dcs);
  ValidityOrTime(tpdu, r.validityOrTimeStamp);
  const uint8_t gsm7 = tpdu.msg.dcs[0] == 0 ? 1 : 0;
  uint8_t ud[spm::kSmsUserDataSize] = {};
  if (packText != 0) {
    spm4_005EncodeUDHAndUDFromBasicFormat(ud, tpdu.msg.dcs[0], tpdu.msg.concat[0], tpdu.msg.user_data);
  } else {
    std::memcpy(ud, tpdu.msg.user_data, sizeof ud);
  }
  // A length beyond the 140 octets is cut to what the record holds.
  const size_t bytes = UserDataBytes(gsm7, ud[0]);
  r.userDataLength = gsm7 != 0 ? static_cast<uint8_t>(std::min<size_t>(ud[0], bytes * 8 / 7)) : static_cast<uint8_t>(bytes);
  std::memcpy(r.userData, ud + 1, bytes);
  std::memcpy(body, reinterpret_cast<const uint8_t*>(&r) + 12, kBodyBytes);
}

void tsn_PrepareReply(const uint8_t* block) {
  if (block == nullptr) return;
  spm::SmsDecodedRecord rec;
  std::memcpy(&rec, block + 16, sizeof rec);
  uint8_t record[kTsnRecordBytes];
  tsn_PhoneNumToBcd(rec.service_centre, record);
  tsn_ConvertForEngine(rec.tpdu, record + 12, 1);
  std::memcpy(&gTsnSaveList[0], record, sizeof record);
}

void tsn_SetEditCount(uint8_t n) { g_edit_count = n; }

void tsn_LoadPackets(const uint8_t* const* parts, uint8_t count) {
  std::memset(gTsnRecordArea, 0, sizeof gTsnRecordArea);
  const uint8_t n = std::min(count, kTsnEditRecords);
  for (uint8_t i = 0; i < n; ++i) {
    if (parts != nullptr && parts[i] != nullptr) std::memcpy(&gTsnRecordArea[i], parts[i], kTsnRecordBytes);
  }
  tsn_SetEditCount(n);
}

uint8_t tsn_EditMessages() {
  TsnLayoutIndex = TSN_LAYOUT_EDITOR;
  const uint8_t n = std::min(g_edit_count, kTsnEditRecords);
  // The engine reads each segment's record only; a packet of our own keeps
  // its link empty.
  static SMS_PACKET packets[kTsnEditRecords];
  SMS_PACKET* array[kTsnEditRecords] = {};
  for (uint8_t i = 0; i < n; ++i) {
    if (!tsn_IsRecordPresent(gTsnRecordArea[i])) continue;
    packets[i].record = gTsnRecordArea[i];
    packets[i].next = nullptr;
    array[i] = &packets[i];
  }
  ClientPduArray pdus{n, array};
  return static_cast<uint8_t>(tsn_ClientEvent(kClientEditReceived, 0, reinterpret_cast<uintptr_t>(&pdus)) & 0xFF);
}

uint16_t tsn_PlayMessage(const uint8_t* const* parts, uint8_t count) {
  if (!tsn_IsEngineInstalled()) return kTsnNoViewer;
  TsnLayoutIndex = TSN_LAYOUT_VIEWER;
  tsn_DrawScreenFrame();
  const uint8_t n = std::min(count, kTsnEditRecords);
  static SMS_PACKET packets[kTsnEditRecords];
  SMS_PACKET* array[kTsnEditRecords] = {};
  for (uint8_t i = 0; i < n; ++i) {
    if (parts == nullptr || parts[i] == nullptr) continue;
    std::memcpy(&packets[i].record, parts[i], kTsnRecordBytes);
    packets[i].next = nullptr;
    array[i] = &packets[i];
  }
  ClientPduArray pdus{n, array};
  const uint32_t answer = tsn_ClientEvent(kClientShowReceived, 0, reinterpret_cast<uintptr_t>(&pdus));
  if (!tsn_IsClientActive()) {
    TsnLayoutIndex = TSN_LAYOUT_FULL;
    return kTsnNoViewer;
  }
  return static_cast<uint16_t>(answer & 0xFFFF);
}

uint8_t tsn_BuildMessagesToSave(uint8_t kind, const char* recipient) {
  std::memset(gTsnRecordArea, 0, sizeof gTsnRecordArea);
  EditorBuild head{};
  tsn_ClientEvent(kEditorBuildMessage, 0, reinterpret_cast<uintptr_t>(&head));
  TsnBuiltHead = head.packets;
  TsnBuildPending = 1;
  uint8_t count = 0;
  for (const SMS_PACKET* p = head.packets; p != nullptr && count < 0xFF; p = p->next) ++count;
  if (head.count != count) SMS_TRACE("DevFail : %s(%d : %d)", "tsn_BuildMessagesToSave", head.count, count);
  g_built_count = count;
  // A message of more segments than the handset sends or saves is refused
  // whole: none of it is copied.
  if (count == 0 || count > kTsnSaveRecords) return 0;
  const SMS_PACKET* p = head.packets;
  for (uint8_t i = 0; i < count; ++i, p = p->next) gTsnRecordArea[i] = p->record;
  if (kind == kTsnSaveInHandset) {
    spm::SmsPhoneNumber number{};
    std::snprintf(number.text, sizeof number.text, "%.21s", recipient != nullptr ? recipient : "");
    uint8_t field[kFieldBytes];
    tsn_PhoneNumToBcd(number, field);
    SMS_TRACE("Tessan_BuildMeMessageSave Len : %d, Type : %d", field[0], field[1]);
    SMS_TRACE("%02x %02x %02x %02x %02x %02x %02x %02x %02x", field[2], field[3], field[4], field[5], field[6],
              field[7], field[8], field[9], field[10]);
    for (uint8_t i = 0; i < count; ++i) {
      TsnSmsRecord& r = gTsnRecordArea[i];
      std::memset(&r.addressLength, 0xFF, kFieldBytes);
      r.addressLength = field[0] == 0 ? 0 : DigitCount(field + 2);
      r.addressType = field[1];
      std::memcpy(r.addressDigits, field + 2, kDigitBytes);
    }
  }
  return 1;
}

uint8_t tsn_BuiltCount() { return g_built_count; }

uint8_t tsn_GetSenderNumber(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  out[0] = '\0';
  const TsnSmsRecord* r = nullptr;
  for (const TsnSmsRecord& e : gTsnRecordArea) {
    if (r == nullptr && tsn_IsRecordPresent(e)) r = &e;
  }
  if (r == nullptr || r->addressLength == 0 || r->addressLength == 0xFF) return 0;
  if (((r->addressType >> 4) & 0x7) != 0x5) {
    sms::AddressText(&r->addressLength, out, size);
    return out[0] != '\0' ? kTsnSenderUsable : 0;
  }
  // An alphanumeric sender is usable only when it is all digits.
  const size_t septets = std::min<size_t>(r->addressLength * 4u / 7u, kAlphaChars);
  uint8_t text[kAlphaChars + 1] = {};
  const size_t n = upv_Gsm7BitToPcc(r->addressDigits, septets, text, sizeof text);
  bool digits = n > 0 && n <= 22;
  for (size_t i = 0; i < n && digits; ++i) digits = text[i] >= '0' && text[i] <= '9';
  if (!digits || n + 1 > size) return 0;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return kTsnSenderUsable;
}

void tsn_CopyUserData(const TsnSmsRecord& r, uint8_t concat[4], uint8_t user_data[spm::kSmsUserDataSize]) {
  std::memset(concat, 0, 4);
  std::memset(user_data, 0, spm::kSmsUserDataSize);
  if ((r.firstOctet & kSmsFirstOctetUdhi) != 0) {
    sms::UdhSummary u{};
    sms::ParseUdh(&u, r.userData, kSmsUserDataOctets);
    if ((u.present & (sms::kUdhConcat8 | sms::kUdhConcat16)) != 0 && u.total > 1) {
      concat[0] = 1;
      concat[1] = static_cast<uint8_t>(u.reference);
      concat[2] = u.total;
      concat[3] = u.sequence;
    }
  }
  const uint8_t gsm7 = DcsAlphabet(r.dataCoding) == 0 ? 1 : 0;
  user_data[0] = r.userDataLength;
  std::memcpy(user_data + 1, r.userData, UserDataBytes(gsm7, r.userDataLength));
}

void tsn_InstallPacketBuilder(TsnPacketBuilder builder) { g_packet_builder = builder; }

uint8_t tsn_BuildPackets(const uint8_t* packets[kTsnEditRecords]) {
  for (uint8_t i = 0; i < kTsnEditRecords; ++i) packets[i] = nullptr;
  if (g_packet_builder != nullptr) {
    const uint8_t n = g_packet_builder(packets);
    return n <= kTsnEditRecords ? n : kTsnEditRecords;
  }
  if (tsn_BuildMessagesToSave(0, nullptr) == 0) return tsn_BuiltCount();
  const uint8_t n = tsn_BuiltCount();
  for (uint8_t i = 0; i < n; ++i) packets[i] = reinterpret_cast<const uint8_t*>(&gTsnRecordArea[i]);
  return n;
}
