// The kernel mutexes: recursive 0 and 1, two-state semaphores for the rest.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "handset_app/rtk/rtk.h"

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

TEST(RtkMutex, NumbersOutOfRangeAreRefused) {
  EXPECT_EQ(RtkSemConsume(32), 1);
  EXPECT_EQ(RtkSemProduce(200), 1);
  EXPECT_EQ(RtkInitMutex(32, 1), 1);
}

}  // namespace
