/*
 * Opens an ICMP socket for echo requests, using the kernel's datagram kind when permission for a
 * raw one is refused.
 */
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/os/os.h"

namespace plat::os {

int OpenPingSocket(bool* raw) {
  int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0) {
    if (raw) *raw = true;
    return fd;
  }
  // Other errors, such as running out of descriptors, are no reason to try the datagram socket.
  if (errno != EPERM && errno != EACCES) return -1;
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0 && raw) *raw = false;
  return fd;
}

}  // namespace plat::os
