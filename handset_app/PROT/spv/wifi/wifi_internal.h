// What WIFI's handler files share: the texts and progress codes, the
// procedure's flags, the messages it sends and the handlers the task's
// table names.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/wlconfigd/wlcd.h"

namespace wifi_detail {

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
constexpr BlockName kFilterSwitchBlock = eep::block::HEE_SETTINGS_QUICKBITFIELD;
constexpr BlockName kFilterTextBlock = eep::block::HEE_SETTINGS_EXTRA_STG_FIELDS;
constexpr BlockName kTestModeBlock = eep::block::HEE_SETTINGS_WIFI_PARAM;
constexpr BlockName kScriptParamBlock = eep::block::HEE_ORVEX_OTHER_SCRIPT_PARAM;
constexpr size_t kFilterTextAt = 42, kSsonAt = 640;
constexpr char kCertDir[] = "/data/certs/";
constexpr char kFactoryPrefix[] = "TopW_BenchQz";

extern std::atomic<int> g_user_choice;
extern std::atomic<int> g_first_dhcp;
extern std::atomic<int> g_dhcp_running;
extern std::atomic<int> g_assoc_running;
extern std::atomic<int> g_prov_done;
extern std::atomic<int> g_last_profile_used;
extern WlcdProfile g_candidate;  // the association request's network

long Now();
uint8_t* Bytes(RtkMessage* m);
void SendSelf(RtkMessageId id, uint16_t size = 8);
void StopProgress();
WlcdProfile* Candidate();
void Log(const char* text);
RtkMessage* NewBlock(uint16_t size);
void Send(uint8_t pid, RtkMessageId id, RtkMessage* m);
void SendStage(RtkMessageId id, uint8_t stage, uint8_t profile);
void SendSelect(uint32_t profile);
size_t Held(RtkReceived* r);
void StartProgress(uint32_t ticks);
void Progress(int code, int text);
void Report(int code, int text);
void DropCurrent();
bool ScanFor(WlcdProfile* p);
// Keeps the scan list sent (`count` records from `first`) for
// wifi_CopyLastScanResults.
void KeepScanList(const uint8_t* first, uint8_t count);
bool AddressAnswers(uint32_t own, uint32_t address);

// The DHCP client's settings from the network record (wifi_chain.cpp).
void SetDhcpSettings();

// The start-up chain's steps (wifi_chain.cpp).
const RtkTransition* wifi7_0StartAssociation(RtkReceived* r);
const RtkTransition* wifi7_1ProfileSelectReq(RtkReceived* r);
const RtkTransition* wifi7_2ProfileJoinReq(RtkReceived* r);
const RtkTransition* wifi7_3ProfileEapReq(RtkReceived* r);
const RtkTransition* wifi7_4ProfileErr(RtkReceived* r);
const RtkTransition* wifi7_5ProfileCnf(RtkReceived* r);
const RtkTransition* wifi7_6StaticIpReq(RtkReceived* r);
const RtkTransition* wifi7_7DhcpIpReq(RtkReceived* r);
const RtkTransition* wifi7_8RouterCheckReq(RtkReceived* r);
const RtkTransition* wifi7_9CancelReq(RtkReceived* r);
const RtkTransition* wifi7_10NearbyNetworkReq(RtkReceived* r);
// The network supervisor's requests (wifi_requests.cpp).
const RtkTransition* wifi1_1ScanReq(RtkReceived* r);
const RtkTransition* wifi1_2AssociateReq(RtkReceived* r);
const RtkTransition* wifi1_3DhcpReq(RtkReceived* r);
const RtkTransition* wifi1_4ProvReq(RtkReceived* r);
const RtkTransition* wifi1_0DefaultMsg(RtkReceived* r);

}  // namespace wifi_detail
