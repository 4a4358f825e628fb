// The driver's controls against the board's SIM interface.
#include <gtest/gtest.h>

#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/sim/dsmc.h"
#include "platform/devices/sim_device.h"
#include "tests/handset_app/hw/hw_test_util.h"

namespace {

class DsmcTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    dpw_OpenPowerControl();
    ASSERT_EQ(dsmc0_StartReceiveThread(), 0);
  }
  void TearDown() override {
    dsmc0_StopReceiveThread();
    HwFixture::TearDown();
  }
};

TEST_F(DsmcTest, RateSupplyAndControlRegister) {
  const struct {
    uint8_t rate;
    uint32_t bits;
  } rates[] = {{0x40, 0x800}, {0x20, 0x800}, {0x10, 0x1000}, {0x08, 0x1800}, {0x11, 0}, {0, 0}};
  for (const auto& r : rates) {
    dsmc0_SetBaudRate(r.rate);
    EXPECT_EQ(plat::devices::SimState().control & 0x1800, r.bits) << int(r.rate);
    EXPECT_NE(plat::devices::SimState().aux & plat::devices::kSimAuxCardClock, 0u);
  }

  const struct {
    int level;
    int supply;
  } levels[] = {{2, 2}, {0, 1}, {1, 0}, {7, 0}};
  for (const auto& l : levels) {
    dsmc0_SetVoltage(l.level);
    EXPECT_EQ(plat::devices::SimState().supply, l.supply) << l.level;
  }

  const struct {
    uint8_t mode;
    uint32_t control;
    uint8_t status;  // read back with the card inserted
  } modes[] = {
      {0x00, 0x22884001, 0x11},
      {0x01, 0xa2884001, 0x11},
      {0x05, 0xa2884009, 0x05},
      {0x0d, 0xa288400d, 0x0d},
      {0x40, 0x2a884101, 0x51},
  };
  for (const auto& m : modes) {
    EXPECT_EQ(dsmc0_ControlForMode(m.mode), m.control) << int(m.mode);
    dsmc0_SetModeBits(m.mode, 0xff);
    dsmc0_ApplyMode();
    EXPECT_EQ(plat::devices::SimState().control, m.control);
    dsmc0_ReadStatus();
    EXPECT_EQ(dsmc0_CardStatus(), m.status) << int(m.mode);
  }
  EXPECT_EQ(dsmc0_IsCardPresent(), 1);
  ASSERT_TRUE(plat::devices::SimRemoveCard());
  EXPECT_EQ(dsmc0_IsCardPresent(), 0);
}

}  // namespace
