// The QoS task on its queue: the call server's settings by presence bit,
// the timers on the board's virtual clock, the RTCP state machine against
// a far-end socket on loopback, the media filter, and the debug commands
// typed into the shell.
#include "libmerrow/qos/qos_task.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "libmerrow/audio/audio_manager.h"
#include "libmerrow/audio/audio_task.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/main/voip_task.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/qos/qos_events.h"
#include "libmerrow/qos/qos_timer.h"
#include "libmerrow/rtcp/qos_config.h"
#include "libmerrow/rtcp/qos_log.h"
#include "libmerrow/rtcp/rtcp_iterator.h"
#include "libmerrow/shell/cmd_shell.h"
#include "platform/board/clock.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "tests/libmerrow/shell_client.h"

namespace {

// A loopback address other than 127.0.0.1. Linux accepts the whole 127 range without set-up, so
// the far end has an address of its own.
constexpr const char* kFarEnd = "127.0.0.3";

// Polls every 2 ms for up to 10 seconds. The condition may run many times, so one with side
// effects, such as draining a queue, must allow for that.
bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    usleep(2000);
  }
  return true;
}

// The other party's RTCP socket: a UDP port picked by the system, whose number minus one is given
// out as the RTP port.
class FarEnd {
 public:
  FarEnd() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, kFarEnd, &a.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    rtcp_port_ = ntohs(a.sin_port);
    // Kept in network byte order, as the set-up message carries it.
    addr_ = a.sin_addr.s_addr;
  }
  ~FarEnd() { close(fd_); }
  uint32_t addr() const { return addr_; }
  // The RTP port whose RTCP port this socket holds.
  int rtpPort() const { return rtcp_port_ - 1; }
  // Waits up to ms for one datagram. A timeout, an error and an empty datagram all give an empty
  // vector, so emptiness after a short wait stands for silence.
  std::vector<uint8_t> Receive(int ms = 5000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return {};
    std::vector<uint8_t> b(2048);
    const ssize_t n = recv(fd_, b.data(), b.size(), 0);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }

 private:
  int fd_ = -1;
  int rtcp_port_ = 0;
  uint32_t addr_ = 0;
};

// Fields start at zero, and the mask names the ones that count; a test fills in those it needs.
mQOS_ConfigMsg ConfigMsg(uint32_t mask) {
  mQOS_ConfigMsg m{};
  mMSG_LoadMsgHdr(&m.hdr, mtQOS, stQOSCONFIG, 0, 0);
  m.flags = mask;
  return m;
}

// Serves set-up and teardown alike, chosen by sub. The ports are turned to network order here,
// while addr must already be in it.
qosSetupMsg SetupMsg(uint32_t sub, uint32_t addr, int remotePort, int localPort,
                     unsigned long session = 7) {
  qosSetupMsg m{};
  mMSG_LoadMsgHdr(&m.hdr, mtQOS, sub, 0, 0);
  m.remoteAddr = addr;
  m.remotePort = htons(static_cast<uint16_t>(remotePort));
  m.localPort = htons(static_cast<uint16_t>(localPort));
  m.sessionId = session;
  return m;
}

class QosTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mMSG_MakeQue(), 0);
    // The settings are one shared object, so values from an earlier test are dropped before the
    // task starts.
    QosConfig::Destroy();
    merrow_test::ClearSyslogLines();
  }
  void TearDown() override {
    // The task reads from the queue, so it must have ended before the queue is deleted.
    Stop();
    mMSG_DeleteQue();
    QosConfig::Destroy();
  }
  void Start() {
    task_ = std::thread([] { tQos(nullptr); });
  }
  void Stop() {
    // Lets a test stop the task itself and TearDown call this again; it also covers tests that
    // never started it.
    if (!task_.joinable()) return;
    mMSG_MsgHdr h{};
    mMSG_LoadMsgHdr(&h, mtSHUTDOWN, 0, 0, 0);
    // The shutdown takes the same queue as other messages, so those sent before it are handled
    // first.
    mMSG_SendToQOS(&h, sizeof h);
    task_.join();
  }
  template <class M>
  void Send(const M& m) {
    // A send returns the number of bytes queued. A failed ASSERT in a helper leaves only the
    // helper, and the test goes on.
    ASSERT_EQ(mMSG_SendToQOS(&m, sizeof m), static_cast<int>(sizeof m));
  }
  // Handled in queue order: once the last setting shows, all before it ran.
  void Settle() {
    // Uses the best-effort DSCP as a marker. Its value is new each time, so the result of an
    // earlier Settle can't satisfy the wait; tests that settle can't use this setting for
    // themselves.
    mQOS_ConfigMsg m = ConfigMsg(kQosCfgBestEffortDscp);
    m.bestEffortDscp = ++marker_;
    Send(m);
    ASSERT_TRUE(Eventually([&] { return QosConfig::Instance()->GetBBEDSCP() == marker_; }));
  }
  // Compares addresses, which works because the state builder hands out the same object for a
  // given state.
  static bool InState(const RTCPState* s) { return QosMessageEventSource::Instance().State() == s; }

  merrow_test::TempRoot root_;
  std::thread task_;
  int marker_ = 0;
};

TEST(QosConfigTest, DefaultsAndTheRSVPValuesDerivedFromTheRefreshInterval) {
  QosConfig::Destroy();
  QosConfig* c = QosConfig::Instance();
  EXPECT_EQ(c->GetBBEDSCP(), 40);
  EXPECT_FALSE(c->IsRTCPEnabled());
  EXPECT_FALSE(c->IsRTCPMonitoringEnabled());
  EXPECT_EQ(c->GetRTCPInterval(), 5);
  // The timeout is 5.25 times the refresh interval, rounded down: 30 gives 157.5 and so 157, and
  // the 8 set below gives exactly 42.
  EXPECT_EQ(c->GetRSVPTimeout(), 157);
  EXPECT_FALSE(c->IsRTPOvrRideEnabled());
  // The interval varies from call to call between half and one and a half times 30, so many draws
  // are checked against the bounds.
  for (int i = 0; i < 200; ++i) {
    const int r = c->GetRSVPInterval();
    EXPECT_GE(r, 15);
    EXPECT_LE(r, 45);
  }
  c->SetDefaultRSVPInterval(8);
  EXPECT_EQ(c->GetRSVPTimeout(), 42);
  // Changes a value away from its default, so the check after Destroy shows that the next Instance
  // starts afresh.
  c->SetRTCPEnabled(true);
  QosConfig::Destroy();
  EXPECT_FALSE(QosConfig::Instance()->IsRTCPEnabled());
}

TEST_F(QosTaskTest, SettingsApplyByPresenceBitAndAZeroMonitorAddressLeavesMonitoring) {
  Start();
  struct Case {
    const char* name;
    uint32_t mask;
    uint8_t rtcp, monitor;
    uint32_t monitorIp;
    uint16_t port;
    uint32_t interval;
    bool wantRtcp, wantMonitoring;
    uint32_t wantAddr;
    int wantPort, wantInterval;
  };
  // The address word is byte-reversed: its low byte is the first octet.
  const Case cases[] = {
      {"all", 0x00F, 1, 1, 0x0400000A, 5001, 9, true, true, 0x0A000004, 5001, 9},
      {"mask 0 changes nothing", 0, 0, 0, 0x0500000A, 6001, 3, true, true, 0x0A000004, 5001, 9},
      {"address 0: only the port", 0x006, 0, 0, 0, 7001, 0, true, true, 0x0A000004, 7001, 9},
      {"monitoring off", 0x003, 0, 0, 0x0600000A, 0, 0, false, false, 0x0A000004, 7001, 9},
  };
  // The rows run in order on one task, and each starts from what the last one left. Port 5001
  // survives mask 0, becomes 7001 under mask 0x006, and stays 7001 under 0x003, which lacks the
  // port's bit although the message carries 0.
  for (const Case& c : cases) {
    mQOS_ConfigMsg m = ConfigMsg(c.mask);
    m.rtcpControl = c.rtcp;
    m.monitorPresent = c.monitor;
    m.monitorIp = c.monitorIp;
    m.monitorPort = c.port;
    m.rtcpFlowrate = c.interval;
    Send(m);
    // The task applies settings on its own thread, so reading them before this could still show
    // the previous row.
    Settle();
    const QosConfig* q = QosConfig::Instance();
    EXPECT_EQ(q->IsRTCPEnabled(), c.wantRtcp) << c.name;
    EXPECT_EQ(q->IsRTCPMonitoringEnabled(), c.wantMonitoring) << c.name;
    EXPECT_EQ(q->GetMonitorAddress(), c.wantAddr) << c.name;
    EXPECT_EQ(q->GetMonitorPort(), c.wantPort) << c.name;
    EXPECT_EQ(q->GetRTCPInterval(), c.wantInterval) << c.name;
  }
  EXPECT_TRUE(merrow_test::Logged("tQos: RTCP Monitor Address : 10.0.0.4"));
  // The task's result and the loss of its settings can only be checked once its thread has ended.
  Stop();
  EXPECT_EQ(mQOS_TaskResult(), 0);
  // The settings go with the task.
  EXPECT_FALSE(QosConfig::Instance()->IsRTCPEnabled());
}

TEST_F(QosTaskTest, GreetingsBypassTheBuilderAndUnknownMessagesYieldNoEvent) {
  Start();
  mMSG_MsgHdr h{};
  mMSG_LoadMsgHdr(&h, kQosMsgGreeting, 0, 0, 0);
  Send(h);
  mMSG_LoadMsgHdr(&h, mtSYSINIT, 0, 0, 0);
  Send(h);
  mMSG_LoadMsgHdr(&h, mtQOS, 99, 0, 0);
  Send(h);
  Settle();
  EXPECT_TRUE(merrow_test::Logged("tQos: mtGreeting Message Received"));
  EXPECT_TRUE(merrow_test::Logged("RTCPMessageBuilder::NewMessage: Msg: Initialise"));
  EXPECT_TRUE(merrow_test::Logged("RTCPMessageBuilder::NewMessage: Msg: Qos ST: Unknown"));
  // Counts the lines, as Logged() can only tell that at least one exists.
  int unknown = 0;
  for (const std::string& l : merrow_test::SyslogLines()) {
    if (l.find("NewMessage: Msg: Qos ST: Unknown") != std::string::npos) ++unknown;
  }
  // The configuration messages of Settle and the unknown sub type.
  EXPECT_EQ(unknown, 2);
  EXPECT_TRUE(InState(RTCPStateBuilder::GetState(RTCPNoCallState())));
}

// A timer thread fires on the board's virtual clock; Reset joins it.
class QosTimerTest : public QosTaskTest {
 protected:
  void SetUp() override {
    QosTaskTest::SetUp();
    // Switched on before a timer exists, so the timer's waits go to the virtual clock and time
    // moves only through Advance.
    plat::board::Clock::SetVirtual(true);
  }
  void TearDown() override {
    plat::board::Clock::SetVirtual(false);
    QosTaskTest::TearDown();
  }
  // Empties the QoS queue, returning the number of messages taken and leaving the last one in out.
  // It works because these tests don't start the task, so nobody else reads the queue.
  static int Pending(qosTimerMessage* out) {
    alignas(8) unsigned char buf[kQosMsgBufSize];
    int n = 0, got = 0;
    while ((n = mMSG_QueRecvNoWait(eMSG_QueQOS, buf, sizeof buf)) > 0) {
      ++got;
      if (out != nullptr) memcpy(out, buf, sizeof *out);
    }
    return got;
  }
};

TEST_F(QosTimerTest, FiresEveryIntervalTakesANewPeriodAndStopsWhenReset) {
  qosTimerMessage m{};
  mMSG_LoadMsgHdr(&m.hdr, mtQOS, stQOSRTCPTIMER, 0, 0);
  m.word1 = 0x01020304;
  QosTimerEvent t(&m);
  // The timer thread counts as one more waiter once it sleeps on the clock. Advancing before that
  // could move time past a wait that hasn't begun.
  const size_t before = plat::board::Clock::Waiters();
  t.PrimeMs(500);
  ASSERT_TRUE(t.Active());
  ASSERT_TRUE(Eventually([&] { return plat::board::Clock::Waiters() > before; }));
  // 499 ms leaves the 500 ms period one millisecond short, so the next step shows the exact
  // expiry.
  plat::board::Clock::Advance(499 * plat::board::kMillis);
  EXPECT_EQ(Pending(nullptr), 0);
  plat::board::Clock::Advance(1 * plat::board::kMillis);
  qosTimerMessage got{};
  // Each poll empties the queue, so this passes when a single poll finds exactly one message; two
  // together would not match.
  ASSERT_TRUE(Eventually([&] { return Pending(&got) == 1; }));
  EXPECT_EQ(got.hdr.subType, stQOSRTCPTIMER);
  EXPECT_EQ(got.word1, 0x01020304u);
  // On the active timer: the same thread, the new period from the next wait
  // (each expiry an interval after the one before). The thread is back at
  // its wait, due at the old period, before the period changes.
  ASSERT_TRUE(Eventually([&] { return plat::board::Clock::Waiters() > before; }));
  t.Prime(2);
  EXPECT_EQ(t.IntervalMs(), 2000u);
  // The wait already under way still ends at the old 500 ms. The new period then runs from that
  // expiry: 1999 ms is too early and one more completes the 2000.
  plat::board::Clock::Advance(500 * plat::board::kMillis);
  ASSERT_TRUE(Eventually([&] { return Pending(nullptr) == 1; }));
  plat::board::Clock::Advance(1999 * plat::board::kMillis);
  EXPECT_EQ(Pending(nullptr), 0);
  plat::board::Clock::Advance(1 * plat::board::kMillis);
  ASSERT_TRUE(Eventually([&] { return Pending(nullptr) == 1; }));
  // Reset returns with the thread gone: no later wait is left on the clock.
  ASSERT_TRUE(Eventually([&] { return plat::board::Clock::Waiters() > before; }));
  t.Reset();
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(plat::board::Clock::Waiters(), before);
  // Five periods of 2 seconds pass, enough to show up a timer that was still running.
  plat::board::Clock::Advance(10 * plat::board::kSeconds);
  EXPECT_EQ(Pending(nullptr), 0);
}

TEST_F(QosTimerTest, AMessageSentBeforeTheResetStaysQueued) {
  qosTimerMessage m{};
  mMSG_LoadMsgHdr(&m.hdr, mtQOS, stQOSTRACEROUTETIMER, 0, 0);
  QosTimerEvent t(&m);
  const size_t before = plat::board::Clock::Waiters();
  t.PrimeMs(100);
  ASSERT_TRUE(Eventually([&] { return plat::board::Clock::Waiters() > before; }));
  plat::board::Clock::Advance(100 * plat::board::kMillis);
  // The timer thread sends the message, so the test waits for its log line; resetting sooner could
  // stop the thread before it had sent.
  ASSERT_TRUE(Eventually(
      [] { return merrow_test::Logged("QosTimerEvent::Reset: msg sent, length = 32"); }));
  t.Reset();
  // Reset does not take back what is queued, so a receiver must expect a timer message from a
  // timer already stopped.
  EXPECT_EQ(Pending(nullptr), 1);
}

// The state machine with RTCP on, against the far end on loopback.
class RTCPStateTest : public QosTaskTest {
 protected:
  void SetUp() override {
    QosTaskTest::SetUp();
    // RTCP uses the port above RTP, so the free port found is meant for RTCP and the RTP number is
    // one below it.
    local_rtp_ = merrow_test::FreePort(SOCK_DGRAM) - 1;
    Start();
  }
  void EnableRTCP(bool on) {
    mQOS_ConfigMsg m = ConfigMsg(kQosCfgRtcpControl);
    m.rtcpControl = on ? 1 : 0;
    Send(m);
    // Returns with the switch applied, so a set-up sent next is judged by the new value.
    Settle();
  }
  // The session belongs to the task, so tests settle before they look at it.
  RTCPSession& Session() { return QosMessageEventSource::Instance().GetRTCPSession(); }

  FarEnd far_;
  int local_rtp_ = 0;
};

TEST_F(RTCPStateTest, ASetUpWhileRTCPIsDisabledStartsNothing) {
  EnableRTCP(false);
  Send(SetupMsg(stCALLSETUP, far_.addr(), far_.rtpPort(), local_rtp_));
  Settle();
  EXPECT_TRUE(merrow_test::Logged("RTCPMessageBuilder::NewMessage: RTCP is Disabled"));
  EXPECT_TRUE(InState(RTCPStateBuilder::GetState(RTCPNoCallState())));
  EXPECT_FALSE(Session().IsValid());
  // The teardown that follows is unexpected in no call.
  Send(SetupMsg(stCALLTEARDOWN, far_.addr(), far_.rtpPort(), local_rtp_));
  Settle();
  EXPECT_TRUE(merrow_test::Logged(
      "QosMessageEvent::UnexpectedState: unexpected message for this state"));
  // A short wait is enough to check that the far end heard nothing from the refused call.
  EXPECT_TRUE(far_.Receive(50).empty());
}

TEST_F(RTCPStateTest, ACallSetsUpTheSessionAndItsTeardownResetsIt) {
  EnableRTCP(true);
  Send(SetupMsg(stCALLSETUP, far_.addr(), far_.rtpPort(), local_rtp_));
  Settle();
  ASSERT_TRUE(InState(RTCPStateBuilder::GetState(RTCPWaitingState())));
  RTCPSession& s = Session();
  EXPECT_TRUE(s.IsValid());
  // The set-up carries RTP ports, and the session holds the RTCP ports one above them, at both
  // ends.
  EXPECT_EQ(s.GetRemoteIpPort(), far_.rtpPort() + 1);
  EXPECT_EQ(s.GetLocalIpPort(), local_rtp_ + 1);
  // 7 is the session number SetupMsg puts in by default.
  EXPECT_EQ(s.AudioSessionId(), 7u);
  EXPECT_TRUE(s.TracerouteTimer().Active());
  EXPECT_EQ(s.TracerouteTimer().IntervalMs(), 10000u);
  // No audio manager: the report is skipped and the report timer not armed.
  EXPECT_TRUE(merrow_test::Logged(
      "SendNextRTCPPacket: RTCP Couldn't Locate Audio Manager or is not started"));
  EXPECT_FALSE(s.ReportTimer().Active());
  // A second set-up keeps the first call's session.
  Send(SetupMsg(stCALLSETUP, inet_addr("127.0.0.9"), 4000, local_rtp_));
  Settle();
  EXPECT_EQ(s.GetRemoteIpAddress(), far_.addr());

  // Without the media figures the stack has no SSRC: no BYE can be built.
  Send(SetupMsg(stCALLTEARDOWN, far_.addr(), far_.rtpPort(), local_rtp_));
  Settle();
  EXPECT_TRUE(merrow_test::Logged("RTCPCallTeardownMessage::Action: fail to ConstructRTCPPacket"));
  Settle();
  EXPECT_TRUE(InState(RTCPStateBuilder::GetState(RTCPNoCallState())));
  EXPECT_FALSE(s.IsValid());
  EXPECT_FALSE(s.TracerouteTimer().Active());
}

TEST_F(RTCPStateTest, APacketOutsideACallIsFreedAndATracerouteOfAnEarlierCallStartsNothing) {
  qosRTCPPacketMsg p{};
  mMSG_LoadMsgHdr(&p.hdr, mtQOS, stQOSRTCPPACKET, 0, 0);
  // Ownership goes with the message: the task's message object frees the buffer, so the test must
  // not. It has to come from malloc to match.
  p.packet = static_cast<unsigned char*>(malloc(kRTCPMaxDatagram));
  p.length = 8;
  Send(p);
  Settle();
  EXPECT_TRUE(merrow_test::Logged(
      "RTCPPacketMessage::~RTCPPacketMessage: Deallocating Message Buffer"));

  EnableRTCP(true);
  Send(SetupMsg(stCALLSETUP, far_.addr(), far_.rtpPort(), local_rtp_));
  Settle();
  qosTimerMessage t{};
  mMSG_LoadMsgHdr(&t.hdr, mtQOS, stQOSTRACEROUTETIMER, 0, 0);
  // One less than the current call number stands for a timer message left in the queue from an
  // earlier call. Reset doesn't remove such messages, so the number is what keeps them from acting
  // on the new call.
  t.word1 = static_cast<uint32_t>(RTCPSession::CallId() - 1);
  Send(t);
  Settle();
  EXPECT_FALSE(QosMessageEventSource::Instance().Traceroute().Running());
  Send(SetupMsg(stCALLTEARDOWN, far_.addr(), far_.rtpPort(), local_rtp_));
  Settle();
}

TEST_F(RTCPStateTest, TheFilterMeasuresOnlyWhileACallIsUp) {
  // A bare 12-byte RTP header: version 2, sequence number 1, timestamp 0 and SSRC 9.
  unsigned char rtp[12] = {0x80, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9};
  // The hook is called directly on the test's thread, so its effect, or the lack of one, can be
  // checked without Settle. Here no call is up yet.
  QosFilterHook(0xB8, 60, 8000, rtp, sizeof rtp);
  EXPECT_EQ(Session().GetTTL(), 0);
  EnableRTCP(true);
  Send(SetupMsg(stCALLSETUP, far_.addr(), far_.rtpPort(), local_rtp_));
  Settle();
  // A datagram shorter than an RTP header is not read.
  QosFilterHook(0xB8, 61, 8000, rtp, 11);
  // The short datagram came with a TTL of 61, so any use of it would show here as something other
  // than 0.
  EXPECT_EQ(Session().GetTTL(), 0);
  QosFilterHook(0xB8, 60, 8000, rtp, sizeof rtp);
  EXPECT_EQ(Session().GetTTL(), 60);
  EXPECT_EQ(Session().GetDSCP(), 0xB8);
  Send(SetupMsg(stCALLTEARDOWN, far_.addr(), far_.rtpPort(), local_rtp_));
  Settle();
  // The teardown clears the measured values, so the next call doesn't start with those of this
  // one.
  EXPECT_EQ(Session().GetTTL(), 0);
}

TEST_F(RTCPStateTest, WithTheMediaFiguresTheSetUpArmsTheReportTimerAndTheTeardownStopsIt) {
  ASSERT_EQ(IPTkvdInit(), 0);
  CAudioManager* m = CAudioManager::GetMgrInstance();
  sAPIaudioparams p{};
  p.Format = 1002;
  p.JitterBuffer = 2;
  p.Protocol = kProtocolRtp;
  unsigned long h = 0;
  // The audio session is created before the set-up, whose message carries its handle h; through it
  // the report finds media figures, which the earlier set-up test lacks.
  ASSERT_EQ(m->CreateAudioSession(&p, kFarEnd, far_.rtpPort(), local_rtp_, kDuplexFull, 100, 100,
                                  0, &h),
            kAM_Success);
  EnableRTCP(true);
  Send(SetupMsg(stCALLSETUP, far_.addr(), far_.rtpPort(), local_rtp_, h));
  Settle();
  // Nothing goes out at set-up; the report timer is armed.
  EXPECT_TRUE(far_.Receive(50).empty());
  RTCPSession& s = Session();
  EXPECT_TRUE(s.ReportTimer().Active());
  const uint32_t period = s.ReportTimer().IntervalMs();
  // The default interval of 5 seconds is varied between half and one and a half times, 2500 to
  // 7500 ms, in steps of 10 ms.
  EXPECT_GE(period, 2500u);
  EXPECT_LE(period, 7500u);
  EXPECT_EQ(period % 10, 0u);

  // This message carries the default session number 7 and not h, and the call still ends.
  Send(SetupMsg(stCALLTEARDOWN, far_.addr(), far_.rtpPort(), local_rtp_));
  Settle();
  EXPECT_FALSE(s.ReportTimer().Active());
  EXPECT_TRUE(InState(RTCPStateBuilder::GetState(RTCPNoCallState())));
  // Destroyed only after the call has ended and the report timer has stopped, so no report is due
  // on a session that is gone.
  EXPECT_EQ(m->DestroyAudioSession(h), kAM_Success);
  CAudioManager::DestroyMgrInstance();
}

class QosCmdTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mMSG_MakeQue(), 0); }
  void TearDown() override {
    // Stops the shell before joining its thread, and the queue goes only after that thread has
    // ended.
    mCMD_Stop();
    if (shell_.joinable()) shell_.join();
    mMSG_DeleteQue();
    // The trace levels are globals, so they are put back here and don't reach later tests.
    mQOS_FuncTraceOff();
    mQOS_TracerouteDebug(0);
  }
  // Starts the shell on first use; later calls open a new connection to the same one. Each line
  // must end in a carriage return. The added x line ends the session, which lets ReadToEnd finish,
  // so the commands have run when this returns.
  void Type(const std::string& lines) {
    if (!shell_.joinable()) shell_ = std::thread([] { tCmdTask(nullptr); });
    merrow_testing::ShellClient c(root_.Host("/data/debug"));
    ASSERT_TRUE(c.connected());
    c.Send(lines + "x\r");
    EXPECT_TRUE(c.ReadToEnd()) << c.out();
  }

  merrow_test::TempRoot root_;
  std::thread shell_;
};

// The shell thread writes these levels, so they are read atomically; a plain read could be a data
// race.
int Load(const int& v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }

TEST_F(QosCmdTest, TraceLevelsByNameAliasAndTheLibraryWideSwitch) {
  Type("qos_trace_on 6\rqos_tr_debug 4\r");
  EXPECT_EQ(Load(vQOS_FuncDebug), 6);
  EXPECT_EQ(Load(vQOS_TrDebug), 4);
  Type("qtf\r");
  // Off is -1, not 0.
  EXPECT_EQ(Load(vQOS_FuncDebug), -1);
  Type("qtn 3\r");
  EXPECT_EQ(Load(vQOS_FuncDebug), 3);
  // The library-wide commands change the same variable as qtn and qtf, so the level goes from 3 to
  // -1 and then to 8.
  Type("voip_trace_off\r");
  EXPECT_EQ(Load(vQOS_FuncDebug), -1);
  Type("vtn 8\r");
  EXPECT_EQ(Load(vQOS_FuncDebug), 8);
}

}  // namespace
