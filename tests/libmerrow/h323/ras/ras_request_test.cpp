// The RAS request and receive paths on loopback: what leaves the handset,
// the sequence counter, retransmissions on the timer slot, the answer that
// ends a transaction, what happens when the retries run out, and what a
// bad datagram does.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libmerrow/main/hal_h323.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/h323/ras/ras_context.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/h323/ras/ras_start.h"
#include "libmerrow/security/pwd_sym_enc_session.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using ras_test::Decoded;
using ras_test::DecodeRas;
using ras_test::EncodeRas;

class RasRequest : public ras_test::RasLoopback {
 protected:
  // The request of `stimulus` sent and received by the peer.
  std::unique_ptr<Decoded> Send(int stimulus) {
    auto d = std::make_unique<Decoded>();
    EXPECT_EQ(mHAL_RAS_Request(&g_ras_context, stimulus, &g_ras_term_info), 0u);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(PeerReceive(&bytes));
    EXPECT_TRUE(DecodeRas(bytes, d.get()));
    return d;
  }

  // The GatekeeperConfirm ended the GRQ's transaction: the registration
  // request that follows is the only one pending; it is cancelled.
  void ExpectRegistrationRequestFollows() {
    std::vector<uint8_t> bytes;
    Decoded d;
    ASSERT_TRUE(PeerReceive(&bytes));
    ASSERT_TRUE(DecodeRas(bytes, &d));
    EXPECT_EQ(d.value->choice, EmregistrationRequest_chosen);
    EXPECT_EQ(mHAL_ras_msgContextCount(), 1);
    mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  }

  static uint32_t SeqOf(const std::unique_ptr<Decoded>& d) {
    uint32_t type = 0, seq = 0;
    EmASN1GetRASMsgTypeAndSQN(d->value, &type, &seq);
    return seq;
  }

  std::vector<uint8_t> Gcf(uint32_t seq) {
    EmRasMessage m{};
    EmASN1PrepareGCF(&m, seq);
    EmGatekeeperConfirm& gcf = m.u.gatekeeperConfirm;
    gcf.rasAddress.choice = EmipAddress_chosen;
    gcf.rasAddress.u.ipAddress.ip.length = 4;
    std::memcpy(gcf.rasAddress.u.ipAddress.ip.value, &ras_test::kLoopback, 4);
    gcf.rasAddress.u.ipAddress.port = peerPort_;
    return EncodeRas(m);
  }
};

// A configured RAS port that another socket took while the handset let it
// go cannot be bound again: the transport set-up restarts the phone and
// says why.
TEST_F(RasRequest, TakenRasPortRestartsThePhone) {
  close(g_ras_term_info.rasSocket);
  g_ras_term_info.rasSocket = -1;
  const int other = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(other, 0);
  const int one = 1;
  ASSERT_EQ(setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
  ASSERT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&handset_), sizeof handset_), 0);
  merrow_test::ClearSyslogLines();
  EXPECT_EQ(mHAL_RAS_setupGKTransport(), 0);
  EXPECT_EQ(g_ras_term_info.rasSocket, -1);
  EXPECT_TRUE(merrow_test::Logged("TransSyncConnectUDP: bind failed, errno = " +
                                  std::to_string(EADDRINUSE)));
  EXPECT_EQ(merrow_test::RestartCalls(), 1);
  EXPECT_EQ(merrow_test::LastRestartCause(), "no RAS socket on local port " + std::to_string(m_localPort) + ": " +
                                                 std::strerror(EADDRINUSE) + " (errno " +
                                                 std::to_string(EADDRINUSE) + ")");
  close(other);
  // Once the port is free again the set-up takes it.
  EXPECT_EQ(mHAL_RAS_setupGKTransport(), 0);
  EXPECT_GE(g_ras_term_info.rasSocket, 0);
  EXPECT_EQ(merrow_test::RestartCalls(), 1);
}

// A drawn RAS port that another program's socket holds gives way to the
// next free port of the range, carried in the RAS address; with every port
// of the range held the phone restarts, saying so.
TEST_F(RasRequest, TakenDrawnRasPortMovesToAFreeOneOfTheRange) {
  close(g_ras_term_info.rasSocket);
  g_ras_term_info.rasSocket = -1;
  merrow_test::SetH323Value(10, 0);
  mHAL_Init();
  const uint16_t drawn = mHAL_ras_pickLocalRASport();
  const uint16_t free_port = static_cast<uint16_t>(kRasLocalPortBase + (drawn - kRasLocalPortBase + 3) % kRasLocalPortCount);
  std::vector<int> held;
  auto take = [&](uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ras_test::kLoopback;
    a.sin_port = htons(port);
    if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
      held.push_back(s);
      return true;
    }
    close(s);
    return false;
  };
  ASSERT_TRUE(take(free_port)) << "a port of the range is in use on this host: " << free_port;
  const int kept_free = held.back();
  held.pop_back();
  for (uint16_t p = kRasLocalPortBase; p < kRasLocalPortBase + kRasLocalPortCount; ++p)
    if (p != free_port) take(p);
  close(kept_free);
  EXPECT_EQ(mHAL_RAS_setupGKTransport(), 0);
  ASSERT_GE(g_ras_term_info.rasSocket, 0);
  EXPECT_EQ(merrow_test::RestartCalls(), 0);
  EXPECT_EQ(m_localPort, free_port);
  EXPECT_EQ(g_ras_term_info.rasAddress.u.ipAddress.port, free_port);
  EXPECT_EQ(g_ras_term_info.rasAddressSaved.u.ipAddress.port, free_port);
  sockaddr_in bound{};
  socklen_t n = sizeof bound;
  ASSERT_EQ(getsockname(g_ras_term_info.rasSocket, reinterpret_cast<sockaddr*>(&bound), &n), 0);
  EXPECT_EQ(ntohs(bound.sin_port), free_port);
  // The whole range held: the restart says so.
  close(g_ras_term_info.rasSocket);
  g_ras_term_info.rasSocket = -1;
  ASSERT_TRUE(take(free_port));
  EXPECT_EQ(mHAL_RAS_setupGKTransport(), 0);
  EXPECT_EQ(g_ras_term_info.rasSocket, -1);
  EXPECT_EQ(merrow_test::RestartCalls(), 1);
  EXPECT_EQ(merrow_test::LastRestartCause(), "no RAS socket: every local RAS port " +
                                                 std::to_string(kRasLocalPortBase) + "-" +
                                                 std::to_string(kRasLocalPortBase + kRasLocalPortCount - 1) +
                                                 " is in use");
  for (int s : held) close(s);
}

TEST_F(RasRequest, SequenceStartsAtTwoAndWrapsToTwo) {
  auto first = Send(EM_RAS_STIM_GRQ_REQ);
  ASSERT_NE(first->value, nullptr);
  EXPECT_EQ(first->value->choice, EmgatekeeperRequest_chosen);
  EXPECT_EQ(SeqOf(first), 2u);
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  EXPECT_FALSE(mHAL_ras_TimerRunning(&g_ras_term_info));

  g_ras_term_info.seqNum = 65534;
  auto last = Send(EM_RAS_STIM_GRQ_REQ);
  EXPECT_EQ(SeqOf(last), 65535u);
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  auto wrapped = Send(EM_RAS_STIM_GRQ_REQ);
  EXPECT_EQ(SeqOf(wrapped), 2u);
  EXPECT_EQ(g_ras_term_info.seqNum, 2u);
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  EXPECT_EQ(mHAL_ras_msgContextCount(), 0);
}

TEST(RasSeqNum, AnswersAreBehindTheCounterOnTheCycleOfTwoTo65535) {
  const struct {
    uint32_t seq, counter, window;
    bool below;
  } cases[] = {
      {10, 10, 1, false}, {9, 10, 1, false}, {8, 10, 1, true},
      {11, 10, 1, false},  // ahead of the counter
      {2, 1, 1, false},    // the first request's answer
      // Right after the wrap: 65535 is the one before 2.
      {2, 2, 1, false}, {65535, 2, 1, false}, {65534, 2, 1, true}, {40000, 2, 1, true},
      {65535, 3, 1, true}, {65534, 3, 3, false}, {65533, 3, 3, true},
      {65533, 65535, 1, true}, {65534, 65535, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mHAL_ras_SeqNumBelow(c.seq, c.counter, c.window), c.below)
        << c.seq << " / " << c.counter << " - " << c.window;
  }
}

TEST_F(RasRequest, AnswerEndsTheTransactionAndItsTimer) {
  auto grq = Send(EM_RAS_STIM_GRQ_REQ);
  ASSERT_TRUE(mHAL_ras_TimerRunning(&g_ras_term_info));
  EXPECT_EQ(g_ras_term_info.rasTimerMs, 5000);
  EXPECT_EQ(mHAL_ras_msgContextCount(), 1);
  m_nTimeoutCountUDT = 3;
  PeerSend(Gcf(SeqOf(grq)));
  EXPECT_EQ(HandsetReceive(), 0u);
  ExpectRegistrationRequestFollows();
  EXPECT_FALSE(mHAL_ras_TimerRunning(&g_ras_term_info));
  EXPECT_EQ(mHAL_ras_msgContextCount(), 0);
  EXPECT_EQ(m_nTimeoutCountUDT, 0);
  EXPECT_EQ(g_ras_term_info.rcvMsg, nullptr);

  // A late answer under a number without a transaction only traces.
  PeerSend(Gcf(SeqOf(grq)));
  EXPECT_EQ(HandsetReceive(), 0u);
}

TEST_F(RasRequest, RetriesSendTheSameOctetsThenDiscoveryMovesOn) {
  std::vector<uint8_t> sent;
  ASSERT_EQ(mHAL_RAS_Request(&g_ras_context, EM_RAS_STIM_GRQ_REQ, &g_ras_term_info), 0u);
  ASSERT_TRUE(PeerReceive(&sent));
  for (int retry = 0; retry < 2; ++retry) {
    ASSERT_TRUE(CountDown());
    std::vector<uint8_t> again;
    ASSERT_TRUE(PeerReceive(&again)) << "retransmission " << retry + 1;
    EXPECT_EQ(again, sent);
  }
  // The last expiry gives up: discovery failure, then a new gatekeeper
  // request asked of the main task.
  {
    ras_test::ClockStepper stepper;
    ASSERT_TRUE(CountDown());
  }
  std::vector<uint8_t> none;
  EXPECT_FALSE(PeerReceive(&none, 100));
  EXPECT_FALSE(mHAL_ras_TimerRunning(&g_ras_term_info));
  EXPECT_EQ(mHAL_ras_msgContextCount(), 0);
  EXPECT_EQ(m_nTimeoutCountUDT, 1);
  mMSG_MsgHdr hdr{};
  ASSERT_EQ(mMSG_RecvHCMNoWiat(&hdr, sizeof hdr), static_cast<int>(sizeof hdr));
  EXPECT_EQ(hdr.type, static_cast<uint32_t>(mtREREGISTER));
  EXPECT_EQ(hdr.subType, 0u);
  EXPECT_EQ(g_ras_term_info.gkAddress, ras_test::kLoopback);
  EXPECT_EQ(g_ras_term_info.localAddress, ras_test::kLoopback);
}

TEST_F(RasRequest, RequestInProgressStretchesTheTimer) {
  auto rrq = Send(EM_RAS_STIM_RRQ_REQ);
  // The password session a GatekeeperRequest makes: answers are taken.
  m_pCurSession = new PwdSymEncSession(CString("s3cret"));
  ASSERT_NE(rrq->value, nullptr);
  EXPECT_EQ(g_ras_term_info.rasTimerMs, 3000);
  EmRasMessage m{};
  EmASN1PrepareRIP(&m, SeqOf(rrq));
  m.u.requestInProgress.delay = 8000;
  PeerSend(EncodeRas(m));
  EXPECT_EQ(HandsetReceive(), 0u);
  ASSERT_TRUE(mHAL_ras_TimerRunning(&g_ras_term_info));
  EXPECT_EQ(g_ras_term_info.rasTimerMs, 8000);
  mHAL_RAS_cancelRASRequest(&g_ras_context, &g_ras_term_info);
  EXPECT_FALSE(mHAL_ras_TimerRunning(&g_ras_term_info));
}

TEST_F(RasRequest, ConfirmAnswersUnderTheServersNumber) {
  g_ras_term_info.urqSeqNum = 1234;
  const uint32_t counter = g_ras_term_info.seqNum;
  auto ucf = Send(EM_RAS_STIM_UCF_RSP);
  ASSERT_NE(ucf->value, nullptr);
  EXPECT_EQ(ucf->value->choice, EmunregistrationConfirm_chosen);
  EXPECT_EQ(SeqOf(ucf), 1234u);
  EXPECT_EQ(g_ras_term_info.seqNum, counter);
  EXPECT_FALSE(mHAL_ras_TimerRunning(&g_ras_term_info));
}

TEST_F(RasRequest, FailedBuildSendsNothingAndLeavesNoTransaction) {
  // A named request under the exchange profile needs the key pair.
  delete g_ras_term_info.m_DHLocalKey;
  g_ras_term_info.m_DHLocalKey = nullptr;
  EXPECT_EQ(mHAL_RAS_Request(&g_ras_context, EM_RAS_STIM_GRQ_REQ, &g_ras_term_info),
            static_cast<uint32_t>(-1));
  // No endpoint identifier yet: the switch-information request cannot be
  // encoded.
  EXPECT_EQ(mHAL_RAS_Request(&g_ras_context, EM_RAS_STIM_NSM_REQ, &g_ras_term_info),
            static_cast<uint32_t>(-1));
  std::vector<uint8_t> none;
  EXPECT_FALSE(PeerReceive(&none, 100));
  EXPECT_FALSE(mHAL_ras_TimerRunning(&g_ras_term_info));
  EXPECT_EQ(mHAL_ras_msgContextCount(), 0);
  EXPECT_EQ(g_ras_term_info.reqResult, nullptr);
}

TEST_F(RasRequest, BadDatagramsAreDroppedWhole) {
  auto grq = Send(EM_RAS_STIM_GRQ_REQ);
  for (const std::vector<uint8_t>& bad :
       {std::vector<uint8_t>{0xFF}, std::vector<uint8_t>{0x00, 0x00},
        std::vector<uint8_t>(grq->bytes.begin(), grq->bytes.begin() + 6)}) {
    PeerSend(bad);
    EXPECT_NE(HandsetReceive(), 0u);
  }
  EXPECT_TRUE(mHAL_ras_TimerRunning(&g_ras_term_info));
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_IDLE);
  PeerSend(Gcf(SeqOf(grq)));
  EXPECT_EQ(HandsetReceive(), 0u);
  ExpectRegistrationRequestFollows();
  EXPECT_FALSE(mHAL_ras_TimerRunning(&g_ras_term_info));
}

TEST_F(RasRequest, TerminationDropsPendingRequests) {
  Send(EM_RAS_STIM_GRQ_REQ);
  EXPECT_EQ(mHAL_ras_msgContextCount(), 1);
  // Terminate in TearDown frees the held message with its context (the leak
  // checker watches).
}

TEST_F(RasRequest, ServerUnregistrationIsTakenOnlyWhenRegistered) {
  EmRasMessage m{};
  EmASN1PrepareURQ(&m, 4321);
  m.u.unregistrationRequest.callSignalAddress.count = 0;
  const std::vector<uint8_t> urq = EncodeRas(m);
  struct Case {
    int state;
    bool logoff;
    bool taken;
  };
  for (const Case& c : {Case{CURRENT_STATE_REG_DONE, false, true},
                        Case{CURRENT_STATE_KEEPALIVE_ERR, false, true},
                        Case{CURRENT_STATE_REG_DONE, true, false},
                        Case{CURRENT_STATE_IDLE, false, false},
                        Case{CURRENT_STATE_DISC_DONE, false, false}}) {
    SCOPED_TRACE(c.state);
    // A taken request ends the session; each case starts with the one a
    // gatekeeper request makes.
    if (m_pCurSession == nullptr) m_pCurSession = new PwdSymEncSession(CString("s3cret"));
    g_ras_term_info.currentState = c.state;
    g_ras_term_info.urqSeqNum = 0;
    bLOGOFF = c.logoff;
    PeerSend(urq);
    EXPECT_EQ(HandsetReceive(), 0u);
    EXPECT_EQ(bLOGOFF, c.logoff || c.taken);
    EXPECT_EQ(g_ras_term_info.urqSeqNum, c.taken ? 4321u : 0u);
  }
  bLOGOFF = false;
}

TEST_F(RasRequest, NoGatekeeperLeftShowsTheExtensionError) {
  ras_test::ClockStepper stepper;
  g_ras_term_info.gkAddress = 0;
  EXPECT_EQ(mHAL_RAS_registerWithNextGk(3, 1), 0);
  const auto inds = merrow_test::UpdateInds();
  ASSERT_EQ(inds.size(), 1u);
  EXPECT_EQ(inds[0].first, 41);
  EXPECT_EQ(inds[0].second, "Extension Error!");
  mMSG_MsgHdr hdr{};
  EXPECT_EQ(mMSG_RecvHCMNoWiat(&hdr, sizeof hdr), -1);
}

TEST_F(RasRequest, UnregistrationByState) {
  // Already unregistered: nothing.
  g_ras_term_info.currentState = CURRENT_STATE_UREG_DONE;
  mHAL_RAS_unregisterWithGK(true);
  EXPECT_TRUE(bLOGOFF);
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_UREG_DONE);
  // Not registered: the log-off ends here, without a RAS message.
  g_ras_term_info.currentState = CURRENT_STATE_IDLE;
  mHAL_RAS_unregisterWithGK(true);
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_IDLE);
  std::vector<uint8_t> none;
  EXPECT_FALSE(PeerReceive(&none, 100));
  // Registered: an UnregistrationRequest with the forced logout.
  {
    ras_test::ClockStepper stepper;
    g_ras_term_info.currentState = CURRENT_STATE_REG_DONE;
    mHAL_RAS_unregisterWithGK(true);
  }
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_UREG_DONE);
  EXPECT_EQ(g_ras_term_info.forcedLogin, 1);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(PeerReceive(&bytes));
  Decoded d;
  ASSERT_TRUE(DecodeRas(bytes, &d));
  EXPECT_EQ(d.value->choice, EmunregistrationRequest_chosen);
  bLOGOFF = false;
}

// The stack opened from the settings sends its first gatekeeper request to
// the configured call server.
TEST(RasOpen, OpeningTheStackSendsTheFirstGatekeeperRequest) {
  merrow_test::TempRoot root;
  ASSERT_EQ(mMSG_MakeQue(), 0);
  const int peer = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(peer, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ras_test::kLoopback;
  ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t n = sizeof a;
  ASSERT_EQ(getsockname(peer, reinterpret_cast<sockaddr*>(&a), &n), 0);

  merrow_test::ResetH323Items();
  merrow_test::SetH323ServerList({ras_test::kLoopback});
  merrow_test::SetH323Value(8, ntohs(a.sin_port));
  merrow_test::SetH323Value(4, ras_test::kLoopback);
  merrow_test::SetH323Value(10, static_cast<uint32_t>(merrow_test::FreePort(SOCK_DGRAM)));
  merrow_test::SetH323Text(6, "4711");
  merrow_test::SetH323Text(7, "s3cret");
  mHAL_Init();
  ASSERT_EQ(mHAL_H323Open(), 0);

  pollfd p{peer, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3000), 1);
  uint8_t buf[2048];
  const ssize_t got = recv(peer, buf, sizeof buf, 0);
  ASSERT_GT(got, 0);
  Decoded d;
  ASSERT_TRUE(DecodeRas(std::vector<uint8_t>(buf, buf + got), &d));
  EXPECT_EQ(d.value->choice, EmgatekeeperRequest_chosen);
  EXPECT_EQ(d.value->u.gatekeeperRequest.requestSeqNum, 2);
  ASSERT_EQ(d.value->u.gatekeeperRequest.endpointAlias.count, 1u);
  EXPECT_STREQ(d.value->u.gatekeeperRequest.endpointAlias.value[0].u.dialledDigits, "4711");
  EXPECT_TRUE(bInitRAS);
  EXPECT_TRUE(mHAL_ras_TimerRunning(&g_ras_term_info));

  mHAL_H323Close();
  EXPECT_EQ(g_ras_term_info.rasSocket, -1);
  EXPECT_EQ(mHAL_ras_msgContextCount(), 0);
  delete m_pCurSession;
  H225Q931CallControl::setCryptoSession(nullptr);
  H245CallControl::setCryptoSession(nullptr);
  m_pCurSession = nullptr;
  mHAL_ras_FreeEndpointStrings(&g_ras_term_info);
  close(peer);
  mMSG_DeleteQue();
  merrow_test::ResetH323Items();
}

TEST(RasPort, DrawnInItsRangeUnlessConfigured) {
  merrow_test::ResetH323Items();
  mHAL_Init();
  for (int i = 0; i < 200; ++i) {
    const uint16_t port = mHAL_ras_pickLocalRASport();
    EXPECT_GE(port, kRasLocalPortBase);
    EXPECT_LT(port, kRasLocalPortBase + kRasLocalPortCount);
    EXPECT_EQ(g_ras_term_info.rasAddress.u.ipAddress.port, port);
    EXPECT_EQ(g_ras_term_info.rasAddressSaved.u.ipAddress.port, port);
  }
  merrow_test::SetH323Value(10, 40000);
  mHAL_Init();
  EXPECT_EQ(mHAL_ras_pickLocalRASport(), 40000);
  EXPECT_EQ(m_localPort, 40000);
  merrow_test::ResetH323Items();
}

// The ports a bind tries, from the drawn or configured port, and what it
// ends with, against a set of ports that other sockets hold.
TEST(RasPort, BindSkipsHeldPortsOfTheRangeOnly) {
  constexpr uint16_t kBase = kRasLocalPortBase;
  constexpr uint16_t kLast = kRasLocalPortBase + kRasLocalPortCount - 1;
  struct Row {
    const char* name;
    uint16_t configured;  // 0: drawn
    uint16_t start;
    std::vector<uint16_t> held;
    int error;  // of a held port
    std::vector<uint16_t> tried;
    uint16_t ends_on;
    bool opens;
  } rows[] = {
      {"free at once", 0, kBase + 4, {}, EADDRINUSE, {kBase + 4}, kBase + 4, true},
      {"wraps to the range's start", 0, kLast, {kLast}, EADDRINUSE, {kLast, kBase}, kBase, true},
      {"other error stops", 0, kBase + 2, {kBase + 2}, EACCES, {kBase + 2}, kBase + 2, false},
      {"configured stays", 40000, 40000, {40000}, EADDRINUSE, {40000}, 40000, false},
      {"whole range held", 0, kBase + 7,
       {kBase, kBase + 1, kBase + 2, kBase + 3, kBase + 4, kBase + 5, kBase + 6, kBase + 7, kBase + 8, kLast},
       EADDRINUSE,
       {kBase + 7, kBase + 8, kLast, kBase, kBase + 1, kBase + 2, kBase + 3, kBase + 4, kBase + 5, kBase + 6},
       kBase + 6, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    merrow_test::ResetH323Items();
    if (r.configured != 0) merrow_test::SetH323Value(10, r.configured);
    mHAL_Init();
    mHAL_ras_setLocalRASport(r.start);
    merrow_test::ClearSyslogLines();
    std::vector<uint16_t> tried;
    const int sock = mHAL_ras_bindLocalRASport([&](uint16_t port) {
      tried.push_back(port);
      if (std::find(r.held.begin(), r.held.end(), port) == r.held.end()) return 100 + port;
      errno = r.error;
      return -1;
    });
    EXPECT_EQ(tried, r.tried);
    EXPECT_EQ(m_localPort, r.ends_on);
    EXPECT_EQ(g_ras_term_info.rasAddress.u.ipAddress.port, r.ends_on);
    if (r.opens) {
      EXPECT_EQ(sock, 100 + r.ends_on);
    } else {
      EXPECT_EQ(sock, -1);
      EXPECT_EQ(errno, r.error);
    }
    for (size_t i = 1; i < tried.size(); ++i)
      EXPECT_TRUE(merrow_test::Logged("mHAL_RAS_setupGKTransport: local RAS port " + std::to_string(tried[i - 1]) +
                                      " in use, trying " + std::to_string(tried[i])));
    EXPECT_EQ(merrow_test::SyslogLines().size(), tried.size() - 1);
  }
  merrow_test::ResetH323Items();
}

TEST(RasEndpoint, GatekeeperAddressZeroIsRefused) {
  ASSERT_EQ(mHAL_ras_setCurrentGkAddress(0x0100007F, 1719), 0);
  EXPECT_EQ(mHAL_ras_setCurrentGkAddress(0, 1234), -1);
  unsigned long address = 0;
  unsigned short port = 0;
  mHAL_ras_getCurrentGKAddress(&address, &port);
  EXPECT_EQ(address, 0x0100007Fu);
  EXPECT_EQ(port, 1719);
}

TEST(RasEndpoint, StartingAgainLetsGoOfWhatTheRecordHeld) {
  ASSERT_EQ(mHAL_ras_Initialize(), 0);
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  g_ras_term_info.rasSocket = fd;
  g_ras_term_info.m_DHLocalKey = new DHLocalKey;
  g_ras_term_info.endpointIdentifier = {2, new char16_t[2]{u'E', u'P'}};
  ASSERT_EQ(mHAL_ras_Initialize(), 0);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(g_ras_term_info.rasSocket, -1);
  EXPECT_EQ(g_ras_term_info.sigSocket, -1);
  EXPECT_EQ(g_ras_term_info.m_DHLocalKey, nullptr);
  EXPECT_EQ(g_ras_term_info.endpointIdentifier.length, 0u);
  EXPECT_EQ(g_ras_term_info.seqNum, 1u);
  EXPECT_EQ(g_ras_term_info.rasTimerId, -1);
  mHAL_ras_Exit();
}

TEST(RasEndpoint, TextsAndAddressBytes) {
  char out[4];
  std::snprintf(g_ras_term_info.extension, sizeof g_ras_term_info.extension, "1234567");
  mHAL_ras_getExtension(out, sizeof out);
  EXPECT_STREQ(out, "123");
  const unsigned char b[4] = {10, 1, 2, 3};
  EXPECT_EQ(mHAL_ras_BuildLongAddressFrom4ByteArray(b), 0x0A010203u);
  char bin[8];
  EXPECT_EQ(mHAL_ras_Hex2bin(bin, "0aFf10", sizeof bin), 3);
  EXPECT_EQ(static_cast<unsigned char>(bin[0]), 0x0A);
  EXPECT_EQ(static_cast<unsigned char>(bin[1]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bin[2]), 0x10);
  EXPECT_EQ(bin[3], 0);
  EXPECT_EQ(mHAL_ras_Hex2bin(bin, "00112233445566778899", 4), 4);
}

}  // namespace
