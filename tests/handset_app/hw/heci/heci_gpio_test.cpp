#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/heci/heci_defence.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "platform/os/os.h"
#include "tests/handset_app/hw/heci/heci_fixture.h"

namespace {

using handset_testing::DefenceRecorder;
using plat::board::Clock;
using plat::board::Op;

class GpioTest : public heci_testing::HeciFixture {
 protected:
  void SetUp() override {
    HeciFixture::SetUp();
    if (HasFatalFailure()) return;
    gpio_ = plat::board::FindDevice("/dev/gpioint");
    ASSERT_TRUE(gpio_);
  }
  size_t Ioctls() {
    size_t n = 0;
    for (const auto& c : gpio_->Calls()) n += c.op == Op::kIoctl;
    return n;
  }
  std::shared_ptr<plat::board::Device> gpio_;
};

TEST_F(GpioTest, LinesAreReadDrivenAndTheirInterruptsSwitched) {
  EXPECT_EQ(gpio_Handle() >= 0, true);
  // GPIOInt_IST enabled line 30 and runs at its priority.
  EXPECT_EQ(plat::devices::GpioInterruptsEnabled(), 1u << 30);
  bool recorded = false;
  for (const auto& r : plat::os::SchedRequests()) recorded |= r.what == "thread" && r.priority == 91;
  EXPECT_TRUE(recorded);

  gpio_DriveLineB(29);
  EXPECT_EQ(gpio_ReadLine(29), 1);
  EXPECT_TRUE(plat::devices::GpioLevel(29));
  gpio_DriveLineA(29);
  EXPECT_EQ(gpio_ReadLine(29), 0);
  EXPECT_EQ(gpio_IsLine30High(), 1);  // no headset on a fresh board
  ASSERT_TRUE(plat::devices::GpioSetLevel(30, false));
  EXPECT_EQ(gpio_IsLine30High(), 0);
  gpio_EnableInterrupt(31);
  gpio_DisableInterrupt(30);
  EXPECT_EQ(plat::devices::GpioInterruptsEnabled(), 1u << 31);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// Lines are 0 to 31: line 32 is refused before the driver.
TEST_F(GpioTest, LineThirtyTwoIsOutOfRange) {
  struct Case {
    void (*call)();
    uint32_t code;
  };
  const Case cases[] = {
      {[] { EXPECT_EQ(gpio_ReadLine(32), 0); }, kGpioDefReadLine},
      {[] { gpio_DriveLineA(32); }, kGpioDefControlLine[0]},
      {[] { gpio_DriveLineB(32); }, kGpioDefControlLine[1]},
      {[] { gpio_EnableInterrupt(32); }, kGpioDefControlLine[2]},
      {[] { gpio_DisableInterrupt(32); }, kGpioDefControlLine[3]},
  };
  size_t before = Ioctls();
  for (const Case& c : cases) {
    DefenceRecorder::Clear();
    c.call();
    EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{c.code});
  }
  EXPECT_EQ(Ioctls(), before);
  // The driver's own refusal is the other code.
  gpio_->InjectFault(Op::kIoctl, plat::devices::kGpioDriveHigh, EIO, 1);
  DefenceRecorder::Clear();
  gpio_DriveLineB(31);
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kGpioDefControlFailed[1]});
}

TEST_F(GpioTest, APendingLineReachesItsHandlerOnceThroughHeci) {
  heci_SetGpioHandler(kGpioLineReco2, Handler);
  gpio_EnableInterrupt(3);
  ASSERT_TRUE(plat::devices::GpioSetLevel(3, true));
  ASSERT_TRUE(plat::devices::GpioSetLevel(30, false));
  EXPECT_EQ(WaitCalls(1), std::vector<uint8_t>{30});
  ASSERT_TRUE(plat::devices::GpioSetLevel(30, true));
  EXPECT_EQ(WaitCalls(2), (std::vector<uint8_t>{30, 30}));
  Sync();
  EXPECT_EQ(plat::devices::GpioPending(), 0u);
  // One event a word: HECI never read an empty one.
  EXPECT_FALSE(DefenceRecorder::Reported(kHeciDefEventNoLines));
  EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(GpioTest, AFailedReadOfThePendingLinesDispatchesNothing) {
  heci_SetGpioHandler(kGpioLineReco2, Handler);
  gpio_StopInterruptThread();  // the test posts the events
  ASSERT_EQ(gpio_StartInterruptThread(), 0);
  gpio_StopInterruptThread();
  // The handle stays closed: a read fails, as a short read does.
  RtkSetEvent(kHeciTask, kHeciEventGpio);
  Sync();
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kGpioDefStatusRead, kHeciDefEventNoLines}));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(GpioTest, FailedPollsBackOffOnTheBoardClock) {
  gpio_->InjectFault(Op::kPoll, 0, EIO, 3);
  plat::devices::GpioRaiseInterrupt(30);  // wakes the waiting poll
  auto polls = [] {
    size_t n = 0;
    for (uint32_t c : Defences()) n += c == kGpioDefPoll;
    return n;
  };
  auto wait_polls = [&](size_t n) {
    for (int i = 0; i < 10000 && polls() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return polls();
  };
  // One report, then 10 ms of board time, the next, then 20 ms.
  EXPECT_EQ(wait_polls(1), 1u);
  Clock::Advance(10 * plat::board::kMillis);
  EXPECT_EQ(wait_polls(2), 2u);
  Clock::Advance(20 * plat::board::kMillis);
  EXPECT_EQ(wait_polls(3), 3u);
  Clock::Advance(40 * plat::board::kMillis);
  heci_SetGpioHandler(kGpioLineReco2, Handler);
  plat::devices::GpioRaiseInterrupt(30);
  EXPECT_FALSE(WaitCalls(1).empty());  // the thread went on
  for (const auto& r : DefenceRecorder::All()) {
    if (r.second == kGpioDefPoll) {
      EXPECT_EQ(r.first, DIN3_BLOCKING);
    }
  }
  EXPECT_EQ(polls(), 3u);
}

}  // namespace
