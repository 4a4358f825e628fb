// The test device's font: printable ASCII, each character a cell of the
// font's line height, rows as 16-bit words with the leftmost pixel in the
// top bit.
#pragma once

#include <cstdint>

namespace tsn_test {

inline constexpr unsigned kTestFontFirstChar = 0x20;
inline constexpr unsigned kTestFontChars = 0x5F;
inline constexpr int kTestFontMaxHeight = 16;

struct TestGlyph {
  uint8_t advance;
  uint16_t rows[kTestFontMaxHeight];
};

extern const int kTestFontHeight;
extern const TestGlyph kTestFont[kTestFontChars];

}  // namespace tsn_test
