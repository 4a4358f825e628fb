// jiffies, timers, schedule_timeout and tasklets on the board clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "platform/board/clock.h"
#include "tests/platform/kernel/kernel_test_util.h"

#include "platform/kernel/kapi.h"

namespace {

using kernel_test::VirtualClock;
using plat::board::Clock;
using plat::board::kMillis;
using plat::board::kSeconds;

// Steps virtual time until done() or the step budget runs out; for waits
// whose deadline a thread computes at a moment the test cannot see.
template <class F>
bool AdvanceUntil(F done, plat::board::Nanos step, int steps) {
  // done() is tested ahead of each step, so a condition that already holds costs no virtual time.
  for (int i = 0; i < steps && !done(); ++i) {
    Clock::Advance(step);
    // The real pause lets the waiting thread run between steps; without it the whole budget could
    // pass before that thread has computed its deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

TEST(JiffiesTest, FollowTheBoardClock) {
  VirtualClock virt;
  unsigned long j0 = jiffies;
  Clock::Advance(kSeconds);
  EXPECT_EQ(jiffies, j0 + HZ);
  EXPECT_EQ(get_jiffies_64(), j0 + HZ);

  struct Case {
    unsigned int ms;
    unsigned long j;
  };
  // Part of a jiffy rounds up: at 10 ms per jiffy, 10 ms is 1 and 11 ms is 2.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{10, 1}, Case{11, 2}, Case{1000, 100}}) {
    EXPECT_EQ(msecs_to_jiffies(c.ms), c.j) << c.ms;
  }
  EXPECT_EQ(jiffies_to_msecs(HZ), 1000U);
  // In unsigned arithmetic 1 - ULONG_MAX is 2, so 1 counts as two ticks later.
  EXPECT_TRUE(time_after(1UL, ULONG_MAX));  // across the wrap
  EXPECT_TRUE(time_before(ULONG_MAX, 1UL));
  EXPECT_TRUE(time_after_eq(5UL, 5UL));
  EXPECT_FALSE(time_after(5UL, 5UL));
}

TEST(JiffiesTest, FreeRunningTimerCountsAtItsRate) {
  VirtualClock virt;
  u32 t0 = sv1160_timer_read();
  Clock::Advance(kSeconds);
  // Unsigned subtraction keeps the difference right even if the counter wraps between the two
  // reads.
  EXPECT_EQ(sv1160_timer_read() - t0, SV1160_TIMER_HZ);
  // 10 ms is 8,125 counts.
  u32 t1 = sv1160_timer_read();
  Clock::Advance(10 * kMillis);
  EXPECT_EQ(sv1160_timer_read() - t1, 8125U);
}

// The fields are atomic so that a callback on another thread may write them; softirq stays -1
// until it has run.
struct TimerProbe {
  std::atomic<int> runs{0};
  std::atomic<unsigned long> at{0};
  std::atomic<int> softirq{-1};
};

void ProbeTimer(unsigned long data) {
  auto* p = reinterpret_cast<TimerProbe*>(data);
  p->at = jiffies;
  p->softirq = in_softirq();
  // The count goes up last, so a test that sees the new count also sees the matching at and
  // softirq.
  ++p->runs;
}

TEST(TimerTest, FiresOnceAtItsExpiry) {
  VirtualClock virt;
  TimerProbe probe;
  struct timer_list t;
  setup_timer(&t, ProbeTimer, reinterpret_cast<unsigned long>(&probe));
  unsigned long expires = jiffies + 50;
  EXPECT_EQ(mod_timer(&t, expires), 0);
  EXPECT_TRUE(timer_pending(&t));
  // 49 jiffies pass here, one short of the expiry; the next 10 ms reach it exactly.
  Clock::Advance(490 * kMillis);
  EXPECT_EQ(probe.runs, 0);
  Clock::Advance(10 * kMillis);
  EXPECT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.at, expires);
  EXPECT_EQ(probe.softirq, 1);
  EXPECT_FALSE(timer_pending(&t));
  EXPECT_EQ(in_softirq(), 0);
  Clock::Advance(kSeconds);
  EXPECT_EQ(probe.runs, 1);
}

TEST(TimerTest, ModAndDelete) {
  VirtualClock virt;
  TimerProbe probe;
  struct timer_list t = TIMER_INITIALIZER(ProbeTimer, 0, reinterpret_cast<unsigned long>(&probe));
  // mod_timer returns 0 when it arms an idle timer and 1 when it moves a pending one.
  EXPECT_EQ(mod_timer(&t, jiffies + 10), 0);
  EXPECT_EQ(mod_timer(&t, jiffies + 30), 1);  // moved later
  // 20 jiffies lie past the first expiry (10) but short of the second (30), so a run here would
  // mean that the old expiry was kept.
  Clock::Advance(200 * kMillis);
  EXPECT_EQ(probe.runs, 0);
  Clock::Advance(100 * kMillis);
  EXPECT_EQ(probe.runs, 1);

  t.expires = jiffies + 5;
  add_timer(&t);
  EXPECT_EQ(del_timer(&t), 1);
  EXPECT_EQ(del_timer(&t), 0);
  EXPECT_EQ(del_timer_sync(&t), 0);
  Clock::Advance(kSeconds);
  EXPECT_EQ(probe.runs, 1);

  EXPECT_EQ(mod_timer(&t, jiffies - 3), 0);  // already due: runs at once
  // No time passes; the call only gives the overdue timer its chance to run.
  Clock::Advance(0);
  EXPECT_EQ(probe.runs, 2);
}

struct BlockingTimer {
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
};

void BlockTimer(unsigned long data) {
  auto* b = reinterpret_cast<BlockingTimer*>(data);
  b->entered = true;
  while (!b->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(TimerTest, DelTimerSyncWaitsForTheRunningFunction) {
  VirtualClock virt;
  BlockingTimer b;
  struct timer_list t;
  setup_timer(&t, BlockTimer, reinterpret_cast<unsigned long>(&b));
  mod_timer(&t, jiffies + 1);
  // Time is stepped on a second thread, so the test thread stays free to set release even if
  // Advance waits for the timer function.
  std::thread stepper([] { Clock::Advance(100 * kMillis); });
  while (!b.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> deleted{false};
  std::thread deleter([&] {
    EXPECT_EQ(del_timer_sync(&t), 0);  // not pending any more, but running
    deleted = true;
  });
  // Real time for a del_timer_sync that did not wait to return and set the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(deleted);
  // This must come before the joins, which would otherwise wait forever on the blocked function.
  b.release = true;
  deleter.join();
  stepper.join();
  EXPECT_TRUE(deleted);
}

// Only finished is atomic. The thread stores it last and the test reads the plain fields after
// seeing it true, which orders those accesses.
struct Sleeper {
  std::atomic<bool> finished{false};
  long left = -1;
  unsigned long started = 0;
  unsigned long ended = 0;
};

int SleepSecond(void* arg) {
  auto* s = static_cast<Sleeper*>(arg);
  s->started = jiffies;
  // The state has to be set before schedule_timeout, which would not sleep for a task still marked
  // running. It returns the jiffies left, 0 after a full sleep.
  set_current_state(TASK_INTERRUPTIBLE);
  s->left = schedule_timeout(HZ);
  s->ended = jiffies;
  s->finished = true;
  return 0;
}

TEST(ScheduleTimeoutTest, SleepsOnTheBoardClock) {
  VirtualClock virt;
  Sleeper s;
  ASSERT_GT(kernel_thread(SleepSecond, &s, CLONE_KERNEL), 0);
  ASSERT_TRUE(AdvanceUntil([&] { return s.finished.load(); }, 50 * kMillis, 2000));
  EXPECT_EQ(s.left, 0);
  // The clock moves 5 jiffies per step, so the sleep may end later than HZ but not sooner.
  EXPECT_GE(s.ended - s.started, static_cast<unsigned long>(HZ));
  EXPECT_EQ(current->state, TASK_RUNNING);
}

struct TaskletProbe {
  std::atomic<int> runs{0};
  std::atomic<int> softirq{-1};
  std::atomic<bool> release{true};
};

void ProbeTasklet(unsigned long data) {
  auto* p = reinterpret_cast<TaskletProbe*>(data);
  while (!p->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  p->softirq = in_softirq();
  ++p->runs;
}

TEST(TaskletTest, RunsOnceInSoftirqContextPerSchedule) {
  TaskletProbe gate;  // holds the softirq thread
  gate.release = false;
  TaskletProbe probe;
  DECLARE_TASKLET(blocker, ProbeTasklet, reinterpret_cast<unsigned long>(&gate));
  struct tasklet_struct t;
  tasklet_init(&t, ProbeTasklet, reinterpret_cast<unsigned long>(&probe));

  // The blocker is queued first and holds the softirq thread, so t is still waiting when it is
  // scheduled the second time.
  tasklet_schedule(&blocker);
  tasklet_schedule(&t);
  tasklet_hi_schedule(&t);  // still queued: no second run
  // The gate opens before tasklet_kill, which waits for a scheduled tasklet to finish.
  gate.release = true;
  tasklet_kill(&t);
  tasklet_kill(&blocker);
  EXPECT_EQ(probe.runs, 1);
  EXPECT_EQ(probe.softirq, 1);
  EXPECT_EQ(in_softirq(), 0);
  EXPECT_EQ(in_interrupt(), 0);

  tasklet_schedule(&t);
  tasklet_kill(&t);
  EXPECT_EQ(probe.runs, 2);
}

}  // namespace
