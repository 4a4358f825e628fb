// The threaded interrupt handler on a host pipe as its device: each byte
// is one readiness, and its value says what the dispatch makes of it.
#include "handset_app/hw/irq_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using plat::board::Clock;

class IrqThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    ASSERT_EQ(pipe2(pipe_, O_CLOEXEC | O_NONBLOCK), 0);
  }
  void TearDown() override {
    irq_.Stop();
    for (int fd : pipe_) close(fd);
    Clock::SetVirtual(false);
  }

  // 'h' handled, 'i' idle, 'f' failed, 'g' gone.
  HwIrqThread::Handler Handler() {
    HwIrqThread::Handler h("irq_test", -1, 1);  // no slot in the fatal-signal report
    h.setup = [this] { return pipe_[0]; };
    h.dispatch = [this](int fd) {
      char c = 0;
      if (read(fd, &c, 1) != 1) return HwIrqThread::Outcome::kIdle;
      Note(std::string(1, c));
      switch (c) {
        case 'h': return HwIrqThread::Outcome::kHandled;
        case 'f': return HwIrqThread::Outcome::kFailed;
        case 'g': return HwIrqThread::Outcome::kGone;
        default: return HwIrqThread::Outcome::kIdle;
      }
    };
    h.failed = [this](bool first, int) { Note(first ? "first" : "again"); };
    return h;
  }
  void Note(const std::string& what) {
    std::lock_guard<std::mutex> lk(mu_);
    seen_.push_back(what);
    cv_.notify_all();
  }
  void Send(char c) { ASSERT_EQ(write(pipe_[1], &c, 1), 1); }
  // Waits (real time, bounded) until `n` notes are in.
  std::vector<std::string> WaitNotes(size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return seen_.size() >= n; });
    return seen_;
  }
  // Lets the back-off in progress end: its wait is on the board clock.
  static void EndBackOff(plat::board::Nanos d) {
    for (int i = 0; i < 10000 && Clock::Waiters() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Clock::Advance(d);
  }

  int pipe_[2] = {-1, -1};
  HwIrqThread irq_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> seen_;
};

TEST_F(IrqThreadTest, AFailureRunIsFirstOnceAndEndsAtTheNextHandledInterrupt) {
  ASSERT_EQ(irq_.Start(Handler()), HwIrqThread::Started::kYes);
  EXPECT_EQ(irq_.Start(Handler()), HwIrqThread::Started::kRunning);
  Send('f');
  WaitNotes(2);
  Send('f');
  EndBackOff(HwIrqThread::kBackoffFirst);
  WaitNotes(4);
  Send('i');
  Send('h');
  EndBackOff(2 * HwIrqThread::kBackoffFirst);  // the second back-off is twice the first
  WaitNotes(6);
  Send('f');
  EXPECT_EQ(WaitNotes(8), (std::vector<std::string>{"f", "first", "f", "again", "i", "h", "f", "first"}));
}

TEST_F(IrqThreadTest, AGoneDeviceEndsTheThreadAndAStopDuringTheBackOffEndsIt) {
  ASSERT_EQ(irq_.Start(Handler()), HwIrqThread::Started::kYes);
  Send('g');
  EXPECT_EQ(WaitNotes(2), (std::vector<std::string>{"g", "first"}));
  Send('h');
  EXPECT_TRUE(irq_.Stop());
  EXPECT_FALSE(irq_.Stop());
  char c = 0;
  EXPECT_EQ(read(pipe_[0], &c, 1), 1) << "dispatched after the device was gone";
  EXPECT_EQ(c, 'h');

  // Started again: a stop wakes the back-off, and the byte behind it stays.
  ASSERT_EQ(irq_.Start(Handler()), HwIrqThread::Started::kYes);
  Send('f');
  WaitNotes(4);
  for (int i = 0; i < 10000 && Clock::Waiters() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Send('h');
  EXPECT_TRUE(irq_.Stop());
  EXPECT_EQ(read(pipe_[0], &c, 1), 1) << "dispatched during the back-off";
}

}  // namespace
