// The emulated system time of day: an offset over the host's clock, kept
// in /board/timeofday under the root folder so that a restart of the
// program keeps it; the host's clock is never set.
#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/fs/root_fs.h"
#include "platform/os/os.h"

namespace plat::os {
namespace {

constexpr int64_t kMicros = 1000000;
constexpr time_t kMaxSeconds = 9223372035;  // what the kernel's clock can hold
constexpr char kTimeFile[] = "/board/timeofday";

std::mutex g_time_mu;
bool g_offset_loaded = false;
std::string g_offset_root;  // root folder the offset was read for
int64_t g_offset_us = 0;

int64_t HostMicros() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return int64_t{now.tv_sec} * kMicros + now.tv_usec;
}

// The offset of the current root folder, read from its file at first use.
int64_t OffsetLocked() {
  const std::string& root = fs::Root();
  if (!g_offset_loaded || g_offset_root != root) {
    g_offset_us = 0;
    std::string text;
    if (fs::ReadFile(kTimeFile, &text, 64) == 0) {
      char* end = nullptr;
      errno = 0;
      long long v = std::strtoll(text.c_str(), &end, 10);
      if (errno == 0 && end != text.c_str()) g_offset_us = v;
    }
    g_offset_loaded = true;
    g_offset_root = root;
  }
  return g_offset_us;
}

}  // namespace

int SetTimeOfDay(const struct timeval* tv) {
  if (tv == nullptr) {
    errno = EFAULT;
    return -1;
  }
  if (tv->tv_usec < 0 || tv->tv_usec >= kMicros || tv->tv_sec < 0 || tv->tv_sec > kMaxSeconds) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard<std::mutex> lk(g_time_mu);
  int64_t offset = (int64_t{tv->tv_sec} * kMicros + tv->tv_usec) - HostMicros();
  if (fs::ReplaceFile(kTimeFile, std::to_string(offset) + "\n", 0644) != 0) return -1;
  g_offset_us = offset;
  g_offset_loaded = true;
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
  if (usec < 0) {
    usec += kMicros;
    --sec;
  }
  tv->tv_sec = static_cast<time_t>(sec);
  tv->tv_usec = static_cast<suseconds_t>(usec);
  return 0;
}

}  // namespace plat::os
