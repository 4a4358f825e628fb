#include "handset_app/wlconfigd/wldhcp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/handset_app/wlconfigd/wlconfigd_fixture.h"

namespace wlconfigd_test {
namespace {

uint32_t A(const char* dotted) { return inet_addr(dotted); }

// A server's message to the client: type, yiaddr, siaddr, then options as
// {code, bytes...} runs.
struct ServerMsg {
  std::vector<uint8_t> m = std::vector<uint8_t>(kDhcpOptionsAt, 0);
  ServerMsg(int type, uint32_t yiaddr, uint32_t xid) {
    m[0] = 2;
    m[1] = 1;
    m[2] = 6;
    const uint32_t x = htonl(xid);
    std::memcpy(&m[4], &x, 4);
    std::memcpy(&m[16], &yiaddr, 4);
    std::memcpy(&m[28], wlcd.mac, 6);
    const uint8_t cookie[4] = {0x63, 0x82, 0x53, 0x63};
    std::memcpy(&m[236], cookie, 4);
    Opt(53, {static_cast<uint8_t>(type)});
  }
  ServerMsg& Opt(uint8_t code, std::vector<uint8_t> data) {
    m.push_back(code);
    m.push_back(static_cast<uint8_t>(data.size()));
    for (uint8_t b : data) m.push_back(b);
    return *this;
  }
  ServerMsg& Addr(uint8_t code, uint32_t a) {
    const auto* p = reinterpret_cast<const uint8_t*>(&a);
    return Opt(code, {p[0], p[1], p[2], p[3]});
  }
  ServerMsg& Num(uint8_t code, uint32_t v) {
    return Opt(code, {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                      static_cast<uint8_t>(v)});
  }
  ServerMsg& Siaddr(uint32_t a) {
    std::memcpy(&m[20], &a, 4);
    return *this;
  }
  void Deliver() {
    std::vector<uint8_t> out = m;
    out.push_back(255);
    out.resize(std::max<size_t>(out.size(), 300), 0);
    wldhcp_receive_bytes(out.data(), out.size());
  }
};

// The options of a message the client sent, in order.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Options(const std::vector<uint8_t>& m) {
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
  for (size_t i = kDhcpOptionsAt; i + 1 < m.size() && m[i] != 255;) {
    out.push_back({m[i], std::vector<uint8_t>(m.begin() + static_cast<long>(i) + 2,
                                              m.begin() + static_cast<long>(i) + 2 + m[i + 1])});
    i += 2u + m[i + 1];
  }
  return out;
}
bool Has(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& o, uint8_t code) {
  for (auto& e : o)
    if (e.first == code) return true;
  return false;
}

uint32_t g_server_seen = 0;
int g_leases = 0;

class WldhcpTest : public WlconfigdTest {
 protected:
  void SetUp() override {
    WlconfigdTest::SetUp();
    wldhcp.sson_option = 0;
    wldhcp.expiry_policy = 0;
    wldhcp.state = WLDHCP_INIT;
    g_server_seen = 0;
    g_leases = 0;
    WldhcpHooks h;
    h.server_address = [](uint32_t a) { g_server_seen = a; };
    h.lease = [](const WldhcpClient&) { ++g_leases; };
    wldhcp_SetHooks(h);
  }
  void TearDown() override {
    wldhcp_SetHooks({});
    if (peer_ >= 0) close(peer_);
    const int fd = wlcd.dhcp_socket.exchange(-1);
    if (fd >= 0) close(fd);
    WlconfigdTest::TearDown();
  }
  // The client's socket becomes one end of a pair the test reads.
  void Capture(int state) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, sv), 0);
    const int old = wlcd.dhcp_socket.exchange(sv[0]);
    if (old >= 0) close(old);
    peer_ = sv[1];
    wldhcp.raw = 0;
    wldhcp.state = state;
  }
  std::vector<uint8_t> Sent() {
    std::vector<uint8_t> b(2048);
    const ssize_t n = recv(peer_, b.data(), b.size(), MSG_DONTWAIT);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }
  // Reads what the emulated server answers until the state is reached.
  static bool RunUntil(int state) {
    for (int i = 0; i < 50 && wldhcp.state != state; ++i) {
      pollfd p{wlcd.dhcp_socket.load(), POLLIN, 0};
      if (poll(&p, 1, 2000) == 1) wlcd_dhcp_receive();
    }
    return wldhcp.state == state;
  }
  int peer_ = -1;
};

TEST_F(WldhcpTest, LeaseFromTheEmulatedServerThenRenewalOnTheBoardClock) {
  plat::wlan::SetEmulatedLease(A("127.0.0.1"), A("255.0.0.0"), A("127.0.0.1"), 3600);
  ASSERT_NE(wldhcp_start(), 1);
  EXPECT_EQ(wldhcp.raw, 1);
  ASSERT_TRUE(RunUntil(WLDHCP_BOUND));
  const long now = wifi_timeGetSeconds();
  EXPECT_EQ(plat::os::WirelessIpConfig().address, A("127.0.0.1"));
  EXPECT_EQ(plat::os::WirelessIpConfig().netmask, A("255.0.0.0"));
  EXPECT_EQ(wldhcp.t1, now + 1800);
  EXPECT_EQ(wldhcp.t2, now + 3150);
  EXPECT_EQ(wldhcp.lease_end, now + 3600);
  EXPECT_EQ(wlcd.dhcp_timer.expiry.load(), wldhcp.t1);
  EXPECT_EQ(wlcd.dhcp_socket.load(), -1) << "closed while bound";
  EXPECT_EQ(g_server_seen, A("127.0.0.1")) << "siaddr of the ACK";
  EXPECT_EQ(g_leases, 1);
  // T1: renewal over UDP.
  plat::board::Clock::Advance(1800 * plat::board::kSeconds);
  wlcd_dhcp_timer();
  EXPECT_EQ(wldhcp.state, WLDHCP_RENEWING);
  EXPECT_EQ(wldhcp.raw, 0);
  ASSERT_TRUE(RunUntil(WLDHCP_BOUND));
  EXPECT_EQ(wldhcp.lease_end, now + 1800 + 3600);
  // Release: the client goes back to INIT and its timer stops.
  wldhcp_release();
  EXPECT_EQ(wldhcp.state, WLDHCP_INIT);
  EXPECT_EQ(wlcd.dhcp_timer.active.load(), 0);
}

// A release from the supervisor's task while the DHCP thread starts the
// renewal at T1: whichever comes first, the client ends released, in INIT
// with its timer stopped, and no renewal goes on after the release.
TEST_F(WldhcpTest, ReleaseBesideTheRenewalAtT1EndsReleased) {
  plat::wlan::SetEmulatedLease(A("127.0.0.1"), A("255.0.0.0"), A("127.0.0.1"), 3600);
  ASSERT_NE(wldhcp_start(), 1);
  ASSERT_TRUE(RunUntil(WLDHCP_BOUND));
  plat::board::Clock::Advance(1800 * plat::board::kSeconds);
  for (int i = 0; i < 200; ++i) {
    wldhcp.state = WLDHCP_BOUND;
    wlcd.dhcp_timer.expiry = wifi_timeGetSeconds();
    wlcd.dhcp_timer.active = 1;
    std::atomic<int> ready{0};
    auto together = [&ready] {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
    };
    std::thread dhcp_thread([&] {
      together();
      wlcd_dhcp_timer_step(0);
    });
    std::thread supervisor([&] {
      together();
      wldhcp_release();
    });
    dhcp_thread.join();
    supervisor.join();
    ASSERT_EQ(wldhcp.state, WLDHCP_INIT) << i;
    ASSERT_EQ(wlcd.dhcp_timer.active.load(), 0) << i;
    ASSERT_EQ(wlcd_dhcp_timer_step(0), 0) << i;  // nothing left to run
  }
}

TEST_F(WldhcpTest, DiscoverAndRequestCarryTheirOptions) {
  for (int sson : {0, 242}) {
    SCOPED_TRACE(sson);
    wldhcp.sson_option = sson;
    Capture(WLDHCP_SELECTING);
    wldhcp_send_message(DHCP_DISCOVER);
    const auto m = Sent();
    ASSERT_EQ(m.size(), kDhcpMessageSize);
    const auto o = Options(m);
    ASSERT_GE(o.size(), 5u);
    EXPECT_EQ(o[0].first, 53);
    EXPECT_EQ(o[1].first, 55);
    std::vector<uint8_t> list = {1, 3, 15, 6, 50, 7};
    if (sson) list.push_back(242);
    list.push_back(58);
    list.push_back(59);
    EXPECT_EQ(o[1].second, list);
    EXPECT_EQ(o[2].first, 60);
    EXPECT_EQ(o[3].first, 12);
    ASSERT_EQ(o[3].second.size(), 9u);
    EXPECT_EQ(std::memcmp(o[3].second.data(), "OXQ", 3), 0);
    EXPECT_EQ(std::memcmp(o[3].second.data() + 3, wlcd.mac, 6), 0);
    EXPECT_EQ(o[4].first, 57);
    EXPECT_EQ(o[4].second, (std::vector<uint8_t>{0x02, 0x40}));
    close(peer_);
    peer_ = -1;
  }
  // The first REQUEST names the server and address; a resent one carries
  // ciaddr instead.
  Capture(WLDHCP_SELECTING);
  wldhcp.server = A("10.1.1.1");
  wldhcp.address = A("10.1.1.50");
  wldhcp_send_message(DHCP_REQUEST);
  auto m = Sent();
  EXPECT_TRUE(Has(Options(m), 54));
  EXPECT_TRUE(Has(Options(m), 50));
  EXPECT_EQ(m[12] | m[13] | m[14] | m[15], 0);
  wldhcp.state = WLDHCP_REQUESTING;
  wldhcp.retries = 5;
  wlcd_dhcp_timer();
  m = Sent();
  EXPECT_FALSE(Has(Options(m), 54));
  EXPECT_FALSE(Has(Options(m), 50));
  uint32_t ciaddr;
  std::memcpy(&ciaddr, &m[12], 4);
  EXPECT_EQ(ciaddr, A("10.1.1.50"));
}

TEST_F(WldhcpTest, TheOfferWithTheSiteOptionIsChosen) {
  wldhcp.sson_option = 242;
  Capture(WLDHCP_SELECTING);
  wldhcp.xid = 0x1234;
  ServerMsg(DHCP_OFFER, A("10.0.0.5"), 0x1234).Addr(54, A("10.0.0.1")).Num(51, 600).Siaddr(A("10.0.0.99")).Deliver();
  EXPECT_EQ(wldhcp.state, WLDHCP_SELECTING_OFFER);
  EXPECT_EQ(wlcd.dhcp_timer.expiry.load(), wifi_timeGetSeconds() + 1);
  EXPECT_EQ(g_server_seen, 0u) << "an offer's siaddr is not taken";
  ServerMsg(DHCP_OFFER, A("10.0.0.6"), 0x1234).Addr(54, A("10.0.0.2")).Num(51, 600).Opt(242, {'a', '=', '1'}).Deliver();
  EXPECT_EQ(wldhcp.state, WLDHCP_REQUESTING);
  const auto o = Options(Sent());
  ASSERT_TRUE(Has(o, 54));
  for (auto& e : o) {
    if (e.first == 54) {
      EXPECT_EQ(std::memcmp(e.second.data(), "\x0a\x00\x00\x02", 4), 0);
    }
  }
  // An ACK without a lease time: one day.
  ServerMsg(DHCP_ACK, A("10.0.0.6"), 0x1234).Addr(54, A("10.0.0.2")).Opt(242, {'a', '=', '1'}).Deliver();
  ASSERT_EQ(wldhcp.state, WLDHCP_BOUND);
  const long now = wifi_timeGetSeconds();
  EXPECT_EQ(wldhcp.lease, 86400u);
  EXPECT_EQ(wldhcp.t1, now + 43200);
  EXPECT_EQ(wldhcp.t2, now + 75600);
}

TEST_F(WldhcpTest, ForeignAndMalformedMessagesAreDropped) {
  Capture(WLDHCP_SELECTING);
  wldhcp.xid = 7;
  ServerMsg(DHCP_OFFER, A("10.0.0.5"), 8).Addr(54, A("10.0.0.1")).Num(51, 600).Deliver();
  EXPECT_EQ(wldhcp.state, WLDHCP_SELECTING) << "another xid";
  ServerMsg(DHCP_OFFER, A("10.0.0.5"), 7).Num(51, 600).Deliver();
  EXPECT_EQ(wldhcp.state, WLDHCP_SELECTING) << "no server id";
  // An option whose length runs past the packet.
  ServerMsg bad(DHCP_OFFER, A("10.0.0.5"), 7);
  bad.Addr(54, A("10.0.0.1"));
  bad.m.push_back(51);
  bad.m.push_back(200);
  bad.m.push_back(0);
  wldhcp_receive_bytes(bad.m.data(), bad.m.size());
  EXPECT_EQ(wldhcp.state, WLDHCP_SELECTING);
  uint32_t v = 0;
  EXPECT_EQ(wldhcp_get_option(bad.m.data(), bad.m.size(), 51, WLDHCP_32, &v, nullptr), -1);
  // A NAK from another server is ignored; one without a server id restarts.
  wldhcp.state = WLDHCP_REQUESTING;
  wldhcp.server = A("10.0.0.1");
  ServerMsg(DHCP_NAK, 0, 7).Addr(54, A("10.0.0.9")).Deliver();
  EXPECT_EQ(wldhcp.state, WLDHCP_REQUESTING);
  ServerMsg(DHCP_NAK, 0, 7).Deliver();
  EXPECT_EQ(wldhcp.state, WLDHCP_INIT);
}

TEST_F(WldhcpTest, RenewalRequestsFollowTheBackOffThenHalveTheTimeToT2) {
  // Bound with T1 now, T2 1000 s and the lease's end 2000 s ahead; the
  // server's answers are left unread.
  const long t1 = wifi_timeGetSeconds();
  wldhcp.state = WLDHCP_BOUND;
  wldhcp.t1 = t1;
  wldhcp.t2 = t1 + 1000;
  wldhcp.lease_end = t1 + 2000;
  std::vector<long> at;
  for (int i = 0; i < 12; ++i) {
    at.push_back(wifi_timeGetSeconds() - t1);
    wlcd_dhcp_timer();
    const long next = wlcd.dhcp_timer.expiry.load();
    plat::board::Clock::Advance((next - wifi_timeGetSeconds()) * plat::board::kSeconds);
  }
  EXPECT_EQ(at, (std::vector<long>{0, 2, 4, 8, 16, 32, 64, 500, 750, 875, 937, 1500}));
  EXPECT_EQ(wldhcp.state, WLDHCP_REBINDING) << "T2 passed";
  EXPECT_EQ(wldhcp.raw, 0);
}

TEST_F(WldhcpTest, OptionsAreBoundedByTheirArea) {
  uint8_t m[kDhcpMessageSize] = {};
  m[kDhcpOptionsAt] = 255;
  char text[256];
  std::memset(text, 'x', 250);
  text[250] = 0;
  EXPECT_EQ(wldhcp_add_option(m, 15, WLDHCP_TEXT, text, 0), 0);
  EXPECT_EQ(wldhcp_add_option(m, 15, WLDHCP_TEXT, text, 0), -1) << "out of room";
  EXPECT_EQ(wldhcp_add_option(m, 6, WLDHCP_ADDR_LIST, text, 0), -1) << "empty list";
  EXPECT_EQ(wldhcp_add_option(m, 6, WLDHCP_ADDR_LIST, text, 6), -1) << "list too long";
  EXPECT_EQ(wldhcp_add_option(m, 15, WLDHCP_TEXT, "", 0), -1);
  char back[300];
  size_t room = sizeof back;
  ASSERT_EQ(wldhcp_get_option(m, sizeof m, 15, WLDHCP_TEXT, back, &room), 0);
  EXPECT_EQ(std::strlen(back), 250u);
}

}  // namespace
}  // namespace wlconfigd_test
