// Kernel sockets on host descriptors, and the receive a signal interrupts.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/kernel/internal.h"
#include "platform/kernel/kapi.h"
#include "platform/kernel/ksocket.h"

using plat::kernel::detail::CurrentTask;
using plat::kernel::detail::SignalPending;
using plat::kernel::detail::Task;

namespace {

int WakeFd(Task* t) {
  std::lock_guard<std::mutex> lk(t->sleep_mu);
  if (t->wake_efd < 0) t->wake_efd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return t->wake_efd;
}

void Arm(Task* t, int fd) {
  std::lock_guard<std::mutex> lk(t->sleep_mu);
  t->wake_fd = fd;
}

}  // namespace

struct socket* sockfd_lookup(int fd, int* err) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (err != nullptr) *err = -EBADF;
    return nullptr;
  }
  if (!S_ISSOCK(st.st_mode)) {
    if (err != nullptr) *err = -ENOTSOCK;
    return nullptr;
  }
  int type = 0;
  socklen_t len = sizeof type;
  getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len);
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    if (err != nullptr) *err = -errno;
    return nullptr;
  }
  auto* sock = new struct socket();
  auto* file = new struct file();
  file->private_data = sock;
  sock->type = type;
  sock->file = file;
  sock->plat_fd_ = own;
  if (err != nullptr) *err = 0;
  return sock;
}

void fput(struct file* file) {
  if (file == nullptr) return;
  auto* sock = static_cast<struct socket*>(file->private_data);
  if (sock != nullptr) {
    close(sock->plat_fd_);
    delete sock;
  }
  delete file;
}

int sock_sendmsg(struct socket* sock, struct msghdr* msg, size_t /*size*/) {
  const ssize_t n = sendmsg(sock->plat_fd_, msg, MSG_NOSIGNAL);
  return n < 0 ? -errno : static_cast<int>(n);
}

int sock_recvmsg(struct socket* sock, struct msghdr* msg, size_t /*size*/, int flags) {
  Task* t = CurrentTask();
  const bool wait = (flags & MSG_DONTWAIT) == 0;
  for (;;) {
    if (wait && SignalPending(t)) return -ERESTARTSYS;
    const ssize_t n = recvmsg(sock->plat_fd_, msg, flags | MSG_DONTWAIT);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (!wait) return -EAGAIN;
    const int efd = WakeFd(t);
    if (efd < 0) return -errno;
    Arm(t, efd);
    if (SignalPending(t)) {
      Arm(t, -1);
      return -ERESTARTSYS;
    }
    struct pollfd fds[2] = {{sock->plat_fd_, POLLIN, 0}, {efd, POLLIN, 0}};
    const int rc = poll(fds, 2, -1);
    Arm(t, -1);
    uint64_t drained = 0;
    while (read(efd, &drained, sizeof drained) > 0) {
    }
    if (rc < 0 && errno != EINTR) return -errno;
  }
}

int sock_setsockopt(struct socket* sock, int level, int optname, char* optval, int optlen) {
  return setsockopt(sock->plat_fd_, level, optname, optval, static_cast<socklen_t>(optlen)) == 0 ? 0 : -errno;
}

int kernel_getpeername(struct socket* sock, struct sockaddr* addr, int* addrlen) {
  socklen_t len = static_cast<socklen_t>(*addrlen);
  if (getpeername(sock->plat_fd_, addr, &len) != 0) return -errno;
  *addrlen = static_cast<int>(len);
  return 0;
}
