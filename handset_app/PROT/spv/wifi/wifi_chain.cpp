// WIFI's start-up procedure: profile select, join, 802.1X, static or DHCP
// address, router check and the hand-over to provisioning, as a chain of
// messages WIFI sends itself; its cancel and the nearby network.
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
  wifi_ApplyJoinCountry(p);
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
        wifi_ApplyTxRateSetting();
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
  std::unique_lock<std::recursive_mutex> lk(hfd_ImageLock());
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(set0::kAdvSettingsBlock);
  const int local = b ? b[676] : 0, global = b ? b[654] : 0;
  lk.unlock();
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
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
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
    wifi_CopyProfileToOldLayout(p);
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

}  // namespace wifi_detail
