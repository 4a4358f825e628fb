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
    int length = -1, is_text = -1;
    EXPECT_EQ(wifi_wlcd_parse_key(c.key, c.type, out, &length, &is_text, c.format), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(is_text, c.is_text);
    if (!c.bytes.empty()) {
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
  std::vector<uint8_t> both = {0, 3, 'L', 'a', 'b'};  // an SSID element first
  both.insert(both.end(), wpa_8021x_tkip.begin(), wpa_8021x_tkip.end());
  both.insert(both.end(), rsn_psk_ccmp.begin(), rsn_psk_ccmp.end());
  std::vector<uint8_t> cut = rsn_psk_ccmp;
  cut.resize(12);  // the element claims 20 bytes, 10 are there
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

}  // namespace
