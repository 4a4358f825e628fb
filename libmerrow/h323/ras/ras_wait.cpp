/*
 * Parks h323Main until the user or a timer lets it go on, and times the background registration. A
 * handler arms the wait and queues a follow-up; h323Main blocks in mHAL_ras_RunWaitMMI and runs
 * the queue after release. The expiry thread only sets g_expired and wakes h323Main, which does
 * the registration work itself in mHAL_ras_RunRegExpiry. Each half has its own mutex.
 */
#include "libmerrow/h323/ras/ras_wait.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "libmerrow/h323/ras/ras_ops.h"
#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/records/h323_records.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "platform/board/clock.h"

namespace {

using plat::board::Clock;

constexpr int kLoginProceedingText = 3248;
constexpr int kLoginProceedingEvent = 40;

// ---- The user wait ---------------------------------------------------------

std::mutex g_wait_mu;
std::condition_variable g_wait_cv;
// These flags and g_then are touched only under g_wait_mu. An abort outlasts single waits and is
// cleared only by mHAL_ras_ResetWaitMMI.
bool g_armed = false;
bool g_released = false;
bool g_aborted = false;
std::vector<std::function<void()>> g_then;

// ---- The expiry thread -----------------------------------------------------

std::mutex g_exp_mu;
std::condition_variable g_exp_cv;
bool g_exp_stop = false;
std::thread g_exp_thread;
std::atomic<bool> g_expired{false};

void waitRegExpireTask(bool background, int seconds) {
  pthread_setname_np(pthread_self(), "waitRegExpire");
  mHAL_Log(8, "waitRegExpireTask: bBackgroundRegister is %s", background ? "true" : "false");
  if (background) {
    mHAL_Log(8, "waitRegExpireTask: Periodic registration timer is ...%d", seconds);
    std::unique_lock<std::mutex> lk(g_exp_mu);
    // The cast comes first so that the product is formed in Nanos and not in int; 120 seconds
    // become 120 * kSeconds after now.
    const plat::board::Nanos until =
        Clock::Now() + static_cast<plat::board::Nanos>(seconds) * plat::board::kSeconds;
    if (Clock::WaitUntil(g_exp_cv, lk, until, [] { return g_exp_stop; })) return;
  } else {
    std::lock_guard<std::mutex> lk(g_exp_mu);
    if (g_exp_stop) return;
  }
  mHAL_Log(8, "waitRegExpireTask: Periodic registration - re-register attempt\n");
  // Set before either wake-up, so that h323Main finds the expiry when it comes out of its wait or
  // select.
  g_expired.store(true);
  // h323Main registers again: out of its wait for the user, or out of its
  // select through an empty header on its queue.
  mHAL_ras_StopWaitMMI();
  mMSG_MsgHdr wake{};
  if (mMSG_QueSend(eMSG_QueHCM, &wake, sizeof wake) < 0)
    mHAL_Log(3, "waitRegExpireTask: Failed to wake h323Main");
}

void JoinExpiry() {
  // A thread cannot join itself, hence the comparison of ids.
  if (g_exp_thread.joinable() && g_exp_thread.get_id() != std::this_thread::get_id())
    g_exp_thread.join();
}

}  // namespace

void mHAL_ras_StartWaitMMI(std::function<void()> then) {
  std::lock_guard<std::mutex> lk(g_wait_mu);
  if (g_armed) mHAL_Log(8, "mHAL_ras_StartWaitMMI: a wait is pending, this one follows it");
  g_armed = true;
  g_released = false;
  // Follow-ups add up: two waits armed before one release run both functions, in the order they
  // were armed.
  if (then) g_then.push_back(std::move(then));
}

void mHAL_ras_StopWaitMMI() {
  {
    std::lock_guard<std::mutex> lk(g_wait_mu);
    // A release without an armed wait is not remembered; a wait armed later needs its own.
    if (!g_armed) {
      mHAL_Log(8, "mHAL_ras_StopWaitMMI: no wait for the user");
      return;
    }
    g_released = true;
  }
  mHAL_Log(8, "mHAL_ras_StopWaitMMI: sem_post()");
  g_wait_cv.notify_all();
}

bool mHAL_ras_WaitingMMI() {
  std::lock_guard<std::mutex> lk(g_wait_mu);
  return g_armed;
}

bool mHAL_ras_RunWaitMMI() {
  std::vector<std::function<void()>> then;
  {
    std::unique_lock<std::mutex> lk(g_wait_mu);
    if (!g_armed) return true;
    g_wait_cv.wait(lk, [] { return g_released || g_aborted; });
    if (g_aborted) return false;
    g_armed = false;
    g_released = false;
    // The queue is taken out under the lock and run without it, since a follow-up that calls
    // mHAL_ras_StartWaitMMI locks the same mutex and would deadlock.
    then.swap(g_then);
  }
  // What follows may arm the next wait.
  for (auto& f : then) f();
  return true;
}

void mHAL_ras_AbortWaitMMI() {
  {
    std::lock_guard<std::mutex> lk(g_wait_mu);
    g_aborted = true;
  }
  g_wait_cv.notify_all();
}

void mHAL_ras_ResetWaitMMI() {
  std::lock_guard<std::mutex> lk(g_wait_mu);
  g_aborted = false;
  g_armed = false;
  g_released = false;
  g_then.clear();
}

void mHAL_ras_Start_waitRegExpireTask() {
  // Assigning to a std::thread that is still joinable ends the program, so the old one is joined
  // first. Only then may the stop flag be cleared, or the old thread could miss it.
  mHAL_ras_Stop_waitRegExpireTask();
  {
    std::lock_guard<std::mutex> lk(g_exp_mu);
    g_exp_stop = false;
  }
  try {
    g_exp_thread = std::thread(waitRegExpireTask, bBackgroundRegister, m_prtTout);
  } catch (const std::system_error&) {
    mHAL_Log(3, "mHAL_ras_Start_waitRegExpireTask: pthread_create(waitRegExpireTask) error");
  }
}

void mHAL_ras_Stop_waitRegExpireTask() {
  if (g_exp_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lk(g_exp_mu);
      // Changed under the mutex so that the thread cannot miss it between testing the flag and
      // going to sleep. The lock is released before the join because the thread needs it to leave
      // its wait.
      g_exp_stop = true;
    }
    g_exp_cv.notify_all();
    JoinExpiry();
    mHAL_Log(8, "mHAL_ras_Stop_waitRegExpireTask: Stopped waitRegExpireTask thread");
  }
  g_expired.store(false);
}

bool mHAL_ras_waitRegExpireRunning() { return g_exp_thread.joinable() && !g_expired.load(); }

bool mHAL_ras_RunRegExpiry() {
  // The exchange consumes the expiry, so one expiry leads to one registration.
  if (!g_expired.exchange(false)) return false;
  JoinExpiry();
  char text[160];
  std::snprintf(text, sizeof text, "%s %s", g_ras_term_info.extension,
                lk_get_text(kLoginProceedingText));
  send_update_ind(text, kLoginProceedingEvent);
  g_ras_term_info.currentState = CURRENT_STATE_IDLE;
  mHAL_ras_Ops().unregistrationReceived(0, true, false);
  return true;
}

void mHAL_ras_WaitOnHook() {
  while (OffHook() != 0 && mMSG_ShutdownPosted() == 0) mLIB_Delay(500);
}
