/*
 * These tests check how the kit's timers share one timer of the porting layer. A fake clock
 * replaces the tick count and logs each schedule and cancel request, while fired timers log their
 * user value. Time moves only when a test adds to the clock, and due timers run only when
 * TimerRunDue is called. The cases follow the re-arming for the earliest timer, the order of
 * firing, the limit on pending timers and the wake timers that post events.
 */
#include "handset_app/browser/core/api/timers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "tests/handset_app/browser/core/wml_fixture.h"

namespace {

struct Clock {
  uint32_t now = 1000;
  std::vector<std::string> porting;
  std::vector<uint32_t> fired;
  static Clock*& Current() {
    static Clock* current = nullptr;
    return current;
  }
};

void Fire(uint32_t user, uint32_t) { Clock::Current()->fired.push_back(user); }

class BrowserTimers : public WmlTest {
 protected:
  void SetUp() override {
    WmlTest::SetUp();
    // Set before the entries are installed, because they have no captures and find the clock
    // through this pointer.
    Clock::Current() = &clock;
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetTickCount = [] { return Clock::Current()->now; };
    ops.DevTimerSchedule = [](uint32_t ms) { Clock::Current()->porting.push_back("schedule " + std::to_string(ms)); };
    ops.DevTimerCancel = [] { Clock::Current()->porting.push_back("cancel"); };
    browser_InstallDevOps(ops);
  }
  void TearDown() override {
    Clock::Current() = nullptr;
    WmlTest::TearDown();
  }
  Clock clock;
};

TEST_F(BrowserTimers, DeltaOrderedSlotsArmThePortingTimerForTheFirst) {
  uint32_t a = TimerSet(300, Fire, 1);
  uint32_t b = TimerSet(100, Fire, 2);
  uint32_t c = TimerSet(200, Fire, 3);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, a);
  EXPECT_NE(c, b);
  // Only a new earliest timer reaches the porting layer: 300 arms it, 100 arms it again, and 200
  // changes nothing as it comes second.
  EXPECT_EQ(clock.porting, (std::vector<std::string>{"schedule 300", "schedule 100"}));
  clock.now += 150;
  TimerRunDue();
  EXPECT_EQ(clock.fired, std::vector<uint32_t>{2});
  // The clock is at 1150 and the next timer is due at 1200, so 50 remain.
  EXPECT_EQ(clock.porting.back(), "schedule 50");
  // Cancelling the first re-arms for the next; the last one cancels.
  TimerCancel(c);
  // The timer left is due at 1300, which is 150 after the present 1150.
  EXPECT_EQ(clock.porting.back(), "schedule 150");
  clock.now += 150;
  TimerRunDue();
  EXPECT_EQ(clock.fired, (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(clock.porting.back(), "cancel");
  EXPECT_EQ(TimerCount(), 0);
  // Two timers due together both run, in order.
  TimerSet(10, Fire, 4);
  TimerSet(10, Fire, 5);
  clock.now += 20;
  TimerRunDue();
  EXPECT_EQ(clock.fired, (std::vector<uint32_t>{2, 1, 4, 5}));
}

TEST_F(BrowserTimers, LimitsAndTheWakeTimer) {
  for (int k = 0; k < 10; ++k) EXPECT_EQ(TimerSetByIndex(0, 14, 0) != 0, true);
  std::vector<uint32_t> ids;
  for (int k = 0; k < 25; ++k) ids.push_back(TimerSet(1000 + k, Fire, 0));
  EXPECT_EQ(TimerCount(), 35);
  // The 10 wake timers and 25 ordinary ones fill the table, and a further request gets the id 0.
  EXPECT_EQ(TimerSet(5, Fire, 0), 0u);
  for (uint32_t id : ids) TimerCancel(id);
  // The wake timers post class 66 when they run.
  events.posted.clear();
  TimerRunDue();
  // The clock has not moved since they were set, yet all ten are already due.
  EXPECT_EQ(events.posted.size(), 10u);
  EXPECT_EQ(events.posted[0].first, kClassTimerWake);
  // Unknown timer functions are refused.
  EXPECT_EQ(TimerSetByIndex(10, 3, 0), 0u);
}

}  // namespace
