/*
 * Exercises the board clock, its timers and its waits, first in virtual mode, where time moves
 * only through Advance, then in real mode. The mode and the time belong to the whole process, so
 * tests choose the mode they need and measure from a time read at their start. Callbacks run on a
 * separate timer thread, and Advance returns after the callbacks it made due have finished, which
 * lets a test check results straight after a step. Tests of blocking calls put the waiter or the
 * step on another thread.
 */
#include "platform/board/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plat::board {
namespace {

using Log = std::vector<std::pair<std::string, Nanos>>;

// Callbacks made by Note use the fixture from the timer thread, so mu_ guards fired_. A timer
// holding such a callback must have fired or been cancelled before the test ends.
class VirtualClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    // Virtual time carries on from earlier tests and is not reset to zero, so deadlines and
    // recorded times are taken relative to this value.
    t0_ = Clock::Now();
  }

  // Records each callback's label and the board time it saw.
  std::function<void()> Note(std::string label) {
    return [this, label] {
      std::lock_guard<std::mutex> lk(mu_);
      fired_.emplace_back(label, Clock::Now() - t0_);
    };
  }
  Log Fired() {
    std::lock_guard<std::mutex> lk(mu_);
    return fired_;
  }

  Nanos t0_ = 0;
  std::mutex mu_;
  Log fired_;
};

// The timers are scheduled out of order, and the two with equal deadlines must fire in the order
// they were added. Each callback sees its own deadline as the current time: "a" notes 10 ms
// although the step goes to 25. The second step ends exactly at 30 ms, so a deadline that is just
// reached counts as due.
TEST_F(VirtualClockTest, AdvanceFiresDueTimersInDeadlineOrder) {
  ScheduleAt(t0_ + 30 * kMillis, Note("c"));
  ScheduleAt(t0_ + 10 * kMillis, Note("a"));
  ScheduleAt(t0_ + 20 * kMillis, Note("b1"));
  ScheduleAt(t0_ + 20 * kMillis, Note("b2"));

  Clock::Advance(25 * kMillis);
  EXPECT_EQ(Fired(), (Log{{"a", 10 * kMillis}, {"b1", 20 * kMillis}, {"b2", 20 * kMillis}}));
  EXPECT_EQ(Clock::Now(), t0_ + 25 * kMillis);

  Clock::Advance(5 * kMillis);
  EXPECT_EQ(Fired().size(), 4u);
  EXPECT_EQ(Fired().back(), (std::pair<std::string, Nanos>{"c", 30 * kMillis}));
}

// Inside a callback the current time is that timer's deadline, so "inside" is due at 10 + 5 = 15
// ms, within the running step to 50. "later" is due at 110 ms, which the second step reaches
// exactly.
TEST_F(VirtualClockTest, TimerSchedulingTimersFiresThoseDueInTheSameAdvance) {
  ScheduleAt(t0_ + 10 * kMillis, [this] {
    Note("first")();
    ScheduleAfter(5 * kMillis, Note("inside"));
    ScheduleAfter(100 * kMillis, Note("later"));
  });
  Clock::Advance(50 * kMillis);
  EXPECT_EQ(Fired(), (Log{{"first", 10 * kMillis}, {"inside", 15 * kMillis}}));
  Clock::Advance(60 * kMillis);
  EXPECT_EQ(Fired().back(), (std::pair<std::string, Nanos>{"later", 110 * kMillis}));
}

TEST_F(VirtualClockTest, CallbacksRunOnTheTimerThread) {
  std::thread::id id;
  ScheduleAfter(kMillis, [&] { id = std::this_thread::get_id(); });
  Clock::Advance(kMillis);
  // A default id stands for no thread, so this shows that the callback ran before Advance
  // returned.
  EXPECT_NE(id, std::thread::id());
  EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(VirtualClockTest, TimeStandsStillWithoutAdvance) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(Clock::Now(), t0_);
  // A negative step is ignored, so virtual time cannot run backwards.
  Clock::Advance(-5);
  EXPECT_EQ(Clock::Now(), t0_);
}

TEST_F(VirtualClockTest, SleepersWakeWhenAdvancePassesTheirDeadline) {
  // The sleeper notes the board time it woke at, while the clock moves a
  // millisecond at a time: a wake before the deadline would note a time
  // short of it.
  std::atomic<Nanos> woke_at{-1};
  std::thread sleeper([&] {
    Clock::SleepUntil(t0_ + kSeconds);
    woke_at = Clock::Now();
  });
  Clock::Advance(kSeconds / 2);
  // About 500 steps reach the deadline; the bound of 2000 leaves room for a slow thread. Even when
  // the loop runs out, the time is past the deadline, so join can return.
  for (int i = 0; i < 2000 && woke_at.load() < 0; ++i) Clock::Advance(kMillis);
  sleeper.join();
  EXPECT_GE(woke_at.load(), t0_ + kSeconds);
}

// The deadline is absolute, so the result is the same whether the step comes before or after the
// other thread starts waiting.
TEST_F(VirtualClockTest, WaitUntilTimesOutOnBoardTime) {
  std::mutex mu;
  std::condition_variable cv;
  auto result = std::async(std::launch::async, [&] {
    std::unique_lock<std::mutex> lk(mu);
    return Clock::WaitUntil(cv, lk, t0_ + 5 * kSeconds, [] { return false; });
  });
  Clock::Advance(5 * kSeconds);
  EXPECT_FALSE(result.get());
}

TEST_F(VirtualClockTest, AWaiterWhoseDeadlineCameIsNoLongerCounted) {
  // The waiter is held in its predicate once woken, before it can leave:
  // it still needs no more board time, so a test stepping the clock while
  // Waiters() counts it must not see it.
  std::mutex mu;
  std::condition_variable cv;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lk(mu);
    Clock::WaitUntil(cv, lk, t0_ + kSeconds, [&] {
      // Blocks while holding mu, which keeps the waiter inside WaitUntil after its deadline for as
      // long as the test needs to read the count.
      if (Clock::Now() >= t0_ + kSeconds) released.wait();
      return false;
    });
  });
  for (int i = 0; i < 2000 && Clock::Waiters() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Clock::Waiters(), 1u);
  Clock::Advance(kSeconds / 2);
  EXPECT_EQ(Clock::Waiters(), 1u);
  // The waiter may still be taking its mutex back from the first step's
  // wake-up, and then holds it until released: the step that reaches the
  // deadline waits for that mutex, so it runs beside the test.
  auto step = std::async(std::launch::async, [] { Clock::Advance(kSeconds / 2); });
  // Polls the time instead of waiting for step, which may not finish until the waiter gives up its
  // mutex. For the same reason release comes before step.get() below; the other order could block
  // forever.
  for (int i = 0; i < 2000 && Clock::Now() < t0_ + kSeconds; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Clock::Waiters(), 0u);
  release.set_value();
  step.get();
  waiter.join();
}

// Nothing advances the clock here, so the return must come from the notification. The flag changes
// under mu, so the waiter either sees it at its first check or is already waiting when notified.
TEST_F(VirtualClockTest, WaitUntilReturnsWhenThePredicateHolds) {
  std::mutex mu;
  std::condition_variable cv;
  bool flag = false;
  auto result = std::async(std::launch::async, [&] {
    std::unique_lock<std::mutex> lk(mu);
    return Clock::WaitUntil(cv, lk, t0_ + 5 * kSeconds, [&] { return flag; });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  {
    std::lock_guard<std::mutex> lk(mu);
    flag = true;
  }
  cv.notify_all();
  EXPECT_TRUE(result.get());
  EXPECT_EQ(Clock::Now(), t0_);
}

// Cancel returns true only when it removes a timer that is still pending. A second call, a timer
// that has fired and the handle 0 all give false.
TEST_F(VirtualClockTest, CancelStopsAPendingTimerOnly) {
  TimerHandle h = ScheduleAfter(10 * kMillis, Note("cancelled"));
  TimerHandle kept = ScheduleAfter(10 * kMillis, Note("kept"));
  EXPECT_TRUE(Cancel(h));
  EXPECT_FALSE(Cancel(h));
  Clock::Advance(20 * kMillis);
  EXPECT_EQ(Fired(), (Log{{"kept", 10 * kMillis}}));
  EXPECT_FALSE(Cancel(kept));
  EXPECT_FALSE(Cancel(0));
}

// Advance runs on its own thread because it would block this one until the callback ended. Once
// started is set the callback is running, so Cancel can no longer stop it and must return false,
// but not before done is set. The 30 ms sleep makes an early return visible.
TEST_F(VirtualClockTest, CancelWaitsForARunningCallback) {
  std::promise<void> started;
  std::atomic<bool> done{false};
  TimerHandle h = ScheduleAfter(kMillis, [&] {
    started.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    done = true;
  });
  std::thread stepper([] { Clock::Advance(kMillis); });
  started.get_future().wait();
  EXPECT_FALSE(Cancel(h));
  EXPECT_TRUE(done);
  stepper.join();
}

// Waiting for the running callback here would make the timer thread wait for itself, so Cancel
// must return false at once.
TEST_F(VirtualClockTest, CancelFromItsOwnCallbackDoesNotWait) {
  TimerHandle h = 0;
  std::atomic<int> result{-1};
  h = ScheduleAfter(kMillis, [&] { result = Cancel(h) ? 1 : 0; });
  Clock::Advance(kMillis);  // runs only now, after h is set
  EXPECT_EQ(result, 0);
}

TEST(RealClockTest, TimersAndSleepsFollowRealTime) {
  Clock::SetVirtual(true);
  Clock::Advance(kSeconds);
  Nanos before = Clock::Now();
  Clock::SetVirtual(false);
  EXPECT_GE(Clock::Now(), before);  // continues from the virtual time reached

  std::promise<Nanos> fired;
  Nanos start = Clock::Now();
  ScheduleAfter(2 * kMillis, [&] { fired.set_value(Clock::Now()); });
  auto f = fired.get_future();
  // The limit of ten seconds turns a timer that never fires into a failed test instead of a hang.
  // The time checks set lower bounds only, since a real thread may wake late.
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_GE(f.get(), start + 2 * kMillis);

  start = Clock::Now();
  Clock::SleepFor(3 * kMillis);
  EXPECT_GE(Clock::Now(), start + 3 * kMillis);

  std::mutex mu;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lk(mu);
  start = Clock::Now();
  EXPECT_FALSE(Clock::WaitUntil(cv, lk, start + 2 * kMillis, [] { return false; }));
  EXPECT_GE(Clock::Now(), start + 2 * kMillis);
}

// The sleeper starts with a deadline an hour away in real time. Virtual time continues from the
// real time reached, at or after t0, so a step of 3600 seconds passes the deadline. If the switch
// left the sleeper in its real wait, join would block for the hour.
TEST(RealClockTest, SwitchingToVirtualWakesARealSleeper) {
  Clock::SetVirtual(false);
  Nanos t0 = Clock::Now();
  std::thread sleeper([t0] { Clock::SleepUntil(t0 + 3600 * kSeconds); });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Clock::SetVirtual(true);
  Clock::Advance(3600 * kSeconds);
  sleeper.join();
  Clock::SetVirtual(false);
}

}  // namespace
}  // namespace plat::board
