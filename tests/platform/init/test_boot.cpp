// boot, the emulated init, run as the real binary on a temporary root:
// it starts the program, boots it again on a stop or reboot request and on
// a watchdog reset, halts on SIGTERM, refuses a second boot and a root it
// cannot make; and a whole cycle leaves the host untouched.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/root_sockets.h"
#include "tests/support/own_address.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace {

constexpr int kCapMs = 60000;  // bound of every wait (a loaded host boots slowly)

std::string BinDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

bool WaitFor(const std::function<bool()>& pred, int cap_ms = kCapMs) {
  const int64_t end = NowMs() + cap_ms;
  for (;;) {
    if (pred()) return true;
    if (NowMs() >= end) return false;
    usleep(10000);
  }
}

// Starts argv with stdout and stderr as `output` sets them up.
pid_t SpawnWith(const std::vector<std::string>& args,
                const std::function<void(posix_spawn_file_actions_t*)>& output) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  output(&fa);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Starts argv with stdout and stderr in out_path.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out_path) {
  return SpawnWith(args, [&](posix_spawn_file_actions_t* fa) {
    posix_spawn_file_actions_addopen(fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(fa, 1, 2);
  });
}

// Starts argv with stdout and stderr on the descriptor fd.
pid_t SpawnOnFd(const std::vector<std::string>& args, int fd) {
  return SpawnWith(args, [&](posix_spawn_file_actions_t* fa) {
    posix_spawn_file_actions_adddup2(fa, fd, 1);
    posix_spawn_file_actions_adddup2(fa, fd, 2);
  });
}

// Waits for pid to end, within cap_ms. false on timeout.
bool WaitExit(pid_t pid, int* status, int cap_ms = kCapMs) {
  return WaitFor([&] { return waitpid(pid, status, WNOHANG) == pid; }, cap_ms);
}

// Runs argv to its end; returns its exit status (-1 if it did not end).
int RunToEnd(const std::vector<std::string>& args, const std::string& out_path) {
  pid_t pid = Spawn(args, out_path);
  if (pid <= 0) return -1;
  int status = 0;
  if (!WaitExit(pid, &status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::string stat = ReadFile("/proc/" + std::string(e->d_name) + "/stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(stat.c_str() + paren + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent &&
        state != 'Z') {
      out.push_back(static_cast<pid_t>(pid));
    }
  }
  closedir(d);
  return out;
}

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok()) << folder_.error();
    dir_ = folder_.path();
    root_ = dir_ + "/root";
    out_ = dir_ + "/boot.out";
    bin_ = BinDir();
  }

  void TearDown() override {
    if (boot_ > 0) {
      kill(boot_, SIGKILL);  // its program follows it (parent-death signal)
      waitpid(boot_, nullptr, 0);
      if (child_ > 0) WaitFor([&] { return kill(child_, 0) != 0; });
    }
  }

  void StartBoot(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {bin_ + "/boot", "--root", root_};
    args.insert(args.end(), extra.begin(), extra.end());
    boot_ = Spawn(args, out_);
    ASSERT_GT(boot_, 0);
    ASSERT_TRUE(WaitForLog("boot: starting handset_app (boot 1)")) << Log();
    child_ = WaitForChild(0);
    ASSERT_GT(child_, 0);
  }

  std::string Log() const { return ReadFile(root_ + "/var/log/boot.log"); }
  std::string Output() const { return ReadFile(out_); }

  bool WaitForLog(const std::string& text) {
    return WaitFor([&] { return Log().find(text) != std::string::npos; });
  }

  // The one program boot runs, other than `old`.
  pid_t WaitForChild(pid_t old) {
    pid_t found = 0;
    WaitFor([&] {
      auto kids = ChildrenOf(boot_);
      if (kids.size() != 1 || kids[0] == old) return false;
      found = kids[0];
      return true;
    });
    return found;
  }

  // Waits until the program's board answers its control socket.
  bool WaitForBoard() {
    return WaitFor([&] { return Boardctl({"watchdog", "status"}) == 0; });
  }

  int Boardctl(std::vector<std::string> args) {
    args.insert(args.begin(), {bin_ + "/boardctl", "--root", root_});
    return RunToEnd(args, dir_ + "/boardctl.out");
  }

  void Request(const std::string& what) {
    const std::string path = root_ + "/run/init.sock";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ssize_t n = sendto(fd, what.data(), what.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                       sizeof addr);
    int e = errno;
    close(fd);
    ASSERT_EQ(n, static_cast<ssize_t>(what.size())) << std::strerror(e);
  }

  // Expects boot to run the program anew as boot `n`.
  void ExpectRebooted(int n) {
    ASSERT_TRUE(WaitForLog("boot: starting handset_app (boot " + std::to_string(n) + ")")) << Log();
    pid_t next = WaitForChild(child_);
    ASSERT_GT(next, 0);
    EXPECT_NE(kill(child_, 0), 0) << "the old program still runs";
    child_ = next;
  }

  void ExpectHalts() {
    ASSERT_EQ(kill(boot_, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(WaitExit(boot_, &status)) << Log();
    boot_ = 0;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(Log().find("boot: halted"), std::string::npos) << Log();
    EXPECT_NE(kill(child_, 0), 0) << "the program outlived boot";
  }

  handset_testing::TempDir folder_{"boot-test"};
  std::string dir_, root_, out_, bin_;
  pid_t boot_ = 0;
  pid_t child_ = 0;
};

// The program's argument vector, as the kernel shows it.
std::vector<std::string> CmdLine(pid_t pid) {
  std::string raw = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> out;
  for (size_t start = 0; start < raw.size();) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    out.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? buf : path;
}

// Once the child has run its exec.
void ExpectArgs(pid_t pid, const std::vector<std::string>& want) {
  EXPECT_TRUE(WaitFor([&] { return CmdLine(pid) == want; }))
      << "program runs as: " << ::testing::PrintToString(CmdLine(pid));
}

TEST_F(BootTest, StartsTheProgramWithItsModulesAndHalts) {
  StartBoot();
  const std::string root = RealPath(root_);
  ExpectArgs(child_, {bin_ + "/handset_app", "--root", root});
  EXPECT_EQ(RealPath("/proc/" + std::to_string(child_) + "/cwd"), root + "/phone");
  ASSERT_TRUE(WaitForBoard()) << Output();
  // The board answers while the modules still load (kvd boots the DSP).
  std::string devices;
  EXPECT_TRUE(WaitFor([&] {
    if (Boardctl({"devices"}) != 0) return false;
    devices = ReadFile(dir_ + "/boardctl.out");
    return devices.find("/dev/chimora\n") != std::string::npos;
  }));
  EXPECT_NE(devices.find("/dev/kvd0\n"), std::string::npos) << devices;
  EXPECT_NE(devices.find("/dev/chimora\n"), std::string::npos) << devices;
  ExpectHalts();
}

struct RestartCase {
  const char* name;
  std::vector<std::vector<std::string>> boardctl;  // commands to the board, in order
  const char* request;                             // or a datagram to init
  const char* logged;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class BootRestartTest : public BootTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(BootRestartTest, BootsTheProgramAgain) {
  const RestartCase& c = GetParam();
  StartBoot();
  if (c.request) {
    Request(c.request);
  } else {
    ASSERT_TRUE(WaitForBoard()) << Output();
    for (const auto& cmd : c.boardctl) ASSERT_EQ(Boardctl(cmd), 0) << ReadFile(dir_ + "/boardctl.out");
  }
  ASSERT_TRUE(WaitForLog(c.logged)) << Log();
  ExpectRebooted(2);
  ExpectHalts();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, BootRestartTest,
    ::testing::Values(
        RestartCase{"Stop", {}, "stop", "boot: system stop requested"},
        RestartCase{"Reboot", {}, "reboot", "boot: reboot requested"},
        RestartCase{"WatchdogExpiry",
                    {{"watchdog", "period", "200"}, {"watchdog", "enable"}},
                    nullptr,
                    "boot: reboot requested"},
        RestartCase{"WatchdogReset", {{"watchdog", "reset"}}, nullptr, "boot: reboot requested"}),
    [](const auto& info) { return std::string(info.param.name); });

// boot's output is a pipe that nobody reads, full before boot starts: boot
// and its program go on, the watchdog's expiry boots again, boot halts on
// SIGTERM and logs how much of its output went unread.
TEST_F(BootTest, AnOutputPipeNobodyReadsHoldsUpNeitherBootNorItsProgram) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(p[1], F_SETFL, O_NONBLOCK), 0);
  const std::string fill(4096, '.');
  while (write(p[1], fill.data(), fill.size()) > 0) {
  }
  ASSERT_EQ(fcntl(p[1], F_SETFL, 0), 0);
  boot_ = SpawnOnFd({bin_ + "/boot", "--root", root_}, p[1]);
  close(p[1]);
  ASSERT_GT(boot_, 0);
  ASSERT_TRUE(WaitForLog("boot: starting handset_app (boot 1)")) << Log();
  child_ = WaitForChild(0);
  ASSERT_GT(child_, 0) << Log();
  ASSERT_TRUE(WaitForBoard()) << Log();
  for (const auto& cmd : std::vector<std::vector<std::string>>{{"watchdog", "period", "200"},
                                                               {"watchdog", "enable"}}) {
    ASSERT_EQ(Boardctl(cmd), 0) << ReadFile(dir_ + "/boardctl.out");
  }
  ExpectRebooted(2);
  ExpectHalts();
  close(p[0]);
  // Every line boot wrote is among the bytes counted.
  const std::string log = Log();
  const size_t at = log.find(" bytes of output dropped");
  ASSERT_NE(at, std::string::npos) << log;
  const size_t line = log.rfind("\nboot: ", at) + 1;
  EXPECT_GE(std::stoull(log.substr(line + 6, at - line - 6)), line) << log;
}

TEST_F(BootTest, PassesRealtimeToTheProgram) {
  StartBoot({"--realtime"});
  ExpectArgs(child_, {bin_ + "/handset_app", "--root", RealPath(root_), "--realtime"});
  ExpectHalts();
}

// The flash size is kept under the root folder before the program starts.
TEST_F(BootTest, KeepsTheFlashSizeUnderTheRoot) {
  StartBoot({"--flash-size", "8388608"});
  ExpectArgs(child_, {bin_ + "/handset_app", "--root", RealPath(root_)});
  std::ifstream kept(root_ + "/board/flash");
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(text, "8388608\n");
  ExpectHalts();
}

// Off on its charger: the charging-mode program runs first, on a board with
// the charger in, shows its screen, and the on-key hands over to the
// handset's program, which boot runs from then on.
TEST_F(BootTest, ChargingRunsTheChargingProgramUntilTheOnKey) {
  boot_ = Spawn({bin_ + "/boot", "--root", root_, "--charging"}, out_);
  ASSERT_GT(boot_, 0);
  ASSERT_TRUE(WaitForLog("boot: starting charge_mode (boot 1)")) << Log();
  child_ = WaitForChild(0);
  ASSERT_GT(child_, 0);
  ExpectArgs(child_, {bin_ + "/charge_mode", "--root", RealPath(root_), "--charging"});
  ASSERT_TRUE(WaitForBoard()) << Output();
  EXPECT_EQ(Boardctl({"charger"}), 0);
  EXPECT_EQ(ReadFile(dir_ + "/boardctl.out"), "in\n");
  // The lettering's rows hold dark type on white once the screen is drawn
  // (the panel starts black).
  EXPECT_TRUE(WaitFor([&] {
    if (Boardctl({"lcd", "panel"}) != 0) return false;
    std::istringstream panel(ReadFile(dir_ + "/boardctl.out"));
    std::string row;
    for (int y = 0; y <= 92 && std::getline(panel, row); ++y) {
      if (y == 92) return row.find("0000") != std::string::npos && row.find("ffff") != std::string::npos;
    }
    return false;
  })) << Output();
  ASSERT_EQ(Boardctl({"screenshot", dir_ + "/charging.png"}), 0);
  EXPECT_GT(ReadFile(dir_ + "/charging.png").size(), 100u);
  EXPECT_NE(ReadFile(root_ + "/etc/normal").find("handset_app"), std::string::npos);
  ASSERT_EQ(Boardctl({"pmu", "irq", "5"}), 0);
  ASSERT_TRUE(WaitForLog("boot: normal start requested")) << Log() << Output();
  ASSERT_TRUE(WaitForLog("boot: starting handset_app (boot 2)")) << Log();
  const pid_t next = WaitForChild(child_);
  ASSERT_GT(next, 0);
  child_ = next;
  ExpectArgs(child_, {bin_ + "/handset_app", "--root", RealPath(root_)});
  ExpectHalts();
}

// boardctl, given only --root, ends at once with status 2: a program that
// keeps failing.
TEST_F(BootTest, GivesUpOnAProgramThatKeepsFailing) {
  boot_ = Spawn({bin_ + "/boot", "--root", root_, "--program", "boardctl"}, out_);
  ASSERT_GT(boot_, 0);
  int status = 0;
  ASSERT_TRUE(WaitExit(boot_, &status, 10000)) << Log();
  boot_ = 0;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("boot: boardctl exited with status 2"), std::string::npos) << log;
  EXPECT_NE(log.find("boot: starting boardctl (boot 5)"), std::string::npos) << log;
  EXPECT_EQ(log.find("(boot 6)"), std::string::npos) << log;
  EXPECT_NE(log.find("boot: program keeps failing"), std::string::npos) << log;
}

TEST_F(BootTest, SecondBootOnTheSameRootFails) {
  StartBoot();
  const std::string out2 = dir_ + "/second.out";
  EXPECT_EQ(RunToEnd({bin_ + "/boot", "--root", root_}, out2), 1);
  EXPECT_NE(ReadFile(out2).find("boot: another boot is running on " + root_), std::string::npos)
      << ReadFile(out2);
  EXPECT_EQ(ChildrenOf(boot_), std::vector<pid_t>{child_});
  ExpectHalts();
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;  // after the program; "@" stands for the test folder
  int status;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class BootRefusalTest : public BootTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BootRefusalTest, FailsCleanly) {
  const RefusalCase& c = GetParam();
  ASSERT_EQ(close(open((dir_ + "/file").c_str(), O_WRONLY | O_CREAT, 0644)), 0);
  std::vector<std::string> args;
  for (std::string a : c.args) {
    if (size_t at = a.find('@'); at != std::string::npos) a.replace(at, 1, dir_);
    if (args.empty()) a = bin_ + "/" + a;
    args.push_back(a);
  }
  EXPECT_EQ(RunToEnd(args, out_), c.status);
  EXPECT_NE(Output().find(c.message), std::string::npos) << Output();
  struct stat st {};
  EXPECT_NE(stat((dir_ + "/file/root").c_str(), &st), 0);
}

INSTANTIATE_TEST_SUITE_P(
    BadStarts, BootRefusalTest,
    ::testing::Values(
        RefusalCase{"RootUnderAFile", {"boot", "--root", "@/file/root"}, 1, "boot: cannot create"},
        RefusalCase{"NoRoot", {"boot"}, 2, "boot: no root folder (--root DIR)"},
        RefusalCase{"ProgramOutsideBin",
                    {"boot", "--root", "@/root", "--program", "../boot"},
                    2,
                    "boot: program must be a plain file name"},
        RefusalCase{"FlashSizeNotANumber",
                    {"boot", "--root", "@/root", "--flash-size", "-4096"},
                    2,
                    "boot: --flash-size takes a size in bytes"},
        RefusalCase{"FlashSizeTooLarge",
                    {"boot", "--root", "@/root", "--flash-size", "2199023255553"},
                    2,
                    "boot: --flash-size takes a size in bytes"},
        RefusalCase{"ProgramWithoutRoot", {"handset_app"}, 2,
                    "handset_app: no root folder (--root DIR)"},
        RefusalCase{"ChargeModeWithoutRoot", {"charge_mode"}, 2,
                    "charge_mode: no root folder (--root DIR)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Links planted in the root folder that lead out of it: boot refuses the
// root before it starts anything, and nothing outside changes.
TEST_F(BootTest, PlantedLinksLeaveTheHostUntouched) {
  const std::string outside = dir_ + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0750), 0);
  ASSERT_EQ(chmod(outside.c_str(), 0750), 0);
  {
    std::ofstream(outside + "/hostname") << "keep\n";
  }
  ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
  for (const char* name : {"/tmp", "/etc", "/run"}) {
    ASSERT_EQ(symlink(outside.c_str(), (root_ + name).c_str()), 0) << name;
  }
  EXPECT_EQ(RunToEnd({bin_ + "/boot", "--root", root_}, out_), 1);
  EXPECT_NE(Output().find("leads out of the root folder"), std::string::npos) << Output();
  struct stat st {};
  ASSERT_EQ(stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(ReadFile(outside + "/hostname"), "keep\n");
  std::vector<std::string> names;
  if (DIR* d = opendir(outside.c_str())) {
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "hostname"}));
}

// What a handset must never change on its host.
struct HostState {
  std::string host_name;
  int64_t realtime_minus_monotonic_ms = 0;
  std::string pid1_start;  // start time field of /proc/1/stat
  std::string pid1_cmdline;
  std::vector<std::string> dev;

  static HostState Take() {
    HostState s;
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    s.host_name = name;
    timespec rt{}, mono{};
    clock_gettime(CLOCK_REALTIME, &rt);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    s.realtime_minus_monotonic_ms = (int64_t{rt.tv_sec} - mono.tv_sec) * 1000 +
                                    (rt.tv_nsec - mono.tv_nsec) / 1000000;
    std::string stat = ReadFile("/proc/1/stat");
    size_t paren = stat.rfind(')');
    std::istringstream fields(paren == std::string::npos ? "" : stat.substr(paren + 2));
    std::string f;
    for (int i = 3; i <= 22 && fields >> f; ++i) {
      if (i == 22) s.pid1_start = f;
    }
    s.pid1_cmdline = ReadFile("/proc/1/cmdline");
    if (DIR* d = opendir("/dev")) {
      while (dirent* e = readdir(d)) s.dev.push_back(e->d_name);
      closedir(d);
    }
    std::sort(s.dev.begin(), s.dev.end());
    return s;
  }
};

TEST_F(BootTest, ACycleLeavesTheHostUnchanged) {
  const HostState before = HostState::Take();
  ASSERT_FALSE(before.pid1_start.empty());
  StartBoot();
  Request("stop");
  ExpectRebooted(2);
  Request("reboot");
  ExpectRebooted(3);
  ExpectHalts();
  const HostState after = HostState::Take();
  EXPECT_EQ(after.host_name, before.host_name);
  EXPECT_LT(std::abs(after.realtime_minus_monotonic_ms - before.realtime_minus_monotonic_ms), 1000);
  EXPECT_EQ(after.pid1_start, before.pid1_start);
  EXPECT_EQ(after.pid1_cmdline, before.pid1_cmdline);
  EXPECT_EQ(after.dev, before.dev);
}

}  // namespace

namespace {

// The names of the threads of a process.
std::vector<std::string> ThreadNames(pid_t pid) {
  std::vector<std::string> names;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string comm = ReadFile(dir + "/" + e->d_name + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    names.push_back(comm);
  }
  closedir(d);
  return names;
}

// Connects to a Unix stream socket and reads until `want` arrives.
bool ReadsFromSocket(const std::string& path, const std::string& want) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool found = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string got;
    const int64_t end = NowMs() + kCapMs;
    while (!found && NowMs() < end) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      found = got.find(want) != std::string::npos;
    }
  }
  close(fd);
  return found;
}

}  // namespace

// A client of the debug shell that keeps what the session prints.
class DebugSession {
 public:
  ~DebugSession() {
    if (fd_ >= 0) close(fd_);
  }
  bool Open(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  bool Send(const std::string& line) {
    return write(fd_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  // Reads until the session has printed `want` after the last mark.
  bool WaitFor(const std::string& want, int cap_ms = kCapMs) {
    const int64_t end = NowMs() + cap_ms;
    while (got_.find(want, mark_) == std::string::npos) {
      const int64_t left = end - NowMs();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 100))) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      got_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  void Mark() { mark_ = got_.size(); }
  const std::string& Text() const { return got_; }

 private:
  int fd_ = -1;
  std::string got_;
  size_t mark_ = 0;
};

TEST_F(BootTest, TheHandsetStartsItsTasksQueuesShellAndSettingsFiles) {
  StartBoot();
  std::vector<std::string> want = {"Fs10_00FileServ", "tCmdTask", "h323Main", "taudio", "tqos",
                                   "pmu_IST"};
  for (int task = 1; task <= 21; ++task) {
    if (task != 12 && task != 16) want.push_back("RtkTask" + std::to_string(task));
  }
  EXPECT_TRUE(WaitFor([&] {
    auto names = ThreadNames(child_);
    return std::all_of(want.begin(), want.end(), [&](const std::string& w) {
      return std::find(names.begin(), names.end(), w) != names.end();
    });
  })) << ::testing::PrintToString(ThreadNames(child_));
  for (int q = 0; q < 6; ++q) {
    char name[16];
    snprintf(name, sizeof name, "/phone/que_%02d", q);
    EXPECT_TRUE(WaitFor([&] {
      struct stat st {};
      return stat((root_ + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    })) << name;
  }
  EXPECT_TRUE(WaitFor([&] { return ReadsFromSocket(root_ + "/data/debug", "KLD_T3920> "); }));
  // The flash writer has made the settings section files.
  EXPECT_TRUE(WaitFor([&] {
    size_t n = 0;
    if (DIR* d = opendir((root_ + "/data/eep").c_str())) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n == 37;
  }));
  ExpectHalts();
}


// A person at the handset: the power-on has read the SIM card's answer to
// reset twice (SAP tries the 1.8 V class first and resets with class 1 when
// the card's GSM directory does not claim it); with the message traces on, a key press, the charger and the
// headset plugged in and out and the power key reach the processes that
// handle them, and nothing raises a defence.
TEST_F(BootTest, KeysAndPlugsOfTheBoardReachTheHandsetsTraces) {
  StartBoot();
  ASSERT_TRUE(WaitForBoard()) << Output();
  EXPECT_TRUE(WaitFor([&] {
    return Boardctl({"sim", "status"}) == 0 &&
           ReadFile(dir_ + "/boardctl.out").find("answers to reset 2, bytes unread 0") != std::string::npos;
  })) << ReadFile(dir_ + "/boardctl.out");
  DebugSession session;
  ASSERT_TRUE(session.Open(root_ + "/data/debug"));
  ASSERT_TRUE(session.WaitFor("KLD_T3920> "));
  ASSERT_TRUE(session.Send("tracetxonall\n"));
  ASSERT_TRUE(session.WaitFor("return value")) << session.Text();
  // The keypad is open once the power-on has ended: press until it is.
  bool pressed = false;
  for (int i = 0; i < 5 && !pressed; ++i) {
    ASSERT_EQ(Boardctl({"key", "press", "5"}), 0);
    pressed = session.WaitFor("HKBD     -> EDP      | MOBI_HKBD_KEY_PRESSED_IND", 1000);
  }
  EXPECT_TRUE(pressed) << session.Text();
  struct Step {
    std::vector<std::string> board;
    std::vector<std::string> traced;
  };
  const Step steps[] = {
      {{"charger", "in"},
       {"HACD     -> ENV      | HACD_PLUG_IN_IND", "ENV      -> HBAT     | MOBI_HBAT_START_CHARGE_REQ",
        "ENV      -> SPP      | MOBI_ENV_PLUG_IN_IND"}},
      {{"headset", "in"}, {"HACD     -> HACD     | HARI_HACD_RECO2_OFF_IND", "ENV      -> HAU      | MOBI_HAU_SET_DEFAULT_ORGAN_REQ"}},
      {{"charger", "out"}, {"HACD     -> ENV      | HACD_PLUG_OUT_IND", "ENV      -> HBAT     | MOBI_HBAT_START_DISCHARGE_REQ"}},
      {{"headset", "out"}, {"HACD     -> HACD     | HARI_HACD_RECO2_ON_IND", "ENV      -> SPP      | MOBI_ENV_PLUG_OUT_IND"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.board[0] + " " + step.board[1]);
    session.Mark();
    ASSERT_EQ(Boardctl(step.board), 0);
    for (const std::string& line : step.traced) EXPECT_TRUE(session.WaitFor(line)) << line;
  }
  // A tap of the power key is a key like the others; only a hold is the
  // environment's on-key.
  session.Mark();
  ASSERT_EQ(Boardctl({"key", "press", "power"}), 0);
  EXPECT_TRUE(session.WaitFor("DKBD     -> HKBD     | HARI_DKBD_PH_KEY_RELEASED_IND")) << session.Text();
  EXPECT_TRUE(session.WaitFor("HKBD     -> EDP      | MOBI_HKBD_KEY_INFO_IND")) << session.Text();
  EXPECT_FALSE(session.WaitFor("HARI_ENV_ONKEY_IND", 2000));
  session.Mark();
  ASSERT_EQ(Boardctl({"key", "hold", "power"}), 0);
  EXPECT_TRUE(session.WaitFor("ENV      -> ENV      | HARI_ENV_ONKEY_IND")) << session.Text();
  ASSERT_EQ(Boardctl({"key", "release", "power"}), 0);
  EXPECT_EQ(session.Text().find("defense"), std::string::npos) << session.Text();
  EXPECT_EQ(Output().find("defense"), std::string::npos) << Output();
  ExpectHalts();
}

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A socket file nobody listens on, as a killed boot or program leaves it.
void LeaveStaleSocket(const std::string& path, int type) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  close(fd);
}

// A root folder path of exactly `length` characters inside the test folder.
std::string RootOfLength(const std::string& dir, size_t length) {
  const std::string base = RealPath(dir) + "/";
  return base + std::string(length - base.size(), 'r');
}

}  // namespace

TEST_F(BootTest, RefusesARootTooLongForItsSocketsBeforeMakingIt) {
  root_ = RootOfLength(dir_, plat::fs::kMaxRootLength + 1);
  EXPECT_EQ(RunToEnd({bin_ + "/boot", "--root", root_}, out_), 1);
  const std::string out = Output();
  EXPECT_NE(out.find("boot: root folder path too long for its sockets: " +
                     std::to_string(plat::fs::kMaxRootLength + 1) + " characters, at most " +
                     std::to_string(plat::fs::kMaxRootLength)),
            std::string::npos)
      << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_FALSE(Exists(root_));
}

TEST_F(BootTest, TheLongestRootServesEverySocket) {
  root_ = RootOfLength(dir_, plat::fs::kMaxRootLength);
  StartBoot();
  ASSERT_TRUE(WaitForBoard()) << Output();
  EXPECT_TRUE(WaitFor([&] { return ReadsFromSocket(root_ + plat::fs::kDebugShellLink, "KLD_T3920> "); }))
      << Output();
  EXPECT_TRUE(Exists(root_ + plat::fs::kProgramFolder + "/que_05"));
  Request("reboot");
  ExpectRebooted(2);
  ExpectHalts();
}

TEST_F(BootTest, StaleSocketsOfAKilledBootAreReplacedSilently) {
  ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root_ + "/run").c_str(), 0755), 0);
  LeaveStaleSocket(root_ + plat::fs::kInitSocket, SOCK_DGRAM);
  LeaveStaleSocket(root_ + plat::fs::kBoardSocket, SOCK_STREAM);
  StartBoot();
  ASSERT_TRUE(WaitForBoard()) << Output();
  Request("stop");
  ExpectRebooted(2);
  ExpectHalts();
  const std::string log = Log();
  for (const char* name : {"init.sock", "board.sock"}) EXPECT_EQ(log.find(name), std::string::npos) << log;
}

class BootCleanStopTest : public BootTest, public ::testing::WithParamInterface<int> {};

TEST_P(BootCleanStopTest, RemovesTheSockets) {
  StartBoot();
  ASSERT_TRUE(WaitForBoard()) << Output();
  ASSERT_TRUE(Exists(root_ + plat::fs::kInitSocket));
  ASSERT_TRUE(Exists(root_ + plat::fs::kBoardSocket));
  ASSERT_EQ(kill(boot_, GetParam()), 0);
  int status = 0;
  ASSERT_TRUE(WaitExit(boot_, &status)) << Log();
  boot_ = 0;
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(Log().find("boot: halted"), std::string::npos) << Log();
  EXPECT_FALSE(Exists(root_ + plat::fs::kInitSocket));
  EXPECT_FALSE(Exists(root_ + plat::fs::kBoardSocket));
}

INSTANTIATE_TEST_SUITE_P(Signals, BootCleanStopTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "Term" : "Int"; });

// The call server's address written into the settings before boot, then the
// debug shell's "si": the handset opens its stack and its first gatekeeper
// request reaches the call server.
TEST_F(BootTest, SysInitFromTheShellSendsTheFirstGatekeeperRequest) {
  const int peer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(peer, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // An address of this test's own: handsets of other tests take RAS ports
  // on the shared ones.
  const std::string own = handset_testing::OwnAddress();
  ASSERT_EQ(inet_pton(AF_INET, own.c_str(), &a.sin_addr), 1);
  ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(peer, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ASSERT_EQ(RunToEnd({bin_ + "/eep_write", "--root", root_, "--call-server", own,
                      "--call-server-port", std::to_string(ntohs(a.sin_port)), "--endpoint",
                      own, "--extension", "4711"},
                     dir_ + "/eep_write.out"),
            0)
      << ReadFile(dir_ + "/eep_write.out");
  StartBoot();
  std::unique_ptr<DebugSession> session;
  ASSERT_TRUE(WaitFor([&] {
    session = std::make_unique<DebugSession>();
    return session->Open(root_ + "/data/debug");
  }));
  ASSERT_TRUE(session->WaitFor("KLD_T3920> "));
  session->Mark();
  ASSERT_TRUE(session->Send("si\n"));
  // The answer, then the next prompt.
  ASSERT_TRUE(session->WaitFor("return value")) << session->Text();
  ASSERT_TRUE(session->WaitFor("KLD_T3920> ")) << session->Text();
  ASSERT_NE(session->Text().find("return value = 0\r\n"), std::string::npos) << session->Text();
  pollfd p{peer, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kCapMs), 1) << Output() << "\nsystem log:\n" << ReadFile(root_ + "/var/log/messages");
  unsigned char buf[2048];
  const ssize_t n = recv(peer, buf, sizeof buf, 0);
  ASSERT_GT(n, 8);
  // Aligned PER of RasMessage: no extension, alternative 0 (gatekeeperRequest).
  EXPECT_EQ(buf[0] & 0xFC, 0x00);
  close(peer);
  ExpectHalts();
}
