// A QoS timer: while active, its own thread sends the stored message to
// tQos every interval. The thread waits on the board clock and is stopped
// at its wait and joined by Reset, never cancelled where it stands.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "libmerrow/rtcp/qos_messages.h"

class QosTimerEvent {
 public:
  QosTimerEvent() = default;
  explicit QosTimerEvent(const qosTimerMessage* msg);
  ~QosTimerEvent();
  QosTimerEvent(const QosTimerEvent&) = delete;
  QosTimerEvent& operator=(const QosTimerEvent&) = delete;

  void SetMessage(const qosTimerMessage* msg);
  // Seconds or milliseconds. On an active timer only the period of the
  // waits that follow changes.
  void Prime(int seconds);
  void PrimeMs(int ms);
  // Stops and joins the thread; a message it already sent stays queued.
  void Reset();
  bool Active() const;
  uint32_t IntervalMs() const;
  int sTimerFired() { return SendMsg(); }
  int SendMsg();

 private:
  void Start(uint32_t ms, const char* who);
  void Run();
  static void* QosTimerExpireEvent(void* timer);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  uint32_t interval_ms_ = 0;
  bool active_ = false;
  bool stop_ = false;
  bool has_thread_ = false;
  pthread_t thread_{};
  qosTimerMessage msg_{};
};
