/*
 * Opens Unix-domain datagram sockets bound to a file path, optionally connected to a peer path,
 * and sends, receives and closes on them. mUNX_Open removes an old file, binds and connects in
 * that order, with a separate negative code for each stage. mUNX_Send needs a descriptor opened
 * with a peer.
 */
#include "libmerrow/foundation/unix_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "libmerrow/foundation/merrow_os.h"

namespace {

// The address holds at most 107 characters of the path; longer paths are
// refused before, never cut.
bool FitsAddress(const char* path) { return std::strlen(path) < sizeof(sockaddr_un::sun_path); }

// The last octet stays zero, so the path is terminated. A longer path would be cut here, so
// mUNX_Open checks FitsAddress before it uses the result.
sockaddr_un UnixAddress(const char* path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
  return addr;
}

}  // namespace

extern "C" {

int mUNX_Open(const char* path, const char* peer) {
  if (path == nullptr || path[0] == '\0') return -1;
  struct stat st {};
  // bind fails on an existing name, so the old file goes first. lstat does not follow a symbolic
  // link: the link itself is removed, not its target.
  if (lstat(path, &st) == 0 && unlink(path) != 0) return -2;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -3;
  sockaddr_un addr = UnixAddress(path);
  if (!FitsAddress(path)) {
    print_time("bind() name=%s error(%s) !", path, std::strerror(ENAMETOOLONG));
    close(fd);
    return -4;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    print_time("bind() name=%s error(%s) !", path, std::strerror(errno));
    close(fd);
    return -4;
  }
  if (peer != nullptr) {
    if (!FitsAddress(peer)) {
      print_time("connect() name=%s error(%s) !", peer, std::strerror(ENAMETOOLONG));
      close(fd);
      return -5;
    }
    sockaddr_un to = UnixAddress(peer);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      print_time("connect() name=%s error(%s) !", peer, std::strerror(errno));
      close(fd);
      return -5;
    }
  }
  return fd;
}

int mUNX_Send(int fd, const void* buf, int len) {
  if (buf == nullptr || len < 0) return -1;
  ssize_t n;
  do {
    n = send(fd, buf, static_cast<size_t>(len), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}

int mUNX_Recv(int fd, void* buf, int size) {
  if (buf == nullptr || size <= 0) return -1;
  for (;;) {
    const ssize_t n = recv(fd, buf, static_cast<size_t>(size), 0);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    // An empty datagram ends here as -1, while mUNX_RecvNoWait returns 0 for it.
    return -1;
  }
}

int mUNX_RecvNoWait(int fd, void* buf, int size) {
  if (buf == nullptr || size <= 0) return -1;
  const ssize_t n = recv(fd, buf, static_cast<size_t>(size), MSG_DONTWAIT);
  return n < 0 ? -1 : static_cast<int>(n);
}

int mUNX_Close(int fd) {
  if (fd < 0) return -1;
  // Neither call removes the socket file; the next mUNX_Open of that path does.
  shutdown(fd, SHUT_RDWR);
  return close(fd);
}

}  // extern "C"
