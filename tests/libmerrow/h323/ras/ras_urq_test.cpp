// Server unregistrations (reasons and logout reasons to actions, what each
// action leaves) and RequestInProgress stretching a pending request.
#include "libmerrow/h323/ras/ras_urq.h"

#include <memory>

#include "libmerrow/h323/h225ext.h"
#include "libmerrow/main/hal_api.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using merrow_test::Logged;

using merrow_test::HasEvent;

TEST(UrqActions, ReasonsAndLogoutReasonsGiveTheirActions) {
  const struct {
    int reason;
    int action;
  } reasons[] = {{1, 0}, {2, 4}, {3, 2}, {4, 3}, {6, 3}};
  for (const auto& c : reasons) EXPECT_EQ(mHAL_ras_URQReasonToAction(c.reason), c.action) << c.reason;
  const struct {
    int reason;
    int action;
  } logout[] = {{2006, 0}, {2029, 0}, {2009, 1}, {2016, 1}, {2012, 4},
                {2015, 2}, {2018, 3}, {2033, 3}, {2013, 4}};
  // 2013 keeps the action it is given.
  for (const auto& c : logout) EXPECT_EQ(mHAL_ras_LogoutReasonToAction(c.reason, 4), c.action) << c.reason;
}

class RasUrqTest : public ras_test::RasLoopback {
 protected:
  void SetUp() override {
    RasLoopback::SetUp();
    if (HasFatalFailure()) return;
    merrow_test::ClearSyslogLines();
    g_ras_term_info.seqNum = 10;
    g_ras_term_info.currentState = CURRENT_STATE_REG_DONE;
    bLOGOFF = true;
  }
  void TearDown() override {
    nsd_.reset();
    bLOGOFF = false;
    g_ras_term_info.rcvUnsigned = false;
    RasLoopback::TearDown();
  }

  // A server unregistration with `reason` (0 none) and a logoutRequest of
  // `logoutReason` (0 none); `foreign` gives its data another vendor's
  // identifier, which the handset cannot read.
  void Unregister(int reason, int logoutReason, bool foreign = false) {
    EmRasMessage m{};
    m.choice = EmunregistrationRequest_chosen;
    EmUnregistrationRequest& urq = m.u.unregistrationRequest;
    urq.requestSeqNum = 77;
    if (reason > 0) {
      urq.bit_mask |= EmUnregistrationRequest_reason_present;
      urq.reason.choice = static_cast<uint16_t>(reason);
    }
    if (logoutReason > 0) {
      urq.bit_mask |= EmUnregistrationRequest_nonStandardData_present;
      nsd_ = std::make_unique<NsdMessage>(urq.nonStandardData);
      nsd_->choice = H225elogoutRequest_chosen;
      nsd_->u.logoutRequest.bit_mask = H225ereason_present;
      nsd_->u.logoutRequest.reason = static_cast<uint16_t>(logoutReason);
      ASSERT_EQ(nsd_->Encode(), 0);
      if (foreign)
        urq.nonStandardData.nonStandardIdentifier.choice = EmNonStandardIdentifier_h221NonStandard_chosen;
    }
    _EmH225RASMsg msg{&m, 0};
    mHAL_RAS_processURQ(&g_ras_term_info, &msg);
  }

  void Rip(uint32_t seq, uint16_t delay) {
    EmRasMessage m{};
    m.choice = EmrequestInProgress_chosen;
    m.u.requestInProgress.requestSeqNum = seq;
    m.u.requestInProgress.delay = delay;
    _EmH225RASMsg msg{&m, 0};
    mHAL_RAS_processRIP(&g_ras_term_info, &msg);
  }

  // Whether the handler asked for the UnregistrationConfirm.
  static bool Confirmed() { return Logged("mHAL_api_SendUCF: ras_request(EM_RAS_STIM_UCF_RSP)"); }

  std::unique_ptr<NsdMessage> nsd_;
};

TEST_F(RasUrqTest, TtlExpiredWithoutServerTextShowsUnknownAndRegistersAgain) {
  Unregister(2, 0);
  EXPECT_TRUE(HasEvent(49));
  EXPECT_TRUE(HasEvent(40));
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_IDLE);
  EXPECT_TRUE(Logged("mHAL_h323_UnregistrationReceived: H323_REREGISTERING with same Gk"));
  EXPECT_TRUE(Logged("mHAL_h323_NextRegistration: registering with the same address"));
  EXPECT_TRUE(Logged("mHAL_RAS_registerWithCurrentGk: msg(mtREGISTER) sent, length = 24"));
  EXPECT_EQ(merrow_test::RestartCalls(), 0);
}

TEST_F(RasUrqTest, LogoutReasonsDecideWhetherTheHandsetStaysOrRestarts) {
  Unregister(0, 2015);
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_UREG_DONE);
  EXPECT_TRUE(HasEvent(50));
  EXPECT_FALSE(Logged("mHAL_api_SendGRQ: ras_request(EM_RAS_STIM_GRQ_REQ)"));

  g_ras_term_info.currentState = CURRENT_STATE_REG_DONE;
  Unregister(1, 2018);
  EXPECT_EQ(merrow_test::RestartCalls(), 1);
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_IDLE);
}

TEST_F(RasUrqTest, AUserWhoMovedIsWaitedForInTheBackground) {
  Unregister(0, 2009);
  EXPECT_TRUE(bBackgroundRegister);
  EXPECT_TRUE(mHAL_ras_waitRegExpireRunning());
  EXPECT_TRUE(HasEvent(51));
  EXPECT_TRUE(mHAL_ras_WaitingMMI());
  EXPECT_FALSE(HasEvent(48));
  mHAL_api_StopWaitMMI();
  EXPECT_TRUE(mHAL_ras_RunWaitMMI());
  EXPECT_TRUE(HasEvent(48));
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_UREG_DONE);
  mHAL_ras_Stop_waitRegExpireTask();
  bBackgroundRegister = false;
  bExtInUse = false;
}

TEST_F(RasUrqTest, UnregistrationWhileNotRegisteredIsRefused) {
  g_ras_term_info.currentState = CURRENT_STATE_DISC_DONE;
  Unregister(1, 0);
  EXPECT_TRUE(Logged("mHAL_RAS_processURQ: not registered or not in registering state"));
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_DISC_DONE);
  EXPECT_TRUE(merrow_test::UpdateInds().empty());
}

TEST_F(RasUrqTest, RequestInProgressStretchesThePendingTimerWithinItsWindow) {
  // Nothing pending.
  Rip(10, 3000);
  EXPECT_TRUE(Logged("mHAL_RAS_processRIP: received RIP without any outstanding timer"));
  _EmRASMsgContext* pending = reinterpret_cast<_EmRASMsgContext*>(&g_ras_term_info);
  g_ras_term_info.rasTimerId = 1;
  g_ras_term_info.rasTimerMs = 500;
  g_ras_term_info.rasTimerData = pending;
  Rip(6, 3000);  // four below the counter
  EXPECT_EQ(g_ras_term_info.rasTimerMs, 500);
  Rip(8, 3000);  // two below
  EXPECT_EQ(g_ras_term_info.rasTimerMs, 3000);
  Rip(10, 0);
  EXPECT_EQ(g_ras_term_info.rasTimerMs, 3000);
  g_ras_term_info.rasTimerId = -1;
  g_ras_term_info.rasTimerMs = 0;
  g_ras_term_info.rasTimerData = nullptr;
}

TEST_F(RasUrqTest, RequestInProgressWindowSpansTheSequenceWrap) {
  g_ras_term_info.rasTimerId = 1;
  g_ras_term_info.rasTimerMs = 500;
  g_ras_term_info.rasTimerData = reinterpret_cast<_EmRASMsgContext*>(&g_ras_term_info);
  g_ras_term_info.seqNum = 3;
  Rip(65533, 3000);  // four below 3: 2, 65535, 65534, 65533
  EXPECT_TRUE(Logged("mHAL_RAS_processRIP: bad seq number, 65533"));
  EXPECT_EQ(g_ras_term_info.rasTimerMs, 500);
  Rip(40000, 3000);
  EXPECT_EQ(g_ras_term_info.rasTimerMs, 500);
  Rip(65534, 3000);  // three below
  EXPECT_EQ(g_ras_term_info.rasTimerMs, 3000);
  g_ras_term_info.rasTimerId = -1;
  g_ras_term_info.rasTimerMs = 0;
  g_ras_term_info.rasTimerData = nullptr;
}

}  // namespace
