// A UI text written through the text window writer in the built-in fonts,
// flushed to the panel and taken as a screenshot: one golden picture per
// language, compared pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/uitexts/lk_texts.h"
#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/look_test_util.h"
#include "tests/support/spawn.h"

namespace {

// "Last call time": a text of every language, accented letters in some.
constexpr int kTextId = 46;

class TextWindowGoldenTest : public look_testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    saved_language_ = gv_LkTextLanguage;
    lcd_OpenDevice();
  }
  void TearDown() override {
    gv_LkTextLanguage = saved_language_;
    ScreenFixture::TearDown();
  }

  // The text in font 4 wrapped and centred near the top, then in font 13
  // wrapped from the left below it; page 0 flushed and shot at scale 1.
  plat::png::Picture565 DrawAndShoot(const char* text) {
    FillPage(0, kLcdWhite);
    const auto length = static_cast<uint16_t>(std::strlen(text));
    lk4_10WriteWindow1(4, 8, 120, 48, 4, text, length, kLkWinWrap | kLkWinCentre, 0, 0, 0);
    lk4_10WriteWindow1(2, 64, 124, 60, 13, text, length, kLkWinWrap, 0, 0, 0);
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    return look_testing::Screenshot(root_);
  }

  uint8_t saved_language_ = 0;
};

TEST_F(TextWindowGoldenTest, UiTextInEveryLanguageMatchesItsGoldenScreenshot) {
  const char* const names[kLkLanguageCount] = {"window_text_en", "window_text_it", "window_text_fr", "window_text_de",
                                               "window_text_es"};
  for (uint8_t lang = 0; lang < kLkLanguageCount; ++lang) {
    SCOPED_TRACE(names[lang]);
    gv_LkTextLanguage = lang;
    const char* text = lk_get_text(kTextId);
    ASSERT_NE(text, nullptr);
    ASSERT_GT(std::strlen(text), 0u);
    const plat::png::Picture565 shot = DrawAndShoot(text);
    ASSERT_EQ(shot.width, kLcdWidth);
    ASSERT_EQ(shot.height, kLcdHeight);
    // Ink in both windows, nothing outside them.
    int top_ink = 0, bottom_ink = 0;
    for (int y = 0; y < kLcdHeight; ++y) {
      for (int x = 0; x < kLcdWidth; ++x) {
        if (shot.pixels[y * kLcdWidth + x] == kLcdWhite) continue;
        (y < 64 ? top_ink : bottom_ink)++;
        ASSERT_TRUE((y >= 8 && y < 56) || y >= 64) << x << "," << y;
      }
    }
    EXPECT_GT(top_ink, 0);
    EXPECT_GT(bottom_ink, 0);
    look_testing::ExpectGoldenPicture(names[lang], shot, root_);
  }
}

TEST_F(TextWindowGoldenTest, WindowMovesDownByTheFontHeightPerLine) {
  // Two words too wide for one line of 40 pixels: two lines of font 4.
  FillPage(0, kLcdWhite);
  const char* text = "Last call";
  lk4_10WriteWindow1(0, 10, 40, 60, 4, text, static_cast<uint16_t>(std::strlen(text)), kLkWinWrap, 0, 0, 0);
  EXPECT_EQ(fy_pos, 10 + 2 * aFontHeight[4]);
  EXPECT_EQ(gs_lk4_Cursor.drawn_line, 2);
  bool ink_second_line = false;
  for (int y = 10 + aFontHeight[4]; y < 10 + 2 * aFontHeight[4]; ++y)
    for (int x = 0; x < 40; ++x) ink_second_line |= At(0, x, y) != kLcdWhite;
  EXPECT_TRUE(ink_second_line);
}

TEST_F(TextWindowGoldenTest, RefusedRasterBitsDrawNothing) {
  // Bit 5 without bit 7 is a mode the text calls refuse.
  FillPage(0, kLcdWhite);
  lk4_10WriteWindow1(0, 0, 128, 20, 4, "Hi", 2, 0x0020, 0, 0, 0);
  for (int i = 0; i < kLcdPagePixels; ++i) ASSERT_EQ(Page(0)[i], kLcdWhite) << i;
}

TEST_F(TextWindowGoldenTest, OutlineBitDrawsInkOnlyOverThePage) {
  struct Case {
    uint16_t options;
    bool background_whitened;
  };
  for (const Case c : {Case{0x0000, true}, Case{0x0080, false}}) {
    SCOPED_TRACE(c.options);
    FillPage(0, kLcdGrey);
    lk4_10WriteWindow1(0, 0, 128, 20, 4, "Hi", 2, c.options, 0, 0, 0);
    int ink = 0, white = 0;
    for (int y = 0; y < aFontHeight[4]; ++y) {
      for (int x = 0; x < 20; ++x) ink += At(0, x, y) == kLcdBlack, white += At(0, x, y) == kLcdWhite;
    }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(white > 0, c.background_whitened);
  }
}

TEST_F(TextWindowGoldenTest, FixedLinesDrawFontSevenOverBlankLines) {
  // Window 0x21: one line from line 2, rows 16 to 31.
  FillPage(0, kLcdGrey);
  lk4_7WriteWindow(0x21, "Menu", 4, 0, 0, 0);
  bool ink = false;
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      const uint16_t p = At(0, x, y);
      if (y < 16 || y >= 32) {
        ASSERT_EQ(p, kLcdGrey) << x << "," << y;
      } else {
        ASSERT_NE(p, kLcdGrey) << x << "," << y;  // the blank line covers the whole row
        ink |= p == kLcdBlack;
      }
    }
  }
  EXPECT_TRUE(ink);
}

}  // namespace
