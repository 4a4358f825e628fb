/*
 * Drives the timer device through plat_open and plat_ioctl: a record is started, the board clock
 * is advanced, and the expiry is observed through a post hook. The fixture's hook logs each post
 * it accepts and can be told to refuse instead. Ownership of the heap records follows the
 * protocol: the driver holds a started record, an accepted expiry leaves it in posts_ for TearDown
 * to free, and a stop before the deadline or a refused start leaves it with the test.
 */
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/board/dev_io.h"
#include "platform/devices/board_abi.h"
#include "platform/ipc/ipc.h"
#include "devices_test_util.h"

namespace plat::devices {
namespace {

using plat::board::Clock;
using plat::board::Nanos;

// One accepted expiry. `when` is board time since t0_, so a timer started in SetUp's tick shows
// its tick count times kRelTickNanos.
struct Post {
  int queue;
  RelTimerRecord* record;
  Nanos when;
};

class TimerDeviceTest : public testing::BoardFixture {
 protected:
  void SetUp() override {
    BoardFixture::SetUp();
    // Start on a tick boundary so that tick counts are exact.
    Clock::Advance(kRelTickNanos - Clock::Now() % kRelTickNanos);
    // On an exact boundary the advance above is one whole tick, since the remainder is 0, so t0_
    // is a boundary either way.
    t0_ = Clock::Now();
    SetTimerQueuePost([this](int q, void* rec) {
      std::lock_guard<std::mutex> lk(mu_);
      // Refusing before the push keeps the record out of posts_. The test that refuses must
      // therefore get it back with a stop and free it itself.
      if (refuse_) return -EAGAIN;
      posts_.push_back({q, static_cast<RelTimerRecord*>(rec), Clock::Now() - t0_});
      return 0;
    });
    fd_ = plat_open("/dev/rel", O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    // The device closes while the hook is still installed, and the records are freed last, after
    // the hook that fills posts_ is gone. A test that closed fd_ itself sets it to -1 to skip
    // this.
    if (fd_ >= 0) plat_close(fd_);
    SetTimerQueuePost(nullptr);
    for (auto& p : posts_) std::free(p.record);
    BoardFixture::TearDown();
  }

  RelTimerRecord* NewRecord(uint32_t id, uint32_t queue, uint32_t ticks) {
    // Allocated with calloc so that free() matches wherever the record ends up, and so that the
    // fields not set here are zero.
    auto* r = static_cast<RelTimerRecord*>(std::calloc(1, sizeof(RelTimerRecord)));
    r->timer_id = id;
    r->kind = 1;
    r->queue = queue;
    r->ticks = ticks;
    return r;
  }
  int Start(RelTimerRecord* r) { return plat_ioctl(fd_, kRelStart, r); }
  std::vector<Post> Posts() {
    std::lock_guard<std::mutex> lk(mu_);
    // Returns a copy made under the lock, so callers can walk it without holding mu_.
    return posts_;
  }
  // Acknowledges the oldest expiry of `id`; the record handed back, or null.
  RelTimerRecord* Ack(uint32_t id) {
    RelStopRecord s{id, 0, {nullptr, nullptr}};
    if (plat_ioctl(fd_, kRelAck, &s) != 0) return nullptr;
    // Slot 1 carries the record of a timer that has expired; slot 0 is where a stop puts one that
    // was still running.
    return s.returned[1];
  }

  int fd_ = -1;
  Nanos t0_ = 0;
  std::mutex mu_;
  bool refuse_ = false;
  std::vector<Post> posts_;
};

TEST_F(TimerDeviceTest, TimersExpireInOrderIntoTheirQueues) {
  struct Case {
    uint32_t id;
    uint32_t queue;
    uint32_t ticks;
  };
  // Started out of deadline order (3, 1, 2 ticks), with two timers sharing queue 9, so the start
  // order cannot pass for the expiry order.
  const Case cases[] = {{0x0302122E, 7, 3}, {0x0009122E, 9, 1}, {0x0109122E, 9, 2}};
  for (const auto& c : cases) ASSERT_EQ(Start(NewRecord(c.id, c.queue, c.ticks)), 0);
  EXPECT_EQ(RunningTimers(), 3);

  // A single advance crosses all three deadlines, yet each post must see the clock at its own
  // deadline: 1, 2 and 3 ticks, not 3 for all.
  Clock::Advance(3 * kRelTickNanos);
  auto p = Posts();
  ASSERT_EQ(p.size(), 3u);
  const Case* order[] = {&cases[1], &cases[2], &cases[0]};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p[i].record->timer_id, order[i]->id);
    EXPECT_EQ(p[i].queue, static_cast<int>(order[i]->queue));
    EXPECT_EQ(p[i].when, static_cast<Nanos>(order[i]->ticks) * kRelTickNanos);
    EXPECT_EQ(p[i].record->kind, 1u);
  }
  EXPECT_EQ(RunningTimers(), 0);
  // Each expiry is acknowledged once, handing its record back.
  for (const auto& c : cases) EXPECT_NE(Ack(c.id), nullptr);
  EXPECT_EQ(Ack(cases[0].id), nullptr);
  EXPECT_EQ(errno, EAGAIN);
}

TEST_F(TimerDeviceTest, StartingARunningIdIsRefusedAndKeepsTheFirstDeadline) {
  ASSERT_EQ(Start(NewRecord(0x2040E, 3, 4)), 0);
  // Two ticks in, the refused start asks for 10 more. Had it replaced the first, expiry would come
  // at tick 12 instead of 4.
  Clock::Advance(2 * kRelTickNanos);
  RelTimerRecord* second = NewRecord(0x2040E, 3, 10);
  EXPECT_EQ(Start(second), -1);
  EXPECT_EQ(errno, EEXIST);
  std::free(second);  // refused: still the caller's

  Clock::Advance(2 * kRelTickNanos);
  auto p = Posts();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].when, 4 * kRelTickNanos);
}

TEST_F(TimerDeviceTest, StopHandsTheRecordBackAndTheTimerNeverExpires) {
  RelTimerRecord* r = NewRecord(0x1B3644, 10, 5);
  ASSERT_EQ(Start(r), 0);
  RelStopRecord s{0x1B3644, 0, {nullptr, nullptr}};
  ASSERT_EQ(plat_ioctl(fd_, kRelStop, &s), 0);
  EXPECT_EQ(s.returned[0], r);
  EXPECT_EQ(s.returned[1], nullptr);
  std::free(r);
  Clock::Advance(10 * kRelTickNanos);
  EXPECT_TRUE(Posts().empty());
  // An idle id cannot be stopped.
  EXPECT_EQ(plat_ioctl(fd_, kRelStop, &s), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(TimerDeviceTest, RemainingTicksAndTickCounterFollowTheBoardClock) {
  ASSERT_EQ(Start(NewRecord(0x5, 1, 128)), 0);
  uint32_t before = 0;
  ASSERT_EQ(plat_ioctl(fd_, kRelTicks, &before), 0);
  // After 28.5 of 128 ticks, 99.5 are left and are reported rounded up as 100, while the counter
  // has passed 28 whole ticks.
  Clock::Advance(28 * kRelTickNanos + kRelTickNanos / 2);
  RelRemainingRecord rr{0x5, 0};
  ASSERT_EQ(plat_ioctl(fd_, kRelRemaining, &rr), 0);
  EXPECT_EQ(rr.ticks, 100u);
  uint32_t after = 0;
  ASSERT_EQ(plat_ioctl(fd_, kRelTicks, &after), 0);
  EXPECT_EQ(after - before, 28u);
  EXPECT_EQ(after, TimerTicks());
  // Not running: refused.
  RelRemainingRecord idle{0x6, 0};
  EXPECT_EQ(plat_ioctl(fd_, kRelRemaining, &idle), -1);
}

TEST_F(TimerDeviceTest, AnExpiryTheQueueRefusedIsHandedBackByStop) {
  refuse_ = true;
  RelTimerRecord* r = NewRecord(0x7, 2, 1);
  ASSERT_EQ(Start(r), 0);
  Clock::Advance(kRelTickNanos);
  EXPECT_EQ(Ack(0x7), nullptr);  // never reached a queue
  RelStopRecord s{0x7, 0, {nullptr, nullptr}};
  // The timer has expired but its record was not delivered, so stop still succeeds and returns it
  // in the expired slot.
  ASSERT_EQ(plat_ioctl(fd_, kRelStop, &s), 0);
  EXPECT_EQ(s.returned[0], nullptr);
  EXPECT_EQ(s.returned[1], r);
  std::free(r);
}

TEST_F(TimerDeviceTest, ClosingTheDeviceStopsItsTimers) {
  ASSERT_EQ(Start(NewRecord(0x8, 2, 3)), 0);  // freed by the driver at close
  int other = plat_open("/dev/reltime", O_RDWR);
  ASSERT_GE(other, 0);
  // Opened under another node name, but the timer belongs to this open, so closing fd_ must leave
  // it running.
  ASSERT_EQ(plat_ioctl(other, kRelStart, NewRecord(0x9, 2, 3)), 0);
  ASSERT_EQ(plat_close(fd_), 0);
  fd_ = -1;
  EXPECT_EQ(RunningTimers(), 1);  // the other open's timer goes on
  Clock::Advance(3 * kRelTickNanos);
  auto p = Posts();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].record->timer_id, 0x9u);
  plat_close(other);
}

// A close while an expiry is being posted waits for it; a record its
// queue then refuses is freed, since no timer holds it any more (run
// under the leak checker).
TEST_F(TimerDeviceTest, ACloseDuringAnExpirysPostWaitsForItAndFreesARefusedRecord) {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, go = false;
  // Holds the post inside the hook until the test sets go, which keeps the expiry in progress
  // while the close is tried.
  SetTimerQueuePost([&](int, void*) {
    std::unique_lock<std::mutex> lk(m);
    entered = true;
    cv.notify_all();
    cv.wait(lk, [&] { return go; });
    return -EIDRM;  // the queue went away meanwhile
  });
  ASSERT_EQ(Start(NewRecord(0xA, 2, 1)), 0);
  // The advance needs its own thread because it stays blocked in the hook until go is set.
  std::thread advance([] { Clock::Advance(kRelTickNanos); });
  {
    // Waits until the post has begun, so that the close surely overlaps it.
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return entered; });
  }
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    plat_close(fd_);
    closed = true;
  });
  // Give a close that would not wait the time to end first.
  for (int i = 0; i < 200 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    std::lock_guard<std::mutex> lk(m);
    go = true;
  }
  cv.notify_all();
  closer.join();
  advance.join();
  fd_ = -1;
  EXPECT_EQ(RunningTimers(), 0);
}

TEST_F(TimerDeviceTest, ByDefaultTheRecordGoesToTheBoardQueue) {
  SetTimerQueuePost(nullptr);
  int q = plat_msgget(IPC_PRIVATE, IPC_CREAT);
  ASSERT_GE(q, 0);
  RelTimerRecord* r = NewRecord(0x1B3644, static_cast<uint32_t>(q), 2);
  ASSERT_EQ(Start(r), 0);
  Clock::Advance(2 * kRelTickNanos);
  // Message layout for plat_msgrcv: a long type, then the payload. The size passed covers the
  // payload alone, which is the record's pointer and not its contents.
  struct {
    long type;
    void* record;
  } msg{};
  ASSERT_EQ(plat_msgrcv(q, &msg, sizeof msg.record, 0, IPC_NOWAIT), static_cast<ssize_t>(sizeof msg.record));
  EXPECT_EQ(msg.type, kRelPostType);
  EXPECT_EQ(msg.record, r);
  EXPECT_EQ(Ack(0x1B3644), r);
  // The fixture's hook was removed, so posts_ does not hold this record and the test frees it.
  std::free(r);
  plat_msgctl(q, IPC_RMID, nullptr);
}

TEST_F(TimerDeviceTest, BadRequestsAreRefused) {
  EXPECT_EQ(plat_ioctl(fd_, kRelStart, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(plat_ioctl(fd_, 0x5399, nullptr), -1);
  EXPECT_EQ(errno, ENOTTY);
}

}  // namespace
}  // namespace plat::devices
