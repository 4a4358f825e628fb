// The wait for the user's extension and password, the background
// registration's expiry, h323Main holding its queue back while it waits,
// and the keep-alive thread stopped with the active operations and by a
// keep-alive that is never answered.
#include "libmerrow/h323/ras/ras_wait.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "libmerrow/main/hal_api.h"
#include "libmerrow/main/hcm_main.h"
#include "libmerrow/h323/ras/ras_keepalive.h"
#include "tests/libmerrow/h323/ras/ras_fixture.h"

namespace {

using merrow_test::HasEvent;
using merrow_test::Logged;
using std::chrono::milliseconds;

class RasWaitTest : public ras_test::RasLoopback {
 protected:
  void TearDown() override {
    plat::board::Clock::SetVirtual(false);
    bBackgroundRegister = false;
    mHAL_ras_Stop_Reg_KeepAliveTimer();
    RasLoopback::TearDown();
  }

  // h323Main's waiting state on a thread of its own.
  void RunWaitOnThread() {
    done_ = false;
    waiter_ = std::thread([this] {
      released_ = mHAL_ras_RunWaitMMI();
      done_at_ = plat::board::Clock::Now();
      done_ = true;
    });
  }
  bool DoneWithin(int ms) {
    for (int i = 0; i < ms && !done_; ++i) std::this_thread::sleep_for(milliseconds(1));
    return done_;
  }
  void Join() {
    if (waiter_.joinable()) waiter_.join();
  }

  std::thread waiter_;
  std::atomic<bool> done_{false};
  std::atomic<plat::board::Nanos> done_at_{-1};  // board time the wait ended at
  std::atomic<bool> released_{false};
};

TEST_F(RasWaitTest, TheRegistrationScreenReleasesTheWaitAndWhatFollowsRuns) {
  std::atomic<int> ran{0};
  // A release with no wait armed is not kept for the next wait.
  mHAL_api_StopWaitMMI();
  EXPECT_TRUE(Logged("mHAL_ras_StopWaitMMI: no wait for the user"));
  mHAL_ras_StartWaitMMI([&] { ran += 1; });
  mHAL_ras_StartWaitMMI([&] { ran += 10; });  // a second wait follows the first
  RunWaitOnThread();
  EXPECT_FALSE(DoneWithin(50));
  EXPECT_EQ(ran, 0);
  mHAL_api_StopWaitMMI();
  EXPECT_TRUE(DoneWithin(2000));
  Join();
  EXPECT_TRUE(released_);
  EXPECT_EQ(ran, 11);
  EXPECT_FALSE(mHAL_ras_WaitingMMI());
}

TEST_F(RasWaitTest, AnAbandonedWaitRunsNothing) {
  std::atomic<int> ran{0};
  mHAL_ras_StartWaitMMI([&] { ++ran; });
  RunWaitOnThread();
  EXPECT_FALSE(DoneWithin(20));
  mHAL_ras_AbortWaitMMI();
  EXPECT_TRUE(DoneWithin(2000));
  Join();
  EXPECT_FALSE(released_);
  EXPECT_EQ(ran, 0);
}

TEST_F(RasWaitTest, TheQueueIsHeldWhileTheUserIsAsked) {
  mMSG_MsgHdr hdr{};
  mMSG_LoadMsgHdr(&hdr, mtCONTROL, stFEATBTN, 0, 0);
  ASSERT_GE(mMSG_SendToHCM(&hdr, sizeof hdr), 0);
  mHAL_ras_StartWaitMMI();
  EXPECT_EQ(mHCM_CallMain(0), -1);
  mHAL_ras_StopWaitMMI();
  EXPECT_TRUE(mHAL_ras_RunWaitMMI());
  // The message is still there once the wait is over.
  uint8_t buf[eMSG_BufHCM];
  ASSERT_GT(mMSG_RecvHCMNoWiat(buf, sizeof buf), 0);
  std::memcpy(&hdr, buf, sizeof hdr);
  EXPECT_EQ(hdr.type, mtCONTROL);
}

TEST_F(RasWaitTest, BackgroundRegistrationExpiresAfterThePeriodAndRegistersAgain) {
  using plat::board::Clock;
  Clock::SetVirtual(true);
  bBackgroundRegister = true;
  m_prtTout = 30;
  std::atomic<int> ran{0};
  const plat::board::Nanos start = Clock::Now();
  const size_t waiting = Clock::Waiters();
  mHAL_ras_StartWaitMMI([&] { ++ran; });
  mHAL_ras_Start_waitRegExpireTask();
  RunWaitOnThread();
  // The expiry waits on the board clock; the wait for the user ends no
  // earlier than the period. The last seconds pass a millisecond at a
  // time, so that the end notes its own board time.
  for (int i = 0; i < 2000 && Clock::Waiters() == waiting; ++i) std::this_thread::sleep_for(milliseconds(1));
  Clock::Advance(25 * plat::board::kSeconds);
  EXPECT_FALSE(mHAL_ras_RunRegExpiry());
  for (int i = 0; i < 10000 && !done_; ++i) Clock::Advance(plat::board::kMillis);
  EXPECT_TRUE(DoneWithin(2000));
  Join();
  EXPECT_GE(done_at_.load(), start + 30 * plat::board::kSeconds);
  EXPECT_EQ(ran, 1);
  // h323Main's next cycle registers again.
  g_ras_term_info.currentState = CURRENT_STATE_UREG_DONE;
  plat::board::Clock::SetVirtual(false);
  EXPECT_TRUE(mHAL_ras_RunRegExpiry());
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_IDLE);
  EXPECT_TRUE(HasEvent(40));
  EXPECT_TRUE(Logged("mHAL_h323_UnregistrationReceived: error code= 0, re-register= TRUE"));
  EXPECT_FALSE(mHAL_ras_RunRegExpiry());
  m_prtTout = 1200;
}

TEST_F(RasWaitTest, ShutdownEndsTheBackgroundRegistration) {
  plat::board::Clock::SetVirtual(true);
  bBackgroundRegister = true;
  mHAL_ras_Start_waitRegExpireTask();
  EXPECT_TRUE(mHAL_ras_waitRegExpireRunning());
  mHAL_api_Shotdown();
  EXPECT_FALSE(mHAL_ras_waitRegExpireRunning());
  EXPECT_FALSE(bBackgroundRegister);
  plat::board::Clock::Advance(3600 * plat::board::kSeconds);
  EXPECT_FALSE(mHAL_ras_RunRegExpiry());
}

TEST_F(RasWaitTest, CancellingTheActiveOperationsStopsTheKeepAlive) {
  vHAL_TCPKeepAlive = 0;
  g_ras_term_info.keepAlivePeriod = 30;
  ASSERT_EQ(mHAL_ras_Start_Reg_KeepAliveTimer(0), 0);
  EXPECT_TRUE(mHAL_ras_KeepAliveRunning());
  mHAL_ras_cancelActiveOperations();
  EXPECT_FALSE(mHAL_ras_KeepAliveRunning());
}

TEST_F(RasWaitTest, AKeepAliveThatIsNeverAnsweredStopsTheKeepAlive) {
  vHAL_TCPKeepAlive = 0;
  g_ras_term_info.currentState = CURRENT_STATE_REG_DONE;
  g_ras_term_info.keepAlivePeriod = 30;
  ASSERT_EQ(mHAL_ras_Start_Reg_KeepAliveTimer(0), 0);
  mHAL_api_SendKARRQ();
  ASSERT_TRUE(mHAL_ras_TimerRunning(&g_ras_term_info));
  while (CountDown() && !Logged("mHAL_ras_timeout: Keep alive RRQ failure")) {
  }
  EXPECT_TRUE(Logged("mHAL_ras_timeout: Keep alive RRQ failure"));
  EXPECT_EQ(g_ras_term_info.currentState, CURRENT_STATE_KEEPALIVE_ERR);
  EXPECT_FALSE(mHAL_ras_KeepAliveRunning());
  EXPECT_TRUE(HasEvent(40));
}

}  // namespace
