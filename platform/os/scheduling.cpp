// Memory locking and real-time scheduling: recorded always, applied only
// when boot runs with --realtime. The malloc arena cap.
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>

#include "platform/os/os.h"

namespace plat::os {
namespace {

std::atomic<bool> g_realtime{false};
std::mutex g_sched_mu;
// Kept in order of arrival, oldest first, up to kSchedKept entries.
std::deque<SchedRequest> g_sched;
constexpr size_t kSchedKept = 1024;

std::string ThreadName(pthread_t t) {
  char buf[64] = {};
  if (pthread_getname_np(t, buf, sizeof buf) != 0) return "";
  return buf;
}

std::string CurrentThreadName() { return ThreadName(pthread_self()); }

void Record(SchedRequest r) {
  std::lock_guard<std::mutex> lk(g_sched_mu);
  g_sched.push_back(std::move(r));
  while (g_sched.size() > kSchedKept) g_sched.pop_front();
}

// An unknown policy yields limits of -1 and fails the tests against 0. A known one must contain
// the priority: SCHED_FIFO with 0 is refused on Linux, where its range is 1 to 99.
bool ValidSched(int policy, int priority) {
  int lo = sched_get_priority_min(policy);
  int hi = sched_get_priority_max(policy);
  return lo >= 0 && hi >= 0 && priority >= lo && priority <= hi;
}

// Records the request and returns rc, with errno e when it failed.
int Finish(SchedRequest r, int rc, int e) {
  Record(std::move(r));
  if (rc != 0) errno = e;
  return rc;
}

}  // namespace

void SetRealtimeAllowed(bool allowed) { g_realtime.store(allowed); }

bool RealtimeAllowed() { return g_realtime.load(); }

int LockAllMemory(int flags) {
  SchedRequest r{"mlockall", CurrentThreadName(), 0, 0, false};
  int known = MCL_CURRENT | MCL_FUTURE;
#ifdef MCL_ONFAULT
  known |= MCL_ONFAULT;
#endif
  // At least one of MCL_CURRENT and MCL_FUTURE is required. The bad request still goes through
  // Finish, so it appears in the record.
  if ((flags & ~known) != 0 || (flags & (MCL_CURRENT | MCL_FUTURE)) == 0) return Finish(r, -1, EINVAL);
  // Success is reported without any effect; applied stays false, which tells this case from a real
  // lock.
  if (!RealtimeAllowed()) return Finish(r, 0, 0);
  int rc = mlockall(flags);
  // Taken at once, since recording may change errno before Finish sets it again.
  int e = errno;
  r.applied = rc == 0;
  return Finish(r, rc, e);
}

int SetProcessScheduler(int policy, int priority) {
  SchedRequest r{"process", CurrentThreadName(), policy, priority, false};
  // SCHED_RESET_ON_FORK is a flag combined with the policy, so it is removed for the range check
  // alone.
  if (!ValidSched(policy & ~SCHED_RESET_ON_FORK, priority)) return Finish(r, -1, EINVAL);
  if (!RealtimeAllowed()) return Finish(r, 0, 0);
  sched_param p{};
  p.sched_priority = priority;
  int rc = sched_setscheduler(0, policy, &p) == 0 ? 0 : -1;
  int e = errno;
  r.applied = rc == 0;
  return Finish(r, rc, e);
}

int SetThreadScheduler(pthread_t thread, int policy, int priority) {
  // The name of the thread whose priority is asked for.
  SchedRequest r{"thread", ThreadName(thread), policy, priority, false};
  if (!ValidSched(policy, priority)) return Finish(r, -1, EINVAL);
  if (!RealtimeAllowed()) return Finish(r, 0, 0);
  sched_param p{};
  p.sched_priority = priority;
  // The error number is the return value here; Finish turns it into errno.
  int e = pthread_setschedparam(thread, policy, &p);
  int rc = e == 0 ? 0 : -1;
  r.applied = rc == 0;
  return Finish(r, rc, e);
}

std::vector<SchedRequest> SchedRequests() {
  // Returns a snapshot taken under the lock, so the caller may walk it while other threads record.
  std::lock_guard<std::mutex> lk(g_sched_mu);
  return {g_sched.begin(), g_sched.end()};
}

// errno is set just for a count below 1. mallopt answers 1 for success and 0 for failure, which is
// mapped to the usual 0 and -1.
int LimitMallocArenas(int arenas) {
  if (arenas < 1) {
    errno = EINVAL;
    return -1;
  }
  return mallopt(M_ARENA_MAX, arenas) == 1 ? 0 : -1;
}

}  // namespace plat::os
