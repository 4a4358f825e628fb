/*
 * Runs the key parser, the information element parser and the two security-type setters against
 * tables of inputs and expected results. The tests follow the data inwards, from key text to
 * bytes, then from a scanned element list to privacy flags, then from flags or a settings block to
 * the encryption type in a profile. Each row builds its own buffer or a freshly reset profile, so
 * no row depends on the one before it. Refused or damaged input is tested beside good input,
 * because the parsers work with lengths taken from the data.
 */
#include "handset_app/PROT/spv/wifi/wifi_security.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WifiKeyParse, ByFormatTypeAndLength) {
  struct Case {
    const char* key;
    int type, format, result;
    std::vector<uint8_t> bytes;
    int is_text;
  };
  // Two rows of the table keep only the c_str() pointer, so this string has to outlive the table.
  const std::string hex64(64, 'a');
  const Case cases[] = {
      {"secret", 3, 0, 0, {'s', 'e', 'c', 'r', 'e', 't'}, 1},
      {"", 1, 0, -1, {}, 0},
      {"0123456789", 1, 1, 0, {0x01, 0x23, 0x45, 0x67, 0x89}, 0},
      {"0123456789ABCDEFabcdef0123", 2, 1, 0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF, 0x01, 0x23}, 0},
      {"012345678", 1, 1, -1, {}, 0},                         // one digit short
      {"0123456789abcdef0123456789abcdef", 4, 1, 0, {}, 0},   // AES PSK: 16 bytes
      {"0123456789abcdef0123456789abcdef", 3, 1, -1, {}, 0},  // TKIP PSK wants 64 digits
      {hex64.c_str(), 5, 1, 0, {}, 0},
      {"01234567zz", 1, 1, -1, {}, 0},                        // not hexadecimal
      {"0123456789", 0, 1, -1, {}, 0},                        // no hex length for type 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    uint8_t out[65] = {};
    // Both outputs start at -1, a value no accepted row expects, so a parser that returns 0
    // without writing them fails the checks below.
    int length = -1, is_text = -1;
    EXPECT_EQ(wifi_wlcd_parse_key(c.key, c.type, out, &length, &is_text, c.format), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(is_text, c.is_text);
    // Rows without expected bytes check the length alone, at two digits a byte: 32 digits give 16
    // and 64 digits give 32.
    if (!c.bytes.empty()) {
      // This has to stop the test on a mismatch, because the next line uses length to read from
      // out.
      ASSERT_EQ(length, static_cast<int>(c.bytes.size()));
      EXPECT_EQ(std::vector<uint8_t>(out, out + length), c.bytes);
    } else {
      EXPECT_EQ(length, static_cast<int>(std::string(c.key).size() / 2));
    }
  }
}

TEST(WifiIeParse, RsnAndWpaElementsWithinTheirLengths) {
  const std::vector<uint8_t> rsn_psk_ccmp = {48, 20, 1, 0, 0x00, 0x0F, 0xAC, 4, 1, 0, 0x00, 0x0F, 0xAC, 4,
                                             1, 0, 0x00, 0x0F, 0xAC, 2, 0, 0};
  const std::vector<uint8_t> wpa_8021x_tkip = {221, 22, 0x00, 0x50, 0xF2, 1, 1, 0, 0x00, 0x50, 0xF2, 2, 1, 0,
                                               0x00, 0x50, 0xF2, 2, 1, 0, 0x00, 0x50, 0xF2, 1};
  struct Case {
    const char* what;
    std::vector<uint8_t> ies;
    uint8_t flags;
  };
  // The parser has to step over 2 + 3 = 5 bytes to reach the first security element.
  std::vector<uint8_t> both = {0, 3, 'L', 'a', 'b'};  // an SSID element first
  both.insert(both.end(), wpa_8021x_tkip.begin(), wpa_8021x_tkip.end());
  both.insert(both.end(), rsn_psk_ccmp.begin(), rsn_psk_ccmp.end());
  std::vector<uint8_t> cut = rsn_psk_ccmp;
  cut.resize(12);  // the element claims 20 bytes, 10 are there
  // The element itself fits, with 8 bytes after its two-byte header, but five suites of four bytes
  // would need 20. So the element still counts as RSN, and no cipher or key management flag may
  // come from beyond it.
  std::vector<uint8_t> short_suites = {48, 8, 1, 0, 0x00, 0x0F, 0xAC, 4, 5, 0};  // 5 pairwise suites claimed
  const Case cases[] = {
      {"RSN PSK CCMP", rsn_psk_ccmp, kWifiPrivRsn | kWifiPrivCcmp | kWifiPrivAkmPsk},
      {"WPA 802.1X TKIP", wpa_8021x_tkip, kWifiPrivWpa | kWifiPrivTkip | kWifiPrivAkm8021x},
      {"both after an SSID", both,
       kWifiPrivRsn | kWifiPrivWpa | kWifiPrivCcmp | kWifiPrivTkip | kWifiPrivAkmPsk | kWifiPrivAkm8021x},
      {"element past the list", cut, 0},
      {"suite counts past the element", short_suites, kWifiPrivRsn},
      {"other vendor element", {221, 4, 0x00, 0x50, 0xF2, 2}, 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wifi_ParseWpaIeFlags(c.ies.data(), c.ies.size(), 0), c.flags);
  }
}

TEST(WifiSecurityType, PrivacyFlagsGiveTheEncryptionType) {
  struct Case {
    uint8_t flags;
    int security, method;
  };
  const Case cases[] = {
      {0x54, WL_SEC_WPA_AES, WL_EAP_TLS},        {0x57, WL_SEC_WPA_AES, WL_EAP_TLS},
      {0x5B, WL_SEC_WPA_PSK_AES, 0},             {0x67, WL_SEC_WPA_TKIP, WL_EAP_TLS},
      {0x68, WL_SEC_WPA_PSK_TKIP, 0},            {0x97, WL_SEC_WPA2_AES, WL_EAP_TLS},
      {0x98, WL_SEC_WPA2_PSK_AES, 0},            {0xA8, WL_SEC_WPA2_PSK_TKIP, 0},
      {0xAB, WL_SEC_WPA2_PSK_TKIP, 0},           {0xA7, WL_SEC_WPA2_TKIP, WL_EAP_TLS},
      {0x01, WL_SEC_WEP128, 0},  // WEP: left as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    WlcdProfile p;
    wlcd_profile_reset(&p, 0);
    // A known starting value: the WEP row expects it to survive, and the other rows expect it to
    // be replaced.
    p.security = WL_SEC_WEP128;
    Wlcd_Set_Security_Type(&p, c.flags);
    EXPECT_EQ(p.security, c.security);
    EXPECT_EQ(p.eap_method, c.method);
    EXPECT_EQ(p.passphrase, 1);
  }
}

TEST(WifiSecurityType, TestBlockGivesTheTypeAndTheEapMethods) {
  struct Case {
    uint8_t block[6];  // on, key management, version, EAP, tunnelled, cipher
    int security, method, tunneled;
  };
  const Case cases[] = {
      {{1, 1, 2, 0, 0, 2}, WL_SEC_WPA_PSK_TKIP, 0, 0},
      {{1, 2, 2, 2, 0, 2}, WL_SEC_WPA_TKIP, WL_EAP_TLS, 0},
      {{1, 1, 3, 0, 0, 3}, WL_SEC_WPA2_PSK_AES, 0, 0},
      {{1, 2, 3, 3, 5, 3}, WL_SEC_WPA2_AES, WL_EAP_PEAP, WL_TUN_MSCHAPV2},
      {{1, 2, 3, 4, 2, 2}, WL_SEC_WPA2_TKIP, WL_EAP_TTLS, WL_TUN_PAP},
      {{1, 2, 3, 4, 4, 3}, WL_SEC_WPA2_AES, WL_EAP_TTLS, WL_TUN_MSCHAP},
      {{1, 1, 3, 0, 0, 2}, WL_SEC_WPA2_PSK_TKIP, 0, 0},
      {{1, 2, 2, 2, 0, 3}, WL_SEC_NONE, 0, 0},  // WPA with AES: unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.security);
    WlcdProfile p;
    wlcd_profile_reset(&p, 0);
    p.tunneled_method = 0;
    ParseWpaEncEapType(&p, c.block);
    EXPECT_EQ(p.security, c.security);
    EXPECT_EQ(p.eap_method, c.method);
    EXPECT_EQ(p.tunneled_method, c.tunneled);
  }
  WlcdProfile p;
  wlcd_profile_reset(&p, 0);
  // Preset to the opposite of the expected result, so the 0 below has to be written by the call.
  p.passphrase = 1;
  const uint8_t wep[6] = {1, 0, 0, 0, 0, 1};
  ParseWpaEncEapType(&p, wep);
  EXPECT_EQ(p.passphrase, 0);
}

}  // namespace
