// Init requests, host name, time of day, scheduling and module seams.
#include "platform/os/os.h"

#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/fs/root_fs.h"
#include "platform/fs/root_sockets.h"

namespace plat::os {
namespace {

// ---- init requests ----
std::mutex g_init_mu;
// Milliseconds that poll waits for room in init's queue before the request fails with EAGAIN.
constexpr int kInitWaitMs = 2000;
std::function<void(InitRequest)> g_init_hook;

// Tries the installed hook first, then init's socket, and ends this process when nobody is
// listening. Other failures come back as -1 with errno.
int SendInitRequest(InitRequest req) {
  const bool stop = req == InitRequest::kSystemStop;
  std::fprintf(stderr, "os: %s requested\n", stop ? "system stop" : "reboot");
  std::function<void(InitRequest)> hook;
  {
    std::lock_guard<std::mutex> lk(g_init_mu);
    // The hook is copied so that it runs without g_init_mu held; a hook that calls
    // SetInitRequestHook would otherwise deadlock.
    hook = g_init_hook;
  }
  if (hook) {
    hook(req);
    return 0;
  }
  const std::string path = InitSocketPath();
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const char* msg = stop ? "stop" : "reboot";
  int rc = fs::ConnectSocket(fd, fs::kInitSocket);
  if (rc == 0) {
    // MSG_DONTWAIT turns a full queue into EAGAIN instead of blocking the caller without limit.
    rc = static_cast<int>(send(fd, msg, std::strlen(msg), MSG_DONTWAIT | MSG_NOSIGNAL));
    // init's queue is full: give it a bounded while to read.
    if (rc < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kInitWaitMs) > 0)
        rc = static_cast<int>(send(fd, msg, std::strlen(msg), MSG_DONTWAIT | MSG_NOSIGNAL));
      else
        errno = EAGAIN;
    }
  }
  // Saved before close, which may overwrite the errno that the choice below depends on.
  int e = errno;
  close(fd);
  if (rc >= 0) return 0;
  // Nobody bound the socket (ENOTDIR: no root folder, so no init either):
  // end as init's stop would end us.
  if (e == ENOENT || e == ECONNREFUSED || e == ENOTDIR) {
    std::fprintf(stderr, "os: no init at %s, stopping this process\n", path.c_str());
    raise(SIGTERM);
    return 0;
  }
  errno = e;
  return -1;
}

// ---- host name ----
constexpr size_t kHostNameMax = 64;
constexpr char kHostNameFile[] = "/etc/hostname";
std::mutex g_host_mu;

// ---- time of day ----
std::mutex g_time_mu;
bool g_offset_loaded = false;
std::string g_offset_root;  // root folder the offset was read for
int64_t g_offset_us = 0;
constexpr int64_t kMicros = 1000000;
constexpr time_t kMaxSeconds = 9223372035;  // what the kernel's clock can hold

int64_t HostMicros() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return int64_t{now.tv_sec} * kMicros + now.tv_usec;
}

constexpr char kTimeFile[] = "/board/timeofday";

// The caller holds g_time_mu. The file is read once per root folder and the result kept, including
// the 0 used when the file is missing or does not parse; a changed root forces a new read.
int64_t OffsetLocked() {
  const std::string& root = fs::Root();
  if (!g_offset_loaded || g_offset_root != root) {
    g_offset_us = 0;
    std::string text;
    if (fs::ReadFile(kTimeFile, &text, 64) == 0) {
      char* end = nullptr;
      errno = 0;
      long long v = std::strtoll(text.c_str(), &end, 10);
      // strtoll stops at the newline, so "120\n" gives 120. Text without a leading number leaves
      // end at the start, and an out-of-range number sets errno; both keep the offset at 0.
      if (errno == 0 && end != text.c_str()) g_offset_us = v;
    }
    g_offset_loaded = true;
    g_offset_root = root;
  }
  return g_offset_us;
}

// ---- scheduling ----
std::atomic<bool> g_realtime{false};
std::mutex g_sched_mu;
// Oldest request at the front; Record drops from there once more than kSchedKept are held.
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

// The priority limits come back as -1 for an unknown policy, which the tests against 0 reject. On
// Linux SCHED_FIFO takes 1 to 99, while SCHED_OTHER takes just 0.
bool ValidSched(int policy, int priority) {
  int lo = sched_get_priority_min(policy);
  int hi = sched_get_priority_max(policy);
  return lo >= 0 && hi >= 0 && priority >= lo && priority <= hi;
}

// ---- modules ----
std::mutex g_mod_mu;
ModuleLoader g_load;
ModuleUnloader g_unload;

}  // namespace

// ---- init requests ----

std::string InitSocketPath() { return fs::Map(fs::kInitSocket); }

int RequestSystemStop() { return SendInitRequest(InitRequest::kSystemStop); }

int RequestReboot() { return SendInitRequest(InitRequest::kReboot); }

void SetInitRequestHook(std::function<void(InitRequest)> hook) {
  std::lock_guard<std::mutex> lk(g_init_mu);
  g_init_hook = std::move(hook);
}

// ---- host name ----

int SetHostName(const char* name, size_t len) {
  if (name == nullptr && len > 0) {
    errno = EFAULT;
    return -1;
  }
  if (len > kHostNameMax) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // The name ends at len or at an earlier NUL, whichever comes first: "box\0yz" with len 6 is
  // stored as "box".
  std::string value(name ? name : "", name ? strnlen(name, len) : 0);
  // The name is kept as one line.
  if (value.find('\n') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard<std::mutex> lk(g_host_mu);
  return fs::ReplaceFile(kHostNameFile, value + "\n", 0644);
}

int GetHostName(char* name, size_t len) {
  if (name == nullptr) {
    errno = EFAULT;
    return -1;
  }
  std::string value;
  {
    std::lock_guard<std::mutex> lk(g_host_mu);
    // One byte beyond the longest name leaves room for its newline: 64 + 1 = 65.
    if (fs::ReadFile(kHostNameFile, &value, kHostNameMax + 1) != 0) {
      value = "localhost";
    } else {
      size_t nl = value.find('\n');
      if (nl != std::string::npos) value.resize(nl);
      if (value.size() > kHostNameMax) value.resize(kHostNameMax);
    }
  }
  // Tested before len - 1 is computed below, which would wrap around for 0.
  if (len == 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // Leaves room for the terminator. "handset" into 4 bytes gives n = 3, so the caller gets "han"
  // and still sees ENAMETOOLONG.
  size_t n = value.size() < len ? value.size() : len - 1;
  std::memcpy(name, value.data(), n);
  name[n] = '\0';
  if (n < value.size()) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

// ---- time of day ----

int SetTimeOfDay(const struct timeval* tv) {
  if (tv == nullptr) {
    errno = EFAULT;
    return -1;
  }
  // A time before 1970 is refused, and the upper bound keeps the product with kMicros below well
  // inside 64 bits.
  if (tv->tv_usec < 0 || tv->tv_usec >= kMicros || tv->tv_sec < 0 || tv->tv_sec > kMaxSeconds) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard<std::mutex> lk(g_time_mu);
  // Negative when the new time is behind the host's: setting 400 s while the host is at 1000 s
  // stores -600000000.
  int64_t offset = (int64_t{tv->tv_sec} * kMicros + tv->tv_usec) - HostMicros();
  // The file is written before the cached values change, so a failed write leaves the running
  // clock as it was.
  if (fs::ReplaceFile(kTimeFile, std::to_string(offset) + "\n", 0644) != 0) return -1;
  g_offset_us = offset;
  g_offset_loaded = true;
  // Marks the cache as belonging to this root; otherwise OffsetLocked would read the file again.
  g_offset_root = fs::Root();
  return 0;
}

int GetTimeOfDay(struct timeval* tv) {
  if (tv == nullptr) {
    errno = EFAULT;
    return -1;
  }
  int64_t offset;
  {
    std::lock_guard<std::mutex> lk(g_time_mu);
    offset = OffsetLocked();
  }
  int64_t t = HostMicros() + offset;
  int64_t sec = t / kMicros;
  int64_t usec = t % kMicros;
  // Division rounds toward zero, so a time before 1970 can leave a negative remainder. For t = -1
  // it gives 0 s and -1 us, corrected here to -1 s and 999999 us.
  if (usec < 0) {
    usec += kMicros;
    --sec;
  }
  tv->tv_sec = static_cast<time_t>(sec);
  tv->tv_usec = static_cast<suseconds_t>(usec);
  return 0;
}

// ---- memory locking and scheduling ----

void SetRealtimeAllowed(bool allowed) { g_realtime.store(allowed); }

bool RealtimeAllowed() { return g_realtime.load(); }

int LockAllMemory(int flags) {
  SchedRequest r{"mlockall", CurrentThreadName(), 0, 0, false};
  int known = MCL_CURRENT | MCL_FUTURE;
#ifdef MCL_ONFAULT
  known |= MCL_ONFAULT;
#endif
  int rc = 0;
  int e = 0;
  // MCL_ONFAULT only modifies the other two flags, so it is refused on its own, as are unknown
  // bits and 0.
  if ((flags & ~known) != 0 || (flags & (MCL_CURRENT | MCL_FUTURE)) == 0) {
    rc = -1;
    e = EINVAL;
  } else if (RealtimeAllowed()) {
    rc = mlockall(flags);
    // Kept aside because Record takes a lock and may allocate, either of which could change errno.
    e = errno;
    r.applied = rc == 0;
  }
  // Refused and unapplied requests are recorded as well, with applied left false.
  Record(std::move(r));
  if (rc != 0) errno = e;
  return rc;
}

int SetProcessScheduler(int policy, int priority) {
  SchedRequest r{"process", CurrentThreadName(), policy, priority, false};
  int rc = 0;
  int e = 0;
  // The reset-on-fork bit is not part of the policy number, so it is masked for the range check
  // but still passed to the kernel below.
  if (!ValidSched(policy & ~SCHED_RESET_ON_FORK, priority)) {
    rc = -1;
    e = EINVAL;
  } else if (RealtimeAllowed()) {
    sched_param p{};
    p.sched_priority = priority;
    rc = sched_setscheduler(0, policy, &p) == 0 ? 0 : -1;
    e = errno;
    r.applied = rc == 0;
  }
  Record(std::move(r));
  if (rc != 0) errno = e;
  return rc;
}

int SetThreadScheduler(pthread_t thread, int policy, int priority) {
  // The name of the thread whose priority is asked for.
  SchedRequest r{"thread", ThreadName(thread), policy, priority, false};
  int rc = 0;
  int e = 0;
  if (!ValidSched(policy, priority)) {
    rc = -1;
    e = EINVAL;
  } else if (RealtimeAllowed()) {
    sched_param p{};
    p.sched_priority = priority;
    // This call returns the error number instead of setting errno, so e comes straight from its
    // result.
    e = pthread_setschedparam(thread, policy, &p);
    rc = e == 0 ? 0 : -1;
    r.applied = rc == 0;
  }
  Record(std::move(r));
  if (rc != 0) errno = e;
  return rc;
}

std::vector<SchedRequest> SchedRequests() {
  // The caller gets a copy, which later requests do not change.
  std::lock_guard<std::mutex> lk(g_sched_mu);
  return {g_sched.begin(), g_sched.end()};
}

// ---- modules ----

void SetModuleLoader(ModuleLoader load, ModuleUnloader unload) {
  // Loader and unloader change under one lock, so no reader sees half of the exchange.
  std::lock_guard<std::mutex> lk(g_mod_mu);
  g_load = std::move(load);
  g_unload = std::move(unload);
}

int ModuleLoad(const std::string& name, const std::string& args) {
  ModuleLoader load;
  {
    std::lock_guard<std::mutex> lk(g_mod_mu);
    // Copied so that the loader runs without g_mod_mu and may itself load another module.
    load = g_load;
  }
  // Failure is the negative error number here, not -1 with errno.
  if (!load) return -ENOSYS;
  return load(name, args);
}

int ModuleUnload(const std::string& name) {
  ModuleUnloader unload;
  {
    std::lock_guard<std::mutex> lk(g_mod_mu);
    unload = g_unload;
  }
  if (!unload) return -ENOSYS;
  return unload(name);
}

}  // namespace plat::os
