/*
 * Checks the plat_ calls against a loopback device: a registered node name leads to its Device,
 * other paths lead to files under the root folder. A call goes from the descriptor through its
 * OpenFile to the device, and a negative error number from there comes back as -1 with errno set.
 * The fixture registers a new FifoDevice for each test, so data, faults and call log start empty.
 * Helper threads play the hardware, a second caller or the moving clock, and are joined before the
 * test ends.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "board_test_util.h"
#include "platform/board/dev_io.h"
#include "platform/board/device.h"
#include "test_device.h"

namespace plat::board {
namespace {

using testing::FifoDevice;
using testing::TempRoot;

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Board time now stands still unless a test advances it, which matters for poll timeouts.
    Clock::SetVirtual(true);
    dev_ = std::make_shared<FifoDevice>("/dev/fifo");
    ASSERT_TRUE(RegisterDevice(dev_));
  }
  // The result is ignored because a test may have unregistered the node itself.
  void TearDown() override { UnregisterDevice("/dev/fifo"); }

  int OpenFifo() {
    int fd = plat_open("/dev/fifo", O_RDWR);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    return fd;
  }
  // Asks the system's select instead of a plat_ call, so the descriptor itself must show the
  // device's readiness. The zero timeout makes it a check without waiting.
  static bool SelectReadable(int fd) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 0};
    return select(fd + 1, &set, nullptr, nullptr, &tv) == 1;
  }

  TempRoot root_;
  std::shared_ptr<FifoDevice> dev_;
};

// A close while another thread is inside a call releases the open only when
// that call has returned, as a kernel's last put does.
TEST_F(DeviceTest, CloseDuringACallReleasesWhenTheCallReturns) {
  int fd = OpenFifo();
  std::atomic<int> seen{-1};
  std::thread caller([&] { seen = plat_ioctl(fd, FifoDevice::kWait, nullptr); });
  // The close must come after the ioctl has entered the device; otherwise the caller could find
  // its descriptor already gone.
  dev_->AwaitWaiter();
  EXPECT_EQ(plat_close(fd), 0);
  // The descriptor stops resolving at once, although the open behind it lives on until the call
  // returns.
  EXPECT_EQ(FindOpenFile(fd), nullptr);
  EXPECT_EQ(dev_->releases(), 0);
  dev_->Let();
  caller.join();
  // kWait returns the release count at the moment it wakes, so 0 proves that the close had not
  // released the open by then.
  EXPECT_EQ(seen.load(), 0);  // no release while the call ran
  EXPECT_EQ(dev_->releases(), 1);
}

TEST_F(DeviceTest, CallsReachTheDeviceThroughTheWrappers) {
  int fd = OpenFifo();
  ASSERT_NE(FindOpenFile(fd), nullptr);
  EXPECT_EQ(&FindOpenFile(fd)->device(), dev_.get());

  EXPECT_EQ(plat_write(fd, "hello", 5), 5);
  char buf[16] = {};
  EXPECT_EQ(plat_read(fd, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "hello");

  // The argument is the number itself, cast to a pointer, and a positive result passes through
  // unchanged.
  EXPECT_EQ(plat_ioctl(fd, FifoDevice::kDouble, reinterpret_cast<void*>(21)), 42);
  int v = 0;
  EXPECT_EQ(plat_ioctl(fd, FifoDevice::kGet, &v), 0);
  EXPECT_EQ(v, 7);
  v = 99;
  EXPECT_EQ(plat_ioctl(fd, FifoDevice::kSet, &v), 0);
  EXPECT_EQ(dev_->value(), 99);

  void* p = plat_mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(p, MAP_FAILED);
  // The mapping is the device's own buffer and not a copy, so the write below shows up in page().
  EXPECT_EQ(p, dev_->page());
  static_cast<char*>(p)[0] = 'x';
  EXPECT_EQ(dev_->page()[0], 'x');
  EXPECT_EQ(plat_munmap(p, 4096), 0);

  EXPECT_EQ(plat_close(fd), 0);
  EXPECT_EQ(dev_->releases(), 1);
  EXPECT_EQ(FindOpenFile(fd), nullptr);
}

TEST_F(DeviceTest, FailuresSetErrno) {
  int fd = OpenFifo();
  char buf[4];
  struct Case {
    const char* what;
    std::function<long()> call;
    int err;
  };
  // Each case returns -1 on failure; mmap reports MAP_FAILED, so its lambda translates that. 8192
  // bytes exceed the device's 4096. The dodged path reduces to /dev/nosuch and must fail in the
  // same way as the direct name.
  const Case cases[] = {
      {"read with no data", [&] { return static_cast<long>(plat_read(fd, buf, sizeof buf)); }, EAGAIN},
      {"unknown ioctl", [&] { return static_cast<long>(plat_ioctl(fd, 0x999, nullptr)); }, ENOTTY},
      {"ioctl to null", [&] { return static_cast<long>(plat_ioctl(fd, FifoDevice::kGet, nullptr)); }, EFAULT},
      {"mmap too long",
       [&] {
         return plat_mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0) == MAP_FAILED ? -1L : 0L;
       },
       EINVAL},
      {"unknown device node", [] { return static_cast<long>(plat_open("/dev/nosuch", O_RDWR)); }, ENOENT},
      {"dodged device node", [] { return static_cast<long>(plat_open("//dev/./x/../nosuch", O_RDONLY)); },
       ENOENT},
      {"missing file", [] { return static_cast<long>(plat_open("/data/none", O_RDONLY)); }, ENOENT},
  };
  for (const auto& c : cases) {
    // Cleared so that an error left by the case before cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(errno, c.err) << c.what;
  }
  // Refusal touches new opens only; the descriptor opened earlier still closes normally.
  dev_->RefuseOpen(true);
  EXPECT_EQ(plat_open("/dev/fifo", O_RDWR), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(plat_close(fd), 0);
}

TEST_F(DeviceTest, NodeNamesAreMatchedInTheirPlainForm) {
  int fd = plat_open("/dev/../dev//fifo", O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(&FindOpenFile(fd)->device(), dev_.get());
  plat_close(fd);
  // This is the node from SetUp in another spelling, and a second registration of it is refused.
  EXPECT_FALSE(RegisterDevice(std::make_shared<FifoDevice>("/dev/./fifo")));
  EXPECT_EQ(FindDevice("//dev/fifo"), dev_);
}

TEST_F(DeviceTest, OtherPathsLandUnderTheRootFolder) {
  int fd = plat_open("/data/note.txt", O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  // A plain file has no OpenFile, yet the same write, read and close calls work on its descriptor.
  EXPECT_EQ(FindOpenFile(fd), nullptr);
  EXPECT_EQ(plat_write(fd, "abc", 3), 3);
  EXPECT_EQ(plat_close(fd), 0);
  std::ifstream in(root_.path() + "/data/note.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "abc");

  fd = plat_open("/../../data/note.txt", O_RDONLY);  // cannot climb out of the root
  ASSERT_GE(fd, 0);
  char buf[4] = {};
  EXPECT_EQ(plat_read(fd, buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  plat_close(fd);
}

TEST_F(DeviceTest, OpenFilesOutliveUnregistering) {
  int fd = OpenFifo();
  // Watches the device without keeping it alive. Once it is unregistered and dev_ is reset, only
  // the open file still holds it, and the close lets it go.
  std::weak_ptr<FifoDevice> weak = dev_;
  ASSERT_TRUE(UnregisterDevice("/dev/fifo"));
  dev_.reset();
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(plat_write(fd, "x", 1), 1);
  // The name is gone for new opens even while the old descriptor keeps working.
  EXPECT_EQ(plat_open("/dev/fifo", O_RDWR), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(plat_close(fd), 0);
  EXPECT_TRUE(weak.expired());
}

TEST_F(DeviceTest, ReadinessFollowsTheDevice) {
  int fd = OpenFifo();
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(plat_poll(&p, 1, 0), 0);
  EXPECT_FALSE(SelectReadable(fd));

  std::thread hw([this] {
    // Gives the poll below time to block first. If the push wins the race, poll finds the data at
    // once and the test still holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dev_->Push("data");
  });
  EXPECT_EQ(plat_poll(&p, 1, -1), 1);
  // The device's mask also has POLLOUT, but only the events asked for are reported.
  EXPECT_EQ(p.revents, POLLIN);
  EXPECT_TRUE(SelectReadable(fd));
  hw.join();

  char buf[8];
  EXPECT_EQ(plat_read(fd, buf, sizeof buf), 4);
  // The read emptied the device, so readiness must fall again for both poll and select.
  EXPECT_EQ(plat_poll(&p, 1, 0), 0);
  EXPECT_FALSE(SelectReadable(fd));

  p.events = POLLOUT;  // reported from the device's mask
  EXPECT_EQ(plat_poll(&p, 1, 0), 1);
  EXPECT_EQ(p.revents, POLLOUT);
  plat_close(fd);
}

TEST_F(DeviceTest, PollTimeoutIsBoardTime) {
  int fd = OpenFifo();
  pollfd p{fd, POLLIN, 0};
  const Nanos start = Clock::Now();
  std::atomic<bool> done{false};
  // Moves board time 100 ms per step, so the 1000 ms timeout runs out after about ten steps of
  // roughly a millisecond each.
  std::thread stepper([&] {
    while (!done) {
      Clock::Advance(100 * kMillis);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(plat_poll(&p, 1, 1000), 0);
  // At least and not exactly, since the stepper may advance again before poll returns.
  EXPECT_GE(Clock::Now(), start + kSeconds);
  done = true;
  stepper.join();
  plat_close(fd);
}

TEST_F(DeviceTest, InjectedFaultsFailCallsBeforeTheDevice) {
  // Without a count a fault hits one call, so the open after this one succeeds.
  dev_->InjectFault(Op::kOpen, 0, EACCES);
  EXPECT_EQ(plat_open("/dev/fifo", O_RDWR), -1);
  EXPECT_EQ(errno, EACCES);

  int fd = OpenFifo();
  // Hits the next two kDouble calls only: the kGet between them reaches the device and uses up
  // neither, and the third kDouble returns 2.
  dev_->InjectFault(Op::kIoctl, FifoDevice::kDouble, EIO, 2);
  dev_->InjectFault(Op::kWrite, 0, ENOSPC);
  dev_->InjectFault(Op::kPoll, 0, EINTR);
  EXPECT_EQ(plat_ioctl(fd, FifoDevice::kDouble, reinterpret_cast<void*>(1)), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(plat_ioctl(fd, FifoDevice::kGet, nullptr), -1);  // other request: reaches the device
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(plat_ioctl(fd, FifoDevice::kDouble, reinterpret_cast<void*>(1)), -1);
  EXPECT_EQ(plat_ioctl(fd, FifoDevice::kDouble, reinterpret_cast<void*>(1)), 2);
  EXPECT_EQ(plat_write(fd, "ab", 2), -1);
  EXPECT_EQ(errno, ENOSPC);
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(plat_poll(&p, 1, 0), -1);
  EXPECT_EQ(errno, EINTR);
  // Five read faults are set and then cleared unused, so the read below succeeds. It gets the two
  // bytes of the second write, as the faulted one never reached the device.
  dev_->InjectFault(Op::kRead, 0, EIO, 5);
  dev_->ClearFaults();
  EXPECT_EQ(plat_write(fd, "ab", 2), 2);
  char buf[2];
  EXPECT_EQ(plat_read(fd, buf, 2), 2);
  plat_close(fd);

  std::vector<std::tuple<Op, unsigned long, size_t, long>> got;
  for (const auto& c : dev_->Calls()) got.emplace_back(c.op, c.request, c.size, c.result);
  // The log holds faulted calls beside real ones, with errors as negative numbers. The size is
  // filled in for reads and writes, and clearing the faults leaves the log alone.
  std::vector<std::tuple<Op, unsigned long, size_t, long>> want = {
      {Op::kOpen, 0, 0, -EACCES},
      {Op::kOpen, 0, 0, 0},
      {Op::kIoctl, FifoDevice::kDouble, 0, -EIO},
      {Op::kIoctl, FifoDevice::kGet, 0, -EFAULT},
      {Op::kIoctl, FifoDevice::kDouble, 0, -EIO},
      {Op::kIoctl, FifoDevice::kDouble, 0, 2},
      {Op::kWrite, 0, 2, -ENOSPC},
      {Op::kPoll, 0, 0, -EINTR},
      {Op::kWrite, 0, 2, 2},
      {Op::kRead, 0, 2, 2},
      {Op::kRelease, 0, 0, 0},
  };
  EXPECT_EQ(got, want);
}

TEST_F(DeviceTest, CallLogKeepsTheLatestRecords) {
  int fd = OpenFifo();
  dev_->ClearCalls();
  // Goes 100 calls over the limit. Call i returns 2 * i, so with the oldest 100 records gone the
  // front is i = 100 with result 200, and the back is i = n - 1.
  const long n = static_cast<long>(Device::kMaxCalls) + 100;
  for (long i = 0; i < n; ++i) plat_ioctl(fd, FifoDevice::kDouble, reinterpret_cast<void*>(i));
  auto calls = dev_->Calls();
  ASSERT_EQ(calls.size(), Device::kMaxCalls);
  EXPECT_EQ(calls.front().result, 2 * 100);
  EXPECT_EQ(calls.back().result, 2 * (n - 1));

  dev_->SetLogging(false);
  plat_ioctl(fd, FifoDevice::kDouble, nullptr);
  // The unlogged call would have added a result of 0, so an unchanged last record shows that it
  // was skipped.
  EXPECT_EQ(dev_->Calls().back().result, 2 * (n - 1));
  plat_close(fd);
}

// The copies return 0 or -EFAULT, and a null on the device's side is refused just as a null user
// address is.
TEST(UserCopyTest, NullPointersAreRefused) {
  int a = 1, b = 2;
  EXPECT_EQ(CopyFromUser(&a, 0, sizeof a), -EFAULT);
  EXPECT_EQ(CopyFromUser(nullptr, reinterpret_cast<uintptr_t>(&b), sizeof a), -EFAULT);
  EXPECT_EQ(CopyToUser(0, &a, sizeof a), -EFAULT);
  EXPECT_EQ(CopyToUser(reinterpret_cast<uintptr_t>(&b), &a, sizeof a), 0);
  EXPECT_EQ(b, 1);
}

}  // namespace
}  // namespace plat::board
