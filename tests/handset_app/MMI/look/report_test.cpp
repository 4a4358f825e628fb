// The report and confirmation opcodes on assembled scripts: a report ends
// by its time-out or by key 9 or 15 and refuses other keys; a confirmation
// takes the keys of its mask and refuses the rest; an indication stores
// the screen and gives way; the shading of the box's surroundings.
#include <algorithm>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/MMI/look/srce/toolkit/lk_shade.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"
#include "tests/handset_app/MMI/look/service_recorder.h"

namespace looktest {
namespace {

constexpr const char* kScripts =
    "script report notrack\n"
    "  MCC_REPORT att1=1 att2=2 att4=239\n"
    "  MCC_TASK att1=net att2=1\n"
    "  MCC_GETKEY att3=0xFFFF\n"
    "script confirm notrack\n"
    "  MCC_CONFIRM att2=14 att3=15 att4=724 att5=0x0302\n"
    "  MCC_TASK att1=net att2=2\n"
    "  MCC_GETKEY att3=0xFFFF\n";

class ReportTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    if (HasFatalFailure()) return;
    gs_look.v_flag = 0;
    Load(kScripts);
  }
  uint8_t Start(const char* name) { return lk2_12start_menu_edit_fsm(Script(name), nullptr); }

  FakeModules fakes_;
  ServiceRecorder services_;
};

TEST_F(ReportTest, AReportEndsWhenItsTimeIsUp) {
  ASSERT_EQ(Start("report"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_REPORT_S);
  EXPECT_EQ(lk_CurrentReportType(), 1);
  Ticks(257);  // 2 s, and the kernel's tick
  ASSERT_EQ(Expiries(1), (std::vector<RtkTimerId>{MMI_DISPLAY_TIMEOUT}));
  EXPECT_EQ(FakeModules::DeliverTimer(MMI_DISPLAY_TIMEOUT), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
  EXPECT_EQ(lk_CurrentReportType(), 0);
}

TEST_F(ReportTest, AReportRefusesKeysOtherThanBackAndEnd) {
  struct Case {
    uint8_t key;
    std::vector<std::string> tones;
    bool ends;
  };
  const Case cases[] = {
      {5, {"tone 110"}, false},
      {14, {"tone 110"}, false},
      {kLkKeySoftkey2, {"tone 81"}, true},
      {kLkKeyEnd, {"tone 81"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    fakes_.ClearCalls();
    ASSERT_EQ(Start("report"), MCC_TAKEN);
    services_.Take();
    EXPECT_EQ(FakeModules::DeliverKey(c.key), MCC_TAKEN);
    std::vector<std::string> tones;
    for (const std::string& s : services_.Take()) {
      if (s.rfind("tone", 0) == 0) tones.push_back(s);
    }
    EXPECT_EQ(tones, c.tones);
    EXPECT_EQ(get_current_me_state(), c.ends ? MCC_GETKEY_S : MCC_REPORT_S);
    EXPECT_EQ(fakes_.Tasks().size(), c.ends ? 1u : 0u);
  }
}

TEST_F(ReportTest, AConfirmationTakesTheKeysOfItsMask) {
  ASSERT_EQ(Start("confirm"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_CONFIRM_S);
  services_.Take();
  EXPECT_EQ(FakeModules::DeliverKey(5), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_CONFIRM_S);
  EXPECT_EQ(FakeModules::DeliverKey(14), MCC_TAKEN);
  EXPECT_EQ(services_.Take(), (std::vector<std::string>{"tone 110", "tone 81"}));
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{2}));
  // The key is still the current event for the records after the box.
  EXPECT_EQ(p_mes.key_code, 14);
}

TEST_F(ReportTest, AnIndicationStoresTheConfirmationAndGivesWay) {
  ASSERT_EQ(Start("confirm"), MCC_TAKEN);
  services_.Take();
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_CALL_NOTIFICATION_IND), MCC_TO_ROOT);
  const auto log = services_.Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "store 2,1"), log.end());
  // A confirmation that is not an indication is held for later.
  ASSERT_EQ(Start("confirm"), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverMessage(APPI_NET_REGISTRATION_CNF), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_CONFIRM_S);
}

// ---- Presentations ---------------------------------------------------------------------------

constexpr const char* kPresentations =
    "script framed notrack\n"
    "  MCC_TREPORTDSP att2=4 att3=239 att4=0 att5=2\n"
    "  MCC_TASK att1=net att2=3\n"
    "  MCC_GETKEY att3=0xFFFF\n"
    "script more notrack\n"
    "  MCC_REPORT_MORE att1=1 att2=5 att4=239\n"
    "  MCC_TASK att1=net att2=4\n"
    "  MCC_GETKEY att3=0xFFFF\n"
    "script edit notrack\n"
    "  MCC_TPRESENT att1=8 att2=0\n"
    "  MCC_TASK att1=net att2=5\n"
    "  MCC_GETKEY att3=0xFFFF\n"
    "script pos notrack\n"
    "  MCC_PRESENTPOS att1=10 att2=30 att3=0 att4=0 att5=4\n"
    "  MCC_NOTICE att3=239\n"
    "  MCC_ASPRESENT\n";

TEST_F(ReportTest, AFramedTextKeepsShrinkingItsRectangleEachTimeItRuns) {
  Load(kPresentations);
  fx_pos = 0, fy_pos = 20, f_width = 128, f_height = 60;
  ASSERT_EQ(Start("framed"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_TDISPLAY_S);
  // (The text writer moves the rectangle's top down past the lines it wrote.)
  EXPECT_EQ(fx_pos, 2);
  EXPECT_EQ(f_width, 124);
  // Run again (as a foreign timer re-runs it): the rectangle shrinks once more.
  ASSERT_EQ(Start("framed"), MCC_TAKEN);
  EXPECT_EQ(fx_pos, 4);
  EXPECT_EQ(f_width, 120);
}

TEST_F(ReportTest, AMultiPartReportShowsTheEditBufferSlotsAndEndsByBack) {
  Load(kPresentations);
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer("Ann");
  ASSERT_EQ(Start("more"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_REPORT_M);
  services_.Take();
  EXPECT_EQ(FakeModules::DeliverKey(5), MCC_TAKEN);
  EXPECT_EQ(FakeModules::DeliverKey(kLkKeySoftkey2), MCC_TAKEN);
  EXPECT_EQ(services_.Take(), (std::vector<std::string>{"tone 110", "tone 81"}));
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{4}));
}

TEST_F(ReportTest, TheEditBufferBoxOfType8IsAConfirmation) {
  Load(kPresentations);
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer("V1.0");
  ASSERT_EQ(Start("edit"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_CONFIRM_S);
  EXPECT_EQ(me().key_mask, 0x0303);
  EXPECT_EQ(FakeModules::DeliverKey(14), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{5}));
}

TEST_F(ReportTest, TheEditTextWritersDrawTheEditTextAndTheNoticeFollows) {
  Load(kPresentations);
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer("Ann");
  std::fill_n(vScreenMem, kLcdPagePixels, static_cast<uint16_t>(0xFFFF));
  ASSERT_EQ(Start("pos"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_ASPRESENT_S);
  // The notice's box holds ink where its text is.
  int ink = 0;
  for (int y = 65; y < 95; ++y) {
    for (int x = 11; x < 119; ++x) ink += vScreenMem[y * kLcdWidth + x] == 0x0000 ? 1 : 0;
  }
  EXPECT_GT(ink, 0);
  // Every event is used up.
  EXPECT_EQ(FakeModules::DeliverKey(14), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_ASPRESENT_S);
}

// The static report: shown (att4 1 or 2) with its text in (14, 60, 108, 42)
// and nothing else drawn, the icon timer of an animated icon stopped;
// removed (any other att4) with the animated-icon ids cleared.
TEST_F(ReportTest, TheStaticReportShowsItsTextAndIsRemovedWithItsIconTimer) {
  Load("script static_show notrack\n"
       "  MCC_DSPANIMICON att1=1 att2=2\n"
       "  MCC_STATIC_REPORT att1=0 att3=239 att4=1\n"
       "  MCC_GETKEY att3=0xFFFF\n"
       "script static_remove notrack\n"
       "  MCC_STATIC_REPORT att1=0 att4=0\n"
       "  MCC_GETKEY att3=0xFFFF\n");
  std::fill_n(vScreenMem, kLcdPagePixels, static_cast<uint16_t>(0xFFFF));
  ASSERT_EQ(Start("static_show"), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_GETKEY_S);
  EXPECT_EQ(RtkTimerExtractValue(MMI_ICON_TIMER), 0u);
  int inside = 0, outside = 0;
  for (int y = 0; y < kLcdHeight; ++y) {
    for (int x = 0; x < kLcdWidth; ++x) {
      const bool in = x >= 14 && x < 122 && y >= 60 && y < 102;
      if (vScreenMem[y * kLcdWidth + x] == 0x0000) (in ? inside : outside) += 1;
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  AnimIconTimerId = 2;
  me().v_ITimerId = 2;
  ASSERT_EQ(Start("static_remove"), MCC_TAKEN);
  EXPECT_EQ(AnimIconTimerId, 0);
  EXPECT_EQ(gv_lk_AnimIconRunning, 0);
}

TEST(ReportShading, TheOutsideOfTheBoxIsDarkenedAndTheBoxKept) {
  std::fill_n(vScreenMem, kLcdPagePixels, static_cast<uint16_t>(0xFFFF));
  lk_ShadeScreen(LookRect{8, 25, 112, 55}, 1, 0);
  EXPECT_EQ(vScreenMem[0], 0x39E7);
  EXPECT_EQ(vScreenMem[30 * kLcdWidth + 20], 0xFFFF);
  EXPECT_EQ(lk_ShadePixel(0xFFFF, 1), 0xFFFF);
  EXPECT_EQ(lk_ShadePixel(0x0000, 1), 0xC618);
  EXPECT_STREQ(lk_DisplayReport(5, "x", 0, 1), "Warning");
}

// A text paged by the clock: 16 characters a page every 2 seconds, then
// the last page for the rest of the presentation time, or until a key.
TEST_F(ReportTest, AnAutomaticPresentationPagesByItsClockThenWaitsOnTheLastPage) {
  Load("script auto notrack\n"
       "  MCC_ASTPRESENT att1=0x12 att2=1 att3=3 att4=0xFFFF\n"
       "  MCC_TASK att1=net att2=1\n"
       "  MCC_GETKEY att3=0xFFFF\n"
       "script auto_key notrack\n"
       "  MCC_ASTPRESENT att1=0x12 att2=1 att3=0xFFFE att4=0xFFFF\n"
       "  MCC_TASK att1=net att2=2\n"
       "  MCC_GETKEY att3=0xFFFF\n");
  const char* text = "0123456789abcdefGHIJKLMNOPQRSTUVwxyz0123";  // 40 characters
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer(text);
  ASSERT_EQ(Start("auto"), MCC_TAKEN);
  LkMeState& me = gs_look.s_me;
  EXPECT_EQ(me.state, MCC_ASTPRESENT_S);
  const char* start = me.present_state[0];
  ASSERT_NE(start, nullptr);
  FakeModules::DeliverTimer(MMI_DISPLAY_TIMEOUT);
  EXPECT_EQ(me.present_state[1] - start, 16);
  EXPECT_EQ(me.state, MCC_ASTPRESENT_S);
  FakeModules::DeliverTimer(MMI_DISPLAY_TIMEOUT);
  // The last page shows for the remaining 3 seconds.
  EXPECT_EQ(me.state, MCC_ASTPRESENT_ENDTIMER_S);
  EXPECT_TRUE(fakes_.Tasks().empty());
  FakeModules::DeliverTimer(MMI_DISPLAY_TIMEOUT);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1}));
  // With 0xFFFE the last page waits for a key.
  ASSERT_EQ(Start("auto_key"), MCC_TAKEN);
  FakeModules::DeliverTimer(MMI_DISPLAY_TIMEOUT);
  FakeModules::DeliverTimer(MMI_DISPLAY_TIMEOUT);
  EXPECT_EQ(me.state, MCC_ASTPRESENT_ENDKEY_S);
  FakeModules::DeliverTimer(MMI_DISPLAY_TIMEOUT);
  EXPECT_EQ(me.state, MCC_ASTPRESENT_ENDKEY_S);
  FakeModules::DeliverKey(14);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{1, 2}));
}

// A text paged by keys: a two-row window pages by 32 characters, key 4 on
// the first page with att3 8 goes to the last, key 5 at the end back to
// the first; another key ends it.
TEST_F(ReportTest, APresentationPagedByKeysWrapsBothWays) {
  Load("script paged notrack\n"
       "  MCC_NPRESENT att1=0x32 att2=1 att3=8 att4=0xFFFF\n"
       "  MCC_TASK att1=net att2=3\n"
       "  MCC_GETKEY att3=0xFFFF\n"
       "script empty notrack\n"
       "  MCC_NPRESENT att1=0x32 att2=1 att3=8 att4=0xFFFF\n"
       "  MCC_TASK att1=net att2=4\n"
       "  MCC_GETKEY att3=0xFFFF\n");
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer("0123456789abcdefGHIJKLMNOPQRSTUVwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // 72
  ASSERT_EQ(Start("paged"), MCC_TAKEN);
  LkMeState& me = gs_look.s_me;
  EXPECT_EQ(me.state, MCC_NPRESENT_S);
  const char* start = me.present_state[0];
  FakeModules::DeliverKey(4);
  EXPECT_EQ(me.present_state[1] - start, 64);
  FakeModules::DeliverKey(4);
  EXPECT_EQ(me.present_state[1] - start, 32);
  FakeModules::DeliverKey(5);
  EXPECT_EQ(me.present_state[1] - start, 64);
  FakeModules::DeliverKey(5);
  EXPECT_EQ(me.present_state[1] - start, 0);
  EXPECT_TRUE(fakes_.Tasks().empty());
  FakeModules::DeliverKey(14);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{3}));
  // Without an edit text the script goes on at once.
  lk3_0InitEditBuffer();
  ASSERT_EQ(Start("empty"), MCC_TAKEN);
  EXPECT_EQ(fakes_.Tasks(), (std::vector<uint16_t>{3, 4}));
}

}  // namespace
}  // namespace looktest
