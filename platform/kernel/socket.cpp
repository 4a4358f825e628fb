// Kernel sockets on host descriptors, and the receive a signal interrupts.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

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

// Waits for any of fds (n entries, room for one more) or a signal to the
// calling task. timeout_ms < 0 waits for ever. -> 0 or -ERESTARTSYS.
int WaitEvents(struct pollfd* fds, int n, int timeout_ms) {
  Task* t = CurrentTask();
  if (SignalPending(t)) return -ERESTARTSYS;
  const int efd = WakeFd(t);
  if (efd < 0) return -errno;
  Arm(t, efd);
  if (SignalPending(t)) {
    Arm(t, -1);
    return -ERESTARTSYS;
  }
  fds[n] = {efd, POLLIN, 0};
  const int rc = poll(fds, static_cast<nfds_t>(n + 1), timeout_ms);
  Arm(t, -1);
  uint64_t drained = 0;
  while (read(efd, &drained, sizeof drained) > 0) {
  }
  if (rc < 0 && errno != EINTR) return -errno;
  return SignalPending(t) ? -ERESTARTSYS : 0;
}

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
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
  const int fl = fcntl(fd, F_GETFL);
  file->f_flags = fl < 0 ? 0U : static_cast<unsigned int>(fl);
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

int kernel_bind(struct socket* sock, struct sockaddr* addr, int addrlen) {
  return bind(sock->plat_fd_, addr, static_cast<socklen_t>(addrlen)) == 0 ? 0 : -errno;
}

int kernel_connect(struct socket* sock, struct sockaddr* addr, int addrlen, int flags) {
  const int fl = fcntl(sock->plat_fd_, F_GETFL);
  if ((flags & O_NONBLOCK) == 0 && fl >= 0 && (fl & O_NONBLOCK) != 0) {
    fcntl(sock->plat_fd_, F_SETFL, fl & ~O_NONBLOCK);
  }
  const int rc = connect(sock->plat_fd_, addr, static_cast<socklen_t>(addrlen)) == 0 ? 0 : -errno;
  if (fl >= 0) fcntl(sock->plat_fd_, F_SETFL, fl);
  return rc;
}

int kernel_listen(struct socket* sock, int backlog) { return listen(sock->plat_fd_, backlog) == 0 ? 0 : -errno; }

int kernel_getsockopt(struct socket* sock, int level, int optname, char* optval, int* optlen) {
  socklen_t len = static_cast<socklen_t>(*optlen);
  if (getsockopt(sock->plat_fd_, level, optname, optval, &len) != 0) return -errno;
  *optlen = static_cast<int>(len);
  return 0;
}

int kernel_setsockopt(struct socket* sock, int level, int optname, char* optval, int optlen) {
  return sock_setsockopt(sock, level, optname, optval, optlen);
}

int sock_setfl(struct socket* sock, unsigned int flags) {
  if (fcntl(sock->plat_fd_, F_SETFL, static_cast<int>(flags)) != 0) return -errno;
  sock->file->f_flags = flags;
  return 0;
}

int socketCreate(int family, int type, int protocol) {
  const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
  return fd < 0 ? -errno : fd;
}

int socketAccept(int fd, struct sockaddr* addr, int* addrlen) {
  for (;;) {
    socklen_t len = addrlen != nullptr ? static_cast<socklen_t>(*addrlen) : 0;
    const int nfd = accept4(fd, addr, addrlen != nullptr ? &len : nullptr, SOCK_CLOEXEC);
    if (nfd >= 0) {
      if (addrlen != nullptr) *addrlen = static_cast<int>(len);
      return nfd;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -errno;
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0 && (fl & O_NONBLOCK) != 0) return -EAGAIN;
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {}};
    const int rc = WaitEvents(fds, 1, -1);
    if (rc < 0) return rc;
  }
}

int socketClose(int fd) { return close(fd) == 0 ? 0 : -errno; }

int socketGetOpt(int fd, int level, int optname, char* optval, int* optlen) {
  socklen_t len = static_cast<socklen_t>(*optlen);
  if (getsockopt(fd, level, optname, optval, &len) != 0) return -errno;
  *optlen = static_cast<int>(len);
  return 0;
}

int socketSelect(int n, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout) {
  if (n < 0 || n > FD_SETSIZE) return -EINVAL;
  const int64_t limit =
      timeout == nullptr ? -1 : NowMs() + static_cast<int64_t>(timeout->tv_sec) * 1000 + timeout->tv_usec / 1000;
  for (;;) {
    fd_set r, w, e;
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_ZERO(&e);
    if (readfds != nullptr) r = *readfds;
    if (writefds != nullptr) w = *writefds;
    if (exceptfds != nullptr) e = *exceptfds;
    struct timeval zero = {0, 0};
    const int ready = select(n, &r, &w, &e, &zero);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    const int64_t left = limit < 0 ? -1 : limit - NowMs();
    if (ready > 0 || (limit >= 0 && left <= 0)) {
      if (readfds != nullptr) *readfds = r;
      if (writefds != nullptr) *writefds = w;
      if (exceptfds != nullptr) *exceptfds = e;
      return ready;
    }
    std::vector<struct pollfd> fds;
    for (int fd = 0; fd < n; ++fd) {
      short ev = 0;
      if (readfds != nullptr && FD_ISSET(fd, readfds)) ev |= POLLIN;
      if (writefds != nullptr && FD_ISSET(fd, writefds)) ev |= POLLOUT;
      if (exceptfds != nullptr && FD_ISSET(fd, exceptfds)) ev |= POLLPRI;
      if (ev != 0) fds.push_back({fd, ev, 0});
    }
    fds.push_back({});
    const int rc = WaitEvents(fds.data(), static_cast<int>(fds.size()) - 1,
                              left < 0 ? -1 : static_cast<int>(left > 1000000 ? 1000000 : left));
    if (rc < 0) return rc;
  }
}
