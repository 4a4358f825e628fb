/*
 * Converts text between UCS-2, UTF-8, Latin-1 and the GSM 7-bit alphabet, and works out how much
 * room a text leaves in a message or SIM field. UTF-8 decoding rests on DecodeStep, whose callers
 * choose what an invalid sequence turns into. GSM conversion rests on UCS2toGSMChar, which looks
 * characters up in a Latin-1 table built at start-up from the alphabet below; measuring, packing
 * and the SIM scheme choice all use it, so they agree on what a character costs. Most of the UCS-2
 * functions stop at a zero character even when the given count is larger.
 */
#include "handset_app/charset/cnv_text.h"

#include <array>
#include <cstring>

#include "handset_app/rtk/rtk.h"

// Indexed by the 7-bit code. Entry 0x1B, the escape, holds a space just as entry 0x20 does, so a
// reverse search has to skip it.
const uint16_t kGsmDefaultToUcs2[128] = {
    0x0040, 0x00A3, 0x0024, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC, 0x00F2, 0x00C7, 0x000A, 0x00D8, 0x00F8,
    0x000D, 0x00C5, 0x00E5, 0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8, 0x03A3, 0x0398,
    0x039E, 0x0020, 0x00C6, 0x00E6, 0x00DF, 0x00C9, 0x0020, 0x0021, 0x0022, 0x0023, 0x00A4, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x00A1,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7, 0x00BF, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0,
};

namespace {

// A character reached by the escape followed by `code`, which costs two septets.
struct Extension {
  uint8_t code;
  uint16_t ucs2;
};
constexpr Extension kExtensions[] = {
    {0x0A, 0x000C}, {0x14, 0x005E}, {0x28, 0x007B}, {0x29, 0x007D}, {0x2F, 0x005C},
    {0x3C, 0x005B}, {0x3D, 0x007E}, {0x3E, 0x005D}, {0x40, 0x007C}, {0x65, 0x20AC},
};
constexpr uint8_t kEuroCode = 0x65;

std::array<uint8_t, 256> MakeLatin1() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    // Control characters other than LF and CR, and 0x80 to 0xA0, become a space instead of making
    // the text unrepresentable.
    if ((b < 0x20 && b != 0x0A && b != 0x0D) || (b >= 0x80 && b <= 0xA0)) {
      t[b] = 0x20;
      continue;
    }
    t[b] = kGsmNoEquivalent;
    for (int code = 0; code < 128; ++code)
      if (code != kGsmEscape && kGsmDefaultToUcs2[code] == b) {
        t[b] = static_cast<uint8_t>(code);
        break;
      }
  }
  // Bit 7 marks a code that needs the escape: '{' (0x7B) is stored as 0x80 | 0x28 = 0xA8. The
  // range test leaves out the form feed, which stays a space, and the euro sign, which lies
  // outside the table and is handled by the lookup functions.
  for (const Extension& e : kExtensions)
    if (e.ucs2 >= 0x20 && e.ucs2 <= 0xFF) t[e.ucs2] = static_cast<uint8_t>(0x80 | e.code);
  // The loop gave 0 a space; it has to stay 0 because it ends a text.
  t[0] = 0;
  return t;
}

// Greek capitals of the default alphabet.
struct Greek {
  uint16_t ucs2;
  uint8_t code;
};
constexpr Greek kGreek[] = {{0x0393, 0x13}, {0x0394, 0x10}, {0x0398, 0x19}, {0x039B, 0x14}, {0x039E, 0x1A},
                            {0x03A0, 0x16}, {0x03A3, 0x18}, {0x03A6, 0x12}, {0x03A8, 0x17}, {0x03A9, 0x15}};

// UTF-8 lead-byte classes and the reference converter's offsets.
int ClassOf(uint8_t b) {
  // A stray continuation byte (0x80 to 0xBF) falls into class 0 and is taken as a character of its
  // own.
  if (b < 0xC0) return 0;
  if (b < 0xE0) return 1;
  if (b < 0xF0) return 2;
  if (b < 0xF8) return 3;
  if (b < 0xFC) return 4;
  return 5;
}
// The sum that DecodeStep builds still contains the marker bits of lead and continuation bytes;
// one subtraction per class removes them. Example: C3 A9 gives (0xC3 << 6) + 0xA9 = 0x3169, less
// 0x3080 is 0xE9.
constexpr uint32_t kOffsets[6] = {0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080, 0x82082080};

int Utf8Length(uint16_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

int PutUtf8(uint8_t* out, uint16_t c) {
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
  out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 3;
}

// One decoding step at text[0..left): the character, or `bad` for an
// invalid sequence; *used the bytes taken.
uint16_t DecodeStep(const uint8_t* text, int left, uint16_t bad, bool lead_as_bad, int* used) {
  const uint8_t lead = text[0];
  const int cls = ClassOf(lead);
  if (cls >= 4) {
    *used = 1;
    return lead_as_bad ? lead : bad;
  }
  uint32_t ch = lead;
  for (int i = 1; i <= cls; ++i) {
    // Stops in front of the byte that does not belong, so it is read again as the start of the
    // next character: C3 41 gives the replacement for C3 and then 'A'.
    if (i >= left || (text[i] & 0xC0) != 0x80) {
      *used = i;
      return lead_as_bad ? lead : bad;
    }
    ch = ((ch << 6) + text[i]) & 0xFFFFFFFFu;
  }
  *used = cls + 1;
  return static_cast<uint16_t>(ch - kOffsets[cls]);
}

// Septets of one GSM mapping result (default 1, extension 2).
int Septets(uint16_t g) { return g >= 0x1B00 ? 2 : 1; }

// Packs septets: a small writer over the output.
struct Packer {
  uint8_t* out;
  int limit;
  int septets = 0;
  // The caller has checked that the septet fits the limit.
  void Put(uint8_t s) {
    // Septets fill each octet from its low bit. The second one (bit 7) puts its lowest bit at the
    // top of octet 0 and its other six bits into octet 1.
    const int bit = 7 * septets;
    const int octet = bit / 8, shift = bit % 8;
    // The octet has not been written yet when the shift is 0, so it is cleared before the OR.
    if (shift == 0) out[octet] = 0;
    out[octet] = static_cast<uint8_t>(out[octet] | (s << shift));
    // With a shift of 0 or 1 the septet ends inside this octet. Otherwise the rest starts the next
    // one, and the assignment clears whatever was there.
    if (shift > 1) out[octet + 1] = static_cast<uint8_t>(s >> (8 - shift));
    ++septets;
  }
  // Rounds up to whole octets: 7 septets are 49 bits and take 7 octets, as do 8 septets.
  int Octets() const { return (7 * septets + 7) / 8; }
};

}  // namespace

// Filled during static initialisation, so static initialisers in other source files must not count
// on it.
static const std::array<uint8_t, 256> g_latin1 = MakeLatin1();

uint8_t cnv_Latin1ToGsm(uint8_t c) { return g_latin1[c]; }

uint16_t cnv_GsmExtensionToUcs2(uint8_t code) {
  for (const Extension& e : kExtensions)
    if (e.code == code) return e.ucs2;
  // An unknown extension code reads as a space.
  return 0x0020;
}

extern "C" {

// With a null `out` it only measures. No terminator is written, so the caller goes by the returned
// byte count.
int UCS2toUTF8(const uint16_t* text, int n, uint8_t* out) {
  int bytes = 0;
  for (int i = 0; i < n && text[i] != 0; ++i) {
    if (out != nullptr) PutUtf8(out + bytes, text[i]);
    bytes += Utf8Length(text[i]);
  }
  return bytes;
}

int UCS2toUTF8byLen(const uint16_t* text, int n, uint8_t* out, int budget) {
  int bytes = 0;
  for (int i = 0; i < n && text[i] != 0; ++i) {
    // Stops before a character that would be split: a 2-byte and a 3-byte character under a budget
    // of 4 give 2.
    if (bytes + Utf8Length(text[i]) > budget) break;
    if (out != nullptr) PutUtf8(out + bytes, text[i]);
    bytes += Utf8Length(text[i]);
  }
  return bytes;
}

// A byte gives at most one character, so `out` needs room for length + 1 units, the last for the
// terminator.
int UTF8toUCS2(const uint8_t* text, int length, uint16_t* out) {
  int at = 0, count = 0;
  while (at < length) {
    int used = 1;
    out[count++] = DecodeStep(text + at, length - at, '?', false, &used);
    at += used;
  }
  out[count] = 0;
  return count;
}

// `out` needs limit + 1 units because the terminator comes on top of the limit. An invalid
// sequence yields its lead byte as the character, where UTF8toUCS2 puts '?'.
int UTF8toUCS2byLen(const uint8_t* text, int length, uint16_t* out, int limit) {
  int at = 0, count = 0;
  while (at < length && count < limit) {
    int used = 1;
    out[count++] = DecodeStep(text + at, length - at, 0, true, &used);
    at += used;
  }
  out[count] = 0;
  return count;
}

int UTF8NextChar(uint16_t* out, const uint8_t* text) {
  if (text == nullptr) return 0;
  int used = 1;
  const int cls = ClassOf(text[0]);
  // The text is terminated: a continuation byte is never 0.
  const uint16_t c = DecodeStep(text, cls + 1, 0, true, &used);
  // A broken sequence advances by one byte only, whatever DecodeStep took. At the end of the text
  // the function gives character 0 and returns 1, so the caller has to test for 0 to stop.
  if (cls >= 4 || used != cls + 1) {
    *out = text[0];
    return 1;
  }
  *out = c;
  return used;
}

const uint8_t* UTF8SkipChar(const uint8_t* text, int* length) {
  if (text == nullptr || *text == 0) {
    *length = 0;
    return text;
  }
  const int cls = ClassOf(*text);
  *length = cls >= 4 ? 1 : cls + 1;
  return text + *length;
}

int GetUTF8CharLen(const uint8_t* text) {
  if (text == nullptr) return -1;
  if (*text == 0) return 0;
  const int cls = ClassOf(*text);
  // The result 0 stands both for the end of the text and for a lead byte of 0xF8 or above; a null
  // text gives -1.
  return cls >= 4 ? 0 : cls + 1;
}

int GetNbUTF8Char(const uint8_t* text, int n) {
  int count = 0;
  for (int at = 0; text != nullptr && at < n && text[at] != 0;) {
    const int cls = ClassOf(text[at]);
    at += cls >= 4 ? 1 : cls + 1;
    ++count;
  }
  return count;
}

int Latin1toUCS2(uint16_t* out, const uint8_t* text, int n) {
  int i = 0;
  for (; i < n; ++i) {
    out[i] = text[i];
    // The zero is copied but not counted. When none occurs within n characters, `out` is left
    // without a terminator.
    if (text[i] == 0) break;
  }
  return i;
}

uint16_t UCS2toGSMChar(uint16_t c) {
  if (c == 0) return 0;
  if (c <= 0xFF) {
    const uint8_t g = g_latin1[c];
    if (g == kGsmNoEquivalent) return kGsmNotRepresentable;
    // The high byte carries the escape and the low byte the code, so '{' gives 0x1B28. Callers
    // recognise a two-septet character by a value of 0x1B00 or more.
    if (g & 0x80) return static_cast<uint16_t>(0x1B00 | (g & 0x7F));
    return g;
  }
  for (const Greek& e : kGreek)
    if (e.ucs2 == c) return e.code;
  if (c == 0x20AC) return static_cast<uint16_t>(0x1B00 | kEuroCode);
  return kGsmNotRepresentable;
}

uint16_t UCS2toGSM8Char(uint16_t c) {
  // '@' has code 0 in the default alphabet, which would look like the end of a text, so it gets a
  // value of its own.
  if (c == '@') return kGsm8At;
  if (c <= 0xFF) {
    const uint8_t g = g_latin1[c];
    return g == kGsmNoEquivalent ? kGsmNotRepresentable : g;
  }
  for (const Greek& e : kGreek)
    if (e.ucs2 == c) return e.code;
  if (c == 0x20AC) return static_cast<uint16_t>(0x80 | kEuroCode);
  return kGsmNotRepresentable;
}

uint16_t CheckGSMAlphabet(const uint16_t* text, int count) {
  uint16_t last = 0;
  // A count of 0 means up to the terminator. The result is the code of the last character, or 0
  // for an empty text.
  for (int i = 0; (count == 0 || i < count) && text[i] != 0; ++i) {
    last = UCS2toGSM8Char(text[i]);
    if (last == kGsmNotRepresentable) return kGsmNotRepresentable;
  }
  return last;
}

uint16_t GetGSMLength(const uint16_t* text, int n, int* length) {
  int septets = 0, extensions = 0;
  for (int i = 0; i < n && text[i] != 0; ++i) {
    const uint16_t g = UCS2toGSMChar(text[i]);
    if (g == kGsmNotRepresentable) {
      *length = extensions;
      return kGsmNotRepresentable;
    }
    extensions += g >= 0x1B00 ? 1 : 0;
    septets += Septets(g);
  }
  *length = septets;
  return 0;
}

int UCS2toGSMPacked(uint8_t* out, const uint16_t* text, int limit, int count, int mode) {
  Packer p{out, limit};
  for (int i = 0; i < count && text[i] != 0; ++i) {
    const uint16_t g = UCS2toGSMChar(text[i]);
    if (g == kGsmNotRepresentable) return kGsmNotRepresentable;
    // The limit is in octets: 7 octets hold 56 bits, so 8 septets. Escape and code are tested
    // together, so an escape is not written without the code that belongs to it.
    if (7 * (p.septets + Septets(g)) > 8 * limit) break;
    if (g >= 0x1B00) p.Put(kGsmEscape);
    p.Put(static_cast<uint8_t>(g & 0x7F));
  }
  // A nonzero mode returns the count in septets, otherwise in octets.
  return mode != 0 ? p.septets : p.Octets();
}

int Latin1toGSMPacked(uint8_t* out, const uint8_t* text, int limit, int length, int mode) {
  const int n = length != 0 ? length : static_cast<int>(std::strlen(reinterpret_cast<const char*>(text)));
  if (n == 0) {
    // An empty text is marked by 0xFF in the first octet, although 0 is returned.
    out[0] = 0xFF;
    return 0;
  }
  // The text is widened into a temporary block with one extra unit for the terminator. It is
  // released below whatever the packing returned; without memory the result is 0.
  auto* wide = static_cast<uint16_t*>(RtkGetDynMemory(static_cast<uint32_t>(2 * (n + 1))));
  if (wide == nullptr) return 0;
  for (int i = 0; i < n; ++i) wide[i] = text[i];
  wide[n] = 0;
  const int r = UCS2toGSMPacked(out, wide, limit, n, mode);
  RtkReleaseMemory(wide);
  return r;
}

uint8_t GetSimUCS2Scheme(const uint16_t* text, int count, uint16_t* base) {
  if (text == nullptr || text[0] == 0) return kSimSchemeNone;
  bool any = false;
  uint16_t lo = 0xFFFF, hi = 0;
  for (int i = 0; (count == 0 || i < count) && text[i] != 0; ++i) {
    // Only characters outside the GSM alphabet set the range, since the others do not depend on a
    // base.
    if (UCS2toGSMChar(text[i]) != kGsmNotRepresentable) continue;
    any = true;
    lo = text[i] < lo ? text[i] : lo;
    hi = text[i] > hi ? text[i] : hi;
  }
  if (!any) {
    if (base != nullptr) *base = 0;
    return 0;
  }
  // All of them share one block of 128: 0x0410 and 0x044F both give 8 when shifted by 7.
  if ((lo >> 7) == (hi >> 7)) {
    if (base != nullptr) *base = lo;
    return 1;
  }
  // The range crosses a block border but still spans fewer than 128 codes: 0x0470 and 0x0490 shift
  // to 8 and 9, yet lie only 32 apart.
  if (hi - lo < 128) {
    if (base != nullptr) *base = lo;
    return 2;
  }
  if (base != nullptr) *base = 0;
  return 0;
}

uint16_t ucs2_ToGsm7Code(uint16_t c) { return UCS2toGSMChar(c); }
uint16_t ucs2_IsGsm7Text(const uint16_t* text, int count) { return CheckGSMAlphabet(text, count); }

// Tells how many more characters fit; the result is negative when the text is already too long.
// GSM room is counted in septets, so a further extension character uses two of it.
int GetRemainingRoom(const uint16_t* text, int n, int capacity, int type) {
  int septets = 0;
  const bool gsm = GetGSMLength(text, n, &septets) == 0;
  switch (type) {
    case 1: {
      if (gsm) return capacity - septets;
      uint16_t base = 0;
      switch (GetSimUCS2Scheme(text, n, &base)) {
        // Two bytes per character and one byte of overhead: capacity 20 with 5 characters leaves
        // (20 - 10 - 1) / 2 = 4.
        case 0: return (capacity - 2 * n - 1) / 2;
        case 1: {
          int extensions = 0;
          for (int i = 0; i < n && text[i] != 0; ++i) extensions += UCS2toGSMChar(text[i]) >= 0x1B00 &&
                                                                      UCS2toGSMChar(text[i]) != kGsmNotRepresentable;
          // One byte per character, 3 bytes of overhead and one more for each extension
          // character's escape.
          return capacity - (n + 3 + extensions);
        }
        case 2: return capacity - (n + 4);
        default: return 0;
      }
    }
    case 2:
      // Packed septets: capacity 140 with 10 septets used leaves (1120 - 70) / 7 = 150.
      if (gsm) return (8 * capacity - 7 * septets) / 7;
      return (capacity - 2 * n) / 2;
    case 3:
      // This type has no 16-bit form, so a text outside the GSM alphabet gives -1.
      return gsm ? capacity - septets : -1;
    default:
      return (capacity - 2 * n) / 2;
  }
}

}  // extern "C"

size_t cnv_Utf8FitLength(const char* text, size_t max) {
  size_t at = 0;
  while (text != nullptr && at < max && text[at] != '\0') {
    const int cls = ClassOf(static_cast<uint8_t>(text[at]));
    const size_t step = cls >= 4 ? 1 : static_cast<size_t>(cls) + 1;
    // Ends before a character that would pass `max` or is cut short by the terminator. Example:
    // 'a' and two 3-byte characters with a maximum of 5 give 4. The size test comes first so that
    // the search stays within `max`.
    if (at + step > max || std::memchr(text + at, '\0', step) != nullptr) break;
    at += step;
  }
  return at;
}
