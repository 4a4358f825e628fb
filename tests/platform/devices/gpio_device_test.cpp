/*
 * Works the GPIO node through ioctl, poll and read, and compares it with the board's control
 * commands and the direct level calls, which act on the same line state. The fixture opens one
 * descriptor on a fresh board for each test. Pending edges belong to the board and not to a
 * descriptor, so one read takes them for each open.
 */
#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include "platform/board/control.h"
#include "platform/board/dev_io.h"
#include "platform/devices/board_abi.h"
#include "devices_test_util.h"

namespace plat::devices {
namespace {

using plat::board::RunControlCommand;

class GpioDeviceTest : public testing::BoardFixture {
 protected:
  void SetUp() override {
    BoardFixture::SetUp();
    fd_ = plat_open("/dev/gpioint", O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    // The descriptor is closed before the base fixture unregisters the devices behind it; a failed
    // open leaves a negative value, which is skipped.
    if (fd_ >= 0) plat_close(fd_);
    BoardFixture::TearDown();
  }
  bool Readable(int fd) {
    // Three events are asked for but only POLLIN counts, so a node that reports itself writable
    // still gives false.
    pollfd p{fd, POLLIN | POLLPRI | POLLOUT, 0};
    return plat_poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
  }
  long Ctl(unsigned long request, unsigned long line) { return plat_ioctl(fd_, request, line); }

  int fd_ = -1;
};

TEST_F(GpioDeviceTest, LinesAreDrivenAndRead) {
  EXPECT_EQ(Ctl(kGpioReadLevel, 29), 0);
  EXPECT_EQ(Ctl(kGpioDriveHigh, 29), 0);
  EXPECT_EQ(Ctl(kGpioReadLevel, 29), 1);
  EXPECT_TRUE(GpioLevel(29));
  EXPECT_EQ(Ctl(kGpioDriveLow, 29), 0);
  EXPECT_EQ(Ctl(kGpioReadLevel, 29), 0);
  ASSERT_TRUE(RunControlCommand("gpio 28 1").ok);
  EXPECT_EQ(Ctl(kGpioReadLevel, 28), 1);
  auto r = RunControlCommand("gpio 28");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.lines, std::vector<std::string>{"1"});
  // Lines are 0 to 31.
  for (unsigned long req : {kGpioReadLevel, kGpioDriveLow, kGpioDriveHigh, kGpioEnableInterrupt,
                            kGpioDisableInterrupt}) {
    errno = 0;
    EXPECT_EQ(Ctl(req, 32), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_FALSE(RunControlCommand("gpio 32 1").ok);
  EXPECT_FALSE(GpioSetLevel(32, true));
}

TEST_F(GpioDeviceTest, EdgesOfEnabledLinesArePendingUntilRead) {
  // Nothing pending: not readable, whatever else is asked for.
  EXPECT_FALSE(Readable(fd_));
  ASSERT_TRUE(GpioSetLevel(3, true));  // interrupt off: no edge kept
  EXPECT_FALSE(Readable(fd_));
  ASSERT_EQ(Ctl(kGpioEnableInterrupt, 3), 0);
  ASSERT_EQ(Ctl(kGpioEnableInterrupt, 30), 0);
  int other = plat_open("/dev/gpioint", O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(GpioSetLevel(3, false));
  ASSERT_TRUE(RunControlCommand("gpio irq 30").ok);
  EXPECT_TRUE(Readable(fd_));
  EXPECT_TRUE(Readable(other));

  uint8_t b[4] = {};
  // The refused short read must leave the pending word in place, since the next read still finds
  // both edges.
  EXPECT_EQ(plat_read(fd_, b, 3), -1);  // the word is read whole
  ASSERT_EQ(plat_read(fd_, b, sizeof b), 4);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x40, 0x00, 0x00, 0x08}));
  EXPECT_FALSE(Readable(fd_));
  EXPECT_FALSE(Readable(other));  // taken for every open
  ASSERT_EQ(plat_read(fd_, b, sizeof b), 4);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

  ASSERT_EQ(Ctl(kGpioDisableInterrupt, 3), 0);
  ASSERT_TRUE(GpioSetLevel(3, true));
  EXPECT_FALSE(Readable(fd_));
  EXPECT_EQ(GpioInterruptsEnabled(), 1u << 30);
  plat_close(other);
}

// The charger's lines as text files: the level read as a digit, a digit
// written drives the line; the shell's redirection reaches them.
TEST_F(GpioDeviceTest, ChargerLinesReadAndWriteAsText) {
  for (int line : kGpioTextLines) {
    SCOPED_TRACE(line);
    const std::string path = "/proc/sys/gpio/" + std::to_string(line);
    const int fd = plat_open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    char text[4] = {};
    ASSERT_EQ(plat_read(fd, text, sizeof text), 2);
    EXPECT_STREQ(text, "0\n");
    ASSERT_EQ(plat_write(fd, "1\n", 2), 2);
    EXPECT_TRUE(GpioLevel(line));
    // No seek is needed after the earlier read and write: the next read starts at the digit again
    // and shows the new level.
    ASSERT_EQ(plat_read(fd, text, 1), 1);
    EXPECT_EQ(text[0], '1');
    EXPECT_EQ(plat_write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EINVAL);
    plat_close(fd);
  }
  EXPECT_LT(plat_open("/proc/sys/gpio/3", O_RDONLY), 0);
}

}  // namespace
}  // namespace plat::devices
