// The IPv4 datagram socket of an audio session's RTP media, with the audio
// DSCP on outgoing packets and the TTL and TOS of each arriving datagram
// handed to the QoS monitor; and the media millisecond clock.
#pragma once

#include <netinet/in.h>

#include <cstdint>

class CUDPSocket {
 public:
  CUDPSocket() = default;
  ~CUDPSocket();
  CUDPSocket(const CUDPSocket&) = delete;
  CUDPSocket& operator=(const CUDPSocket&) = delete;

  // The descriptor (never 0, 1 or 2), or -1.
  int Create();
  // Bound to the dotted address (none: any) and port.
  int Create(const char* address, unsigned short port);
  // 1; -1 without a descriptor or when the connect fails. Without an
  // address or port the socket is left unconnected.
  int Connect(const char* address, unsigned short port);
  // -1 without a descriptor or when not connected.
  int Send(const void* bytes, int length);
  // The length; 0 without a descriptor or when a non-blocking socket has
  // nothing waiting; -1.
  int Receive(void* buffer, int size);
  // 0 non-blocking, above 0 blocking; 1, or -1.
  int SetBlockingMode(int mode);
  int SetTOS();
  int ChangeDSCP(int dscp);
  int Close();
  int GetLastError();
  int GetDescriptor() const { return mFd; }
  bool IsConnected() const { return mConnected != 0; }

 private:
  int ApplyDscp(int dscp, const char* who, const char* ok_text, const char* fail_text);

  int mFd = -1;
  int mBlocking = 1;
  sockaddr_in mPeer{};
  int mConnected = 0;
};

// One datagram with its control data; the TOS, TTL and a time stamp go to
// the QoS filter of media_qos_ops.h. The length, or the receive's failure.
int mAAL_recvfrom_flags(int fd, void* buffer, int length);

// The time of day.
void mAAL_get_cur_time(long* seconds, long* milliseconds);
long mAAL_diff_time(long seconds1, long ms1, long seconds2, long ms2);
// The time of day in milliseconds, modulo 2 to the 32.
uint32_t mAAL_OSGetCurrentTime();
