// The select loop of h323Main: which descriptors it waits on, the
// call-level timers counted on the board clock (also under traffic), and
// the signalling socket's end of stream.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/call/h225_call_control.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/security/pwd_sym_enc_session.h"
#include "libmerrow/main/hal_h323.h"
#include "libmerrow/h323/transport/hal_select.h"
#include "libmerrow/h323/transport/hal_timer.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "platform/board/clock.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;

using merrow_test::Logged;

int Expiries() {
  int n = 0;
  for (const std::string& l : merrow_test::SyslogLines()) {
    n += l.find("mHAL_h323_timeout: timer expired is failed") != std::string::npos;
  }
  return n;
}

class HalSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mMSG_MakeQue(), 0);
    g_ras_term_info.rasSocket = -1;
    g_ras_term_info.sigSocket = -1;
    g_ras_term_info.rasTimerId = -1;
    g_ras_term_info.rasTimerMs = 0;
    g_ras_term_info.rasTimerData = nullptr;
    mHAL_h323_clearTimers();
    Clock::SetVirtual(true);
    merrow_test::ClearSyslogLines();
    merrow_test::ClearNeighbourCalls();
  }
  void TearDown() override {
    mHAL_h323_clearTimers();
    Clock::SetVirtual(false);
    for (int fd : {g_ras_term_info.rasSocket, g_ras_term_info.sigSocket}) {
      if (fd >= 0) close(fd);
    }
    g_ras_term_info.rasSocket = -1;
    g_ras_term_info.sigSocket = -1;
    mMSG_DeleteQue();
  }
  void Queue() {
    mMSG_MsgHdr hdr;
    mMSG_LoadMsgHdr(&hdr, mtCONTROL, 2, 0, 0);
    ASSERT_EQ(mMSG_SendToHCM(&hdr, sizeof hdr), static_cast<int>(sizeof hdr));
  }

  merrow_test::TempRoot root_;
};

TEST_F(HalSelectTest, PrepareFdsTakesTheOpenDescriptorsOnly) {
  struct Case {
    _SockList list;
    std::vector<int> in;
    int max;
  };
  const std::vector<Case> cases = {
      {{{7, 9, 4}}, {7, 9, 4}, 10},
      {{{7, -1, 4}}, {7, 4}, 8},
      {{{-1, -1, 3}}, {3}, 4},
      {{{-1, -1, -1}}, {}, 0},
  };
  for (const Case& c : cases) {
    fd_set set;
    int max = -5;
    EXPECT_EQ(prepare_fds(&c.list, &set, &max), &set);
    EXPECT_EQ(max, c.max);
    for (int fd = 0; fd < 16; ++fd) {
      const bool want = std::find(c.in.begin(), c.in.end(), fd) != c.in.end();
      EXPECT_EQ(FD_ISSET(fd, &set) != 0, want) << fd;
    }
  }
}

TEST_F(HalSelectTest, ACallLevelTimerExpiresAfterItsBoardTime) {
  EXPECT_EQ(mHAL_Trans_CheckTimer(), 0);
  _h323TimerInfo* handle = nullptr;
  int data = 0;
  ASSERT_EQ(mHAL_h323_startTimer(7, &handle, &data, 1), 0);
  EXPECT_EQ(mHAL_Trans_CheckTimer(), 1);
  EXPECT_EQ(mHAL_Trans_Select(), 0);  // the pass after the timer started
  // Time-outs without board time count nothing.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mHAL_Trans_Select(), 0);
  Clock::Advance(990 * kMillis);
  EXPECT_EQ(mHAL_Trans_Select(), 0);
  EXPECT_EQ(Expiries(), 0);
  EXPECT_EQ(mHAL_Trans_CheckTimer(), 1);
  Clock::Advance(10 * kMillis);
  EXPECT_EQ(mHAL_Trans_Select(), 0);
  EXPECT_EQ(Expiries(), 1);
  EXPECT_TRUE(Logged("H225Q931CallControl::timerExpired: m_pSigChannel is NULL"));
  EXPECT_EQ(handle->inUse, 0);
  EXPECT_EQ(mHAL_Trans_CheckTimer(), 0);
}

TEST_F(HalSelectTest, TrafficDoesNotDelayTheTimers) {
  _h323TimerInfo* first = nullptr;
  _h323TimerInfo* second = nullptr;
  ASSERT_EQ(mHAL_h323_startTimer(1, &first, nullptr, 1), 0);
  ASSERT_EQ(mHAL_h323_startTimer(2, &second, nullptr, 3), 0);
  Queue();  // stays queued: the queue is readable at every pass
  EXPECT_EQ(mHAL_Trans_Select(), 1);  // the pass after the timers started
  for (int step = 0; step < 20; ++step) {
    Clock::Advance(50 * kMillis);
    EXPECT_EQ(mHAL_Trans_Select(), 1);
  }
  EXPECT_EQ(Expiries(), 1);
  EXPECT_EQ(first->inUse, 0);
  EXPECT_EQ(second->inUse, 1);
  Clock::Advance(2000 * kMillis);
  EXPECT_EQ(mHAL_Trans_Select(), 1);
  EXPECT_EQ(Expiries(), 2);
  EXPECT_EQ(mHAL_Trans_CheckTimer(), 0);
}

// A handler that holds the loop up (a wait for the hang-up) is charged to
// the timers that ran meanwhile; one it starts afterwards counts from its
// start and does not expire at the next pass.
TEST_F(HalSelectTest, ATimerStartedAfterTheLoopWasHeldUpCountsFromItsStart) {
  _h323TimerInfo* running = nullptr;
  _h323TimerInfo* later = nullptr;
  ASSERT_EQ(mHAL_h323_startTimer(1, &running, nullptr, 10), 0);
  EXPECT_EQ(mHAL_Trans_Select(), 0);
  Clock::Advance(4000 * kMillis);
  ASSERT_EQ(mHAL_h323_startTimer(2, &later, nullptr, 3), 0);
  EXPECT_EQ(mHAL_Trans_Select(), 0);
  EXPECT_EQ(Expiries(), 0);
  EXPECT_EQ(running->timeout, 6000);
  EXPECT_EQ(later->inUse, 1);
  Clock::Advance(2990 * kMillis);
  EXPECT_EQ(mHAL_Trans_Select(), 0);
  EXPECT_EQ(Expiries(), 0);
  Clock::Advance(10 * kMillis);
  EXPECT_EQ(mHAL_Trans_Select(), 0);
  EXPECT_EQ(Expiries(), 1);
  EXPECT_EQ(later->inUse, 0);
  EXPECT_EQ(running->inUse, 1);
}

TEST_F(HalSelectTest, WithoutTimersTheLoopWaitsForTheQueue) {
  std::atomic<int> result{-2};
  std::thread loop([&] { result = mHAL_Trans_Select(); });
  usleep(50000);
  EXPECT_EQ(result, -2);
  Queue();
  loop.join();
  EXPECT_EQ(result, 1);
}

TEST_F(HalSelectTest, TheEndOfTheSignallingStreamClosesTheChannel) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  g_ras_term_info.sigSocket = pair[0];
  snprintf(g_ras_term_info.extension, sizeof g_ras_term_info.extension, "%s", "2001");
  ASSERT_TRUE(H225Q931CallControl::initialize());
  ASSERT_TRUE(H245CallControl::initialize());
  PwdSymEncSession session(CString("secret"));
  H225Q931CallControl::setCryptoSession(&session);
  ASSERT_TRUE(H225Q931CallControl::establishSignalingChannel(0x0100007f));
  // A log-off runs: the recovery starts nothing.
  bLOGOFF = true;
  close(pair[1]);
  EXPECT_EQ(mHAL_Trans_Select(), 1);
  EXPECT_TRUE(Logged("mHAL_Trans_Select: H225Q931CallControl::onReceive failed"));
  EXPECT_TRUE(Logged("mHAL_Trans_Select: INIT_LOGIN_PROC - 2001 Login proceeding..."));
  const std::vector<std::pair<int, std::string>> shown = {{40, "2001 Login proceeding..."}};
  EXPECT_EQ(merrow_test::UpdateInds(), shown);
  EXPECT_EQ(g_ras_term_info.sigSocket, -1);
  EXPECT_EQ(H225Q931CallControl::state(), U0_NULL);
  // The SETUP lay unread at the peer's close: the receive reports a reset,
  // a close by the server, which the log-off leaves alone.
  EXPECT_TRUE(Logged("H225Q931CallControl::onReceive: CONNRESET, socket is closed by far end"));
  EXPECT_TRUE(Logged("mHAL_h323_CSChannelClosedByServer: this is User Logoff..."));
  bLOGOFF = false;
  H225Q931CallControl::setCryptoSession(nullptr);
  H225Q931CallControl::terminate();
  H245CallControl::Terminate();
}

TEST_F(HalSelectTest, AClosedSignallingSocketIsNotWatched) {
  const int udp = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(udp, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
  g_ras_term_info.rasSocket = udp;
  // Not a RAS message: the RAS layer refuses it and the loop goes on.
  const char junk[] = "not a RAS message";
  ASSERT_EQ(sendto(udp, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
            static_cast<ssize_t>(sizeof junk));
  EXPECT_EQ(mHAL_Trans_Select(), 1);
  EXPECT_TRUE(Logged("mHAL_Trans_Select: receive RAS message"));
  EXPECT_TRUE(Logged("mHAL_Trans_Select: mHAL_RAS_Receive failed"));
  EXPECT_FALSE(Logged("mHAL_Trans_Select: receive Signaling message"));
}

}  // namespace
