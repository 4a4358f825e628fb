// The message alert on a virtual clock: timers are kept by the test and
// fired in time order; each expiry of the cadence timer runs the check
// again, as the MMI does.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/sms/sms_alert.h"
#include "handset_app/MMI/sms/sms_lists.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/ids/message_ids.h"

namespace {

using namespace sms;

struct Clock {
  uint64_t now = 0;                    // ticks
  std::map<uint32_t, uint64_t> due;    // timer id → tick
  std::vector<uint64_t> vib_on, vib_off, led_on;
  std::vector<std::pair<uint64_t, uint8_t>> tones;
  uint8_t vibrator = 0;
  uint8_t in_call = 0, quiet = 0, quiet_alert = 0;
  uint16_t alert_type = 0;
  uint8_t block[3] = {2, 0, 0};
} g;

AlertDevice Fake() {
  AlertDevice d{};
  d.start_timer = [](uint32_t id, uint32_t ticks, uint32_t) { g.due[id] = g.now + ticks; };
  d.stop_timer = [](uint32_t id) { g.due.erase(id); };
  d.play = [](uint8_t melody, uint8_t, uint8_t) { g.tones.emplace_back(g.now, melody); };
  d.vibrator = [](uint8_t on) {
    if (on != 0 && g.vibrator == 0) g.vib_on.push_back(g.now);
    if (on == 0 && g.vibrator != 0) g.vib_off.push_back(g.now);
    g.vibrator = on;
  };
  d.led = [](uint8_t on) {
    if (on != 0) g.led_on.push_back(g.now);
  };
  d.in_call = [] { return g.in_call; };
  d.quiet = [] { return g.quiet; };
  d.car_kit = [] { return uint8_t{0}; };
  d.setting = [](uint8_t i) { return i == 25 ? g.quiet_alert : uint8_t{3}; };
  d.call_alert_type = [] { return g.alert_type; };
  d.alert_byte = [](uint8_t i) { return g.block[i]; };
  d.save_alert_byte = [](uint8_t i, uint8_t v) { g.block[i] = v; };
  return d;
}

class SmsAlert : public ::testing::Test {
 protected:
  void SetUp() override {
    g = Clock{};
    SetAlertDevice(Fake());
    sms2_ResetAlertVibration();
    ClearTables(1);
    EmptyLists();
    SetSimRecordCount(0);
    gs_look.v_flag.store(0);
    gs_look.v_flag2.store(0);
  }
  void TearDown() override { SetAlertDevice(DefaultAlertDevice()); }
  // Runs the clock until nothing is due or `limit` ticks have passed.
  static void Run(uint64_t limit = 100000) {
    while (!g.due.empty()) {
      auto next = g.due.begin();
      for (auto it = g.due.begin(); it != g.due.end(); ++it) {
        if (it->second < next->second) next = it;
      }
      if (next->second > limit) return;
      g.now = next->second;
      const uint32_t id = next->first;
      g.due.erase(next);
      if (id == MMI_SMS_VIB_TIMER) sms2_CheckMemoryStatus(1);
      if (id == MMI_SMS_ALERT_TIMER) ReminderExpired();
    }
  }
};

TEST_F(SmsAlert, VibrateCadenceSixTimesAndEndsOff) {
  g.alert_type = 1;
  sms2_CheckMemoryStatus(1);
  Run();
  ASSERT_EQ(g.vib_on.size(), 6u);
  ASSERT_EQ(g.vib_off.size(), 6u);
  EXPECT_EQ(g.vibrator, 0);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(g.vib_on[i], i * 2 * kVibStepTicks);
    EXPECT_EQ(g.vib_off[i] - g.vib_on[i], kVibStepTicks);
  }
  EXPECT_TRUE(g.tones.empty());
  EXPECT_EQ(VibrationSteps(), 6);
}

TEST_F(SmsAlert, VibrateThenRingPlaysTheToneAfterTheSixthStep) {
  g.alert_type = 2;
  sms2_CheckMemoryStatus(1);
  Run();
  ASSERT_EQ(g.tones.size(), 1u);
  EXPECT_EQ(g.tones[0].second, static_cast<uint8_t>(2 + kAlertToneBase));
  EXPECT_EQ(g.tones[0].first, 12 * kVibStepTicks);
  EXPECT_EQ(g.vib_on.size(), 6u);
}

TEST_F(SmsAlert, LightOnlyBlinksTwelveSteps) {
  g.alert_type = 3;
  sms2_CheckMemoryStatus(1);
  Run();
  EXPECT_EQ(g.led_on.size(), 12u);
  EXPECT_EQ(g.led_on.back(), 11 * kVibStepTicks);
  EXPECT_TRUE(g.vib_on.empty());
}

TEST_F(SmsAlert, CallQuietAndRingRules) {
  struct Case {
    uint8_t in_call, quiet, quiet_alert;
    uint16_t type;
    bool full;
    size_t tones, vibrations;
    uint8_t tone;
  };
  const Case cases[] = {
      {1, 1, 0, 1, false, 1, 0, kInCallTone},  // a call wins over every setting
      {1, 0, 0, 0, true, 1, 0, kInCallTone},
      {0, 1, 1, 0, false, 0, 0, 0},             // quiet mode with its alert off: nothing
      {0, 1, 0, 0, false, 0, 6, 0},             // quiet mode vibrates
      {0, 0, 0, 0, false, 1, 0, static_cast<uint8_t>(2 + kAlertToneBase)},
      {0, 0, 0, 0, true, 1, 0, kMemoryFullTone},
  };
  for (const Case& c : cases) {
    SetUp();
    g.in_call = c.in_call;
    g.quiet = c.quiet;
    g.quiet_alert = c.quiet_alert;
    g.alert_type = c.type;
    if (c.full) {
      HandsetEntry h{};
      h.status = kStRead;
      for (uint16_t s = 0; s < kHandsetSlots; ++s) SetHandsetEntry(s, h);
    }
    sms2_CheckMemoryStatus(1);
    Run();
    EXPECT_EQ(g.tones.size(), c.tones) << int(c.in_call) << int(c.quiet) << c.type;
    if (c.tones == 1 && !g.tones.empty()) {
      EXPECT_EQ(g.tones[0].second, c.tone);
    }
    EXPECT_EQ(g.vib_on.size(), c.vibrations);
    EXPECT_EQ(g.vibrator, 0);
  }
}

TEST_F(SmsAlert, ReminderAndIndicators) {
  // Unread mail needs attention: the reminder starts when byte 2 is 1.
  HandsetEntry h{};
  h.status = kStUnread;
  SetHandsetEntry(0, h);
  AddMessage(kStUnread, 0, kInHandset, "123", 0, 0, 0, 0);
  g.block[1] = 1;
  g.block[2] = 1;
  sms2_CheckMemoryStatus(0);
  EXPECT_EQ(ReminderRunning(), 1);
  EXPECT_EQ(g.due.at(MMI_SMS_ALERT_TIMER), g.now + 15360);
  // Byte 2 set to 0 while it runs stops it.
  sms2_SetAlertSetting(2, 0);
  EXPECT_EQ(ReminderRunning(), 0);
  EXPECT_EQ(g.due.count(MMI_SMS_ALERT_TIMER), 0u);
  // Nothing to attend to and no alert asked: nothing happens.
  SetUp();
  g.block[2] = 1;
  sms2_CheckMemoryStatus(0);
  EXPECT_EQ(ReminderRunning(), 0);
  EXPECT_TRUE(g.tones.empty());
}

uint8_t g_indicator[2] = {0, 0};

TEST_F(SmsAlert, MemoryIndicators) {
  const auto saved = gs_lk_IndicatorServices.lk_ConvertIndicator;
  gs_lk_IndicatorServices.lk_ConvertIndicator = [](uint8_t type, uint8_t value) {
    g_indicator[0] = type;
    g_indicator[1] = value;
  };
  EXPECT_EQ(MemoryStatus(), 0);
  sms2_UpdateMemoryIndicators(2);
  EXPECT_EQ(gs_look.v_flag2.load() & (FL_SMS_CARD_MEMORY_FULL | FL_SMS_MEMORY_FULL), FL_SMS_CARD_MEMORY_FULL);
  EXPECT_EQ(g_indicator[0], 15);
  EXPECT_EQ(g_indicator[1], 0);
  HandsetEntry h{};
  h.status = kStUnread;
  for (uint16_t s = 0; s < kHandsetSlots; ++s) SetHandsetEntry(s, h);
  AddMessage(kStUnread, 0, kInHandset, "123", 0, 0, 0, 0);
  sms2_UpdateMemoryIndicators(0);
  EXPECT_EQ(gs_look.v_flag2.load() & (FL_SMS_CARD_MEMORY_FULL | FL_SMS_MEMORY_FULL), FL_SMS_MEMORY_FULL);
  EXPECT_NE(gs_look.v_flag.load() & FL_NEWSMS_SCREEN, 0u);
  EXPECT_EQ(MemoryStatus(), kMemHandsetFull | kMemUnread);
  // No SIM record and no slot free: the indicator flashes.
  EXPECT_EQ(g_indicator[1], 2);
  gs_lk_IndicatorServices.lk_ConvertIndicator = saved;
}

}  // namespace
