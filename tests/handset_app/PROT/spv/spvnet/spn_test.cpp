// SPN on a small kernel: task 9 hosts it, task 1 hosts recorders standing
// for the MMI, ACC, WIFI, SPP, SIPRX, PROV and the sound recorder, which
// also send the test's messages. The board clock is virtual and the kernel has no timer
// driver, so the tests deliver timer expiries as messages themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/PROT/spv/spvnet/spn.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_internal.h"
#include "platform/board/clock.h"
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
constexpr uint8_t kCycTask = 3;

using Side = handset_testing::RecordingTask<kSideTask, PID_MMI, PID_ACC, PID_WIFI, PID_SPP, PID_SIPRX, PID_PROV, PID_SR>;
using Cyc = handset_testing::RecordingTask<kCycTask, PID_CYC>;

RtkFsmControl g_spn_fsm;
const RtkProcessRecord kSpnRecord{&g_spn_fsm, nullptr, s_spn_WaitInitData, kRtkStateMachine, PID_SPN};
const RtkTaskDescriptor kSpnDesc{&kSpnRecord, kSpnTask, kSpnTask, 1};

void* SpnTask(void*) {
  spn0_0Init();
  RtkTaskLoop(&kSpnDesc);
  return nullptr;
}

class SpnTest : public ::testing::Test {
  public:
  void SetUp() override {
    plat::board::Clock::SetVirtual(true);
    Recorder::Get().Clear();
    rap_RestoreTables();
    v_spn_CurrRegState = 0;
    sip_start_flag = 0;
    gv_wifi_AveragedQuality = 0;
    gv_net_RegState = 0;
    gv_wifi_CancelDone = 1;
    for (auto* f : {&cancelassoc, &cancelip, &canceldhcp, &cancelrouter, &gv_wifi_EapAbort}) f->store(0);
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SpnTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SpnTstSide");
    tasks_[kCycTask] = Cyc::Definition("SpnTstCyc");
    tasks_[kSpnTask] = {"SpnTstSpn", 60, 65536, SpnTask, 0xFF, 0xFF};
    Side::Place(index_);
    Cyc::Place(index_);
    index_[PID_SPN] = {&kSpnDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    started_ = true;
  }
  void TearDown() override {
    if (started_) RtkStop();
    plat::board::Clock::SetVirtual(false);
  }

  static void Send(uint8_t from, RtkMessageId id, uint16_t size, std::map<size_t, std::vector<uint8_t>> at = {}) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
    std::memset(RtkParams(m), 0, size - 8u);
    for (const auto& [offset, bytes] : at) std::memcpy(reinterpret_cast<uint8_t*>(m) + offset, bytes.data(), bytes.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_SPN), id, m);
  }
  void Init() {
    Send(PID_ACC, SPV_NET_START_INIT_DATA_REQ, 16);
    Settle();
  }
  // Waits until SPN has handled everything sent so far (a services request
  // makes the round trip); what came meanwhile, without the answers.
  std::vector<Got> Settle() {
    ++settles_;
    Send(PID_MMI, APPI_NET_SERVICES_REQ, 12);
    std::vector<Got> out;
    for (Got& g : Recorder::Get().WaitFor(APPI_NET_SERVICES_CNF, settles_)) {
      if (g.op != APPI_NET_SERVICES_CNF) out.push_back(std::move(g));
    }
    Recorder::Get().Clear();
    settles_ = 0;
    return out;
  }
  static std::vector<Got> To(const std::vector<Got>& all, uint8_t pid) {
    std::vector<Got> out;
    for (const Got& g : all)
      if (g.pid == pid) out.push_back(g);
    return out;
  }
  // One expiry of the selection's look-again timer.
  static void Look() { Send(PID_SPN, TIMER_SPN_PROFILE_SELECT_WAIT, 8); }
  void LinkCheck(int quality) {
    gv_wifi_AveragedQuality = quality;
    Send(PID_SPN, kSpnLinkCheckMsg, 8);
  }

  handset_testing::DefenceRecorder defences_;
  bool started_ = false;
  size_t settles_ = 0;
  RtkTaskDefinition tasks_[kSpnTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

TEST_F(SpnTest, AWiFiRequestBeforeTheInitialisationIsHeldUntilIt) {
  Send(PID_MMI, APPI_NET_WIFI_SCAN_REQ, 8);
  Send(PID_ACC, SPV_NET_START_INIT_DATA_REQ, 16);
  const auto got = Settle();
  const auto wifi = To(got, PID_WIFI);
  ASSERT_EQ(wifi.size(), 1u);
  EXPECT_EQ(wifi[0].op, CAPI_WIFI_SCAN_REQ);
}

// The states the MMI is shown as the link comes and goes and the SIP side
// reports, one step after the other.
TEST_F(SpnTest, RegistrationStatesShownToTheMmi) {
  Init();
  struct Step {
    const char* what;
    std::function<void(SpnTest*)> act;
    uint32_t state;
    RtkMessageId shown;  // 0: nothing to the MMI
    uint8_t shown_state;
  };
  const Step steps[] = {
      {"associated", [](SpnTest* t) { t->Send(PID_WIFI, CAPI_WIFI_ASSOCIATE_CNF, 12); }, 1,
       APPI_NET_WIFI_REGIST_START_CNF, 0},
      {"link up, same state", [](SpnTest* t) { t->LinkCheck(5); }, 1, 0, 0},
      {"link lost", [](SpnTest* t) { t->LinkCheck(1); }, 0, APPI_NET_NO_REGISTRATION_IND, 0},
      {"link back from 1", [](SpnTest* t) { t->LinkCheck(5); }, 1, APPI_NET_NO_REGISTRATION_IND, 1},
      {"SIP registered", [](SpnTest* t) { t->Send(PID_SIPRX, SPN_SIP_REGISTRATION_STATE_IND, 16, {{12, {0}}}); }, 2,
       APPI_NET_REGISTRATION_IND, 2},
      {"link lost again", [](SpnTest* t) { t->LinkCheck(0); }, 0, APPI_NET_NO_REGISTRATION_IND, 0},
      {"link back from 2", [](SpnTest* t) { t->LinkCheck(4); }, 2, APPI_NET_REGISTRATION_IND, 2},
      {"SIP failure from 2", [](SpnTest* t) { t->Send(PID_SIPRX, SPN_SIP_REGISTRATION_STATE_IND, 16, {{12, {1}}}); }, 1,
       APPI_NET_NO_REGISTRATION_IND, 1},
      {"SIP registered, second kind",
       [](SpnTest* t) { t->Send(PID_SIPRX, SPN_SIP_REGISTRATION_STATE_IND, 16, {{12, {2}}}); }, 3,
       APPI_NET_REGISTRATION_IND, 3},
      {"deregistration", [](SpnTest* t) { t->Send(PID_ACC, SPV_NET_DEREGISTRATION_REQ, 16); }, 1,
       APPI_NET_NO_REGISTRATION_IND, 1},
      {"association asked", [](SpnTest* t) { t->Send(PID_MMI, APPI_NET_ORVEX_WIFI_ASSOCIATION_REQ, 8); }, 0, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(this);
    const auto mmi = To(Settle(), PID_MMI);
    EXPECT_EQ(v_spn_CurrRegState.load(), s.state);
    if (s.shown == 0) {
      EXPECT_TRUE(mmi.empty());
      continue;
    }
    ASSERT_EQ(mmi.size(), 1u);
    EXPECT_EQ(mmi[0].op, s.shown);
    if (s.shown == APPI_NET_NO_REGISTRATION_IND) {
      EXPECT_EQ(mmi[0].at(12), kSpnCauseSelect);
      EXPECT_EQ(mmi[0].at(14), s.shown_state);
    } else if (s.shown == APPI_NET_REGISTRATION_IND) {
      EXPECT_EQ(mmi[0].bytes.size(), kSpnRegIndSize);
      EXPECT_EQ(mmi[0].at(kSpnRegStateAt), s.shown_state);
    }
  }
  EXPECT_TRUE(defences_.Codes().empty());
}

// The MMI's requests SPN passes on to WIFI: the id, the block's size, what
// of the request it carries and the line it prints. Requests come longer
// than what is relayed and patterned after their header.
TEST_F(SpnTest, RequestsRelayedToWifi) {
  Init();
  enum Body { kHeader, kCopy, kTexts };
  struct Case {
    RtkMessageId request;
    RtkMessageId relayed;
    uint16_t size;
    Body body;
    uint32_t state_after;  // from 2
    const char* printed;
  };
  const Case cases[] = {
      {APPI_NET_WIFI_SCAN_REQ, CAPI_WIFI_SCAN_REQ, 8, kHeader, 2, "Sent CAPI_WIFI_SCAN_REQ to WIFI\n"},
      {APPI_NET_WIFI_REGIST_START_REQ, CAPI_WIFI_ASSOCIATE_REQ, 136, kCopy, 2, ""},
      {APPI_NET_WIFI_DHCP_REQ, CAPI_WIFI_DHCP_REQ, 8, kHeader, 2, ""},
      {APPI_NET_WIFI_PROV_REQ, CAPI_WIFI_PROV_REQ, 56, kCopy, 2, ""},
      {APPI_NET_ORVEX_WIFI_ASSOCIATION_REQ, APPI_NET_WIFI_PROFILE_SELECT_REQ, 52, kHeader, 0,
       "Sent APPI_NET_WIFI_PROFILE_SELECT_REQ to WIFI\n"},
      {APPI_NET_WIFI_PROFILE_EAP_REQ, CAPI_WIFI_PROFILE_EAP_REQ, 256, kTexts, 2,
       "Sent CAPI_WIFI_PROFILE_EAP_REQ to WIFI\n"},
  };
  const uint16_t request_size = 300;
  std::vector<uint8_t> pattern(request_size, 0);
  for (size_t i = 8; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 1);
  // The 802.1X texts: one longer than its field, one short, one filling it.
  std::vector<uint8_t> texts(request_size, 0);
  std::fill(texts.begin() + 12, texts.begin() + 93, 'a');
  std::memcpy(texts.data() + 93, "user", 4);
  std::fill(texts.begin() + 174, texts.begin() + 254, 'p');
  std::vector<uint8_t> texts_relayed(256, 0);
  std::fill(texts_relayed.begin() + 12, texts_relayed.begin() + 92, 'a');
  std::memcpy(texts_relayed.data() + 93, "user", 4);
  std::fill(texts_relayed.begin() + 174, texts_relayed.begin() + 254, 'p');

  for (const Case& c : cases) {
    SCOPED_TRACE(c.relayed);
    v_spn_CurrRegState = 2;
    const std::vector<uint8_t>& request = c.body == kTexts ? texts : pattern;
    testing::internal::CaptureStdout();
    Send(PID_MMI, c.request, request_size, {{8, std::vector<uint8_t>(request.begin() + 8, request.end())}});
    const auto wifi = To(Settle(), PID_WIFI);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(v_spn_CurrRegState.load(), c.state_after);
    ASSERT_EQ(wifi.size(), 1u);
    EXPECT_EQ(wifi[0].op, c.relayed);
    ASSERT_EQ(wifi[0].bytes.size(), c.size);
    std::vector<uint8_t> want(c.size, 0);
    if (c.body == kCopy) std::copy(pattern.begin() + 8, pattern.begin() + c.size, want.begin() + 8);
    if (c.body == kTexts) want = texts_relayed;
    EXPECT_EQ(std::vector<uint8_t>(wifi[0].bytes.begin() + 8, wifi[0].bytes.end()),
              std::vector<uint8_t>(want.begin() + 8, want.end()));
  }
  EXPECT_TRUE(defences_.Codes().empty());
}

TEST_F(SpnTest, EveryLinkCheckAsksSppForTheFieldLevelAndResyncsOnTheSixth) {
  Init();
  Send(PID_WIFI, CAPI_WIFI_ASSOCIATE_CNF, 12);
  Settle();
  gv_net_RegState = 0;  // the MMI shows another state than 1
  int resyncs = 0;
  for (int i = 0; i < 12; ++i) {
    LinkCheck(5);
    const auto got = Settle();
    EXPECT_EQ(To(got, PID_SPP).size(), 1u);
    resyncs += static_cast<int>(To(got, PID_MMI).size());
  }
  EXPECT_EQ(resyncs, 2);  // counter from 1: checks 6 and 12
}

TEST_F(SpnTest, AnEmptyScanReachesTheMmiThenNoRegistration) {
  Init();
  Send(PID_WIFI, CAPI_WIFI_SCAN_CNF, kSpnScanListSize);
  const auto got = Settle();
  const auto mmi = To(got, PID_MMI);
  ASSERT_EQ(mmi.size(), 2u);
  EXPECT_EQ(mmi[0].op, APPI_NET_WIFI_SCAN_IND);
  EXPECT_EQ(mmi[0].bytes.size(), kSpnScanListSize);
  EXPECT_EQ(mmi[1].op, APPI_NET_NO_REGISTRATION_IND);
  EXPECT_EQ(mmi[1].at(14), 0);
  EXPECT_EQ(To(got, PID_ACC).size(), 1u);
}

TEST_F(SpnTest, ProvisioningSuccessStartsSipRegistrationOnce) {
  Init();
  Send(PID_WIFI, CAPI_WIFI_PROV_CNF, 16, {{12, {0}}});
  auto got = Settle();
  ASSERT_EQ(To(got, PID_SIPRX).size(), 1u);
  EXPECT_EQ(To(got, PID_SIPRX)[0].op, SPN_SIP_LINE_REGISTRATION_START_REQ);
  EXPECT_EQ(sip_start_flag.load(), 1);
  Send(PID_WIFI, CAPI_WIFI_PROV_CNF, 16, {{12, {1}}});
  got = Settle();
  EXPECT_TRUE(To(got, PID_SIPRX).empty());
  ASSERT_EQ(To(got, PID_MMI).size(), 1u);
  EXPECT_EQ(To(got, PID_MMI)[0].at(12), 1);
  Send(PID_MMI, APPI_NET_WIFI_PROV_CANCEL_REQ, 8);
  EXPECT_TRUE(To(Settle(), PID_WIFI).empty());
}

TEST_F(SpnTest, StartUpCancelReasons) {
  Init();
  struct Case {
    uint8_t reason;
    int assoc, ip, dhcp, router, eap;
  };
  const Case cases[] = {{0, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {2, 0, 1, 1, 0, 0}, {3, 0, 0, 1, 0, 0},
                        {4, 0, 0, 0, 1, 0}, {5, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 0, 1}, {7, 0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    for (auto* f : {&cancelassoc, &cancelip, &canceldhcp, &cancelrouter, &gv_wifi_EapAbort}) f->store(0);
    Send(PID_MMI, APPI_NET_ORVEX_START_UP_CANCEL_REQ, 16, {{12, {c.reason}}});
    Settle();
    EXPECT_EQ(cancelassoc.load(), c.assoc);
    EXPECT_EQ(cancelip.load(), c.ip);
    EXPECT_EQ(canceldhcp.load(), c.dhcp);
    EXPECT_EQ(cancelrouter.load(), c.router);
    EXPECT_EQ(gv_wifi_EapAbort.load(), c.eap);
  }
}

// The selection is sent only once the running procedure has ended, and
// task 9 serves other messages meanwhile.
TEST_F(SpnTest, ProfileSelectionWaitsForTheCancelWithoutBlocking) {
  Init();
  gv_wifi_CancelDone = 0;
  Send(PID_MMI, APPI_SET_ORVEX_PROFILE_SELECT_REQ, 16, {{12, {2}}});
  EXPECT_TRUE(To(Settle(), PID_WIFI).empty());
  Look();
  EXPECT_TRUE(To(Settle(), PID_WIFI).empty());
  gv_wifi_CancelDone = 1;
  Look();
  const auto wifi = To(Settle(), PID_WIFI);
  ASSERT_EQ(wifi.size(), 1u);
  EXPECT_EQ(wifi[0].op, CAPI_WIFI_PROFILE_SELECT_REQ);
  EXPECT_EQ(wifi[0].at(kSpnProfileIndexAt), 2);
  EXPECT_EQ(gv_wifi_CancelDone.load(), 0);
}

TEST_F(SpnTest, ProfileSelectionWaitIsBounded) {
  Init();
  gv_wifi_CancelDone = 0;
  Send(PID_MMI, APPI_SET_ORVEX_PROFILE_SELECT_REQ, 16, {{12, {0}}});
  Settle();
  for (int i = 0; i <= kSpnProfileWaitLooks + 1; ++i) {
    Look();
    Settle();
  }
  EXPECT_FALSE(spn_Data().select_pending);
  gv_wifi_CancelDone = 1;
  Look();
  EXPECT_TRUE(To(Settle(), PID_WIFI).empty());
}

TEST_F(SpnTest, RadioModeRequestIsAnswered) {
  Init();
  Send(PID_MMI, APPI_NET_SET_RADIO_MODE_REQ, 16, {{12, {1}}});
  const auto mmi = To(Settle(), PID_MMI);
  ASSERT_EQ(mmi.size(), 1u);
  EXPECT_EQ(mmi[0].op, APPI_NET_SET_RADIO_MODE_CNF);
  // The Wi-Fi rows are still served.
  Send(PID_MMI, APPI_NET_WIFI_SCAN_REQ, 8);
  EXPECT_EQ(To(Settle(), PID_WIFI).size(), 1u);
}

// The sound recorder's release and restore of the radio around a voice
// clip: each confirmed done to it, no unexpected-message defence.
TEST_F(SpnTest, PacketDataClassChangeIsConfirmedToTheRecorder) {
  Init();
  for (const uint8_t a : {0, 2}) {
    Send(PID_SR, APPI_NET_GPRS_SWITCH_CLASS_REQ, 16, {{12, {a, static_cast<uint8_t>(a == 0 ? 3 : 0)}}});
    const auto sr = To(Settle(), PID_SR);
    ASSERT_EQ(sr.size(), 1u) << int{a};
    EXPECT_EQ(sr[0].op, APPI_NET_GPRS_SWITCH_CLASS_CNF);
    ASSERT_EQ(sr[0].bytes.size(), 16u);
    EXPECT_EQ(sr[0].bytes[12], 0);
  }
  EXPECT_TRUE(defences_.Codes().empty());
}

TEST_F(SpnTest, HistoryKeepsTheLastHundredChanges) {
  Init();
  for (int i = 0; i < 101; ++i) Send(PID_WIFI, CAPI_WIFI_ASSOCIATE_CNF, 12);
  Settle();
  EXPECT_EQ(spn_Data().history_index, 0);
  for (const auto& h : spn_Data().history) EXPECT_EQ(h.used, 1);
}

TEST_F(SpnTest, ProgressLineByStep) {
  struct Case {
    int code;
    WifiCandidateView candidate;
    WifiCurrentView current;
    const char* line;
  };
  const Case cases[] = {
      {1, {}, {}, "Finding Access Point ...  3 seconds"},
      {4, {}, {}, "Waiting for 802.1X authentication    3 seconds"},
      {5, {true, 6, 6}, {}, "Wait 1 min for initializing 802.1X ...   3 seconds"},
      {5, {true, 6, 1}, {}, ""},
      {5, {}, {}, ""},
      {6, {}, {true, 1}, "Finding DHCP Server ...  3 seconds"},
      {6, {}, {true, 0}, "Checking IP Address Data ...  3 seconds"},
      {6, {}, {}, ""},
      {10, {}, {}, "Finding Router...  3 seconds"},
      {12, {}, {}, ""},
  };
  // WIFI's steps start on the procedure clock, seconds of the time of day.
  gv_wifi_ProcStartTime = wifi_timeGetSeconds() - 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    gv_wifi_ProgressCode = c.code;
    wifi_SetCandidateView(c.candidate);
    wifi_SetCurrentView(c.current);
    char line[256];
    spn_ComposeProgressLine(line, sizeof line);
    EXPECT_STREQ(line, c.line);
  }
}

// The first DHCP after power-up waits up to 4 seconds with its start moved
// ahead by the wait: the line counts from 0, never below.
TEST_F(SpnTest, ProgressLineDuringTheFirstDhcpWaitShowsNoTimeYet) {
  gv_wifi_ProgressCode = 6;
  wifi_SetCurrentView({true, 1});
  gv_wifi_ProcStartTime = wifi_timeGetSeconds() + 2;
  char line[256];
  spn_ComposeProgressLine(line, sizeof line);
  EXPECT_STREQ(line, "Finding DHCP Server ...  0 seconds");
}

TEST_F(SpnTest, TickerLeavesTheLineWhileCancelled) {
  Init();
  gv_wifi_ProgressCode = 1;
  canceldhcp = 1;
  spn_ProgressTicker(nullptr);
  EXPECT_EQ(To(Settle(), PID_MMI).size(), 1u);
  cancelip = 1;
  spn_ProgressTicker(nullptr);
  EXPECT_TRUE(To(Settle(), PID_MMI).empty());
}

}  // namespace
