// WIFI's start-up chain on a small kernel: task 15 hosts WIFI, task 1
// hosts recorders standing for the MMI, SPN, PROV and CYC.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "handset_app/MMI/modules/mmi_apps.h"
#include "handset_app/PROT/spv/wifi/wifi.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/prov/prov.h"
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

class WifiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::board::Clock::SetVirtual(true);
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_got.clear();
    }
    v_spn_CurrRegState = 0;
    for (auto* f : {&cancelassoc, &cancelip, &canceldhcp, &cancelrouter, &gv_wifi_EapAbort}) f->store(0);
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"WifiTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = {"WifiTstSide", 50, 65536, SideTask, 0xFF, 0xFF};
    tasks_[kWifiTask] = {"WifiTstWifi", 60, 65536, WifiTask, 0xFF, 0xFF};
    const uint8_t side[] = {PID_MMI, PID_SPN, PID_PROV, PID_CYC};
    for (uint8_t i = 0; i < 4; ++i) index_[side[i]] = {&kSideDesc, i};
    index_[PID_WIFI] = {&kWifiDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
  }
  void TearDown() override {
    RtkStop();
    plat::board::Clock::SetVirtual(false);
  }
  static void Send(RtkMessageId id, uint16_t size, uint8_t from = PID_SPN) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
    std::memset(RtkParams(m), 0, size - 8u);
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_WIFI), id, m);
  }
  static std::vector<Got> WaitFor(uint8_t pid, RtkMessageId op) {
    std::unique_lock<std::mutex> lock(g_mu);
    g_cv.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const Got& g : g_got)
        if (g.pid == pid && g.op == op) return true;
      return false;
    });
    return g_got;
  }

  RtkTaskDefinition tasks_[kWifiTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

std::vector<int> ProgressCodes(const std::vector<Got>& got) {
  std::vector<int> codes;
  for (const Got& g : got)
    if (g.pid == PID_MMI && g.op == APPI_NET_ORVEX_STARTUP_UPDATE_IND) codes.push_back(g.at(kNetStartupEventAt));
  return codes;
}

TEST_F(WifiTest, StartUpChainReportsItsStepsInOrderThenHandsOverToProvisioning) {
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  const auto got = WaitFor(PID_MMI, APPI_NET_WIFI_DHCP_COMPLETE_IND);
  EXPECT_EQ(ProgressCodes(got), (std::vector<int>{1, 6, 10, 12}));
  size_t prov = 0;
  for (const Got& g : got) prov += g.pid == PID_PROV && g.op == CAPI_PROV_DOWNLOAD_CONFIG_REQ;
  EXPECT_EQ(prov, 1u);
  EXPECT_EQ(v_spn_CurrRegState.load(), 1u);
  EXPECT_EQ(gv_wifi_CancelDone.load(), 1);
}

TEST_F(WifiTest, ACancelledAddressStepEndsTheChainWithoutProvisioning) {
  cancelip = 1;
  gv_wifi_CancelDone = 0;
  Send(APPI_NET_WIFI_PROFILE_SELECT_REQ, 52);
  for (int i = 0; i < 10000 && gv_wifi_CancelDone.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Send(CAPI_WIFI_SCAN_REQ, 8);  // served after the chain
  const auto got = WaitFor(PID_SPN, CAPI_WIFI_SCAN_CNF);
  EXPECT_EQ(ProgressCodes(got), (std::vector<int>{1, 6}));
  for (const Got& g : got) EXPECT_NE(g.pid, PID_PROV);
  EXPECT_EQ(cancelip.load(), 0);
  EXPECT_EQ(gv_wifi_CancelDone.load(), 1);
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
struct JoinSeen {
  std::mutex mu;
  std::vector<bool> watchdog_on;  // at each attempt
  int fail_first = 0;
};
JoinSeen g_join;
std::shared_ptr<plat::devices::WatchdogDevice> g_wd;

bool RecordingJoin(const uint8_t*) {
  std::lock_guard<std::mutex> lock(g_join.mu);
  g_join.watchdog_on.push_back(g_wd->GetStatus().enabled);
  return static_cast<int>(g_join.watchdog_on.size()) > g_join.fail_first;
}

TEST_F(WifiTest, WatchdogIsBracketedAroundASecuredJoin) {
  handset_testing::DefenceRecorder defences;
  g_wd = std::make_shared<plat::devices::WatchdogDevice>();
  ASSERT_TRUE(plat::board::RegisterDevice(g_wd));
  wdt_Open();
  wifi_SetJoinHook(RecordingJoin);
  struct Case {
    uint8_t privacy;
    int fail_first;
    std::vector<bool> seen;
    RtkMessageId answer;
  };
  const Case cases[] = {
      {0x10, 0, {false}, CAPI_WIFI_ASSOCIATE_CNF},
      {0x00, 0, {true}, CAPI_WIFI_ASSOCIATE_CNF},
      {0x10, 4, {false, false, false, false, false}, CAPI_WIFI_ASSOCIATE_CNF},
      {0x10, 5, {false, false, false, false, false}, CAPI_WIFI_ASSOCIATE_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.privacy) * 10 + c.fail_first);
    g_wd->Enable();
    {
      std::lock_guard<std::mutex> lock(g_join.mu);
      g_join.watchdog_on.clear();
      g_join.fail_first = c.fail_first;
    }
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_got.clear();
    }
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(136));
    std::memset(RtkParams(m), 0, 128);
    uint8_t* p = reinterpret_cast<uint8_t*>(m);
    p[kWifiEntryAt + kWifiEntryPrivacyAt] = c.privacy;
    std::memcpy(p + kWifiEntryAt + kWifiEntrySsidAt, "Lab", 4);
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPN), RtkAddress(0, PID_WIFI), CAPI_WIFI_ASSOCIATE_REQ, m);
    const auto got = WaitFor(PID_SPN, c.answer);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().op, c.answer);
    std::lock_guard<std::mutex> lock(g_join.mu);
    EXPECT_EQ(g_join.watchdog_on, c.seen);
    EXPECT_TRUE(g_wd->GetStatus().enabled);
  }
  EXPECT_TRUE(defences.Codes().empty());
  wifi_SetJoinHook(nullptr);
  wdt_Close();
  plat::board::UnregisterDevice(plat::devices::WatchdogDevice::kNode);
  g_wd.reset();
}

}  // namespace
