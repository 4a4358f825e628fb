/*
 * Tests the kernel's timer calls against the board's timer device by moving the board clock in
 * whole ticks. The fixture starts the kernel and puts the clock on a tick boundary; a test starts
 * timers, advances with Ticks and then waits for the deliveries, whose word holds the timer id.
 * The waits are needed because deliveries are collected apart from the clock's advance.
 */
#include <vector>

#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/hw/kernel_fixture.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"

namespace {

using plat::board::Clock;
using plat::devices::kRelTickNanos;

class TimerTest : public hw_testing::KernelFixture {
 protected:
  // On a boundary already, the remainder is 0 and the clock moves one full tick, which is a
  // boundary again.
  void SetUp() override {
    KernelFixture::SetUp();
    // On a tick boundary, so that tick counts are exact.
    Clock::Advance(kRelTickNanos - Clock::Now() % kRelTickNanos);
  }
  static void Ticks(uint32_t n) { Clock::Advance(static_cast<int64_t>(n) * kRelTickNanos); }
};

TEST_F(TimerTest, ExpiriesArriveInOrderAtTheOwnersInstance) {
  struct Case {
    uint8_t instance;
    RtkMessageId message;
    uint32_t ticks;
  };
  // Started in the order 5, 2, 3, 4 ticks, so the expected order of arrival is cases 1, 2, 3, 0
  // and differs from the order of starting.
  const Case cases[] = {{3, 0x0086, 5}, {1, 0x0096, 2}, {0, 0x00A6, 3}, {2, 0x00B6, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(RtkStartTimer(RtkMakeTimerId(c.instance, kMachinePid, c.message), kMachineTask, c.ticks, 1), RtkOk);
  }
  Ticks(5);
  auto d = WaitDeliveries(4);
  ASSERT_EQ(d.size(), 4u);
  const Case* order[] = {&cases[1], &cases[2], &cases[3], &cases[0]};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(d[i].kind, kRtkReceivedTimer);
    EXPECT_EQ(d[i].instance, order[i]->instance);
    EXPECT_EQ(static_cast<RtkTimerId>(d[i].word), RtkMakeTimerId(order[i]->instance, kMachinePid, order[i]->message));
  }
  EXPECT_EQ(plat::devices::RunningTimers(), 0);
  EXPECT_EQ(RtkErrorCount(), 0u);
}

// The stop closes the timer device the start opened, so that a start on a
// new board opens that board's device.
TEST_F(TimerTest, AStopClosesTheTimerDeviceAndTheNextStartOpensItAgain) {
  const auto rel = plat::board::FindDevice("/dev/rel");
  ASSERT_NE(rel, nullptr);
  const auto count = [&](plat::board::Op op) {
    size_t n = 0;
    for (const auto& c : rel->Calls()) n += c.op == op;
    return n;
  };
  EXPECT_EQ(count(plat::board::Op::kOpen), 1u);
  RtkStop();
  EXPECT_EQ(count(plat::board::Op::kRelease), 1u);
  RtkInitWithTables(Tables());
  // The count covers both starts, as the board and its call list stay the same: one open from
  // SetUp and one from here.
  EXPECT_EQ(count(plat::board::Op::kOpen), 2u);
  const RtkTimerId id = RtkMakeTimerId(0, kMachinePid, 0x0086);
  EXPECT_EQ(RtkStartTimer(id, kMachineTask, 2, 1), RtkOk);
  Ticks(2);
  const auto d = WaitDeliveries(1);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(static_cast<RtkTimerId>(d[0].word), id);
}

TEST_F(TimerTest, AFlagOfZeroAddsOneTick) {
  const RtkTimerId id = RtkMakeTimerId(0, PID_CYC, RtkMakeMessageId(PID_CYC, 1, kRtkTimer));  // 0x2040E
  RtkStartTimer(id, kMachineTask, 128, 0);
  EXPECT_EQ(RtkTimerExtractValue(id), 129u);
  // The id must be stopped first: starting a running id changes nothing, and the value would stay
  // at 129.
  RtkStopTimer(id);
  RtkStartTimer(id, kMachineTask, 128, 1);
  EXPECT_EQ(RtkTimerExtractValue(id), 128u);
  RtkStopTimer(id);
}

TEST_F(TimerTest, StartingARunningIdLeavesItRunningUnchanged) {
  const RtkTimerId id = RtkMakeTimerId(1, kMachinePid, 0x0106);
  RtkStartTimer(id, kMachineTask, 10, 1);
  Ticks(4);
  // The second start reports RtkOk but its 100 ticks are dropped: 10 - 4 = 6 are left, and six
  // more ticks bring the expiry.
  EXPECT_EQ(RtkStartTimer(id, kMachineTask, 100, 1), RtkOk);
  EXPECT_EQ(RtkTimerExtractValue(id), 6u);
  Ticks(6);
  auto d = WaitDeliveries(1);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(static_cast<RtkTimerId>(d[0].word), id);
  EXPECT_EQ(RtkErrorCount(), 0u);  // a refused start is no error
}

TEST_F(TimerTest, AStoppedTimerNeverExpires) {
  const RtkTimerId stopped = RtkMakeTimerId(2, kMachinePid, 0x0116);
  const RtkTimerId marker = RtkMakeTimerId(0, kMachinePid, 0x0126);
  RtkStartTimer(stopped, kMachineTask, 3, 1);
  EXPECT_EQ(RtkTimerExtractValue(stopped), 3u);
  EXPECT_EQ(RtkStopTimer(stopped), RtkOk);
  EXPECT_EQ(RtkTimerExtractValue(stopped), 0u);
  EXPECT_EQ(RtkStopTimer(stopped), kRtkTimerRefused);
  // A later timer comes through alone.
  RtkStartTimer(marker, kMachineTask, 5, 1);
  // Five ticks also pass the third, when the stopped timer would have arrived ahead of the marker.
  Ticks(5);
  auto d = WaitDeliveries(1);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(static_cast<RtkTimerId>(d[0].word), marker);
}

TEST_F(TimerTest, TickCounterFollowsTheBoardClock) {
  uint32_t before = RtkGetTicks();
  // 7680 ticks in 60 s make 128 a second. The unsigned difference stays right even if the counter
  // wraps in between.
  Ticks(7680);  // 60 s
  EXPECT_EQ(RtkGetTicks() - before, RtkSecondsToTicks(60));
  EXPECT_EQ(RtkMsToTicks(1000), 128u);
  EXPECT_EQ(RtkMsToTicks(10), 2u);  // 1.28 rounded up
}

TEST_F(TimerTest, ABadTaskIsAKernelError) {
  // kRtkTaskCount is one past the last task number. The call still returns RtkOk; the refusal
  // shows in the error word and in the timer that is not running.
  EXPECT_EQ(RtkStartTimer(RtkMakeTimerId(0, kMachinePid, 0x0136), kRtkTaskCount, 5, 1), RtkOk);
  EXPECT_EQ(RtkLastErrorWord(), 0xa007e5u);
  EXPECT_EQ(plat::devices::RunningTimers(), 0);
}

}  // namespace
