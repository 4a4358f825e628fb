// The fatal-signal report, each case in a child process: the lines in
// order, the thread tables, the memory map in pieces, the stop request,
// and signals that must not restart the handset.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/kld_main/fatal_signal.h"
#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "tests/support/temp_root.h"

namespace {

using plat::board::Clock;

std::atomic<int> g_stops{0};
std::atomic<plat::board::Nanos> g_stop_at{-1};  // board time of the first stop request

// Everything a case needs, set up inside the child. A child ends through
// Exit, which removes its root folder (its destructors do not run).
class Child {
 public:
  Child() {
    if (!root_.ok()) Fail(root_.error());
    RootPath() = root_.path();
    std::filesystem::create_directories(plat::fs::Map("/var/log"));
    plat::os::SyslogdStart({"/sbin/syslogd"});
    plat::os::SetInitRequestHook([](plat::os::InitRequest) {
      plat::board::Nanos none = -1;
      g_stop_at.compare_exchange_strong(none, Clock::Now());
      g_stops.fetch_add(1);
    });
    Clock::SetVirtual(true);
    if (InstallFatalSignalHandlers() != 0) Fail("install");
  }

  // A thread that takes the signal with the given code, as the kernel
  // would deliver it (a thread may queue such a signal only to itself),
  // and then only waits.
  static void Deliver(int sig, int code, uintptr_t addr) {
    std::atomic<int> sent{0};
    std::thread([&sent, sig, code, addr] {
      siginfo_t info{};
      info.si_signo = sig;
      info.si_code = code;
      info.si_addr = reinterpret_cast<void*>(addr);
      sent = 1;  // a fault's handler does not come back to this thread
      if (syscall(SYS_rt_tgsigqueueinfo, getpid(), syscall(SYS_gettid), sig, &info) != 0)
        Fail(std::string("sigqueue: ") + strerror(errno));
      for (;;) pause();
    }).detach();
    while (sent.load() == 0) std::this_thread::yield();
  }

  // A thread that only waits.
  static pid_t Idle() {
    std::atomic<pid_t> tid{0};
    std::thread([&tid] {
      tid = static_cast<pid_t>(syscall(SYS_gettid));
      for (;;) pause();
    }).detach();
    while (tid.load() == 0) std::this_thread::yield();
    return tid.load();
  }

  // Steps board time until the stop request or `limit` seconds.
  static bool WaitForStop(int limit) {
    for (int i = 0; i < limit * 10 && g_stops.load() == 0; ++i) {
      Clock::Advance(100 * plat::board::kMillis);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return g_stops.load() > 0;
  }

  // The texts logged under "SYS".
  static std::vector<std::string> Lines() {
    std::vector<std::string> out;
    std::ifstream f(plat::os::SyslogPath());
    std::string line;
    while (std::getline(f, line)) {
      const size_t at = line.find(" SYS: ");
      if (at != std::string::npos) out.push_back(line.substr(at + 6));
    }
    return out;
  }

  [[noreturn]] static void Exit(int code) {
    std::error_code ec;
    if (!RootPath().empty()) std::filesystem::remove_all(RootPath(), ec);
    _exit(code);
  }
  [[noreturn]] static void Fail(const std::string& why) {
    fprintf(stderr, "child: %s\n", why.c_str());
    fflush(stderr);
    Exit(1);
  }
  static void Check(bool ok, const std::string& why) {
    if (!ok) Fail(why);
  }

 private:
  static std::string& RootPath() {
    static std::string path;
    return path;
  }
  handset_testing::TempRoot root_{"test_fatal", false};
};

// A mapped file whose line in /proc/self/maps is exactly `want` long.
std::string MapLineOf(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
      return line;
  return "";
}

std::string MapFileWithLine(const std::string& dir, size_t want) {
  std::string name(40, 'm');
  for (int round = 0; round < 2; ++round) {
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ftruncate(fd, 4096) != 0) Child::Fail("map file");
    void* p = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    const std::string line = MapLineOf(path);
    if (line.size() == want) return line;
    munmap(p, 4096);
    unlink(path.c_str());
    name.append(want - line.size(), 'm');
  }
  Child::Fail("map line length");
}

void SegvReport() {
  Child c;
  std::filesystem::create_directories(plat::fs::Map("/tmp"));
  const std::string long_line = MapFileWithLine(plat::fs::Map("/tmp"), 300);
  Child::Deliver(SIGSEGV, SEGV_MAPERR, 0x1234);
  Child::Deliver(SIGSEGV, SEGV_MAPERR, 0x5678);  // another thread: not reported again
  Child::Check(Child::WaitForStop(60), "no stop request");
  const auto lines = Child::Lines();
  Child::Check(lines.size() > 49, "too few lines");
  Child::Check(lines[0] == "SIGSEGV received", lines[0]);
  Child::Check(lines[1] == "address not mapped to object", lines[1]);
  Child::Check(lines[2] == "si_addr  : 0x1234", lines[2]);
  for (int i = 0; i < 23; ++i) {
    char want[40];
    snprintf(want, sizeof want, "Non RTK Thread ID %02d, PID is ", i);
    Child::Check(lines[3 + i].rfind(want, 0) == 0, lines[3 + i]);
  }
  for (int i = 0; i < 22; ++i) {
    char want[40];
    snprintf(want, sizeof want, "RTK Thread ID %02d, PID is 000", i);
    Child::Check(lines[26 + i] == want, lines[26 + i]);
  }
  Child::Check(lines[48] == "memory map", lines[48]);
  bool split = false;
  for (size_t i = 49; i + 1 < lines.size(); ++i)
    if (lines[i] == long_line.substr(0, 254) && lines[i + 1] == long_line.substr(254)) split = true;
  Child::Check(split, "300-character line not logged as 254 + 46");
  int received = 0;
  for (const auto& l : lines) received += l == "SIGSEGV received";
  Child::Check(received == 1, "second signal reported");
  Child::Check(g_stops.load() == 1, "stop requested more than once");
  Child::Exit(0);
}

void WatchdogReport() {
  Child c;
  Child::Deliver(SIGUSR1, 1, 0);
  Child::Check(Child::WaitForStop(60), "no stop request");
  const auto lines = Child::Lines();
  Child::Check(lines.size() > 4, "too few lines");
  Child::Check(lines[0] == "SIGUSR1 received", lines[0]);
  Child::Check(lines[1] == "watchdog reset", lines[1]);
  Child::Check(lines[2].rfind("si_addr  : 0x", 0) == 0, lines[2]);
  Child::Check(lines[3] == "memory map", lines[3]);
  for (const auto& l : lines) Child::Check(l.find("Thread ID") == std::string::npos, "thread tables");
  Child::Exit(0);
}

void StopWaitsTwoSecondsOfBoardTime() {
  Child c;
  const plat::board::Nanos reported = Clock::Now();  // board time stands still until stepped
  Child::Deliver(SIGBUS, BUS_ADRERR, 0);
  // The report is written at once, the stop asked for 2 s of board time
  // later: the stop notes the board time it came at.
  for (int i = 0; i < 2000 && Child::Lines().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const auto lines = Child::Lines();
  Child::Check(!lines.empty() && lines[0] == "SIGBUS received", "report");
  Child::Check(Child::WaitForStop(5), "no stop after 2 s");
  Child::Check(g_stop_at.load() >= reported + 2 * plat::board::kSeconds, "stop before 2 s");
  Child::Exit(0);
}

void ResizeDoesNotRestart() {
  Child c;
  syscall(SYS_tgkill, getpid(), Child::Idle(), SIGWINCH);
  // The others have no handler of ours either (SIGPROF's default would end
  // the child, so it is only looked at).
  for (int sig : {SIGPROF, SIGURG, SIGQUIT, SIGTERM, SIGHUP, SIGVTALRM, SIGIO}) {
    struct sigaction sa {};
    sigaction(sig, nullptr, &sa);
    Child::Check(!(sa.sa_flags & SA_SIGINFO) || sa.sa_sigaction != FatalSignalHandler,
                 "handler on " + std::to_string(sig));
  }
  Child::Check(!Child::WaitForStop(5), "stop requested");
  Child::Check(Child::Lines().empty(), "report logged");
  Child::Exit(0);
}

class FatalSignal : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FatalSignal, SegvReportsLinesTablesAndMapInOrder) {
  EXPECT_EXIT(SegvReport(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FatalSignal, WatchdogSignalReportsWithoutTables) {
  EXPECT_EXIT(WatchdogReport(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FatalSignal, StopComesTwoSecondsAfterTheReport) {
  EXPECT_EXIT(StopWaitsTwoSecondsOfBoardTime(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FatalSignal, ResizeAndProfilerSignalsDoNotRestart) {
  EXPECT_EXIT(ResizeDoesNotRestart(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
