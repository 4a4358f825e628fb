#include <cstring>
#include <string>
#include <vector>

#include "handset_app/hw/devinfo.h"
#include "hw_test_util.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"

namespace {

using plat::devices::kVersionEntryOffset;
using plat::devices::kVersionEntrySize;
using plat::devices::kVersionNameSize;

class DevInfoTest : public hw_testing::HwFixture {
 protected:
  // A table of `count` entries "N<i>" = "V<i>".
  static std::vector<uint8_t> Table(uint32_t count, uint32_t filled) {
    std::vector<uint8_t> t(DEVINFO_TABLE_SIZE, 0);
    t[12] = static_cast<uint8_t>(count >> 24);
    t[13] = static_cast<uint8_t>(count >> 16);
    t[14] = static_cast<uint8_t>(count >> 8);
    t[15] = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < filled; ++i) {
      char* e = reinterpret_cast<char*>(&t[kVersionEntryOffset + i * kVersionEntrySize]);
      std::snprintf(e, kVersionNameSize, "N%u", i);
      std::snprintf(e + kVersionNameSize, DEVINFO_VALUE_SIZE, "V%u", i);
    }
    return t;
  }
};

TEST_F(DevInfoTest, VersionStringOfEntryTwoIsTheSoftwareVersion) {
  char v[DEVINFO_VALUE_SIZE];
  ASSERT_EQ(devinfo_GetVersionString(v, 2), 0);
  EXPECT_STREQ(v, "0.1.0");
  for (int bad : {-1, 30}) {
    std::strcpy(v, "stale");
    EXPECT_EQ(devinfo_GetVersionString(v, bad), -1);
    EXPECT_STREQ(v, "");
  }
}

TEST_F(DevInfoTest, AllEntriesStopAtThirtyWhateverTheCount) {
  plat::devices::SetVersionTable(Table(40, 30));
  std::vector<std::string> names_buf(31, std::string(DEVINFO_NAME_SIZE, 'x'));
  std::vector<std::string> values_buf(31, std::string(DEVINFO_VALUE_SIZE, 'x'));
  std::vector<char*> names, values;
  for (auto& s : names_buf) names.push_back(s.data());
  for (auto& s : values_buf) values.push_back(s.data());
  ASSERT_EQ(devinfo_GetVersionEntries(names.data(), values.data(), -1), 0);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(std::string(names[i]), "N" + std::to_string(i));
    EXPECT_EQ(std::string(values[i]), "V" + std::to_string(i));
  }
  EXPECT_EQ(names_buf[30], std::string(DEVINFO_NAME_SIZE, 'x'));  // untouched

  plat::devices::SetVersionTable(Table(3, 3));
  ASSERT_EQ(devinfo_GetVersionEntries(nullptr, values.data(), 1), 0);
  EXPECT_STREQ(values[0], "V1");
}

TEST_F(DevInfoTest, UnterminatedFieldsAreCutToTheirDestination) {
  auto t = Table(1, 0);
  std::memset(&t[kVersionEntryOffset], 'n', kVersionEntrySize);  // no zero anywhere
  plat::devices::SetVersionTable(t);
  char name[DEVINFO_NAME_SIZE], value[DEVINFO_VALUE_SIZE];
  char* names[] = {name};
  char* values[] = {value};
  ASSERT_EQ(devinfo_GetVersionEntries(names, values, -1), 0);
  EXPECT_EQ(std::string(name), std::string(DEVINFO_NAME_SIZE - 1, 'n'));
  EXPECT_EQ(std::string(value), std::string(DEVINFO_VALUE_SIZE - 1, 'n'));
}

TEST_F(DevInfoTest, AShortOrFailedReadCopiesNothing) {
  auto dev = plat::board::FindDevice("/dev/mtdb-ctrl");
  uint8_t buf[DEVINFO_TABLE_SIZE];
  dev->InjectFault(plat::board::Op::kRead, 0, EIO, 1);
  EXPECT_EQ(devinfo_ReadVersionTable(buf), 0);

  char v[DEVINFO_VALUE_SIZE] = "stale";
  char* values[] = {v};
  dev->InjectFault(plat::board::Op::kRead, 0, EIO, 1);
  EXPECT_EQ(devinfo_GetVersionEntries(nullptr, values, 2), -1);
  EXPECT_STREQ(v, "stale");

  plat::board::UnregisterDevice("/dev/mtdb-ctrl");
  EXPECT_EQ(devinfo_ReadVersionTable(buf), 0);
  EXPECT_EQ(devinfo_GetVersionString(v, 2), -1);
  EXPECT_STREQ(v, "");
  EXPECT_EQ(devinfo_WriteVersionTable(buf), DEVINFO_WRITE_FAILED);
  // Every open was closed again.
  size_t opens = 0, releases = 0;
  for (const auto& c : dev->Calls()) {
    opens += c.op == plat::board::Op::kOpen;
    releases += c.op == plat::board::Op::kRelease;
  }
  EXPECT_EQ(opens, releases);
}

TEST_F(DevInfoTest, AWrittenTableIsReadBack) {
  auto t = Table(2, 2);
  ASSERT_EQ(devinfo_WriteVersionTable(t.data()), 0);
  std::vector<uint8_t> back(DEVINFO_TABLE_SIZE);
  ASSERT_EQ(devinfo_ReadVersionTable(back.data()), 1);
  EXPECT_EQ(back, t);
  EXPECT_EQ(devinfo_OpenVersionDevice("a+"), -1);
}

}  // namespace
