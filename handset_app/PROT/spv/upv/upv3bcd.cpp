// Phone numbers in BCD form, TON/NPI, comparison, subaddresses, PLMNs and
// bearer capabilities.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_internal.h"

std::atomic<UpvGsmStringTypeFn> gv_upv_GsmStringType{nullptr};
std::atomic<UpvCmpGsmStringFn> gv_upv_CmpGsmString{nullptr};

namespace {

constexpr uint8_t kNoNibble = 255;
constexpr uint8_t kPauseNibble = 0xC;
constexpr uint8_t kSkippedNibble = 0xE;
constexpr uint8_t kEndNibble = 0xF;
// A length byte counts the TON/NPI byte and the digit bytes.
constexpr size_t kMaxDigitBytes = 254;

std::atomic<uint16_t> v_upv_NetworkCountryCode{0};

// The handset's bearer capabilities (GSM 04.08 octets 3 on): full rate,
// GSM coding, circuit mode, point to point, no rate adaption, I.440/450
// access, 8 data bits, 1 stop bit, 9.6 kbit/s at 16 kbit/s intermediate
// rate, no parity.
// Data: 3.1 kHz audio, full duplex, asynchronous, non-transparent, V.32.
constexpr uint8_t kBcData[] = {0xA2, 0x88, 0x81, 0x21, 0x15, 0x63, 0xA6};
// Fax: group 3, unstructured, synchronous, transparent, no modem.
constexpr uint8_t kBcFax[] = {0xA3, 0xB8, 0x81, 0x20, 0x15, 0x63, 0x80};
// Auxiliary speech: octet 3 alone.
constexpr uint8_t kBcAuxSpeech[] = {0xA6};
static_assert(sizeof kBcData <= kUpvBearerCapabilitySize && sizeof kBcFax <= kUpvBearerCapabilitySize);

// What a BCD field holds: a number (its DTMF part after the first pause
// left out or kept), or a supplementary-service string, whose nibbles 0xC
// to 0xE are the characters a, b and c.
enum class Form { kNumber, kNumberAndDtmf, kSsString };

bool IsPause(char c) { return c == 'P' || c == 'W'; }

uint8_t SsNibble(char c) {
  if (c >= 'a' && c <= 'c') return static_cast<uint8_t>(0xC + (c - 'a'));
  if (c == '*') return 0xA;
  if (c == '#') return 0xB;
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  return kNoNibble;
}

uint8_t Nibble(Form form, char c) {
  return form == Form::kSsString ? SsNibble(c) : upv3_1AsciiToBcdArray(c);
}

size_t TextLength(const char* text, size_t size) { return strnlen(text, size); }

void Clear(UpvPhoneNumber* number) {
  number->ton_npi = kUpvTonNpiInvalid;
  number->flag = 0xFF;
  number->digits[0] = '\0';
}

// BCD digits (first digit in the low nibble) into a zero-ended text; false
// (and the empty text) when they do not fit size.
bool DecodeBcd(const uint8_t* bcd, size_t digit_count, char* text, size_t size, Form form,
               size_t* written) {
  static constexpr char kDialling[] = "0123456789*#P?";
  static constexpr char kSs[] = "0123456789*#abc";
  *written = 0;
  if (text == nullptr || size == 0) return false;
  text[0] = '\0';
  if (bcd == nullptr) return digit_count == 0;
  size_t out = 0;
  for (size_t i = 0; i < digit_count; ++i) {
    const uint8_t nibble = (i % 2 == 0) ? (bcd[i / 2] & 0x0F) : (bcd[i / 2] >> 4);
    if (nibble == kEndNibble) break;
    char c;
    if (form == Form::kSsString) {
      c = kSs[nibble];
    } else {
      if (nibble == kSkippedNibble) continue;
      if (nibble == kPauseNibble && form == Form::kNumber) break;
      c = kDialling[nibble];
    }
    if (out + 1 >= size) {
      text[0] = '\0';
      return false;
    }
    text[out++] = c;
  }
  text[out] = '\0';
  *written = out;
  return true;
}

// Packs the characters of text that have a nibble; false (all 0xFF) when
// they do not fit size.
bool PackBcd(const char* text, Form form, uint8_t* buffer, size_t size, size_t* used) {
  memset(buffer, 0xFF, size);
  *used = 0;
  size_t nibbles = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const uint8_t nibble = Nibble(form, *p);
    if (nibble == kNoNibble) continue;
    const size_t byte = nibbles / 2;
    if (byte >= size) {
      memset(buffer, 0xFF, size);
      return false;
    }
    if (nibbles % 2 == 0) {
      buffer[byte] = static_cast<uint8_t>(0xF0 | nibble);
    } else {
      buffer[byte] = static_cast<uint8_t>((buffer[byte] & 0x0F) | (nibble << 4));
    }
    ++nibbles;
  }
  *used = (nibbles + 1) / 2;
  return true;
}

// Digits of a BCD field {length, TON/NPI, digits} into text (a "+" in front
// for an international TON); false when the field or the text is too small.
bool DecodeField(const uint8_t* field, size_t field_size, Form form, bool with_plus,
                 UpvPhoneNumber* number) {
  Clear(number);
  if (field == nullptr || field_size == 0) return false;
  const uint8_t length = field[0];
  if (length == 0 || length == 1 || length == 0xFF) {
    upv3_10StdTonNpi(number);
    return true;
  }
  if (static_cast<size_t>(length) + 1 > field_size) return false;
  const uint8_t ton_npi = field[1];
  size_t pos = 0;
  if (with_plus && ((ton_npi >> 4) & 0x7) == 1) number->digits[pos++] = '+';
  const size_t digits = 2 * (static_cast<size_t>(length) - 1);
  size_t written = 0;
  if (!DecodeBcd(field + 2, digits, number->digits + pos, sizeof number->digits - pos, form,
                 &written)) {
    Clear(number);
    return false;
  }
  if (ton_npi == kUpvTonNpiInvalid) {
    upv3_10StdTonNpi(number);
  } else {
    number->ton_npi = ton_npi;
    number->flag = 0xFF;
  }
  return true;
}

// The type of number of a text: the installed classifier's for a number
// (a lone "+" and a text it cannot type take the standard rule's).
uint8_t Classify(const char* text, Form form) {
  const UpvGsmStringTypeFn classify = gv_upv_GsmStringType.load(std::memory_order_acquire);
  if (form == Form::kNumber && classify != nullptr && std::strcmp(text, "+") != 0) {
    uint8_t buffer[2 + kUpvPhoneTextSize] = {kUpvTonNpiInvalid, 0xFF};
    std::memcpy(buffer + 2, text, std::strlen(text) + 1);
    const uint8_t ton_npi = classify(buffer);
    if (ton_npi != kUpvTonNpiInvalid) return ton_npi;
  }
  return upv3_11GsmStringType(text);
}

size_t EncodeRecord(const UpvPhoneNumber* number, uint8_t* buffer, size_t size, Form form) {
  if (number == nullptr || buffer == nullptr || size < 2) return 0;
  char text[kUpvPhoneTextSize];
  const size_t len = TextLength(number->digits, sizeof number->digits);
  if (len == sizeof number->digits) {
    memset(buffer, 0xFF, size);
    return 0;
  }
  memcpy(text, number->digits, len + 1);
  if (form == Form::kNumber) upv3_23RemoveDtmf(text);
  uint8_t ton_npi = number->ton_npi;
  if (number->flag != 0xFF || ton_npi == kUpvTonNpiInvalid) ton_npi = Classify(text, form);

  memset(buffer, 0xFF, size);
  size_t bytes = 0;
  if (!PackBcd(text, form, buffer + 2, std::min(size - 2, kMaxDigitBytes), &bytes)) return 0;
  buffer[0] = static_cast<uint8_t>(bytes + 1);
  buffer[1] = ton_npi;
  return bytes + 2;
}

// The digits of a BCD number field for the comparison (no "+", no DTMF).
bool ComparableDigits(const uint8_t* field, size_t size, UpvPhoneNumber* number) {
  return DecodeField(field, size, Form::kNumber, false, number);
}

bool DigitsAgree(char a, char b) { return a == b || a == '?' || b == '?'; }

bool IsMinLength8Network(uint16_t mcc) {
  return mcc == 216 || mcc == 274 || mcc == 424 || mcc == 250;
}

}  // namespace

uint8_t upv3_1AsciiToBcdArray(char c) {
  UPV_CALLED(upv::kFileBcd);
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  switch (c) {
    case '*': return 0xA;
    case '#': return 0xB;
    case 'P':
    case 'W': return kPauseNibble;
    case '?': return 0xD;
    default: return kNoNibble;
  }
}

size_t upv3_4BcdToStrWithDtmf(const uint8_t* bcd, size_t digit_count, char* text, size_t size,
                              uint8_t pause_flag) {
  UPV_CALLED(upv::kFileBcd);
  size_t written = 0;
  DecodeBcd(bcd, digit_count, text, size, pause_flag != 0 ? Form::kNumberAndDtmf : Form::kNumber,
            &written);
  return written;
}

size_t upv3_2BcdToStr(const uint8_t* bcd, size_t digit_count, char* text, size_t size) {
  UPV_CALLED(upv::kFileBcd);
  return upv3_4BcdToStrWithDtmf(bcd, digit_count, text, size, 1);
}

size_t upv3_3StrToBcd(const char* text, uint8_t* buffer, size_t size) {
  UPV_CALLED(upv::kFileBcd);
  if (buffer == nullptr) return 0;
  size_t used = 0;
  PackBcd(text != nullptr ? text : "", Form::kNumberAndDtmf, buffer, size, &used);
  return used;
}

uint8_t upv3_11GsmStringType(const char* text) {
  UPV_CALLED(upv::kFileBcd);
  if (text == nullptr || text[0] == '\0') return kUpvTonNpiInvalid;
  if (strpbrk(text, "*#abc") != nullptr) return kUpvTonNpiControl;
  const bool international = text[0] == '+';
  const char* digits = international ? text + 1 : text;
  if (*digits == '\0') return kUpvTonNpiInvalid;
  for (const char* p = digits; *p != '\0'; ++p) {
    if (upv3_1AsciiToBcdArray(*p) == kNoNibble) return kUpvTonNpiInvalid;
  }
  return international ? kUpvTonNpiInternational : kUpvTonNpiUnknown;
}

void upv3_10StdTonNpi(UpvPhoneNumber* number) {
  UPV_CALLED(upv::kFileBcd);
  if (number == nullptr) return;
  if (TextLength(number->digits, sizeof number->digits) == sizeof number->digits) {
    number->digits[0] = '\0';
  }
  number->ton_npi = upv3_11GsmStringType(number->digits);
  number->flag = 0xFF;
}

void upv3_12AddInterCharacter(char* text, size_t size) {
  UPV_CALLED(upv::kFileBcd);
  if (text == nullptr || size == 0) return;
  const size_t len = TextLength(text, size);
  if (len == size || text[0] == '+' || len + 2 > size) return;
  memmove(text + 1, text, len + 1);
  text[0] = '+';
}

void upv3_13RemoveInterCharacter(char* text) {
  UPV_CALLED(upv::kFileBcd);
  if (text == nullptr || text[0] != '+') return;
  memmove(text, text + 1, strlen(text));
}

uint8_t upv3_20BcdToPhoneNum(const uint8_t* field, size_t field_size, UpvPhoneNumber* number) {
  UPV_CALLED(upv::kFileBcd);
  if (number == nullptr) return 0;
  return DecodeField(field, field_size, Form::kNumber, true, number) ? 1 : 0;
}

uint8_t upv3_25BcdToPhoneNumAndDtmf(const uint8_t* field, size_t field_size,
                                    UpvPhoneNumber* number) {
  UPV_CALLED(upv::kFileBcd);
  if (number == nullptr) return 0;
  return DecodeField(field, field_size, Form::kNumberAndDtmf, true, number) ? 1 : 0;
}

size_t upv3_21PhoneNumToBcd(const UpvPhoneNumber* number, uint8_t* buffer, size_t size) {
  UPV_CALLED(upv::kFileBcd);
  return EncodeRecord(number, buffer, size, Form::kNumber);
}

size_t upv3_22PhoneNumberAndDtmfToBcd(const UpvPhoneNumber* number, uint8_t* buffer,
                                      size_t size) {
  UPV_CALLED(upv::kFileBcd);
  return EncodeRecord(number, buffer, size, Form::kNumberAndDtmf);
}

void upv3_23RemoveDtmf(char* text) {
  UPV_CALLED(upv::kFileBcd);
  if (text == nullptr) return;
  for (char* p = text; *p != '\0'; ++p) {
    if (IsPause(*p)) {
      *p = '\0';
      return;
    }
  }
}

size_t upv3_24SsStringToBcd(const UpvPhoneNumber* ss, uint8_t* buffer, size_t size) {
  UPV_CALLED(upv::kFileBcd);
  return EncodeRecord(ss, buffer, size, Form::kSsString);
}

uint8_t upv3_28BcdToSsString(const uint8_t* field, size_t field_size, UpvPhoneNumber* ss) {
  UPV_CALLED(upv::kFileBcd);
  if (ss == nullptr) return 0;
  return DecodeField(field, field_size, Form::kSsString, true, ss) ? 1 : 0;
}

void upv3_31SetNetworkCountryCode(uint16_t mcc) {
  UPV_CALLED(upv::kFileBcd);
  v_upv_NetworkCountryCode.store(mcc, std::memory_order_relaxed);
}

// Mode 0xFF: the numbers match when they agree digit for digit from the
// start. Otherwise they are compared from their last digit backwards: equal
// lengths match on full agreement; different lengths when they agree on at
// least the minimum length (8 digits on the networks 216, 274, 424 and 250,
// 9 elsewhere, but no more than either length counted as at least 6).
uint8_t upv3_30CmpPhoneNumber(const uint8_t* number_a, size_t size_a, const uint8_t* number_b,
                              size_t size_b, uint8_t mode) {
  UPV_CALLED(upv::kFileBcd);
  UpvPhoneNumber a;
  UpvPhoneNumber b;
  if (!ComparableDigits(number_a, size_a, &a) || !ComparableDigits(number_b, size_b, &b)) return 0;
  const size_t la = strlen(a.digits);
  const size_t lb = strlen(b.digits);
  if (la == 0 || lb == 0) return 0;

  if (mode == 0xFF) {
    if (la != lb) return 0;
    for (size_t i = 0; i < la; ++i) {
      if (!DigitsAgree(a.digits[i], b.digits[i])) return 0;
    }
    return static_cast<uint8_t>(la);
  }

  size_t agree = 0;
  while (agree < la && agree < lb &&
         DigitsAgree(a.digits[la - 1 - agree], b.digits[lb - 1 - agree])) {
    ++agree;
  }
  if (la == lb) return agree == la ? static_cast<uint8_t>(agree) : 0;
  const size_t network_min =
      IsMinLength8Network(v_upv_NetworkCountryCode.load(std::memory_order_relaxed)) ? 8 : 9;
  const size_t required =
      std::min({network_min, std::max<size_t>(la, 6), std::max<size_t>(lb, 6)});
  return agree >= required ? static_cast<uint8_t>(agree) : 0;
}

size_t upv3_26SubAdrToStr(const UpvSubAddress* sub, char* text, size_t size) {
  UPV_CALLED(upv::kFileBcd);
  if (text == nullptr || size == 0) return 0;
  text[0] = '\0';
  if (sub == nullptr || sub->length < 2 || sub->length > kUpvSubAddressSize) return 0;
  if ((sub->data[0] != 0x80 && sub->data[0] != 0x88) || sub->data[1] != 0x50) return 0;
  const size_t chars = sub->length - 2u;
  if (chars + 1 > size) return 0;
  for (size_t i = 0; i < chars; ++i) {
    const uint8_t stored = sub->data[2 + i];
    if (stored > 0x7F - 32) {
      text[0] = '\0';
      return 0;
    }
    text[i] = static_cast<char>(stored + 32);
  }
  text[chars] = '\0';
  return chars;
}

uint8_t upv3_27StrToSubAdr(const char* text, UpvSubAddress* sub) {
  UPV_CALLED(upv::kFileBcd);
  if (sub == nullptr) return 0;
  sub->length = 0;
  if (text == nullptr) return 0;
  const size_t chars = strlen(text);
  if (chars + 2 > kUpvSubAddressSize) return 0;
  for (size_t i = 0; i < chars; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c < 32 || c > 0x7F) return 0;
    sub->data[2 + i] = static_cast<uint8_t>(c - 32);
  }
  sub->data[0] = 0x80;
  sub->data[1] = 0x50;
  sub->length = static_cast<uint8_t>(chars + 2);
  return 1;
}

uint8_t upv3_40CopyPhoneNumber(const UpvPhoneNumber* from, UpvPhoneNumber* to) {
  UPV_CALLED(upv::kFileBcd);
  if (to == nullptr) return 0;
  if (from == nullptr || TextLength(from->digits, sizeof from->digits) == sizeof from->digits) {
    Clear(to);
    return 0;
  }
  const UpvPhoneNumber copy = *from;
  *to = copy;
  return 1;
}

uint8_t upv3_44CopyPhoneNumberAndDtmf(const UpvPhoneNumber* from, UpvPhoneNumber* to) {
  UPV_CALLED(upv::kFileBcd);
  return upv3_40CopyPhoneNumber(from, to);
}

uint8_t upv3_45CopySsString(const UpvPhoneNumber* from, UpvPhoneNumber* to) {
  UPV_CALLED(upv::kFileBcd);
  return upv3_40CopyPhoneNumber(from, to);
}

uint8_t upv3_41CopySubAddress(const UpvSubAddress* from, UpvSubAddress* to) {
  UPV_CALLED(upv::kFileBcd);
  if (to == nullptr) return 0;
  if (from == nullptr || from->length > kUpvSubAddressSize) {
    to->length = 0;
    return 0;
  }
  const UpvSubAddress copy = *from;
  *to = copy;
  return 1;
}

uint8_t upv3_42BearerCapability(const UpvBearerCapability* from, UpvBearerCapability* to) {
  UPV_CALLED(upv::kFileBcd);
  if (to == nullptr) return 0;
  if (from == nullptr || from->length > kUpvBearerCapabilitySize) {
    to->length = 0;
    return 0;
  }
  const UpvBearerCapability copy = *from;
  *to = copy;
  return 1;
}

uint8_t upv3_43CopyBcList(const UpvBcList* from, UpvBcList* to) {
  UPV_CALLED(upv::kFileBcd);
  if (to == nullptr) return 0;
  if (from == nullptr || from->count > 2 || from->bc[0].length > kUpvBearerCapabilitySize ||
      from->bc[1].length > kUpvBearerCapabilitySize) {
    to->count = 0;
    to->bc[0].length = 0;
    to->bc[1].length = 0;
    return 0;
  }
  const UpvBcList copy = *from;
  *to = copy;
  return 1;
}

void upv3_50GetPlmnElements(const uint8_t plmn[3], uint16_t* mcc, uint16_t* mnc) {
  UPV_CALLED(upv::kFileBcd);
  if (plmn == nullptr || mcc == nullptr || mnc == nullptr) return;
  if (plmn[0] == 0xFF && plmn[1] == 0xFF && plmn[2] == 0xFF) {
    *mcc = 0xFFFF;
    *mnc = 0xFFFF;
    return;
  }
  const unsigned mcc1 = plmn[0] & 0x0F;
  const unsigned mcc2 = plmn[0] >> 4;
  const unsigned mcc3 = plmn[1] & 0x0F;
  const unsigned mnc3 = plmn[1] >> 4;
  const unsigned mnc1 = plmn[2] & 0x0F;
  const unsigned mnc2 = plmn[2] >> 4;
  *mcc = static_cast<uint16_t>(0xF000 | mcc1 << 8 | mcc2 << 4 | mcc3);
  if (mnc3 == 0xF) {
    *mnc = static_cast<uint16_t>(0xFF00 | mnc1 << 4 | mnc2);
  } else {
    *mnc = static_cast<uint16_t>(0xF000 | mnc1 << 8 | mnc2 << 4 | mnc3);
  }
}

void upv3_51SavePlmnElements(uint16_t mcc, uint16_t mnc, uint8_t plmn[3]) {
  UPV_CALLED(upv::kFileBcd);
  if (plmn == nullptr) return;
  if (mcc == 0xFFFF) {
    plmn[0] = plmn[1] = plmn[2] = 0xFF;
    return;
  }
  const unsigned mcc1 = (mcc >> 8) & 0x0F;
  const unsigned mcc2 = (mcc >> 4) & 0x0F;
  const unsigned mcc3 = mcc & 0x0F;
  unsigned mnc1 = 0xF;
  unsigned mnc2 = 0xF;
  unsigned mnc3 = 0xF;
  if (mnc != 0xFFFF) {
    if ((mnc & 0x0F00) == 0x0F00) {
      mnc1 = (mnc >> 4) & 0x0F;
      mnc2 = mnc & 0x0F;
    } else {
      mnc1 = (mnc >> 8) & 0x0F;
      mnc2 = (mnc >> 4) & 0x0F;
      mnc3 = mnc & 0x0F;
    }
  }
  plmn[0] = static_cast<uint8_t>(mcc2 << 4 | mcc1);
  plmn[1] = static_cast<uint8_t>(mnc3 << 4 | mcc3);
  plmn[2] = static_cast<uint8_t>(mnc2 << 4 | mnc1);
}

uint8_t upv3_60GetTransInfoElement(const UpvBearerCapability* bc) {
  UPV_CALLED(upv::kFileBcd);
  if (bc == nullptr || bc->length == 0 || bc->length > kUpvBearerCapabilitySize) return 0;
  return bc->data[0] & 0x07;
}

uint8_t upv3_62GetBcListType(const UpvBcList* list) {
  UPV_CALLED(upv::kFileBcd);
  if (list == nullptr || list->count == 0) return 255;
  const uint8_t info = upv3_60GetTransInfoElement(&list->bc[0]) |
                       upv3_60GetTransInfoElement(&list->bc[1]);
  if (info == 1 || info == 2) return 129;
  if (info == 3) return 131;
  return 255;
}

void upv3_61SetBearerCapability(uint8_t type, UpvBearerCapability* out) {
  UPV_CALLED(upv::kFileBcd);
  if (out == nullptr) return;
  *out = UpvBearerCapability{};
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  switch (type) {
    case kUpvBcData: bytes = kBcData; length = sizeof kBcData; break;
    case kUpvBcFax: bytes = kBcFax; length = sizeof kBcFax; break;
    case kUpvBcAuxSpeech: bytes = kBcAuxSpeech; length = sizeof kBcAuxSpeech; break;
    default: return;
  }
  memcpy(out->data, bytes, length);
  out->length = static_cast<uint8_t>(length);
}

uint8_t upv3_63GetUserRate(const UpvBearerCapability* bc) {
  UPV_CALLED(upv::kFileBcd);
  if (bc == nullptr || bc->length > kUpvBearerCapabilitySize) return 255;
  unsigned extensions = 0;
  for (size_t i = 0; i < bc->length; ++i) {
    if ((bc->data[i] & 0x80) == 0) continue;
    if (++extensions == 3) return i + 1 < bc->length ? (bc->data[i + 1] & 0x07) : 255;
  }
  return 255;
}
