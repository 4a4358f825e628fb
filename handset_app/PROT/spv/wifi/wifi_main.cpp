// WIFI's handlers. The WLAN library is reached through the one seam below:
// until it is linked, the emulated board's network is found and joined at
// once and the address is the board's fixed lease.
#include "handset_app/PROT/spv/wifi/wifi.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk_texts.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/prov/prov.h"
#include "handset_app/rtk/rtk_timer.h"
#include "libmerrow/foundation/program_services.h"
#include "platform/board/clock.h"

namespace {

constexpr int kTextFindingAp = 3222;
constexpr int kTextFindingDhcp = 3229;
constexpr int kTextConnections = 3232;
constexpr int kTextDownloading = 3240;
constexpr int kProgressDownloading = 12;
constexpr int kProgressProvisioning = 40;
constexpr RtkTimerId kProgressTimer = RtkMakeTimerId(0, PID_CYC, CYC_REFRESH_REGISTRATION_DISPLAY_IND);

long NowSeconds() { return static_cast<long>(plat::board::Clock::Now() / plat::board::kSeconds); }

void Log(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

RtkMessage* NewBlock(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}
void Send(uint8_t pid, RtkMessageId id, RtkMessage* m) {
  if (m != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, PID_WIFI), RtkAddress(0, pid), id, m);
}

// A step starts: its progress code, its start time and its report.
void Progress(int code, const char* text) {
  RtkStopTimer(kProgressTimer);
  gv_wifi_ProgressCode.store(code);
  gv_wifi_ProcStartTime.store(NowSeconds());
  send_update_ind(text, code);
  RtkStartTimer(kProgressTimer, Rtk06_3DetermineTaskNumber(PID_CYC), kRtkTicksPerSecond, 1);
}

// The seam to the WLAN library: scan, join and DHCP of the profile; the
// join of a listed network with its security check.
bool JoinProfile(uint32_t) { return true; }
bool JoinAtOnce(const uint8_t*) { return true; }
std::atomic<WifiJoinHook> g_join{JoinAtOnce};
bool JoinNetwork(const uint8_t* entry) { return g_join.load()(entry); }
bool ObtainAddress() { return true; }
bool FindRouter() { return true; }

// A step's cancel flag: when set, the step ends, the flag is cleared and
// the cancel is done.
bool Cancelled(std::atomic<int>& flag) {
  if (flag.load() == 0) return false;
  RtkStopTimer(kProgressTimer);
  Log("USER PRESS \"Cancel Softkey\"");
  flag.store(0);
  gv_wifi_CancelDone.store(1);
  return true;
}

const RtkTransition* wifi7_0StartAssociation(RtkReceived*) {
  Log("Start Association");
  cancelassoc.store(0);
  gv_wifi_ProgressCode.store(kWifiProgressFindingAp);
  gv_wifi_ProcStartTime.store(NowSeconds());
  send_update_ind(lk_get_text(kTextFindingAp), kWifiProgressFindingAp);
  RtkStartTimer(kProgressTimer, Rtk06_3DetermineTaskNumber(PID_CYC), 1, 1);
  RtkMessage* m = NewBlock(52);
  Send(PID_WIFI, CAPI_WIFI_PROFILE_SELECT_REQ, m);
  return nullptr;
}

// The chain, one step after the other.
const RtkTransition* wifi7_1ProfileSelectReq(RtkReceived* r) {
  uint32_t profile = 0;
  if (r->message->length >= 52) std::memcpy(&profile, reinterpret_cast<const uint8_t*>(r->message) + 48, 4);
  gv_wifi_ProfileIndex.store(profile);
  Log("STATE IN : INIT_WIFI_ASSOC");
  if (Cancelled(cancelassoc)) return nullptr;
  if (!JoinProfile(profile)) {
    RtkStopTimer(kProgressTimer);
    send_update_ind("", 2);
    Log("ERROR : STATE INIT_WIFI_ASSOC");
    gv_wifi_CancelDone.store(1);
    return nullptr;
  }
  Log("STATE OUT :INIT_WIFI_ASSOC");
  v_spn_CurrRegState.store(1);
  RtkStartTimer(TIMER_LINK_CHECK, Rtk06_3DetermineTaskNumber(PID_SPN), kWifiLinkCheckTicks, 0);

  Log("STATE IN : INIT_IP_ASSIGN (DHCP)");
  Progress(kWifiProgressIpAddress, lk_get_text(kTextFindingDhcp));
  if (Cancelled(cancelassoc) || Cancelled(cancelip)) return nullptr;
  if (!ObtainAddress()) {
    RtkStopTimer(kProgressTimer);
    Log("DHCP Error");
    gv_wifi_CancelDone.store(1);
    return nullptr;
  }
  Log(" DHCP Success");

  Log("STATE IN : INIT_ROUTE_DISCOVERY");
  Progress(kWifiProgressRouter, lk_get_text(kTextConnections));
  if (Cancelled(cancelrouter)) return nullptr;
  if (!FindRouter()) {
    RtkStopTimer(kProgressTimer);
    Log("ERROR : STATE INIT_ROUTER_DISCOVERY - FAIL to PING");
    gv_wifi_CancelDone.store(1);
    return nullptr;
  }
  Log(" Check Router : SUCCESS");
  RtkStopTimer(kProgressTimer);
  gv_wifi_ProgressCode.store(kProgressDownloading);
  send_update_ind(lk_get_text(kTextDownloading), kProgressDownloading);
  Send(PID_PROV, CAPI_PROV_DOWNLOAD_CONFIG_REQ, NewBlock(8));
  Log(" Send CAPI_PROV_DOWNLOAD_CONFIG_REQ to PROV");
  Log("STATE OUT : INIT_ROUTER_DISCOVERY");
  gv_wifi_CancelDone.store(1);
  // The MMI's start-up road goes on with provisioning.
  Send(PID_MMI, APPI_NET_WIFI_DHCP_COMPLETE_IND, NewBlock(12));
  return nullptr;
}

// The association request: up to five joins, one second apart; for a
// secured network the watchdog is off around them, then on and kicked.
const RtkTransition* wifi1_2AssociateReq(RtkReceived* r) {
  uint8_t entry[kWifiEntrySize] = {};
  size_t size = 0;
  if (RtkIsLiveBlock(r->message, &size)) {
    const size_t held = std::min<size_t>(size, r->message->length);
    if (held > kWifiEntryAt) std::memcpy(entry, reinterpret_cast<const uint8_t*>(r->message) + kWifiEntryAt,
                                         std::min(sizeof entry, held - kWifiEntryAt));
  }
  entry[kWifiEntrySsidAt + kWifiSsidMax] = 0;
  const char* ssid = reinterpret_cast<const char*>(entry + kWifiEntrySsidAt);
  std::printf("WIFI> Received (CAPI_WIFI_ASSOCIATE_REQ:[%s]) from SPN\n", ssid);
  std::fflush(stdout);
  const bool secured = entry[kWifiEntryPrivacyAt] != 0;
  if (secured) wdt_Disable();
  bool joined = false;
  for (int attempt = 0; attempt < kWifiJoinAttempts && !joined; ++attempt) joined = JoinNetwork(entry);
  if (secured) {
    wdt_Enable();
    din2_29StartWDTTimer();
  }
  RtkMessage* m = NewBlock(12);
  if (joined) {
    wifi_SetCurrentSsid(ssid);
    Send(PID_SPN, CAPI_WIFI_ASSOCIATE_CNF, m);
  } else {
    std::printf("WIFI> Sent (CAPI_WIFI_ASSOCIATE_ERR:[%s]) to SPN\n", ssid);
    std::fflush(stdout);
    Send(PID_SPN, CAPI_WIFI_ASSOCIATE_ERR, m);
  }
  return nullptr;
}

const RtkTransition* wifi_ScanReq(RtkReceived*) {
  Send(PID_SPN, CAPI_WIFI_SCAN_CNF, NewBlock(kWifiScanListSize));
  return nullptr;
}

const RtkTransition* wifi_ProvReq(RtkReceived* r) {
  char line[21] = {};
  if (r->message->length > 12) {
    const size_t n = std::min<size_t>(r->message->length - 12u, sizeof line - 1);
    std::memcpy(line, reinterpret_cast<const uint8_t*>(r->message) + 12, n);
  }
  send_update_ind("Provisioning...", kProgressProvisioning);
  int code = 7;
  const int result = DownloadProvisionInfo(line, &code);
  RtkMessage* m = NewBlock(kWifiProvCnfSize);
  if (m != nullptr) RtkParams(m)[4] = result == 0 ? 0 : static_cast<uint8_t>(code);
  Send(PID_SPN, CAPI_WIFI_PROV_CNF, m);
  return nullptr;
}

const RtkTransition* Unexpected(RtkReceived* r) {
  static const RtkTransition* const kStates[] = {s_wifi_Idle, nullptr};
  upv0_70UnexpectedEvent(kWifiModule, PID_WIFI, kStates, r);
  return nullptr;
}

}  // namespace

void wifi_SetJoinHook(WifiJoinHook hook) { g_join.store(hook != nullptr ? hook : JoinAtOnce); }

const RtkTransition s_wifi_Idle[] = {
    RtkRow(APPI_NET_WIFI_PROFILE_SELECT_REQ, wifi7_0StartAssociation, nullptr),
    RtkRow(CAPI_WIFI_PROFILE_SELECT_REQ, wifi7_1ProfileSelectReq, nullptr),
    RtkRow(CAPI_WIFI_SCAN_REQ, wifi_ScanReq, nullptr),
    RtkRow(CAPI_WIFI_ASSOCIATE_REQ, wifi1_2AssociateReq, nullptr),
    RtkRow(CAPI_WIFI_PROV_REQ, wifi_ProvReq, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};
