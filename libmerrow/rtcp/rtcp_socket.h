// One UDP socket for RTCP, bound to a local port, with a stored destination.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>

class RTCPSocket {
 public:
  RTCPSocket() = default;
  ~RTCPSocket();
  RTCPSocket(const RTCPSocket&) = delete;
  RTCPSocket& operator=(const RTCPSocket&) = delete;

  // (port, DSCP, 802.1Q enable, priority, VLAN; the last three unused;
  // the local address in network order, 0 for any) the descriptor or -1.
  int Create(unsigned short port, int dscp, bool q8021, int p8021, int vlan, uint32_t address = 0);
  int Connect(const sockaddr* address);
  int Send(const unsigned char* data, int length);
  int ReceiveFrom(sockaddr* source, unsigned char* buffer, int size);
  int GetLastError() const;
  void Close();
  void SetDSCP(int dscp);
  int GetFd() const {
    const int fd = fd_.load();
    return fd > 0 ? fd : -1;
  }

 private:
  std::atomic<int> fd_{-1};  // read by the controller's reader thread
  sockaddr_in destination_{};
};
