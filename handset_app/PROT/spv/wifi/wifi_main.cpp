// WIFI's handlers: the network supervisor's scan, association, DHCP and
// provisioning requests, and the start-up procedure as a chain of messages
// WIFI sends itself, all through the WLAN library.
#include "handset_app/PROT/spv/wifi/wifi.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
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

std::atomic<int> xsup_wait_time{59};

namespace {

constexpr int kTextFindingAp = 3222, kTextEapFailed = 3224, kTextCheckingIp = 3225, kTextSubnet = 3226,
              kTextAddressConflict = 3227, kTextRouterMissing = 3228, kTextFindingDhcp = 3229,
              kTextDhcpConflict = 3230, kTextConnections = 3232, kTextDownloading = 3240, kTextWaitEap = 3285,
              kTextNoAddress = 3286;
constexpr int kProgressSubnet = 7, kProgressAddressInUse = 8, kProgressNoLease = 9, kProgressNoRouter = 11,
              kProgressDownloading = 12, kProgressNoProfile = 2, kProgressProvisioning = 40;
constexpr RtkTimerId kProgressTimer = RtkMakeTimerId(0, PID_CYC, CYC_REFRESH_REGISTRATION_DISPLAY_IND);
constexpr uint32_t kStepTicks = 128;
constexpr int kMaxScanEntries = 32;
constexpr size_t kScanCountAt = 12, kScanFirstAt = 16;
constexpr BlockName kFilterSwitchBlock = 0x0F0A, kFilterTextBlock = 0x0F56, kTestModeBlock = 0x0F1D,
                    kScriptParamBlock = 0x2308;
constexpr size_t kFilterTextAt = 42, kSsonAt = 640;
constexpr char kCertDir[] = "/data/certs/";
constexpr char kFactoryPrefix[] = "TopW_BenchQz";

std::atomic<int> g_user_choice{0};
std::atomic<int> g_first_dhcp{1};
std::atomic<int> g_dhcp_running{0};
std::atomic<int> g_assoc_running{0};
std::atomic<int> g_prov_done{0};
std::atomic<int> g_last_profile_used{0};
WlcdProfile g_candidate;  // the association request's network

void Log(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

long Now() { return wifi_timeGetSeconds(); }

RtkMessage* NewBlock(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}
uint8_t* Bytes(RtkMessage* m) { return reinterpret_cast<uint8_t*>(m); }
void Send(uint8_t pid, RtkMessageId id, RtkMessage* m) {
  if (m != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, PID_WIFI), RtkAddress(0, pid), id, m);
}
void SendSelf(RtkMessageId id, uint16_t size = 8) { Send(PID_WIFI, id, NewBlock(size)); }
void SendStage(RtkMessageId id, uint8_t stage, uint8_t profile) {
  RtkMessage* m = NewBlock(16);
  if (m == nullptr) return;
  Bytes(m)[12] = stage;
  Bytes(m)[13] = profile;
  Send(PID_WIFI, id, m);
}
void SendSelect(uint32_t profile) {
  RtkMessage* m = NewBlock(52);
  if (m == nullptr) return;
  const uint32_t be = htonl(profile);
  std::memcpy(Bytes(m) + 48, &be, 4);
  Send(PID_WIFI, CAPI_WIFI_PROFILE_SELECT_REQ, m);
}
// Bytes of a received block, bounded by what it holds.
size_t Held(RtkReceived* r) {
  size_t size = 0;
  if (!RtkIsLiveBlock(r->message, &size)) return 0;
  return std::min<size_t>(size, r->message->length);
}

void StartProgress(uint32_t ticks) {
  RtkStartTimer(kProgressTimer, Rtk06_3DetermineTaskNumber(PID_CYC), ticks, 1);
}
void StopProgress() { RtkStopTimer(kProgressTimer); }
// A step starts: its progress code, its start time, its report and timer.
void Progress(int code, int text) {
  StopProgress();
  gv_wifi_ProgressCode.store(code);
  gv_wifi_ProcStartTime.store(Now());
  StartProgress(kStepTicks);
  send_update_ind(lk_get_text(text), code);
}
void Report(int code, int text) {
  gv_wifi_ProgressCode.store(code);
  send_update_ind(text != 0 ? lk_get_text(text) : "", code);
}

// The current network is dropped: supplicant stopped, disassociated,
// security cleared.
void DropCurrent() {
  wlxsup_stop();
  uint32_t zero = 0;
  wlcd_wl_set(plat::wlan::kWlcDisassoc, &zero, 4);
  wlstate_clear_security();
  wlcd_current.store(nullptr);
  wifi_SetCurrentView({});
}

// Scans for the profile's SSID: true when found (the profile becomes the
// pending network).
bool ScanFor(WlcdProfile* p) {
  int r = -1;
  for (int i = 0; i < 4 && r < 0; ++i) {
    if (i > 0) wifi_Sleep(1);
    r = wlcd_start_scan(p->ssid, WL_WMODE_AUTO);
  }
  if (r < 0) {
    Log("Error : wlcd_start_scan");
    return false;
  }
  wifi_Sleep(1);
  std::vector<uint8_t> buf(kWlScanBufferSize);
  if (wlcd_get_scan_results(buf.data(), buf.size()) < 0) {
    Log("Error : wlcd_get_scan_results");
    return false;
  }
  wifi_Sleep(1);
  if (!wlcd_check_scan_results(buf.data(), p)) {
    Log("Error : wlcd_check_scan_results");
    return false;
  }
  return true;
}

WlcdProfile* Candidate() { return wlcd_pending.load(); }

// Probes an address: ARP and the duplicate query; true when it answered.
bool AddressAnswers(uint32_t own, uint32_t address) {
  wifi_SendArp(own, address);
  return CheckDuplicatedIp2(address) == 1;
}

// ---- The procedure --------------------------------------------------------

const RtkTransition* wifi7_0StartAssociation(RtkReceived*) {
  Log("Start Association");
  const int last = wifi_TakeLastProfile();
  std::printf("Last Profile Idx = %d\n", last);
  g_last_profile_used = last != 0;
  cancelassoc.store(0);
  gv_wifi_ProgressCode.store(kWifiProgressFindingAp);
  gv_wifi_ProcStartTime.store(Now());
  if (plat::fs::MakeFolders(kCertDir, 0755, nullptr)) std::printf("Create dir [%s] successfully\n", kCertDir);
  else std::printf("Fail to create dir [%s], error number = [%d]\n", kCertDir, errno);
  send_update_ind(lk_get_text(kTextFindingAp), kWifiProgressFindingAp);
  StartProgress(1);
  SendSelect(static_cast<uint32_t>(last));
  Log("START-UP Procedure");
  Log("STATE IN : INIT_WIFI_ASSOC");
  wifi_LinkMonitor();
  return nullptr;
}

const RtkTransition* wifi7_1ProfileSelectReq(RtkReceived* r) {
  uint8_t index = 0;
  if (Held(r) >= 52) index = reinterpret_cast<const uint8_t*>(r->message)[51];
  g_user_choice = 0;
  if (cancelassoc.load() == 1) {
    Log(" Cancel or Profile Key is Pressed!!");
    SendSelf(CAPI_WIFI_PROFILE_CANCEL_REQ);
    return nullptr;
  }
  wlcd.state = WLCD_STATE_SCANNING;
  gv_wifi_ProfileIndex.store(index);
  DropCurrent();
  wifi_Sleep(1);
  bool found = false;
  if (wifi_LoadProfile(index) && index < kWifiProfileCount) {
    WlcdProfile* p = &wlcd_profiles[index];
    wlstate_reset_interface();
    if (p->name[0] != '\0' && p->ssid[0] != '\0') {
      for (int i = 0; i < 3 && !found && cancelassoc.load() == 0; ++i) found = ScanFor(p);
      if (found || cancelassoc.load() != 0) {
        if (cancelassoc.load() != 0) {
          SendSelf(CAPI_WIFI_PROFILE_CANCEL_REQ);
        } else {
          Log(" Send CAPI_WIFI_PROFILE_JOIN_REQ to PROCESS_WIFI");
          Log("SCAN Success, Try to join network");
          wifi_SetCandidateView({true, static_cast<uint8_t>(p->eap_method), static_cast<uint8_t>(p->tunneled_method)});
          SendSelf(CAPI_WIFI_PROFILE_JOIN_REQ);
        }
        return nullptr;
      }
      std::printf("ERROR : STATE INIT_WIFI_ASSOC - FAILURE TO SCAN PROFILE %s\n", p->name);
      std::fflush(stdout);
    }
  }
  SendStage(CAPI_WIFI_PROFILE_JOIN_ERR, 0, index);
  return nullptr;
}

const RtkTransition* wifi7_2ProfileJoinReq(RtkReceived*) {
  WlcdProfile* p = Candidate();
  const uint8_t index = static_cast<uint8_t>(gv_wifi_ProfileIndex.load());
  gv_wifi_LastLinkUp = kWifiNoLink;
  gv_wifi_Associated = 0;
  wlcd.state = WLCD_STATE_JOINED;
  gv_Wifi_Status = 0;
  wlstate_dump_profile(p);
  uint32_t zero = 0;
  wlcd_wl_set(plat::wlan::kWlcDisassoc, &zero, 4);
  wifi_Sleep(1);
  std::printf(" %s : ready to join network\n", "wifi7_2ProfileJoinReq");
  if (p != nullptr && p->country[0] != 0) {
    const char* code = reinterpret_cast<const char*>(p->country + 4);
    std::printf("SSID = %s, Country = %.2s, Channel : %d ~ %d\n", p->ssid, code, p->country[7],
                p->country[7] + p->country[8] - 1);
    char cc[3] = {code[0], code[1], 0};
    wlc_set_country(cc);
  }
  bool joined = false, link_failed = false;
  for (int attempt = 0; attempt < 5 && !joined && p != nullptr; ++attempt) {
    if (cancelassoc.load() == 1) {
      SendSelf(CAPI_WIFI_PROFILE_CANCEL_REQ);
      return nullptr;
    }
    link_failed = false;
    if (wlcd_join_newtwork() == 0) {
      wifi_Sleep(1);
      if (wlstate_check_link(p) == 1) {
        joined = true;
        break;
      }
      link_failed = true;
    }
    wifi_Sleep(1);
  }
  if (joined && (wlcd_is_8021x(p->security) || (p->eap_method == WL_EAP_MD5 && p->security == WL_SEC_NONE))) {
    RtkMessage* m = NewBlock(256);
    if (m != nullptr) {
      std::memcpy(Bytes(m) + 12, p->identity, strnlen(p->identity, 80));
      std::memcpy(Bytes(m) + 93, p->user, strnlen(p->user, 80));
      std::memcpy(Bytes(m) + 174, p->password, strnlen(p->password, 80));
    }
    Log(" Send CAPI_WIFI_PROFILE_EAP_REQ to PROCESS_WIFI");
    Log("STATE OUT :INIT_WIFI_ASSOC");
    Send(PID_WIFI, CAPI_WIFI_PROFILE_EAP_REQ, m);
    return nullptr;
  }
  if (joined && wlcd_is_psk(p->security)) {
    bool keyed = wlstate_get_auth_status() == static_cast<int>(plat::wlan::kSupAuthKeyed);
    for (int i = 0; i < 5 && !keyed; ++i) {
      if (cancelassoc.load() == 1) {
        SendSelf(CAPI_WIFI_PROFILE_CANCEL_REQ);
        return nullptr;
      }
      wifi_Sleep(3);
      keyed = wlstate_get_auth_status() == static_cast<int>(plat::wlan::kSupAuthKeyed);
    }
    joined = keyed;
  } else if (!joined && p != nullptr) {
    std::printf(link_failed ? "ERROR : STATE INIT_WIFI_ASSOC - Link Up check Error (%s)\n"
                            : "ERROR : STATE INIT_WIFI_ASSOC - Join Error (%s)\n",
                p->ssid);
    std::fflush(stdout);
  }
  if (joined) {
    Log("STATE OUT :INIT_WIFI_ASSOC");
    SendStage(CAPI_WIFI_PROFILE_JOIN_CNF, 1, index);
    return nullptr;
  }
  DropCurrent();
  wlcd.state = WLCD_STATE_DOWN;
  Log(" Send CAPI_WIFI_PROFILE_JOIN_ERR to PROCESS_WIFI");
  SendStage(CAPI_WIFI_PROFILE_JOIN_ERR, 1, index);
  return nullptr;
}

int SupplicantLogLevel() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(set0::kAdvSettingsBlock);
  const int local = b ? b[676] : 0, global = b ? b[654] : 0;
  std::printf("log level : local - %d, global - %d\n", local, global);
  const int l = std::max(local, global);
  return l == 0 ? 0 : l <= 2 ? 1 : l <= 4 ? 3 : l <= 6 ? 5 : 7;
}

const RtkTransition* wifi7_3ProfileEapReq(RtkReceived* r) {
  const uint8_t index = static_cast<uint8_t>(gv_wifi_ProfileIndex.load());
  StopProgress();
  gv_wifi_ProcStartTime.store(Now());
  gv_wifi_ProgressCode.store(kWifiProgressWaitEap);
  gv_wifi_EapAbort.store(0);
  StartProgress(kStepTicks);
  send_update_ind(lk_get_text(kTextWaitEap), kWifiProgressWaitEap);
  Log(" Send CAPI_WIFI_PROFILE_EAP_REQ");
  Log("STATE IN : INIT_EAP_AUTH");
  WlcdProfile* p = Candidate();
  auto fail = [&] {
    StopProgress();
    Log(" Send CAPI_WIFI_PROFILE_EAP_ERR to PROCESS_WIFI");
    Log("ERROR : STATE INIT_EAP_AUTH");
    SendStage(CAPI_WIFI_PROFILE_EAP_ERR, 2, index);
    return nullptr;
  };
  if (p == nullptr) return fail();
  const size_t held = Held(r);
  auto text = [&](size_t at, char* out) {
    if (held <= at) return;
    const auto* b = reinterpret_cast<const uint8_t*>(r->message) + at;
    const size_t n = strnlen(reinterpret_cast<const char*>(b), std::min<size_t>(80, held - at));
    std::memcpy(out, b, n);
    out[n] = '\0';
  };
  text(12, p->identity);
  text(93, p->user);
  text(174, p->password);
  int checks = 1;
  while (wlstate_check_link(p) != 1) {
    if (checks++ >= 7) return fail();
    wlcd_join_newtwork();
    wifi_Sleep(2);
  }
  xsuplog = SupplicantLogLevel();
  std::printf("Supplicant log level : %d\n", xsuplog.load());
  const bool gtc = p->eap_method == WL_EAP_PEAP && p->tunneled_method == WL_TUN_GTC;
  static const int kEarly[] = {10, 13, 14, 15, 21, 22, 23, 60, 61, 62, 65, 72};
  bool ok = false;
  int last_auth = 0;
  for (int run = 0; run < 2 && !ok; ++run) {
    if (wlxsup_start(p) != 0) return fail();
    wlcd.state = WLCD_STATE_AUTH;
    int shown = -1;
    for (int poll = 0; poll < 90; ++poll) {
      if (gv_wifi_EapAbort.load() != 0) {
        wlxsup_stop();
        return fail();
      }
      const int st = wlxsup_get_state();
      if (st != shown) std::printf("Current Status Number = %d\n", st);
      shown = st;
      last_auth = wlstate_get_auth_status();
      if (st == 16 && (p->eap_method == WL_EAP_MD5 || last_auth == static_cast<int>(plat::wlan::kSupAuthKeyed))) {
        ok = true;
        break;
      }
      if (gtc && std::find(std::begin(kEarly), std::end(kEarly), st) != std::end(kEarly) && st != 10) {
        wlxsup_stop();
        return fail();
      }
      plat::board::Clock::SleepFor(200 * plat::board::kMillis);
    }
    if (!ok) {
      wifi_Sleep(1);
      wlxsup_stop();
      wifi_Sleep(1);
    }
  }
  if (!ok && last_auth != static_cast<int>(plat::wlan::kSupAuthKeyed)) return fail();
  SendStage(CAPI_WIFI_PROFILE_EAP_CNF, 2, index);
  if (p->number >= 0 && p->number < kWifiProfileCount) wifi_StoreEapCredentials(p->number);
  Log("STATE OUT : INIT_EAP_AUTH");
  wlxsup_close_log();
  xsuplog = 0;
  return nullptr;
}

const RtkTransition* wifi7_4ProfileErr(RtkReceived* r) {
  const size_t held = Held(r);
  const uint8_t stage = held > 12 ? reinterpret_cast<const uint8_t*>(r->message)[12] : 0;
  const uint8_t failed = held > 13 ? reinterpret_cast<const uint8_t*>(r->message)[13] : 0;
  uint32_t zero = 0;
  wlcd_wl_set(plat::wlan::kWlcDisassoc, &zero, 4);
  if (stage == 2) {
    std::printf("Error : Profile %d in EAP State\n", failed);
    std::printf("Profile %d Failed 802.1x authentication\n", failed);
    gv_wifi_ProgressCode.store(kWifiProgressEapInit);
    wlxsup_stop();
    const WifiCandidateView v = wifi_CandidateView();
    if (v.eap_method == WL_EAP_PEAP && v.tunneled_method == WL_TUN_GTC && gv_wifi_EapAbort.load() == 0) {
      gv_wifi_ProcStartTime.store(Now());
      StartProgress(kStepTicks);
      const long until = Now() + xsup_wait_time.load();
      while (Now() < until && gv_wifi_EapAbort.load() == 0) wifi_Sleep(1);
      StopProgress();
    }
    Report(kWifiProgressEapInit, kTextEapFailed);
    gv_wifi_CancelDone.store(1);
    return nullptr;
  }
  if (stage == 0) std::printf("Error : Profile %d in Scanning State\n", failed);
  else if (stage == 1) std::printf("Error : Profile %d in Joining State\n", failed);
  else std::printf("Unknown Error Code [%d]\n", stage);
  if (failed < kWifiProfileCount - 1 || g_last_profile_used.load()) {
    int next = failed + 1;
    if (g_last_profile_used.exchange(0) != 0) next = 0;
    std::printf("Trying to another profile : %d\n", next);
    std::printf("Association Error, Trying to another profile : %d\n", next);
    std::fflush(stdout);
    SendSelect(static_cast<uint32_t>(next));
    return nullptr;
  }
  StopProgress();
  Report(kProgressNoProfile, 0);
  Log("ERROR : No more PROFILEs, Scan Nearby Network");
  gv_wifi_CancelDone.store(1);
  return nullptr;
}

const RtkTransition* wifi7_5ProfileCnf(RtkReceived*) {
  WlcdProfile* p = Candidate();
  wlcd_current.store(p);
  wlcd_pending.store(nullptr);
  wlcd.state = WLCD_STATE_UP;
  gv_wifi_Associated = 1;
  gv_Wifi_Status = 1;
  gv_wifi_LastLinkUp = Now();
  v_spn_CurrRegState.store(1);
  wifi_ResetLinkQuality(wifi_SampleLinkQuality());
  if (p != nullptr) {
    wifi_SetCurrentSsid(p->ssid);
    wifi_SetCurrentView({true, static_cast<uint16_t>(p->dhcp)});
    gv_wifi_DhcpEnabled = p->dhcp;
  }
  RtkStopTimer(TIMER_LINK_CHECK);
  RtkStartTimer(TIMER_LINK_CHECK, Rtk06_3DetermineTaskNumber(PID_SPN), kWifiLinkCheckTicks, 0);
  Log(" Send CAPI_WIFI_PROFILE_IP_REQ to WIFI");
  const bool dhcp = p == nullptr || p->dhcp == 1;
  Log(dhcp ? "IP Request - DHCP" : "IP Request - STATIC");
  SendSelf(dhcp ? CAPI_WIFI_PROFILE_DHCP_IP_REQ : CAPI_WIFI_PROFILE_STATIC_IP_REQ);
  return nullptr;
}

bool IsLeadingOnes(uint32_t mask) {
  const uint32_t m = ntohl(mask);
  return m != 0 && (~m & (~m + 1)) == 0;
}

const RtkTransition* wifi7_6StaticIpReq(RtkReceived*) {
  if (cancelassoc.load() != 0) {
    SendSelf(CAPI_WIFI_PROFILE_CANCEL_REQ);
    return nullptr;
  }
  Log("STATE IN : INIT_IP_ASSIGN (STATIC)");
  Progress(kWifiProgressIpAddress, kTextCheckingIp);
  wifi_Sleep(1);
  wlstate_start_ip();
  const WlcdProfile* p = wlcd_current.load();
  const uint32_t a = p ? p->address : 0, g = p ? p->gateway : 0, m = p ? p->netmask : 0;
  bool ok = IsLeadingOnes(m);
  if (!ok) std::printf("Bad Netmask 0x%lx\n", static_cast<unsigned long>(ntohl(m)));
  if (ok && (a & m) != (g & m)) {
    Log("Phone and GW is located in different network");
    ok = false;
  }
  if (!ok) {
    StopProgress();
    Report(kProgressSubnet, kTextSubnet);
    wlcd_clear_ip_address();
    Log("ERROR : STATE INIT_IP_ASSIGN - Subnet is not valid");
    gv_wifi_CancelDone.store(1);
    return nullptr;
  }
  for (int i = 0; i < 5; ++i) {
    if (cancelip.load() != 0) {
      Log("WIFI > Cancel or Profile Key is Pressed!!");
      wlcd_clear_ip_address();
      SendSelf(CAPI_WIFI_PROFILE_CANCEL_REQ);
      return nullptr;
    }
    wifi_SendArp(0, a);
    const bool in_use = CheckDuplicatedIp() == 1 || CheckDuplicatedIp2(a) == 1;
    if (in_use) {
      StopProgress();
      Report(kProgressAddressInUse, kTextAddressConflict);
      wlcd_clear_ip_address();
      Log("ERROR : STATE INIT_IP_ASSIGN - Address duplicated");
      gv_wifi_CancelDone.store(1);
      return nullptr;
    }
    wifi_Sleep(1);
  }
  SendSelf(CAPI_WIFI_ROUTER_CHECK_REQ);
  Log("STATE OUT : INIT_IP_ASSIGN (STATIC)");
  return nullptr;
}

void SetDhcpSettings() {
  const uint8_t* adv = hfd2_30ReadBlockNameInRamImage(set0::kAdvSettingsBlock);
  const uint8_t* script = hfd2_30ReadBlockNameInRamImage(kScriptParamBlock);
  wldhcp.sson_option = adv ? (adv[kSsonAt] << 8 | adv[kSsonAt + 1]) : 0;
  wldhcp.expiry_policy = script ? (script[4] << 8 | script[5]) : 0;
}

const RtkTransition* wifi7_7DhcpIpReq(RtkReceived*) {
  if (cancelassoc.load() != 0) {
    SendSelf(CAPI_WIFI_PROFILE_CANCEL_REQ);
    return nullptr;
  }
  Log("STATE IN : INIT_IP_ASSIGN (DHCP)");
  StopProgress();
  gv_wifi_ProcStartTime.store(Now());
  gv_wifi_ProgressCode.store(kWifiProgressIpAddress);
  send_update_ind(lk_get_text(kTextFindingDhcp), kWifiProgressIpAddress);
  if (g_first_dhcp.exchange(0) == 1) {
    const long t = Now();
    const long d = (t + (t % 256) + ((t / 65536) % 256)) % 5;
    std::printf("DhcpWait %ld Sec for first DHCP after PHONE UP\n", d);
    gv_wifi_ProcStartTime.store(gv_wifi_ProcStartTime.load() + d);
    StartProgress(kStepTicks);
    if (d > 0) wifi_Sleep(static_cast<unsigned>(d));
  } else {
    StartProgress(kStepTicks);
  }
  SetDhcpSettings();
  wlc_set_PM(0);
  g_dhcp_running = 1;
  const int r = wifi_DhcpControl();
  g_dhcp_running = 0;
  wlc_set_PM(1);
  int text = kTextNoAddress;
  bool ok = false;
  if (r == 0) {
    ok = true;
    for (int i = 0; i < 5 && ok; ++i) {
      if (cancelip.load() != 0) {
        ok = false;
        break;
      }
      wifi_SendArp(0, wldhcp.address);
      if (CheckDuplicatedIp() == 1) {
        wldhcp_decline();
        text = kTextDhcpConflict;
        ok = false;
        break;
      }
      wifi_Sleep(1);
    }
  }
  if (ok) {
    Log(" DHCP Success");
    SendSelf(CAPI_WIFI_ROUTER_CHECK_REQ);
    return nullptr;
  }
  wlcd_clear_ip_address();
  Log("DHCP Error");
  StopProgress();
  if (cancelip.load() == 1) {
    SendSelf(CAPI_WIFI_PROFILE_CANCEL_REQ);
    return nullptr;
  }
  Report(kProgressNoLease, text);
  wifi_Sleep(3);
  if (canceldhcp.load() != 0) {
    canceldhcp.store(0);
    gv_wifi_CancelDone.store(1);
    return nullptr;
  }
  SendSelf(CAPI_WIFI_PROFILE_DHCP_IP_REQ);
  return nullptr;
}

const RtkTransition* wifi7_8RouterCheckReq(RtkReceived*) {
  const WlcdProfile* p = wlcd_current.load();
  const bool dhcp = p == nullptr || p->dhcp == 1;
  const uint32_t own = dhcp ? wldhcp.address : p->address;
  const uint32_t router = dhcp ? wldhcp.router : p->gateway;
  Log("STATE IN : INIT_ROUTE_DISCOVERY");
  Progress(kWifiProgressRouter, kTextConnections);
  bool seen = false;
  for (int i = 0; i < 10 && cancelrouter.load() == 0 && !seen; ++i) {
    const int status = AddressAnswers(own, router) ? 1 : 0;
    std::printf("Status = %d\n", status);
    seen = status == 1;
    if (!seen) wifi_Sleep(1);
  }
  if (seen && cancelrouter.load() == 0) {
    Log(" Check Router : SUCCESS");
    Log("Success to Ping Router");
    const int index = static_cast<int>(gv_wifi_ProfileIndex.load());
    if (dhcp) {
      WifiLease lease{};
      lease.address = wldhcp.address;
      lease.netmask = wldhcp.netmask;
      lease.router = wldhcp.router;
      for (int i = 0; i < std::min(wldhcp.dns_count, 3); ++i) lease.dns[i] = wldhcp.dns[i];
      std::memcpy(lease.domain, wldhcp.domain, sizeof lease.domain);
      lease.domain[sizeof lease.domain - 1] = '\0';
      wifi_SaveLease(index, lease);
    }
    if (g_user_choice.load() == 0) wifi_StoreLastProfile(index);
    wlc_set_bcn_timeout(static_cast<uint32_t>(setbcntimeoutval.load()));
    wifi_Sleep(2);
    if (cancelassoc.load() == 0 && cancelip.load() == 0 && cancelrouter.load() == 0) {
      StopProgress();
      Report(kProgressDownloading, kTextDownloading);
      Send(PID_PROV, CAPI_PROV_DOWNLOAD_CONFIG_REQ, NewBlock(8));
      Log(" Send CAPI_PROV_DOWNLOAD_CONFIG_REQ to PROV");
      Log("STATE OUT : INIT_ROUTER_DISCOVERY");
      gv_wifi_CancelDone.store(1);
      // The MMI's start-up road goes on with provisioning.
      Send(PID_MMI, APPI_NET_WIFI_DHCP_COMPLETE_IND, NewBlock(12));
      return nullptr;
    }
  }
  if (cancelrouter.load() != 0) {
    cancelrouter.store(0);
    StopProgress();
    Log("USER PRESS \"Cancel Softkey\"");
    gv_wifi_CancelDone.store(1);
    return nullptr;
  }
  StopProgress();
  Log(dhcp ? "Router Not found (DHCP)" : "Router Not found (STATIC)");
  Report(kProgressNoRouter, kTextRouterMissing);
  wifi_Sleep(1);
  Log("ERROR : STATE INIT_ROUTER_DISCOVERY - FAIL to PING");
  gv_wifi_CancelDone.store(1);
  return nullptr;
}

const RtkTransition* wifi7_9CancelReq(RtkReceived*) {
  StopProgress();
  Log("USER PRESS \"Cancel Softkey\"");
  if (cancelassoc.load() == 1) {
    cancelassoc.store(0);
    DropCurrent();
    wlstate_reset_interface();
    wlcd.state = WLCD_STATE_SCANNING;
  } else if (cancelip.load() == 1) {
    cancelip.store(0);
  }
  gv_wifi_CancelDone.store(1);
  return nullptr;
}

const RtkTransition* wifi7_10NearbyNetworkReq(RtkReceived* r) {
  char ssid[kWifiSsidMax + 1] = {};
  const size_t held = Held(r);
  if (held > 12) {
    const auto* b = reinterpret_cast<const char*>(r->message) + 12;
    std::memcpy(ssid, b, strnlen(b, std::min<size_t>(kWifiSsidMax, held - 12)));
  }
  g_user_choice = 1;
  cancelassoc.store(0);
  gv_wifi_CancelDone.store(0);
  gv_wifi_ProcStartTime.store(Now());
  wlcd.state = WLCD_STATE_SCANNING;
  DropCurrent();
  WlcdProfile* p = &wlcd_profiles[kWlProfileSlots - 1];
  wlcd_profile_reset(p, kWlProfileSlots - 1);
  p->valid = 1;
  p->wmode = WL_WMODE_MANAGED;
  std::memcpy(p->name, ssid, sizeof ssid);
  std::memcpy(p->ssid, ssid, sizeof ssid);
  p->security = WL_SEC_NONE;
  // The factory bench network's fixed address is a test setting.
  const uint8_t* test = hfd2_30ReadBlockNameInRamImage(kTestModeBlock);
  const bool bench = test != nullptr && test[kWifiTestModeAt] == 1 &&
                     std::strncmp(ssid, kFactoryPrefix, sizeof kFactoryPrefix - 1) == 0;
  if (bench) {
    p->dhcp = 0;
    p->address = inet_addr("10.0.0.21");
    p->gateway = inet_addr("10.0.0.10");
    p->netmask = inet_addr("255.255.255.0");
    wlcd.wme = 0;
  } else {
    p->dhcp = 1;
    wlcd.wme = -1;
  }
  wlstate_reset_interface();
  gv_wifi_DhcpEnabled = p->dhcp;
  Log("Scan Nearby network");
  bool found = false;
  for (int i = 0; i < 4 && !found; ++i) {
    if (i > 0) wifi_Sleep(1);
    found = ScanFor(p);
  }
  if (found) {
    Log(" Send CAPI_WIFI_PROFILE_JOIN_REQ to PROCESS_WIFI");
    Log("SCAN Success");
    wifi_SetCandidateView({true, 0, 0});
    SendSelf(CAPI_WIFI_PROFILE_JOIN_REQ);
    wifi_LinkMonitor();
    return nullptr;
  }
  gv_wifi_ProgressCode.store(kProgressNoProfile);
  SendStage(CAPI_WIFI_PROFILE_JOIN_ERR, 0, static_cast<uint8_t>(gv_wifi_ProfileIndex.load()));
  std::printf("No network found : %s, %s()\n", ssid, "wifi7_10NearbyNetworkReq");
  std::fflush(stdout);
  return nullptr;
}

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

}  // namespace

// ---- Start --------------------------------------------------------------

namespace {

void OnLease(const WldhcpClient& c) {
  wifi_StoreDhcpLease(c.address, c.netmask, c.router, c.server, c.dns, c.dns_count);
}
void OnSsonText(const char* text) {
  std::snprintf(gs_DhcpSsonText, sizeof gs_DhcpSsonText, "%s", text);
}
void OnArpProbe(uint32_t address) { wifi_SendArp(0, address); }
void OnParseCountry(const uint8_t* ies, uint32_t len, WlcdBssRecord* rec) {
  for (uint32_t at = 0; at + 2 <= len;) {
    const uint8_t id = ies[at], n = ies[at + 1];
    if (at + 2u + n > len) break;
    if (id == 7 && n >= 6) {
      rec->country.present = 1;
      std::memcpy(rec->country.code, ies + at + 2, 3);
      rec->country.first_channel = ies[at + 5];
      rec->country.channels = ies[at + 6];
    }
    at += 2u + n;
  }
}
void ReleaseIfBound() {
  std::printf("UsrDhcpcRelease\n");
  std::fflush(stdout);
  if (wldhcp.state == WLDHCP_BOUND) wldhcp_release();
}
void OnParseSecurity(const uint8_t* ies, uint32_t len, WlcdBssRecord* rec) {
  rec->privacy = wifi_ParseWpaIeFlags(ies, len, static_cast<uint8_t>(rec->privacy));
}

}  // namespace

void wifi_InstallLibraryHooks() {
  WlcdHooks h;
  h.link_event = wifi_HandleWirelessEvent;
  h.link_down = [] { gv_wifi_LinkDown = 1; };
  h.parse_country = OnParseCountry;
  h.parse_security = OnParseSecurity;
  wlcd_SetHooks(h);
  WldhcpHooks d;
  d.lease = OnLease;
  d.params_changed = [] { return gv_wifi_RebootPending.load() != 0; };
  d.param_restart = [] { NetParamChangeReset(); };
  d.arp_probe = OnArpProbe;
  d.server_address = prov_DhcpServerAddress;
  d.sson_text = OnSsonText;
  wldhcp_SetHooks(d);
  wlstate_SetDhcpStart(wldhcp_start);
  HsWifiServices services;
  services.wifi_GetLinkQuality = wifi_AverageLinkQuality;
  services.wifi_DhcpReleaseIfBound = ReleaseIfBound;
  hs_InstallServices(services);
}

void wifi0_0Init(void) {
  Log("Function called : wifi0_0Init");
  upv0_4CreateInstance(PID_WIFI);
  wifi_ResetLinkQuality(0);
  wifi_InstallLibraryHooks();
}

const RtkTransition s_wifi_Idle[] = {
    RtkRow(CAPI_WIFI_SCAN_REQ, wifi1_1ScanReq, nullptr),
    RtkRow(CAPI_WIFI_ASSOCIATE_REQ, wifi1_2AssociateReq, nullptr),
    RtkRow(CAPI_WIFI_DHCP_REQ, wifi1_3DhcpReq, nullptr),
    RtkRow(CAPI_WIFI_PROV_REQ, wifi1_4ProvReq, nullptr),
    RtkRow(APPI_NET_WIFI_PROFILE_SELECT_REQ, wifi7_0StartAssociation, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_SELECT_REQ, wifi7_1ProfileSelectReq, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_JOIN_REQ, wifi7_2ProfileJoinReq, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_EAP_REQ, wifi7_3ProfileEapReq, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_JOIN_ERR, wifi7_4ProfileErr, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_EAP_ERR, wifi7_4ProfileErr, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_JOIN_CNF, wifi7_5ProfileCnf, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_EAP_CNF, wifi7_5ProfileCnf, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_STATIC_IP_REQ, wifi7_6StaticIpReq, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_DHCP_IP_REQ, wifi7_7DhcpIpReq, nullptr),
    RtkRow(CAPI_WIFI_ROUTER_CHECK_REQ, wifi7_8RouterCheckReq, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_CANCEL_REQ, wifi7_9CancelReq, nullptr),
    RtkRow(CAPI_WIFI_NEARBY_NETWORK_REQ, wifi7_10NearbyNetworkReq, nullptr),
    RtkDefaultRow(wifi1_0DefaultMsg, nullptr),
};
