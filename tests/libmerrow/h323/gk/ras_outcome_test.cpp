// Registration outcomes: the error codes' status lines, the choice of the
// next address, and the reactions to failed discoveries and registrations,
// on a list of three configured call servers.
#include "libmerrow/h323/gk/ras_outcome.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "libmerrow/h323/ras/ras_wait.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using merrow_test::HasEvent;
using merrow_test::Logged;

TEST(RegErrorLines, EveryCodeGivesTheLineOfItsGroup) {
  // The groups as the error table lists them: line, UI text, log text, codes.
  const struct {
    int textId;
    const char* log;
    std::vector<int> codes;
  } groups[] = {
      {0, "", {0}},
      {3250, "Extension Error", {6}},
      {3251, "System Busy", {13, 37}},
      {3252, "Undefined Error", {4, 7, 8, 10, 11, 12, 16, 23}},
      {3253, "Password Error", {5}},
      {3254, "Extension in Use", {1, 2, 25}},
      {3255, "Incompatible", {15}},
      {3257, "System Error", {14, 17}},
      {3258, "Wrong Set Type", {3, 28}},
      {3259, "Resource Error", {18}},
      {3260, "Gatekeeper Error", {9}},
      {3261, "Emergency Option", {22}},
      {3262, "Limit Reached", {20, 27}},
      {3263, "License Error", {21}},
      {3264, "Call Error", {30}},
      {3265, "Request Error", {24}},
      {3266, "Packet Error", {19, 29}},
      {3267, "Encoding Error", {33, 35, 36, 40, 41, 42}},
      {3268, "Decoding Error", {34}},
      {3269, "RRQ exhausted", {31}},
      {3270, "NSM exhausted", {32}},
      {3271, "NAPT Error", {38}},
      {3272, "IPv6 in effect", {39, 43}},
      {3273, "IP Address Error", {26}},
  };
  int seen = 0;
  for (const auto& g : groups) {
    for (int code : g.codes) {
      SCOPED_TRACE(code);
      const RegErrorLine& line = mHAL_ras_RegErrorLineOf(code);
      EXPECT_EQ(line.textId, g.textId);
      EXPECT_STREQ(line.log, g.log);
      ++seen;
    }
  }
  EXPECT_EQ(seen, kRegErrorCodes);
  // Codes without a line, and codes out of range, give the empty line.
  for (int code : {44, 45, -1, 1000}) EXPECT_EQ(mHAL_ras_RegErrorLineOf(code).textId, 0) << code;
}

class RasOutcomeTest : public ras_test::RasLoopback {
 protected:
  void SetUp() override {
    RasLoopback::SetUp();
    if (HasFatalFailure()) return;
    H323CfgDBInfo_tag cfg{};
    for (int i = 0; i < 3; ++i)
      std::snprintf(cfg.H323_CallSrvInfo_DB.callSrvIP[i], kHalTextSize, "127.0.0.%d", i + 1);
    cfg.H323_CallSrvInfo_DB.callSrvPort = peerPort_;
    m_pGKAgentInitial->ClearAllData();
    ASSERT_EQ(mHAL_h323_PrepareGkList(&cfg), 0);
    merrow_test::SetOffHook(0);
    merrow_test::ClearSyslogLines();
    Registrations();
  }
  void TearDown() override {
    merrow_test::SetOffHook(0);
    RasLoopback::TearDown();
  }

  // The dotted address in use, "" without one.
  static std::string Current() {
    GKAddress* a = nullptr;
    if (m_pGKAgentCurrent == nullptr || m_pGKAgentCurrent->GetCurrentAddress(&a) != 0 || !a)
      return "";
    return a->m_text;
  }

  // Registrations asked of h323Main since the last call (mtREREGISTER
  // messages on its queue), the queue emptied.
  static int Registrations() {
    int n = 0;
    uint8_t buf[eMSG_BufHCM];
    while (mMSG_RecvHCMNoWiat(buf, sizeof buf) > 0) {
      mMSG_MsgHdr hdr;
      std::memcpy(&hdr, buf, sizeof hdr);
      if (hdr.type == mtREREGISTER) ++n;
    }
    return n;
  }

  static void ReleaseWaits() {
    while (mHAL_ras_WaitingMMI()) {
      mHAL_ras_StopWaitMMI();
      ASSERT_TRUE(mHAL_ras_RunWaitMMI());
    }
  }
};

TEST_F(RasOutcomeTest, NextRegistrationTakesTheFirstRuleThatFits) {
  // Stay: the same address.
  mHAL_h323_NextRegistration(true, false, 0);
  EXPECT_EQ(Current(), "127.0.0.1");
  EXPECT_EQ(Registrations(), 1);
  // Otherwise the next address, here on the next server.
  mHAL_h323_NextRegistration(false, false, 0);
  EXPECT_EQ(Current(), "127.0.0.2");
  EXPECT_EQ(Registrations(), 1);
  // On a call the current server is kept.
  merrow_test::SetOffHook(1);
  mHAL_h323_NextRegistration(false, true, 0);
  EXPECT_EQ(Current(), "127.0.0.2");
  merrow_test::SetOffHook(0);
  // Back to the primary server when asked.
  mHAL_h323_NextRegistration(false, true, 0);
  EXPECT_EQ(Current(), "127.0.0.1");
  EXPECT_TRUE(Logged("mHAL_h323_NextRegistration: User is not on a call. Moved to Primary Server"));
  // A running search timer keeps the server; an expired one is stopped
  // and the next server taken.
  m_nPSST = 3600;
  mHAL_h323_StartPrimaryServerSearchTimer(true);
  mHAL_h323_NextRegistration(false, false, 0);
  EXPECT_EQ(Current(), "127.0.0.1");
  m_nPSST = 0;
  mHAL_h323_NextRegistration(false, false, 0);
  EXPECT_EQ(Current(), "127.0.0.2");
  EXPECT_FALSE(mHAL_h323_IsPrimaryServerSearchTimerStarted());
  EXPECT_EQ(Registrations(), 4);
}

TEST_F(RasOutcomeTest, RegistrationFailuresTakeTheStepOfTheirCode) {
  const struct {
    int code;
    bool onCall;
    const char* address;  // in use afterwards
    int registrations;
    bool fromSecond = false;  // starts on the second server
  } cases[] = {
      {5, false, "127.0.0.1", 0},   // password error: the user is asked
      {25, false, "127.0.0.1", 0},  // extension in use
      {4, false, "127.0.0.2", 1},   // next server, its first address
      {9, false, "127.0.0.2", 1},
      {16, false, "127.0.0.2", 1},
      {3, false, "127.0.0.2", 1},   // wrong set type: marked, next server
      {24, false, "127.0.0.2", 1, true},  // the same address
      {26, false, "127.0.0.2", 1, true},
      {13, false, "127.0.0.1", 1, true},  // back to the primary server
      {5, true, "127.0.0.1", 1},    // on a call: a transient error
      {43, true, "127.0.0.1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    mHAL_h323_ResetIdle();
    if (c.fromSecond) mHAL_h323_MoveToNextServer();
    merrow_test::SetOffHook(c.onCall ? 1 : 0);
    mHAL_h323_RegistrationFailed(c.code);
    EXPECT_EQ(Current(), c.address);
    EXPECT_EQ(Registrations(), c.registrations);
    EXPECT_FALSE(mHAL_ras_WaitingMMI());
  }
  EXPECT_TRUE(Logged("mHAL_h323_RegistrationFailed: Transient error"));
}

TEST_F(RasOutcomeTest, WrongSetTypeEverywhereAsksForTheExtension) {
  mHAL_h323_RegistrationFailed(3);
  mHAL_h323_RegistrationFailed(3);
  mHAL_h323_RegistrationFailed(3);  // the last unmarked server
  EXPECT_EQ(Current(), "127.0.0.1");
  EXPECT_TRUE(Logged("mHAL_h323_RegistrationFailed: INIT_RRJ_ERROR - Wrong Set Type in RRJ"));
  EXPECT_TRUE(HasEvent(43));
  EXPECT_TRUE(mHAL_ras_WaitingMMI());
  EXPECT_FALSE(HasEvent(45));
  ReleaseWaits();
  EXPECT_TRUE(HasEvent(45));
  // Two servers were tried; the third failure asks the user.
  EXPECT_EQ(Registrations(), 2);
}

TEST_F(RasOutcomeTest, ErrorDisplayWaitsForTheUserBeforeTheReaction) {
  mHAL_ras_RegErrorTask(9);
  EXPECT_TRUE(Logged("mHAL_ras_RegErrorTask: INIT_RRJ_ERROR - Gatekeeper Error"));
  EXPECT_TRUE(HasEvent(43));
  EXPECT_FALSE(Logged("mHAL_h323_RegistrationFailed: nErrorCode = 9"));
  ReleaseWaits();
  EXPECT_TRUE(Logged("mHAL_h323_RegistrationFailed: nErrorCode = 9"));
  bool proceeding = false;
  for (const auto& e : merrow_test::UpdateInds())
    proceeding |= e.first == 40 && e.second == "4711 Login proceeding...";
  EXPECT_TRUE(proceeding);
  EXPECT_EQ(Current(), "127.0.0.2");

  // From code 31 on, and off hook, nothing is shown and nothing waits.
  merrow_test::ClearNeighbourCalls();
  mHAL_ras_RegErrorTask(31);
  merrow_test::SetOffHook(1);
  mHAL_ras_RegErrorTask(4);
  EXPECT_TRUE(Logged("mHAL_ras_RegErrorTask: No RRJ error is displayed while Offhook()"));
  EXPECT_FALSE(HasEvent(43));
  EXPECT_FALSE(mHAL_ras_WaitingMMI());
}

TEST_F(RasOutcomeTest, UnregistrationRegistersAgainOnlyWhenAsked) {
  mHAL_h323_UnregistrationReceived(0, false, false);
  EXPECT_FALSE(m_bLinkRecovery);
  EXPECT_EQ(Registrations(), 0);
  mHAL_h323_MoveToNextServer();
  mHAL_h323_UnregistrationReceived(0, true, false);
  EXPECT_TRUE(m_bLinkRecovery);
  EXPECT_TRUE(Logged("mHAL_h323_UnregistrationReceived: H323_REREGISTERING with first GK"));
  EXPECT_EQ(Current(), "127.0.0.1");
  EXPECT_EQ(Registrations(), 1);
  m_bLinkRecovery = false;
}

// Discovery failures wait on the board clock: the test steps it.
class RasDiscoveryFailedTest : public RasOutcomeTest {
 protected:
  void SetUp() override {
    RasOutcomeTest::SetUp();
    plat::board::Clock::SetVirtual(true);
  }
  void TearDown() override {
    plat::board::Clock::SetVirtual(false);
    RasOutcomeTest::TearDown();
  }

  // Runs the reaction to `code`, stepping board time while it waits on
  // the board clock: half of `notBeforeMs` at once, then a millisecond at
  // a time, so that the board time it ends at is its own to within its
  // thread's wake-up. True when that is no earlier than `notBeforeMs`.
  bool WaitsBetween(int code, int notBeforeMs, int doneByMs) {
    using plat::board::Clock;
    const plat::board::Nanos start = Clock::Now();
    const size_t waiting = Clock::Waiters();
    std::atomic<plat::board::Nanos> ended{-1};
    std::thread t([&] {
      mHAL_h323_DiscoveryFailed(code);
      ended = Clock::Now();
    });
    const auto step = [&](int ms) {
      // Into a wait on the board clock (or ended) first.
      for (int i = 0; i < 2000 && ended.load() < 0 && Clock::Waiters() == waiting; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Clock::Advance(static_cast<plat::board::Nanos>(ms) * plat::board::kMillis);
    };
    step(notBeforeMs / 2);
    for (int i = 0; i < 2 * doneByMs && ended.load() < 0; ++i) step(1);
    t.join();
    return ended.load() - start >= static_cast<plat::board::Nanos>(notBeforeMs) * plat::board::kMillis;
  }
};

TEST_F(RasDiscoveryFailedTest, NaptWaitsTwoSecondsMarksTheServerAndMovesOn) {
  EXPECT_TRUE(WaitsBetween(38, 2000, 2020));
  EXPECT_TRUE(m_pGKAgentCurrent->GetServer(0).m_bNaptInEffect != 0);
  EXPECT_EQ(Current(), "127.0.0.2");
  EXPECT_EQ(Registrations(), 1);
  EXPECT_TRUE(bLOGOFF);
  bLOGOFF = false;
}

TEST_F(RasDiscoveryFailedTest, OtherCodesWaitFourSecondsAndActOnTheList) {
  EXPECT_TRUE(WaitsBetween(6, 4000, 4020));
  EXPECT_TRUE(m_pGKAgentCurrent->GetServer(0).m_bNotSupportingExtension != 0);
  EXPECT_EQ(Current(), "127.0.0.2");
  EXPECT_EQ(Registrations(), 1);
  // No answer: the next address, through the next registration.
  EXPECT_TRUE(WaitsBetween(37, 4000, 4300));
  EXPECT_EQ(Current(), "127.0.0.3");
  EXPECT_EQ(Registrations(), 1);
  bLOGOFF = false;
}

TEST_F(RasDiscoveryFailedTest, EveryServerMarkedShowsExtensionErrorAndWaits) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WaitsBetween(6, 4000, 4020));
  EXPECT_TRUE(Logged("mHAL_h323_DiscoveryFailed: All Gks are marked. Extension error"));
  EXPECT_TRUE(HasEvent(41));
  EXPECT_EQ(Registrations(), 2);
  // Unmarked again, back at the primary server.
  EXPECT_EQ(m_pGKAgentCurrent->GetServer(2).m_bNotSupportingExtension, 0);
  EXPECT_EQ(Current(), "127.0.0.1");
  bLOGOFF = false;
}

}  // namespace
