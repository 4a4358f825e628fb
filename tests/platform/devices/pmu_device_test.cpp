/*
 * Checks the PMU node's registers, interrupt reports and restart control. A raised source is first
 * kept in the status registers, which a read clears; it becomes a poll report only when the device
 * is armed and the source is not masked. The tests raise sources by control command or direct call
 * and look at the status and the report separately.
 */
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/board/control.h"
#include "platform/board/dev_io.h"
#include "platform/devices/board_abi.h"
#include "devices_test_util.h"

namespace plat::devices {
namespace {

using plat::board::RunControlCommand;

class PmuDeviceTest : public testing::BoardFixture {
 protected:
  void SetUp() override {
    BoardFixture::SetUp();
    fd_ = plat_open("/dev/pmu", O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) plat_close(fd_);
    BoardFixture::TearDown();
  }
  bool Readable() {
    pollfd p{fd_, POLLIN, 0};
    return plat_poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
  }
  int Read(uint32_t reg, int count, uint8_t* out) {
    PmuReadRecord r{};
    r.reg = reg;
    r.data[0] = static_cast<uint8_t>(count);
    // The first data byte carries the count in and the first register's value out, so the record
    // has to be filled anew for each call. On failure the caller's buffer is left untouched.
    int rc = plat_ioctl(fd_, kPmuReadRegisters, &r);
    // Count 0 is the one-register form.
    if (rc == 0) std::copy(r.data, r.data + std::clamp(count, 1, kPmuMaxRead), out);
    return rc;
  }
  int Write(uint32_t reg, uint8_t v) {
    PmuWriteRecord w{reg, v, {}};
    return plat_ioctl(fd_, kPmuWriteRegister, &w);
  }

  int fd_ = -1;
};

TEST_F(PmuDeviceTest, RegistersReadAndWriteAndStatusClearsOnRead) {
  ASSERT_EQ(Write(29, 184), 0);
  ASSERT_TRUE(RunControlCommand("pmu irq 4").ok);
  ASSERT_TRUE(RunControlCommand("pmu irq 9").ok);
  uint8_t v[32] = {};
  ASSERT_EQ(Read(0, 3, v), 0);
  // Each status register holds eight sources. Source 4 is bit 4 of register 0, which gives 0x10;
  // source 9 is bit 1 of register 1, which gives 0x02.
  EXPECT_EQ(v[0], 0x10);
  EXPECT_EQ(v[1], 0x02);
  EXPECT_EQ(v[2], 0x00);
  ASSERT_EQ(Read(0, 3, v), 0);
  EXPECT_EQ(v[0] | v[1] | v[2], 0);
  ASSERT_EQ(Read(29, 1, v), 0);
  EXPECT_EQ(v[0], 184);
  EXPECT_EQ(PmuRegister(29), 184);

  // The one-register form {reg, value}: count 0 reads one register.
  v[0] = 0;
  // The buffer was zeroed just before, so the 184 from the earlier read cannot make this check
  // pass.
  ASSERT_EQ(Read(29, 0, v), 0);
  EXPECT_EQ(v[0], 184);
  // More than 32, or past the last register: refused.
  EXPECT_EQ(Read(0, 33, v), -1);
  // Starting two registers before the end, a count of 3 takes in the last two and one past them.
  EXPECT_EQ(Read(kPmuRegisters - 2, 3, v), -1);
  EXPECT_EQ(Write(kPmuRegisters, 1), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(PmuDeviceTest, AnInterruptIsReportedOncePerArm) {
  ASSERT_TRUE(RunControlCommand("pmu irq 5").ok);
  EXPECT_FALSE(Readable());  // not armed yet: status only
  ASSERT_EQ(plat_ioctl(fd_, kPmuArmNotify, 0), 0);
  // Arming does not report source 5, which was raised earlier; only a raise after the arm counts.
  EXPECT_FALSE(Readable());

  ASSERT_TRUE(PmuRaiseInterrupt(2));
  EXPECT_TRUE(Readable());
  EXPECT_TRUE(Readable());  // stays until taken
  // Arming again takes the waiting report but leaves the status alone, so the read below still
  // finds sources 2 and 5: 0x04 | 0x20 = 0x24.
  ASSERT_EQ(plat_ioctl(fd_, kPmuArmNotify, 0), 0);
  EXPECT_FALSE(Readable());
  uint8_t v[3];
  ASSERT_EQ(Read(0, 3, v), 0);
  EXPECT_EQ(v[0], 0x24);  // both sources stayed pending in the status
}

// Enabling interrupts arms as 0x508a does; disabling drops the arm and a
// pending report.
TEST_F(PmuDeviceTest, EnableAndDisableInterruptsArmAndDisarm) {
  ASSERT_EQ(plat_ioctl(fd_, kPmuEnableInterrupts, 0), 0);
  ASSERT_TRUE(PmuRaiseInterrupt(kPmuOnKeyPressSource));
  EXPECT_TRUE(Readable());
  ASSERT_EQ(plat_ioctl(fd_, kPmuDisableInterrupts, 0), 0);
  EXPECT_FALSE(Readable());
  ASSERT_TRUE(PmuRaiseInterrupt(kPmuOnKeyPressSource));
  EXPECT_FALSE(Readable());
  ASSERT_EQ(plat_ioctl(fd_, kPmuEnableInterrupts, 0), 0);
  // The raise made while disabled is not reported late; a new one is needed after enabling.
  EXPECT_FALSE(Readable());
  ASSERT_TRUE(PmuRaiseInterrupt(kPmuOnKeyPressSource));
  EXPECT_TRUE(Readable());
}

TEST_F(PmuDeviceTest, MaskedSourcesRaiseWhenUnmasked) {
  ASSERT_EQ(plat_ioctl(fd_, kPmuArmNotify, 0), 0);
  ASSERT_EQ(Write(kPmuMaskRegister + 1, 0x02), 0);  // mask source 9
  // A masked raise must not use up the arm, because clearing the mask below has to produce the
  // report without a second raise.
  ASSERT_TRUE(PmuRaiseInterrupt(9));
  EXPECT_FALSE(Readable());
  ASSERT_EQ(Write(kPmuMaskRegister + 1, 0x00), 0);
  EXPECT_TRUE(Readable());
}

TEST_F(PmuDeviceTest, ControlCommandsCheckTheirArguments) {
  struct Case {
    const char* line;
    bool ok;
  };
  // The limits are tried from both sides: 23 is the last source of three status registers and 24
  // is one past it, while 256 is one more than a register byte holds.
  const Case cases[] = {
      {"pmu irq 23", true},     {"pmu irq 24", false},    {"pmu irq -1", false},
      {"pmu reg 3 0x01", true}, {"pmu reg 3 256", false}, {"pmu reg 64 0", false},
      {"pmu reg x 1", false},   {"pmu", false},           {"pmu bogus 1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RunControlCommand(c.line).ok, c.ok) << c.line;
  auto r = RunControlCommand("pmu reg 3");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.lines.size(), 1u);
  // Register 3 still holds the 1 from the accepted command, so the refused 256 did not change it.
  EXPECT_EQ(r.lines[0], "1");
}

TEST_F(PmuDeviceTest, PrepareRestartTakesOnlyItsValues) {
  uint32_t v = kPmuRestartValue;
  EXPECT_EQ(plat_ioctl(fd_, kPmuPrepareRestart, &v), 0);
  uint32_t normal = kPmuNormalStartValue;
  EXPECT_EQ(plat_ioctl(fd_, kPmuPrepareRestart, &normal), 0);
  uint32_t bad = 7;
  EXPECT_EQ(plat_ioctl(fd_, kPmuPrepareRestart, &bad), -1);
  EXPECT_EQ(plat_ioctl(fd_, kPmuPrepareRestart, nullptr), -1);
  // Only the two accepted values are counted; the wrong value and the null pointer are not.
  EXPECT_EQ(PmuRestartControls(), 2);
}

}  // namespace
}  // namespace plat::devices
