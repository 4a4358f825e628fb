// The kit's drawing calls into page 4: colours, box clearing by style, text
// runs with their cut and clip, special glyphs, "CF" bitmap copies with
// their clipping, and the built-in icons, with golden pictures of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/wap/module/screen_services.h"
#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/WAP/wctr/wui_art.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/WAP/wctr/wui_draw.h"
#include "handset_app/WAP/wctr/wui_screen.h"
#include "tests/handset_app/WAP/wui_test_util.h"

namespace {

using wui_testing::WuiFixture;

constexpr uint16_t kBack = 0x1234;

class WuiDraw : public WuiFixture {
 protected:
  // The rows of column x that differ from kBack.
  static std::vector<int> InkRows(int x) {
    std::vector<int> rows;
    for (int y = 0; y < 128; ++y)
      if (At(x, y) != kBack) rows.push_back(y);
    return rows;
  }
  static int InkRightmost(int y0, int y1) {
    int right = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 128; ++x)
        if (At(x, y) != kBack && At(x, y) != ListNormalColor) right = std::max(right, x);
    return right;
  }
  // A 16-bit big-endian "CF" image of w x h pixels, pixel (x, y) = f(x, y).
  template <typename F>
  static std::vector<uint8_t> Cf16(int w, int h, F f, uint8_t flags = 0, uint16_t key = 0) {
    std::vector<uint8_t> b = {'C', 'F', 16, flags, static_cast<uint8_t>(w * 2 >> 8), static_cast<uint8_t>(w * 2),
                              static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w), static_cast<uint8_t>(h >> 8),
                              static_cast<uint8_t>(h), 0, 0, static_cast<uint8_t>(key >> 8),
                              static_cast<uint8_t>(key), 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint16_t c = f(x, y);
        b.push_back(static_cast<uint8_t>(c >> 8));
        b.push_back(static_cast<uint8_t>(c));
      }
    return b;
  }
};

TEST_F(WuiDraw, ColoursAndClearColours) {
  EXPECT_EQ(wui_Colour565(0xFFFFFF), 0xFFFF);
  EXPECT_EQ(wui_Colour565(0xFF0000), 0xF800);
  EXPECT_EQ(wui_Colour565(0x00FF00), 0x07E0);
  EXPECT_EQ(wui_Colour565(0x0000FF), 0x001F);
  EXPECT_EQ(wui_Colour565(0x123456), (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3));
  lk_ApplyColorTheme();
  const uint32_t c = ListNormalColor;
  const uint32_t normal = ((c & 0xF800) << 8) | ((c & 0x7E0) << 5) | ((c & 0x1F) << 3);
  struct Case {
    int style;
    uint32_t want;
  };
  for (const Case k : {Case{1, 0x0000FF}, Case{8, 0xB6B6AA}, Case{64, 0xB6B6AA}, Case{65, 0xB6B6AA},
                       Case{128, 0xFFFFFF}, Case{0x8000, 0xFFFFFF}, Case{0x8003, 0xFFFFFF}, Case{0, normal},
                       Case{2, normal}, Case{0x8004, normal}})
    EXPECT_EQ(DevGetClearColor(k.style), k.want) << k.style;
}

TEST_F(WuiDraw, FontIndexByKitSizeAndFace) {
  struct Case {
    uint16_t size;
    uint32_t face;
    uint8_t font;
    int height;
  };
  for (const Case c : {Case{8, 0, 1, 12}, Case{11, 1, 2, 12}, Case{10, 2, 1, 12}, Case{11, 3, 3, 12},
                       Case{12, 0, 4, 14}, Case{12, 1, 5, 14}, Case{12, 2, 6, 14}, Case{12, 3, 3, 12},
                       Case{13, 0, 7, 16}, Case{20, 1, 8, 16}, Case{14, 2, 9, 16}, Case{30, 3, 3, 12}}) {
    const DevTextStyle s{c.face | 0x100, 0, c.size};
    EXPECT_EQ(wui_FontIndex(&s), c.font) << c.size << "/" << c.face;
    EXPECT_EQ(wui_FontHeight(wui_FontIndex(&s)), c.height);
    int16_t w = -1, h = -1, b = -1;
    DevIFontTextMeasure("", 0, &s, &w, &h, &b);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(b, c.height);
  }
  int count = 0;
  const DevFontEntry* fonts = DevGetFontList(&count);
  ASSERT_EQ(count, 5);
  EXPECT_STREQ(fonts[0].name, "Times New Roman");
  EXPECT_EQ(fonts[4].size, 6);
}

TEST_F(WuiDraw, BoxClearingClipsToTheBrowserArea) {
  lk_ApplyColorTheme();
  FillPage(kBack);
  // From y -20, 30 high: screen rows 14 to 23.
  DevClearAreaColor(10, -20, 5, 30, 0, 0);
  EXPECT_EQ(InkRows(12), (std::vector<int>{14, 15, 16, 17, 18, 19, 20, 21, 22, 23}));
  EXPECT_TRUE(wui_ScreenChanged());
  // A box crossing row 110 ends on row 109; one starting at x -5 starts at 0.
  FillPage(kBack);
  DevClearAreaColor(-5, 90, 8, 40, 0, 0);
  EXPECT_EQ(InkRows(0).front(), 104);
  EXPECT_EQ(InkRows(0).back(), 109);
  EXPECT_EQ(At(3, 105), kBack);
  // Empty and outside boxes draw nothing.
  FillPage(kBack);
  DevClearAreaColor(0, 0, 0, 10, 0, 0);
  DevClearAreaColor(128, 0, 10, 10, 0, 0);
  DevClearAreaColor(-10, 0, 10, 10, 0, 0);
  DevClearAreaColor(0, -30, 10, 10, 0, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(At(x, y), kBack);
}

TEST_F(WuiDraw, BoxStyles) {
  lk_ApplyColorTheme();
  const uint16_t bg = ListNormalColor;
  const uint32_t red = 0xFF0000;
  // 0x31001 fills the whole box with the colour.
  DevClearAreaColor(2, 2, 20, 10, 0x31001, red);
  EXPECT_EQ(At(2, 16), 0xF800);
  EXPECT_EQ(At(21, 25), 0xF800);
  // 0x11081: black frame, blue frame, filled two pixels in.
  DevClearAreaColor(30, 2, 20, 10, 0x11081, red);
  EXPECT_EQ(At(30, 16), kLcdBlack);
  EXPECT_EQ(At(31, 17), 0x001F);
  EXPECT_EQ(At(32, 18), 0xF800);
  EXPECT_EQ(At(49, 25), kLcdBlack);
  EXPECT_EQ(At(48, 24), 0x001F);
  // Even styles: a frame (4), a frame one pixel in (bit 1), a centre line
  // (0x100), a grey bar (0x200), none (0x400 with bit 1).
  DevClearAreaColor(60, 2, 20, 10, 4, red);
  EXPECT_EQ(At(60, 16), kLcdBlack);
  EXPECT_EQ(At(61, 17), bg);
  DevClearAreaColor(90, 2, 20, 10, 0x22, red);
  EXPECT_EQ(At(90, 16), bg);
  EXPECT_EQ(At(91, 17), kLcdBlack);
  DevClearAreaColor(2, 20, 20, 10, 0x100, red);
  EXPECT_EQ(At(12, 38), kLcdBlack);
  EXPECT_EQ(At(11, 38), bg);
  DevClearAreaColor(30, 20, 20, 10, 0x200, red);
  EXPECT_EQ(At(39, 38), 0xB5B5);
  EXPECT_EQ(At(41, 38), 0xB5B5);
  EXPECT_EQ(At(42, 38), bg);
  DevClearAreaColor(60, 20, 20, 10, 0x402, red);
  EXPECT_EQ(At(60, 34), bg);
  DevClearAreaColor(90, 20, 20, 10, 8, 0x00FF00);
  EXPECT_EQ(At(109, 38), 0x07E0);
  EXPECT_EQ(At(110, 38), 0x07E0);  // one pixel wider
  DevClearAreaColor(2, 40, 20, 10, 0x10081, 0x0000FF);
  DevClearAreaColor(30, 40, 20, 10, 0x1001, red);  // none
  DevClearAreaColor(60, 40, 20, 10, 0x2001, red);  // frame and blue frame (another odd style is 0x2000: none)
  DevClearAreaColor(90, 40, 20, 10, 0x4041, red);  // odd, other upper bits: both frames
  ExpectGolden("box_styles");
}

TEST_F(WuiDraw, PopupFrameIsFramedOverItsOwnBackground) {
  lk_ApplyColorTheme();
  const uint16_t bg = ListNormalColor;
  // What the page drew below the pop-up is cleared by the frame's box.
  for (uint32_t style : {kDevStylePopupFrame, kDevStylePopupFrame | 0x1000, kDevStylePopupFrame | 0x1}) {
    SCOPED_TRACE(style);
    DevClearAreaColor(10, 10, 40, 20, 0x31001, 0xFF0000);
    DevClearAreaColor(10, 10, 40, 20, style, 0);
    EXPECT_EQ(At(10, 24), kLcdBlack);
    EXPECT_EQ(At(49, 43), kLcdBlack);
    EXPECT_EQ(At(11, 25), 0x001F);
    EXPECT_EQ(At(48, 42), 0x001F);
    EXPECT_EQ(At(12, 26), bg);
    EXPECT_EQ(At(30, 34), bg);
    EXPECT_EQ(At(47, 41), bg);
  }
}

TEST_F(WuiDraw, TextRunsAreCutAtColumn117) {
  const DevTextStyle plain{0, 0x000000, 12};
  FillPage(kBack);
  DevIFontTextDraw(117, 10, "abc", 3, &plain);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(At(x, y), kBack);
  EXPECT_FALSE(wui_ScreenChanged());
  DevIFontTextDraw(60, 10, "WWWWWWWWWWWWWWWWWWWWWW", 22, &plain);
  EXPECT_GT(InkRightmost(0, 128), 100);
  EXPECT_LT(InkRightmost(0, 128), 117);
  // Nothing at or below row 110, even for a baseline that reaches it.
  FillPage(kBack);
  DevIFontTextDraw(0, 90, "Low line", 8, &plain);
  for (int y = 110; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(At(x, y), kBack);
}

TEST_F(WuiDraw, TextStylesHighlightUnderlineAndReset) {
  FillPage(kBack);
  DevTextStyle odd{0x1088, 0x000000, 12};
  DevIFontTextDraw(0, 0, "Plain", 5, &odd);
  EXPECT_EQ(odd.flags, 0u);
  EXPECT_NE(At(0, 14), 0x001F);  // not highlighted
  DevTextStyle high{8, 0x000000, 12};
  DevIFontTextDraw(0, 20, "Lit", 3, &high);
  EXPECT_EQ(At(0, 34), 0x001F);
  DevTextStyle under{0x800, 0xFF0000, 12};
  DevIFontTextDraw(0, 40, "Under", 5, &under);
  EXPECT_EQ(At(1, 54 + 14 - 1), kLcdBlack);  // black for flags exactly 0x800
  DevTextStyle under_red{0x804, 0xFF0000, 12};
  DevIFontTextDraw(0, 60, "Under", 5, &under_red);
  EXPECT_EQ(At(1, 74 + 14 - 1), 0xF800);
}

TEST_F(WuiDraw, LongLatin1TextsConvertWhole) {
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(kNativeCharsetBlock);
  ASSERT_NE(block, nullptr);
  const uint8_t saved[2] = {block[0], block[1]};
  block[0] = 0;
  block[1] = kSetLatin1;
  // 80 Latin-1 bytes are 160 bytes of UTF-8: every character is measured.
  const std::string text(100, static_cast<char>(0xE9));
  const DevTextStyle s{0, 0, 12};
  int16_t w = 0, h = 0, b = 0;
  DevIFontTextMeasure(text.c_str(), static_cast<int32_t>(text.size()), &s, &w, &h, &b);
  EXPECT_EQ(w, 80 * wui_CharWidth(0xE9, wui_FontIndex(&s)));
  uint16_t chars[kWuiTextChars];
  EXPECT_EQ(wui_TextToUcs2(text.c_str(), kWuiTextBytes, chars, kWuiTextChars), kWuiTextBytes);
  EXPECT_EQ(chars[0], 0xE9);
  block[0] = saved[0];
  block[1] = saved[1];
  // In UTF-8, 49 bytes of two-byte characters: the 24 whole ones.
  const std::string utf8 = [] {
    std::string t;
    for (int i = 0; i < 30; ++i) t += "\xC3\xA1";
    return t;
  }();
  block[0] = 0;
  block[1] = kSetUtf8;
  EXPECT_EQ(wui_TextToUcs2(utf8.c_str(), kWuiTextBytes, chars, kWuiTextChars), 24u);
  EXPECT_EQ(chars[23], 0xE1);
  block[0] = saved[0];
  block[1] = saved[1];
}

TEST_F(WuiDraw, ClipAndScrollRectangles) {
  wui_ClearSessionScreen();
  const DevTextStyle plain{0, 0x000000, 12};
  DevIFontTextDraw(0, 0, "Column one hundred seventeen cut", 32, &plain);
  // The clip rectangle skips the characters left of it and limits boxes.
  DevPushClipRect(40, 20, 50, 40);
  DevIFontTextDraw(10, 30, "Clipped run of text", 19, &plain);
  DevClearAreaColor(20, 50, 100, 8, 0x31001, 0xFF0000);
  DevPopClipRect(1);
  // The scroll rectangle limits boxes to its rows.
  DevBeginScroll(0, 64, 128, 20, 0, 0);
  DevClearAreaColor(4, 55, 30, 40, 0x31001, 0x0000FF);
  DevEndScroll();
  EXPECT_FALSE(wui_ClipActive());
  EXPECT_FALSE(wui_ScrollActive());
  // Scroll-limited box: screen rows 78 to 97 only.
  EXPECT_EQ(At(10, 77), ListNormalColor);
  EXPECT_EQ(At(10, 78), 0x001F);
  EXPECT_EQ(At(10, 97), 0x001F);
  EXPECT_EQ(At(10, 98), ListNormalColor);
  ExpectGolden("clip_117_and_scroll");
}

TEST_F(WuiDraw, CursorSizeByFontSize) {
  struct Case {
    uint16_t size;
    int16_t height;
  };
  for (const Case c : {Case{6, 12}, Case{11, 12}, Case{12, 16}, Case{13, 18}, Case{30, 18}}) {
    const DevTextStyle s{0, 0, c.size};
    int16_t w = -1, b = -1, h = -1;
    DevIFontCursorMeasure(&s, &w, &b, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(b, c.height) << c.size;
    EXPECT_EQ(h, c.height) << c.size;
  }
  // Outside text entry the cursor's place is kept and nothing is drawn.
  FillPage(kBack);
  wui_SetCurrentContext(0);
  const DevTextStyle s{0, 0, 12};
  DevIFontCursorDraw(5, 6, &s);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(At(x, y), kBack);
  // The text drawn with the cursor is highlighted.
  DevTextStyle t{0, 0, 12};
  DevIFontTextDrawCursor("ab", 2, &t, 0, 0, 1);
  EXPECT_EQ(t.flags, 8u);
  EXPECT_EQ(At(0, 14), 0x001F);
}

TEST_F(WuiDraw, SpecialGlyphs) {
  struct Case {
    int type;
    uint32_t style;
    int16_t w, h;
  };
  for (const Case c : {Case{1, 0, 9, 6}, Case{1, 8, 0, 0}, Case{2, 4, 9, 6}, Case{3, 8, 14, 14}, Case{7, 8, 9, 6},
                       Case{12, 0, 14, 14}, Case{13, 8, 0, 0}, Case{13, 2, 0, 0}}) {
    const DevTextStyle s{c.style, 0, 12};
    int16_t w = -1, h = -1, b = -1;
    DevSpecialMeasure(c.type, &s, &w, &h, &b);
    EXPECT_EQ(w, c.w) << c.type << "/" << c.style;
    EXPECT_EQ(h, c.h) << c.type << "/" << c.style;
    EXPECT_EQ(b, c.h);
  }
  int16_t w = -7, h = -7, b = -7;
  DevSpecialMeasure(14, nullptr, &w, &h, &b);
  EXPECT_EQ(w, -7);  // other types leave the outputs
  DevSpecialMeasure(0, nullptr, &w, &h, &b);
  EXPECT_EQ(w, 2 * wui_CharWidth('.', kWuiTitleFont));
  // A glyph crossing row 110 is cut there; its transparent pixels stay.
  FillPage(kBack);
  const DevTextStyle s0{0, 0, 12};
  DevSpecialDraw(3, &s0, 10, 90);
  for (int x = 0; x < 128; ++x) ASSERT_EQ(At(x, 110), kBack);
  EXPECT_EQ(At(10, 104), kBack);  // the glyph's first pixel is its transparent colour
  EXPECT_NE(InkRows(11).size(), 0u);
  EXPECT_EQ(InkRows(11).back(), 109);
}

// The kit draws 3/4 for a radio button checked/unchecked and 5/6 for a
// check box checked/unchecked: a round mark and a square one, the checked
// one with more ink.
TEST_F(WuiDraw, ChoiceGlyphsAreRoundForRadioButtonsAndSquareForCheckBoxes) {
  for (const uint32_t style : {0u, 8u, 2u}) {
    const DevTextStyle s{style, 0, 12};
    int ink[7] = {};
    bool corner[7] = {};
    for (int type = 3; type <= 6; ++type) {
      FillPage(kBack);
      DevSpecialDraw(type, &s, 20, 20);
      for (int y = 34; y < 48; ++y)
        for (int x = 20; x < 34; ++x) ink[type] += At(x, y) != kBack ? 1 : 0;
      corner[type] = At(21, 35) != kBack;  // the top left corner of the mark's box
    }
    EXPECT_FALSE(corner[3]) << style;
    EXPECT_FALSE(corner[4]) << style;
    EXPECT_TRUE(corner[5]) << style;
    EXPECT_TRUE(corner[6]) << style;
    EXPECT_GT(ink[3], ink[4]) << style;
    EXPECT_GT(ink[5], ink[6]) << style;
  }
}

TEST_F(WuiDraw, BitmapCopyClipsAndStaysInsideTheImage) {
  const auto image = Cf16(20, 10, [](int x, int y) { return static_cast<uint16_t>(0x0800 * (x % 31) + y + 1); });
  // A destination left of column 0 writes from column 0 with the columns
  // that land there; nothing beyond the image's bytes is read.
  FillPage(kBack);
  wui_UPCBMPDisplay(WuiRect{-5, 20, 20, 10}, 2, 0, image.data(), image.size(), false);
  EXPECT_EQ(At(0, 20), static_cast<uint16_t>(0x0800 * 7 + 1));
  EXPECT_EQ(At(12, 28), static_cast<uint16_t>(0x0800 * 19 + 9));
  EXPECT_EQ(At(15, 20), kBack);
  // A short image: only the rows its bytes hold.
  FillPage(kBack);
  std::vector<uint8_t> cut(image.begin(), image.begin() + 16 + 20 * 2 * 3 + 7);
  wui_UPCBMPDisplay(WuiRect{0, 40, 20, 10}, 0, 1, cut.data(), cut.size(), false);
  EXPECT_NE(At(0, 40), kBack);
  EXPECT_NE(At(0, 41), kBack);
  EXPECT_EQ(At(5, 42), kBack);
  // Rows below 109 are not drawn outside soft-key mode, down to 127 in it.
  FillPage(kBack);
  wui_UPCBMPDisplay(WuiRect{0, 105, 20, 10}, 0, 1, image.data(), image.size(), false);
  EXPECT_NE(At(0, 109), kBack);
  EXPECT_EQ(At(0, 110), kBack);
  wui_UPCBMPDisplay(WuiRect{0, 118, 20, 10}, 0, 1, image.data(), image.size(), true);
  EXPECT_NE(At(0, 126), kBack);
  // Refused: not "CF", 8 bits, little-endian, absurd geometry.
  FillPage(kBack);
  std::vector<uint8_t> bad = image;
  bad[0] = 'X';
  wui_UPCBMPDisplay(WuiRect{0, 20, 20, 10}, 0, 0, bad.data(), bad.size(), false);
  bad = image;
  bad[2] = 8;
  wui_UPCBMPDisplay(WuiRect{0, 20, 20, 10}, 0, 0, bad.data(), bad.size(), false);
  bad = image;
  bad[3] = 1;
  wui_UPCBMPDisplay(WuiRect{0, 20, 20, 10}, 0, 0, bad.data(), bad.size(), false);
  wui_UPCBMPDisplay(WuiRect{-4000, 20, 20, 10}, 0, 0, image.data(), image.size(), false);
  wui_UPCBMPDisplay(WuiRect{0, 20, 20, 10}, 0, 0, image.data(), 15, false);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(At(x, y), kBack);
}

TEST_F(WuiDraw, BitmapTransparencyAndBitBlt) {
  const uint16_t key = 0x07E0;
  const auto image = Cf16(
      8, 8, [&](int x, int y) { return (x + y) % 2 ? key : static_cast<uint16_t>(0xF800); }, kCfFlagTransparent, key);
  FillPage(kBack);
  DevBitBlt(10, 10, 8, 8, 1, 1, image.data(), image.size());
  EXPECT_TRUE(wui_ScreenChanged());
  EXPECT_EQ(At(10, 24), 0xF800);  // source (1, 1)
  EXPECT_EQ(At(11, 24), kBack);   // source (2, 1): transparent
  // Outside the browser area: nothing.
  FillPage(kBack);
  DevBitBlt(118, 10, 8, 8, 0, 0, image.data(), image.size());
  DevBitBlt(0, 97, 8, 8, 0, 0, image.data(), image.size());
  DevBitBlt(-8, 10, 8, 8, 0, 0, image.data(), image.size());
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(At(x, y), kBack);
}

TEST_F(WuiDraw, BitBltWithinTheClipAndScrollRectangles) {
  const auto image = Cf16(64, 40, [](int x, int y) { return static_cast<uint16_t>(x << 8 | (y + 1)); });
  // Clip {20, 0, 30, 96}: the copy starts at column 20 (source column 10)
  // and ends at column 49.
  FillPage(kBack);
  DevPushClipRect(20, 0, 30, 96);
  DevBitBlt(10, 20, 60, 8, 0, 0, image.data(), image.size());
  DevPopClipRect(1);
  EXPECT_EQ(At(19, 34), kBack);
  EXPECT_EQ(At(20, 34), static_cast<uint16_t>(10 << 8 | 1));
  EXPECT_EQ(At(49, 34), static_cast<uint16_t>(39 << 8 | 1));
  EXPECT_EQ(At(50, 34), kBack);
  // Scroll {0, 30, 100, 40}: rows above screen row 30 are skipped from the
  // source, and a copy right of the scroll x ends at its right edge.
  FillPage(kBack);
  DevBeginScroll(0, 30, 100, 40, 0, 0);
  DevBitBlt(90, 10, 30, 20, 0, 0, image.data(), image.size());
  DevEndScroll();
  EXPECT_EQ(At(90, 29), kBack);
  EXPECT_EQ(At(90, 30), static_cast<uint16_t>(0 << 8 | 7));  // source row 6
  EXPECT_EQ(At(99, 30), static_cast<uint16_t>(9 << 8 | 7));
  EXPECT_EQ(At(100, 30), kBack);
}

TEST_F(WuiDraw, LocalSrcIcons) {
  struct Case {
    const char* reference;
    int code;
  };
  for (const Case c : {Case{"exclamation1", 1}, Case{"blankquarter", 175}, Case{"pclogo", 500}, Case{"zero", 536},
                       Case{"176", 0}, Case{"499", 0}, Case{"1", 1}, Case{"536", 536}, Case{"500x", 500},
                       Case{"Exclamation1", 0}, Case{":)", 520}, Case{"", 0}, Case{"nothing", 0}})
    EXPECT_EQ(DevLocalSrcIndex(c.reference), c.code) << c.reference;
  EXPECT_EQ(DevLocalSrcIndex(nullptr), 0);
  struct Size {
    int code, w, h;
  };
  for (const Size s : {Size{1, 15, 14}, Size{96, 15, 14}, Size{97, 17, 14}, Size{98, 15, 14}, Size{173, 17, 14},
                       Size{174, 2, 14}, Size{175, 1, 14}, Size{500, 17, 9}, Size{536, 17, 14}}) {
    int32_t size = 0;
    const auto* b = static_cast<const uint8_t*>(DevGetLocalSrcImage(s.code, &size));
    ASSERT_NE(b, nullptr) << s.code;
    EXPECT_EQ(size, 16 + s.w * s.h) << s.code;
    EXPECT_EQ(std::memcmp(b, "CF", 2), 0);
    EXPECT_EQ(b[2], 8);
    EXPECT_EQ(b[3], 2);
    EXPECT_EQ(b[4] << 8 | b[5], s.w);
    EXPECT_EQ(b[6] << 8 | b[7], s.w);
    EXPECT_EQ(b[8] << 8 | b[9], s.h);
    EXPECT_EQ(b[12], 1);
  }
  for (int code : {0, 176, 499, 537, -1}) {
    int32_t size = 9;
    EXPECT_EQ(DevGetLocalSrcImage(code, &size), nullptr);
    EXPECT_EQ(size, 0);
  }
  EXPECT_EQ(DevDecoderDetect("DEV1", 4, nullptr, 0), 0);
}

TEST_F(WuiDraw, WithoutTheScreenServicesNothingIsDrawnOrSent) {
  // The module's services draw into page 4 of the screen memory.
  uint16_t* page = vScreenMem + kWuiPage * kLcdPagePixels;
  EXPECT_EQ(wui_Page(), page);
  std::fill_n(page, kLcdPagePixels, kBack);
  ClearSent();
  wui_InstallScreenServices({});
  EXPECT_EQ(wui_Page(), nullptr);
  const auto image = Cf16(8, 8, [](int, int) { return static_cast<uint16_t>(0xF800); });
  DevTextStyle plain{0, 0x000000, 12};
  wui_ClearSessionScreen();
  wui_ReDrawSplash();
  DevSetTitle("Welcome");
  DevDrawSoftkeys("Options", "Back", nullptr, 0, image.data(), static_cast<uint16_t>(image.size()));
  DevSecure(1);
  DevClearAreaColor(0, 0, 128, 96, 0x10080, 0xFF0000);
  DevIFontTextDraw(2, 20, "Handset home", 12, &plain);
  DevSpecialDraw(1, &plain, 10, 40);
  DevSpecialDraw(0, &plain, 10, 40);
  DevBitBlt(10, 10, 8, 8, 0, 0, image.data(), image.size());
  wui_UPCBMPDisplay(WuiRect{0, 111, 8, 8}, 0, 0, image.data(), image.size(), true);
  wui_SetCursorPlace(20, 30);
  wui_SetCursorHeight(12);
  wui_CursorBlink(0);
  wui_SetDirty(kWuiDirtyScreen);
  wui_Invalidate();
  int16_t width = -1, height = -1, baseline = -1;
  DevIFontTextMeasure("abc", 3, &plain, &width, &height, &baseline);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_TRUE(SentOnly(0));
  wap_InstallScreenServices();
  for (int i = 0; i < kLcdPagePixels; ++i) ASSERT_EQ(page[i], kBack) << i;
  // With them again, the same measure has a size.
  DevIFontTextMeasure("abc", 3, &plain, &width, &height, &baseline);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
}

}  // namespace
