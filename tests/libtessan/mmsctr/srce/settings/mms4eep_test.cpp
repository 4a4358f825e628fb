// The MMS settings items over the flash block store, the MMSPCI process's
// state, and the string functions.
#include "libtessan/mmsctr/srce/settings/mms4eep.h"

#include <gtest/gtest.h>

#include <cstring>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "tests/handset_app/eep/eep_fixture.h"

// Both flags are defined here because the settings calls in these tests write them. The fixture
// zeroes them before each test, so a value read later comes from that test's own calls.
uint8_t gv_MMS_NetChanged = 0;
uint8_t gv_ProxySelected = 0;

namespace {

class MmsSettings : public eep_testing::EepFixture {
 protected:
  // The base set-up runs first and the defences are cleared last, so the tests that walk
  // Defences() judge only what their own calls reported.
  void SetUp() override {
    EepFixture::SetUp();
    gv_MMS_NetChanged = 0;
    gv_ProxySelected = 0;
    ClearDefences();
  }
};

struct Row {
  uint8_t id;
  uint16_t block;
  uint8_t byte;
};

// Ids 1 to 15 run on without a gap while the byte offset restarts with each block: id 6 is byte 2
// of block 0x0F5A, id 11 is byte 0 of 0x0F5B.
constexpr Row kMap[] = {
    {1, 0x0F59, 0},  {2, 0x0F59, 1},  {3, 0x0F59, 2},  {4, 0x0F5A, 0},  {5, 0x0F5A, 1},
    {6, 0x0F5A, 2},  {7, 0x0F5A, 3},  {8, 0x0F5A, 4},  {9, 0x0F5A, 5},  {10, 0x0F5A, 6},
    {11, 0x0F5B, 0}, {12, 0x0F5B, 1}, {13, 0x0F5B, 2}, {14, 0x0F5B, 3}, {15, 0x0F5C, 0},
};

TEST_F(MmsSettings, EachIdWritesItsOwnByteAndReadsItBack) {
  for (const Row& r : kMap) {
    uint8_t before[8];
    std::memcpy(before, hfd2_30ReadBlockNameInRamImage(r.block), sizeof before);
    // The value differs for each id, 0x41 for id 1 up to 0x4F for id 15, so a write that lands on
    // another item's byte shows.
    const uint8_t value = static_cast<uint8_t>(0x40 + r.id);
    ASSERT_NE(mms4_1write_eeprom(r.id, &value), nullptr) << int(r.id);
    const uint8_t* after = hfd2_30ReadBlockNameInRamImage(r.block);
    // Only block 0x0F5A is compared over 8 bytes; for the others the bytes past the first 4 are
    // left out.
    const int size = r.block == 0x0F5A ? 8 : 4;
    for (int k = 0; k < size; ++k) EXPECT_EQ(after[k], k == r.byte ? value : before[k]) << int(r.id) << " byte " << k;
    EXPECT_EQ(*mms4_0read_eeprom(r.id), value) << int(r.id);
  }
  // The fixture's flash writer is not started: the block store reports each
  // save; the settings items report nothing.
  for (const auto& d : Defences()) EXPECT_NE(d.second & 0xFFFFFF00, kMmsEepBadIdDefence) << std::hex << d.second;
}

TEST_F(MmsSettings, OnlyTheServerProfileMarksTheNetworkChanged) {
  const uint8_t one = 1;
  mms4_1write_eeprom(MMS_EEP_REPORTS_ALLOWED, &one);
  EXPECT_EQ(gv_MMS_NetChanged, 0);
  mms4_1write_eeprom(MMS_EEP_SERVER_PROFILE, &one);
  EXPECT_EQ(gv_MMS_NetChanged, 1);
}

TEST_F(MmsSettings, UnknownIdsReadZeroAndWriteNothing) {
  const uint8_t value = 9;
  // 0 and 16 lie just outside the valid ids 1 to 15, and 255 is the largest id the type can hold.
  for (const uint8_t id : {0, 16, 255}) {
    const uint8_t* p = mms4_0read_eeprom(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 0);
    EXPECT_EQ(mms4_1write_eeprom(id, &value), nullptr);
    EXPECT_TRUE(Reported(kMmsEepBadIdDefence | id)) << int(id);
  }
  // This relies on no item holding 9 beforehand: a 9 found now could only have come from the
  // refused writes.
  for (const Row& r : kMap) EXPECT_NE(*mms4_0read_eeprom(r.id), 9) << int(r.id);
  for (const auto& d : Defences()) EXPECT_EQ(d.first, DIN3_NO_BLOCKING);
}

TEST_F(MmsSettings, CurrentProxyIsTheServerProfilePlusFive) {
  const uint8_t index = 2;
  mms4_1write_eeprom(MMS_EEP_SERVER_PROFILE, &index);
  // The call returns the stored item, 2, and leaves the sum, 2 + 5 = 7, in gv_ProxySelected.
  const uint8_t* read = mms4_2SetCurrentProxy();
  EXPECT_EQ(*read, 2);
  EXPECT_EQ(gv_ProxySelected, 7);
}

TEST(MmsStrings, StrStrIFoldsLettersOnly) {
  const char* text = "Content-Type: Application/VND.WAP.mms-message";
  EXPECT_EQ(MMS_StrStrI(text, "application/vnd.wap"), text + 14);
  EXPECT_EQ(MMS_StrStrI(text, "content"), text);
  EXPECT_EQ(MMS_StrStrI(text, ""), text);
  EXPECT_EQ(MMS_StrStrI(text, "image/"), nullptr);
  EXPECT_EQ(MMS_StrStrI("ab", "abc"), nullptr);
  // '[' and '{' differ only by 0x20 but are not letters.
  EXPECT_EQ(MMS_StrStrI("x[y", "{"), nullptr);
  EXPECT_EQ(MMS_StrStrI("aAa", "AA"), std::strchr("aAa", 'a'));
  EXPECT_EQ(MMS_StrStrI(nullptr, "a"), nullptr);
}

TEST(MmsStrings, ConvertByteStringToInt) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"-42a", -42}, {"a42", 0}, {"", 0}, {"-", 0}, {"007", 7}, {"12 34", 12}, {"2147483647", 2147483647},
      {"99999999999", 2147483647}, {"-2147483648", INT32_MIN},
  };
  // Parsing stops at the first character that is not a digit, so "12 34" gives 12, and a number
  // too large is held at 2147483647.
  for (const Case& c : cases) EXPECT_EQ(MMS_ConvertByteStringToInt(c.text), c.value) << c.text;
  EXPECT_EQ(MMS_ConvertByteStringToInt(nullptr), 0);
}

TEST(MmsPci, TheIdleStateDropsEveryMessage) {
  // The save list is empty and the default row has no handler.
  EXPECT_EQ(s_mmspci_Memorization[0], kRtkIdDefault);
  // Save rows come before the default row, so the walk skips them to reach it.
  const RtkTransition* row = a_mmspci_Idle;
  while (row->id == kRtkIdSave) ++row;
  EXPECT_EQ(row->id, kRtkIdDefault);
  EXPECT_EQ(row->handler, nullptr);
  EXPECT_EQ(row->next, nullptr);
}

}  // namespace
