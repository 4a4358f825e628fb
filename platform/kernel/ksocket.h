// Kernel sockets over the calling process's descriptors: a driver looks a
// user's socket up by descriptor, holds its own reference to it, and sends
// and receives with message headers. A blocking receive is interrupted by
// a signal to the kernel thread (kill_proc), as thread destruction sends.
#pragma once

#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstddef>

#include "platform/kernel/kfs.h"

struct socket {
  int type;            // SOCK_DGRAM, SOCK_STREAM
  struct file* file;   // released with fput
  int plat_fd_;        // the driver's own descriptor of the socket
};

// The socket behind a descriptor of the process, or null with *err set to
// -EBADF (no such descriptor) or -ENOTSOCK.
struct socket* sockfd_lookup(int fd, int* err);
// Releases the reference sockfd_lookup took.
void fput(struct file* file);
// -> bytes sent, or -errno.
int sock_sendmsg(struct socket* sock, struct msghdr* msg, size_t size);
// Blocks unless flags hold MSG_DONTWAIT. -> bytes received, -ERESTARTSYS
// when a signal is pending for the calling kernel thread, or -errno.
int sock_recvmsg(struct socket* sock, struct msghdr* msg, size_t size, int flags);
int sock_setsockopt(struct socket* sock, int level, int optname, char* optval, int optlen);
int kernel_getpeername(struct socket* sock, struct sockaddr* addr, int* addrlen);

// The socket's protocol operations. Connect takes the file's flags
// (O_NONBLOCK makes it return -EINPROGRESS).
int kernel_bind(struct socket* sock, struct sockaddr* addr, int addrlen);
int kernel_connect(struct socket* sock, struct sockaddr* addr, int addrlen, int flags);
int kernel_listen(struct socket* sock, int backlog);
int kernel_getsockopt(struct socket* sock, int level, int optname, char* optval, int* optlen);
int kernel_setsockopt(struct socket* sock, int level, int optname, char* optval, int optlen);
// Sets the open file's flags (O_NONBLOCK) and file->f_flags.
int sock_setfl(struct socket* sock, unsigned int flags);

// The board kernel's descriptor sockets for the calling thread: each
// returns a descriptor, a count or 0, or -errno. A blocking accept or
// select returns -ERESTARTSYS when a signal is pending for the calling
// kernel thread. A null time-out waits for ever.
int socketCreate(int family, int type, int protocol);
int socketAccept(int fd, struct sockaddr* addr, int* addrlen);
int socketClose(int fd);
int socketGetOpt(int fd, int level, int optname, char* optval, int* optlen);
int socketSelect(int n, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, struct timeval* timeout);
