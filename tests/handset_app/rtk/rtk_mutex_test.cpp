// The kernel mutexes: recursive 0 and 1, two-state semaphores for the rest.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_state.h"

namespace {

TEST(RtkMutex, KernelMutexIsRecursive) {
  ASSERT_EQ(RtkInitMutex(1, 1), RtkOk);
  EXPECT_EQ(RtkSemConsume(1), RtkOk);
  EXPECT_EQ(RtkSemConsume(1), RtkOk);  // does not block
  std::atomic<bool> taken{false};
  std::thread other([&] {
    RtkSemConsume(1);
    taken = true;
    RtkSemProduce(1);
  });
  EXPECT_EQ(RtkSemProduce(1), RtkOk);
  EXPECT_FALSE(taken.load());  // still held once
  EXPECT_EQ(RtkSemProduce(1), RtkOk);
  other.join();
  EXPECT_TRUE(taken.load());
}

TEST(RtkMutex, SemaphoreIsGivenByAnotherThread) {
  rtk::StopSemaphoreWaits(false);  // a kernel stopped earlier in this process
  ASSERT_EQ(RtkInitMutex(3, 0), RtkOk);  // created taken
  std::atomic<int> stage{0};
  std::thread waiter([&] {
    stage = 1;
    RtkSemConsume(3);
    stage = 2;
  });
  while (stage.load() == 0) std::this_thread::yield();
  EXPECT_EQ(stage.load(), 1);
  EXPECT_EQ(RtkSemProduce(3), RtkOk);
  waiter.join();
  EXPECT_EQ(stage.load(), 2);
  RtkSemProduce(3);
}

// A task waiting on a semaphore for an answer that never comes lets its
// thread end when the kernel stops; the recursive mutexes are not touched.
TEST(RtkMutex, SemaphoreWaitsEndWhenTheKernelStops) {
  ASSERT_EQ(RtkInitMutex(5, 0), RtkOk);
  auto waiter = std::async(std::launch::async, [] { return RtkSemConsume(5); });
  rtk::StopSemaphoreWaits(true);
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), 1);
  ASSERT_EQ(RtkInitMutex(1, 1), RtkOk);
  EXPECT_EQ(RtkSemConsume(1), RtkOk);  // taken, not refused
  EXPECT_EQ(RtkSemProduce(1), RtkOk);
  rtk::StopSemaphoreWaits(false);
  // Taken again at the next start, it waits as before until given.
  ASSERT_EQ(RtkInitMutex(5, 0), RtkOk);
  auto again = std::async(std::launch::async, [] { return RtkSemConsume(5); });
  EXPECT_EQ(RtkSemProduce(5), RtkOk);
  ASSERT_EQ(again.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(again.get(), RtkOk);
}

TEST(RtkMutex, NumbersOutOfRangeAreRefused) {
  EXPECT_EQ(RtkSemConsume(32), 1);
  EXPECT_EQ(RtkSemProduce(200), 1);
  EXPECT_EQ(RtkInitMutex(32, 1), 1);
}

}  // namespace
