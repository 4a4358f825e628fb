// The main task's life on the board's virtual clock: the open retried every
// 4 seconds and the phone restarted at the tenth failure; an open that
// sends the gatekeeper request; shutdown back to the waiting state and a
// new SYSINIT that reads the call-simulation options again; the wait for
// the user, which holds the queue back until the screen answers.
#include <pthread.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "libmerrow/h323/config/hcm_cfg.h"
#include "libmerrow/main/hal_api.h"
#include "libmerrow/main/hcm_main.h"
#include "libmerrow/h323/ras/ras_wait.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;
using plat::board::Nanos;

int Load(const int& v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }

int Count(const std::string& text) {
  int n = 0;
  for (const std::string& l : merrow_test::SyslogLines()) {
    const size_t at = l.find(": ");
    n += at != std::string::npos && l.substr(at + 2) == text;
  }
  return n;
}

class HcmMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mMSG_MakeQue(), 0);
    merrow_test::ResetH323Items();
    merrow_test::ClearNeighbourCalls();
    merrow_test::ClearSyslogLines();
    merrow_test::SetH323Value(10, static_cast<uint32_t>(merrow_test::FreePort(SOCK_DGRAM)));
    peer_ = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(peer_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ras_test::kLoopback;
    ASSERT_EQ(bind(peer_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    ASSERT_EQ(getsockname(peer_, reinterpret_cast<sockaddr*>(&a), &n), 0);
    peerPort_ = ntohs(a.sin_port);
    Clock::SetVirtual(true);
  }
  void TearDown() override {
    if (main_.joinable()) {
      mHCM_h323Main_Stop();
      main_.join();
    }
    Clock::SetVirtual(false);
    close(peer_);
    mMSG_DeleteQue();
  }
  // One call server on the peer's port, the handset on 127.0.0.1.
  void Configure() {
    merrow_test::SetH323ServerList({ras_test::kLoopback});
    merrow_test::SetH323Value(8, peerPort_);
    merrow_test::SetH323Value(4, ras_test::kLoopback);
    merrow_test::SetH323Text(6, "4711");
  }
  void Start() {
    mHCM_h323Main_Init();
    main_ = std::thread([] { mHCM_h323Main(nullptr); });
  }
  void Send(uint32_t type, uint32_t sub = 0) {
    mMSG_MsgHdr hdr;
    mMSG_LoadMsgHdr(&hdr, type, sub, 0, 0);
    ASSERT_EQ(mMSG_SendToHCM(&hdr, sizeof hdr), static_cast<int>(sizeof hdr));
  }
  // The next RAS message at the peer: its choice, or 0 when none came.
  uint16_t PeerMessage(int ms = 5000) {
    pollfd p{peer_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return 0;
    uint8_t buf[2048];
    const ssize_t n = recv(peer_, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    ras_test::Decoded d;
    if (!ras_test::DecodeRas(std::vector<uint8_t>(buf, buf + n), &d)) return 0;
    return d.value->choice;
  }
  void Drain() {
    while (PeerMessage(0) != 0) {
    }
  }
  // Steps the clock by `step` until pred() holds; false after `limit`
  // of board time.
  template <typename Pred>
  bool StepUntil(Pred pred, Nanos step, Nanos limit) {
    for (Nanos t = 0; t <= limit; t += step) {
      if (pred()) return true;
      Clock::Advance(step);
      usleep(200);
    }
    return pred();
  }
  void WriteOptions(const std::string& text) {
    std::ofstream(root_.Host(kHCM_CfgPath)) << text;
  }

  merrow_test::TempRoot root_;
  std::thread main_;
  int peer_ = -1;
  uint16_t peerPort_ = 0;
};

constexpr char kOpenFailed[] = "mHAL_H323Open: GK list initialize error (rv = -1)";

// Real time for the main task to reach its next wait.
void Settle() { usleep(30000); }

// Real time for a line to appear without the clock moving.
template <typename Pred>
bool WaitReal(Pred pred, int ms) {
  for (int i = 0; i < ms && !pred(); ++i) usleep(1000);
  return pred();
}

TEST_F(HcmMainTest, AnOpenThatKeepsFailingRestartsThePhoneAtTheTenthAttempt) {
  // No call server: every open fails at the gatekeeper list.
  Start();
  Send(mtSYSINIT);
  ASSERT_TRUE(WaitReal([] { return Count(kOpenFailed) == 1; }, 5000));
  const Nanos first = Clock::Now();
  const Nanos wait = 4 * plat::board::kSeconds;
  const Nanos step = 50 * kMillis;
  for (int failure = 2; failure <= 10; ++failure) {
    SCOPED_TRACE(failure);
    EXPECT_EQ(merrow_test::RestartCalls(), 0);
    // Not before the 4 seconds have passed (a failure is seen up to one
    // step after it happened).
    Settle();
    Clock::Advance(wait - 2 * step);
    Settle();
    EXPECT_EQ(Count(kOpenFailed), failure - 1);
    ASSERT_TRUE(StepUntil([&] { return Count(kOpenFailed) == failure; }, step, 2 * wait));
  }
  ASSERT_TRUE(WaitReal([] { return merrow_test::RestartCalls() == 1; }, 5000));
  EXPECT_EQ(Count("mHCM_h323Main: to many retry - reboot"), 1);
  const Nanos span = Clock::Now() - first;
  EXPECT_GE(span, 9 * wait - step);
  EXPECT_LT(span, 10 * wait);
  // The count starts again: the eleventh failure restarts nothing.
  Settle();
  ASSERT_TRUE(StepUntil([] { return Count(kOpenFailed) == 11; }, step, 2 * wait));
  EXPECT_EQ(merrow_test::RestartCalls(), 1);
}

TEST_F(HcmMainTest, TheOpenSendsAGatekeeperRequestAndShutdownAwaitsTheNextSysInit) {
  Configure();
  WriteOptions("TX_FILE = /data/speech\nTX_FLAG = 1\n");
  Start();
  // Messages before SYSINIT are consumed and dropped.
  Send(mtTCPCON);
  Send(mtSYSINIT);
  EXPECT_EQ(PeerMessage(), EmgatekeeperRequest_chosen);
  EXPECT_EQ(Count("mHCM_CallMainInit: unexcepted msg: mt/st = 53/0"), 1);
  EXPECT_TRUE(WaitReal([] { return Load(h323_main_state) == eHCM_Running; }, 5000));
  EXPECT_STREQ(mHCM_cfg_get().txFile, "/data/speech");
  EXPECT_EQ(mHCM_cfg_get().txFlag, 1);

  WriteOptions("RX_FLAG = 1\n");
  Send(mtSHUTDOWN);
  ASSERT_TRUE(StepUntil([] { return Load(h323_main_state) == eHCM_WaitSysInit; }, 10 * kMillis,
                        5 * plat::board::kSeconds));
  EXPECT_EQ(Load(vHCM_bSysInitFlag), 0);
  EXPECT_EQ(Load(g_ras_term_info.rasSocket), -1);
  Drain();

  Send(mtSYSINIT);
  EXPECT_EQ(PeerMessage(), EmgatekeeperRequest_chosen);
  EXPECT_STREQ(mHCM_cfg_get().txFile, "");
  EXPECT_EQ(mHCM_cfg_get().txFlag, 0);
  EXPECT_EQ(mHCM_cfg_get().rxFlag, 1);
}

TEST_F(HcmMainTest, ARestartRequestClosesAndReopensTheStack) {
  Configure();
  Start();
  Send(mtSYSINIT);
  ASSERT_EQ(PeerMessage(), EmgatekeeperRequest_chosen);
  // Restarts are asked by handlers of the running loop.
  ASSERT_TRUE(WaitReal([] { return Load(h323_main_state) == eHCM_Running; }, 5000));
  mHCM_H323Main_Restart();
  // The running cycle waits on the RAS retransmission timer; the restart
  // closes, waits a second and opens again.
  ASSERT_TRUE(StepUntil([&] { return Count("mHAL_api_SendGRQ: ras_request(EM_RAS_STIM_GRQ_REQ)") >= 2; },
                        10 * kMillis, 3 * plat::board::kSeconds));
  EXPECT_TRUE(WaitReal([] { return Load(h323_main_state) == eHCM_Running; }, 5000));
}

TEST_F(HcmMainTest, WaitingForTheUserHoldsTheQueueUntilTheScreenAnswers) {
  Configure();
  Start();
  Send(mtSYSINIT);
  ASSERT_EQ(PeerMessage(), EmgatekeeperRequest_chosen);
  ASSERT_TRUE(WaitReal([] { return Load(h323_main_state) == eHCM_Running; }, 5000));
  // A handler asks the user; what follows the wait runs on h323Main.
  std::atomic<bool> followedOnMain{false};
  mHAL_ras_StartWaitMMI([&] {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    followedOnMain = std::string(name) == "h323Main";
  });
  Send(mtCONTROL, stFEATBTN);
  ASSERT_TRUE(WaitReal([] { return Load(h323_main_state) == eHCM_WaitUser; }, 5000));
  Settle();
  EXPECT_EQ(Count("mHCM_CallMain: received stFEATBTN"), 0);
  // The registration screen answers: the held message is taken.
  mHAL_api_StopWaitMMI();
  EXPECT_TRUE(WaitReal([] { return Count("mHCM_CallMain: received stFEATBTN") == 1; }, 5000));
  EXPECT_TRUE(followedOnMain);
  EXPECT_EQ(Load(h323_main_state), eHCM_Running);
}

}  // namespace
