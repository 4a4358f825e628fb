// The charging-mode program on the board's devices and the virtual clock:
// the screen it shows, the level it keeps, the charge it stops and starts
// again, and its hand-over on the on-key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "charge_mode/chg/charge.h"
#include "charge_mode/chg/pictures.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/board/device.h"
#include "platform/devices/accessory_commands.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/lcd_device.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "tests/support/temp_root.h"

namespace {

using chg::PictureId;
using plat::board::Clock;
using plat::devices::LcdDevice;
using plat::os::InitRequest;

constexpr plat::board::Nanos kMs = plat::board::kMillis;

int WriteToNode(const std::string& path, const std::string& data) {
  const int fd = plat_open(path.c_str(), O_WRONLY);
  if (fd < 0) return -errno;
  const ssize_t n = plat_write(fd, data.data(), data.size());
  const int err = n < 0 ? errno : 0;
  plat_close(fd);
  return n < 0 ? -err : 0;
}

class ChargeModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<handset_testing::TempRoot>("chg-test");
    ASSERT_TRUE(root_->ok()) << root_->error();
    std::ofstream(root_->path() + "/etc/normal") << "#!/bin/sh\n";
    std::string err;
    Clock::SetVirtual(true);
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    plat::os::SetDeviceWriteHook(WriteToNode);
    plat::os::SetInitRequestHook([this](InitRequest r) {
      std::lock_guard<std::mutex> lk(mu_);
      requests_.push_back(r);
    });
    plat::devices::PlugCharger(true);
    plat::devices::SetAdcValue(3, 200);
  }

  void TearDown() override {
    if (program_.joinable()) {
      plat::devices::PmuRaiseInterrupt(plat::devices::kPmuOnKeyPressSource);
      // The hand-over comes at the end of a cycle, the battery thread's end
      // after its wait.
      while (!done_) Clock::Advance(100 * kMs);
      program_.join();
      for (int i = 0; i < 210; ++i) Clock::Advance(100 * kMs);
      chg::chg_JoinThreads();
    }
    plat::os::SetInitRequestHook(nullptr);
    plat::os::SetDeviceWriteHook(nullptr);
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    Clock::SetVirtual(false);
    root_.reset();
  }

  void Start() {
    program_ = std::thread([this] {
      ending_ = chg::chg_Main();
      done_ = true;
    });
    // Set up once the PMU has been written.
    ASSERT_TRUE(WaitFor([] { return plat::devices::PmuRegister(0x10) == 0xFC; }));
    ASSERT_TRUE(WaitFor([this] { return Refreshes() >= 2; }));
    // The battery thread's first reading taken, so the next frame shows it.
    ASSERT_TRUE(WaitFor([] { return chg::chg_Reading() != 0; }));
  }

  static bool WaitFor(const std::function<bool()>& pred) {
    for (int i = 0; i < 500; ++i) {
      if (pred()) return true;
      usleep(10000);
    }
    return pred();
  }

  static std::shared_ptr<LcdDevice> Lcd() {
    return std::dynamic_pointer_cast<LcdDevice>(plat::board::FindDevice(LcdDevice::kNode));
  }
  static uint64_t Refreshes() { return Lcd()->GetState().refreshes; }

  // Steps one animation frame: the clock moves on and the next refresh
  // has been made.
  static void StepFrame() {
    const uint64_t before = Refreshes();
    Clock::Advance(chg::kAnimationStepMs * kMs);
    ASSERT_TRUE(WaitFor([&] { return Refreshes() > before; }));
  }
  // A battery cycle: 20 seconds, frame by frame.
  static void StepBatteryCycle() {
    for (int i = 0; i < chg::kBatteryCycleMs / chg::kAnimationStepMs; ++i) StepFrame();
  }

  // Whether the panel shows the picture at its place (an animation frame
  // around the level icon drawn over it).
  static bool Shows(PictureId id) {
    const chg::Picture& p = chg::GetPicture(id);
    const chg::Picture& icon = chg::GetPicture(PictureId::kLevelLow);
    const bool frame = p.width == LcdDevice::kWidth;
    const std::vector<uint16_t> panel = Lcd()->Panel();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const int sx = p.left + x, sy = p.top + y;
        if (frame && sx >= icon.left && sx < icon.left + icon.width && sy >= icon.top &&
            sy < icon.top + icon.height) {
          continue;
        }
        const uint8_t* px = p.pixels + 2 * (y * p.width + x);
        if (panel[(p.top + y) * LcdDevice::kWidth + p.left + x] != (px[0] | px[1] << 8)) return false;
      }
    return true;
  }

  std::vector<InitRequest> Requests() {
    std::lock_guard<std::mutex> lk(mu_);
    return requests_;
  }
  static int CommandsLike(const std::string& line) {
    int n = 0;
    for (const auto& c : plat::os::CommandHistory()) n += c == line;
    return n;
  }

  std::unique_ptr<handset_testing::TempRoot> root_;
  std::thread program_;
  std::atomic<bool> done_{false};
  chg::Ending ending_ = chg::Ending::kExecFailed;
  std::mutex mu_;
  std::vector<InitRequest> requests_;
};

TEST_F(ChargeModeTest, SetsUpThePmuAndShowsTheChargingScreen) {
  Start();
  EXPECT_EQ(plat::devices::PmuRegister(0x24), 0x02);
  EXPECT_EQ(plat::devices::PmuRegister(0x0F), 0xCF);
  EXPECT_FALSE(plat::devices::GpioLevel(plat::devices::kChargeStopLine));  // charging
  EXPECT_FALSE(plat::devices::ComctlSleepAllowed());
  const auto state = Lcd()->GetState();
  EXPECT_TRUE(state.light);
  // The animation's three frames in turn, each with the level and the
  // charging lettering.
  for (PictureId frame : {PictureId::kFrame2, PictureId::kFrame3, PictureId::kFrame1}) {
    StepFrame();
    EXPECT_TRUE(Shows(frame));
    EXPECT_TRUE(Shows(PictureId::kLevelHigh));
    EXPECT_TRUE(Shows(PictureId::kCharging));
  }
}

// The level icon by the battery's count, never lower than shown before.
TEST_F(ChargeModeTest, LevelIconFollowsTheHighestReading) {
  plat::devices::SetAdcValue(3, 191);
  Start();
  StepFrame();
  EXPECT_TRUE(Shows(PictureId::kLevelLow));
  struct Case {
    uint16_t count;
    PictureId icon;
  };
  for (const Case& c : {Case{192, PictureId::kLevelMiddle}, Case{195, PictureId::kLevelMiddle},
                        Case{196, PictureId::kLevelHigh}, Case{191, PictureId::kLevelHigh}}) {
    SCOPED_TRACE(c.count);
    plat::devices::SetAdcValue(3, c.count);
    StepBatteryCycle();
    StepFrame();
    EXPECT_TRUE(Shows(c.icon));
  }
  EXPECT_EQ(chg::chg_HighestReading(), 196u);
}

// Completion latches: the lettering says so, every battery cycle with the
// charger complete stops the charge, and at 207 or less starts it again.
TEST_F(ChargeModeTest, ChargeStopsOnCompletionAndRestartsOnTheThreshold) {
  plat::devices::SetAdcValue(3, 220);
  Start();
  plat::devices::GpioSetLevel(plat::devices::kChargerStateLine, false);
  StepFrame();
  EXPECT_TRUE(Shows(PictureId::kFullyCharged));
  EXPECT_EQ(chg::chg_FullyChargedLatch(), 1u);
  EXPECT_FALSE(plat::devices::GpioLevel(plat::devices::kChargeFullLine));
  const int restarts = CommandsLike("echo 0 > /proc/sys/gpio/29");
  StepBatteryCycle();
  ASSERT_TRUE(WaitFor([] { return plat::devices::GpioLevel(plat::devices::kChargeStopLine); }));
  EXPECT_EQ(CommandsLike("echo 0 > /proc/sys/gpio/29"), restarts);
  // The battery falls: stopped and started again in one cycle.
  plat::devices::SetAdcValue(3, 207);
  StepBatteryCycle();
  ASSERT_TRUE(WaitFor([&] { return CommandsLike("echo 0 > /proc/sys/gpio/29") > restarts; }));
  EXPECT_FALSE(plat::devices::GpioLevel(plat::devices::kChargeStopLine));
  EXPECT_GE(CommandsLike("echo 1 > /proc/sys/gpio/29"), 2);
  // Charging again, the latch holds the lettering.
  plat::devices::GpioSetLevel(plat::devices::kChargerStateLine, true);
  StepFrame();
  EXPECT_TRUE(Shows(PictureId::kFullyCharged));
}

TEST_F(ChargeModeTest, OnKeyHandsOverToTheNormalStart) {
  Start();
  plat::devices::PmuRaiseInterrupt(plat::devices::kPmuOnKeyPressSource);
  ASSERT_TRUE(WaitFor([] { return chg::chg_Stopping(); }));
  // The cycle's last frames, then the hand-over.
  ASSERT_TRUE(WaitFor([this] {
    Clock::Advance(100 * kMs);
    return done_.load();
  }));
  program_.join();
  EXPECT_EQ(ending_, chg::Ending::kHandedOver);
  EXPECT_EQ(Requests(), std::vector<InitRequest>{InitRequest::kNormalStart});
  EXPECT_EQ(plat::devices::PmuRestartControls(), 1);
  for (int i = 0; i < 210; ++i) Clock::Advance(100 * kMs);
  chg::chg_JoinThreads();
}

TEST_F(ChargeModeTest, NoNormalStartScriptEndsWithStatusOne) {
  ASSERT_EQ(unlink((root_->path() + "/etc/normal").c_str()), 0);
  Start();
  plat::devices::PmuRaiseInterrupt(plat::devices::kPmuOnKeyPressSource);
  // The cycle's last frames, then the hand-over.
  ASSERT_TRUE(WaitFor([this] {
    Clock::Advance(100 * kMs);
    return done_.load();
  }));
  program_.join();
  EXPECT_EQ(ending_, chg::Ending::kExecFailed);
  EXPECT_TRUE(Requests().empty());
  for (int i = 0; i < 210; ++i) Clock::Advance(100 * kMs);
  chg::chg_JoinThreads();
}

// A device that does not open reboots; the program goes on with the rest.
TEST_F(ChargeModeTest, DeviceThatFailsToOpenReboots) {
  plat::board::FindDevice("/dev/comctl")->InjectFault(plat::board::Op::kOpen, 0, ENODEV);
  Start();
  EXPECT_EQ(Requests(), std::vector<InitRequest>{InitRequest::kReboot});
  StepFrame();
  EXPECT_TRUE(Shows(PictureId::kCharging));
}

// Every PMU interrupt runs the set-up again, which enables the charge.
TEST_F(ChargeModeTest, PmuInterruptRunsTheSetUpAgain) {
  Start();
  WriteToNode("/proc/sys/gpio/29", "1");
  plat::devices::PmuSetRegister(0x0F, 0);
  plat::devices::PmuRaiseInterrupt(plat::devices::kPowerPlugSource);
  ASSERT_TRUE(WaitFor([] { return plat::devices::PmuRegister(0x0F) == 0xCF; }));
  ASSERT_TRUE(WaitFor([] { return !plat::devices::GpioLevel(plat::devices::kChargeStopLine); }));
}

}  // namespace
