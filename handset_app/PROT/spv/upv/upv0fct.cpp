// Alpha-field codings, decimal and BCD digits, dialled-number checks and
// splits, data coding schemes, the SIM toolkit's language codes and the
// record ids of the personal data servers.
#include <cstring>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_internal.h"
#include "handset_app/PROT/spv/upv/upv_tables.h"

namespace {

// Record-id counters of the phonebook and organiser servers (both in the
// same kernel task).
uint16_t v_smp_GeneralCounter = 0;
uint16_t v_smp_ClassCounter = 0xFFFD;  // the first class id is 1

bool IsDialling(char c) { return upv3_1AsciiToBcdArray(c) != 255; }

constexpr char kPresentationOnPrefix[] = "*31#";
constexpr char kPresentationOffPrefix[] = "#31#";
constexpr size_t kPrefixLength = sizeof kPresentationOnPrefix - 1;
constexpr char kPauses[] = "PW";

constexpr uint8_t kNoLanguageCode = 0xFF;
constexpr uint16_t kNoLanguageLetters = 0xFFFF;

uint16_t Letters(const UpvStkLanguage& row) {
  return static_cast<uint16_t>(static_cast<uint8_t>(row.letters[0]) << 8 |
                               static_cast<uint8_t>(row.letters[1]));
}

}  // namespace

uint8_t upv0_7DecodGsmCoding(const uint8_t* field) {
  UPV_CALLED(upv::kFileFct);
  if (field == nullptr) return kUpvCodingGsm8Bit;
  const uint8_t first = field[0];
  if (first >= 0x80 && first <= 0x82) return kUpvCodingUcs2;
  if (first >= 0x83 && first <= 0xFE) return kUpvCodingNone;
  return kUpvCodingGsm8Bit;
}

size_t upv0_10CompleteEndString(const uint8_t* source, size_t length, uint8_t* destination,
                                size_t size) {
  UPV_CALLED(upv::kFileFct);
  if (destination == nullptr) return 0;
  memset(destination, 0xFF, size);
  if (source == nullptr || length > size) return 0;
  memcpy(destination, source, length);
  return length;
}

void upv0_6CodingStructuredString(uint8_t coding, const uint8_t* source, size_t length,
                                  uint8_t* destination, size_t size) {
  UPV_CALLED(upv::kFileFct);
  switch (coding) {
    case kUpvCodingGsm7Bit:
    case kUpvCodingGsm8Bit:
      upv6_1AllGsmFormatsToPCCFormat(coding, source, length, destination, size);
      break;
    case kUpvCodingUcs2:
      upv0_10CompleteEndString(source, length, destination, size);
      break;
    default:
      if (destination != nullptr && size > 0) destination[0] = '\0';
      break;
  }
}

uint8_t upv0_8DecodGsmFormat(const uint8_t* field, size_t length, uint8_t* text, size_t size) {
  UPV_CALLED(upv::kFileFct);
  const uint8_t coding = upv0_7DecodGsmCoding(field);
  upv0_6CodingStructuredString(coding, field, field != nullptr ? length : 0, text, size);
  return coding;
}

uint16_t upv0_40BcdToDecimal(uint16_t bcd) {
  UPV_CALLED(upv::kFileFct);
  unsigned value = 0;
  const uint8_t bytes[2] = {static_cast<uint8_t>(bcd >> 8), static_cast<uint8_t>(bcd)};
  for (uint8_t byte : bytes) {
    const uint8_t nibbles[2] = {static_cast<uint8_t>(byte & 0x0F), static_cast<uint8_t>(byte >> 4)};
    for (uint8_t digit : nibbles) {
      if (digit <= 9) value = value * 10 + digit;
    }
  }
  return static_cast<uint16_t>(value);
}

uint16_t upv0_42ConvDecimalToBcd(uint8_t digit_count, uint16_t value) {
  UPV_CALLED(upv::kFileFct);
  if (digit_count == 0) return 0xFFFF;
  if (digit_count > 4) digit_count = 4;
  uint8_t nibbles[4];
  size_t n = 0;
  if (digit_count % 2 != 0) nibbles[n++] = 0xF;
  unsigned divisor = 1;
  for (uint8_t i = 1; i < digit_count; ++i) divisor *= 10;
  for (uint8_t i = 0; i < digit_count; ++i) {
    nibbles[n++] = static_cast<uint8_t>((value / divisor) % 10);
    divisor /= 10;
  }
  unsigned result = 0;
  for (size_t i = 0; i < n; i += 2) {
    result = result << 8 | static_cast<unsigned>(nibbles[i + 1]) << 4 | nibbles[i];
  }
  return static_cast<uint16_t>(result);
}

uint8_t upv0_60CheckDigitFormat(const char* text) {
  UPV_CALLED(upv::kFileFct);
  if (text == nullptr) return 255;
  for (const char* p = text; *p != '\0' && *p != 'P'; ++p) {
    if (*p < '0' || *p > '9') return 255;
  }
  return 0;
}

uint8_t upv0_61CheckPhoneNumFormat(char* text) {
  UPV_CALLED(upv::kFileFct);
  if (text == nullptr) return 255;
  size_t len = strlen(text);
  if (len > 42) {
    text[40] = '\0';
    len = 40;
  }
  if (len <= 1) return 255;
  if (len == 2 && text[0] != '1') return 255;
  const size_t before = strcspn(text, "/P");
  const size_t limit = text[0] == '+' ? 41 : 40;
  if (before > limit) return 255;
  if (text[len - 1] == '#' && strchr(text, 'P') == nullptr) return 255;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!IsDialling(*p) && *p != '+' && *p != '/') return 255;
  }
  return 0;
}

uint8_t upv0_62CheckPhoneNumToNetwork(char* text) {
  UPV_CALLED(upv::kFileFct);
  if (text == nullptr) return 255;
  if (strpbrk(text, "?PW/") != nullptr) return 255;
  return upv0_61CheckPhoneNumFormat(text);
}

uint8_t upv0_63PhoneNumAndDtmfStringToDecodedFormat(const char* text, uint8_t* ton_npi,
                                                    UpvPhoneNumber* number, char* dtmf,
                                                    size_t dtmf_size) {
  UPV_CALLED(upv::kFileFct);
  if (ton_npi != nullptr) *ton_npi = kUpvTonNpiInvalid;
  if (dtmf != nullptr && dtmf_size > 0) dtmf[0] = '\0';
  if (number == nullptr) return kUpvDialledTextRefused;
  number->ton_npi = kUpvTonNpiInvalid;
  number->flag = 0xFF;
  number->digits[0] = '\0';

  const char* p = text != nullptr ? text : "";
  uint8_t presentation = kUpvPresentationNone;
  if (strncmp(p, kPresentationOnPrefix, kPrefixLength) == 0) {
    presentation = kUpvPresentationOn;
    p += kPrefixLength;
  } else if (strncmp(p, kPresentationOffPrefix, kPrefixLength) == 0) {
    presentation = kUpvPresentationOff;
    p += kPrefixLength;
  }
  const size_t number_length = strcspn(p, kPauses);
  const char* tail = p + number_length;
  const size_t tail_length = strlen(tail);
  if (number_length >= sizeof number->digits ||
      (dtmf != nullptr && tail_length >= dtmf_size)) {
    return kUpvDialledTextRefused;
  }
  memcpy(number->digits, p, number_length);
  number->digits[number_length] = '\0';
  upv3_10StdTonNpi(number);
  if (ton_npi != nullptr) *ton_npi = number->ton_npi;
  if (dtmf != nullptr) memcpy(dtmf, tail, tail_length + 1);
  return presentation;
}

uint8_t upv0_65GetBsCode() {
  UPV_CALLED(upv::kFileFct);
  return 255;
}

uint8_t upv_DecodeDataCodingScheme(uint8_t scheme, UpvDataCoding* out) {
  UPV_CALLED(upv::kFileFct);
  if (out == nullptr) return scheme;
  out->alphabet = 0;
  out->msg_class = 4;
  out->language = 0xFF;
  const uint8_t group = scheme >> 4;
  switch (group) {
    case 0x0:
    case 0x2:
    case 0x3:
      out->language = (scheme < 15 || scheme == 0x20) ? scheme : 0xFF;
      break;
    case 0x1:
      if (scheme == 0x10) {
        out->language = 0x30;
      } else if (scheme == 0x11) {
        out->language = 0x30;
        out->alphabet = 2;
      }
      break;
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
      if ((scheme & 0x10) != 0) out->msg_class = scheme & 0x03;
      switch (scheme & 0x0C) {
        case 0x04: out->alphabet = 1; break;
        case 0x08: out->alphabet = 2; break;
        default: out->alphabet = 0; break;
      }
      break;
    case 0xF: {
      out->alphabet = (scheme & 0x04) != 0 ? 1 : 0;
      const uint8_t msg_class = scheme & 0x03;
      out->msg_class = msg_class == 0 ? 4 : msg_class;
      break;
    }
    default:
      break;
  }
  return scheme;
}

void upv_TranslateStkCode(uint16_t* value, uint8_t* code, uint8_t direction) {
  UPV_CALLED(upv::kFileFct);
  if (value == nullptr || code == nullptr) return;
  if (direction == kUpvStkLettersToCode) {
    *code = kNoLanguageCode;
    for (size_t i = 0; i < kUpvStkLanguageCount; ++i) {
      if (Letters(kUpvStkLanguages[i]) == *value) {
        *code = kUpvStkLanguages[i].code;
        return;
      }
    }
  } else if (direction == kUpvStkCodeToLetters) {
    *value = kNoLanguageLetters;
    for (size_t i = 0; i < kUpvStkLanguageCount; ++i) {
      if (kUpvStkLanguages[i].code == *code) {
        *value = Letters(kUpvStkLanguages[i]);
        return;
      }
    }
  }
}

uint16_t smp_NextRecordId(uint8_t kind, uint8_t record_class) {
  UPV_CALLED(upv::kFileFct);
  if (kind == 0) {
    v_smp_GeneralCounter = v_smp_GeneralCounter >= 0xFFFC ? 2 : v_smp_GeneralCounter + 2;
    return v_smp_GeneralCounter;
  }
  if (kind == 1 && (record_class == 4 || record_class == 8 || record_class == 16 ||
                    record_class == 32)) {
    v_smp_ClassCounter = v_smp_ClassCounter >= 0xFFFD ? 1 : v_smp_ClassCounter + 2;
    return v_smp_ClassCounter;
  }
  return 0xFFFF;
}

void smp_SetRecordIdCounter(uint8_t flag, uint16_t value) {
  UPV_CALLED(upv::kFileFct);
  if (flag == 0) v_smp_GeneralCounter = value;
}
