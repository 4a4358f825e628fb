// Font tables, glyph lookup and text measurement.
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"

#include <cstring>

// This table and the next two are indexed by font id and must stay in step. Font 8, for example,
// is 16 high, size 3, style 1.
extern "C" const uint8_t aFontHeight[kLkFontIds] = {8,  12, 12, 12, 14, 14, 14, 16, 16, 16, 18, 18, 18, 20,
                                                    20, 20, 24, 24, 24, 28, 28, 28, 32, 32, 14, 20, 24, 32};
extern "C" const uint16_t FontSizeTable[kLkFontIds] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,
                                                       5, 5, 6, 6, 6, 7, 7, 7, 8, 9, 10, 11, 12, 13};
extern "C" const uint16_t FontStyleTable[kLkFontIds] = {0, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0,
                                                        1, 2, 0, 1, 2, 0, 1, 2, 0, 0, 0, 0, 0, 0};

// The way back from size and style to font id: [3][1] gives 8. The last column repeats the third,
// so style 3 falls back to style 2, and sizes with a single font repeat its id throughout.
const uint8_t kreFontIdTable[kLkFontSizes][kLkFontStyles] = {
    {0, 0, 0, 0},     {1, 2, 3, 3},     {4, 5, 6, 6},     {7, 8, 9, 9},     {10, 11, 12, 12},
    {13, 14, 15, 15}, {16, 17, 18, 18}, {19, 20, 21, 21}, {22, 22, 22, 22}, {23, 23, 23, 23},
    {24, 24, 24, 24}, {25, 25, 25, 25}, {26, 26, 26, 26}, {27, 27, 27, 27}};

// Needs at least one readable byte. A stray, cut or unsupported sequence gives its first byte as
// the code and a length of 1, so callers always move forward.
size_t lk_Utf8Next(const char* text, size_t avail, uint16_t* code) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const uint8_t lead = p[0];
  *code = lead;
  if (lead < 0x80) return 1;
  size_t n = 0;
  uint16_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    n = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3;
    value = lead & 0x0F;
  } else {
    return 1;
  }
  if (n > avail) return 1;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 1;
    value = static_cast<uint16_t>(value << 6 | (p[i] & 0x3F));
  }
  *code = value;
  return n;
}

size_t lk_Utf8DecodeString(const char* text, size_t bytes, uint16_t* out) {
  size_t count = 0;
  size_t pos = 0;
  // Stops at kLkDecodeChars characters, the room `out` must have; text beyond that is dropped
  // silently.
  while (pos < bytes && text[pos] != '\0' && count < kLkDecodeChars) {
    size_t avail = 0;
    while (pos + avail < bytes && text[pos + avail] != '\0' && avail < 3) ++avail;
    // At most three bytes are offered, the longest sequence decoded, and none past a NUL or the
    // byte limit.
    pos += lk_Utf8Next(text + pos, avail, &out[count++]);
  }
  return count;
}

const GlyphRange* kreFindGlyphRange(uint16_t size, uint16_t style, uint16_t code) {
  if (size >= kLkFontSizes) return nullptr;
  if (style >= 3) style = 2;
  const GlyphRange* list = FontGlyphTable[size][style];
  // A missing style falls back to the plain style of the same size, and a size without any list to
  // plain size 3.
  if (list == nullptr) list = FontGlyphTable[size][0];
  if (list == nullptr) list = FontGlyphTable[3][0];
  // The list ends with an entry whose data is null; the first range holding the code wins.
  for (; list->data != nullptr; ++list)
    if (list->first <= code && code <= list->last) return list;
  return nullptr;
}

const uint8_t* kreGetGlyph(uint16_t size, uint16_t style, uint16_t code) {
  const GlyphRange* range = kreFindGlyphRange(size, style, code);
  if (range == nullptr) return nullptr;
  // Offsets count from the range's first code: in a range starting at 0x20, code 0x41 uses
  // offsets[0x21].
  return range->data + range->offsets[code - range->first];
}

FontMetrics GetFontMetrics(uint8_t font_id) {
  // An id out of range is measured as font 0, so the height returned is never 0.
  if (font_id >= kLkFontIds) font_id = 0;
  return {FontSizeTable[font_id], FontStyleTable[font_id], aFontHeight[font_id]};
}

extern "C" uint16_t kreGetFontHeight(uint16_t size) {
  return size < kLkFontSizes ? kreFontHeightTable[size] : 0;
}

extern "C" uint16_t kreGetFontWidthNew(uint16_t size, uint16_t style, uint16_t code) {
  if (code == 0 || code == kLkZeroWidth1 || code == kLkZeroWidth2) return 0;
  if (size >= kLkFontSizes) return 0;
  const uint8_t* glyph = kreGetGlyph(size, style, code);
  if (glyph != nullptr) {
    // The glyph's first byte holds its width, with the top bit as a flag to remove: 0x88 means 8.
    if (glyph[0] & 0x80) return glyph[0] & 0x7F;
    if (glyph[0] != 0) return glyph[0];
  }
  // A missing glyph or one of width 0 takes the width of the plain-style space, or 0 if that is
  // missing too.
  const uint8_t* space = kreGetGlyph(size, 0, ' ');
  return space != nullptr ? space[0] & 0x7F : 0;
}

uint16_t GetFontCharWidth(uint16_t code, uint8_t font_id) {
  const FontMetrics m = GetFontMetrics(font_id);
  return kreGetFontWidthNew(m.size, m.style, code);
}

extern "C" uint16_t GetImageLength(uint8_t code, uint8_t font_id) { return GetFontCharWidth(code, font_id); }

extern "C" uint16_t kreGetTextWidth(uint16_t size, uint16_t style, const char* text, uint16_t start,
                                    uint16_t bytes) {
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  if (start >= length) return 0;
  size_t end = length;
  // A count of 0 means up to the end of the text. For a length of 10 and start 4, bytes = 3 ends
  // at 7 and bytes = 0 at 10.
  if (bytes != 0 && start + static_cast<size_t>(bytes) < length) end = start + static_cast<size_t>(bytes);
  uint32_t width = 0;
  for (size_t pos = start; pos < end;) {
    uint16_t code = 0;
    pos += lk_Utf8Next(text + pos, end - pos, &code);
    // Measured as a middle dot here, whereas CountImagLength gives the same code no width.
    if (code == kLkZeroWidth1) code = kLkMiddleDot;
    width += kreGetFontWidthNew(size, style, code);
  }
  return static_cast<uint16_t>(width);
}

extern "C" uint16_t CountImagLength(const char* text, uint16_t bytes, uint8_t font_id) {
  if (text == nullptr) return 0;
  uint16_t codes[kLkDecodeChars];
  const size_t count = lk_Utf8DecodeString(text, bytes, codes);
  uint32_t width = 0;
  for (size_t i = 0; i < count; ++i) width += GetFontCharWidth(codes[i], font_id);
  return static_cast<uint16_t>(width);
}

uint16_t lk_TextWidthCapped(const char* text, uint16_t bytes, uint8_t font_id) {
  if (text == nullptr) return 0;
  uint16_t codes[kLkDecodeChars];
  const size_t count = lk_Utf8DecodeString(text, bytes, codes);
  uint32_t width = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t next = width + GetFontCharWidth(codes[i], font_id);
    // The character that would pass the cap is not counted, so the result covers whole characters
    // only.
    if (next > kLkWidthCap) return static_cast<uint16_t>(width);
    width = next;
    if (width == kLkWidthCap) return kLkWidthCap;
  }
  return static_cast<uint16_t>(width);
}

namespace {

struct TailFit {
  uint16_t start;
  uint16_t width;
};

template <typename Char, typename Measure>
TailFit FitTail(const Char* text, uint16_t count, uint16_t box_width, uint16_t box_height, uint8_t font_id,
                uint16_t used, Measure measure) {
  const uint8_t height = GetFontMetrics(font_id).height;
  // Font heights are at least 8, so the division is sound; a box lower than one line still counts
  // as one.
  int lines = box_height / height;
  if (lines < 1) lines = 1;
  uint32_t w = used;
  int counter = 0;
  int index = count;
  // Walks back from the end of the text, filling lines until the box is full. With 8-wide
  // characters, a 20-wide box, two lines and 10 characters, each line holds two, so the start is
  // index 6.
  while (index > 0 && counter < lines) {
    const uint16_t cw = measure(text[index - 1], font_id);
    w += cw;
    if (w < box_width) {
      --index;
    } else if (w == box_width) {
      --index;
      w = 0;
      ++counter;
    } else {
      // The index stays put, so the character that did not fit is measured again on the next line.
      // One wider than the box uses up the lines and ends the loop.
      w = 0;
      ++counter;
    }
  }
  // The width is that of the unfinished line, and 0 when the last line tried was filled or
  // overrun.
  return {static_cast<uint16_t>(index), static_cast<uint16_t>(w)};
}

uint16_t Measure8(uint8_t code, uint8_t font) { return GetImageLength(code, font); }
uint16_t Measure16(uint16_t code, uint8_t font) { return GetFontCharWidth(code, font); }

}  // namespace

uint16_t lk_TailStart8(const uint8_t* text, uint16_t count, uint16_t box_width, uint16_t box_height,
                       uint8_t font_id, uint16_t used) {
  return FitTail(text, count, box_width, box_height, font_id, used, Measure8).start;
}
uint16_t lk_TailStart16(const uint16_t* text, uint16_t count, uint16_t box_width, uint16_t box_height,
                        uint8_t font_id, uint16_t used) {
  return FitTail(text, count, box_width, box_height, font_id, used, Measure16).start;
}
uint16_t lk_TailLineWidth8(const uint8_t* text, uint16_t count, uint16_t box_width, uint16_t box_height,
                           uint8_t font_id, uint16_t used) {
  return FitTail(text, count, box_width, box_height, font_id, used, Measure8).width;
}
uint16_t lk_TailLineWidth16(const uint16_t* text, uint16_t count, uint16_t box_width, uint16_t box_height,
                            uint8_t font_id, uint16_t used) {
  return FitTail(text, count, box_width, box_height, font_id, used, Measure16).width;
}

uint8_t RectContainsPoint(const LkBounds& rect, int32_t x, int32_t y) {
  // All four edges belong to the rectangle.
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom ? 1 : 0;
}

uint8_t RectsDisjoint(const LkBounds& a, const LkBounds& b) {
  // Since edges are inclusive, rectangles that share just an edge are not disjoint.
  return a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top ? 1 : 0;
}
