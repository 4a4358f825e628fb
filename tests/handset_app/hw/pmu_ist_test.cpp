/*
 * Runs the PMU interrupt thread against the simulated board: control commands raise interrupts,
 * and the effects are read from the calls the device saw, the deliveries to the function task and
 * the defence lines in the log. SetUp starts the thread and waits for its first 0x508a call, so
 * that a test's first interrupt finds it armed. The failure tests inject poll errors and move the
 * board clock by hand, with short real sleeps that let the thread catch up.
 */
#include <chrono>
#include <thread>

#include "handset_app/hw/hw_defence.h"
#include "handset_app/hw/hw_start.h"
#include "kernel_fixture.h"
#include "platform/board/control.h"
#include "platform/board/device.h"

namespace {

using plat::board::Clock;
using plat::board::Op;

class PmuIstTest : public hw_testing::KernelFixture {
 protected:
  void SetUp() override {
    KernelFixture::SetUp();
    // While this is 0 the thread takes interrupts without forwarding them; as a global it outlives
    // a test, so TearDown clears it too.
    gv_hw_HeciTaskNumber = 0;
    pmu_ = plat::board::FindDevice("/dev/pmu");
    ASSERT_EQ(pmu_StartInterruptThread(), 0);
    WaitCalls(Op::kIoctl, 0x508a, 1);  // armed
  }
  void TearDown() override {
    gv_hw_HeciTaskNumber = 0;
    KernelFixture::TearDown();
  }
  // Waits (real time, bounded) until the PMU saw `n` calls of a kind.
  size_t WaitCalls(Op op, unsigned long request, size_t n) {
    size_t got = 0;
    for (int i = 0; i < 10000; ++i) {
      got = 0;
      // Recounts the whole call list each round; a `request` of 0 matches calls with any request.
      for (const auto& c : pmu_->Calls()) got += c.op == op && (request == 0 || c.request == request);
      if (got >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
  }

  std::shared_ptr<plat::board::Device> pmu_;
};

TEST_F(PmuIstTest, EachInterruptIsPostedOnceToTheHeciTaskOnceItIsKnown) {
  EXPECT_GE(pmu_Handle(), 0);
  // Before the environment's power-on sequence: taken, not forwarded.
  ASSERT_TRUE(plat::board::RunControlCommand("pmu irq 4").ok);
  // One call from the arming in SetUp and one after irq 4. Waiting for it also ensures that irq 4
  // is done with before the task number is set, or it could be forwarded as a third delivery.
  EXPECT_EQ(WaitCalls(Op::kIoctl, 0x508a, 2), 2u);

  gv_hw_HeciTaskNumber = kFunctionTask;
  ASSERT_TRUE(plat::board::RunControlCommand("pmu irq 5").ok);
  EXPECT_EQ(WaitCalls(Op::kIoctl, 0x508a, 3), 3u);
  ASSERT_TRUE(plat::board::RunControlCommand("pmu irq 2").ok);
  auto d = WaitDeliveries(2);
  ASSERT_EQ(d.size(), 2u);
  for (const auto& e : d) {
    EXPECT_EQ(e.pid, kFunctionPid);
    EXPECT_EQ(e.kind, kRtkReceivedEvent);
    EXPECT_EQ(e.word >> 16, 0x0001u);  // event bit 0
  }
  bool recorded = false;
  for (const auto& r : plat::os::SchedRequests()) {
    if (r.what == "thread" && r.policy == SCHED_FIFO && r.priority == 93) recorded = true;
  }
  EXPECT_TRUE(recorded);
}

TEST_F(PmuIstTest, FailedPollsBackOffOnTheBoardClock) {
  REQUIRE_FRESH_DEFENCE_COUNT();
  // Two polls fail and later ones work again, which gives exactly the two log lines expected
  // below.
  pmu_->InjectFault(Op::kPoll, 0, EIO, 2);
  plat::board::RunControlCommand("pmu irq 5");  // wakes the waiting poll
  // First failure, then 10 ms of board time, the second, then 20 ms.
  for (int step = 0; step < 200 && LogLines("RTK").size() < 2; ++step) {
    // Small steps with a real pause after each, because the thread must reach its back-off before
    // the board time it waits for can pass.
    Clock::Advance(1000 * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(LogLines("RTK"), (std::vector<std::string>{hw_testing::BlockingLine(0, kHwDefPmuPoll),
                                                        hw_testing::BlockingLine(1, kHwDefPmuPoll)}));
  gv_hw_HeciTaskNumber = kFunctionTask;
  for (int step = 0; step < 200 && WaitDeliveries(0).empty(); ++step) {
    // Raised again each round, since the thread may still be sitting out its second back-off.
    plat::board::RunControlCommand("pmu irq 5");
    Clock::Advance(1000 * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(WaitDeliveries(1).empty());
}

TEST_F(PmuIstTest, AHandleThatIsGoneEndsTheThread) {
  REQUIRE_FRESH_DEFENCE_COUNT();
  // Far more failures than needed: a thread that kept polling would log further lines, so a single
  // line shows that it ended.
  pmu_->InjectFault(Op::kPoll, 0, EBADF, 100);
  plat::board::RunControlCommand("pmu irq 5");
  for (int i = 0; i < 1000 && LogLines("RTK").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Well past the 10 and 20 ms back-offs, so a retry would come due and show in the log.
  Clock::Advance(10 * plat::board::kSeconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(LogLines("RTK"), std::vector<std::string>{hw_testing::BlockingLine(0, kHwDefPmuPoll)});
}

}  // namespace
