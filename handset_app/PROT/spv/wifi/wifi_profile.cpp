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

// The first word of the first line of a file (at most 79 characters).
bool ReadKeyPassword(char* out, const char* path) {
  out[0] = '\0';
  const int fd = plat::fs::Open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  char buf[128] = {};
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return true;
  size_t i = 0;
  while (i < static_cast<size_t>(n) && (buf[i] == ' ' || buf[i] == '\t')) ++i;
  size_t k = 0;
  while (i < static_cast<size_t>(n) && k < 79 && buf[i] != ' ' && buf[i] != '\t' && buf[i] != '\n' && buf[i] != '\r')
    out[k++] = buf[i++];
  out[k] = '\0';
  return true;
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

extern "C" {

int wifi_LoadProfile(int n) {
  if (n < 0 || n >= kWifiProfileCount) n = 0;
  WlcdProfile* p = &wlcd_profiles[n];
  wlcd_profile_reset(p, n);
  p->valid = 1;
  const uint8_t* s = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(0x2402 + n));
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
      if (!ReadKeyPassword(p->private_key_password, "/data/certs/private_key_passwd.txt")) {
        std::printf("Invalid private key password\n");
        std::fflush(stdout);
      }
    }
    CopyText(p->identity, sizeof p->identity, net + kNetIdentityAt, kProfTextSize);
    if (p->identity[0] == '\0') {
      std::memcpy(p->identity, wlcd.mac, 6);
      p->identity[6] = '\0';
    }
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
  const BlockName id = static_cast<BlockName>(0x2402 + n);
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
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(set0::kAdvSettingsBlock);
  if (b == nullptr) return;
  uint8_t work[680];
  std::memcpy(work, b, sizeof work);
  PutBe32(work + kLastProfileAt, static_cast<uint32_t>(n));
  hfd_SaveBlockAndWait(set0::kAdvSettingsBlock, work);
}

int wifi_TakeLastProfile(void) {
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
