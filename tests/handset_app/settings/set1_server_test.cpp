// The server parameters by number, the test telephone table, the
// remembered Wi-Fi networks with their keys sealed at rest, the Wi-Fi
// countries, the static address and the vendor defaults.
#include "handset_app/settings/set1_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handset_app/settings/set0_menu_value.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "platform/wlan/wlan.h"
#include "tests/handset_app/eep/eep_fixture.h"

namespace {

using eep_testing::EepFixture;

// Boots the settings store for the tests below. Block() points straight into the RAM image, so a
// test can plant bytes there and see at once what a call has written.
class ServerParams : public EepFixture {
 protected:
  void SetUp() override {
    EepFixture::SetUp();
    BootDirect();
    eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
  }
  static uint8_t* Block(BlockName id) { return hfd2_30ReadBlockNameInRamImage(id); }
};

// The H.323 parameters as menu values of group 0x0C (case n is item
// n - 1) of the profile in use: numbers, addresses, texts, the password
// masked, and nothing for the item without a setting and past the items.
TEST_F(ServerParams, TheH323ParametersAsMenuValues) {
  // Numbers are stored with the high byte first: 0x06B8 is 1720.
  const uint8_t port[2] = {0x06, 0xB8};
  std::memcpy(Block(0x2309), port, sizeof port);
  const uint8_t endpoint[4] = {10, 0, 0, 42};
  std::memcpy(Block(0x230B) + 83, endpoint, sizeof endpoint);
  // The length 5 takes the terminator along with the four digits.
  std::memcpy(Block(0x2402) + 166, "2001", 5);
  std::memcpy(Block(0x2402) + 276, "4321", 5);
  struct Case {
    uint16_t id;
    const char* shown;
  };
  const Case cases[] = {
      {0x0C09, "1720"}, {0x0C05, "10.0.0.42"}, {0x0C07, "2001"}, {0x0C08, "****"},
      {0x0C04, ""},     {0x0C1B, ""},          {0x0C00, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that an expected "" proves the call emptied the buffer and did not
    // just leave it alone.
    char value[33] = "old";
    set0_GetMenuItemValue(c.id, value, sizeof value);
    EXPECT_STREQ(value, c.shown) << std::hex << c.id;
  }
  // The password masked one '*' a character; a text cut between characters.
  std::memcpy(Block(0x2402) + 276, "p\xC3\xA4\xE2\x82\xACs", 8);
  std::memcpy(Block(0x2402) + 166, "a\xC3\xA9\xC3\xA9", 6);
  char value[33] = "old";
  set0_GetMenuItemValue(0x0C08, value, sizeof value);
  // The stored text has 7 bytes but 4 characters of 1, 2, 3 and 1 bytes, hence four stars.
  EXPECT_STREQ(value, "****");
  char small[5] = "old";
  set0_GetMenuItemValue(0x0C07, small, sizeof small);
  // The buffer has room for 4 bytes and the terminator. The first two characters take 3, and the
  // third would need 2 more, so it is left out whole.
  EXPECT_STREQ(small, "a\xC3\xA9");
  set0_GetMenuItemValue(0x0C08, small, 3);
  // A size of 3 leaves room for two stars and the terminator.
  EXPECT_STREQ(small, "**");
}

// The server parameters as menu values of group 0x07: texts, the
// service domain's address, the port flags as option texts and the
// authentication text masked one '*' a character.
TEST_F(ServerParams, TheServerParametersAsMenuValues) {
  std::memcpy(Block(0x160A), "sip.example.org", 16);
  std::memcpy(Block(0x160A) + 64, "5060", 5);
  const uint8_t address[4] = {192, 168, 7, 9};
  std::memcpy(Block(0x160A) + 72, address, sizeof address);
  std::memcpy(Block(0x160D), "proxy.example.org", 18);
  std::memcpy(Block(0x160D) + 64, "5070", 5);
  std::memcpy(Block(0x160E), "5062", 5);
  // All 5 bytes are digits with no terminator behind them, so the reader has to stop at the
  // field's width.
  std::memcpy(Block(0x160E) + 8, "12345", 5);  // fills its field
  // The two flags are set differently, so that the two option texts, 2785 for 1 and 2784 for 0,
  // are both seen and a mix-up of the bytes would show.
  Block(0x160E)[16] = 1;
  Block(0x160E)[17] = 0;
  Block(0x160E)[21] = 2;
  std::memcpy(Block(0x160F), "k\xC3\xA9y!", 6);
  struct Case {
    uint16_t id;
    const char* shown;
  };
  const Case cases[] = {
      {0x0701, "sip.example.org"}, {0x0702, "5060"}, {0x0703, "192.168.7.9"}, {0x0704, "proxy.example.org"},
      {0x0705, "5070"},            {0x0706, "5062"}, {0x0707, "12345"},       {0x0708, lk_get_text(2785)},
      {0x0709, lk_get_text(2784)}, {0x070D, ""},     {0x070E, "****"},        {0x070F, ""},
      {0x0710, ""},                {0x0700, ""},
  };
  // Were these texts empty, the two flag rows would also pass for an item that shows nothing.
  EXPECT_STRNE(lk_get_text(2784), "");
  EXPECT_STRNE(lk_get_text(2785), "");
  for (const Case& c : cases) {
    char value[33] = "old";
    set0_GetMenuItemValue(c.id, value, sizeof value);
    EXPECT_STREQ(value, c.shown) << std::hex << c.id;
  }
}

// Writes a full-width pattern without a terminator to the text parameters and compares it in the
// block and through the reader. Numbers 20 and 21 lead to the same field.
TEST_F(ServerParams, TextFieldsAreCopiedWholeAtTheirPlaces) {
  struct Case {
    uint8_t index;
    BlockName block;
    uint16_t at, width;
  } cases[] = {
      {0, 0x160A, 0, 64}, {1, 0x160A, 64, 5}, {3, 0x160D, 0, 64}, {4, 0x160D, 64, 5},
      {5, 0x160E, 0, 5},  {6, 0x160E, 8, 5},  {19, 0x160F, 0, 64}, {20, 0x1610, 0, 64}, {21, 0x1610, 0, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.index));
    uint16_t offset = 0, size = 0;
    ASSERT_TRUE(eep::LocateBlock(c.block, &offset, &size));
    ASSERT_LE(c.at + c.width, size);
    char in[64];
    // The letters start at a different place for different numbers, so a write to the wrong field
    // is noticed.
    for (int i = 0; i < c.width; ++i) in[i] = static_cast<char>('A' + (i + c.index) % 26);
    const bool has_behind = c.at + c.width < size;
    // Flipping bits gives the byte a value other than the one it had after the boot. A field that
    // ends with its block has no such byte, as reading there would leave the block.
    if (has_behind) Block(c.block)[c.at + c.width] ^= 0x33;  // the byte behind stays
    const uint8_t behind = has_behind ? Block(c.block)[c.at + c.width] : 0;
    set1_WriteServerParam(c.index, in, 0);
    EXPECT_EQ(std::memcmp(Block(c.block) + c.at, in, c.width), 0);
    if (has_behind) {
      EXPECT_EQ(Block(c.block)[c.at + c.width], behind);
    }
    // 64 characters and one zero byte, enough for the widest field.
    char out[65] = {};
    EXPECT_EQ(set1_ReadServerParam(c.index, out, nullptr), 1);
    EXPECT_EQ(std::memcmp(out, in, c.width), 0);
  }
}

TEST_F(ServerParams, NumbersFlagsAndTheParametersThatAreNot) {
  // A number is stored with its high byte first, so 0xC0A80102 becomes the bytes of 192.168.1.2.
  set1_WriteServerParam(2, nullptr, 0xC0A80102);
  EXPECT_EQ(std::memcmp(Block(0x160A) + 72, "\xC0\xA8\x01\x02", 4), 0);
  // The parameter has one byte, so 0x1FF is stored, and read back below, as 0xFF.
  set1_WriteServerParam(7, nullptr, 0x1FF);
  EXPECT_EQ(Block(0x160E)[16], 0xFF);
  set1_WriteServerParam(12, nullptr, 3);
  EXPECT_EQ(Block(0x160E)[21], 3);
  uint32_t v = 0;
  EXPECT_EQ(set1_ReadServerParam(7, nullptr, &v), 1);
  EXPECT_EQ(v, 0xFFu);

  // Set to 0 first, so that the 1 below shows that writing parameter 18 updates the running flag
  // together with the stored block.
  gv_wifi_DhcpFlag = 0;
  // Just the low half is kept: 0x00010001 leaves 0x0001, stored as the bytes 0 and 1.
  set1_WriteServerParam(18, nullptr, 0x00010001);
  EXPECT_EQ(Block(0x2102)[0], 0);
  EXPECT_EQ(Block(0x2102)[1], 1);
  EXPECT_EQ(gv_wifi_DhcpFlag.load(), 1);

  Block(0x0F27)[0] = 0x12, Block(0x0F27)[1] = 0xF4;
  Block(0x0F28)[0] = 0x00, Block(0x0F28)[1] = 0x21;
  std::memcpy(Block(0x1613), "\x00\x00\x01\x05", 4);
  // Has no effect: the read below still gives the 0x12F4 planted in block 0x0F27.
  set1_WriteServerParam(22, nullptr, 7);  // read-only
  EXPECT_EQ(set1_ReadServerParam(22, nullptr, &v), 1);
  EXPECT_EQ(v, 0x12F4u);
  EXPECT_EQ(set1_ReadServerParam(23, nullptr, &v), 1);
  EXPECT_EQ(v, 0x21u);
  EXPECT_EQ(set1_ReadServerParam(24, nullptr, &v), 1);
  EXPECT_EQ(v, 0x105u);

  char text[8] = "keep";
  v = 99;
  // Numbers without a readable parameter return 0 and must leave both outputs as they were, here
  // "keep" and 99.
  for (uint8_t index : {14, 15, 16, 17, 25, 200}) {
    EXPECT_EQ(set1_ReadServerParam(index, text, &v), 0) << int(index);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(v, 99u);
  }
}

TEST_F(ServerParams, OwnNumberClearsItsFieldKeepsTheRestAndKeepsItsTerminator) {
  uint8_t* b = Block(0x0929);
  // No byte of this filling is zero, so the cleared rest of the field and the untouched tail can
  // be told apart.
  for (int i = 0; i < 96; ++i) b[i] = static_cast<uint8_t>(0xA0 + i % 16);
  std::vector<uint8_t> tail(b + 42, b + 96);
  set1_WriteServerParam(13, "12345", 0);
  EXPECT_EQ(std::memcmp(b, "12345", 5), 0);
  for (int i = 5; i < 42; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(std::vector<uint8_t>(b + 42, b + 96), tail);

  // 60 digits are cut to 41, since the last of the field's 42 bytes is kept for the terminator.
  const std::string longer(60, '7');
  set1_WriteServerParam(13, longer.c_str(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b)), std::string(41, '7'));
  EXPECT_EQ(std::vector<uint8_t>(b + 42, b + 96), tail);
}

TEST_F(ServerParams, TestTelephoneTable) {
  set_write_testphone_num(3, "0123456789abcdef");  // exactly 16: no terminator
  set_write_testphone_ip(3, "192.168.100.200");
  char num[17] = {}, ip[25] = {};
  set_read_testphone_num(3, num);
  set_read_testphone_ip(3, ip);
  EXPECT_STREQ(num, "0123456789abcdef");
  EXPECT_STREQ(ip, "192.168.100.200");
  // An entry is 40 bytes, so entry 3 starts at 120. The number takes the first 16, and the address
  // follows at once: 16 + 15 characters are compared.
  EXPECT_EQ(std::memcmp(Block(0x161A) + 120, "0123456789abcdef192.168.100.200", 31), 0);

  set_write_testphone_num(3, "0123456789abcdefX");  // too long: unchanged
  // The address has the remaining 24 bytes of the entry; 25 characters are one too many and are
  // refused rather than cut.
  set_write_testphone_ip(3, std::string(25, '1').c_str());
  set_read_testphone_num(3, num);
  set_read_testphone_ip(3, ip);
  EXPECT_STREQ(num, "0123456789abcdef");
  EXPECT_STREQ(ip, "192.168.100.200");

  // Entries outside 0..19 neither write past the block nor read from it.
  std::vector<uint8_t> before(Block(0x161A), Block(0x161A) + 800);
  set_write_testphone_num(20, "1");
  set_write_testphone_ip(-1, "1");
  EXPECT_EQ(std::vector<uint8_t>(Block(0x161A), Block(0x161A) + 800), before);
  // Old text in the buffer shows that a read outside the table gives an empty string and does not
  // leave the buffer as it was.
  std::memset(num, 'x', 16);
  set_read_testphone_num(20, num);
  EXPECT_STREQ(num, "");
}

// Helpers around the slots of the remembered networks. In a slot, byte 3 is the kind, the network
// name starts at 4, the key at 48 with 64 bytes, and byte 112 is the key length. Slots are blocks
// with consecutive names from 0x2202, and block 0x2201 holds the number of the slot used last.
class WifiMemory : public ServerParams {
 protected:
  static uint8_t* Slot(int i) { return Block(static_cast<BlockName>(0x2202 + i)); }
  static std::string Ssid(int i) { return reinterpret_cast<const char*>(Slot(i) + 4); }
  static uint32_t LastSlot() {
    const uint8_t* b = Block(0x2201);
    return static_cast<uint32_t>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
  }
  // The key goes with its length, so it needs no terminator.
  static void Remember(const std::string& ssid, uint8_t kind, const std::string& key) {
    memorize_ssid(ssid.c_str(), kind, reinterpret_cast<const uint8_t*>(key.data()),
                  static_cast<uint8_t>(key.size()));
  }
  static std::string Find(const std::string& ssid, uint8_t kind) {
    // 64 key bytes and the terminator. The buffer is read only after a result of 1, as it is not
    // set up here.
    uint8_t out[65];
    if (set0_FindSsidKey(ssid.c_str(), out, kind) != 1) return "<none>";
    return reinterpret_cast<char*>(out);
  }
};

TEST_F(WifiMemory, KeyRoundTripsSealedAtRest) {
  Remember("office", 1, "secret-key-1");
  EXPECT_EQ(Ssid(0), "office");
  EXPECT_EQ(Slot(0)[3], 1);
  EXPECT_EQ(Slot(0)[112], 12);  // the key length is stored
  EXPECT_EQ(LastSlot(), 0u);
  // Neither the RAM image nor the section file holds the key in clear.
  const std::string stored(reinterpret_cast<char*>(Slot(0) + 48), 64);
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  EXPECT_EQ(Find("office", 1), "secret-key-1");
  // Checked after the lookup: for kind 1 the key in use and its length are available to the
  // network code. The 13 bytes compared include the terminator.
  EXPECT_EQ(gv_net_CurrentKeyLength, 12);
  EXPECT_EQ(std::memcmp(ga_net_CurrentKey, "secret-key-1", 13), 0);
  EXPECT_EQ(Find("office", 0), "<none>");  // another kind

  Remember("lab", 2, "wpa-passphrase");
  // Kind 2 is stored as 0xAB, and the lookup has to ask for that stored value.
  EXPECT_EQ(Slot(1)[3], 0xAB);
  EXPECT_EQ(Find("lab", 0xAB), "wpa-passphrase");
  EXPECT_EQ(gv_net_CurrentKeyLength, 0);  // kind other than 1

  // Remembered again in place: kind and key replaced, slot number kept.
  Remember("office", 3, "other");
  // Back from 1 to 0: the number names the slot written last, not the highest one in use.
  EXPECT_EQ(LastSlot(), 0u);
  EXPECT_EQ(Find("office", 3), "other");
}

// A slot filled by hand with an unsealed key must still be found. Once its key is set anew, the
// slot holds the sealed form.
TEST_F(WifiMemory, LegacyClearSlotIsStillRead) {
  uint8_t* s = Slot(0);
  std::memset(s, 0, 116);
  std::strcpy(reinterpret_cast<char*>(s + 4), "old-net");
  s[3] = 1;
  std::memcpy(s + 48, "clearkey", 8);
  s[112] = 8;
  EXPECT_EQ(Find("old-net", 1), "clearkey");
  set0_SetSsidKey(0, 1, reinterpret_cast<const uint8_t*>("newkey"));
  // set0_SetSsidKey gets no length, so the 6 is taken from the text up to its terminator.
  EXPECT_EQ(Slot(0)[112], 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Slot(0) + 48), 6).find("newkey"), std::string::npos);
  EXPECT_EQ(Find("old-net", 1), "newkey");
}

TEST_F(WifiMemory, SixthNetworkDropsTheOldest) {
  for (int i = 0; i < 5; ++i) Remember("net" + std::to_string(i), 1, "key" + std::to_string(i));
  // All five slots are full: the entries move down by one, net1 to slot 0, and the new network
  // takes slot 4.
  Remember("net5", 1, "key5");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Ssid(i), "net" + std::to_string(i + 1));
  EXPECT_EQ(LastSlot(), 4u);
  EXPECT_EQ(Find("net0", 1), "<none>");
  EXPECT_EQ(Find("net1", 1), "key1");  // moved slots keep their sealed keys
  EXPECT_EQ(Find("net5", 1), "key5");
  // Known by now in slot 2, so it is changed there and nothing moves.
  Remember("net3", 1, "again");
  EXPECT_EQ(LastSlot(), 2u);
}

TEST_F(WifiMemory, ClearDeleteAndSearchStops) {
  Remember("a", 1, "ka");
  Remember("b", 1, "kb");
  Remember("c", 1, "kc");
  // Noted because clearing a key is expected to zero the kind and bytes 48 to 110, and to leave
  // these two as they are.
  const uint8_t byte111 = Slot(1)[111], length = Slot(1)[112];
  EXPECT_EQ(set0_ClearSsidKey("b"), 1);
  EXPECT_EQ(Slot(1)[3], 0);
  EXPECT_EQ(Slot(1)[111], byte111);
  EXPECT_EQ(Slot(1)[112], length);
  for (int i = 48; i < 111; ++i) EXPECT_EQ(Slot(1)[i], 0) << i;
  EXPECT_EQ(set0_ClearSsidKey("zz"), 0);

  // Deleting empties the whole slot but does not close the gap: "c" stays in slot 2, behind the
  // empty one.
  delete_ssid(1);
  for (int i = 0; i < 116; ++i) EXPECT_EQ(Slot(1)[i], 0) << i;
  EXPECT_EQ(Find("c", 1), "<none>");  // the search stops at the empty slot
}

TEST_F(WifiMemory, CountriesStaticAddressAndVendorDefaults) {
  EXPECT_EQ(set0_FindWifiCountryIndex("AR"), 0);
  EXPECT_EQ(set0_FindWifiCountryIndex("KR"), 15);
  EXPECT_EQ(set0_FindWifiCountryIndex("US"), 30);
  // An unknown code gives 0 as well, the same as "AR", so the index alone does not tell whether a
  // code was found.
  EXPECT_EQ(set0_FindWifiCountryIndex("XX"), 0);
  EXPECT_STREQ(set0::kWifiCountries[15].name, "Korea, Republic of");
  // Plants the country code with its terminator where set0_GetWifiCountryCode reads it.
  std::memcpy(Block(0x2305) + 659, "DE", 3);
  char code[4] = "zzz";
  EXPECT_EQ(set0_GetWifiCountryCode(code), 0);
  EXPECT_STREQ(code, "DE");
  // The country's name is the menu value 2056; the other cases and an
  // unknown code show nothing.
  char value[33] = "old";
  set0_GetMenuItemValue(0x0808, value, sizeof value);
  EXPECT_STREQ(value, "Germany");
  set0_GetMenuItemValue(0x0807, value, sizeof value);
  EXPECT_STREQ(value, "");
  std::memcpy(Block(0x2305) + 659, "XX", 3);
  set0_GetMenuItemValue(0x0808, value, sizeof value);
  EXPECT_STREQ(value, "");

  std::strcpy(reinterpret_cast<char*>(Block(0x2104)), "10.1.2.3");
  std::strcpy(reinterpret_cast<char*>(Block(0x2105)), "255.255.0.0");
  std::strcpy(reinterpret_cast<char*>(Block(0x2106)), "not an address");
  // The address goes to the wireless interface the library found.
  plat::wlan::LoadDriver();
  // Fills wlcd with the interface's name and index, which the static address is then applied to;
  // it must come before Static_Ip_Set.
  ASSERT_EQ(wlcd_get_wireless_interface(wlcd.ifname, sizeof wlcd.ifname, &wlcd.ifindex, wlcd.mac), 0);
  // The unusable third text does not make the call fail: the address and the mask are still set.
  EXPECT_EQ(Static_Ip_Set(), 0);
  const plat::os::IpConfig c = plat::os::WirelessIpConfig();
  EXPECT_EQ(c.address, inet_addr("10.1.2.3"));
  EXPECT_EQ(c.netmask, inet_addr("255.255.0.0"));

  VendorSpecificSetting();
  EXPECT_EQ(Block(0x2102)[1], 1);
  EXPECT_EQ(Block(0x2103)[1], 1);
  EXPECT_EQ(Block(0x2003)[1], 0);
  EXPECT_EQ(Block(0x2004)[1], 1);  // the signature check stays on
  EXPECT_EQ(Block(0x2002)[0], 0);
  // Bytes 0 and 80 are one number with the high byte first, 80.
  EXPECT_EQ(Block(0x2002)[1], 80);
}

}  // namespace
