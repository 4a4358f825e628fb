// A root folder and a freshly loaded emulated driver, the library started
// on it with the board clock virtual (its start-up sleeps 1 s).
#pragma once

#include <arpa/inet.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "handset_app/wlconfigd/wlcd.h"
#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/wlan/wlan.h"
#include "tests/support/temp_root.h"

namespace wlconfigd_test {

class WlconfigdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok()) << folder_.error();
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(folder_.path() + "/root", &err)) << err;
    ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
    plat::wlan::ClearAccessPoints();
    plat::wlan::UnloadDriver();
    plat::os::ClearWirelessIpAddress();
    plat::board::Clock::SetVirtual(true);
    std::atomic<int> result{-2};
    std::thread t([&] { result = wlcd_find_interface(); });
    while (plat::board::Clock::Waiters() == 0) std::this_thread::yield();
    plat::board::Clock::Advance(plat::board::kSeconds);
    t.join();
    ASSERT_EQ(result.load(), 0);
  }
  void TearDown() override {
    wlcd_SetHooks({});
    plat::board::Clock::SetVirtual(false);
    plat::wlan::ClearAccessPoints();
    plat::wlan::UnloadDriver();
  }
  handset_testing::TempDir folder_{"test_wlconfigd"};
};

}  // namespace wlconfigd_test
