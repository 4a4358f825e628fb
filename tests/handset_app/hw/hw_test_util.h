// Shared pieces of the hardware-layer tests: a private root folder with
// the board and its devices on the virtual clock, the system log, and the
// requests to init and board resets taken by the test.
#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/din/watchdog.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/board/device.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/watchdog_device.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"
#include "platform/os/os.h"

// Blocking defences count for the life of the program: a test that reads
// their numbers needs a program of its own (ctest runs each test alone).
#define REQUIRE_FRESH_DEFENCE_COUNT()                                   \
  if (din3_BlockingCount() != 0) GTEST_SKIP() << "needs a fresh program (run through ctest)"

namespace hw_testing {

// The system-log text of the n-th blocking defence and the printed line of
// a non-blocking one, as the defence report writes them.
inline std::string BlockingLine(int n, uint32_t code) {
  char text[48];
  std::snprintf(text, sizeof text, "BLOCKING (%d) defense: 0x%08X", n, code);
  return text;
}
inline std::string NonBlockingLine(uint32_t code) {
  char text[48];
  std::snprintf(text, sizeof text, "NO_BLOCKING defense: 0x%08X\n", code);
  return text;
}

class HwFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_root_ = std::make_unique<handset_testing::TempRoot>("hw-test");
    ASSERT_TRUE(temp_root_->ok()) << temp_root_->error();
    root_ = temp_root_->path();
    std::string err;
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    plat::os::SetInitRequestHook([this](plat::os::InitRequest r) {
      std::lock_guard<std::mutex> lk(mu_);
      init_requests_.push_back(r);
    });
    plat::board::SetBoardResetHook([this](const char* why) {
      std::lock_guard<std::mutex> lk(mu_);
      resets_.emplace_back(why);
    });
    ASSERT_GE(plat::os::SyslogdStart({"/sbin/syslogd", "-n"}), 0);
  }

  void TearDown() override {
    pmu_StopInterruptThread();
    wdt_Close();
    dpw_ClosePowerControl();
    plat::os::SyslogdStop();
    plat::board::SetBoardResetHook(nullptr);
    plat::os::SetInitRequestHook(nullptr);
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    temp_root_.reset();
  }

  // Lines of the system log logged under `ident`, without stamp and host.
  std::vector<std::string> LogLines(const std::string& ident) {
    std::vector<std::string> out;
    std::ifstream in(plat::os::SyslogPath());
    std::string line, tag = " " + ident + ": ";
    while (std::getline(in, line)) {
      auto at = line.find(tag);
      if (at != std::string::npos) out.push_back(line.substr(at + tag.size()));
    }
    return out;
  }

  std::vector<plat::os::InitRequest> InitRequests() {
    std::lock_guard<std::mutex> lk(mu_);
    return init_requests_;
  }
  std::vector<std::string> Resets() {
    std::lock_guard<std::mutex> lk(mu_);
    return resets_;
  }

  // The kicks /dev/watchdog received.
  static size_t WatchdogKicks() {
    size_t n = 0;
    for (const auto& c : plat::board::FindDevice(plat::devices::WatchdogDevice::kNode)->Calls())
      n += c.op == plat::board::Op::kIoctl && c.request == plat::devices::WatchdogDevice::kKick;
    return n;
  }

  // Runs fn, which waits on the board clock, while stepping the clock.
  static void RunAdvancing(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      fn();
      done = true;
    });
    while (!done) plat::board::Clock::Advance(100 * 1000);
    t.join();
  }

  std::unique_ptr<handset_testing::TempRoot> temp_root_;
  std::string root_;
  std::mutex mu_;
  std::vector<plat::os::InitRequest> init_requests_;
  std::vector<std::string> resets_;
};

}  // namespace hw_testing
