// Character devices through their nodes: open, ioctl, read, poll, mmap, and
// the major table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "platform/board/clock.h"
#include "tests/platform/kernel/kernel_test_util.h"

#include "platform/kernel/kapi.h"

namespace {

using kernel_test::ModuleTest;
using plat::board::Clock;

// Descriptors from Open are closed by the fixture before it unloads the module, since an open file
// makes the unload fail with -EBUSY.
class CharDevTest : public ModuleTest {};

// Readable, as select and poll on the descriptor itself see it.
bool HostReadable(int fd, int timeout_ms) {
  struct pollfd p = {fd, POLLIN, 0};
  // Calls the host's poll, not plat_poll, to check the state of the descriptor itself. The timeout
  // is in real milliseconds, even when the board clock is virtual.
  return ::poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN) != 0;
}

TEST_F(CharDevTest, IoctlArgumentsAreChecked) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  kmodtest_info bad_size{};
  // One byte short, so only the size check inside the structure can object.
  bad_size.size = sizeof bad_size - 1;
  kmodtest_feed none{sizeof(kmodtest_feed), 0};
  // Together with the zero count above, this sits just outside the accepted range at each end.
  kmodtest_feed too_many{sizeof(kmodtest_feed), kKmodtestQueueLen + 1};
  struct Case {
    const char* what;
    unsigned long request;
    void* arg;
    int err;
  };
  // _IOWR packs the size of the argument type into the request, so the same number with another
  // structure is a different request. The table tells this wrong size (EINVAL) from a foreign type
  // or unknown number (ENOTTY) and from a bad pointer (EFAULT).
  const Case cases[] = {
      {"foreign type", _IOWR('x', 1, kmodtest_info), &bad_size, ENOTTY},
      {"unknown number", _IO(KMODTEST_IOC_MAGIC, 9), nullptr, ENOTTY},
      {"size in the number", _IOWR(KMODTEST_IOC_MAGIC, 1, kmodtest_feed), &bad_size, EINVAL},
      {"size in the structure", KMODTEST_IOC_INFO, &bad_size, EINVAL},
      {"null structure", KMODTEST_IOC_INFO, nullptr, EFAULT},
      {"null feed", KMODTEST_IOC_FEED, nullptr, EFAULT},
      {"empty feed", KMODTEST_IOC_FEED, &none, EINVAL},
      {"feed over the queue", KMODTEST_IOC_FEED, &too_many, EINVAL},
      {"tick too far", KMODTEST_IOC_TICK, reinterpret_cast<void*>(kKmodtestMaxTick + 1), EINVAL},
  };
  for (const Case& c : cases) {
    // Cleared so that the error of the previous case cannot satisfy this one.
    errno = 0;
    EXPECT_EQ(plat_ioctl(fd, c.request, c.arg), -1) << c.what;
    EXPECT_EQ(errno, c.err) << c.what;
  }
  // After all the refusals the device still answers, and it counts the one open made here.
  kmodtest_info info = Info(fd);
  EXPECT_EQ(info.major, static_cast<int>(kKmodtestMajor));
  EXPECT_EQ(info.opens, 1);
}

TEST_F(CharDevTest, ReadGetsWhatTheThreadQueues) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  kmodtest_feed feed{sizeof feed, 3};
  ASSERT_EQ(plat_ioctl(fd, KMODTEST_IOC_FEED, &feed), 0);
  int32_t got[8] = {};
  size_t have = 0;
  // A read may return fewer values than were fed, so each one continues behind the last. If the
  // first gives 4 bytes, have is 1 and the next has room for 28.
  while (have < 3) {  // blocks until the worker thread queued them
    ssize_t n = plat_read(fd, got + have, sizeof got - have * sizeof got[0]);
    // Stops the test on an error or an end of file, which would otherwise keep the loop going.
    ASSERT_GT(n, 0);
    have += static_cast<size_t>(n) / sizeof got[0];
  }
  EXPECT_EQ(have, 3U);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[1], 2);
  EXPECT_EQ(got[2], 3);
  EXPECT_EQ(Info(fd).counter, 3);
}

TEST_F(CharDevTest, NonblockingAndShortReads) {
  int fd = Open(O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  int32_t v;
  EXPECT_EQ(plat_read(fd, &v, sizeof v), -1);
  EXPECT_EQ(errno, EAGAIN);
  // Too small for one value. The queue is empty here as well, so EINVAL instead of EAGAIN shows
  // that the size is checked first.
  EXPECT_EQ(plat_read(fd, &v, 2), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(plat_write(fd, &v, sizeof v), -1);  // no write operation
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(CharDevTest, PollFollowsTheQueue) {
  int fd = Open(O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  struct pollfd p = {fd, POLLIN, 0};
  // Timeout 0 only samples the state. The driver's answer and the descriptor's own state must
  // agree before and after the feed.
  EXPECT_EQ(plat_poll(&p, 1, 0), 0);
  EXPECT_FALSE(HostReadable(fd, 0));

  kmodtest_feed feed{sizeof feed, 1};
  ASSERT_EQ(plat_ioctl(fd, KMODTEST_IOC_FEED, &feed), 0);
  // The wake-up of the worker makes the descriptor itself readable.
  EXPECT_TRUE(HostReadable(fd, 10000));
  EXPECT_EQ(plat_poll(&p, 1, 0), 1);
  EXPECT_EQ(p.revents, POLLIN);

  int32_t v = 0;
  EXPECT_EQ(plat_read(fd, &v, sizeof v), static_cast<ssize_t>(sizeof v));
  EXPECT_EQ(v, 1);
  // The only value has been read, so the device is no longer readable.
  EXPECT_EQ(plat_poll(&p, 1, 0), 0);
}

TEST_F(CharDevTest, TimerAndTaskletRunInSoftirqContext) {
  // From here board time moves only through Advance, which makes the timer's moment exact. Real
  // time returns at the end of the test body, before TearDown.
  kernel_test::VirtualClock virt;
  int fd = Open(O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // 10 ticks: nothing after 90 ms, due at 100 ms, so one tick is 10 ms.
  ASSERT_EQ(plat_ioctl(fd, KMODTEST_IOC_TICK, reinterpret_cast<void*>(10UL)), 0);
  Clock::Advance(90 * plat::board::kMillis);
  EXPECT_FALSE(HostReadable(fd, 0));
  Clock::Advance(10 * plat::board::kMillis);  // the timer fires, its tasklet queues -1
  EXPECT_TRUE(HostReadable(fd, 10000));
  int32_t v = 0;
  EXPECT_EQ(plat_read(fd, &v, sizeof v), static_cast<ssize_t>(sizeof v));
  // Values queued by the worker count up from 1, so -1 can only come from the tasklet.
  EXPECT_EQ(v, -1);

  kmodtest_ctx ctx{};
  ctx.size = sizeof ctx;
  ASSERT_EQ(plat_ioctl(fd, KMODTEST_IOC_CTX, &ctx), 0);
  EXPECT_EQ(ctx.timer_runs, 1);
  EXPECT_EQ(ctx.tasklet_runs, 1);
  EXPECT_EQ(ctx.timer_in_softirq, 1);
  EXPECT_EQ(ctx.tasklet_in_softirq, 1);
  // The ioctl runs in the caller's context, which shows that the softirq marks above are not
  // simply always set.
  EXPECT_EQ(ctx.ioctl_in_softirq, 0);
}

TEST_F(CharDevTest, NodesAndOpens) {
  ASSERT_EQ(plat::kernel::MakeNode("/dev/kmodtest1", kKmodtestMajor, 1), 0);
  // A node can be made for a major without a driver; only opening it fails, with ENXIO.
  ASSERT_EQ(plat::kernel::MakeNode("/dev/nodriver0", 200, 0), 0);
  EXPECT_EQ(plat_open("/dev/kmodtest1", O_RDWR), -1);
  EXPECT_EQ(errno, ENODEV);  // the driver refuses minor 1
  EXPECT_EQ(plat_open("/dev/nodriver0", O_RDWR), -1);
  EXPECT_EQ(errno, ENXIO);

  struct Case {
    const char* node;
    unsigned major;
    unsigned minor;
    int result;
  };
  // The first node exists already from the fixture. MAX_CHRDEV and MINORMASK + 1 are the first
  // values past their ranges.
  const Case cases[] = {
      {"/dev/kmodtest0", kKmodtestMajor, 0, -EEXIST},
      {"dev/relative", kKmodtestMajor, 0, -EINVAL},
      {"/dev/zero-major", 0, 0, -EINVAL},
      {"/dev/big-major", MAX_CHRDEV, 0, -EINVAL},
      {"/dev/big-minor", kKmodtestMajor, MINORMASK + 1, -EINVAL},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::kernel::MakeNode(c.node, c.major, c.minor), c.result) << c.node;
  EXPECT_EQ(plat::kernel::RemoveNode("/dev/kmodtest1"), 0);
  EXPECT_EQ(plat::kernel::RemoveNode("/dev/nodriver0"), 0);
}

TEST_F(CharDevTest, MmapGivesTheDriversPage) {
  int fd = Open();
  ASSERT_GE(fd, 0);
  void* p = plat_mmap(nullptr, PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(p, MAP_FAILED);
  uint32_t magic;
  // The word at the start of the mapping is the driver's own mark, so this is its page and not a
  // fresh zeroed one.
  std::memcpy(&magic, p, sizeof magic);
  EXPECT_EQ(magic, kKmodtestPageMagic);
  EXPECT_EQ(plat_munmap(p, PAGE_SIZE), 0);

  // The driver offers a single page, so a longer mapping is refused.
  EXPECT_EQ(plat_mmap(nullptr, 2 * PAGE_SIZE, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
  EXPECT_EQ(errno, EINVAL);
  // An offset must be a multiple of the page size, and 100 is not.
  EXPECT_EQ(plat_mmap(nullptr, PAGE_SIZE, PROT_READ, MAP_SHARED, fd, 100), MAP_FAILED);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(CharDevTest, MajorTable) {
  static const struct file_operations fops = {};
  // The loaded test module already holds this major.
  EXPECT_EQ(register_chrdev(kKmodtestMajor, "again", &fops), -EBUSY);
  EXPECT_EQ(register_chrdev(MAX_CHRDEV, "big", &fops), -EINVAL);
  EXPECT_EQ(register_chrdev(1, "nofops", nullptr), -EINVAL);
  // Major 0 asks for any free one. They are handed out from the top down, hence MAX_CHRDEV - 1 and
  // then MAX_CHRDEV - 2.
  int a = register_chrdev(0, "first", &fops);
  int b = register_chrdev(0, "second", &fops);
  EXPECT_EQ(a, MAX_CHRDEV - 1);
  EXPECT_EQ(b, MAX_CHRDEV - 2);
  // The name must match the registration, so a driver cannot remove another's major by number
  // alone.
  EXPECT_EQ(unregister_chrdev(static_cast<unsigned>(a), "second"), -EINVAL);
  EXPECT_EQ(unregister_chrdev(static_cast<unsigned>(a), "first"), 0);
  EXPECT_EQ(unregister_chrdev(static_cast<unsigned>(a), "first"), -EINVAL);
  EXPECT_EQ(unregister_chrdev(static_cast<unsigned>(b), "second"), 0);

  // Without open or release the node still opens and closes; without
  // ioctl every request is ENOTTY.
  ASSERT_EQ(register_chrdev(230, "bare", &fops), 230);
  ASSERT_EQ(plat::kernel::MakeNode("/dev/bare0", 230, 0), 0);
  int fd = plat_open("/dev/bare0", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(plat_ioctl(fd, 1UL, nullptr), -1);
  EXPECT_EQ(errno, ENOTTY);
  // Closed before the node and the major are removed, so no open file is left on the driver.
  EXPECT_EQ(plat_close(fd), 0);
  EXPECT_EQ(plat::kernel::RemoveNode("/dev/bare0"), 0);
  EXPECT_EQ(unregister_chrdev(230, "bare"), 0);
}

}  // namespace
