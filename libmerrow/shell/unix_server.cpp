// The stream server of the shell's "unix" transport. The socket lives in a
// private folder beside the path (mode 0700, socket 0600) and the path is a
// link to it, so that only the handset's own user can reach it; a peer of
// another user is turned away.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/shell/cmd_internal.h"
#include "platform/fs/root_sockets.h"

namespace {

bool RemoveEntry(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return unlink(path.c_str()) == 0;
}

// The private folder: made if missing, and refused unless it is our own
// folder (not a link).
bool PrivateFolder(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    return false;
  }
  return chmod(dir.c_str(), 0700) == 0;
}

bool PeerIsOurs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
         cred.uid == geteuid();
}

// Takes connections until one of our own user arrives; -1 on failure or a
// stop request.
int AcceptOurs(int listener) {
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {merrow_shell::WakeFd(), POLLIN, 0}};
    if (merrow_shell::StopRequested()) return -1;
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (fds[1].revents != 0) return -1;
    if (fds[0].revents == 0) continue;
    const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    if (PeerIsOurs(conn)) return conn;
    print_time("debug shell: connection of another user refused");
    close(conn);
  }
}

}  // namespace

extern "C" int mUNX_Open2(const char* path) {
  if (path == nullptr || path[0] == '\0') return -1;
  const std::string link(path);
  const std::string dir = link + plat::fs::kDebugShellFolderSuffix;
  const std::string sock = dir + "/" + plat::fs::kDebugShellSocketName;
  if (!PrivateFolder(dir) || !RemoveEntry(sock) || !RemoveEntry(link)) return -2;
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -3;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (sock.size() >= sizeof addr.sun_path) {
    print_time("bind() name=%s error(%s) !", path, std::strerror(ENAMETOOLONG));
    close(listener);
    return -4;
  }
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(sock.c_str(), 0600) != 0 ||
      symlink((link.substr(link.find_last_of('/') + 1) + plat::fs::kDebugShellFolderSuffix + "/" +
               plat::fs::kDebugShellSocketName)
                  .c_str(),
              link.c_str()) != 0) {
    print_time("bind() name=%s error(%s) !", path, std::strerror(errno));
    close(listener);
    return -4;
  }
  if (listen(listener, 5) != 0) {
    print_time("listen() listenfd=%d, error(%s) !", listener, std::strerror(errno));
    close(listener);
    return -5;
  }
  const int conn = AcceptOurs(listener);
  if (conn < 0) {
    if (!merrow_shell::StopRequested()) {
      print_time("accept() listenfd = %d, error(%s) !", listener, std::strerror(errno));
    }
    close(listener);
    return -6;
  }
  const int on = 1;
  setsockopt(conn, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  close(listener);
  return conn;
}
