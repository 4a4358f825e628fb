/*
 * Sends echo requests to one IPv4 address and waits for the reply to each before sending the next.
 * SendPing holds the process-wide lock for the whole run, because it, the sender, the packet
 * printer and the wait all work on g_PingState. The first failed or unanswered try ends the run.
 * Raw and datagram ICMP sockets are both handled: the wait gives them one packet layout, and the
 * identifier is chosen by socket kind.
 */
#include "libmerrow/probe/send_ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "libmerrow/foundation/ping.h"
#include "platform/os/os.h"

namespace {

std::mutex gPingLock;  // the engine's state serves one ping at a time
constexpr int kTryWaitMs = 3010;

// An echo reply carrying the sequence of the try just sent: a late reply
// to an earlier try does not answer this one.
bool AnswersThisTry(const unsigned char* packet, int length) {
  // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes. Another 8 bytes must follow
  // for the ICMP header, whose bytes 6 and 7 are the sequence.
  const int hlen = (packet[0] & 0x0F) * 4;
  if (length < hlen + 8) return false;
  const unsigned char* icmp = packet + hlen;
  const auto sequence = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
  // The cast wraps the counter as the 16-bit field does: at 65537 transmitted, 65536 becomes
  // sequence 0.
  return sequence == static_cast<uint16_t>(g_PingState.ntransmitted - 1);
}

// Waits for our echo reply until the try's deadline; 0, or -1.
int AwaitReply(bool raw) {
  mPING_State& s = g_PingState;
  const int before = s.nreceived;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTryWaitMs);
  unsigned char packet[20 + mPING_State::kSendBuffer];
  for (;;) {
    // The time left is measured against a fixed deadline, so stray packets and interrupted calls
    // do not lengthen the try. A poll that times out also comes back here, to the single time-out
    // exit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      if (s.debug) printf("ping info: Time out in send_ICMPEchoReq\n");
      return -1;
    }
    pollfd p{s.sock, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // A datagram socket gives the ICMP message alone: a plain IP header
    // goes in front so that one check reads both kinds.
    unsigned char* at = raw ? packet : packet + 20;
    const ssize_t n = recvfrom(s.sock, at, mPING_State::kSendBuffer, 0,
                               reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (s.debug) printf("ping error: recvfrom\n");
      return -1;
    }
    int length = static_cast<int>(n);
    if (!raw) {
      memset(packet, 0, 20);
      packet[0] = 0x45;
      length += 20;
    }
    // A match needs the right sender, the right sequence, a 0 from print_PacketInfo and a rise in
    // nreceived; otherwise the wait goes on.
    if (from.sin_addr.s_addr == s.dest.sin_addr.s_addr && AnswersThisTry(packet, length) &&
        print_PacketInfo(packet, length, &from) == 0 && s.nreceived > before) {
      return 0;
    }
  }
}

}  // namespace

extern "C" int SendPing(const char* address, int count, int datalen, int debug) {
  std::lock_guard<std::mutex> hold(gPingLock);
  mPING_State& s = g_PingState;
  s.Reset();
  s.debug = debug;
  int a, b, c, d;
  // The scan wants four dotted numbers and inet_pton then checks their range, so a first number of
  // 300 passes here and fails there.
  if (address == nullptr || sscanf(address, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) {
    if (debug) printf("ping error: remote address is wrong format\n");
    return -1;
  }
  s.dest.sin_family = AF_INET;
  if (inet_pton(AF_INET, address, &s.dest.sin_addr) != 1) {
    if (debug) printf("ping error: unknown host %s\n", address);
    return -1;
  }
  snprintf(s.hostname, sizeof s.hostname, "%s", address);
  s.datalen = datalen == 0 ? 56 : datalen;
  if (s.datalen > mPING_State::kSendBuffer - mPING_State::kHeader || s.datalen < 0) {
    if (debug) printf("ping error: too large packet size\n");
    return -1;
  }
  s.timing = s.datalen >= 8;
  const int wanted = count > 0 ? count : 1;
  bool raw = true;
  s.sock = plat::os::OpenPingSocket(&raw);
  if (s.sock < 0) {
    if (debug) printf("ping error: socket\n");
    return -1;
  }
  s.ident = static_cast<uint16_t>(getpid());
  // On a Linux ICMP datagram socket the kernel uses the local port as the echo identifier. Binding
  // port 0 has one assigned, and reading it back gives the value that replies will carry.
  if (!raw) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    local.sin_family = AF_INET;
    bind(s.sock, reinterpret_cast<sockaddr*>(&local), sizeof local);
    getsockname(s.sock, reinterpret_cast<sockaddr*>(&local), &len);
    s.ident = ntohs(local.sin_port);
  }
  if (debug) printf("ping info: to=%s (%s), data size=%d\n", address, address, s.datalen);
  int result = 0;
  while (s.nreceived < wanted) {
    if ((result = send_ICMPEchoReq()) != 0) break;
    if ((result = AwaitReply(raw)) != 0) break;
  }
  if (result == 0 && debug) print_PingResult();
  close(s.sock);
  s.sock = -1;
  return result;
}
