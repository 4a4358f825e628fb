// WIFI's process: the helpers its handlers share, the library hooks, the
// start and the task's table (the handlers in wifi_chain.cpp and
// wifi_requests.cpp), all through the WLAN library.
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
#include "handset_app/PROT/spv/wifi/wifi_menu_value.h"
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
#include "handset_app/PROT/spv/wifi/wifi_internal.h"

std::atomic<int> xsup_wait_time{59};

namespace wifi_detail {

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
void SendSelf(RtkMessageId id, uint16_t size) { Send(PID_WIFI, id, NewBlock(size)); }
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

}  // namespace wifi_detail

using namespace wifi_detail;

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
// A client renewing or rebinding holds its lease too: at a T1 renewal the
// lease is given back all the same.
void ReleaseIfBound() {
  std::printf("UsrDhcpcRelease\n");
  std::fflush(stdout);
  const int s = wldhcp.state;
  if (s == WLDHCP_BOUND || s == WLDHCP_RENEWING || s == WLDHCP_REBINDING) wldhcp_release();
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
  hs_InstallServices(HsWifiServices{
      .wifi_GetLinkQuality = wifi_AverageLinkQuality,
      .wifi_DhcpReleaseIfBound = ReleaseIfBound,
      .wifi_GetMenuItemValue = wifi_GetMenuItemValue,
  });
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
