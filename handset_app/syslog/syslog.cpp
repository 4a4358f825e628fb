// The system log and the syslogd launcher, over the board's emulated
// syslogd (plat::os): the daemon is never a host process, so the launcher
// hands it the argument vector /sbin/syslogd would get.
#include "handset_app/syslog/syslog.h"

#include <syslog.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/rtk/rtk.h"
#include "platform/os/os.h"

namespace {

constexpr size_t kMessageMax = 1024;
constexpr int kStopped = -1;

std::atomic<int> g_threshold{kStopped};

// Held from opening the log to closing it, by both log functions.
std::mutex& LogLock() {
  static std::mutex* m = new std::mutex;  // outlives every thread
  return *m;
}

// Start, stop and what they remember.
struct Launcher {
  std::mutex mu;
  int daemon = 0;  // id of the running syslogd, 0 when none was started
  bool started_once = false;
  SyslogdSettings last;
};

Launcher& L() {
  static Launcher* l = new Launcher;
  return *l;
}

bool Within(int level) {
  return level >= LOG_EMERG && level <= LOG_DEBUG && level <= g_threshold.load();
}

void Write(const char* ident, int level, const char* text) {
  std::lock_guard<std::mutex> lk(LogLock());
  plat::os::OpenLog(ident, LOG_CONS | LOG_NDELAY, LOG_USER);
  plat::os::Syslog(level, "%s", text);
  plat::os::CloseLog();
}

std::vector<std::string> Arguments(int remote_level, const std::string& server) {
  std::vector<std::string> argv = {"syslogd", "-n", "-S", "-m", "0",
                                   "-s",      "32", "-L", "-P", "/dev/ttyS1"};
  if (!server.empty()) {
    argv.push_back("-R");
    argv.push_back(server);
    if (remote_level != 0) {
      argv.push_back("-Q");
      argv.push_back(std::to_string(remote_level));
    }
  }
  return argv;
}

void StopLocked(Launcher& l) {
  g_threshold.store(kStopped);
  if (l.daemon != 0) plat::os::SyslogdStop();
  l.daemon = 0;
}

// The daemon runs in this process and never competes with the handset's
// tasks, so the start has no scheduling policy to drop.
void StartLocked(Launcher& l, int local_level, int remote_level, const char* remote_server) {
  const std::string server = remote_server != nullptr ? remote_server : "";
  const int id = plat::os::SyslogdStart(Arguments(remote_level, server));
  if (id < 0) {
    perror("fork: syslogd");
    return;
  }
  l.daemon = id;
  l.started_once = true;
  l.last.local_level = local_level;
  l.last.remote_level = remote_level;
  l.last.remote_server = server;
  g_threshold.store(local_level > remote_level ? local_level : remote_level);
}

}  // namespace

extern "C" void orvex_syslog(const char* ident, int level, const char* fmt, ...) {
  if (fmt == nullptr || !Within(level)) return;
  char text[kMessageMax];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  Write(ident, level, text);
}

extern "C" void ProcessSyslog(uint8_t pid, int level, const char* fmt, ...) {
  if (fmt == nullptr || !Within(level)) return;
  char text[kMessageMax];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  const char* name = RtkProcessName(pid);
  if (pid >= kRtkLiveProcessCount) {
    const std::string line = std::string(name) + ": " + text;
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
    return;
  }
  Write(name, level, text);
}

extern "C" void SyslogdStart(int local_level, int remote_level, const char* remote_server) {
  Launcher& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  StartLocked(l, local_level, remote_level, remote_server);
}

extern "C" void SyslogdStop(void) {
  Launcher& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  StopLocked(l);
}

extern "C" void SyslogdRestart(int local_level, int remote_level, const char* remote_server) {
  Launcher& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  StopLocked(l);
  StartLocked(l, local_level, remote_level, remote_server);
}

int syslog_Threshold() { return g_threshold.load(); }

bool syslog_LastStart(SyslogdSettings* out) {
  Launcher& l = L();
  std::lock_guard<std::mutex> lk(l.mu);
  if (!l.started_once || out == nullptr) return false;
  *out = l.last;
  return true;
}
