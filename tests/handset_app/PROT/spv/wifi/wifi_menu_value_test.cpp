// The Wi-Fi profile's menu values: the stored profile and the network
// record of the profile in use, keys masked, long texts cut, and nothing
// without a profile in use.
#include "handset_app/PROT/spv/wifi/wifi_menu_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handset_app/PROT/spv/wifi/wifi.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/PROT/spv/wifi/wifi_profile.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/neighbours/neighbour_services.h"

namespace {

// The value box's text size.
constexpr size_t kShown = 33;

class WifiMenuValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_index_ = gv_wifi_ProfileIndex.load();
    for (int n = 0; n < kWifiProfileCount; ++n) {
      std::memset(Profile(n), 0, 372);
      std::memset(NetRecord(n), 0, kNetRecordSize);
    }
    // Profile 0 holds other values, so a read of the wrong profile shows.
    PutText(Profile(0) + kProfSsidAt, "Lobby");
    PutText(Profile(0) + kProfKeyAt, "k0");
    NetRecord(0)[kNetAddressAt] = 192;
    // Profile 1, the one in use.
    uint8_t* p = Profile(1);
    PutText(p + kProfSsidAt, "Office-5G");
    PutBe16(p + kProfWmmAt, 1);
    PutBe16(p + kProfPowerSaveAt, 0);
    PutBe16(p + kProfSecurityAt, 3);
    PutBe16(p + kProfEncryptionAt, 1);
    PutText(p + kProfKeyAt, "s3cretKey");
    PutBe16(p + kProfEapTypeAt, 5);
    PutText(p + kProfUserAt, "anna");
    PutText(p + kProfPasswordAt, "pw");
    uint8_t* r = NetRecord(1);
    PutText(r + kNetIdentityAt, "anna@corp");
    PutBe16(r + kNetDhcpAt, 1);
    const uint8_t addresses[] = {10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1, 10, 1, 0, 53};
    std::memcpy(r + kNetAddressAt, addresses, sizeof addresses);
    gv_wifi_ProfileIndex = 1;
  }
  void TearDown() override { gv_wifi_ProfileIndex = saved_index_; }

  static uint8_t* Profile(int n) { return hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(0x2402 + n)); }
  static uint8_t* NetRecord(int n) { return hfd2_30ReadBlockNameInRamImage(kNetRecordBlock) + n * kNetRecordSize; }
  static void PutText(uint8_t* at, const std::string& text) { std::memcpy(at, text.c_str(), text.size() + 1); }
  static void PutBe16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
  }
  static std::string Value(uint8_t item) {
    char out[kShown];
    std::memset(out, 'x', sizeof out);
    wifi_GetMenuItemValue(item, out, sizeof out);
    EXPECT_LT(strnlen(out, sizeof out), sizeof out) << int{item};
    return out;
  }

  uint32_t saved_index_ = 0;
};

TEST_F(WifiMenuValueTest, EachCaseShowsTheProfileInUseAndNothingWithoutOne) {
  struct Case {
    uint8_t item;
    std::string in_use;
  };
  const Case cases[] = {
      {1, "Office-5G"},        {2, "On"},               {3, "Off"},             {4, "WPA2-PSK"},
      {5, "WEP-40/64"},        {6, "*********"},       {7, "5"},               {8, "anna@corp"},
      {9, "anna"},             {10, ""},  // the 802.1X password is never shown
      {11, "Enabled"},         {12, "10.1.2.3"},       {13, "255.255.0.0"},    {14, "10.1.0.1"},
      {15, "10.1.0.53"},       {0, ""},                {16, ""},
  };
  for (uint32_t index : {1u, 3u, 8u}) {
    gv_wifi_ProfileIndex = index;
    for (const Case& c : cases) EXPECT_EQ(Value(c.item), index == 1 ? c.in_use : "") << int{c.item} << " " << index;
  }
}

TEST_F(WifiMenuValueTest, ChoicesPastTheirTextsAndAStaticProfileShowTheirForms) {
  uint8_t* p = Profile(1);
  PutBe16(p + kProfSecurityAt, 6);
  PutBe16(p + kProfEncryptionAt, 5);
  PutBe16(p + kProfWmmAt, 2);
  PutBe16(NetRecord(1) + kNetDhcpAt, 0);
  EXPECT_EQ(Value(4), "");
  EXPECT_EQ(Value(5), "");
  EXPECT_EQ(Value(2), "");
  EXPECT_EQ(Value(11), "Disabled");
  PutBe16(p + kProfSecurityAt, 0);
  PutBe16(p + kProfEncryptionAt, 4);
  EXPECT_EQ(Value(4), "None");
  EXPECT_EQ(Value(5), "AES");
}

// Texts longer than the value box are cut to its size, never inside a
// character; a key shows one '*' a character, its field read no further
// than its 64 bytes.
TEST_F(WifiMenuValueTest, LongTextsAreCutAndKeysMaskedByCharacter) {
  uint8_t* p = Profile(1);
  PutText(p + kProfSsidAt, std::string(32, 'S'));
  std::string user = "x";
  for (int i = 0; i < 20; ++i) user += "\xC3\xA9";  // é
  PutText(p + kProfUserAt, user);
  struct Case {
    const char* key;
    size_t stars;
  };
  const Case keys[] = {{"p\xC3\xA4sswo\xCC\x88rd", 9}, {"", 0}};
  EXPECT_EQ(Value(1), std::string(32, 'S'));
  EXPECT_EQ(Value(9), user.substr(0, 31));
  for (const Case& k : keys) {
    PutText(p + kProfKeyAt, k.key);
    EXPECT_EQ(Value(6), std::string(k.stars, '*')) << k.key;
  }
  // A 64-byte key without its terminator, the next field right behind it.
  std::memset(p + kProfKeyAt, 'k', kProfKeySize);
  char wide[100];
  wifi_GetMenuItemValue(6, wide, sizeof wide);
  EXPECT_EQ(std::string(wide), std::string(kProfKeySize, '*'));
  wifi_GetMenuItemValue(6, wide, 5);
  EXPECT_STREQ(wide, "****");
}

// WIFI's start installs the provider in its service table.
TEST_F(WifiMenuValueTest, TheStartInstallsTheProviderInTheServiceTable) {
  hs_ResetNeighbourServices();
  char out[kShown] = "old";
  hs_Services<HsWifiServices>().wifi_GetMenuItemValue(1, out, sizeof out);
  EXPECT_STREQ(out, "");
  wifi_InstallLibraryHooks();
  hs_Services<HsWifiServices>().wifi_GetMenuItemValue(1, out, sizeof out);
  EXPECT_STREQ(out, "Office-5G");
}

}  // namespace
