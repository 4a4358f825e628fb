/*
 * A background thread sleeps for one period, posts a request to the HCM queue and then blocks
 * until the answer is reported. KARRQ_send_flag carries that handshake: the thread sets it before
 * posting, and mHAL_ras_Start_Reg_KeepAliveTimer(1) clears it and wakes the thread. g_mu guards
 * g_stop, and g_cv serves both waits, so a stop gets through in either.
 */
#include "libmerrow/h323/ras/ras_keepalive.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/ras/ras_transaction.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "platform/board/clock.h"

std::atomic<int> KARRQ_send_flag{0};

namespace {

// Timer identifier of the keep-alive RegistrationRequest.
constexpr int32_t kKeepAliveTimerId = 9;
constexpr int kShortestPeriod = 5;
constexpr int kRaisedPeriod = 10;

std::mutex g_mu;
std::condition_variable g_cv;
bool g_stop = false;
std::thread g_thread;

// Waits `seconds` of board time or until stopped; true when stopped.
bool WaitFor(int seconds) {
  std::unique_lock<std::mutex> lk(g_mu);
  const plat::board::Nanos until =
      plat::board::Clock::Now() + static_cast<plat::board::Nanos>(seconds) * plat::board::kSeconds;
  return plat::board::Clock::WaitUntil(g_cv, lk, until, [] { return g_stop; });
}

// Asks for one keep-alive and waits for its answer; true when stopped.
bool Expire() {
  mMSG_MsgHdr hdr{};
  mMSG_LoadMsgHdr(&hdr, mtREREGISTER, stLINKSTAT, 0, 0);
  // Set before the message goes out; set afterwards, it could overwrite the clearing by a quick
  // answer and leave the thread waiting.
  KARRQ_send_flag.store(1);
  if (mMSG_SendToHCM(&hdr, sizeof hdr) < 0) {
    mHAL_Log(3, "mHAL_ras_Expire_Reg_keepAliveTimer: Failed to send msg(mtREREGISTER/stLINKSTAT) to HCM\n");
  }
  {
    std::unique_lock<std::mutex> lk(g_mu);
    // The next period begins only once the flag is cleared, so requests do not pile up behind a
    // slow answer.
    g_cv.wait(lk, [] { return g_stop || KARRQ_send_flag.load() == 0; });
    if (g_stop) return true;
  }
  mHAL_Log(8, "mHAL_ras_Expire_Reg_keepAliveTimer: receive RCF\n");
  return false;
}

void Reg_KeepAliveTimer(int seconds) {
  mHAL_Log(8, "Reg_KeepAliveTimer: Started Reg_KeepAliveTimer thread, Reg_KeepAliveTime = %d ms",
           seconds * 1000);
  for (;;) {
    if (WaitFor(seconds)) return;
    if (Expire()) return;
  }
}

}  // namespace

int mHAL_ras_Start_Reg_KeepAliveTimer(int answered) {
  if (answered == 1) {
    {
      std::lock_guard<std::mutex> lk(g_mu);
      // The lock matters although the flag is atomic: without it the clear and the notify could
      // fall between the thread's test and its sleep, and the wake-up would be lost.
      KARRQ_send_flag.store(0);
    }
    g_cv.notify_all();
    return 0;
  }
  _RASEndpointInfo& info = g_ras_term_info;
  if (info.keepAlivePeriod == 0) {
    mHAL_Log(8, "mHAL_ras_Start_Reg_KeepAliveTimer: KeepAlives are not requested by the server");
    return 0;
  }
  if (info.keepAlivePeriod < kShortestPeriod) info.keepAlivePeriod = kRaisedPeriod;
  if (vHAL_TCPKeepAlive != 0) {
    mHAL_Log(8, "mHAL_ras_Start_Reg_KeepAliveTimer: TCP KeepAlive was Enabled");
    return 0;
  }
  // Assigning to a std::thread that is still joinable terminates the program, so the old thread is
  // joined first.
  if (g_thread.joinable()) mHAL_ras_Stop_Reg_KeepAliveTimer();
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_stop = false;
  }
  KARRQ_send_flag.store(0);
  try {
    g_thread = std::thread(Reg_KeepAliveTimer, info.keepAlivePeriod);
  } catch (const std::system_error&) {
    mHAL_Log(3, "mHAL_ras_Start_Reg_KeepAliveTimer: pthread_create(Reg_KeepAliveTimer) error");
    return -1;
  }
  return 0;
}

void mHAL_ras_Stop_Reg_KeepAliveTimer() {
  if (g_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_stop = true;
    }
    g_cv.notify_all();
    // The lock is released by now, since the thread needs g_mu to see g_stop. The keep-alive
    // thread must not call this itself, as a thread cannot join itself.
    g_thread.join();
    mHAL_Log(8, "mHAL_ras_Stop_Reg_KeepAliveTimer: Stoped Reg_KeepAliveTimer thread");
  }
  _RASEndpointInfo& info = g_ras_term_info;
  // The record's timer may belong to another request, so it is cancelled only when it carries the
  // keep-alive's identifier and still runs.
  if (info.rasTimerId == kKeepAliveTimerId && mHAL_ras_TimerRunning(&info)) {
    mHAL_RAS_cancelRASRequest(&g_ras_context, &info);
  }
}

bool mHAL_ras_KeepAliveRunning() { return g_thread.joinable(); }
