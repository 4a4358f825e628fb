// SPN's process data, its handlers and its state tables.
#include "handset_app/PROT/spv/spvnet/spn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/settings/set1_server.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/console/console.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/neighbours/voip_neighbours.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/trace/trace.h"
#include "handset_app/wlconfigd/wlcd.h"

namespace {

SpnData g;
std::mutex g_history_mu;  // the console prints the history on its own thread
UpvOrigin g_origin;

constexpr int kTextFindingAp = 3222;
constexpr int kTextSeconds = 3223;
constexpr int kTextCheckingIp = 3225;
constexpr int kTextFindingDhcp = 3229;
constexpr int kTextFindingRouter = 3233;
constexpr int kTextWaitEap = 3285;
constexpr uint8_t kEapPeap = 6;
constexpr uint8_t kTunneledGtc = 6;

// The procedure clock WIFI also starts its steps on.
long NowSeconds() { return wifi_timeGetSeconds(); }

const uint8_t* Bytes(const RtkReceived* r, size_t* held) {
  *held = 0;
  size_t size = 0;
  if (r == nullptr || r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size)) return nullptr;
  *held = std::min<size_t>(r->message->length, size);
  return reinterpret_cast<const uint8_t*>(r->message);
}
uint8_t ByteAt(const RtkReceived* r, size_t offset) {
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  return p != nullptr && offset < held ? p[offset] : 0;
}
// Copies the block's bytes [offset, offset + size) into out, zero past its end.
void CopyOut(const RtkReceived* r, size_t offset, uint8_t* out, size_t size) {
  std::memset(out, 0, size);
  size_t held = 0;
  const uint8_t* p = Bytes(r, &held);
  if (p != nullptr && offset < held) std::memcpy(out, p + offset, std::min(size, held - offset));
}

RtkMessage* NewBlock(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}
uint8_t* At(RtkMessage* m, size_t offset) { return reinterpret_cast<uint8_t*>(m) + offset; }

void Send(uint8_t pid, RtkMessageId id, RtkMessage* m) {
  if (m != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kSpnPid), RtkAddress(0, pid), id, m);
}
void SendEmpty(uint8_t pid, RtkMessageId id, uint16_t size) { Send(pid, id, NewBlock(size)); }

void Log(const char* text) {
  std::printf("%s", text);
  std::fflush(stdout);
}

void SetState(int32_t state) { v_spn_CurrRegState.store(static_cast<uint32_t>(state)); }
int32_t State() { return static_cast<int32_t>(v_spn_CurrRegState.load()); }

void RecordHistory() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::lock_guard<std::mutex> lock(g_history_mu);
  g.history_index = g.history_index + 1 >= kSpnHistorySize ? 0 : g.history_index + 1;
  SpnRegHistoryRecord& h = g.history[g.history_index];
  h.used = 1;
  h.second = static_cast<uint8_t>(tm.tm_sec);
  h.minute = static_cast<uint8_t>(tm.tm_min);
  h.hour = static_cast<uint8_t>(tm.tm_hour);
  h.day = static_cast<uint8_t>(tm.tm_mday);
  h.month = static_cast<uint8_t>(tm.tm_mon + 1);
  h.year = static_cast<uint8_t>(tm.tm_year);
  h.state = State();
}

void SendNoRegistration(uint8_t state) {
  RtkMessage* m = upv0_2BuildSpvMessage(3, kSpnCauseSelect, kSpnCause, state);
  if (m != nullptr) rap1_1SendAppiMessage(kSpnPid, 0, PID_MMI, 0, APPI_NET_NO_REGISTRATION_IND, m);
}

RtkMessage* BuildRegistration(uint8_t state, bool serving) {
  RtkMessage* m = NewBlock(kSpnRegIndSize);
  if (m == nullptr) return nullptr;
  if (serving) {
    std::memcpy(At(m, kSpnRegMccAt), &g.mcc, 2);
    std::memcpy(At(m, kSpnRegMncAt), &g.mnc, 2);
    std::memcpy(At(m, kSpnRegLacAt), &g.lac, 2);
    std::memcpy(At(m, kSpnRegCellAt), &g.cell, 2);
  }
  *At(m, kSpnRegStateAt) = state;
  char ssid[kWifiSsidMax + 1];
  wifi_GetCurrentSsid(ssid);
  std::memcpy(At(m, kSpnRegSsidAt), ssid, std::strlen(ssid) + 1);
  return m;
}

void RegistrationStartToAcc() { SendEmpty(PID_ACC, SPV_NET_REGISTRATION_START_IND, 12); }

void StartLinkCheck(uint32_t ticks) { RtkStartTimer(TIMER_LINK_CHECK, kSpnTask, ticks, 0); }

void Unexpected(RtkReceived* r) { upv0_70UnexpectedEvent(kSpnModule, kSpnPid, kSpnStates, r); }

// ---- GSM-heritage initialisation steps --------------------------------------

const RtkTransition* spn1_1InitGlobalDatas(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g_origin);
  acc3_130EndOfSpvInit(kSpnPid, &g_origin, ByteAt(r, kAccInitAnswerWanted), ByteAt(r, kAccInitOperation));
  return s_spn_Idle;
}

// The SIM-read steps: no GSM network side reads the names or lists, so
// each step ends at once.
const RtkTransition* spn1_EndInitStep(RtkReceived* r) {
  UpvOrigin origin{};
  upv0_30StoreRcvMsg(r, &origin);
  acc3_130EndOfSpvInit(kSpnPid, &origin, ByteAt(r, kAccInitAnswerWanted), ByteAt(r, kAccInitOperation));
  return nullptr;
}

const RtkTransition* spn1_Ignore(RtkReceived*) { return nullptr; }

// Radio mode: no radio stack to switch, so the mode asked for is taken at
// once and confirmed.
const RtkTransition* spn1_34SetRadioOffModeReq(RtkReceived* r) {
  g.radio_mode = ByteAt(r, 12) & 1;
  RtkMessage* m = upv0_2BuildSpvMessage(0);
  if (m != nullptr) Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, APPI_NET_SET_RADIO_MODE_CNF, m);
  return nullptr;
}

// Packet-data class change, asked by the sound recorder around a voice
// clip: no packet-data radio to switch, so the change is confirmed done
// (status byte 12, 0) at once.
const RtkTransition* spn1_56GprsRegistrationReq(RtkReceived* r) {
  RtkMessage* m = upv0_2BuildSpvMessage(4, 0, 0, 0, 0);
  if (m != nullptr) Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, APPI_NET_GPRS_SWITCH_CLASS_CNF, m);
  return nullptr;
}

const RtkTransition* spn1_0DefaultMsg(RtkReceived* r) {
  Unexpected(r);
  return nullptr;
}

// ---- Wi-Fi path ---------------------------------------------------------------

// What a relayed request carries on to WIFI.
enum class RelayBody : uint8_t {
  kHeader,  // nothing but the header
  kCopy,    // the request's bytes after the header
  kTexts,   // the three 802.1X texts, each cut to its field with a zero
};

// The MMI's requests SPN passes on to WIFI.
struct WifiRelay {
  RtkMessageId request;
  RtkMessageId relayed;
  uint16_t size;
  RelayBody body;
  bool unregisters;    // the registration state drops to 0 first
  const char* logged;  // the name printed as it is sent, or null
};

constexpr WifiRelay kWifiRelays[] = {
    {APPI_NET_WIFI_SCAN_REQ, CAPI_WIFI_SCAN_REQ, 8, RelayBody::kHeader, false, "CAPI_WIFI_SCAN_REQ"},
    {APPI_NET_WIFI_REGIST_START_REQ, CAPI_WIFI_ASSOCIATE_REQ, kSpnRegistStartSize, RelayBody::kCopy, false, nullptr},
    {APPI_NET_WIFI_DHCP_REQ, CAPI_WIFI_DHCP_REQ, 8, RelayBody::kHeader, false, nullptr},
    {APPI_NET_WIFI_PROV_REQ, CAPI_WIFI_PROV_REQ, kSpnProvReqSize, RelayBody::kCopy, false, nullptr},
    {APPI_NET_ORVEX_WIFI_ASSOCIATION_REQ, APPI_NET_WIFI_PROFILE_SELECT_REQ, kSpnProfileSelectSize,
     RelayBody::kHeader, true, "APPI_NET_WIFI_PROFILE_SELECT_REQ"},
    {APPI_NET_WIFI_PROFILE_EAP_REQ, CAPI_WIFI_PROFILE_EAP_REQ, kSpnEapSize, RelayBody::kTexts, false,
     "CAPI_WIFI_PROFILE_EAP_REQ"},
};

const RtkTransition* spn2_RelayToWifi(RtkReceived* r) {
  const WifiRelay* relay = nullptr;
  for (const WifiRelay& row : kWifiRelays) {
    if (row.request == r->message->op) {
      relay = &row;
      break;
    }
  }
  if (relay == nullptr) return nullptr;
  if (relay->unregisters) SetState(0);
  RtkMessage* m = NewBlock(relay->size);
  if (m == nullptr) return nullptr;
  switch (relay->body) {
    case RelayBody::kHeader:
      break;
    case RelayBody::kCopy:
      CopyOut(r, 8, At(m, 8), relay->size - 8u);
      break;
    case RelayBody::kTexts:
      for (size_t at : kSpnEapFields) {
        uint8_t field[kSpnEapFieldSize];
        CopyOut(r, at, field, kSpnEapFieldSize);
        field[kSpnEapFieldSize - 1] = 0;
        std::memcpy(At(m, at), field, strnlen(reinterpret_cast<const char*>(field), kSpnEapFieldSize));
      }
      break;
  }
  if (relay->logged != nullptr) {
    std::printf("Sent %s to WIFI\n", relay->logged);
    std::fflush(stdout);
  }
  Send(PID_WIFI, relay->relayed, m);
  return nullptr;
}

const RtkTransition* spn2_WiFiScanCnf(RtkReceived* r) {
  RtkMessage* m = NewBlock(kSpnScanListSize);
  if (m != nullptr) {
    CopyOut(r, 8, At(m, 8), kSpnScanListSize - 8);
    Send(PID_MMI, APPI_NET_WIFI_SCAN_IND, m);
  }
  if (ByteAt(r, kSpnScanCountAt) == 0) {
    RegistrationStartToAcc();
    g.previous = State();
    SetState(0);
    RecordHistory();
    SendNoRegistration(0);
  }
  return nullptr;
}

const RtkTransition* spn2_WiFiScanErr(RtkReceived*) {
  SendEmpty(PID_MMI, gv_net_ScanErrFlag.load() != 0 ? APPI_NET_WIFI_SCAN_ERR : APPI_NET_WIFI_SCAN_ERR_IND,
            kSpnScanListSize);
  RegistrationStartToAcc();
  g.previous = State();
  SetState(0);
  RecordHistory();
  SendNoRegistration(0);
  return nullptr;
}

const RtkTransition* spn2_5WiFiAssociateCnf(RtkReceived* r) {
  tra1_3trace(kSpnPid, " ## [SPN] spn2_5WiFiAssociateCnf()");
  g.previous = State();
  SetState(1);
  RecordHistory();
  if (g.link_check_started == 0) {
    StartLinkCheck(kSpnFirstCheckTicks);
    g.link_check_started = 1;
  }
  uint32_t dhcp = 0;
  char text[80];
  set1_ReadServerParam(18, text, &dhcp);
  g.dhcp = dhcp;
  if (r->message->op == CAPI_WIFI_ASSOCIATE_CNF) {
    SendEmpty(PID_MMI, APPI_NET_WIFI_REGIST_START_CNF, 12);
  } else {
    SendEmpty(PID_MMI, APPI_NET_WIFI_REGIST_START_ERR, 12);
    RegistrationStartToAcc();
  }
  if (g.dhcp != 1) g.reg_failures = 0;
  return nullptr;
}

const RtkTransition* spn2_WiFiDhcpAnswer(RtkReceived* r) {
  if (r->message->op == CAPI_WIFI_DHCP_CNF) {
    RegistrationStartToAcc();
    SendEmpty(PID_MMI, APPI_NET_REGISTRATION_START_IND, 76);
    SendEmpty(PID_MMI, APPI_NET_WIFI_DHCP_CNF, 8);
  } else {
    SendEmpty(PID_MMI, APPI_NET_WIFI_DHCP_ERR, 12);
    RegistrationStartToAcc();
  }
  return nullptr;
}

const RtkTransition* spn2_WiFiProvCnf(RtkReceived* r) {
  RtkMessage* m = NewBlock(kSpnSmallSize);
  const uint8_t result = ByteAt(r, 12);
  if (m != nullptr) *At(m, 12) = result;
  if (result == 0) {
    SendEmpty(PID_SIPRX, SPN_SIP_LINE_REGISTRATION_START_REQ, 8);
    sip_start_flag.store(1);
  }
  Send(PID_MMI, APPI_NET_WIFI_PROV_CNF, m);
  g.reg_failures = 0;
  return nullptr;
}

const RtkTransition* spn2_WiFiProvErr(RtkReceived*) {
  SendEmpty(PID_MMI, APPI_NET_WIFI_PROV_ERR, 8);
  return nullptr;
}

const RtkTransition* spn2_WiFiProvCancelReq(RtkReceived*) {
  SendNoRegistration(0);
  return nullptr;
}

const RtkTransition* spn2_LinkCheck(RtkReceived*) {
  ++g.link_checks;
  const bool resync = g.link_checks % 6 == 0;
  if (g.link_checks >= 10000) g.link_checks = 0;
  wifi_SampleLinkQuality();
  SendEmpty(PID_SPP, CAPI_RMI_FIELD_STRENGTH_IND, 8);
  StartLinkCheck(kSpnLinkCheckTicks);
  const int quality = wifi_GetLinkQuality();
  const int32_t state = State();
  const uint8_t shown = gv_net_RegState;
  if (quality > 2) {
    if (state == 0 && g.previous == 1) {
      SetState(1);
      g.previous = 0;
      SendNoRegistration(1);
      RecordHistory();
    } else if (state == 0) {
      SetState(2);
      g.previous = 0;
      Send(PID_MMI, APPI_NET_REGISTRATION_IND, BuildRegistration(2, true));
      RecordHistory();
    } else if (resync && shown != state) {
      if (state == 1) {
        SendNoRegistration(1);
      } else {
        Send(PID_MMI, APPI_NET_REGISTRATION_IND, BuildRegistration(static_cast<uint8_t>(state), true));
      }
    }
  } else if (state > 0) {
    g.previous = state;
    SetState(0);
    RecordHistory();
    SendNoRegistration(0);
  } else if (resync && shown != 0) {
    SendNoRegistration(0);
  }
  CheckDuplicatedIp();
  return nullptr;
}

const RtkTransition* spn2_ProvCheckTimeout(RtkReceived*) {
  SendEmpty(PID_MMI, APPI_NET_WIFI_PROV_ERR, 8);
  return nullptr;
}

void SendProfileSelect(uint32_t profile) {
  gv_wifi_ProcStartTime.store(NowSeconds());
  cancelassoc.store(0);
  cancelip.store(0);
  gv_wifi_CancelDone.store(0);
  RtkStartTimer(kSpnProgressTimer, Rtk06_3DetermineTaskNumber(PID_CYC), 1, 1);
  RtkMessage* m = NewBlock(kSpnProfileSelectSize);
  if (m == nullptr) return;
  std::memcpy(At(m, kSpnProfileIndexAt), &profile, 4);
  gv_wifi_ProfileIndex.store(profile);
  Log("Sent CAPI_WIFI_PROFILE_SELECT_REQ to WIFI\n");
  Send(PID_WIFI, CAPI_WIFI_PROFILE_SELECT_REQ, m);
}

// The selection waits for the cancelled procedure to end, looking once a
// second on a timer so that task 9 goes on serving the other processes;
// after kSpnProfileWaitLooks looks it is given up.
void LookForCancelDone() {
  if (gv_wifi_CancelDone.load() == 1) {
    g.select_pending = false;
    SendProfileSelect(g.select_profile);
    return;
  }
  if (++g.select_looks > kSpnProfileWaitLooks) {
    g.select_pending = false;
    Log("SPN: profile selection given up, the running procedure did not end\n");
    din3_0GeneralDefense(0, static_cast<uint32_t>(kSpnModule) << 24 | APPI_SET_ORVEX_PROFILE_SELECT_REQ);
    return;
  }
  RtkStartTimer(kSpnProfileWaitTimer, kSpnTask, kRtkTicksPerSecond, 0);
}

const RtkTransition* spn2_ProfileSelectReq(RtkReceived* r) {
  gv_wifi_ProgressCode.store(kWifiProgressFindingAp);
  send_update_ind(lk_get_text(kTextFindingAp), kWifiProgressFindingAp);
  g.select_profile = ByteAt(r, 12);
  g.select_looks = 0;
  if (!g.select_pending) {
    g.select_pending = true;
    LookForCancelDone();
  }
  return nullptr;
}

const RtkTransition* spn2_ProfileWaitTimeout(RtkReceived*) {
  if (g.select_pending) LookForCancelDone();
  return nullptr;
}

const RtkTransition* spn2_NearbyNetworkReq(RtkReceived* r) {
  RtkMessage* m = NewBlock(kSpnNearbySize);
  if (m == nullptr) return nullptr;
  char ssid[kWifiSsidMax + 1] = {};
  CopyOut(r, 12, reinterpret_cast<uint8_t*>(ssid), kWifiSsidMax);
  std::memcpy(At(m, 12), ssid, kWifiSsidMax);
  *At(m, kSpnNearbyChannelAt) = ByteAt(r, kSpnNearbyChannelAt);
  *At(m, kSpnNearbyFactoryAt) = ByteAt(r, kSpnNearbyFactoryAt);
  RtkStopTimer(kSpnProgressTimer);
  gv_wifi_ProgressCode.store(kWifiProgressFindingAp);
  send_update_ind(lk_get_text(kTextFindingAp), kWifiProgressFindingAp);
  RtkStartTimer(kSpnProgressTimer, Rtk06_3DetermineTaskNumber(PID_CYC), 128, 1);
  std::printf("Sent CAPI_WIFI_NEARBY_NETWORK_REQ to WIFI (SSID = %s, Channel = %d)\n", ssid,
              ByteAt(r, kSpnNearbyChannelAt));
  std::fflush(stdout);
  Send(PID_WIFI, CAPI_WIFI_NEARBY_NETWORK_REQ, m);
  return nullptr;
}

const RtkTransition* spn2_StartUpCancelReq(RtkReceived* r) {
  Log("Received APPI_NET_ORVEX_START_UP_CANCEL_REQ from MMI NET\n");
  switch (ByteAt(r, 12)) {
    case 0: cancelassoc.store(1); break;
    case 2: canceldhcp.store(1); cancelip.store(1); break;
    case 3: canceldhcp.store(1); break;
    case 4: cancelrouter.store(1); break;
    case 6: gv_wifi_EapAbort.store(1); break;
    default: break;
  }
  return nullptr;
}

const RtkTransition* spn2_EncryptChangeInd(RtkReceived* r) {
  Log("WIFI> Received CAPI_CHANGE_ENCRYPT_IND from WIFI\n");
  const uint8_t old_mode = ByteAt(r, 12), new_mode = ByteAt(r, 13);
  gv_net_OldEncryptMode.store(old_mode);
  gv_net_NewEncryptMode.store(new_mode);
  std::printf("WIFI> OLD Encryption Mode = %d -> NEW Encryption Mode = %d\n", old_mode, new_mode);
  std::fflush(stdout);
  RtkMessage* m = NewBlock(kSpnSmallSize);
  if (m == nullptr) return nullptr;
  *At(m, 12) = old_mode;
  *At(m, 13) = new_mode;
  Send(PID_MMI, APPI_NET_WIFI_ENCRYPT_CHANGE_IND, m);
  return nullptr;
}

const RtkTransition* spn2_DuplicateAddrInd(RtkReceived* r) {
  RtkMessage* m = NewBlock(kSpnSmallSize);
  if (m == nullptr) return nullptr;
  *At(m, 12) = ByteAt(r, 12);
  Send(PID_MMI, APPI_NET_WIFI_DUPLICATE_ADDR_IND, m);
  return nullptr;
}

const RtkTransition* spn2_StatusToSip(RtkReceived* r) {
  RtkMessage* m = NewBlock(kSpnStatusSize);
  if (m == nullptr) return nullptr;
  uint8_t text[kSpnStatusTextMax + 1];
  CopyOut(r, kSpnStatusTextAt, text, kSpnStatusTextMax);
  text[kSpnStatusTextMax] = 0;
  std::memcpy(At(m, kSpnStatusTextAt), text, strnlen(reinterpret_cast<const char*>(text), kSpnStatusTextMax));
  CopyOut(r, kSpnStatusValueAt, At(m, kSpnStatusValueAt), 4);
  *At(m, kSpnStatusKindAt) = ByteAt(r, kSpnStatusKindAt);
  *At(m, kSpnStatusModeAt) = ByteAt(r, kSpnStatusModeAt);
  Send(PID_SIPRX, SPN_STATUS_TO_SIP_IND, m);
  return nullptr;
}

const RtkTransition* spn2_16SIPDeregistrationCnf(RtkReceived* r) {
  std::printf("FIXME: %s()\n", "spn2_16SIPDeregistrationCnf");
  std::fflush(stdout);
  RtkMessage* m = upv0_2BuildSpvMessage(0);
  if (m != nullptr) Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, SPV_NET_DEREGISTRATION_CNF, m);
  g.previous = State();
  SetState(1);
  RecordHistory();
  SendNoRegistration(1);
  return nullptr;
}

const RtkTransition* spn2_SipRegistrationAnswer(RtkReceived* r) {
  RtkMessage* m = BuildRegistration(2, true);
  g.previous = State();
  if (r->message->op == SPN_SIP_REGISTRATION_CNF) {
    Send(PID_MMI, APPI_NET_REGISTRATION_IND, m);
    SetState(2);
  } else {
    SendNoRegistration(0);
    if (m != nullptr) RtkReleaseMemory(m);
  }
  return nullptr;
}

// The status text of settings block 0x1971 to SIPRX, through SPN itself.
void StatusFromSettings() {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kSpnStatusBlock);
  if (block == nullptr || block[1] == 0) return;
  RtkMessage* m = NewBlock(kSpnStatusSize);
  if (m == nullptr) return;
  *At(m, kSpnStatusKindAt) = block[0];
  const size_t n = strnlen(reinterpret_cast<const char*>(block + 1), kSpnStatusTextMax);
  std::memcpy(At(m, kSpnStatusTextAt), block + 1, n);
  const uint32_t value = static_cast<uint32_t>(block[75]) << 24 | static_cast<uint32_t>(block[76]) << 16 |
                         static_cast<uint32_t>(block[77]) << 8 | block[78];
  std::memcpy(At(m, kSpnStatusValueAt), &value, 4);
  *At(m, kSpnStatusModeAt) = 0;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, kSpnPid), SPN_STATUS_TO_SIP_IND, m);
}

const RtkTransition* spn2_SipRegistrationStateInd(RtkReceived* r) {
  const uint8_t status = ByteAt(r, 12);
  if (status == 0 || status == 2) {
    if (State() == 2) return nullptr;
    g.previous = State();
    SetState(2);
    RecordHistory();
    const uint8_t shown = status == 2 ? 3 : 2;
    if (status == 2) SetState(3);
    Send(PID_MMI, APPI_NET_REGISTRATION_IND, BuildRegistration(shown, false));
    StatusFromSettings();
    return nullptr;
  }
  if (g.reg_failures == 2 || State() == 2) {
    g.previous = State();
    SetState(1);
    RecordHistory();
    SendNoRegistration(1);
  }
  if (g.reg_failures < 3) ++g.reg_failures;
  return nullptr;
}

const RtkTransition* spn1_50ServicesReq(RtkReceived* r) {
  RtkMessage* m = upv0_2BuildSpvMessage(0);
  if (m != nullptr) Rtk05_2SendMsgToProcess(r->message->rx, r->message->tx, APPI_NET_SERVICES_CNF, m);
  return nullptr;
}

void CmdDispReg(const std::vector<std::string>&) { spn_PrintRegStateHistory(); }

}  // namespace

const SpnData& spn_Data() { return g; }

#define ROW(id, handler) RtkRow(id, handler, nullptr)

const RtkTransition s_spn_WaitInitData[] = {
    RtkRow(SPV_NET_START_INIT_DATA_REQ, spn1_1InitGlobalDatas, kRtkFromHandler),
    RtkSaveRow(nullptr),
};

const RtkTransition s_spn_Idle[] = {
    ROW(APPI_NET_WIFI_SCAN_REQ, spn2_RelayToWifi),
    ROW(CAPI_WIFI_SCAN_CNF, spn2_WiFiScanCnf),
    ROW(CAPI_WIFI_SCAN_ERR, spn2_WiFiScanErr),
    ROW(APPI_NET_WIFI_REGIST_START_REQ, spn2_RelayToWifi),
    ROW(CAPI_WIFI_ASSOCIATE_CNF, spn2_5WiFiAssociateCnf),
    ROW(CAPI_WIFI_ASSOCIATE_ERR, spn2_5WiFiAssociateCnf),
    ROW(APPI_NET_WIFI_DHCP_REQ, spn2_RelayToWifi),
    ROW(CAPI_WIFI_DHCP_CNF, spn2_WiFiDhcpAnswer),
    ROW(CAPI_WIFI_DHCP_ERR, spn2_WiFiDhcpAnswer),
    ROW(APPI_NET_WIFI_PROV_REQ, spn2_RelayToWifi),
    ROW(CAPI_WIFI_PROV_CNF, spn2_WiFiProvCnf),
    ROW(CAPI_WIFI_PROV_ERR, spn2_WiFiProvErr),
    ROW(APPI_NET_WIFI_PROV_CANCEL_REQ, spn2_WiFiProvCancelReq),
    ROW(kSpnProvCheckMsg, spn2_ProvCheckTimeout),
    ROW(kSpnLinkCheckMsg, spn2_LinkCheck),
    ROW(TIMER_SPN_PROFILE_SELECT_WAIT, spn2_ProfileWaitTimeout),
    ROW(APPI_NET_ORVEX_WIFI_ASSOCIATION_REQ, spn2_RelayToWifi),
    ROW(APPI_SET_ORVEX_PROFILE_SELECT_REQ, spn2_ProfileSelectReq),
    ROW(APPI_ORVEX_NET_NEARBY_WIFI_ASSOC_REQ, spn2_NearbyNetworkReq),
    ROW(APPI_NET_WIFI_PROFILE_EAP_REQ, spn2_RelayToWifi),
    ROW(APPI_NET_ORVEX_START_UP_CANCEL_REQ, spn2_StartUpCancelReq),
    ROW(CAPI_CHANGE_ENCRYPT_IND, spn2_EncryptChangeInd),
    ROW(APPI_NET_WIFI_DUPLICATE_ADDR_IND, spn2_DuplicateAddrInd),
    ROW(SPN_STATUS_TO_SIP_IND, spn2_StatusToSip),
    ROW(SPV_NET_DEREGISTRATION_REQ, spn2_16SIPDeregistrationCnf),
    ROW(SPV_NET_REGISTRATION_REQ, spn1_Ignore),
    ROW(SPN_SIP_REGISTRATION_CNF, spn2_SipRegistrationAnswer),
    ROW(SPN_SIP_REGISTRATION_ERR, spn2_SipRegistrationAnswer),
    ROW(SPN_SIP_REGISTRATION_STATE_IND, spn2_SipRegistrationStateInd),
    ROW(SPV_NET_START_INIT_PLMNLIST_REQ, spn1_EndInitStep),
    ROW(SPV_NET_START_INIT_ONSF_REQ, spn1_EndInitStep),
    ROW(SPV_NET_START_INIT_SPN_REQ, spn1_EndInitStep),
    ROW(SPV_NET_START_INIT_ZONALVIAG_REQ, spn1_EndInitStep),
    ROW(SPV_LIST_INFO_IND, spn1_Ignore),
    ROW(SPV_NET_SMSCB_DATA_IND, spn1_Ignore),
    ROW(APPI_NET_SET_RADIO_MODE_REQ, spn1_34SetRadioOffModeReq),
    ROW(APPI_NET_GPRS_SWITCH_CLASS_REQ, spn1_56GprsRegistrationReq),
    ROW(MOBI_ENV_RADIO_ON_CNF, spn1_Ignore),
    ROW(MOBI_ENV_RADIO_OFF_CNF, spn1_Ignore),
    ROW(APPI_NET_SERVICES_REQ, spn1_50ServicesReq),
    ROW(SPV_NEW_STATUS_IND, spn1_Ignore),
    RtkDefaultRow(spn1_0DefaultMsg, nullptr),
};

const RtkTransition* const kSpnStates[] = {s_spn_WaitInitData, s_spn_Idle, nullptr};

uint16_t spn1_GetServingMcc(void) { return g.mcc; }
uint16_t spn1_GetServingMnc(void) { return g.mnc; }

void spn0_0Init(void) {
  g = SpnData{};
  upv0_4CreateInstance(kSpnPid);
  StartLinkCheck(kSpnLinkCheckTicks);
  HsNetworkSupervisorServices services;
  services.spn_RefreshRegistrationDisplay = spn_ProgressTicker;
  hs_InstallServices(services);
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("disp_reg", CmdDispReg, -1)};
  console_AddCommands(kCommands, 1);
}

void spn_ComposeProgressLine(char* out, size_t size) {
  // The first DHCP's wait moves the step's start ahead: no time has passed yet.
  const long elapsed = std::max(0L, NowSeconds() - gv_wifi_ProcStartTime.load());
  const char* seconds = lk_get_text(kTextSeconds);
  auto with = [&](const char* head, const char* gap) {
    std::snprintf(out, size, "%s%s%ld %s", head, gap, elapsed, seconds);
  };
  out[0] = '\0';
  switch (gv_wifi_ProgressCode.load()) {
    case kWifiProgressFindingAp: with(lk_get_text(kTextFindingAp), "  "); break;
    case kWifiProgressWaitEap: with(lk_get_text(kTextWaitEap), "    "); break;
    case kWifiProgressEapInit: {
      const WifiCandidateView c = wifi_CandidateView();
      if (c.present && c.eap_method == kEapPeap && c.tunneled_method == kTunneledGtc)
        with("Wait 1 min for initializing 802.1X ... ", "  ");
      break;
    }
    case kWifiProgressIpAddress: {
      const WifiCurrentView c = wifi_CurrentView();
      if (c.present) with(lk_get_text(c.dhcp == 1 ? kTextFindingDhcp : kTextCheckingIp), "  ");
      break;
    }
    case kWifiProgressRouter: with(lk_get_text(kTextFindingRouter), "  "); break;
    default: break;
  }
}

void spn_ProgressTicker(const void*) {
  char line[256];
  spn_ComposeProgressLine(line, sizeof line);
  if (cancelassoc.load() != 0 || cancelip.load() != 0 || cancelrouter.load() != 0 || gv_wifi_EapAbort.load() != 0)
    return;
  line[kUpdateIndTextLimit] = '\0';
  send_update_ind(line, gv_wifi_ProgressCode.load());
}

void spn_PrintRegStateHistory(void) {
  static const char* const kStates[] = {"WIFI DISCONNECTED", "WIFI_CONNECT(NO REGIST)", "WIFI_CONNECT(REGISTERED)"};
  std::string out = "SPN REG STATE CHANGE HISTORY\n";
  if (State() > 0) {
    char ssid[kWifiSsidMax + 1];
    wifi_GetCurrentSsid(ssid);
    console::Append(&out, "ssid : %s\n", ssid);
  }
  out += "=============================\n";
  std::lock_guard<std::mutex> lock(g_history_mu);
  int slot = g.history_index < 0 || g.history_index >= kSpnHistorySize - 1 ? 0 : g.history_index + 1;
  int line = 0;
  for (int i = 0; i < kSpnHistorySize; ++i, slot = (slot + 1) % kSpnHistorySize) {
    const SpnRegHistoryRecord& h = g.history[slot];
    if (h.used == 0) continue;
    char when[64];
    std::snprintf(when, sizeof when, "[%04d/%02d/%02d  %02d:%02d:%02d] ", h.year + 1900, h.month, h.day, h.hour,
                  h.minute, h.second);
    const char* state = h.state >= 0 && h.state <= 2 ? kStates[h.state] : "";
    console::Append(&out, "%d.\t%s\t%s \n", line++, when, state);
  }
  console::Say(out);
}
