// The kit's busy and wait calls: the animation chosen by bearer, colour
// theme and reason, its frames drawn into the browser's page, the end of a
// wait, the interrupt poll and the service-loading urgency.
#include "handset_app/WAP/wctr/wait_indication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/wap/module/wait_screen.h"
#include "handset_app/WAP/wctr/porting_layer.h"
#include "handset_app/WAP/wctr/wnet_process.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "tests/support/defence_recorder.h"

namespace {

// Written or read by the stub steps that SetUp installs, which capture nothing and so need these
// at namespace scope.
int g_refreshes = 0;
int g_cursor = 0;
int g_context = 0;

// The real drawing steps run against screen memory, so tests can compare pixels. Just the softkey
// refresh, the cursor restart and the context query are replaced.
class WaitIndication : public ::testing::Test {
 protected:
  void SetUp() override {
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    // Fills the sections anew for each test, so a bearer set by an earlier one does not carry
    // over.
    for (uint8_t s : {eep::HEE_WAP_DATA_SECTION, eep::HEE_WAP_ENCRYPTED_DATA_SECTION, eep::HEE_SETUP_SECTION})
      ASSERT_TRUE(eep::FillDefaults(s, eep::RamImage(s)));
    g_refreshes = g_cursor = g_context = 0;
    // The module's steps over the display toolkit, the refresh counted.
    WuiWaitScreen steps = wap_WaitScreen();
    steps.refresh_softkeys = [] { ++g_refreshes; };
    steps.restart_cursor = [] { ++g_cursor; };
    steps.context = [] { return g_context; };
    wui_SetWaitScreen(steps);
    // A known colour and bearer come first; then any wait left running is ended, so each test
    // starts without an animation. g_context is 0 by now, which keeps the cursor count at 0.
    SoftColor = 0x02D3;
    SetMode(eep::kWapModeGprsOnly);
    wctr_DevEndWait();
  }
  void TearDown() override { wui_SetWaitScreen({}); }
  // Clears bits 2 and 3 of the byte and puts the mode in their place, leaving the profile's other
  // bits alone.
  static void SetMode(uint8_t mode) {
    uint8_t& b = hfd2_30ReadBlockNameInRamImage(eep::kWapFirstProfileBlock)[offsetof(eep::WapProfileBlock, bearer)];
    b = static_cast<uint8_t>((b & ~0x0C) | mode << eep::kWapModeShift);
  }
  // Skips four whole pages of screen memory, then the rows above the wait frame.
  static const uint16_t* Bar() { return vScreenMem + 4 * kLcdPagePixels + kWuiWaitFrameY * kLcdWidth; }
  // Frames are numbered from 1, as 0 means that no animation runs: frame 11 is entry 10 of the
  // table.
  static bool BarShows(uint16_t frame) {
    return std::memcmp(Bar(), kWuiWaitFrames[frame - 1], kWuiWaitFrameBytes) == 0;
  }

  handset_testing::DefenceRecorder defences_;
};

TEST_F(WaitIndication, TheAnimationFollowsBearerThemeAndReason) {
  struct Case {
    bool csd;
    uint16_t colour;
    int reason;
    uint16_t start;
  };
  // The expected starts follow a pattern. The four colours begin at 5, 25, 45 and 65 with CSD and
  // 80 higher with GPRS, and reasons 1 to 3 add 5 each: GPRS with 0xFB80 and reason 3 is 125 + 15
  // = 140. Reasons 4 and 5 count as 1, while 7 and 9 add nothing. An unlisted colour starts from
  // 65 with either bearer.
  const Case cases[] = {
      {true, 0x02D3, 0, 5},     {true, 0x02D3, 1, 10},   {true, 0x02D3, 2, 15},   {true, 0x02D3, 3, 20},
      {true, 0x8A72, 4, 30},    {true, 0xFB80, 5, 50},   {true, 0xF208, 3, 80},   {true, 0x1234, 9, 65},
      {false, 0x02D3, 0, 85},   {false, 0x8A72, 2, 115}, {false, 0xFB80, 3, 140}, {false, 0xF208, 1, 150},
      {false, 0xF208, 2, 155},  {false, 0x1234, 2, 75},  {false, 0x0000, 7, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "csd " << c.csd << " colour " << c.colour << " reason " << c.reason);
    SetMode(c.csd ? eep::kWapModeCsdOnly : eep::kWapModeGprsOnly);
    SoftColor = c.colour;
    EXPECT_EQ(wui_ChooseAnimation(c.reason), c.start);
  }
}

TEST_F(WaitIndication, EachStepShowsTheNextOfFiveFrames) {
  SetMode(eep::kWapModeCsdOnly);
  // CSD, colour 0x02D3 and reason 2 give 15, the last frame of the group 11 to 15. The first step
  // therefore wraps to 11, and the sixth comes round to 11 again.
  wctr_DevStartWait(2);
  EXPECT_EQ(gv_IsNowConnecting, 1);
  EXPECT_FALSE(wui_ScreenChanged());
  std::vector<uint16_t> shown;
  for (int i = 0; i < 6; ++i) {
    wui_WaitAnimationStep();
    shown.push_back(wui_RunningAnimation());
    EXPECT_TRUE(BarShows(wui_RunningAnimation()));
  }
  EXPECT_EQ(shown, (std::vector<uint16_t>{11, 12, 13, 14, 15, 11}));
  EXPECT_EQ(g_refreshes, 6);
  // Reason -1 keeps the animation; another reason picks another.
  wctr_DevStartWait(kWuiWaitKeep);
  EXPECT_EQ(wui_RunningAnimation(), 11);
  wctr_DevWaitReason(3);
  EXPECT_EQ(wui_RunningAnimation(), 20);
}

TEST_F(WaitIndication, NoStepWhileAnMmsProfileIsInUse) {
  wctr_DevStartWait(0);
  const uint16_t before = wui_RunningAnimation();
  // SetUp does not reset this global, so it is restored by hand. The checks in between are
  // EXPECTs, which let the test reach the last line.
  const uint8_t saved_current = gv_CurrentProfile;
  gv_CurrentProfile = 5;
  wui_WaitAnimationStep();
  EXPECT_EQ(wui_RunningAnimation(), before);
  EXPECT_EQ(g_refreshes, 0);
  gv_CurrentProfile = saved_current;
}

TEST_F(WaitIndication, AStepWithoutAnAnimationEndsTheWait) {
  SoftColor = 0xFB80;
  // The connecting state is set by hand, without wctr_DevStartWait, so no animation is running
  // when the step comes.
  gv_IsNowConnecting = 1;
  wui_SetScreenChanged(false);
  wui_WaitAnimationStep();
  EXPECT_EQ(gv_IsNowConnecting, 0);
  EXPECT_TRUE(wui_ScreenChanged());
  // Ending the wait paints the bar over in the theme's colour.
  for (int i = 0; i < kWuiWaitFrameWidth * kWuiWaitFrameHeight; ++i) ASSERT_EQ(Bar()[i], 0xFB80) << i;
  EXPECT_EQ(g_cursor, 0);
  // In a text field the cursor comes back.
  g_context = 4;
  wctr_DevEndWait();
  EXPECT_EQ(g_cursor, 1);
}

TEST_F(WaitIndication, BusyIsAWaitOfReasonThree) {
  wctr_DevBeginBusy();
  // SetUp chose GPRS and 0x02D3, so reason 3 gives 85 + 15 = 100.
  EXPECT_EQ(wui_RunningAnimation(), 100);
  EXPECT_FALSE(wui_ScreenChanged());
  wctr_DevEndBusy();
  EXPECT_EQ(wui_RunningAnimation(), 0);
  EXPECT_TRUE(wui_ScreenChanged());
}

TEST_F(WaitIndication, TheInterruptPollYieldsForKindSevenAndElseReportsTheUser) {
  wui_SetUserInterrupt(false);
  EXPECT_EQ(wctr_DevCheckInterrupt(3), 0);
  wui_SetUserInterrupt(true);
  EXPECT_EQ(wctr_DevCheckInterrupt(3), 1);
  const auto t0 = std::chrono::steady_clock::now();
  // The user's interrupt is still set, yet this kind returns 0. It gives up the processor instead,
  // for at least 100 microseconds.
  EXPECT_EQ(wctr_DevCheckInterrupt(kWuiInterruptYield), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::microseconds(100));
}

TEST_F(WaitIndication, TheTableHoldsTheCalls) {
  BrowserDevOps ops;
  wctr_FillDevOps(&ops);
  // Two entries are compared by address; the others are called through the table, as the browser
  // would reach them.
  EXPECT_EQ(ops.DevStartWait, &wctr_DevStartWait);
  EXPECT_EQ(ops.DevWaitReason, &wctr_DevWaitReason);
  EXPECT_EQ(ops.DevPushAllowSI(nullptr, 3, 0, "news", "http://a"), 0);
  EXPECT_EQ(ops.DevPushAllowSL(nullptr, "http://a", 'H'), 0);
  EXPECT_EQ(ops.DevPushAllowApplication(), 0);
  EXPECT_EQ(ops.DevNotifyHandle('H', "x"), 0);
  char b[4];
  EXPECT_EQ(ops.DevClipboardGetData(b, sizeof b), 0u);
  // Outside the proxy's trusted domain the urgency is lower-cased.
  ops.DevNotifySLOn("http://elsewhere.example/", 'H');
  EXPECT_EQ(wctr_SlUrgency(), 'h');
}

}  // namespace
