/*
 * Looks up character sets in a sorted table of names and converts between UTF-8 and UTF-16. The
 * two converters share one contract: they work on local cursors, step past a character when it has
 * been written whole, and store both cursors back on exit, so a caller can tell how far they got.
 * Utf8ToUtf16 relies on Utf8SequenceLegal for the shape of a sequence and adds the checks that
 * need the decoded value.
 */
#include "handset_app/browser/markup/charset/charset.h"

#include <cstring>

#include "handset_app/browser/markup/charset/charsets_data.h"

namespace {

// Longer names are not in the table.
constexpr size_t kLongestName = 32;

}  // namespace

uint16_t CharsetFromName(const char* name, size_t length) {
  if (name == nullptr || length == 0 || length > kLongestName) return 0;
  char key[kLongestName];
  for (size_t i = 0; i < length; ++i) {
    char c = name[i];
    key[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  size_t lo = 0, hi = sizeof kCharsetTable / sizeof kCharsetTable[0];
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    const char* row = kCharsetTable[mid].name;
    int c = std::strncmp(row, key, length);
    // The search needs the rows in byte order of lower-case names. The key has no NUL, so only its
    // length is compared: for the key "utf-1" a row "utf-16" is equal over five bytes, and this
    // test makes the longer row count as greater.
    if (c == 0 && row[length] != '\0') c = 1;
    if (c == 0) return kCharsetTable[mid].mib;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0;
}

uint16_t CharsetFromName(const char* name) { return name == nullptr ? 0 : CharsetFromName(name, std::strlen(name)); }

const char* CharsetNameFromMIB(uint16_t mib) {
  for (size_t i = sizeof kCharsetTable / sizeof kCharsetTable[0]; i-- > 0;) {
    if (kCharsetTable[i].mib == mib) return kCharsetTable[i].name;
  }
  return nullptr;
}

bool CharsetIsUtf16(uint16_t mib) {
  return mib == kCharsetUcs2 || mib == kCharsetUtf16BE || mib == kCharsetUtf16LE || mib == kCharsetUtf16;
}

int Utf8SequenceLegal(const uint8_t* s, size_t available) {
  if (available == 0) return -1;
  uint8_t lead = s[0];
  int length;
  // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so neither is
  // accepted as a lead.
  if (lead < 0x80)
    return 1;
  else if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  for (int i = 1; i < length; ++i) {
    // Bytes are checked one at a time, so a wrong byte wins over a missing one: E2 82 at the end
    // gives -1, but E2 41 gives 0.
    if (static_cast<size_t>(i) >= available) return -1;
    uint8_t c = s[i];
    if (c < 0x80 || c > 0xBF) return 0;
    if (i == 1) {
      // E0 and F0 need a higher second byte to rule out overlong forms, F4 a lower one to stay
      // within U+10FFFF. An encoded surrogate such as ED A0 80 passes here and is left to the
      // strict check in Utf8ToUtf16.
      if (lead == 0xE0 && c < 0xA0) return 0;
      if (lead == 0xF0 && c < 0x90) return 0;
      if (lead == 0xF4 && c >= 0x90) return 0;
    }
  }
  return length;
}

int Utf16ToUtf8(const uint8_t** source, const uint8_t* sourceEnd, uint8_t** target, uint8_t* targetEnd,
                bool strict, bool littleEndian) {
  const uint8_t* s = *source;
  uint8_t* t = *target;
  auto unit = [littleEndian](const uint8_t* p) -> uint32_t {
    return littleEndian ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]);
  };
  int result = kUtfDone;
  while (sourceEnd - s >= 2) {
    uint32_t ch = unit(s);
    int consumed = 2;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
      if (sourceEnd - s >= 4) {
        uint32_t low = unit(s + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
          ch = ((ch - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
          consumed = 4;
        } else if (strict) {
          result = kUtfIllegal;
          break;
        }
      }
    } else if (ch >= 0xDC00 && ch <= 0xDFFF && strict) {
      result = kUtfIllegal;
      break;
    }
    int n = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
    if (targetEnd - t < n) {
      result = kUtfTargetFull;
      break;
    }
    switch (n) {
      case 1: *t++ = static_cast<uint8_t>(ch); break;
      case 2:
        *t++ = static_cast<uint8_t>(0xC0 | (ch >> 6));
        *t++ = static_cast<uint8_t>(0x80 | (ch & 0x3F));
        break;
      case 3:
        *t++ = static_cast<uint8_t>(0xE0 | (ch >> 12));
        *t++ = static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F));
        *t++ = static_cast<uint8_t>(0x80 | (ch & 0x3F));
        break;
      default:
        *t++ = static_cast<uint8_t>(0xF0 | (ch >> 18));
        *t++ = static_cast<uint8_t>(0x80 | ((ch >> 12) & 0x3F));
        *t++ = static_cast<uint8_t>(0x80 | ((ch >> 6) & 0x3F));
        *t++ = static_cast<uint8_t>(0x80 | (ch & 0x3F));
        break;
    }
    s += consumed;
  }
  *source = s;
  *target = t;
  return result;
}

int Utf8ToUtf16(const uint8_t** source, const uint8_t* sourceEnd, uint8_t** target, uint8_t* targetEnd,
                bool strict) {
  const uint8_t* s = *source;
  uint8_t* t = *target;
  int result = kUtfDone;
  while (s < sourceEnd) {
    int length = Utf8SequenceLegal(s, static_cast<size_t>(sourceEnd - s));
    if (length < 0) {
      result = kUtfSourceExhausted;
      break;
    }
    if (length == 0) {
      result = kUtfIllegal;
      break;
    }
    uint32_t ch = s[0];
    if (length > 1) {
      // Keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82 AC
      // gives 2, then 0x82, then 0x20AC.
      ch &= 0x7Fu >> length;
      for (int i = 1; i < length; ++i) ch = (ch << 6) | (s[i] & 0x3F);
    }
    if (ch >= 0xD800 && ch <= 0xDFFF && strict) {
      result = kUtfIllegal;
      break;
    }
    if (ch > 0x10FFFF) {
      if (strict) {
        result = kUtfIllegal;
        break;
      }
      ch = 0xFFFD;
    }
    int units = ch > 0xFFFF ? 2 : 1;
    if (targetEnd - t < units * 2) {
      result = kUtfTargetFull;
      break;
    }
    if (units == 1) {
      *t++ = static_cast<uint8_t>(ch >> 8);
      *t++ = static_cast<uint8_t>(ch);
    } else {
      // The reverse of the pairing above: 0x1F600 leaves 0xF600, which splits into D83D and DE00.
      uint32_t v = ch - 0x10000;
      uint32_t high = 0xD800 + (v >> 10), low = 0xDC00 + (v & 0x3FF);
      *t++ = static_cast<uint8_t>(high >> 8);
      *t++ = static_cast<uint8_t>(high);
      *t++ = static_cast<uint8_t>(low >> 8);
      *t++ = static_cast<uint8_t>(low);
    }
    s += length;
  }
  *source = s;
  *target = t;
  return result;
}
