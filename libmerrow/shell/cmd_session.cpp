// Sessions of the debug shell: transports, the line reader with its telnet
// handling and idle time-out, the login and the session loop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/program_services.h"
#include "libmerrow/foundation/socket_routines.h"
#include "libmerrow/shell/cmd_internal.h"
#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "platform/fs/root_sockets.h"

namespace merrow_shell {
namespace {

using plat::board::Clock;
using plat::board::Nanos;

constexpr unsigned char kIAC = 255;
constexpr unsigned char kDONT = 254;
constexpr unsigned char kWILL = 251;
constexpr unsigned char kDO = 253;
constexpr unsigned char kNOP = 241;
constexpr unsigned char kECHO = 1;
constexpr int kSocketLine = 510;   // held before the byte that ends the line
constexpr int kConsoleLine = 509;
constexpr size_t kSessionOutput = 64 * 1024;  // output held for a slow client
constexpr int kSessionFlushMs = 2000;  // a session's end waits this long for its output

std::mutex g_wake_mu;

bool SettingOn(const char* key) {
  char value[4] = {};
  return mCMD_GetSetting(key, value, sizeof value) == 0 && std::strcmp(value, "1") == 0;
}

void WriteRaw(const void* bytes, size_t n) {
  FILE* out = Out();
  fwrite(bytes, 1, n, out);
  fflush(out);
}

// Lets the client take what the session printed before it ends; a client
// that does not read loses the rest.
void FlushOutput() { S().output.Flush(kSessionFlushMs); }

// Waits for input on the session: 1 readable, 0 idle time-out, -1 stop or a
// broken pipe with nothing left to read (what a client sent before it went
// is still run). The idle time-out runs on the board clock.
int WaitInput(Session& s) {
  const Nanos deadline = Clock::Now() + static_cast<Nanos>(s.timeout) * plat::board::kSeconds;
  for (;;) {
    if (StopRequested()) return -1;
    const bool broken = S().sigpipe.load() != 0;
    int ms = -1;
    if (broken) {
      ms = 0;
    } else if (s.timeout_on) {
      const Nanos left = deadline - Clock::Now();
      if (left <= 0) return 0;
      // Virtual time moves without telling us: look again every 10 ms.
      const Nanos slice = Clock::IsVirtual() ? 10 * plat::board::kMillis : left;
      ms = static_cast<int>(std::min<Nanos>((slice + plat::board::kMillis - 1) /
                                                plat::board::kMillis,
                                            60 * 60 * 1000));
    }
    pollfd fds[2] = {{s.fd, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    const int n = poll(fds, 2, ms);
    if (n < 0) continue;  // interrupted: check the flags, wait again
    if (fds[1].revents != 0) return -1;
    if (fds[0].revents != 0) return 1;
    if (broken) return -1;
  }
}

// The next byte of the session; -2 when the session ends.
int ReadByte(Session& s) {
  if (s.in_pos < s.in_len) return s.in[s.in_pos++];
  const int w = WaitInput(s);
  if (w == 0) {
    // Idle time-out: the session ends.
    FlushOutput();
    shutdown(s.fd, SHUT_RDWR);
    return -2;
  }
  if (w < 0) return -2;
  ssize_t n;
  sockaddr_storage from{};
  socklen_t from_len = sizeof from;
  do {
    n = recvfrom(s.fd, s.in, sizeof s.in, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return -2;
  if (s.udp_peer) {
    // The UDP transport answers the first sender.
    connect(s.fd, reinterpret_cast<sockaddr*>(&from), from_len);
    s.udp_peer = false;
  }
  s.in_len = static_cast<int>(n);
  s.in_pos = 1;
  return s.in[0];
}

// Reads one line into s.line; 0, or -2 when the session ends.
int ReadLine(Session& s, int echo) {
  if (s.console) {
    char buf[kConsoleLine + 1];
    for (;;) {
      if (fgets(buf, sizeof buf, stdin) != nullptr) break;
      if (ferror(stdin) && errno == EINTR) {
        clearerr(stdin);
        continue;
      }
      return -2;
    }
    std::memcpy(s.line, buf, std::strlen(buf) + 1);
    return 0;
  }
  int n = 0;
  for (;;) {
    const int c = ReadByte(s);
    if (c < 0) return -2;
    if (n >= kSocketLine) {
      s.line[n++] = static_cast<char>(c);
      break;
    }
    if (c == '\r') {
      s.line_end = true;
      WriteRaw("\r\n", 2);
      break;
    }
    if (c == '\n') {
      if (!s.line_end) {
        WriteRaw("\r\n", 2);
        break;
      }
    } else if (c == kIAC) {
      const int command = ReadByte(s);
      if (command < 0) return -2;
      if (command == kNOP) {
        const unsigned char nop[2] = {kIAC, kNOP};
        WriteRaw(nop, 2);
      } else if (command >= kWILL && command <= kDONT) {
        if (ReadByte(s) < 0) return -2;
      }
      s.line_end = false;
    } else if (c < 32) {
      s.line_end = false;
    } else {
      s.line[n++] = static_cast<char>(c);
      WriteRaw(echo ? static_cast<const void*>(&s.line[n - 1]) : "*", 1);
      s.line_end = false;
    }
  }
  // A whole line runs even when its client has gone: its echo is lost,
  // not the command.
  s.line[n] = '\0';
  return 0;
}

void CloseSessionFd(Session& s) {
  if (s.fd >= 0) {
    FlushOutput();
    S().session_fd.store(-1);
    shutdown(s.fd, SHUT_RDWR);
    close(s.fd);
    s.fd = -1;
  }
}

// Clears the secret a login line held.
void Wipe(Session& s) {
  volatile char* line = s.line;
  for (size_t i = 0; i < sizeof s.line; ++i) line[i] = 0;
  volatile char* args = &s.argv[0][0];
  for (size_t i = 0; i < sizeof s.argv; ++i) args[i] = 0;
}

}  // namespace

int WakeFd() {
  std::lock_guard<std::mutex> lk(g_wake_mu);
  auto& shell = S();
  if (shell.wake[0] < 0 && pipe2(shell.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    shell.wake[0] = shell.wake[1] = -1;
  }
  return shell.wake[0];
}

bool StopRequested() { return S().stop.load(); }

void ClearStop() {
  const int fd = WakeFd();
  char drain[16];
  while (fd >= 0 && read(fd, drain, sizeof drain) > 0) {
  }
  S().stop.store(false);
}

}  // namespace merrow_shell

using merrow_shell::Print;
using merrow_shell::S;
using merrow_shell::Session;

extern "C" {

void mCMD_SigPipe(int) {
  S().sigpipe.store(1);
  // Nothing more is written; what the client sent before it went is
  // still read, then the session ends.
  const int fd = S().session_fd.load();
  if (fd >= 0) shutdown(fd, SHUT_WR);
}

int mCMD_CheckSigPipe(void) { return S().sigpipe.load(); }

unsigned long mCMD_OutputDropped(void) {
  return static_cast<unsigned long>(S().output.Dropped());
}

void mCMD_Stop(void) {
  S().stop.store(true);
  merrow_shell::WakeFd();
  std::lock_guard<std::mutex> lk(merrow_shell::g_wake_mu);
  if (S().wake[1] >= 0) {
    const char b = 1;
    const ssize_t ignored = write(S().wake[1], &b, 1);
    (void)ignored;
  }
}

int mCMD_Open(const char* transport, int port) {
  Session& s = S().session;
  if (transport == nullptr) return -1;
  s.console = false;
  s.network = false;
  s.udp_peer = false;
  s.in_len = s.in_pos = 0;
  s.line_end = false;
  const std::string name(transport);
  if (name == "console") {
    s.console = true;
    s.fd = -1;
    s.out = stdout;
    s.level = 1;
    return 1;
  }
  if (name == "unix") {
    // Its folder is reached through a descriptor: no link planted on the
    // way is followed.
    const plat::fs::PinnedPath link(plat::fs::kDebugShellLink);
    const int fd = link.ok() ? mUNX_Open2(link.path().c_str()) : -1;
    if (fd < 0) return -1;
    s.fd = fd;
    s.out = stdout;
    s.level = 1;
    S().session_fd.store(fd);
    return 1;
  }
  if (name == "tcp" || name == "udp") {
    // Off unless a setting enables them; loopback only.
    const bool tcp = name == "tcp";
    if (!merrow_shell::SettingOn(tcp ? "tcp_transport" : "udp_transport")) return -1;
    const int fd = tcp ? mTCP_Open("127.0.0.1", port, nullptr, 0, "S")
                       : mUDP_Open("127.0.0.1", port, nullptr, 0, "S");
    if (fd < 0) return -1;
    const int out_fd = dup(fd);
    FILE* out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
    if (out == nullptr) {
      if (out_fd >= 0) close(out_fd);
      close(fd);
      return -1;
    }
    s.fd = fd;
    s.out = out;
    s.network = true;
    s.udp_peer = !tcp;
    s.level = 0;
    S().session_fd.store(fd);
    return 0;
  }
  return -1;
}

int mCMD_Login(void) {
  auto& shell = S();
  Session& s = shell.session;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int argc = 0;
    do {
      Print("\r\nLogin: ");
      if (merrow_shell::ReadLine(s, 1) != 0) return 0;
      argc = mCMD_GetArgs(s.line, s.argv, s.quoted);
      if (argc > 0 && std::strcmp(s.argv[0], "exit") == 0) return 0;
    } while (argc == 0);
    int level = -1;
    char password[eCMD_UserField] = {};
    {
      std::lock_guard<std::mutex> lk(shell.mu);
      for (const auto& user : shell.users) {
        if (user.id[0] != '\0' && std::strncmp(user.id, s.argv[0], 63) == 0) {
          level = user.level;
          std::memcpy(password, user.password, sizeof password);
          break;
        }
      }
    }
    if (level < 0) continue;
    Print("\r\nPassword: ");
    const int rc = merrow_shell::ReadLine(s, 0);
    const int pargc = rc == 0 ? mCMD_GetArgs(s.line, s.argv, s.quoted) : 0;
    const bool ended = rc != 0 || (pargc > 0 && std::strcmp(s.argv[0], "exit") == 0);
    const bool equal = !ended && merrow_shell::SecretEquals(s.argv[0], password);
    volatile char* p = password;
    for (size_t i = 0; i < sizeof password; ++i) p[i] = 0;
    merrow_shell::Wipe(s);
    if (ended) return 0;
    if (equal) {
      s.level = level;
      return 1;
    }
  }
  return 0;
}

int mCMD_CommandGet(int* argc, char argv[eCMD_MaxArgs][eCMD_ArgSize], int quoted[eCMD_MaxArgs],
                    int echo) {
  auto& shell = S();
  Session& s = shell.session;
  if (merrow_shell::ReadLine(s, echo) != 0) return -2;
  if (s.line[0] == '\0') return -1;
  const int n = mCMD_GetArgs(s.line, argv, quoted);
  if (argc != nullptr) *argc = n;
  if (n == 0) return -1;
  const char* word = argv[0];
  if (std::strcmp(word, "timeout") == 0) {
    if (n >= 2) {
      const long seconds = atoh(argv[1]);
      if (seconds == 0) {
        s.timeout_on = false;
        Print("Timeout Off\r\n");
        return -1;
      }
      s.timeout = static_cast<int>(std::clamp<long>(seconds, 1, 24L * 3600));
      s.timeout_on = true;
    }
    Print("Timeout = %d\r\n", s.timeout);
    return -1;
  }
  if (std::strcmp(word, "exit") == 0 || std::strcmp(word, "x") == 0) {
    merrow_shell::CloseSessionFd(s);
    if (s.on_end != nullptr) s.on_end();
    return -2;
  }
  if (std::strcmp(word, "help") == 0 || std::strcmp(word, "h") == 0) {
    mCMD_Help();
    return -1;
  }
  {
    std::lock_guard<std::mutex> lk(shell.mu);
    for (int i = 0; i < shell.count; ++i) {
      if (mSTR_CaseCmp(shell.rows[i].name, word) == 0) return i;
    }
  }
  if (mCMD_Lookup lookup = shell.lookup.load()) lookup(word);
  return -1;
}

int mCMD_Task(const char* transport, int port, mCMD_SessionEnd on_end) {
  auto& shell = S();
  Session& s = shell.session;
  struct sigaction sa {};
  sa.sa_handler = mCMD_SigPipe;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPIPE, &sa, nullptr);
  s.on_end = on_end;
  while (!merrow_shell::StopRequested()) {
    fputs("Connection Wait !\r\n", stderr);
    if (mCMD_Open(transport, port) < 0) {
      fputs("mCMD_Open() error !\r\n", stderr);
      if (merrow_shell::StopRequested()) break;
      mLIB_Delay(1000);
      continue;
    }
    s.timeout = 60;
    s.timeout_on = true;
    shell.sigpipe.store(0);
    int saved[2] = {-1, -1};
    if (!s.console) {
      fputs("Session Opened !\r\n", stderr);
      // Commands print to the session through its relay, in the order
      // they print: a client that does not read holds up no writer.
      plat::output::Relay::Options options{
          .capacity = merrow_shell::kSessionOutput,
          .line_end = "\r\n",
          .on_broken =
              [] {
                if (S().session_fd.load() >= 0) mCMD_SigPipe(SIGPIPE);
              },
      };
      std::string err;
      if (pipe(saved) != 0 || !shell.output.Start(s.fd, std::move(options), &err)) {
        fputs("pipe() error !\r\n", stderr);
        for (int& fd : saved) {
          if (fd >= 0) close(fd);
          fd = -1;
        }
        merrow_shell::CloseSessionFd(s);
        if (s.out != stdout) fclose(s.out);
        s.out = nullptr;
        continue;
      }
      fflush(stdout);
      fflush(stderr);
      dup2(STDOUT_FILENO, saved[0]);
      dup2(STDERR_FILENO, saved[1]);
      dup2(shell.output.Source(), STDOUT_FILENO);
      dup2(shell.output.Source(), STDERR_FILENO);
      if (s.out != stdout) {
        fclose(s.out);
        s.out = stdout;
      }
      setvbuf(stdout, nullptr, _IONBF, 0);
      setvbuf(stderr, nullptr, _IONBF, 0);
    }
    bool serve = true;
    if (s.network) {
      const unsigned char do_echo[3] = {merrow_shell::kIAC, merrow_shell::kDO,
                                        merrow_shell::kECHO};
      merrow_shell::WriteRaw(do_echo, sizeof do_echo);
      serve = mCMD_Login() == 1;
    }
    while (serve) {
      mCMD_PromptShow(s.prompt);
      const int row = mCMD_CommandGet(&s.argc, s.argv, s.quoted, 1);
      if (row == -1) continue;
      if (row == -2) break;
      mCMD_CommandRun(row, s.argc, s.argv, s.quoted);
    }
    if (s.console) exit(1);
    fflush(stdout);
    fflush(stderr);
    dup2(saved[0], STDOUT_FILENO);
    dup2(saved[1], STDERR_FILENO);
    close(saved[0]);
    close(saved[1]);
    shell.output.Stop(merrow_shell::kSessionFlushMs);
    merrow_shell::CloseSessionFd(s);
    if (s.out != nullptr && s.out != stdout) fclose(s.out);
    s.out = nullptr;
    s.level = 0;
    fputs("Session Closed !\r\n", stderr);
  }
  return 0;
}

}  // extern "C"
