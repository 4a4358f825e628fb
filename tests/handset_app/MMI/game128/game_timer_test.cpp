// The game timers on a small kernel with the board's timer on the virtual
// clock: the kernel ticks each period is started with.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_shell.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/temp_root.h"

namespace {

constexpr uint8_t kMmiTask = 1;

// Messages are dropped here: the tests read the remaining ticks of the timers and wait for no
// delivery.
int Ignore(RtkReceived*) { return 0; }
const RtkProcessRecord kMmiRecord{nullptr, Ignore, nullptr, kRtkFunctionProcess, PID_MMI};
const RtkTaskDescriptor kMmiDesc{&kMmiRecord, kMmiTask, kMmiTask, 1};

class GameTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<handset_testing::TempRoot>("game-timer-test");
    ASSERT_TRUE(root_->ok()) << root_->error();
    std::string err;
    // The clock turns virtual before the board starts, so that no real time runs off a timer
    // between its start and the read of its exact tick count.
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    tasks_[0] = {"GameTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kMmiTask] = {"GameTstMmi", 50, 65536, handset_testing::TaskLoop<&kMmiDesc>, 0xFF, 0xFF};
    index_[PID_MMI] = {&kMmiDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).HwMutexes().Timers());
    // Set only once the kernel is up. googletest calls TearDown even after a failed ASSERT in
    // SetUp, and the flag then keeps it from stopping a kernel that was not started.
    started_ = true;
    game_ResetShell();
  }
  void TearDown() override {
    if (started_) {
      for (int t = 0; t < kGameTimers; ++t) gext_StopTimer(t);
      RtkStop();
      RtkCloseTimerDevice();
    }
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    root_.reset();
  }
  std::unique_ptr<handset_testing::TempRoot> root_;
  RtkTaskDefinition tasks_[kMmiTask + 1] = {};
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
  bool started_ = false;
};

TEST_F(GameTimerTest, PeriodsStartTheKernelTimerWithWholeTicksRoundedUp) {
  struct Row {
    int32_t ms;
    uint32_t ticks;
  };
  // 1000 ms are 128 ticks, so 180 ms give 180 x 128 / 1000 = 23.04, rounded up to 24, and 126 ms
  // give 16.128, rounded up to 17. Zero and negative periods still take one tick.
  const Row rows[] = {{250, 32}, {180, 24}, {1000, 128}, {0, 1}, {-20, 1}, {7, 1}, {126, 17}};
  const RtkTimerId ids[kGameTimers] = {MMI_GAME_TIMER1, MMI_GAME_TIMER2, MMI_GAME_TIMER3};
  for (const Row& r : rows) {
    for (int t = 0; t < kGameTimers; ++t) {
      gext_StartTimer(t, r.ms, 1);
      // The kernel adds one tick to a timer started with flag 0.
      EXPECT_EQ(RtkTimerExtractValue(ids[t]), r.ticks + 1) << r.ms << " ms, timer " << t;
    }
  }
  // Only the middle timer is stopped; the first must keep running, which shows that the index
  // picks a single timer.
  gext_StopTimer(1);
  EXPECT_EQ(RtkTimerExtractValue(MMI_GAME_TIMER2), 0u);
  EXPECT_NE(RtkTimerExtractValue(MMI_GAME_TIMER1), 0u);
}

// A game's vibration of n units: the vibrator on through /dev/comctl and
// the MMI's vibration timer started for n x 800 ms in whole ticks.
TEST_F(GameTimerTest, VibrationRunsTheVibratorForItsUnitsOf800Ms) {
  // Static, so that the host's lambda can write it without a capture.
  static uint8_t flag = 0;
  game_SetHost(GameHost{[]() -> uint8_t { return kGameWaitState; }, nullptr, nullptr,
                        [](uint8_t on) { flag = on; }, nullptr});
  struct Row {
    int32_t count;
    uint32_t ms;
  };
  // Counts below 1 run for one unit. 0x101 also runs for one unit, the value of its low byte, and
  // not for 257 x 800 ms.
  const Row rows[] = {{1, 800}, {3, 2400}, {0, 800}, {-2, 800}, {0x101, 800}};
  for (const Row& r : rows) {
    plat::devices::ClearComctlRequests();
    flag = 0;
    gext_StartVibrate(r.count);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(plat::devices::ComctlVibratorOn()) << r.count;
    const auto requests = plat::devices::ComctlRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().request, plat::devices::kComctlVibratorOn);
    // The expected ticks come from game_PeriodTicks, so this checks the length in milliseconds and
    // leaves the rounding to the period test.
    EXPECT_EQ(RtkTimerExtractValue(MMI_VIB_TIMER), game_PeriodTicks(static_cast<int32_t>(r.ms)) + 1) << r.count;
    gext_StopVibrate();
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(plat::devices::ComctlVibratorOn());
    EXPECT_EQ(RtkTimerExtractValue(MMI_VIB_TIMER), 0u);
  }
  // The host outlives the test, so one that reports state 0 and has no vibration callback replaces
  // it.
  game_SetHost(GameHost{[]() -> uint8_t { return 0; }, nullptr, nullptr, nullptr, nullptr});
}

}  // namespace
