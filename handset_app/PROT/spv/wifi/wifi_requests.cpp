// WIFI's answers to the network supervisor: scan, association, DHCP and
// provisioning requests.
#include "handset_app/PROT/spv/wifi/wifi.h"
#include <arpa/inet.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/PROT/spv/wifi/wifi_services.h"
#include "handset_app/PROT/spv/wifi/wifi_profile.h"
#include "handset_app/PROT/spv/wifi/wifi_security.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/PROT/prov/prov.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/wlconfigd/wifi6ioctl.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "handset_app/wlconfigd/wldhcp.h"
#include "handset_app/wlconfigd/wlstate.h"
#include "handset_app/wlconfigd/wlxsup.h"
#include "libmerrow/foundation/program_services.h"
#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "platform/wlan/wlan.h"
#include "handset_app/PROT/spv/wifi/wifi_internal.h"

namespace wifi_detail {

// ---- The network supervisor's requests -----------------------------------

// The SSID filter (when on) and the sort by signal, strongest first.
std::vector<WlcdBssRecord> FilterAndSort(std::vector<WlcdBssRecord> recs) {
  const uint8_t* sw = hfd2_30ReadBlockNameInRamImage(kFilterSwitchBlock);
  const uint8_t* ft = hfd2_30ReadBlockNameInRamImage(kFilterTextBlock);
  if (sw != nullptr && (sw[0] & 0x20) == 0 && ft != nullptr) {
    char filter[kWifiSsidMax + 1] = {};
    std::memcpy(filter, ft + kFilterTextAt, strnlen(reinterpret_cast<const char*>(ft + kFilterTextAt), kWifiSsidMax));
    std::printf("WIFI>SSID FILTER ON : %s\n\n", filter);
    const size_t n = std::strlen(filter);
    std::vector<WlcdBssRecord> kept;
    for (const auto& r : recs)
      if (std::strncmp(r.ssid, filter, n) == 0) kept.push_back(r);
    recs.swap(kept);
  }
  for (size_t i = 0; i < recs.size(); ++i)
    for (size_t j = i + 1; j < recs.size(); ++j)
      if (recs[i].ssid[0] && recs[j].ssid[0] && recs[i].rssi < recs[j].rssi) std::swap(recs[i], recs[j]);
  return recs;
}

void PutEntry(uint8_t* e, const WlcdBssRecord& r) {
  e[0] = static_cast<uint8_t>(r.mode);
  e[1] = static_cast<uint8_t>(r.channel);
  e[2] = static_cast<uint8_t>(static_cast<int8_t>(r.rssi));
  e[3] = static_cast<uint8_t>(static_cast<int8_t>(r.rssi - r.noise));
  e[4] = static_cast<uint8_t>(r.privacy);
  std::memcpy(e + kWifiEntrySsidAt, r.ssid, kWifiSsidMax);
  std::memcpy(e + 40, r.bssid, 6);
}

// The last scan list sent, for the settings' scan screen.
std::mutex g_scan_lock;
std::vector<uint8_t> g_scan_list;

void KeepScanList(const uint8_t* first, uint8_t count) {
  std::lock_guard<std::mutex> g(g_scan_lock);
  g_scan_list.assign(first, first + kWifiEntrySize * count);
}

// The current network first, when the list lacks it.
void CurrentFirst(uint8_t* list, int count) {
  const WlcdProfile* p = wlcd_current.load();
  if (p == nullptr || gv_wifi_Associated.load() == 0) {
    Log("Not associated or cfg NULL");
    return;
  }
  for (int i = 0; i < count; ++i) {
    const char* s = reinterpret_cast<const char*>(list + kScanFirstAt + kWifiEntrySize * static_cast<size_t>(i) + kWifiEntrySsidAt);
    if (std::strncmp(s, p->ssid, kWifiSsidMax) == 0) {
      std::printf("Same SSID in scan lists %s, %s\n", s, p->ssid);
      return;
    }
  }
  uint8_t* first = list + kScanFirstAt;
  if (count > 1) std::memmove(first + kWifiEntrySize, first, kWifiEntrySize * static_cast<size_t>(count - 1));
  std::memset(first, 0, kWifiEntrySize);
  WlcdBssRecord r{};
  std::memcpy(r.ssid, p->ssid, sizeof r.ssid);
  std::memcpy(r.bssid, p->bssid, 6);
  r.mode = p->wmode == WL_WMODE_ADHOC ? 1 : 2;
  r.channel = p->channel;
  r.privacy = p->security != WL_SEC_NONE ? 1 : 0;
  r.rssi = gv_wifi_Rssi.load();
  r.noise = r.rssi - gv_wifi_CQ.load();
  PutEntry(first, r);
}

const RtkTransition* wifi1_1ScanReq(RtkReceived*) {
  Log("Received (CAPI_WIFI_SCAN_REQ) from SPN");
  std::vector<uint8_t> buf(kWlScanBufferSize);
  bool ok = wlcd_scan_networks(buf.data()) == 0;
  uint32_t count = 0;
  if (ok) std::memcpy(&count, buf.data() + 8, 4);
  for (int pass = 0; pass < 3 && (!ok || count == 0); ++pass) {
    int r = -1;
    for (int i = 0; i < 4 && r < 0; ++i) {
      if (i > 0) wifi_Sleep(1);
      r = wlcd_start_scan(nullptr, WL_WMODE_AUTO);
    }
    if (r < 0) {
      std::printf("wlcd_start_scan failed: %d\n", r);
      wlstate_reset_interface();
      ok = false;
      break;
    }
    std::fill(buf.begin(), buf.end(), 0);
    wifi_Sleep(1);
    r = wlcd_get_scan_results(buf.data(), buf.size());
    if (r < 0) {
      std::printf("wlcd_get_scan_results failed: %d\n", r);
      ok = false;
      break;
    }
    ok = true;
    std::memcpy(&count, buf.data() + 8, 4);
    if (pass == 2 && count == 0) {
      Log("wlcd_scan_networks ERROR 3 times, restart wireless lan interface");
      ok = false;
    }
  }
  std::vector<WlcdBssRecord> recs;
  if (ok) {
    uint32_t version = 0;
    std::memcpy(&version, buf.data() + 4, 4);
    if (version != plat::wlan::kScanResultsVersion) {
      std::printf("Driver bss_info_version %u not supported\n", version);
      count = 0;
    }
    const size_t size = std::min<size_t>(buf.size(), [&] {
      uint32_t s = 0;
      std::memcpy(&s, buf.data(), 4);
      return s;
    }());
    count = std::min<uint32_t>(count, static_cast<uint32_t>(size / plat::wlan::kScanEntryFixed));
    recs.resize(count);
    if (count > 0) wlcd_parse_scan_results(buf.data(), size, recs.data(), static_cast<int>(count));
    recs = FilterAndSort(std::move(recs));
  }
  if (!ok || recs.empty()) {
    Log("Send (CAPI_WIFI_SCAN_ERR) to SPN");
    gv_Wifi_Status = 0;
    Send(PID_SPN, CAPI_WIFI_SCAN_ERR, NewBlock(8));
    wlc_set_PM(1);
    return nullptr;
  }
  const int n = std::min<int>(static_cast<int>(recs.size()), kMaxScanEntries);
  RtkMessage* m = NewBlock(kWifiScanListSize);
  if (m == nullptr) return nullptr;
  Bytes(m)[kScanCountAt] = static_cast<uint8_t>(n);
  for (int i = 0; i < n; ++i) PutEntry(Bytes(m) + kScanFirstAt + kWifiEntrySize * static_cast<size_t>(i), recs[static_cast<size_t>(i)]);
  CurrentFirst(Bytes(m), n);
  KeepScanList(Bytes(m) + kScanFirstAt, Bytes(m)[kScanCountAt]);
  Log("Send CAPI_WIFI_SCAN_CNF");
  Send(PID_SPN, CAPI_WIFI_SCAN_CNF, m);
  gv_Wifi_Status = 1;
  wlc_set_PM(1);
  return nullptr;
}

// The remembered networks: stored on success, forgotten on failure.
void Remember(const char* ssid, uint8_t privacy, const uint8_t* key, uint8_t key_length) {
  memorize_ssid(ssid, privacy, privacy != 0 ? key : nullptr, privacy != 0 ? key_length : 0);
}
void Forget(const char* ssid) {
  for (int i = 0; i < set0::kSsidSlots; ++i) {
    const uint8_t* s = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(set0::kSsidSlotBlock + i));
    if (s == nullptr) return;
    if (ssid[0] != '\0' && std::strncmp(reinterpret_cast<const char*>(s + set0::kSlotSsid), ssid, set0::kSsidMax) == 0) {
      delete_ssid(i);
      return;
    }
  }
}

// The request's security on the candidate: false when it cannot be used.
bool SetSecurity(WlcdProfile* p, uint8_t privacy, const uint8_t* key, int length) {
  const uint8_t* test = hfd2_30ReadBlockNameInRamImage(kTestModeBlock);
  const bool test_mode = test != nullptr && test[kWifiTestModeAt] == 1;
  if (test_mode) {
    privacy = 1;
    if (test[1] == 1) {
      privacy = 9;
      if (length < 5) return false;
    } else if (test[1] == 2) {
      privacy = 5;
    }
    if (test[2] == 2) privacy |= 0x43;
    if (test[2] == 3) privacy |= 0x80;
    if (test[5] == 2) privacy |= 0x20;
    if (test[5] == 3) privacy |= 0x10;
  }
  if (privacy == 0) {
    p->security = WL_SEC_NONE;
  } else if (privacy == 1 && (length == 5 || length == 13)) {
    p->security = length == 5 ? WL_SEC_WEP64 : WL_SEC_WEP128;
  } else if (test_mode) {
    ParseWpaEncEapType(p, test);
  } else if (privacy < 4) {
    return false;
  } else {
    Wlcd_Set_Security_Type(p, privacy);
  }
  const int n = std::clamp(length, 0, 64);
  std::memcpy(p->key, key, static_cast<size_t>(n));
  p->key[n] = 0;
  p->key_length = n;
  std::memcpy(p->key_text, key, static_cast<size_t>(n));
  p->key_text[n] = 0;
  p->passphrase = wlcd_is_psk(p->security) ? 1 : 0;
  return true;
}

const RtkTransition* wifi1_2AssociateReq(RtkReceived* r) {
  uint8_t entry[kWifiEntrySize] = {};
  const size_t held = Held(r);
  if (held > kWifiEntryAt)
    std::memcpy(entry, reinterpret_cast<const uint8_t*>(r->message) + kWifiEntryAt, std::min(sizeof entry, held - kWifiEntryAt));
  entry[kWifiEntrySsidAt + kWifiSsidMax] = 0;
  const char* ssid = reinterpret_cast<const char*>(entry + kWifiEntrySsidAt);
  RtkMessage* answer = NewBlock(12);
  gv_wifi_LastLinkUp = kWifiNoLink;
  wlcd.state = WLCD_STATE_DOWN;
  wifi_Sleep(1);
  DropCurrent();
  wlstate_reset_interface();
  wlc_set_PM(1);
  gv_wifi_OutOfRange = 0;
  gv_wifi_Associated = 0;
  g_assoc_running = 1;
  WlcdProfile* p = &g_candidate;
  wlcd_profile_reset(p, 0);
  std::printf("WIFI> Received (CAPI_WIFI_ASSOCIATE_REQ:[%s]) from SPN\n", ssid);
  std::fflush(stdout);
  if (wifi_IsAdhocRequest(ssid)) {
    const int r = wifi_StartAdhoc(entry);
    RefreshSIPReg();
    Send(PID_SPN, r == 0 ? CAPI_WIFI_ASSOCIATE_CNF : CAPI_WIFI_ASSOCIATE_ERR, answer);
    g_assoc_running = 0;
    return nullptr;
  }
  if (gv_adhoc.exchange(0) != 0) RefreshSIPReg();
  const uint8_t* dhcp_block = hfd2_30ReadBlockNameInRamImage(set0::kDhcpBlock);
  p->dhcp = dhcp_block != nullptr && (dhcp_block[0] << 8 | dhcp_block[1]) != 0 ? 1 : 0;
  gv_wifi_DhcpEnabled = p->dhcp;
  p->pm = 1;
  p->wmode = entry[0] == 1 ? WL_WMODE_ADHOC : WL_WMODE_MANAGED;
  p->mode = p->wmode == WL_WMODE_ADHOC ? 2 : 0;
  p->channel = entry[1];
  std::memcpy(p->name, ssid, kWifiSsidMax);
  std::memcpy(p->ssid, ssid, kWifiSsidMax);
  std::memcpy(p->bssid, entry + 40, 6);
  const uint8_t privacy = entry[kWifiEntryPrivacyAt];
  const int key_length = std::min<int>(entry[116], 64);
  bool joined = SetSecurity(p, privacy, entry + 52, key_length);
  const bool secured = privacy != 0;
  if (joined) {
    wlcd_pending.store(p);
    if (secured) wdt_Disable();
    joined = false;
    for (int attempt = 0; attempt < kWifiJoinAttempts && !joined; ++attempt) {
      if (attempt > 0) wifi_Sleep(1);
      if (wlcd_join_newtwork() != 0) continue;
      wlcd.state = WLCD_STATE_JOINED;
      if (!wlcd_link_up(p)) continue;
      if (!secured) {
        joined = true;
        break;
      }
      wlcd.state = WLCD_STATE_AUTH;
      joined = wifi_check_PSK_XSup(p) == 0;
    }
    if (secured) {
      wdt_Enable();
      din2_29StartWDTTimer();
    }
  }
  if (joined) {
    wlcd_current.store(p);
    wlcd_pending.store(nullptr);
    wifi_SetCurrentSsid(ssid);
    wifi_SetCurrentView({true, static_cast<uint16_t>(p->dhcp)});
    Static_Ip_Set();
    wifi_Sleep(1);
    wlcd.state = WLCD_STATE_UP;
    gv_wifi_LastLinkUp = Now();
    gv_Wifi_Status = 1;
    gv_wifi_Associated = 1;
    wifi_ResetLinkQuality(wifi_SampleLinkQuality());
    wifi_ApplyTxRateSetting();
    Remember(ssid, privacy, entry + 52, static_cast<uint8_t>(key_length));
    Send(PID_SPN, CAPI_WIFI_ASSOCIATE_CNF, answer);
    wifi_LinkMonitor();
    g_assoc_running = 0;
    return nullptr;
  }
  wlcd.state = WLCD_STATE_DOWN;
  gv_Wifi_Status = 0;
  wlcd_pending.store(nullptr);
  DropCurrent();
  std::printf("WIFI> Sent (CAPI_WIFI_ASSOCIATE_ERR:[%s]) to SPN\n", ssid);
  std::fflush(stdout);
  Forget(ssid);
  Send(PID_SPN, CAPI_WIFI_ASSOCIATE_ERR, answer);
  g_assoc_running = 0;
  return nullptr;
}

const RtkTransition* wifi1_3DhcpReq(RtkReceived*) {
  Log("WIFI> Received (CAPI_DHCP_CONFIG_START_REQ) from SPN");
  if (gv_adhoc.load() != 0) {
    Send(PID_SPN, CAPI_WIFI_DHCP_CNF, NewBlock(8));
    return nullptr;
  }
  wlc_set_PM(0);
  g_dhcp_running = 1;
  SetDhcpSettings();
  const int r = wifi_DhcpControl();
  if (r == 0 && gv_wifi_RebootPending.load() == 0) {
    Log("WIFI> Send (CAPI_WIFI_DHCP_CNF) to SPN");
    Send(PID_SPN, CAPI_WIFI_DHCP_CNF, NewBlock(8));
  } else {
    if (gv_wifi_RebootPending.load() == 0) {
      char ssid[kWifiSsidMax + 1];
      wifi_GetCurrentSsid(ssid);
      Forget(ssid);
    }
    Log("WIFI> Send (CAPI_WIFI_DHCP_ERR) to SPN");
    Send(PID_SPN, CAPI_WIFI_DHCP_ERR, NewBlock(8));
    gv_wifi_DhcpEnabled = 0;
  }
  g_dhcp_running = 0;
  wlc_set_PM(1);
  return nullptr;
}

const RtkTransition* wifi1_4ProvReq(RtkReceived* r) {
  char line[21] = {};
  const size_t held = Held(r);
  if (held > 12) std::memcpy(line, reinterpret_cast<const uint8_t*>(r->message) + 12, std::min<size_t>(held - 12, sizeof line - 1));
  const uint8_t* flag = hfd2_30ReadBlockNameInRamImage(set0::kProvisionBlock);
  RtkMessage* m = NewBlock(kWifiProvCnfSize);
  if (flag != nullptr && (flag[0] << 8 | flag[1]) == 0) {
    Send(PID_SPN, CAPI_WIFI_PROV_CNF, m);
    g_prov_done = 1;
    return nullptr;
  }
  din2_29StartWDTTimer();
  send_update_ind("Provisioning...", kProgressProvisioning);
  struct Rule {
    int code, wait, tries;
    const char *again, *gave_up;
  };
  static const Rule kRules[] = {
      {1, 60, 5, "WIFI> A/G NOT PROVISIONED try %d\n", "WIFI> A/G PROVISIONED Failed , Switch off and try later !!!\n"},
      {5, 5, 3, "WIFI> CONFIG ERROR try %d\n", "WIFI> CONFIG INFO Failed, Rescan AP's !!!\n"},
      {6, 10, 5, "WIFI> GET_HTTP_ERROR try %d\n", "WIFI> GET_HTTP Failed, Enter Phone Number Again !!!\n"},
  };
  // Other failures are retried a bounded number of times too.
  constexpr int kOtherTries = 5;
  int code = 0, tries = 0, last_code = -1;
  for (;;) {
    code = 7;
    const int result = DownloadProvisionInfo(line, &code);
    if (result == 0 || code == 2 || code == 3) break;
    if (code != last_code) tries = 0;
    last_code = code;
    ++tries;
    const Rule* rule = nullptr;
    for (const Rule& x : kRules)
      if (x.code == code) rule = &x;
    if (rule != nullptr) {
      if (tries >= rule->tries) {
        std::printf(rule->gave_up, tries);
        break;
      }
      std::printf(rule->again, tries);
      std::fflush(stdout);
      wifi_Sleep(static_cast<unsigned>(rule->wait));
    } else if (tries >= kOtherTries) {
      break;
    } else {
      wifi_Sleep(1);
    }
  }
  std::printf("WIFI> prov->errcode:%d\n", code);
  std::fflush(stdout);
  if (m != nullptr) Bytes(m)[12] = static_cast<uint8_t>(code == 2 ? 0 : code);
  Send(PID_SPN, code == 5 || code == 6 ? CAPI_WIFI_PROV_ERR : CAPI_WIFI_PROV_CNF, m);
  g_prov_done = 1;
  return nullptr;
}

const RtkTransition* wifi1_0DefaultMsg(RtkReceived* r) {
  Log("\t  wifi1_0DefaultMsg");
  static const RtkTransition* const kStates[] = {s_wifi_Idle, nullptr};
  upv0_70UnexpectedEvent(kWifiModule, PID_WIFI, kStates, r);
  return nullptr;
}

}  // namespace wifi_detail

int wifi_CopyLastScanResults(uint8_t* out, int max) {
  if (out == nullptr || max <= 0) return 0;
  std::lock_guard<std::mutex> g(wifi_detail::g_scan_lock);
  const int n = std::min<int>(max, static_cast<int>(wifi_detail::g_scan_list.size() / kWifiEntrySize));
  std::memcpy(out, wifi_detail::g_scan_list.data(), kWifiEntrySize * static_cast<size_t>(n));
  return n;
}
