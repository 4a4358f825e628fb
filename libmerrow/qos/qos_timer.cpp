/*
 * Sends a stored message to the tQos queue at a fixed period from a thread that lives from Start
 * to Reset. Prime and PrimeMs both lead to Start, which spawns the thread or, if the timer is
 * active, just changes the period. One mutex guards the message, the period and the flags, and it
 * is released around sends and joins. The callbacks do no QoS work themselves: tQos receives the
 * message in its own turn.
 */
#include "libmerrow/qos/qos_timer.h"

#include <cstring>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/rtcp/qos_log.h"
#include "platform/board/clock.h"

namespace {
constexpr int kTimerPriority = 90;
}

QosTimerEvent::QosTimerEvent(const qosTimerMessage* msg) { SetMessage(msg); }

// Joins the thread, which uses this object, before the members go. It must therefore not run on
// the timer's own thread.
QosTimerEvent::~QosTimerEvent() {
  if (Active()) Reset();
}

void QosTimerEvent::SetMessage(const qosTimerMessage* msg) {
  if (msg == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  msg_ = *msg;
}

bool QosTimerEvent::Active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

uint32_t QosTimerEvent::IntervalMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return interval_ms_;
}

void QosTimerEvent::Prime(int seconds) {
  Start(static_cast<uint32_t>(seconds) * 1000u, "Prime");
}

void QosTimerEvent::PrimeMs(int ms) { Start(static_cast<uint32_t>(ms), "PrimeMs"); }

// Setting active_ under the lock before the spawn keeps a second Start from creating another
// thread. A new period does not wake a wait in progress: going from 5000 to 8000 ms, the current
// wait still ends at 5000 and the next one lasts 8000.
void QosTimerEvent::Start(uint32_t ms, const char* who) {
  std::unique_lock<std::mutex> lock(mutex_);
  interval_ms_ = ms;
  if (active_) {
    lock.unlock();
    mQOS_Log(8, "QosTimerEvent::%s: eTimer(%u) changed", who, ms);
    return;
  }
  active_ = true;
  // Left true by an earlier Reset; without this the new thread would leave Run at once.
  stop_ = false;
  lock.unlock();
  pthread_attr_t attr;
  mTSK_Init(&attr, kTimerPriority, mTSK_FIFO, 0);
  // Joined by Reset.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  mQOS_Log(8, "QosTimerEvent::%s: Spawning QosTimerExpireEvent with priority=%d", who,
           kTimerPriority);
  pthread_t thread;
  const int r = mTSK_Spawn(&thread, &attr, QosTimerExpireEvent, this);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    // Active without a thread: it sends nothing until Reset.
    mQOS_Log(3, "QosTimerEvent::%s: pthread_create(QosTimerExpireEvent) error", who);
    return;
  }
  lock.lock();
  thread_ = thread;
  has_thread_ = true;
  lock.unlock();
  mQOS_Log(8, "QosTimerEvent::%s: done with spawning QosTimerExpireEvent, eTimer(%u)", who, ms);
}

void QosTimerEvent::Reset() {
  std::unique_lock<std::mutex> lock(mutex_);
  stop_ = true;
  // The handle is taken and has_thread_ cleared in one locked step, so a second Reset does not
  // join the same thread again.
  const bool joined = has_thread_;
  const pthread_t thread = thread_;
  has_thread_ = false;
  // Run needs the mutex to wake and see stop_, so joining with it held would deadlock.
  lock.unlock();
  cv_.notify_all();
  if (joined) {
    if (pthread_join(thread, nullptr) != 0) {
      mQOS_Log(3, "QosTimerEvent::Reset: pthread_join() failed");
    } else {
      mQOS_Log(8, "QosTimerEvent::Reset: Stopped QosTimerExpireEvent thread");
    }
  }
  lock.lock();
  // Cleared after the join, so no new thread is spawned while the old one is ending.
  active_ = false;
  lock.unlock();
  mQOS_Log(8, "QosTimerEvent::Reset: timer reset");
}

int QosTimerEvent::SendMsg() {
  qosTimerMessage copy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so the queue call runs without the lock and SetMessage can't change the message
    // halfway.
    copy = msg_;
  }
  if (mMSG_SendToQOS(&copy, sizeof copy) == -1) {
    mQOS_Log(3, "QosTimerEvent::SendMsg: Send message to tQos failed");
    return -1;
  }
  mQOS_Log(8, "QosTimerEvent::Reset: msg sent, length = %d", static_cast<int>(sizeof copy));
  return 0;
}

void QosTimerEvent::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Each expiry is due an interval after the one before, however long the
  // send took.
  plat::board::Nanos deadline = plat::board::Clock::Now();
  while (!stop_) {
    // A zero period would make the loop spin, so it becomes 1 ms.
    const uint32_t ms = interval_ms_ > 0 ? interval_ms_ : 1;
    // With a 5000 ms period and a send that takes 40 ms, expiries stay at 5000 and 10000, not
    // 10040.
    deadline += static_cast<plat::board::Nanos>(ms) * plat::board::kMillis;
    if (plat::board::Clock::WaitUntil(cv_, lock, deadline, [this] { return stop_; })) break;
    // SendMsg locks the same non-recursive mutex. Its result is ignored, so a failed send costs
    // that one expiry.
    lock.unlock();
    SendMsg();
    lock.lock();
  }
}

void* QosTimerEvent::QosTimerExpireEvent(void* timer) {
  pthread_setname_np(pthread_self(), "QosTimerExpire");
  if (timer == nullptr) {
    mQOS_Log(8, "QosTimerExpireEvent: Return from Started QosTimerExpireEvent thread");
    return nullptr;
  }
  mQOS_Log(8, "QosTimerExpireEvent: Started QosTimerExpireEvent thread");
  static_cast<QosTimerEvent*>(timer)->Run();
  return nullptr;
}
