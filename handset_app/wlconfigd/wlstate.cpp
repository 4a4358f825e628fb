#include "handset_app/wlconfigd/wlstate.h"

#include <arpa/inet.h>
#include <sys/ioctl.h>
// After net/if.h (through wlcd.h), whose definitions it then takes.
#include <linux/wireless.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "handset_app/wlconfigd/wifi6ioctl.h"
#include "platform/wlan/wlan.h"

WlcdProfile wlcd_profiles[kWlProfileSlots];
WlcdProfile wlcd_adhoc_profile;
std::atomic<WlcdProfile*> wlcd_pending{nullptr};
std::atomic<WlcdProfile*> wlcd_current{nullptr};
std::atomic<int> wlcd_infra_request{0};

namespace {

#define WLS_LOG(bits, ...) wl_Log(WlModule::kWlstate, bits, __VA_ARGS__)

std::atomic<long (*)()> g_dhcp_start{nullptr};

uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int Set32(uint32_t cmd, uint32_t v) { return wlcd_wl_set(cmd, &v, 4); }

// A named variable: its name, the NUL, the 32-bit value (big-endian).
int SetVar(const char* name, uint32_t value) {
  uint8_t buf[64] = {};
  const size_t n = strnlen(name, 40);
  std::memcpy(buf, name, n);
  const uint32_t be = htonl(value);
  std::memcpy(buf + n + 1, &be, 4);
  return wlcd_wl_set(plat::wlan::kWlcSetVar, buf, static_cast<uint32_t>(n + 5));
}
int GetVar(const char* name, uint32_t* value) {
  uint8_t buf[64] = {};
  const size_t n = strnlen(name, 40);
  std::memcpy(buf, name, n);
  if (wlcd_wl_get(plat::wlan::kWlcGetVar, buf, sizeof buf) < 0) return -1;
  uint32_t be;
  std::memcpy(&be, buf, 4);
  *value = ntohl(be);
  return 0;
}

bool IsAes(int type) { return type == WL_SEC_WPA_PSK_AES || type == WL_SEC_WPA2_PSK_AES || type == WL_SEC_WPA_AES || type == WL_SEC_WPA2_AES; }

int SetWepKey(int index, const uint8_t* key, int length, uint32_t flags) {
  uint8_t rec[plat::wlan::kKeyRecordSize] = {};
  const uint32_t idx = static_cast<uint32_t>(index);
  const uint32_t len = static_cast<uint32_t>(std::clamp(length, 0, 32));
  std::memcpy(rec, &idx, 4);
  std::memcpy(rec + 4, &len, 4);
  if (key != nullptr) std::memcpy(rec + 8, key, len);
  std::memcpy(rec + 116, &flags, 4);
  return wlcd_wl_set(plat::wlan::kWlcSetKey, rec, sizeof rec);
}

int Wep(const WlcdProfile* p, int index) {
  wlstate_clear_security();
  if (SetWepKey(std::clamp(index, 0, 3), p->key, p->key_length, 3) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set WEP key.\n");
    return -1;
  }
  if (Set32(plat::wlan::kWlcSetWsec, 1) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to enable WEP.\n");
    return -1;
  }
  return 0;
}

int Psk(const WlcdProfile* p) {
  wlstate_clear_security();
  if (Set32(plat::wlan::kWlcSetWsec, IsAes(p->security) ? 4 : 2) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set encryption.\n");
    return -1;
  }
  const bool wpa2 = p->security == WL_SEC_WPA2_PSK_TKIP || p->security == WL_SEC_WPA2_PSK_AES;
  if (Set32(plat::wlan::kWlcSetWpaAuth, wpa2 ? 128 : 4) < 0 || SetVar("sup_wpa", 1) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to enable WPA.\n");
    return -1;
  }
  uint8_t rec[plat::wlan::kPmkRecordSize] = {};
  const uint16_t len = static_cast<uint16_t>(std::clamp(p->key_length, 0, 64));
  const uint16_t flags = p->passphrase ? 1 : 0;
  std::memcpy(rec, &len, 2);
  std::memcpy(rec + 2, &flags, 2);
  std::memcpy(rec + 4, p->key, len);
  if (wlcd_wl_set(plat::wlan::kWlcSetWsecPmk, rec, sizeof rec) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set key.\n");
    return -1;
  }
  return 0;
}

int Dot1x(const WlcdProfile* p) {
  wlstate_clear_security();
  const bool wpa2 = p->security == WL_SEC_WPA2_TKIP || p->security == WL_SEC_WPA2_AES;
  if (Set32(plat::wlan::kWlcSetWsec, IsAes(p->security) ? 4 : 2) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set encryption.\n");
    return -1;
  }
  if (Set32(plat::wlan::kWlcSetWpaAuth, wpa2 ? 64 : 2) < 0 || SetVar("sup_wpa", 1) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to enable WPA.\n");
    return -1;
  }
  return 0;
}

// The per-profile radio settings; zero values are left to the driver.
int ProfileRadio(const WlcdProfile* p) {
  if (Set32(plat::wlan::kWlcSetPm, static_cast<uint32_t>(p->pm)) < 0) return -1;
  if (p->srl && Set32(plat::wlan::kWlcSetSrl, static_cast<uint32_t>(p->srl)) < 0) return -1;
  if (p->lrl && Set32(plat::wlan::kWlcSetLrl, static_cast<uint32_t>(p->lrl)) < 0) return -1;
  if (p->cwmin && Set32(plat::wlan::kWlcSetCwMin, static_cast<uint32_t>(p->cwmin)) < 0) return -1;
  if (p->cwmax && Set32(plat::wlan::kWlcSetCwMax, static_cast<uint32_t>(p->cwmax)) < 0) return -1;
  if (p->txqageout && SetVar("txq_age_out", static_cast<uint32_t>(p->txqageout)) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set txq_age_out to %d.\n", p->txqageout);
    return -1;
  }
  return 0;
}

// The discard policy: bits 1, 2, 4, 8 for BE, BK, VI, VO set for 1,
// cleared for 0, kept for -1.
int DiscardPolicy() {
  const int v[4] = {wlcd.discard_be, wlcd.discard_bk, wlcd.discard_vi, wlcd.discard_vo};
  if (std::all_of(v, v + 4, [](int x) { return x == -1; })) return 0;
  uint32_t dp = 0;
  if (GetVar("wme_dp", &dp) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to retrieve discard policy.\n");
    return -1;
  }
  for (int i = 0; i < 4; ++i) {
    if (v[i] == 1) dp |= 1u << i;
    if (v[i] == 0) dp &= ~(1u << i);
  }
  if (SetVar("wme_dp", dp) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set discard policy.\n");
    return -1;
  }
  return 0;
}

const char* SecurityText(int s) {
  static const char* const kTexts[] = {"None", "WEP 64", "WEP 128", "WPA-PSK TKIP", "WPA-PSK AES", "WPA2-PSK TKIP",
                                       "WPA2-PSK AES", "WPA TKIP", "WPA AES", "WPA2 TKIP", "WPA2 AES", "Unknown"};
  return s >= 0 && s <= 11 ? kTexts[s] : "Unknown";
}
const char* EapText(int m) {
  switch (m) {
    case WL_EAP_TTLS: return "TTLS";
    case WL_EAP_TLS: return "TLS";
    case WL_EAP_MD5: return "MD5";
    case WL_EAP_LEAP: return "LEAP";
    case WL_EAP_PEAP: return "PEAP";
    case WL_EAP_MSCHAPV2: return "MSCHAPv2";
    case WL_EAP_GTC: return "GTC";
    case WL_EAP_FAST: return "FAST";
    default: return "Unknown";
  }
}
const char* TunnelText(int m) {
  static const char* const kTexts[] = {"CHAP", "MD5", "MSCHAP", "MSCHAP_V2", "PAP", "TLS", "GTC"};
  return m >= 0 && m <= 6 ? kTexts[m] : "Unknown";
}

std::string Dotted(uint32_t a) {
  in_addr in{};
  in.s_addr = a;
  char t[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &in, t, sizeof t);
  return t;
}

}  // namespace

void wlcd_profile_reset(WlcdProfile* p, int number) {
  std::memset(p, 0, sizeof *p);
  p->pm = 1;
  p->cwmin = 31;
  p->cwmax = 256;
  p->txqageout = 500;
  for (auto& w : p->wme) w = {-1, -1, -1, -1, -1};
  p->number = number;
}

void wlstate_SetDhcpStart(long (*start)()) { g_dhcp_start.store(start); }

extern "C" {

int wlcd_start_scan(const char* ssid, int wmode) {
  uint8_t req[64] = {};
  uint32_t len = 0;
  if (ssid != nullptr) {
    len = static_cast<uint32_t>(strnlen(ssid, 33));
    if (len > 32) {
      WLS_LOG(WLCD_LOG_ERROR, "wlstate: SSID \"%.32s...\" is too long\n", ssid);
      return -1;
    }
    std::memcpy(req + 4, ssid, len);
  }
  std::memcpy(req, &len, 4);
  std::memset(req + 36, 0xFF, 6);
  req[42] = wmode == WL_WMODE_MANAGED ? 0 : wmode == WL_WMODE_ADHOC ? 1 : 2;
  req[43] = 255;
  std::memset(req + 44, 0xFF, 16);  // probes, active, passive and home times: -1
  return wlcd_wl_set(plat::wlan::kWlcScan, req, sizeof req);
}

int wlcd_get_scan_results(uint8_t* buf, size_t size) {
  if (buf == nullptr || size < 12) return -1;
  const uint32_t n = static_cast<uint32_t>(size);
  std::memcpy(buf, &n, 4);
  return wlcd_wl_get(plat::wlan::kWlcScanResults, buf, n);
}

int wlcd_scan_networks(uint8_t* buf) {
  int r = wlcd_start_scan(nullptr, WL_WMODE_AUTO);
  for (int retry = 0; r < 0 && retry < 5; ++retry) {
    wlcd_sleep(2);
    r = wlcd_start_scan(nullptr, WL_WMODE_AUTO);
  }
  if (r < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: wlcd_start_scan failed: %d\n", r);
    return -1;
  }
  wlcd_sleep(2);
  std::memset(buf, 0, kWlScanBufferSize);
  r = wlcd_get_scan_results(buf, kWlScanBufferSize);
  if (r < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: wlcd_get_scan_results failed: %d\n", r);
    return -1;
  }
  return 0;
}

int wlcd_check_scan_results(const uint8_t* results, WlcdProfile* profile) {
  if (results == nullptr || profile == nullptr) return 0;
  const uint32_t version = Get32(results + 4);
  if (version != plat::wlan::kScanResultsVersion) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Driver bss_info_version %u not supported\n", version);
    return 0;
  }
  const size_t size = std::min<size_t>(Get32(results), kWlScanBufferSize);
  const uint32_t count = std::min<uint32_t>(Get32(results + 8), static_cast<uint32_t>(size / plat::wlan::kScanEntryFixed));
  if (count == 0) return 0;
  std::vector<WlcdBssRecord> recs(count);
  wlcd_parse_scan_results(results, size, recs.data(), static_cast<int>(count));
  const bool any = std::strcmp(profile->name, "*") == 0;
  for (const WlcdBssRecord& r : recs) {
    if (r.ssid[0] == '\0') continue;
    if (!any && std::strncmp(r.ssid, profile->name, 32) != 0) continue;
    if ((profile->security == WL_SEC_NONE) != (r.privacy == 0)) continue;
    WLS_LOG(WLCD_LOG_INFO, "wlstate: Found network \"%s\"(%d) on channel %d\n", r.ssid, r.mode, r.channel);
    profile->wmode = r.mode == 1 ? WL_WMODE_ADHOC : WL_WMODE_MANAGED;
    profile->channel = r.channel;
    std::memcpy(profile->ssid, r.ssid, sizeof profile->ssid);
    std::memcpy(profile->bssid, r.bssid, 6);
    static_assert(sizeof r.country == sizeof profile->country, "country information");
    std::memcpy(profile->country, &r.country, sizeof profile->country);
    wlcd_pending.store(profile);
    return 1;
  }
  return 0;
}

int wlcd_join_newtwork(void) {
  WlcdProfile* p = wlcd_pending.load();
  if (p == nullptr) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Invaild input\n");
    return -1;
  }
  iwreq wr{};
  wr.u.mode = p->wmode == WL_WMODE_ADHOC ? IW_MODE_ADHOC : p->wmode == WL_WMODE_MANAGED ? IW_MODE_INFRA : IW_MODE_AUTO;
  if (wlcd_wlan_ioctl(SIOCSIWMODE, reinterpret_cast<ifreq*>(&wr)) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set mode %d using SIOCSIWMODE\n", p->wmode);
    return -1;
  }
  if (wlcd_infra_request.load() != 0 || p->channel == 0) {
    wlc_set_infra(1);
    WLS_LOG(WLCD_LOG_INFO, "wlstate: Set Infra flag (infra = %d) (prof.channel = %d)", wlcd_infra_request.load(), p->channel);
    wlcd_infra_request.store(0);
  } else {
    iwreq fr{};
    fr.u.freq.m = p->channel;
    fr.u.freq.e = 0;
    if (wlcd_wlan_ioctl(SIOCSIWFREQ, reinterpret_cast<ifreq*>(&fr)) < 0) {
      WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set channel %ld using SIOCSIWFREQ\n", static_cast<long>(p->channel));
      return -1;
    }
  }
  int r = 0;
  if (p->security == WL_SEC_WEP64 || p->security == WL_SEC_WEP128) r = Wep(p, p->wep_index);
  else if (wlcd_is_psk(p->security)) r = Psk(p);
  else if (wlcd_is_8021x(p->security)) r = Dot1x(p);
  else wlstate_clear_security();
  if (r < 0) return -1;
  char ssid[33] = {};
  std::memcpy(ssid, p->ssid, 32);
  iwreq er{};
  er.u.essid.pointer = ssid;
  er.u.essid.length = static_cast<uint16_t>(std::strlen(ssid) + 1);
  er.u.essid.flags = 1;
  if (wlcd_wlan_ioctl(SIOCSIWESSID, reinterpret_cast<ifreq*>(&er)) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set ESSID %s using SIOCSIWESSID\n", ssid);
    return -1;
  }
  return ProfileRadio(p) < 0 ? -1 : 0;
}

int wlstate_check_link(const WlcdProfile* p) {
  if (p == nullptr) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: No current configured network found\n");
    return 0;
  }
  if (p != &wlcd_adhoc_profile) {
    char buf[33] = {};
    iwreq wr{};
    wr.u.essid.pointer = buf;
    wr.u.essid.length = sizeof buf;
    if (wlcd_wlan_ioctl(SIOCGIWESSID, reinterpret_cast<ifreq*>(&wr)) < 0) {
      WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to get ESSID using SIOCGIWESSID\n");
      return 0;
    }
    if (wr.u.essid.length == 0 || buf[0] == '\0') {
      WLS_LOG(WLCD_LOG_ERROR, "wlstate: Invalid ESSID\n");
      return 0;
    }
    const size_t want = strnlen(p->ssid, 32);
    if (wr.u.essid.length != want + 1 || std::memcmp(buf, p->ssid, want) != 0) {
      WLS_LOG(WLCD_LOG_ERROR, "wlstate: ESSID mismatch\n");
      return 0;
    }
  }
  iwreq ar{};
  if (wlcd_wlan_ioctl(SIOCGIWAP, reinterpret_cast<ifreq*>(&ar)) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to get AP using SIOCGIWAP\n");
    return 0;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(ar.u.ap_addr.sa_data);
  return std::any_of(b, b + 6, [](uint8_t x) { return x != 0; }) ? 1 : 0;
}

int wlstate_reset_interface(void) {
  ifreq ifr{};
  if (wlcd_wlan_ioctl(SIOCGIFFLAGS, &ifr) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to get interface flags using SIOCGIFFLAGS\n");
    return -1;
  }
  WLS_LOG(WLCD_LOG_DETAIL, "wlstate: Interface flags: 0x%08X\n", static_cast<unsigned>(static_cast<uint16_t>(ifr.ifr_flags)));
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags & ~IFF_UP);
  if (wlcd_wlan_ioctl(SIOCSIFFLAGS, &ifr) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to bring down interface using SIOCSIFFLAGS\n");
    return -1;
  }
  if (SetVar("wme", static_cast<uint32_t>(wlcd.wme)) < 0) WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set WME to %d.\n", wlcd.wme);
  if (SetVar("mpc", 1) < 0) WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set mpc to %d.\n", 1);
  if (SetVar("vlan_mode", 0) < 0) WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set vlan_mode to %d.\n", 0);
  if (SetVar("wme_qosinfo", wlstate_apsd_qosinfo(wlcd.apsd_ac_list, wlcd.apsd_max_sp)) < 0)
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to configure wme apsd.\n");
  DiscardPolicy();
  wlcd_sleep(1);
  ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
  if (wlcd_wlan_ioctl(SIOCSIFFLAGS, &ifr) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to bring up interface using SIOCSIFFLAGS\n");
    return -1;
  }
  if (wlcd.srl) Set32(plat::wlan::kWlcSetSrl, static_cast<uint32_t>(wlcd.srl));
  if (wlcd.lrl) Set32(plat::wlan::kWlcSetLrl, static_cast<uint32_t>(wlcd.lrl));
  if (wlcd.cwmin) Set32(plat::wlan::kWlcSetCwMin, static_cast<uint32_t>(wlcd.cwmin));
  if (wlcd.cwmax) Set32(plat::wlan::kWlcSetCwMax, static_cast<uint32_t>(wlcd.cwmax));
  if (wlcd.txqageout && SetVar("txq_age_out", static_cast<uint32_t>(wlcd.txqageout)) < 0)
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to set txq_age_out to %d.\n", wlcd.txqageout);
  return 0;
}

int wlstate_set_wep(const WlcdProfile* p) {
  if (p == nullptr) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Invaild input\n");
    return -1;
  }
  return Wep(p, 0);
}

void wlstate_clear_security(void) {
  if (Set32(plat::wlan::kWlcSetWsec, 0) < 0) WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to clear WSEC.\n");
  if (Set32(plat::wlan::kWlcSetWpaAuth, 0) < 0 || SetVar("sup_wpa", 0) < 0)
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to disable WPA.\n");
  for (int i = 0; i < 4; ++i)
    if (SetWepKey(i, nullptr, 0, 0) < 0) WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to clear WEP key %d.\n", i);
}

int wlstate_get_auth_status(void) {
  uint32_t v = 0;
  if (GetVar("sup_auth_status", &v) < 0) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Failed to retrieve supplicant authentication status.\n");
    return -1;
  }
  return static_cast<int>(v);
}

void wlstate_start_ip(void) {
  const WlcdProfile* p = wlcd_current.load();
  if (p == nullptr) return;
  if (p->dhcp) {
    if (auto start = g_dhcp_start.load()) start();
    return;
  }
  WlcdDnsList dns{};
  dns.count = std::min(p->dns_count, 3);
  for (int i = 0; i < dns.count; ++i) dns.address[i] = p->dns[i];
  wlcd_set_ip_config(p->address, p->netmask, p->gateway, &dns, p->domain, p->auto_ip);
}

void wlstate_start_timer(int seconds) {
  wlcd.link_timer.interval = seconds;
  wlcd.link_timer.t.expiry = wifi_timeGetSeconds() + seconds;
  wlcd.link_timer.t.active = 1;
  WLS_LOG(WLCD_LOG_DEBUG, "wlstate: Timer started %ds.\n", seconds);
}

uint8_t wlstate_apsd_qosinfo(const char* list, int max_sp) {
  uint8_t q = 0;
  for (const char* c = list; c != nullptr && *c != '\0'; ++c) {
    switch (*c) {
      case 'E': case 'e': q |= 0x08; break;
      case 'K': case 'k': q |= 0x04; break;
      case 'I': case 'i': q |= 0x02; break;
      case 'O': case 'o': q |= 0x01; break;
      default: break;
    }
  }
  const int sp = max_sp >= 0 && max_sp < 5 ? max_sp : 0;
  return static_cast<uint8_t>(q | ((sp << 5) & 0x60));
}

void wlstate_dump_profile(const WlcdProfile* p) {
  if (p == nullptr) return;
  WLS_LOG(WLCD_LOG_ERROR, "wlstate: Name: %s\n", p->name);
  WLS_LOG(WLCD_LOG_ERROR, "wlstate: Mode: %d\n", p->mode);
  WLS_LOG(WLCD_LOG_ERROR, "wlstate: Channel: %d\n", p->channel);
  WLS_LOG(WLCD_LOG_ERROR, "wlstate: Security: %s\n", SecurityText(p->security));
  if (p->security != WL_SEC_NONE && !wlcd_is_8021x(p->security))
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Key: %s\n", p->key_length > 0 ? "(set)" : "(none)");
  if (wlcd_is_8021x(p->security) || p->eap_method == WL_EAP_MD5) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: EAP method: %s\n", EapText(p->eap_method));
    if (p->eap_method == WL_EAP_TTLS || p->eap_method == WL_EAP_PEAP)
      WLS_LOG(WLCD_LOG_ERROR, "wlstate: Tunneled method: %s\n", TunnelText(p->tunneled_method));
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Validate server: %d\n", p->validate_server);
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Identity: %s\n", p->identity);
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: User name: %s\n", p->user);
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Password: %s\n", p->password[0] ? "(set)" : "(none)");
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: CA certificate: %s\n", p->ca_cert);
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: User certificate: %s\n", p->user_cert);
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Private key: %s\n", p->private_key);
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Private key password: %s\n", p->private_key_password[0] ? "(set)" : "(none)");
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Server name: %s\n", p->server_name);
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Allow subdomain: %d, intermediate CA: %d\n", p->allow_subdomain, p->allow_intermediate_ca);
  }
  static const char* const kAc[] = {"BE", "BK", "VI", "VO"};
  for (int i = 0; i < 4; ++i) {
    const WlcdWme& w = p->wme[i];
    if (w.acm != -1) WLS_LOG(WLCD_LOG_ERROR, "wlstate:   WME %s acm:    %d\n", kAc[i], w.acm);
    if (w.aifsn != -1) WLS_LOG(WLCD_LOG_ERROR, "wlstate:   WME %s aifsn:  %d\n", kAc[i], w.aifsn);
    if (w.ecwmax != -1) WLS_LOG(WLCD_LOG_ERROR, "wlstate:   WME %s ecwmax: %d\n", kAc[i], w.ecwmax);
    if (w.ecwmin != -1) WLS_LOG(WLCD_LOG_ERROR, "wlstate:   WME %s ecwmin: %d\n", kAc[i], w.ecwmin);
    if (w.txop != -1) WLS_LOG(WLCD_LOG_ERROR, "wlstate:   WME %s txop:   %d\n", kAc[i], w.txop);
  }
  WLS_LOG(WLCD_LOG_ERROR, "wlstate: DHCP: %d\n", p->dhcp);
  if (!p->dhcp) {
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Address: %s\n", Dotted(p->address).c_str());
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Netmask: %s\n", Dotted(p->netmask).c_str());
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Gateway: %s\n", Dotted(p->gateway).c_str());
    for (int i = 0; i < std::min(p->dns_count, kWlDnsMax); ++i)
      WLS_LOG(WLCD_LOG_ERROR, "wlstate: DNS %d: %s\n", i + 1, Dotted(p->dns[i]).c_str());
    WLS_LOG(WLCD_LOG_ERROR, "wlstate: Domain: %s\n", p->domain);
  }
}

}  // extern "C"
