// boardctl --root DIR CMD ARGS...: sends one command line to the board
// control socket of the handset running on DIR and prints the answer.
// Exit status: 0 on OK, 1 on ERR, 2 when the board cannot be reached.

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fs/root_sockets.h"

namespace {

constexpr int kAnswerTimeoutSec = 30;

int Usage() {
  std::fprintf(stderr, "usage: boardctl --root DIR COMMAND [ARGS...]\n");
  return 2;
}

// Quotes a word the control socket would otherwise split.
bool AppendWord(std::string* line, const std::string& w) {
  if (w.find_first_of("\"\n\r") != std::string::npos) return false;
  if (!line->empty()) *line += ' ';
  if (w.empty() || w.find_first_of(" \t") != std::string::npos) {
    *line += '"' + w + '"';
  } else {
    *line += w;
  }
  return true;
}

bool SendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--root") == 0) {
    if (i + 1 >= argc) return Usage();
    root = argv[i + 1];
    i += 2;
  }
  if (root.empty() || i >= argc) return Usage();

  std::string line;
  for (; i < argc; ++i) {
    if (!AppendWord(&line, argv[i])) {
      std::fprintf(stderr, "boardctl: argument may not contain quotes or line breaks: %s\n", argv[i]);
      return 2;
    }
  }

  std::string path = root + plat::fs::kBoardSocket;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) {
    std::fprintf(stderr, "boardctl: socket path too long: %s\n", path.c_str());
    return 2;
  }
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    std::fprintf(stderr, "boardctl: cannot connect to the board at %s: %s\n", path.c_str(), std::strerror(errno));
    return 2;
  }
  timeval tv{kAnswerTimeoutSec, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (!SendAll(fd, line + "\n")) {
    std::fprintf(stderr, "boardctl: cannot send to the board: %s\n", std::strerror(errno));
    return 2;
  }

  std::string buf;
  char chunk[4096];
  for (;;) {
    size_t nl;
    while ((nl = buf.find('\n')) != std::string::npos) {
      std::string l = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      if (l == "OK") return 0;
      if (l == "ERR" || l.rfind("ERR ", 0) == 0) {
        std::fprintf(stderr, "boardctl: %s\n", l.size() > 4 ? l.c_str() + 4 : "error");
        return 1;
      }
      std::printf("%s\n", l.c_str());
    }
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      std::fprintf(stderr, "boardctl: no answer from the board within %d s\n", kAnswerTimeoutSec);
      return 2;
    }
    if (n <= 0) {
      std::fprintf(stderr, "boardctl: the board closed the connection without an answer\n");
      return 2;
    }
    buf.append(chunk, static_cast<size_t>(n));
  }
}
