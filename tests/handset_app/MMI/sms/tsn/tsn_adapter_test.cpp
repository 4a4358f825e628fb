// The engine screens of the MMI: the watchdog bracket, the editor's context
// calls and what the engine may do inside them, the store and restore
// callbacks, the redraw without refresh and the end of an engine screen.
#include "handset_app/MMI/sms/tsn/tsn_adapter.h"

#include <vector>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/sms/tsn/tsn_input.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "tests/handset_app/MMI/sms/tsn/tsn_test_fixture.h"

namespace {

using namespace tsn_testing;

int g_editor_frames = 0;
int g_viewer_headers = 0;

class TsnAdapterTest : public TsnScreenTest {
 protected:
  void SetUp() override {
    TsnScreenTest::SetUp();
    if (HasFatalFailure()) return;
    g_editor_frames = g_viewer_headers = 0;
    tsn_InstallScreenFrames({[] { ++g_viewer_headers; }, [] { ++g_editor_frames; }});
    TsnBuildPending = 0;
    TsnKeyTracking = {7, 8, 9};
  }
  void TearDown() override {
    tsn_InstallScreenFrames({nullptr, nullptr});
    for (uint32_t id : {MMI_TESSAN_TIMER, MMI_TESSAN_ANIM_TIMER, MMI_DISPLAY_CURSOR, MMI_WATCHDOG_TIMER}) RtkStopTimer(id);
    gv_lk_WatchdogOn = 0;
    TsnScreenTest::TearDown();
  }
  static void Start(uint32_t id) { RtkStartTimer(id, Rtk06_3DetermineTaskNumber(PID_MMI), 1000, 0); }
  static bool Runs(uint32_t id) { return RtkTimerExtractValue(id) != 0; }
  // The events other than the display-mode questions.
  std::vector<uint32_t> Events() const {
    std::vector<uint32_t> out;
    for (uint32_t e : engine_.events)
      if (e != kClientDisplayMode) out.push_back(e);
    return out;
  }
};

TEST_F(TsnAdapterTest, EventsRunWithTheWatchdogStopped) {
  gv_lk_WatchdogOn = 1;
  int seen_on = -1;
  engine_.on_event = [&](uint32_t) { seen_on = gv_lk_WatchdogOn; };
  tsn_ClientEvent(kClientRedraw, 0, 0);
  EXPECT_EQ(seen_on, 0);
  EXPECT_EQ(gv_lk_WatchdogOn, 1);
}

TEST_F(TsnAdapterTest, ActiveWithoutAnEngineScreenDoesNothing) {
  Start(MMI_DISPLAY_CURSOR);
  engine_.mode = kTsnModeNone;
  Tsn_ContextActive();
  EXPECT_TRUE(Runs(MMI_DISPLAY_CURSOR));
  EXPECT_TRUE(Events().empty());
}

TEST_F(TsnAdapterTest, ActiveRedrawsWithoutMelodyOrRefresh) {
  Start(MMI_DISPLAY_CURSOR);
  engine_.mode = kTsnModeSoftkeys;
  std::vector<int> played;
  HsMelodyServices mel;
  static std::vector<int>* out = nullptr;
  out = &played;
  mel.hmel_StartMelody = [](int melody, int, int) { out->push_back(melody); };
  hs_InstallServices(mel);
  engine_.on_event = [](uint32_t event) {
    if (event != kTsnEventActivate) return;
    const uint8_t sound[2] = {1, 0};
    DevicePlayMelody(kTsnMelodyPredefined, sound, 2);
    DeviceRefreshScreen();
  };
  Tsn_ContextActive();
  EXPECT_FALSE(Runs(MMI_DISPLAY_CURSOR));
  EXPECT_EQ(Events().front(), kTsnEventActivate);
  EXPECT_TRUE(played.empty());
  EXPECT_TRUE(Refreshes(0).empty());
  EXPECT_EQ(TsnDisplayState.refreshEnabled, 1);
  EXPECT_EQ(TsnDisplayState.melodyEnabled, 1);
  // Outside the bracket the same calls play and refresh.
  engine_.on_event(kTsnEventActivate);
  EXPECT_EQ(played, (std::vector<int>{152}));
  EXPECT_EQ(Refreshes(1).size(), 1u);
}

// The engine's activation moves its cursor to the top of the message; the
// editor process's cursor is where the next key's text goes, so the
// engine's follows it: to the end, then back by the characters after it.
uint32_t g_length = 0, g_cursor = 0;
const TsnEditorInput kEditorAt{
    [] { return static_cast<const uint16_t*>(nullptr); }, [] { return g_length; }, [] { return g_cursor; },
    [] { return 0u; }, [] { return uint8_t{0}; }, [] { return uint8_t{0}; }, [] {},
};

TEST_F(TsnAdapterTest, ActiveBringsTheEngineCursorToTheEditors) {
  struct Case {
    uint32_t mode, length, cursor;
    std::vector<uint32_t> events;
  };
  const Case cases[] = {
      {kTsnModeSoftkeys, 4, 4, {kTsnEventActivate, 58}},
      {kTsnModeSoftkeys, 0, 0, {kTsnEventActivate, 58}},
      {kTsnModeSoftkeys, 5, 2, {kTsnEventActivate, 58, 4, 4, 4}},
      // The viewer has no editor cursor to follow.
      {kTsnModeFull, 5, 2, {kTsnEventActivate}},
  };
  tsn_SetEditorInput(&kEditorAt);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " length " << c.length << " cursor " << c.cursor);
    engine_.events.clear();
    engine_.mode = c.mode;
    g_length = c.length;
    g_cursor = c.cursor;
    Tsn_ContextActive();
    EXPECT_EQ(Events(), c.events);
  }
  // The look's restore of the editor moves it the same way before its redraw.
  engine_.events.clear();
  engine_.mode = kTsnModeSoftkeys;
  TsnLayoutIndex = TSN_LAYOUT_EDITOR;
  g_length = 5;
  g_cursor = 2;
  Tsn_FuncRestoreContext(nullptr);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{kTsnEventActivate, 58, 4, 4, 4, kClientRedraw}));
  tsn_SetEditorInput(nullptr);
}

TEST_F(TsnAdapterTest, DeactiveStoresWithoutClearing) {
  int cleared = -1;
  engine_.on_event = [&](uint32_t event) {
    if (event == kClientStoreContext) cleared = TsnDisplayState.offscreenClear;
  };
  Tsn_ContextDeactive();
  EXPECT_EQ(cleared, 0);
  EXPECT_EQ(TsnDisplayState.offscreenClear, 1);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{kClientStoreContext}));
}

TEST_F(TsnAdapterTest, DestroyClosesTheEditorOnly) {
  engine_.mode = kTsnModeFull;
  Tsn_ContextDestroy();
  EXPECT_TRUE(Events().empty());
  engine_.mode = kTsnModeSoftkeys;
  Tsn_ContextDestroy();
  EXPECT_EQ(Events(), (std::vector<uint32_t>{kTsnEventClose}));
  engine_.events.clear();
  TsnBuildPending = 1;
  Tsn_ContextDestroy();
  EXPECT_EQ(Events(), (std::vector<uint32_t>{kTsnEventReleaseBuilt, kTsnEventClose}));
  EXPECT_EQ(TsnBuildPending, 0);
}

TEST_F(TsnAdapterTest, RestoreRedrawsTheFrameOfTheLayout) {
  int melody_during = -1;
  engine_.on_event = [&](uint32_t event) {
    if (event == kTsnEventActivate) melody_during = TsnDisplayState.melodyEnabled;
  };
  TsnLayoutIndex = TSN_LAYOUT_EDITOR;
  Start(MMI_DISPLAY_CURSOR);
  Tsn_FuncRestoreContext(nullptr);
  EXPECT_EQ(g_editor_frames, 1);
  EXPECT_FALSE(Runs(MMI_DISPLAY_CURSOR));
  EXPECT_EQ(Events(), (std::vector<uint32_t>{kTsnEventActivate, kClientRedraw}));
  EXPECT_EQ(melody_during, 0);
  EXPECT_EQ(TsnDisplayState.melodyEnabled, 1);

  engine_.events.clear();
  TsnLayoutIndex = TSN_LAYOUT_VIEWER;
  Tsn_FuncRestoreContext(nullptr);
  EXPECT_EQ(g_viewer_headers, 1);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{kTsnEventActivate, kClientRedraw}));

  engine_.events.clear();
  TsnLayoutIndex = TSN_LAYOUT_FULL;
  Tsn_FuncRestoreContext(nullptr);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(g_editor_frames + g_viewer_headers, 2);

  Tsn_FuncStoreContext(nullptr);
  EXPECT_EQ(Events(), (std::vector<uint32_t>{kClientStoreContext}));
}

TEST_F(TsnAdapterTest, RedrawReachesScreenMemoryOnly) {
  engine_.mode = kTsnModeSoftkeys;
  engine_.on_event = [](uint32_t event) {
    if (event == kClientRedraw) DeviceRefreshScreen();
  };
  tsn_SendRefreshEvent();
  EXPECT_TRUE(Refreshes(0).empty());
  EXPECT_EQ(TsnDisplayState.refreshEnabled, 1);
}

TEST_F(TsnAdapterTest, CloseByDisplayMode) {
  struct Case {
    uint32_t mode;
    std::vector<uint32_t> events;
    bool timers_stopped;
    bool keys_cleared;
  };
  const std::vector<Case> cases = {
      {kTsnModeFull, {kTsnEventClose}, true, false},
      {kTsnModeSoftkeys, {kTsnEventClose}, false, true},
      {kTsnModeNone, {}, false, false},
  };
  for (const Case& c : cases) {
    engine_.events.clear();
    engine_.mode = c.mode;
    TsnKeyTracking = {7, 8, 9};
    TsnLayoutIndex = TSN_LAYOUT_VIEWER;
    Start(MMI_TESSAN_TIMER);
    Start(MMI_TESSAN_ANIM_TIMER);
    tsn_CloseClient();
    EXPECT_EQ(Events(), c.events) << c.mode;
    EXPECT_EQ(Runs(MMI_TESSAN_TIMER), !c.timers_stopped) << c.mode;
    EXPECT_EQ(Runs(MMI_TESSAN_ANIM_TIMER), !c.timers_stopped) << c.mode;
    EXPECT_EQ(TsnKeyTracking.oldWordLen == 0, c.keys_cleared) << c.mode;
    EXPECT_EQ(TsnLayoutIndex, TSN_LAYOUT_FULL) << c.mode;
    RtkStopTimer(MMI_TESSAN_TIMER);
    RtkStopTimer(MMI_TESSAN_ANIM_TIMER);
  }
}

}  // namespace
