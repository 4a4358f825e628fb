#include "libmerrow/foundation/ping.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/os.h"

mPING_State g_PingState;

namespace {

constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;

void Put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void Put32(unsigned char* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v >> 16));
  Put16(p + 2, static_cast<uint16_t>(v));
}
uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Get32(const unsigned char* p) {
  return (static_cast<uint32_t>(Get16(p)) << 16) | Get16(p + 2);
}

}  // namespace

extern "C" {

uint16_t get_ICMPChecksum(const unsigned char* bytes, int length) {
  uint32_t sum = 0;
  int i = 0;
  for (; i + 1 < length; i += 2) sum += Get16(bytes + i);
  if (i < length) sum += static_cast<uint32_t>(bytes[i]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void get_tvDiff(timeval* a, const timeval* b) {
  a->tv_usec -= b->tv_usec;
  if (a->tv_usec < 0) {
    --a->tv_sec;
    a->tv_usec += 1000000;
  }
  a->tv_sec -= b->tv_sec;
}

int send_ICMPEchoReq(void) {
  mPING_State& s = g_PingState;
  if (s.datalen < 0 || s.datalen > mPING_State::kSendBuffer - mPING_State::kHeader) return -1;
  unsigned char* p = s.sendbuf;
  const int length = mPING_State::kHeader + s.datalen;
  p[0] = kEchoRequest;
  p[1] = 0;
  Put16(p + 2, 0);
  Put16(p + 4, s.ident);
  Put16(p + 6, static_cast<uint16_t>(s.ntransmitted++));
  unsigned char* data = p + mPING_State::kHeader;
  int from = 0;
  if (s.timing && s.datalen >= 8) {
    timeval now{};
    plat::os::GetTimeOfDay(&now);
    Put32(data, static_cast<uint32_t>(now.tv_sec));
    Put32(data + 4, static_cast<uint32_t>(now.tv_usec));
    from = 8;
  }
  for (int i = from; i < s.datalen; ++i) data[i] = static_cast<unsigned char>(i);
  Put16(p + 2, get_ICMPChecksum(p, length));
  const ssize_t n = sendto(s.sock, p, static_cast<size_t>(length), 0,
                           reinterpret_cast<const sockaddr*>(&s.dest), sizeof s.dest);
  if (n < 0) {
    if (s.debug) printf("ping error: sendto: %s\n", std::strerror(errno));
    return -1;
  }
  if (n != length && s.debug) {
    printf("ping info: hostname=%s, packet size=%d, ret=%d\n", s.hostname, length,
           static_cast<int>(n));
  }
  return 0;
}

int print_PacketInfo(const unsigned char* packet, int length, const sockaddr_in* from) {
  mPING_State& s = g_PingState;
  char where[INET_ADDRSTRLEN] = "";
  if (from != nullptr) inet_ntop(AF_INET, &from->sin_addr, where, sizeof where);
  if (packet == nullptr || length < 1) return -1;
  const int hlen = (packet[0] & 0x0F) * 4;
  if (length < hlen + mPING_State::kHeader) {
    if (s.debug) printf("ping info: packet too short, packet size=%d, from=%s\n", length, where);
    return -1;
  }
  const unsigned char* icmp = packet + hlen;
  if (icmp[0] != kEchoReply || Get16(icmp + 4) != s.ident) return -1;
  const int icmp_length = length - hlen;
  const bool timed = s.timing && icmp_length >= mPING_State::kHeader + 8;
  int rtt = 0;
  if (timed) {
    timeval now{};
    plat::os::GetTimeOfDay(&now);
    const unsigned char* data = icmp + mPING_State::kHeader;
    timeval sent{};
    sent.tv_sec = static_cast<time_t>(Get32(data));
    sent.tv_usec = static_cast<suseconds_t>(Get32(data + 4));
    get_tvDiff(&now, &sent);
    rtt = static_cast<int>(now.tv_sec * 1000 + now.tv_usec / 1000);
    s.tsum += rtt;
    if (rtt < s.tmin) s.tmin = rtt;
    if (rtt > s.tmax) s.tmax = rtt;
  }
  if (s.debug) {
    printf("ping info: packet size=%d, from=%s, icmp_seq=%d,", icmp_length, where, Get16(icmp + 6));
    if (timed) {
      printf(" time=%d ms\n", rtt);
    } else {
      printf("\n");
    }
  }
  ++s.nreceived;
  return 0;
}

void print_PingResult(void) {
  const mPING_State& s = g_PingState;
  fflush(stdout);
  printf("\n");
  printf("ping info: transmitted packets=%d\n", s.ntransmitted);
  printf("ping info: received packets=%d\n", s.nreceived);
  if (s.ntransmitted > 0) {
    if (s.nreceived > s.ntransmitted) {
      printf("ping info: packet loss=unexpected packets!\n");
    } else {
      printf("ping info: packet loss=%d\n", s.ntransmitted - s.nreceived);
    }
  }
  if (s.nreceived > 0 && s.timing) {
    printf("ping info: round-trip (ms)  min=%d\n", s.tmin);
    printf("ping info: round-trip (ms)  avg=%d\n", static_cast<int>(s.tsum / s.nreceived));
    printf("ping info: round-trip (ms)  max=%d\n", s.tmax);
  }
  fflush(stdout);
}

}  // extern "C"
