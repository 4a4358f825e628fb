// The call's traceroute to the far end: requests from tQos run one at a
// time on TracerouteTask; a finished run's hops are read by the RTCP
// stack's IP metrics report.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "libmerrow/rtcp/rtcp_stack.h"

// vQOS_TrDebug: the traceroute engine's debug level for these runs.
extern "C" int vQOS_TrDebug;

class QosTraceroute : public RTCPHopSource {
 public:
  enum { kMaxHops = 31, kMaxTtl = 30, kWaitSec = 3 };

  QosTraceroute();
  ~QosTraceroute() override;
  QosTraceroute(const QosTraceroute&) = delete;
  QosTraceroute& operator=(const QosTraceroute&) = delete;

  // Target first octet most significant; a pending request is replaced.
  void start(unsigned long address, long callId);
  void cancel() override;
  bool isFinished() const override { return finished_.load(std::memory_order_acquire); }
  int hopCount() const override;
  const unsigned long* ipAddresses() const override;
  const unsigned short* delays() const override;

  // The engine's hop callback.
  static void hopResult(int final, int hop, unsigned long address, unsigned short t1,
                        unsigned short t2, unsigned short t3, char* text);
  // A run is under way (tests).
  bool Running() const { return running_.load(); }

 private:
  static void* TracerouteTask(void* self);
  void handleRequests();

  std::mutex mutex_;
  std::condition_variable cv_;
  bool requested_ = false;
  bool stop_ = false;
  uint32_t target_ = 0;
  std::atomic<long> request_id_{0};
  std::atomic<bool> finished_{false};
  std::atomic<bool> running_{false};
  bool has_thread_ = false;
  pthread_t thread_{};

  static int myHopCount;
  static unsigned long myAddresses[kMaxHops];
  static unsigned short myDelays[kMaxHops];
};
