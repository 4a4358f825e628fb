// A message composed by events played as a timed slide show on the
// emulated panel: each slide shot when its timer runs out and compared with
// the golden pictures in golden/ (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/mmsctr/least/least_display.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/look_test_util.h"

namespace {

struct ShowTimer {
  uint32_t ms;
  EngineRequest* block;
};
std::map<uint32_t, ShowTimer> g_show;
uint32_t g_showNext = 0;
uint32_t g_showNow = 1000000;  // seconds since 1970

int ShowOwner(uint32_t, uint16_t, DalValue, EngineRequest*) { return 0; }

class SlideShow : public look_testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    lcd_OpenDevice();
    lk_ApplyColorTheme();
    FillPage(0, kLcdWhite);
    g_show.clear();
    g_showNext = 0;
    g_showNow = 1000000;
    g_TimerToBeIgnoredCount = 0;
    MmsDeviceOps ops;
    mmsctr_LeastDisplayOps(&ops);
    ops.DeviceMMSCreateTimer = [](uint32_t ms, uint8_t, EngineRequest* b) -> uint32_t {
      g_show[++g_showNext] = ShowTimer{ms, b};
      return g_showNext;
    };
    ops.DeviceMMSKillTimer = [](uint32_t id) {
      g_show.erase(id);
      return 1;
    };
    ops.DeviceMMSGetTime = [](EngineDateTime* t) { TIM_ConvertTimeStamp(t, g_showNow); };
    mms_InstallDeviceOps(ops);
    mmsctr_SetDisplayStatus(kMmsDisplayHeld | kMmsDisplayShown);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    ASSERT_EQ(OM_Initialise(), ENoError);
    owner_.complete = ShowOwner;
    ASSERT_EQ(EV_CreateDocument(&owner_, 4, 0), 0u);
    e_ = pEditor;
  }
  void TearDown() override {
    if (pEditor != nullptr) EV_Uninitialize();
    Pump();
    OM_Closedown();
    DAL_ApplicationUnInitialise();
    mmsctr_SetDisplayStatus(0);
    mms_InstallDeviceOps(MmsDeviceOps{});
    ScreenFixture::TearDown();
  }
  static void Pump() {
    while (DAL_ProcessRTOSMessage(-1) == 1) {
    }
  }
  void AddSlide(uint32_t duration, const std::string& text) {
    auto* q = static_cast<EvSlideRequest*>(MMS_MemMgr_Callocate(1, sizeof(EvSlideRequest)));
    q->release = MMS_MemMgr_Deallocate;
    q->duration = duration;
    ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertNewSlide, reinterpret_cast<DalValue>(q), 0), 0u);
    for (char c : text) ASSERT_EQ(EvmDispatchToStateTable(ETSN_Character, static_cast<unsigned char>(c), 0), 0u);
  }
  // The preview plays from the first slide; a suspended viewer starts it once resumed.
  void Play() {
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_Preview, 0, 0), 0u);
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_Resume, 0, 0), 0u);
    Pump();
  }
  uint32_t Running(int slot) const {
    const auto it = g_show.find(e_->timers[slot].id);
    return e_->timers[slot].id == 0 || it == g_show.end() ? 0 : it->second.ms;
  }
  void Expire(int slot) {
    const uint32_t id = e_->timers[slot].id;
    ASSERT_NE(id, 0u);
    const ShowTimer t = g_show[id];
    g_show.erase(id);
    g_showNow += (t.ms + 999) / 1000;
    EVM_TimerHandler(ETSN_Timer, 0, id, t.block);
    Pump();
  }
  void ExpectGolden(const std::string& name) {
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    look_testing::ExpectGoldenPicture(name, look_testing::Screenshot(root_), root_);
  }

  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
  EngineRequest owner_{};
  EditorRecord* e_ = nullptr;
};

TEST_F(SlideShow, EachSlideShowsWhenThePreviousSlidesTimerRunsOut) {
  AddSlide(4000, "First slide: see you at six.");
  AddSlide(3000, "Second slide: bring the map.");
  Play();
  ASSERT_EQ(Running(kTimerSlide), 4000u);
  ExpectGolden("mms_show_first_slide");
  Expire(kTimerSlide);
  EXPECT_EQ(Running(kTimerSlide), 3000u);
  ExpectGolden("mms_show_second_slide");
}

TEST_F(SlideShow, PauseHoldsTheSlideResumeGoesOnAndStopEndsTheTimers) {
  AddSlide(4000, "Paused slide.");
  AddSlide(3000, "After the pause.");
  Play();
  ASSERT_NE(Running(kTimerSlide), 0u);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 1, 0), 0u);
  Pump();
  EXPECT_EQ(Running(kTimerSlide), 0u);
  ExpectGolden("mms_show_paused");
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 0, 0), 0u);
  Pump();
  ASSERT_NE(Running(kTimerSlide), 0u);
  Expire(kTimerSlide);
  ExpectGolden("mms_show_after_pause");
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 3, 0), 0u);
  Pump();
  EXPECT_TRUE(g_show.empty());
}

}  // namespace
