// Screens that test scripts draw through the interpreter, flushed to the
// panel, taken with `boardctl screenshot` and compared pixel for pixel
// with golden pictures: titles and softkeys, a title scroll, the timed
// text box and the volume popup. Layout rules each case pins are checked
// on screen memory as well.
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk8_mcc_display.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/mbox/mbox_headers.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "platform/fs/root_fs.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/ids/message_ids.h"
#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"
#include "tests/support/spawn.h"

namespace looktest {
namespace {

class ScreensGoldenTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    if (HasFatalFailure()) return;
    std::memset(vScreenMem, 0, sizeof vScreenMem);
    CurWorkingScreen.store(0);
    lcd_SetReplacementColour(kLcdWhite);
    ColorThemeIndex = 0;
    lk_ApplyColorTheme();
    gv_Mute = 0;
    lcd_OpenDevice();
    Load(kScripts);
  }
  void TearDown() override {
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk6_2ClearContext(kLkStackInCall);
    lk6_2ClearContext(kLkStackNoCall);
    lcd_CloseDevice();
    OpsKernelTest::TearDown();
  }
  uint8_t Run(const char* name) { return lk2_12start_menu_edit_fsm(Script(name), nullptr); }
  static uint16_t At(int x, int y) { return vScreenMem[y * kLcdWidth + x]; }

  plat::png::Picture565 Shoot() {
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    return look_testing::Screenshot(root_);
  }

  // Compares with golden/NAME.png; HANDSET_UPDATE_GOLDEN=1 writes it.
  void ExpectGolden(const std::string& name) {
    const plat::png::Picture565 got = Shoot();
    ASSERT_EQ(got.width, kLcdWidth);
    look_testing::ExpectGoldenPicture(name, got, root_);
  }

  static constexpr const char* kScripts =
      "script blank notrack\n"
      "  MCC_CLEAR_DISPLAYINVALID att2=0x1A\n"
      "  MCC_FILLSCREEN_INVALID att1=0 att2=20 att3=128 att4=90 att5=0xD7DF\n"
      "  MCC_RETURN\n"
      "script title_softkeys notrack\n"
      "  MCC_CALL link=blank\n"
      "  MCC_DISP_TITLE att2=46 att3=0 att4=0\n"
      "  MCC_SKDISPLAY att1=1 att3=49 att4=12\n"
      "  MCC_GETKEY\n"
      "script boxed_title notrack\n"
      "  MCC_CALL link=blank\n"
      "  MCC_DISP_TITLE att2=46 att3=1 att4=0\n"
      "  MCC_SG_SKDISPLAY_INVALID att1=1 att3=14 att4=12\n"
      "  MCC_GETKEY\n"
      "script narrow_title notrack\n"
      "  MCC_CALL link=blank\n"
      "  MCC_DISP_TITLE att2=47 att3=5 att4=0\n"
      "  MCC_SKDISPLAY att1=20 att3=26 att4=46\n"
      "  MCC_GETKEY\n"
      "script scrolling_title notrack\n"
      "  MCC_CALL link=blank\n"
      "  MCC_DISP_TITLE att2=3232 att3=0 att4=0\n"
      "  MCC_SKDISPLAY att1=1 att3=14 att4=15\n"
      "  MCC_GETKEY\n"
      "script text_box notrack\n"
      "  MCC_CALL link=blank\n"
      "  MCC_TDISPLAY att2=2 att3=3230 att4=2\n"
      "  MCC_EXIT\n"
      "script volume notrack\n"
      "  MCC_CALL link=blank\n"
      "  MCC_DISP_TITLE att2=46 att3=0 att4=0\n"
      "  MCC_SKDISPLAY att1=1 att3=49 att4=12\n"
      "  MCC_DISPLAY_VOLUME att2=481 att3=0 att4=3\n"
      "  MCC_EXIT\n"
      "script menu_banner notrack\n"
      "  MCC_CALL link=blank\n"
      "  MCC_DISP_TITLE att2=46 att3=0 att4=0\n"
      "  MCC_DSPANIM att3=4 att4=2\n"
      "  MCC_SKDISPLAY att1=1 att3=14 att4=12\n"
      "  MCC_GETKEY\n"
      "script wallpaper notrack\n"
      "  MCC_CLEAR_DISPLAYINVALID att2=0x1A\n"
      "  MCC_ANIMATION att1=2 att2=23\n"
      "  MCC_SKDISPLAY att1=1 att3=49 att4=94\n"
      "  MCC_GETKEY\n"
      "script image notrack\n"
      "  MCC_CALL link=blank\n"
      "  MCC_SET_IMAGE att1=0 att2=1 att5=0xFFFF\n"
      "  MCC_GETKEY\n";

  // The pictures read at run time, as the root folder holds them.
  void InstallImages() {
    std::error_code ec;
    std::filesystem::copy(IMAGE_ROOT, root_, std::filesystem::copy_options::recursive |
                                                  std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  static void SetWallpaper(uint8_t setting) {
    uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkWallpaperSettingBlock);
    ASSERT_NE(block, nullptr);
    block[0] = setting;
  }
  static uint8_t Wallpaper() { return hfd2_30ReadBlockNameInRamImage(kLkWallpaperSettingBlock)[0]; }
  // A wallpaper file of the given header fields and `frames` raw frames.
  static void WriteWallpaper(uint16_t width, uint16_t height, uint16_t frames, uint16_t period) {
    std::string file(kMboxWallpaperHeaderBytes, '\0');
    file[4] = static_cast<char>(width >> 8), file[5] = static_cast<char>(width);
    file[6] = static_cast<char>(height >> 8), file[7] = static_cast<char>(height);
    file[12] = 3, file[13] = 6;
    file[20] = static_cast<char>(period >> 8), file[21] = static_cast<char>(period);
    file[70] = static_cast<char>(frames >> 8), file[71] = static_cast<char>(frames);
    file[72] = 1;
    for (uint16_t f = 0; f < frames; ++f) {
      for (uint32_t i = 0; i < static_cast<uint32_t>(width) * height; ++i) {
        const uint16_t c = static_cast<uint16_t>(0xF800 >> (5 * (f % 3)));
        file += static_cast<char>(c & 0xFF);
        file += static_cast<char>(c >> 8);
      }
    }
    ASSERT_EQ(plat::fs::ReplaceFile(kMboxWallpaperFile, file, 0644, false), 0);
  }
};

TEST_F(ScreensGoldenTest, TitleStylesAndSoftkeyBars) {
  EXPECT_EQ(Run("title_softkeys"), MCC_TAKEN);
  EXPECT_EQ(At(0, 0), TitleColor);
  EXPECT_EQ(At(64, 19), TitleBottomLineColor);
  EXPECT_EQ(At(0, 110), SoftColor);
  EXPECT_EQ(gs_lk_CurrentSoftkeys.right, 12);  // the record keeps the id it names
  EXPECT_EQ(RtkTimerExtractValue(MMI_TITLE_SLIDING_TIMER), 0u);
  ExpectGolden("title_style0_softkeys");

  EXPECT_EQ(Run("boxed_title"), MCC_TAKEN);
  EXPECT_EQ(At(13, 18), 0x632C);
  EXPECT_EQ(At(12, 18), kLcdWhite);
  ExpectGolden("title_style1_exit_icon");

  EXPECT_EQ(Run("narrow_title"), MCC_TAKEN);
  EXPECT_EQ(At(9, 5), kLcdWhite);  // left of the narrow bar
  EXPECT_EQ(At(10, 5), TitleColor);
  EXPECT_EQ(SoftkeyLeftIsSelect, 1);  // "OK"
  ExpectGolden("title_style5_exit_icon");
}

// A confirmation's text breaks at its line feeds as well as at words;
// each line is centred on its own.
TEST_F(ScreensGoldenTest, AConfirmationBreaksItsTextAtLineFeeds) {
  // The ink of the text line at `row` (14 pixels from y 37, below the
  // title's line): its first and last column, or {-1, -1}.
  const auto ink = [](int row) {
    std::pair<int, int> span{-1, -1};
    for (int y = 38 + 14 * row; y < 51 + 14 * row; ++y) {
      for (int x = 13; x < 115; ++x) {
        if (At(x, y) != 0x0000) continue;
        if (span.first < 0 || x < span.first) span.first = x;
        span.second = std::max(span.second, x);
      }
    }
    return span;
  };
  const auto width = [](const char* t) { return CountImagLength(t, static_cast<uint16_t>(std::strlen(t)), 4); };
  struct Case {
    const char* text;
    std::vector<const char*> lines;
  } const cases[] = {
      {"Your message retrieved.\n4712", {"Your message", "retrieved.", "4712"}},
      {"Retrieving\nmessage\nfailed", {"Retrieving", "message", "failed"}},
      {"Memory full\nCannot receive", {"Memory full", "Cannot receive"}},
      {"Inputs do not match", {"Inputs do not", "match"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::memset(vScreenMem, 0xFF, kLcdPagePixels * sizeof vScreenMem[0]);
    Reg_Draw_Confirm(1, "Delivery report", nullptr, 0, "Back", 0, c.text, 1);
    for (size_t i = 0; i < 4; ++i) {
      const std::pair<int, int> got = ink(static_cast<int>(i));
      if (i >= c.lines.size()) {
        EXPECT_EQ(got.first, -1) << "line " << i;
        continue;
      }
      // The line is centred by its width; the glyphs' blank edges leave
      // its ink a little narrower.
      const int w = width(c.lines[i]);
      ASSERT_GE(got.first, 0) << "line " << i;
      EXPECT_NEAR(got.first, 13 + (102 - w) / 2, 2) << c.lines[i];
      EXPECT_LE(got.second - got.first + 1, w) << c.lines[i];
      EXPECT_GE(got.second - got.first + 1, w - 4) << c.lines[i];
    }
  }
}

// The SMS module's one-shot request names the next title after a
// streaming profile of block 0x1503, once; an entry past the five profiles
// leaves the script's own title.
TEST_F(ScreensGoldenTest, TheSmsTitleRequestNamesOneTitleAfterAStreamingProfile) {
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(kSmsStreamingBlock);
  ASSERT_NE(block, nullptr);
  std::memset(block + 2 * kSmsStreamingProfileSize, 'R', kSmsStreamingNameSize);  // no terminator
  const auto band = [] { return std::vector<uint16_t>(vScreenMem, vScreenMem + kLkTitleBarHeight * kLcdWidth); };
  EXPECT_EQ(Run("title_softkeys"), MCC_TAKEN);
  const std::vector<uint16_t> own = band();
  Reg_Draw_Title(std::string(kSmsStreamingNameSize, 'R').c_str(), 0, 0);
  const std::vector<uint16_t> named = band();
  ASSERT_NE(named, own);

  struct Case {
    uint8_t entry;
    bool named;
  };
  for (const Case c : {Case{2, true}, Case{5, false}, Case{255, false}}) {
    sms_TitleRequest = 1;
    sms_TitleEntry = c.entry;
    EXPECT_EQ(Run("title_softkeys"), MCC_TAKEN);
    EXPECT_EQ(band(), c.named ? named : own) << int{c.entry};
    EXPECT_EQ(sms_TitleRequest, 0);
    EXPECT_EQ(Run("title_softkeys"), MCC_TAKEN);
    EXPECT_EQ(band(), own) << int{c.entry};
  }
  std::memset(block + 2 * kSmsStreamingProfileSize, 0, kSmsStreamingNameSize);
  sms_TitleEntry = 0;
}

TEST_F(ScreensGoldenTest, ALongTitleScrollsThroughPageOne) {
  EXPECT_EQ(Run("scrolling_title"), MCC_TAKEN);
  EXPECT_EQ(TitleScrollOffset, kLkTitleFirstOffset);
  EXPECT_GE(TitleLineCount, 2);
  EXPECT_NE(RtkTimerExtractValue(MMI_TITLE_SLIDING_TIMER), 0u);
  // The column of lines in page 1 starts 15 rows down on the bar colour.
  EXPECT_EQ(vScreenMem[kLcdPagePixels + 5 * kLcdWidth + 64], TitleColor);
  // Each expiry moves one row; the first line waits two seconds.
  lk_TitleScrollStep(false);
  EXPECT_EQ(RtkTimerExtractValue(MMI_TITLE_SLIDING_TIMER), kLkTitlePauseTicks);
  for (int i = 0; i < 13; ++i) lk_TitleScrollStep(false);
  EXPECT_EQ(TitleScrollOffset, 29);
  EXPECT_EQ(RtkTimerExtractValue(MMI_TITLE_SLIDING_TIMER), kLkTitleStepTicks);
  ExpectGolden("title_scroll_second_line");
  // The offset wraps after the last line and 15 empty rows.
  int steps = 0;
  while (TitleScrollOffset != 0 && steps < 1000) lk_TitleScrollStep(false), ++steps;
  EXPECT_EQ(steps, 14 * TitleLineCount + 15 - 29);
  // A screen stored and resumed goes on where its title stood.
  for (int i = 0; i < 20; ++i) lk_TitleScrollStep(false);
  lk6_0StoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_TITLE_SLIDING_TIMER), 0u);
  lk6_1RestoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(TitleScrollOffset, 20);
  EXPECT_NE(RtkTimerExtractValue(MMI_TITLE_SLIDING_TIMER), 0u);
}

TEST_F(ScreensGoldenTest, TheTimedTextBoxWaitsForItsTimeout) {
  EXPECT_EQ(Run("text_box"), MCC_TAKEN);
  EXPECT_EQ(me().state, MCC_TDISPLAY_S);
  EXPECT_EQ(At(13, 16), kLcdBlack);  // the 2-pixel frame
  EXPECT_EQ(At(116, 81), kLcdBlack);
  ExpectGolden("timed_text_box");
  // A key changes nothing; the time-out continues the script.
  p_mes = LkEvent{};
  p_mes.v_OpType = APPI_EDP_KEY_INFO_IND;
  p_mes.msg_class = LK_CLASS_IND;
  EXPECT_EQ(lk_RunInterpreter(), MCC_TAKEN);
  EXPECT_EQ(me().state, MCC_TDISPLAY_S);
  p_mes = LkEvent{};
  p_mes.kind = 1;
  p_mes.timer_id = MMI_DISPLAY_TIMEOUT;
  lk_RunInterpreter();
  EXPECT_EQ(me().state, MCC_ZERO_S);
}

TEST_F(ScreensGoldenTest, TheVolumePopupShadesTheScreenAroundTheBox) {
  keytone_volume.store(3);
  const uint16_t before = 0xD7DF;
  EXPECT_EQ(Run("volume"), MCC_TAKEN);
  EXPECT_EQ(me().state, MCC_DISPLAY_VOLUME_S);
  EXPECT_NE(At(2, 100), before);  // shaded
  EXPECT_EQ(At(2, 100), static_cast<uint16_t>((before >> 2) | kLcdLightGrey));
  ExpectGolden("volume_popup");
  // Volume up redraws the level; at 5 it stays 5.
  for (int i = 0; i < 3; ++i) {
    p_mes = LkEvent{};
    p_mes.v_OpType = APPI_EDP_KEY_INFO_IND;
    p_mes.msg_class = LK_CLASS_IND;
    p_mes.key_code = 16;
    EXPECT_EQ(lk_RunInterpreter(), MCC_TAKEN);
  }
  EXPECT_EQ(keytone_volume.load(), 5);
  EXPECT_EQ(IconTimerId, 180);
  // The right softkey ends it.
  p_mes = LkEvent{};
  p_mes.v_OpType = APPI_EDP_KEY_INFO_IND;
  p_mes.msg_class = LK_CLASS_IND;
  p_mes.key_code = 9;
  lk_RunInterpreter();
  EXPECT_EQ(me().state, MCC_ZERO_S);
}

TEST_F(ScreensGoldenTest, AnAnimationFrameStepsOnItsTimer) {
  InstallImages();
  EXPECT_EQ(Run("menu_banner"), MCC_TAKEN);
  EXPECT_EQ(AnimationTimerId, 4);
  EXPECT_EQ(RtkTimerExtractValue(MMI_ANIMATION_TIMER), lk_AnimationTicks(700));
  // The banner file's first pixel stands at (0, 0).
  EXPECT_NE(At(0, 0), TitleColor);
  // Two expiries later the third frame shows.
  LkMeState& s = me();
  EXPECT_EQ(ani_timer_display(&s), 1);
  EXPECT_EQ(ani_timer_display(&s), 1);
  EXPECT_EQ(TimerV, 2);
  ExpectGolden("animation_banner_frame3");
  // Stored with its screen, the animation travels with it.
  lk6_0StoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(AnimationTimerId, 0);
  EXPECT_EQ(gs_lk_NoCallStack.contexts[0].v_TimerId, 4);
  lk6_1RestoreContext(kLkStackNoCall, 0);
  EXPECT_EQ(AnimationTimerId, 4);
  EXPECT_NE(RtkTimerExtractValue(MMI_ANIMATION_TIMER), 0u);
}

TEST_F(ScreensGoldenTest, TheWallpaperFileIsShownInTheIdleBand) {
  InstallImages();
  SetWallpaper(kMboxWallpaperFromFile);
  // The idle screen's background page: see-through where the picture shows.
  std::fill_n(vScreenMem + kLcdBackgroundPage * kLcdPagePixels, kLcdPagePixels, kLcdSeeThrough);
  EXPECT_EQ(Run("wallpaper"), MCC_TAKEN);
  EXPECT_EQ(gs_lk_AnimFrame.x, 0);
  EXPECT_EQ(gs_lk_AnimFrame.y, 14);
  EXPECT_EQ(gs_lk_AnimFrame.height, 96);
  EXPECT_EQ(Wallpaper(), kMboxWallpaperFromFile);
  ExpectGolden("wallpaper_default");
  // A compiled-in image registered for the screen.
  EXPECT_EQ(Run("image"), MCC_TAKEN);
  EXPECT_NE(lk6_FindRestoreData(kLkRestoreImage, 255), nullptr);
}

TEST_F(ScreensGoldenTest, WallpaperHeadersAreCheckedBeforeAnythingIsRead) {
  InstallImages();
  struct Case {
    const char* what;
    uint16_t width, height, frames;
    bool shown;  // else the first built-in wallpaper, the setting reset
  };
  const Case cases[] = {
      {"a picture 128 x 120 shown 96 high", 128, 120, 1, true},
      {"a narrow picture centred", 64, 40, 2, true},
      {"wider than the screen", 129, 10, 1, false},
      {"no width", 0, 10, 1, false},
      {"no height", 10, 0, 1, false},
      {"a frame past the buffer", 128, 129, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(gv_lk_FrameBuffer, 0, sizeof gv_lk_FrameBuffer);
    SetWallpaper(kMboxWallpaperFromFile);
    WriteWallpaper(c.width, c.height, c.width != 0 && c.height != 0 && c.height <= 128 ? c.frames : 0, 100);
    AnimatedImageId = kLkImageWallpaper;
    lk_PlayImageAnimationStep(0);
    EXPECT_EQ(Wallpaper(), c.shown ? kMboxWallpaperFromFile : 0);
    ASSERT_NE(gs_lk_AnimFrame.bitmap, nullptr);
    if (c.shown) {
      EXPECT_EQ(gs_lk_AnimFrame.width, c.width);
      EXPECT_EQ(gs_lk_AnimFrame.height, std::min<int>(c.height, 96));
      EXPECT_EQ(gs_lk_AnimFrame.x, (128 - c.width) / 2);
      EXPECT_EQ(gs_lk_AnimFrame.y, (96 - std::min<int>(c.height, 96)) / 2 + 14);
      EXPECT_EQ(gv_lk_FrameBuffer[1], 0xF8);  // the file's red frame
      EXPECT_EQ(gs_lk_AnimFrame.period, c.frames == 1 ? 0 : 100);
    } else {
      EXPECT_EQ(gs_lk_AnimFrame.width, 128);  // the built-in 128 x 96 picture
      EXPECT_EQ(gs_lk_AnimFrame.y, 14);
    }
  }
}

}  // namespace
}  // namespace looktest
