// The board commands of the battery, the charger and the headset.
#include <gtest/gtest.h>

#include "platform/board/board.h"
#include "platform/board/control.h"
#include "platform/devices/accessory_commands.h"
#include "platform/devices/battery_model.h"
#include "platform/devices/board_devices.h"
#include "tests/support/temp_root.h"

namespace plat::devices {
namespace {

class AccessoryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    std::string err;
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(RegisterBoardDevices(&err)) << err;
  }
  void TearDown() override {
    UnregisterBoardDevices();
    plat::board::StopBoard();
  }
  static std::vector<std::string> Run(const std::string& line) {
    auto r = plat::board::RunControlCommand(line);
    EXPECT_TRUE(r.ok) << line << ": " << r.error;
    return r.lines;
  }
  handset_testing::TempRoot root_{"accessory-commands"};
};

TEST_F(AccessoryCommands, BatteryVoltageSetsTheConverterCount) {
  Run("battery 3700");
  EXPECT_EQ(AdcValue(kBatteryChannel), 500);
  EXPECT_EQ(Run("battery"), std::vector<std::string>{"3700 mV"});
  Run("battery 0");
  EXPECT_EQ(AdcValue(kBatteryChannel), 0);
  EXPECT_FALSE(plat::board::RunControlCommand("battery 6001").ok);
  EXPECT_FALSE(plat::board::RunControlCommand("battery -1").ok);
  EXPECT_FALSE(plat::board::RunControlCommand("battery 12x").ok);
}

TEST_F(AccessoryCommands, ChargerPlugSetsThePowerBitAndRaisesItsSource) {
  Run("charger out");
  EXPECT_EQ(Run("charger"), std::vector<std::string>{"out"});
  EXPECT_NE(PmuRegister(kPowerRegister) & kNoExternalPowerBit, 0u);
  EXPECT_NE(PmuRegister(1) & (1u << (kPowerUnplugSource - 8)), 0u);
  Run("charger in");
  EXPECT_EQ(Run("charger"), std::vector<std::string>{"in"});
  EXPECT_EQ(PmuRegister(kPowerRegister) & kNoExternalPowerBit, 0u);
  EXPECT_TRUE(GpioLevel(kAccessoryKindLine));
  EXPECT_NE(PmuRegister(1) & (1u << (kPowerPlugSource - 8)), 0u);
  EXPECT_FALSE(plat::board::RunControlCommand("charger maybe").ok);
}

TEST_F(AccessoryCommands, HeadsetPlugDrivesItsLineLow) {
  Run("headset in");
  EXPECT_FALSE(GpioLevel(kHeadsetLine));
  EXPECT_EQ(Run("headset"), std::vector<std::string>{"in"});
  Run("headset out");
  EXPECT_TRUE(GpioLevel(kHeadsetLine));
  EXPECT_EQ(Run("headset"), std::vector<std::string>{"out"});
}

}  // namespace
}  // namespace plat::devices
