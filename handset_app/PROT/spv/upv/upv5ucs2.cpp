// SIM alpha fields in the three UCS2 schemes, the APPI texts of the MMI,
// the script ranges and the alphabetical weights of the phonebook sort.
// Scheme 0x80: big-endian UCS2 characters up to a 0xFFFF filler. Schemes
// 0x81 and 0x82: a count byte and a base (8 bits giving bits 14 to 7, or 16
// bits), then one byte per character: below 0x80 a GSM default-alphabet
// character, from 0x80 up an offset from the base.
//
// The scheme and the counts come from the SIM card: a bad one is reported
// as a non-blocking defence and refused.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_defence.h"
#include "handset_app/PROT/spv/upv/upv_internal.h"
#include "handset_app/PROT/spv/upv/upv_tables.h"

namespace {

constexpr size_t kMaxChars = 255;

// {GSM, UCS2 high byte, UCS2 low byte} of the default-alphabet characters
// whose UCS2 value is not their GSM code.
constexpr uint8_t kGsmToUcs2[][3] = {
    {0x00, 0x00, 0x40}, {0x01, 0x00, 0xA3}, {0x02, 0x00, 0x24}, {0x03, 0x00, 0xA5},
    {0x04, 0x00, 0xE8}, {0x05, 0x00, 0xE9}, {0x06, 0x00, 0xF9}, {0x07, 0x00, 0xEC},
    {0x08, 0x00, 0xF2}, {0x09, 0x00, 0xC7}, {0x0B, 0x00, 0xD8}, {0x0C, 0x00, 0xF8},
    {0x0E, 0x00, 0xC5}, {0x0F, 0x00, 0xE5}, {0x10, 0x03, 0x94}, {0x11, 0x00, 0x5F},
    {0x12, 0x03, 0xA6}, {0x13, 0x03, 0x93}, {0x14, 0x03, 0x9B}, {0x15, 0x03, 0xA9},
    {0x16, 0x03, 0xA0}, {0x17, 0x03, 0xA8}, {0x18, 0x03, 0xA3}, {0x19, 0x03, 0x98},
    {0x1A, 0x03, 0x9E}, {0x1C, 0x00, 0xC6}, {0x1D, 0x00, 0xE6}, {0x1E, 0x00, 0xDF},
    {0x1F, 0x00, 0xC9}, {0x24, 0x00, 0xA4}, {0x40, 0x00, 0xA1}, {0x5B, 0x00, 0xC4},
    {0x5C, 0x00, 0xD6}, {0x5D, 0x00, 0xD1}, {0x5E, 0x00, 0xDC}, {0x5F, 0x00, 0xA7},
    {0x60, 0x00, 0xBF}, {0x7B, 0x00, 0xE4}, {0x7C, 0x00, 0xF6}, {0x7D, 0x00, 0xF1},
    {0x7E, 0x00, 0xFC}, {0x7F, 0x00, 0xE0},
};

// {low, high, value} of the scripts whose names sort by their first
// characters.
struct ScriptRange {
  uint16_t low;
  uint16_t high;
  uint16_t value;
};
constexpr ScriptRange kScriptRanges[] = {
    {0x0E00, 0x0E7F, 0x0100},  // Thai
    {0x3000, 0x303F, 0x0010},  // CJK symbols and punctuation
    {0x4E00, 0x9FFF, 0x0000},  // CJK unified ideographs
};
constexpr uint16_t kNoValue = 0xFFFF;

// The weight table's characters and its coarse index: the character and
// row of every 49th row from row 48.
constexpr uint16_t kFirstWeighted = 0x000A;
constexpr uint16_t kLastWeighted = 0x044F;
constexpr size_t kIndexEntries = 10;
constexpr size_t kIndexStep = 49;

struct IndexEntry {
  uint16_t character;
  uint16_t row;
};
IndexEntry g_weight_index[kIndexEntries];
std::once_flag g_weight_index_once;

void BuildWeightIndex() {
  for (size_t k = 0; k < kIndexEntries; ++k) {
    const size_t row = kIndexStep - 1 + k * kIndexStep;
    g_weight_index[k] = {kUpvPccWeights[row].character, static_cast<uint16_t>(row)};
  }
}

uint16_t GsmChar(uint8_t gsm) {
  for (const auto& row : kGsmToUcs2) {
    if (row[0] == gsm) return static_cast<uint16_t>(row[1] << 8 | row[2]);
  }
  return gsm;
}

// The characters of a field or an APPI text, by scheme.
struct Chars {
  uint16_t c[kMaxChars];
  size_t n = 0;
};

// Characters of scheme 0x80 bytes (after the type byte) up to the filler.
void Plain(const uint8_t* bytes, size_t size, Chars* out) {
  out->n = 0;
  for (size_t i = 0; i + 1 < size && out->n < kMaxChars; i += 2) {
    const uint16_t c = static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]);
    if (c == 0xFFFF) break;
    out->c[out->n++] = c;
  }
}

// Characters of a count, a base of base_bytes and the offsets; false when
// the count does not fit size.
bool Offsets(const uint8_t* bytes, size_t size, size_t base_bytes, Chars* out) {
  out->n = 0;
  if (size < 1 + base_bytes) return false;
  const size_t count = bytes[0];
  if (1 + base_bytes + count > size) return false;
  const uint16_t base = base_bytes == 1 ? static_cast<uint16_t>(bytes[1] << 7)
                                        : static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
  const uint8_t* offsets = bytes + 1 + base_bytes;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = offsets[i];
    out->c[out->n++] = (b & 0x80) != 0 ? static_cast<uint16_t>(base + (b & 0x7F)) : GsmChar(b);
  }
  return true;
}

// Writes {0x80, characters} and 0xFF up to out_size; the characters that do
// not fit are dropped. Returns the bytes before the padding.
size_t WriteType80(const Chars& chars, uint8_t* out, size_t out_size) {
  memset(out, 0xFF, out_size);
  if (out_size == 0) return 0;
  out[0] = kUpvUcs2Type80;
  const size_t n = std::min(chars.n, (out_size - 1) / 2);
  for (size_t i = 0; i < n; ++i) {
    out[1 + 2 * i] = static_cast<uint8_t>(chars.c[i] >> 8);
    out[2 + 2 * i] = static_cast<uint8_t>(chars.c[i]);
  }
  return 1 + 2 * n;
}

size_t Refuse(uint8_t* out, size_t out_size) {
  if (out != nullptr) memset(out, 0xFF, out_size);
  return 0;
}

// Characters of an APPI text; false for another scheme or a bad count.
bool AppiChars(const uint8_t* appi, size_t size, Chars* chars, bool* bad_scheme) {
  *bad_scheme = false;
  chars->n = 0;
  if (appi == nullptr || size == 0) return false;
  switch (appi[0]) {
    case kUpvUcs2Type80: {
      if (size < 2) return false;
      const size_t count = appi[1];
      if (2 + 2 * count > size) return false;
      Plain(appi + 2, 2 * count, chars);
      return true;
    }
    case kUpvUcs2Type81: return Offsets(appi + 1, size - 1, 1, chars);
    case kUpvUcs2Type82: return Offsets(appi + 1, size - 1, 2, chars);
    default: *bad_scheme = true; return false;
  }
}

}  // namespace

namespace {

// A field of one of the base-and-offset schemes (base of `base_bytes`
// bytes) written as a 0x80 field.
size_t OffsetFieldToType80(const uint8_t* field, size_t field_size, uint8_t scheme,
                           size_t base_bytes, uint8_t* out, size_t out_size) {
  if (out == nullptr) return 0;
  Chars chars;
  if (field == nullptr || field_size == 0 || field[0] != scheme ||
      !Offsets(field + 1, field_size - 1, base_bytes, &chars)) {
    return Refuse(out, out_size);
  }
  return WriteType80(chars, out, out_size);
}

}  // namespace

size_t upv5_0Type81ToType80(const uint8_t* field, size_t field_size, uint8_t* out,
                            size_t out_size) {
  UPV_CALLED(upv::kFileUcs2);
  return OffsetFieldToType80(field, field_size, kUpvUcs2Type81, 1, out, out_size);
}

size_t upv5_1Type82ToType80(const uint8_t* field, size_t field_size, uint8_t* out,
                            size_t out_size) {
  UPV_CALLED(upv::kFileUcs2);
  return OffsetFieldToType80(field, field_size, kUpvUcs2Type82, 2, out, out_size);
}

size_t upv5_2AllUcs2StrToType80(const uint8_t* field, size_t field_size, uint8_t* out,
                                size_t out_size) {
  UPV_CALLED(upv::kFileUcs2);
  if (out == nullptr) return 0;
  if (field == nullptr || field_size == 0) return Refuse(out, out_size);
  switch (field[0]) {
    case kUpvUcs2Type80: {
      Chars chars;
      Plain(field + 1, field_size - 1, &chars);
      return WriteType80(chars, out, out_size);
    }
    case kUpvUcs2Type81: return upv5_0Type81ToType80(field, field_size, out, out_size);
    case kUpvUcs2Type82: return upv5_1Type82ToType80(field, field_size, out, out_size);
    default:
      din3_0GeneralDefense(upv::kNonBlocking, kUpvDefAllToType80);
      return Refuse(out, out_size);
  }
}

size_t upv5_3Ucs2StrToAppi(uint8_t* text, size_t text_size, const uint8_t* field, size_t length,
                           uint8_t scheme) {
  UPV_CALLED(upv::kFileUcs2);
  if (text == nullptr || text_size == 0) return 0;
  memset(text, 0, text_size);
  if (field == nullptr || length == 0) return 0;
  switch (scheme) {
    case kUpvUcs2Type80: {
      if (text_size < 2) return 0;
      Chars chars;
      Plain(field + 1, length - 1, &chars);
      const size_t n = std::min(chars.n, (text_size - 2) / 2);
      text[0] = kUpvUcs2Type80;
      text[1] = static_cast<uint8_t>(n);
      for (size_t i = 0; i < n; ++i) {
        text[2 + 2 * i] = static_cast<uint8_t>(chars.c[i] >> 8);
        text[3 + 2 * i] = static_cast<uint8_t>(chars.c[i]);
      }
      return 2 + 2 * n;
    }
    case kUpvUcs2Type81:
    case kUpvUcs2Type82: {
      const size_t base_bytes = scheme == kUpvUcs2Type81 ? 1 : 2;
      const size_t head = 2 + base_bytes;  // type, count, base
      if (length < head || text_size < head) return 0;
      const size_t count = field[1];
      if (head + count > length) return 0;
      const size_t n = std::min(count, text_size - head);
      text[0] = scheme;
      text[1] = static_cast<uint8_t>(n);
      memcpy(text + 2, field + 2, base_bytes + n);
      return head + n;
    }
    default:
      din3_0GeneralDefense(upv::kNonBlocking, kUpvDefToAppi);
      return 0;
  }
}

size_t upv5_4AppiToUcs2WithoutTypeByte(const uint8_t* appi, size_t appi_size, uint8_t* out,
                                       size_t out_size) {
  UPV_CALLED(upv::kFileUcs2);
  if (out == nullptr) return 0;
  memset(out, 0xFF, out_size);
  Chars chars;
  bool bad_scheme = false;
  if (!AppiChars(appi, appi_size, &chars, &bad_scheme)) {
    if (bad_scheme) din3_0GeneralDefense(upv::kNonBlocking, kUpvDefAppiWithoutType);
    return 0;
  }
  const size_t n = std::min(chars.n, out_size / 2);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = static_cast<uint8_t>(chars.c[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(chars.c[i]);
  }
  return 2 * n;
}

size_t upv5_6AppiToUcs2Type80WithLength(const uint8_t* appi, size_t appi_size, uint8_t* out,
                                        size_t out_size) {
  UPV_CALLED(upv::kFileUcs2);
  if (out == nullptr) return 0;
  memset(out, 0xFF, out_size);
  Chars chars;
  bool bad_scheme = false;
  if (!AppiChars(appi, appi_size, &chars, &bad_scheme)) {
    if (bad_scheme) din3_0GeneralDefense(upv::kNonBlocking, kUpvDefAppiWithLength);
    return 0;
  }
  if (out_size < 2) return 0;
  const size_t n = std::min(chars.n, (out_size - 2) / 2);
  out[0] = kUpvUcs2Type80;
  out[1] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) {
    out[2 + 2 * i] = static_cast<uint8_t>(chars.c[i] >> 8);
    out[3 + 2 * i] = static_cast<uint8_t>(chars.c[i]);
  }
  return 2 + 2 * n;
}

size_t upv5_7AppiToUcs2Type80ForGUI(const uint8_t* appi, size_t appi_size, uint8_t* out,
                                    size_t out_size) {
  UPV_CALLED(upv::kFileUcs2);
  if (out == nullptr) return 0;
  Chars chars;
  bool bad_scheme = false;
  if (!AppiChars(appi, appi_size, &chars, &bad_scheme)) return Refuse(out, out_size);
  return WriteType80(chars, out, out_size);
}

size_t upv5_5GetLengthUcs2Char(const uint8_t* field, size_t size) {
  UPV_CALLED(upv::kFileUcs2);
  if (field == nullptr || size == 0) return 0;
  switch (field[0]) {
    case kUpvUcs2Type80: {
      size_t n = 0;
      for (size_t i = 1; i + 1 < size; i += 2) {
        const uint16_t c = static_cast<uint16_t>(field[i] << 8 | field[i + 1]);
        if (c == 0xFFFF || c == 0x0000) break;
        ++n;
      }
      return n;
    }
    case kUpvUcs2Type81:
    case kUpvUcs2Type82: {
      const size_t head = field[0] == kUpvUcs2Type81 ? 3 : 4;
      if (size < 2 || head + field[1] > size) return 0;
      return field[1];
    }
    default:
      din3_0GeneralDefense(upv::kNonBlocking, kUpvDefLength);
      return 0;
  }
}

size_t upv5_9AsciiToUcs2(const char* text, uint8_t* field, size_t size) {
  UPV_CALLED(upv::kFileUcs2);
  if (field == nullptr || size == 0) return 0;
  memset(field, 0xFF, size);
  field[0] = kUpvUcs2Type80;
  if (text == nullptr) return 0;
  size_t i = 0;
  for (; text[i] != '\0'; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c > 0x7F || 1 + 2 * i + 2 > size) break;
    field[1 + 2 * i] = 0x00;
    field[2 + 2 * i] = c;
  }
  return i;
}

void upv5_10GsmToUcs2(uint8_t gsm, uint8_t out[2]) {
  UPV_CALLED(upv::kFileUcs2);
  if (out == nullptr) return;
  const uint16_t c = GsmChar(gsm);
  out[0] = static_cast<uint8_t>(c >> 8);
  out[1] = static_cast<uint8_t>(c);
}

uint16_t upv5_12IsUCS2CharInRange(uint16_t c) {
  UPV_CALLED(upv::kFileUcs2);
  for (const ScriptRange& range : kScriptRanges) {
    if (c >= range.low && c <= range.high) return range.value;
  }
  return kNoValue;
}

void upv5_11InitAlphabeticalIndex() {
  UPV_CALLED(upv::kFileUcs2);
  std::call_once(g_weight_index_once, BuildWeightIndex);
}

uint16_t upv5_13GetPCCAlphabeticalWeight(uint16_t c) {
  UPV_CALLED(upv::kFileUcs2);
  if (c < kFirstWeighted || c > kLastWeighted) return kNoValue;
  std::call_once(g_weight_index_once, BuildWeightIndex);
  // The segment: rows after the last index entry below c, up to the first
  // entry at or above it (the rows after the last entry form the tail).
  size_t k = 0;
  while (k < kIndexEntries && g_weight_index[k].character < c) ++k;
  const size_t first = k == 0 ? 0 : g_weight_index[k - 1].row + 1u;
  const size_t last = k < kIndexEntries ? g_weight_index[k].row : kUpvPccWeightCount - 1;
  for (size_t row = first; row <= last; ++row) {
    if (kUpvPccWeights[row].character == c) return kUpvPccWeights[row].weight;
    if (kUpvPccWeights[row].character > c) break;
  }
  return kNoValue;
}
