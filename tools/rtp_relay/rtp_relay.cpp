// A UDP relay between two RTP endpoints, with loss and jitter: side A's
// RTP and RTCP come in on one port pair and go out to side B from the other
// pair, and back. Each side's address is learned from the first datagram it
// sends to its own pair. RTP datagrams are dropped at the loss rate and the
// rest each delayed by a uniform random time up to the jitter, so that their
// order is not kept; RTCP goes through at once. The random draws come from
// the seed: a run with the same seed and the same arrivals drops the same
// datagrams. With --pcap every datagram received and sent is written, as a
// raw IPv4/UDP frame with its real addresses and ports, to a pcap file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs a single-threaded poll loop over four UDP sockets, an RTP and an RTCP one for each side.
// main binds both pairs, announces the ports and hands the sockets to Relay. A received RTP
// datagram passes the sender check and the loss draw, then waits in a queue ordered by due time
// until the loop sends it; RTCP skips the draw and the queue. Sending needs the other side's
// address, so a side must have sent something before it can be sent to. The signal handler only
// sets a flag, which the loop tests once a turn.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Microseconds on the monotonic clock, so that setting the wall clock can't move due times: 2 s
// and 500000 ns give 2000500.
int64_t NowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

struct Options {
  std::string address = "127.0.0.1";
  int portA = 0, portB = 0;
  double loss = 0.2;
  int jitterMs = 60;
  uint32_t seed = 1;
  std::string ready, log, pcap;
  int lifetime = 0;
};

void Usage() {
  std::fprintf(stderr,
               "usage: rtp_relay [--address A] [--port-a N] [--port-b N] [--loss RATE] [--jitter-ms MS]\n"
               "                 [--seed N] [--ready FILE] [--log FILE] [--pcap FILE] [--lifetime SECONDS]\n");
}

// Accepts only a whole decimal number within min and max. errno is cleared first because strtol
// sets it on overflow but doesn't reset it; end == text catches text with no digits, and *end
// catches a tail as in "12x". *out is written only on success.
bool Number(const char* text, long min, long max, long* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option takes a value, so a name in last place is an error.
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    long n = 0;
    if (a == "--address") {
      o->address = v;
    } else if (a == "--port-a" && Number(v, 0, 65534, &n)) {
      o->portA = static_cast<int>(n);
    } else if (a == "--port-b" && Number(v, 0, 65534, &n)) {
      o->portB = static_cast<int>(n);
    } else if (a == "--loss") {
      char* end = nullptr;
      o->loss = std::strtod(v, &end);
      // Written as a negated range so that NaN, which strtod accepts, is refused too.
      if (end == v || *end != '\0' || !(o->loss >= 0 && o->loss <= 1)) return false;
    } else if (a == "--jitter-ms" && Number(v, 0, 10000, &n)) {
      o->jitterMs = static_cast<int>(n);
    } else if (a == "--seed" && Number(v, 0, 0xFFFFFFFFL, &n)) {
      o->seed = static_cast<uint32_t>(n);
    } else if (a == "--ready") {
      o->ready = v;
    } else if (a == "--log") {
      o->log = v;
    } else if (a == "--pcap") {
      o->pcap = v;
    } else if (a == "--lifetime" && Number(v, 1, 86400, &n)) {
      o->lifetime = static_cast<int>(n);
    } else {
      return false;
    }
  }
  return true;
}

int Bind(in_addr ip, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = ip;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Asks the socket for its port, which is how a port chosen by the system for port 0 becomes known;
// -1 on failure.
int PortOf(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
  return ntohs(a.sin_port);
}

// An RTP port (even) and the RTCP port above it; port 0 takes a free pair.
bool BindPair(in_addr ip, int port, int fds[2]) {
  // Only port 0 is retried. If the system gives 40001, the socket is closed and another port is
  // tried; if it gives 40002, 40003 must be free as well. A fixed port gets one attempt, and an
  // odd one fails. On success the caller holds both sockets, on failure neither is left open.
  for (int attempt = 0; attempt < 200; ++attempt) {
    fds[0] = Bind(ip, port);
    if (fds[0] < 0) return false;
    const int got = PortOf(fds[0]);
    if (got > 0 && got % 2 == 0 && got < 65535) {
      fds[1] = Bind(ip, got + 1);
      if (fds[1] >= 0) return true;
    }
    close(fds[0]);
    if (port != 0) return false;
  }
  return false;
}

std::string Text(const sockaddr_in& a) {
  char ip[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

// A classic pcap file of raw IPv4 frames (link type 228), each frame
// flushed as it is written so that a relay stopped at any point leaves
// every datagram it handled in the file.
class PcapWriter {
 public:
  bool Open(const std::string& path) {
    f_ = std::fopen(path.c_str(), "wb");
    if (f_ == nullptr) return false;
    // The second word holds two 16-bit version fields, which a little-endian host writes as 2,
    // then 4. The magic number tells a reader the byte order.
    const uint32_t header[6] = {0xa1b2c3d4u, 2u | 4u << 16, 0, 0, 65535, kLinkTypeIpv4};
    return std::fwrite(header, sizeof header, 1, f_) == 1 && std::fflush(f_) == 0;
  }
  ~PcapWriter() {
    if (f_ != nullptr) std::fclose(f_);
  }
  // Builds the IPv4 and UDP headers around the payload and appends one record. Without an open
  // file it does nothing, so Relay can call it whether or not a capture was asked for. The 28
  // bytes are the 20 of the IP header and the 8 of the UDP header, and the IP length field can't
  // exceed 65535.
  void Udp(const sockaddr_in& from, const sockaddr_in& to, const uint8_t* data, size_t n) {
    if (f_ == nullptr || n > 65535 - 28) return;
    std::vector<uint8_t> frame(28 + n);
    uint8_t* ip = frame.data();
    const size_t total = frame.size();
    ip[0] = 0x45;
    Put16(ip + 2, static_cast<uint16_t>(total));
    Put16(ip + 6, 0x4000);  // don't fragment
    ip[8] = 64;
    ip[9] = IPPROTO_UDP;
    std::memcpy(ip + 12, &from.sin_addr, 4);
    std::memcpy(ip + 16, &to.sin_addr, 4);
    // Comes after the other header fields, since it covers them; its own two bytes are still zero
    // from the vector's initialization, as the sum requires.
    Put16(ip + 10, Checksum(ip, 20, 0));
    uint8_t* udp = ip + 20;
    // Ports and addresses are already in network order in sockaddr_in, so they are copied as bytes
    // and not passed through Put16.
    std::memcpy(udp, &from.sin_port, 2);
    std::memcpy(udp + 2, &to.sin_port, 2);
    Put16(udp + 4, static_cast<uint16_t>(8 + n));
    std::memcpy(udp + 8, data, n);
    // The UDP checksum over the pseudo-header and the datagram.
    uint8_t pseudo[12] = {};
    // Eight bytes take the source and destination addresses together, as they are adjacent in the
    // IP header.
    std::memcpy(pseudo, ip + 12, 8);
    pseudo[9] = IPPROTO_UDP;
    Put16(pseudo + 10, static_cast<uint16_t>(8 + n));
    uint16_t sum = Checksum(udp, 8 + n, Sum(pseudo, sizeof pseudo, 0));
    // In UDP over IPv4 a zero checksum means that none was computed, so a computed zero is sent as
    // 0xFFFF.
    Put16(udp + 6, sum == 0 ? 0xFFFF : sum);
    timeval now{};
    // Capture records carry wall-clock time, unlike the relay's own timing.
    gettimeofday(&now, nullptr);
    const uint32_t record[4] = {static_cast<uint32_t>(now.tv_sec), static_cast<uint32_t>(now.tv_usec),
                                static_cast<uint32_t>(total), static_cast<uint32_t>(total)};
    std::fwrite(record, sizeof record, 1, f_);
    std::fwrite(frame.data(), total, 1, f_);
    std::fflush(f_);
  }

 private:
  static constexpr uint32_t kLinkTypeIpv4 = 228;
  static void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
  }
  // Adds big-endian 16-bit words to acc without folding the carries. An odd last byte counts as
  // the high half of a word, so only the last block of a chained sum may have an odd length; the
  // pseudo-header's 12 bytes keep to that.
  static uint32_t Sum(const uint8_t* p, size_t n, uint32_t acc) {
    for (size_t i = 0; i + 1 < n; i += 2) acc += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    if (n % 2 != 0) acc += static_cast<uint32_t>(p[n - 1] << 8);
    return acc;
  }
  static uint16_t Checksum(const uint8_t* p, size_t n, uint32_t acc) {
    // Carries are folded back into the low 16 bits before the complement: 0x1FFFE becomes 0xFFFE +
    // 1 = 0xFFFF, and the result is 0.
    acc = Sum(p, n, acc);
    while (acc > 0xFFFF) acc = (acc & 0xFFFF) + (acc >> 16);
    return static_cast<uint16_t>(~acc);
  }
  FILE* f_ = nullptr;
};

// One direction's counts.
struct Counts {
  // unsent counts datagrams whose destination was not yet learned. The RTP ones were counted in
  // rtpIn as well.
  uint64_t rtpIn = 0, rtpDropped = 0, rtpSent = 0, reordered = 0, rtcp = 0, unsent = 0;
  bool seenSeq = false;
  // The newest sequence number sent so far, valid once seenSeq is set.
  uint16_t lastSeq = 0;
};

// An RTP datagram that survived the loss draw, with its own copy of the bytes because the receive
// buffer is gone by the time it is sent.
struct Pending {
  int64_t due;
  uint64_t order;
  int dir;  // 0: A to B, 1: B to A
  std::vector<uint8_t> data;
  // With std::greater this puts the earliest due time on top. Equal times leave in order of
  // arrival, which the queue alone would not ensure.
  bool operator>(const Pending& o) const { return due != o.due ? due > o.due : order > o.order; }
};

// Holds the relay's state for both directions. In the arrays the first index is the side (0 for A,
// 1 for B) and the second the kind (0 for RTP, 1 for RTCP). It closes neither the sockets nor the
// log.
class Relay {
 public:
  Relay(const Options& o, int a[2], int b[2], FILE* log, PcapWriter* pcap)
      : o_(o), rng_(o.seed), log_(log), pcap_(pcap) {
    fds_[0][0] = a[0];
    fds_[0][1] = a[1];
    fds_[1][0] = b[0];
    fds_[1][1] = b[1];
  }

  // Each turn sends what is due, prints the statistics if their second has passed, then sleeps
  // until the next such event or an arrival. Datagrams still queued when the loop ends are not
  // sent.
  void Run() {
    const int64_t start = NowUs();
    int64_t nextStats = start + 1000000;
    while (!g_stop) {
      const int64_t now = NowUs();
      if (o_.lifetime > 0 && now - start >= int64_t{o_.lifetime} * 1000000) break;
      while (!queue_.empty() && queue_.top().due <= now) {
        // Send reads the queue's own element, so the pop has to come after it.
        Send(queue_.top());
        queue_.pop();
      }
      if (now >= nextStats) {
        Stats("stats");
        // Steps from the planned time and not from now, so that late turns don't make the interval
        // drift.
        nextStats += 1000000;
      }
      int64_t wait = nextStats - now;
      if (!queue_.empty()) wait = std::min(wait, queue_.top().due - now);
      pollfd p[4];
      for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) p[s * 2 + k] = {fds_[s][k], POLLIN, 0};
      // Rounded up to whole milliseconds: 400 µs gives (400 + 999) / 1000 = 1. Rounding down would
      // give 0 and spin until the datagram was due. The maximum with 0 matters when the statistics
      // are overdue, since a negative timeout makes poll wait without limit.
      const int timeout = static_cast<int>(std::max<int64_t>(0, (wait + 999) / 1000));
      const int r = poll(p, 4, timeout);
      // A signal ends poll with EINTR; that is no error, and the loop goes back to test g_stop.
      if (r < 0 && errno != EINTR) {
        std::fprintf(log_, "error poll %s\n", std::strerror(errno));
        break;
      }
      // Undoes the index s * 2 + k: entry 3 is side 1, kind 1. One datagram is read per ready
      // socket, and poll reports the socket again if more are waiting.
      for (int i = 0; r > 0 && i < 4; ++i)
        if (p[i].revents & POLLIN) Receive(i / 2, i % 2);
    }
    Stats("end");
  }

 private:
  void Receive(int side, int kind) {
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    const ssize_t got = recvfrom(fds_[side][kind], buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
    if (got <= 0) return;
    sockaddr_in me{};
    socklen_t m = sizeof me;
    // Recorded before the sender check and the loss draw, so the capture also holds datagrams that
    // are then refused or dropped.
    if (getsockname(fds_[side][kind], reinterpret_cast<sockaddr*>(&me), &m) == 0)
      pcap_->Udp(from, me, buf, static_cast<size_t>(got));
    // RTP and RTCP senders are learned separately, as they use different ports.
    if (!known_[side][kind]) {
      peer_[side][kind] = from;
      known_[side][kind] = true;
      std::fprintf(log_, "learn %c %s from=%s\n", side == 0 ? 'a' : 'b', kind == 0 ? "rtp" : "rtcp",
                   Text(from).c_str());
    } else if (from.sin_addr.s_addr != peer_[side][kind].sin_addr.s_addr ||
               from.sin_port != peer_[side][kind].sin_port) {
      // Only the learned sender is relayed.
      ++foreign_;
      return;
    }
    Counts& c = counts_[side];
    if (kind == 1) {
      ++c.rtcp;
      Forward(side, 1, std::vector<uint8_t>(buf, buf + got));
      return;
    }
    ++c.rtpIn;
    // The draw lies in [0, 1), so a rate of 0 drops nothing and 1 drops everything. Both
    // directions share one generator, and a datagram that is kept takes its jitter draw after this
    // one; changing the number or order of draws changes which datagrams a seed drops.
    if (std::uniform_real_distribution<double>(0, 1)(rng_) < o_.loss) {
      ++c.rtpDropped;
      return;
    }
    const int64_t delay = o_.jitterMs > 0
                              ? std::uniform_int_distribution<int64_t>(0, int64_t{o_.jitterMs} * 1000)(rng_)
                              : 0;
    queue_.push({NowUs() + delay, order_++, side, std::vector<uint8_t>(buf, buf + got)});
  }

  void Send(const Pending& p) {
    Counts& c = counts_[p.dir];
    if (p.data.size() >= 4) {
      const uint16_t seq = static_cast<uint16_t>(p.data[2] << 8 | p.data[3]);
      // The signed 16-bit difference survives wraparound: 2 after 65535 gives 3 and counts as
      // newer, while 5 after 7 gives -2 and counts as reordered. A repeated number gives 0 and is
      // not counted. lastSeq stays put on a late datagram, so the next ones are still compared
      // with the newest.
      if (c.seenSeq && static_cast<int16_t>(seq - c.lastSeq) < 0) {
        ++c.reordered;
      } else {
        c.lastSeq = seq;
        c.seenSeq = true;
      }
    }
    if (Forward(p.dir, 0, p.data)) ++c.rtpSent;
  }

  // To the other side's learned address, from this relay's port there.
  bool Forward(int side, int kind, const std::vector<uint8_t>& data) {
    const int other = 1 - side;
    if (!known_[other][kind]) {
      ++counts_[side].unsent;
      return false;
    }
    const sockaddr_in& to = peer_[other][kind];
    if (sendto(fds_[other][kind], data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(data.size()))
      return false;
    sockaddr_in me{};
    socklen_t m = sizeof me;
    if (getsockname(fds_[other][kind], reinterpret_cast<sockaddr*>(&me), &m) == 0)
      pcap_->Udp(me, to, data.data(), data.size());
    return true;
  }

  void Stats(const char* what) {
    for (int d = 0; d < 2; ++d) {
      const Counts& c = counts_[d];
      std::fprintf(log_,
                   "%s %s rtp_in=%" PRIu64 " dropped=%" PRIu64 " sent=%" PRIu64 " reordered=%" PRIu64
                   " rtcp=%" PRIu64 " unsent=%" PRIu64 "\n",
                   what, d == 0 ? "a->b" : "b->a", c.rtpIn, c.rtpDropped, c.rtpSent, c.reordered, c.rtcp,
                   c.unsent);
    }
    if (foreign_ > 0) std::fprintf(log_, "%s foreign=%" PRIu64 "\n", what, foreign_);
    std::fflush(log_);
  }

  // A reference, so the Options in main must outlive the relay.
  const Options& o_;
  std::mt19937 rng_;
  FILE* log_;
  PcapWriter* pcap_;
  int fds_[2][2];
  sockaddr_in peer_[2][2]{};
  bool known_[2][2]{};
  Counts counts_[2];
  uint64_t foreign_ = 0;
  uint64_t order_ = 0;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> queue_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    Usage();
    return 2;
  }
  in_addr ip{};
  if (inet_pton(AF_INET, o.address.c_str(), &ip) != 1) {
    std::fprintf(stderr, "rtp_relay: bad address %s\n", o.address.c_str());
    return 2;
  }
  int a[2], b[2];
  if (!BindPair(ip, o.portA, a) || !BindPair(ip, o.portB, b)) {
    std::fprintf(stderr, "rtp_relay: cannot bind its ports: %s\n", std::strerror(errno));
    return 1;
  }
  FILE* log = o.log.empty() ? stdout : std::fopen(o.log.c_str(), "w");
  if (log == nullptr) {
    std::fprintf(stderr, "rtp_relay: cannot open %s: %s\n", o.log.c_str(), std::strerror(errno));
    return 1;
  }
  // The handlers are in place before the ready line and file appear, so a process that waits for
  // either can stop the relay through its loop.
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Asks the sockets for the ports, since the options may still say 0.
  std::fprintf(log, "ready address=%s a=%d b=%d loss=%.3f jitter_ms=%d seed=%u\n", o.address.c_str(),
               PortOf(a[0]), PortOf(b[0]), o.loss, o.jitterMs, o.seed);
  std::fflush(log);
  if (!o.ready.empty()) {
    // Written whole under another name, then renamed: a reader never sees half.
    const std::string tmp = o.ready + ".tmp";
    FILE* r = std::fopen(tmp.c_str(), "w");
    // fclose is checked too, because buffered output may fail only when it is flushed there.
    if (r == nullptr || std::fprintf(r, "a %d\nb %d\n", PortOf(a[0]), PortOf(b[0])) < 0 || std::fclose(r) != 0 ||
        std::rename(tmp.c_str(), o.ready.c_str()) != 0) {
      std::fprintf(stderr, "rtp_relay: cannot write %s\n", o.ready.c_str());
      return 1;
    }
  }
  PcapWriter pcap;
  if (!o.pcap.empty() && !pcap.Open(o.pcap)) {
    std::fprintf(stderr, "rtp_relay: cannot write %s: %s\n", o.pcap.c_str(), std::strerror(errno));
    return 1;
  }
  // Takes the writer even if it was never opened; Udp then returns at once.
  Relay relay(o, a, b, log, &pcap);
  relay.Run();
  if (log != stdout) std::fclose(log);
  return 0;
}
