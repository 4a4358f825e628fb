// The debug shell's output when its client does not read: commands still
// print to the session, yet nothing that prints waits for that client; the
// board's control socket answers, its watchdog resets, and the client is
// told how much it missed, at the place it missed it.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/shell/cmd_shell.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/board/control.h"
#include "platform/devices/board_devices.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

using plat::board::Clock;
using plat::board::kSeconds;

// The bound of a wait on something that would otherwise hang for ever.
constexpr auto kBound = std::chrono::seconds(10);
constexpr int kFloodLines = 50000;

// Set before the command is sent; the shell thread reads it.
std::atomic<std::promise<void>*> g_flooded{nullptr};

// A command that prints a lot, one line at a time.
long Flood(long, long, long, long, long, long, long) {
  for (int i = 0; i < kFloodLines; ++i) std::printf("line %06d\n", i);
  if (std::promise<void>* flooded = g_flooded.load()) flooded->set_value();
  return 0;
}

int Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads from fd into *got until it holds `want` after `from`; false when
// the bound passes or the stream ends first.
bool ReadUntil(int fd, std::string* got, const std::string& want, size_t from = 0) {
  const auto end = std::chrono::steady_clock::now() + kBound;
  while (got->find(want, from) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[8192];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got->append(buf, static_cast<size_t>(n));
  }
  return true;
}

// The counts of the session's notices of dropped output, in order.
std::vector<unsigned long> Notices(const std::string& out) {
  static const std::string kOpen = "\r\n[";
  static const std::string kClose = " bytes of output dropped]\r\n";
  std::vector<unsigned long> counts;
  for (size_t at = out.find(kOpen); at != std::string::npos; at = out.find(kOpen, at + 1)) {
    const size_t digits = at + kOpen.size();
    const size_t close = out.find(kClose, digits);
    if (close != std::string::npos && close > digits &&
        out.find_first_not_of("0123456789", digits) == close) {
      counts.push_back(std::stoul(out.substr(digits, close - digits)));
    }
  }
  return counts;
}

class ShellOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    plat::board::SetBoardResetHook([this](const char* why) {
      std::lock_guard<std::mutex> lk(mu_);
      resets_.push_back(why);
    });
    std::string err;
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    // A board command that logs on standard error, as drivers do.
    plat::board::RegisterControlCommand("note", "note TEXT: log it", [](const auto& args) {
      std::fprintf(stderr, "note: %s\n", args.size() > 1 ? args[1].c_str() : "");
      return plat::board::ControlReply{};
    });
    mCMD_Init();
    mCMD_PromptSet("KLD_T3920> ");
    mCMD_Add("flood", reinterpret_cast<void*>(&Flood), eCMD_Function, 0);
    dropped_before_ = mCMD_OutputDropped();
    shell_ = std::thread([] { mCMD_Task("unix", 0, nullptr); });
    const std::string link = root_.Host("/data/debug");
    for (int i = 0; i < 500 && client_ < 0; ++i) {
      struct stat st {};
      if (stat(link.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) client_ = Connect(link);
      if (client_ < 0) usleep(2000);
    }
    ASSERT_GE(client_, 0) << "no session at " << link;
  }

  void TearDown() override {
    EndSession();
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    plat::board::SetBoardResetHook(nullptr);
    Clock::SetVirtual(false);
    g_flooded.store(nullptr);
  }

  // The client leaves, which also frees writers that wait for it, and the
  // shell ends: standard output is the test's own again.
  void EndSession() {
    if (client_ >= 0) close(client_);
    client_ = -1;
    if (shell_.joinable()) {
      mCMD_Stop();
      shell_.join();
    }
  }

  merrow_test::TempRoot root_;
  std::thread shell_;
  int client_ = -1;
  unsigned long dropped_before_ = 0;
  std::mutex mu_;
  std::vector<std::string> resets_;
};

// While the session holds standard output, a failure message would go to
// the session: what happens is noted first and checked once it has ended.
TEST_F(ShellOutputTest, AClientThatDoesNotReadHoldsUpNeitherTheBoardNorTheShell) {
  ASSERT_TRUE(plat::board::RunControlCommand("watchdog period 1000").ok);
  ASSERT_TRUE(plat::board::RunControlCommand("watchdog enable").ok);
  std::promise<void> flooded;
  g_flooded.store(&flooded);
  const std::string flood = "flood\r";
  const bool sent = write(client_, flood.data(), flood.size()) == static_cast<ssize_t>(flood.size());
  const bool flood_ended = flooded.get_future().wait_for(kBound) == std::future_status::ready;

  // The control socket answers, a command that logs included.
  const int control = Connect(plat::board::ControlSocketPath());
  const std::string requests = "note stalled\nwatchdog kick\nwatchdog status\n";
  std::string answers;
  const bool answered =
      control >= 0 &&
      write(control, requests.data(), requests.size()) == static_cast<ssize_t>(requests.size()) &&
      ReadUntil(control, &answers, "resets 0\nOK\n");
  if (control >= 0) close(control);

  // The watchdog expires a period after the kick, on the board clock, and
  // resets the board; it prints as it does.
  auto advance = std::async(std::launch::async, [] { Clock::Advance(1 * kSeconds); });
  const bool advanced = advance.wait_for(kBound) == std::future_status::ready;
  std::vector<std::string> resets;
  {
    std::lock_guard<std::mutex> lk(mu_);
    resets = resets_;
  }
  const unsigned long dropped = mCMD_OutputDropped() - dropped_before_;

  // The client catches up: the gap is marked and counted, and the session
  // goes on.
  std::string out;
  const bool marked = ReadUntil(client_, &out, " bytes of output dropped]\r\n");
  const std::string timeout = "timeout\r";
  const bool went_on =
      write(client_, timeout.data(), timeout.size()) == static_cast<ssize_t>(timeout.size()) &&
      ReadUntil(client_, &out, "Timeout = 60\r\n");
  const unsigned long dropped_after = mCMD_OutputDropped() - dropped_before_;
  EndSession();

  ASSERT_TRUE(sent);
  EXPECT_TRUE(flood_ended) << "the command waited for the client";
  EXPECT_TRUE(answered) << answers;
  EXPECT_EQ(answers.rfind("OK\nOK\nstate enabled\n", 0), 0u) << answers;
  EXPECT_TRUE(advanced) << "the board clock stalled";
  EXPECT_EQ(resets, std::vector<std::string>{"expired"});
  EXPECT_GT(dropped, 0u);
  ASSERT_TRUE(marked) << out.size() << " bytes read";
  ASSERT_TRUE(went_on);
  unsigned long noticed = 0;
  for (unsigned long n : Notices(out)) noticed += n;
  EXPECT_EQ(noticed, dropped_after);
  EXPECT_GE(dropped_after, dropped);
  EXPECT_LT(out.rfind(" bytes of output dropped]"), out.find("Timeout = 60"));

  // The lines around the gap keep their order.
  int last = -1;
  size_t lines = 0;
  for (size_t at = out.find("line "); at != std::string::npos; at = out.find("line ", at + 1)) {
    int n = -1;
    if (std::sscanf(out.c_str() + at, "line %06d", &n) != 1 || out.compare(at + 11, 1, "\n") != 0) {
      continue;  // cut by the gap
    }
    EXPECT_GT(n, last) << "line " << n << " after line " << last;
    last = n;
    ++lines;
  }
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, static_cast<size_t>(kFloodLines));
}

}  // namespace
