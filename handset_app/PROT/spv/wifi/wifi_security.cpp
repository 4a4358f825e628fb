#include "handset_app/PROT/spv/wifi/wifi_security.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "handset_app/PROT/spv/wifi/wifi_internal.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/PROT/spv/wifi/wifi_profile.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "handset_app/wlconfigd/wlstate.h"
#include "handset_app/wlconfigd/wlxsup.h"
#include "platform/fs/root_fs.h"
#include "platform/wlan/wlan.h"

namespace {

constexpr size_t kKeyMax = 64;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

size_t HexLengthOf(int type) {
  switch (type) {
    case 1: return 10;
    case 2: return 26;
    case 3:
    case 5: return 64;
    case 4:
    case 6: return 32;
    default: return 0;
  }
}

// The cipher and AKM bits of one suite (OUI and type) of the given OUI.
uint8_t CipherBit(const uint8_t* suite, const uint8_t oui[3]) {
  if (std::memcmp(suite, oui, 3) != 0) return 0;
  return suite[3] == 2 ? kWifiPrivTkip : suite[3] == 4 ? kWifiPrivCcmp : 0;
}
uint8_t AkmBit(const uint8_t* suite, const uint8_t oui[3]) {
  if (std::memcmp(suite, oui, 3) != 0) return 0;
  return suite[3] == 1 ? kWifiPrivAkm8021x : suite[3] == 2 ? kWifiPrivAkmPsk : 0;
}

// Pairwise suites from `pairwise` (count's low byte at pairwise - 2), then
// the AKM suites; only what lies inside the element's data is read.
uint8_t Suites(const uint8_t* data, size_t len, size_t count_at, const uint8_t oui[3]) {
  uint8_t bits = 0;
  if (count_at + 2 > len) return bits;
  const size_t pairwise = data[count_at];
  const size_t first = count_at + 2;
  if (pairwise > 0 && first + 4 <= len) bits |= CipherBit(data + first, oui);
  const size_t akm_count_at = first + 4 * pairwise;
  if (akm_count_at + 2 + 4 <= len && data[akm_count_at] > 0) bits |= AkmBit(data + akm_count_at + 2, oui);
  return bits;
}

// The test-mode block's 802.1X texts (32 bytes each).
constexpr size_t kTestKeyPasswordAt = 8, kTestUserAt = 40, kTestPasswordAt = 72, kTestTextSize = 32;
constexpr char kHomeCaCert[] = "/home/certs/cacert.pem", kHomeUserCert[] = "/home/certs/01.pem",
               kHomePrivateKey[] = "/home/certs/key1.pem", kHomeKeyPassword[] = "/home/certs/passwd.txt";

void CopyText(char* out, size_t size, const uint8_t* in, size_t max) {
  const size_t n = std::min(strnlen(reinterpret_cast<const char*>(in), max), size - 1);
  std::memcpy(out, in, n);
  out[n] = '\0';
}

// A configured default: the text of a settings block, empty without one.
void DefaultText(char* out, size_t size, BlockName id) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
  out[0] = '\0';
  if (b != nullptr) CopyText(out, size, b, kOldEapTextSize);
}

// A test-block field: its text replaces `text` when set, else it receives
// `text`. True when the field was filled.
bool TestField(uint8_t* field, char* text, size_t size) {
  if (field[0] != 0) {
    CopyText(text, size, field, kTestTextSize);
    return false;
  }
  std::memset(field, 0, kTestTextSize);
  std::memcpy(field, text, strnlen(text, kTestTextSize - 1));
  return true;
}

}  // namespace

int wifi_ReadKeyPassword(char* out, const char* path) {
  out[0] = '\0';
  const int fd = plat::fs::Open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    std::printf("File open error : %s\n", path);
    return 0;
  }
  char buf[128] = {};
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  size_t i = 0;
  const size_t end = n > 0 ? static_cast<size_t>(n) : 0;
  while (i < end && (buf[i] == ' ' || buf[i] == '\t')) ++i;
  size_t k = 0;
  while (i < end && k < kKeyPasswordMax && buf[i] != ' ' && buf[i] != '\t' && buf[i] != '\n' && buf[i] != '\r')
    out[k++] = buf[i++];
  out[k] = '\0';
  explicit_bzero(buf, sizeof buf);
  return 1;
}

int wifi_wlcd_parse_key(const char* key, int type, uint8_t* out, int* length, int* key_is_text, int format) {
  if (key == nullptr || key[0] == '\0' || out == nullptr || length == nullptr || key_is_text == nullptr) return -1;
  const size_t n = strnlen(key, kKeyMax + 1);
  if (format == 0) {
    if (n > kKeyMax) return -1;
    std::printf("Key type is ASCII\n");
    std::memcpy(out, key, n);
    out[n] = 0;
    *length = static_cast<int>(n);
    *key_is_text = 1;
    return 0;
  }
  std::printf("Key type is HEX\n");
  if (n != HexLengthOf(type)) {
    std::printf("%s() : Invalid key length.\n", "wifi_wlcd_parse_key");
    return -1;
  }
  for (size_t i = 0; i < n; i += 2) {
    const int hi = HexDigit(key[i]), lo = HexDigit(key[i + 1]);
    if (hi < 0 || lo < 0) return -1;
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  *length = static_cast<int>(n / 2);
  *key_is_text = 0;
  return 0;
}

uint8_t wifi_ParseWpaIeFlags(const uint8_t* ies, size_t size, uint8_t flags) {
  static constexpr uint8_t kRsnOui[3] = {0x00, 0x0F, 0xAC};
  static constexpr uint8_t kWpaOui[3] = {0x00, 0x50, 0xF2};
  size_t at = 0;
  while (ies != nullptr && at + 2 <= size) {
    const uint8_t id = ies[at], len = ies[at + 1];
    if (id == 0 && len == 0) break;
    if (at + 2 + len > size) break;  // an element running past the list
    const uint8_t* data = ies + at + 2;
    if (id == 48 && len >= 6 && std::memcmp(data + 2, kRsnOui, 3) == 0) {
      flags |= kWifiPrivRsn;
      flags |= Suites(data, len, 6, kRsnOui);
    } else if (id == 221 && len >= 4 && std::memcmp(data, kWpaOui, 3) == 0 && data[3] == 1) {
      flags |= kWifiPrivWpa;
      flags |= Suites(data, len, 10, kWpaOui);
    }
    at += 2 + len;
  }
  return flags;
}

void Wlcd_Set_Security_Type(WlcdProfile* p, uint8_t flags) {
  switch (flags & 0xFC) {
    case 0x54: p->security = WL_SEC_WPA_AES; p->eap_method = WL_EAP_TLS; break;
    case 0x58: p->security = WL_SEC_WPA_PSK_AES; break;
    case 0x64: p->security = WL_SEC_WPA_TKIP; p->eap_method = WL_EAP_TLS; break;
    case 0x68: p->security = WL_SEC_WPA_PSK_TKIP; break;
    case 0x94: p->security = WL_SEC_WPA2_AES; p->eap_method = WL_EAP_TLS; break;
    case 0x98: p->security = WL_SEC_WPA2_PSK_AES; break;
    case 0xA4: p->security = WL_SEC_WPA2_TKIP; p->eap_method = WL_EAP_TLS; break;
    case 0xA8: p->security = WL_SEC_WPA2_PSK_TKIP; break;
    default: std::printf("Security type WEP 64 or WEP 128\n"); break;
  }
  p->passphrase = 1;
}

void ParseEapTunneledType(WlcdProfile* p, int eap, int tunneled) {
  switch (eap) {
    case 2: p->eap_method = WL_EAP_TLS; break;
    case 3:
      p->eap_method = WL_EAP_PEAP;
      if (tunneled == 5) p->tunneled_method = WL_TUN_MSCHAPV2;
      break;
    case 4:
      p->eap_method = WL_EAP_TTLS;
      if (tunneled == 2) p->tunneled_method = WL_TUN_PAP;
      if (tunneled == 3) p->tunneled_method = WL_TUN_CHAP;
      if (tunneled == 4) p->tunneled_method = WL_TUN_MSCHAP;
      if (tunneled == 5) p->tunneled_method = WL_TUN_MSCHAPV2;
      break;
    default: break;
  }
}

void ParseWpaEncEapType(WlcdProfile* p, const uint8_t* b) {
  if (b[2] == 0 && b[5] == 1) {
    p->passphrase = 0;
    return;
  }
  const bool psk = b[3] == 0 || b[1] == 1;
  if (b[2] == 2 && b[5] == 2) p->security = psk ? WL_SEC_WPA_PSK_TKIP : WL_SEC_WPA_TKIP;
  else if (b[2] == 3 && b[5] == 3) p->security = psk ? WL_SEC_WPA2_PSK_AES : WL_SEC_WPA2_AES;
  else if (b[2] == 3 && b[5] == 2) p->security = psk ? WL_SEC_WPA2_PSK_TKIP : WL_SEC_WPA2_TKIP;
  else return;
  if (wlcd_is_8021x(p->security)) ParseEapTunneledType(p, b[3], b[4]);
}

int wifi_check_PSK_XSup(WlcdProfile* p) {
  if (wlcd_is_psk(p->security)) {
    std::printf("Wait for authentication for %s\n", p->ssid);
    for (int i = 0; i < 3; ++i) {
      if (wlstate_get_auth_status() == static_cast<int>(plat::wlan::kSupAuthKeyed)) {
        std::printf("wifi_check_PSK_XSup : PSK LINK UP\n");
        return 0;
      }
    }
    std::printf("wifi_check_PSK_XSup : PSK Authentication Fail %s\n", p->ssid);
    return -1;
  }
  if (p->eap_method != WL_EAP_PEAP && p->eap_method != WL_EAP_TTLS && p->eap_method != WL_EAP_TLS) {
    std::printf("wifi_check_PSK_XSup : NO EAP, NO PSK MODE\n");
    return 0;
  }
  // The configured defaults: identity and user name the older layout's
  // 802.1X name, the password its password.
  DefaultText(p->identity, sizeof p->identity, kOldEapUserBlock);
  DefaultText(p->user, sizeof p->user, kOldEapUserBlock);
  DefaultText(p->password, sizeof p->password, kOldEapPasswordBlock);
  const uint8_t* test_block = hfd2_30ReadBlockNameInRamImage(wifi_detail::kTestModeBlock);
  uint16_t test_at = 0, test_size = 0;
  const bool test_mode = test_block != nullptr && test_block[kWifiTestModeAt] == 1 &&
                         eep::LocateBlock(wifi_detail::kTestModeBlock, &test_at, &test_size) &&
                         test_size >= kTestPasswordAt + kTestTextSize;
  std::vector<uint8_t> test;
  bool filled = false;
  if (test_mode) {
    test.assign(test_block, test_block + test_size);
    filled |= TestField(test.data() + kTestUserAt, p->user, sizeof p->user);
    std::memcpy(p->identity, p->user, sizeof p->identity);
    filled |= TestField(test.data() + kTestPasswordAt, p->password, sizeof p->password);
  }
  p->validate_server = 0;
  std::snprintf(p->ca_cert, sizeof p->ca_cert, "%s", kHomeCaCert);
  if (p->eap_method == WL_EAP_TLS) {
    std::snprintf(p->user_cert, sizeof p->user_cert, "%s", kHomeUserCert);
    std::snprintf(p->private_key, sizeof p->private_key, "%s", kHomePrivateKey);
    wifi_ReadKeyPassword(p->private_key_password, kHomeKeyPassword);
    if (test_mode)
      filled |= TestField(test.data() + kTestKeyPasswordAt, p->private_key_password, sizeof p->private_key_password);
  }
  if (filled) hfd2_31SaveBlockNameInRamImage(wifi_detail::kTestModeBlock, test.data());
  if (!test.empty()) explicit_bzero(test.data(), test.size());
  wlstate_dump_profile(p);
  wlxsup_stop();
  if (!wlcd_is_8021x(p->security)) return -1;
  std::printf("Begin 802.1x authentication for %s\n", p->ssid);
  if (wlxsup_start(p) != 0) {
    std::printf("Failed to start 802.1x supplicant\n");
    return -1;
  }
  wlstate_start_timer(1);
  wlcd.state = WLCD_STATE_AUTH;
  for (int expiry = 1; expiry < 29; ++expiry) {
    wifi_Sleep(1);
    std::printf("sm timer expired!!\n");
    const int st = wlxsup_get_state();
    if (st == 16) {
      std::printf("802.1X Success\n");
      return 0;
    }
    std::printf("802.1X %d th Timeout, 802.1X Status = %d\n", expiry, st);
    if (wlcd.state.load() == WLCD_STATE_UP) return 0;
  }
  return -1;
}
