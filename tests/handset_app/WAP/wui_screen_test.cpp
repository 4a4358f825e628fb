// The WAP UI's screen in page 4: the refreshes it asks of HSC, the title,
// the soft-key bar and its labels, the security icon and the start-up
// picture, with golden pictures of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/WAP/wctr/wui_art.h"
#include "handset_app/WAP/wctr/wui_draw.h"
#include "handset_app/WAP/wctr/wui_screen.h"
#include "handset_app/hw/hkbd/hkbd.h"
#include "tests/handset_app/WAP/wui_test_util.h"

namespace {

using wui_testing::WuiFixture;

class WuiScreen : public WuiFixture {};

TEST_F(WuiScreen, RefreshCoversTheDirtyArea) {
  struct Case {
    const char* name;
    std::vector<uint8_t> dirty;
    WuiRect want;
  };
  const Case cases[] = {
      {"none", {}, kWuiBodyRect},
      {"body", {kWuiDirtyBody}, kWuiBodyRect},
      {"soft keys", {kWuiDirtySoftkeys}, kWuiSoftkeyRect},
      {"body and soft keys", {kWuiDirtyBody, kWuiDirtySoftkeys}, kWuiWholeScreen},
      {"whole screen", {kWuiDirtyScreen}, kWuiWholeScreen},
      {"an unknown area", {7}, kWuiBodyRect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSent();
    for (uint8_t area : c.dirty) wui_SetDirty(area);
    wui_Invalidate();
    ExpectRefreshes({c.want});
    // The flags are cleared: the next refresh is the body's.
    ClearSent();
    wui_Invalidate();
    ExpectRefreshes({kWuiBodyRect});
  }
}

TEST_F(WuiScreen, RefreshWaitsWhileHeldOrHidden) {
  wcr_SetState(0x0100, 0);  // field C 1: held
  wui_SetDirty(kWuiDirtySoftkeys);
  wui_Invalidate();
  EXPECT_TRUE(SentOnly(0));
  wcr_SetState(0x0200, 0);
  wui_SetBrowserHidden(1);
  wui_Invalidate();
  EXPECT_TRUE(SentOnly(0));
  // Showing the browser again sends the area kept dirty.
  wui_SetBrowserHidden(0);
  ExpectRefreshes({kWuiSoftkeyRect});
}

TEST_F(WuiScreen, CheckScreenRefreshesOnlyAfterAChange) {
  DevCheckScreen();
  EXPECT_TRUE(SentOnly(0));
  DevClearAreaColor(0, 0, 10, 10, 0, 0);
  DevCheckScreen();
  ExpectRefreshes({kWuiBodyRect});
  ClearSent();
  DevCheckScreen();
  EXPECT_TRUE(SentOnly(0));
}

// A text of letters whose widths in the label font add up to `width`;
// empty when none does.
std::string LabelOfWidth(int width) {
  std::vector<std::string> best(static_cast<size_t>(width) + 1);
  std::vector<bool> reached(static_cast<size_t>(width) + 1, false);
  reached[0] = true;
  for (int sum = 0; sum < width; ++sum) {
    if (!reached[static_cast<size_t>(sum)]) continue;
    for (char c = 'a'; c <= 'z'; ++c) {
      const int w = wui_CharWidth(static_cast<uint16_t>(c), kWuiLabelFont);
      if (w <= 0 || sum + w > width || reached[static_cast<size_t>(sum + w)]) continue;
      reached[static_cast<size_t>(sum + w)] = true;
      best[static_cast<size_t>(sum + w)] = best[static_cast<size_t>(sum)] + c;
    }
  }
  return reached[static_cast<size_t>(width)] ? best[static_cast<size_t>(width)] : std::string();
}

TEST_F(WuiScreen, RightLabelIsCutAtItsLastWholeCharacter) {
  const std::string exact = LabelOfWidth(53);
  ASSERT_FALSE(exact.empty());
  std::vector<uint16_t> chars(exact.begin(), exact.end());
  size_t kept = 0;
  EXPECT_EQ(wui_LabelFit(chars.data(), chars.size(), &kept), 53);
  EXPECT_EQ(kept, chars.size());
  // One pixel more: "i" (narrow) at the end no longer fits.
  const std::string wider = LabelOfWidth(54 - wui_CharWidth('i', kWuiLabelFont)) + "i";
  std::vector<uint16_t> w(wider.begin(), wider.end());
  int width = 0;
  for (uint16_t c : w) width += wui_CharWidth(c, kWuiLabelFont);
  ASSERT_EQ(width, 54);
  EXPECT_EQ(wui_LabelFit(w.data(), w.size(), &kept), 54 - wui_CharWidth('i', kWuiLabelFont));
  EXPECT_EQ(kept, w.size() - 1);
  // Drawn right-aligned: it ends on column 125 and nothing passes it.
  DevDrawSoftkeys("Options", wider.c_str(), nullptr, 0, nullptr, 0);
  lk_ApplyColorTheme();
  int last_ink = -1;
  for (int x = 64; x < 128; ++x)
    for (int y = 110; y < 128; ++y)
      if (At(x, y) == kLcdWhite) last_ink = std::max(last_ink, x);
  EXPECT_LE(last_ink, 124);
  ExpectGolden("softkeys_right_label_54px");
}

TEST_F(WuiScreen, SecurityLevels) {
  lk_ApplyColorTheme();
  const uint16_t soft = SoftColor;
  for (int level : {3, -1}) {
    SCOPED_TRACE(level);
    FillPage(0x1234);
    DevSecure(level);
    EXPECT_TRUE(wui_ScreenChanged());
    for (int y = 110; y < 128; ++y)
      for (int x = kWuiSecureX; x < kWuiSecureX + 15; ++x) ASSERT_EQ(At(x, y), soft) << x << "," << y;
    EXPECT_EQ(At(kWuiSecureX - 1, 115), 0x1234);
  }
  // Levels 0, 1 and 2 in turn on one bar, at the icon's place.
  FillPage(0xFFFF);
  std::vector<uint16_t> shots;
  for (int level : {0, 1, 2}) {
    DevDrawSoftkeys("Back", "Menu", nullptr, 0, nullptr, 0);
    DevSecure(level);
    DevDrawSoftkeys("Back", "Menu", nullptr, 0, nullptr, 0);
    shots.push_back(At(kWuiSecureX + 7, kWuiSecureY + 12));
    if (level == 0) ExpectGolden("security_level0");
    if (level == 1) ExpectGolden("security_secure");
  }
  EXPECT_NE(shots[0], shots[1]);
  EXPECT_EQ(shots[1], shots[2]);
}

TEST_F(WuiScreen, SplashAndSessionScreen) {
  wui_ClearSessionScreen();
  lk_ApplyColorTheme();
  EXPECT_EQ(At(5, 20), ListNormalColor);
  EXPECT_EQ(At(5, 120), SoftColor);
  ClearSent();
  EXPECT_EQ(DevDrawSplash(), 1);
  EXPECT_EQ(gv_IsNowConnecting.load(), 1);
  EXPECT_EQ(wui_SplashShown(), 1);
  ExpectRefreshes({kWuiWholeScreen});
  for (int y = 0; y < kWuiSplash.height; ++y)
    for (int x = 0; x < kWuiSplash.width; ++x)
      ASSERT_EQ(At(x, y + 14), kWuiSplash.pixels[y * kWuiSplash.width + x]) << x << "," << y;
  ExpectGolden("splash");
  DevDrawSplash();
  wui4_26StartBrowsing();
  EXPECT_EQ(wui_SplashShown(), 1);
  EXPECT_TRUE(wui_SessionStarted());
  EXPECT_TRUE(wui_UserInterrupt());
}

TEST_F(WuiScreen, BrowserScreenWithTitleAndSoftKeys) {
  wui_ClearSessionScreen();
  DevSetTitle("Welcome");
  DevTextStyle plain{0, 0x000000, 12};
  DevIFontTextDraw(2, 20, "Handset home", 12, &plain);
  DevIFontTextDraw(2, 36, "Bookmarks", 9, &plain);
  DevSecure(0);
  DevDrawSoftkeys("Options", "Back", nullptr, 0, nullptr, 0);
  // The title's rule on row 29, columns 0 to 126.
  EXPECT_EQ(At(0, 29), kLcdBlack);
  EXPECT_EQ(At(126, 29), kLcdBlack);
  EXPECT_NE(At(127, 29), kLcdBlack);
  ExpectGolden("browser_title_softkeys");
}

TEST_F(WuiScreen, EmptyTitleOnlyMarksTheBody) {
  FillPage(0x1234);
  EXPECT_EQ(DevSetTitle(""), 0);
  EXPECT_EQ(DevSetTitle(nullptr), 0);
  EXPECT_EQ(At(0, 29), 0x1234);
  wui_Invalidate();
  ExpectRefreshes({kWuiBodyRect});
}

int g_indicator_draws = 0;

TEST_F(WuiScreen, RefreshOnRequestRedrawsTheIndicatorBar) {
  g_indicator_draws = 0;
  WuiMmiHooks hooks;
  hooks.draw_indicator_bar = [] { ++g_indicator_draws; };
  wui_InstallMmiHooks(hooks);
  gv_PlugIn = 1;
  wui_SetUserInterrupt(false);
  wui4_7RefreshScreen();
  EXPECT_EQ(g_indicator_draws, 1);
  EXPECT_EQ(gv_PlugIn.load(), 0);
  EXPECT_TRUE(wui_UserInterrupt());
  wui_InstallMmiHooks(WuiMmiHooks{});
}

TEST_F(WuiScreen, CursorBlinkInvertsItsColumn) {
  lk_ApplyColorTheme();
  const uint16_t bg = ListNormalColor;
  wui_ClearSessionScreen();
  wui_SetCursorPlace(20, 30);
  wui_SetCursorHeight(3);
  At(20, 31) = kLcdBlack;
  At(20, 32) = kLcdWhite;
  ClearSent();
  wui_CursorBlink(0);  // shown: the background becomes black, black white
  EXPECT_EQ(At(20, 30), kLcdBlack);
  EXPECT_EQ(At(20, 31), kLcdWhite);
  EXPECT_EQ(At(20, 32), kLcdWhite);
  EXPECT_EQ(At(20, 33), bg);
  ExpectRefreshes({WuiRect{20, 30, 1, 3}});
  wui_CursorBlink(1);  // hidden: black becomes the background, white black
  EXPECT_EQ(At(20, 30), bg);
  EXPECT_EQ(At(20, 31), kLcdBlack);
  EXPECT_EQ(At(20, 32), kLcdBlack);
}

TEST_F(WuiScreen, LongTitlesAndLabelsStayInTheirBuffers) {
  const std::string long_text(400, 'W');
  EXPECT_EQ(DevSetTitle(long_text.c_str()), 0);
  DevDrawSoftkeys(long_text.c_str(), long_text.c_str(), nullptr, 0, nullptr, 0);
  uint16_t chars[kWuiTitleChars];
  EXPECT_EQ(wui_TextToUcs2(long_text.c_str(), long_text.size(), chars, kWuiTitleChars), kWuiTitleChars);
  EXPECT_EQ(At(0, 29), kLcdBlack);
}

TEST_F(WuiScreen, ImageLabelsTakeTheirFirstPixelAsTransparent) {
  // A 4 x 3 16-bit label: green (its first pixel), white, red, red.
  const uint16_t columns[4] = {0x07E0, 0xFFFF, 0xF800, 0xF800};
  std::vector<uint8_t> image = {'C', 'F', 16, 0, 0, 8, 0, 4, 0, 3, 0, 0, 0, 0, 0, 0};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      image.push_back(static_cast<uint8_t>(columns[x] >> 8));
      image.push_back(static_cast<uint8_t>(columns[x]));
    }
  DevDrawSoftkeys("ignored", nullptr, image.data(), static_cast<uint16_t>(image.size()), nullptr, 0);
  lk_ApplyColorTheme();
  // Below row 110 the first pixel's colour is left out, white is drawn.
  EXPECT_EQ(At(5, 111), SoftColor);
  EXPECT_EQ(At(6, 111), 0xFFFF);
  EXPECT_EQ(At(8, 113), 0xF800);
  EXPECT_EQ(At(8, 114), SoftColor);
  // The text label is not drawn when the image is.
  for (int x = 10; x < 50; ++x)
    for (int y = 110; y < 128; ++y) ASSERT_NE(At(x, y), 0xFFFF) << x << "," << y;
}

TEST_F(WuiScreen, DisplaySize) {
  int16_t w = 0, h = 0;
  DevGetDisplaySize(&w, &h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 96);
}

}  // namespace
