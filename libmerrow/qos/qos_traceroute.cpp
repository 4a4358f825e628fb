/*
 * Runs traceroutes on a thread of its own, so that tQos can ask for one without waiting for it. A
 * request leaves its target and id under the mutex; the thread takes them, claims the shared
 * engine flag, runs the engine and collects hops through hopResult. Results show through the
 * accessors once finished_ is set, and that happens only if the request is still the current one.
 * The hop arrays are static, so all objects of the class share them.
 */
#include "libmerrow/qos/qos_traceroute.h"

#include <cstdio>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/probe/traceroute.h"
#include "libmerrow/rtcp/qos_log.h"
#include "platform/board/clock.h"

int vQOS_TrDebug = 0;  // C linkage, from the header

// Static because hopResult is a plain callback that is given no object.
int QosTraceroute::myHopCount = 0;
unsigned long QosTraceroute::myAddresses[QosTraceroute::kMaxHops] = {};
unsigned short QosTraceroute::myDelays[QosTraceroute::kMaxHops] = {};

namespace {
constexpr int kTaskPriority = 86;
constexpr int kPollMs = 20;
}  // namespace

QosTraceroute::QosTraceroute() {
  pthread_attr_t attr;
  mTSK_Init(&attr, kTaskPriority, mTSK_RR, 0);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
  mQOS_Log(8, "QosTraceroute::QosTraceroute: Spawning TracerouteTask with priority=%d",
           kTaskPriority);
  // The thread uses this object at once, which works because the in-class initialisers have run
  // before the constructor body.
  if (mTSK_Spawn(&thread_, &attr, TracerouteTask, this) != 0) {
    mQOS_Log(3, "QosTraceroute::QosTraceroute: pthread_create(TracerouteTask) error");
  } else {
    has_thread_ = true;
  }
  pthread_attr_destroy(&attr);
}

QosTraceroute::~QosTraceroute() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  // A thread inside startTraceroute is not waiting on cv_, so the notify can't reach it;
  // cancelling the run lets the join below finish.
  if (running_.load()) cancelTraceroute();
  if (has_thread_) {
    pthread_join(thread_, nullptr);
    mQOS_Log(8, "QosTraceroute::~QosTraceroute: Stopped TracerouteTask thread");
  }
}

// Clearing finished_ hides the previous run's hops before new ones overwrite them.
void QosTraceroute::start(unsigned long address, long callId) {
  std::lock_guard<std::mutex> lock(mutex_);
  request_id_.store(callId);
  finished_.store(false);
  target_ = static_cast<uint32_t>(address);
  requested_ = true;
  cv_.notify_all();
}

// Drops a pending request but does not stop a run under way. With the id at 0 that run no longer
// matches, so its hops are not published.
void QosTraceroute::cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  requested_ = false;
  request_id_.store(0);
  finished_.store(false);
}

// The three accessors give 0 or null until a run has finished, so callers must allow for null.
int QosTraceroute::hopCount() const { return isFinished() ? myHopCount : 0; }
const unsigned long* QosTraceroute::ipAddresses() const {
  return isFinished() ? myAddresses : nullptr;
}
const unsigned short* QosTraceroute::delays() const { return isFinished() ? myDelays : nullptr; }

void QosTraceroute::hopResult(int, int hop, unsigned long address, unsigned short t1,
                              unsigned short t2, unsigned short t3, char* text) {
  unsigned short t[3] = {t1, t2, t3};
  unsigned long sum = 0;
  int answered = 0;
  for (unsigned short& v : t) {
    // A stored 0 is left to mean that no probe counted, so a measured 0 is raised to 1. Delays 0,
    // 20 and 65535 give (1 + 20) / 2 = 10; three times 65535 gives 0 and avoids a division by
    // zero.
    if (v == 0) v = 1;
    if (v != 65535) {
      sum += v;
      ++answered;
    }
  }
  // Hops count from 1 and are stored from index 0, so 31 is the last that fits.
  if (hop < 1 || hop > kMaxHops) return;
  myAddresses[hop - 1] = address;
  myDelays[hop - 1] = static_cast<unsigned short>(answered > 0 ? sum / answered : 0);
  myHopCount = hop;
  if (__atomic_load_n(&vQOS_TrDebug, __ATOMIC_RELAXED) > 3) {
    printf("%s", text != nullptr ? text : "");
    for (unsigned short v : t) printf("%4.0d ms ", v);
    printf(" %lu.%lu.%lu.%lu\n", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
           (address >> 8) & 0xFF, address & 0xFF);
  }
}

void* QosTraceroute::TracerouteTask(void* self) {
  pthread_setname_np(pthread_self(), "qosTraceroute");
  static_cast<QosTraceroute*>(self)->handleRequests();
  return nullptr;
}

void QosTraceroute::handleRequests() {
  for (;;) {
    uint32_t target;
    long id;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The condition also catches a request made while the thread was busy; stop_ is tested
      // first, so a pending request is dropped at shutdown.
      cv_.wait(lock, [this] { return requested_ || stop_; });
      if (stop_) return;
      requested_ = false;
      target = target_;
      id = request_id_.load();
    }
    char address[20];
    // 0xC0A80101 becomes 192.168.1.1. The longest form takes 16 bytes with its terminator.
    snprintf(address, sizeof address, "%lu.%lu.%lu.%lu", (target >> 24) & 0xFFUL,
             (target >> 16) & 0xFFUL, (target >> 8) & 0xFFUL, target & 0xFFUL);
    // A server-requested run gives way.
    if (getTrStartFlag() > 0) cancelTraceroute();
    while (!claimTrStartFlag(2)) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Without this test the destructor's join would hang for as long as another run held the
        // flag.
        if (stop_) return;
      }
      mLIB_Delay(kPollMs);
    }
    running_.store(true);
    myHopCount = 0;
    const int r = startTraceroute(address, nullptr, 0, kMaxTtl, kWaitSec, hopResult,
                                  __atomic_load_n(&vQOS_TrDebug, __ATOMIC_RELAXED));
    running_.store(false);
    if (r != 0) {
      mQOS_Log(3, "QosTraceroute::handleRequests: Call to traceroute prematurely terminated");
    } else {
      std::lock_guard<std::mutex> lock(mutex_);
      // Under the mutex, start or cancel can't come between the comparison and the store. The
      // release store pairs with the acquire in isFinished, so a reader that sees true also sees
      // the hops.
      if (request_id_.load() == id && id != 0) finished_.store(true, std::memory_order_release);
    }
    // Clears the id only if it is still this run's; a newer request keeps its own.
    request_id_.compare_exchange_strong(id, 0);
    // Frees the engine after failed runs too, or no later claim would succeed.
    setTrStartFlag(0);
  }
}
