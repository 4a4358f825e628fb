// Fonts, glyphs and text measurement: the font id and font size tables,
// the glyph ranges of the built-in bitmap fonts (generated at build time
// into lk_common_font_glyphs.cpp), character and text widths and the
// backwards fitting of edit tails.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kLkFontIds = 28;
constexpr int kLkFontSizes = 14;
constexpr int kLkFontStyles = 4;

// Height, size and style of each font id.
extern "C" const uint8_t aFontHeight[kLkFontIds];
extern "C" const uint16_t FontSizeTable[kLkFontIds];
extern "C" const uint16_t FontStyleTable[kLkFontIds];

inline constexpr uint8_t kreFontHeightTable[kLkFontSizes] = {8, 12, 14, 16, 18, 20, 24, 28, 32, 32, 14, 20, 24, 32};
// Font id of (size, style).
extern const uint8_t kreFontIdTable[kLkFontSizes][kLkFontStyles];

// Glyph kinds: one bit a pixel, two bits a pixel (two planes).
constexpr uint8_t kGlyphKindMono = 1;
constexpr uint8_t kGlyphKindGrey = 2;
// The widest glyph the tables store.
constexpr uint8_t kGlyphMaxWidth = 30;

struct GlyphRange {
  uint16_t first;
  uint16_t last;            // inclusive
  const uint8_t* data;      // glyphs: width byte, then 8-row bands of columns
  const uint16_t* offsets;  // per code first..last, into data
  uint8_t kind;
};

// Per size and style (slot 3 always empty) a list of ranges ending in a
// record whose data is null; null: no list.
extern const GlyphRange* const FontGlyphTable[kLkFontSizes][kLkFontStyles];

// The zero-width codes and the middle dot that 0x81 is shown as.
constexpr uint16_t kLkZeroWidth1 = 0x81;
constexpr uint16_t kLkZeroWidth2 = 0x82;
constexpr uint16_t kLkMiddleDot = 0xB7;
// Characters the decode buffer of the measuring calls holds.
constexpr size_t kLkDecodeChars = 160;
// The cap of lk_TextWidthCapped.
constexpr uint16_t kLkWidthCap = 256;

// Decodes one UTF-8 character of at most three bytes from text (at most
// `avail` bytes, avail > 0); returns the bytes used (a bad or cut sequence
// gives its first byte as the code, one byte).
size_t lk_Utf8Next(const char* text, size_t avail, uint16_t* code);
// Decodes a NUL-terminated text (at most `bytes` bytes) into at most
// kLkDecodeChars codes; returns the count.
size_t lk_Utf8DecodeString(const char* text, size_t bytes, uint16_t* out);

struct FontMetrics {
  uint16_t size;
  uint16_t style;
  uint8_t height;
};

const GlyphRange* kreFindGlyphRange(uint16_t size, uint16_t style, uint16_t code);
const uint8_t* kreGetGlyph(uint16_t size, uint16_t style, uint16_t code);
FontMetrics GetFontMetrics(uint8_t font_id);

extern "C" {
uint16_t kreGetFontHeight(uint16_t size);
uint16_t kreGetFontWidthNew(uint16_t size, uint16_t style, uint16_t code);
uint16_t GetImageLength(uint8_t code, uint8_t font_id);
uint16_t kreGetTextWidth(uint16_t size, uint16_t style, const char* text, uint16_t start, uint16_t bytes);
uint16_t CountImagLength(const char* text, uint16_t bytes, uint8_t font_id);
}

uint16_t GetFontCharWidth(uint16_t code, uint8_t font_id);
uint16_t lk_TextWidthCapped(const char* text, uint16_t bytes, uint8_t font_id);

// Backwards fitting of the tail of a text into a box of lines.
uint16_t lk_TailStart8(const uint8_t* text, uint16_t count, uint16_t box_width, uint16_t box_height,
                       uint8_t font_id, uint16_t used);
uint16_t lk_TailStart16(const uint16_t* text, uint16_t count, uint16_t box_width, uint16_t box_height,
                        uint8_t font_id, uint16_t used);
uint16_t lk_TailLineWidth8(const uint8_t* text, uint16_t count, uint16_t box_width, uint16_t box_height,
                           uint8_t font_id, uint16_t used);
uint16_t lk_TailLineWidth16(const uint16_t* text, uint16_t count, uint16_t box_width, uint16_t box_height,
                            uint8_t font_id, uint16_t used);

// Rectangles with inclusive right and bottom.
struct LkBounds {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
uint8_t RectContainsPoint(const LkBounds& rect, int32_t x, int32_t y);
uint8_t RectsDisjoint(const LkBounds& a, const LkBounds& b);
