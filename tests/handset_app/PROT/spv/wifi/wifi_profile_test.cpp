// The stored profiles' write-backs: the older settings layout rebuilt from a
// profile record, and the network record and credentials read back by the
// loader.
#include "handset_app/PROT/spv/wifi/wifi_profile.h"
#include "handset_app/PROT/spv/wifi/wifi_security.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/settings/set1_server.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

std::vector<uint8_t> Block(BlockName id, size_t size) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
  return b == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(b, b + size);
}

std::vector<uint8_t> Text(const char* text, size_t size) {
  std::vector<uint8_t> v(size, 0);
  std::memcpy(v.data(), text, std::strlen(text));
  return v;
}

void Fill(BlockName id, size_t size, uint8_t value) {
  std::vector<uint8_t> v(size, value);
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(id, v.data()), nullptr);
}

class WifiProfileTest : public ::testing::Test {
 protected:
  WifiProfileTest() : saved_wme_(wlcd.wme) {}
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    // What the older layout held before: all of it is rebuilt.
    Fill(set0::kSsidIndexBlock, 4, 0x03);
    Fill(set0::kSsidSlotBlock, set0::kSlotSize, 0xEE);
    for (BlockName id : {kOldEapUserBlock, kOldEapPasswordBlock, kOldKeyPasswordBlock}) Fill(id, kOldEapTextSize, 'x');
    for (BlockName id : {set0::kIpAddrBlock, set0::kNetmaskBlock, set0::kGatewayBlock}) Fill(id, kOldAddressSize, 'y');
    wlcd.wme = 1;
  }
  void TearDown() override { wlcd.wme = saved_wme_; }

  static WlcdProfile Record(const char* ssid, int security) {
    WlcdProfile p;
    wlcd_profile_reset(&p, 0);
    p.valid = 1;
    std::snprintf(p.ssid, sizeof p.ssid, "%s", ssid);
    std::snprintf(p.name, sizeof p.name, "%s", ssid);
    p.wmode = WL_WMODE_MANAGED;
    p.channel = 11;
    const uint8_t bssid[6] = {0x02, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4};
    std::memcpy(p.bssid, bssid, 6);
    p.security = security;
    p.dhcp = 1;
    return p;
  }

  handset_testing::TempRoot root_{"test_wifi_profile"};
  int saved_wme_;
};

// Slot 0's bytes as the older layout gives them: 0 BSS mode, 1 channel,
// 3 privacy code, 4-35 SSID, 37-42 BSSID, 43 WMM, 44 802.1X, 45 EAP
// method, 46 tunnelled method, 48-111 key, 112 key length, 113 WEP index.
std::vector<uint8_t> Slot(uint8_t privacy, const char* ssid, const std::vector<uint8_t>& key, uint8_t wep_index,
                          uint8_t x8021, uint8_t eap, uint8_t tunneled) {
  std::vector<uint8_t> s(116, 0);
  s[0] = 2;
  s[1] = 11;
  s[3] = privacy;
  std::memcpy(s.data() + 4, ssid, std::strlen(ssid));
  const uint8_t bssid[6] = {0x02, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4};
  std::memcpy(s.data() + 37, bssid, 6);
  s[43] = 1;
  s[44] = x8021;
  s[45] = eap;
  s[46] = tunneled;
  if (!key.empty()) std::memcpy(s.data() + 48, key.data(), key.size());
  s[112] = static_cast<uint8_t>(key.size());
  s[113] = wep_index;
  return s;
}

TEST_F(WifiProfileTest, OlderLayoutHoldsTheProfileByteForByte) {
  struct Case {
    const char* what;
    WlcdProfile p;
    std::vector<uint8_t> slot;
    bool texts;  // 0x2207-0x2209 written
    bool key_password;
  };
  std::vector<Case> cases;
  {
    WlcdProfile p = Record("Psk", WL_SEC_WPA2_PSK_AES);
    std::snprintf(p.key_text, sizeof p.key_text, "correct horse");
    cases.push_back({"WPA2-PSK AES", p, Slot(0x9B, "Psk", Text("correct horse", 13), 0, 0, 0, 0), false, false});
  }
  {
    WlcdProfile p = Record("Tkip", WL_SEC_WPA_PSK_TKIP);
    std::snprintf(p.key_text, sizeof p.key_text, "%s", std::string(63, 'k').c_str());
    cases.push_back({"WPA-PSK TKIP", p, Slot(0x6B, "Tkip", Text(std::string(63, 'k').c_str(), 63), 0, 0, 0, 0),
                     false, false});
  }
  {
    // A hexadecimal WEP 128 key: its bytes, zeros among them.
    WlcdProfile p = Record("Wep", WL_SEC_WEP128);
    const std::vector<uint8_t> key = {0x01, 0x00, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0xCD, 0xEF, 0x01, 0x23};
    std::memcpy(p.key, key.data(), key.size());
    p.key_length = 13;
    p.wep_index = 2;
    cases.push_back({"WEP 128", p, Slot(0x01, "Wep", key, 2, 0, 0, 0), false, false});
  }
  {
    WlcdProfile p = Record("Wep64", WL_SEC_WEP64);
    std::memcpy(p.key, "abcde", 5);
    p.key_length = 5;
    cases.push_back({"WEP 64", p, Slot(0x01, "Wep64", Text("abcde", 5), 0, 0, 0, 0), false, false});
  }
  {
    WlcdProfile p = Record("Peap", WL_SEC_WPA2_AES);
    p.eap_method = WL_EAP_PEAP;
    p.tunneled_method = WL_TUN_MSCHAPV2;
    cases.push_back({"WPA2 AES PEAP-MSCHAPV2", p, Slot(0x97, "Peap", {}, 0, 2, 3, 5), true, false});
  }
  {
    WlcdProfile p = Record("Ttls", WL_SEC_WPA_TKIP);
    p.eap_method = WL_EAP_TTLS;
    p.tunneled_method = WL_TUN_CHAP;
    cases.push_back({"WPA TKIP TTLS-CHAP", p, Slot(0x67, "Ttls", {}, 0, 2, 4, 3), true, false});
  }
  {
    // TLS has no inner method, although the record's 0 is CHAP's number.
    WlcdProfile p = Record("Tls", WL_SEC_WPA_AES);
    p.eap_method = WL_EAP_TLS;
    std::snprintf(p.private_key_password, sizeof p.private_key_password, "k3y-pass");
    cases.push_back({"WPA AES TLS", p, Slot(0x57, "Tls", {}, 0, 2, 2, 0), true, true});
  }
  {
    WlcdProfile p = Record("Leap", WL_SEC_WPA2_TKIP);
    p.eap_method = WL_EAP_LEAP;
    cases.push_back({"WPA2 TKIP LEAP", p, Slot(0xA7, "Leap", {}, 0, 2, 6, 0), true, false});
  }
  {
    WlcdProfile p = Record("Md5", WL_SEC_NONE);
    p.eap_method = WL_EAP_MD5;
    cases.push_back({"open with EAP-MD5", p, Slot(0x00, "Md5", {}, 0, 0, 5, 0), true, false});
  }
  {
    WlcdProfile p = Record("Odd", WL_SEC_UNKNOWN);
    std::snprintf(p.key_text, sizeof p.key_text, "unused");
    cases.push_back({"unknown type", p, Slot(0x00, "Odd", {}, 0, 0, 0, 0), false, false});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::snprintf(c.p.user, sizeof c.p.user, "alice");
    std::snprintf(c.p.password, sizeof c.p.password, "s3cret");
    testing::internal::CaptureStdout();
    wifi_CopyProfileToOldLayout(&c.p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Copy Orvex Profile to Old EEPROM for upgrade parameters"), std::string::npos);
    for (const char* secret : {"correct horse", "s3cret", "k3y-pass", "abcde"})
      EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(Block(set0::kSsidIndexBlock, 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(Block(set0::kSsidSlotBlock, set0::kSlotSize), c.slot);
    const std::vector<uint8_t> untouched(kOldEapTextSize, 'x');
    EXPECT_EQ(Block(kOldEapUserBlock, kOldEapTextSize), c.texts ? Text("alice", kOldEapTextSize) : untouched);
    EXPECT_EQ(Block(kOldEapPasswordBlock, kOldEapTextSize), c.texts ? Text("s3cret", kOldEapTextSize) : untouched);
    const bool key_password_written = c.texts && c.slot[44] == 2;
    EXPECT_EQ(Block(kOldKeyPasswordBlock, kOldEapTextSize),
              key_password_written ? Text(c.key_password ? "k3y-pass" : "", kOldEapTextSize) : untouched);
  }
}

TEST_F(WifiProfileTest, OlderLayoutAddressSettingsOnlyForAStaticProfile) {
  WlcdProfile p = Record("Static", WL_SEC_NONE);
  p.dhcp = 0;
  p.address = inet_addr("10.44.1.23");
  p.gateway = inet_addr("10.44.1.1");
  p.netmask = inet_addr("255.255.255.0");
  wifi_CopyProfileToOldLayout(&p);
  EXPECT_EQ(Block(set0::kDhcpBlock, 2), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(Block(set0::kIpAddrBlock, kOldAddressSize), Text("10.44.1.23", kOldAddressSize));
  EXPECT_EQ(Block(set0::kGatewayBlock, kOldAddressSize), Text("10.44.1.1", kOldAddressSize));
  EXPECT_EQ(Block(set0::kNetmaskBlock, kOldAddressSize), Text("255.255.255.0", kOldAddressSize));
  // Read back as the network supervisor reads the DHCP setting.
  char text[80] = {};
  uint32_t value = 7;
  set1_ReadServerParam(18, text, &value);
  EXPECT_EQ(value, 0u);

  SetUp();
  WlcdProfile d = Record("Dynamic", WL_SEC_NONE);
  d.address = inet_addr("10.9.9.9");
  wifi_CopyProfileToOldLayout(&d);
  EXPECT_EQ(Block(set0::kDhcpBlock, 2), (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(Block(set0::kIpAddrBlock, kOldAddressSize), std::vector<uint8_t>(kOldAddressSize, 'y'));
  set1_ReadServerParam(18, text, &value);
  EXPECT_EQ(value, 1u);
}

// The remembered-network memory finds the copied network and its key.
TEST_F(WifiProfileTest, OlderLayoutKeyReadBackByTheRememberedNetworks) {
  struct Case {
    int security;
    const char* key;
    size_t length;
  };
  const Case cases[] = {{WL_SEC_WPA2_PSK_TKIP, "a longer pass phrase", 20}, {WL_SEC_WEP64, "abcde", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    WlcdProfile p = Record("Again", c.security);
    std::snprintf(p.key_text, sizeof p.key_text, "%s", c.key);
    std::memcpy(p.key, c.key, c.length);
    p.key_length = static_cast<int>(c.length);
    p.wep_index = 3;
    wifi_CopyProfileToOldLayout(&p);
    uint8_t out[65] = {};
    ASSERT_EQ(set0_FindSsidKey("Again", out, wifi_OldPrivacyCode(c.security)), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), c.key);
  }
}

// The credentials and the lease written back are what the loader reads.
TEST_F(WifiProfileTest, WriteBacksReadBackByTheLoader) {
  std::vector<uint8_t> stored(372, 0);
  std::memcpy(stored.data() + kProfNameAt, "Desk", 4);
  std::memcpy(stored.data() + kProfSsidAt, "Desk", 4);
  stored[kProfEapTypeAt + 1] = 9;  // EAP-MD5 on an open network
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(0x2403, stored.data()), nullptr);
  std::vector<uint8_t> net = Block(kNetRecordBlock, kNetRecordSize * 9);
  net[kNetRecordSize + kNetDhcpAt + 1] = 1;
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(kNetRecordBlock, net.data()), nullptr);

  WlcdProfile* p = &wlcd_profiles[1];
  // No identity stored: the MAC address stands in, as text (its first byte
  // is 0).
  uint8_t mac[6];
  std::memcpy(mac, wlcd.mac, 6);
  const uint8_t own[6] = {0x00, 0x90, 0x7A, 0x12, 0xAB, 0x06};
  std::memcpy(wlcd.mac, own, 6);
  ASSERT_NE(wifi_LoadProfile(1), 0);
  std::memcpy(wlcd.mac, mac, 6);
  EXPECT_STREQ(p->identity, "00907A12AB06");
  std::snprintf(p->identity, sizeof p->identity, "alice@corp");
  std::snprintf(p->user, sizeof p->user, "alice");
  std::snprintf(p->password, sizeof p->password, "%s", std::string(80, 'p').c_str());
  wifi_StoreEapCredentials(1);
  WifiLease lease{};
  lease.address = inet_addr("10.44.1.50");
  lease.netmask = inet_addr("255.255.255.0");
  lease.router = inet_addr("10.44.1.1");
  lease.dns[0] = inet_addr("10.44.1.2");
  std::snprintf(lease.domain, sizeof lease.domain, "corp.example");
  wifi_SaveLease(1, lease);

  // Read back with DHCP off, so the address settings are loaded too.
  net = Block(kNetRecordBlock, kNetRecordSize * 9);
  net[kNetRecordSize + kNetDhcpAt + 1] = 0;
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(kNetRecordBlock, net.data()), nullptr);
  wlcd_profile_reset(p, 1);
  ASSERT_NE(wifi_LoadProfile(1), 0);
  EXPECT_EQ(p->security, WL_SEC_NONE);
  EXPECT_EQ(p->eap_method, WL_EAP_MD5);
  EXPECT_STREQ(p->identity, "alice@corp");
  EXPECT_STREQ(p->user, "alice");
  EXPECT_EQ(std::string(p->password), std::string(80, 'p'));
  EXPECT_EQ(p->dhcp, 0);
  EXPECT_EQ(p->address, lease.address);
  EXPECT_EQ(p->netmask, lease.netmask);
  EXPECT_EQ(p->gateway, lease.router);
  ASSERT_EQ(p->dns_count, 1);
  EXPECT_EQ(p->dns[0], lease.dns[0]);
  EXPECT_STREQ(p->domain, "corp.example");
}

TEST_F(WifiProfileTest, KeyPasswordIsTheFirstWordOfTheFirstLine) {
  ASSERT_TRUE(plat::fs::MakeFolders("/home/certs", 0755, nullptr));
  struct Case {
    const char* what;
    std::string content;
    std::string word;
  };
  const Case cases[] = {
      {"word and more", "k3y-pass rest\nsecond\n", "k3y-pass"},
      {"leading blanks, tab after", " \tk3y\tx\n", "k3y"},
      {"carriage return", "k3y\r\n", "k3y"},
      {"longer than 79", std::string(100, 'w') + "\n", std::string(79, 'w')},
      {"empty first line", "\nlater\n", ""},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(plat::fs::ReplaceFile("/home/certs/passwd.txt", c.content, 0600, false), 0);
    char out[kKeyPasswordMax + 1];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(wifi_ReadKeyPassword(out, "/home/certs/passwd.txt"), 1);
    EXPECT_EQ(std::string(out), c.word);
  }
  char out[kKeyPasswordMax + 1] = "old";
  testing::internal::CaptureStdout();
  EXPECT_EQ(wifi_ReadKeyPassword(out, "/home/certs/missing.txt"), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("File open error : /home/certs/missing.txt"), std::string::npos);
  EXPECT_STREQ(out, "");
}

}  // namespace
