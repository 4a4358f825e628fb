// The whole handset as boot starts it on a fresh root folder: the time to
// the debug shell's prompt beside a fork+exec anchor (a launcher starting a
// trivial program with the handset's thread count), and the idle handset's
// share of a core, its wake-ups a second, its resident memory (anonymous and
// file pages) and threads.
// Ratios are to the anchor and to the idle goals (0.3% of a core, 150
// wake-ups a second, 16 MB resident), measured in the same run: the machine
// is shared; and the time to the idle screen, fresh and on a second boot,
// beside its 1 s goal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/root_sockets.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr char kPrompt[] = "KLD_T3920> ";  // the call manager's shell prompt
constexpr char kStartUpEnd[] = "Sent mtSYSINIT msg to QOS";  // the MMI's last start-up line
constexpr double kIdleScreenGoalMs = 1000;
constexpr double kIdleCpuGoalPct = 0.3;
constexpr double kIdleWakeupGoal = 150;
constexpr double kIdleRssGoalMb = 16;
constexpr auto kPromptLimit = std::chrono::seconds(30);
constexpr auto kIdleSettle = std::chrono::seconds(2);
constexpr auto kIdleWindow = std::chrono::seconds(5);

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
    execv(argv[0], argv.data());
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
  double cpu_s = 0;  // user + system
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
double BootToPromptMs(long* threads) {
  TempRoot root;
  if (root.path().empty()) return -1;
  const Steady::time_point t0 = Steady::now();
  pid_t boot = Spawn({HANDSET_BOOT_BIN, "--root", root.path()});
  if (boot < 0) return -1;
  const bool ok = WaitPrompt(root.path(), t0 + kPromptLimit);
  const double ms = Ms(Steady::now() - t0);
  if (threads != nullptr) *threads = StatusField(ChildOf(boot), "Threads");
  Stop(boot);
  return ok ? ms : -1;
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

void BM_BootToPrompt(benchmark::State& state) {
  double boot_sum = 0, anchor_sum = 0;
  long threads = 0;
  for (auto _ : state) {
    const double boot = BootToPromptMs(&threads);
    const double anchor = AnchorMs(threads > 0 ? threads : 1);
    if (boot < 0 || anchor < 0) {
      state.SkipWithError("the handset or the anchor did not come up");
      return;
    }
    boot_sum += boot;
    anchor_sum += anchor;
    state.SetIterationTime(boot / 1000);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["boot_ms"] = boot_sum / n;
  state.counters["anchor_ms"] = anchor_sum / n;
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["ratio_to_anchor"] = boot_sum / anchor_sum;
}
BENCHMARK(BM_BootToPrompt)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_IdleHandset(benchmark::State& state) {
  TempRoot root;
  pid_t boot = Spawn({HANDSET_BOOT_BIN, "--root", root.path()});
  if (root.path().empty() || boot < 0 || !WaitPrompt(root.path(), Steady::now() + kPromptLimit)) {
    Stop(boot);
    state.SkipWithError("the handset did not come up");
    return;
  }
  const pid_t handset = ChildOf(boot);
  std::this_thread::sleep_for(kIdleSettle);
  double cpu = 0, secs = 0;
  long voluntary = 0, switches = 0;
  for (auto _ : state) {
    const Usage a = UsageOf(handset);
    const Steady::time_point t0 = Steady::now();
    std::this_thread::sleep_for(kIdleWindow);
    const Usage b = UsageOf(handset);
    const double dt = std::chrono::duration<double>(Steady::now() - t0).count();
    state.SetIterationTime(dt);
    cpu += b.cpu_s - a.cpu_s;
    voluntary += b.voluntary - a.voluntary;
    switches += b.switches - a.switches;
    secs += dt;
  }
  const double cpu_pct = 100 * cpu / secs;
  const double wakeups = static_cast<double>(voluntary) / secs;
  state.counters["cpu_pct"] = cpu_pct;
  state.counters["wakeups_per_s"] = wakeups;
  state.counters["switches_per_s"] = static_cast<double>(switches) / secs;
  state.counters["cpu_ratio_to_goal"] = cpu_pct / kIdleCpuGoalPct;
  state.counters["wakeups_ratio_to_goal"] = wakeups / kIdleWakeupGoal;
  state.counters["rss_mb"] = static_cast<double>(StatusField(handset, "VmRSS")) / 1024;
  state.counters["rss_anon_mb"] = static_cast<double>(StatusField(handset, "RssAnon")) / 1024;
  state.counters["rss_file_mb"] = static_cast<double>(StatusField(handset, "RssFile")) / 1024;
  state.counters["rss_ratio_to_goal"] = state.counters["rss_mb"] / kIdleRssGoalMb;
  state.counters["threads"] = static_cast<double>(StatusField(handset, "Threads"));
  Stop(boot);
}
BENCHMARK(BM_IdleHandset)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// One boot of the handset until its start-up road has ended: the MMI sends
// the system initialisation to the call manager once the card, the PIN
// status, the association and the provisioning are through, with the idle
// screen drawn. Negative on failure.
double BootToIdleMs(const std::string& root) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const Steady::time_point t0 = Steady::now();
  pid_t boot = Spawn({HANDSET_BOOT_BIN, "--root", root}, fds[1]);
  close(fds[1]);
  std::string got;
  bool ok = false;
  const Steady::time_point limit = t0 + kPromptLimit;
  while (boot > 0 && !ok && Steady::now() < limit) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    ok = got.find(kStartUpEnd) != std::string::npos;
    if (!ok && got.size() > 8192) got.erase(0, got.size() - 256);
  }
  const double ms = Ms(Steady::now() - t0);
  close(fds[0]);
  Stop(boot);
  return ok ? ms : -1;
}

// The board's radio as tools/run-handset sets it up: one open access
// point, the first Wi-Fi profile naming it, the emulated DHCP server's
// lease.
bool PrepareRadio(const std::string& root) {
  std::error_code ec;
  std::filesystem::create_directories(root + "/board", ec);
  if (ec) return false;
  std::ofstream(root + "/board/access-points") << "handset-lab 02:00:5e:10:00:01 channel=6\n";
  std::ofstream(root + "/board/dhcp-lease") << "127.0.0.1 255.0.0.0\n";
  const pid_t p = Spawn({HANDSET_EEP_WRITE_BIN, "--root", root, "--wifi-ssid", "handset-lab", "--profile", "0"});
  int status = 0;
  return p > 0 && waitpid(p, &status, 0) == p && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Boot to the idle screen, on a fresh root folder (its radio set up) and
// again on the same folder (its files made by the first boot).
void BM_BootToIdle(benchmark::State& state) {
  double fresh_sum = 0, again_sum = 0;
  for (auto _ : state) {
    TempRoot root;
    const double fresh = root.path().empty() || !PrepareRadio(root.path()) ? -1 : BootToIdleMs(root.path());
    const double again = fresh < 0 ? -1 : BootToIdleMs(root.path());
    if (fresh < 0 || again < 0) {
      state.SkipWithError("the handset did not reach its idle screen");
      return;
    }
    fresh_sum += fresh;
    again_sum += again;
    state.SetIterationTime(fresh / 1000);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["fresh_ms"] = fresh_sum / n;
  state.counters["again_ms"] = again_sum / n;
  state.counters["fresh_ratio_to_goal"] = fresh_sum / n / kIdleScreenGoalMs;
  state.counters["again_ratio_to_goal"] = again_sum / n / kIdleScreenGoalMs;
}
BENCHMARK(BM_BootToIdle)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
