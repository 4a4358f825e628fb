// WIFI's start-up chain on a small kernel: task 15 hosts WIFI, task 1
// hosts recorders standing for the MMI, SPN, PROV and CYC.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <sys/stat.h>

#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/PROT/spv/wifi/wifi_link.h"
#include "handset_app/PROT/spv/wifi/wifi_profile.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "handset_app/wlconfigd/wldhcp.h"
#include "handset_app/wlconfigd/wlstate.h"
#include "handset_app/wlconfigd/wlxsup.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/wlan/wlan.h"
#include "tests/support/temp_root.h"
#include "handset_app/PROT/spv/wifi/wifi.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/PROT/spv/wifi/wifi_console.h"
#include "handset_app/PROT/spv/wifi/wifi_internal.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/PROT/spv/wifi/wifi_services.h"
#include "handset_app/settings/set0_wifi.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/PROT/prov/prov.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/din/watchdog.h"
#include "platform/board/clock.h"
#include "platform/board/device.h"
#include "platform/devices/watchdog_device.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

// The program's shell set-up, which the call-manager library binds to.
extern "C" int mCMD_PlatformInit(void) { return 0; }
extern "C" int mCMD_NetworkInit(void) { return 0; }

namespace {

using Got = handset_testing::RecordedMessage;
using Recorder = handset_testing::MessageRecorder;

constexpr uint8_t kSideTask = 1;
// Also the highest index used in the fixture's task table, which is sized kWifiTask + 1. A task
// with a higher number needs a larger table.
constexpr uint8_t kWifiTask = 15;

using Side = handset_testing::RecordingTask<kSideTask, PID_MMI, PID_SPN, PID_PROV, PID_CYC>;

// Static because kWifiRecord keeps its address, and the same record serves the kernel that each
// test starts.
RtkFsmControl g_wifi_fsm;
// Ties PID_WIFI to its state machine: messages for the process begin in s_wifi_Idle, with
// g_wifi_fsm holding the state between them.
const RtkProcessRecord kWifiRecord{&g_wifi_fsm, nullptr, s_wifi_Idle, kRtkStateMachine, PID_WIFI};
const RtkTaskDescriptor kWifiDesc{&kWifiRecord, kWifiTask, kWifiTask, 1};

// The process instance is created on the task's own thread before the loop begins to take
// messages, so the first request finds a process to receive it.
void* WifiTask(void*) {
  Rtk05_3CreateProcessInstance(PID_WIFI, nullptr);
  RtkTaskLoop(&kWifiDesc);
  return nullptr;
}

// A stored profile: name and SSID, security and encryption fields, key,
// EAP type; DHCP on.
struct StoredProfile {
  // The one field without a default: {"Open"} alone describes an open network with no key and no
  // login. The texts are borrowed pointers, used while StoreProfile runs.
  const char* ssid;
  unsigned security = 0, encryption = 0;
  const char* key = "";
  unsigned eap_type = 0;
  const char* user = "";
  const char* password = "";
};

// Stores the high byte first, as the settings blocks hold their numbers: 1 becomes 00 01. Bits
// above the low 16 are dropped.
void PutBe16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Writes two places that have to agree: the profile's own block, 0x2402 + n, and row n of the
// network record that all the profiles share. An ASSERT in here ends this helper but not the test
// that called it.
void StoreProfile(int n, const StoredProfile& sp) {
  // The zero fill also terminates the texts, since the copies below take strlen bytes without the
  // final zero. Each text therefore has to be shorter than its field.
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
  // The network record is saved as a whole, so it is read back first and one row is changed.
  // Building it from zeros would wipe the other profiles' rows and the stored lease.
  std::vector<uint8_t> net(kNetRecordSize * 9);
  std::memcpy(net.data(), hfd2_30ReadBlockNameInRamImage(kNetRecordBlock), net.size());
  // Row n starts at n times the row size, so storing profile 1 leaves the row of profile 0 as it
  // was.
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

// Gives each test a fresh air, blank profiles and a running kernel. A test adds access points,
// stores a profile, sends WIFI a message and then reads what the recorders on the side task
// received. Board time is virtual and moved by a thread of the fixture, so the waits of WIFI pass
// quickly, while the polling loops in the tests count real milliseconds.
class WifiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok()) << folder_.error();
    // Installed before the kernel starts, so defences raised during start-up are recorded too.
    // TearDown turns each recorded code into a test failure.
    defences_ = std::make_unique<handset_testing::DefenceRecorder>();
    // Settings saves stay in the RAM image.
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(folder_.path() + "/root", &err)) << err;
    ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
    // Board time is made virtual before the pump thread starts to advance it.
    plat::board::Clock::SetVirtual(true);
    // The thread uses the fixture's stop flag through this, so it has to be joined before the
    // fixture is destroyed. TearDown does that.
    pump_ = std::thread([this] {
      // Board time runs on, faster than real time.
      while (!stop_pump_.load()) {
        // Each turn adds 50 ms of board time for about 0.2 ms of real time. A seven second board
        // sleep takes 140 turns, or roughly 28 ms at best.
        plat::board::Clock::Advance(50 * plat::board::kMillis);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    // The emulated air, driver, supplicant and address belong to the process and not to the
    // fixture, so they are emptied here instead of being trusted to the previous test.
    plat::wlan::ClearAccessPoints();
    plat::wlan::UnloadDriver();
    plat::wlan::ResetSupplicant();
    plat::os::ClearWirelessIpAddress();
    // The lease every test is offered. Address checks in the tests compare with this same
    // 127.0.0.1.
    plat::wlan::SetEmulatedLease(inet_addr("127.0.0.1"), inet_addr("255.0.0.0"), inet_addr("127.0.0.1"), 86400);
    ASSERT_EQ(wlcd_find_interface(), 0);
    wifi_InstallLibraryHooks();
    // Makes the next lease count as the first one. A lease remembered from an earlier test could
    // otherwise look like a change of parameters and set the restart flag.
    wifi_ResetLeaseBookkeeping();
    wldhcp.state = WLDHCP_INIT;
    wlcd_current = nullptr;
    // No candidate network: the first check of the EAP-TLS query test depends on this null.
    wlcd_pending = nullptr;
    Recorder::Get().Clear();
    v_spn_CurrRegState = 0;
    // A cancel flag left set would end the next chain at its step, as the cancelled address test
    // shows with cancelip.
    for (auto* f : {&cancelassoc, &cancelip, &canceldhcp, &cancelrouter, &gv_wifi_EapAbort}) f->store(0);
    // Blank SSIDs in every slot leave only the profiles that a test stores itself as networks to
    // join.
    for (int n = 0; n < kWifiProfileCount; ++n) StoreProfile(n, {""});
    // Every slot gets a harmless entry without a function first, so the numbers between the three
    // real tasks are filled as well.
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"WifiTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("WifiTstSide");
    tasks_[kWifiTask] = {"WifiTstWifi", 60, 262144, WifiTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_WIFI] = {&kWifiDesc, 0};
    // The last step, once both tables are complete, because WIFI starts to run from here. The
    // tables are members of the fixture, so they are still there when TearDown stops the kernel.
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
  }
  // Stops things from the top down: the kernel first, so no task starts new work, then the link
  // threads and the supplicant. The pump runs until those calls have returned, so board time keeps
  // moving while they finish. Hooks and emulated devices are cleared once no thread of the fixture
  // is left.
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
    // Read after all the stopping above, so a defence raised during shutdown fails the test too.
    for (uint32_t c : handset_testing::DefenceRecorder::Codes()) ADD_FAILURE() << "defence " << std::hex << c;
    defences_.reset();
  }
  // size counts the whole message with its 8 byte header: 52 gives 44 zeroed parameter bytes and 8
  // gives none. It must not be below 8, because size - 8u is unsigned and would wrap to a huge
  // count. The memory is handed over with the message and is not released here.
  static void Send(RtkMessageId id, uint16_t size, uint8_t from = PID_SPN) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
    std::memset(RtkParams(m), 0, size - 8u);
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_WIFI), id, m);
  }
  // Looks through everything recorded since the last Clear, so a message that came before the call
  // also ends the wait. When the time runs out the list is returned as it stands, without an
  // error, so the caller has to check that the message is in it. Zero seconds takes what is there
  // now.
  static std::vector<Got> WaitFor(uint8_t pid, RtkMessageId op, int seconds = 60) {
    return Recorder::Get().WaitUntil(
        [&](const std::vector<Got>& got) {
          for (const Got& g : got)
            if (g.pid == pid && g.op == op) return true;
          return false;
        },
        std::chrono::seconds(seconds));
  }
  // Waits for the chain to end (the cancel-done flag set again).
  static void WaitDone() {
    // Gives up silently after 60000 polls of 1 ms, at least a minute. The caller has to set the
    // flag to 0 before it sends the request; with the flag still 1 from an earlier chain this
    // would return at once.
    for (int i = 0; i < 60000 && gv_wifi_CancelDone.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Declared first and so destroyed last, which keeps the folder in place while the other members
  // go.
  handset_testing::TempDir folder_{"test_wifi"};
  std::unique_ptr<handset_testing::DefenceRecorder> defences_;
  std::thread pump_;
  std::atomic<bool> stop_pump_{false};
  RtkTaskDefinition tasks_[kWifiTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

// Reduces the recorded messages to the start-up event codes sent to the MMI, in order of arrival.
// The result is empty when no report came, so callers check that before they use back().
std::vector<int> ProgressCodes(const std::vector<Got>& got) {
  std::vector<int> codes;
  for (const Got& g : got)
    if (g.pid == PID_MMI && g.op == APPI_NET_ORVEX_STARTUP_UPDATE_IND) codes.push_back(g.at(kNetStartupEventAt));
  return codes;
}

TEST_F(WifiTest, StartUpChainJoinsTheStoredNetworkGetsTheLeaseAndHandsOverToProvisioning) {
  plat::wlan::AddAccessPoint(Ap("Lab", 1, plat::wlan::Method::kOpen));
  StoreProfile(0, {"Lab"});
  // Cleared before the request, since the chain sets it to 1 at its end and the test checks for
  // that.
  gv_wifi_CancelDone = 0;
  testing::internal::CaptureStdout();
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  const auto got = WaitFor(PID_MMI, APPI_NET_WIFI_DHCP_COMPLETE_IND);
  const std::string out = testing::internal::GetCapturedStdout();
  // The whole list is compared, so a repeated, missing or misplaced report fails. A chain
  // cancelled at the address step stops after 1 and 6, so 10 and 12 belong to the steps from there
  // on.
  EXPECT_EQ(ProgressCodes(got), (std::vector<int>{1, 6, 10, 12}));
  size_t prov = 0;
  // Counts the requests instead of stopping at one, because a second download request would be as
  // wrong as none.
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
    // Each search starts where the last one matched, so the lines have to appear in the order
    // listed. The texts are matched to the space, including the uneven spacing round the colons.
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
  // The network reached the router: stored as the last profile, with its lease.
  EXPECT_EQ(wifi_TakeLastProfile(), 0);
  // The joined profile is number 0, so its row starts at the beginning of the record.
  const uint8_t* net = hfd2_30ReadBlockNameInRamImage(kNetRecordBlock);
  uint32_t leased;
  // Copied out byte by byte because the field may not be aligned for a 32 bit read. The bytes stay
  // in network order, the same form that inet_addr returns.
  std::memcpy(&leased, net + kNetAddressAt, 4);
  EXPECT_EQ(leased, inet_addr("127.0.0.1"));
  // And copied into the older layout: remembered slot 0, slot index 0.
  EXPECT_NE(out.find("Copy Orvex Profile to Old EEPROM for upgrade parameters"), std::string::npos);
  const uint8_t* slot = hfd2_30ReadBlockNameInRamImage(set0::kSsidSlotBlock);
  EXPECT_STREQ(reinterpret_cast<const char*>(slot + set0::kSlotSsid), "Lab");
  // The last BSSID byte is the 1 given to Ap above, so the slot holds this network and not just
  // its name.
  EXPECT_EQ(slot[kOldBssidAt + 5], 1);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(set0::kSsidIndexBlock)[3], 0);
}

TEST_F(WifiTest, StoredProfilesJoinOpenWepPskAnd8021xNetworks) {
  plat::wlan::AddAccessPoint(Ap("Open", 1, plat::wlan::Method::kOpen));
  // The secret is five raw bytes, while the profile stores the same key as ten hexadecimal digits.
  // The row with "123456789b" differs in the last digit alone and has to be refused.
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
    Recorder::Get().Clear();
    StoreProfile(0, c.profile);
    // Read after StoreProfile, which has just rewritten the record, so the change below goes on
    // top of the current contents.
    std::memcpy(net.data(), hfd2_30ReadBlockNameInRamImage(kNetRecordBlock), net.size());
    // 1 makes the ten WEP digits be read as five bytes; 0 takes the key as text. It is set in
    // every row because the record lasts from row to row: left at 1, "correct horse" would be
    // parsed as hexadecimal.
    net[kNetKeyFormatAt] = c.profile.security == 1 ? 1 : 0;
    ASSERT_NE(hfd2_31SaveBlockNameInRamImage(kNetRecordBlock, net.data()), nullptr);
    gv_wifi_CancelDone = 0;
    Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
    WaitDone();
    // A failing row never gets the completion message. The chain has already ended at this point,
    // so such a row takes the recorded list at once instead of waiting a minute.
    const auto got = WaitFor(PID_MMI, APPI_NET_WIFI_DHCP_COMPLETE_IND, c.joins ? 60 : 0);
    const std::vector<int> codes = ProgressCodes(got);
    if (c.joins) {
      EXPECT_EQ(codes.back(), 12);
      EXPECT_EQ(plat::wlan::Status().ssid, c.profile.ssid);
    } else {
      // Without a single report the last code could not be read, and a chain that never started
      // would look like a refused join.
      ASSERT_FALSE(codes.empty());
      EXPECT_NE(codes.back(), 12);
    }
  }
}

// A refused PEAP-GTC login fails at the supplicant's first failure status
// and holds the failure for the wait time; PEAP-MSCHAPV2 polls its two
// supplicant runs out and reports at once.
TEST_F(WifiTest, PeapGtcFailsAtTheFirstFailureStatusAndHoldsTheFailureScreen) {
  plat::wlan::AddAccessPoint(Ap("Dot1x", 4, plat::wlan::Method::k8021x, "s3cret"));
  ASSERT_TRUE(plat::fs::MakeFolders("/data/certs", 0755, nullptr));
  ASSERT_GE(plat::fs::ReplaceFile("/data/certs/cacert1.pem", "ca", 0600, false), 0);
  struct Case {
    unsigned eap_type;
    const char* name;
    size_t runs;       // supplicant runs that saw the failure status
    bool held;         // the failure held for the wait time
  } cases[] = {{3, "PEAP-GTC", 1, true}, {4, "PEAP-MSCHAPV2", 2, false}};
  // The wait time is a global that the console can also change. The old value is put back after
  // the rows so later tests do not run with 40.
  const int saved_wait = xsup_wait_time.load();
  xsup_wait_time = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder::Get().Clear();
    StoreProfile(0, {"Dot1x", 5, 4, "", c.eap_type, "alice", "guess"});
    gv_wifi_CancelDone = 0;
    testing::internal::CaptureStdout();
    // Taken before the request goes out, so the measured span covers the whole chain and the lower
    // bounds below cannot be missed by a late start. It is board time, not real time.
    const int64_t failed_at_most = plat::board::Clock::Now();
    Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
    WaitDone();
    const int64_t ended = plat::board::Clock::Now();
    const std::string out = testing::internal::GetCapturedStdout();
    size_t failures = 0;
    for (size_t at = out.find("Current Status Number = 21"); at != std::string::npos;
         at = out.find("Current Status Number = 21", at + 1))
      ++failures;
    // One status line is printed for each supplicant run that saw the failure, so the count tells
    // the two behaviours apart: 1 for PEAP-GTC and 2 for PEAP-MSCHAPV2.
    EXPECT_EQ(failures, c.runs) << out;
    EXPECT_NE(out.find("Profile 0 Failed 802.1x authentication"), std::string::npos) << out;
    // The failure report leaves just before the chain ends: wait for it.
    std::vector<int> codes;
    // The flag that WaitDone watches and the report reach the test by different ways, so the
    // report may still be on its way here. The codes are rebuilt at each look and kept for the
    // checks that follow.
    Recorder::Get().WaitUntil([&](const std::vector<Got>& got) {
      codes = ProgressCodes(got);
      return !codes.empty() && codes.back() == kWifiProgressEapInit;
    });
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), kWifiProgressEapInit);
    if (c.held) {
      // The early failure comes within a second of polling; the hold makes
      // up the rest of the wait.
      EXPECT_GE(ended - failed_at_most, 40 * plat::board::kSeconds);
      // Holds the early exit to account: polling both runs out, 2 x 18 s, and then waiting 40 s
      // more would take 76 s and fail here.
      EXPECT_LT(ended - failed_at_most, 60 * plat::board::kSeconds);
    } else {
      // Two runs of 90 polls of 200 ms.
      EXPECT_GE(ended - failed_at_most, 36 * plat::board::kSeconds);
    }
  }
  xsup_wait_time = saved_wait;
}

TEST_F(WifiTest, WithNoJoinableProfileTheMmiIsToldToOfferNearbyNetworks) {
  // No access point has been added, so the one stored name cannot be found.
  StoreProfile(0, {"Nowhere"});
  gv_wifi_CancelDone = 0;
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  WaitDone();
  Send(CAPI_WIFI_SCAN_REQ, 8);  // served after the chain: nothing in range
  const auto got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_ERR);
  EXPECT_EQ(ProgressCodes(got), (std::vector<int>{1, 2}));
  // A check for something that must not arrive means something only after a later answer has come.
  // The scan error received above is that answer: WIFI served the scan after it had finished the
  // chain.
  for (const Got& g : got) EXPECT_NE(g.pid, PID_PROV);
}

TEST_F(WifiTest, ACancelledAddressStepEndsTheChainWithoutProvisioning) {
  plat::wlan::AddAccessPoint(Ap("Lab", 1, plat::wlan::Method::kOpen));
  StoreProfile(0, {"Lab"});
  // Set before the chain starts, so it waits there until the address step looks at it. The join
  // before that step still succeeds, which is why the scan below answers with a list and not with
  // an error.
  cancelip = 1;
  gv_wifi_CancelDone = 0;
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  WaitDone();
  Send(CAPI_WIFI_SCAN_REQ, 8);  // served after the chain
  const auto got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_CNF);
  EXPECT_EQ(ProgressCodes(got), (std::vector<int>{1, 6}));
  for (const Got& g : got) EXPECT_NE(g.pid, PID_PROV);
  // The chain has used up the request and cleared the flag, so the next start-up is not cancelled
  // by it.
  EXPECT_EQ(cancelip.load(), 0);
  EXPECT_EQ(gv_wifi_CancelDone.load(), 1);
}

TEST_F(WifiTest, ScanListIsSortedByStrengthCappedAt32AndFiltered) {
  for (int i = 0; i < 40; ++i) {
    // Odd numbers are named Corp-A and even ones Guest, twenty of each. The number added to the
    // name keeps the forty SSIDs apart.
    auto ap = Ap(i % 2 ? "Corp-A" : "Guest", static_cast<uint8_t>(i), plat::wlan::Method::kOpen);
    ap.ssid += std::to_string(i);
    // Strengths run from -90 for network 0 to -51 for network 39. They are added weakest first, so
    // the list has to be sorted to pass.
    ap.rssi = -90 + i;
    plat::wlan::AddAccessPoint(ap);
  }
  Send(CAPI_WIFI_SCAN_REQ, 8);
  auto got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_CNF);
  ASSERT_EQ(got.back().op, CAPI_WIFI_SCAN_CNF);
  const Got list = got.back();
  // Byte 12 holds the number of entries. They start at byte 16 and take 124 bytes each, with the
  // strength at byte 2 and the SSID from byte 5.
  EXPECT_EQ(list.at(12), 32);
  for (int i = 0; i + 1 < 32; ++i)
    EXPECT_GE(static_cast<int8_t>(list.at(16 + 124 * i + 2)), static_cast<int8_t>(list.at(16 + 124 * (i + 1) + 2)));
  // The strongest network leads: -90 + 39 = -51. The cast is needed because the byte is read as
  // unsigned, where -51 is 205.
  EXPECT_EQ(static_cast<int8_t>(list.at(16 + 2)), -51);
  // The filter keeps the SSIDs that begin with its text.
  std::vector<uint8_t> extra(300);
  std::memcpy(extra.data(), hfd2_30ReadBlockNameInRamImage(0x0F56), extra.size());
  // Five bytes, so the terminator goes in with the four letters and nothing of an older, longer
  // filter remains behind it.
  std::memcpy(extra.data() + 42, "Corp", 5);
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(0x0F56, extra.data()), nullptr);
  // Without this the confirmation of the first scan, still recorded, would satisfy the next wait
  // at once.
  Recorder::Get().Clear();
  Send(CAPI_WIFI_SCAN_REQ, 8);
  got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_CNF);
  ASSERT_EQ(got.back().op, CAPI_WIFI_SCAN_CNF);
  // All twenty Corp networks are listed. The 32 strongest, numbers 8 to 39, hold only sixteen of
  // them, so the filter has to be applied before the list is cut to 32.
  EXPECT_EQ(got.back().at(12), 20);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(std::memcmp(got.back().bytes.data() + 16 + 124 * i + 5, "Corp", 4), 0) << i;
  // No network left after the filter: the error.
  std::memcpy(extra.data() + 42, "None", 5);
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(0x0F56, extra.data()), nullptr);
  Recorder::Get().Clear();
  Send(CAPI_WIFI_SCAN_REQ, 8);
  got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_ERR);
  EXPECT_EQ(got.back().op, CAPI_WIFI_SCAN_ERR);
  // SetUp does not rewrite this block, so the filter is emptied here to keep it from hiding
  // networks in later tests.
  std::memset(extra.data() + 42, 0, 5);
  hfd2_31SaveBlockNameInRamImage(0x0F56, extra.data());
}

TEST_F(WifiTest, ProvisioningRequestIsConfirmedProvisioned) {
  Send(CAPI_WIFI_PROV_REQ, 56);
  const auto got = WaitFor(PID_SPN, CAPI_WIFI_PROV_CNF);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().at(12), 0);
  // Starts at a value that is not expected, so the 2 below has to be written by the call.
  int code = 7;
  EXPECT_EQ(DownloadProvisionInfo("2001", &code), 0);
  EXPECT_EQ(code, 2);
  prov_DhcpServerAddress(0x0A000001);
  // A zero address is ignored: the getter still returns the one stored before it.
  prov_DhcpServerAddress(0);
  EXPECT_EQ(prov_ServerAddress(), 0x0A000001u);
}

// The watchdog around the joins of a listed network: off during them for a
// secured network, on again (and kicked) after; left alone for an open one.
std::shared_ptr<plat::devices::WatchdogDevice> g_wd;
// The hook appends from the thread that makes the join, while the test clears and reads the list
// on its own thread. Both sides take this lock.
std::mutex g_join_mu;
// One entry for each attach, true when the watchdog was enabled at that moment.
std::vector<bool> g_watchdog_at_join;

// Searches the five remembered slots, blocks 0x2202 to 0x2206, for an SSID stored from byte 4.
// Returns -1 when none holds it. An empty name would match a blank slot, so it has to be called
// with a real one.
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
  // Runs inside the join itself, the one moment at which the watchdog's state shows whether it was
  // turned off in time. A look before or after would see it enabled in either case.
  air.attach = [](const plat::wlan::AccessPoint&) {
    std::lock_guard<std::mutex> lock(g_join_mu);
    g_watchdog_at_join.push_back(g_wd->GetStatus().enabled);
  };
  plat::wlan::SetAirHooks(air);
  struct Case {
    const char* ssid;
    uint8_t privacy;
    const char* key;
    // The expected states, one for each attach, so the length checks the number of attempts as
    // well: the wrong key is tried five times, each time with the watchdog off.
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
    // Every row starts from an enabled watchdog, whatever the row before it left.
    g_wd->Enable();
    {
      // The lock is held for the clearing alone. The hook needs it during the join, so it has to
      // be free before the request is sent.
      std::lock_guard<std::mutex> lock(g_join_mu);
      g_watchdog_at_join.clear();
    }
    Recorder::Get().Clear();
    // 136 bytes are the 8 byte header and the 128 parameter bytes cleared on the next line.
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(136));
    std::memset(RtkParams(m), 0, 128);
    uint8_t* p = reinterpret_cast<uint8_t*>(m);
    // The entry has the layout of a scan result: mode first, then the channel, here the 6 that Ap
    // gives its networks.
    p[kWifiEntryAt] = 2;
    p[kWifiEntryAt + 1] = 6;
    p[kWifiEntryAt + kWifiEntryPrivacyAt] = c.privacy;
    std::memcpy(p + kWifiEntryAt + kWifiEntrySsidAt, c.ssid, std::strlen(c.ssid));
    std::memcpy(p + kWifiEntryAt + 52, c.key, std::strlen(c.key));
    // The key starts at byte 52 of the entry and its length is at 116, which leaves 64 bytes for
    // the key. "correct horse" gives 13.
    p[kWifiEntryAt + 116] = static_cast<uint8_t>(std::strlen(c.key));
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPN), RtkAddress(0, PID_WIFI), CAPI_WIFI_ASSOCIATE_REQ, m);
    const auto got = WaitFor(PID_SPN, c.answer);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().op, c.answer);
    {
      std::lock_guard<std::mutex> lock(g_join_mu);
      // Compared after the answer has come, when the attempts that belong to this request are
      // over.
      EXPECT_EQ(g_watchdog_at_join, c.seen);
    }
    EXPECT_TRUE(g_wd->GetStatus().enabled);
    // A joined network is remembered; one that failed is forgotten.
    EXPECT_EQ(RememberedSlot(c.ssid) >= 0, c.answer == CAPI_WIFI_ASSOCIATE_CNF);
  }
  // The hook uses g_wd, so it is removed before the pointer is reset at the end of the test.
  plat::wlan::SetAirHooks({});
  wdt_Close();
  plat::board::UnregisterDevice(plat::devices::WatchdogDevice::kNode);
  g_wd.reset();
}

// Pads a text with zeros to the full size of its field. The tests use it to fill a settings block
// and also to compare one, so leftover bytes after the text are noticed. The text must not be
// longer than size.
std::vector<uint8_t> SettingsText(const char* text, size_t size) {
  std::vector<uint8_t> v(size, 0);
  std::memcpy(v.data(), text, std::strlen(text));
  return v;
}

// The association request's 802.1X credentials: the configured defaults
// (the older layout's 802.1X name and password), or the test block's texts,
// an empty one of which receives the default and is saved.
TEST_F(WifiTest, AssociationRequestAuthenticatesWithThe8021xDefaultsOrTheTestBlock) {
  ASSERT_TRUE(plat::fs::MakeFolders("/home/certs", 0755, nullptr));
  // Only "k3y-pass" is expected as the private key password below, so reading has to stop at the
  // first blank and ignore the second line.
  ASSERT_GE(plat::fs::ReplaceFile("/home/certs/passwd.txt", "k3y-pass rest\nsecond\n", 0600, false), 0);
  // A block is saved as a whole, so the buffers for it are made with the size that the catalogue
  // gives.
  uint16_t test_at = 0, test_size = 0;
  ASSERT_TRUE(eep::LocateBlock(wifi_detail::kTestModeBlock, &test_at, &test_size));
  // A secured join turns the watchdog off and on.
  auto wd = std::make_shared<plat::devices::WatchdogDevice>();
  ASSERT_TRUE(plat::board::RegisterDevice(wd));
  wdt_Open();
  // Each row sets what the network accepts, what the defaults and the test block offer, and what
  // the block holds afterwards. In the third row the network accepts "bob" while the default is
  // "alice", so the join proves that the block's name was used.
  struct Case {
    const char* what;
    const char *ap_eap, *ap_user, *ap_secret;
    const char *default_user, *default_password;
    bool test_mode;
    const char *block_user, *block_password;
    RtkMessageId answer;
    const char *block_user_after, *block_password_after;
  };
  const Case cases[] = {
      {"TLS with the configured name", "tls", "alice", "", "alice", "s3cret", false, "", "", CAPI_WIFI_ASSOCIATE_CNF,
       "", ""},
      {"no defaults configured", "tls", "alice", "", "", "", false, "", "", CAPI_WIFI_ASSOCIATE_ERR, "", ""},
      {"PEAP, the block's name and the default password", "peap", "bob", "s3cret", "alice", "s3cret", true, "bob", "",
       CAPI_WIFI_ASSOCIATE_CNF, "bob", "s3cret"},
      {"PEAP, the block's password over the default", "peap", "alice", "s3cret", "alice", "s3cret", true, "", "wrong",
       CAPI_WIFI_ASSOCIATE_ERR, "alice", "wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::wlan::AccessPoint ap = Ap("Corp", 7, plat::wlan::Method::k8021x, c.ap_secret);
    ap.eap = c.ap_eap;
    ap.user = c.ap_user;
    plat::wlan::AddAccessPoint(ap);
    auto user = SettingsText(c.default_user, kOldEapTextSize);
    auto password = SettingsText(c.default_password, kOldEapTextSize);
    ASSERT_NE(hfd2_31SaveBlockNameInRamImage(kOldEapUserBlock, user.data()), nullptr);
    ASSERT_NE(hfd2_31SaveBlockNameInRamImage(kOldEapPasswordBlock, password.data()), nullptr);
    // All zeros when the row does not use the block, and byte 0 is its switch, so the configured
    // defaults apply.
    std::vector<uint8_t> test(test_size, 0);
    if (c.test_mode) {
      // 802.1X, WPA2, PEAP with MSCHAPV2, AES.
      const uint8_t head[] = {1, 2, 3, 3, 5, 3};
      std::memcpy(test.data(), head, sizeof head);
      // The name field takes bytes 40 to 71 and the password field 72 to 103, 32 bytes each, the
      // same ranges that are compared at the end of the row.
      std::memcpy(test.data() + 40, c.block_user, std::strlen(c.block_user));
      std::memcpy(test.data() + 72, c.block_password, std::strlen(c.block_password));
    }
    ASSERT_NE(hfd2_31SaveBlockNameInRamImage(wifi_detail::kTestModeBlock, test.data()), nullptr);
    Recorder::Get().Clear();
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(136));
    std::memset(RtkParams(m), 0, 128);
    uint8_t* p = reinterpret_cast<uint8_t*>(m);
    p[kWifiEntryAt] = 2;
    p[kWifiEntryAt + 1] = 6;
    p[kWifiEntryAt + kWifiEntryPrivacyAt] = 0x97;  // WPA2, AES, 802.1X
    std::memcpy(p + kWifiEntryAt + kWifiEntrySsidAt, "Corp", 4);
    testing::internal::CaptureStdout();
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPN), RtkAddress(0, PID_WIFI), CAPI_WIFI_ASSOCIATE_REQ, m);
    const auto got = WaitFor(PID_SPN, c.answer);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().op, c.answer);
    // The log of the whole join is searched for all three secrets, in the failing rows as well,
    // because an error path could print what the normal path does not.
    for (const char* secret : {"s3cret", "k3y-pass", "wrong"}) EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    // The profile that the request was built into. It is read after the answer, when the join has
    // finished with it.
    const WlcdProfile& candidate = wifi_detail::g_candidate;
    if (c.test_mode) {
      EXPECT_EQ(candidate.eap_method, WL_EAP_PEAP);
      EXPECT_STREQ(candidate.identity, candidate.user);
    } else {
      EXPECT_EQ(candidate.eap_method, WL_EAP_TLS);
      EXPECT_STREQ(candidate.private_key_password, "k3y-pass");
      EXPECT_STREQ(candidate.identity, c.default_user);
    }
    const uint8_t* saved = hfd2_30ReadBlockNameInRamImage(wifi_detail::kTestModeBlock);
    EXPECT_EQ(std::vector<uint8_t>(saved + 40, saved + 72), SettingsText(c.block_user_after, 32));
    // The empty field of the third row now holds the default "s3cret", while "wrong" in the last
    // row was not empty and so stays, even though the join failed with it.
    EXPECT_EQ(std::vector<uint8_t>(saved + 72, saved + 104), SettingsText(c.block_password_after, 32));
  }
  // The block lasts beyond this test, so its switch is turned off again for the tests that expect
  // ordinary joins.
  std::vector<uint8_t> off(test_size, 0);
  hfd2_31SaveBlockNameInRamImage(wifi_detail::kTestModeBlock, off.data());
  wdt_Close();
  plat::board::UnregisterDevice(plat::devices::WatchdogDevice::kNode);
}

TEST_F(WifiTest, LeavingRangeIsOutOfRangeAndComingBackIsLinkUpAgain) {
  plat::wlan::AddAccessPoint(Ap("Lab", 1, plat::wlan::Method::kOpen));
  StoreProfile(0, {"Lab"});
  gv_wifi_CancelDone = 0;
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  WaitFor(PID_MMI, APPI_NET_WIFI_DHCP_COMPLETE_IND);
  ASSERT_EQ(wlcd.state.load(), WLCD_STATE_UP);
  // The BSSID that Ap builds from the last byte 1; the access point is moved by this address and
  // not by its name.
  const plat::wlan::Bssid b = {0x02, 0x11, 0x22, 0x33, 0x44, 1};
  // Up for more than 6 s, then out of range.
  plat::board::Clock::SleepFor(7 * plat::board::kSeconds);
  ASSERT_TRUE(plat::wlan::MoveAccessPoint(b, -60, -92, false));
  // Polls in real time while the link monitor works in board time. The loop ends without a word
  // after its last turn, so the check after it is what reports a link loss that went unnoticed.
  for (int i = 0; i < 20000 && gv_wifi_OutOfRange.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gv_wifi_OutOfRange.load(), 1);
  EXPECT_EQ(wlcd.state.load(), WLCD_STATE_DOWN);
  // Back in range: the monitor's rescan joins again and the link is up.
  ASSERT_TRUE(plat::wlan::MoveAccessPoint(b, -60, -92, true));
  // The wait is for the flag to clear, which happens after the join, so the link state and the
  // association can be checked straight after it.
  for (int i = 0; i < 30000 && gv_wifi_OutOfRange.load() == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gv_wifi_OutOfRange.load(), 0);
  EXPECT_EQ(wlcd.state.load(), WLCD_STATE_UP);
  EXPECT_TRUE(plat::wlan::Status().associated);
}

// An 802.1X network left and found again: the session went with the link,
// so the link monitor starts the supplicant again and the link is up once
// it is keyed.
TEST_F(WifiTest, An8021xNetworkBackInRangeRestartsTheSupplicantBeforeTheLinkIsUp) {
  plat::wlan::AddAccessPoint(Ap("Dot1x", 4, plat::wlan::Method::k8021x, "s3cret"));
  ASSERT_TRUE(plat::fs::MakeFolders("/data/certs", 0755, nullptr));
  ASSERT_GE(plat::fs::ReplaceFile("/data/certs/cacert1.pem", "ca", 0600, false), 0);
  StoreProfile(0, {"Dot1x", 5, 4, "", 4, "alice", "s3cret"});
  gv_wifi_CancelDone = 0;
  testing::internal::CaptureStdout();
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  WaitFor(PID_MMI, APPI_NET_WIFI_DHCP_COMPLETE_IND);
  const plat::wlan::Bssid b = {0x02, 0x11, 0x22, 0x33, 0x44, 4};
  // The link stays up as long as in the open network test before the network is taken away, so the
  // loss is handled in the same way.
  plat::board::Clock::SleepFor(7 * plat::board::kSeconds);
  ASSERT_EQ(wlcd.state.load(), WLCD_STATE_UP);
  ASSERT_TRUE(plat::wlan::MoveAccessPoint(b, -60, -92, false));
  for (int i = 0; i < 20000 && gv_wifi_OutOfRange.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(gv_wifi_OutOfRange.load(), 1);
  ASSERT_TRUE(plat::wlan::MoveAccessPoint(b, -60, -92, true));
  for (int i = 0; i < 30000 && gv_wifi_OutOfRange.load() == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The capture began before the first join, so it covers the start, the loss and the return. It
  // ends before the checks, so a failed check can show the log.
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(gv_wifi_OutOfRange.load(), 0) << out;
  EXPECT_EQ(wlcd.state.load(), WLCD_STATE_UP);
  // The link state alone would not show that the session was made anew; this confirms that the
  // supplicant has keyed the link again.
  EXPECT_EQ(plat::wlan::Status().sup_auth_status, plat::wlan::kSupAuthKeyed);
  const size_t restart = out.find(" 1X status = 10 : Restart supplicant");
  const size_t up = out.find("LINK UP From OOR (EAP)");
  ASSERT_NE(restart, std::string::npos) << out;
  ASSERT_NE(up, std::string::npos) << out;
  // The order is the point of the test: a link reported up before the supplicant was restarted
  // would have no session behind it.
  EXPECT_LT(restart, up);
  EXPECT_EQ(out.find("s3cret"), std::string::npos) << "no secret shown";
}

TEST_F(WifiTest, ClearingRememberedNetworksEmptiesEverySlotAndTheIndex) {
  const uint8_t key[] = "correct horse";
  // The length is 13 without the terminator, one less than the size of the array. Two names are
  // stored so that more than one slot has to be cleared.
  memorize_ssid("First", 2, key, 13);
  memorize_ssid("Second", 2, key, 13);
  // Makes sure that something was stored, since the checks for empty slots below would also pass
  // if storing had failed.
  ASSERT_NE(hfd2_30ReadBlockNameInRamImage(set0::kSsidSlotBlock)[set0::kSlotSsid], 0);
  wifi_ClearRememberedNetworks();
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(set0::kSsidIndexBlock)[3], 0);
  for (int slot = 0; slot < set0::kSsidSlots; ++slot) {
    const uint8_t* s = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(set0::kSsidSlotBlock + slot));
    ASSERT_NE(s, nullptr);
    // The whole slot is compared with zeros, not just its name, so that no part of a key can
    // remain.
    EXPECT_EQ(std::vector<uint8_t>(s, s + set0::kSlotSize), std::vector<uint8_t>(set0::kSlotSize, 0)) << slot;
  }
  uint8_t out[set0::kKeySize + 1] = {};
  // The lookup by name agrees with the raw blocks: 0 means that no key was found.
  EXPECT_EQ(set0_FindSsidKey("First", out, 2), 0);
}

TEST_F(WifiTest, TheRatesOfAScannedNetworkAreListedByItsBssid) {
  char out[128] = {};
  const uint8_t lab[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 1};
  EXPECT_EQ(wifi_FindScanResultByBssid(lab, out, sizeof out), -1) << "no scan results";
  plat::wlan::AddAccessPoint(Ap("Other", 2, plat::wlan::Method::kOpen));
  plat::wlan::AddAccessPoint(Ap("Lab", 1, plat::wlan::Method::kOpen));
  // The test starts no scan between adding the networks and this call, so the lookup has to obtain
  // the results itself. "Other" comes first in the air, so the match has to be made by address.
  EXPECT_EQ(wifi_FindScanResultByBssid(lab, out, sizeof out), 0);
  EXPECT_STREQ(out, "1b,2b,5b,11b,6,9,12,18,24,36,48,54");
  const uint8_t none[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 9};
  // Eight bytes with two already in use, so there is room for five more characters and the
  // terminator.
  char small[8] = "x:";
  EXPECT_EQ(wifi_FindScanResultByBssid(none, small, sizeof small), -1);
  // Appended to the caller's text, never past its buffer.
  EXPECT_EQ(wifi_FindScanResultByBssid(lab, small, sizeof small), 0);
  // "x:" and "1b,2b" make seven characters and the terminator fills the eighth byte. The text also
  // shows that the failed lookup before it added nothing.
  EXPECT_STREQ(small, "x:1b,2b");
}

TEST_F(WifiTest, TheIpsecFileIsWrittenForTheHandsetAloneAndReadBackWithinTheBuffer) {
  EXPECT_EQ(wifi_WriteIpsecConf("spdflush;\n"), -1) << "no file to replace";
  // Created with mode 0644 on purpose, so the 0600 found below has to come from the write and
  // cannot be left over from the old file.
  ASSERT_GE(plat::fs::ReplaceFile(kIpsecConf, "old", 0644, false), 0);
  EXPECT_EQ(wifi_WriteIpsecConf("spdadd 10.0.0.1 10.0.0.2 any -P out ipsec esp/transport//require;\n"), 0);
  struct stat st {};
  ASSERT_EQ(stat(plat::fs::Map(kIpsecConf).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::vector<std::string> history = plat::os::CommandHistory();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back(), "/home/setkey -f /data/ipsec.conf");
  char all[512] = {};
  EXPECT_EQ(wifi_ReadIpsecConf(all, sizeof all), 0);
  EXPECT_STREQ(all, "spdadd 10.0.0.1 10.0.0.2 any -P out ipsec esp/transport//require;\n");
  // Two bytes are in use, so seven characters of the file fit before the terminator: "spdadd "
  // with its blank.
  char small[10] = "> ";
  EXPECT_EQ(wifi_ReadIpsecConf(small, sizeof small), 0);
  EXPECT_STREQ(small, "> spdadd ");
  EXPECT_EQ(wifi_FlushIpsecPolicies(), 0);
  EXPECT_EQ(plat::os::CommandHistory().back(), "/home/setkey -FP");
}

TEST_F(WifiTest, TheTransmitRateGoesToTheDriverInMbps) {
  // The setting counts in steps of half a megabit: 11 becomes 5.5 and 108 becomes 54. The value -1
  // is passed on unchanged and is not halved.
  const struct {
    int rate;
    const char* command;
  } cases[] = {{-1, "wl rate -1"}, {11, "wl rate 5.5"}, {108, "wl rate 54"}, {2, "wl rate 1"}};
  for (const auto& c : cases) {
    wifi_SetTxRate(c.rate);
    ASSERT_FALSE(plat::os::CommandHistory().empty());
    EXPECT_EQ(plat::os::CommandHistory().back(), c.command) << c.rate;
    // The emulated driver reports the setting's own units, so the number compared is the one given
    // and not the one in the command.
    EXPECT_EQ(plat::wlan::Status().tx_rate, c.rate) << "the emulated driver's rate";
  }
}

TEST_F(WifiTest, ADuplicateAddressIsReportedToTheNetworkSupervisor) {
  // Set before the frame is seen, because a duplicate is judged against the handset's own address.
  plat::os::SetWirelessIpConfig({inet_addr("127.0.0.1"), inet_addr("255.0.0.0"), 0});
  // Another host's probe for our address.
  uint8_t arp[28] = {0, 1, 8, 0, 6, 4, 0, 1, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  const uint32_t own = inet_addr("127.0.0.1");
  // In an ARP frame for Ethernet and IPv4 the target address is at byte 24. The sender's address
  // at byte 14 stays zero, which makes this a probe, and the sender's hardware address is a
  // foreign one.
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
  // Points into the RAM image and is used again after the later calls, to see whether they changed
  // what is stored.
  const uint8_t* section = hfd2_30ReadBlockNameInRamImage(0x2100);
  ASSERT_NE(section, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(section + 28), "10.0.0.5");
  EXPECT_STREQ(reinterpret_cast<const char*>(section + 220), "10.0.0.53");
  wifi_StoreDhcpLease(inet_addr("10.0.0.5"), inet_addr("255.255.255.0"), inet_addr("10.0.0.1"), inet_addr("10.0.0.2"), dns, 1);
  EXPECT_EQ(gv_wifi_RebootPending.load(), 0) << "the same lease again";
  // Only the address differs, .6 instead of .5, and that is enough to count as another lease.
  wifi_StoreDhcpLease(inet_addr("10.0.0.6"), inet_addr("255.255.255.0"), inet_addr("10.0.0.1"), inet_addr("10.0.0.2"), dns, 1);
  EXPECT_EQ(gv_wifi_RebootPending.load(), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(section + 28), "10.0.0.5") << "not saved";
  EXPECT_EQ(NetParamChangeReset(), 0);
  // The first call takes the pending restart and reports it; the second finds nothing pending and
  // returns 16.
  EXPECT_EQ(NetParamChangeReset(), 16) << "once";
  const auto got = WaitFor(PID_MMI, APPI_NET_WIFI_PARAM_CHANGE_IND);
  size_t seen = 0;
  for (const Got& g : got) seen += g.pid == PID_MMI && g.op == APPI_NET_WIFI_PARAM_CHANGE_IND;
  // A count, so that a second indication recorded by then is noticed too.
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
  // The first sample after a clear fills all five places, so the history is now four times 40 and
  // once 20: 180 / 5 = 36.
  EXPECT_EQ(wifi_AverageLinkQuality(), 36);
  wlcd.state = WLCD_STATE_DOWN;
  // The sample is still 20 here. With the link down the result is 0 whatever the history holds.
  EXPECT_EQ(wifi_AverageLinkQuality(), 0);
}

TEST_F(WifiTest, TheLinkQualityTraceFollowsTheConsoleVariable) {
  wifi_ResetLinkQuality(0);
  wlcd.state = WLCD_STATE_UP;
  gv_wifi_CQ = 40;
  gTraceCQ = 0;
  testing::internal::CaptureStdout();
  // Nothing is printed, but the sample still enters the history. The 40s in the trace line below
  // come from this call.
  wifi_AverageLinkQuality();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  gTraceCQ = 1;
  gv_wifi_CQ = 20;
  testing::internal::CaptureStdout();
  wifi_AverageLinkQuality();
  // The newest sample is last and the average follows. Each number is padded to three places, so
  // the text has to match to the blank.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CQB0[ 40] CQB1[ 40] CQB2[ 40] CQB3[ 40] CQB4[ 20] CQadj=[ 36]\n");
  gTraceCQ = 0;
  wlcd.state = WLCD_STATE_DOWN;
}

}  // namespace

namespace {

// Sizes of the blocks written here.
constexpr size_t kTestModeBlockSize = 140, kAdvBlockSize = 680, kPowerBlockSize = 4;
// Knows the three blocks used below. Any other name falls through to the 4 bytes of the power
// block, so a helper called for a new block would copy four bytes and save zeros after them; add
// its size here first.
size_t SizeOf(BlockName name) {
  return name == set0::kAdvSettingsBlock ? kAdvBlockSize : name == 0x0F1D ? kTestModeBlockSize : kPowerBlockSize;
}

// The test-mode block's switch (block 0x0F1D byte 0).
void SetTestMode(uint8_t on) {
  std::vector<uint8_t> block(4096);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(0x0F1D);
  ASSERT_NE(b, nullptr);
  // The current contents are copied first because the save writes the whole block; only the switch
  // byte is to change.
  std::memcpy(block.data(), b, SizeOf(0x0F1D));
  block[kWifiTestModeAt] = on;
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(0x0F1D, block.data()), nullptr);
}

// Changes four bytes of a block and keeps the rest, high byte first: 17 is stored as 00 00 00 11
// and -1 as FF FF FF FF. The block has to be one that SizeOf knows.
void PutBe32(BlockName name, size_t at, int32_t value) {
  std::vector<uint8_t> block(4096);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(name);
  ASSERT_NE(b, nullptr);
  std::memcpy(block.data(), b, SizeOf(name));
  // Shifting is done on the unsigned value, so -1 gives four FF bytes without relying on how a
  // negative number is shifted.
  const auto v = static_cast<uint32_t>(value);
  block[at] = static_cast<uint8_t>(v >> 24);
  block[at + 1] = static_cast<uint8_t>(v >> 16);
  block[at + 2] = static_cast<uint8_t>(v >> 8);
  block[at + 3] = static_cast<uint8_t>(v);
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(name, block.data()), nullptr);
}

void SetConfiguredCountry(const char* code) {
  std::vector<uint8_t> block(4096);
  std::memcpy(block.data(), hfd2_30ReadBlockNameInRamImage(set0::kAdvSettingsBlock),
              kAdvBlockSize);
  // Takes three bytes, two letters and the terminator, so code has to provide three. The literal
  // "\0\0" does, with its own terminator, and empties the setting.
  std::memcpy(block.data() + set0::kWifiCountryAt, code, 3);
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(set0::kAdvSettingsBlock, block.data()), nullptr);
}

// An association request for `ssid` in ad hoc (mode 1) or managed mode.
void SendAssociate(const char* ssid, uint8_t mode, uint8_t channel, const plat::wlan::Bssid& bssid) {
  // The same 136 byte message as in the watchdog test. The privacy byte and the key stay zero, so
  // this asks for an open network.
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(136));
  std::memset(RtkParams(m), 0, 128);
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[kWifiEntryAt] = mode;
  p[kWifiEntryAt + 1] = channel;
  std::memcpy(p + kWifiEntryAt + kWifiEntrySsidAt, ssid, std::strlen(ssid));
  std::memcpy(p + kWifiEntryAt + 40, bssid.data(), 6);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPN), RtkAddress(0, PID_WIFI), CAPI_WIFI_ASSOCIATE_REQ, m);
}

// Waits for either answer, so a wrong one fails at once instead of after a minute. Returns 0 if
// neither came in time. The recorder has to be cleared before the request, or an older answer
// would be taken for this one; if several are recorded, the last one counts.
RtkMessageId LastAnswer(RtkMessageId cnf, RtkMessageId err) {
  RtkMessageId seen = 0;
  Recorder::Get().WaitUntil(
      [&](const std::vector<Got>& got) {
        for (const Got& g : got)
          if (g.pid == PID_SPN && (g.op == cnf || g.op == err)) seen = g.op;
        return seen != 0;
      },
      std::chrono::seconds(60));
  return seen;
}

void ClearGot() { Recorder::Get().Clear(); }

}  // namespace

TEST_F(WifiTest, TheAdhocNameStartsTheFixedNetworkOnlyInTestModeAndAFailedJoinIsAnError) {
  plat::wlan::AccessPoint cell = Ap(kWifiAdhocName, 7, plat::wlan::Method::kOpen);
  cell.ibss = true;
  cell.channel = 11;
  const auto& mac = plat::wlan::InterfaceMac();
  // The address expected from the interface's MAC: one ending in 12:34 would give 10.0.18.52. It
  // is turned into network order because the configured address is kept that way.
  const uint32_t adhoc_address = htonl(0x0A000000u | mac[4] << 8 | mac[5]);
  struct Case {
    uint8_t test_mode;
    bool cell_in_range;
    RtkMessageId answer;
    int adhoc;
  } cases[] = {
      {0, true, CAPI_WIFI_ASSOCIATE_CNF, 0},   // an ordinary network of that name
      {1, false, CAPI_WIFI_ASSOCIATE_ERR, 0},  // the ad hoc join failed, and says so
      {1, true, CAPI_WIFI_ASSOCIATE_CNF, 1},
  };
  // The order of the rows matters: the checks after the loop need the ad hoc network of the last
  // row still joined.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.test_mode) << c.cell_in_range);
    SetTestMode(c.test_mode);
    plat::wlan::ClearAccessPoints();
    if (c.cell_in_range) plat::wlan::AddAccessPoint(cell);
    // The address, the flag and the recorded messages are reset for each row, so a success in one
    // row cannot pass for a success in the next.
    plat::os::ClearWirelessIpAddress();
    gv_adhoc = 0;
    ClearGot();
    SendAssociate(kWifiAdhocName, 1, 11, cell.bssid);
    EXPECT_EQ(LastAnswer(CAPI_WIFI_ASSOCIATE_CNF, CAPI_WIFI_ASSOCIATE_ERR), c.answer);
    EXPECT_EQ(gv_adhoc.load(), c.adhoc);
    // The fixed address may be set in the joined ad hoc row alone; an ordinary join or a failed
    // one must not leave it on the interface.
    EXPECT_EQ(plat::os::WirelessIpConfig().address == adhoc_address, c.adhoc == 1 && c.cell_in_range);
  }
  // Joined: 10.0.x.y from the MAC's last two bytes, the fixed mask and gateway.
  const plat::os::IpConfig ip = plat::os::WirelessIpConfig();
  EXPECT_EQ(ip.netmask, inet_addr("255.255.0.0"));
  EXPECT_EQ(ip.gateway, inet_addr("10.0.0.1"));
  EXPECT_TRUE(plat::wlan::Status().associated);
  EXPECT_EQ(plat::wlan::Status().ssid, kWifiAdhocName);
  EXPECT_EQ(wlcd.state.load(), WLCD_STATE_UP);
  // Ad hoc mode takes no lease: the DHCP request is confirmed at once.
  ClearGot();
  Send(CAPI_WIFI_DHCP_REQ, 8);
  EXPECT_EQ(LastAnswer(CAPI_WIFI_DHCP_CNF, CAPI_WIFI_DHCP_ERR), CAPI_WIFI_DHCP_CNF);
  // Confirmed without a lease: the DHCP client has not reached its bound state.
  EXPECT_NE(wldhcp.state, WLDHCP_BOUND);
  // An ordinary network afterwards leaves ad hoc mode.
  plat::wlan::AddAccessPoint(Ap("Lab", 1, plat::wlan::Method::kOpen));
  ClearGot();
  // Asks for managed mode on another network, which has to clear the flag that the last row left
  // set.
  SendAssociate("Lab", 2, 6, {0x02, 0x11, 0x22, 0x33, 0x44, 1});
  EXPECT_EQ(LastAnswer(CAPI_WIFI_ASSOCIATE_CNF, CAPI_WIFI_ASSOCIATE_ERR), CAPI_WIFI_ASSOCIATE_CNF);
  EXPECT_EQ(gv_adhoc.load(), 0);
  // Turned off again because the block is stored outside the fixture.
  SetTestMode(0);
}

TEST_F(WifiTest, TheCountryComesFromTheAccessPointElseFromTheSettings) {
  SetConfiguredCountry("DE");
  wifi_ApplyCountryCode();
  EXPECT_EQ(plat::wlan::Status().country, "DE");
  // The interface is expected to be up again after the change of country.
  EXPECT_TRUE(plat::wlan::Status().up);
  // The join: the access point's country from its scan record, else the setting.
  plat::wlan::AccessPoint ap = Ap("Lab", 1, plat::wlan::Method::kOpen);
  ap.country = "FR";
  plat::wlan::AddAccessPoint(ap);
  plat::wlan::AddAccessPoint(Ap("Plain", 2, plat::wlan::Method::kOpen));
  // "Plain" comes after "Lab", so the driver stands at FR and has to be set back to DE; a call
  // that did nothing for it would fail.
  for (const auto& [ssid, country] : {std::pair{"Lab", "FR"}, std::pair{"Plain", "DE"}}) {
    WlcdProfile p;
    wlcd_profile_reset(&p, 0);
    std::snprintf(p.ssid, sizeof p.ssid, "%s", ssid);
    std::snprintf(p.name, sizeof p.name, "%s", ssid);
    // The country is taken from the scan record, so the order has to be scan, fetch the results,
    // match them to the profile and then apply.
    ASSERT_EQ(wlcd_start_scan(p.ssid, WL_WMODE_AUTO), 0);
    std::vector<uint8_t> buf(kWlScanBufferSize);
    ASSERT_GE(wlcd_get_scan_results(buf.data(), buf.size()), 0);
    ASSERT_TRUE(wlcd_check_scan_results(buf.data(), &p));
    testing::internal::CaptureStdout();
    wifi_ApplyJoinCountry(&p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(plat::wlan::Status().country, country) << ssid;
    EXPECT_TRUE(plat::wlan::Status().up);
    // Checks both directions: the line has to be printed for "Lab" and has to be missing for
    // "Plain", whose country comes from the settings.
    EXPECT_EQ(out.find("SSID = Lab, Country = FR, Channel : 1 ~ 13") != std::string::npos,
              std::string(ssid) == "Lab")
        << out;
  }
  // Empties the country setting so that later tests do not inherit DE.
  SetConfiguredCountry("\0\0");
}

TEST_F(WifiTest, AJoinAppliesTheConfiguredRateAndTheLinkMonitorThePower) {
  PutBe32(set0::kAdvSettingsBlock, kWifiTxRateAt, 11);
  PutBe32(kWifiTxPowerBlock, 0, 17);
  plat::wlan::AddAccessPoint(Ap("Lab", 1, plat::wlan::Method::kOpen));
  SendAssociate("Lab", 2, 6, {0x02, 0x11, 0x22, 0x33, 0x44, 1});
  ASSERT_EQ(LastAnswer(CAPI_WIFI_ASSOCIATE_CNF, CAPI_WIFI_ASSOCIATE_ERR), CAPI_WIFI_ASSOCIATE_CNF);
  // The link monitor starts just after the answer.
  for (int i = 0; i < 5000 && plat::wlan::Status().tx_power != 17; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The whole history is searched because the rate is set by the join and the power later by the
  // link monitor, so neither has to be the last command.
  const std::vector<std::string> history = plat::os::CommandHistory();
  EXPECT_NE(std::find(history.begin(), history.end(), "wl rate 5.5"), history.end());
  EXPECT_NE(std::find(history.begin(), history.end(), "wl txpwr1 -d -o 17"), history.end());
  EXPECT_EQ(plat::wlan::Status().tx_rate, 11);
  EXPECT_EQ(plat::wlan::Status().tx_power, 17);
  PutBe32(set0::kAdvSettingsBlock, kWifiTxRateAt, -1);
  // Here nothing else is sent after the call, so the last command in the history can be checked.
  // It also leaves the stored rate at -1 for later tests.
  wifi_ApplyTxRateSetting();
  EXPECT_EQ(plat::os::CommandHistory().back(), "wl rate -1");
  PutBe32(kWifiTxPowerBlock, 0, 0);
}

TEST_F(WifiTest, TheEapTlsQueryReloadsTheCandidatesProfile) {
  EXPECT_EQ(wifi_IsEapProfile(), 0) << "no candidate";
  ASSERT_TRUE(plat::fs::MakeFolders("/data/certs", 0755, nullptr));
  for (const char* f : {"/data/certs/cacert2.pem", "/data/certs/user_cert.pem", "/data/certs/private_key.pem",
                        "/data/certs/private_key_passwd.txt"})
    ASSERT_GE(plat::fs::ReplaceFile(f, "x", 0600, false), 0);
  // The candidate and the index below have to name the same profile, number 1, which is also the
  // one that the loop stores.
  wlcd_pending = &wlcd_profiles[1];
  gv_wifi_ProfileIndex = 1;
  const struct {
    unsigned eap_type;
    int expected;
  } cases[] = {{1, 1}, {3, 0}, {0, 0}};
  for (const auto& c : cases) {
    // Changes the stored profile behind the candidate's back. The answers can follow the rows only
    // if the query reads the profile again each time.
    StoreProfile(1, {"Dot1x", 5, 4, "", c.eap_type, "alice", "s3cret"});
    EXPECT_EQ(wifi_IsEapProfile(), c.expected) << c.eap_type;
  }
  wlcd_pending = nullptr;
}

namespace {

// Returns what run prints to standard output. The test library allows one capture at a time, so
// run must not start another, directly or through this helper.
std::string Captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

std::string HandsetFile(const std::string& path) {
  std::FILE* f = std::fopen(plat::fs::Map(path).c_str(), "rb");
  if (f == nullptr) return "<none>";
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

// A host command's standard output (the test's own tools).
std::string HostCommand(const std::string& command) {
  // The command's exit status is dropped, so a caller that has to know about success makes the
  // command print something. A command that cannot be started gives an empty text.
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// Finds a console row by its exact name, or returns null, which callers have to check before they
// use the row.
const WifiConsoleRow* Row(const char* name) {
  for (const WifiConsoleRow& r : wifi_ConsoleRows())
    if (std::strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

// Runs a console command with its arguments, without the command's own name in front. A missing
// row, or one that has a variable and no function, is recorded as a failure and gives -99, so the
// test goes on instead of calling through null.
long Call(const char* name, std::vector<const char*> args) {
  const WifiConsoleRow* r = Row(name);
  if (r == nullptr || r->function == nullptr) {
    ADD_FAILURE() << name;
    return -99;
  }
  return r->function(static_cast<int>(args.size()), args.data());
}

}  // namespace

TEST_F(WifiTest, AnEchoRequestIsAnsweredByTheLoopbackHostWithItsSequence) {
  std::string out = Captured([] { EXPECT_EQ(wifi_PingTo("127.0.0.1"), 0); });
  EXPECT_NE(out.find("ICMP ECHO REPLY"), std::string::npos) << out;
  const size_t at = out.find(" bytes received from 127.0.0.1 : seq = ");
  ASSERT_NE(at, std::string::npos) << out;
  // 39 is the length of the text searched for above, so the digits of the sequence number start
  // there.
  const unsigned first = static_cast<unsigned>(std::stoul(out.substr(at + 39)));
  // Takes what stands between the start of the line and the match. On the very first line rfind
  // returns npos, and npos + 1 wraps to 0, so the same expression still works.
  EXPECT_EQ(out.substr(out.rfind('\n', at) + 1, at - out.rfind('\n', at) - 1), "24") << "8 header and 16 data bytes";
  out = Captured([] { EXPECT_EQ(Call("pingto", {"127.0.0.1"}), 0); });
  // The command and the direct call share one counter, so the second request carries the next
  // number.
  EXPECT_NE(out.find(" bytes received from 127.0.0.1 : seq = " + std::to_string(first + 1) + "\n"), std::string::npos)
      << out;
  // A name the handset cannot resolve is printed and ends the command.
  out = Captured([] { EXPECT_EQ(wifi_PingTo("no-such-host"), -1); });
  EXPECT_EQ(out, "no-such-host\n");
}

TEST_F(WifiTest, AnArpRequestWaitsForTheTargetsReplyButAProbeNever) {
  const char* router = "127.0.0.254";
  // Guards the literal above: if the emulator's router address changes, the test stops here
  // instead of failing on replies that do not come.
  ASSERT_EQ(inet_addr(router), htonl(plat::wlan::kEmulatedRouter));
  EXPECT_EQ(wifi_ArpRequest(router, "127.0.0.1"), 1);
  // A probe (no source) returns at once, even for a host that answers.
  EXPECT_EQ(wifi_ArpRequest(router, nullptr), -1);
  const std::string out = Captured([] { EXPECT_EQ(wifi_ArpRequest(nullptr, "127.0.0.1"), -1); });
  EXPECT_EQ(out, "ERROR : Destination IP is not specified\n");
  // The command is given a target and no source. The handset's own address is set first so that
  // the request is not sent as a probe, which would return -1.
  plat::os::SetWirelessIpConfig({inet_addr("127.0.0.1"), inet_addr("255.0.0.0"), 0});
  EXPECT_EQ(Captured([&] { EXPECT_EQ(Call("sendarp", {router}), 1); }), "ARP replied from [127.0.0.254]\n");
}

TEST_F(WifiTest, TheCertificateViewerWritesOpensslsTextAndNeverAPathOrAKey) {
  const std::string dir = folder_.path();
  // Makes a real certificate and key in the test's folder with the host's openssl. The word "made"
  // is printed only if the command succeeded, which is how the next check learns of it.
  const std::string made = HostCommand("cd '" + dir + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem "
                               "-subj /CN=handset-test/O=Lab -days 2 >/dev/null 2>&1 && echo made");
  if (made != "made\n") GTEST_SKIP() << "missing capability: command openssl";
  // Moves a file from the host folder to the handset's certificate folder. An ASSERT in it leaves
  // the lambda but not the test, so a failed copy shows up again in the checks below.
  const auto copy = [&](const char* from, const char* to) {
    std::FILE* f = std::fopen((dir + "/" + from).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    ASSERT_TRUE(plat::fs::MakeFolders("/data/certs", 0755, nullptr));
    ASSERT_GE(plat::fs::ReplaceFile(std::string("/data/certs/") + to, text, 0600, false), 0);
  };
  copy("cert.pem", "ca.pem");
  copy("key.pem", "private_key.pem");
  wifi_ViewCertificate("ca.pem");
  const std::string view = HandsetFile("/data/certs/viewcert.txt");
  // The oracle: openssl's own text of the certificate, in the viewer's spacing.
  std::string oracle = HostCommand("openssl x509 -in '" + dir + "/cert.pem' -noout -text -nameopt compat -certopt compatible");
  // Every four blanks become one, and the search goes on behind the blank just written: an indent
  // of 12 becomes 3, and the new blanks are not joined again.
  for (size_t at = 0; (at = oracle.find("    ", at)) != std::string::npos; ++at) oracle.replace(at, 4, " ");
  EXPECT_EQ(view, oracle);
  // Two empty texts would also be equal, so a known line is looked for as well.
  EXPECT_NE(view.find("Subject: CN=handset-test, O=Lab"), std::string::npos) << view;
  struct stat st {};
  ASSERT_EQ(stat(plat::fs::Map("/data/certs/viewcert.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A missing file still leaves its line.
  Call("cert", {"nope.pem"});
  EXPECT_EQ(HandsetFile("/data/certs/viewcert.txt"), "Certificate [nope.pem] does not exist");
  // A key is no certificate; a path is no name: nothing is written.
  for (const char* name : {"private_key.pem", "../eep/00.eep", ""}) {
    wifi_ViewCertificate(name);
    EXPECT_EQ(HandsetFile("/data/certs/viewcert.txt"), "<none>") << name;
    EXPECT_EQ(HandsetFile("/data/certs/temp"), "<none>") << name;
  }
}

TEST_F(WifiTest, TheNetworkCommandsReachTheirVariablesAndTheDriver) {
  for (const char* name : {"gv_Wifi_Status", "gv_adhoc", "gTraceCQ", "dhcpprint", "xsuplog", "cancelassoc", "cancelip",
                           "canceldhcp", "cancelrouter", "setbcntimeoutval", "wifilog", "xsup_wait_time", "xsup_ica"}) {
    const WifiConsoleRow* r = Row(name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_NE(r->variable, nullptr) << name;
    // Marks the one variable of the list that is a single byte. For the others the flag has to be
    // false, since it tells the two widths apart.
    EXPECT_EQ(r->byte, std::string(name) == "gv_Wifi_Status") << name;
  }
  // Compares addresses, so a row that points at a copy or at another flag with the same value
  // fails.
  EXPECT_EQ(Row("cancelassoc")->variable, &cancelassoc);
  EXPECT_EQ(Row("xsup_wait_time")->variable, &xsup_wait_time);
  for (const char* name : {"NetParamChangeReset", "sendprof", "dhcplog", "pingto", "wifih", "changebcntimeout",
                           "changecountry", "wlcdlog", "sendarp", "checkdupip", "cert", "tab2sp", "getwmm", "setrate"})
    ASSERT_NE(Row(name) != nullptr ? Row(name)->function : nullptr, nullptr) << name;
  EXPECT_EQ(Captured([] { Call("changecountry", {"KR"}); }), "Country = KR\n");
  EXPECT_EQ(plat::wlan::Status().country, "KR");
  EXPECT_TRUE(plat::wlan::Status().up);
  Call("setrate", {"108"});
  // The argument arrives as text in half megabit steps, so "108" has to reach the driver as 54.
  EXPECT_EQ(plat::os::CommandHistory().back(), "wl rate 54");
  Call("changebcntimeout", {"5"});
  EXPECT_EQ(plat::wlan::Variable("bcn_timeout"), 5u);
  const std::string help = Captured([] { Call("wifih", {}); });
  // rfind with position 0 can match only at the start, so this checks that the help begins with
  // its title.
  EXPECT_EQ(help.rfind("   [[ WiFi help ]] \n", 0), 0u) << help;
  EXPECT_NE(help.find("\nchangecountry \"KR\"       : Change Country This Command could reset wifi driver \n"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("\nxsup_ica 0|1             : enable xsup intermediate CA\n"), std::string::npos) << help;
}
