// Display driver services: the bytes of the requests to HSC, ENV, HAU and
// CYC, the backlight and volume rules, key tones, the melody filter while
// switching off, the image window and the global timer.
#include "handset_app/MMI/look/srce/lk4driv_services.h"

#include <cstring>
#include <thread>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/hw/hkbd/hkbd.h"
#include "handset_app/ids/message_ids.h"
#include "tests/handset_app/MMI/look/look_sent_recorder.h"

namespace {

using look_testing::SentMessage;
using Bytes = std::vector<uint8_t>;

struct Melody {
  int id, volume, mode;
  bool operator==(const Melody&) const = default;
};
std::vector<Melody> g_melodies;

uint8_t g_accessory_kind = 0;  // the kind whose flag is set; 0: none
uint8_t g_own_call = 0;

class DriverTest : public look_testing::SentRecorderFixture {
 protected:
  void SetUp() override {
    SentRecorderFixture::SetUp();
    if (HasFatalFailure()) return;
    g_melodies.clear();
    g_accessory_kind = 0;
    g_own_call = 0;
    hs_InstallServices(HsMelodyServices{
        .hmel_StartMelody = [](int id, int volume, int mode) { g_melodies.push_back({id, volume, mode}); },
    });
    saved_own_call_ = gp_lk4_HasOwnCall;
    saved_accessory_ = gp_lk4_AccessoryFlag;
    gp_lk4_HasOwnCall = [] { return g_own_call; };
    gp_lk4_AccessoryFlag = [](uint8_t kind) -> uint8_t { return kind == g_accessory_kind ? 1 : 0; };
    for (auto* b : Bytes_()) b->store(0);
    gs_look.v_flag.store(0);
    lk_SetGlobalTimerMicroseconds(0);
  }
  void TearDown() override {
    for (auto* b : Bytes_()) b->store(0);
    gs_look.v_flag.store(0);
    gp_lk4_HasOwnCall = saved_own_call_;
    gp_lk4_AccessoryFlag = saved_accessory_;
    SentRecorderFixture::TearDown();
  }
  uint8_t (*saved_own_call_)() = nullptr;
  uint8_t (*saved_accessory_)(uint8_t) = nullptr;
  static std::vector<std::atomic<uint8_t>*> Bytes_() {
    return {&keytone_volume,      &gv_KeyToneSetting,    &gv_KeyToneSuppress,     &gv_SilentKeys,
            &gv_PerKeyTone,       &gv_MmiCarKitState,    &gv_CarKitKeyToneVolume, &gv_EditDisplayType,
            &gv_LightTimerFlag,   &gv_BacklightSetting,  &gv_AccessoryState2,     &gv_GlobalTimerKeepRunning,
            &gv_StopwatchState};
  }
  // The one message expected, or none.
  void ExpectSent(uint8_t receiver, uint16_t id, const Bytes& params) {
    const auto sent = Sent(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].receiver, receiver);
    EXPECT_EQ(sent[0].id, id);
    EXPECT_EQ(sent[0].params, params);
    EXPECT_TRUE(SentOnly(1));
    ClearSent();
  }
  static Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
  static Bytes Mainlight(uint32_t ms) {
    Bytes b = Le32(ms);
    for (uint8_t x : {0, 0, 1, 0, 0, 0, 0, 0}) b.push_back(x);
    return b;
  }
};

TEST_F(DriverTest, RequestsCarryTheirParameters) {
  struct Case {
    const char* name;
    void (*call)();
    uint8_t receiver;
    uint16_t id;
    Bytes params;
  };
  const Case cases[] = {
      {"init", [] { lk4_0InitLCD(); }, PID_HSC, MOBI_LCD_INIT_REQ, {}},
      {"clear", [] { lk4_7Clear(); }, PID_HSC, 0x1630, {0}},
      {"ctrl", [] { lk4_SendLcdCtrlReq(0x0104, 0x0302); }, PID_HSC, MOBI_LCD_CTRL_REQ, {4, 1, 2, 3}},
      {"switch off", [] { lk4_3SwitchOff(); }, PID_ENV, MOBI_ENV_SWITCHOFF_REQ, {1}},
      {"locked", [] { lk4_KeylockInd(1); }, PID_ENV, MOBI_ENV_KEYLOCK_IND, {1}},
      {"unlocked", [] { lk4_KeylockInd(0); }, PID_ENV, MOBI_ENV_KEYLOCK_IND, {0}},
      {"mute", [] { lk4_4Mute(1); }, PID_HAU, MOBI_HAU_SET_USER_MICRO_REQ, {1}},
      {"mute 2", [] { lk4_4Mute(2); }, PID_HAU, MOBI_HAU_SET_USER_MICRO_REQ, {0}},
      {"organ", [] { lk4_9ChangeOrgan(3, 7); }, PID_HAU, MOBI_HAU_CHANGE_ORGAN_REQ, {3, 7}},
      {"volume", [] { lk4_SetAMRVolume(4); }, PID_HAU, HAU_SET_VOLUME_REQ, {4, 2}},
      {"timer start", [] { lk_StartGlobalTimer(); }, PID_CYC, MOBI_CYC_MMI_TIMER_START_REQ, {}},
      {"timer stop", [] { lk_StopGlobalTimer(); }, PID_CYC, MOBI_CYC_MMI_TIMER_STOP_REQ, {}},
      // The look services reach the same functions.
      {"service init", [] { gs_lk_DriverServices.lk4_0InitLCD(); }, PID_HSC, MOBI_LCD_INIT_REQ, {}},
      {"service lock", [] { gs_lk_DriverServices.lk4_KeylockInd(5); }, PID_ENV, MOBI_ENV_KEYLOCK_IND, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    ExpectSent(c.receiver, c.id, c.params);
  }
}

TEST_F(DriverTest, BacklightRequests) {
  gv_LightTimerFlag.store(1);
  const uint32_t durations[] = {15000, 30000, 60000, 180000, 600000};
  for (uint8_t s = 0; s < 5; ++s) {
    SCOPED_TRACE(int{s});
    gv_BacklightSetting.store(s);
    lk4_BackLight(1, 99, 1);  // timed: mode and seconds not read
    ExpectSent(PID_CYC, MOBI_CYC_ACTIVE_MAINLIGHT_REQ, Mainlight(durations[s]));
  }
  gv_BacklightSetting.store(5);
  lk4_BackLight(0, 0, 1);
  gv_BacklightSetting.store(0);
  gv_LightTimerFlag.store(0);
  lk4_BackLight(0, 0, 1);
  lk4_BackLight(1, 10, 0);  // mode not 0
  EXPECT_TRUE(SentOnly(0));
  lk4_BackLight(0, 0, 0);
  ExpectSent(PID_CYC, MOBI_CYC_DEACTIVE_MAINLIGHT_REQ, {});
  lk4_BackLight(0, 7, 0);
  ExpectSent(PID_CYC, MOBI_CYC_ACTIVE_MAINLIGHT_REQ, Mainlight(7000));
}

TEST_F(DriverTest, VolumeFollowsTheAccessories) {
  struct Case {
    uint8_t kind, state2, volume;
    int result;
    int sent;  // -1: nothing
  };
  const Case cases[] = {
      {0, 0, 3, 0, 3}, {2, 1, 3, 0, 2}, {2, 1, 0, 0, 0}, {2, 0, 3, 12, -1}, {5, 1, 3, 12, -1}, {7, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << " volume " << int{c.volume});
    g_accessory_kind = c.kind;
    gv_AccessoryState2.store(c.state2);
    EXPECT_EQ(lk4_SetAMRVolume(c.volume), c.result);
    if (c.sent < 0) {
      EXPECT_TRUE(SentOnly(0));
    } else {
      ExpectSent(PID_HAU, HAU_SET_VOLUME_REQ, {static_cast<uint8_t>(c.sent), 2});
    }
  }
}

TEST_F(DriverTest, KeyTones) {
  struct Case {
    const char* name;
    uint8_t setting, key, per_key, editor, car_kit, suppress, silent, own_call;
    std::vector<Melody> want;
  };
  // keytone_volume 3, car-kit volume 5.
  const Case cases[] = {
      {"setting 0", 0, 0x51, 0, 0, 0, 0, 0, 0, {}},
      {"setting 1", 1, 0x51, 0, 0, 0, 0, 0, 0, {}},
      {"setting 2", 2, 0x51, 0, 0, 0, 0, 0, 0, {}},
      {"accepted, 3", 3, 0x51, 0, 0, 0, 0, 0, 0, {{0xB8, 3, 4}}},
      {"refused, 3", 3, 0x6E, 0, 0, 0, 0, 0, 0, {{0xAD, 3, 4}}},
      {"accepted, 4", 4, 0x51, 0, 0, 0, 0, 0, 0, {{0xC4, 3, 4}}},
      {"refused, 4", 4, 0x6E, 0, 0, 0, 0, 0, 0, {{0xB9, 3, 4}}},
      {"digit, no per-key", 3, 0x75, 0, 12, 0, 0, 0, 0, {{0xB8, 3, 4}}},
      {"digit, other editor", 3, 0x75, 1, 11, 0, 0, 0, 0, {{0xB8, 3, 4}}},
      {"digit per key, 3", 3, 0x75, 1, 12, 0, 0, 0, 0, {{0xB0, 3, 4}}},
      {"digit per key, 4", 4, 0x7C, 1, 12, 0, 0, 0, 0, {{0xB9, 3, 4}}},
      {"per key, not in the table", 3, 0x7F, 1, 12, 0, 0, 0, 0, {{0xB8, 3, 4}}},
      {"car kit", 1, 0x75, 0, 0, 1, 0, 0, 0, {{0x75, 5, 2}}},
      {"car kit, setting 0", 0, 0x75, 0, 0, 1, 0, 0, 0, {}},
      {"car kit, setting 3 refused", 3, 0x6E, 0, 0, 1, 0, 0, 0, {{0x6E, 5, 2}}},
      {"suppressed", 3, 0x51, 0, 0, 0, 1, 0, 0, {}},
      {"suppression 2 does not stop", 3, 0x51, 0, 0, 0, 2, 0, 0, {{0xB8, 3, 4}}},
      {"silent keys", 3, 0x51, 0, 0, 0, 0, 1, 0, {}},
      {"own call", 3, 0x51, 0, 0, 0, 0, 0, 1, {}},
  };
  keytone_volume.store(3);
  gv_CarKitKeyToneVolume.store(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_melodies.clear();
    gv_KeyToneSetting.store(c.setting);
    gv_PerKeyTone.store(c.per_key);
    gv_EditDisplayType.store(c.editor);
    gv_MmiCarKitState.store(c.car_kit);
    gv_KeyToneSuppress.store(c.suppress);
    gv_SilentKeys.store(c.silent);
    g_own_call = c.own_call;
    generate_key_tone(c.key);
    EXPECT_EQ(g_melodies, c.want);
    EXPECT_EQ(lk4_GetKeyToneVolume(), c.car_kit ? 5 : 3);
  }
}

TEST_F(DriverTest, WhileSwitchingOffOnlyTwoMelodiesPlay) {
  hmel1_20SendStartMessage_chk(0x51, 2, 4);
  gs_look.v_flag.store(FL_SWITCH_OFF);
  for (uint8_t id : {0xA3, 0xA4, 0xA5, 0x51}) hmel1_20SendStartMessage_chk(id, 1, 0);
  EXPECT_EQ(g_melodies, (std::vector<Melody>{{0x51, 2, 4}, {0xA3, 1, 0}, {0xA5, 1, 0}}));
}

TEST_F(DriverTest, GraphicWindowDrawsThenRefreshes) {
  const uint8_t pixels[4] = {0x34, 0x12, 0x78, 0x56};  // two format-6 pixels
  lk4_8GraphicWindow(1, 126, 5, 2, 1, 4, 16, 6, pixels, 0, 1);
  EXPECT_EQ(At(1, 126, 5), 0x1234);
  EXPECT_EQ(At(1, 127, 5), 0x5678);
  EXPECT_EQ(At(0, 126, 5), 0);
  const auto sent = Sent(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, MOBI_LCD_INVALID_REQ);
  HscInvalidReq q{};
  ASSERT_EQ(sent[0].params.size(), sizeof q);
  std::memcpy(&q, sent[0].params.data(), sizeof q);
  EXPECT_EQ(q.x, 126);
  EXPECT_EQ(q.y, 5);
  EXPECT_EQ(q.width, 2);
  EXPECT_EQ(q.height, 1);
  ClearSent();
  // No picture: nothing drawn; no invalidate byte: no refresh.
  lk4_8GraphicWindow(0, 0, 0, 2, 1, 4, 16, 6, nullptr, 0, 0);
  lk4_8GraphicWindow(0, 0, 0, 2, 1, 4, 16, 6, pixels, 0, 0);
  EXPECT_EQ(At(0, 0, 0), 0x1234);
  EXPECT_TRUE(SentOnly(0));
}

TEST_F(DriverTest, GlobalTimerUnitsAndStops) {
  gv_GlobalTimerKeepRunning.store(1);
  lk_StartGlobalTimer();
  ExpectSent(PID_CYC, MOBI_CYC_MMI_TIMER_START_REQ, {});
  // The CYC task's call reaches the timer.
  for (int i = 0; i < 80; ++i) hs_Services<HsMmiServices>().lk4_13TimerInterrupt();
  EXPECT_TRUE(SentOnly(0));
  const struct {
    uint8_t unit;
    int64_t want;
  } units[] = {{0, 2}, {1, 25}, {2, 250}, {3, 2500}, {4, 2500000}, {5, 0}, {255, 0}};
  for (const auto& u : units) EXPECT_EQ(lk_GetGlobalTimerValue(u.unit), u.want) << int{u.unit};

  // Without keep-running the timer stops at the next whole second, unless
  // the stopwatch runs.
  gv_GlobalTimerKeepRunning.store(0);
  gv_StopwatchState.store(4);
  for (int i = 0; i < 16; ++i) lk4_13TimerInterrupt();
  EXPECT_EQ(lk_GetGlobalTimerValue(4), 3000000);
  EXPECT_TRUE(SentOnly(0));
  gv_StopwatchState.store(5);
  for (int i = 0; i < 31; ++i) lk4_13TimerInterrupt();
  EXPECT_TRUE(SentOnly(0));
  lk4_13TimerInterrupt();
  ExpectSent(PID_CYC, MOBI_CYC_MMI_TIMER_STOP_REQ, {});
  EXPECT_EQ(lk_GetGlobalTimerValue(4), 0);
}

TEST_F(DriverTest, TimerReadWhileAdvancedNeverGoesBack) {
  gv_GlobalTimerKeepRunning.store(1);
  lk_SetGlobalTimerMicroseconds(999999 - 31250 * 2);
  std::thread cyc([] {
    for (int i = 0; i < 20000; ++i) lk4_13TimerInterrupt();
  });
  int64_t last = 0;
  for (int i = 0; i < 20000; ++i) {
    const int64_t v = lk_GetGlobalTimerValue(4);
    ASSERT_GE(v, last);
    last = v;
  }
  cyc.join();
  EXPECT_EQ(lk_GetGlobalTimerValue(4), 999999 - 31250 * 2 + int64_t{20000} * 31250);
}

}  // namespace
