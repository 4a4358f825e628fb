// The H.323 parameter items over the settings blocks: positions,
// big-endian numbers, the profile records, the refused items, the string
// tables, and the password sealed at rest with the device key.
#include "handset_app/callsettings/h323_items.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "handset_app/callsettings/password_seal.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "platform/devices/device_key.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

namespace {

// Blocks of the catalogue's sizes, zero at first, with the saves counted.
struct Blocks {
  // A block appears here at its first access, as zeros of the size that LocateBlock gives, and its
  // vector is never resized after that. Pointers into it therefore stay valid for the life of this
  // object, and the tests rely on that when they hold one across several writes.
  std::map<BlockName, std::vector<uint8_t>> data;
  std::vector<BlockName> saves;
  // Read and Save are static, so they carry no object with them and find their blocks through this
  // one pointer. Only one Blocks can be in use at a time, and any access needs one to be alive.
  static Blocks*& Current() {
    static Blocks* b = nullptr;
    return b;
  }
  // An id unknown to the catalogue gives nullptr and leaves *size unset. A known id gives the live
  // bytes, not a copy, so a change made through the pointer is seen by the next read.
  static uint8_t* Read(BlockName id, uint16_t* size) {
    auto& d = Current()->data;
    if (!d.count(id)) {
      uint16_t offset = 0, n = 0;
      if (!eep::LocateBlock(id, &offset, &n)) return nullptr;
      d[id].assign(n, 0);
    }
    *size = static_cast<uint16_t>(d[id].size());
    return d[id].data();
  }
  // The whole block is copied, so the caller must pass as many bytes as the catalogue size. The id
  // is then appended, which lets a test check both which block was saved and how often.
  static bool Save(BlockName id, uint8_t* bytes) {
    uint16_t size = 0;
    uint8_t* at = Read(id, &size);
    memcpy(at, bytes, size);
    Current()->saves.push_back(id);
    return true;
  }
  const h323set::BlockAccess access{&Read, &Save, nullptr};
  // The newest object takes over Current(), and the destructor clears it, so no test can reach the
  // blocks of the one before it.
  Blocks() { Current() = this; }
  ~Blocks() { Current() = nullptr; }
  uint8_t* At(BlockName id, uint16_t at) {
    uint16_t size = 0;
    return Read(id, &size) + at;
  }
};

// A fresh root and fresh zeroed blocks for each test. root_ is declared first, so it is in place
// before blocks_ and goes away after it.
class H323ItemsTest : public ::testing::Test {
 protected:
  handset_testing::TempRoot root_{"h323-items"};
  Blocks blocks_;
  int Read(int profile, uint8_t item, char* text, uint32_t* v32, uint16_t* v16) {
    return h323set::ReadItem(blocks_.access, profile, item, text, v32, v16);
  }
  // Both numbers are handed over in every call, and the item decides whether it takes the 32-bit
  // one, the 16-bit one or the text.
  int Write(int profile, uint8_t item, const char* text, uint32_t v32, uint16_t v16) {
    return h323set::WriteItem(blocks_.access, profile, item, text, v32, v16);
  }
};

TEST_F(H323ItemsTest, NumbersAreBigEndianAtTheirPlaces) {
  // The place of each number in its block. Item 9 is the only wide one: it fills bytes 2 to 5, and
  // item 10 follows at 6. Items 12 and 13 lie in block 0x2308, the others in 0x2309.
  struct Case {
    uint8_t item;
    BlockName block;
    uint16_t at;
    bool wide;
  } cases[] = {
      {8, 0x2309, 0, false},  {9, 0x2309, 2, true},   {10, 0x2309, 6, false}, {11, 0x2309, 8, false},
      {12, 0x2308, 274, false}, {13, 0x2308, 276, false}, {14, 0x2309, 10, false}, {15, 0x2309, 12, false},
      {16, 0x2309, 14, false}, {17, 0x2309, 16, false}, {18, 0x2309, 18, false}, {22, 0x2309, 26, false},
      {23, 0x2309, 36, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.item));
    // Every byte differs, so a swapped order shows. For the wide item the 16-bit argument becomes
    // 0x0C0D, which would put the wrong bytes in the field if it were used instead of the 32-bit
    // one.
    const uint32_t value = k.wide ? 0x0A0B0C0Du : 0x0A0B;
    // Cleared for each case, so that the comparison below proves exactly one save, of the item's
    // own block.
    blocks_.saves.clear();
    ASSERT_EQ(Write(0, k.item, nullptr, value, static_cast<uint16_t>(value)), 0);
    const uint8_t* p = blocks_.At(k.block, k.at);
    EXPECT_EQ(p[0], 0x0A);
    EXPECT_EQ(p[1], 0x0B);
    if (k.wide) {
      EXPECT_EQ(p[2], 0x0C);
      EXPECT_EQ(p[3], 0x0D);
    }
    EXPECT_EQ(blocks_.saves, std::vector<BlockName>{k.block});
    uint32_t v32 = 0;
    uint16_t v16 = 0;
    ASSERT_EQ(Read(0, k.item, nullptr, &v32, &v16), 1);
    EXPECT_EQ(k.wide ? v32 : v16, value);
  }
  // Side tone: read from block 0x1613, never written.
  uint8_t* side = blocks_.At(0x1613, 0);
  // Read with the high byte first, these four bytes give 0x00010203.
  side[0] = 0x00, side[1] = 0x01, side[2] = 0x02, side[3] = 0x03;
  uint32_t tone = 0;
  EXPECT_EQ(Read(0, 25, nullptr, &tone, nullptr), 1);
  EXPECT_EQ(tone, 0x00010203u);
}

TEST_F(H323ItemsTest, AddressesFollowTheProfile) {
  const uint32_t a = inet_addr("192.168.7.9");
  for (int profile = 0; profile < 3; ++profile) {
    SCOPED_TRACE(profile);
    const uint32_t address = htonl(ntohl(a) + static_cast<uint32_t>(profile));
    ASSERT_EQ(Write(profile, 4, nullptr, address, 0), 0);
    // The profile records are 376 bytes apart and hold the address at byte 83, so profile 2 has it
    // at 83 + 752 = 835. The bytes are stored as inet_addr gives them, without a swap.
    EXPECT_EQ(memcmp(blocks_.At(0x230B, static_cast<uint16_t>(83 + 376 * profile)), &address, 4), 0);
    uint32_t got = 0;
    Read(profile, 4, nullptr, &got, nullptr);
    EXPECT_EQ(got, address);
  }
  const uint8_t* p = blocks_.At(0x230B, 835);  // profile 2: bytes 835-838
  EXPECT_EQ(memcmp(p, "\xc0\xa8\x07\x0b", 4), 0);
  // The call-server list: item 1 writes the first address, reads all 30.
  uint8_t* list = blocks_.At(0x2305, 0);
  // Entries take four bytes each, so byte 8 is the third one. It is put there directly because
  // item 1 can write only the first.
  const uint32_t third = inet_addr("10.0.0.3");
  memcpy(list + 8, &third, 4);
  ASSERT_EQ(Write(0, 1, nullptr, inet_addr("10.0.0.1"), 0), 0);
  uint32_t servers[kH323CallServerCount] = {};
  ASSERT_EQ(Read(0, 1, nullptr, servers, nullptr), 1);
  EXPECT_EQ(servers[0], inet_addr("10.0.0.1"));
  EXPECT_EQ(servers[1], 0u);
  EXPECT_EQ(servers[2], third);
  // Item 2 shares block 0x2305 with the list but lies at byte 632, far behind its 30 entries.
  ASSERT_EQ(Write(0, 2, nullptr, inet_addr("10.9.9.9"), 0), 0);
  EXPECT_EQ(memcmp(blocks_.At(0x2305, 632), "\x0a\x09\x09\x09", 4), 0);
}

TEST_F(H323ItemsTest, TextsKeepTheirFixedSizes) {
  char ext[14];
  // No terminator on purpose: the item copies 14 bytes whatever they hold, so a caller must always
  // supply a buffer of that size.
  memcpy(ext, "1234567890123X", 14);  // 13 characters and the byte after them
  ASSERT_EQ(Write(2, 6, ext, 0, 0), 0);
  // The block itself follows the profile here, 0x2402 for profile 0 up to 0x2404 for profile 2,
  // while the offset of 166 stays the same.
  EXPECT_EQ(memcmp(blocks_.At(0x2404, 166), ext, 14), 0);
  EXPECT_EQ(blocks_.saves.back(), 0x2404);
  // One byte more than the item fills, and zeroed. The comparison gives the length explicitly
  // because the fourteenth character is data and not a terminator.
  char back[15] = {};
  ASSERT_EQ(Read(2, 6, back, nullptr, nullptr), 1);
  EXPECT_EQ(std::string(back, 14), std::string(ext, 14));
  char log[128] = {};
  strcpy(log, "/data/h323.log");
  ASSERT_EQ(Write(0, 24, log, 0, 0), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(blocks_.At(0x2309, 38)), "/data/h323.log");
  // Six pairs of digits and five colons make 17 characters, plus the terminator.
  char mac[18] = {};
  ASSERT_EQ(Read(0, 5, mac, nullptr, nullptr), 1);
  EXPECT_STREQ(mac, "02:00:00:00:00:01");
}

TEST_F(H323ItemsTest, UnknownAndReadOnlyItemsChangeNothing) {
  char text[128];
  // The fill and the two 0x5555 patterns are marks: if a refused read touched an output, they
  // would be gone.
  memset(text, 'q', sizeof text);
  uint32_t v32 = 0x55555555;
  uint16_t v16 = 0x5555;
  // An unknown item returns 0 and leaves all three outputs as they were. Item 3 below also leaves
  // the number alone but returns 1, so the result alone doesn't tell a caller that a value was
  // delivered.
  EXPECT_EQ(Read(0, 26, text, &v32, &v16), 0);
  EXPECT_EQ(text[0], 'q');
  EXPECT_EQ(v32, 0x55555555u);
  EXPECT_EQ(v16, 0x5555);
  EXPECT_EQ(Read(0, 3, text, &v32, &v16), 1);  // the DHCP server: nothing written
  EXPECT_EQ(v32, 0x55555555u);
  // Items 0, 3, 5 and 25 can be read but not written, while 26 and 200 don't exist. Both kinds
  // give -1, and none of them may lead to a save.
  for (uint8_t item : {0, 3, 5, 25, 26, 200}) EXPECT_EQ(Write(0, item, text, 1, 1), -1) << int(item);
  EXPECT_TRUE(blocks_.saves.empty());
  EXPECT_EQ(Write(0, 6, nullptr, 0, 0), -1);  // a text item needs its text
}

TEST_F(H323ItemsTest, StringTables) {
  for (int table = 0; table < 4; ++table) {
    // Entries are 16 bytes, so entry 9 starts at 9 * 16 = 144, and table 3 lies in block 0x1616 +
    // 3 = 0x1619. A text of 16 characters fills its entry and leaves no room for a terminator.
    ASSERT_TRUE(h323set::WriteParamStr(blocks_.access, static_cast<uint8_t>(table), 9, "1234567890123456"));
    EXPECT_EQ(memcmp(blocks_.At(static_cast<BlockName>(0x1616 + table), 144), "1234567890123456", 16), 0);
  }
  // One character too many is refused outright and not cut to fit.
  EXPECT_FALSE(h323set::WriteParamStr(blocks_.access, 0, 0, "12345678901234567"));
  ASSERT_TRUE(h323set::WriteParamStr(blocks_.access, 0, 0, "1"));
  // The seventeenth byte stays zero, so that a full entry of 16 characters still ends as a string.
  char entry[17] = {};
  EXPECT_EQ(h323set::ReadParamStr(blocks_.access, 0, 0, entry), 1);
  EXPECT_STREQ(entry, "1");
  EXPECT_EQ(h323set::ReadParamStr(blocks_.access, 3, 9, entry), 1);
  EXPECT_EQ(std::string(entry, 16), "1234567890123456");
  memset(entry, 'q', 16);
  // Table 4 and entry 10 are the first values past the end of each range. Both give 0 and leave
  // the buffer with its fill.
  EXPECT_EQ(h323set::ReadParamStr(blocks_.access, 4, 0, entry), 0);
  EXPECT_EQ(h323set::ReadParamStr(blocks_.access, 0, 10, entry), 0);
  EXPECT_EQ(entry[0], 'q');
}

TEST_F(H323ItemsTest, PasswordIsSealedAtRest) {
  char pw[14] = "Tr0ub4dor&3";
  ASSERT_EQ(Write(1, 7, pw, 0, 0), 0);
  // Profile 1 keeps its password in block 0x2403. The pointer is used to the end of the test and
  // sees each later write.
  const uint8_t* field = blocks_.At(0x2403, 276);
  EXPECT_EQ(field[0], h323set::kSealMarker);
  // Only the first five characters are searched for, which is enough to show that the text isn't
  // stored in the clear behind the marker.
  EXPECT_EQ(memmem(field, 14, "Tr0ub", 5), nullptr);
  char back[14] = {};
  ASSERT_EQ(Read(1, 7, back, nullptr, nullptr), 1);
  EXPECT_STREQ(back, "Tr0ub4dor&3");
  // Clear text of earlier software is still read.
  memcpy(blocks_.At(0x2402, 276), "legacy\0\0\0\0\0\0\0\0", 14);
  ASSERT_EQ(Read(0, 7, back, nullptr, nullptr), 1);
  EXPECT_STREQ(back, "legacy");
  // Eleven characters fit; twelve are refused and the field kept.
  char eleven[14] = "abcdefghijk";
  ASSERT_EQ(Write(1, 7, eleven, 0, 0), 0);
  ASSERT_EQ(Read(1, 7, back, nullptr, nullptr), 1);
  EXPECT_EQ(std::string(back), "abcdefghijk");
  char twelve[14] = "abcdefghijkl";
  // A copy of the sealed eleven-character password, since field points at the live bytes and would
  // compare equal to itself.
  const std::vector<uint8_t> before(field, field + 14);
  EXPECT_EQ(Write(1, 7, twelve, 0, 0), -1);
  EXPECT_EQ(std::vector<uint8_t>(field, field + 14), before);
  // The empty password is stored as zeros.
  char empty[14] = {};
  // Clearing a password leaves no marker behind: all 14 bytes are zero, just as in a block that
  // was never written.
  ASSERT_EQ(Write(1, 7, empty, 0, 0), 0);
  EXPECT_EQ(std::vector<uint8_t>(field, field + 14), std::vector<uint8_t>(14, 0));
}

TEST_F(H323ItemsTest, SealedPasswordNeedsThisDevicesKey) {
  uint8_t field[14];
  // The field is kept in a local array, apart from the blocks, so that the same sealed bytes can
  // be opened under two different roots.
  ASSERT_TRUE(h323set::SealPassword("secret", field));
  uint8_t key[plat::devices::kDeviceKeySize];
  // The key is fetched before the file is looked at, so the file must exist by then. The mask
  // drops the file type bits and leaves the permissions: read and write for the owner, nothing for
  // others.
  ASSERT_TRUE(plat::devices::DeviceKey(key));
  struct stat st {};
  ASSERT_EQ(plat::fs::Stat("/board/device-key", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  char text[14];
  {
    handset_testing::TempRoot other("h323-items-other");  // another board
    // Opening under another key still returns true, only with a different text. A caller can't
    // learn from the result that the key was the wrong one.
    EXPECT_TRUE(h323set::OpenPassword(field, text));
    EXPECT_STRNE(text, "secret");
  }
  std::string err;
  // The root has to be set back by hand after the inner TempRoot is gone. Opening then uses the
  // key that sealed the field, and the text comes out again.
  ASSERT_TRUE(plat::fs::SetRoot(root_.path(), &err)) << err;
  EXPECT_TRUE(h323set::OpenPassword(field, text));
  EXPECT_STREQ(text, "secret");
}

TEST_F(H323ItemsTest, ExportedFunctionsUseTheRamImageAndTheCurrentProfile) {
  handset_testing::DefenceRecorder defences;
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);  // saves stay in the RAM image
  // The exported functions take no profile argument, so this choice decides where item 6 lands.
  // Index 3 is refused and leaves 2 in force, as the write to block 0x2404 below shows.
  ASSERT_TRUE(h323set::SetCurrentProfileIndex(2));
  EXPECT_FALSE(h323set::SetCurrentProfileIndex(3));
  char ext[14] = "4711";
  EXPECT_EQ(write_orvex_h323_db(6, ext, 0, 0), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(hfd2_30ReadBlockNameInRamImage(0x2404) + 166), "4711");
  EXPECT_EQ(write_orvex_h323_db(8, nullptr, 0, 0x06B7), 0);
  uint16_t port = 0;
  EXPECT_EQ(read_orvex_h323_db(8, nullptr, nullptr, &port), 1);
  EXPECT_EQ(port, 0x06B7);
  // The port 0x06B7 is stored with its high byte first, at the start of the block.
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(0x2309)[0], 0x06);
  char version[105] = {};
  EXPECT_EQ(read_orvex_h323_db(0, version, nullptr, nullptr), 1);
  EXPECT_EQ(std::string(version, 4), "SW_V");
  set1_WriteSipStackTimerJitter(0, 3, 1500);
  int32_t value = 0;
  EXPECT_EQ(set1_ReadSipStackValue(0, 3, &value), 1);
  EXPECT_EQ(value, 1500);
  // The writer's table 0 is the reader's group 2, so the two first arguments aren't the same
  // numbering. The text "1" comes back as the number 1, and group 3 is refused with 0.
  set1_WriteSipStackParam(0, 0, "1");
  EXPECT_EQ(set1_ReadSipStackValue(2, 0, &value), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(set1_ReadSipStackValue(3, 0, &value), 0);
  // The profile and the writer phase are kept outside the fixture and outlive it, so both are put
  // back for the tests that follow.
  h323set::SetCurrentProfileIndex(0);
  eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
  EXPECT_TRUE(handset_testing::DefenceRecorder::All().empty());
}

}  // namespace
