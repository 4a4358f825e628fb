// The call-manager timers on the virtual board clock.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/foundation/timers.h"
#include "platform/board/clock.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;
using plat::board::kSeconds;
using plat::board::Nanos;

// Checks when, how often and on which thread the timers fire, without waiting in real time. A test
// opens a timer with Handler, starts it in seconds and moves the virtual clock with Advance; the
// handler stores each expiry as one of these records under g_mu. TimerTest switches the clock to
// virtual before it calls mTMR_Init, and clears the timers again before real time returns.
struct Expiry {
  int signo;
  int value;
  Nanos at;
  bool own_thread;
};

std::mutex g_mu;
std::vector<Expiry> g_expiries;
// Written in SetUp before a timer is open, then compared by the handler to tell whether it runs on
// the test's own thread.
std::thread::id g_test_thread;

void Handler(int signo, siginfo_t* info, void*) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_expiries.push_back({signo, info->si_value.sival_int, Clock::Now(),
                        std::this_thread::get_id() == g_test_thread});
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    g_test_thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lk(g_mu);
    g_expiries.clear();
    mTMR_Init();
  }
  void TearDown() override {
    // Runs before the switch to real time, so a timer that a test left running is gone by then.
    mTMR_Init();
    Clock::SetVirtual(false);
  }
  static std::vector<Expiry> Expiries() {
    // Returns a copy made under the lock, so a test can look through it while the handler is free
    // to add more.
    std::lock_guard<std::mutex> lk(g_mu);
    return g_expiries;
  }
};

TEST_F(TimerTest, OneShotFiresOnceAfterItsSecondsWithItsIndex) {
  ASSERT_EQ(mTMR_Open(1, Handler), 0);
  const Nanos start = Clock::Now();
  ASSERT_EQ(mTMR_Start1SecTimer(1, 4, 0), 0);
  // One millisecond short of 4 s; the next step lands on the due time exactly.
  Clock::Advance(3999 * kMillis);
  EXPECT_TRUE(Expiries().empty());
  Clock::Advance(kMillis);
  // A further minute shows that a zero period does not repeat.
  Clock::Advance(60 * kSeconds);
  const auto e = Expiries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].signo, SIGRTMIN + 1);
  EXPECT_EQ(e[0].value, 1);
  EXPECT_EQ(e[0].at, start + 4 * kSeconds);
  EXPECT_FALSE(e[0].own_thread);  // on the timer thread
}

TEST_F(TimerTest, PeriodicTimerRepeatsUntilStopped) {
  ASSERT_EQ(mTMR_Open(5, Handler), 0);
  const Nanos start = Clock::Now();
  ASSERT_EQ(mTMR_Start1SecTimer(5, 2, 3), 0);
  // The first expiry comes at 2 s and the rest 3 s apart: 2, 5, 8. The next would be at 11 s, past
  // the 10 s.
  Clock::Advance(10 * kSeconds);
  auto e = Expiries();
  ASSERT_EQ(e.size(), 3u);  // at 2, 5 and 8 seconds
  EXPECT_EQ(e[2].at, start + 8 * kSeconds);
  EXPECT_EQ(e[2].value, 5);
  ASSERT_EQ(mTMR_Stop(5), 0);
  Clock::Advance(10 * kSeconds);
  EXPECT_EQ(Expiries().size(), 3u);
}

TEST_F(TimerTest, RearmingReplacesAndZeroDisarms) {
  ASSERT_EQ(mTMR_Open(2, Handler), 0);
  ASSERT_EQ(mTMR_Start1SecTimer(2, 5, 0), 0);
  Clock::Advance(3 * kSeconds);
  ASSERT_EQ(mTMR_Start1SecTimer(2, 5, 0), 0);  // now due 5 s from here
  // 6 s after the first start, so the old due time of 5 s has passed, and the new one of 8 s has
  // not.
  Clock::Advance(3 * kSeconds);
  EXPECT_TRUE(Expiries().empty());
  // Zero seconds cancels the expiry due at 8 s but leaves the index open, so the Stop at the end
  // still succeeds.
  ASSERT_EQ(mTMR_Start1SecTimer(2, 0, 0), 0);
  Clock::Advance(10 * kSeconds);
  EXPECT_TRUE(Expiries().empty());
  EXPECT_EQ(mTMR_Stop(2), 0);  // the index was still in use
}

TEST_F(TimerTest, BadIndicesAndDoubleStopFail) {
  merrow_test::Capture out(STDOUT_FILENO);
  // Index 32 is out of range, as is -1 below.
  EXPECT_EQ(mTMR_Start1SecTimer(32, 1, 0), -1);
  EXPECT_EQ(mTMR_Open(-1, Handler), -1);
  ASSERT_EQ(mTMR_Open(3, Handler), 0);
  EXPECT_EQ(mTMR_Stop(3), 0);
  EXPECT_EQ(mTMR_Stop(3), -1);
  EXPECT_EQ(mTMR_Stop(32), -1);
  const std::string text = out.Take();
  EXPECT_NE(text.find("timer_delete(3,-1) in mTMR_Stop() error !\n"), std::string::npos) << text;
  EXPECT_NE(text.find("timer_create() in mTMR_Open() error !\n"), std::string::npos) << text;
}

// A handler may stop its own timer.
TEST_F(TimerTest, HandlerMayStopItsTimer) {
  // Static, because the handler is a plain function pointer and its lambda cannot capture a local.
  static std::atomic<int> calls;
  calls = 0;
  ASSERT_EQ(mTMR_Open(4, [](int, siginfo_t* info, void*) {
              ++calls;
              mTMR_Stop(info->si_value.sival_int);
            }),
            0);
  ASSERT_EQ(mTMR_Start1SecTimer(4, 1, 1), 0);
  Clock::Advance(5 * kSeconds);
  // With a period of one second, five seconds would give five calls; the Stop inside the first one
  // prevents the other four.
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(TimerTest, MinuteTickStartsAtZero) {
  EXPECT_EQ(mTMR_GetOneMinuteTick(), 0);
  mTMR_IncreaseMinuteTick();
  EXPECT_EQ(mTMR_GetOneMinuteTick(), 1);
  // Init also resets the minute count, which is why the fixture's SetUp makes the first check read
  // 0.
  mTMR_Init();
  EXPECT_EQ(mTMR_GetOneMinuteTick(), 0);
}

}  // namespace
