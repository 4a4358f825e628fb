// The board commands of the battery, the charger, the headset and the
// power key.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/dev_io.h"
#include "platform/board/clock.h"
#include "platform/board/control.h"
#include "platform/devices/accessory_commands.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/battery_model.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/keypad_device.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace plat::devices {
namespace {

class AccessoryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    std::string err;
    plat::board::Clock::SetVirtual(true);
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

TEST_F(AccessoryCommands, AFreshBoardHasNeitherChargerNorHeadset) {
  EXPECT_EQ(Run("charger"), std::vector<std::string>{"out"});
  EXPECT_NE(PmuRegister(kPowerRegister) & kNoExternalPowerBit, 0u);
  EXPECT_EQ(Run("headset"), std::vector<std::string>{"out"});
  EXPECT_TRUE(GpioLevel(kHeadsetLine));
}

// flash fill leaves at most the bytes asked free, in whole blocks, whatever
// the other files take; flash empty gives the room back; bad forms refused.
TEST_F(AccessoryCommands, FlashFillLeavesAtMostTheBytesAskedFree) {
  std::string err;
  ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  ASSERT_EQ(plat::fs::ReplaceFile("/data/other", std::string(5000, 'x'), 0644), 0);  // two blocks
  EXPECT_FALSE(plat::board::RunControlCommand("flash fill 4096").ok);                // no flash yet
  Run("flash 1048576");
  const uint64_t others = plat::fs::FlashUsedBytes();
  struct Case {
    uint64_t free_asked, free_left;
  };
  for (const Case& c : {Case{589824, 589824}, Case{100000, 98304}, Case{0, 0}, Case{600000, 598016},
                        Case{589824, 589824}}) {
    SCOPED_TRACE(c.free_asked);
    Run("flash fill " + std::to_string(c.free_asked));
    EXPECT_EQ(plat::fs::FlashSize() - plat::fs::FlashUsedBytes(), c.free_left);
  }
  // Asking for more room than the flash has leaves no filler.
  Run("flash fill 2000000");
  EXPECT_EQ(plat::fs::FlashUsedBytes(), others);
  Run("flash fill 4096");
  Run("flash empty");
  EXPECT_EQ(plat::fs::FlashUsedBytes(), others);
  Run("flash empty");
  for (const char* bad : {"flash fill", "flash fill -1", "flash fill 12x", "flash empty now", "flash 0"})
    EXPECT_FALSE(plat::board::RunControlCommand(bad).ok) << bad;
  Run("flash off");
  EXPECT_EQ(plat::fs::FlashSize(), 0u);
}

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
  EXPECT_FALSE(GpioLevel(kChargerStateLine));
  Run("charger in");
  EXPECT_TRUE(GpioLevel(kChargerStateLine));  // charging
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

// The power key is the PMU's on-key, not a matrix key: held, it raises the
// press and hold sources; let go, the release source; a tap lets go a
// moment of board time after the press.
TEST_F(AccessoryCommands, ThePowerKeyRaisesThePmusOnKeySources) {
  auto bit = [](int source) { return PmuRegister(source / 8) & (1u << (source % 8)); };
  auto clear = [] { PmuSetRegister(0, 0); };
  clear();
  Run("key hold power");
  EXPECT_NE(bit(kPmuOnKeyPressSource), 0u);
  EXPECT_NE(bit(kPmuOnKeyHoldSource), 0u);
  EXPECT_EQ(bit(kPmuOnKeyReleaseSource), 0u);
  EXPECT_FALSE(plat::board::RunControlCommand("key hold power").ok);
  clear();
  Run("key release power");
  EXPECT_EQ(PmuRegister(0), 1u << kPmuOnKeyReleaseSource);
  EXPECT_FALSE(plat::board::RunControlCommand("key release power").ok);

  clear();
  Run("key press power");
  EXPECT_EQ(bit(kPmuOnKeyReleaseSource), 0u);
  EXPECT_NE(bit(kPmuOnKeyPressSource), 0u);
  plat::board::Clock::Advance(100 * plat::board::kMillis);
  EXPECT_NE(bit(kPmuOnKeyReleaseSource), 0u);
  EXPECT_TRUE(plat::board::RunControlCommand("key press power").ok);
}

// key taps: the keys without an offset at once and in order, the others
// that many milliseconds of board time later; a bad name or offset
// refused before any key moves. key pending counts what is yet unread.
TEST_F(AccessoryCommands, KeyTapsPressKeysInTurnOnTheBoardClock) {
  const int fd = plat_open(KeypadDevice::kNode, O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(plat_ioctl(fd, KeypadDevice::kStartScan), 0);
  auto drain = [fd] {
    std::vector<int> bytes;
    uint8_t b = 0;
    while (plat_read(fd, &b, 1) == 1) bytes.push_back(b);
    return bytes;
  };
  const int five = KeypadDevice::CodeOf("5"), four = KeypadDevice::CodeOf("4");
  const int dual = KeypadDevice::CodeOf("dual");
  const int up = KeypadDevice::kReleaseBit;
  Run("key taps 5 4@50 dual@300 5");
  // key pending: the changes the handset has still to read.
  EXPECT_EQ(Run("key pending"), (std::vector<std::string>{"4"}));
  EXPECT_EQ(drain(), (std::vector<int>{five, five | up, five, five | up}));
  EXPECT_EQ(Run("key pending"), (std::vector<std::string>{"0"}));
  plat::board::Clock::Advance(49 * plat::board::kMillis);
  EXPECT_TRUE(drain().empty());
  plat::board::Clock::Advance(1 * plat::board::kMillis);
  EXPECT_EQ(drain(), (std::vector<int>{four, four | up}));
  plat::board::Clock::Advance(250 * plat::board::kMillis);
  EXPECT_EQ(drain(), (std::vector<int>{dual, dual | up}));
  for (const char* bad : {"key taps", "key taps 5 x", "key taps 5 4@", "key taps 4@-1", "key taps 4@5x",
                          "key taps 4@1234567", "key taps power"}) {
    EXPECT_FALSE(plat::board::RunControlCommand(bad).ok) << bad;
    EXPECT_TRUE(drain().empty()) << bad;
  }
  plat_close(fd);
}

// The key command's help names exactly the keys it accepts, and says
// what each key is on the handset.
TEST_F(AccessoryCommands, KeyHelpListsEveryAcceptedKeyName) {
  std::string key_help;
  for (const std::string& l : Run("help")) {
    if (l.rfind("key - ", 0) == 0) key_help = l;
  }
  const size_t open = key_help.rfind('(');
  const size_t close = key_help.rfind(')');
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << key_help;
  std::set<std::string> listed;
  const std::string list = key_help.substr(open + 1, close - open - 1);
  for (size_t i = 0; i <= list.size();) {
    size_t comma = list.find(", ", i);
    if (comma == std::string::npos) comma = list.size();
    // "NAME" or "NAME LABEL" ("f15 send").
    const std::string item = list.substr(i, comma - i);
    listed.insert(item.substr(0, item.find(' ')));
    i = comma + 2;
  }
  std::set<std::string> accepted = {"power"};
  for (const std::string& n : KeypadDevice::KeyNames()) {
    EXPECT_GE(KeypadDevice::CodeOf(n), 0) << n;
    accepted.insert(n);
  }
  EXPECT_EQ(listed, accepted);
  // And what the keys are on the handset.
  for (const char* k : {"f15 send", "f21 end", "f20 left-softkey", "f16 right-softkey", "f10 up", "f11 down",
                        "f12 left", "f13 right", "f18 *", "f19 #", "dual clear", "power on-key"})
    EXPECT_NE(list.find(k), std::string::npos) << k << " in " << key_help;
  // Every name a user might try is listed exactly when it is accepted.
  std::vector<std::string> tries = {"dual", "f", "fN"};
  for (int i = 0; i <= 40; ++i) tries.push_back("f" + std::to_string(i));
  for (int i = 0; i <= 9; ++i) tries.push_back(std::to_string(i));
  for (const std::string& t : tries) EXPECT_EQ(listed.count(t) == 1, KeypadDevice::CodeOf(t) >= 0) << t;
}

}  // namespace
}  // namespace plat::devices
