// Screens that test scripts draw through the interpreter, flushed to the
// panel, taken with `boardctl screenshot` and compared pixel for pixel
// with golden pictures: titles and softkeys, a title scroll, the timed
// text box and the volume popup. Layout rules each case pins are checked
// on screen memory as well.
#include <cstdlib>
#include <cstring>
#include <string>

#include "handset_app/MMI/look/srce/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk6cont.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk8_mcc_display.h"
#include "handset_app/MMI/look/srce/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/ids/message_ids.h"
#include "platform/png/png_image.h"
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
    const std::string file = root_ + "/shot.png";
    const handset_testing::RunResult r =
        handset_testing::RunProgram({BOARDCTL_PATH, "--root", root_, "screenshot", file, "1"}, root_);
    plat::png::Picture565 shot;
    EXPECT_EQ(r.status, 0) << r.err;
    std::string err;
    EXPECT_TRUE(plat::png::ReadRgb565(file, &shot, &err)) << err;
    return shot;
  }

  // Compares with golden/NAME.png; HANDSET_UPDATE_GOLDEN=1 writes it.
  void ExpectGolden(const std::string& name) {
    const plat::png::Picture565 got = Shoot();
    ASSERT_EQ(got.width, kLcdWidth);
    const std::string path = std::string(LOOK_GOLDEN_DIR) + "/" + name + ".png";
    std::string err;
    const char* update = std::getenv("HANDSET_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
      ASSERT_TRUE(plat::png::WriteRgb565(path, got, 1, &err)) << err;
      return;
    }
    plat::png::Picture565 want;
    ASSERT_TRUE(plat::png::ReadRgb565(path, &want, &err)) << err;
    ASSERT_EQ(want.pixels.size(), got.pixels.size()) << name;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
      if (got.pixels[i] == want.pixels[i]) continue;
      plat::png::WriteRgb565(root_ + "/" + name + ".png", got, 1, &err);
      FAIL() << name << ": pixel (" << i % kLcdWidth << ", " << i / kLcdWidth << ") is 0x" << std::hex
             << got.pixels[i] << ", golden 0x" << want.pixels[i];
    }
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
      "  MCC_EXIT\n";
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

}  // namespace
}  // namespace looktest
