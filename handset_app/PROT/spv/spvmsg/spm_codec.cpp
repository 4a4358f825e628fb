#include "handset_app/PROT/spv/spvmsg/spm_codec.h"

#include <cstring>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/din/din3_defense.h"

using spm::SmsDecodedRecord;
using spm::SmsDecodedTpdu;
using spm::SmsEncodedMessage;
using spm::SmsPhoneNumber;

namespace {

constexpr uint8_t kTypeDeliver = 0, kTypeSubmit = 1, kTypeReport = 2;
constexpr uint8_t kMaskSubmit = 0xFC, kMaskDeliver = 0xE4, kMaskReport = 0x24;
constexpr uint8_t kUdhi = 0x40;
constexpr uint8_t kAlphabet7Bit = 0, kAlphabet8Bit = 1, kAlphabetUcs2 = 2, kAlphabetData = 4;
// A text given as UCS2 without a scheme byte.
constexpr uint32_t kSpmDefUcs2Text = static_cast<uint32_t>(MODULE_SPM) << 24 | 0x0400'0500;
constexpr uint8_t kSpmNonBlocking = 2;
constexpr uint8_t kNoClass = 4;
constexpr size_t kMaxAddressDigits = 20;
constexpr size_t kMaxSeptets = 160, kMaxOctets = 140;
constexpr size_t kMaxAlphaChars = 11;  // 20 semi-octets
constexpr size_t kTimeOctets = 7;

bool IsAlpha(uint8_t type) { return (type & 0xF0) == 0xD0; }

// Octets of user data of the given length in the given alphabet.
size_t UdOctets(uint8_t alphabet, size_t length) {
  return alphabet == kAlphabet7Bit ? (length * 7 + 7) / 8 : length;
}

void ToSmsNumber(const UpvPhoneNumber& from, SmsPhoneNumber* to) {
  to->ton_npi = from.ton_npi;
  to->format = from.flag;
  std::memset(to->text, 0, sizeof to->text);
  std::memcpy(to->text, from.digits, strnlen(from.digits, sizeof to->text - 1));
}

void ToUpvNumber(const SmsPhoneNumber& from, UpvPhoneNumber* to) {
  std::memset(to, 0, sizeof *to);
  to->ton_npi = from.ton_npi;
  to->flag = from.format;
  std::memcpy(to->digits, from.text, strnlen(from.text, sizeof from.text));
}

// The service-centre field {octets, TON/NPI, digits} into buf (at most
// kSmsAddressFieldMax + 1 bytes); returns its size.
size_t EncodeScField(const SmsPhoneNumber& number, uint8_t* buf) {
  if (number.text[0] == '\0') {
    buf[0] = 0;
    return 1;
  }
  UpvPhoneNumber n;
  ToUpvNumber(number, &n);
  uint8_t field[spm::kSmsAddressFieldMax + 1];
  const size_t size = upv3_21PhoneNumToBcd(&n, field, sizeof field);
  if (size == 0) {
    buf[0] = 0;
    return 1;
  }
  std::memcpy(buf, field, size);
  return size;
}

// A TP address field for the number into out (room bytes); 0 when it
// does not fit.
size_t EncodeTpAddress(const SmsPhoneNumber& number, uint8_t* out, size_t room) {
  const size_t size = spm2_46NbBytesForDecodedTPDUAdd(&number);
  if (size > room) return 0;
  std::memset(out, 0, size);
  if (number.format == spm::kSmsFormatAlpha && IsAlpha(number.ton_npi)) {
    uint8_t text[kMaxAlphaChars + 1] = {};
    std::memcpy(text, number.text, strnlen(number.text, kMaxAlphaChars));
    uint8_t packed[kMaxAlphaChars] = {};
    upv_PccToGsm7Bit(text, packed, sizeof packed);
    const size_t octets = size - 2;
    out[0] = static_cast<uint8_t>(octets * 2);
    out[1] = number.ton_npi;
    std::memcpy(out + 2, packed, octets);
    return size;
  }
  const char* digits = number.text[0] == '+' ? number.text + 1 : number.text;
  const size_t n = strnlen(digits, sizeof number.text);
  uint8_t type = number.ton_npi;
  if (type == 0xFF || type == 0) {
    type = number.text[0] == '+' ? kUpvTonNpiInternational : kUpvTonNpiUnknown;
  }
  out[0] = static_cast<uint8_t>(n);
  out[1] = type;
  for (size_t i = 0; i < n; ++i) {
    uint8_t nibble = upv3_1AsciiToBcdArray(digits[i]);
    if (nibble > 0x0F) nibble = 0x0F;
    uint8_t& octet = out[2 + i / 2];
    octet = (i & 1) != 0 ? static_cast<uint8_t>(octet | nibble << 4) : nibble;
  }
  if ((n & 1) != 0) out[2 + n / 2] |= 0xF0;
  return size;
}

// The address, PID and DCS at buf + pos, with room left for a time; 0
// when they do not fit.
size_t EncodeAddressPidDcs(const SmsDecodedTpdu& tpdu, uint8_t* buf, size_t pos) {
  const size_t address = EncodeTpAddress(tpdu.address, buf + pos, spm::kSmsEncodedSize - pos);
  if (address == 0) return 0;
  pos += address;
  if (pos + 2 + kTimeOctets > spm::kSmsEncodedSize) return 0;
  buf[pos++] = spm2_39EncodePID(tpdu.msg.pid);
  buf[pos++] = spm2_40EncodeDCS(tpdu.msg.dcs);
  return pos;
}

// User data {length, octets} from the decoded form at buf + pos.
size_t EncodeUserData(const SmsDecodedTpdu& tpdu, uint8_t* buf, size_t pos) {
  const uint8_t length = tpdu.msg.user_data[0];
  const size_t octets = UdOctets(tpdu.msg.dcs[0], length);
  if (octets > kMaxOctets || pos + 1 + octets > spm::kSmsEncodedSize) return 0;
  buf[pos] = length;
  std::memcpy(buf + pos + 1, tpdu.msg.user_data + 1, octets);
  return pos + 1 + octets;
}

// Reads within the received bytes.
struct Cursor {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool Has(size_t k) const { return at <= n && n - at >= k; }
};

// The length of the TP address field at the cursor, 0 when it does not fit.
size_t AddressFieldSize(const Cursor& c) {
  if (!c.Has(2)) return 0;
  const uint8_t semi = c.p[c.at];
  if (semi > kMaxAddressDigits) return 0;
  const size_t size = spm2_47NbBytesForEncodedTPDUAdd(semi);
  return c.Has(size) ? size : 0;
}

bool DecodeUserData(Cursor& c, uint8_t fo, const uint8_t dcs[2], uint8_t convert,
                    SmsDecodedTpdu* out) {
  if (!c.Has(1)) return false;
  const uint8_t length = c.p[c.at];
  const size_t limit = dcs[0] == kAlphabet7Bit ? kMaxSeptets : kMaxOctets;
  if (length > limit) return false;
  if (!c.Has(1 + UdOctets(dcs[0], length))) return false;
  return spm4_100DecodeUDHAndUDInBasicFormat(c.p + c.at, c.n - c.at, dcs[0], convert,
                                             (fo & kUdhi) != 0 ? 1 : 0, out->msg.concat,
                                             out->msg.user_data, 1);
}

// Walks the header elements; false when one runs past the header.
bool WalkHeader(const uint8_t* h, size_t size, uint8_t concat[4], int* special_type,
                uint8_t* special_count) {
  size_t at = 0;
  while (at < size) {
    if (size - at < 2) return false;
    const uint8_t iei = h[at];
    const uint8_t len = h[at + 1];
    if (size - at - 2 < len) return false;
    const uint8_t* v = h + at + 2;
    uint8_t ref = 0, total = 0, seq = 0;
    bool is_concat = false;
    if (iei == 0x00 && len == 3) {
      ref = v[0], total = v[1], seq = v[2], is_concat = true;
    } else if (iei == 0x08 && len == 4) {
      ref = v[1], total = v[2], seq = v[3], is_concat = true;
    } else if (iei == 0x01 && len == 2) {
      if ((v[0] & 0x7F) == 0) {
        *special_type = 0;
        *special_count = v[1];
      }
    }
    if (is_concat && total > 1 && seq != 0 && seq <= total) {
      concat[0] = 1, concat[1] = ref, concat[2] = total, concat[3] = seq;
    }
    at += 2 + len;
  }
  return true;
}

void SetSpecial(uint8_t entry, bool active) {
  uint8_t& bits = gv_spm_SpecialIndications[entry][0];
  bits = static_cast<uint8_t>((bits & 0x3F) | (active ? 0x40 : 0x80));
}

}  // namespace

extern "C" {

__thread uint8_t gv_spm_SpecialIndications[4][2] = {};
__thread uint8_t gv_spm_LastReceivedPid = 0;
__thread uint8_t gv_spm_LastReceivedDcs = 0;

void spm2_90ResetSpecialIndications(void) {
  for (auto& entry : gv_spm_SpecialIndications) {
    entry[0] &= 0x03;
    entry[1] = 0;
  }
}

void spm2_111DecodeByte1(uint8_t fo, uint8_t out[4]) {
  std::memset(out, 0, 4);
  switch (fo & 0x03) {
    case kTypeSubmit: out[0] = fo & kMaskSubmit; break;
    case kTypeDeliver: out[0] = fo & kMaskDeliver; break;
    default: out[0] = fo & kMaskReport; break;
  }
}

void spm2_11DecodePID(uint8_t pid, uint8_t out[2]) {
  uint8_t type = 0xFF;
  if (pid >= 0x40 && pid <= 0x47) {
    type = pid - 0x40;
  } else if (pid == 0x5F || pid == 0x7C || pid == 0x7E || pid == 0x7F) {
    type = pid & 0x3F;
  }
  out[0] = type;
  out[1] = (pid & 0xE0) == 0x20 ? (pid & 0x1F) : 0xFF;
}

void spm2_12DecodeDCS(uint8_t dcs, uint8_t out[2], uint8_t flag) {
  if ((dcs & 0xC0) == 0x00) {
    out[1] = (dcs & 0x10) != 0 ? (dcs & 0x03) : kNoClass;
    const uint8_t alphabet = dcs >> 2 & 0x03;
    out[0] = alphabet == 3 ? 0 : alphabet;
  } else if ((dcs & 0xC0) != 0xC0) {
    out[0] = kAlphabet7Bit;
    out[1] = kNoClass;
  } else if (dcs < 0xF0) {
    if (flag == 1) SetSpecial(dcs & 0x03, (dcs & 0x08) != 0);
    out[0] = (dcs & 0xF0) == 0xE0 ? kAlphabetUcs2 : kAlphabet7Bit;
    out[1] = kNoClass;
  } else {
    out[0] = dcs >> 2 & 1;
    out[1] = dcs & 0x03;
  }
}

void spm2_19DecodeRelativeTime(uint8_t vp, uint8_t out[4]) {
  std::memset(out, 0, 4);
  if (vp < 168) {
    const unsigned minutes = vp < 144 ? (vp + 1u) * 5u : 720u + (vp - 143u) * 30u;
    out[0] = static_cast<uint8_t>(minutes % 60);
    out[1] = static_cast<uint8_t>(minutes / 60);
  } else if (vp <= 196) {
    const unsigned days = vp - 166u;
    out[2] = static_cast<uint8_t>(days % 7);
    out[3] = static_cast<uint8_t>(days / 7);
  } else {
    out[3] = static_cast<uint8_t>(vp - 192);
  }
}

void spm2_20DecodeAbsoluteTime(const uint8_t bytes[7], uint8_t out[24]) {
  std::memset(out, 0, 24);
  for (size_t i = 0; i < 6; ++i) {
    upv3_2BcdToStr(&bytes[i], 2, reinterpret_cast<char*>(out + 3 * i), 3);
  }
  const uint8_t zone = bytes[6] & 0xF7;
  upv3_2BcdToStr(&zone, 2, reinterpret_cast<char*>(out + 18), 3);
  out[21] = (bytes[6] & 0x08) != 0 ? '-' : '+';
}

void spm2_13DecodeTimeInfo(const uint8_t* bytes, uint8_t format, uint8_t* out) {
  if (format == 2) {
    std::memset(out, 0xFF, spm::kSmsTimeSize);
    spm2_19DecodeRelativeTime(bytes[0], out);
  } else if (format == 3) {
    spm2_20DecodeAbsoluteTime(bytes, out);
  } else {
    std::memset(out, 0xFF, spm::kSmsTimeSize);
  }
}

bool spm2_10DecodeTPDUAddress(const uint8_t* field, size_t field_size, SmsPhoneNumber* number) {
  std::memset(number, 0, sizeof *number);
  if (field_size < 1) return false;
  const uint8_t semi = field[0];
  if (semi == 0) {
    if (field_size < 2) return false;
    number->ton_npi = field[1];
    return true;
  }
  if (semi > kMaxAddressDigits) return false;
  const size_t size = spm2_47NbBytesForEncodedTPDUAdd(semi);
  if (size > field_size) return false;
  if (IsAlpha(field[1])) {
    number->ton_npi = field[1];
    number->format = spm::kSmsFormatAlpha;
    const size_t septets = (semi & 0x3F) * 4u / 7u;
    uint8_t text[spm::kSmsNumberTextSize] = {};
    upv_Gsm7BitToPcc(field + 2, septets, text, sizeof text);
    std::memcpy(number->text, text, sizeof number->text - 1);
    return true;
  }
  uint8_t copy[2 + kMaxAddressDigits / 2];
  std::memcpy(copy, field, size);
  copy[0] = static_cast<uint8_t>(size - 1);
  UpvPhoneNumber n;
  std::memset(&n, 0, sizeof n);
  if (upv3_20BcdToPhoneNum(copy, size, &n) == 0) return false;
  ToSmsNumber(n, number);
  return true;
}

bool spm4_100DecodeUDHAndUDInBasicFormat(const uint8_t* ud, size_t ud_size, uint8_t alphabet,
                                         uint8_t convert, uint8_t udhi, uint8_t concat[4],
                                         uint8_t text[spm::kSmsUserDataSize], uint8_t) {
  std::memset(concat, 0, 4);
  if (ud_size < 1) return false;
  const uint8_t length = ud[0];
  const size_t octets = UdOctets(alphabet, length);
  if (octets > kMaxOctets || ud_size - 1 < octets) return false;
  if (udhi != 0) {
    if (octets < 1 || ud[1] + 1u > octets) return false;
    uint8_t found[4] = {};
    int special_type = -1;
    uint8_t special_count = 0;
    if (!WalkHeader(ud + 2, ud[1], found, &special_type, &special_count)) return false;
    std::memcpy(concat, found, 4);
    if (special_type == 0) {
      SetSpecial(0, special_count != 0);
      if (special_count != 0) gv_spm_SpecialIndications[0][1] = special_count;
    }
  }
  std::memset(text, 0, spm::kSmsUserDataSize);
  if (convert == 0) {
    text[0] = length;
    std::memcpy(text + 1, ud + 1, octets);
    return true;
  }
  if (alphabet == kAlphabet7Bit) {
    upv_Gsm7BitToPcc(ud + 1, length, text, spm::kSmsUserDataSize);
  } else if (alphabet == kAlphabetUcs2) {
    const size_t chars = octets / 2 < (spm::kSmsUserDataSize - 2) / 2 ? octets / 2
                                                                      : (spm::kSmsUserDataSize - 2) / 2;
    text[0] = kUpvUcs2Type80;
    text[1] = static_cast<uint8_t>(chars);
    std::memcpy(text + 2, ud + 1, chars * 2);
  } else {
    text[1] = length;
    std::memcpy(text + 2, ud + 1, octets < spm::kSmsUserDataSize - 2 ? octets : spm::kSmsUserDataSize - 2);
  }
  return true;
}

bool spm2_8DecodeDeliverTPDU(const uint8_t* tpdu, size_t length, SmsDecodedTpdu* out, uint8_t) {
  spm2_90ResetSpecialIndications();
  Cursor c{tpdu, length};
  if (!c.Has(1)) return false;
  const uint8_t fo = tpdu[0];
  spm2_111DecodeByte1(fo, out->flags);
  c.at = 1;
  const size_t address = AddressFieldSize(c);
  if (address == 0) return false;
  const uint8_t* oa = tpdu + c.at;
  if (oa[0] == 4 && oa[1] == 0xD0 && (oa[2] & 0x7E) == 0x10 && oa[3] == 0) {
    uint8_t& bits = gv_spm_SpecialIndications[0][0];
    bits = static_cast<uint8_t>((bits & 0x33) | ((oa[2] & 1) != 0 ? 0x40 : 0x80) |
                                ((oa[2] & 0x80) != 0 ? 0x08 : 0x04));
    std::memset(&out->address, 0, sizeof out->address);
    out->address.ton_npi = 0xD0;
    out->address.format = spm::kSmsFormatAlpha;
  } else if (!spm2_10DecodeTPDUAddress(oa, address, &out->address)) {
    return false;
  }
  c.at += address;
  if (!c.Has(2 + kTimeOctets)) return false;
  gv_spm_LastReceivedPid = tpdu[c.at];
  spm2_11DecodePID(tpdu[c.at], out->msg.pid);
  gv_spm_LastReceivedDcs = tpdu[c.at + 1];
  spm2_12DecodeDCS(tpdu[c.at + 1], out->msg.dcs, 1);
  spm2_20DecodeAbsoluteTime(tpdu + c.at + 2, out->msg.time);
  c.at += 2 + kTimeOctets;
  return DecodeUserData(c, fo, out->msg.dcs, 0, out);
}

bool spm2_7DecodeSubmitTPDU(const uint8_t* tpdu, size_t length, SmsDecodedTpdu* out, uint8_t) {
  spm2_90ResetSpecialIndications();
  Cursor c{tpdu, length};
  if (!c.Has(2)) return false;
  const uint8_t fo = tpdu[0];
  spm2_111DecodeByte1(fo, out->flags);
  out->reference = tpdu[1];
  c.at = 2;
  const size_t address = AddressFieldSize(c);
  if (address == 0 || !spm2_10DecodeTPDUAddress(tpdu + c.at, address, &out->address)) return false;
  c.at += address;
  if (!c.Has(2)) return false;
  spm2_11DecodePID(tpdu[c.at], out->msg.pid);
  spm2_12DecodeDCS(tpdu[c.at + 1], out->msg.dcs, 1);
  c.at += 2;
  const uint8_t vpf = fo >> 3 & 0x03;
  const size_t vp_octets = vpf == 2 ? 1 : vpf == 0 ? 0 : kTimeOctets;
  if (!c.Has(vp_octets)) return false;
  if (vpf == 2 || vpf == 3) {
    spm2_13DecodeTimeInfo(tpdu + c.at, vpf, out->msg.time);
  } else {
    std::memset(out->msg.time, 0xFF, sizeof out->msg.time);
  }
  c.at += vp_octets;
  return DecodeUserData(c, fo, out->msg.dcs, out->msg.dcs[1] == 0 ? 1 : 0, out);
}

bool spm2_9DecodeStatusReportTPDU(const uint8_t* tpdu, size_t length, SmsDecodedTpdu* out) {
  Cursor c{tpdu, length};
  if (!c.Has(2)) return false;
  spm2_111DecodeByte1(tpdu[0], out->flags);
  out->reference = tpdu[1];
  c.at = 2;
  const size_t address = AddressFieldSize(c);
  if (address == 0 || !spm2_10DecodeTPDUAddress(tpdu + c.at, address, &out->address)) return false;
  c.at += address;
  if (!c.Has(2 * kTimeOctets + 1)) return false;
  spm2_20DecodeAbsoluteTime(tpdu + c.at, out->report.scts);
  spm2_20DecodeAbsoluteTime(tpdu + c.at + kTimeOctets, out->report.discharge);
  out->report.status = tpdu[c.at + 2 * kTimeOctets];
  return true;
}

void spm2_5DecodeSms(const uint8_t* data, size_t length, SmsDecodedRecord* record, uint8_t status,
                     uint8_t) {
  std::memset(record, 0, sizeof *record);
  if (data == nullptr || length < 1 || data[0] > spm::kSmsAddressFieldMax ||
      length < data[0] + 1u) {
    record->status = spm::kSmsStatusFree;
    return;
  }
  UpvPhoneNumber sca;
  std::memset(&sca, 0, sizeof sca);
  upv3_20BcdToPhoneNum(data, data[0] + 1u, &sca);
  ToSmsNumber(sca, &record->service_centre);
  const uint8_t* tpdu = data + data[0] + 1;
  const size_t tpdu_length = length - data[0] - 1;
  bool ok = tpdu_length >= 1;
  uint8_t result = 0;
  if (ok) {
    switch (tpdu[0] & 0x03) {
      case kTypeDeliver:
        result = status == 255 ? spm::kSmsStatusUnread : status;
        ok = spm2_8DecodeDeliverTPDU(tpdu, tpdu_length, &record->tpdu, 1);
        break;
      case kTypeSubmit:
        result = status;
        ok = spm2_7DecodeSubmitTPDU(tpdu, tpdu_length, &record->tpdu, 1);
        break;
      case kTypeReport:
        result = status == 255 ? spm::kSmsStatusReportUnread : static_cast<uint8_t>(status | 0x18);
        ok = spm2_9DecodeStatusReportTPDU(tpdu, tpdu_length, &record->tpdu);
        break;
      default:
        ok = false;
        break;
    }
  }
  record->status = ok ? result : spm::kSmsStatusFree;
}

uint8_t spm2_28InitMsgStatusFromSim(uint8_t status) {
  if (status == 0xFF) return 0;
  const uint8_t low = status & 0x07;
  return (low & 1) != 0 ? low : 0;
}

// ---- Encoding ----------------------------------------------------------------

uint8_t spm2_39EncodePID(const uint8_t pid[2]) {
  if (pid[1] != 0xFF) return static_cast<uint8_t>(0x20 | (pid[1] & 0x1F));
  if (pid[0] != 0xFF) return static_cast<uint8_t>(0x40 | (pid[0] & 0x3F));
  return 0;
}

uint8_t spm2_40EncodeDCS(const uint8_t dcs[2]) {
  const uint8_t alphabet = dcs[0], cls = dcs[1];
  const bool data = alphabet == kAlphabet8Bit || alphabet == kAlphabetData;
  if (cls >= 1 && cls <= 3) {
    if (alphabet == kAlphabetUcs2) return static_cast<uint8_t>(0x18 | cls);
    return static_cast<uint8_t>((data ? 0xF4 : 0xF0) | cls);
  }
  if (data) return 0x04;
  return alphabet == kAlphabetUcs2 ? 0x08 : 0x00;
}

uint8_t spm2_44EncodeRelativeTime(const uint8_t time[4]) {
  const unsigned minutes = time[0], hours = time[1], days = time[2], weeks = time[3];
  unsigned vp;
  if (weeks > 4 || (weeks == 4 && days > 2)) {
    vp = weeks + 192;
  } else if (days < 2 && weeks == 0) {
    const unsigned total = minutes + 60 * hours;
    vp = total <= 720 ? total / 5 - 1 : (total - 720) / 30 + 143;
  } else {
    vp = days + 7 * weeks + 166;
  }
  return static_cast<uint8_t>(vp);
}

void spm2_45EncodeAbsoluteTime(const uint8_t text[24], uint8_t out[7]) {
  for (size_t i = 0; i < 7; ++i) {
    char slot[3] = {static_cast<char>(text[3 * i]), static_cast<char>(text[3 * i + 1]), 0};
    uint8_t octet = 0xFF;
    upv3_3StrToBcd(slot, &octet, 1);
    out[i] = octet;
  }
  if (text[21] == '-') out[6] |= 0x08;
}

size_t spm2_41EncodeTimeInfo(const uint8_t* time, uint8_t format, uint8_t* out) {
  if (format == 2) {
    out[0] = spm2_44EncodeRelativeTime(time);
    return 1;
  }
  if (format == 3) {
    spm2_45EncodeAbsoluteTime(time, out);
    return kTimeOctets;
  }
  return 0;
}

size_t spm2_46NbBytesForDecodedTPDUAdd(const SmsPhoneNumber* number) {
  if (number->format == spm::kSmsFormatAlpha && IsAlpha(number->ton_npi)) {
    const size_t n = strnlen(number->text, kMaxAlphaChars);
    return (n * 7 + 7) / 8 + 2;
  }
  const char* digits = number->text[0] == '+' ? number->text + 1 : number->text;
  const size_t n = strnlen(digits, sizeof number->text);
  return (n & 1) + n / 2 + 2;
}

size_t spm2_47NbBytesForEncodedTPDUAdd(uint8_t semi_octets) {
  return (semi_octets & 1u) + semi_octets / 2u + 2u;
}

size_t spm2_37EncodeSubmitTPDU(const SmsDecodedTpdu* tpdu, uint8_t* buf, size_t pos, uint8_t) {
  uint8_t fo = static_cast<uint8_t>((tpdu->flags[0] & kMaskSubmit) | kTypeSubmit);
  uint8_t vpf = fo >> 3 & 0x03;
  if (vpf == 1) {  // no stored enhanced validity: sent without one
    fo &= 0xE7;
    vpf = 0;
  }
  if (pos + 2 > spm::kSmsEncodedSize) return 0;
  buf[pos++] = fo;
  buf[pos++] = tpdu->reference;
  pos = EncodeAddressPidDcs(*tpdu, buf, pos);
  if (pos == 0) return 0;
  pos += spm2_41EncodeTimeInfo(tpdu->msg.time, vpf, buf + pos);
  return EncodeUserData(*tpdu, buf, pos);
}

size_t spm2_113EncodeDeliverTPDU(SmsDecodedTpdu* tpdu, uint8_t* buf, size_t pos) {
  if (pos + 1 > spm::kSmsEncodedSize) return 0;
  buf[pos++] = static_cast<uint8_t>(tpdu->flags[0] & (kMaskDeliver & ~kUdhi));
  pos = EncodeAddressPidDcs(*tpdu, buf, pos);
  if (pos == 0) return 0;
  spm2_45EncodeAbsoluteTime(tpdu->msg.time, buf + pos);
  pos += kTimeOctets;
  tpdu->msg.concat[0] = 0;
  return EncodeUserData(*tpdu, buf, pos);
}

bool spm2_35EncodeSms(SmsDecodedRecord* record, SmsEncodedMessage* out, uint8_t) {
  uint8_t buf[spm::kSmsEncodedSize];
  std::memset(buf, 0xFF, sizeof buf);
  const size_t sca = EncodeScField(record->service_centre, buf + 1);
  const bool received =
      record->status == spm::kSmsStatusRead || record->status == spm::kSmsStatusUnread;
  const size_t end = received ? spm2_113EncodeDeliverTPDU(&record->tpdu, buf, 1 + sca)
                              : spm2_37EncodeSubmitTPDU(&record->tpdu, buf, 1 + sca, 0);
  if (end == 0) return false;
  buf[0] = static_cast<uint8_t>(end - 1);
  std::memcpy(out, buf, sizeof buf);
  return true;
}

size_t spm2_108GetLengthOfTpduSms(const SmsEncodedMessage* message) {
  const size_t n = message->length;
  if (n > sizeof message->bytes || message->bytes[0] > spm::kSmsAddressFieldMax) return 255;
  const size_t start = message->bytes[0] + 1u;
  Cursor c{message->bytes, n, start};
  if (!c.Has(1)) return 255;
  const uint8_t fo = message->bytes[start];
  size_t head;
  size_t tail;
  if ((fo & 0x03) == kTypeDeliver) {
    head = 1, tail = 2 + kTimeOctets;
  } else if ((fo & 0x03) == kTypeSubmit) {
    const uint8_t vpf = fo >> 3 & 0x03;
    head = 2, tail = 2 + (vpf == 2 ? 1 : vpf == 0 ? 0 : kTimeOctets);
  } else {
    return 255;
  }
  c.at += head;
  const size_t address = AddressFieldSize(c);
  if (address == 0) return 255;
  c.at += address;
  if (!c.Has(tail + 1)) return 255;
  uint8_t decoded[2];
  spm2_12DecodeDCS(message->bytes[c.at + 1], decoded, 0);
  c.at += tail;
  const size_t total = c.at - start + 1 + UdOctets(decoded[0], message->bytes[c.at]);
  return start + total <= n ? total : 255;
}

bool spm2_101EncodeNewScaInLengthAndMsgPdu(SmsEncodedMessage* message, const SmsPhoneNumber* number) {
  const size_t tpdu = spm2_108GetLengthOfTpduSms(message);
  if (tpdu == 255) return false;
  uint8_t buf[spm::kSmsEncodedSize];
  std::memset(buf, 0xFF, sizeof buf);
  const size_t sca = EncodeScField(*number, buf + 1);
  if (sca + tpdu > sizeof message->bytes) return false;
  std::memcpy(buf + 1 + sca, message->bytes + message->bytes[0] + 1, tpdu);
  buf[0] = static_cast<uint8_t>(sca + tpdu);
  std::memcpy(message, buf, sizeof buf);
  return true;
}

bool spm2_110EncodeNewScaInStatusAndMsgPdu(uint8_t record[spm::kSimSmsRecordSize],
                                           const SmsPhoneNumber* number) {
  SmsEncodedMessage message;
  std::memset(&message, 0xFF, sizeof message);
  message.length = spm::kSimSmsRecordSize - 1;
  std::memcpy(message.bytes, record + 1, spm::kSimSmsRecordSize - 1);
  const size_t tpdu = spm2_108GetLengthOfTpduSms(&message);
  if (tpdu == 255) return false;
  uint8_t buf[spm::kSimSmsRecordSize];
  std::memset(buf, 0xFF, sizeof buf);
  buf[0] = record[0];
  const size_t sca = EncodeScField(*number, buf + 1);
  if (sca + tpdu > spm::kSimSmsRecordSize - 1) return false;
  std::memcpy(buf + 1 + sca, message.bytes + message.bytes[0] + 1, tpdu);
  std::memcpy(record, buf, sizeof buf);
  return true;
}

uint8_t spm4_021EncodeUserData(const uint8_t* text, uint8_t* ud, uint8_t alphabet) {
  std::memset(ud, 0, spm::kSmsUserDataSize);
  if (alphabet == kAlphabet8Bit || alphabet == kAlphabetData) {
    const size_t n = text[1] < kMaxOctets ? text[1] : kMaxOctets;
    ud[0] = static_cast<uint8_t>(n);
    std::memcpy(ud + 1, text + 2, n);
    return 1;
  }
  if (alphabet == kAlphabetUcs2) {
    if (text[0] < kUpvUcs2Type80 || text[0] > kUpvUcs2Type82) {
      din3_0GeneralDefense(kSpmNonBlocking, kSpmDefUcs2Text);
      ud[0] = 0;
      return 0;
    }
    uint8_t field[2 + kMaxOctets];
    const size_t n = upv5_6AppiToUcs2Type80WithLength(text, spm::kSmsUserDataSize, field, sizeof field);
    size_t octets = n >= 2 ? n - 2 : 0;
    if (octets > 2u * text[1]) octets = 2u * text[1];
    if (octets > kMaxOctets) octets = kMaxOctets;
    ud[0] = static_cast<uint8_t>(octets);
    std::memcpy(ud + 1, field + 2, octets);
    return 1;
  }
  uint8_t pcc[spm::kSmsUserDataSize + 1] = {};
  std::memcpy(pcc, text, spm::kSmsUserDataSize);
  size_t septets = upv_PccToGsm7Bit(pcc, ud + 1, kMaxOctets);
  if (septets > kMaxSeptets) septets = kMaxSeptets;
  ud[0] = static_cast<uint8_t>(septets);
  return 1;
}

uint8_t spm4_005EncodeUDHAndUDFromBasicFormat(uint8_t* ud, uint8_t alphabet, uint8_t, const uint8_t* text) {
  return spm4_021EncodeUserData(text, ud, alphabet);
}

uint8_t spm2_32SameAddress(const uint8_t* a, const uint8_t* b, size_t n) {
  return std::memcmp(a, b, n) == 0 ? 1 : 0;
}

}  // extern "C"

size_t spm_EncodeTpAddress(const spm::SmsPhoneNumber* number, uint8_t* out, size_t room) {
  return EncodeTpAddress(*number, out, room);
}

size_t spm_EncodeScField(const spm::SmsPhoneNumber* number, uint8_t out[spm::kSmsAddressFieldMax + 1]) {
  return EncodeScField(*number, out);
}

bool spm_DecodeScField(const uint8_t* field, size_t field_size, spm::SmsPhoneNumber* number) {
  UpvPhoneNumber n{};
  const bool ok = upv3_20BcdToPhoneNum(field, field_size, &n) != 0;
  ToSmsNumber(n, number);
  return ok;
}
