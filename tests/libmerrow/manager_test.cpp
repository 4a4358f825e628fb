// The manager task base: one holder at a time, waiters in order, stops.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/foundation/error.h"
#include "libmerrow/foundation/generic_manager.h"

namespace {

class TestManager : public CGenericManager {
 public:
  unsigned long Init() override { return kGM_Success; }
  unsigned long Shutdown() override { return kGM_Success; }
};

// Fixture for callers on their own threads: each queues for the manager, records its name when its
// wait ends, and the tests read the order from results_.
class ManagerTest : public ::testing::Test {
 protected:
  // Starts a caller that takes the manager, notes its name, and gives it
  // back; returns once it waits.
  void Caller(const std::string& name, int queue_at_tail, int hold_ms = 0) {
    // The count is read before the thread exists, so the loop below can't miss its increment.
    const size_t before = waiting_.load();
    threads_.emplace_back([this, name, queue_at_tail, hold_ms] {
      ++waiting_;
      const unsigned long rc = manager_.WaitUntilReady(queue_at_tail);
      {
        std::lock_guard<std::mutex> lk(mu_);
        results_.push_back(name + (rc == kGM_Success           ? ""
                                   : rc == kGM_AbnormalRelease ? ":released"
                                                               : ":?"));
      }
      // A refused or released caller never held the manager, so it must not report completion.
      if (rc != kGM_Success) return;
      usleep(static_cast<useconds_t>(hold_ms) * 1000);
      manager_.ProcessingComplete();
    });
    while (waiting_.load() == before) usleep(1000);
    // The count rises before WaitUntilReady is entered, so it does not prove that the thread is
    // queued. The pause gives it time to get there, and the order tests depend on it.
    usleep(20 * 1000);  // into its wait
  }
  // Blocks until the callers finish, so the test must first give back or stop the manager. It must
  // also run before the fixture goes, because destroying a joinable std::thread ends the process.
  void Join() {
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  TestManager manager_;
  std::mutex mu_;
  // Guarded by mu_ while callers run; after Join the tests read it without the lock.
  std::vector<std::string> results_;
  std::vector<std::thread> threads_;
  std::atomic<size_t> waiting_{0};
};

TEST_F(ManagerTest, NotStartedManagerRefusesAtOnce) {
  EXPECT_FALSE(manager_.IsStarted());
  EXPECT_EQ(manager_.WaitUntilReady(1), kGM_NotInitialized);
  // Nobody holds or waits here, so a stop before the first start must not block the test.
  manager_.StopTaskProcessing();  // returns at once
  manager_.StartTaskProcessing();
  EXPECT_TRUE(manager_.IsStarted());
  EXPECT_EQ(manager_.WaitUntilReady(1), kGM_Success);
  EXPECT_TRUE(manager_.IsBusy());
  manager_.ProcessingComplete();
  EXPECT_FALSE(manager_.IsBusy());
  manager_.StopTaskProcessing();
  EXPECT_FALSE(manager_.IsStarted());
}

TEST_F(ManagerTest, WaitersAreServedInOrderWithHeadInsertionsFirst) {
  manager_.StartTaskProcessing();
  ASSERT_EQ(manager_.WaitUntilReady(1), kGM_Success);  // D holds it
  Caller("A", 1);
  Caller("B", 1);
  Caller("C", 1);
  // With 0 the caller goes to the head: the queue A, B, C becomes E, A, B, C.
  Caller("E", 0);
  {
    std::lock_guard<std::mutex> lk(mu_);
    EXPECT_TRUE(results_.empty());
  }
  manager_.ProcessingComplete();
  Join();
  EXPECT_EQ(results_, (std::vector<std::string>{"E", "A", "B", "C"}));
  EXPECT_FALSE(manager_.IsBusy());
}

TEST_F(ManagerTest, HandOverNeverLetsANewcomerIn) {
  manager_.StartTaskProcessing();
  ASSERT_EQ(manager_.WaitUntilReady(1), kGM_Success);
  // A keeps the manager for 100 ms, well past the roughly 20 ms that starting F takes, so F
  // arrives while A still works.
  Caller("A", 1, 100);
  manager_.ProcessingComplete();  // straight to A
  // Checked without waiting for A's thread to wake: the manager stays busy through the hand-over,
  // leaving no gap for a newcomer.
  EXPECT_TRUE(manager_.IsBusy());
  Caller("F", 1);  // a newcomer queues behind A's operation
  {
    std::lock_guard<std::mutex> lk(mu_);
    EXPECT_EQ(results_, (std::vector<std::string>{"A"}));
  }
  Join();
  EXPECT_EQ(results_, (std::vector<std::string>{"A", "F"}));
}

TEST_F(ManagerTest, StopReleasesWaitersAndWaitsForTheHolder) {
  manager_.StartTaskProcessing();
  ASSERT_EQ(manager_.WaitUntilReady(1), kGM_Success);
  Caller("A", 1);
  Caller("B", 1);
  std::atomic<bool> stopped{false};
  // The stop runs on its own thread because it blocks until this thread, the holder, calls
  // ProcessingComplete.
  std::thread stopper([&] {
    manager_.StopTaskProcessing();
    stopped = true;
  });
  usleep(50 * 1000);
  EXPECT_FALSE(stopped.load());
  // The waiters can be joined while the manager is still held, which shows that their release does
  // not depend on the holder.
  Join();
  std::sort(results_.begin(), results_.end());  // released together
  EXPECT_EQ(results_, (std::vector<std::string>{"A:released", "B:released"}));
  manager_.ProcessingComplete();
  stopper.join();
  EXPECT_TRUE(stopped.load());
  EXPECT_EQ(manager_.WaitUntilReady(1), kGM_NotInitialized);
}

TEST(ManagerRegistryTest, ManagerRegistersItsTextsWhenARegistryExists) {
  // The registry has to exist before the manager is constructed, since the constructor is what
  // adds the texts.
  CError::CreateErrorObject();
  {
    TestManager m;
    EXPECT_STREQ(GetErrorMessage(kGM_AbnormalRelease), "Generic Manager Error: Abnormal Release.");
    TestManager copy(m);
    EXPECT_FALSE(copy.IsStarted());
  }
  CError::DestroyErrorObject();
  EXPECT_EQ(GetErrorMessage(kGM_NotInitialized), nullptr);
}

}  // namespace
