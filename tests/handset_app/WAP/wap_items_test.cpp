// The connection settings by item id over the factory defaults of the
// WAP sections in the RAM image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/eep/image/wap_blocks.h"

namespace {

namespace blk = eep::block;
using eep::WapProfileBlock;

// Refilling the three sections before each test keeps the tests independent: whatever one test
// writes to the RAM image is gone when the next starts.
class WapItems : public ::testing::Test {
 protected:
  void SetUp() override {
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    for (uint8_t s : {eep::HEE_WAP_DATA_SECTION, eep::HEE_WAP_ENCRYPTED_DATA_SECTION, eep::HEE_SETTINGS_SECTION}) {
      ASSERT_TRUE(eep::FillDefaults(s, eep::RamImage(s))) << int{s};
    }
  }
  // Profile blocks have consecutive ids, so n is added to the first one. The reference points into
  // the live image, so a test can compare raw bytes with what the item calls return.
  static WapProfileBlock& Profile(int n) {
    return *reinterpret_cast<WapProfileBlock*>(hfd2_30ReadBlockNameInRamImage(static_cast<uint16_t>(eep::kWapFirstProfileBlock + n)));
  }
  static uint8_t* Block(uint16_t id) { return hfd2_30ReadBlockNameInRamImage(id); }
  static void Write(uint8_t item, uint8_t index, const char* text, uint8_t flag = 0) {
    wap1_1WriteEeprom(item, index, reinterpret_cast<const uint8_t*>(text), flag);
  }
  // Passes the address of a single byte with no NUL behind it, so it suits the one-byte items and
  // not the texts.
  static void WriteByte(uint8_t item, uint8_t index, uint8_t v, uint8_t flag = 0) { wap1_1WriteEeprom(item, index, &v, flag); }
  static uint8_t ReadByte(uint8_t item, uint8_t index = 0) { return static_cast<uint8_t>(wap1_0ReadEeprom(item, index)[0]); }
};

TEST_F(WapItems, FactoryDefaults) {
  const uint8_t options[4] = {0x08, 0x30, 0x03, 0x03};
  EXPECT_EQ(std::memcmp(Block(blk::HEE_WAP_DATA_USER_FEATURES), options, 4), 0);
  EXPECT_EQ(Block(blk::HEE_WAP_DATA_CHARACTER_SET)[1], 106);
  EXPECT_EQ(Block(blk::HEE_WAP_INACTIVITY_TIMEOUT)[1], 120);
  EXPECT_EQ(ReadByte(TPW_QOS_MEAN), 31);
  EXPECT_EQ(ReadByte(TPW_QOS_MIN_MEAN), 31);
  EXPECT_EQ(ReadByte(TPW_OPTION_14), 1);
  EXPECT_EQ(ReadByte(25), 3);
  EXPECT_EQ(ReadByte(30), 3);
  for (uint8_t item : {24, 26, 27, 29, 31, 32}) EXPECT_EQ(ReadByte(item), 0) << int{item};
  for (uint8_t m = 0; m < 10; ++m) {
    EXPECT_STREQ(wap1_0ReadEeprom(TPW_BOOKMARK_URL, m), "http://");
    EXPECT_STREQ(wap1_0ReadEeprom(TPW_BOOKMARK_TITLE, m), "");
  }
  for (uint8_t n = 0; n < 10; ++n) {
    const WapProfileBlock& p = Profile(n);
    EXPECT_EQ(p.selector, 0);
    EXPECT_EQ(p.unused1, 120);
    // The linger time is stored high byte first: 180 is the bytes 0x00 and 0xB4.
    EXPECT_EQ(p.linger[0] << 8 | p.linger[1], 180);
    EXPECT_STREQ(wap1_0ReadEeprom(TPW_GPRS_IP_ADDRESS, n), "0.0.0.0");
    EXPECT_STREQ(wap1_0ReadEeprom(TPW_IP_PORT, n), "9201");
    EXPECT_STREQ(wap1_0ReadEeprom(TPW_GPRS_IP_PORT, n), "9201");
    // No operator presets: every text is empty, login and password too.
    for (uint8_t item : {TPW_PROFILE_NAME, TPW_ISP_NUMBER, TPW_ISP_LOGIN, TPW_ISP_PASSWORD, TPW_APN, TPW_GPRS_LOGIN,
                         TPW_GPRS_PASSWORD})
      EXPECT_STREQ(wap1_0ReadEeprom(item, n), "") << int{n} << " " << int{item};
    for (uint8_t b : p.unused219) EXPECT_EQ(b, 0xFF);
    // The connection mode sits in bits 2 and 3 of the bearer byte: 0x08 >> 2 gives mode 2 for the
    // first two profiles, 0x0C >> 2 gives mode 3 for the others.
    EXPECT_EQ(p.bearer, n <= 1 ? 0x08 : 0x0C) << int{n};
    EXPECT_EQ(ReadByte(TPW_CONNECTION_MODE, n), n <= 1 ? 2 : 3);
  }
  EXPECT_EQ(ReadByte(TPW_SELECTED_PROFILE), 0);
  EXPECT_EQ(ReadByte(TPW_WAP_PUSH_MESSAGE), 0);
}

TEST_F(WapItems, EmptyHomePageReadsAsSchemeAndStaysInTheImage) {
  std::memset(Profile(3).homepage, 0, sizeof Profile(3).homepage);
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_HOMEPAGE_URL, 3), "http://");
  // Looks at the image itself, because the read has to write the scheme back into the emptied
  // field and not merely return it.
  EXPECT_EQ(std::string(Profile(3).homepage, 7), "http://");
}

struct AddressCase {
  const char* text;
  const char* stored;
};

TEST_F(WapItems, AddressAndPortTexts) {
  // A missing part, a part above 255 or one that is no number becomes 0, and a fifth part is
  // dropped. So "0.x.256.7" keeps just its last part and reads 0.0.0.7.
  const AddressCase addresses[] = {
      {"10.1.2", "10.1.2.0"},      {"300.1.2.3", "0.1.2.3"}, {"", "0.0.0.0"},
      {"192.168.0.254", "192.168.0.254"}, {"1.2.3.4.5", "1.2.3.4"}, {"0.x.256.7", "0.0.0.7"},
  };
  for (const auto& c : addresses) {
    Write(TPW_GPRS_IP_ADDRESS, 2, c.text);
    EXPECT_STREQ(wap1_0ReadEeprom(TPW_GPRS_IP_ADDRESS, 2), c.stored) << c.text;
  }
  wap1_1WriteEeprom(TPW_IP_ADDRESS, 2, nullptr, 0);
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_IP_ADDRESS, 2), "0.0.0.0");

  // Ports above 65535 are held at that limit. The last case does not fit in 32 bits either, so a
  // conversion that wraps would show here.
  const AddressCase ports[] = {{"70000", "65535"}, {"", "0"}, {"8080", "8080"}, {"99999999999", "65535"}};
  for (const auto& c : ports) {
    Write(TPW_GPRS_IP_PORT, 4, c.text);
    EXPECT_STREQ(wap1_0ReadEeprom(TPW_GPRS_IP_PORT, 4), c.stored) << c.text;
  }
  Write(TPW_IP_PORT, 4, "8080");
  // 8080 is 0x1F90, stored high byte first.
  EXPECT_EQ(Profile(4).isp_port[0], 0x1F);
  EXPECT_EQ(Profile(4).isp_port[1], 0x90);
}

TEST_F(WapItems, TextFieldsKeepTheirWidthAndReadTerminated) {
  const std::string long_apn(150, 'a');
  Write(TPW_APN, 1, long_apn.c_str());
  EXPECT_EQ(wap1_0ReadEeprom(TPW_APN, 1), std::string(101, 'a'));
  EXPECT_EQ(Profile(1).gprs_login[0], 0);  // the next field is untouched
  Write(TPW_APN, 1, "short");
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_APN, 1), "short");
  // The five letters fill bytes 0 to 4. The rest must be zero, or the tail of the long name
  // written before would still be in the field.
  for (size_t i = 5; i < sizeof Profile(1).apn; ++i) EXPECT_EQ(Profile(1).apn[i], 0);
  Write(TPW_PROFILE_NAME, 0, "Office");
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_PROFILE_NAME, 0), "Office");
  Write(TPW_BOOKMARK_URL, 9, std::string(100, 'u').c_str());
  EXPECT_EQ(wap1_0ReadEeprom(TPW_BOOKMARK_URL, 9), std::string(88, 'u'));
}

TEST_F(WapItems, MmsPort) {
  // The server number counts from profile 5: server 1 takes its port from profile 6, server 0 from
  // profile 5.
  Block(blk::HEE_MMS_CURRENT_SERVER)[0] = 1;
  Write(TPW_GPRS_IP_PORT, 6, "9201");
  EXPECT_EQ(get_mms_as_port(), 9201);
  Write(TPW_GPRS_IP_PORT, 6, "8002");
  EXPECT_EQ(get_mms_as_port(), 8002);
  Block(blk::HEE_MMS_CURRENT_SERVER)[0] = 0;
  Write(TPW_GPRS_IP_PORT, 5, "0");
  EXPECT_EQ(get_mms_as_port(), 0);
  Block(blk::HEE_MMS_CURRENT_SERVER)[0] = 200;  // no such profile: the first
  EXPECT_EQ(get_mms_as_port(), 0);
}

TEST_F(WapItems, QualityOfServiceBits) {
  uint8_t* o = Block(blk::HEE_WAP_DATA_USER_FEATURES);
  // Kept to show that a write with flag 1 goes to the minimum value and leaves the byte holding
  // the flag 0 value alone.
  const uint8_t byte3 = o[3];
  WriteByte(26, 0, 5, 1);  // the minimum item 31: byte 1 bits 1-3
  EXPECT_EQ((o[1] >> 1) & 7, 5);
  EXPECT_EQ(o[3], byte3);
  EXPECT_EQ(ReadByte(31), 5);
  EXPECT_EQ(ReadByte(26), 0);
  WriteByte(26, 0, 6, 0);
  EXPECT_EQ(o[3] >> 5, 6);
  // The value 2 is binary 10, so the high bit is set and the low bit, in the next byte, is clear.
  WriteByte(24, 0, 2, 1);  // item 29: high bit byte 1 bit 0, low bit byte 2 bit 7
  EXPECT_EQ(o[1] & 1, 1);
  EXPECT_EQ(o[2] >> 7, 0);
  EXPECT_EQ(ReadByte(29), 2);
  // 9 is binary 1001: the upper three bits 100 give 4 and the lowest bit 1 goes to the other byte.
  WriteByte(27, 0, 9, 1);  // item 32: byte 0 bits 0-2 = 4, byte 1 bit 7 = 1
  EXPECT_EQ(o[0] & 7, 4);
  EXPECT_EQ(o[1] >> 7, 1);
  EXPECT_EQ(ReadByte(32), 9);
  // The show-images bit shares byte 0 with this value and has to survive the write.
  EXPECT_EQ(o[0] & eep::kWapShowImagesBit, eep::kWapShowImagesBit);
  const uint8_t selected = *Block(blk::HEE_WAP_ENCRYPTED_DATA_SELECTED_PROFILE);
  WriteByte(28, 0, 7, 0);
  EXPECT_EQ(ReadByte(TPW_QOS_MEAN), 7);
  EXPECT_EQ(ReadByte(TPW_QOS_MIN_MEAN), 31);
  EXPECT_EQ(*Block(blk::HEE_WAP_ENCRYPTED_DATA_SELECTED_PROFILE), selected);
  WriteByte(28, 0, 9, 1);
  EXPECT_EQ(ReadByte(TPW_QOS_MIN_MEAN), 9);
  WriteByte(30, 0, 1, 0);  // not written directly
  EXPECT_EQ(ReadByte(30), 3);
}

TEST_F(WapItems, BearerFollowsTheSelectedProfile) {
  WriteByte(TPW_CONNECTION_MODE, 2, 1);
  WriteByte(TPW_SELECTED_PROFILE, 0, 2);
  // The bearer is that of the selected profile, 2, so the index passed makes no difference.
  for (uint8_t index : {0, 5, 9}) EXPECT_EQ(ReadByte(TPW_WAP_BEARER, index), 1);
  WriteByte(TPW_LINE_TYPE, 2, 0xFF);
  // One bit of the 0xFF is kept: mode 1 gives 0x04 and the line type adds 0x02. The mode beside it
  // is unchanged.
  EXPECT_EQ(Profile(2).bearer, 0x06);
  EXPECT_EQ(ReadByte(TPW_LINE_TYPE, 2), 1);
  WriteByte(TPW_PROFILE_OPTION, 2, 0x5A);
  EXPECT_EQ(ReadByte(TPW_PROFILE_OPTION, 2), 0x5A);
}

TEST_F(WapItems, BookmarkResetPushItemsAndUnlistedIds) {
  Write(TPW_BOOKMARK_TITLE, 3, "News");
  Write(TPW_BOOKMARK_URL, 3, "http://news.example/");
  WriteByte(TPW_BOOKMARK_RESET, 3, 0);
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_BOOKMARK_URL, 3), "http://");
  const auto* mark = reinterpret_cast<const eep::WapBookmark*>(Block(blk::HEE_WAP_DATA_BOOKMARK_ARRAY)) + 3;
  for (char c : mark->title) EXPECT_EQ(c, 0);

  WriteByte(TPW_WAP_PUSH_MESSAGE, 0, kWapPushFromCentreOnly);
  EXPECT_EQ(ReadByte(TPW_WAP_PUSH_MESSAGE), kWapPushFromCentreOnly);
  wap_SetDefaultPushCentre("+3312345678901234567890123");
  // The two ways in cut at different lengths: the default centre keeps 22 characters, the item
  // write below keeps 20 and a NUL at byte 20.
  EXPECT_STREQ(wap_GetItem42Text(), "+331234567890123456789");
  Write(TPW_PUSH_SMSC_NUMBER, 0, "+33123456789012345678901");
  EXPECT_STREQ(wap_GetItem42Text(), "+3312345678901234567");
  EXPECT_EQ(Block(blk::HEE_WAP_DATA_PUSH_MESSAGE_SMSC_NUMBER)[20], 0);

  // A snapshot of the section with the profiles. The junk writes to unlisted ids and to index 10
  // must leave it identical byte for byte.
  uint8_t before[4320];
  std::memcpy(before, eep::RamImage(eep::HEE_WAP_ENCRYPTED_DATA_SECTION), sizeof before);
  for (uint8_t item : {2, 3, 11, 12, 13, 15, 17, 37, 39, 40, 43, 99, 255}) {
    EXPECT_STREQ(wap1_0ReadEeprom(item, 1), "") << int{item};
    Write(item, 1, "junk");
  }
  // Indexes outside 0..9 read as empty and are not written.
  EXPECT_STREQ(wap1_0ReadEeprom(TPW_APN, 10), "");
  Write(TPW_APN, 10, "far");
  EXPECT_EQ(std::memcmp(before, eep::RamImage(eep::HEE_WAP_ENCRYPTED_DATA_SECTION), sizeof before), 0);
}

TEST_F(WapItems, ResultBuffersBelongToTheCallingThread) {
  Write(TPW_GPRS_IP_ADDRESS, 0, "1.1.1.1");
  Write(TPW_GPRS_IP_ADDRESS, 1, "2.2.2.2");
  const char* mine = wap1_0ReadEeprom(TPW_GPRS_IP_ADDRESS, 0);
  std::thread([] { EXPECT_STREQ(wap1_0ReadEeprom(TPW_GPRS_IP_ADDRESS, 1), "2.2.2.2"); }).join();
  EXPECT_STREQ(mine, "1.1.1.1");
}

}  // namespace
