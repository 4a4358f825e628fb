// The WAP UI's screen tests: the look engine's small kernel recording what
// is sent to HSC, page 4 cleared, the WAP UI's state reset, and golden
// pictures of page 4 under golden/ (HANDSET_UPDATE_GOLDEN=1 writes them).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/wap/module/screen_services.h"
#include "handset_app/WAP/wctr/wui_draw.h"
#include "handset_app/WAP/wctr/wui_screen.h"
#include "handset_app/hw/hkbd/hkbd.h"
#include "handset_app/ids/message_ids.h"
#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/look_sent_recorder.h"

namespace wui_testing {

// Runs a screen test against the real page memory: SetUp brings the look engine and the WAP UI to
// one known state, the test draws, and the two Expect helpers check the outcome from both sides.
// One reads the messages recorded on their way to HSC, the other the pixels of page 4. At and
// FillPage write straight to the page and send nothing, so they can prepare a picture without
// adding a refresh. The page and the UI state are global, which is why SetUp puts them back before
// each test.
class WuiFixture : public look_testing::SentRecorderFixture {
 protected:
  void SetUp() override {
    SentRecorderFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // for here as well.
    if (HasFatalFailure()) return;
    ColorThemeIndex = 0;
    lk_ApplyColorTheme();
    wap_InstallScreenServices();
    wui_init();
    wui_SetBrowserHidden(0);
    DevPopClipRect(1);
    DevEndScroll();
    wui_SetCurrentContext(0);
    DevSecure(0);
    wui_SetScreenChanged(false);
    FillPage(0xFFFF);
    wui_Invalidate();
    // Takes up the refresh that the set-up itself causes; left in the record, it would count as
    // the test's first.
    Sent(1);
    ClearSent();
  }

  static uint16_t& At(int x, int y) { return wui_Page()[y * kWuiColumns + x]; }
  static void FillPage(uint16_t v) { std::fill_n(wui_Page(), kLcdPagePixels, v); }

  // The refreshes sent to HSC, all from page 4, are these rectangles.
  void ExpectRefreshes(const std::vector<WuiRect>& want) {
    const auto sent = Sent(want.size());
    ASSERT_EQ(sent.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      HscInvalidReq q{};
      ASSERT_EQ(sent[i].receiver, PID_HSC);
      ASSERT_EQ(sent[i].id, MOBI_LCD_INVALID_REQ);
      // The size is checked first, as the copy would read past shorter parameters.
      ASSERT_GE(sent[i].params.size(), sizeof q);
      std::memcpy(&q, sent[i].params.data(), sizeof q);
      EXPECT_EQ(q.x, want[i].x);
      EXPECT_EQ(q.y, want[i].y);
      EXPECT_EQ(q.width, want[i].width);
      EXPECT_EQ(q.height, want[i].height);
      EXPECT_EQ(q.keep_page, 0);
      EXPECT_EQ(q.page, kWuiPage);
    }
    EXPECT_TRUE(SentOnly(want.size()));
  }

  // Page 4 against golden/<name>.png.
  void ExpectGolden(const std::string& name) {
    plat::png::Picture565 got;
    got.width = kWuiColumns;
    got.height = kWuiScreenRows;
    got.pixels.assign(wui_Page(), wui_Page() + kLcdPagePixels);
    const std::string path = std::string(WUI_GOLDEN_DIR) + "/" + name + ".png";
    std::string err;
    const char* update = std::getenv("HANDSET_UPDATE_GOLDEN");
    // Only the exact value 1 writes the golden picture, and then nothing is compared.
    if (update != nullptr && std::string(update) == "1") {
      ASSERT_TRUE(plat::png::WriteRgb565(path, got, 1, &err)) << err;
      return;
    }
    plat::png::Picture565 want;
    ASSERT_TRUE(plat::png::ReadRgb565(path, &want, &err)) << err;
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    for (size_t i = 0; i < got.pixels.size(); ++i) {
      if (got.pixels[i] == want.pixels[i]) continue;
      const std::string out = std::string(WUI_GOLDEN_OUT_DIR) + "/" + name + ".png";
      plat::png::WriteRgb565(out, got, 1, &err);
      // Pixels lie row by row, so index 2 * kWuiColumns + 5 is reported as (5, 2).
      FAIL() << name << ": pixel (" << i % kWuiColumns << ", " << i / kWuiColumns << ") is 0x" << std::hex
             << got.pixels[i] << ", golden 0x" << want.pixels[i] << "; picture in " << out;
    }
  }
};

}  // namespace wui_testing
