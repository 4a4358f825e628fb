// UTF-8, UCS-2, Latin-1 and GSM text conversions of the display toolkit.
#include "handset_app/MMI/look/srce/lk_common_cnv.h"

#include <array>
#include <cstring>

#include "handset_app/charset/cnv_text.h"

namespace {

// The GSM 7-bit default alphabet, except 0x09 (U+00E7) and the escape
// code 0x1B (a space).
constexpr uint16_t kDefaultAlphabet[128] = {
    0x0040, 0x00A3, 0x0024, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC,
    0x00F2, 0x00E7, 0x000A, 0x00D8, 0x00F8, 0x000D, 0x00C5, 0x00E5,
    0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8,
    0x03A3, 0x0398, 0x039E, 0x0020, 0x00C6, 0x00E6, 0x00DF, 0x00C9,
    0x0020, 0x0021, 0x0022, 0x0023, 0x00A4, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x00A1, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7,
    0x00BF, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0,
};

struct Extension {
  uint8_t escape;
  uint16_t ucs2;
};
// The extension table by escape code (0x0A a line feed here).
constexpr Extension kExtensions[] = {
    {0x0A, 0x000A}, {0x14, 0x005E}, {0x1B, 0x0020}, {0x28, 0x007B}, {0x29, 0x007D}, {0x2F, 0x005C},
    {0x3C, 0x005B}, {0x3D, 0x007E}, {0x3E, 0x005D}, {0x40, 0x007C}, {0x65, 0x20AC},
};

// Codes 0x00 to 0x7F hold the basic alphabet and 0x80 + escape the extension: the euro sign,
// escape 0x65, is at 0xE5. Entries left at 0 mean that no character is held there.
constexpr std::array<uint16_t, 256> MakeGsmTable() {
  std::array<uint16_t, 256> t{};
  for (size_t i = 0; i < 128; ++i) t[i] = kDefaultAlphabet[i];
  for (const Extension& e : kExtensions) t[0x80 + e.escape] = e.ucs2;
  return t;
}

// 0x8A is 138, one above kLkGsmBasicMax, so lk_IsUcs2GsmEncodable refuses a character with this
// value.
constexpr uint8_t kNotGsm = 0x8A;

constexpr std::array<uint8_t, 256> MakeLatin1Table() {
  std::array<uint8_t, 256> t{};
  for (size_t b = 0; b < 256; ++b) {
    // Control codes and 0x80 to 0xA0 become spaces.
    if (b <= 0x1F || (b >= 0x80 && b <= 0xA0)) {
      t[b] = 0x20;
      continue;
    }
    // The search below inverts kDefaultAlphabet. Code 0x1B is left out because its space already
    // belongs to 0x20.
    t[b] = kNotGsm;
    for (uint8_t code = 0; code < 128; ++code)
      if (kDefaultAlphabet[code] == b && code != 0x1B && code != 0x09) t[b] = code;
  }
  // These entries replace results of the loop and so must follow it; the line feed and carriage
  // return, for instance, were just turned into spaces as control codes.
  t[0x0A] = 0x0A;
  t[0x0D] = 0x0D;
  t[0x20] = 0x20;
  t[0xC7] = 0x09;
  t[0xE7] = kNotGsm;
  t[0xEC] = kNotGsm;
  // The bounds keep out the line feed and the space, which have basic codes, and the euro sign,
  // whose 0x20AC would index past the table. As an example, "[" (0x5B) gets 0x80 + 0x3C = 0xBC.
  for (const Extension& e : kExtensions)
    if (e.ucs2 >= 0x21 && e.ucs2 <= 0x7E) t[e.ucs2] = static_cast<uint8_t>(0x80 + e.escape);
  return t;
}

constexpr std::array<uint16_t, 256> kGsmTable = MakeGsmTable();
constexpr std::array<uint8_t, 256> kLatin1Table = MakeLatin1Table();

// Writes units[0..count) as UTF-8 over buffer, cut at a whole character to
// fit capacity and the work buffer, and ends it with a zero byte.
size_t UnitsToUtf8(const uint16_t* units, size_t count, uint8_t* buffer, size_t capacity) {
  if (capacity == 0) return 0;
  // One byte is kept back for the closing zero. With a capacity of 0 not even that is written.
  const size_t room = (capacity < kLkCnvResultMax ? capacity : kLkCnvResultMax) - 1;
  uint8_t work[kLkCnvResultMax];
  const size_t length = static_cast<size_t>(
      UCS2toUTF8byLen(units, static_cast<int>(count), work, static_cast<int>(room)));
  memcpy(buffer, work, length);
  buffer[length] = 0;
  return length;
}

// Decodes the sequence at text with at most `available` bytes readable.
uint8_t Decode(const uint8_t* text, size_t available, uint16_t* code) {
  const uint8_t lead = text[0];
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  // A need of 0 marks a byte that cannot start a one to three byte sequence.
  const uint8_t need = (lead >= 0xC0 && lead <= 0xDF) ? 2 : (lead >= 0xE0 && lead <= 0xEF) ? 3 : 0;
  bool whole = need != 0 && need <= available;
  // The scan stops at the first zero byte, so nothing behind the end of the text is read.
  // Following bytes are tested only for zero, not for the 10xxxxxx form.
  for (uint8_t i = 1; whole && i < need; ++i) whole = text[i] != 0;
  if (!whole) {
    *code = 0x20;
    return 1;
  }
  // The payload bits are joined from the top: 0xC3 0xA9 gives 3 << 6 | 0x29 = 0xE9, and 0xE2 0x82
  // 0xAC gives 0x20AC.
  if (need == 2) {
    *code = static_cast<uint16_t>(((lead & 0x1F) << 6) | (text[1] & 0x3F));
  } else {
    *code = static_cast<uint16_t>(((lead & 0x0F) << 12) | ((text[1] & 0x3F) << 6) | (text[2] & 0x3F));
  }
  return need;
}

}  // namespace

const uint16_t Gsm7Ucs2Table[256] = {
#define LK_ROW(n) kGsmTable[n], kGsmTable[n + 1], kGsmTable[n + 2], kGsmTable[n + 3]
#define LK_ROW16(n) LK_ROW(n), LK_ROW(n + 4), LK_ROW(n + 8), LK_ROW(n + 12)
    LK_ROW16(0x00), LK_ROW16(0x10), LK_ROW16(0x20), LK_ROW16(0x30), LK_ROW16(0x40), LK_ROW16(0x50),
    LK_ROW16(0x60), LK_ROW16(0x70), LK_ROW16(0x80), LK_ROW16(0x90), LK_ROW16(0xA0), LK_ROW16(0xB0),
    LK_ROW16(0xC0), LK_ROW16(0xD0), LK_ROW16(0xE0), LK_ROW16(0xF0),
#undef LK_ROW16
#undef LK_ROW
};

const uint8_t Latin1ToGsm7Table[256] = {
#define LK_ROW(n) kLatin1Table[n], kLatin1Table[n + 1], kLatin1Table[n + 2], kLatin1Table[n + 3]
#define LK_ROW16(n) LK_ROW(n), LK_ROW(n + 4), LK_ROW(n + 8), LK_ROW(n + 12)
    LK_ROW16(0x00), LK_ROW16(0x10), LK_ROW16(0x20), LK_ROW16(0x30), LK_ROW16(0x40), LK_ROW16(0x50),
    LK_ROW16(0x60), LK_ROW16(0x70), LK_ROW16(0x80), LK_ROW16(0x90), LK_ROW16(0xA0), LK_ROW16(0xB0),
    LK_ROW16(0xC0), LK_ROW16(0xD0), LK_ROW16(0xE0), LK_ROW16(0xF0),
#undef LK_ROW16
#undef LK_ROW
};

// No length is passed in, so Decode relies on the zero byte that ends the text to stop it inside a
// cut sequence.
extern "C" uint8_t UTF8DecodeOneChar(const uint8_t* text, uint16_t* code) {
  return Decode(text, 3, code);
}

size_t Utf8DecodeString(const uint8_t* text, uint16_t* codes, size_t byte_count) {
  if (byte_count == 0) return 0;
  size_t n = 0;
  size_t at = 0;
  while (at < byte_count && n < kLkUtf8MaxCodes) at += Decode(text + at, byte_count - at, &codes[n++]);
  // At most kLkUtf8MaxCodes codes are stored before this, so the 0 still fits the one extra place.
  codes[n] = 0;
  return n;
}

size_t lk_Ucs2BeToUtf8InPlace(uint8_t* buffer, size_t byte_length, size_t capacity) {
  // All units are read before the buffer is written. A unit of two bytes can become three bytes of
  // UTF-8, so converting straight over the source would overwrite units not yet read.
  uint16_t units[kLkCnvResultMax];
  size_t count = 0;
  // An odd last byte is ignored.
  for (size_t i = 0; i + 1 < byte_length && count < kLkCnvResultMax; i += 2)
    units[count++] = static_cast<uint16_t>(buffer[i] << 8 | buffer[i + 1]);
  return UnitsToUtf8(units, count, buffer, capacity);
}

uint8_t* lk_Ucs2BeToUtf8Text(uint8_t* buffer, size_t byte_length, size_t capacity) {
  lk_Ucs2BeToUtf8InPlace(buffer, byte_length, capacity);
  return buffer;
}

size_t lk_Ucs2ByteLength(const uint8_t* text) {
  size_t n = 0;
  // There is no length limit: the text must hold a 0x0000 or 0xFFFF unit at an even offset.
  for (;;) {
    const uint16_t unit = static_cast<uint16_t>(text[n] << 8 | text[n + 1]);
    if (unit == 0x0000 || unit == 0xFFFF) return n;
    n += 2;
  }
}

size_t lk_Ucs2CharCount(const uint16_t* codes) {
  size_t n = 0;
  while (codes[n] != 0) ++n;
  return n;
}

size_t lk_Gsm7ToUtf8InPlace(uint8_t* buffer, size_t count, size_t capacity) {
  uint16_t units[kLkCnvGsmCharsMax];
  if (count > kLkCnvGsmCharsMax) count = kLkCnvGsmCharsMax;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = buffer[i];
    // Both 0x00 and 0x80 give "@", so a zero byte within count is a character here and not the
    // end.
    if (b <= 0x80) {
      units[i] = Gsm7Ucs2Table[b & 0x7F];
    } else {
      // A byte without a table entry is kept as its own code, so 0x81 becomes U+0081.
      units[i] = Gsm7Ucs2Table[b] != 0 ? Gsm7Ucs2Table[b] : b;
    }
  }
  return UnitsToUtf8(units, count, buffer, capacity);
}

size_t lk_GsmUnitsToUtf8InPlace(uint8_t* buffer, size_t byte_length, size_t capacity) {
  uint16_t units[kLkCnvResultMax];
  size_t count = 0;
  for (size_t i = 0; i + 1 < byte_length && count < kLkCnvResultMax; i += 2) {
    uint16_t u = static_cast<uint16_t>(buffer[i] << 8 | buffer[i + 1]);
    // Values up to 0xFF are looked up as GSM codes where the table has an entry; larger ones are
    // taken as UCS-2 already and pass unchanged.
    if (u <= 0x80) {
      u = Gsm7Ucs2Table[u & 0x7F];
    } else if (u <= 0xFF && Gsm7Ucs2Table[u] != 0) {
      u = Gsm7Ucs2Table[u];
    }
    units[count++] = u;
  }
  return UnitsToUtf8(units, count, buffer, capacity);
}

size_t lk_Latin1ToGsmAlphabet(uint8_t* buffer, size_t count, size_t capacity) {
  if (count == 0 || capacity == 0) return 0;
  if (count > capacity - 1) count = capacity - 1;
  if (count > kLkCnvResultMax - 1) count = kLkCnvResultMax - 1;
  // "@" has the GSM code 0x00, which would end the text, so it is stored as 0x80. Each byte gives
  // exactly one byte, so working forward in the same buffer loses nothing.
  for (size_t i = 0; i < count; ++i) buffer[i] = buffer[i] == 0x40 ? 0x80 : Latin1ToGsm7Table[buffer[i]];
  buffer[count] = 0;
  return count;
}

uint8_t lk_IsUcs2GsmEncodable(const uint16_t* codes) {
  // The test against 0xFF comes first and keeps the table index in range. Extension characters
  // count as not encodable: "[" has 0xBC, above the limit, while "@" with 0 passes.
  for (size_t i = 0; codes[i] != 0; ++i)
    if (codes[i] > 0xFF || Latin1ToGsm7Table[codes[i]] > kLkGsmBasicMax) return 0;
  return 1;
}
