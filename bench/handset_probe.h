// A booted handset seen from outside: its board's control socket, its
// program's pid and CPU time. Shared by the benches that boot handsets.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/root_sockets.h"
#include "tests/support/spawn.h"

namespace handset_probe {

// One line to a board's control socket; the answer's lines, or false when
// it was refused or could not be sent.
inline bool Board(const std::string& root, const std::string& line, std::vector<std::string>* answer) {
  const std::string path = root + plat::fs::kBoardSocket;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return false;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const std::string out = line + "\n";
  bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
            send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
  std::string buf;
  char chunk[4096];
  answer->clear();
  while (ok) {
    const size_t nl = buf.find('\n');
    if (nl != std::string::npos) {
      const std::string l = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      if (l == "OK") break;
      if (l.rfind("ERR", 0) == 0) ok = false;
      answer->push_back(l);
      continue;
    }
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) ok = false;
    else buf.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

inline std::vector<pid_t> Children(pid_t p) {
  std::vector<pid_t> out;
  std::istringstream in(
      handset_testing::ReadWholeFile("/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children"));
  for (long c = 0; in >> c;)
    if (c > 1) out.push_back(static_cast<pid_t>(c));
  return out;
}

// Boot's pid, from the pid file run-handset writes.
inline pid_t BootPid(const std::string& root) {
  const long b = std::strtol(handset_testing::ReadWholeFile(root + "/boot.pid").c_str(), nullptr, 10);
  return b > 1 ? static_cast<pid_t>(b) : -1;
}

// The handset program: boot's child.
inline pid_t Program(const std::string& root) {
  const pid_t b = BootPid(root);
  if (b <= 1) return -1;
  const std::vector<pid_t> c = Children(b);
  return c.empty() ? -1 : c.front();
}

// User and system time of a process, in seconds; -1 when it is gone.
inline double CpuSeconds(pid_t pid) {
  const std::string s = handset_testing::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = s.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream rest(s.substr(paren + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace handset_probe
