/*
 * Drives the browser's timers on a simulated clock. A test starts timers, moves world.now forward
 * and then calls TimerTick or EventDispatchStep itself, since moving the clock alone runs no
 * callback. Two logs carry the results: callbacks write "fire" lines to world.log, while
 * world.porting records when the single underlying timer is scheduled or cancelled. The order
 * within both logs matters, as many checks read only the last line.
 */
#include "handset_app/browser/core/navbase/timers.h"

#include <gtest/gtest.h>

#include "tests/handset_app/browser/core/navbase/navbase_fixture.h"

namespace {

using Log = std::vector<std::string>;

// The user value names the timer in the log. The "fire" prefix is what Fired() selects on.
void Fire(uint32_t user, uint32_t) { W().log.push_back("fire " + std::to_string(user)); }
void Marquee(uint32_t, uint32_t) {}

class BrowserTimers : public NavBaseTest {
 protected:
  // Filters by prefix because the dispatch step writes its own lines, such as "nav 113 4", to the
  // same log.
  Log Fired() const {
    Log out;
    for (const std::string& line : world.log) {
      if (line.rfind("fire", 0) == 0) out.push_back(line);
    }
    return out;
  }
};

TEST_F(BrowserTimers, EqualExpiriesFireInTheOrderStarted) {
  TimerSet(100, Fire, 1);
  TimerSet(100, Fire, 2);
  TimerSet(50, Fire, 3);
  // The second 100 ms timer leaves the earliest expiry unchanged, so nothing is rescheduled. The
  // 50 ms one becomes the earliest and forces a cancel and a new schedule.
  EXPECT_EQ(world.porting, (Log{"cancel", "schedule 100", "cancel", "schedule 50"}));
  world.now += 50;
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire 3"}));
  EXPECT_EQ(world.porting.back(), "schedule 50");
  world.now += 50;
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire 3", "fire 1", "fire 2"}));
  EXPECT_EQ(TimerCount(), 0);
}

TEST_F(BrowserTimers, TheTableAndTheMarqueeLimit) {
  TimerFuncInstall(kTimerFuncMarquee, Marquee);
  for (int k = 0; k < 10; ++k) EXPECT_NE(TimerSetByIndex(100, kTimerFuncMarquee, 0), kNullTimerId);
  EXPECT_EQ(TimerSetByIndex(100, kTimerFuncMarquee, 0), kNullTimerId);
  // The limit also holds for TimerSet with the same function, so it cannot be passed by avoiding
  // the index.
  EXPECT_EQ(TimerSet(100, Marquee, 0), kNullTimerId);
  std::vector<uint32_t> ids;
  // Ten marquee timers plus these 25 make 35, which fills the table. Delays from 200 up keep them
  // from firing when the clock moves by 100 below.
  for (int k = 0; k < 25; ++k) ids.push_back(TimerSet(200 + k, Fire, 0));
  for (uint32_t id : ids) EXPECT_NE(id, kNullTimerId);
  EXPECT_EQ(TimerCount(), 35);
  EXPECT_EQ(TimerSet(5, Fire, 0), kNullTimerId);
  // A marquee timer gone makes room for another.
  world.now += 100;
  TimerTick();
  EXPECT_EQ(G()->numAnimateMarqueeTimers, 0);
  EXPECT_NE(TimerSetByIndex(100, kTimerFuncMarquee, 0), kNullTimerId);
  TimerFuncInstall(kTimerFuncMarquee, nullptr);
}

TEST_F(BrowserTimers, CancellingTheFirstReArmsForTheRestOfTheNext) {
  uint32_t a = TimerSet(50, Fire, 1);
  TimerSet(80, Fire, 2);
  world.now += 30;
  EXPECT_EQ(TimerCancel(a), 0);
  // The second timer was due at 80 and 30 ms have passed, so 50 remain.
  EXPECT_EQ(world.porting.back(), "schedule 50");
  world.now += 50;
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire 2"}));
}

TEST_F(BrowserTimers, UnknownIdsAndShortDelays) {
  EXPECT_EQ(TimerGetRemaining(12345), 0u);
  EXPECT_EQ(TimerCancel(12345), -1);
  // Cancelling the null id succeeds, unlike an unknown id, so a caller need not test for it first.
  EXPECT_EQ(TimerCancel(kNullTimerId), 0);
  uint32_t a = TimerSet(0, Fire, 1);
  uint32_t b = TimerSet(-7, Fire, 2);
  uint32_t c = TimerSet(300, Fire, 3);
  // Zero and negative delays are raised to 1 ms, so such a timer still waits for a later tick.
  EXPECT_EQ(TimerGetRemaining(a), 1u);
  EXPECT_EQ(TimerGetRemaining(b), 1u);
  EXPECT_EQ(TimerGetRemaining(c), 300u);
  world.now += 1;
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire 1", "fire 2"}));
  world.now += 99;
  EXPECT_EQ(TimerGetRemaining(c), 200u);
}

TEST_F(BrowserTimers, AnEarlyFireRunsNothingAndReArmsForTheRest) {
  TimerSet(100, Fire, 1);
  world.now += 95;
  TimerTick();
  EXPECT_TRUE(Fired().empty());
  EXPECT_EQ(world.porting.back(), "schedule 5");
  world.now += 5;
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire 1"}));
}

TEST_F(BrowserTimers, TimersFireInOrderAcrossTheTickWrap) {
  // The clock starts 31 ticks before it returns to zero. The first timer expires before the wrap
  // and the second at 29 after it, so comparing raw expiry values would order them wrongly.
  world.now = 0xFFFFFFFFu - 30;
  TimerSet(20, Fire, 1);
  TimerSet(60, Fire, 2);
  world.now += 20;
  TimerTick();
  world.now += 40;  // past the wrap
  EXPECT_EQ(TimerGetRemaining(TimerSet(10, Fire, 3)), 10u);
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire 1", "fire 2"}));
  world.now += 10;
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire 1", "fire 2", "fire 3"}));
}

TEST_F(BrowserTimers, CallbacksStartAndCancelTimersDuringTheTick) {
  // Static because the callback is a plain function without captures, and the id is known only
  // after that callback's timer has been set.
  static uint32_t victim = 0;
  TimerSet(10, [](uint32_t, uint32_t) {
    W().log.push_back("fire first");
    EXPECT_EQ(TimerCancel(victim), 0);  // due in this tick, not yet run
    TimerSet(5, Fire, 9);
  }, 0);
  victim = TimerSet(10, Fire, 2);
  TimerSet(12, Fire, 3);
  // At 11 the timers due at 10 are reached and the one due at 12 is not. The callback's new timer
  // is therefore due at 16.
  world.now += 11;
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire first"}));
  // The new timer is 5 ms from now, the third 1 ms.
  world.now += 1;
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire first", "fire 3"}));
  world.now += 4;
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire first", "fire 3", "fire 9"}));
}

TEST_F(BrowserTimers, ATickInsideATickIsRefusedAndTheStepRuns) {
  TimerSet(10, [](uint32_t, uint32_t) {
    W().log.push_back("fire outer");
    TimerTick();
  }, 0);
  TimerSet(10, Fire, 2);
  EventPost(113, 4);
  world.navResult = 1;
  world.now += 10;
  TimerTick();
  EXPECT_EQ(Fired(), (Log{"fire outer", "fire 2"}));
  // Each tick ends with one dispatch step.
  EXPECT_EQ(world.log.back(), "nav 113 4");
}

TEST_F(BrowserTimers, TheDispatchStepRunsOverdueTimers) {
  TimerSet(10, Fire, 1);
  world.now += 10;  // due, not yet overdue
  EventDispatchStep();
  EXPECT_TRUE(Fired().empty());
  world.now += 1;  // the porting timer has not fired
  EventDispatchStep();
  EXPECT_EQ(Fired(), (Log{"fire 1"}));
}

TEST_F(BrowserTimers, TheWakeEntryPostsItsEvent) {
  EXPECT_EQ(TimerFuncs()[kTimerFuncWake].func, kTimerFuncWake);
  TimerSetByIndex(10, kTimerFuncWake, 0);
  world.now += 10;
  world.navResult = 1;
  TimerTick();
  EXPECT_EQ(world.log.back(), "nav 66 0");
  EXPECT_EQ(TimerSetByIndex(10, 16, 0), kNullTimerId);
}

TEST_F(BrowserTimers, TheClockUsesThePortingTimeElseTheTick) {
  world.now = 123456;
  // Without a porting time the millisecond tick is divided by 1000 and truncated: 123456 gives
  // 123.
  EXPECT_EQ(ClockNowSeconds(), 123u);
  BrowserDevOps ops = browser_DevOps();
  ops.DevCurrentTimeSeconds = [] { return 1800000000u; };
  browser_InstallDevOps(ops);
  EXPECT_EQ(ClockNowSeconds(), 1800000000u);
}

}  // namespace
