/*
 * Drives the board's control commands at three levels: in process through RunControlCommand, as
 * text lines over a Unix socket, and by spawning the boardctl program. The fixture makes the clock
 * virtual and registers a FIFO device under a temporary root, so that time, device state and
 * socket path belong to the test. Tests call Start themselves, since some must first prepare what
 * lies at the socket path. On the wire a reply is any data lines and then OK or a line starting
 * with ERR; Talk counts those final lines to know when to stop reading.
 */
#include "platform/board/control.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "board_test_util.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/board/device.h"
#include "platform/fs/root_fs.h"
#include "test_device.h"

extern char** environ;

namespace plat::board {
namespace {

using testing::FifoDevice;
using testing::TempRoot;
using Lines = std::vector<std::string>;

TEST(ControlCommandTest, WordsSplitOnSpacesAndQuotesGroup) {
  // args[0] is the command word, so the echo starts at the second element and the reply lines show
  // how the rest was split.
  RegisterControlCommand("echo", "echo ARGS: repeat the words", [](const std::vector<std::string>& args) {
    ControlReply r;
    r.lines.assign(args.begin() + 1, args.end());
    return r;
  });
  struct Case {
    const char* line;
    Lines words;
  };
  // Quotes group without ending a word, so the last line gives the single word "prefix suffix". An
  // empty pair of quotes still makes a word, while runs of spaces and tabs make none.
  const Case cases[] = {
      {"echo a b", {"a", "b"}},
      {"  echo   a\tb  ", {"a", "b"}},
      {"echo \"two words\" x", {"two words", "x"}},
      {"echo \"\" a", {"", "a"}},
      {"echo pre\"fix suf\"fix", {"prefix suffix"}},
  };
  for (const auto& c : cases) {
    ControlReply r = RunControlCommand(c.line);
    EXPECT_TRUE(r.ok) << c.line << ": " << r.error;
    EXPECT_EQ(r.lines, c.words) << c.line;
  }
  struct Bad {
    const char* line;
    const char* error;
  };
  // echo is registered by now, so the open quote must be caught in the splitting, not in the
  // lookup of the command.
  const Bad bad[] = {
      {"nosuch thing", "unknown command"},
      {"", "empty command"},
      {"echo \"open", "unterminated quote"},
  };
  for (const auto& b : bad) {
    ControlReply r = RunControlCommand(b.line);
    EXPECT_FALSE(r.ok) << b.line;
    EXPECT_EQ(r.error, b.error) << b.line;
  }
}

TEST(ControlCommandTest, ThrowingHandlerGivesAnError) {
  // The return type is spelled out because a body that only throws would deduce void, which does
  // not fit a handler that returns a ControlReply.
  RegisterControlCommand("boom", "fails", [](const std::vector<std::string>&) -> ControlReply {
    throw std::runtime_error("bad state");
  });
  ControlReply r = RunControlCommand("boom");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("bad state"), std::string::npos);
}

TEST(ControlCommandTest, ParseUnsignedTakesWholeWords) {
  uint64_t v = 0;
  EXPECT_TRUE(ParseUnsigned("42", &v));
  EXPECT_EQ(v, 42u);
  EXPECT_TRUE(ParseUnsigned("0x5780", &v));
  EXPECT_EQ(v, 0x5780u);
  // 18446744073709551616 is 2^64, one more than uint64_t can hold. "0x" has a prefix but no
  // digits, and a leading space is refused rather than skipped.
  for (const char* s : {"", "-1", "12a", "0x", "18446744073709551616", " 1"}) EXPECT_FALSE(ParseUnsigned(s, &v)) << s;
}

class ControlServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    dev_ = std::make_shared<FifoDevice>("/dev/fifo");
    ASSERT_TRUE(RegisterDevice(dev_));
  }
  // Also runs after tests that never started the server or have already stopped it, so
  // StopControlServer must accept having nothing to stop.
  void TearDown() override {
    StopControlServer();
    UnregisterDevice("/dev/fifo");
  }

  // Returns void because ASSERT_TRUE leaves the function with a plain return. A failure marks the
  // test as failed, but the caller still goes on.
  void Start() {
    std::string err;
    ASSERT_TRUE(StartControlServer(&err)) << err;
  }

  // Built from ControlSocketPath on each call, so tests that bind the path themselves and tests
  // that connect to it use the same place.
  static sockaddr_un Addr() {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string p = ControlSocketPath();
    std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
    return a;
  }
  // The descriptor is returned even when connecting failed, and the caller closes it.
  static int Connect() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = Addr();
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    return fd;
  }
  // Sends text and reads until `answers` final lines (OK/ERR) arrived.
  static Lines Talk(int fd, const std::string& text, int answers = 1) {
    // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of a signal that would end the
    // test process. Empty text sends nothing, which lets a caller just collect an answer still
    // due.
    EXPECT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    Lines lines;
    std::string buf;
    char chunk[512];
    // One recv may bring several lines or part of one, so more is read only when buf holds no full
    // line. Bytes beyond the last awaited answer are lost with buf on return, so `answers` must
    // match the commands sent. End of stream or an error ends the loop early with the lines so
    // far.
    while (answers > 0) {
      size_t nl = buf.find('\n');
      if (nl == std::string::npos) {
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buf.append(chunk, static_cast<size_t>(n));
        continue;
      }
      std::string l = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      if (l == "OK" || l.rfind("ERR", 0) == 0) --answers;
      lines.push_back(l);
    }
    return lines;
  }
  // Runs boardctl and returns its exit status.
  int Boardctl(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::string out_path = root_.path() + "/boardctl.out";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Output goes to a file rather than a pipe, so boardctl cannot block on a full pipe while the
    // test sits in waitpid.
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {BOARDCTL_PATH, "--root", root_.path()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of `all`, which must stay unchanged until the spawn. The
    // array has to end with a null pointer.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, BOARDCTL_PATH, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(rc, 0);
    int status = 0;
    // Once this returns the child has ended, so the output file read below is complete.
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (out) {
      std::string s;
      int fd = open(out_path.c_str(), O_RDONLY);
      char b[256];
      ssize_t n;
      while ((n = read(fd, b, sizeof b)) > 0) s.append(b, static_cast<size_t>(n));
      close(fd);
      *out = s;
    }
    // -1 stands for a child ended by a signal; it cannot be mistaken for an exit status, which is
    // 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempRoot root_;
  std::shared_ptr<FifoDevice> dev_;
};

TEST_F(ControlServerTest, AnswersCommandsOverTheSocket) {
  Start();
  struct stat st {};
  ASSERT_EQ(stat((root_.path() + "/run/board.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  int fd = Connect();
  Lines devices = Talk(fd, "devices\n");
  ASSERT_FALSE(devices.empty());
  EXPECT_NE(std::find(devices.begin(), devices.end(), "/dev/fifo"), devices.end());
  EXPECT_EQ(devices.back(), "OK");
  // An error ends only that command; the same connection serves the requests that follow.
  EXPECT_EQ(Talk(fd, "nosuch\r\n"), (Lines{"ERR unknown command"}));
  // Two requests in one write, answered in order.
  EXPECT_EQ(Talk(fd, "clock\nclock advance 250\n", 2).back(), "OK");
  Lines help = Talk(fd, "help\n");
  EXPECT_NE(std::find_if(help.begin(), help.end(), [](const std::string& l) { return l.rfind("fault ", 0) == 0; }),
            help.end());
  close(fd);
}

TEST_F(ControlServerTest, ServesSeveralClients) {
  Start();
  int a = Connect();
  int b = Connect();
  send(a, "cl", 2, MSG_NOSIGNAL);  // a half line waits while b is served
  EXPECT_EQ(Talk(b, "clock advance 1\n"), (Lines{"OK"}));
  // The two pieces join to "clock", which is answered by the time line and OK, hence two lines.
  Lines r = Talk(a, "ock\n");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(r[0].find("ms virtual"), std::string::npos);
  close(a);
  close(b);
}

TEST_F(ControlServerTest, ClockAndFaultCommands) {
  const Nanos t0 = Clock::Now();
  EXPECT_TRUE(RunControlCommand("clock advance 250").ok);
  // Exact equality holds because a virtual clock moves only when it is advanced; the command's
  // number is in milliseconds.
  EXPECT_EQ(Clock::Now(), t0 + 250 * kMillis);
  ControlReply r = RunControlCommand("clock");
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_NE(r.lines[0].find(" ms virtual"), std::string::npos);
  EXPECT_FALSE(RunControlCommand("clock advance soon").ok);

  int fd = plat_open("/dev/fifo", O_RDWR);
  ASSERT_GE(fd, 0);
  // Drops the record of the open, so that "calls" below lists just the two ioctls.
  dev_->ClearCalls();
  // After the operation come the error number, the count and the request: error 5, once, for
  // kDouble only. The first call with 3 therefore fails with errno 5 and the second reaches the
  // device and returns 6.
  EXPECT_TRUE(RunControlCommand("fault /dev/fifo ioctl 5 1 0x100").ok);
  EXPECT_EQ(plat_ioctl(fd, FifoDevice::kDouble, reinterpret_cast<void*>(3)), -1);
  EXPECT_EQ(errno, 5);
  EXPECT_EQ(plat_ioctl(fd, FifoDevice::kDouble, reinterpret_cast<void*>(3)), 6);
  r = RunControlCommand("calls /dev/fifo");
  // Each line is operation, request, size and result. The injected failure is logged too, as the
  // negative error number.
  EXPECT_EQ(r.lines, (Lines{"ioctl 0x100 0 -5", "ioctl 0x100 0 6"}));
  plat_close(fd);

  // Refused in turn for an unknown device, an unknown operation, error number 0, count 0, a
  // missing error number, and an unknown device again.
  for (const char* bad : {"fault /dev/none read 5", "fault /dev/fifo jump 5", "fault /dev/fifo read 0",
                          "fault /dev/fifo read 5 0", "fault /dev/fifo read", "calls /dev/none"}) {
    EXPECT_FALSE(RunControlCommand(bad).ok) << bad;
  }

  Clock::SetVirtual(false);
  r = RunControlCommand("clock advance 10");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "the clock is not virtual");
  EXPECT_NE(RunControlCommand("clock").lines.at(0).find(" ms real"), std::string::npos);
  // The clock's mode is shared by the whole process, so it is put back.
  Clock::SetVirtual(true);
}

TEST_F(ControlServerTest, RefusesAPathALiveServerHolds) {
  int other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = Addr();
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Listening is what sets this socket apart from the stale one in the next test: a live listener
  // must keep its path.
  ASSERT_EQ(listen(other, 4), 0);
  std::string err;
  EXPECT_FALSE(StartControlServer(&err));
  EXPECT_NE(err.find("another board"), std::string::npos) << err;
  close(other);
}

TEST_F(ControlServerTest, ReplacesAStaleSocketButNotOtherFiles) {
  int old = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a = Addr();
  ASSERT_EQ(bind(old, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(old);  // the file stays behind, nobody listens
  Start();
  int fd = Connect();
  EXPECT_EQ(Talk(fd, "clock\n").back(), "OK");
  close(fd);
  StopControlServer();
  EXPECT_NE(access(ControlSocketPath().c_str(), F_OK), 0);  // removed on stop

  // A plain file at the same path is no leftover of a server, so the start must fail instead of
  // replacing it.
  int f = open(ControlSocketPath().c_str(), O_CREAT | O_WRONLY, 0600);
  close(f);
  std::string err;
  EXPECT_FALSE(StartControlServer(&err));
  EXPECT_NE(err.find("not a socket"), std::string::npos) << err;
}

// A /run replaced by a link to a host folder: the server binds nothing
// there and removes nothing there.
TEST_F(ControlServerTest, APlantedLinkOutOfTheRootLeadsNowhere) {
  handset_testing::TempDir host("board-outside");
  ASSERT_TRUE(host.ok()) << host.error();
  const std::string outside = host.path();
  int old = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string stale = outside + "/board.sock";
  std::memcpy(a.sun_path, stale.c_str(), stale.size() + 1);
  ASSERT_EQ(bind(old, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(old);  // a stale socket of the host's
  const std::string run = plat::fs::Root() + "/run";
  // rmdir takes only an empty folder, so the swap must come before any server has put its socket
  // into /run.
  ASSERT_EQ(rmdir(run.c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), run.c_str()), 0);
  std::string err;
  EXPECT_FALSE(StartControlServer(&err));
  struct stat st {};
  EXPECT_EQ(lstat(stale.c_str(), &st), 0) << "the host's socket was removed";
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  unlink(stale.c_str());
  // The stale socket was the folder's only entry and is now unlinked, so rmdir succeeds only if
  // the server left nothing behind.
  EXPECT_EQ(rmdir(outside.c_str()), 0) << "something was left in the host folder";
  unlink(run.c_str());
}

TEST_F(ControlServerTest, StopsWithClientsConnected) {
  Start();
  int idle = Connect();
  int half = Connect();
  EXPECT_EQ(Talk(idle, "clock\n").back(), "OK");  // both accepted
  EXPECT_EQ(Talk(half, "clock\n").back(), "OK");
  // Leaves an unfinished line with the server, so stopping must also cope with a command that
  // never ends.
  send(half, "devi", 4, MSG_NOSIGNAL);
  StopControlServer();
  char c;
  // Talk has already taken the whole reply, so 0 here is the end of the stream and not leftover
  // data.
  EXPECT_EQ(recv(idle, &c, 1, 0), 0);  // closed by the server
  close(idle);
  close(half);
  Start();  // and starts again
}

// A client that sends commands and never reads: once its unread replies
// would pass the bound it is dropped, with a log line, and a second client
// is served all along.
TEST_F(ControlServerTest, DropsAClientThatNeverReads) {
  Start();
  int other = Connect();
  int greedy = Connect();
  // Without blocking, a full socket shows up as EAGAIN, which the loop can tell from a dropped
  // connection.
  ASSERT_EQ(fcntl(greedy, F_SETFL, O_NONBLOCK), 0);
  std::string chunk;
  // 800 times 5 bytes makes 4000 bytes per send, and each short command asks for a much longer
  // reply, so unread replies pile up faster than the input.
  for (int i = 0; i < 800; ++i) chunk += "help\n";
  ::testing::internal::CaptureStderr();
  bool dropped = false;
  size_t sent = 0;
  // Gives up after 4 MiB of commands, so a server that never drops the client fails the test
  // instead of looping forever. A send may take only part of the chunk; the next one simply starts
  // over.
  for (int round = 1; !dropped && sent < (4U << 20); ++round) {
    ssize_t n = send(greedy, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
      dropped = true;
    } else if (n < 0 && errno == EAGAIN) {
      // poll also wakes when the peer hangs up, and the next send then reports the drop.
      pollfd p{greedy, POLLOUT, 0};
      ASSERT_GT(poll(&p, 1, 30000), 0) << "the server neither read nor dropped the client";
    } else {
      FAIL() << std::strerror(errno);
    }
    if (round % 64 == 0) {
      EXPECT_EQ(Talk(other, "clock\n").back(), "OK");
    }
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(dropped) << sent << " bytes of commands sent";
  EXPECT_NE(log.find("board control: client dropped"), std::string::npos) << log;
  // A peak above zero shows that replies really were held back; the upper limit shows that the
  // client is dropped before its backlog passes the bound.
  EXPECT_GT(ControlPendingPeak(), 0U);
  EXPECT_LE(ControlPendingPeak(), kMaxClientPending);
  EXPECT_EQ(Talk(other, "clock\n").back(), "OK");
  close(greedy);
  close(other);
}

// While the server is busy with one command, fifty clients connecting at
// once are all queued rather than refused.
TEST_F(ControlServerTest, QueuesManyConnectingClientsWhileBusy) {
  // Shared pointers make the handler copyable, which a promise alone is not, and keep the state
  // alive for the handler, which may outlast this test body.
  auto entered = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> go = release->get_future().share();
  RegisterControlCommand("stall", "wait for the test", [entered, go](const std::vector<std::string>&) {
    // A promise takes one value, so "stall" can be run only once.
    entered->set_value();
    go.wait();
    return ControlReply{};
  });
  Start();
  int busy = Connect();
  ASSERT_EQ(send(busy, "stall\n", 6, MSG_NOSIGNAL), 6);
  // The server is now inside the handler, so every connection below arrives while it is busy.
  entered->get_future().wait();
  std::vector<int> fds;
  for (int i = 0; i < 50; ++i) {
    // On a non-blocking Unix socket connect fails at once when the queue is full, so success means
    // that the client got a place.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un a = Addr();
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "client " << i << ": "
                                                                          << std::strerror(errno);
    fds.push_back(fd);
  }
  release->set_value();
  // Sends nothing and reads the answer still owed to "stall", whose empty reply is just OK.
  EXPECT_EQ(Talk(busy, ""), (Lines{"OK"}));
  for (int fd : fds) {
    // Back to blocking mode, because Talk would take EAGAIN for the end of the stream.
    ASSERT_EQ(fcntl(fd, F_SETFL, 0), 0);
    EXPECT_EQ(Talk(fd, "clock\n").back(), "OK");
    close(fd);
  }
  close(busy);
}

// Exit status 0 means the command succeeded, 1 that the board answered with an error, and 2 that
// no server was there or no command was given.
TEST_F(ControlServerTest, BoardctlExitStatus) {
  Start();
  std::string out;
  EXPECT_EQ(Boardctl({"devices"}, &out), 0);
  EXPECT_NE(out.find("/dev/fifo\n"), std::string::npos);
  EXPECT_EQ(Boardctl({"nosuch"}), 1);
  EXPECT_EQ(Boardctl({"calls", "/dev/fifo"}), 0);
  StopControlServer();
  EXPECT_EQ(Boardctl({"devices"}), 2);
  EXPECT_EQ(Boardctl({}), 2);
}

// boardctl's help is the board's, with boardctl's own commands among them.
TEST_F(ControlServerTest, BoardctlHelpNamesItsOwnCommands) {
  Start();
  std::string out;
  ASSERT_EQ(Boardctl({"help"}, &out), 0);
  // The added newline lets the first line of the output match the "\nword - " pattern as well.
  out.insert(0, "\n");
  for (const char* word : {"clock", "help", "mic", "record", "screenshot"}) {
    EXPECT_NE(out.find(std::string("\n") + word + " - "), std::string::npos) << word << " in\n" << out;
  }
  // The board's own help lines must all survive in boardctl's merged list.
  for (const ControlReply r = RunControlCommand("help"); const std::string& l : r.lines) {
    EXPECT_NE(out.find(l + "\n"), std::string::npos) << l;
  }
}

}  // namespace
}  // namespace plat::board
