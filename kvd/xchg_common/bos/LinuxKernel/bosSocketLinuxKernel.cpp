// The socket layer's kernel level: descriptor numbers to kernel sockets
// through the caller's table or the registry, the kernel calls, and the
// module's last error.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/bosPrivate.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosSocket.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosSocketPrivate.h"

#include "platform/kernel/kapi.h"
#include "platform/kernel/ksocket.h"

namespace {

constexpr int kMaxBacklog = 128;
constexpr int kSourceAreaSize = 128;

struct RegistryEntry {
  int fd;
  struct socket* sock;  // the registry's own reference
};

RegistryEntry gSockets[BOS_SOCKET_MAX_REGISTERED];
int gNumSockets = 0;
BOS_SEM gRegistrySem = nullptr;
std::atomic<int> gLastError{0};

int SetError(int rc) {
  gLastError.store(rc, std::memory_order_relaxed);
  return rc;
}

// The socket behind fd; *own tells whether the caller holds a reference to
// put. The caller's table first, then the registry.
struct socket* lookupSocket(int fd, bool* own, int* err) {
  *own = false;
  struct socket* sock = sockfd_lookup(fd, err);
  if (sock != nullptr) {
    *own = true;
    return sock;
  }
  if (bosSemTake(&gRegistrySem) != BOS_STATUS_OK) return nullptr;
  for (int i = 0; i < gNumSockets; ++i) {
    if (gSockets[i].fd == fd) {
      sock = gSockets[i].sock;
      break;
    }
  }
  bosSemGive(&gRegistrySem);
  if (sock != nullptr) *err = 0;
  return sock;
}

void bosSockfd_put(struct socket* sock, bool own) {
  if (own && sock != nullptr) fput(sock->file);
}

// -> 0, -1 when the registry is full, or the look-up's error. The entry
// keeps the look-up's reference until the descriptor is closed.
int registerSocket(int fd) {
  int err = 0;
  struct socket* sock = sockfd_lookup(fd, &err);
  if (sock == nullptr) return err;
  if (bosSemTake(&gRegistrySem) != BOS_STATUS_OK) {
    fput(sock->file);
    return -EINTR;
  }
  int rc = -1;
  if (gNumSockets < BOS_SOCKET_MAX_REGISTERED) {
    gSockets[gNumSockets++] = RegistryEntry{fd, sock};
    rc = 0;
  }
  bosSemGive(&gRegistrySem);
  if (rc != 0) fput(sock->file);
  return rc;
}

// Runs call on fd's socket; -> its result, also the last error.
template <typename Call>
int WithSocket(int fd, Call call) {
  bool own = false;
  int err = 0;
  struct socket* sock = lookupSocket(fd, &own, &err);
  if (sock == nullptr) return SetError(err != 0 ? err : -EBADF);
  const int rc = call(sock);
  bosSockfd_put(sock, own);
  return SetError(rc);
}

}  // namespace

void bosSocketRegistryInit() {
  gSockets[0] = RegistryEntry{0, nullptr};
  gNumSockets = 0;
  if (gRegistrySem == nullptr) bosSemCreate("sock", 1, 1, &gRegistrySem);
  gLastError = 0;
}

void bosSocketRegistryTerm() {
  if (gRegistrySem != nullptr) bosSemDestroy(&gRegistrySem);
}

void bosSocketLinuxKernelClearError() { gLastError.store(0, std::memory_order_relaxed); }

int bosSocketLinuxKernelGetError() { return gLastError.load(std::memory_order_relaxed); }

int bosSocketLinuxKernelRegisteredCount() {
  if (bosSemTake(&gRegistrySem) != BOS_STATUS_OK) return -1;
  const int n = gNumSockets;
  bosSemGive(&gRegistrySem);
  return n;
}

int bosSocketLinuxKernelSocket(int family, int type, int protocol) {
  const int fd = socketCreate(family, type, protocol);
  if (fd < 0) {
    SetError(fd);
    return -1;
  }
  if (registerSocket(fd) != 0) {
    // A socket nobody can reach is not left open.
    socketClose(fd);
    SetError(-EMFILE);
    return -1;
  }
  return SetError(fd);
}

int bosSocketLinuxKernelAccept(int fd, void* addr, int* addrLen) {
  const int nfd = socketAccept(fd, static_cast<struct sockaddr*>(addr), addrLen);
  if (nfd < 0) return SetError(nfd);
  if (registerSocket(nfd) != 0) printk("bosSocketLinuxKernelAccept: Exceeded max number of sockets\n");
  return SetError(nfd);
}

int bosSocketLinuxKernelBind(int fd, const void* addr, int addrLen) {
  return WithSocket(fd, [&](struct socket* sock) {
    return kernel_bind(sock, static_cast<struct sockaddr*>(const_cast<void*>(addr)), addrLen);
  });
}

int bosSocketLinuxKernelConnect(int fd, const void* addr, int addrLen) {
  return WithSocket(fd, [&](struct socket* sock) {
    return kernel_connect(sock, static_cast<struct sockaddr*>(const_cast<void*>(addr)), addrLen,
                          static_cast<int>(sock->file->f_flags));
  });
}

int bosSocketLinuxKernelListen(int fd, int backlog) {
  return WithSocket(fd, [&](struct socket* sock) { return kernel_listen(sock, std::min(backlog, kMaxBacklog)); });
}

int bosSocketLinuxKernelGetOpt(int fd, int level, int option, void* value, int* len) {
  if (level == SOL_SOCKET) return SetError(socketGetOpt(fd, level, option, static_cast<char*>(value), len));
  return WithSocket(fd, [&](struct socket* sock) {
    return kernel_getsockopt(sock, level, option, static_cast<char*>(value), len);
  });
}

int bosSocketLinuxKernelSetOpt(int fd, int level, int option, const void* value, int len) {
  if (len < 0) return SetError(-EINVAL);
  char* v = static_cast<char*>(const_cast<void*>(value));
  return WithSocket(fd, [&](struct socket* sock) {
    return level == SOL_SOCKET ? sock_setsockopt(sock, level, option, v, len)
                               : kernel_setsockopt(sock, level, option, v, len);
  });
}

int bosSocketLinuxKernelRecvFrom(int fd, void* buf, int size, int flags, void* from, int fromLen) {
  if (size < 0) return SetError(-EINVAL);
  return WithSocket(fd, [&](struct socket* sock) {
    unsigned char source[kSourceAreaSize] = {};
    struct iovec iov = {buf, static_cast<size_t>(size)};
    struct msghdr msg = {};
    msg.msg_name = source;
    msg.msg_namelen = sizeof source;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    int f = flags;
    if ((sock->file->f_flags & O_NONBLOCK) != 0) f |= MSG_DONTWAIT;
    const int rc = sock_recvmsg(sock, &msg, static_cast<size_t>(size), f);
    if (rc >= 0 && from != nullptr && fromLen > 0) {
      std::memcpy(from, source, static_cast<size_t>(std::min(fromLen, kSourceAreaSize)));
    }
    return rc;
  });
}

int bosSocketLinuxKernelRecv(int fd, void* buf, int size, int flags) {
  return bosSocketLinuxKernelRecvFrom(fd, buf, size, flags, nullptr, 0);
}

int bosSocketLinuxKernelSendto(int fd, const void* data, int len, int flags, const void* to, int toLen) {
  if (len < 0 || toLen < 0) return SetError(-EINVAL);
  return WithSocket(fd, [&](struct socket* sock) {
    struct iovec iov = {const_cast<void*>(data), static_cast<size_t>(len)};
    struct msghdr msg = {};
    msg.msg_name = const_cast<void*>(to);
    msg.msg_namelen = to != nullptr ? static_cast<socklen_t>(toLen) : 0;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_flags = flags;
    if ((sock->file->f_flags & O_NONBLOCK) != 0) msg.msg_flags |= MSG_DONTWAIT;
    return sock_sendmsg(sock, &msg, static_cast<size_t>(len));
  });
}

int bosSocketLinuxKernelSend(int fd, const void* data, int len, int flags) {
  return bosSocketLinuxKernelSendto(fd, data, len, flags, nullptr, 0);
}

int bosSocketLinuxKernelSelect(int n, BOS_SOCKET_FD_SET* r, BOS_SOCKET_FD_SET* w, BOS_SOCKET_FD_SET* e,
                               uint32_t timeoutMs) {
  static_assert(sizeof(fd_set) == BOS_SOCKET_FD_SET_BYTES, "a descriptor set is 1024 bits");
  struct timeval tv = {static_cast<time_t>(timeoutMs / 1000), static_cast<suseconds_t>((timeoutMs % 1000) * 1000)};
  return SetError(socketSelect(n, reinterpret_cast<fd_set*>(r), reinterpret_cast<fd_set*>(w),
                               reinterpret_cast<fd_set*>(e), timeoutMs == BOS_WAIT_FOREVER ? nullptr : &tv));
}

int bosSocketLinuxKernelSetNonBlocking(int fd, int on) {
  return WithSocket(fd, [&](struct socket* sock) {
    unsigned int flags = sock->file->f_flags;
    flags = on != 0 ? (flags | O_NONBLOCK) : (flags & ~static_cast<unsigned int>(O_NONBLOCK));
    return sock_setfl(sock, flags);
  });
}

int bosSocketLinuxKernelClose(int fd) {
  struct socket* registered = nullptr;
  if (bosSemTake(&gRegistrySem) == BOS_STATUS_OK) {
    int i = 0;
    while (i < gNumSockets && gSockets[i].fd != fd) ++i;
    if (i < gNumSockets) {
      registered = gSockets[i].sock;
      for (; i + 1 < gNumSockets; ++i) gSockets[i] = gSockets[i + 1];
      --gNumSockets;
    } else {
      printk("bosSocketClose: Cannot find fd in internal socket lookup list.\n");
    }
    bosSemGive(&gRegistrySem);
  }
  if (registered != nullptr) fput(registered->file);
  return SetError(socketClose(fd));
}
