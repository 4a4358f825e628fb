/*
 * Carries media datagrams over one IPv4 UDP socket, marks outgoing packets with a DSCP and feeds
 * the TOS, TTL and arrival time of received ones to the QoS filter. Create must come first, then
 * Connect before Send; Receive needs only the descriptor. Connect also asks the kernel for the
 * control data that mAAL_recvfrom_flags reads. The free clock functions at the end supply the time
 * stamps, and Close brings the object back to its initial state, ready for another Create.
 */
#include "libmerrow/foundation/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/media_qos_ops.h"
#include "platform/os/os.h"

CUDPSocket::~CUDPSocket() { Close(); }

int CUDPSocket::Create() {
  // A second call keeps the open socket and does not apply the DSCP again.
  if (mFd >= 0) return mFd;
  // A media socket never takes the place of a standard stream.
  int aside[3];
  // Low descriptors are held open until a higher one turns up, because the kernel hands out the
  // lowest free number. With 0 and 1 free and 2 in use, the loop sets aside 0 and 1, gets for
  // example 3, and then closes 0 and 1.
  int put_aside = 0;
  int fd = -1;
  for (;;) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (fd > 2) break;
    if (put_aside == 3) {
      close(fd);
      fd = -1;
      mAAL_LogDebugPrefix(3, "CUDPSocket::Create:  socket create failed, invalid socket");
      break;
    }
    aside[put_aside++] = fd;
  }
  for (int i = 0; i < put_aside; ++i) {
    if (fd >= 0) mAAL_Log(8, "CUDPSocket::Create:  Closing fd %d", aside[i]);
    close(aside[i]);
  }
  if (fd < 0) return -1;
  mFd = fd;
  mAAL_Log(8, "CUDPSocket::Create: Socket fd = %d", mFd);
  // Must follow the assignment of mFd, since ApplyDscp does nothing without a descriptor.
  SetTOS();
  return mFd;
}

int CUDPSocket::Create(const char* address, unsigned short port) {
  // No SO_REUSEADDR: no other socket on the host can bind the media port.
  if (Create() < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (address != nullptr && address[0] != '\0' && inet_pton(AF_INET, address, &local.sin_addr) != 1) {
    mAAL_Log(2, "CUDPSocket::Create: Udp bind unsuccessful");
    Close();
    return -1;
  }
  // A failure closes the descriptor even when an earlier Create() had opened it.
  if (bind(mFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    mAAL_Log(2, "CUDPSocket::Create: Udp bind unsuccessful");
    Close();
    return -1;
  }
  return mFd;
}

int CUDPSocket::Connect(const char* address, unsigned short port) {
  if (mFd < 0) return -1;
  // Only mConnected is cleared, which makes Send refuse; the result is still 1.
  if (address == nullptr || address[0] == '\0' || port == 0) {
    mConnected = 0;
    return 1;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  if (inet_pton(AF_INET, address, &peer.sin_addr) != 1) {
    mAAL_Log(2, "CUDPSocket::Connect: UDP socket connect failed");
    return -1;
  }
  mPeer = peer;
  mConnected = 1;
  if (connect(mFd, reinterpret_cast<sockaddr*>(&mPeer), sizeof mPeer) != 0) {
    mConnected = 0;
    mAAL_Log(2, "CUDPSocket::Connect: UDP socket connect failed");
    return -1;
  }
  // These options make the kernel attach TTL and TOS to each datagram. A failure is only logged:
  // the filter then gets the defaults 255 and 0.
  const int on = 1;
  if (setsockopt(mFd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0) {
    mAAL_Log(4, "CUDPSocket::Connect: set IP_RECVTTL failed, error = %d", errno);
  }
  if (setsockopt(mFd, IPPROTO_IP, IP_RECVTOS, &on, sizeof on) != 0) {
    mAAL_Log(4, "CUDPSocket::Connect: set IP_RECVTOS failed, error = %d", errno);
  }
  return 1;
}

int CUDPSocket::Send(const void* bytes, int length) {
  if (mFd < 0 || !mConnected || bytes == nullptr || length < 0) return -1;
  return static_cast<int>(send(mFd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL));
}

int CUDPSocket::Receive(void* buffer, int size) {
  if (mFd < 0) return 0;
  const int n = mAAL_recvfrom_flags(mFd, buffer, size);
  if (n < 0) {
    // An empty datagram also returns 0, so in non-blocking mode 0 does not tell the two cases
    // apart.
    if (!mBlocking && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
  }
  return n;
}

int CUDPSocket::SetBlockingMode(int mode) {
  if (mFd < 0) return -1;
  int non_blocking;
  // A negative mode, or the mode already in force, returns 1 without a system call. mBlocking
  // follows only after ioctl succeeds, because Receive relies on it to read EAGAIN.
  if (mode == 0 && mBlocking) {
    non_blocking = 1;
  } else if (mode > 0 && !mBlocking) {
    non_blocking = 0;
  } else {
    return 1;
  }
  if (ioctl(mFd, FIONBIO, &non_blocking) != 0) return -1;
  mBlocking = non_blocking ? 0 : 1;
  return 1;
}

int CUDPSocket::ApplyDscp(int dscp, const char* who, const char* ok_text,
                          const char* fail_text) {
  if (mFd < 0) return 0;
  // The DSCP fills the upper six bits of the TOS octet: a converted value of 46 becomes 184. The
  // result is 0 on every path, so success or failure shows only in the log.
  const int tos = mAAL_QosGetWMMConversion(dscp) << 2;
  if (setsockopt(mFd, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0) {
    mAAL_Log(4, "%s: %s = %d", who, fail_text, dscp);
    return 0;
  }
  mAAL_Log(8, "%s: %s  (%d)", who, ok_text, tos);
  return 0;
}

int CUDPSocket::SetTOS() {
  const int dscp = mAAL_QosGetDSCPaudio();
  mAAL_Log(8, "CUDPSocket::SetTOS: set DSCPaud TOS (%d)", dscp);
  return ApplyDscp(dscp, "CUDPSocket::SetTOS", "changed DSCPaud TOS",
                   "set DSCPaud TOS error, qos");
}

int CUDPSocket::ChangeDSCP(int dscp) {
  return ApplyDscp(dscp, "CUDPSocket::ChangeDSCP", "changed DSCPaud TOS",
                   "set DSCPaud TOS error, dscp");
}

int CUDPSocket::Close() {
  if (mFd >= 0) {
    shutdown(mFd, SHUT_RDWR);
    close(mFd);
  }
  mFd = -1;
  mBlocking = 1;
  mPeer = sockaddr_in{};
  mConnected = 0;
  return 1;
}

// The calling thread's errno, not a value kept by the socket, so read it right after the failing
// call.
int CUDPSocket::GetLastError() { return errno; }

int mAAL_recvfrom_flags(int fd, void* buffer, int length) {
  if (buffer == nullptr || length < 0) {
    errno = EINVAL;
    return -1;
  }
  iovec iov{buffer, static_cast<size_t>(length)};
  // Aligned because the CMSG macros read cmsghdr structures in place.
  alignas(cmsghdr) unsigned char control[1024];
  msghdr msg{};
  sockaddr_in from{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(fd, &msg, 0);
  if (n < 0) return -1;
  // With truncated control data the filter is skipped, but the datagram is still returned.
  if ((msg.msg_flags & MSG_CTRUNC) == 0) {
    // Eight ticks a millisecond, so 20 ms are 160 ticks; the product wraps modulo 2 to the 32.
    const uint32_t stamp = mAAL_OSGetCurrentTime() * 8U;
    int ttl = 255;
    int tos = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != IPPROTO_IP) continue;
      if (c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
        std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
      } else if (c->cmsg_type == IP_TOS && c->cmsg_len >= CMSG_LEN(1)) {
        tos = *CMSG_DATA(c);
      }
    }
    const size_t kept = static_cast<size_t>(n) < iov.iov_len ? static_cast<size_t>(n) : iov.iov_len;
    mAAL_QosFilter(tos, ttl, stamp, static_cast<const unsigned char*>(buffer),
                   static_cast<int>(kept));
  }
  return static_cast<int>(n);
}

void mAAL_get_cur_time(long* seconds, long* milliseconds) {
  timeval tv{};
  plat::os::GetTimeOfDay(&tv);
  if (seconds) *seconds = tv.tv_sec;
  if (milliseconds) *milliseconds = tv.tv_usec / 1000;
}

// Second time minus first: from 10 s 900 ms to 12 s 100 ms gives 12100 - 10900 = 1200. Negative
// when the second is earlier.
long mAAL_diff_time(long seconds1, long ms1, long seconds2, long ms2) {
  return (seconds2 * 1000 + ms2) - (seconds1 * 1000 + ms1);
}

uint32_t mAAL_OSGetCurrentTime() {
  timeval tv{};
  plat::os::GetTimeOfDay(&tv);
  // Multiplied in 64 bits and cut afterwards; the value wraps about every 49.7 days, so compare by
  // unsigned subtraction.
  return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000U +
                               static_cast<uint64_t>(tv.tv_usec) / 1000U);
}
