/*
 * Turns colour texts into 0xRRGGBB values. ColorParse picks the form by prefix, first "#" and then
 * "rgb(", and otherwise tries the name table before bare hexadecimal digits. The result is built
 * in a local variable and stored only on success, so a refused text leaves the caller's value
 * unchanged.
 */
#include "handset_app/browser/core/util/colour.h"

#include <cstring>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/text.h"

namespace {

constexpr size_t kLongestComponents = 64;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Digit0(char c) {
  int v = HexDigit(c);
  return v < 0 ? 0 : v;
}

// Widens an n-bit channel to 8 bits by repeating its bits.
uint32_t Widen(uint32_t v, int bits) {
  uint32_t out = 0;
  for (int filled = 0; filled < 8; filled += bits) out = out << bits | v;
  // Drops the surplus low bits: three bits 101 repeat to 101101101, nine bits, and the shift by 1
  // gives 0xB6. Two bits fill eight exactly and need no shift.
  return (out >> ((8 + bits - 1) / bits * bits - 8)) & 0xFF;
}

}  // namespace

uint8_t HexPairToByte(char high, char low) { return static_cast<uint8_t>(Digit0(high) << 4 | Digit0(low)); }

uint32_t ColorComponent(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint64_t v = 0;
  int digits = 0;
  // Nine digits at most keep the multiplication by 255 well inside 64 bits.
  while (*text >= '0' && *text <= '9' && digits < 9) {
    v = v * 10 + static_cast<uint64_t>(*text++ - '0');
    ++digits;
  }
  // The sign may stand anywhere in the rest, so "50%" and "50.5%" both give 127; the fraction is
  // not read.
  if (std::strchr(text, '%') != nullptr) v = v * 255 / 100;
  if (negative) return 0;
  return v > 255 ? 255 : static_cast<uint32_t>(v);
}

int ColorLookupName(const char* text, uint32_t* value) {
  int index = StrTableSearch(kColourNames, kColourNameCount, sizeof(ColourName), text, -1, op_string_xform_lc);
  if (index < 0) return 0;
  if (value != nullptr) *value = kColourNames[index].value;
  return 1;
}

int ColorParse(const char* text, uint32_t* value) {
  if (text == nullptr) {
    BrowserAssertFailed(kModuleWindowManager, 1, "str != ((void *)0)");
    return 0;
  }
  uint32_t v = 0;
  if (text[0] == '#') {
    const char* h = text + 1;
    size_t n = std::strlen(h);
    if (n == 2) {
      uint32_t c = HexPairToByte(h[0], h[1]);
      // Two digits hold three bits of red, three of green and two of blue: "#E3" splits into 7, 0
      // and 3 and becomes 0xFF00FF.
      v = Widen(c >> 5, 3) << 16 | Widen((c >> 2) & 7, 3) << 8 | Widen(c & 3, 2);
    } else if (n == 3) {
      v = static_cast<uint32_t>(Digit0(h[0]) * 0x11) << 16 | static_cast<uint32_t>(Digit0(h[1]) * 0x11) << 8 |
          static_cast<uint32_t>(Digit0(h[2]) * 0x11);
    } else if (n == 6) {
      v = static_cast<uint32_t>(HexPairToByte(h[0], h[1])) << 16 | static_cast<uint32_t>(HexPairToByte(h[2], h[3])) << 8 |
          HexPairToByte(h[4], h[5]);
    } else {
      return 0;
    }
  } else if (std::strncmp(text, "rgb(", 4) == 0) {
    char copy[kLongestComponents];
    // StrSep cuts the text up in place, so it works on a copy. The closing bracket needs no
    // handling, because reading digits stops there.
    StrCopyBounded(copy, sizeof copy, text + 4);
    char* cursor = copy;
    uint32_t channel[3] = {};
    for (uint32_t& c : channel) {
      char* piece = StrSep(&cursor, ",");
      // Fewer than three components refuse the whole text; anything after the third is ignored.
      if (piece == nullptr) return 0;
      c = ColorComponent(piece);
    }
    v = channel[0] << 16 | channel[1] << 8 | channel[2];
  } else if (ColorLookupName(text, &v)) {
  } else {
    // Without a "#" each digit is checked, so that an unknown six-letter word is refused; the "#"
    // forms read a bad digit as 0 instead.
    if (std::strlen(text) != 6) return 0;
    for (int i = 0; i < 6; ++i) {
      if (HexDigit(text[i]) < 0) return 0;
    }
    v = static_cast<uint32_t>(HexPairToByte(text[0], text[1])) << 16 |
        static_cast<uint32_t>(HexPairToByte(text[2], text[3])) << 8 | HexPairToByte(text[4], text[5]);
  }
  if (value != nullptr) *value = v;
  return 1;
}
