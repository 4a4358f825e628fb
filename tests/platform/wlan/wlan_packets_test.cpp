/*
 * Sends hand-built DHCP and ARP messages through the driver's packet and UDP sockets and checks
 * the emulated server's answers byte by byte. Bootp builds a client message, Frame puts IP and UDP
 * headers in front of it for the packet socket, Receive waits for the reply and Option finds a
 * value in it. A test sets the emulated lease before its first message, since the replies are
 * compared with it. The last test checks that network mode is refused in the namespace the process
 * already runs in.
 */
#include <net/ethernet.h>
#include <poll.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "tests/platform/wlan/wlan_fixture.h"

namespace wlan_test {
namespace {

using namespace plat::wlan;

// Ones' complement sum of big-endian 16-bit words, as IP and UDP use it, but not inverted: data
// that include their correct checksum sum to 0xFFFF. The last parameter carries in a sum begun
// elsewhere, here the UDP pseudo header.
uint16_t Sum(const uint8_t* p, size_t n, uint32_t sum = 0) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  // An odd last byte counts as the high half of a word: a lone 0x12 adds 0x1200.
  if (n & 1) sum += static_cast<uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

std::vector<uint8_t> Bootp(uint8_t type, uint32_t xid, bool close_options = true) {
  // Option 53, the DHCP message type, has one byte of data; 255 ends the options.
  const uint8_t closed[] = {53, 1, type, 255};
  const uint8_t open[] = {12, 40, 'a'};  // a length past the end, then nothing
  const uint8_t cookie[] = {0x63, 0x82, 0x53, 0x63};
  // The fixed BOOTP part is 236 bytes and the cookie 4, so options start at 240.
  std::vector<uint8_t> m(236 + sizeof cookie + (close_options ? sizeof closed : sizeof open), 0);
  m[0] = 1;
  m[1] = 1;
  m[2] = 6;
  std::memcpy(&m[4], &xid, 4);
  std::memcpy(&m[28], InterfaceMac().data(), 6);
  std::memcpy(&m[236], cookie, sizeof cookie);
  if (close_options) {
    std::memcpy(&m[240], closed, sizeof closed);
  } else {
    std::memcpy(&m[240], open, sizeof open);
  }
  return m;
}

std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload) {
  // 20 bytes of IP header and 8 of UDP header go before the payload.
  std::vector<uint8_t> f(28 + payload.size(), 0);
  f[0] = 0x45;
  uint16_t tot = htons(static_cast<uint16_t>(28 + payload.size()));
  std::memcpy(&f[2], &tot, 2);
  f[8] = 64;
  f[9] = 17;
  std::memset(&f[16], 0xFF, 4);
  uint16_t v = htons(68);
  std::memcpy(&f[20], &v, 2);
  v = htons(67);
  std::memcpy(&f[22], &v, 2);
  v = htons(static_cast<uint16_t>(8 + payload.size()));
  std::memcpy(&f[24], &v, 2);
  if (!payload.empty()) std::memcpy(&f[28], payload.data(), payload.size());
  return f;
}

std::vector<uint8_t> Receive(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 5000) != 1) return {};
  std::vector<uint8_t> b(1500);
  ssize_t n = recv(fd, b.data(), b.size(), 0);
  // A failed recv returns -1, which must not turn into a huge size.
  b.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return b;
}

// The value of option `code` in a BOOTP message, bounded by the message.
std::vector<uint8_t> Option(const uint8_t* m, size_t n, uint8_t code) {
  for (size_t i = 240; i + 2 <= n && m[i] != 255;) {
    // Option 0 is padding, a single byte without a length.
    if (m[i] == 0) {
      ++i;
      continue;
    }
    // A length that runs past the message ends the search before any data are read.
    if (i + 2 + m[i + 1] > n) break;
    if (m[i] == code) return {m + i + 2, m + i + 2 + m[i + 1]};
    i += 2 + m[i + 1];
  }
  return {};
}

TEST_F(WlanTest, EmulatedServerLeasesTheLoopbackAddressOnThePacketSocket) {
  SetEmulatedLease(inet_addr("127.0.0.2"), inet_addr("255.0.0.0"), inet_addr("127.0.0.1"), 600);
  int fd = OpenPacketSocket(ETH_P_IP);
  ASSERT_GE(fd, 0);
  struct Step {
    uint8_t send, expect;
  };
  // A discover (1) has to bring an offer (2), and a request (3) an acknowledgement (5).
  for (Step s : {Step{1, 2}, Step{3, 5}}) {
    auto f = Frame(Bootp(s.send, 0x1234abcd));
    ASSERT_EQ(PacketSend(fd, f.data(), f.size()), static_cast<ssize_t>(f.size()));
    auto r = Receive(fd);
    ASSERT_GE(r.size(), 28u + 240u);
    EXPECT_EQ(Sum(r.data(), 20), 0xFFFF) << "IP header checksum";
    uint16_t ulen = static_cast<uint16_t>(r[24] << 8 | r[25]);
    ASSERT_EQ(20u + ulen, r.size());
    // The UDP checksum also covers a pseudo header: both IP addresses (8 bytes from offset 12),
    // protocol 17 and the UDP length.
    uint32_t pseudo = Sum(r.data() + 12, 8) + 17 + ulen;
    EXPECT_EQ(Sum(r.data() + 20, ulen, pseudo), 0xFFFF) << "UDP checksum";
    EXPECT_EQ(r[22] << 8 | r[23], 68);
    const uint8_t* m = r.data() + 28;
    size_t mn = r.size() - 28;
    uint32_t xid, yiaddr;
    std::memcpy(&xid, m + 4, 4);
    std::memcpy(&yiaddr, m + 16, 4);
    EXPECT_EQ(xid, 0x1234abcdu);
    EXPECT_EQ(yiaddr, inet_addr("127.0.0.2"));
    EXPECT_EQ(Option(m, mn, 53), std::vector<uint8_t>{s.expect});
    // The lease time in seconds, high byte first: 600 = 2 * 256 + 0x58.
    EXPECT_EQ(Option(m, mn, 51), (std::vector<uint8_t>{0, 0, 2, 0x58}));
  }
  close(fd);
}

TEST_F(WlanTest, TheLeasesRouterAnswersArpAndIsSeenByTheAddressQuery) {
  SetEmulatedLease(inet_addr("127.0.0.2"), inet_addr("255.0.0.0"), inet_addr("127.0.0.1"), 600);
  auto offer = [] {
    int fd = OpenPacketSocket(ETH_P_IP);
    auto f = Frame(Bootp(1, 7));
    PacketSend(fd, f.data(), f.size());
    auto r = Receive(fd);
    close(fd);
    return r;
  }();
  ASSERT_GE(offer.size(), 28u + 240u);
  // The constant is in host order, while the addresses in packets and from inet_addr are in
  // network order.
  const uint32_t router = htonl(kEmulatedRouter);
  const auto* rp = reinterpret_cast<const uint8_t*>(&router);
  EXPECT_EQ(Option(offer.data() + 28, offer.size() - 28, 3), (std::vector<uint8_t>{rp[0], rp[1], rp[2], rp[3]}));
  const int fd = OpenPacketSocket(ETH_P_ARP);
  ASSERT_GE(fd, 0);
  struct Case {
    uint32_t target;
    bool answered;
  } cases[] = {{router, true}, {inet_addr("127.0.0.9"), false}};
  for (const Case& c : cases) {
    uint8_t req[28] = {0, 1, 8, 0, 6, 4, 0, 1};
    std::memcpy(req + 8, InterfaceMac().data(), 6);
    const uint32_t own = inet_addr("127.0.0.2");
    std::memcpy(req + 14, &own, 4);
    std::memcpy(req + 24, &c.target, 4);
    ASSERT_EQ(PacketSend(fd, req, sizeof req), 28);
    pollfd p{fd, POLLIN, 0};
    // The unanswered case waits out the full half second, as silence can only be shown by a
    // timeout.
    const bool got = poll(&p, 1, 500) == 1;
    EXPECT_EQ(got, c.answered);
    if (!got) continue;
    uint8_t reply[64];
    ASSERT_EQ(recv(fd, reply, sizeof reply, 0), 28);
    EXPECT_EQ(reply[7], 2);
    uint32_t spa, tpa;
    std::memcpy(&spa, reply + 14, 4);
    std::memcpy(&tpa, reply + 24, 4);
    EXPECT_EQ(spa, router);
    EXPECT_EQ(tpa, own);
    ArpSeen(reply, 28);
    int32_t word = -1;
    // The descriptor is -1: these two queries have to be answered without a real socket.
    ASSERT_EQ(SocketIoctl(-1, kSiocGDupAddr, &word), 0);
    EXPECT_EQ(static_cast<uint32_t>(word), router) << "the router was seen";
    ASSERT_EQ(SocketIoctl(-1, kSiocGDupIp, &word), 0);
    EXPECT_EQ(word, 0) << "not a duplicate";
  }
  close(fd);
}

TEST_F(WlanTest, EmulatedServerAnswersRenewalsOnTheUdpSocketAndIgnoresBadMessages) {
  SetEmulatedLease(inet_addr("127.0.0.3"), inet_addr("255.0.0.0"), inet_addr("127.0.0.1"), 60);
  int fd = OpenDhcpUdpSocket();
  ASSERT_GE(fd, 0);
  // Sent first on purpose. Were it answered, its transaction id 7 would arrive before the 8
  // expected below.
  auto bad = Bootp(3, 7, false);
  ASSERT_GT(UdpSendTo(fd, bad.data(), bad.size(), inet_addr("127.0.0.1"), htons(67)), 0);
  auto req = Bootp(3, 8);
  ASSERT_GT(UdpSendTo(fd, req.data(), req.size(), inet_addr("127.0.0.1"), htons(67)), 0);
  // Only the well-formed request is answered, so the first reply is its ACK.
  auto r = Receive(fd);
  ASSERT_GE(r.size(), 240u);
  uint32_t xid;
  std::memcpy(&xid, &r[4], 4);
  EXPECT_EQ(xid, 8u);
  EXPECT_EQ(Option(r.data(), r.size(), 53), std::vector<uint8_t>{5});
  close(fd);
}

TEST_F(WlanTest, NetworkModeIsRefusedInTheStartingNamespace) {
  struct stat st;
  // The inode number identifies a network namespace. Passing the current one says that the process
  // has not left its starting namespace, so the mode must stay off.
  ASSERT_EQ(stat("/proc/self/ns/net", &st), 0);
  EXPECT_FALSE(EnableNetworkMode(st.st_ino));
  EXPECT_FALSE(NetworkMode());
  EXPECT_FALSE(StartArpWatcher());
}

}  // namespace
}  // namespace wlan_test
