#include "handset_app/PROT/spv/wifi/wifi_profile.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/settings/set0_wifi.h"
#include "handset_app/PROT/spv/wifi/wifi_security.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "platform/fs/root_fs.h"

namespace {

unsigned Be16(const uint8_t* p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void CopyText(char* out, size_t size, const uint8_t* in, size_t max) {
  const size_t n = std::min(strnlen(reinterpret_cast<const char*>(in), max), size - 1);
  std::memcpy(out, in, n);
  out[n] = '\0';
}

bool Exists(const char* path) {
  const int fd = plat::fs::Open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void SaveText(BlockName id, const char* text, size_t size) {
  uint8_t field[std::max(kOldEapTextSize, kOldAddressSize)] = {};
  std::memcpy(field, text, strnlen(text, size - 1));
  hfd2_31SaveBlockNameInRamImage(id, field);
  explicit_bzero(field, sizeof field);
}

void SaveDotted(BlockName id, uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  SaveText(id, text, kOldAddressSize);
}

uint8_t OldEapCode(int method) {
  switch (method) {
    case WL_EAP_TTLS: return 4;
    case WL_EAP_TLS: return 2;
    case WL_EAP_LEAP: return 6;
    case WL_EAP_PEAP: return 3;
    default: return 0;
  }
}

uint8_t OldTunneledCode(int tunneled) {
  switch (tunneled) {
    case WL_TUN_CHAP: return 3;
    case WL_TUN_MD5: return 7;
    case WL_TUN_MSCHAP: return 4;
    case WL_TUN_MSCHAPV2: return 5;
    case WL_TUN_PAP: return 2;
    case WL_TUN_GTC: return 6;
    default: return 0;
  }
}

bool NeedFile(const char* path) {
  if (Exists(path)) return true;
  std::printf("File [%s] does not exist\n", path);
  std::fflush(stdout);
  return false;
}

}  // namespace

int wifi_EncryptionType(unsigned security, unsigned encryption) {
  switch (security) {
    case 0: return encryption == 0 ? WL_SEC_NONE : WL_SEC_UNKNOWN;
    case 1: return encryption == 1 ? WL_SEC_WEP64 : encryption == 2 ? WL_SEC_WEP128 : WL_SEC_UNKNOWN;
    case 2: return encryption == 3 ? WL_SEC_WPA_PSK_TKIP : encryption == 4 ? WL_SEC_WPA_PSK_AES : WL_SEC_UNKNOWN;
    case 3: return encryption == 3 ? WL_SEC_WPA2_PSK_TKIP : encryption == 4 ? WL_SEC_WPA2_PSK_AES : WL_SEC_UNKNOWN;
    case 4: return encryption == 3 ? WL_SEC_WPA_TKIP : encryption == 4 ? WL_SEC_WPA_AES : WL_SEC_UNKNOWN;
    case 5: return encryption == 3 ? WL_SEC_WPA2_TKIP : encryption == 4 ? WL_SEC_WPA2_AES : WL_SEC_UNKNOWN;
    default: return WL_SEC_NONE;
  }
}

bool wifi_EapMethods(unsigned eap_type, int* method, int* tunneled) {
  static const struct {
    int method, tunneled;
  } kMap[] = {{0, 0},
              {WL_EAP_TLS, 0},
              {WL_EAP_LEAP, 0},
              {WL_EAP_PEAP, WL_TUN_GTC},
              {WL_EAP_PEAP, WL_TUN_MSCHAPV2},
              {WL_EAP_TTLS, WL_TUN_CHAP},
              {WL_EAP_TTLS, WL_TUN_MD5},
              {WL_EAP_TTLS, WL_TUN_MSCHAP},
              {WL_EAP_TTLS, WL_TUN_MSCHAPV2},
              {WL_EAP_MD5, 0},
              {WL_EAP_GTC, 0},
              {WL_EAP_MSCHAPV2, 0},
              {WL_EAP_PEAP, WL_TUN_TLS},
              {WL_EAP_TTLS, WL_TUN_PAP}};
  if (eap_type == 0 || eap_type >= sizeof kMap / sizeof kMap[0]) {
    *method = 0;
    *tunneled = 0;
    return false;
  }
  *method = kMap[eap_type].method;
  *tunneled = kMap[eap_type].tunneled;
  return true;
}

uint8_t wifi_OldPrivacyCode(int security) {
  switch (security) {
    case WL_SEC_WEP64:
    case WL_SEC_WEP128: return 0x01;
    case WL_SEC_WPA_PSK_TKIP: return 0x6B;
    case WL_SEC_WPA_PSK_AES: return 0x5B;
    case WL_SEC_WPA2_PSK_TKIP: return 0xAB;
    case WL_SEC_WPA2_PSK_AES: return 0x9B;
    case WL_SEC_WPA_TKIP: return 0x67;
    case WL_SEC_WPA_AES: return 0x57;
    case WL_SEC_WPA2_TKIP: return 0xA7;
    case WL_SEC_WPA2_AES: return 0x97;
    default: return 0;
  }
}

extern "C" {

int wifi_LoadProfile(int n) {
  if (n < 0 || n >= kWifiProfileCount) n = 0;
  WlcdProfile* p = &wlcd_profiles[n];
  wlcd_profile_reset(p, n);
  p->valid = 1;
  const uint8_t* s = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(eep::block::HEE_PROFILE_1 + n));
  const uint8_t* netblock = hfd2_30ReadBlockNameInRamImage(kNetRecordBlock);
  if (s == nullptr || netblock == nullptr) return 0;
  const uint8_t* net = netblock + static_cast<size_t>(n) * kNetRecordSize;
  CopyText(p->profile_name, sizeof p->profile_name, s + kProfNameAt, kProfNameSize);
  CopyText(p->name, sizeof p->name, s + kProfSsidAt, kProfSsidSize);
  std::memcpy(p->ssid, p->name, sizeof p->ssid);
  p->pm = static_cast<int>(Be16(s + kProfPowerSaveAt));
  wlcd.wme = static_cast<int>(Be16(s + kProfWmmAt));
  if (p->profile_name[0] == '\0' || p->name[0] == '\0') {
    std::printf("Error : Profile name or ssid name is null\n");
    std::fflush(stdout);
    return 0;
  }
  p->security = wifi_EncryptionType(Be16(s + kProfSecurityAt), Be16(s + kProfEncryptionAt));
  const unsigned eap_type = Be16(s + kProfEapTypeAt);
  if (eap_type == 9) {
    p->security = WL_SEC_NONE;
    p->eap_method = WL_EAP_MD5;
  }
  if (p->security >= WL_SEC_WEP64 && p->security <= WL_SEC_WPA2_PSK_AES) {
    char key[kProfKeySize + 1] = {};
    std::memcpy(key, s + kProfKeyAt, kProfKeySize);
    std::memcpy(p->key_text, key, sizeof key);
    int text = 0;
    if (wifi_wlcd_parse_key(key, p->security, p->key, &p->key_length, &text, net[kNetKeyFormatAt]) != 0) {
      std::printf("Invalid encryption key for '%s'\n", p->profile_name);
      std::fflush(stdout);
      explicit_bzero(key, sizeof key);
      return 0;
    }
    explicit_bzero(key, sizeof key);
    p->passphrase = wlcd_is_psk(p->security) && text;
    if (p->security <= WL_SEC_WEP128) p->wep_index = std::min<int>(s[kProfWepIndexAt], 3);
  }
  if (wlcd_is_8021x(p->security) || eap_type == 9) {
    if (eap_type != 9) wifi_EapMethods(eap_type, &p->eap_method, &p->tunneled_method);
    if (p->eap_method == WL_EAP_PEAP || p->eap_method == WL_EAP_TLS || p->eap_method == WL_EAP_TTLS) {
      std::snprintf(p->ca_cert, sizeof p->ca_cert, "/data/certs/cacert%d.pem", n + 1);
      if (!NeedFile(p->ca_cert)) return 0;
    }
    if (p->eap_method == WL_EAP_TLS) {
      std::snprintf(p->user_cert, sizeof p->user_cert, "/data/certs/user_cert.pem");
      std::snprintf(p->private_key, sizeof p->private_key, "/data/certs/private_key.pem");
      if (!NeedFile(p->user_cert) || !NeedFile(p->private_key)) return 0;
      if (!NeedFile("/data/certs/private_key_passwd.txt")) return 0;
      if (!wifi_ReadKeyPassword(p->private_key_password, "/data/certs/private_key_passwd.txt")) {
        std::printf("Invalid private key password\n");
        std::fflush(stdout);
      }
    }
    CopyText(p->identity, sizeof p->identity, net + kNetIdentityAt, kProfTextSize);
    // No identity: the interface's MAC address, as twelve hex digits.
    if (p->identity[0] == '\0')
      std::snprintf(p->identity, sizeof p->identity, "%02X%02X%02X%02X%02X%02X", wlcd.mac[0], wlcd.mac[1], wlcd.mac[2],
                    wlcd.mac[3], wlcd.mac[4], wlcd.mac[5]);
    CopyText(p->user, sizeof p->user, s + kProfUserAt, kProfTextSize);
    CopyText(p->password, sizeof p->password, s + kProfPasswordAt, kProfTextSize);
  }
  p->dhcp = Be16(net + kNetDhcpAt) != 0 ? 1 : 0;
  if (!p->dhcp) {
    std::memcpy(&p->address, net + kNetAddressAt, 4);
    std::memcpy(&p->netmask, net + kNetMaskAt, 4);
    std::memcpy(&p->gateway, net + kNetGatewayAt, 4);
    p->dns_count = 0;
    for (int i = 0; i < 3; ++i) {
      if (net[kNetDnsAt + 4 * i] == 0) continue;
      std::memcpy(&p->dns[p->dns_count++], net + kNetDnsAt + 4 * i, 4);
    }
    CopyText(p->domain, sizeof p->domain, net + kNetDomainAt, kNetDomainSize);
  }
  p->mode = 0;
  p->wmode = WL_WMODE_MANAGED;
  return 1;
}

void wifi_StoreEapCredentials(int n) {
  if (n < 0 || n >= kWifiProfileCount) n = 0;
  const WlcdProfile* p = &wlcd_profiles[n];
  const BlockName id = static_cast<BlockName>(eep::block::HEE_PROFILE_1 + n);
  const uint8_t* s = hfd2_30ReadBlockNameInRamImage(id);
  const uint8_t* netblock = hfd2_30ReadBlockNameInRamImage(kNetRecordBlock);
  if (s == nullptr || netblock == nullptr) return;
  uint8_t work[372];
  std::memcpy(work, s, sizeof work);
  std::memset(work + kProfUserAt, 0, kProfTextSize);
  std::memset(work + kProfPasswordAt, 0, kProfTextSize);
  std::memcpy(work + kProfUserAt, p->user, strnlen(p->user, kProfTextSize - 1));
  std::memcpy(work + kProfPasswordAt, p->password, strnlen(p->password, kProfTextSize - 1));
  hfd2_31SaveBlockNameInRamImage(id, work);
  explicit_bzero(work, sizeof work);
  uint8_t net[kNetRecordSize * 9];
  std::memcpy(net, netblock, sizeof net);
  uint8_t* e = net + static_cast<size_t>(n) * kNetRecordSize;
  std::memset(e + kNetIdentityAt, 0, kProfTextSize);
  std::memcpy(e + kNetIdentityAt, p->identity, strnlen(p->identity, kProfTextSize - 1));
  hfd_SaveBlockAndWait(kNetRecordBlock, net);
}

void wifi_SaveLease(int n, const WifiLease& lease) {
  if (n < 0 || n >= kWifiProfileCount) n = 0;
  const uint8_t* netblock = hfd2_30ReadBlockNameInRamImage(kNetRecordBlock);
  if (netblock == nullptr) return;
  uint8_t net[kNetRecordSize * 9];
  std::memcpy(net, netblock, sizeof net);
  uint8_t* e = net + static_cast<size_t>(n) * kNetRecordSize;
  std::memcpy(e + kNetAddressAt, &lease.address, 4);
  std::memcpy(e + kNetMaskAt, &lease.netmask, 4);
  std::memcpy(e + kNetGatewayAt, &lease.router, 4);
  for (int i = 0; i < 3; ++i) std::memcpy(e + kNetDnsAt + 4 * i, &lease.dns[i], 4);
  std::memset(e + kNetDomainAt, 0, kNetDomainSize);
  std::memcpy(e + kNetDomainAt, lease.domain, strnlen(lease.domain, kNetDomainSize - 1));
  hfd2_31SaveBlockNameInRamImage(kNetRecordBlock, net);
}

void wifi_StoreLastProfile(int n) {
  uint8_t value[4];
  PutBe32(value, static_cast<uint32_t>(n));
  hfd_SaveBlockPartAndWait(set0::kAdvSettingsBlock, kLastProfileAt, value, sizeof value);
}

void wifi_CopyProfileToOldLayout(const WlcdProfile* p) {
  if (p == nullptr) return;
  std::printf("Copy Orvex Profile to Old EEPROM for upgrade parameters\n");
  std::fflush(stdout);
  uint8_t index[4] = {};
  hfd2_31SaveBlockNameInRamImage(set0::kSsidIndexBlock, index);
  uint8_t slot[set0::kSlotSize] = {};
  slot[kOldModeAt] = static_cast<uint8_t>(p->wmode);
  slot[kOldChannelAt] = static_cast<uint8_t>(p->channel);
  const uint8_t privacy = wifi_OldPrivacyCode(p->security);
  slot[kOldPrivacyAt] = privacy;
  std::memcpy(slot + set0::kSlotSsid, p->ssid, strnlen(p->ssid, set0::kSsidMax));
  std::memcpy(slot + kOldBssidAt, p->bssid, sizeof p->bssid);
  slot[kOldWmmAt] = static_cast<uint8_t>(wlcd.wme);
  if (p->security == WL_SEC_WEP64 || p->security == WL_SEC_WEP128) {
    const size_t n = p->security == WL_SEC_WEP64 ? 5 : 13;
    std::memcpy(slot + set0::kSlotKey, p->key, n);
    slot[set0::kSlotKeyLength] = static_cast<uint8_t>(n);
    // 0 to 3: never the sealed-key marker.
    slot[kOldWepIndexAt] = static_cast<uint8_t>(std::clamp(p->wep_index, 0, 3));
  } else if (wlcd_is_psk(p->security)) {
    const size_t n = strnlen(p->key_text, set0::kKeySize);
    std::memcpy(slot + set0::kSlotKey, p->key_text, n);
    slot[set0::kSlotKeyLength] = static_cast<uint8_t>(n);
  }
  if (privacy & 0x04) {
    SaveText(kOldEapUserBlock, p->user, kOldEapTextSize);
    SaveText(kOldEapPasswordBlock, p->password, kOldEapTextSize);
    SaveText(kOldKeyPasswordBlock, p->private_key_password, kOldEapTextSize);
    slot[kOld8021xAt] = 2;
    slot[kOldEapAt] = OldEapCode(p->eap_method);
    // Only the tunnelling methods carry an inner method.
    if (p->eap_method == WL_EAP_PEAP || p->eap_method == WL_EAP_TTLS)
      slot[kOldTunneledAt] = OldTunneledCode(p->tunneled_method);
  } else if (p->eap_method == WL_EAP_MD5) {
    SaveText(kOldEapUserBlock, p->user, kOldEapTextSize);
    SaveText(kOldEapPasswordBlock, p->password, kOldEapTextSize);
    slot[kOldEapAt] = 5;
  }
  hfd2_31SaveBlockNameInRamImage(set0::kSsidSlotBlock, slot);
  explicit_bzero(slot, sizeof slot);
  uint8_t dhcp[2] = {0, static_cast<uint8_t>(p->dhcp ? 1 : 0)};
  hfd2_31SaveBlockNameInRamImage(set0::kDhcpBlock, dhcp);
  if (!p->dhcp) {
    SaveDotted(set0::kIpAddrBlock, p->address);
    SaveDotted(set0::kGatewayBlock, p->gateway);
    SaveDotted(set0::kNetmaskBlock, p->netmask);
  }
}

int wifi_TakeLastProfile(void) {
  // The call manager rewrites other items of the block from its own threads.
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(set0::kAdvSettingsBlock);
  if (b == nullptr) return 0;
  const uint32_t v = static_cast<uint32_t>(b[kLastProfileAt]) << 24 | b[kLastProfileAt + 1] << 16 |
                     b[kLastProfileAt + 2] << 8 | b[kLastProfileAt + 3];
  if (v != 0) {
    uint8_t work[680];
    std::memcpy(work, b, sizeof work);
    std::memset(work + kLastProfileAt, 0, 4);
    hfd2_31SaveBlockNameInRamImage(set0::kAdvSettingsBlock, work);
  }
  return static_cast<int>(std::min<uint32_t>(v, kWifiProfileCount - 1));
}

}  // extern "C"
