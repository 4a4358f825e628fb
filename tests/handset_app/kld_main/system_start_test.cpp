// The hardware level of the start sequence over the board's devices.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "handset_app/hw/hw_start.h"
#include "handset_app/kld_main/system_start.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"

namespace {

using plat::board::FindDevice;
using plat::board::Op;

class HwStartTest : public hw_testing::HwFixture {
 protected:
  void TearDown() override {
    pmu_StopInterruptThread();
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  static size_t Count(const std::string& node, Op op, unsigned long request = 0) {
    size_t n = 0;
    for (const auto& c : FindDevice(node)->Calls()) n += c.op == op && (request == 0 || c.request == request);
    return n;
  }
  // Waits (real time, bounded) for a condition that other threads make true.
  static bool Eventually(const std::function<bool()>& f) {
    for (int i = 0; i < 10000 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return f();
  }
};

TEST_F(HwStartTest, HardwareLevelOpensTheDevicesAndRunsTheKernel) {
  ASSERT_TRUE(plat::devices::SetAdcValue(5, 150));
  testing::internal::CaptureStdout();
  RunAdvancing([] { KldRunLevel(KldLevel::kHardware); });
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(gv_hw_StartRequestId.load(), HARI_ENV_INIT_ON_REQ);
  EXPECT_EQ(gv_hw_NormalStart.load(), 1);
  EXPECT_EQ(gv_hw_BacklightOn.load(), 1);
  EXPECT_EQ(gv_hw_BoardRevision.load(), 4);
  EXPECT_NE(out.find("HW PCS04\n"), std::string::npos);
  EXPECT_GE(wdt_Handle(), 0);
  EXPECT_EQ(Count("/dev/rel", Op::kOpen), 1u);
  EXPECT_EQ(Count("/dev/auxadc5", Op::kRead), 5u);
  EXPECT_EQ(Count("/dev/auxadc5", Op::kRelease), 1u);
  EXPECT_TRUE(Eventually([] { return pmu_Handle() >= 0 && Count("/dev/pmu", Op::kIoctl, 0x508a) >= 1; }));
  // Task 0 ran once everything else waited: watchdog kicked, sleep forbidden.
  EXPECT_TRUE(Eventually([] { return Count("/dev/watchdog", Op::kIoctl, 0x5782) == 1; }));
  EXPECT_TRUE(Eventually([] { return !plat::devices::ComctlRequests().empty(); }));
  auto req = plat::devices::ComctlRequests();
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].request, plat::devices::kComctlSleep);
  EXPECT_EQ(req[0].arg, 0u);
}

}  // namespace
