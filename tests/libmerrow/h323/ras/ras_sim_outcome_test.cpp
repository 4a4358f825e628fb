// Discovery and registration outcomes against the call-server simulator on
// loopback: the server's confirms, rejects with each reason, silence,
// request-in-progress and its own unregistration, coded by Erlang's asn1,
// and what the handset's RAS layer makes of each; every capture dissects
// cleanly in tshark and every request re-encodes alike in Erlang.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include "libmerrow/main/hal_api.h"
#include "libmerrow/h323/ras/ras_gcf.h"
#include "libmerrow/h323/ras/ras_integrity.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/h323/ras/ras_wait.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"
#include "tests/support/sim_process.h"

namespace {

using merrow_test::HasEvent;
using merrow_test::Logged;

// True when a system-log line holds `part`.
bool LoggedPart(const std::string& part) {
  for (const std::string& l : merrow_test::SyslogLines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// The RAS message numbers tshark gives.
constexpr char kGrqGcf[] = "0,1";
constexpr char kGrqGrj[] = "0,2";
constexpr char kGrqGcfRrqRcf[] = "0,1,3,4";

class RasSimOutcome : public ras_test::RasLoopback {
 protected:
  void TearDown() override {
    mHAL_ras_Stop_waitRegExpireTask();
    if (mHAL_ras_WaitingMMI()) {
      mHAL_ras_AbortWaitMMI();
      mHAL_ras_ResetWaitMMI();
    }
    sim_.reset();
    m_nTimeoutCountUDT = 0;
    bLOGOFF = false;
    bInitRAS = false;
    bResetPassw = false;
    bRelogin = false;
    RasLoopback::TearDown();
  }

  // The simulator with `scenario`, and the handset's RAS socket towards it.
  void Start(const std::string& scenario, const std::vector<std::string>& extra = {}) {
    sim_ = std::make_unique<handset_testing::SimProcess>(root_.path(), scenario, extra);
    ASSERT_GT(sim_->ras(), 0) << sim_->logs();
    ASSERT_EQ(mHAL_ras_setCurrentGkAddress(ras_test::kLoopback, static_cast<uint16_t>(sim_->ras())), 0);
    ASSERT_EQ(mHAL_RAS_setupGKTransport(), 0);
    merrow_test::ClearSyslogLines();
  }

  void SendGrq() { ASSERT_EQ(mHAL_RAS_Request(&g_ras_context, EM_RAS_STIM_GRQ_REQ, &g_ras_term_info), 0u); }

  // The handset reads the simulator's next answer, with the board's clock
  // stepped for the waits its handling makes.
  // A datagram that does not come within 5 seconds fails the test.
  uint32_t Receive() {
    pollfd p{g_ras_term_info.rasSocket, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) {
      ADD_FAILURE() << "no answer from the simulator\n" << sim_->logs();
      return kNoAnswer;
    }
    ras_test::ClockStepper clock;
    return HandsetReceive();
  }
  static constexpr uint32_t kNoAnswer = 0xFFFFFFFFu;

  // Discovery and registration answered: the handset is registered.
  void Register() {
    SendGrq();
    EXPECT_EQ(Receive(), 0u) << sim_->logs();
    ASSERT_TRUE(sim_->WaitFor("ras request rrq n=1")) << sim_->logs();
    EXPECT_EQ(Receive(), 0u) << sim_->logs();
    ASSERT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE) << sim_->logs();
  }

  std::unique_ptr<handset_testing::SimProcess> sim_;
  uint8_t hcm_[eMSG_BufHCM];
};

// ---- discovery

struct GrjCase {
  const char* reason;  // the reject reason the server gives
  const char* line;    // what the handset logs of it
  int code;            // the registration error code
};

const GrjCase kGrjCases[] = {
    {"resourceUnavailable", "mHAL_RAS_processGRJ: resourceUnavailable", 18},
    {"terminalExcluded", "mHAL_RAS_processGRJ: terminal excluded", 6},
    {"invalidRevision", "mHAL_RAS_processGRJ: invalid revision", 15},
    {"undefinedReason", "mHAL_RAS_processGRJ: undefined reason", 23},
    {"securityDenial", "mHAL_RAS_processGRJ: security denial", 5},
    {"neededFeatureNotSupported", "mHAL_RAS_processGRJ: unknown reject reason", 23},
};


// The library's log, for a failure's message.
std::string LogText() {
  std::string out;
  for (const std::string& l : merrow_test::SyslogLines()) out += l + "\n";
  return out;
}

void PrintTo(const GrjCase& c, std::ostream* os) { *os << c.reason; }

class GrjOutcome : public RasSimOutcome, public ::testing::WithParamInterface<GrjCase> {};

TEST_P(GrjOutcome, RejectReasonIsTakenAndTheDiscoveryFails) {
  const GrjCase& c = GetParam();
  Start(std::string("{grq, 1, {reject, ") + c.reason + "}}.\n");
  SendGrq();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  EXPECT_TRUE(Logged(c.line)) << sim_->logs();
  EXPECT_TRUE(Logged("mHAL_h323_DiscoveryFailed: error code= " + std::to_string(c.code)));
  if (c.code == 5) {
    EXPECT_TRUE(Logged("mHAL_h323_NextRegistration: stay with same address= 0, move to primary server= 0, "
                       "delay registration= 0"));
  }
  // The session went with the reject, and the discovery failed.
  EXPECT_EQ(m_pCurSession, nullptr);
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_IDLE);
  EXPECT_FALSE(sim_->Logged("ras request rrq")) << sim_->logs();
  EXPECT_EQ(sim_->CheckCapture(), kGrqGrj);
}

INSTANTIATE_TEST_SUITE_P(Reasons, GrjOutcome, ::testing::ValuesIn(kGrjCases),
                         [](const ::testing::TestParamInfo<GrjCase>& i) { return std::string(i.param.reason); });

TEST_F(RasSimOutcome, ConfirmedDiscoveryIsFollowedByTheRegistration) {
  Start("");
  SendGrq();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_DISC_DONE);
  ASSERT_TRUE(sim_->WaitFor("ras request rrq n=1 seq=3 nsd=loginRequest")) << sim_->logs();
  EXPECT_EQ(sim_->CheckCapture(), kGrqGcf + std::string(",3,4"));
}

// A request the server leaves unanswered is sent again, then given up;
// at the limit of unanswered discoveries the handset restarts.
TEST_F(RasSimOutcome, UnansweredDiscoveryIsRetriedThenGivenUpAndAtTheLimitRestarts) {
  Start("{grq, any, none}.\n");
  SendGrq();
  // Retransmissions until the stack gives the request up.
  m_nTimeoutCountUDT = 39;
  {
    ras_test::ClockStepper clock;
    for (int i = 0; i < 10 && !Logged("mHAL_ras_timeout: No more retries"); ++i) ASSERT_TRUE(CountDown());
  }
  EXPECT_TRUE(Logged("mHAL_ras_timeout: GRQ retries exhausted - register with next gatekeeper"));
  EXPECT_TRUE(sim_->WaitFor("ras request grq n=2 seq=2")) << sim_->logs();
  EXPECT_TRUE(Logged("mHAL_h323_isUDTimerExpired: REBOOT"));
  EXPECT_EQ(merrow_test::RestartCalls(), 1);
  const std::string kinds = sim_->CheckCapture();
  EXPECT_EQ(kinds.find_first_not_of("0,"), std::string::npos) << kinds;
}

TEST_F(RasSimOutcome, UnansweredDiscoveryBelowTheLimitDoesNotRestart) {
  Start("{grq, any, none}.\n");
  SendGrq();
  {
    ras_test::ClockStepper clock;
    for (int i = 0; i < 10 && !Logged("mHAL_ras_timeout: No more retries"); ++i) ASSERT_TRUE(CountDown());
  }
  EXPECT_TRUE(Logged("mHAL_ras_timeout: UDT timeoutcount 1"));
  EXPECT_EQ(merrow_test::RestartCalls(), 0);
  sim_->CheckCapture();
}

// ---- registration

// The server's QoS list in its loginAccepted, coded by Erlang, reaches the
// QoS task with the RTCP settings and the monitor's address.
TEST_F(RasSimOutcome, TheRegistrationsRtcpParametersGoToTheQosTask) {
  std::ofstream(root_.path() + "/password") << "s3cret\n";
  Start("{rcf, [{rtcp, [{control, true}, {monitor, {\"127.0.0.5\", 5005}}, {flowrate, 4}]}]}.\n",
        {"--profile", "password", "--password-file", root_.path() + "/password"});
  Register();
  mQOS_ConfigMsg m{};
  int n = 0;
  alignas(8) unsigned char buf[64];
  while ((n = mMSG_QueRecvNoWait(eMSG_QueQOS, buf, sizeof buf)) > 0) {
    mMSG_MsgHdr h;
    memcpy(&h, buf, sizeof h);
    if (h.type == mtQOS && h.subType == stQOSCONFIG && (reinterpret_cast<mQOS_ConfigMsg*>(buf)->flags &
                                                         kQosCfgRtcpMonitor)) {
      memcpy(&m, buf, sizeof m);
    }
  }
  ASSERT_NE(m.flags & kQosCfgRtcpMonitor, 0u) << sim_->logs();
  EXPECT_NE(m.flags & kQosCfgRtcpControl, 0u);
  EXPECT_EQ(m.rtcpControl, 1);
  // The first octet in the low byte.
  EXPECT_EQ(m.monitorIp, 127u | 5u << 24);
  EXPECT_EQ(m.monitorPort, 5005);
  EXPECT_NE(m.flags & kQosCfgRtcpFlowrate, 0u);
  EXPECT_EQ(m.rtcpFlowrate, 4u);
}

// The simulator's RTCP monitor logs what reaches it.
TEST_F(RasSimOutcome, TheRtcpMonitorLogsEachDatagram) {
  Start("", {"--rtcp-port", "0"});
  std::ifstream ready(root_.path() + "/ready");
  std::string word;
  int port = 0;
  while (ready >> word) {
    if (word == "rtcp") ready >> port;
  }
  ASSERT_GT(port, 0) << sim_->logs();
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = ras_test::kLoopback;
  const uint8_t rr[] = {0x80, 201, 0, 1, 0x12, 0x34, 0x56, 0x78};
  ASSERT_EQ(sendto(fd, rr, sizeof rr, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(sizeof rr));
  close(fd);
  EXPECT_TRUE(sim_->WaitFor("octets=80C9000112345678")) << sim_->logs();
  EXPECT_TRUE(sim_->Logged("rtcp recv from=127.0.0.1:"));
}

TEST_F(RasSimOutcome, RegistersWithThePasswordProfileAndKeepsTheExtensionAndPassword) {
  std::ofstream(root_.path() + "/password") << "s3cret\n";
  Start("", {"--profile", "password", "--password-file", root_.path() + "/password"});
  Register();
  EXPECT_TRUE(sim_->Logged("ras pwd rrq answer=")) << sim_->logs();
  EXPECT_FALSE(sim_->Logged("ras pwd rrq answer=40 wrong")) << sim_->logs();
  EXPECT_TRUE(sim_->logs().find(" ok\n", sim_->logs().find("ras pwd rrq")) != std::string::npos) << sim_->logs();
  EXPECT_EQ(merrow_test::RegiIndCalls(), 1);
  // The extension and password of the registration are stored.
  const std::vector<int> writes = merrow_test::H323Writes();
  EXPECT_NE(std::find(writes.begin(), writes.end(), 6), writes.end());
  EXPECT_NE(std::find(writes.begin(), writes.end(), 7), writes.end());
  EXPECT_EQ(merrow_test::H323Text(6), "4711");
  EXPECT_EQ(sim_->CheckCapture(), kGrqGcfRrqRcf);
}

// A plain log-off unregisters and keeps the stack open; the user's next
// log-in discovers and registers again with the configured server.
TEST_F(RasSimOutcome, LoggedOffHandsetRegistersAgainAtTheNextLogin) {
  std::ofstream(root_.path() + "/password") << "s3cret\n";
  Start("", {"--profile", "password", "--password-file", root_.path() + "/password"});
  // The configured list names the simulator, as a log-off goes back to it.
  H323CfgDBInfo_tag cfg{};
  std::snprintf(cfg.H323_CallSrvInfo_DB.callSrvIP[0], kHalTextSize, "127.0.0.1");
  cfg.H323_CallSrvInfo_DB.callSrvPort = static_cast<uint16_t>(sim_->ras());
  m_pGKAgentInitial->ClearAllData();
  ASSERT_EQ(mHAL_h323_PrepareGkList(&cfg), 0);
  mHAL_Init_SetExtPasswd("4711", "s3cret");
  bInitRAS = true;  // the stack's start-up ran
  Register();

  mHAL_api_Logoff(1, 0);
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_UREG_DONE);
  ASSERT_TRUE(sim_->WaitFor("ras send ucf")) << sim_->logs();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  EXPECT_EQ(m_pCurSession, nullptr);

  mHAL_Init_SetExtPasswd("4711", "s3cret");
  merrow_test::ClearSyslogLines();
  mHAL_api_Login();
  EXPECT_FALSE(bLOGOFF);
  ASSERT_TRUE(sim_->WaitFor("ras request grq n=2")) << sim_->logs();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  ASSERT_TRUE(sim_->WaitFor("ras request rrq n=2")) << sim_->logs();
  EXPECT_FALSE(sim_->Logged("wrong")) << sim_->logs();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE) << sim_->logs();
  EXPECT_EQ(merrow_test::RegiIndCalls(), 2);
  EXPECT_EQ(merrow_test::RestartCalls(), 0);
}

TEST_F(RasSimOutcome, TamperedConfirmOfTheKeyExchangeIsRefused) {
  Start("{gcf, [{password, \"s3cret\"}, {icv, wrong}]}.\n");
  SendGrq();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  EXPECT_TRUE(sim_->Logged("ras eke auth=")) << sim_->logs();
  EXPECT_TRUE(Logged("mHAL_RAS_processGCF: Unable to authenticate GCF. Retry registration"));
  EXPECT_NE(g_ras_term_info.currentState, CURRENT_STATE_DISC_DONE);
  // The password is taken for wrong: its error shows, and the handset waits
  // for a new extension and password.
  EXPECT_TRUE(Logged("mHAL_h323_RegistrationFailed: nErrorCode = 5"));
  EXPECT_TRUE(HasEvent(44));
  EXPECT_TRUE(mHAL_ras_WaitingMMI());
  EXPECT_FALSE(sim_->Logged("ras request rrq")) << sim_->logs();
  EXPECT_EQ(sim_->CheckCapture(), kGrqGcf);
}

TEST_F(RasSimOutcome, RequestInProgressStretchesTheRegistrationsTimer) {
  Start("{rrq, 1, [{rip, 3000}, {delay, 300}, confirm]}.\n");
  SendGrq();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  EXPECT_TRUE(Logged("mHAL_RAS_processRIP: Reset timer to delay value=3000 millisecs"));
  EXPECT_EQ(g_ras_term_info.rasTimerMs, 3000);
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
  EXPECT_EQ(sim_->CheckCapture(), "0,1,3,25,4");
}

// The next registration's choice, as the handset logs it: the same
// address, the primary server, the address a move to the next server
// reached (registered there without a second move), or none at all.
constexpr char kSame[] = "stay with same address= 1, move to primary server= 0, delay registration= 1";
constexpr char kPrimary[] = "stay with same address= 0, move to primary server= 1, delay registration= 1";
constexpr char kNext[] = "stay with same address= 0, move to primary server= 0, delay registration= 1";
constexpr const char* kMoved = kSame;

struct RrjCase {
  const char* name;
  const char* answer;    // the scenario's answer to the first RRQ
  const char* line;      // what the handset logs of the reason
  const char* denied;    // what it logs of the login-denied reason, or null
  bool newDiscovery;     // a new GRQ follows at once
  int code;              // the registration failure reported, 0 for none
  const char* next;      // the next registration's choice, null for none
};

const RrjCase kRrjCases[] = {
    {"discoveryRequired", "{reject, discoveryRequired}", "mHAL_RAS_processRRJ: discovery required", nullptr, true,
     0, nullptr},
    {"invalidRevision", "{reject, invalidRevision}", "mHAL_RAS_processRRJ: invalid revision", nullptr, false, 15,
     kMoved},
    {"invalidCallSignalAddress", "{reject, invalidCallSignalAddress}",
     "mHAL_RAS_processRRJ: invalid call signal address. Packet error", nullptr, false, 29, kMoved},
    {"invalidRASAddress", "{reject, invalidRASAddress}", "mHAL_RAS_processRRJ: invalid RAS address", nullptr, false,
     19, kMoved},
    {"duplicateAlias", "{reject, duplicateAlias}", "mHAL_RAS_processRRJ: duplicate alias. Ext. in use", nullptr,
     false, 25, nullptr},
    {"invalidTerminalType", "{reject, invalidTerminalType}", "mHAL_RAS_processRRJ: invalid terminal type", nullptr,
     false, 28, kMoved},
    {"transportNotSupported", "{reject, transportNotSupported}", "mHAL_RAS_processRRJ: transport not supported",
     nullptr, false, 4, kMoved},
    {"resourceUnavailable", "{reject, resourceUnavailable}", "mHAL_RAS_processRRJ: resource unavailable", nullptr,
     false, 13, kPrimary},
    {"invalidAlias", "{reject, invalidAlias}", "mHAL_RAS_processRRJ: invalid alias. Extension error", nullptr,
     false, 26, kSame},
    {"fullRegistrationRequired", "{reject, fullRegistrationRequired}", "mHAL_RAS_processRRJ: unknown reject reason",
     nullptr, false, 23, kPrimary},
    {"internalFailure", "{reject, securityDenial, internalFailure}", nullptr,
     "mHAL_RAS_processRRJ: (login denied) - [h225einternalFailure] internal failure", false, 14, kPrimary},
    {"invalidSetType", "{reject, securityDenial, invalidSetType}", nullptr,
     "mHAL_RAS_processRRJ: (login denied) - [h225einvalidSetType] invalid set type", false, 3, nullptr},
    {"ipEndpointLimitReached", "{reject, securityDenial, ipEndpointLimitReached}", nullptr,
     "mHAL_RAS_processRRJ: (login denied) - [h225eipEndpointLimitReached ipEndpointLimitReached", false, 20, kMoved},
    {"notValidProductId", "{reject, securityDenial, notValidProductId}", nullptr,
     "mHAL_RAS_processRRJ: (login denied) - [h225enotValidProductId] notValidProductId", false, 21, kMoved},
    {"callNotPresent", "{reject, securityDenial, callNotPresent}", nullptr,
     "mHAL_RAS_processRRJ: (login denied) - [H225ecallNotPresent] callNotPresent_chosen", true, 0, nullptr},
    {"outofserviceSetState", "{reject, securityDenial, outofserviceSetState}", nullptr,
     "mHAL_RAS_processRRJ: (login denied) - unknown reject reason", false, 23, kPrimary},
};

void PrintTo(const RrjCase& c, std::ostream* os) { *os << c.name; }

class RrjOutcome : public RasSimOutcome, public ::testing::WithParamInterface<RrjCase> {};

TEST_P(RrjOutcome, RejectReasonGivesItsCodeAndNextStep) {
  const RrjCase& c = GetParam();
  Start(std::string("{rrq, 1, ") + c.answer + "}.\n");
  SendGrq();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  ASSERT_TRUE(sim_->WaitFor("ras send rrj")) << sim_->logs();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  if (c.line) {
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
  if (c.denied) {
    EXPECT_TRUE(Logged(c.denied)) << c.denied;
  }
  // A new discovery comes at once or not at all.
  EXPECT_EQ(sim_->WaitFor("ras request grq n=2", c.newDiscovery ? 5000 : 1500), c.newDiscovery) << sim_->logs();
  // Every reject but the two that discover again shows its error and waits
  // for the user's new extension and password before the failure's
  // reaction runs.
  EXPECT_EQ(mHAL_ras_WaitingMMI(), !c.newDiscovery);
  if (mHAL_ras_WaitingMMI()) {
    EXPECT_TRUE(HasEvent(43));
    EXPECT_FALSE(LoggedPart("mHAL_h323_RegistrationFailed: nErrorCode"));
    mHAL_ras_StopWaitMMI();
    ras_test::ClockStepper clock;
    EXPECT_TRUE(mHAL_ras_RunWaitMMI());
  }
  if (c.code != 0) {
    EXPECT_TRUE(Logged("mHAL_h323_RegistrationFailed: nErrorCode = " + std::to_string(c.code)));
  } else {
    EXPECT_FALSE(LoggedPart("mHAL_h323_RegistrationFailed: nErrorCode"));
  }
  bool chose = false;
  for (const char* n : {kSame, kPrimary, kNext}) {
    const bool logged = Logged(std::string("mHAL_h323_NextRegistration: ") + n);
    EXPECT_EQ(logged, c.next == n) << n << "\n" << LogText();
    chose = chose || logged;
  }
  if (!c.next) {
    EXPECT_FALSE(chose);
  }
  EXPECT_EQ(sim_->CheckCapture().rfind("0,1,3,5", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Reasons, RrjOutcome, ::testing::ValuesIn(kRrjCases),
                         [](const ::testing::TestParamInfo<RrjCase>& i) { return std::string(i.param.name); });

// ---- switch information

// The button list comes in two pieces: the first says more data follows,
// and the handset asks the main task for the next piece; the second
// completes the request.
TEST_F(RasSimOutcome, SwitchInformationComesInPiecesUntilComplete) {
  Start("{nsm, [{buttons, [{featureModule, 7, 120, \"Fwd\"}, {featureModule, 8, 121, \"Park\"}]}]}.\n"
        "{nsm, 1, {reject, moreData}}.\n");
  Register();
  mHAL_api_setSwitchInfoRequestType(3);
  mHAL_api_SendNSM();
  ASSERT_TRUE(sim_->WaitFor("ras request nsm n=1")) << sim_->logs();
  EXPECT_TRUE(sim_->Logged("nsd=switchInfoRequest type=buttonInfo")) << sim_->logs();
  while (mMSG_RecvHCMNoWiat(hcm_, sizeof hcm_) > 0) {
  }
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  const std::vector<CallMgr_Button> list = merrow_test::ButtonList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].buttonNumber, 8);
  EXPECT_EQ(list[1].featureCode, 121);
  EXPECT_TRUE(Logged("mHAL_RAS_processNSM: more data to process --> sendGetswitchInfo"));
  // The main task is asked for the next piece.
  ASSERT_EQ(mMSG_RecvHCMNoWiat(hcm_, sizeof hcm_), 24);
  mMSG_MsgHdr h;
  std::memcpy(&h, hcm_, sizeof h);
  EXPECT_EQ(h.type, static_cast<uint32_t>(mtCONTROL));
  EXPECT_EQ(h.subType, static_cast<uint32_t>(stFEATBTN));

  mHAL_api_SendNSM();
  ASSERT_TRUE(sim_->WaitFor("ras request nsm n=2")) << sim_->logs();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  EXPECT_TRUE(Logged("mHAL_RAS_processNSM: switchinforesponse request complete"));
  EXPECT_LE(mMSG_RecvHCMNoWiat(hcm_, sizeof hcm_), 0);  // nothing more asked
  EXPECT_EQ(sim_->CheckCapture(), "0,1,3,4,23,23,23,23");
}

// ---- the server's unregistration

struct UrqCase {
  const char* name;
  const char* urq;   // the simulator's URQ step
  int event;         // the progress event that shows the action
  int state;         // the registration state left
  int restarts;      // restarts asked
  bool waits;        // it waits for a new extension and password
};

const UrqCase kUrqCases[] = {
    {"reregistrationRequired", "{urq, reregistrationRequired}", 49, CURRENT_STATE_IDLE, 0, false},
    {"ttlExpired", "{urq, ttlExpired}", 49, CURRENT_STATE_IDLE, 0, false},
    {"unregistering", "{urq, undefinedReason, 2015}", 50, CURRENT_STATE_UREG_DONE, 0, false},
    {"rebooting", "{urq, undefinedReason, 2018}", 49, CURRENT_STATE_IDLE, 1, false},
    {"rebootingUndefined", "{urq, undefinedReason}", 49, CURRENT_STATE_IDLE, 1, false},
    {"userMoved", "{urq, undefinedReason, 2009}", 51, CURRENT_STATE_UREG_DONE, 0, true},
};

void PrintTo(const UrqCase& c, std::ostream* os) { *os << c.name; }

class UrqOutcome : public RasSimOutcome, public ::testing::WithParamInterface<UrqCase> {};

TEST_P(UrqOutcome, ServerUnregistrationIsConfirmedAndItsActionTaken) {
  const UrqCase& c = GetParam();
  Start(std::string("{rrq, 1, [confirm, {delay, 300}, ") + c.urq + "]}.\n");
  Register();
  merrow_test::ClearNeighbourCalls();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  EXPECT_TRUE(sim_->WaitFor("ras answer ucf")) << sim_->logs();
  EXPECT_TRUE(HasEvent(c.event));
  EXPECT_EQ(g_ras_term_info.currentState, c.state);
  EXPECT_EQ(merrow_test::RestartCalls(), c.restarts);
  EXPECT_EQ(mHAL_ras_WaitingMMI(), c.waits);
  EXPECT_EQ(mHAL_ras_waitRegExpireRunning(), c.waits);
  EXPECT_EQ(m_pCurSession, nullptr);
  EXPECT_EQ(sim_->CheckCapture().rfind("0,1,3,4,6,7", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Actions, UrqOutcome, ::testing::ValuesIn(kUrqCases),
                         [](const ::testing::TestParamInfo<UrqCase>& i) { return std::string(i.param.name); });

// ---- unsigned and tampered messages under the key exchange

constexpr char kKeyExchange[] =
    "{gcf, [{password, \"s3cret\"}, {algorithm, 3}, {auth_mode, {keyExch, 3}}]}.\n";
constexpr char kAlert[] =
    "mHAL_RAS_IncomingMsg_Validate: Security Alert - RASIncomingMsg AuthenticateICV failed";
constexpr uint32_t kDropped = static_cast<uint32_t>(-1);

struct UnsignedUrqCase {
  const char* name;
  const char* urq;      // the simulator's URQ step
  const char* signing;  // its icv option
  bool dropped;         // refused by the integrity check
};

const UnsignedUrqCase kUnsignedUrqCases[] = {
    {"signedRestart", "{urq, undefinedReason}", "right", false},
    {"unsignedRestart", "{urq, undefinedReason}", "none", true},
    {"unsignedRebooting", "{urq, undefinedReason, 2018}", "none", true},
    {"unsignedReregistration", "{urq, reregistrationRequired}", "none", true},
    {"unsignedUnregistering", "{urq, undefinedReason, 2015}", "none", true},
    {"tamperedRestart", "{urq, undefinedReason}", "tampered", true},
    {"wrongValueRestart", "{urq, undefinedReason}", "wrong", true},
};

void PrintTo(const UnsignedUrqCase& c, std::ostream* os) { *os << c.name; }

class UnsignedUrq : public RasSimOutcome, public ::testing::WithParamInterface<UnsignedUrqCase> {};

// Under the key exchange only a signed unregistration is served: an
// unsigned, tampered or wrongly signed one changes nothing and gets no
// answer, whatever it asks for.
TEST_P(UnsignedUrq, OnlyASignedUnregistrationIsServed) {
  const UnsignedUrqCase& c = GetParam();
  Start(std::string(kKeyExchange) + "{urq, [{icv, " + c.signing + "}]}.\n" +
        "{rrq, 1, [confirm, {delay, 300}, " + c.urq + "]}.\n");
  Register();
  ASSERT_NE(m_pCurSession, nullptr);
  ASSERT_NE(m_pCurSession->ICVProc(), nullptr);
  merrow_test::ClearNeighbourCalls();
  merrow_test::ClearSyslogLines();
  ASSERT_TRUE(sim_->WaitFor("ras send urq")) << sim_->logs();
  EXPECT_EQ(Receive(), c.dropped ? kDropped : 0u) << sim_->logs();
  if (c.dropped) {
    // Left as it was: registered, the session kept, the channel open,
    // nothing confirmed. The next request reaches the simulator after any
    // confirm would have.
    EXPECT_TRUE(Logged(kAlert));
    EXPECT_EQ(merrow_test::RestartCalls(), 0);
    EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
    EXPECT_FALSE(bLOGOFF);
    EXPECT_NE(m_pCurSession, nullptr);
    EXPECT_FALSE(Logged("mHAL_api_SendUCF: ras_request(EM_RAS_STIM_UCF_RSP)"));
    mHAL_api_setSwitchInfoRequestType(3);
    mHAL_api_SendNSM();
    ASSERT_TRUE(sim_->WaitFor("ras request nsm n=1")) << sim_->logs();
    EXPECT_FALSE(sim_->Logged("ras answer ucf")) << sim_->logs();
    mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  } else {
    EXPECT_TRUE(sim_->WaitFor("ras answer ucf")) << sim_->logs();
    EXPECT_EQ(merrow_test::RestartCalls(), 1);
    EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_IDLE);
    EXPECT_FALSE(Logged(kAlert));
  }
  sim_->CheckCapture();
}

INSTANTIATE_TEST_SUITE_P(Signing, UnsignedUrq, ::testing::ValuesIn(kUnsignedUrqCases),
                         [](const ::testing::TestParamInfo<UnsignedUrqCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(RasSimOutcome, UnsignedConfirmDoesNotCompleteAFirstRegistration) {
  Start(std::string(kKeyExchange) + "{rcf, [{icv, none}]}.\n");
  SendGrq();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  ASSERT_TRUE(sim_->WaitFor("ras send rcf")) << sim_->logs();
  EXPECT_EQ(Receive(), kDropped) << sim_->logs();
  EXPECT_TRUE(Logged(kAlert));
  EXPECT_TRUE(Logged("mHAL_RAS_IncomingMsg_Validate: unsigned RCF does not repeat the registration"));
  // Still pending: the request is sent again at its time.
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_DISC_DONE);
  EXPECT_TRUE(mHAL_ras_TimerRunning(&g_ras_term_info));
  EXPECT_EQ(merrow_test::RegiIndCalls(), 0);
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  EXPECT_EQ(sim_->CheckCapture(), "0,1,3,4");
}

struct ReregistrationCase {
  const char* name;
  const char* options;  // of the second confirm
  bool served;
};

const ReregistrationCase kReregistrationCases[] = {
    {"unsignedUnchanged", "[{icv, none}]", true},
    {"signedNewIdentifier", "[{endpoint_id, \"CS-EP-2\"}]", true},
    {"unsignedNewIdentifier", "[{icv, none}, {endpoint_id, \"CS-EP-2\"}]", false},
    {"unsignedNewSignallingAddress", "[{icv, none}, {sig_address, {\"127.0.0.2\", 1720}}]", false},
    {"tamperedUnchanged", "[{icv, tampered}]", false},
};

void PrintTo(const ReregistrationCase& c, std::ostream* os) { *os << c.name; }

class Reregistration : public RasSimOutcome, public ::testing::WithParamInterface<ReregistrationCase> {};

// A second registration, after a new discovery, answered by a confirm that
// repeats the first or changes it.
TEST_P(Reregistration, UnsignedConfirmMayOnlyRepeatTheRegistration) {
  const ReregistrationCase& c = GetParam();
  Start(std::string(kKeyExchange) + "{rrq, 2, {confirm, " + c.options + "}}.\n");
  Register();
  const uint32_t csAddress = g_ras_term_info.csAddress;
  const uint16_t csPort = g_ras_term_info.csPort;
  const std::u16string id(g_ras_term_info.endpointIdentifier.value,
                          g_ras_term_info.endpointIdentifier.length);
  ASSERT_EQ(id, u"CS-EP-1");
  uint8_t buf[eMSG_BufHCM];
  while (mMSG_RecvHCMNoWiat(buf, sizeof buf) > 0) {
  }
  SendGrq();
  EXPECT_EQ(Receive(), 0u) << sim_->logs();
  ASSERT_TRUE(sim_->WaitFor("ras request rrq n=2")) << sim_->logs();
  merrow_test::ClearSyslogLines();
  EXPECT_EQ(Receive(), c.served ? 0u : kDropped) << sim_->logs();
  EXPECT_EQ(Logged(kAlert), !c.served);
  if (c.served) {
    EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
    EXPECT_EQ(merrow_test::RegiIndCalls(), 2);
  } else {
    EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_DISC_DONE);
    EXPECT_TRUE(mHAL_ras_TimerRunning(&g_ras_term_info));
    EXPECT_EQ(merrow_test::RegiIndCalls(), 1);
    EXPECT_EQ(g_ras_term_info.csAddress, csAddress);
    EXPECT_EQ(g_ras_term_info.csPort, csPort);
    EXPECT_EQ(std::u16string(g_ras_term_info.endpointIdentifier.value,
                             g_ras_term_info.endpointIdentifier.length),
              id);
    mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  }
  EXPECT_EQ(sim_->CheckCapture(), "0,1,3,4,0,1,3,4");
}

INSTANTIATE_TEST_SUITE_P(Confirms, Reregistration, ::testing::ValuesIn(kReregistrationCases),
                         [](const ::testing::TestParamInfo<ReregistrationCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
