#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/socket_routines.h"

namespace {

constexpr int kPiece = 1024;
constexpr int kRetryMs = 5000;

std::atomic<int> g_connections{0};

int OpenTcp() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return fd;
}

int BindTo(int fd, const char* name, int port) {
  sockaddr_in addr{};
  if (sock_setaddr(&addr, name, port) != 0) return -1;
  return bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

void KeepAlive(int fd) {
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
}

// Async-signal-safe output of the child-exit handler.
void SafeWrite(const char* text) {
  const ssize_t ignored = write(STDOUT_FILENO, text, std::strlen(text));
  (void)ignored;
}

void SafeNumber(char* out, int value) {
  char digits[16];
  int n = 0;
  unsigned v = value < 0 ? static_cast<unsigned>(-static_cast<long>(value)) : value;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *out++ = '-';
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
}

void SafeLine(const char* head, int value, const char* tail) {
  char number[16];
  SafeNumber(number, value);
  SafeWrite(head);
  SafeWrite(number);
  SafeWrite(tail);
}

int Client(const char* local_name, int local_port, const char* peer_name, int peer_port) {
  const int fd = OpenTcp();
  if (fd < 0) return -1;
  sockaddr_in peer{};
  if (BindTo(fd, local_name, local_port) != 0 || sock_setaddr(&peer, peer_name, peer_port) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A listening socket on the address, retried every 5 seconds; -1 when no
// socket can be made.
int Listener(const char* local_name, int local_port) {
  for (;;) {
    const int fd = OpenTcp();
    if (fd < 0) return -1;
    if (BindTo(fd, local_name, local_port) != 0) {
      print_time("bind() port=%d error(%s) !", local_port, std::strerror(errno));
    } else if (listen(fd, 5) != 0) {
      print_time("listen() port=%d error(%s) !", local_port, std::strerror(errno));
    } else {
      return fd;
    }
    close(fd);
    mLIB_Delay(kRetryMs);
  }
}

int Server(const char* local_name, int local_port, bool forking) {
  if (forking) {
    struct sigaction sa {};
    sa.sa_handler = mTCP_SigHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &sa, nullptr);
  }
  for (;;) {
    const int listener = Listener(local_name, local_port);
    if (listener < 0) return -1;
    for (;;) {
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      const int conn =
          accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (conn < 0) {
        if (errno == EINTR) continue;
        print_time("accept() error(%s) !", std::strerror(errno));
        close(listener);
        break;
      }
      if (sock_debug_level() > 0) {
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        print_time("[TCP] Connected from %s:%d", text, ntohs(peer.sin_port));
      }
      if (!forking) {
        KeepAlive(conn);
        close(listener);
        return conn;
      }
      const pid_t child = fork();
      if (child == 0) {
        KeepAlive(conn);
        close(listener);
        return conn;
      }
      if (child < 0) {
        close(conn);
        continue;
      }
      ++g_connections;
      print_time("[TCP] New process = %d", static_cast<int>(child));
      close(conn);
    }
  }
}

}  // namespace

extern "C" {

int mTCP_Init(void) {
  g_connections.store(0);
  return 0;
}

int mTCP_Open(const char* local_name, int local_port, const char* peer_name, int peer_port,
              const char* mode) {
  const char m = mode ? static_cast<char>(std::toupper(static_cast<unsigned char>(mode[0]))) : 0;
  if (m == 'C') return Client(local_name, local_port, peer_name, peer_port);
  if (m == 'S') return Server(local_name, local_port, false);
  if (m == 'D') return Server(local_name, local_port, true);
  return -1;
}

int mTCP_OpenCli(const char* peer_name, int peer_port) {
  return mTCP_Open(nullptr, 0, peer_name, peer_port, "C");
}

int mTCP_OpenSrv(int port) { return mTCP_Open(nullptr, port, nullptr, 0, "S"); }

int mTCP_OpenDaemon(int port, int* connections) {
  const int conn = mTCP_Open(nullptr, port, nullptr, 0, "D");
  if (connections != nullptr) *connections = g_connections.load();
  return conn;
}

int mTCP_Send(int fd, const void* bytes, int length) {
  if (bytes == nullptr || length < 0) return -1;
  const auto* p = static_cast<const char*>(bytes);
  int total = 0;
  while (total < length) {
    const ssize_t n = send(fd, p + total, static_cast<size_t>(length - total), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    total += static_cast<int>(n);
  }
  return total;
}

int mTCP_Recv(int fd, void* buffer, int size) {
  if (buffer == nullptr || size <= 0) return -1;
  for (;;) {
    const ssize_t n = recv(fd, buffer, static_cast<size_t>(size), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

int mTCP_SendFile(int file, int sock, int count) {
  char piece[kPiece];
  int sent = 0;
  while (sent < count) {
    const int want = count - sent < kPiece ? count - sent : kPiece;
    const ssize_t got = read(file, piece, static_cast<size_t>(want));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (mTCP_Send(sock, piece, static_cast<int>(got)) < 0) return -1;
    sent += static_cast<int>(got);
  }
  return sent;
}

int mTCP_RecvFile(int file, int sock, int count) {
  char piece[kPiece];
  int received = 0;
  while (received < count) {
    const int want = count - received < kPiece ? count - received : kPiece;
    const int got = mTCP_Recv(sock, piece, want);
    if (got <= 0) return -1;
    if (write(file, piece, static_cast<size_t>(got)) != got) return -1;
    received += got;
  }
  return count;
}

int mTCP_Close(int fd) {
  if (fd < 0) return -1;
  shutdown(fd, SHUT_RDWR);
  return close(fd);
}

void mTCP_SigHandler(int signo) {
  if (signo != SIGCHLD) return;
  const int saved = errno;
  int status = 0;
  const pid_t pid = waitpid(-1, &status, WNOHANG | WUNTRACED);
  if (pid > 0) {
    if (WIFEXITED(status)) {
      SafeLine("[TCP] exit code=", WEXITSTATUS(status), "\n");
    } else if (WIFSIGNALED(status)) {
      const char* name = sigdescr_np(WTERMSIG(status));
      SafeLine("signal code=", WTERMSIG(status), "(");
      SafeWrite(name ? name : "");
      SafeWrite(")\n");
      if (WCOREDUMP(status)) {
        SafeWrite("core dumped\n");
        unlink("core.bak");
        rename("core", "core.bak");
      }
    } else if (WIFSTOPPED(status)) {
      const char* name = sigdescr_np(WSTOPSIG(status));
      SafeLine("[TCP] child stopptd signal=", WSTOPSIG(status), "(");
      SafeWrite(name ? name : "");
      SafeWrite(")\n");
    }
    --g_connections;
  }
  errno = saved;
}

}  // extern "C"
