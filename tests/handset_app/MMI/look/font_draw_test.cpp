// Glyph and text drawing: pixels of page 0 against the glyph bitmaps as
// the band format gives them, body clipping, effects and alignment.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

namespace {

// Must differ from every colour the tests draw, because a pixel counts as drawn when it is no
// longer this value.
constexpr uint16_t kBack = 0x1234;

// Does no range check: callers keep x and y on the panel, or the reference lands in another row or
// outside the page.
uint16_t& At(int x, int y) { return vScreenMem[y * kLcdWidth + x]; }

// Ink of the glyph pixel (x, row), read straight from the band bitmap.
bool GlyphInk(const uint8_t* glyph, int x, int row) {
  // Byte 0 is the width. Then come bands of eight rows, one byte a column, with the top row in bit
  // 0. For width 6, x 2 and row 10 that is byte 1 + 1 x 6 + 2 = 9, bit 2. The caller keeps x below
  // the width.
  const int width = glyph[0];
  return (glyph[1 + (row / 8) * width + x] >> (row % 8)) & 1;
}

class FontDrawTest : public ::testing::Test {
 protected:
  // Tests with several cases call this again to repaint the page between them. It also saves the
  // text colour anew, so such a test must not have changed gv_LcdTextColor before the call.
  void SetUp() override {
    lcd_SetWorkingScreen(0);
    for (int i = 0; i < kLcdPagePixels; ++i) vScreenMem[i] = kBack;
    saved_colour_ = gv_LcdTextColor;
  }
  void TearDown() override { gv_LcdTextColor = saved_colour_; }
  // Pixels changed from the background.
  static int Changed() {
    int n = 0;
    for (int i = 0; i < kLcdPagePixels; ++i) n += vScreenMem[i] != kBack;
    return n;
  }
  uint16_t saved_colour_ = 0;
};

TEST_F(FontDrawTest, BodyClippingKeepsRows14To109) {
  const uint8_t font = 7;  // size 3, 16 rows
  const uint8_t* glyph = kreGetGlyph(3, 0, 'H');
  const int width = glyph[0];
  struct Case {
    int y;
    int first_row, last_row;  // glyph rows shown; last < first: nothing
  };
  // At y 10, glyph row 4 is the first to reach panel row 14; at y 100, row 9 is the last, on 109.
  // A glyph starting at 110 is shown whole, while one at 111 or above the panel draws nothing.
  const Case cases[] = {{10, 4, 15}, {100, 0, 9}, {110, 0, 15}, {111, 1, 0}, {-2, 1, 0}, {40, 0, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    SetUp();
    // The width comes back even when clipping leaves nothing to see, so the caller's pen still
    // advances.
    EXPECT_EQ(lk_DrawGlyph(20, c.y, 'H', font, kLkGlyphBodyClip, 0), width);
    int wrong = 0;
    for (int row = 0; row < 16; ++row) {
      const int y = c.y + row;
      if (y < 0 || y >= kLcdHeight) continue;
      for (int x = 0; x < width; ++x) {
        const bool shown = row >= c.first_row && row <= c.last_row;
        // Within the rows shown, lk_DrawGlyph paints the whole cell, white where there is no ink.
        const uint16_t want = !shown ? kBack : GlyphInk(glyph, x, row) ? kLcdBlack : kLcdWhite;
        // Only the first two wrong pixels of a case are reported, to keep a failure readable.
        if (At(20 + x, y) != want && ++wrong < 3) ADD_FAILURE() << "row " << row << " x " << x;
      }
    }
    const int rows = c.last_row >= c.first_row ? c.last_row - c.first_row + 1 : 0;
    // Catches pixels drawn outside the glyph's cell, which the loop above does not visit.
    EXPECT_EQ(Changed(), rows * width);
  }
}

TEST_F(FontDrawTest, MissingGlyphsDrawNothing) {
  // A code that no glyph range holds gives width 0, unlike a clipped glyph, which still returns
  // its width.
  EXPECT_EQ(lk_DrawGlyph(0, 30, 0x4E2D, 7, 0, 0), 0);
  EXPECT_EQ(lk_DrawGlyph(0, 30, 'A', 23, 0, 0), 0);  // the figure font's empty glyph
  EXPECT_EQ(Changed(), 0);
}

TEST_F(FontDrawTest, StyleThreeIsStruckTwiceAndUnderlinedOnce) {
  // Style 3 has no glyphs of its own and uses those of style 2.
  const uint8_t* glyph = kreGetGlyph(3, 2, 'I');
  const int width = glyph[0];
  const uint16_t drawn = kreDrawGlyph({30, 40}, 3, 3, kLkEffectUnderline, 'I');
  EXPECT_EQ(drawn, width);
  for (int row = 0; row < 16; ++row) {
    // One column beyond the cell on the left and two on the right, to show that the second strike
    // reaches just one pixel further and the underline not at all.
    for (int x = -1; x <= width + 1; ++x) {
      bool ink = (x >= 0 && x < width && GlyphInk(glyph, x, row)) ||
                 (x >= 1 && x - 1 < width && GlyphInk(glyph, x - 1, row)) || (row == 15 && x >= 0 && x < width);
      EXPECT_EQ(At(30 + x, 40 + row), ink ? kLcdBlack : kBack) << x << "," << row;
    }
  }
}

TEST_F(FontDrawTest, EffectsColourAndWhiteInk) {
  gv_LcdTextColor = 0x07E0;
  const uint8_t* glyph = kreGetGlyph(1, 0, 'X');
  kreDrawGlyph({10, 20}, 1, 0, kLkEffectTextColour, 'X');
  kreDrawGlyph({10, 60}, 1, 0, kLkEffectWhiteInk | kLkEffectStrike, 'X');
  for (int row = 0; row < 12; ++row) {
    for (int x = 0; x < glyph[0]; ++x) {
      const bool ink = GlyphInk(glyph, x, row);
      EXPECT_EQ(At(10 + x, 20 + row), ink ? 0x07E0 : kBack);
      // The strike line is tested first because it covers the glyph's ink, and it stays black even
      // with white ink.
      EXPECT_EQ(At(10 + x, 60 + row), row == 6 ? kLcdBlack : ink ? kLcdWhite : kBack);
    }
  }
}

LkTextStyle Style(uint16_t size, uint8_t halign, uint8_t valign = kLkAlignTop) {
  LkTextStyle style{};
  style.font = size;
  style.halign = halign;
  style.valign = valign;
  return style;
}

// The first column with ink in rows y to y + height - 1.
int FirstInkColumn(int y, int height) {
  // Goes column by column, so the result is the leftmost ink in any of the rows; -1 means none.
  for (int x = 0; x < kLcdWidth; ++x)
    for (int r = y; r < y + height; ++r)
      if (At(x, r) != kBack) return x;
  return -1;
}

TEST_F(FontDrawTest, LineAlignment) {
  struct Case {
    const char* what;
    uint8_t halign;
    const char* text;
    uint16_t width;
    uint16_t drawn;
    int left;
  };
  // Size 10: 6 pixels a character.
  const Case cases[] = {
      {"left", 0, "MMM", 60, 18, 10},
      {"centre", 1, "MMM", 60, 18, 10 + 21},
      {"right", 2, "MMM", 60, 18, 10 + 42},
      {"right, too wide", 2, "MMMMMMMMMMMM", 40, 36, 10},
      {"empty", 2, "", 40, 0, -1},
  };
  // The free space is 60 - 18 = 42 pixels: all of it goes to the left for right alignment, half
  // for centring. In a width of 40 only six whole characters fit, 36 pixels, and the line then
  // starts at the left edge.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const KreRect rect{10, 30, c.width, 14};
    EXPECT_EQ(kreDrawTextLine(rect, Style(10, c.halign), c.text, 0, 0), c.drawn);
    const int first = FirstInkColumn(30, 14);
    if (c.left < 0) {
      EXPECT_EQ(first, -1);
    } else {
      const uint8_t* m = kreGetGlyph(10, 0, 'M');
      // Counts the blank columns at the left of the M, since the first ink lies that far inside
      // the character's cell.
      int lead = 0;
      while (lead < 6 && ![&] {
        for (int r = 0; r < 14; ++r)
          if (GlyphInk(m, lead, r)) return true;
        return false;
      }())
        ++lead;
      EXPECT_EQ(first, c.left + lead);
    }
  }
  // Start and count pick the span.
  EXPECT_EQ(kreDrawTextLine({0, 0, 120, 14}, Style(10, 0), "abcdef", 2, 3), 18);
  // A start beyond the end of the text draws nothing.
  EXPECT_EQ(kreDrawTextLine({0, 0, 120, 14}, Style(10, 0), "abc", 4, 0), 0);
}

TEST_F(FontDrawTest, DisplayStrAlignsVertically) {
  const LkTextStyle style = Style(10, 0, kLkAlignBottom);
  const KreRect low{0, 20, 60, 10};
  kdxDisplayStr(&low, &style, "H", 0, 0, 0);  // lower than the font
  EXPECT_EQ(Changed(), 0);
  const KreRect rect{0, 20, 60, 40};
  kdxDisplayStr(&rect, &style, "H", 0, 0, 0);
  int top = -1;
  for (int y = 0; y < kLcdHeight && top < 0; ++y)
    for (int x = 0; x < 10; ++x)
      if (At(x, y) != kBack) top = y;
  int glyph_top = 0;
  const uint8_t* h = kreGetGlyph(10, 0, 'H');
  // Counts the blank rows above the H. The loop has no limit of its own and relies on the glyph
  // having ink.
  while (![&] {
    for (int x = 0; x < 6; ++x)
      if (GlyphInk(h, x, glyph_top)) return true;
    return false;
  }())
    ++glyph_top;
  EXPECT_EQ(top, 20 + 40 - 14 + glyph_top);
}

TEST_F(FontDrawTest, LinesWithColourPrefixes) {
  gv_LcdTextColor = 0x1111;
  // The literals are split because a hex escape takes in every hex digit that follows: a, b, c, d,
  // e and f would become part of the prefix codes.
  std::string text = "\x1F" "ab\x1C" "cd\n\x1E" "ef";
  // Start and length of each line in bytes, prefixes included and the newline left out.
  LkLineItem items[2] = {{0, 6}, {7, 3}};
  LkLineTable table{};
  table.line_count = 2;
  table.items = items;
  table.text = text.data();
  table.visible_lines = 2;
  LkTextStyle style = Style(10, 0);
  style.effects = kLkEffectTextColour;
  EXPECT_EQ(kreDrawTextLines({0, 30, 120, 28}, style, table, 0), 14);  // in the body: the colour path clips
  int blue = 0, normal = 0, grey = 0;
  for (int y = 30; y < 58; ++y) {
    for (int x = 0; x < 128; ++x) {
      const uint16_t p = At(x, y);
      if (p == kLkPrefixBlueColour) {
        // Each prefix takes up a cell of 6 pixels like a character: prefix, a, b, prefix fill
        // columns 0 to 23, so "cd" in the normal colour starts at 24.
        EXPECT_LT(x, 24);
        ++blue;
      }
      if (p == 0x1111) {
        EXPECT_GE(x, 24);
        EXPECT_LT(y, 44);
        ++normal;
      }
      if (p == kLkPrefixGreyColour) {
        EXPECT_GE(y, 44);
        ++grey;
      }
    }
  }
  // The checks in the loop pass when a colour never appears, so each must have been seen at least
  // once.
  EXPECT_GT(blue, 0);
  EXPECT_GT(normal, 0);
  EXPECT_GT(grey, 0);
  // The prefixes change the colour only while drawing; the global text colour must come out as it
  // went in.
  EXPECT_EQ(gv_LcdTextColor, 0x1111);
}

}  // namespace
