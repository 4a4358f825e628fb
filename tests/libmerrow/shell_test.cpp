// The debug shell, driven through socat as a developer would.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/shell/cmd_shell.h"
#include "platform/board/clock.h"
#include "tests/libmerrow/merrow_test_support.h"

extern char** environ;

namespace {

using plat::board::Clock;
using plat::board::kSeconds;

// ---- What the shell's entries record -------------------------------------

std::mutex g_mu;
std::vector<long> g_args;
std::string g_text1, g_text2;
int g_add_calls = 0;
short g_wvar = 0;
char g_cvar = 0;
int g_lvar = 0;

long Add2(long a, long b, long, long, long, long, long) {
  std::lock_guard<std::mutex> lk(g_mu);
  ++g_add_calls;
  return a + b;
}

// Prints, then takes a while: the client may be gone by then.
long Slow(long, long, long, long, long, long, long) {
  std::printf("working\n");
  std::fflush(stdout);
  usleep(300 * 1000);
  return 0;
}

long Texts(long a, long b, long, long, long, long, long) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_text1 = reinterpret_cast<const char*>(a);
  g_text2 = reinterpret_cast<const char*>(b);
  return 0;
}

long Seven(long a, long b, long c, long d, long e, long f, long g) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_args = {a, b, c, d, e, f, g};
  return 7;
}

long Only2(long, long, long, long, long, long, long) { return 2; }

// ---- A socat client ------------------------------------------------------

class Socat {
 public:
  explicit Socat(const std::string& address) {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"socat", "-t", "0.2", "-", address.c_str(), nullptr};
    EXPECT_EQ(posix_spawnp(&pid_, "socat", &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Socat() {
    if (to_ >= 0) close(to_);
    close(from_);
    if (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
      }
    }
  }
  Socat(const Socat&) = delete;
  Socat& operator=(const Socat&) = delete;

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(to_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until the output holds `marker` after `from`; false on a time-out
  // or the end.
  bool ReadUntil(const std::string& marker, size_t from = 0) {
    while (out_.find(marker, from) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Reads until the session ends; false on a time-out.
  bool ReadToEnd() {
    while (!eof_) {
      if (!ReadSome()) return eof_;
    }
    return true;
  }
  const std::string& out() const { return out_; }

 private:
  bool ReadSome() {
    pollfd p{from_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(from_, buf, sizeof buf);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    out_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string out_;
  bool eof_ = false;
};


// ---- The shell on its own thread -----------------------------------------

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mCMD_Init();
    mCMD_SetLookup(merrow_test::RecordLookup);
    mCMD_AddUser("dadmin", "torvel27", 1);
    mCMD_AddUser("list", "quilbet", 2);
    mCMD_PromptSet("KLD_T3920> ");
    mCMD_Add("add2", reinterpret_cast<void*>(&Add2), eCMD_Function, 2);
    mCMD_Add("fstr", reinterpret_cast<void*>(&Texts), eCMD_Function, -1);
    mCMD_Add("slow", reinterpret_cast<void*>(&Slow), eCMD_Function, 0);
    mCMD_Add("f7", reinterpret_cast<void*>(&Seven), eCMD_Function, -1);
    mCMD_Add("wvar", &g_wvar, eCMD_Variable, eCMD_Short);
    mCMD_Add("cvar", &g_cvar, eCMD_Variable, eCMD_Char);
    mCMD_Add("lvar", &g_lvar, eCMD_Variable, eCMD_Long);
    mCMD_AddCommand("only2", reinterpret_cast<void*>(&Only2), eCMD_Function, 0, 2);
    link_ = root_.Host("/data/debug");
  }
  void TearDown() override { StopShell(); }

  void StartShell(const char* transport, int port) {
    shell_ = std::thread([transport, port] { mCMD_Task(transport, port, nullptr); });
  }
  // Waits for the unix transport's socket.
  void WaitForLink() {
    for (int i = 0; i < 500; ++i) {
      struct stat st {};
      if (stat(link_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
      usleep(2000);
    }
    FAIL() << "no socket at " << link_;
  }
  void StopShell() {
    if (!shell_.joinable()) return;
    mCMD_Stop();
    if (tcp_port_ > 0) {
      // The TCP server waits in accept: a connection lets it see the stop.
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(tcp_port_));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      shell_.join();
      close(fd);
    } else {
      shell_.join();
    }
  }

  merrow_test::TempRoot root_;
  std::string link_;
  std::thread shell_;
  int tcp_port_ = 0;
};

TEST_F(ShellTest, UnixSessionRunsFunctionsAndSetsVariables) {
  StartShell("unix", 0);
  WaitForLink();
  Socat c("UNIX-CONNECT:" + link_);
  ASSERT_TRUE(c.ReadUntil("KLD_T3920> ")) << c.out();
  const std::string iac_will_echo = "\xff\xfb\x01";
  const std::string iac_nop = "\xff\xf1";
  c.Send("timeout\r"
         "wvar 0x2A5\r"
         "WVAR\r"
         "cvar 300\r"
         "add2 1\r"
         "add2 2 0x10\r"
         "fstr \"a b\" 'c,d'\r"
         "f7 1 2 3 4 5 6 7\r"
         "f7 9\r"
         "ti" + iac_will_echo + "meout 30\r" + iac_nop +
         "\x01\x02lvar -5\n"
         "nosuch 0x12\r"
         "wvar" + std::string(505, ' ') + "1234\r"
         "h\r"
         "x\r\n");
  ASSERT_TRUE(c.ReadToEnd()) << c.out();
  const std::string& out = c.out();
  for (const char* expected : {
           "Timeout = 60\r\n",
           "wvar = 0x2A5 (677)\r\n",
           ") = (short) 677\r\n",
           "cvar = 0x0000012c (300)\r\n",
           "\nadd2() needs 2 arguments.",
           "\r\nreturn value = 18\r\n",
           "\r\nreturn value = 7\r\n",
           "Timeout = 30\r\n",
           "lvar = 0xfffffffb (-5)\r\n",
           "FUNCTIONS & VALIABLES",
           "function add2();\r\n",
           "short wvar;\r\n",
       }) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
  EXPECT_NE(out.find("wvar(0x"), std::string::npos) << out;  // the row's own name
  EXPECT_NE(out.find(iac_nop), std::string::npos);  // NOP is answered
  EXPECT_EQ(out.find(iac_will_echo), std::string::npos);
  EXPECT_EQ(out.find("function only2"), std::string::npos);  // level 2 only

  // The shell thread wrote the variables: read them once it has ended.
  StopShell();
  std::lock_guard<std::mutex> lk(g_mu);
  EXPECT_EQ(g_add_calls, 1);
  EXPECT_EQ(g_text1, "a b");
  EXPECT_EQ(g_text2, "c,d");
  // The second call's unused slots are cleared, not the first call's text.
  EXPECT_EQ(g_args, (std::vector<long>{9, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(g_cvar, static_cast<char>(44));
  EXPECT_EQ(g_lvar, -5);
  // The 600-character line: cut after 511 characters, the rest is a line
  // of its own.
  EXPECT_EQ(g_wvar, 12);
  const auto words = merrow_test::LookedUpWords();
  EXPECT_NE(std::find(words.begin(), words.end(), "nosuch"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "34"), words.end());
}

TEST_F(ShellTest, IdleTimeOutOnTheBoardClockEndsTheSession) {
  Clock::SetVirtual(true);
  StartShell("unix", 0);
  WaitForLink();
  {
    Socat c("UNIX-CONNECT:" + link_);
    ASSERT_TRUE(c.ReadUntil("KLD_T3920> "));
    c.Send("timeout 5\r");
    ASSERT_TRUE(c.ReadUntil("Timeout = 5\r\n")) << c.out();
    Clock::Advance(4 * kSeconds);
    usleep(50 * 1000);
    const size_t mark = c.out().size();
    c.Send("timeout\r");
    ASSERT_TRUE(c.ReadUntil("Timeout = 5\r\n", mark)) << c.out();
    usleep(50 * 1000);
    Clock::Advance(5 * kSeconds);
    EXPECT_TRUE(c.ReadToEnd()) << c.out();
  }
  WaitForLink();
  {
    Socat c("UNIX-CONNECT:" + link_);
    ASSERT_TRUE(c.ReadUntil("KLD_T3920> "));
    c.Send("timeout 0\r");
    ASSERT_TRUE(c.ReadUntil("Timeout Off\r\n"));
    usleep(50 * 1000);
    Clock::Advance(3600 * kSeconds);
    usleep(50 * 1000);
    const size_t mark = c.out().size();
    c.Send("timeout\r");
    EXPECT_TRUE(c.ReadUntil("Timeout = 60\r\n", mark)) << c.out();
    c.Send("exit\r");
    EXPECT_TRUE(c.ReadToEnd());
  }
  StopShell();
  Clock::SetVirtual(false);
}

// A client that types its lines and goes while the shell is still busy
// with the first (its output then has nowhere to go): every whole line
// still runs, the cut one does not, and the shell waits for the next
// client.
TEST_F(ShellTest, LinesOfAClientThatHasGoneStillRun) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_add_calls = 0;
  }
  g_lvar = 0;
  StartShell("unix", 0);
  WaitForLink();
  for (int round = 1; round <= 2; ++round) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    ASSERT_LT(link_.size(), sizeof a.sun_path);
    std::memcpy(a.sun_path, link_.c_str(), link_.size());
    // The shell opens its socket again after each session (retrying a
    // second later when that fails): connect as socat does, with retries.
    bool connected = false;
    for (int i = 0; i < 500 && !connected; ++i) {
      connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      if (!connected) usleep(10 * 1000);
    }
    ASSERT_TRUE(connected) << "round " << round;
    const std::string lines = "slow\radd2 3 4\rlvar " + std::to_string(round) + "\rlvar 99";
    ASSERT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fd);
    bool ran = false;
    for (int i = 0; i < 500 && !ran; ++i) {
      usleep(10 * 1000);
      std::lock_guard<std::mutex> lk(g_mu);
      ran = g_add_calls == round;
    }
    EXPECT_TRUE(ran) << "round " << round;
    WaitForLink();
  }
  // The shell thread set the variable: read it once it has ended.
  StopShell();
  EXPECT_EQ(g_lvar, 2);
}

TEST_F(ShellTest, UnixSocketIsPrivateToTheHandsetUser) {
  StartShell("unix", 0);
  WaitForLink();
  struct stat st {};
  ASSERT_EQ(lstat(link_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((link_ + ".d").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(stat(link_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  if (geteuid() == 0) {
    // Another user cannot reach the shell.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, link_.c_str(), sizeof addr.sun_path - 1);
    const pid_t child = fork();
    if (child == 0) {
      if (syscall(SYS_setresgid, 65534, 65534, 65534) != 0 ||
          syscall(SYS_setresuid, 65534, 65534, 65534) != 0) {
        _exit(2);
      }
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(0);
      char b;
      _exit(read(fd, &b, 1) > 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  Socat c("UNIX-CONNECT:" + link_);
  EXPECT_TRUE(c.ReadUntil("KLD_T3920> "));
  c.Send("x\r");
  EXPECT_TRUE(c.ReadToEnd());
}

TEST_F(ShellTest, TcpTransportIsOffUnlessEnabledAndAsksForALogin) {
  mCMD_SetSetting("tcp_transport", "0");
  mCMD_SetSetting("udp_transport", "0");
  EXPECT_EQ(mCMD_Open("tcp", merrow_test::FreePort(SOCK_STREAM)), -1);
  EXPECT_EQ(mCMD_Open("udp", merrow_test::FreePort(SOCK_STREAM)), -1);
  EXPECT_EQ(mCMD_Open("serial", 0), -1);

  ASSERT_EQ(mCMD_SetSetting("tcp_transport", "1"), 0);
  char password[32];
  ASSERT_EQ(mCMD_GetSetting("list_password", password, sizeof password), 0);
  tcp_port_ = merrow_test::FreePort(SOCK_STREAM);
  StartShell("tcp", tcp_port_);
  const std::string address =
      "TCP:127.0.0.1:" + std::to_string(tcp_port_) + ",retry=100,interval=0.02";
  {
    Socat c(address);
    ASSERT_TRUE(c.ReadUntil("\r\nLogin: ")) << c.out();
    EXPECT_EQ(c.out().rfind("\xff\xfd\x01", 0), 0u);  // IAC DO ECHO first
    c.Send("nobody\r");
    ASSERT_TRUE(c.ReadUntil("\r\nLogin: ", c.out().size() - 1)) << c.out();
    c.Send("list\r");
    ASSERT_TRUE(c.ReadUntil("\r\nPassword: ")) << c.out();
    c.Send(std::string(password) + "\r");
    ASSERT_TRUE(c.ReadUntil("KLD_T3920> ")) << c.out();
    c.Send("help\radd2 1 2\ronly2\rx\r");
    ASSERT_TRUE(c.ReadToEnd()) << c.out();
    const std::string& out = c.out();
    EXPECT_NE(out.find("*******"), std::string::npos);
    EXPECT_EQ(out.find(password), std::string::npos);  // never echoed
    EXPECT_NE(out.find("function only2();\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("function add2();"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nreturn value = 2\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("return value = 3"), std::string::npos) << out;
  }
  {
    Socat c(address);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(c.ReadUntil("Login: ", c.out().empty() ? 0 : c.out().size() - 1)) << c.out();
      c.Send("dadmin\r");
      ASSERT_TRUE(c.ReadUntil("Password: ", c.out().size() - 1)) << c.out();
      c.Send("wrong\r");
    }
    EXPECT_TRUE(c.ReadToEnd());
    EXPECT_EQ(c.out().find("KLD_T3920> "), std::string::npos) << c.out();
  }
  mCMD_SetSetting("tcp_transport", "0");
}

TEST(ShellTableTest, ArgumentsSplitQuoteAndClear) {
  char argv[eCMD_MaxArgs][eCMD_ArgSize];
  int quoted[eCMD_MaxArgs];
  std::memset(argv, 'z', sizeof argv);
  struct Case {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"set a=1,b\t2", {"set", "a", "1", "b", "2"}},
      {"f 'x y' \"p,q\" r\rignored", {"f", "x y", "p,q", "r"}},
      {std::string(70, 'k'), {std::string(63, 'k'), std::string(7, 'k')}},
      {"1 2 3 4 5 6 7 8 9 10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"  \t ", {}},
  };
  for (const auto& c : cases) {
    const int n = mCMD_GetArgs(c.line.c_str(), argv, quoted);
    ASSERT_EQ(n, static_cast<int>(c.args.size())) << c.line;
    for (int i = 0; i < n; ++i) EXPECT_EQ(argv[i], c.args[static_cast<size_t>(i)]) << c.line;
    for (int i = n; i < eCMD_MaxArgs; ++i) EXPECT_EQ(argv[i][0], '\0') << c.line;
  }
  mCMD_GetArgs("f 'x y' z", argv, quoted);
  EXPECT_EQ(quoted[1], 1);
  EXPECT_EQ(quoted[2], 0);
}

TEST(ShellTableTest, Numbers) {
  EXPECT_EQ(atoh("0x2A5"), 677);
  EXPECT_EQ(atoh("0XffffFFFF"), 4294967295L);
  EXPECT_EQ(atoh("-12"), -12);
  EXPECT_EQ(atoh(""), 0);
  char text[] = "1ag";
  unsigned long v = 0;
  EXPECT_EQ(mCMD_Str2Hex(&v, text, 8), -1);
  EXPECT_EQ(v, 0x1AUL);
  EXPECT_STREQ(text, "1AG");
}

TEST(ShellTableTest, TableRefusesThe1025thEntry) {
  mCMD_Init();
  static int var;
  for (int i = 0; i < eCMD_MaxSymbol; ++i) ASSERT_EQ(mCMD_Add("v", &var, eCMD_Variable, 2), 0);
  merrow_test::Capture out(STDOUT_FILENO);
  EXPECT_EQ(mCMD_Add("v", &var, eCMD_Variable, 2), -1);
  EXPECT_EQ(out.Take(), "\nmCMD_AddCommand() - vCMD_SymbolCount >= eCMD_MaxSymbol");
  mCMD_Init();
}

TEST(ShellTableTest, SettingsHaveTheShippedDefaults) {
  char value[32];
  ASSERT_EQ(mCMD_GetSetting("dadmin_password", value, sizeof value), 0);
  EXPECT_STREQ(value, "torvel27");
  EXPECT_EQ(mCMD_GetSetting("tcp_transport", value, sizeof value), 0);
  EXPECT_STREQ(value, "0");
  EXPECT_EQ(mCMD_SetSetting("list_password", std::string(20, 'p').c_str()), -1);
  EXPECT_EQ(mCMD_SetSetting("no_such", "1"), -1);
  EXPECT_EQ(mCMD_GetSetting("list_password", value, 4), -1);
}

}  // namespace
