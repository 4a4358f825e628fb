// ICMP echo primitives of the library's ping.
#pragma once

#include <netinet/in.h>
#include <sys/time.h>

#include <cstdint>

// Process-wide; filled by the QoS task's ping, one ping at a time.
struct mPING_State {
  static constexpr int kSendBuffer = 4096;
  static constexpr int kHeader = 8;  // ICMP echo header

  int sock = -1;          // raw ICMP socket
  sockaddr_in dest{};     // destination
  char hostname[256] = {};
  int datalen = 56;       // bytes after the ICMP header
  uint16_t ident = 0;
  int timing = 1;         // the send time in the first 8 data bytes
  int ntransmitted = 0;
  int nreceived = 0;
  int tmin = 999999999;   // round trips in ms
  int tmax = 0;
  long tsum = 0;
  int debug = 0;
  unsigned char sendbuf[kSendBuffer] = {};

  // Back to the start values (keeps nothing).
  void Reset() { *this = mPING_State{}; }
};

extern mPING_State g_PingState;

extern "C" {

// One echo request to the destination; 0, or -1.
int send_ICMPEchoReq(void);
// A received IP packet: 0 for an echo reply of ours (counted), else -1.
int print_PacketInfo(const unsigned char* packet, int length, const sockaddr_in* from);
void print_PingResult(void);
// The Internet checksum (RFC 1071).
uint16_t get_ICMPChecksum(const unsigned char* bytes, int length);
// a = a - b.
void get_tvDiff(timeval* a, const timeval* b);

}  // extern "C"
