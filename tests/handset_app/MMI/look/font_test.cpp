// Fonts: the generated glyph tables, character and text widths, tail
// fitting, abbreviation and the rectangle tests.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"

namespace {

constexpr uint8_t kFixedFont = 24;   // size 10: every glyph 6 pixels wide
constexpr uint8_t kFigureFont = 23;  // size 9: 16-pixel figures

TEST(FontTablesTest, IdsSizesStylesAndHeightsAgree) {
  for (int id = 0; id < kLkFontIds; ++id) {
    SCOPED_TRACE(id);
    const FontMetrics m = GetFontMetrics(static_cast<uint8_t>(id));
    EXPECT_EQ(kreFontIdTable[m.size][m.style], id);
    EXPECT_EQ(m.height, kreFontHeightTable[m.size]);
  }
  for (int size = 0; size < kLkFontSizes; ++size) EXPECT_EQ(kreFontIdTable[size][3], kreFontIdTable[size][2]);
}

// Every glyph's length follows from its width, the height and the kind;
// every filled list holds the space with a width.
TEST(FontTablesTest, GlyphDataIsWellFormed) {
  for (int size = 0; size < kLkFontSizes; ++size) {
    EXPECT_EQ(FontGlyphTable[size][3], nullptr);
    const int bands = (kreFontHeightTable[size] + 7) / 8;
    for (int style = 0; style < 3; ++style) {
      const GlyphRange* list = FontGlyphTable[size][style];
      if (list == nullptr) continue;
      SCOPED_TRACE(std::to_string(size) + "/" + std::to_string(style));
      ASSERT_NE(kreGetGlyph(static_cast<uint16_t>(size), static_cast<uint16_t>(style), ' '), nullptr);
      EXPECT_GT(kreGetGlyph(static_cast<uint16_t>(size), static_cast<uint16_t>(style), ' ')[0], 0);
      for (; list->data != nullptr; ++list) {
        ASSERT_LE(list->first, list->last);
        for (uint32_t code = list->first; code < list->last; ++code) {
          const uint16_t at = list->offsets[code - list->first];
          const uint8_t width = list->data[at];
          ASSERT_LE(width, kGlyphMaxWidth);
          const int expected = width == 0 ? 1 : 1 + width * bands * list->kind;
          ASSERT_EQ(list->offsets[code + 1 - list->first] - at, expected) << std::hex << code;
        }
      }
    }
  }
}

TEST(FontTablesTest, CodeRangesOfTheSizes) {
  struct Case {
    uint16_t size, style, code;
    bool present;
    uint8_t kind;
  };
  const Case cases[] = {
      {0, 0, 0x00E9, true, 1},  {1, 0, 0x0416, true, 1},  {1, 2, 0x2026, false, 0}, {1, 1, 0x2026, true, 1},
      {5, 0, 0x20AC, true, 1},  {2, 0, 0xE825, true, 1},  {2, 0, 0xE8E3, true, 2},  {2, 1, 0xE8E3, true, 2},
      {2, 1, 0xE825, false, 0}, {3, 0, 0xE975, true, 1},  {3, 1, 0xE975, false, 0}, {3, 1, 0xE815, true, 1},
      {4, 0, 0x00E9, false, 0}, {9, 0, 0x0060, false, 0}, {11, 0, 0x1EA0, true, 1}, {12, 0, 0x007E, true, 1},
      {8, 3, 'A', true, 1},     {4, 3, 'A', true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.style) + " " + std::to_string(c.code));
    const GlyphRange* range = kreFindGlyphRange(c.size, c.style, c.code);
    EXPECT_EQ(range != nullptr, c.present);
    if (range != nullptr) {
      EXPECT_EQ(range->kind, c.kind);
    }
  }
  // The pictures of kind 2 are one range for both styles.
  EXPECT_EQ(kreFindGlyphRange(3, 0, 0xE8E0)->data, kreFindGlyphRange(3, 1, 0xE8E0)->data);
  // Style 3 is looked up as style 2.
  EXPECT_EQ(kreFindGlyphRange(4, 3, 'A'), kreFindGlyphRange(4, 2, 'A'));
}

TEST(FontWidthTest, CharacterWidths) {
  const uint16_t space1 = kreGetFontWidthNew(1, 0, ' ');
  EXPECT_EQ(kreGetFontWidthNew(1, 0, 0), 0);
  EXPECT_EQ(kreGetFontWidthNew(1, 0, 0x81), 0);
  EXPECT_EQ(kreGetFontWidthNew(1, 0, 0x82), 0);
  EXPECT_EQ(kreGetFontWidthNew(1, 0, 0x4E2D), space1);  // in no range
  EXPECT_EQ(kreGetFontWidthNew(4, 0, 0x00E9), kreGetFontWidthNew(4, 0, ' '));
  for (uint16_t code : {uint16_t{'A'}, uint16_t{'m'}, uint16_t{0x0416}})
    EXPECT_EQ(kreGetFontWidthNew(1, 3, code), kreGetFontWidthNew(1, 2, code));
  EXPECT_GT(kreGetFontWidthNew(3, 0, 'W'), kreGetFontWidthNew(3, 0, 'i'));
  // The figure font.
  EXPECT_EQ(kreGetFontWidthNew(9, 0, '0'), 16);
  EXPECT_EQ(kreGetFontWidthNew(9, 0, 'A'), 16);
  for (char c : std::string(" #*+-/0123456789:PW")) EXPECT_EQ(kreGetFontWidthNew(9, 0, static_cast<uint8_t>(c)), 16);
  EXPECT_EQ(kreGetGlyph(9, 0, 'A')[0], 0);
  // The fixed-width font.
  for (uint16_t code = 0x20; code < 0x7F; ++code) EXPECT_EQ(kreGetFontWidthNew(10, 0, code), 6) << code;
  EXPECT_EQ(GetImageLength('A', kFixedFont), 6);
  EXPECT_EQ(GetFontCharWidth('A', 7), kreGetFontWidthNew(3, 0, 'A'));
}

TEST(FontWidthTest, TextWidths) {
  EXPECT_EQ(kreGetTextWidth(10, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(kreGetTextWidth(10, 0, "", 0, 0), 0);
  EXPECT_EQ(kreGetTextWidth(10, 0, "abcdef", 0, 0), 36);
  EXPECT_EQ(kreGetTextWidth(10, 0, "abcdef", 2, 3), 18);
  EXPECT_EQ(kreGetTextWidth(10, 0, "abcdef", 4, 9), 12);
  EXPECT_EQ(kreGetTextWidth(10, 0, "abc", 5, 0), 0);
  // Two-byte characters; 0x81 measures as the middle dot.
  EXPECT_EQ(kreGetTextWidth(1, 0, "\xC3\xA9\xC3\xA9", 0, 0), 2 * kreGetFontWidthNew(1, 0, 0xE9));
  EXPECT_EQ(kreGetTextWidth(1, 0, "\xC2\x81", 0, 0), kreGetFontWidthNew(1, 0, 0xB7));
  EXPECT_EQ(kreGetTextWidth(1, 0, "\xE2\x82\xAC", 0, 0), kreGetFontWidthNew(1, 0, 0x20AC));
  // At most 160 characters through the decode buffer.
  const std::string long_text(200, 'x');
  EXPECT_EQ(CountImagLength(long_text.c_str(), 200, kFixedFont), 160 * 6);
  EXPECT_EQ(CountImagLength("abc", 2, kFixedFont), 12);
}

TEST(FontWidthTest, CappedWidth) {
  const std::string sixteen(16, '0');
  EXPECT_EQ(lk_TextWidthCapped(sixteen.c_str(), 100, kFigureFont), 256);
  EXPECT_EQ(lk_TextWidthCapped((sixteen + "00").c_str(), 100, kFigureFont), 256);
  const std::string fixed(43, 'a');  // 258 pixels
  EXPECT_EQ(lk_TextWidthCapped(fixed.c_str(), 100, kFixedFont), 252);
  EXPECT_EQ(lk_TextWidthCapped("ab", 100, kFixedFont), 12);
}

TEST(FontFitTest, TailOfAnEditText) {
  struct Case {
    uint16_t count, box_width, box_height, used, start, width;
  };
  // Fixed font: 6 pixels a character, 14 a line.
  const Case cases[] = {
      {10, 30, 14, 0, 5, 0},   // one full line of five
      {10, 30, 14, 3, 6, 0},   // three pixels used: four fit
      {10, 30, 28, 0, 0, 0},   // two lines hold all ten: the second just full
      {10, 32, 28, 0, 0, 30},  // 5 on the bottom line, 5 of 32 on the next
      {3, 60, 14, 0, 0, 18},   // all fit, width used on the line
      {10, 30, 5, 0, 5, 0},    // lower than a line: one line
  };
  std::string text(10, 'a');
  std::u16string wide(10, u'a');
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.box_width) + "x" + std::to_string(c.box_height));
    const auto* t8 = reinterpret_cast<const uint8_t*>(text.data());
    const auto* t16 = reinterpret_cast<const uint16_t*>(wide.data());
    EXPECT_EQ(lk_TailStart8(t8, c.count, c.box_width, c.box_height, kFixedFont, c.used), c.start);
    EXPECT_EQ(lk_TailStart16(t16, c.count, c.box_width, c.box_height, kFixedFont, c.used), c.start);
    EXPECT_EQ(lk_TailLineWidth8(t8, c.count, c.box_width, c.box_height, kFixedFont, c.used), c.width);
    EXPECT_EQ(lk_TailLineWidth16(t16, c.count, c.box_width, c.box_height, kFixedFont, c.used), c.width);
  }
}

std::string Abbreviate(const std::string& text, uint8_t font, uint16_t width, uint16_t height) {
  // Exactly the text's bytes, so that a write past its end is caught.
  std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  StringAbbreviation(buffer.get(), font, width, height);
  return buffer.get();
}

TEST(FontFitTest, Abbreviation) {
  struct Case {
    const char* text;
    uint16_t width, height;
    const char* expected;
  };
  const Case cases[] = {
      {"short", 60, 14, "short"},
      {"abcdefghijklmnop", 60, 14, "abcdefg..."},         // 7 x 6 + 18 = 60
      {"abcdefghijabcdefghijk", 60, 28, "abcdefghijabcdefg..."},  // the second line ends in the dots
      {"abc\ndef", 60, 28, "abc\n..."},
      {"abc\nd", 60, 14, "ab..."},                        // the dots stay in the text's bytes
      {"abcdefghij", 60, 14, "abcdefghij"},               // exactly full
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 18, 14, "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Abbreviate(c.text, kFixedFont, c.width, c.height), c.expected);
  }
  const std::string cut = Abbreviate("The quick brown fox jumps over the lazy dog", 7, 60, 16);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  EXPECT_LE(kreGetTextWidth(3, 0, cut.c_str(), 0, 0), 60);
}

TEST(FontRectTest, PointsAndOverlaps) {
  const LkBounds r{10, 20, 30, 40};
  EXPECT_EQ(RectContainsPoint(r, 10, 20), 1);
  EXPECT_EQ(RectContainsPoint(r, 30, 40), 1);
  EXPECT_EQ(RectContainsPoint(r, 31, 40), 0);
  EXPECT_EQ(RectContainsPoint(r, 9, 25), 0);
  EXPECT_EQ(RectsDisjoint(r, LkBounds{30, 40, 50, 50}), 0);  // one shared corner
  EXPECT_EQ(RectsDisjoint(r, LkBounds{31, 0, 50, 50}), 1);
  EXPECT_EQ(RectsDisjoint(r, LkBounds{0, 0, 100, 19}), 1);
  EXPECT_EQ(RectsDisjoint(r, LkBounds{15, 25, 16, 26}), 0);
}

}  // namespace
