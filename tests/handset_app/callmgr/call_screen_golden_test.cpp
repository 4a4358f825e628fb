// The call screen drawn into the panel and taken with `boardctl
// screenshot`, compared pixel for pixel with golden pictures
// (HANDSET_UPDATE_GOLDEN=1 writes them): idle, ringing with the caller's
// number, a connected call with its timer balloon, a held call, several
// appearances with the scroll bar, the feature buttons and unnamed
// registration. Also the drawing's rules that the pictures rest on: the
// view switch on ringing, the balloon below row 2 and the label line's
// scrolling.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/callmgr/call_screen.h"
#include "handset_app/callmgr/list_nav.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_bitmap.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "platform/png/png_image.h"
#include "tests/handset_app/callmgr/callmgr_fixture.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/look_fixture.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"
#include "tests/handset_app/MMI/look/panel.h"
#include "tests/support/spawn.h"

namespace {

// The front end's fixture (outlet captured, settings from a table) inside
// the look engine's kernel fixture.
struct FrontEnd : CallMgrTest {
  using CallMgrTest::SetUp;
  using CallMgrTest::TearDown;
  using CallMgrTest::Lamps;
  void TestBody() override {}
};

int Font4Width(const char* text) { return CountImagLength(text, static_cast<uint16_t>(std::strlen(text)), 4); }

class CallScreenGolden : public looktest::OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    if (HasFatalFailure()) return;
    look_testing::OpenClearedPanel();
    front_.SetUp();
    CallMgrOutlet o = CallMgr_Outlet();
    o.textWidth = Font4Width;
    CallMgr_SetOutlet(&o);
    CallMgrTest::log().settings[{0x2301, 8}] = 0;  // the view follows a ringing call
    gv_CallMgr.callScreenShown = true;
    Blank(gv_CallMgr.ncaDisplay);
    Blank(gv_CallMgr.switchDisplay);
    Put(gv_CallMgr.ncaDisplay, 0, "Ext 5001     Mon 28 Dec");
  }
  void TearDown() override {
    front_.TearDown();
    lcd_CloseDevice();
    OpsKernelTest::TearDown();
  }
  static void Blank(uint16_t* line) { std::fill_n(line, kCaFbLineUnits, u' '); }
  static void Put(uint16_t* line, int column, const char* text) {
    for (int i = 0; text[i] != 0 && column + i < kCaFbLineUnits; ++i) line[column + i] = static_cast<uint8_t>(text[i]);
  }
  static void Label(int record, const char* text, uint8_t flags = kCaFbFlagCa | 0x20) {
    CallMgr_SetBtnLabel(record, reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)), flags);
  }
  static void Call(int record, int state, int sub, const char* line) {
    pCaFb[record].state = state;
    pCaFb[record].subState = sub;
    uint16_t units[kCaFbLineUnits];
    Blank(units);
    Put(units, 2, line);
    CaFb_SetCallTexts(record, units, true);
  }
  // Four call appearances 5001 to 5004 and two feature buttons.
  static void Appearances() {
    Label(0, "5001");
    Label(1, "5002");
    Label(2, "5003");
    Label(3, "5004");
    Label(4, "Transfer", 0x20);
    Label(5, "Conference", 0x20);
  }
  plat::png::Picture565 Shoot() {
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    return look_testing::Screenshot(root_);
  }
  void ExpectGolden(const std::string& name) { look_testing::ExpectGoldenPicture(name, Shoot(), root_); }
  static uint16_t Pixel(int x, int y) { return vScreenMem[y * kLcdWidth + x]; }
  // The MMI's background of a list screen (id 3), then the call screen.
  static void Draw() {
    lk_DvrxRefreshScreen(3);
    lk_DvrxDrawAppearanceList();
  }

  FrontEnd front_;
};

TEST_F(CallScreenGolden, Idle) {
  Appearances();
  Draw();
  // Idle call appearances: no icon, the label from x 0.
  for (int x = 0; x < 16; ++x) ASSERT_EQ(Pixel(x, 80), ListNormalColor) << x;
  ExpectGolden("call_idle");
}

TEST_F(CallScreenGolden, RingingShowsTheCaller) {
  Appearances();
  // The switch's call-associated line for appearance a, then its ringing lamp.
  const std::string line = std::string("\x1b[\0;H", 5) + "a=Alice Moreau  5016";
  CallMgr_VrkE3msg(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int>(line.size()), false);
  front_.Lamps(0, 4, 0);
  ASSERT_EQ(pCaFb[0].state, caRinging);
  Draw();
  ExpectGolden("call_ringing");
}

TEST_F(CallScreenGolden, ConnectedWithItsTimer) {
  Appearances();
  Call(0, caActive, subNorm, "Alice Moreau  5016");
  Draw();
  lk_DvrxShowTimer(0, "00:01:23");
  ExpectGolden("call_connected");
}

TEST_F(CallScreenGolden, Held) {
  Appearances();
  Call(0, caHeld, subNorm, "Alice Moreau  5016");
  Call(1, caActive, subNorm, "5020");
  gv_CallMgr.highlightLine = 0;
  Draw();
  ExpectGolden("call_held");
}

TEST_F(CallScreenGolden, SeveralAppearancesScroll) {
  Appearances();
  Call(1, caActive, subNorm, "Bob  5017");
  Call(3, caSftHld, subNorm, "Carla  5019");
  // Menu id 3 of four entries: rows 5004, 5001, 5002; the second highlighted.
  gv_CallMgr.topIndex = 3;
  gv_CallMgr.highlightLine = 1;
  Draw();
  ExpectGolden("call_scrolled");
}

TEST_F(CallScreenGolden, FeatureButtons) {
  Appearances();
  pCaFb[4].state = fbFlash;
  pCaFb[5].state = fbOn;
  CallMgr_SetFbView(1);
  Draw();
  ExpectGolden("call_features");
}

TEST_F(CallScreenGolden, UnnamedRegistration) {
  CallMgr_EnterUnnamedRegi();
  Blank(gv_CallMgr.ncaDisplay);
  Put(gv_CallMgr.ncaDisplay, 0, "Dial a number");
  Call(kCaFbUnnamed, caActive, subNorm, "5016");
  Draw();
  ExpectGolden("call_unnamed");
}

TEST_F(CallScreenGolden, RingingSwitchesToTheCallAppearancesUnlessTurnedOff) {
  Appearances();
  pCaFb[0].state = caRinging;
  CallMgr_SetFbView(1);
  CallMgrTest::log().settings[{0x2301, 8}] = 1;
  lk_DvrxDrawAppearanceList();
  EXPECT_EQ(CallMgr_IsFbView(), 1);
  CallMgrTest::log().settings[{0x2301, 8}] = 0;
  lk_DvrxDrawAppearanceList();
  EXPECT_EQ(CallMgr_IsFbView(), 0);
}

TEST_F(CallScreenGolden, BalloonOfTheLastRowLiesBelowIt) {
  Appearances();
  lk_DvrxDrawAppearanceList();
  const int w = Font4Width("00:12");
  const int x = 114 - w;
  lk_DvrxShowTimer(2, "00:12");
  // Row 2 (y 91): top line at 106, body from 107, bottom line at 124.
  EXPECT_NE(Pixel(x + 4, 105), Pixel(x + 4, 106));
  EXPECT_EQ(Pixel(x + 4, 106), Pixel(x + 4, 124));
  EXPECT_NE(Pixel(x + 4, 107), Pixel(x + 4, 106));
  // Hidden by the setting, or when the call screen is not shown.
  std::memset(vScreenMem, 0, sizeof vScreenMem);
  CallMgrTest::log().settings[{0x2301, 6}] = 1;
  lk_DvrxShowTimer(0, "00:12");
  CallMgrTest::log().settings[{0x2301, 6}] = 0;
  gv_CallMgr.callScreenShown = false;
  lk_DvrxShowTimer(0, "00:12");
  for (int y = 60; y < 95; ++y) EXPECT_EQ(Pixel(x + 4, y), 0) << y;
}

TEST_F(CallScreenGolden, LabelLineScrollsOnlyWhenWiderThanTheLine) {
  Appearances();
  // A text of exactly 123 pixels in the label line's font, and one wider.
  auto width = [](const std::string& t) { return CountImagLength(t.c_str(), static_cast<uint16_t>(t.size()), 5); };
  std::string exact;
  const std::string chars = "Wmi1l.5 ";
  for (char a : chars) {
    for (char b : chars) {
      for (int na = 0; na <= 38 && exact.empty(); ++na) {
        for (int nb = 0; na + nb <= 38 && exact.empty(); ++nb) {
          const std::string t = std::string(na, a) + std::string(nb, b) + "W";
          if (width(t) == kDvrxLabelWidth) exact = t;
        }
      }
    }
  }
  ASSERT_FALSE(exact.empty());
  Blank(gv_CallMgr.ncaDisplay);
  Put(gv_CallMgr.ncaDisplay, 0, exact.c_str());
  lk_DvrxDrawAppearanceList();
  EXPECT_FALSE(gs_DvrxLabelScroll.running);
  EXPECT_EQ(lk_DvrxScrollLabelStep(), 0);
  Put(gv_CallMgr.ncaDisplay, static_cast<int>(exact.size()), "W");
  lk_DvrxDrawAppearanceList();
  ASSERT_TRUE(gs_DvrxLabelScroll.running);
  EXPECT_GT(gs_DvrxLabelScroll.overflow, 0);
  EXPECT_EQ(gs_DvrxLabelScroll.width, kDvrxLabelWidth);
  EXPECT_EQ(lk_DvrxScrollLabelStep(), 1);
  EXPECT_GT(gs_DvrxLabelScroll.position, 0);
}

// The highlighted row's text is held for scrolling: wider than its row
// it moves on the call screen's timer, with the label line, while the
// call screen is shown; one that fits does not move.
TEST_F(CallScreenGolden, TheHighlightedRowsTextScrollsWhenWiderThanItsRow) {
  Appearances();
  Call(0, caActive, subNorm, "Alexandra Montgomery-Smithson 5016");
  Draw();
  const std::string text = gv_lk_SelectedItemText;
  ASSERT_GT(Font4Width(text.c_str()), 104) << text;
  EXPECT_EQ(gs_lk_MovingItemText.x, 18);
  EXPECT_EQ(gs_lk_MovingItemText.y, 56);
  EXPECT_EQ(gs_lk_MovingItemText.width, 104);
  EXPECT_EQ(gs_lk_MovingItemText.limit, Font4Width(text.c_str()) - 104);
  std::vector<uint16_t> before(vScreenMem + 56 * kLcdWidth, vScreenMem + 70 * kLcdWidth);
  ASSERT_EQ(lk_DvrxScrollStep(), 1);
  ASSERT_EQ(lk_DvrxScrollStep(), 1);
  EXPECT_GT(gs_lk_MovingItemText.offset, 0);
  const std::vector<uint16_t> after(vScreenMem + 56 * kLcdWidth, vScreenMem + 70 * kLcdWidth);
  EXPECT_NE(before, after);
  // Not shown, or another screen opened over it: the expiry is not the
  // call screen's.
  gv_CallMgr.callScreenShown = false;
  EXPECT_EQ(lk_DvrxScrollStep(), 0);
  gv_CallMgr.callScreenShown = true;
  ASSERT_NE(looktest::LoadTestScripts("script over notrack\n  MCC_EXIT\n"), nullptr);
  const MccRecord* saved = gs_look.s_me.p_mcc;
  gs_look.s_me.p_mcc = looktest::FindTestScript("over");
  EXPECT_EQ(lk_DvrxScrollStep(), 0);
  gs_look.s_me.p_mcc = saved;
  EXPECT_EQ(lk_DvrxScrollStep(), 1);
  // A text that fits stays.
  Call(0, caActive, subNorm, "Bob 5016");
  Draw();
  EXPECT_EQ(gs_lk_MovingItemText.limit, 0);
}

TEST_F(CallScreenGolden, InstalledOutletDrawsTheFrontEndsTimerTexts) {
  Appearances();
  lk_DvrxDrawAppearanceList();
  const auto send = CallMgr_Outlet().send;
  lk_DvrxInstallOutlet();
  EXPECT_EQ(CallMgr_Outlet().send, send);
  EXPECT_EQ(CallMgr_Outlet().textWidth("Alice Moreau"), Font4Width("Alice Moreau"));
  const int x = 114 - Font4Width("00:07");
  const uint16_t before = Pixel(x + 4, 70);
  CallMgr_Outlet().showTimer(0, "00:07");
  EXPECT_TRUE(CallMgrTest::log().timers.empty());
  CallMgr_Outlet().keyTone(kDvrxKeyTone);  // to the look engine's key tones
  EXPECT_TRUE(CallMgrTest::log().keyTones.empty());
  // Row 0 (y 55): the balloon below it, its top line at y 70.
  EXPECT_NE(Pixel(x + 4, 70), before);
  EXPECT_EQ(Pixel(x + 4, 70), Pixel(x + 4, 88));
}

TEST_F(CallScreenGolden, InformationScreen) {
  lk_DvrxShowInfoScreen();
  ExpectGolden("call_info_screen");
}

TEST_F(CallScreenGolden, BackgroundsByScreenId) {
  struct Row {
    int screen;
    uint8_t kind;
  } rows[] = {{0, kDvrxBgStartup}, {1, kDvrxBgListIcon}, {2, kDvrxBgNone},     {3, kDvrxBgList},
              {21, kDvrxBgList},   {22, kDvrxBgListIcon}, {34, kDvrxBgNone},   {44, kDvrxBgList},
              {53, kDvrxBgListIcon}};
  for (const Row& r : rows) EXPECT_EQ(kDvrxScreenBackground[r.screen], r.kind) << r.screen;
  // Screens that draw nothing, and ids past the table.
  for (int id : {2, 13, 54, 200, -1}) {
    std::memset(vScreenMem, 0, sizeof vScreenMem);
    lk_DvrxRefreshScreen(id);
    EXPECT_EQ(Pixel(64, 64), 0) << id;
  }
  lk_DvrxRefreshScreen(4);
  EXPECT_EQ(Pixel(64, 64), ListNormalColor);
  ExpectGolden("call_background_icon");
}

TEST_F(CallScreenGolden, EditTextOfTheNetworkModule) {
  std::memset(vScreenMem, 0, sizeof vScreenMem);
  lk_DvrxShowEditText(true, "Registering...", "5001");
  for (int y = 56; y < 88; ++y)
    for (int x = 4; x < 124; ++x) ASSERT_EQ(Pixel(x, y), 0) << x << "," << y;
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "5001");
  lk_DvrxShowEditText(false, "Registering...", "5002");
  bool drawn = false;
  for (int y = 56; y < 88; ++y)
    for (int x = 4; x < 124; ++x) drawn = drawn || Pixel(x, y) != 0;
  EXPECT_TRUE(drawn);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "5002");
}

// A blinking lamp is registered with the screen, so that its timer moves
// it on; each redraw releases the lamps it draws again, so the screen's
// six restore slots never fill, and a row that stops blinking frees its
// slot and its timer.
TEST_F(CallScreenGolden, BlinkingLampsMoveOnAndRedrawsReleaseTheirSlots) {
  // Three blinking feature buttons, drawn again and again.
  Label(6, "Park", 0x20);
  Appearances();
  pCaFb[4].state = fbFlash;
  pCaFb[5].state = fbWink;
  pCaFb[6].state = fbFlutter;
  CallMgr_SetFbView(1);
  auto images = [] {
    std::vector<const LkImageRecord*> out;
    for (const LkRestoreSlot& slot : gs_look.s_me.restore)
      if (slot.kind == kLkRestoreImage) out.push_back(reinterpret_cast<const LkImageRecord*>(slot.data));
    return out;
  };
  const size_t before = images().size();
  for (int i = 0; i < 4; ++i) {
    Draw();
    const auto lamps = images();
    ASSERT_EQ(lamps.size(), before + 3) << i;
    for (const LkImageRecord* r : lamps) EXPECT_NE(r->timer_slot, 0) << r->id;
  }
  // A lamp's timer moves it to its next frame.
  const LkImageRecord* lamp = images().back();
  ASSERT_GT(lamp->frame_count, 1);
  LkEvent expiry{};
  expiry.kind = 1;
  expiry.timer_id = lk2_GetTimerIdOfSlot(static_cast<uint8_t>(lamp->timer_slot));
  EXPECT_GT(lk6_DispatchEventToRestoreProcs(&expiry), 0);
  EXPECT_EQ(lamp->frame, 1);
  // The view of call appearances has no image: the lamps' slots are free.
  CallMgr_SetFbView(0);
  Draw();
  EXPECT_EQ(images().size(), before);
  CallMgr_SetFbView(1);
  Draw();
  // Each blinking lamp shows its image's first frame (the top of its disc
  // or ring, at (1, 56 + 18 k) in the feature-button view).
  EXPECT_NE(Pixel(9, 57), ListActiveColor);
  EXPECT_NE(Pixel(9, 75), ListNormalColor);
  EXPECT_NE(Pixel(9, 93), ListNormalColor);
}

}  // namespace
