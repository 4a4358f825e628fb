// Registration confirms and rejects: the reject reasons and login-denied
// reasons to codes, the next step each code takes, and what an accepted
// registration leaves behind.
#include "libmerrow/h323/ras/ras_rcf.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"

#include <memory>

#include "libmerrow/h323/gk/gk_lists.h"
#include "libmerrow/h323/h225ext.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/security/pwd_sym_enc_session.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using ras_test::Decoded;
using ras_test::DecodeRas;

using merrow_test::Logged;

using merrow_test::HasEvent;

// Checks the two code tables first, then runs whole answers through mHAL_RAS_processRRJ and
// mHAL_RAS_processRCF. Reject, Confirm and ConfirmLogin build an answer from the fixture's members
// and hand it over in the same call. What follows is read from g_ras_term_info, the log, the
// events and the HCM queue. A reject may leave prompts open, which ReleaseWaits answers before the
// step behind them can be checked. An accepted confirm can start the keep-alive thread and queue a
// message, so tests that send several answers stop the one and drain the other in between.
TEST(RrjCodes, RejectReasonsAndLoginDeniedReasonsGiveTheirCodes) {
  const struct {
    int reason;
    int code;
  } reasons[] = {{1, 24}, {2, 15}, {3, 29}, {4, 19}, {5, 25}, {6, 28}, {7, 9},
                 {8, 4},  {9, 4},  {10, 13}, {11, 26}, {12, 5}, {0, 23}, {13, 23}, {19, 23}};
  for (const auto& c : reasons) EXPECT_EQ(mHAL_ras_RRJReasonToCode(c.reason), c.code) << c.reason;
  const struct {
    int denied;
    int code;
  } denied[] = {{1, 14}, {2, 1},  {3, 2},  {4, 3},   {5, 27},  {6, 20},
                {7, 21}, {8, 22}, {9, 5},  {11, 30}, {10, 23}, {12, 23}};
  // denialDiagnosticCodeSent (9) keeps the code it is given.
  for (const auto& c : denied) EXPECT_EQ(mHAL_ras_LoginDeniedToCode(c.denied, 5), c.code) << c.denied;
}

// Starts each test between discovery and registration, with request number 10 outstanding, so an
// answer carrying 10 is in sequence.
class RasRcfTest : public ras_test::RasLoopback {
 protected:
  void SetUp() override {
    RasLoopback::SetUp();
    if (HasFatalFailure()) return;
    merrow_test::ClearSyslogLines();
    g_ras_term_info.seqNum = 10;
    g_ras_term_info.currentState = CURRENT_STATE_DISC_DONE;
    // A value other than 0 keeps the RAS keep-alive thread from starting, and tests that expect
    // the thread would fail.
    vHAL_TCPKeepAlive = 0;
    // Set on purpose, so that a handler clearing it can be noticed.
    bExtInUse = true;
  }
  void TearDown() override {
    // An accepted registration may have left the keep-alive thread running. It has to end before
    // the base fixture is taken down.
    mHAL_ras_Stop_Reg_KeepAliveTimer();
    nsd_.reset();
    g_ras_term_info.rcvUnsigned = false;
    RasLoopback::TearDown();
  }

  // One alternate gatekeeper, 10.9.9.9:1719, for the next answer.
  void WithAlternate() {
    alternate_ = EmAlternateGK{};
    alternate_.rasAddress.choice = EmipAddress_chosen;
    alternate_.rasAddress.u.ipAddress.ip.length = 4;
    const uint8_t ip[4] = {10, 9, 9, 9};
    std::memcpy(alternate_.rasAddress.u.ipAddress.ip.value, ip, 4);
    alternate_.rasAddress.u.ipAddress.port = 1719;
    alternate_.needToRegister = true;
    // Points at a member, so the list stays valid for each answer built until a test empties it.
    // Reject and Confirm both pick it up from here, and a count of 0 means an answer without
    // alternates.
    alternates_ = {1, &alternate_};
  }

  // An h225ext message encoded into `p`.
  void Nsd(EmNonStandardParameter& p, uint16_t choice, uint16_t reason = 0) {
    nsd_ = std::make_unique<NsdMessage>(p);
    nsd_->choice = choice;
    if (choice == H225eloginDenied_chosen) nsd_->u.loginDenied.loginDeniedReason.choice = reason;
    // As in any helper, a failed ASSERT returns from here only. The caller would go on with data
    // that was not encoded.
    ASSERT_EQ(nsd_->Encode(), 0);
  }

  void Reject(uint16_t reason, int denied) {
    EmRasMessage m{};
    m.choice = EmregistrationReject_chosen;
    EmRegistrationReject& rrj = m.u.registrationReject;
    rrj.requestSeqNum = seq_;
    rrj.rejectReason.choice = reason;
    // altGKInfo is optional in a reject, so it counts only with its present bit. In a confirm the
    // list has no such bit and is assigned as it is, even when empty.
    if (alternates_.count != 0) {
      rrj.bit_mask |= EmRegistrationReject_altGKInfo_present;
      rrj.altGKInfo.alternateGatekeeper = alternates_;
    }
    if (denied > 0) {
      rrj.bit_mask |= EmRegistrationReject_nonStandardData_present;
      Nsd(rrj.nonStandardData, H225eloginDenied_chosen, static_cast<uint16_t>(denied));
    } else if (denied < 0) {
      // Data of another vendor's identifier.
      rrj.bit_mask |= EmRegistrationReject_nonStandardData_present;
      // The payload is encoded properly first and the kind of identifier changed afterwards, so
      // the identifier alone makes the data unreadable.
      Nsd(rrj.nonStandardData, H225elogoutRequest_chosen);
      rrj.nonStandardData.nonStandardIdentifier.choice = EmNonStandardIdentifier_h221NonStandard_chosen;
    }
    _EmH225RASMsg msg{&m, 0};
    mHAL_RAS_processRRJ(&g_ras_term_info, &msg);
  }

  // A registration confirm with a call-signalling address of `kind`.
  void Confirm(bool ttl, uint32_t ttlValue, uint16_t kind, bool nsd, uint32_t buttons = 0) {
    EmRasMessage m{};
    m.choice = EmregistrationConfirm_chosen;
    EmRegistrationConfirm& rcf = m.u.registrationConfirm;
    rcf.requestSeqNum = seq_;
    rcf.alternateGatekeeper = alternates_;
    if (ttl) {
      rcf.bit_mask |= EmRegistrationConfirm_timeToLive_present;
      rcf.timeToLive = ttlValue;
    }
    // For a kind other than IPv4 the address itself stays zero, which is enough for a test that
    // looks at the kind alone. The message points at this local, so it must outlive the call to
    // the handler at the end.
    EmTransportAddress cs{};
    cs.choice = kind;
    if (kind == EmipAddress_chosen) {
      cs.u.ipAddress.ip.length = 4;
      const uint8_t ip[4] = {10, 1, 2, 3};
      std::memcpy(cs.u.ipAddress.ip.value, ip, 4);
      cs.u.ipAddress.port = 1720;
    }
    rcf.callSignalAddress = {1, &cs};
    // Three UTF-16 units with no terminator; the length travels beside the pointer.
    char16_t id[3] = {u'e', u'p', u'1'};
    rcf.endpointIdentifier = {3, id};
    if (nsd) {
      rcf.bit_mask |= EmRegistrationConfirm_nonStandardData_present;
      std::vector<H225eButtonInfo> list(buttons);
      // Button i gets index i + 1 and type 100 + i, so both the first and the last one kept can be
      // recognised in the call manager's list.
      for (uint32_t i = 0; i < buttons; ++i) {
        list[i].buttonModule.choice = 1;
        list[i].buttonIndex = static_cast<uint8_t>(i + 1);
        list[i].buttonType = static_cast<uint16_t>(100 + i);
      }
      nsd_ = std::make_unique<NsdMessage>(rcf.nonStandardData);
      nsd_->choice = H225eloginAccepted_chosen;
      if (buttons > 0) {
        nsd_->u.loginAccepted.bit_mask |= H225ebuttonInfo_present;
        nsd_->u.loginAccepted.buttonInfo = {buttons, list.data()};
      }
      ASSERT_EQ(nsd_->Encode(), 0);
    }
    _EmH225RASMsg msg{&m, 0};
    mHAL_RAS_processRCF(&g_ras_term_info, &msg);
  }

  // A registration confirm whose loginAccepted `fill` completes.
  template <class Fill>
  void ConfirmLogin(Fill fill) {
    EmRasMessage m{};
    m.choice = EmregistrationConfirm_chosen;
    EmRegistrationConfirm& rcf = m.u.registrationConfirm;
    // Fixed at 10 here, not taken from seq_, so a test using this helper must leave the counter at
    // a value that accepts 10.
    rcf.requestSeqNum = 10;
    rcf.bit_mask |= EmRegistrationConfirm_timeToLive_present;
    rcf.timeToLive = 60;
    EmTransportAddress cs{};
    cs.choice = EmipAddress_chosen;
    cs.u.ipAddress.ip.length = 4;
    cs.u.ipAddress.port = 1720;
    rcf.callSignalAddress = {1, &cs};
    rcf.bit_mask |= EmRegistrationConfirm_nonStandardData_present;
    nsd_ = std::make_unique<NsdMessage>(rcf.nonStandardData);
    nsd_->choice = H225eloginAccepted_chosen;
    // Runs after the choice is set and before encoding, so `fill` can set any optional field as
    // long as it also sets the present bit.
    fill(nsd_->u.loginAccepted);
    ASSERT_EQ(nsd_->Encode(), 0);
    _EmH225RASMsg msg{&m, 0};
    mHAL_RAS_processRCF(&g_ras_term_info, &msg);
  }

  // False can mean that nothing came in time, that the bytes could not be decoded or that another
  // message came.
  bool PeerGotGrq() {
    std::vector<uint8_t> bytes;
    Decoded d;
    return PeerReceive(&bytes, 500) && DecodeRas(bytes, &d) &&
           d.value->choice == EmgatekeeperRequest_chosen;
  }

  // The registration screen's answer to every prompt pending.
  void ReleaseWaits() {
    // Answering one prompt can bring up the next, hence the loop. The wait is marked as ended
    // first and its continuation run after that. The ASSERT leaves the loop if there is nothing to
    // run, which would otherwise spin forever.
    while (mHAL_ras_WaitingMMI()) {
      mHAL_ras_StopWaitMMI();
      ASSERT_TRUE(mHAL_ras_RunWaitMMI());
    }
  }

  std::unique_ptr<NsdMessage> nsd_;
  uint32_t seq_ = 10;  // requestSeqNum of the answers
  EmAlternateGK alternate_{};
  EmSeqOfAlternateGK alternates_{};
};

TEST_F(RasRcfTest, RejectsTakeTheStepOfTheirCode) {
  // The login-denied reason decides over the reject reason when both are there. Reason 7 alone
  // gives code 9, but with denied reason 4 it gives 3, with 11 it gives 30 and with 5 it gives 27.
  // Reason 12 gives 5, and denied reason 9 keeps that 5, the code that clears extension and
  // password. Reason 1 with unreadable data reports its code 24 but does not register again.
  const struct {
    uint16_t reason;
    int denied;        // loginDenied reason, 0 none, -1 undecodable data
    const char* step;  // the line of the step taken
    bool keysCleared;
  } cases[] = {
      {1, 0, "mHAL_RAS_processRRJ: RAS_DISCOVERY_REQUIRED - re-register", false},
      {1, -1, "mHAL_h323_RegistrationFailed: nErrorCode = 24", false},
      {10, 0, "mHAL_h323_RegistrationFailed: nErrorCode = 13", false},
      {7, 4, "mHAL_h323_RegistrationFailed: nErrorCode = 3", false},
      {12, 9, "mHAL_RAS_processRRJ: INIT_ENTER_EXT2", true},
      {7, 11, "mHAL_RAS_processRRJ: Call is unknown to server", false},
      {7, 5, "mHAL_h323_RegistrationFailed: nErrorCode = 27", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reason << "/" << c.denied);
    merrow_test::ClearNeighbourCalls();
    merrow_test::ClearSyslogLines();
    // Stored afresh in each round, since the round with code 5 erases both.
    mHAL_cfg_setExtension("4711");
    mHAL_cfg_setPassword("s3cret");
    g_ras_term_info.currentState = CURRENT_STATE_DISC_DONE;
    bExtInUse = true;
    Reject(c.reason, c.denied);
    // The user answers the prompts.
    ReleaseWaits();
    EXPECT_TRUE(Logged(c.step));
    // Data that cannot be read skips the step of the code.
    EXPECT_EQ(bExtInUse, c.denied < 0);
    char ext[kRasExtensionSize];
    mHAL_cfg_getExtension(ext, sizeof ext);
    // An empty string means that the extension was erased. That is expected for code 5 alone.
    EXPECT_EQ(ext[0] == '\0', c.keysCleared);
    if (c.keysCleared) {
      EXPECT_TRUE(HasEvent(44) && HasEvent(45));
    }
    // The discovery asked for stays unanswered.
    mHAL_ras_cancelActiveOperations();
    // The step taken may have sent a request and moved the counter on, while the next reject again
    // carries 10.
    g_ras_term_info.seqNum = 10;
  }
}

TEST_F(RasRcfTest, ExtensionInUseWaitsInTheBackground) {
  Reject(7, 2);  // userLoggedIn
  // The flag stays set here, unlike after the rejects in the table above whose data could be read.
  EXPECT_TRUE(bExtInUse);
  EXPECT_TRUE(bBackgroundRegister);
  EXPECT_TRUE(mHAL_ras_waitRegExpireRunning());
  EXPECT_TRUE(HasEvent(44));
  EXPECT_TRUE(mHAL_ras_WaitingMMI());
  // Event 48 belongs to the step behind the prompt, so it must not appear before ReleaseWaits has
  // answered it.
  EXPECT_FALSE(HasEvent(48));
  ReleaseWaits();
  EXPECT_TRUE(HasEvent(48));
}

TEST_F(RasRcfTest, RejectOfAKeepAliveClosesTheChannelWhateverItsSequence) {
  // In this state a reject can only answer a keep-alive, so it is acted on without the sequence
  // check. Before registration the same distance between 10 and 100 would get it dropped.
  g_ras_term_info.currentState = CURRENT_STATE_REG_DONE;
  g_ras_term_info.seqNum = 100;  // the reject's 10 is old
  Reject(12, 0);
  EXPECT_TRUE(Logged("mHAL_RAS_processRRJ: Keepalive RRJ message received"));
  EXPECT_TRUE(HasEvent(40));
  // The reject closes the channel but does not start a new discovery by itself.
  EXPECT_FALSE(PeerGotGrq());
}

TEST_F(RasRcfTest, AcceptedRegistrationCompletesAndAsksForTheSignallingChannel) {
  g_ras_term_info.keepAlivePeriod = 0;
  Confirm(true, 3, EmipAddress_chosen, true);
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
  // The server sent a time-to-live of 3, and the period becomes 10 instead.
  EXPECT_EQ(g_ras_term_info.keepAlivePeriod, 10);
  EXPECT_EQ(g_ras_term_info.csPort, 1720);
  const uint8_t ip[4] = {10, 1, 2, 3};
  // Compared byte by byte, because the address is kept in the order in which it came from the
  // message.
  EXPECT_EQ(std::memcmp(&g_ras_term_info.csAddress, ip, 4), 0);
  ASSERT_EQ(g_ras_term_info.endpointIdentifier.length, 3u);
  EXPECT_EQ(g_ras_term_info.endpointIdentifier.value[2], u'1');
  EXPECT_FALSE(bExtInUse);
  EXPECT_TRUE(HasEvent(54));
  EXPECT_EQ(merrow_test::RegiIndCalls(), 1);
  uint8_t buf[eMSG_BufHCM];
  // Exactly this message asks for the signalling connection; its header is checked for mtTCPCON
  // below.
  ASSERT_EQ(mMSG_RecvHCMNoWiat(buf, sizeof buf), 24);
  mMSG_MsgHdr hdr;
  std::memcpy(&hdr, buf, sizeof hdr);
  EXPECT_EQ(hdr.type, static_cast<uint32_t>(mtTCPCON));
  EXPECT_TRUE(mHAL_ras_KeepAliveRunning());

  // A keep-alive answer with another time-to-live replaces the period.
  Confirm(true, 60, EmipAddress_chosen, false);
  // This confirm has no login answer and is still accepted, because the terminal is already
  // registered. Before registration the same confirm is a failure, as a later test shows.
  EXPECT_EQ(g_ras_term_info.keepAlivePeriod, 60);
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
  EXPECT_TRUE(mHAL_ras_KeepAliveRunning());
}

TEST_F(RasRcfTest, AcceptedRegistrationHandsAtMost25ButtonsToTheCallManager) {
  // One count below the limit and one above it.
  for (const uint32_t sent : {3u, 30u}) {
    SCOPED_TRACE(sent);
    merrow_test::ClearNeighbourCalls();
    g_ras_term_info.currentState = CURRENT_STATE_DISC_DONE;
    Confirm(false, 0, EmipAddress_chosen, true, sent);
    ASSERT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
    const std::vector<CallMgr_Button> list = merrow_test::ButtonList();
    // For 3 buttons all are kept and the last code is 102. For 30 the list ends at 25, so the last
    // code is 100 + 25 - 1 = 124.
    const size_t kept = std::min<size_t>(sent, kCallMgrButtonMax);
    ASSERT_EQ(list.size(), kept);
    EXPECT_EQ(list[0].buttonNumber, 1);
    EXPECT_EQ(list[0].featureCode, 100);
    EXPECT_EQ(list[kept - 1].featureCode, 100 + kept - 1);
    // The thread and the queued connection request of this round must be gone before the next
    // confirm arrives.
    mHAL_ras_Stop_Reg_KeepAliveTimer();
    uint8_t buf[eMSG_BufHCM];
    while (mMSG_RecvHCMNoWiat(buf, sizeof buf) > 0) {
    }
  }
}

TEST_F(RasRcfTest, LoginAnswerTakesRecoveryQosAndCallState) {
  // Starts from zeroed values, so that the signalling DSCP of 46 further down can only come from
  // the login answer.
  LOCALQOS q{};
  mHAL_init_setLocalQos(&q);
  H225eQoSParameterValue control{};
  control.service.choice = H225econtrol_chosen;
  control.bit_mask = H225elayer3param_present;
  control.layer3param = 46;
  ConfirmLogin([&](H225eLoginAccepted& la) {
    // Each optional field needs its bit here as well as its value, or it would not be part of the
    // encoded message.
    la.bit_mask |= H225eLoginAccepted_signalingChannelRecoveryAlgorithmVersion_present |
                   H225esignalingChannelRecovery_present | H225eqosParameters_present |
                   H225elocationName_present;
    la.signalingChannelRecoveryAlgorithmVersion = 1;
    la.signalingChannelRecovery.tcpKeepaliveInfo.updateType.choice =
        H225eenableTcpKeepalive_chosen;
    la.signalingChannelRecovery.tcpKeepaliveInfo.updateType.u.enableTcpKeepalive = {30, 5, 10};
    la.qosParameters = {1, &control};
    std::strcpy(la.locationName, "Lab");
  });
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
  EXPECT_EQ(m_nSignalingRecoveryAlgorithm, 1);
  EXPECT_STREQ(g_ras_term_info.locationName, "Lab");
  mHAL_init_getLocalQos(&q);
  EXPECT_EQ(q.dscpSignal, 46);
  // TCP keep-alive of the signalling channel replaces RAS keep-alives.
  EXPECT_EQ(vHAL_TCPKeepAlive, 1);
  EXPECT_FALSE(mHAL_ras_KeepAliveRunning());
  EXPECT_EQ(merrow_test::RegiIndCalls(), 1);
  uint8_t buf[eMSG_BufHCM];
  // Empties the queue, as the last part of this test expects to find nothing in it.
  while (mMSG_RecvHCMNoWiat(buf, sizeof buf) > 0) {
  }

  // Disabled TCP keep-alive: RAS keep-alives run; no version: the old
  // recovery algorithm.
  g_ras_term_info.currentState = CURRENT_STATE_DISC_DONE;
  ConfirmLogin([](H225eLoginAccepted& la) {
    // The version bit is left out. The algorithm must then fall back to 0, although the first
    // login had set it to 1.
    la.bit_mask |= H225esignalingChannelRecovery_present;
    la.signalingChannelRecovery.tcpKeepaliveInfo.updateType.choice =
        H225edisableTcpKeepalive_chosen;
  });
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
  EXPECT_EQ(m_nSignalingRecoveryAlgorithm, 0);
  EXPECT_EQ(vHAL_TCPKeepAlive, 0);
  EXPECT_TRUE(mHAL_ras_KeepAliveRunning());
  mHAL_ras_Stop_Reg_KeepAliveTimer();
  while (mMSG_RecvHCMNoWiat(buf, sizeof buf) > 0) {
  }

  // During a recovery on a call the server no longer holds, the
  // registration waits: state 1, no channel.
  merrow_test::ClearNeighbourCalls();
  g_ras_term_info.currentState = CURRENT_STATE_DISC_DONE;
  // Both flags together make the case: a link being recovered while a call is up. The login answer
  // is left empty, so it reports no call on the server's side.
  m_bLinkRecovery = true;
  m_bOnCall = true;
  ConfirmLogin([](H225eLoginAccepted&) {});
  // Put back at once, before any check, because other tests rely on both being false.
  m_bLinkRecovery = false;
  m_bOnCall = false;
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_DISC_DONE);
  EXPECT_EQ(merrow_test::RegiIndCalls(), 0);
  // A negative length means an empty queue, so no signalling connection was asked for.
  EXPECT_LT(mMSG_RecvHCMNoWiat(buf, sizeof buf), 0);
  EXPECT_FALSE(m_bServerCallState);
}

TEST_F(RasRcfTest, KeepAliveThreadAsksEachPeriodAndWaitsForTheAnswer) {
  // No period, or TCP keep-alives: no thread.
  g_ras_term_info.keepAlivePeriod = 0;
  EXPECT_EQ(mHAL_ras_Start_Reg_KeepAliveTimer(0), 0);
  EXPECT_FALSE(mHAL_ras_KeepAliveRunning());
  g_ras_term_info.keepAlivePeriod = 3;
  vHAL_TCPKeepAlive = 1;
  mHAL_ras_Start_Reg_KeepAliveTimer(0);
  EXPECT_FALSE(mHAL_ras_KeepAliveRunning());
  // The period of 3 is replaced by 10 even though TCP keep-alive prevents the thread from
  // starting.
  EXPECT_EQ(g_ras_term_info.keepAlivePeriod, 10);
  vHAL_TCPKeepAlive = 0;

  // On the board's virtual clock: the request comes at the period, not before.
  using plat::board::Clock;
  // From here time moves only through Advance, so the test does not depend on how fast the machine
  // is.
  Clock::SetVirtual(true);
  // Others may already be waiting on the clock, so the count is taken before the thread starts. A
  // higher count later means that the new thread has begun its wait.
  const size_t waiting = Clock::Waiters();
  g_ras_term_info.keepAlivePeriod = 5;
  ASSERT_EQ(mHAL_ras_Start_Reg_KeepAliveTimer(0), 0);
  EXPECT_TRUE(mHAL_ras_KeepAliveRunning());
  // Without this the clock could be moved before the thread has fixed its deadline, and the
  // request would then come too late. It gives up after 2000 tries of about a millisecond.
  for (int i = 0; i < 2000 && Clock::Waiters() <= waiting; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  uint8_t buf[eMSG_BufHCM];
  Clock::Advance(4900 * plat::board::kMillis);
  // Real time, to let the thread run if it was wrongly woken. 4.9 of the 5 seconds have passed, so
  // nothing may be queued yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LT(mMSG_RecvHCMNoWiat(buf, sizeof buf), 0);
  // Completes the 5 seconds. The thread reacts on its own schedule, so the queue is polled in real
  // time instead of being read once.
  Clock::Advance(100 * plat::board::kMillis);
  int n = -1;
  for (int i = 0; i < 2000 && n < 0; ++i) {
    n = mMSG_RecvHCMNoWiat(buf, sizeof buf);
    if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(n, 24);
  mMSG_MsgHdr hdr;
  std::memcpy(&hdr, buf, sizeof hdr);
  EXPECT_EQ(hdr.type, static_cast<uint32_t>(mtREREGISTER));
  EXPECT_EQ(hdr.subType, static_cast<uint32_t>(stLINKSTAT));
  // Marks a request as sent and not yet answered. While it is 1 the thread sends no other one.
  EXPECT_EQ(KARRQ_send_flag.load(), 1);
  // No second request while the first is unanswered, however long.
  Clock::Advance(20 * plat::board::kSeconds);
  // The 20 seconds are four more periods, so a thread that ignored the flag would have queued
  // another request by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LT(mMSG_RecvHCMNoWiat(buf, sizeof buf), 0);
  // The argument 1 clears the flag, where the 0 used above starts the thread for the first time.
  mHAL_ras_Start_Reg_KeepAliveTimer(1);
  EXPECT_EQ(KARRQ_send_flag.load(), 0);
  // Stopping ends the wait at once.
  mHAL_ras_Stop_Reg_KeepAliveTimer();
  EXPECT_FALSE(mHAL_ras_KeepAliveRunning());
  // Comes after the stop, so that no keep-alive thread is still waiting on the virtual clock when
  // real time returns.
  Clock::SetVirtual(false);
}

TEST_F(RasRcfTest, ConfirmsThatCannotCompleteTheRegistration) {
  // IPv6 call-signalling address: stays in state 1, no channel.
  Confirm(false, 0, Emip6Address_chosen, true);
  // State and channel are left as they were, so the confirm has neither completed the registration
  // nor reported it as failed.
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_DISC_DONE);
  EXPECT_EQ(merrow_test::RegiIndCalls(), 0);
  // Without the login answer: failure 35, state 0.
  Confirm(false, 0, EmipAddress_chosen, false);
  EXPECT_TRUE(Logged("mHAL_RAS_processRCF: RCF without non-standard message"));
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_IDLE);
  // Out of sequence: dropped.
  g_ras_term_info.currentState = CURRENT_STATE_DISC_DONE;
  // With the counter at 12 the confirm's 10 is two behind, while just the current number and the
  // one before it are accepted.
  g_ras_term_info.seqNum = 12;
  Confirm(false, 0, EmipAddress_chosen, true);
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_DISC_DONE);
  EXPECT_EQ(merrow_test::RegiIndCalls(), 0);
}

TEST_F(RasRcfTest, AnswersRightAfterTheSequenceWrapAreInSequence) {
  g_ras_term_info.seqNum = 2;
  // From before the wrap: old.
  seq_ = 40000;
  Confirm(false, 0, EmipAddress_chosen, true);
  EXPECT_TRUE(Logged("mHAL_RAS_processRCF: bad seq number 40000"));
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_DISC_DONE);
  seq_ = 65534;
  Reject(10, 0);
  // Just one below the number that is accepted next, so this pins the edge of the window. The
  // terminal is not registered yet, so the reject does go through the sequence check.
  EXPECT_TRUE(Logged("mHAL_RAS_processRRJ: bad seq number (65534)"));
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_DISC_DONE);
  // 65535, the number before 2, answers the request before the last.
  seq_ = 65535;
  Confirm(false, 0, EmipAddress_chosen, true);
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
  EXPECT_EQ(merrow_test::RegiIndCalls(), 1);
}

// What an unsigned answer under the key exchange may not change: the
// alternates, the security session, the stored extension and password.
// The rest of its handling goes on as for a signed one.
TEST_F(RasRcfTest, UnsignedAnswersLeaveWhatNeedsTrust) {
  const char kAlert[] =
      "mHAL_RAS_IncomingMsg_Validate: Security Alert - RASIncomingMsg AuthenticateICV failed";
  const char kTaken[] = "mHAL_h323_ReceivedGatekeeperList_ras: Received alternate GK count is 1";
  // The signed round comes first and shows the full effect of each answer. The unsigned round
  // repeats the same steps, so every expectation written with `unsignedAnswer` states what
  // differs.
  for (const bool unsignedAnswer : {false, true}) {
    SCOPED_TRACE(unsignedAnswer ? "unsigned" : "signed");
    WithAlternate();
    // A registration confirm with alternates.
    merrow_test::ClearNeighbourCalls();
    merrow_test::ClearSyslogLines();
    g_ras_term_info.currentState = CURRENT_STATE_DISC_DONE;
    // Set on the terminal and not in the message: the handlers read the outcome of the signature
    // check from here.
    g_ras_term_info.rcvUnsigned = unsignedAnswer;
    Confirm(false, 0, EmipAddress_chosen, true);
    // The registration itself completes in both rounds; just the alternates are left out of the
    // unsigned one.
    EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
    EXPECT_EQ(Logged(kTaken), !unsignedAnswer);
    EXPECT_EQ(Logged("mHAL_RAS_processRCF: alternate gatekeepers not taken"), unsignedAnswer);
    EXPECT_EQ(Logged(kAlert), unsignedAnswer);
    uint8_t buf[eMSG_BufHCM];
    while (mMSG_RecvHCMNoWiat(buf, sizeof buf) > 0) {
    }
    mHAL_ras_Stop_Reg_KeepAliveTimer();

    // A reject of undefined reason with alternates: the session stays.
    merrow_test::ClearSyslogLines();
    // Each round needs a session of its own, since the signed round ends with it deleted. Both
    // call controls are given null as well, so that neither goes on using the old session.
    delete m_pCurSession;
    H225Q931CallControl::setCryptoSession(nullptr);
    H245CallControl::setCryptoSession(nullptr);
    m_pCurSession = new PwdSymEncSession(CString("s3cret"));
    g_ras_term_info.currentState = CURRENT_STATE_DISC_DONE;
    Reject(7, 0);
    ReleaseWaits();
    EXPECT_TRUE(Logged("mHAL_h323_RegistrationFailed: nErrorCode = 9"));
    // After a signed reject the pointer is null. After an unsigned one the new session is still
    // there, though the failure with code 9 is reported in both rounds.
    EXPECT_EQ(m_pCurSession != nullptr, unsignedAnswer);
    EXPECT_EQ(Logged("mHAL_RAS_processRRJ: security session kept"), unsignedAnswer);
    EXPECT_EQ(Logged(kTaken), !unsignedAnswer);
    EXPECT_EQ(Logged("mHAL_RAS_processRRJ: alternate gatekeepers not taken"), unsignedAnswer);
    // The password reject below is to carry no alternates. WithAlternate fills the list again at
    // the top of the next round.
    alternates_ = {};

    // A password error: the user is asked either way; the stored
    // extension and password stay.
    merrow_test::ClearSyslogLines();
    // Known values again, so that an extension found empty below was erased by this reject.
    mHAL_cfg_setExtension("4711");
    mHAL_cfg_setPassword("s3cret");
    g_ras_term_info.currentState = CURRENT_STATE_DISC_DONE;
    Reject(12, 0);
    ReleaseWaits();
    EXPECT_TRUE(Logged("mHAL_RAS_processRRJ: INIT_ENTER_EXT2"));
    EXPECT_TRUE(HasEvent(44));
    char ext[kRasExtensionSize];
    mHAL_cfg_getExtension(ext, sizeof ext);
    // Reason 12 gives code 5, which erases extension and password. Unsigned, the same step is
    // taken and the user is prompted, but 4711 stays stored.
    EXPECT_EQ(std::string(ext), unsignedAnswer ? "4711" : "");
    EXPECT_EQ(Logged("mHAL_RAS_processRRJ: extension and password kept"), unsignedAnswer);
    mHAL_ras_cancelActiveOperations();
    // The step may have advanced the counter, and the second round's answers again carry 10.
    g_ras_term_info.seqNum = 10;
  }
}

}  // namespace
