// The operating-system layer on virtual jiffies: tick rounding, timed
// takes, refusal in softirq context, destroy and kill wake-ups, task
// priorities, error names, the clock and the application frame.
#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "platform/board/clock.h"
#include "platform/os/os.h"

#include "platform/kernel/kapi.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;

// Guards the two lists below. Handlers and hooks can run on task threads while the test thread
// reads, so each access takes this lock, and it is not recursive: a caller of LogHas must not hold
// it.
std::mutex g_mu;
std::vector<std::string> g_asserts;
std::vector<std::string> g_log;

// Keeps the expression text alone, so tests compare expressions and not places. It returns to the
// code that asserted, which then runs on; the tests that provoke several assertions in a row
// depend on that.
void RecordAssert(const char* expr, const char* file, int line) {
  (void)file;
  (void)line;
  std::lock_guard<std::mutex> lk(g_mu);
  g_asserts.emplace_back(expr);
}

// Formats at once, since ap is valid only during the call, and takes the lock only for the append.
// Text beyond 255 characters is cut by vsnprintf.
void RecordLog(BOS_LOG_KIND kind, const char* func, const char* fmt, va_list ap) {
  (void)kind;
  (void)func;
  char line[256];
  std::vsnprintf(line, sizeof line, fmt, ap);
  std::lock_guard<std::mutex> lk(g_mu);
  g_log.emplace_back(line);
}

class BosTest : public ::testing::Test {
 protected:
  // The assertion handler goes in before bosInit, so that an assertion raised during start-up is
  // recorded as well. The log hook has to follow bosInit, which would otherwise replace it.
  void SetUp() override {
    // The sum below is in ticks of 10 ms. With the clock at 37 ms, 37 % 10 is 7 and the clock
    // moves 3 ms to 40; on a boundary the inner result is 10 and the outer remainder turns it into
    // 0, so no spare tick passes.
    Clock::SetVirtual(true);
    // At the start of a tick, so that "before the next tick" is the same
    // span in every run.
    Clock::Advance((10 * kMillis - Clock::Now() % (10 * kMillis)) % (10 * kMillis));
    xchgAssertSetHandler(RecordAssert);
    ASSERT_EQ(bosInit(), BOS_STATUS_OK);
    bosLogSetHook(RecordLog);  // in place of the logger bosInit installed
  }
  // Shuts the layer down while the handlers are still in place, so assertions raised by the
  // shutdown count too. A test that provokes assertions on purpose must empty g_asserts itself, or
  // the check here fails.
  void TearDown() override {
    EXPECT_EQ(bosTerm(), BOS_STATUS_OK);
    EXPECT_EQ(bosCritSectTerm(), BOS_STATUS_OK);
    bosLogSetHook(nullptr);
    xchgAssertSetHandler(nullptr);
    Clock::SetVirtual(false);
    std::lock_guard<std::mutex> lk(g_mu);
    // front() is evaluated only when the expectation fails, which is when the list has an element.
    EXPECT_TRUE(g_asserts.empty()) << g_asserts.front();
    g_asserts.clear();
    g_log.clear();
  }

  // Compares the whole formatted message, the trailing newline included; a part of a message does
  // not match.
  static bool LogHas(const std::string& text) {
    std::lock_guard<std::mutex> lk(g_mu);
    for (const auto& l : g_log) {
      if (l == text) return true;
    }
    return false;
  }
};

// Waits (real time) for done(); false after about ms milliseconds.
template <class F>
bool WaitFor(F done, int ms = 2000) {
  // done() is asked once more after the loop, so a condition that comes true during the last sleep
  // still counts. The virtual clock does not move here.
  for (int i = 0; i < ms && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// Lets a thread that is about to block reach its wait.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// One tick of board time at a time until done(), at most max ticks; the
// number of ticks stepped.
template <class F>
int TicksUntil(F done, int max) {
  // Stays 0 when done() already holds, and then the clock is not touched.
  int n = 0;
  for (; n < max && !done(); ++n) {
    Clock::Advance(10 * kMillis);
    // Gives the woken thread up to 200 ms of real time before the next tick. Without this pause
    // ticks would pile up while the thread is merely slow to run.
    for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return n;
}

// Result of one blocking call made in a thread. The plain fields are written by that thread and
// read after join; done is atomic because it is polled while the thread runs. A status of 99 means
// that the call has not returned.
struct Waiter {
  std::atomic<bool> calling{false};
  std::atomic<bool> done{false};
  BOS_STATUS status = 99;
  unsigned long started = 0;
  unsigned long ended = 0;
};

// Runs each length first as a take and then as a sleep. 11 ms needs 2 ticks and 25 ms needs 3. A
// take of 0 ms still waits one tick, while a sleep of 0 ms waits none and is checked apart at the
// end.
TEST_F(BosTest, TimedTakeAndSleepRoundMillisecondsUpToWholeTicks) {
  struct Case {
    unsigned long ms;
    int ticks;
  };
  for (bool sleep : {false, true}) {
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{10, 1}, Case{11, 2}, Case{25, 3}}) {
      if (sleep && c.ms == 0) continue;
      BOS_SEM sem = nullptr;
      ASSERT_EQ(bosSemCreate("tick", 0, 1, &sem), BOS_STATUS_OK);
      Waiter w;
      // A sleep waits on the board clock; a take, on the kernel timer it
      // arms.
      const size_t waiting = sleep ? Clock::Waiters() : plat_kernel_armed_timers();
      // Compares with the count taken before the thread starts, so timers or sleepers that were
      // there already are not mistaken for this one.
      const auto blocked = [&] { return (sleep ? Clock::Waiters() : plat_kernel_armed_timers()) > waiting; };
      std::thread t([&] {
        // Read in the thread just before the call. The clock stands until blocked() holds, so this
        // is the tick in which the wait began.
        w.started = jiffies;
        w.status = sleep ? bosSleep(c.ms) : bosSemTimedTake(&sem, c.ms);
        w.ended = jiffies;
        w.done = true;
      });
      // The clock may move only after the thread is in its wait; a tick stepped earlier would not
      // count towards its time.
      EXPECT_TRUE(WaitFor(blocked)) << c.ms;
      // Not a tick early: one tick before, the sleeper's deadline is still
      // ahead, or the take's timer still armed (Advance runs the timers that
      // fall due before it returns).
      for (int i = 0; i + 1 < c.ticks; ++i) Clock::Advance(10 * kMillis);
      EXPECT_TRUE(blocked()) << c.ms;
      EXPECT_FALSE(w.done) << c.ms;
      Clock::Advance(10 * kMillis);
      EXPECT_TRUE(WaitFor([&] { return w.done.load(); })) << c.ms;
      // Keeps a late waiter from hanging the join below. The extra ticks then show up as a wrong
      // difference between ended and started.
      if (!w.done) TicksUntil([&] { return w.done.load(); }, 10);
      t.join();
      EXPECT_EQ(w.ended - w.started, static_cast<unsigned long>(c.ticks)) << (sleep ? "sleep " : "take ") << c.ms;
      EXPECT_EQ(w.status, sleep ? BOS_STATUS_OK : BOS_STATUS_TIMEOUT) << c.ms;
      ASSERT_EQ(bosSemDestroy(&sem), BOS_STATUS_OK);
      EXPECT_EQ(sem, nullptr);
    }
  }
  // Zero milliseconds of sleep: no tick at all.
  unsigned long j0 = jiffies;
  EXPECT_EQ(bosSleep(0), BOS_STATUS_OK);
  EXPECT_EQ(jiffies, j0);
}

// Whether a take of sem would get it now: a timed take of one tick in a
// thread. One that can have the count returns with the clock standing; only
// one still waiting is stepped past its tick. (Stepping while a take that
// has the count is yet to cancel its timer lets the timer's give in too: a
// time-out with the count left.)
bool CountIsPositive(BOS_SEM* sem) {
  Waiter w;
  std::thread t([&] {
    w.status = bosSemTimedTake(sem, 10);
    w.done = true;
  });
  // A take that finds no count gets 300 ms of real time to show it is waiting, and only then does
  // the clock step.
  if (!WaitFor([&] { return w.done.load(); }, 300)) TicksUntil([&] { return w.done.load(); }, 5);
  t.join();
  // A true answer has used up one count, because the take went through. Callers rely on this when
  // they ask twice in a row.
  return w.status == BOS_STATUS_OK;
}

// A wait of 20 ms lasts two ticks. The give comes at 19 ms, after the first tick and before the
// second, so the take must end by the give and not by its timer.
TEST_F(BosTest, TimedTakeGivenBeforeItsTickEndsSucceedsAndTheTimeOutLeavesTheCount) {
  BOS_SEM sem = nullptr;
  ASSERT_EQ(bosSemCreate("give", 0, 1, &sem), BOS_STATUS_OK);
  Waiter w;
  const size_t armed = plat_kernel_armed_timers();
  std::thread t([&] {
    w.status = bosSemTimedTake(&sem, 20);
    w.done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return plat_kernel_armed_timers() > armed; }));
  Clock::Advance(19 * kMillis);  // just before the second tick
  // Its timer has not run (Advance runs those that fall due), so nothing
  // has woken the take.
  EXPECT_GT(plat_kernel_armed_timers(), armed);
  EXPECT_FALSE(w.done);
  EXPECT_EQ(bosSemGive(&sem), BOS_STATUS_OK);
  EXPECT_TRUE(WaitFor([&] { return w.done.load(); }));
  t.join();
  EXPECT_EQ(w.status, BOS_STATUS_OK);
  Clock::Advance(100 * kMillis);  // the cancelled timer gives nothing
  // The waiting take used the only give, so the count is zero unless the cancelled timer added
  // one.
  EXPECT_FALSE(CountIsPositive(&sem));

  // A time-out neither takes nor adds: one give is one take afterwards.
  EXPECT_FALSE(CountIsPositive(&sem));
  EXPECT_EQ(bosSemGive(&sem), BOS_STATUS_OK);
  // One give answers one question with true; the same question right after it finds the count
  // empty.
  EXPECT_TRUE(CountIsPositive(&sem));
  EXPECT_FALSE(CountIsPositive(&sem));
  EXPECT_EQ(bosSemDestroy(&sem), BOS_STATUS_OK);
}

// BOS_WAIT_FOREVER must not be turned into some long finite time-out.
TEST_F(BosTest, TimedTakeForeverWaitsForAGive) {
  BOS_SEM sem = nullptr;
  ASSERT_EQ(bosSemCreate("ever", 0, 1, &sem), BOS_STATUS_OK);
  Waiter w;
  std::thread t([&] {
    w.status = bosSemTimedTake(&sem, BOS_WAIT_FOREVER);
    w.done = true;
  });
  Settle();
  // One hour of board time, or 360000 ticks. The pause after it leaves a take that was wrongly
  // woken time to set done.
  Clock::Advance(3600LL * 1000 * kMillis);
  Settle();
  EXPECT_FALSE(w.done);
  EXPECT_EQ(bosSemGive(&sem), BOS_STATUS_OK);
  EXPECT_TRUE(WaitFor([&] { return w.done.load(); }));
  t.join();
  EXPECT_EQ(w.status, BOS_STATUS_OK);
  EXPECT_EQ(bosSemDestroy(&sem), BOS_STATUS_OK);
}

// Results gathered in softirq context and polled by the test thread, hence the atomics. ran is set
// last, so the other fields are filled once it is seen true.
struct SoftirqProbe {
  BOS_SEM* sem;
  std::atomic<BOS_STATUS> take{99};
  std::atomic<BOS_STATUS> timed{99};
  std::atomic<BOS_STATUS> give{99};
  std::atomic<bool> ran{false};
};

// Serves both as tasklet and as timer function; the pointer to the probe travels in the unsigned
// long argument. The timed take asks to wait forever, so a call that did not refuse at once could
// block here.
void TakeInSoftirq(unsigned long data) {
  auto* p = reinterpret_cast<SoftirqProbe*>(data);
  p->take = bosSemTake(p->sem);
  p->timed = bosSemTimedTake(p->sem, BOS_WAIT_FOREVER);
  p->give = bosSemGive(p->sem);  // gives are allowed anywhere
  p->ran = true;
}

// The count is 1 from the start, so a take would succeed if only the count mattered. The refusal
// therefore comes from the context.
TEST_F(BosTest, TakesAreRefusedInSoftirqContextWithoutTakingTheCount) {
  BOS_SEM sem = nullptr;
  ASSERT_EQ(bosSemCreate("soft", 1, 1, &sem), BOS_STATUS_OK);
  {
    SoftirqProbe p{&sem};
    struct tasklet_struct tl;
    tasklet_init(&tl, TakeInSoftirq, reinterpret_cast<unsigned long>(&p));
    tasklet_schedule(&tl);
    ASSERT_TRUE(WaitFor([&] { return p.ran.load(); }));
    // The probe lives in this block, so the tasklet must be finished with before the block ends.
    tasklet_kill(&tl);
    EXPECT_EQ(p.take, BOS_STATUS_ERR);
    EXPECT_EQ(p.timed, BOS_STATUS_ERR);
    EXPECT_EQ(p.give, BOS_STATUS_OK);
  }
  {
    SoftirqProbe p{&sem};
    struct timer_list timer;
    setup_timer(&timer, TakeInSoftirq, reinterpret_cast<unsigned long>(&p));
    // Due at the next tick. Advance runs the function before it returns, so ran can be checked
    // below without waiting.
    mod_timer(&timer, jiffies + 1);
    Clock::Advance(10 * kMillis);
    ASSERT_TRUE(p.ran);
    EXPECT_EQ(p.take, BOS_STATUS_ERR);
    EXPECT_EQ(p.timed, BOS_STATUS_ERR);
  }
  // 1 at the start and two gives: three takes.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bosSemTake(&sem), BOS_STATUS_OK);
  EXPECT_FALSE(CountIsPositive(&sem));
  EXPECT_EQ(bosSemDestroy(&sem), BOS_STATUS_OK);
}

// Both waiters get BOS_STATUS_OK although nobody gave. The clock stands throughout, so the timed
// take cannot have ended by its 10 seconds.
TEST_F(BosTest, DestroyWakesEveryWaiterAndRefusesLaterUse) {
  BOS_SEM sem = nullptr;
  ASSERT_EQ(bosSemCreate("dest", 0, 1, &sem), BOS_STATUS_OK);
  // bosSemDestroy sets the handle it is passed to null. The threads use this copy, so that write
  // does not touch the variable they were given.
  BOS_SEM keep = sem;  // the waiters' copy of the handle
  Waiter a;
  Waiter b;
  std::thread ta([&] {
    a.status = bosSemTake(&keep);
    a.done = true;
  });
  const size_t armed = plat_kernel_armed_timers();
  std::thread tb([&] {
    b.status = bosSemTimedTake(&keep, 10000);
    b.done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return plat_kernel_armed_timers() > armed; }));
  // The timer count shows that the timed take is waiting, but nothing shows it for the plain take,
  // which just gets some time here.
  Settle();
  EXPECT_EQ(bosSemDestroy(&sem), BOS_STATUS_OK);
  EXPECT_EQ(sem, nullptr);
  EXPECT_TRUE(WaitFor([&] { return a.done && b.done; }));
  ta.join();
  tb.join();
  EXPECT_EQ(a.status, BOS_STATUS_OK);
  EXPECT_EQ(b.status, BOS_STATUS_OK);
}

struct KillProbe {
  BOS_SEM* sem;
  std::atomic<BOS_STATUS> take{99};
  std::atomic<BOS_STATUS> sleep{99};
  std::atomic<bool> ended{false};
};

// Neither wait can end by itself: no one gives the semaphore and the clock stands. One destroy
// call has to break both, the sleep being entered only after the take was broken off.
void TakeThenSleep(BOS_TASK_ARG arg) {
  auto* p = static_cast<KillProbe*>(arg);
  p->take = bosSemTake(p->sem);
  p->sleep = bosSleep(100000);
  p->ended = true;
}

TEST_F(BosTest, TaskDestroyEndsTheTaskThroughItsInterruptibleWaits) {
  BOS_SEM sem = nullptr;
  ASSERT_EQ(bosSemCreate("kill", 0, 1, &sem), BOS_STATUS_OK);
  KillProbe p{&sem};
  BOS_TASK_ID id = 0;
  ASSERT_EQ(bosTaskCreate("victim", 0x1000, BOS_TASK_CLASS_LOWEST, TakeThenSleep, &p, &id), BOS_STATUS_OK);
  EXPECT_GT(id, 0);
  EXPECT_TRUE(LogHas(" TASK NAME      = victim \n"));
  EXPECT_TRUE(LogHas(" TASK_PRIORITY  = 1 \n"));
  Settle();
  // Signal 0 delivers nothing and only asks whether the task exists: 0 if it does, -ESRCH once it
  // is gone.
  EXPECT_EQ(kill_proc(id, 0, 1), 0);
  // bosTaskDestroy zeroes the id it is passed; the copy leaves id usable for the existence check
  // further down.
  BOS_TASK_ID copy = id;
  EXPECT_EQ(bosTaskDestroy(&copy), BOS_STATUS_OK);
  EXPECT_EQ(copy, 0);
  EXPECT_TRUE(WaitFor([&] { return p.ended.load(); }));
  EXPECT_EQ(p.take, BOS_STATUS_ERR);
  EXPECT_EQ(p.sleep, BOS_STATUS_ERR);
  // ended is set while the task is still running. Waiting until its id is unknown makes sure it is
  // gone before the semaphore and the probe are.
  EXPECT_TRUE(WaitFor([&] { return kill_proc(id, 0, 1) == -ESRCH; }));
  EXPECT_EQ(bosSemDestroy(&sem), BOS_STATUS_OK);
}

struct IdProbe {
  std::atomic<BOS_TASK_ID> id{0};
  std::atomic<bool> ran{false};
};

// Asks for the id from inside the task, to be compared with the id that bosTaskCreate handed to
// its caller.
void RecordId(BOS_TASK_ARG arg) {
  auto* p = static_cast<IdProbe*>(arg);
  BOS_TASK_ID id = 0;
  bosTaskGetMyTaskId(&id);
  p->id = id;
  p->ran = true;
}

TEST_F(BosTest, TaskPriorityComesFromTheClassTableOrTheValue) {
  struct Case {
    BOS_TASK_CLASS cls;
    int priority;
  };
  // The first two values are classes and go through the table, to 1 and 99. 50 is no class, the
  // table having BOS_TASK_NUM_CLASSES entries, and is taken as the priority itself.
  for (Case c : {Case{BOS_TASK_CLASS_LOWEST, 1}, Case{BOS_TASK_CLASS_HIGHEST, 99}, Case{50, 50}}) {
    std::string name = "prio" + std::to_string(c.priority);
    IdProbe p;
    BOS_TASK_ID id = 0;
    ASSERT_EQ(bosTaskCreate(name.c_str(), 0, c.cls, RecordId, &p, &id), BOS_STATUS_OK);
    ASSERT_TRUE(WaitFor([&] { return p.ran.load(); }));
    EXPECT_EQ(p.id, id);
    bool found = false;
    // Looks at the scheduling that was asked for, not at what the host granted, since SCHED_FIFO
    // needs privileges on Linux. The thread name ties a request to its case, so each case needs a
    // name of its own.
    for (const auto& r : plat::os::SchedRequests()) {
      if (r.what == "thread" && r.thread == name) {
        found = true;
        EXPECT_EQ(r.policy, SCHED_FIFO);
        EXPECT_EQ(r.priority, c.priority);
      }
    }
    EXPECT_TRUE(found) << name;
  }
  IdProbe p;
  BOS_TASK_ID id = 0;
  // 120 lies above 99, the highest SCHED_FIFO priority on Linux. The call fails, leaves id alone
  // and never starts the function.
  EXPECT_EQ(bosTaskCreate("tooHigh", 0, 120, RecordId, &p, &id), BOS_STATUS_ERR);
  EXPECT_EQ(id, 0);
  Settle();
  EXPECT_FALSE(p.ran);

  EXPECT_EQ(bosTaskCalcNativePriority(BOS_TASK_CLASS_MED), 50U);
  EXPECT_EQ(bosTaskCalcNativePriority(BOS_TASK_CLASS_BG), BOS_TASK_CLASS_BG);  // not translated
  EXPECT_EQ(bosTaskCalcTaskClass(25), BOS_TASK_CLASS_LOW);
  EXPECT_EQ(bosTaskCalcTaskClass(0), BOS_TASK_CLASS_IDLE);
  // 42 is the priority of no class, so it comes back unchanged, whereas 25 above finds its class.
  EXPECT_EQ(bosTaskCalcTaskClass(42), 42U);
  // Installed after the checks above, which need the table that was in force before. The fifth
  // entry, 10, is then what BOS_TASK_CLASS_LOWEST yields, and the last, 3, leads back to
  // BOS_TASK_CLASS_BG.
  const unsigned int table[BOS_TASK_NUM_CLASSES] = {90, 80, 70, 60, 10, 5, 3};
  bosTaskSetClassPriorities(table);
  EXPECT_EQ(bosTaskCalcNativePriority(BOS_TASK_CLASS_LOWEST), 10U);
  EXPECT_EQ(bosTaskCalcTaskClass(3), BOS_TASK_CLASS_BG);
}

TEST_F(BosTest, ErrorNamesAndUnsupportedCalls) {
  struct Case {
    BOS_FUNCTION_ID id;
    const char* text;
  };
  // The high byte of an id is the module and the low byte the function. 0x0206 has a name; 0x0207
  // has the same module but no name, so it is spelled out as two numbers, just as 0x0740 is.
  for (Case c : {Case{0x0504, "bosTaskSuspend"}, Case{0x0740, "Module:0x07, Function:0x40"},
                 Case{0x0206, "bosSemTimedTake"}, Case{0x0207, "Module:0x02, Function:0x07"},
                 Case{0x0802, "bosCritSectCreate"}, Case{0x0106, "bosMutexRelease"}}) {
    char buf[40];
    bosErrorFunctionStr(c.id, buf, sizeof buf);
    EXPECT_STREQ(buf, c.text);
  }
  EXPECT_EQ(bosErrorCheckStatusLinuxKernel(0, 0x0302), BOS_STATUS_OK);
  // A nonzero status is reduced to BOS_STATUS_ERR, and the original 5 survives only in the log
  // line, under the name that belongs to 0x0302.
  EXPECT_EQ(bosErrorCheckStatusLinuxKernel(5, 0x0302), BOS_STATUS_ERR);
  EXPECT_TRUE(LogHas("returned by bosSleep: 5\n"));

  BOS_TASK_ID id = 1;
  BOS_TASK_CLASS cls = 0;
  // Calls that are not supported fail and also log their own name, with status 2.
  EXPECT_EQ(bosTaskSuspend(&id), BOS_STATUS_ERR);
  EXPECT_EQ(bosTaskGetPriority(&id, &cls), BOS_STATUS_ERR);
  EXPECT_EQ(bosTimeSetWallTime(nullptr), BOS_STATUS_ERR);
  EXPECT_TRUE(LogHas("returned by bosTaskSuspend: 2\n"));
  EXPECT_TRUE(LogHas("returned by bosTaskGetPriority: 2\n"));
  EXPECT_TRUE(LogHas("returned by bosTimeSetWallTime: 2\n"));

  BOS_CRITSECT cs = 0;
  EXPECT_EQ(bosCritSectCreate(&cs), BOS_STATUS_OK);
  EXPECT_EQ(bosCritSectEnter(&cs), BOS_STATUS_OK);
  EXPECT_EQ(bosCritSectLeave(&cs), BOS_STATUS_OK);
  EXPECT_EQ(bosCritSectDestroy(&cs), BOS_STATUS_OK);
}

TEST_F(BosTest, ClockAndCalendar) {
  BOS_TIME_MS t0 = 0;
  ASSERT_EQ(bosTimeGetMs(&t0), BOS_STATUS_OK);
  // 123 whole ticks make 1230 ms, so the difference is exact and no rounding enters.
  Clock::Advance(123 * 10 * kMillis);
  BOS_TIME_MS t1 = 0;
  ASSERT_EQ(bosTimeGetMs(&t1), BOS_STATUS_OK);
  EXPECT_EQ(t1 - t0, 1230U);
  BOS_TIME_MS delta = 0;
  EXPECT_EQ(bosTimeCalcDeltaMs(&t0, &t1, &delta), BOS_STATUS_OK);
  EXPECT_EQ(delta, 1230U);

  // The C library's timegm as the referee.
  struct Case {
    int sec, min, hour, mday, mon, year;
  };
  for (Case c : {Case{0, 0, 0, 1, 1, 1970}, Case{0, 0, 0, 1, 3, 2000}, Case{59, 59, 23, 28, 2, 2000},
                 Case{0, 0, 0, 29, 2, 2004}, Case{7, 6, 5, 31, 12, 2037}, Case{1, 2, 3, 15, 1, 1999}}) {
    BOS_TIME_TM tm{c.sec, c.min, c.hour, c.mday, c.mon, c.year};
    // Starts at 1 so that the first case, whose right answer is 0, shows that the function wrote
    // its result.
    unsigned long secs = 1;
    ASSERT_EQ(bosTimeMkTime(&tm, &secs), BOS_STATUS_OK);
    struct tm ref {};
    ref.tm_sec = c.sec;
    ref.tm_min = c.min;
    ref.tm_hour = c.hour;
    ref.tm_mday = c.mday;
    // BOS_TIME_TM counts months from 1 and holds the full year; struct tm counts months from 0 and
    // years from 1900, so March 2000 becomes 2 and 100.
    ref.tm_mon = c.mon - 1;
    ref.tm_year = c.year - 1900;
    EXPECT_EQ(static_cast<long>(secs), static_cast<long>(timegm(&ref))) << c.year << "-" << c.mon << "-" << c.mday;
  }
  BOS_TIME_TM march{0, 0, 0, 1, 3, 2000};
  unsigned long secs = 0;
  bosTimeMkTime(&march, &secs);
  // 10957 days up to the start of 2000, plus 31 and 29 because 2000 is a leap year, make 11017
  // days of 86400 seconds.
  EXPECT_EQ(secs, 951868800UL);
}

// The 30 ms run out after three ticks, well within the ten allowed. The acquire after the release
// succeeds with the clock standing, so the time-out left no claim on the mutex.
TEST_F(BosTest, MutexTimedAcquireTimesOutWhileHeld) {
  BOS_MUTEX m = nullptr;
  ASSERT_EQ(bosMutexCreate("mtx", &m), BOS_STATUS_OK);
  ASSERT_EQ(bosMutexAcquire(&m), BOS_STATUS_OK);
  Waiter w;
  std::thread t([&] {
    w.status = bosMutexTimedAcquire(&m, 30);
    w.done = true;
  });
  Settle();
  TicksUntil([&] { return w.done.load(); }, 10);
  t.join();
  EXPECT_EQ(w.status, BOS_STATUS_TIMEOUT);
  EXPECT_EQ(bosMutexRelease(&m), BOS_STATUS_OK);
  EXPECT_EQ(bosMutexTimedAcquire(&m, 30), BOS_STATUS_OK);
  EXPECT_EQ(bosMutexRelease(&m), BOS_STATUS_OK);
  EXPECT_EQ(bosMutexDestroy(&m), BOS_STATUS_OK);
  EXPECT_EQ(m, nullptr);
}

TEST_F(BosTest, AssertionsGoToTheInstalledHandler) {
  xchgAssertFailed("x == 1", "f.cpp", 7);
  int left = 3;
  // The recorded text holds the condition as written and then, in brackets, the values it was
  // evaluated with.
  XCHG_ASSERT_COND(left, <=, 2);
  std::lock_guard<std::mutex> lk(g_mu);
  ASSERT_EQ(g_asserts.size(), 2U);
  EXPECT_EQ(g_asserts[0], "x == 1");
  EXPECT_EQ(g_asserts[1], "left <= 2 ( 3 <= 2 )");
  // Setting a handler returns the one it replaces, here the same function.
  EXPECT_EQ(xchgAssertSetHandler(RecordAssert), RecordAssert);
  // Both assertions were wanted; left in the list they would fail TearDown.
  g_asserts.clear();
}

TEST_F(BosTest, SecondInitsAndUseBeforeInitNameTheModuleFlag) {
  using Init = BOS_STATUS (*)();
  // The fixture has already initialised each module, so every call here asserts that its flag is
  // not set. The order of this list is the order of the expected texts below.
  for (Init init : {bosSleepInit, bosSemInit, bosMutexInit, bosTaskInit, bosTimeInit, bosCritSectInit, bosErrorInit}) {
    init();
  }
  ASSERT_EQ(bosTimeTerm(), BOS_STATUS_OK);
  BOS_TIME_MS ms = 0;
  bosTimeGetMs(&ms);
  // Brings the time module back up, so that bosTerm in TearDown finds it initialised. This init
  // follows a term and so adds no assertion.
  ASSERT_EQ(bosTimeInit(), BOS_STATUS_OK);
  std::lock_guard<std::mutex> lk(g_mu);
  EXPECT_EQ(g_asserts, (std::vector<std::string>{"!gBosSleepInitialized", "!gBosSemInitialized",
                                                 "!gBosMutexInitialized", "!gBosTaskInitialized",
                                                 "!gBosTimeInitialized", "!gBosCritSectInitialized",
                                                 "!gBosErrorInitialized", "gBosTimeInitialized"}));
  g_asserts.clear();
}

struct Frame {
  std::mutex mu;
  std::vector<std::string> calls;
  std::atomic<bool> done{false};
};
// The task argument is taken up by the string under test, so the callbacks reach the record
// through this pointer. It must be set before the task starts and stay valid until the task has
// exited.
Frame* g_frame = nullptr;

BOS_STATUS FrameInit(BOS_TASK_ARG arg) {
  std::lock_guard<std::mutex> lk(g_frame->mu);
  g_frame->calls.push_back(std::string("init ") + static_cast<const char*>(arg));
  return BOS_STATUS_OK;
}
void FrameMain(BOS_TASK_ARG arg) {
  std::lock_guard<std::mutex> lk(g_frame->mu);
  g_frame->calls.push_back(std::string("main ") + static_cast<const char*>(arg));
}
// Lets go of the lock before it sets done. The test may go on as soon as done is true, and by then
// the task no longer holds the mutex inside the frame.
BOS_STATUS FrameDeInit(BOS_TASK_ARG arg) {
  {
    std::lock_guard<std::mutex> lk(g_frame->mu);
    g_frame->calls.push_back(std::string("deinit ") + static_cast<const char*>(arg));
  }
  g_frame->done = true;
  return BOS_STATUS_OK;
}

TEST_F(BosTest, TaskCreateMainRunsInitMainAndDeInit) {
  Frame f;
  g_frame = &f;
  // A writable array, because the task argument is a plain pointer to non-const data that a string
  // literal would not convert to.
  static char arg[] = "a";
  BOS_TASK_ID id = 0;
  ASSERT_EQ(bosTaskCreateMain("frame", 0x1000, BOS_TASK_CLASS_MED, FrameInit, FrameMain, FrameDeInit, arg, &id),
            BOS_STATUS_OK);
  EXPECT_GT(id, 0);
  ASSERT_TRUE(WaitFor([&] { return f.done.load(); }));
  {
    std::lock_guard<std::mutex> lk(f.mu);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"init a", "main a", "deinit a"}));
  }
  EXPECT_TRUE(LogHas("TaskCreate - spawn new task frame\n"));
  // The frame is a local variable, so the task has to be gone before the pointer is cleared and
  // the frame ends.
  EXPECT_TRUE(WaitFor([&] { return kill_proc(id, 0, 1) == -ESRCH; }));
  g_frame = nullptr;
}

}  // namespace
