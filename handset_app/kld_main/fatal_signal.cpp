// The fatal-signal report. The handler does only async-signal-safe work:
// an atomic counter and one write of the signal's facts to a pipe.
#include "handset_app/kld_main/fatal_signal.h"

#include <fcntl.h>
#include <pthread.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/din/thread_tables.h"
#include "platform/board/clock.h"
#include "platform/os/os.h"

namespace {

constexpr int kReportSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                                  SIGUSR1, SIGSEGV, SIGSYS};
constexpr plat::board::Nanos kStopDelay = 2 * plat::board::kSeconds;

// Travels through the pipe as one record. It is far smaller than PIPE_BUF, so the write is atomic
// and the reader never sees half of it.
struct SignalFacts {
  int sig;
  int code;
  uintptr_t addr;
};

// Counts every signal that enters the handler, SIGUSR1 included; the one that finds 0 sends the
// report.
std::atomic<uint32_t> g_fatal_count{0};
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_installed{false};

// Null means a signal without a name here, which Report then logs by number.
const char* SignalLine(int sig) {
  switch (sig) {
    case SIGQUIT: return "SIGQUIT received";
    case SIGILL: return "SIGILL received";
    case SIGTRAP: return "SIGTRAP received";
    case SIGABRT: return "SIGABRT received";
    case SIGBUS: return "SIGBUS received";
    case SIGFPE: return "SIGFPE received";
    case SIGUSR1: return "SIGUSR1 received";
    case SIGSEGV: return "SIGSEGV received";
    case SIGUSR2: return "SIGUSR2 received";
    case SIGCHLD: return "SIGCHLD received";
    case SIGSTOP: return "SIGSTOP received";
    case SIGTSTP: return "SIGTSTP received";
    case SIGTTIN: return "SIGTTIN received";
    case SIGTTOU: return "SIGTTOU received";
    case SIGURG: return "SIGURG received";
    case SIGXCPU: return "SIGXCPU received";
    case SIGXFSZ: return "SIGXFSZ received";
    case SIGVTALRM: return "SIGVTALRM received";
    case SIGPROF: return "SIGPROF received";
    case SIGWINCH: return "SIGWINCH received";
    case SIGIO: return "SIGIO received";
    case SIGPWR: return "SIGPWR received";
    case SIGSYS: return "SIGSYS received";
    default: return nullptr;
  }
}

void Crit(const char* text) { plat::os::Syslog(LOG_CRIT, "%s", text); }

void LogMemoryMap() {
  FILE* f = fopen("/proc/self/maps", "r");
  if (f == nullptr) return;
  Crit("memory map");
  char* line = nullptr;
  size_t cap = 0;
  ssize_t n;
  while ((n = getline(&line, &cap, f)) > 0) {
    std::string text(line, static_cast<size_t>(n));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // A line of 300 characters becomes two entries, of 254 and 46; an empty line makes none.
    for (size_t at = 0; at < text.size(); at += kMapPiece) Crit(text.substr(at, kMapPiece).c_str());
  }
  free(line);
  fclose(f);
}

void Report(const SignalFacts& f) {
  plat::os::OpenLog("SYS", LOG_CONS | LOG_NDELAY, LOG_USER);
  if (const char* line = SignalLine(f.sig)) {
    Crit(line);
  } else {
    plat::os::Syslog(LOG_CRIT, "not defined signal number : %d", f.sig);
  }
  if (f.sig == SIGUSR1) {
    Crit(f.code == 1 ? "watchdog reset" : "unknown");
    plat::os::Syslog(LOG_CRIT, "si_addr  : 0x%lx", static_cast<unsigned long>(f.addr));
  } else if (f.sig == SIGSEGV) {
    Crit(f.code == SEGV_MAPERR   ? "address not mapped to object"
         : f.code == SEGV_ACCERR ? "invalid permissions for mapped object"
                                 : "unknown");
    plat::os::Syslog(LOG_CRIT, "si_addr  : 0x%lx", static_cast<unsigned long>(f.addr));
    // Writes to the log opened above, so it has to come before CloseLog.
    ThreadTableDump();
  }
  LogMemoryMap();
  plat::os::CloseLog();
  // The log is complete and closed before the wait starts, and the stop is requested last, so the
  // request cannot cut the report short.
  plat::board::Clock::SleepFor(kStopDelay);
  plat::os::RequestSystemStop();
}

void* Reporter(void*) {
  // With all signals blocked, this thread does not run the handler for signals sent to the
  // process. If it did, Park could hold the only reader of the pipe and no report would be made.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) {
    SignalFacts f;
    const ssize_t n = read(g_pipe[0], &f, sizeof f);
    // The write end is never closed, so read blocks until a signal's facts arrive. Any result
    // other than a full record or an interruption ends the thread.
    if (n == static_cast<ssize_t>(sizeof f)) {
      Report(f);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return nullptr;
    }
  }
}

// Waits for the stop, taking no more signals but the unblockable ones.
[[noreturn]] void Park() {
  sigset_t all;
  sigfillset(&all);
  for (;;) sigsuspend(&all);
}

}  // namespace

void FatalSignalHandler(int sig, siginfo_t* info, void*) {
  // After SIGUSR1 the interrupted code carries on, and it may be about to read errno, which write
  // can change.
  const int saved = errno;
  // Only the first fatal signal is reported.
  if (g_fatal_count.fetch_add(1) == 0) {
    SignalFacts f{sig, info ? info->si_code : 0,
                  info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0};
    ssize_t n;
    do {
      n = write(g_pipe[1], &f, sizeof f);
    } while (n < 0 && errno == EINTR);
  }
  errno = saved;
  // The watchdog's signal comes from outside: the thread goes on. A fault
  // would come back at once: its thread waits for the stop.
  if (sig != SIGUSR1) Park();
}

int InstallFatalSignalHandlers() {
  // The exchange lets one caller through even when two threads call at the same time.
  if (g_installed.exchange(true)) return 0;
  // The pipe and its reader must exist before the first sigaction; otherwise an early signal would
  // write to descriptor -1 and its report would be lost. Close-on-exec keeps both ends out of
  // programs the handset starts.
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return -1;
  pthread_t t;
  if (pthread_create(&t, nullptr, Reporter, nullptr) != 0) return -1;
  pthread_setname_np(t, "kld_report");
  pthread_detach(t);
  struct sigaction sa {};
  sa.sa_sigaction = FatalSignalHandler;
  // SA_SIGINFO selects the three-argument handler, which supplies the code and address for the
  // report.
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  for (int sig : kReportSignals) sigaction(sig, &sa, nullptr);
  return 0;
}

// Lists every slot of both tables, whether or not a thread has filled it.
void ThreadTableDump() {
  for (int i = 0; i < kNonRtkThreadSlots; ++i)
    plat::os::Syslog(LOG_CRIT, "Non RTK Thread ID %02d, PID is %03d", i, ga_NonRtkThreadId[i].load());
  for (int i = 0; i < kRtkThreadSlots; ++i)
    plat::os::Syslog(LOG_CRIT, "RTK Thread ID %02d, PID is %03d", i, ga_RtkThreadId[i].load());
}
