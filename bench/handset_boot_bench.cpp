// The whole handset as boot starts it on a fresh root folder, as a
// timeline of its waits:
//  - BM_BootToPrompt: boot to the debug shell's prompt;
//  - BM_BootToIdle: boot to the registered idle screen, with the
//    call-server simulator beside it as tools/run-handset runs it;
// each step between two of the handset's own output lines with the wait
// the handset's design fixes for it (named by the function that waits),
// and the rest (the emulated board and our code) as one figure beside a
// fork+exec anchor (a launcher starting a trivial program with the
// handset's thread count) and its goal;
//  - BM_IdleHandset: the registered handset from 5 s after registration:
//    its share of a core (the scheduler's run time of its threads; the
//    clock-tick figure beside it), wake-ups a second, anonymous memory and PSS,
//    beside the idle goals.
// Ratios are to the anchor and the goals measured in the same run: the
// machine is shared.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/root_sockets.h"
#include "tests/support/two_handsets.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr char kPrompt[] = "KLD_T3920> ";  // the call manager's shell prompt
constexpr double kPromptRestGoalMs = 50;
constexpr double kIdleRestGoalMs = 1000;
constexpr double kIdleCpuGoalPct = 0.5;
constexpr double kIdleWakeupGoal = 110;
constexpr double kIdleAnonGoalMb = 8;
constexpr double kIdlePssGoalMb = 8;
constexpr auto kPromptLimit = std::chrono::seconds(30);
constexpr auto kRegisterLimit = std::chrono::seconds(60);
constexpr auto kIdleSettle = std::chrono::seconds(5);
constexpr auto kIdleWindow = std::chrono::seconds(5);
constexpr char kHandsetAddress[] = "127.0.0.5";  // the bench's own loopback address
constexpr char kExtension[] = "4711";

const char* g_self = nullptr;  // this program, for the anchor's two roles

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A fresh root folder under the temporary folder, removed at the end.
class TempRoot {
 public:
  TempRoot() {
    std::string t = (std::filesystem::temp_directory_path() / "handset-bench-XXXXXX").string();
    if (mkdtemp(t.data()) != nullptr) path_ = t;
  }
  ~TempRoot() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Starts args[0]; its output goes to out_fd, or nowhere when it is -1.
pid_t Spawn(const std::vector<std::string>& args, int out_fd = -1) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int out = out_fd >= 0 ? out_fd : open("/dev/null", O_WRONLY);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Our own child only: never pid 1 or a group.
void Stop(pid_t pid) {
  if (pid <= 1) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Connects to the debug shell and reads until its prompt; false on time-out.
bool WaitPrompt(const std::string& root, Steady::time_point limit) {
  const std::string path = root + plat::fs::kDebugShellLink;
  while (Steady::now() < limit) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    std::string got;
    while (Steady::now() < limit && got.find(kPrompt) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return got.find(kPrompt) != std::string::npos;
  }
  return false;
}

// The program boot started (boot's only child).
pid_t ChildOf(pid_t parent) {
  std::ifstream f("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t c = 0;
  f >> c;
  return c;
}

long StatusField(pid_t pid, const std::string& name) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  return -1;
}

struct Usage {
  double cpu_s = 0;  // user + system, in clock ticks
  double run_s = 0;  // the live threads' time on a processor, to the nanosecond
  long voluntary = 0;
  long switches = 0;
};

Usage UsageOf(pid_t pid) {
  Usage u;
  const std::string base = "/proc/" + std::to_string(pid);
  std::ifstream stat(base + "/stat");
  std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close_paren = s.rfind(')');
  if (close_paren != std::string::npos) {
    std::istringstream rest(s.substr(close_paren + 2));
    std::string field;
    // Fields 3 on; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14 || i == 15) u.cpu_s += static_cast<double>(std::stol(field)) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
  }
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator(base + "/task", ec)) {
    const pid_t tid = static_cast<pid_t>(std::stol(t.path().filename().string()));
    std::ifstream sched(t.path() / "schedstat");
    double run_ns = 0;
    if (sched >> run_ns) u.run_s += run_ns / 1e9;
    std::ifstream f(t.path() / "status");
    std::string line;
    while (std::getline(f, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        long v = std::strtol(line.c_str() + 24, nullptr, 10);
        u.voluntary += v;
        u.switches += v;
      } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        u.switches += std::strtol(line.c_str() + 27, nullptr, 10);
      }
    }
    (void)tid;
  }
  return u;
}

// One boot of the handset to its prompt; the handset's thread count in
// *threads. Negative on failure.

struct Line {
  Steady::time_point at;
  std::string text;
};

// Index of the first of `lines` from `from` on holding `part`, or -1.
long FindLine(const std::vector<Line>& lines, const std::string& part, size_t from) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].text.find(part) != std::string::npos) return static_cast<long>(i);
  return -1;
}

// A program's output lines, each stamped with the time it was read.
class LineLog {
 public:
  // Reads `fd` (taken over) until its end.
  explicit LineLog(int fd) : fd_(fd), reader_([this] { Read(); }) {}
  ~LineLog() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    close(fd_);
  }
  LineLog(const LineLog&) = delete;
  LineLog& operator=(const LineLog&) = delete;

  // Waits until a line holding `part` came, the output ended or `limit`
  // passed; true when the line came.
  bool WaitFor(const std::string& part, Steady::time_point limit) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_until(lk, limit, [&] { return FindLine(lines_, part, 0) >= 0 || ended_; });
    return FindLine(lines_, part, 0) >= 0;
  }
  // A copy of the lines so far.
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> lk(mu_);
    return lines_;
  }

 private:
  void Read() {
    std::string part;
    char buf[4096];
    // A writer that outlives the program (none is expected) cannot hold
    // the reader past the log's end.
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) == 0) continue;
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const Steady::time_point now = Steady::now();
      std::lock_guard<std::mutex> lk(mu_);
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\n') {
          part.push_back(buf[i]);
          continue;
        }
        lines_.push_back({now, part});
        part.clear();
      }
      cv_.notify_all();
    }
    std::lock_guard<std::mutex> lk(mu_);
    if (!part.empty()) lines_.push_back({Steady::now(), part});
    ended_ = true;
    cv_.notify_all();
  }

  int fd_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Line> lines_;
  bool ended_ = false;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// One step of a timeline: it ends at the first line holding `until` after
// the step before it ended. `given_ms` is the wait the handset's own
// design sets in it (named in `waits`), plus the seconds in the line
// holding `given_from` ("... %d Sec ...") when one is named. A
// frame-paced step is set by the 10 ms frame's schedule: its rest is
// reported apart as well.
struct Step {
  const char* key;
  const char* until;
  const char* waits;
  double given_ms;
  const char* given_from = nullptr;
  bool frame_paced = false;
};

// To the prompt: boot's start of the program, kvd's start with the DSP's
// boot (its release waits 10 ms), vmInit's devices set up, chimora; the
// WLAN driver load step of wlcd_find_interface (1 s after the load);
// CallMgr_Start's 1 s before it spawns the front-end threads; the rest to
// the prompt. Each of vmInit's synchronous commands is answered in the
// framework's next 10 ms frame (the first at the frame's phase, so these
// steps' rest is exact to within one frame).
constexpr double kFrameMs = 10;
constexpr Step kPromptSteps[] = {
    {"boot", "@(#)IMAGE_ID", "boot prepares the root folder and starts the program", 0},
    {"kvd_dsp", "KVD: Firmware version", "kvd starts; the DSP's release: busy-wait 10 ms", 10},
    {"vhd_voice_0", "hapiOpen voice VHD success",
     "hapiInit; vmInit: hapiOpen, hdspSetMode, 0x3099: 3 synchronous commands", 3 * kFrameMs, nullptr, true},
    {"vhd_voice_1", "hapiOpen voice VHD success", "vmInit: hapiOpen, hdspSetMode, 0x3099: 3 synchronous commands",
     3 * kFrameMs, nullptr, true},
    {"vhd_voice_2", "hapiOpen voice VHD success", "vmInit: hapiOpen, hdspSetMode, 0x3099: 3 synchronous commands",
     3 * kFrameMs, nullptr, true},
    {"vhd_line_ecan", "hapiOpen line-ecan VHD success",
     "vmInit: 0x83B8, 0x83B0, hapiOpen of the line echo canceller: 3 synchronous commands", 3 * kFrameMs, nullptr,
     true},
    {"vm_connect", "[chimora] Chimora Driver",
     "vmInit: switchboard connect, 0x3680: 2 synchronous commands; chimora starts", 2 * kFrameMs, nullptr, true},
    {"find_interface", "Wireless interface found", "wlcd_find_interface: driver load, sleep 1 s", 1000},
    {"callmgr_start", "spawn tPhone", "CallMgr_Start: sleep 1 s", 1000},
};

// From the front-end threads to the registered idle screen: the kernel's
// and the MMI's start-up road, then the Wi-Fi association procedure's
// steps, provisioning and registration. wlc_set_PM waits 50 ms after each
// power-save change (0 before the DHCP step, 1 after it).
constexpr Step kIdleSteps[] = {
    {"start_road", "Start Association",
     "task 0's DSP start (frame-paced commands); power-on with the flash writer's load; the battery's first "
     "level before the card starts: readings at once, after 4 ticks, then 7 and 7; ACC: sleep 100 ms after the "
     "card-in; MMI start-up scripts",
     140.625 + 100},
    {"scan", "Send CAPI_WIFI_PROFILE_JOIN_REQ",
     "profile select: drop network, wait 1 s; wlstate_reset_interface: sleep 1 s; scan: 1 s, 1 s", 4000},
    {"join_drop", "ready to join network", "wifi7_2ProfileJoinReq: disassociate, wait 1 s", 1000},
    {"join_link", "STATE IN : INIT_IP_ASSIGN (DHCP)", "wifi7_2ProfileJoinReq: link check 1 s after the join", 1000},
    {"dhcp_wait", "Thread is Created", "wifi7_7DhcpIpReq: first DHCP after power-up waits d s; wlc_set_PM(0)", 50,
     "DhcpWait "},
    {"dhcp", " DHCP Success",
     "wifi_DhcpControl: waits in 1 s steps for BOUND; wlc_set_PM(1); 5 probes of the lease, 1 s apart", 6050},
    {"router", "Downloading files",
     "wifi7_8RouterCheckReq: wait 2 s; wifi_StoreLastProfile: synchronous save, the flash writer's "
     "250 ms after the last save",
     2250},
    {"register", "Net0_Send_Regi_Ind: registered", "provisioning, system initialisation, registration", 0},
};

struct StepFigure {
  const Step* step;
  double measured_ms;
  double given_ms;
};

struct Timeline {
  bool ok = false;
  std::string missing;
  double total_ms = 0;
  double given_ms = 0;
  std::vector<StepFigure> steps;
  double rest_ms() const { return total_ms - given_ms; }
};

// The seconds in the line holding `part` ("... N Sec ..."), or -1.
double SecondsIn(const std::vector<Line>& lines, const std::string& part) {
  for (const auto& l : lines) {
    const size_t at = l.text.find(part);
    if (at != std::string::npos) return std::strtod(l.text.c_str() + at + part.size(), nullptr);
  }
  return -1;
}

// Walks `steps` through the lines from index `from` and time `at` on,
// leaving both at the end of the last step.
template <size_t N>
void Walk(Timeline& t, const std::vector<Line>& lines, size_t& from, Steady::time_point& at,
          const Step (&steps)[N]) {
  for (const Step& s : steps) {
    const long i = FindLine(lines, s.until, from);
    if (i < 0) {
      t.missing = s.until;
      return;
    }
    double given = s.given_ms;
    if (s.given_from != nullptr) {
      const double seconds = SecondsIn(lines, s.given_from);
      if (seconds < 0) {
        t.missing = s.given_from;
        return;
      }
      given += 1000 * seconds;
    }
    const double ms = Ms(lines[static_cast<size_t>(i)].at - at);
    t.steps.push_back({&s, ms, given});
    t.given_ms += given;
    at = lines[static_cast<size_t>(i)].at;
    from = static_cast<size_t>(i) + 1;
  }
}

void Print(const char* title, const std::vector<Timeline>& runs) {
  if (runs.empty() || runs[0].steps.empty()) return;
  std::printf("%s (mean of %zu; ms)\n", title, runs.size());
  std::printf("  %-15s %9s %9s %9s  %s\n", "step", "measured", "given", "rest", "waits in the step (* frame-paced)");
  for (size_t k = 0; k < runs[0].steps.size(); ++k) {
    double m = 0, g = 0;
    for (const auto& r : runs) {
      m += r.steps[k].measured_ms;
      g += r.steps[k].given_ms;
    }
    m /= static_cast<double>(runs.size());
    g /= static_cast<double>(runs.size());
    std::printf("  %-15s %9.1f %9.1f %9.1f %s%s\n", runs[0].steps[k].step->key, m, g, m - g,
                runs[0].steps[k].step->frame_paced ? "*" : " ", runs[0].steps[k].step->waits);
  }
  std::fflush(stdout);
}


// The anchor: this program as a launcher that forks and execs this
// program again, which starts `threads` threads and then says it is up.
double AnchorMs(long threads) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const Steady::time_point t0 = Steady::now();
  pid_t launcher = Spawn({g_self, "--anchor-launcher", std::to_string(threads), std::to_string(fds[1])});
  close(fds[1]);
  char b = 0;
  pollfd p{fds[0], POLLIN, 0};
  const bool ok = poll(&p, 1, 10000) == 1 && read(fds[0], &b, 1) == 1;
  const double ms = Ms(Steady::now() - t0);
  close(fds[0]);
  Stop(launcher);
  return ok ? ms : -1;
}

[[noreturn]] void AnchorLauncher(const char* threads, const char* fd) {
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    execl(g_self, g_self, "--anchor-program", threads, fd, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(std::atoi(fd));
  int status = 0;
  waitpid(child, &status, 0);
  _exit(0);
}

[[noreturn]] void AnchorProgram(const char* threads, const char* fd) {
  const long n = std::atol(threads);
  for (long i = 1; i < n; ++i) std::thread([] { pause(); }).detach();
  const char up = 1;
  ssize_t w = write(std::atoi(fd), &up, 1);
  (void)w;
  pause();
  _exit(0);
}


// Proportional set size fields of a process (kB), or -1.
long RollupField(pid_t pid, const std::string& name) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  return -1;
}

// One boot of the handset to its prompt, as a timeline; the handset's
// thread count in *threads.
Timeline BootToPrompt(long* threads) {
  Timeline t;
  TempRoot root;
  int fds[2];
  if (root.path().empty() || pipe2(fds, O_CLOEXEC) != 0) return t;
  const Steady::time_point t0 = Steady::now();
  const pid_t boot = Spawn({HANDSET_BOOT_BIN, "--root", root.path()}, fds[1]);
  close(fds[1]);
  LineLog log(fds[0]);
  const bool ok = boot > 0 && WaitPrompt(root.path(), t0 + kPromptLimit);
  const Steady::time_point prompt = Steady::now();
  if (threads != nullptr) *threads = StatusField(ChildOf(boot), "Threads");
  // The prompt's last lines are in before the shell answers.
  const std::vector<Line> lines = log.Lines();
  Stop(boot);
  if (!ok) {
    t.missing = kPrompt;
    return t;
  }
  size_t from = 0;
  Steady::time_point at = t0;
  Walk(t, lines, from, at, kPromptSteps);
  if (!t.missing.empty()) return t;
  static constexpr Step kToPrompt = {"to_prompt", kPrompt, "the debug shell's socket answers", 0};
  t.steps.push_back({&kToPrompt, Ms(prompt - at), 0});
  t.total_ms = Ms(prompt - t0);
  t.ok = true;
  return t;
}

// The handset booted by tools/run-handset with the call-server simulator
// (as a user starts it), its output read line by line, until Finish.
class RegisteredRun {
 public:
  RegisteredRun() : dir_("handset-bench") {
    const std::string end = dir_.path() + "/end";
    std::ofstream(dir_.path() + "/script") << "wait switch line ext=" << kExtension << "\nwait-in " << end
                                           << " end\n";
    int fds[2];
    if (dir_.path().empty() || pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = Spawn(handset_testing::RunHandsetArgs(dir_.path(), kHandsetAddress, kExtension, "dh-eke",
                                                 dir_.path() + "/state", false),
                 fds[1]);
    close(fds[1]);
    log_ = std::make_unique<LineLog>(fds[0]);
  }
  ~RegisteredRun() { Finish(); }
  RegisteredRun(const RegisteredRun&) = delete;
  RegisteredRun& operator=(const RegisteredRun&) = delete;

  // Waits for the registration; false when it did not come in time.
  bool WaitRegistered() {
    return pid_ > 0 && log_->WaitFor("Net0_Send_Regi_Ind: registered", Steady::now() + kRegisterLimit);
  }
  // The handset program (boot's child).
  pid_t Program() const {
    const long b = std::strtol(handset_testing::ReadWholeFile(dir_.path() + "/root/boot.pid").c_str(), nullptr, 10);
    return b > 1 ? ChildOf(static_cast<pid_t>(b)) : -1;
  }
  // From boot's start line to the registration.
  Timeline Walked() {
    Timeline t;
    const std::vector<Line> lines = log_->Lines();
    const long start = FindLine(lines, "boot: starting handset_app", 0);
    if (start < 0) {
      t.missing = "boot: starting handset_app";
      return t;
    }
    size_t from = static_cast<size_t>(start);
    const Steady::time_point t0 = lines[from].at;
    Steady::time_point at = t0;
    Walk(t, lines, from, at, kPromptSteps);
    if (t.missing.empty()) Walk(t, lines, from, at, kIdleSteps);
    t.total_ms = Ms(at - t0);
    t.ok = t.missing.empty();
    return t;
  }
  void Finish() {
    if (pid_ <= 0) return;
    std::ofstream(dir_.path() + "/end") << "end\n";
    const Steady::time_point limit = Steady::now() + std::chrono::seconds(15);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Steady::now() > limit) {
        Stop(pid_);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pid_ = -1;
    log_.reset();
  }

 private:
  handset_testing::TempDir dir_;
  pid_t pid_ = -1;
  std::unique_ptr<LineLog> log_;
};

void Count(benchmark::State& state, const std::vector<Timeline>& runs, double goal_ms, double anchor_ms) {
  double total = 0, given = 0;
  for (const auto& r : runs) {
    total += r.total_ms;
    given += r.given_ms;
  }
  const auto n = static_cast<double>(runs.size());
  state.counters["total_ms"] = total / n;
  state.counters["given_ms"] = given / n;
  state.counters["rest_ms"] = (total - given) / n;
  state.counters["anchor_ms"] = anchor_ms;
  state.counters["rest_ratio_to_anchor"] = (total - given) / n / anchor_ms;
  state.counters["rest_ratio_to_goal"] = (total - given) / n / goal_ms;
  double paced = 0;
  for (size_t k = 0; k < runs[0].steps.size(); ++k) {
    double m = 0;
    for (const auto& r : runs) m += r.steps[k].measured_ms - r.steps[k].given_ms;
    state.counters[std::string("rest_") + runs[0].steps[k].step->key + "_ms"] = m / n;
    if (runs[0].steps[k].step->frame_paced) paced += m / n;
  }
  const double unpaced = (total - given) / n - paced;
  state.counters["rest_unpaced_ms"] = unpaced;
  state.counters["rest_unpaced_ratio_to_goal"] = unpaced / goal_ms;
}

void BM_BootToPrompt(benchmark::State& state) {
  std::vector<Timeline> runs;
  double anchor_sum = 0;
  long threads = 0;
  for (auto _ : state) {
    Timeline t = BootToPrompt(&threads);
    const double anchor = AnchorMs(threads > 0 ? threads : 1);
    if (!t.ok || anchor < 0) {
      state.SkipWithError(("the handset or the anchor did not come up: no \"" + t.missing + "\"").c_str());
      return;
    }
    state.SetIterationTime(t.total_ms / 1000);
    anchor_sum += anchor;
    runs.push_back(std::move(t));
  }
  Count(state, runs, kPromptRestGoalMs, anchor_sum / static_cast<double>(runs.size()));
  state.counters["threads"] = static_cast<double>(threads);
  Print("Boot to the prompt", runs);
}
BENCHMARK(BM_BootToPrompt)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BootToIdle(benchmark::State& state) {
  std::vector<Timeline> runs;
  double anchor_sum = 0;
  for (auto _ : state) {
    long threads = 0;
    Timeline t;
    {
      RegisteredRun run;
      if (run.WaitRegistered()) {
        t = run.Walked();
        threads = StatusField(run.Program(), "Threads");
      } else {
        t.missing = "Net0_Send_Regi_Ind: registered";
      }
    }
    const double anchor = AnchorMs(threads > 0 ? threads : 1);
    if (!t.ok || anchor < 0) {
      state.SkipWithError(("the handset did not register: no \"" + t.missing + "\"").c_str());
      return;
    }
    state.SetIterationTime(t.total_ms / 1000);
    anchor_sum += anchor;
    runs.push_back(std::move(t));
  }
  Count(state, runs, kIdleRestGoalMs, anchor_sum / static_cast<double>(runs.size()));
  Print("Boot to the registered idle screen", runs);
}
BENCHMARK(BM_BootToIdle)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_IdleHandset(benchmark::State& state) {
  RegisteredRun run;
  const pid_t handset = run.WaitRegistered() ? run.Program() : -1;
  if (handset <= 1) {
    state.SkipWithError("the handset did not register");
    return;
  }
  std::this_thread::sleep_for(kIdleSettle);
  double cpu = 0, ran = 0, secs = 0;
  long voluntary = 0, switches = 0;
  for (auto _ : state) {
    const Usage a = UsageOf(handset);
    const Steady::time_point t0 = Steady::now();
    std::this_thread::sleep_for(kIdleWindow);
    const Usage b = UsageOf(handset);
    const double dt = std::chrono::duration<double>(Steady::now() - t0).count();
    state.SetIterationTime(dt);
    cpu += b.cpu_s - a.cpu_s;
    ran += b.run_s - a.run_s;
    voluntary += b.voluntary - a.voluntary;
    switches += b.switches - a.switches;
    secs += dt;
  }
  // The scheduler's own count where the kernel keeps it: the clock-tick
  // figure moves in steps of a tick over the whole window.
  const double tick_pct = 100 * cpu / secs;
  const double cpu_pct = ran > 0 ? 100 * ran / secs : tick_pct;
  const double wakeups = static_cast<double>(voluntary) / secs;
  const double anon_mb = static_cast<double>(StatusField(handset, "RssAnon")) / 1024;
  const double pss_mb = static_cast<double>(RollupField(handset, "Pss")) / 1024;
  state.counters["cpu_pct"] = cpu_pct;
  state.counters["cpu_tick_pct"] = tick_pct;
  state.counters["wakeups_per_s"] = wakeups;
  state.counters["switches_per_s"] = static_cast<double>(switches) / secs;
  state.counters["cpu_ratio_to_goal"] = cpu_pct / kIdleCpuGoalPct;
  state.counters["wakeups_ratio_to_goal"] = wakeups / kIdleWakeupGoal;
  state.counters["anon_mb"] = anon_mb;
  state.counters["anon_ratio_to_goal"] = anon_mb / kIdleAnonGoalMb;
  state.counters["pss_mb"] = pss_mb;
  state.counters["pss_anon_mb"] = static_cast<double>(RollupField(handset, "Pss_Anon")) / 1024;
  state.counters["pss_ratio_to_goal"] = pss_mb / kIdlePssGoalMb;
  state.counters["rss_mb"] = static_cast<double>(StatusField(handset, "VmRSS")) / 1024;
  state.counters["threads"] = static_cast<double>(StatusField(handset, "Threads"));
}
BENCHMARK(BM_IdleHandset)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  g_self = argv[0];
  if (argc == 4 && std::strcmp(argv[1], "--anchor-launcher") == 0) AnchorLauncher(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--anchor-program") == 0) AnchorProgram(argv[2], argv[3]);
  // The shell's socket is gone with the handset: no signal for a write.
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
