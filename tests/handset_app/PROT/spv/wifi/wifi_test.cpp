// WIFI's start-up chain on a small kernel: task 15 hosts WIFI, task 1
// hosts recorders standing for the MMI, SPN, PROV and CYC.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/PROT/spv/wifi/wifi_profile.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "handset_app/wlconfigd/wldhcp.h"
#include "handset_app/wlconfigd/wlxsup.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/wlan/wlan.h"
#include "tests/support/temp_root.h"
#include "handset_app/PROT/spv/wifi/wifi.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/PROT/prov/prov.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/din/watchdog.h"
#include "platform/board/clock.h"
#include "platform/board/device.h"
#include "platform/devices/watchdog_device.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"

// The program's shell set-up, which the call-manager library binds to.
extern "C" int mCMD_PlatformInit(void) { return 0; }

namespace {

struct Got {
  uint8_t pid;
  RtkMessageId op;
  std::vector<uint8_t> bytes;
  uint8_t at(size_t i) const { return i < bytes.size() ? bytes[i] : 0xEE; }
};

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Got> g_got;

template <uint8_t kPid>
int Record(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  size_t size = 0;
  RtkIsLiveBlock(r->message, &size);
  const auto* p = reinterpret_cast<const uint8_t*>(r->message);
  std::lock_guard<std::mutex> lock(g_mu);
  g_got.push_back({kPid, r->message->op, std::vector<uint8_t>(p, p + std::min<size_t>(size, r->message->length))});
  g_cv.notify_all();
  return 0;
}

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kWifiTask = 15;

RtkFsmControl g_wifi_fsm;
const RtkProcessRecord kSideRecords[] = {
    {nullptr, Record<PID_MMI>, nullptr, kRtkFunctionProcess, PID_MMI},
    {nullptr, Record<PID_SPN>, nullptr, kRtkFunctionProcess, PID_SPN},
    {nullptr, Record<PID_PROV>, nullptr, kRtkFunctionProcess, PID_PROV},
    {nullptr, Record<PID_CYC>, nullptr, kRtkFunctionProcess, PID_CYC},
};
const RtkProcessRecord kWifiRecord{&g_wifi_fsm, nullptr, s_wifi_Idle, kRtkStateMachine, PID_WIFI};
const RtkTaskDescriptor kSideDesc{kSideRecords, kSideTask, kSideTask, 4};
const RtkTaskDescriptor kWifiDesc{&kWifiRecord, kWifiTask, kWifiTask, 1};

void* SideTask(void*) {
  RtkTaskLoop(&kSideDesc);
  return nullptr;
}
void* WifiTask(void*) {
  Rtk05_3CreateProcessInstance(PID_WIFI, nullptr);
  RtkTaskLoop(&kWifiDesc);
  return nullptr;
}

// A stored profile: name and SSID, security and encryption fields, key,
// EAP type; DHCP on.
struct StoredProfile {
  const char* ssid;
  unsigned security = 0, encryption = 0;
  const char* key = "";
  unsigned eap_type = 0;
  const char* user = "";
  const char* password = "";
};

void PutBe16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void StoreProfile(int n, const StoredProfile& sp) {
  uint8_t block[372] = {};
  std::memcpy(block + kProfNameAt, sp.ssid, std::strlen(sp.ssid));
  std::memcpy(block + kProfSsidAt, sp.ssid, std::strlen(sp.ssid));
  PutBe16(block + kProfPowerSaveAt, 1);
  PutBe16(block + kProfSecurityAt, sp.security);
  PutBe16(block + kProfEncryptionAt, sp.encryption);
  PutBe16(block + kProfWmmAt, 1);
  std::memcpy(block + kProfKeyAt, sp.key, std::strlen(sp.key));
  PutBe16(block + kProfEapTypeAt, sp.eap_type);
  std::memcpy(block + kProfUserAt, sp.user, std::strlen(sp.user));
  std::memcpy(block + kProfPasswordAt, sp.password, std::strlen(sp.password));
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(static_cast<BlockName>(0x2402 + n), block), nullptr);
  std::vector<uint8_t> net(kNetRecordSize * 9);
  std::memcpy(net.data(), hfd2_30ReadBlockNameInRamImage(kNetRecordBlock), net.size());
  PutBe16(net.data() + kNetRecordSize * static_cast<size_t>(n) + kNetDhcpAt, 1);
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(kNetRecordBlock, net.data()), nullptr);
}

plat::wlan::AccessPoint Ap(const char* ssid, uint8_t last, plat::wlan::Method method, const char* secret = "") {
  plat::wlan::AccessPoint ap;
  ap.ssid = ssid;
  ap.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, last};
  ap.channel = 6;
  ap.method = method;
  ap.secret = secret;
  ap.user = "alice";
  ap.eap = method == plat::wlan::Method::k8021x ? "peap" : "";
  return ap;
}

class WifiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok()) << folder_.error();
    defences_ = std::make_unique<handset_testing::DefenceRecorder>();
    // Settings saves stay in the RAM image.
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(folder_.path() + "/root", &err)) << err;
    ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
    plat::board::Clock::SetVirtual(true);
    pump_ = std::thread([this] {
      // Board time runs on, faster than real time.
      while (!stop_pump_.load()) {
        plat::board::Clock::Advance(50 * plat::board::kMillis);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    plat::wlan::ClearAccessPoints();
    plat::wlan::UnloadDriver();
    plat::wlan::ResetSupplicant();
    plat::os::ClearWirelessIpAddress();
    plat::wlan::SetEmulatedLease(inet_addr("127.0.0.1"), inet_addr("255.0.0.0"), inet_addr("127.0.0.1"), 86400);
    ASSERT_EQ(wlcd_find_interface(), 0);
    wifi_InstallLibraryHooks();
    wifi_ResetLeaseBookkeeping();
    wldhcp.state = WLDHCP_INIT;
    wlcd_current = nullptr;
    wlcd_pending = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_got.clear();
    }
    v_spn_CurrRegState = 0;
    for (auto* f : {&cancelassoc, &cancelip, &canceldhcp, &cancelrouter, &gv_wifi_EapAbort}) f->store(0);
    for (int n = 0; n < kWifiProfileCount; ++n) StoreProfile(n, {""});
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"WifiTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = {"WifiTstSide", 50, 65536, SideTask, 0xFF, 0xFF};
    tasks_[kWifiTask] = {"WifiTstWifi", 60, 262144, WifiTask, 0xFF, 0xFF};
    const uint8_t side[] = {PID_MMI, PID_SPN, PID_PROV, PID_CYC};
    for (uint8_t i = 0; i < 4; ++i) index_[side[i]] = {&kSideDesc, i};
    index_[PID_WIFI] = {&kWifiDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
  }
  void TearDown() override {
    RtkStop();
    wifi_StopLinkThreads();
    wlxsup_stop();
    stop_pump_ = true;
    pump_.join();
    wlcd_SetHooks({});
    wldhcp_SetHooks({});
    plat::wlan::SetAirHooks({});
    plat::board::Clock::SetVirtual(false);
    plat::wlan::ClearAccessPoints();
    plat::wlan::UnloadDriver();
    for (uint32_t c : handset_testing::DefenceRecorder::Codes()) ADD_FAILURE() << "defence " << std::hex << c;
    defences_.reset();
  }
  static void Send(RtkMessageId id, uint16_t size, uint8_t from = PID_SPN) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
    std::memset(RtkParams(m), 0, size - 8u);
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_WIFI), id, m);
  }
  static std::vector<Got> WaitFor(uint8_t pid, RtkMessageId op, int seconds = 60) {
    std::unique_lock<std::mutex> lock(g_mu);
    g_cv.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const Got& g : g_got)
        if (g.pid == pid && g.op == op) return true;
      return false;
    });
    return g_got;
  }
  // Waits for the chain to end (the cancel-done flag set again).
  static void WaitDone() {
    for (int i = 0; i < 60000 && gv_wifi_CancelDone.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  handset_testing::TempDir folder_{"test_wifi"};
  std::unique_ptr<handset_testing::DefenceRecorder> defences_;
  std::thread pump_;
  std::atomic<bool> stop_pump_{false};
  RtkTaskDefinition tasks_[kWifiTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

std::vector<int> ProgressCodes(const std::vector<Got>& got) {
  std::vector<int> codes;
  for (const Got& g : got)
    if (g.pid == PID_MMI && g.op == APPI_NET_ORVEX_STARTUP_UPDATE_IND) codes.push_back(g.at(kNetStartupEventAt));
  return codes;
}

TEST_F(WifiTest, StartUpChainJoinsTheStoredNetworkGetsTheLeaseAndHandsOverToProvisioning) {
  plat::wlan::AddAccessPoint(Ap("Lab", 1, plat::wlan::Method::kOpen));
  StoreProfile(0, {"Lab"});
  gv_wifi_CancelDone = 0;
  testing::internal::CaptureStdout();
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  const auto got = WaitFor(PID_MMI, APPI_NET_WIFI_DHCP_COMPLETE_IND);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ProgressCodes(got), (std::vector<int>{1, 6, 10, 12}));
  size_t prov = 0;
  for (const Got& g : got) prov += g.pid == PID_PROV && g.op == CAPI_PROV_DOWNLOAD_CONFIG_REQ;
  EXPECT_EQ(prov, 1u);
  EXPECT_EQ(v_spn_CurrRegState.load(), 1u);
  EXPECT_EQ(gv_wifi_CancelDone.load(), 1);
  EXPECT_EQ(plat::os::WirelessIpConfig().address, inet_addr("127.0.0.1")) << "the emulator's lease";
  EXPECT_EQ(wldhcp.state, WLDHCP_BOUND);
  EXPECT_TRUE(plat::wlan::Status().associated);
  // The steps' log lines, in order.
  size_t at = 0;
  for (const char* line : {"STATE IN : INIT_WIFI_ASSOC", "SCAN Success, Try to join network", "STATE OUT :INIT_WIFI_ASSOC",
                           "IP Request - DHCP", "STATE IN : INIT_IP_ASSIGN (DHCP)", " DHCP Success",
                           "STATE IN : INIT_ROUTE_DISCOVERY", " Check Router : SUCCESS",
                           " Send CAPI_PROV_DOWNLOAD_CONFIG_REQ to PROV", "STATE OUT : INIT_ROUTER_DISCOVERY"}) {
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
  // The network reached the router: stored as the last profile, with its lease.
  EXPECT_EQ(wifi_TakeLastProfile(), 0);
  const uint8_t* net = hfd2_30ReadBlockNameInRamImage(kNetRecordBlock);
  uint32_t leased;
  std::memcpy(&leased, net + kNetAddressAt, 4);
  EXPECT_EQ(leased, inet_addr("127.0.0.1"));
}

TEST_F(WifiTest, StoredProfilesJoinOpenWepPskAnd8021xNetworks) {
  plat::wlan::AddAccessPoint(Ap("Open", 1, plat::wlan::Method::kOpen));
  plat::wlan::AddAccessPoint(Ap("Wep", 2, plat::wlan::Method::kWep, "\x12\x34\x56\x78\x9a"));
  plat::wlan::AddAccessPoint(Ap("Psk", 3, plat::wlan::Method::kPsk, "correct horse"));
  plat::wlan::AddAccessPoint(Ap("Dot1x", 4, plat::wlan::Method::k8021x, "s3cret"));
  ASSERT_TRUE(plat::fs::MakeFolders("/data/certs", 0755, nullptr));
  ASSERT_GE(plat::fs::ReplaceFile("/data/certs/cacert1.pem", "ca", 0600, false), 0);
  struct Case {
    StoredProfile profile;
    bool joins;
  } cases[] = {
      {{"Open"}, true},
      {{"Wep", 1, 1, "123456789a"}, true},
      {{"Wep", 1, 1, "123456789b"}, false},
      {{"Psk", 3, 4, "correct horse"}, true},
      {{"Psk", 3, 4, "wrong horse"}, false},
      {{"Dot1x", 5, 4, "", 4, "alice", "s3cret"}, true},
      {{"Dot1x", 5, 4, "", 4, "alice", "guess"}, false},
  };
  // Keys are hexadecimal for WEP (the network record's key format).
  std::vector<uint8_t> net(kNetRecordSize * 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile.ssid) + " " + c.profile.key + c.profile.password);
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_got.clear();
    }
    StoreProfile(0, c.profile);
    std::memcpy(net.data(), hfd2_30ReadBlockNameInRamImage(kNetRecordBlock), net.size());
    net[kNetKeyFormatAt] = c.profile.security == 1 ? 1 : 0;
    ASSERT_NE(hfd2_31SaveBlockNameInRamImage(kNetRecordBlock, net.data()), nullptr);
    gv_wifi_CancelDone = 0;
    Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
    WaitDone();
    const auto got = WaitFor(PID_MMI, APPI_NET_WIFI_DHCP_COMPLETE_IND, c.joins ? 60 : 0);
    const std::vector<int> codes = ProgressCodes(got);
    if (c.joins) {
      EXPECT_EQ(codes.back(), 12);
      EXPECT_EQ(plat::wlan::Status().ssid, c.profile.ssid);
    } else {
      ASSERT_FALSE(codes.empty());
      EXPECT_NE(codes.back(), 12);
    }
  }
}

TEST_F(WifiTest, WithNoJoinableProfileTheMmiIsToldToOfferNearbyNetworks) {
  StoreProfile(0, {"Nowhere"});
  gv_wifi_CancelDone = 0;
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  WaitDone();
  Send(CAPI_WIFI_SCAN_REQ, 8);  // served after the chain: nothing in range
  const auto got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_ERR);
  EXPECT_EQ(ProgressCodes(got), (std::vector<int>{1, 2}));
  for (const Got& g : got) EXPECT_NE(g.pid, PID_PROV);
}

TEST_F(WifiTest, ACancelledAddressStepEndsTheChainWithoutProvisioning) {
  plat::wlan::AddAccessPoint(Ap("Lab", 1, plat::wlan::Method::kOpen));
  StoreProfile(0, {"Lab"});
  cancelip = 1;
  gv_wifi_CancelDone = 0;
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  WaitDone();
  Send(CAPI_WIFI_SCAN_REQ, 8);  // served after the chain
  const auto got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_CNF);
  EXPECT_EQ(ProgressCodes(got), (std::vector<int>{1, 6}));
  for (const Got& g : got) EXPECT_NE(g.pid, PID_PROV);
  EXPECT_EQ(cancelip.load(), 0);
  EXPECT_EQ(gv_wifi_CancelDone.load(), 1);
}

TEST_F(WifiTest, ScanListIsSortedByStrengthCappedAt32AndFiltered) {
  for (int i = 0; i < 40; ++i) {
    auto ap = Ap(i % 2 ? "Corp-A" : "Guest", static_cast<uint8_t>(i), plat::wlan::Method::kOpen);
    ap.ssid += std::to_string(i);
    ap.rssi = -90 + i;
    plat::wlan::AddAccessPoint(ap);
  }
  Send(CAPI_WIFI_SCAN_REQ, 8);
  auto got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_CNF);
  ASSERT_EQ(got.back().op, CAPI_WIFI_SCAN_CNF);
  const Got list = got.back();
  EXPECT_EQ(list.at(12), 32);
  for (int i = 0; i + 1 < 32; ++i)
    EXPECT_GE(static_cast<int8_t>(list.at(16 + 124 * i + 2)), static_cast<int8_t>(list.at(16 + 124 * (i + 1) + 2)));
  EXPECT_EQ(static_cast<int8_t>(list.at(16 + 2)), -51);
  // The filter keeps the SSIDs that begin with its text.
  std::vector<uint8_t> extra(300);
  std::memcpy(extra.data(), hfd2_30ReadBlockNameInRamImage(0x0F56), extra.size());
  std::memcpy(extra.data() + 42, "Corp", 5);
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(0x0F56, extra.data()), nullptr);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_got.clear();
  }
  Send(CAPI_WIFI_SCAN_REQ, 8);
  got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_CNF);
  ASSERT_EQ(got.back().op, CAPI_WIFI_SCAN_CNF);
  EXPECT_EQ(got.back().at(12), 20);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(std::memcmp(got.back().bytes.data() + 16 + 124 * i + 5, "Corp", 4), 0) << i;
  // No network left after the filter: the error.
  std::memcpy(extra.data() + 42, "None", 5);
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(0x0F56, extra.data()), nullptr);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_got.clear();
  }
  Send(CAPI_WIFI_SCAN_REQ, 8);
  got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_ERR);
  EXPECT_EQ(got.back().op, CAPI_WIFI_SCAN_ERR);
  std::memset(extra.data() + 42, 0, 5);
  hfd2_31SaveBlockNameInRamImage(0x0F56, extra.data());
}

TEST_F(WifiTest, ProvisioningRequestIsConfirmedProvisioned) {
  Send(CAPI_WIFI_PROV_REQ, 56);
  const auto got = WaitFor(PID_SPN, CAPI_WIFI_PROV_CNF);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().at(12), 0);
  int code = 7;
  EXPECT_EQ(DownloadProvisionInfo("2001", &code), 0);
  EXPECT_EQ(code, 2);
  prov_DhcpServerAddress(0x0A000001);
  prov_DhcpServerAddress(0);
  EXPECT_EQ(prov_ServerAddress(), 0x0A000001u);
}

// The watchdog around the joins of a listed network: off during them for a
// secured network, on again (and kicked) after; left alone for an open one.
std::shared_ptr<plat::devices::WatchdogDevice> g_wd;
std::mutex g_join_mu;
std::vector<bool> g_watchdog_at_join;

int RememberedSlot(const char* ssid) {
  for (int i = 0; i < 5; ++i) {
    const uint8_t* slot = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(0x2202 + i));
    if (slot != nullptr && std::strncmp(reinterpret_cast<const char*>(slot + 4), ssid, 32) == 0) return i;
  }
  return -1;
}

TEST_F(WifiTest, WatchdogIsBracketedAroundASecuredJoin) {
  g_wd = std::make_shared<plat::devices::WatchdogDevice>();
  ASSERT_TRUE(plat::board::RegisterDevice(g_wd));
  wdt_Open();
  plat::wlan::AddAccessPoint(Ap("Open", 1, plat::wlan::Method::kOpen));
  plat::wlan::AddAccessPoint(Ap("Psk", 2, plat::wlan::Method::kPsk, "correct horse"));
  plat::wlan::AirHooks air;
  air.attach = [](const plat::wlan::AccessPoint&) {
    std::lock_guard<std::mutex> lock(g_join_mu);
    g_watchdog_at_join.push_back(g_wd->GetStatus().enabled);
  };
  plat::wlan::SetAirHooks(air);
  struct Case {
    const char* ssid;
    uint8_t privacy;
    const char* key;
    std::vector<bool> seen;
    RtkMessageId answer;
  };
  const Case cases[] = {
      {"Psk", 0x98, "correct horse", {false}, CAPI_WIFI_ASSOCIATE_CNF},
      {"Open", 0x00, "", {true}, CAPI_WIFI_ASSOCIATE_CNF},
      {"Psk", 0x98, "wrong horse!", {false, false, false, false, false}, CAPI_WIFI_ASSOCIATE_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssid + std::string(" ") + c.key);
    g_wd->Enable();
    {
      std::lock_guard<std::mutex> lock(g_join_mu);
      g_watchdog_at_join.clear();
    }
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_got.clear();
    }
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(136));
    std::memset(RtkParams(m), 0, 128);
    uint8_t* p = reinterpret_cast<uint8_t*>(m);
    p[kWifiEntryAt] = 2;
    p[kWifiEntryAt + 1] = 6;
    p[kWifiEntryAt + kWifiEntryPrivacyAt] = c.privacy;
    std::memcpy(p + kWifiEntryAt + kWifiEntrySsidAt, c.ssid, std::strlen(c.ssid));
    std::memcpy(p + kWifiEntryAt + 52, c.key, std::strlen(c.key));
    p[kWifiEntryAt + 116] = static_cast<uint8_t>(std::strlen(c.key));
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPN), RtkAddress(0, PID_WIFI), CAPI_WIFI_ASSOCIATE_REQ, m);
    const auto got = WaitFor(PID_SPN, c.answer);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().op, c.answer);
    {
      std::lock_guard<std::mutex> lock(g_join_mu);
      EXPECT_EQ(g_watchdog_at_join, c.seen);
    }
    EXPECT_TRUE(g_wd->GetStatus().enabled);
    // A joined network is remembered; one that failed is forgotten.
    EXPECT_EQ(RememberedSlot(c.ssid) >= 0, c.answer == CAPI_WIFI_ASSOCIATE_CNF);
  }
  plat::wlan::SetAirHooks({});
  wdt_Close();
  plat::board::UnregisterDevice(plat::devices::WatchdogDevice::kNode);
  g_wd.reset();
}

TEST_F(WifiTest, LeavingRangeIsOutOfRangeAndComingBackIsLinkUpAgain) {
  plat::wlan::AddAccessPoint(Ap("Lab", 1, plat::wlan::Method::kOpen));
  StoreProfile(0, {"Lab"});
  gv_wifi_CancelDone = 0;
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  WaitFor(PID_MMI, APPI_NET_WIFI_DHCP_COMPLETE_IND);
  ASSERT_EQ(wlcd.state.load(), WLCD_STATE_UP);
  const plat::wlan::Bssid b = {0x02, 0x11, 0x22, 0x33, 0x44, 1};
  // Up for more than 6 s, then out of range.
  plat::board::Clock::SleepFor(7 * plat::board::kSeconds);
  ASSERT_TRUE(plat::wlan::MoveAccessPoint(b, -60, -92, false));
  for (int i = 0; i < 20000 && gv_wifi_OutOfRange.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gv_wifi_OutOfRange.load(), 1);
  EXPECT_EQ(wlcd.state.load(), WLCD_STATE_DOWN);
  // Back in range: the monitor's rescan joins again and the link is up.
  ASSERT_TRUE(plat::wlan::MoveAccessPoint(b, -60, -92, true));
  for (int i = 0; i < 30000 && gv_wifi_OutOfRange.load() == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gv_wifi_OutOfRange.load(), 0);
  EXPECT_EQ(wlcd.state.load(), WLCD_STATE_UP);
  EXPECT_TRUE(plat::wlan::Status().associated);
}

TEST_F(WifiTest, ADuplicateAddressIsReportedToTheNetworkSupervisor) {
  plat::os::SetWirelessIpConfig({inet_addr("127.0.0.1"), inet_addr("255.0.0.0"), 0});
  // Another host's probe for our address.
  uint8_t arp[28] = {0, 1, 8, 0, 6, 4, 0, 1, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  const uint32_t own = inet_addr("127.0.0.1");
  std::memcpy(arp + 24, &own, 4);
  plat::wlan::ArpSeen(arp, sizeof arp);
  EXPECT_EQ(CheckDuplicatedIp(), 1);
  const auto got = WaitFor(PID_SPN, APPI_NET_WIFI_DUPLICATE_ADDR_IND);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().op, APPI_NET_WIFI_DUPLICATE_ADDR_IND);
  EXPECT_EQ(got.back().at(12), 1);
  EXPECT_EQ(CheckDuplicatedIp2(own), 1);
}

TEST_F(WifiTest, ASecondLeaseWithOtherParametersSetsTheRestartOnce) {
  const uint32_t dns[1] = {inet_addr("10.0.0.53")};
  wifi_StoreDhcpLease(inet_addr("10.0.0.5"), inet_addr("255.255.255.0"), inet_addr("10.0.0.1"), inet_addr("10.0.0.2"), dns, 1);
  EXPECT_EQ(gv_wifi_RebootPending.load(), 0) << "the first lease is stored";
  const uint8_t* section = hfd2_30ReadBlockNameInRamImage(0x2100);
  ASSERT_NE(section, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(section + 28), "10.0.0.5");
  EXPECT_STREQ(reinterpret_cast<const char*>(section + 220), "10.0.0.53");
  wifi_StoreDhcpLease(inet_addr("10.0.0.5"), inet_addr("255.255.255.0"), inet_addr("10.0.0.1"), inet_addr("10.0.0.2"), dns, 1);
  EXPECT_EQ(gv_wifi_RebootPending.load(), 0) << "the same lease again";
  wifi_StoreDhcpLease(inet_addr("10.0.0.6"), inet_addr("255.255.255.0"), inet_addr("10.0.0.1"), inet_addr("10.0.0.2"), dns, 1);
  EXPECT_EQ(gv_wifi_RebootPending.load(), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(section + 28), "10.0.0.5") << "not saved";
  EXPECT_EQ(NetParamChangeReset(), 0);
  EXPECT_EQ(NetParamChangeReset(), 16) << "once";
  const auto got = WaitFor(PID_MMI, APPI_NET_WIFI_PARAM_CHANGE_IND);
  size_t seen = 0;
  for (const Got& g : got) seen += g.pid == PID_MMI && g.op == APPI_NET_WIFI_PARAM_CHANGE_IND;
  EXPECT_EQ(seen, 1u);
  wifi_ResetLeaseBookkeeping();
}

TEST_F(WifiTest, LinkQualityHistory) {
  wifi_ResetLinkQuality(0);
  wlcd.state = WLCD_STATE_UP;
  plat::wlan::AddAccessPoint(Ap("Lab", 1, plat::wlan::Method::kOpen));
  // A zero sample clears the history; the next one becomes the average.
  gv_wifi_CQ = 0;
  EXPECT_EQ(wifi_AverageLinkQuality(), 0);
  gv_wifi_CQ = 40;
  EXPECT_EQ(wifi_AverageLinkQuality(), 40);
  gv_wifi_CQ = 20;
  EXPECT_EQ(wifi_AverageLinkQuality(), 36);
  wlcd.state = WLCD_STATE_DOWN;
  EXPECT_EQ(wifi_AverageLinkQuality(), 0);
}

}  // namespace
