// Probes go out on one UDP socket with IP_TTL set per hop; the ICMP answers
// (time exceeded, unreachable) come back on the socket's error queue with
// IP_RECVERR, which needs no raw socket.
#include "libmerrow/probe/traceroute.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Non-zero while a run holds the engine; atomic because the claim and the release may come from
// different threads.
std::atomic<int> gStartFlag{0};
// A request, not an interruption: it is looked at before each probe, so a wait already begun runs
// to its answer or deadline first.
std::atomic<int> gCancel{0};

using Clock = std::chrono::steady_clock;

// The result of one probe; the other fields mean something only when got is true.
struct Reply {
  bool got = false;
  uint32_t from = 0;  // network order
  int code = 0;       // 0 router; c + 1 for unreachable code c
  double ms = 0;
};

// Waits for the answer to probe `seq` until `deadline`; other answers are
// ignored.
Reply Await(int fd, uint16_t seq, Clock::time_point sent, Clock::time_point deadline) {
  Reply r;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The one exit without an answer: time-outs, interrupted polls and rejected messages all
    // return to this test.
    if (left <= 0) return r;
    // poll reports POLLERR when a message is waiting on the socket's error queue, which is where
    // IP_RECVERR puts the ICMP answers.
    pollfd p{fd, POLLERR, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    unsigned char data[64];
    char control[512];
    sockaddr_in offender{};
    iovec iov{data, sizeof data};
    msghdr m{};
    m.msg_name = &offender;
    m.msg_namelen = sizeof offender;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(fd, &m, MSG_ERRQUEUE);
    if (got < 0) continue;
    const auto now = Clock::now();
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
      sock_extended_err err;
      memcpy(&err, CMSG_DATA(c), sizeof err);
      if (err.ee_origin != SO_EE_ORIGIN_ICMP) continue;
      // The data read from the error queue is the payload of the probe that caused the error. Its
      // first two bytes are the sequence, high byte first: 258 is sent as 1, 2. Late answers to
      // earlier probes are dropped here.
      if (got < 2 || ((data[0] << 8) | data[1]) != seq) continue;
      sockaddr_in from;
      memcpy(&from, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))), sizeof from);
      // Type 11 code 0 is a router reporting that the TTL ran out; type 3 is destination
      // unreachable. Adding 1 keeps unreachable code 0 apart from the router case, so port
      // unreachable, code 3, is returned as 4.
      if (err.ee_type == 11 && err.ee_code == 0) {
        r.code = 0;
      } else if (err.ee_type == 3) {
        r.code = err.ee_code + 1;
      } else {
        continue;
      }
      r.got = true;
      r.from = from.sin_addr.s_addr;
      r.ms = std::chrono::duration<double, std::milli>(now - sent).count();
      return r;
    }
  }
}

}  // namespace

extern "C" {

void cancelTraceroute(void) { gCancel.store(1); }
void setTrStartFlag(int flag) { gStartFlag.store(flag); }
int getTrStartFlag(void) { return gStartFlag.load(); }
int claimTrStartFlag(int flag) {
  int idle = 0;
  // Test and set are one atomic step, so of two callers that find the engine idle just one gets 1.
  return gStartFlag.compare_exchange_strong(idle, flag) ? 1 : 0;
}

int startTraceroute(const char* address, const char* source, int resolve, int maxTtl, int waitSec,
                    TracerouteHopFn callback, int debug) {
  if (address == nullptr) {
    if (debug) printf("tr error: remote address is NULL\n");
    return -1;
  }
  int a, b, c, d;
  sockaddr_in dest{};
  dest.sin_family = AF_INET;
  if (sscanf(address, "%d.%d.%d.%d", &a, &b, &c, &d) != 4 ||
      inet_pton(AF_INET, address, &dest.sin_addr) != 1) {
    if (debug) printf("tr error: remote address is wrong format\n");
    return -1;
  }
  // Without this, a cancel left over from an earlier run would stop the new one before its first
  // probe.
  gCancel.store(0);
  // Values out of range take the default and are not clamped: 0 or 40 hops gives 30, and a wait of
  // 9 seconds gives 5.
  const int hops = maxTtl >= 1 && maxTtl <= 29 ? maxTtl : kTrMaxHops;
  const int wait = waitSec >= 1 && waitSec <= 4 ? waitSec : 5;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    if (debug) printf("tr error: socket\n");
    return -1;
  }
  const int on = 1;
  // Has to be on before the first probe, or the ICMP answers would not be queued for Await to
  // read.
  setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  if (source != nullptr) {
    sockaddr_in src{};
    src.sin_family = AF_INET;
    if (inet_pton(AF_INET, source, &src.sin_addr) != 1) {
      if (debug) printf("error: unknown host %s\n", source);
      close(fd);
      return -1;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
      if (debug) printf("tr error: bind\n");
      close(fd);
      return -1;
    }
  }
  if (debug) {
    printf("tr info: dest = %s (%s)\n", address, address);
    printf("hops max = %d, packet size = %d\n", hops, 40);
  }
  (void)resolve;
  uint16_t seq = 0;
  for (int hop = 1; hop <= hops; ++hop) {
    char line[128];
    int used = snprintf(line, sizeof line, "%2d ", hop);
    unsigned short times[kTrProbesPerHop];
    uint32_t last = 0;
    bool reached = false;
    int unreachable = 0, timedOut = 0;
    setsockopt(fd, IPPROTO_IP, IP_TTL, &hop, sizeof hop);
    for (int probe = 0; probe < kTrProbesPerHop; ++probe) {
      // This exit puts the start flag back to idle itself; the other returns leave it as it was. A
      // hop that is only partly probed is not reported.
      if (gCancel.load()) {
        close(fd);
        if (debug) printf("tr info: Traceroute cancelled.\n");
        gStartFlag.store(0);
        return 0;
      }
      ++seq;
      // The port rises with the sequence, so the first probe goes to 33435 and the ninetieth, the
      // last of hop 30, to 33524.
      dest.sin_port = htons(static_cast<uint16_t>(kTrFirstPort + seq));
      unsigned char payload[12] = {static_cast<unsigned char>(seq >> 8),
                                   static_cast<unsigned char>(seq), static_cast<unsigned char>(hop)};
      const auto sent = Clock::now();
      // The three tolerated errors can be an earlier probe's ICMP answer surfacing on this call.
      // Another error requests a cancel, which takes effect at the next probe, if there is one.
      if (sendto(fd, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest) < 0 &&
          errno != ECONNREFUSED && errno != EHOSTUNREACH && errno != ENETUNREACH) {
        gCancel.store(1);
      }
      const Reply r = Await(fd, seq, sent, sent + std::chrono::seconds(wait));
      const char* mark = "";
      if (!r.got) {
        times[probe] = kTrNoAnswer;
        ++timedOut;
        mark = " *";
      } else {
        // The address is printed when it differs from the previous answer of this hop, so three
        // replies from one router show it once. The test of used is needed because snprintf
        // returns the length it wanted, which can exceed the buffer.
        if (r.from != last && used < static_cast<int>(sizeof line)) {
          char text[INET_ADDRSTRLEN];
          inet_ntop(AF_INET, &r.from, text, sizeof text);
          used += snprintf(line + used, sizeof line - used, " %s", text);
          last = r.from;
        }
        const double ms = r.ms < 1 ? 1 : r.ms;
        // Times are held between 1 and 65534, which keeps 65535 free for no answer: 0.4 ms is
        // stored as 1 and 12.9 ms as 12.
        times[probe] = static_cast<unsigned short>(ms > 65534 ? 65534 : ms);
        switch (r.code) {
          case 0: break;
          // Port unreachable means the probe got to a host with nothing listening on that port, so
          // the destination is reached.
          case 4: reached = true; mark = hop <= 1 ? "! " : ""; break;  // port unreachable
          case 3: reached = true; mark = "!P"; break;
          case 1: ++unreachable; mark = "!N"; break;
          case 2: ++unreachable; mark = "!H"; break;
          case 5: ++unreachable; mark = "!F"; break;
          case 6: ++unreachable; mark = " !S"; break;
          case 14: ++unreachable; mark = "!X"; break;
          default: ++unreachable; break;
        }
      }
      if (used < static_cast<int>(sizeof line)) {
        used += snprintf(line + used, sizeof line - used, "%s", mark);
      }
    }
    // Two unreachable answers, or three time-outs, end the run without reporting this hop. A hop
    // with two time-outs and one router answer is still reported.
    if (!reached && unreachable >= 2) break;
    if (timedOut == kTrProbesPerHop) break;
    // The line buffer belongs to this loop pass, so the callback may use it only until it returns.
    // The address passed is that of the last responder, or 0.
    if (callback) callback(reached ? 1 : 0, hop, ntohl(last), times[0], times[1], times[2], line);
    if (reached) {
      if (debug) printf("tr info: Traceroute done 1.\n");
      break;
    }
  }
  close(fd);
  if (debug) printf("tr info: Traceroute done 2.\n");
  return 0;
}

}  // extern "C"
