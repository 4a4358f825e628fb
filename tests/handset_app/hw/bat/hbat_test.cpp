// The battery monitor on the board's converter and the virtual clock: its
// timers run on the board clock through a port that hands their expiries
// and HBAT's own messages back in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "handset_app/hw/bat/bat_adc.h"
#include "handset_app/hw/bat/hbat.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"

using handset_testing::DefenceRecorder;
using plat::board::Clock;
using plat::board::Nanos;

namespace {

// With these counts one step of the converter is 5 mV in the wide conversion, so test voltages in
// multiples of 5 mV convert exactly: 4000 mV is 400 + 800 * 200 / 1000 = 560.
constexpr uint16_t kCalLow = 400;
constexpr uint16_t kCalHigh = 600;

// One message in either direction. A timer expiry is stored the same way, with the timer's id and
// no parameters.
struct Sent {
  RtkMessageId id;
  std::vector<uint8_t> params;
};

// The port: timers on the board clock, messages to HBAT queued for the
// pump, messages to ENV recorded, GPIO lines as a table.
struct World {
  // Guards the containers below, which the timer callbacks change too. It is not recursive, so it
  // must be released before any call that leads back into the port.
  std::mutex mu;
  std::deque<Sent> queue;  // to HBAT: messages and expiries
  // The handle cancels a timer, and the due time tells RunFor how far to step.
  std::map<RtkMessageId, std::pair<plat::board::TimerHandle, Nanos>> running;
  std::vector<Sent> to_env;
  std::map<uint8_t, int> levels;
  std::vector<std::pair<uint8_t, unsigned long>> drives;
};
// The port's functions carry no context argument, so they reach the running test's World through
// this pointer.
World* g_world = nullptr;

void StartTimer(RtkMessageId id, uint32_t ticks) {
  std::lock_guard<std::mutex> lk(g_world->mu);
  if (g_world->running.count(id)) return;  // a running id stays as it is
  Nanos due = Clock::Now() + static_cast<Nanos>(ticks) * plat::devices::kRelTickNanos;
  auto h = plat::board::ScheduleAt(due, [id] {
    std::lock_guard<std::mutex> lk2(g_world->mu);
    // The id leaves `running` before its expiry is queued. Otherwise StartTimer would ignore HBAT
    // when it starts the same timer again while handling that expiry.
    g_world->running.erase(id);
    g_world->queue.push_back({id, {}});
  });
  // The lock is still held from before the scheduling, so a callback on another thread cannot
  // erase the id before this line has stored it.
  g_world->running[id] = {h, due};
}
// Stops a timer that is still running. An expiry already in the queue is not withdrawn and will
// still be handed to HBAT.
void StopTimer(RtkMessageId id) {
  plat::board::TimerHandle h = 0;
  {
    std::lock_guard<std::mutex> lk(g_world->mu);
    auto it = g_world->running.find(id);
    if (it == g_world->running.end()) return;
    h = it->second.first;
    g_world->running.erase(it);
  }
  // Cancelled after the lock is released, because the timer's callback takes the same mutex and a
  // cancel that waited for it would deadlock.
  plat::board::Cancel(h);
}
void Send(uint8_t pid, RtkMessageId id, const void* params, uint16_t length) {
  // The parameters are copied, so the sender's buffer need not outlive this call.
  Sent s{id, std::vector<uint8_t>(static_cast<const uint8_t*>(params), static_cast<const uint8_t*>(params) + length)};
  std::lock_guard<std::mutex> lk(g_world->mu);
  (pid == PID_HBAT ? g_world->queue.emplace_back(s) : g_world->to_env.emplace_back(s));
}
int GpioRead(uint8_t line) {
  std::lock_guard<std::mutex> lk(g_world->mu);
  auto it = g_world->levels.find(line);
  // A line with no entry reads 1, which leaves the end-of-charge line inactive until a test sets
  // it to 0.
  return it == g_world->levels.end() ? 1 : it->second;
}
void GpioDrive(uint8_t line, unsigned long control) {
  std::lock_guard<std::mutex> lk(g_world->mu);
  g_world->drives.emplace_back(line, control);
}
constexpr HbatPort kTestPort = {StartTimer, StopTimer, Send, GpioRead, GpioDrive};

class Hbat : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    dpw_OpenPowerControl();
    // Set before the port is installed, because the port's functions dereference g_world.
    g_world = &world_;
    hbat_SetPort(&kTestPort);
    hbat_SetCalibration(kCalLow, kCalHigh);
    hbat_CreateProcess();
  }
  void TearDown() override {
    // The ids are collected first because StopTimer erases from `running`, which would invalidate
    // the iterator of a loop over it. The timers have to go while g_world is still set, since
    // their callbacks use it.
    std::vector<RtkMessageId> ids;
    for (auto& [id, t] : world_.running) ids.push_back(id);
    for (RtkMessageId id : ids) StopTimer(id);
    hbat_SetPort(nullptr);
    adc_SetResultHandler(nullptr);
    g_world = nullptr;
    HwFixture::TearDown();
  }

  // Changes only what the converter returns. HBAT notices at its next sample, so tests run the
  // clock afterwards.
  static void SetMv(uint16_t mv) { plat::devices::SetAdcValue(kBatVoltageChannel, bat_MvToCountWide(mv, kCalLow, kCalHigh)); }

  // Queues the message behind whatever is already waiting and then empties the queue, so messages
  // HBAT sends itself in response are handled before this returns.
  void Deliver(RtkMessageId id, std::vector<uint8_t> params = {}) {
    {
      std::lock_guard<std::mutex> lk(world_.mu);
      world_.queue.push_back({id, std::move(params)});
    }
    Pump();
  }
  // Hands HBAT everything queued for it, in order.
  void Pump() {
    for (;;) {
      Sent s;
      {
        // The lock covers only taking the front message. hbat_Handle runs without it, because the
        // handler calls port functions that lock the same mutex.
        std::lock_guard<std::mutex> lk(world_.mu);
        if (world_.queue.empty()) return;
        s = std::move(world_.queue.front());
        world_.queue.pop_front();
      }
      hbat_Handle(s.id, s.params.data(), static_cast<uint16_t>(s.params.size()));
    }
  }
  // Steps the board clock from one expiry to the next for `d`.
  void RunFor(Nanos d) {
    const Nanos end = Clock::Now() + d;
    Pump();
    for (;;) {
      // Each step goes to the earliest due time, or to the end if none comes before it. A timer
      // that HBAT restarts while handling an expiry is then counted from that expiry, which one
      // single jump over the whole span would not give.
      Nanos next = end;
      {
        std::lock_guard<std::mutex> lk(world_.mu);
        for (auto& [id, t] : world_.running) next = std::min(next, t.second);
      }
      // A due time already in the past gives an advance of 0, so the clock is never moved by a
      // negative amount.
      Clock::Advance(std::max<Nanos>(next - Clock::Now(), 0));
      Pump();
      // Tested after the pump, so an expiry due exactly at the end is still delivered.
      if (next >= end) return;
    }
  }

  std::vector<HbatReport> Reports() {
    std::vector<HbatReport> out;
    std::lock_guard<std::mutex> lk(world_.mu);
    for (const Sent& s : world_.to_env) {
      if (s.id != MOBI_HBAT_CHARGE_LEVEL_IND) continue;
      HbatReport r;
      // The parameters are the report's bytes, so the message must be at least as long as an
      // HbatReport.
      std::memcpy(&r, s.params.data(), sizeof r);
      out.push_back(r);
    }
    return out;
  }
  HbatReport Last() {
    auto r = Reports();
    // With no report yet, 255 in each field matches none of the expected reports, so the
    // comparison fails cleanly instead of reading an empty vector.
    return r.empty() ? HbatReport{255, 255, 255, 255} : r.back();
  }
  size_t SentCount(RtkMessageId id) {
    std::lock_guard<std::mutex> lk(world_.mu);
    return std::count_if(world_.to_env.begin(), world_.to_env.end(), [&](const Sent& s) { return s.id == id; });
  }

  // Sets the voltage before HBAT starts, so that the first window already sees it. The count of
  // confirmations runs over the whole record, so a test can use this helper once unless it clears
  // to_env.
  void StartDischarging(uint16_t mv) {
    SetMv(mv);
    Deliver(MOBI_HBAT_INIT_REQ, {0});
    ASSERT_EQ(SentCount(MOBI_HBAT_INIT_CNF), 1u);
    Deliver(MOBI_HBAT_START_DISCHARGE_REQ);
    ASSERT_EQ(hbat_CurrentState(), kHbatDischarge);
    RunFor(2 * plat::board::kSeconds);  // the first window of 4 readings
  }
  void StartCharging(uint16_t mv) {
    StartDischarging(mv);
    Deliver(MOBI_HBAT_START_CHARGE_REQ, {0, 0});
    ASSERT_EQ(hbat_CurrentState(), kHbatCharge);
  }

  World world_;
};

bool Same(const HbatReport& a, const HbatReport& b) {
  return a.level == b.level && a.charging == b.charging && a.low_battery == b.low_battery &&
         a.full_charge == b.full_charge;
}
// A macro rather than a function, so that a failure names the line of the test. The fields are
// cast to int because a uint8_t would print as a character.
#define EXPECT_REPORT(r, l, c, low, full) EXPECT_TRUE(Same(r, HbatReport{l, c, low, full})) \
  << int(r.level) << "," << int(r.charging) << "," << int(r.low_battery) << "," << int(r.full_charge)

constexpr Nanos kMinute = 60 * plat::board::kSeconds;

TEST_F(Hbat, LevelsFollowTheThresholdsWithHysteresisBothWays) {
  StartDischarging(4000);
  EXPECT_REPORT(Last(), 15, 0, 0, 0);
  struct Step {
    uint16_t mv;
    uint8_t level, low;
  };
  // Each step starts from the level the one before it left. T3 is 3791 mV, so the level drops at
  // 3750 but rises again only above 3841: 3800 keeps level 10 and 3850 gives 15.
  const Step steps[] = {
      {3750, 10, 0},  // below T3
      {3800, 10, 0},  // above T3, not above T3 + 50 mV
      {3850, 15, 0},  // above T3 + 50 mV
      {3650, 5, 0},   // below T2
      {3740, 5, 0},   // above T2, not above T2 + 50 mV
      {3770, 10, 0},
      {3550, 0, 1},   // below T1: low battery
  };
  for (const Step& s : steps) {
    SetMv(s.mv);
    RunFor(2 * kMinute);
    EXPECT_REPORT(Last(), s.level, 0, s.low, 0) << s.mv;
  }
  // The last step sets the low flag in the report, but 3550 mV is not low enough for the separate
  // low-battery message.
  EXPECT_EQ(SentCount(MOBI_HBAT_BATTERY_LOW_IND), 0u);
}

TEST_F(Hbat, ExactlyAThresholdStaysBelowIt) {
  // The test works in counts, because one count is the smallest step the monitor can see: the
  // threshold's own count gives level 5, the next one level 10.
  const uint16_t t2 = bat_MvToCountWide(bat_LevelThreshold(0, 2), kCalLow, kCalHigh);
  plat::devices::SetAdcValue(kBatVoltageChannel, t2);
  Deliver(MOBI_HBAT_INIT_REQ, {0});
  Deliver(MOBI_HBAT_START_DISCHARGE_REQ);
  RunFor(2 * plat::board::kSeconds);
  EXPECT_REPORT(Last(), 5, 0, 0, 0);
  // Starts HBAT afresh. One count above T2 is only 5 mV, too little to climb from level 5 through
  // the 50 mV hysteresis, so the second half must not inherit the first half's level.
  hbat_CreateProcess();
  world_.to_env.clear();
  plat::devices::SetAdcValue(kBatVoltageChannel, static_cast<uint16_t>(t2 + 1));
  Deliver(MOBI_HBAT_INIT_REQ, {0});
  Deliver(MOBI_HBAT_START_DISCHARGE_REQ);
  RunFor(2 * plat::board::kSeconds);
  EXPECT_REPORT(Last(), 10, 0, 0, 0);
}

TEST_F(Hbat, ExhaustedBatterySendsLowBatteryOnceAfterTheDelay) {
  // 3400 mV is below even the lowest threshold, 3465 mV. The low flag is reported at once, while
  // the message follows only after the delay, which is still running when the first two seconds
  // are over.
  StartDischarging(3400);
  EXPECT_REPORT(Last(), 0, 0, 1, 0);
  EXPECT_EQ(SentCount(MOBI_HBAT_BATTERY_LOW_IND), 0u);
  RunFor(3 * plat::board::kSeconds);
  EXPECT_EQ(SentCount(MOBI_HBAT_BATTERY_LOW_IND), 1u);
  // Delivered by hand to show that a further expiry does not send the message again.
  Deliver(HBAT_DELAY_SWITCH_OFF_IND);  // a second expiry
  RunFor(kMinute);
  EXPECT_EQ(SentCount(MOBI_HBAT_BATTERY_LOW_IND), 1u);
}

TEST_F(Hbat, FiveHoursOfChargingEndInFullCharge) {
  StartCharging(4150);
  EXPECT_REPORT(Last(), 15, 1, 0, 0);
  // The voltage and the end-of-charge line stay unchanged, so only the elapsed time can end the
  // charge: it is still running after 4 h 59 min and has ended by 5 h 1 min.
  RunFor(5 * 60 * kMinute - kMinute);
  EXPECT_EQ(Last().full_charge, 0);
  EXPECT_EQ(hbat_ChargingValue(), 1);
  RunFor(2 * kMinute);
  EXPECT_REPORT(Last(), 15, 0, 0, 1);
  EXPECT_EQ(hbat_ChargingValue(), 3);
  std::lock_guard<std::mutex> lk(world_.mu);
  EXPECT_EQ(world_.drives.back(), (std::pair<uint8_t, unsigned long>{kHbatFullLedLine, kGpioDriveB}));
  EXPECT_EQ(world_.running.count(HBAT_DELAY_END_OF_CHARGE_IND), 0u);
}

TEST_F(Hbat, EndOfChargeLineEndsCharging) {
  StartCharging(4150);
  RunFor(kMinute);
  EXPECT_EQ(Last().full_charge, 0);
  {
    // The scope ends the lock before RunFor, which takes the same mutex.
    std::lock_guard<std::mutex> lk(world_.mu);
    world_.levels[kHbatEndOfChargeLine] = 0;
  }
  RunFor(31 * plat::board::kSeconds);
  EXPECT_REPORT(Last(), 15, 0, 0, 1);
  std::lock_guard<std::mutex> lk(world_.mu);
  // Charging ended by the line must also stop the five-hour timer, or that would expire later in a
  // charge that is already over.
  EXPECT_EQ(world_.running.count(HBAT_FULL_BY_TIME_TIMER), 0u);
}

TEST_F(Hbat, SuspendedChargeIsReportedAsNotCharging) {
  StartCharging(4150);
  Deliver(HBAT_START_SUSPENDED_CHARGE_IND);
  EXPECT_EQ(hbat_CurrentState(), kHbatSuspended);
  EXPECT_REPORT(Last(), 15, 0, 0, 0);
  // The charging value is 1 while charging, 2 while suspended and 3 once full, so it tells apart
  // suspended and full, which both report charging as 0.
  EXPECT_EQ(hbat_ChargingValue(), 2);
  RunFor(kMinute);  // the temperature window is in range again
  EXPECT_EQ(hbat_CurrentState(), kHbatCharge);
  EXPECT_REPORT(Last(), 15, 1, 0, 0);
}

// A converter that keeps failing: no level from a stale count, one
// blocking defence, and reads that back off to one a minute.
TEST_F(Hbat, FailingConverterBacksOffWithoutStaleWork) {
  StartDischarging(4000);
  const size_t reports = Reports().size();
  DefenceRecorder rec;
  auto dev = plat::board::FindDevice("/dev/auxadc3");
  // The log is emptied so that the count below covers only the reads made while the converter
  // fails.
  dev->ClearCalls();
  // Far more faults than thirty minutes of reads can use up, so no read succeeds before
  // ClearFaults.
  dev->InjectFault(plat::board::Op::kRead, 0, EIO, 100000);
  SetMv(3400);  // never read: no switch-off may follow
  RunFor(30 * kMinute);
  size_t reads = 0;
  for (const auto& c : dev->Calls()) reads += c.op == plat::board::Op::kRead;
  // Thirty minutes at one read a minute is about 30. The upper bound leaves room for the quicker
  // reads before the back-off, and the lower one shows that sampling goes on.
  EXPECT_LE(reads, 40u);
  EXPECT_GE(reads, 25u);
  EXPECT_EQ(Reports().size(), reports);
  EXPECT_EQ(SentCount(MOBI_HBAT_BATTERY_LOW_IND), 0u);
  EXPECT_EQ(DefenceRecorder::All(), (std::vector<DefenceRecorder::Report>{{DIN3_BLOCKING, kAdcDefRead}}));
  dev->ClearFaults();
  RunFor(2 * kMinute);
  // Once reads work again, the 3400 mV set earlier is measured and reported.
  EXPECT_REPORT(Last(), 0, 0, 1, 0);
}

TEST_F(Hbat, UnexpectedMessagesAreReportedByStateAndIndex) {
  DefenceRecorder rec;
  Deliver(HBAT_DELAY_SWITCH_OFF_IND);  // Init, index 18
  Deliver(MOBI_HBAT_START_DISCHARGE_REQ);  // not initialised
  // The code is the state's base plus eight times the message index, so index 18 in Init adds 144.
  // In Charge another base is used, and index 14 adds 112.
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kHbatDefUnexpected + 18 * 8, kHbatDefDischargeNotInit}));
  rec.Clear();
  StartCharging(4150);
  Deliver(HBAT_DELAY_COM_TO_IDLE_IND);  // Charge, index 14
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kHbatDefUnexpectedCharge + 14 * 8}));
}

}  // namespace

namespace {

TEST_F(Hbat, MinutesAreCountedAtTheLevelAndClearedWhenTaken) {
  uint32_t minutes[5];
  // The counts are not part of the fixture, so this first call discards what earlier tests may
  // have left.
  hbat_TakeLevelMinutes(minutes);
  StartDischarging(4000);
  RunFor(3 * kMinute);
  hbat_TakeLevelMinutes(minutes);
  // Level 15 is counted in slot 3. The two seconds of the first window do not add a fourth minute.
  EXPECT_EQ(minutes[3], 3u);
  EXPECT_EQ(minutes[0] + minutes[1] + minutes[2] + minutes[4], 0u);
  hbat_TakeLevelMinutes(minutes);
  EXPECT_EQ(minutes[3], 0u);
}

}  // namespace

namespace {

// Another task reads the newest voltage count with the calibration pair and
// the temperature count.
TEST_F(Hbat, TheNewestReadingIsReadable) {
  // A count of 0 means that no voltage has been sampled yet.
  EXPECT_EQ(hbat_CurrentReading().volt_count, 0u);
  StartDischarging(4000);
  HbatReading r = hbat_CurrentReading();
  EXPECT_EQ(r.volt_count, bat_MvToCountWide(4000, kCalLow, kCalHigh));
  EXPECT_EQ(r.cal_low, kCalLow);
  EXPECT_EQ(r.cal_high, kCalHigh);
  // The temperature count comes from the fixed temperature, not from a converter channel set by
  // the test.
  EXPECT_EQ(r.temp_count, bat_TempToCount(kHbatFixedTemperature));
  SetMv(3750);
  RunFor(2 * kMinute);
  r = hbat_CurrentReading();
  EXPECT_EQ(r.volt_count, bat_MvToCountWide(3750, kCalLow, kCalHigh));
  // The calibration pair in the reading is enough to recover the voltage. One count is 5 mV, so
  // the tolerance is two counts.
  EXPECT_NEAR(bat_CountToMvWide(r.volt_count, r.cal_low, r.cal_high), 3750, 10);
}

}  // namespace
