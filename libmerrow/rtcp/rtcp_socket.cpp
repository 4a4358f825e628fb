/*
 * Opens, binds and uses one IPv4 UDP socket for RTCP. Create closes a socket left open, obtains a
 * descriptor above 2, binds it and publishes it in fd_, which the other calls test before use.
 * Connect stores the address that Send passes to sendto, so it has to come before Send. Create,
 * Connect, Send and ReceiveFrom return -1 on failure.
 */
#include "libmerrow/rtcp/rtcp_socket.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "libmerrow/h323/transport/hal_quality.h"
#include "libmerrow/rtcp/qos_log.h"

RTCPSocket::~RTCPSocket() { Close(); }

namespace {

void CloseAside(int* aside, int count) {
  for (int i = 0; i < count; ++i) {
    mQOS_Log(8, "RTCPSocket::Close: Closing fd %d", aside[i]);
    close(aside[i]);
  }
}

}  // namespace

int RTCPSocket::Create(unsigned short port, int dscp, bool, int, int, uint32_t address) {
  mQOS_Log(8, "RTCPSocket::Create: ");
  Close();
  int aside[3];
  int held = 0;
  int fd = -1;
  // Descriptors 0 to 2 belong to the standard streams, but socket can return one if the process
  // has it closed. Each is held open so that the next call yields another: with 0 and 2 free, the
  // loop holds both and keeps the third descriptor.
  for (;;) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      mQOS_Log(3, "RTCPSocket::Create: call to socket failed");
      CloseAside(aside, held);
      return -1;
    }
    if (fd > 2) break;
    aside[held++] = fd;
    if (held == 3) {
      mQOS_Log(3, "CUDPSocket::Create:  socket create failed, invalid socket");
      CloseAside(aside, held);
      return -1;
    }
  }
  CloseAside(aside, held);
  mQOS_Log(8, "RTCPSocket::Create: Socket fd = %d", fd);
  mQOS_Log(8, "RTCPSocket::Create: Binding to port = %d", port);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = address;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    mQOS_Log(3, "RTCPSocket::Create: call to bind failed - port:%d", port);
    close(fd);
    return -1;
  }
  // Stored only after bind succeeded, and before SetDSCP, which works on fd_. A failure to set the
  // DSCP is only logged.
  fd_ = fd;
  SetDSCP(dscp);
  return fd_;
}

// Makes no system call. It copies a whole sockaddr_in, so the address must be an IPv4 one.
int RTCPSocket::Connect(const sockaddr* address) {
  if (fd_ < 0 || address == nullptr) return -1;
  memcpy(&destination_, address, sizeof destination_);
  return 0;
}

int RTCPSocket::Send(const unsigned char* data, int length) {
  if (fd_ < 0) return -1;
  const ssize_t sent = sendto(fd_, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_);
  if (sent == -1) mQOS_Log(3, "RTCPSocket::Send: call to send failed");
  return static_cast<int>(sent);
}

int RTCPSocket::ReceiveFrom(sockaddr* source, unsigned char* buffer, int size) {
  if (fd_ < 0 || source == nullptr) return -1;
  socklen_t len = sizeof(sockaddr_in);
  const ssize_t got = recvfrom(fd_, buffer, static_cast<size_t>(size), 0, source, &len);
  if (got == -1) mQOS_Log(3, "RTCPSocket::ReceiveFrom: call to recvfrom failed");
  return static_cast<int>(got);
}

int RTCPSocket::GetLastError() const { return errno; }

void RTCPSocket::Close() {
  if (fd_ < 0) return;
  mQOS_Log(8, "RTCPSocket::Close: Closing fd %d", fd_.load());
  close(fd_);
  fd_ = -1;
}

void RTCPSocket::SetDSCP(int dscp) {
  mQOS_Log(8, "RTCPSocket::SetDSCP: set bearer DSCP (%d)", dscp);
  const int converted = mHAL_api_getWMMConversion(dscp);
  mQOS_Log(8, "RTCPSocket::SetDSCP: changed bearer DSCP (%d)", converted);
  // The DSCP is the upper six bits of the TOS byte: 46 becomes 184.
  const int tos = converted << 2;
  if (fd_ < 0 || setsockopt(fd_, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0) {
    mQOS_Log(4, "RTCPSocket::SetDSCP: set bearer DSCP (%d) error", tos);
  }
}
