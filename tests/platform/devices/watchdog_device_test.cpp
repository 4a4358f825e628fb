/*
 * Exercises the watchdog device through ioctls, control commands and the starting and stopping of
 * the whole board. The fixture switches the board clock to virtual time, registers a new device
 * and replaces the board reset with a hook that stores the reason given. Tests then advance the
 * clock and drain the stored reasons, so every check covers the resets since the previous one. The
 * board tests do without the fixture: they start and stop the board themselves, and the last one
 * talks to its control socket as a client.
 */
#include "platform/devices/board_devices.h"
#include "platform/devices/watchdog_device.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "tests/platform/board/board_test_util.h"
#include "platform/board/board.h"
#include "platform/board/control.h"
#include "platform/board/dev_io.h"
#include "platform/fs/root_fs.h"
#include "platform/fs/root_sockets.h"

namespace plat::devices {
namespace {

using namespace plat::board;

using testing::TempRoot;
using Resets = std::vector<std::string>;

class WatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    SetBoardResetHook([this](const char* why) {
      std::lock_guard<std::mutex> lk(mu_);
      resets_.push_back(why);
    });
    // A new device for each test, so the enabled state, period and reset count do not carry over.
    wd_ = std::make_shared<WatchdogDevice>();
    ASSERT_TRUE(RegisterDevice(wd_));
    RegisterWatchdogCommands();
    fd_ = plat_open("/dev/watchdog", O_WRONLY);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    plat_close(fd_);
    UnregisterDevice(WatchdogDevice::kNode);
    wd_.reset();
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    SetBoardResetHook(nullptr);
  }

  Resets TakeResets() {
    std::lock_guard<std::mutex> lk(mu_);
    // Move-constructing the result leaves resets_ empty, which is what makes the next call start
    // afresh.
    return std::move(resets_);
  }
  int Ioctl(unsigned long req) { return plat_ioctl(fd_, req, 0); }

  TempRoot root_;
  std::shared_ptr<WatchdogDevice> wd_;
  int fd_ = -1;
  std::mutex mu_;
  Resets resets_;
};

TEST_F(WatchdogTest, ExpiresOnceAfterItsPeriod) {
  ASSERT_EQ(Ioctl(WatchdogDevice::kEnable), 0);
  // Stops one millisecond short of the period; the next advance lands exactly on the deadline,
  // where the reset is due.
  Clock::Advance(WatchdogDevice::kDefaultPeriod - kMillis);
  EXPECT_EQ(TakeResets(), Resets{});
  Clock::Advance(kMillis);
  EXPECT_EQ(TakeResets(), Resets{"expired"});
  // Expiry also disables the watchdog, so ten more periods bring no further reset until it is
  // enabled again.
  Clock::Advance(10 * WatchdogDevice::kDefaultPeriod);
  EXPECT_EQ(TakeResets(), Resets{});
  auto s = wd_->GetStatus();
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.resets, 1u);
}

TEST_F(WatchdogTest, StartsDisabled) {
  Clock::Advance(10 * WatchdogDevice::kDefaultPeriod);
  EXPECT_EQ(TakeResets(), Resets{});
  EXPECT_EQ(Ioctl(WatchdogDevice::kKick), 0);  // harmless while disabled
  Clock::Advance(10 * WatchdogDevice::kDefaultPeriod);
  EXPECT_EQ(TakeResets(), Resets{});
  EXPECT_FALSE(wd_->GetStatus().enabled);
}

TEST_F(WatchdogTest, KicksPostponeExpiry) {
  ASSERT_EQ(Ioctl(WatchdogDevice::kEnable), 0);
  // Kicks at 50, 100, 150, 200 and 250 s keep a 60 s period from running out. The last one moves
  // expiry to 310 s, which the 59 s and 1 s steps below bracket.
  for (int i = 0; i < 5; ++i) {
    Clock::Advance(50 * kSeconds);
    ASSERT_EQ(Ioctl(WatchdogDevice::kKick), 0);
  }
  EXPECT_EQ(TakeResets(), Resets{});
  EXPECT_EQ(Ioctl(WatchdogDevice::kEnable), 0);  // already running: no change
  Clock::Advance(59 * kSeconds);
  EXPECT_EQ(TakeResets(), Resets{});
  Clock::Advance(1 * kSeconds);
  EXPECT_EQ(TakeResets(), Resets{"expired"});
}

TEST_F(WatchdogTest, DisableStopsIt) {
  ASSERT_EQ(Ioctl(WatchdogDevice::kEnable), 0);
  Clock::Advance(30 * kSeconds);
  ASSERT_EQ(Ioctl(WatchdogDevice::kDisable), 0);
  Clock::Advance(10 * WatchdogDevice::kDefaultPeriod);
  EXPECT_EQ(TakeResets(), Resets{});
  // Stopped after 30 s, the count does not resume with the 30 s that were left; enabling gives the
  // whole period again.
  ASSERT_EQ(Ioctl(WatchdogDevice::kEnable), 0);  // a fresh period
  Clock::Advance(WatchdogDevice::kDefaultPeriod - kMillis);
  EXPECT_EQ(TakeResets(), Resets{});
  Clock::Advance(kMillis);
  EXPECT_EQ(TakeResets(), Resets{"expired"});
}

TEST_F(WatchdogTest, ForcedResetIsImmediate) {
  ASSERT_EQ(Ioctl(WatchdogDevice::kEnable), 0);
  ASSERT_EQ(Ioctl(WatchdogDevice::kForceReset), 0);
  EXPECT_EQ(TakeResets(), Resets{"forced"});
  // A forced reset disarms the running watchdog too, so no "expired" follows it.
  Clock::Advance(10 * WatchdogDevice::kDefaultPeriod);
  EXPECT_EQ(TakeResets(), Resets{});
}

TEST_F(WatchdogTest, OtherRequestsAreNotWatchdogIoctls) {
  for (unsigned long req : {0x0ul, 0x577ful, 0x5784ul, 0x40045705ul}) {
    EXPECT_EQ(Ioctl(req), -1) << std::hex << req;
    EXPECT_EQ(errno, ENOTTY) << std::hex << req;
  }
}

TEST_F(WatchdogTest, ControlCommandsDriveTheDevice) {
  EXPECT_TRUE(RunControlCommand("watchdog period 1000").ok);
  EXPECT_TRUE(RunControlCommand("watchdog enable").ok);
  // A quarter of the 1000 ms period passes, hence "left 750 ms" in the status.
  Clock::Advance(250 * kMillis);
  ControlReply r = RunControlCommand("watchdog status");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"state enabled", "period 1000 ms", "left 750 ms", "resets 0"}));
  EXPECT_TRUE(RunControlCommand("watchdog kick").ok);
  // The kick at 250 ms moved the deadline to 1250 ms. Without it the reset would come after 750 of
  // these 999 ms.
  Clock::Advance(999 * kMillis);
  EXPECT_EQ(TakeResets(), Resets{});
  Clock::Advance(kMillis);
  EXPECT_EQ(TakeResets(), Resets{"expired"});

  EXPECT_TRUE(RunControlCommand("watchdog enable").ok);
  EXPECT_TRUE(RunControlCommand("watchdog disable").ok);
  Clock::Advance(5 * kSeconds);
  EXPECT_EQ(TakeResets(), Resets{});
  // Works although the watchdog was just disabled: a forced reset does not need a running count.
  EXPECT_TRUE(RunControlCommand("watchdog reset").ok);
  EXPECT_EQ(TakeResets(), Resets{"forced"});
  r = RunControlCommand("watchdog status");
  EXPECT_EQ(r.lines.at(0), "state disabled");
  // One expiry plus one forced reset; the run that was disabled in time adds nothing.
  EXPECT_EQ(r.lines.at(3), "resets 2");

  // In order: no verb, a zero period, a period that is not a number, an unknown verb and a surplus
  // argument.
  for (const char* bad : {"watchdog", "watchdog period 0", "watchdog period x", "watchdog bark", "watchdog kick now"})
    EXPECT_FALSE(RunControlCommand(bad).ok) << bad;
}

TEST_F(WatchdogTest, PeriodChangeRestartsTheCount) {
  ASSERT_EQ(Ioctl(WatchdogDevice::kEnable), 0);
  Clock::Advance(50 * kSeconds);
  // The new 20 s run from the moment of the change, so expiry falls at 70 s. Had the 50 s already
  // elapsed counted, the shorter period would be over at once.
  wd_->SetPeriod(20 * kSeconds);
  Clock::Advance(19 * kSeconds);
  EXPECT_EQ(TakeResets(), Resets{});
  Clock::Advance(1 * kSeconds);
  EXPECT_EQ(TakeResets(), Resets{"expired"});
}

TEST(BoardTest, StartAndStopAreIdempotent) {
  TempRoot root;
  // Removes a watchdog node that may still be registered, so the lookup below finds the one the
  // board registers.
  UnregisterDevice(WatchdogDevice::kNode);
  std::string err;
  ASSERT_TRUE(StartBoard(&err)) << err;
  ASSERT_TRUE(StartBoard(&err)) << err;
  ASSERT_TRUE(RegisterBoardDevices(&err)) << err;
  ASSERT_TRUE(RegisterBoardDevices(&err)) << err;
  // The cast checks that the node is served by a WatchdogDevice, not merely that something is
  // registered there.
  EXPECT_NE(std::dynamic_pointer_cast<WatchdogDevice>(FindDevice("/dev/watchdog")), nullptr);
  struct stat st {};
  EXPECT_EQ(stat(ControlSocketPath().c_str(), &st), 0);
  EXPECT_TRUE(RunControlCommand("watchdog status").ok);
  UnregisterBoardDevices();
  UnregisterBoardDevices();
  EXPECT_EQ(FindDevice("/dev/watchdog"), nullptr);
  StopBoard();
  StopBoard();
  EXPECT_NE(stat(ControlSocketPath().c_str(), &st), 0);
}

TEST(BoardTest, StartFailsClearlyWhenTheSocketCannotBeServed) {
  TempRoot root;
  // A directory occupies the socket's path, so the start has to fail and say why.
  ASSERT_EQ(mkdir((root.path() + "/run/board.sock").c_str(), 0700), 0);
  std::string err;
  EXPECT_FALSE(StartBoard(&err));
  EXPECT_NE(err.find("not a socket"), std::string::npos) << err;
  EXPECT_EQ(FindDevice("/dev/watchdog"), nullptr);
}

}  // namespace
// A forced reset asked for on the control socket answers before it resets:
// the reset may end the program, and the client still gets its OK.
TEST(BoardTest, ForcedResetOnTheControlSocketAnswersFirst) {
  TempRoot root;
  std::string err;
  ASSERT_TRUE(StartBoard(&err)) << err;
  ASSERT_TRUE(RegisterBoardDevices(&err)) << err;
  std::mutex mu;
  std::condition_variable cv;
  bool answered = false;
  // -1 until the reset hook has run, then 1 if the client already held its answer, or 0 if the
  // wait timed out.
  std::atomic<int> answered_before_reset{-1};
  // The reset waits (bounded) for the client to hold its answer.
  SetBoardResetHook([&](const char*) {
    std::unique_lock<std::mutex> lk(mu);
    // Were the reset to come before the reply, the client would still be reading, answered would
    // stay false and the wait would end with 0 after 5 s.
    answered_before_reset = cv.wait_for(lk, std::chrono::seconds(5), [&] { return answered; }) ? 1 : 0;
  });
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(plat::fs::ConnectSocket(fd, plat::fs::kBoardSocket), 0);
  const std::string request = "watchdog reset\n";
  ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string reply;
  char buf[64];
  // A stream may deliver the reply in pieces, so reading goes on to the newline; end of file or an
  // error ends it early.
  while (reply.find('\n') == std::string::npos) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  {
    std::lock_guard<std::mutex> lk(mu);
    answered = true;
  }
  cv.notify_all();
  close(fd);
  EXPECT_EQ(reply, "OK\n");
  // The hook may finish after the client has its reply, so its result is polled for about 5 s or
  // more before it is checked.
  for (int i = 0; i < 5000 && answered_before_reset.load() < 0; ++i) usleep(1000);
  EXPECT_EQ(answered_before_reset.load(), 1);
  UnregisterBoardDevices();
  StopBoard();
  // The hook refers to locals of this test, so it must not outlive them.
  SetBoardResetHook(nullptr);
}

}  // namespace plat::devices
