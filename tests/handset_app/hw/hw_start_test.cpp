#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "handset_app/hw/hw_start.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "hw_test_util.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"

namespace {

using KernelMutexTest = hw_testing::HwFixture;

TEST_F(KernelMutexTest, SemaphoresStartTakenAndTheFileServerStarts) {
  std::filesystem::remove_all(plat::fs::Map("/data/app"));
  hw_InitKernelMutexes();
  EXPECT_TRUE(std::filesystem::is_directory(plat::fs::Map("/data/app")));

  const uint8_t taken[] = {3, 5, 12, 20, 23, 24};
  const uint8_t free_ones[] = {0, 1, 2, 4, 21, 22, 25, 26};
  for (uint8_t n : free_ones) {
    auto f = std::async(std::launch::async, [n] { return RtkSemConsume(n) == RtkOk && RtkSemProduce(n) == RtkOk; });
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready) << int(n);
    EXPECT_TRUE(f.get());
  }
  for (uint8_t n : taken) {
    // The first consume waits until another thread produces.
    auto f = std::async(std::launch::async, [n] { return RtkSemConsume(n); });
    EXPECT_EQ(f.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout) << int(n);
    RtkSemProduce(n);
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready) << int(n);
    EXPECT_EQ(f.get(), RtkOk);
  }
}

}  // namespace
