#include <chrono>
#include <future>

#include "handset_app/hw/hw_start.h"
#include "handset_app/rtk/rtk.h"
#include "hw_test_util.h"

namespace {

using KernelMutexTest = hw_testing::HwFixture;

HwFsStartRecord g_fs_record{};
int g_fs_calls = 0;
void FsStartup(const HwFsStartRecord* r) {
  g_fs_record = *r;
  ++g_fs_calls;
}

TEST_F(KernelMutexTest, SemaphoresStartTakenAndTheFileServerGetsItsRecord) {
  hw_SetFileServerStartup(FsStartup);
  hw_InitKernelMutexes();
  hw_SetFileServerStartup(nullptr);
  EXPECT_EQ(g_fs_calls, 1);
  EXPECT_EQ(g_fs_record.file_slots, 25);
  EXPECT_EQ(g_fs_record.volume_slots, 1);
  EXPECT_EQ(g_fs_record.task_contexts, 26);
  EXPECT_EQ(g_fs_record.option, 4);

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
