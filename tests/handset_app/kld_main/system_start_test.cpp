// The hardware level of the start sequence over the board's devices, and
// the idle handset it leaves under the board's watchdog.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/kld_main/system_start.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/control.h"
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

// ---- The idle handset under the watchdog -----------------------------------------

// The MMI task can be made to stick in its routing stage until released.
struct Latch {
  std::mutex mu;
  std::condition_variable cv;
  bool stick = false;
  bool stuck = false;
  bool released = false;
};
Latch g_latch;
uint8_t (*g_route)() = nullptr;

uint8_t RouteOrStick() {
  {
    std::unique_lock<std::mutex> lk(g_latch.mu);
    if (g_latch.stick) {
      g_latch.stuck = true;
      g_latch.cv.notify_all();
      g_latch.cv.wait(lk, [] { return g_latch.released; });
    }
  }
  return g_route();
}

class IdleHandsetTest : public HwStartTest {
 protected:
  static constexpr plat::board::Nanos kPeriod = 3000 * plat::board::kMillis;

  void SetUp() override {
    HwStartTest::SetUp();
    if (HasFatalFailure()) return;
    {
      std::lock_guard<std::mutex> lk(g_latch.mu);
      g_latch.stick = g_latch.stuck = g_latch.released = false;
    }
    g_route = gs_lk_Services.lk1_1rout_fsm;
    gs_lk_Services.lk1_1rout_fsm = RouteOrStick;
    RunAdvancing([] { KldRunLevel(KldLevel::kHardware); });
    // The MMI has started its watchdog cycle.
    ASSERT_TRUE(Eventually([] { return RtkTimerExtractValue(MMI_WATCHDOG_TIMER) != 0; }));
    ASSERT_TRUE(plat::board::RunControlCommand("watchdog period 3000").ok);
    ASSERT_TRUE(plat::board::RunControlCommand("watchdog enable").ok);
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lk(g_latch.mu);
      g_latch.released = true;
      g_latch.cv.notify_all();
    }
    HwStartTest::TearDown();
    if (g_route != nullptr) gs_lk_Services.lk1_1rout_fsm = g_route;
  }

  // Steps the board clock tick by tick for `d`; after each tick whose
  // expiry the MMI's watchdog timer shows, waits until the MMI has served
  // it and started the timer again.
  static void RunIdle(plat::board::Nanos d) {
    for (plat::board::Nanos t = 0; t < d; t += plat::devices::kRelTickNanos) {
      plat::board::Clock::Advance(plat::devices::kRelTickNanos);
      ASSERT_TRUE(Eventually([] { return RtkTimerExtractValue(MMI_WATCHDOG_TIMER) != 0; }));
    }
  }
  static std::string WatchdogState() { return plat::board::RunControlCommand("watchdog status").lines.at(0); }
};

TEST_F(IdleHandsetTest, KicksKeepTheWatchdogFromResettingTheBoard) {
  const size_t kicks = WatchdogKicks();
  RunIdle(5 * kPeriod);
  EXPECT_EQ(Resets(), std::vector<std::string>{});
  EXPECT_GE(WatchdogKicks() - kicks, 7u);  // one every 2 s
  // The Wi-Fi association's link wait: the kicks leave a stopped watchdog
  // stopped; enabled again and kicked, it runs on.
  wdt_Disable();
  RunIdle(2 * kPeriod);
  EXPECT_EQ(WatchdogState(), "state disabled");
  wdt_Enable();
  din2_29StartWDTTimer();
  RunIdle(2 * kPeriod);
  EXPECT_EQ(WatchdogState(), "state enabled");
  EXPECT_EQ(Resets(), std::vector<std::string>{});
}

TEST_F(IdleHandsetTest, AStuckMmiTaskLetsTheWatchdogResetTheBoard) {
  RunIdle(kPeriod);
  {
    std::lock_guard<std::mutex> lk(g_latch.mu);
    g_latch.stick = true;
  }
  // The next expiry of the MMI's watchdog timer finds the task stuck.
  for (uint32_t i = 0; i < 2 * kLkWatchdogTicks; ++i) {
    plat::board::Clock::Advance(plat::devices::kRelTickNanos);
    if (RtkTimerExtractValue(MMI_WATCHDOG_TIMER) == 0) break;
  }
  {
    std::unique_lock<std::mutex> lk(g_latch.mu);
    ASSERT_TRUE(g_latch.cv.wait_for(lk, std::chrono::seconds(10), [] { return g_latch.stuck; }));
  }
  EXPECT_EQ(Resets(), std::vector<std::string>{});
  plat::board::Clock::Advance(kPeriod);
  EXPECT_EQ(Resets(), std::vector<std::string>{"expired"});
}

}  // namespace
