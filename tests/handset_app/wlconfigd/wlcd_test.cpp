#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/handset_app/wlconfigd/wlconfigd_fixture.h"

namespace wlconfigd_test {
namespace {

TEST_F(WlconfigdTest, StartUpFindsTheInterfaceAndSetsTheDriverVariables) {
  EXPECT_STREQ(wlcd.ifname, plat::wlan::kInterfaceName);
  EXPECT_EQ(wlcd.ifindex, plat::wlan::kInterfaceIndex);
  EXPECT_EQ(std::memcmp(wlcd.mac, plat::wlan::InterfaceMac().data(), 6), 0);
  EXPECT_EQ(plat::wlan::Variable("bcn_timeout"), 3u);
  EXPECT_EQ(plat::wlan::Variable("disassoc_sec_chg"), 0u);
  EXPECT_TRUE(plat::wlan::Status().up);
  EXPECT_GE(wlcd.netlink_socket.load(), 0);
  EXPECT_EQ(wlcd.wme, 1);
  EXPECT_EQ(wlcd.txqageout, 500);
  EXPECT_EQ(wlcd.dhcp_socket.load(), -1);
}

struct Event {
  int cmd;
  int cls;
};
std::vector<Event> g_events;
int g_link_down = 0;

void Collect(int cmd, int cls) { g_events.push_back({cmd, cls}); }
void LinkDown() { ++g_link_down; }

// One RTM_NEWLINK message with one wireless attribute holding one custom
// event: `text_len` is the length the event claims for its text.
std::vector<uint8_t> Message(const std::string& text, uint16_t text_len, uint32_t claimed_len = 0) {
  size_t ev = 12 + text.size();
  size_t attr = 4 + ev;
  size_t len = 32 + ((attr + 3) & ~size_t{3});
  std::vector<uint8_t> m(len, 0);
  uint32_t l = claimed_len ? claimed_len : static_cast<uint32_t>(len);
  std::memcpy(&m[0], &l, 4);
  uint16_t v = 16;
  std::memcpy(&m[4], &v, 2);
  v = static_cast<uint16_t>(attr);
  std::memcpy(&m[32], &v, 2);
  v = 11;
  std::memcpy(&m[34], &v, 2);
  v = static_cast<uint16_t>(ev);
  std::memcpy(&m[36], &v, 2);
  v = 0x8C02;
  std::memcpy(&m[38], &v, 2);
  std::memcpy(&m[44], &text_len, 2);
  std::memcpy(&m[48], text.data(), text.size());
  return m;
}

struct NetlinkCase {
  const char* name;
  std::string text;
  int text_len_delta;  // added to the text's length in the event
  uint32_t claimed;    // message length claimed (0: its own)
  std::vector<int> classes;
  int link_down;
};

void PrintTo(const NetlinkCase& c, std::ostream* os) { *os << c.name; }

class NetlinkTest : public WlconfigdTest, public ::testing::WithParamInterface<NetlinkCase> {};

TEST_P(NetlinkTest, CustomEventsAreClassified) {
  const NetlinkCase& c = GetParam();
  g_events.clear();
  g_link_down = 0;
  wlcd_SetHooks({.link_event = Collect, .link_down = LinkDown});
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, sv), 0);
  auto m = Message(c.text, static_cast<uint16_t>(c.text.size() + c.text_len_delta), c.claimed);
  ASSERT_EQ(send(sv[1], m.data(), m.size(), 0), static_cast<ssize_t>(m.size()));
  wlcd_read_netlink(sv[0]);
  std::vector<int> classes;
  for (auto& e : g_events) {
    EXPECT_EQ(e.cmd, 0x8C02);
    classes.push_back(e.cls);
  }
  EXPECT_EQ(classes, c.classes);
  EXPECT_EQ(g_link_down, c.link_down);
  close(sv[0]);
  close(sv[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Events, NetlinkTest,
    ::testing::Values(NetlinkCase{"link_down", "link down", 0, 0, {2}, 1},
                      NetlinkCase{"link_up", "802.11 link up now", 0, 0, {3}, 0},
                      NetlinkCase{"resync_first", "module resync after link down", 0, 0, {1}, 0},
                      NetlinkCase{"other", "scan complete", 0, 0, {0}, 0},
                      NetlinkCase{"text_past_event", "link down", 40, 0, {0}, 0},
                      NetlinkCase{"message_past_data", "link down", 0, 4000, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WlconfigdTest, DriverEventsReachTheHandlerThroughTheSocket) {
  g_events.clear();
  wlcd_SetHooks({.link_event = Collect});
  plat::wlan::PostCustomEvent("link up");
  wlcd_read_netlink(wlcd.netlink_socket);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].cls, WLCD_EVENT_LINK_UP);
}

TEST_F(WlconfigdTest, AutoIpTakesTheHostBitsFromTheMac) {
  const auto& mac = plat::wlan::InterfaceMac();
  uint32_t net = 0x0A010000, mask = 0xFFFF0000;
  uint32_t host = (static_cast<uint32_t>(mac[4]) << 8 | mac[5]);
  ASSERT_EQ(wlcd_set_ip_config(htonl(net), htonl(mask), htonl(0x0A010001), nullptr, "", 1), 0);
  auto ip = plat::os::WirelessIpConfig();
  EXPECT_EQ(ntohl(ip.address), net | host);
  EXPECT_EQ(ntohl(ip.netmask), mask);
  EXPECT_EQ(ntohl(ip.gateway), 0x0A010001u);
  EXPECT_EQ(wlcd_clear_ip_address(), 0);
  EXPECT_EQ(plat::os::WirelessIpConfig().address, 0u);
}

TEST_F(WlconfigdTest, ResolverFileUnderTheRootAndOnlyWithServers) {
  ASSERT_EQ(plat::fs::ReplaceFile(kResolvConf, "nameserver 9.9.9.9\n", 0644), 0);
  ASSERT_EQ(wlcd_set_ip_config(htonl(0x0A000005), 0, 0, nullptr, "x", 0), 0);
  WlcdDnsList none{0, {}};
  ASSERT_EQ(wlcd_set_ip_config(htonl(0x0A000005), 0, 0, &none, "x", 0), 0);
  std::string text;
  ASSERT_GE(plat::fs::ReadFile(kResolvConf, &text, 4096), 0);
  EXPECT_EQ(text, "nameserver 9.9.9.9\n");
  WlcdDnsList two{2, {htonl(0x0A000001), htonl(0xC0A80101)}};
  ASSERT_EQ(wlcd_set_ip_config(0, 0, 0, &two, "corp.example\nnameserver 6.6.6.6", 0), 0);
  ASSERT_GE(plat::fs::ReadFile(kResolvConf, &text, 4096), 0);
  EXPECT_EQ(text, "nameserver 10.0.0.1\nnameserver 192.168.1.1\nsearch corp.examplenameserver6.6.6.6\n");
}

std::vector<uint8_t> Results(const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> r(12, 0);
  for (auto& e : entries) r.insert(r.end(), e.begin(), e.end());
  uint32_t v = static_cast<uint32_t>(r.size());
  std::memcpy(&r[0], &v, 4);
  v = 107;
  std::memcpy(&r[4], &v, 4);
  v = static_cast<uint32_t>(entries.size());
  std::memcpy(&r[8], &v, 4);
  return r;
}

std::vector<uint8_t> Entry(const std::string& ssid, uint16_t cap, uint32_t ie_len_claimed, uint32_t len = 96) {
  std::vector<uint8_t> e(len, 0);
  std::memcpy(&e[4], &len, 4);
  e[18] = static_cast<uint8_t>(ssid.size());
  std::memcpy(&e[19], ssid.data(), std::min<size_t>(ssid.size(), 32));
  std::memcpy(&e[16], &cap, 2);
  e[72] = 6;
  int16_t rssi = -70;
  std::memcpy(&e[78], &rssi, 2);
  e[80] = static_cast<uint8_t>(-91);
  std::memcpy(&e[84], &ie_len_claimed, 4);
  return e;
}

uint32_t g_ie_len = 0;

TEST_F(WlconfigdTest, ScanParseBoundsEveryEntryAndWritesTheNetworkList) {
  g_ie_len = 0;
  wlcd_SetHooks({.parse_country = [](const uint8_t*, uint32_t len, WlcdBssRecord*) { g_ie_len = len; }});
  std::string s32(32, 'S');
  auto r = Results({Entry(s32, 0x11, 5000), Entry("Open", 0x02, 8)});
  WlcdBssRecord rec[3];
  ASSERT_EQ(wlcd_parse_scan_results(r.data(), r.size(), rec, 2), 0);
  EXPECT_EQ(std::string(rec[0].ssid), s32);
  EXPECT_EQ(rec[0].ssid[32], '\0');
  EXPECT_EQ(rec[0].mode, 2);
  EXPECT_EQ(rec[0].privacy, 1u);
  EXPECT_EQ(rec[0].channel, 6);
  EXPECT_EQ(rec[0].rssi, -70);
  EXPECT_EQ(rec[0].noise, -91);
  EXPECT_EQ(rec[1].mode, 1);
  EXPECT_EQ(g_ie_len, 8u) << "the second entry's elements as claimed";
  std::string bss;
  ASSERT_GE(plat::fs::ReadFile(kBssFile, &bss, 4096), 0);
  EXPECT_EQ(bss, std::to_string(getpid()) + "\n[" + s32 + "]\nChannel=6\nSecurity=Yes\n[Open]\nChannel=6\nSecurity=No\n");

  // An entry claiming more than the buffer holds ends the parse, and a
  // claimed element length past the entry is cut to the entry.
  auto bad = Results({Entry("A", 0, 4000), Entry("B", 0, 0, 5000)});
  bad.resize(12 + 96 + 96);
  std::memset(rec, 0x5A, sizeof rec);
  ASSERT_EQ(wlcd_parse_scan_results(bad.data(), bad.size(), rec, 2), 0);
  EXPECT_EQ(g_ie_len, 96u - 88u);
  EXPECT_STREQ(rec[0].ssid, "A");
  EXPECT_EQ(static_cast<uint8_t>(rec[1].ssid[0]), 0x5A) << "second entry untouched";
}

TEST_F(WlconfigdTest, SleepAndSecondsFollowTheBoardClock) {
  long before = wifi_timeGetSeconds();
  plat::board::Clock::Advance(3600 * plat::board::kSeconds);
  EXPECT_EQ(wifi_timeGetSeconds() - before, 3600);
}

}  // namespace
}  // namespace wlconfigd_test
