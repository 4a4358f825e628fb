// Packet and DHCP sockets of the interface. Without the network mode the
// emulator answers DHCP itself with a fixed lease; ARP frames seen on the
// interface feed the duplicate-address queries.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wlan/wlan.h"

namespace plat::wlan {
namespace {

// Hands out packet and DHCP descriptors: kernel sockets in the network mode, otherwise one half of
// a datagram pair. The other half joins g_ends, where one detached thread polls it, passes
// datagrams to Serve and sends any reply back on the same end. The end's kind decides whether the
// bytes are read as an IP frame, a bare BOOTP message or ARP. g_mu guards the lease and the ends;
// a byte on the wake pipe makes the thread pick up a new end.
constexpr uint16_t kClientPort = 68;
constexpr uint16_t kServerPort = 67;
constexpr size_t kBootpFixed = 236;
constexpr uint32_t kMagicCookie = 0x63825363;

// Addresses are in network order and go into packets as they are; seconds is in host order and
// Reply converts it.
struct Lease {
  uint32_t address = htonl(0x7F000001);
  uint32_t netmask = htonl(0xFF000000);
  uint32_t server = htonl(0x7F000001);
  uint32_t seconds = 86400;
  uint32_t router = htonl(kEmulatedRouter);
};
// The emulated router's MAC.
constexpr uint8_t kRouterMac[6] = {0x02, 0x00, 0x5E, 0x00, 0x00, 0xFE};

// Never destroyed: the detached server thread may outlive static
// destruction at exit.
std::mutex& g_mu = *new std::mutex();
Lease g_lease;
// Server ends: raw (IP frames), UDP payloads, or ARP frames.
enum class EndKind { kRaw, kUdp, kArp };
struct ServerEnd {
  int fd;
  EndKind kind;
};
std::vector<ServerEnd>& g_ends = *new std::vector<ServerEnd>();
bool g_server_started = false;
int g_wake[2] = {-1, -1};

// Adds big-endian 16-bit words, takes an odd last byte as a high byte, folds the carries and
// inverts: 0x1FFFE folds to 0xFFFF and gives 0. The result is in host order, so callers apply
// htons; `sum` brings in a pseudo-header.
uint16_t Checksum(const uint8_t* p, size_t n, uint32_t sum = 0) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (n & 1) sum += static_cast<uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// The DHCP message type of a BOOTP message, or 0; bounded by `n`.
int MessageType(const uint8_t* m, size_t n) {
  if (n < kBootpFixed + 4) return 0;
  uint32_t cookie;
  std::memcpy(&cookie, m + kBootpFixed, 4);
  if (ntohl(cookie) != kMagicCookie) return 0;
  size_t i = kBootpFixed + 4;
  while (i < n) {
    uint8_t code = m[i];
    if (code == 255) break;
    if (code == 0) {
      ++i;
      continue;
    }
    // Code, length byte and value must all lie inside `n`: a message type at 240 has its value at
    // 242, so n must be at least 243. A cut-off option ends the walk.
    if (i + 1 >= n || i + 2 + m[i + 1] > n) break;
    if (code == 53 && m[i + 1] == 1) return m[i + 2];
    i += 2 + m[i + 1];
  }
  return 0;
}

// Reads `req` up to byte 43, which Serve covers by requiring 236 bytes. `type` is the answer's
// type, not the request's.
std::vector<uint8_t> Reply(const uint8_t* req, int type, const Lease& l) {
  std::vector<uint8_t> r(kBootpFixed, 0);
  r[0] = 2;
  r[1] = 1;
  r[2] = 6;
  std::memcpy(&r[4], req + 4, 4);     // xid
  std::memcpy(&r[10], req + 10, 2);   // flags
  std::memcpy(&r[16], &l.address, 4); // yiaddr
  std::memcpy(&r[20], &l.server, 4);  // siaddr
  std::memcpy(&r[28], req + 28, 16);  // chaddr
  // Appends by resizing and copying into the data, not by a ranged insert.
  auto append = [&](const void* p, size_t n) {
    const size_t at = r.size();
    r.resize(at + n);
    if (n != 0) std::memcpy(r.data() + at, p, n);
  };
  const uint32_t cookie = htonl(kMagicCookie);
  append(&cookie, 4);
  auto opt = [&](uint8_t code, const void* p, uint8_t n) {
    const uint8_t head[2] = {code, n};
    append(head, 2);
    append(p, n);
  };
  uint8_t t = static_cast<uint8_t>(type);
  opt(53, &t, 1);
  opt(54, &l.server, 4);
  uint32_t secs = htonl(l.seconds);
  opt(51, &secs, 4);
  opt(1, &l.netmask, 4);
  if (l.router != 0) opt(3, &l.router, 4);
  r.push_back(255);
  // The options end at 268 bytes, or 262 without a router; zeros fill up to 300, the traditional
  // BOOTP minimum.
  if (r.size() < 300) r.resize(300, 0);
  return r;
}

std::vector<uint8_t> IpUdpFrame(const std::vector<uint8_t>& payload, uint32_t src) {
  size_t ulen = 8 + payload.size();
  std::vector<uint8_t> f(20 + ulen, 0);
  f[0] = 0x45;
  uint16_t tot = htons(static_cast<uint16_t>(f.size()));
  std::memcpy(&f[2], &tot, 2);
  f[8] = 64;
  f[9] = 17;
  std::memcpy(&f[12], &src, 4);
  uint32_t bcast = 0xFFFFFFFF;
  std::memcpy(&f[16], &bcast, 4);
  // Summed while the checksum field is still zero and after the other header fields are set.
  uint16_t hc = htons(Checksum(f.data(), 20));
  std::memcpy(&f[10], &hc, 2);
  uint16_t v = htons(kServerPort);
  std::memcpy(&f[20], &v, 2);
  v = htons(kClientPort);
  std::memcpy(&f[22], &v, 2);
  v = htons(static_cast<uint16_t>(ulen));
  std::memcpy(&f[24], &v, 2);
  std::memcpy(&f[28], payload.data(), payload.size());
  uint32_t pseudo = 0;
  for (int i = 12; i < 20; i += 2) pseudo += static_cast<uint32_t>(f[i] << 8 | f[i + 1]);
  pseudo += 17 + static_cast<uint32_t>(ulen);
  uint16_t uc = Checksum(&f[20], ulen, pseudo);
  // Zero on the wire means that no checksum was computed, so a result of zero is sent as 0xFFFF.
  if (uc == 0) uc = 0xFFFF;
  uc = htons(uc);
  std::memcpy(&f[26], &uc, 2);
  return f;
}

// An ARP request for the router gets the router's reply.
std::vector<uint8_t> ServeArp(const uint8_t* d, size_t n) {
  if (n < 28 || d[0] != 0 || d[1] != 1 || d[2] != 8 || d[3] != 0 || d[6] != 0 || d[7] != 1) return {};
  uint32_t tpa;
  std::memcpy(&tpa, d + 24, 4);
  uint32_t router;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    router = g_lease.router;
  }
  if (router == 0 || tpa != router) return {};
  std::vector<uint8_t> r(28, 0);
  std::memcpy(r.data(), d, 6);
  r[6] = 0;
  r[7] = 2;
  std::memcpy(&r[8], kRouterMac, 6);
  std::memcpy(&r[14], &router, 4);
  std::memcpy(&r[18], d + 8, 10);  // the asker's MAC and address
  return r;
}

// One datagram from a client end: the reply to send back, or nothing.
std::vector<uint8_t> Serve(const uint8_t* d, size_t n, EndKind kind) {
  if (kind == EndKind::kArp) return ServeArp(d, n);
  const bool raw = kind == EndKind::kRaw;
  const uint8_t* m = d;
  size_t mn = n;
  if (raw) {
    if (n < 28 || (d[0] >> 4) != 4 || d[9] != 17) return {};
    // The low nibble counts 32-bit words: 0x45 gives 20 bytes. IP options move the UDP header
    // back, so the length is checked again before the ports are read.
    size_t ihl = (d[0] & 0xF) * 4u;
    if (ihl < 20 || n < ihl + 8) return {};
    uint16_t dport = static_cast<uint16_t>(d[ihl + 2] << 8 | d[ihl + 3]);
    uint16_t ulen = static_cast<uint16_t>(d[ihl + 4] << 8 | d[ihl + 5]);
    // A UDP length below 8 would wrap `mn`, and one past the datagram would let the parser read
    // beyond it. Bytes after that length are ignored.
    if (dport != kServerPort || ulen < 8 || ihl + ulen > n) return {};
    m = d + ihl + 8;
    mn = ulen - 8u;
  }
  if (mn < kBootpFixed || m[0] != 1) return {};
  int type = MessageType(m, mn);
  Lease l;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    l = g_lease;
  }
  // Discover (1) gets an offer (2), request (3) an acknowledgement (5); other types get no reply.
  int answer = type == 1 ? 2 : type == 3 ? 5 : 0;
  if (!answer) return {};
  auto r = Reply(m, answer, l);
  return raw ? IpUdpFrame(r, l.server) : r;
}

// Each pass copies the ends under g_mu but polls without it, so ends can be added meanwhile. Slot
// 0 of `fds` is the wake pipe, hence fds[i] pairs with ends[i - 1]. A poll failure other than
// EINTR ends the thread.
void ServerLoop() {
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<ServerEnd> ends;
    {
      std::lock_guard<std::mutex> lk(g_mu);
      fds.push_back({g_wake[0], POLLIN, 0});
      for (auto& e : g_ends) fds.push_back({e.fd, POLLIN, 0});
      ends = g_ends;
    }
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds[0].revents) {
      char c;
      (void)!read(g_wake[0], &c, 1);
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      uint8_t buf[2048];
      ssize_t n = recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
      // An empty read, a hard receive error or a hang-up retires the end. It is found by
      // descriptor because an earlier erase in this pass shifts the indexes of g_ends.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || (fds[i].revents & (POLLHUP | POLLERR))) {
        std::lock_guard<std::mutex> lk(g_mu);
        for (auto it = g_ends.begin(); it != g_ends.end(); ++it) {
          if (it->fd == fds[i].fd) {
            close(it->fd);
            g_ends.erase(it);
            break;
          }
        }
        continue;
      }
      if (n < 0) continue;
      auto r = Serve(buf, static_cast<size_t>(n), ends[i - 1].kind);
      if (!r.empty()) send(fds[i].fd, r.data(), r.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
  }
}

int EmulatedEnd(EndKind kind) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  std::lock_guard<std::mutex> lk(g_mu);
  // The pipe must exist before the thread polls it. The thread then waits on g_mu until this call
  // returns, so its first copy already holds the new end. After a pipe failure the next call tries
  // again.
  if (!g_server_started) {
    if (pipe2(g_wake, O_CLOEXEC) != 0) {
      close(sv[0]);
      close(sv[1]);
      return -1;
    }
    // Lives as long as the program: it only answers its own socket ends.
    std::thread(ServerLoop).detach();
    g_server_started = true;
  }
  g_ends.push_back({sv[1], kind});
  char c = 0;
  (void)!write(g_wake[1], &c, 1);
  return sv[0];
}

int InterfaceIndex(int fd) {
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, kInterfaceName, IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFINDEX, &ifr) != 0) return -1;
  return ifr.ifr_ifindex;
}

std::atomic<bool> g_arp_stop{false};
std::thread g_arp;

}  // namespace

// SOCK_DGRAM leaves the link header to the kernel, so buffers start at the IP or ARP header.
// Without the network mode, a protocol other than ETH_P_IP gets an ARP end.
int OpenPacketSocket(uint16_t protocol) {
  if (!NetworkMode()) return EmulatedEnd(protocol == ETH_P_IP ? EndKind::kRaw : EndKind::kArp);
  int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(protocol));
  if (fd < 0) return -1;
  sockaddr_ll ll{};
  ll.sll_family = AF_PACKET;
  ll.sll_protocol = htons(protocol);
  ll.sll_ifindex = InterfaceIndex(fd);
  if (ll.sll_ifindex < 0 || bind(fd, reinterpret_cast<sockaddr*>(&ll), sizeof ll) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int OpenDhcpUdpSocket() {
  if (!NetworkMode()) return EmulatedEnd(EndKind::kUdp);
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, kInterfaceName, sizeof kInterfaceName);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(kClientPort);
  if (bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

ssize_t PacketSend(int fd, const void* buf, size_t len) {
  if (!NetworkMode()) return send(fd, buf, len, MSG_NOSIGNAL);
  // The frame goes out as the socket's own protocol (IP or ARP).
  sockaddr_ll ll{};
  socklen_t len_ll = sizeof ll;
  // The bound address supplies the protocol chosen at opening; only the interface and the
  // broadcast destination are filled in afterwards.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ll), &len_ll) != 0) return -1;
  ll.sll_family = AF_PACKET;
  ll.sll_ifindex = InterfaceIndex(fd);
  ll.sll_halen = 6;
  std::memset(ll.sll_addr, 0xFF, 6);
  return sendto(fd, buf, len, 0, reinterpret_cast<sockaddr*>(&ll), sizeof ll);
}

ssize_t UdpSendTo(int fd, const void* buf, size_t len, uint32_t address, uint16_t port) {
  if (!NetworkMode()) return send(fd, buf, len, MSG_NOSIGNAL);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = address;
  in.sin_port = port;
  return sendto(fd, buf, len, 0, reinterpret_cast<sockaddr*>(&in), sizeof in);
}

void SetEmulatedLease(uint32_t address, uint32_t netmask, uint32_t server, uint32_t lease_seconds, uint32_t router) {
  std::lock_guard<std::mutex> lk(g_mu);
  // Positional, so the order must follow the fields of Lease. A zero router drops the router
  // option and silences the ARP answers.
  g_lease = {address, netmask, server, lease_seconds, router};
}

bool StartArpWatcher() {
  if (!NetworkMode() || g_arp.joinable()) return false;
  int fd = OpenPacketSocket(ETH_P_ARP);
  if (fd < 0) return false;
  // An earlier stop leaves the flag true; unless it is cleared before the thread starts, the loop
  // would end at once.
  g_arp_stop = false;
  g_arp = std::thread([fd] {
    while (!g_arp_stop) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      uint8_t buf[128];
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) ArpSeen(buf, static_cast<size_t>(n));
    }
    close(fd);
  });
  return true;
}

// The watcher sees the flag within about 100 ms on a quiet interface and closes its own
// descriptor. Stop a running watcher before exit: destroying a joinable std::thread calls
// std::terminate.
void StopArpWatcher() {
  if (!g_arp.joinable()) return;
  g_arp_stop = true;
  g_arp.join();
}

}  // namespace plat::wlan
