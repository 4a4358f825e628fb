// The GSM default alphabet (packed 7-bit or one character per byte) and the
// handset's 8-bit character code PCC. PCC holds every default-alphabet
// character at its GSM code, except the commercial at (GSM 0x00), which is
// PCC 0x80, so that a PCC text ends at its zero byte; the characters of the
// extension table (escape 0x1B and a code) are PCC code + 0x80.
#include <cstring>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_defence.h"
#include "handset_app/PROT/spv/upv/upv_internal.h"

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kPccAt = 0x80;
constexpr uint8_t kEndOfTable = 0xFF;
constexpr uint8_t kSimFiller = 0xFF;

// {GSM extension code, PCC}, ended by 0xFF.
constexpr uint8_t kExtensionTable[][2] = {
    {0x0A, 0x20}, {0x14, 0x94}, {0x28, 0xA8}, {0x29, 0xA9}, {0x2F, 0xAF}, {0x3C, 0xBC},
    {0x3D, 0xBD}, {0x3E, 0xBE}, {0x40, 0xC0}, {0x65, 0xE5}, {kEndOfTable, kEndOfTable},
};

uint8_t PlainToPcc(uint8_t gsm) { return gsm == 0x00 ? kPccAt : gsm; }

uint8_t ExtensionToPcc(uint8_t code) {
  for (size_t i = 0; kExtensionTable[i][0] != kEndOfTable; ++i) {
    if (kExtensionTable[i][0] == code) return kExtensionTable[i][1];
  }
  return PlainToPcc(code);
}

// The extension code of a PCC character from 0x80 up, or 0xFF.
uint8_t PccToExtension(uint8_t pcc) {
  for (size_t i = 0; kExtensionTable[i][0] != kEndOfTable; ++i) {
    if (kExtensionTable[i][1] == pcc && pcc > kPccAt) return kExtensionTable[i][0];
  }
  return kEndOfTable;
}

uint8_t Septet(const uint8_t* packed, size_t index) {
  const size_t bit = index * 7;
  const size_t byte = bit / 8;
  const unsigned shift = bit % 8;
  unsigned value = packed[byte] >> shift;
  if (shift > 1) value |= static_cast<unsigned>(packed[byte + 1]) << (8 - shift);
  return static_cast<uint8_t>(value & 0x7F);
}

void PutSeptet(uint8_t* packed, size_t index, uint8_t septet) {
  const size_t bit = index * 7;
  const size_t byte = bit / 8;
  const unsigned shift = bit % 8;
  packed[byte] = static_cast<uint8_t>(packed[byte] | (septet << shift));
  if (shift > 1) packed[byte + 1] = static_cast<uint8_t>(packed[byte + 1] | (septet >> (8 - shift)));
}

}  // namespace

size_t upv6_1AllGsmFormatsToPCCFormat(uint8_t coding, const uint8_t* source, size_t length,
                                      uint8_t* destination, size_t size) {
  UPV_CALLED(upv::kFileFct);
  if (coding != kUpvCodingGsm7Bit && coding != kUpvCodingGsm8Bit) {
    din3_0GeneralDefense(upv::kBlocking, kUpvDefToPcc);
    if (destination != nullptr && size > 0) destination[0] = '\0';
    return 0;
  }
  if (destination == nullptr || size == 0) return 0;
  destination[0] = '\0';
  if (source == nullptr) return 0;

  auto gsm_at = [&](size_t i) -> uint8_t {
    return coding == kUpvCodingGsm7Bit ? Septet(source, i) : source[i];
  };
  size_t out = 0;
  for (size_t i = 0; i < length && out + 1 < size; ++i) {
    uint8_t gsm = gsm_at(i);
    if (coding == kUpvCodingGsm8Bit && gsm == kSimFiller) break;
    uint8_t pcc;
    if (gsm > 0x7F) {
      pcc = kBlank;
    } else if (gsm == kEscape) {
      if (i + 1 >= length) break;
      gsm = gsm_at(++i);
      pcc = gsm > 0x7F ? kBlank : ExtensionToPcc(gsm);
    } else {
      pcc = PlainToPcc(gsm);
    }
    destination[out++] = pcc;
  }
  destination[out] = '\0';
  return out;
}

size_t upv6_2PCCFormattoAllGsmFormats(uint8_t coding, const uint8_t* pcc, uint8_t* destination,
                                      size_t size) {
  UPV_CALLED(upv::kFileFct);
  if (coding != kUpvCodingGsm7Bit && coding != kUpvCodingGsm8Bit) {
    din3_0GeneralDefense(upv::kBlocking, kUpvDefFromPcc);
    return 0;
  }
  if (destination == nullptr || size == 0 || pcc == nullptr) return 0;
  const bool packed = coding == kUpvCodingGsm7Bit;
  const size_t places = packed ? size * 8 / 7 : size;
  if (packed) memset(destination, 0, size);

  auto put = [&](size_t index, uint8_t gsm) {
    if (packed) {
      PutSeptet(destination, index, gsm);
    } else {
      destination[index] = gsm;
    }
  };
  size_t out = 0;
  for (const uint8_t* p = pcc; *p != '\0' && out < places; ++p) {
    const uint8_t c = *p;
    if (c < kPccAt) {
      put(out++, c);
    } else if (c == kPccAt) {
      put(out++, 0x00);
    } else {
      const uint8_t code = PccToExtension(c);
      if (code == kEndOfTable || out + 2 > places) {
        put(out++, kBlank);
      } else {
        put(out++, kEscape);
        put(out++, code);
      }
    }
  }
  return out;
}

size_t upv_Gsm8BitToPcc(const uint8_t* gsm, size_t length, uint8_t* pcc, size_t size) {
  UPV_CALLED(upv::kFileFct);
  return upv6_1AllGsmFormatsToPCCFormat(kUpvCodingGsm8Bit, gsm, length, pcc, size);
}

size_t upv_PccToGsm8Bit(const uint8_t* pcc, uint8_t* gsm, size_t size) {
  UPV_CALLED(upv::kFileFct);
  return upv6_2PCCFormattoAllGsmFormats(kUpvCodingGsm8Bit, pcc, gsm, size);
}

size_t upv_Gsm7BitToPcc(const uint8_t* packed, size_t septets, uint8_t* pcc, size_t size) {
  UPV_CALLED(upv::kFileFct);
  return upv6_1AllGsmFormatsToPCCFormat(kUpvCodingGsm7Bit, packed, septets, pcc, size);
}

size_t upv_PccToGsm7Bit(const uint8_t* pcc, uint8_t* packed, size_t size) {
  UPV_CALLED(upv::kFileFct);
  return upv6_2PCCFormattoAllGsmFormats(kUpvCodingGsm7Bit, pcc, packed, size);
}
