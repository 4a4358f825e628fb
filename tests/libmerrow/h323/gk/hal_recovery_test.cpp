// The signalling recovery's share of a registration confirm: the server's
// timers and TCP keep-alive choice (which decides whether RAS keep-alives
// run), and its statement whether it still holds the handset's call.
#include "libmerrow/h323/gk/hal_recovery.h"

#include <atomic>
#include <cerrno>
#include <thread>

#include "libmerrow/h323/gk/gk_lists.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "platform/board/clock.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using merrow_test::Logged;

// Hands the recovery the values of a registration confirm, or a channel failure, and reads the
// outcome from the shared globals and the log lines. A failure sets m_bLinkRecovery and notes in
// m_bOnCall whether the handset is off hook. These two flags decide whether a confirm lets the
// registration go on, and what EndCall does at the hang-up. CALL PROCEEDING on a new channel
// clears the recovery flag. The fixture stops the keep-alive timer and clears the flags before the
// RAS loopback beneath it is taken down.
class HalRecovery : public ras_test::RasLoopback {
 protected:
  void SetUp() override {
    RasLoopback::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the set-up would go on over a half-built loopback.
    if (HasFatalFailure()) return;
    merrow_test::ClearSyslogLines();
    g_ras_term_info.keepAlivePeriod = 60;
    vHAL_TCPKeepAlive = 0;
  }
  void TearDown() override {
    mHAL_ras_Stop_Reg_KeepAliveTimer();
    vHAL_TCPKeepAlive = 0;
    m_bLinkRecovery = false;
    m_bOnCall = false;
    RasLoopback::TearDown();
  }
};

TEST_F(HalRecovery, TcpKeepAliveChoiceDecidesWhetherRasKeepAlivesRun) {
  // The row without a choice ends like the enabling one: TCP keep-alive is on and the RAS
  // keep-alive stops. Only an explicit disable keeps the RAS timer running.
  const struct {
    uint16_t choice;  // 0: no choice given
    int tcpKeepAlive;
    bool rasKeepAlive;
    bool enabled;
  } cases[] = {
      {H225eenableTcpKeepalive_chosen, 1, false, true},
      {H225edisableTcpKeepalive_chosen, 0, true, false},
      {0, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    // A RAS keep-alive runs before the server's choice.
    vHAL_TCPKeepAlive = 0;
    // These values differ from the 45, 4 and 15 sent by the server, so the checks below cannot
    // pass on old ones. Starting enabled also lets the disabling row show a change.
    m_TcpParameters = {true, 30, 5, 10};
    ASSERT_EQ(mHAL_ras_Start_Reg_KeepAliveTimer(0), 0);
    ASSERT_TRUE(mHAL_ras_KeepAliveRunning());
    H225eSignalingChannelRecoveryValue v{};
    v.tcpKeepaliveInfo.updateType.choice = c.choice;
    v.tcpKeepaliveInfo.updateType.u.enableTcpKeepalive = {45, 4, 15};
    mHAL_h323_ReceivedSignalingRecoveryParameters(v);
    EXPECT_EQ(vHAL_TCPKeepAlive, c.tcpKeepAlive);
    EXPECT_EQ(mHAL_ras_KeepAliveRunning(), c.rasKeepAlive);
    EXPECT_EQ(m_TcpParameters.enabled, c.enabled);
    if (c.choice == H225eenableTcpKeepalive_chosen) {
      EXPECT_EQ(m_TcpParameters.keepAliveTime, 45);
      EXPECT_EQ(m_TcpParameters.transmits, 4);
      EXPECT_EQ(m_TcpParameters.interval, 15);
      EXPECT_TRUE(Logged("mHAL_h323_ReceivedSignalingRecoveryParameters: TCP ka time 45, ival 15, "
                         "num of transmits 4"));
    }
    // The disabling row leaves the timer running, and the next row has to start from a stopped
    // one.
    mHAL_ras_Stop_Reg_KeepAliveTimer();
  }
}

TEST_F(HalRecovery, ServerTimersReplaceTheirsUnlessZero) {
  m_nPSST = 300;
  mHAL_ras_SetPeriodicRegTimer(0);
  H225eSignalingChannelRecoveryValue v{};
  v.tcpKeepaliveInfo.updateType.choice = H225eenableTcpKeepalive_chosen;
  // The presence bits are set while the values are 0: such a timer counts as not given, so 300 and
  // 1200 stay as they were.
  v.bit_mask = H225eprimaryServerSearchTimer_present | H225eperiodicRegistrationTimer_present;
  v.primaryServerSearchTimer = 0;
  v.periodicRegistrationTimer = 0;
  mHAL_h323_ReceivedSignalingRecoveryParameters(v);
  EXPECT_EQ(m_nPSST, 300);
  EXPECT_EQ(m_prtTout, 1200);

  v.bit_mask |= H225eunsuccessfulDiscoveryTimer_present;
  v.primaryServerSearchTimer = 90;
  v.periodicRegistrationTimer = 600;
  v.unsuccessfulDiscoveryTimer = 100;
  mHAL_h323_ReceivedSignalingRecoveryParameters(v);
  EXPECT_EQ(m_nPSST, 90);
  EXPECT_EQ(m_prtTout, 600);
  // This timer is not stored as received: the server's 100 ends up as 255.
  EXPECT_EQ(m_UDT, 255);
  EXPECT_TRUE(Logged(
      "mHAL_h323_ReceivedSignalingRecoveryParameters: New primary server search timer: 90 seconds"));

  mHAL_h323_ReceivedSignalingRecoveryAlgorithm(1);
  EXPECT_EQ(m_nSignalingRecoveryAlgorithm, 1);
  mHAL_h323_ReceivedSignalingRecoveryAlgorithm(0);
  EXPECT_EQ(m_nSignalingRecoveryAlgorithm, 0);
}

TEST_F(HalRecovery, RegistrationWaitsOnlyForACallTheServerNoLongerHolds) {
  // The result is 0, which holds the registration back, in one combination alone: a recovery is
  // under way, the handset is on a call and the server no longer has that call. The other rows
  // return 1. The server's statement is stored whatever the result.
  const struct {
    bool recovery;
    bool onCall;
    bool callPresent;
    int result;
  } cases[] = {
      {true, true, false, 0},
      {true, true, true, 1},
      {false, true, false, 1},
      {true, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.recovery << c.onCall << c.callPresent);
    m_bLinkRecovery = c.recovery;
    m_bOnCall = c.onCall;
    EXPECT_EQ(mHAL_h323_ReceivedCallStateInfo(c.callPresent), c.result);
    EXPECT_EQ(m_bServerCallState, c.callPresent);
  }
}

}  // namespace

namespace {

// A channel failure: what the recovery does by hook state and algorithm.
TEST_F(HalRecovery, ChannelFailureRegistersByHookStateAndAlgorithm) {
  // On hook, the next registration goes to the primary server. On a call with the new algorithm it
  // starts at once as well, but without the move to the primary.
  const struct {
    const char* name;
    int offHook;
    int version;
    const char* next;
  } cases[] = {
      {"on hook", 0, 0, "move to primary server= 1"},
      {"on a call, new algorithm", 1, 1, "move to primary server= 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    merrow_test::ClearSyslogLines();
    merrow_test::SetOffHook(c.offHook);
    m_nSignalingRecoveryAlgorithm = c.version;
    mHAL_h323_CSChannelFailed(2, ETIMEDOUT);
    EXPECT_TRUE(m_bLinkRecovery);
    EXPECT_EQ(m_bOnCall, c.offHook != 0);
    // 110 is the number of ETIMEDOUT on Linux.
    EXPECT_TRUE(Logged("mHAL_h323_CSChannelFailed: error= 110"));
    EXPECT_TRUE(Logged(std::string("mHAL_h323_NextRegistration: stay with same address= 0, ") +
                       c.next + ", delay registration= 0"));
    // The failure has started a registration; it is cancelled so that it cannot run on into the
    // next row or the tear-down.
    mHAL_ras_cancelActiveOperations();
  }
  merrow_test::SetOffHook(0);
  m_nSignalingRecoveryAlgorithm = 0;
}

// The new algorithm on the primary server: the hang-up goes on with a
// registration that a confirm postponed because the server had no call,
// and starts none otherwise.
TEST_F(HalRecovery, HangUpResumesARegistrationTheCallPostponed) {
  ASSERT_NE(m_pGKAgentCurrent, nullptr);
  // The expected line below has no move to the primary server, and that outcome is tested here for
  // a handset already on the primary.
  ASSERT_TRUE(m_pGKAgentCurrent->IsCurrentServerPrimary());
  m_nSignalingRecoveryAlgorithm = 1;
  const char* const kNext =
      "mHAL_h323_NextRegistration: stay with same address= 0, move to primary server= 0, delay registration= 0";
  for (const bool postponed : {false, true}) {
    SCOPED_TRACE(postponed);
    m_bLinkRecovery = true;
    m_bOnCall = true;
    if (postponed) {
      // Besides returning 0, this call leaves the note that a registration is postponed. That note
      // is the one difference between the two passes, and EndCall acts on it.
      EXPECT_EQ(mHAL_h323_ReceivedCallStateInfo(false), 0);
    }
    // Cleared just before the hang-up, so that the lines looked for can only come from EndCall.
    merrow_test::ClearSyslogLines();
    EXPECT_EQ(mHAL_h323_EndCall(), 0);
    EXPECT_FALSE(m_bOnCall);
    EXPECT_EQ(Logged("mHAL_h323_EndCall: Resuming the registration postponed by the call"), postponed);
    EXPECT_EQ(Logged(kNext), postponed);
    mHAL_ras_cancelActiveOperations();
  }
  // Once resumed, a second hang-up starts nothing.
  merrow_test::ClearSyslogLines();
  EXPECT_EQ(mHAL_h323_EndCall(), 0);
  EXPECT_FALSE(Logged(kNext));
  m_nSignalingRecoveryAlgorithm = 0;
}

// The old algorithm defers the registration until the user hangs up; the
// hang-up during a recovery ends the call's media and registers again.
TEST_F(HalRecovery, OldAlgorithmWaitsForTheHangUp) {
  plat::board::Clock::SetVirtual(true);
  merrow_test::SetOffHook(1);
  m_nSignalingRecoveryAlgorithm = 0;
  std::atomic<bool> done{false};
  // With the old algorithm the call does not return until the handset is on hook, so it runs on
  // its own thread while the test moves the clock and the hook.
  std::thread failed([&] {
    mHAL_h323_CSChannelFailed(2, ECONNABORTED);
    done = true;
  });
  // Six steps of 500 ms make 3 seconds of virtual time off hook, in which the call must not
  // return. Before each step the loop waits until the thread sleeps on the clock, as an advance
  // made earlier would be lost on it. The test of done keeps the loop from spinning forever if the
  // call returns too soon.
  for (int i = 0; i < 6; ++i) {
    while (plat::board::Clock::Waiters() == 0 && !done) std::this_thread::yield();
    plat::board::Clock::Advance(500 * plat::board::kMillis);
  }
  EXPECT_FALSE(done.load());
  EXPECT_FALSE(Logged("mHAL_h323_CSChannelFailed: Starting next registration"));
  merrow_test::SetOffHook(0);
  // The thread notices the hook at its next wake-up, so time is moved on whenever it sleeps, until
  // it has finished.
  while (!done) {
    if (plat::board::Clock::Waiters() > 0) plat::board::Clock::Advance(500 * plat::board::kMillis);
    std::this_thread::yield();
  }
  failed.join();
  // The real clock comes back after the join, because until then the thread may still be sleeping
  // on the virtual one.
  plat::board::Clock::SetVirtual(false);
  EXPECT_TRUE(Logged("mHAL_h323_CSChannelFailed: Deferring registration until the call is ended locally"));
  EXPECT_TRUE(Logged("mHAL_h323_CSChannelFailed: Starting next registration"));
  mHAL_ras_cancelActiveOperations();
  merrow_test::ClearSyslogLines();
  // Starting a registration does not end the recovery. The flag has to be still set here, since it
  // is what makes the hang-up below register again.
  ASSERT_TRUE(m_bLinkRecovery);
  EXPECT_EQ(mHAL_h323_EndCall(), 0);
  EXPECT_FALSE(m_bOnCall);
  EXPECT_TRUE(Logged("mHAL_h323_EndCall: Signaling Recovery Algorithm Version= 0"));
  EXPECT_TRUE(Logged("mHAL_h323_EndCall: Re-starting registration with the server"));
  mHAL_ras_cancelActiveOperations();
  // CALL PROCEEDING on the new channel ends the recovery.
  mHAL_h323_CSChannelSetupComplete();
  EXPECT_FALSE(m_bLinkRecovery);
}

}  // namespace
