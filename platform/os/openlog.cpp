// The handset's openlog/syslog/closelog: per thread, as the C library
// keeps them, one line to the emulated syslogd per call.
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "platform/os/os.h"
#include "platform/os/syslogd_internal.h"

namespace plat::os {
namespace {

using syslogd::kMessageMax;

// These defaults hold until the thread calls OpenLog: no ident of its own, no options, facility
// LOG_USER.
struct ThreadLog {
  bool open = false;
  std::string ident;
  int option = 0;
  int facility = LOG_USER;
};
thread_local ThreadLog t_log;

// A null or empty ident falls back to the program's short name. With LOG_PID set, "app" in process
// 42 becomes "app[42]".
std::string ThreadIdent() {
  std::string ident = t_log.open && !t_log.ident.empty() ? t_log.ident
                                                          : program_invocation_short_name;
  if (t_log.open && (t_log.option & LOG_PID)) ident += "[" + std::to_string(getpid()) + "]";
  return ident;
}

// LOG_ERR (3) without a facility takes the thread's, so with LOG_USER (8) it becomes 11.
int WithFacility(int priority) {
  priority &= LOG_PRIMASK | LOG_FACMASK;
  if ((priority & LOG_FACMASK) == 0) priority |= t_log.facility;
  return priority;
}

}  // namespace

void OpenLog(const char* ident, int option, int facility) {
  t_log.open = true;
  t_log.ident = ident ? ident : "";
  t_log.option = option;
  // Zero or a value with stray bits leaves the thread's earlier facility in place.
  if (facility != 0 && (facility & ~LOG_FACMASK) == 0) t_log.facility = facility;
}

void Syslog(int priority, const char* fmt, ...) {
  const int saved = errno;
  char buf[kMessageMax];
  va_list ap;
  va_start(ap, fmt);
  errno = saved;  // for %m
  if (fmt != nullptr) {
    // Longer text is cut to kMessageMax - 1 characters plus the terminator.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
  } else {
    buf[0] = '\0';
  }
  va_end(ap);
  syslogd::Write(WithFacility(priority), ThreadIdent(), buf);
  // Logging must not disturb the errno of a caller in the middle of handling a failure.
  errno = saved;
}

void SyslogIdent(const char* ident, int priority, const char* msg) {
  const int saved = errno;
  std::string text = msg ? msg : "";
  if (text.size() >= kMessageMax) text.resize(kMessageMax - 1);
  syslogd::Write(WithFacility(priority), ident ? ident : ThreadIdent(), text.c_str());
  errno = saved;
}

// The facility goes back to LOG_USER too, so a later OpenLog with facility 0 does not inherit the
// old one.
void CloseLog() { t_log = ThreadLog{}; }

}  // namespace plat::os
