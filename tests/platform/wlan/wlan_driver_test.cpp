/*
 * Checks the wireless driver from the outside: tests put access points in place, issue requests
 * through the fixture's helpers, and compare the raw reply bytes, the driver's status and its
 * netlink events with what those access points imply. Access points and driver settings are
 * process-wide state that the fixture resets around a test. Order inside a test therefore matters:
 * the access point and the security settings have to be in place before the SSID is set, and the
 * netlink socket has to be open before the event it should receive. Replies are read by byte
 * offset, with each length checked before it is used to step on.
 */
#include <net/route.h>
#include <poll.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/board/control.h"
#include "platform/os/os.h"
#include "tests/platform/wlan/wlan_fixture.h"

namespace wlan_test {
namespace {

using namespace plat::wlan;

// Copies instead of casting, because the offsets read here need not be 4-byte aligned. The value
// is in the host's byte order.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The IE of `id` in an entry's elements, or empty; bounded by the list.
std::vector<uint8_t> FindIe(const uint8_t* ie, size_t n, uint8_t id) {
  // An element is an id byte, a length byte and that many data bytes, so the step is 2 + length.
  // The first test keeps the length byte inside the list, the second the data: an element of
  // length 20 at i = 0 is accepted with n = 22 and ends the walk with n = 21.
  for (size_t i = 0; i + 2 <= n && i + 2 + ie[i + 1] <= n; i += 2 + ie[i + 1])
    if (ie[i] == id) return {ie + i + 2, ie + i + 2 + ie[i + 1]};
  // An element of length 0 gives an empty vector too, so callers check the size before indexing.
  return {};
}

TEST_F(WlanTest, ScanResultsCarryTheAccessPointsInRange) {
  AccessPoint open = Ap("Open-Net", 1, Method::kOpen);
  open.rssi = -61;
  open.noise = -90;
  // Thirty-two characters is the longest SSID 802.11 allows, so the second entry checks a
  // completely filled name.
  AccessPoint psk = Ap(std::string(32, 'P'), 2, Method::kPsk, "passphrase");
  psk.country = "DE";
  AccessPoint far = Ap("Far", 3, Method::kOpen);
  // Stays registered but must not be reported, hence the count of 2 below for three access points
  // added.
  far.in_range = false;
  for (const auto& ap : {open, psk, far}) AddAccessPoint(ap);

  ASSERT_EQ(Wl(kWlcScan, nullptr, 0, true), 0);
  std::vector<uint8_t> r(kScanResultsMax);
  ASSERT_EQ(Wl(kWlcScanResults, r.data(), static_cast<uint32_t>(r.size()), false), 0);
  EXPECT_EQ(U32(&r[4]), kScanResultsVersion);
  ASSERT_EQ(U32(&r[8]), 2u);
  // The header is three 32-bit words, total length, version and entry count, so the first entry
  // starts at 12.
  size_t off = 12;
  const uint8_t* e = &r[off];
  EXPECT_EQ(std::memcmp(e + 8, open.bssid.data(), 6), 0);
  EXPECT_EQ(e[18], open.ssid.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 19), e[18]), "Open-Net");
  EXPECT_EQ(e[72], open.channel);
  int16_t rssi;
  std::memcpy(&rssi, e + 78, 2);
  EXPECT_EQ(rssi, -61);
  EXPECT_EQ(static_cast<int8_t>(e[80]), -90);
  uint16_t cap;
  // Bit 0x10 of the 802.11 capability field is Privacy: clear for the open network, set for the
  // PSK one further down.
  std::memcpy(&cap, e + 16, 2);
  EXPECT_EQ(cap & 0x10, 0);
  // An entry holds its own length at offset 4, elements included, so adding it leads to the next
  // entry. The check after it makes sure that this entry lies within the reported total before it
  // is read.
  off += U32(e + 4);
  ASSERT_LT(off, U32(&r[0]));
  e = &r[off];
  EXPECT_EQ(e[18], 32);
  std::memcpy(&cap, e + 16, 2);
  EXPECT_NE(cap & 0x10, 0);
  // The elements' byte count is at offset 84 and the elements start at 88. FindIe relies on this
  // count as its bound, so it is first checked against the entry's length.
  uint32_t iel = U32(e + 84);
  ASSERT_LE(88 + iel, U32(e + 4));
  // Element 48 is RSN. With one pairwise cipher its data are version (2 bytes), group suite (4),
  // pairwise count (2) and suite (4), key management count (2) and suite (4). The key management
  // type is the last byte of its suite: 2 + 4 + 2 + 4 + 2 + 3 = 17.
  auto rsn = FindIe(e + 88, iel, 48);
  ASSERT_GE(rsn.size(), 20u);
  EXPECT_EQ(rsn[17], 2) << "PSK key management";
  // Element 7 is Country; its data begin with a three-byte country string, of which the first two
  // are the letters.
  auto country = FindIe(e + 88, iel, 7);
  ASSERT_GE(country.size(), 3u);
  EXPECT_EQ(country[0], 'D');
  EXPECT_EQ(country[1], 'E');
}

TEST_F(WlanTest, ScanResultsThatDoNotFitAreLeftOut) {
  for (uint8_t i = 1; i <= 4; ++i) AddAccessPoint(Ap("Net" + std::to_string(i), i, Method::kOpen));
  // Room for the 12-byte header and 240 bytes of entries. An entry's fixed part alone is 88 bytes,
  // so four entries need at least 352 and cannot all fit. No scan is requested first; reading the
  // results has to work without one.
  std::vector<uint8_t> r(12 + 2 * 120);
  ASSERT_EQ(Wl(kWlcScanResults, r.data(), static_cast<uint32_t>(r.size()), false), 0);
  uint32_t total = U32(&r[0]);
  EXPECT_LE(total, r.size());
  uint32_t count = U32(&r[8]);
  EXPECT_LT(count, 4u);
  // Stepping over the reported entries must land exactly on the total. A cut entry, or a total
  // that still counted the ones left out, would break the equality.
  size_t off = 12;
  for (uint32_t i = 0; i < count; ++i) off += U32(&r[off + 4]);
  EXPECT_EQ(off, total);
}

// The two expected results are kept apart because they can disagree: a wrong pass phrase or a
// refused 802.1X login still leaves the handset associated, with status 0 instead of 6, while a
// wrong WEP key prevents the association itself.
struct JoinCase {
  const char* name;
  Method method;
  // In the table 0 goes with open, 1 with WEP, and 4 with PSK and 802.1X. An open access point
  // must not be joined while 1 is set.
  uint32_t wsec;
  uint32_t wpa_auth;
  const char* ap_secret;
  const char* key;  // WEP key or pass phrase set by the handset
  bool eap_ok;      // 802.1X: the supplicant's credentials match
  bool associated;
  uint32_t auth_status;
};

// GoogleTest finds this through the argument's namespace and prints the case's name in failures
// instead of the struct's bytes.
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class JoinTest : public WlanTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(JoinTest, SettingTheSsidJoinsWhenTheSecurityMatches) {
  const JoinCase& c = GetParam();
  AccessPoint ap = Ap("Corp", 7, c.method, c.ap_secret);
  ap.user = "alice";
  AddAccessPoint(ap);
  ASSERT_EQ(SetU32(kWlcUp, 1), 0);
  ASSERT_EQ(SetU32(kWlcSetInfra, 1), 0);
  ASSERT_EQ(SetU32(kWlcSetWsec, c.wsec), 0);
  ASSERT_EQ(SetU32(kWlcSetWpaAuth, c.wpa_auth), 0);
  // On for PSK only; the 802.1X cases finish their login through AuthenticateSupplicant further
  // down.
  ASSERT_EQ(SetVar("sup_wpa", c.method == Method::kPsk ? 1 : 0), 0);
  if (c.method == Method::kWep) {
    // The first word of the record stays 0, the key's length goes to offset 4 and its bytes start
    // at 8. For "12345" n is 5 and bytes 8 to 12 are filled.
    uint8_t key[kKeyRecordSize] = {};
    uint32_t n = static_cast<uint32_t>(strlen(c.key));
    std::memcpy(key + 4, &n, 4);
    std::memcpy(key + 8, c.key, n);
    ASSERT_EQ(Wl(kWlcSetKey, key, sizeof key, true), 0);
  }
  if (c.method == Method::kPsk) {
    // The record is a 16-bit length, 16-bit flags and the phrase from offset 4. "sesame open"
    // gives a length of 11; the NUL is not counted.
    uint8_t pmk[kPmkRecordSize] = {};
    uint16_t n = static_cast<uint16_t>(strlen(c.key)), flags = 1;
    std::memcpy(pmk, &n, 2);
    std::memcpy(pmk + 2, &flags, 2);
    std::memcpy(pmk + 4, c.key, n);
    ASSERT_EQ(Wl(kWlcSetWsecPmk, pmk, sizeof pmk, true), 0);
  }
  // Setting the SSID triggers the join with the security settings in force at that moment, so
  // everything above has to come first.
  ASSERT_EQ(SetSsid("Corp"), 0);
  // 802.1X logs in after associating, so this cannot move above SetSsid. A refused login returns
  // false and yet keeps the association.
  if (c.method == Method::k8021x) {
    EXPECT_EQ(AuthenticateSupplicant("", "alice", c.eap_ok ? c.ap_secret : "wrong"), c.eap_ok);
  }
  Bssid want = c.associated ? ap.bssid : Bssid{};
  EXPECT_EQ(CurrentAp(), want);
  EXPECT_EQ(GetVar("sup_auth_status"), c.auth_status);
  iwreq wr{};
  char essid[33] = {};
  wr.u.essid.pointer = essid;
  wr.u.essid.length = sizeof essid;
  ASSERT_EQ(Wireless(SIOCGIWESSID, &wr), 0);
  // The reported length is one more than the name's characters, 4 + 1 = 5 for "Corp", and 0
  // without an association.
  EXPECT_EQ(wr.u.essid.length, c.associated ? 5 : 0);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Methods, JoinTest,
    ::testing::Values(JoinCase{"open", Method::kOpen, 0, 0, "", "", false, true, 0},
                      JoinCase{"open_with_wep_set", Method::kOpen, 1, 0, "", "", false, false, 0},
                      JoinCase{"wep", Method::kWep, 1, 0, "12345", "12345", false, true, 0},
                      JoinCase{"wep_wrong_key", Method::kWep, 1, 0, "12345", "54321", false, false, 0},
                      JoinCase{"psk", Method::kPsk, 4, 128, "sesame open", "sesame open", false, true, 6},
                      JoinCase{"psk_wrong_phrase", Method::kPsk, 4, 128, "sesame open", "sesame shut", false,
                               true, 0},
                      JoinCase{"eap", Method::k8021x, 4, 64, "s3cret", "", true, true, 6},
                      JoinCase{"eap_refused", Method::k8021x, 4, 64, "s3cret", "", false, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads one netlink message and returns the custom event's text, or "".
std::string ReadCustomEvent(int fd) {
  // Waits up to five seconds, so that a missing event fails the test instead of hanging it.
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 5000) != 1) return "";
  uint8_t b[512];
  ssize_t n = recv(fd, b, sizeof b, 0);
  // Netlink header (16 bytes), ifinfomsg (16), attribute header (4) and event header (8) put the
  // text's length at 44. Two bytes of length and two of flags follow, so the text starts at 48.
  if (n < 48) return "";
  uint16_t type, attr, cmd, tl;
  std::memcpy(&type, b + 4, 2);
  std::memcpy(&attr, b + 34, 2);
  std::memcpy(&cmd, b + 38, 2);
  std::memcpy(&tl, b + 44, 2);
  // Message type 16 is RTM_NEWLINK. The last condition keeps the text inside the bytes received:
  // "link up" needs n to be at least 48 + 7 = 55.
  if (type != 16 || attr != kIflaWireless || cmd != kIwEvCustom || 48u + tl > static_cast<size_t>(n)) return "";
  return std::string(reinterpret_cast<char*>(b + 48), tl);
}

TEST_F(WlanTest, LinkEventsFollowJoinRangeAndRemoval) {
  // Opened before the join, so that the first event is queued for this socket.
  int nl = OpenRouteNetlink();
  ASSERT_GE(nl, 0);
  AccessPoint ap = Ap("Cafe", 9, Method::kOpen);
  AddAccessPoint(ap);
  ASSERT_EQ(SetU32(kWlcUp, 1), 0);
  ASSERT_EQ(SetSsid("Cafe"), 0);
  EXPECT_EQ(ReadCustomEvent(nl), "link up");
  EXPECT_TRUE(Status().associated);

  // Only the signal changes, so the link has to stay up. A stray "link up" from this move would be
  // read in place of the "link down" expected next.
  ASSERT_TRUE(MoveAccessPoint(ap.bssid, -85, -95, true));
  int32_t rssi = 0;
  ASSERT_EQ(Wl(kWlcGetRssi, &rssi, 4, false), 0);
  EXPECT_EQ(rssi, -85);

  ASSERT_TRUE(MoveAccessPoint(ap.bssid, -85, -95, false));
  EXPECT_EQ(ReadCustomEvent(nl), "link down");
  EXPECT_EQ(CurrentAp(), Bssid{});
  // Back in range: the handset joins again by setting the SSID.
  ASSERT_TRUE(MoveAccessPoint(ap.bssid, -60, -95, true));
  ASSERT_EQ(SetSsid("Cafe"), 0);
  EXPECT_EQ(ReadCustomEvent(nl), "link up");
  // Removing the joined access point has to end the link just as moving it out of range does.
  ASSERT_TRUE(RemoveAccessPoint(ap.bssid));
  EXPECT_EQ(ReadCustomEvent(nl), "link down");
  close(nl);
}

TEST_F(WlanTest, InterfaceRequestsAreAnsweredWithoutTheHost) {
  iwreq wr{};
  EXPECT_EQ(Wireless(SIOCGIWNAME, &wr), 0);
  // Any other interface (the host's loopback included) is unknown here.
  errno = 0;
  EXPECT_EQ(Wireless(SIOCGIWNAME, &wr, "lo"), -1);
  EXPECT_EQ(errno, ENODEV);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  EXPECT_EQ(SocketIoctl(sock_, SIOCGIFFLAGS, &ifr), -1);

  std::strncpy(ifr.ifr_name, kInterfaceName, IFNAMSIZ - 1);
  ASSERT_EQ(SocketIoctl(sock_, SIOCGIFFLAGS, &ifr), 0);
  EXPECT_EQ(ifr.ifr_flags & IFF_UP, 0);
  // SIOCSIFFLAGS replaces the whole set, so the new flag is added to the flags just read.
  ifr.ifr_flags |= IFF_UP;
  ASSERT_EQ(SocketIoctl(sock_, SIOCSIFFLAGS, &ifr), 0);
  EXPECT_TRUE(Status().up);
  // The members of ifreq after the name share a union. Each result must be checked before the next
  // request overwrites it, while the name stays valid throughout.
  ASSERT_EQ(SocketIoctl(sock_, SIOCGIFINDEX, &ifr), 0);
  EXPECT_EQ(ifr.ifr_ifindex, kInterfaceIndex);
  ASSERT_EQ(SocketIoctl(sock_, SIOCGIFHWADDR, &ifr), 0);
  EXPECT_EQ(std::memcmp(ifr.ifr_hwaddr.sa_data, InterfaceMac().data(), 6), 0);

  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = inet_addr("10.1.68.85");
  std::memcpy(&ifr.ifr_addr, &in, sizeof in);
  ASSERT_EQ(SocketIoctl(sock_, SIOCSIFADDR, &ifr), 0);
  in.sin_addr.s_addr = inet_addr("255.255.0.0");
  std::memcpy(&ifr.ifr_netmask, &in, sizeof in);
  ASSERT_EQ(SocketIoctl(sock_, SIOCSIFNETMASK, &ifr), 0);
  rtentry rt{};
  in.sin_addr.s_addr = inet_addr("10.1.0.1");
  std::memcpy(&rt.rt_gateway, &in, sizeof in);
  rt.rt_flags = RTF_UP | RTF_GATEWAY;
  ASSERT_EQ(SocketIoctl(sock_, SIOCADDRT, &rt), 0);
  // The configuration kept by plat::os has to reflect all three requests. Both sides of the
  // comparisons are in network byte order.
  auto ip = plat::os::WirelessIpConfig();
  EXPECT_EQ(ip.address, inet_addr("10.1.68.85"));
  EXPECT_EQ(ip.netmask, inet_addr("255.255.0.0"));
  EXPECT_EQ(ip.gateway, inet_addr("10.1.0.1"));
}

TEST_F(WlanTest, ProcNetDevNamesTheInterface) {
  std::string text;
  ASSERT_GE(plat::fs::ReadFile("/proc/net/dev", &text, 4096), 0);
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> names;
  for (int i = 0; std::getline(in, line); ++i) {
    // Two heading lines come before the interfaces. Names are padded on the left and end at a
    // colon, so "    lo:" has b = 4, the colon at 6, and yields two characters.
    if (i < 2) continue;
    auto b = line.find_first_not_of(' ');
    names.push_back(line.substr(b, line.find(':') - b));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"lo", kInterfaceName}));
  // The fixture has already loaded the driver, so a second load is refused.
  EXPECT_EQ(LoadDriver(), -EEXIST);
}

TEST_F(WlanTest, NamedVariablesAndBoundedRecords) {
  ASSERT_EQ(SetVar("bcn_timeout", 3), 0);
  EXPECT_EQ(Variable("bcn_timeout"), 3u);
  EXPECT_EQ(GetVar("bcn_timeout"), 3);
  EXPECT_EQ(GetVar("never_set"), -1);
  // A name without its NUL inside the buffer, or a record too short.
  char name[4] = {'w', 'm', 'e', 'x'};
  EXPECT_EQ(Wl(kWlcSetVar, name, sizeof name, true), -1);
  uint8_t small[8] = {};
  EXPECT_EQ(Wl(kWlcSetKey, small, sizeof small, true), -1);
  EXPECT_EQ(Wl(kWlcSetSsid, small, sizeof small, true), -1);
  EXPECT_EQ(Wl(9999, small, sizeof small, true), -1);
}

// ARP payload: request or reply from `sha`/`spa` for `tpa`.
std::vector<uint8_t> Arp(uint16_t op, const Bssid& sha, const char* spa, const char* tpa) {
  // Hardware type 1 (Ethernet), protocol 0x0800 (IPv4), address lengths 6 and 4, then the
  // operation with its high byte first: a request gives 0, 1.
  const uint8_t head[] = {0, 1, 8, 0, 6, 4, static_cast<uint8_t>(op >> 8), static_cast<uint8_t>(op)};
  const uint32_t s = inet_addr(spa), t = inet_addr(tpa);
  std::vector<uint8_t> a(28, 0);  // the target's hardware address stays 0
  std::memcpy(&a[0], head, sizeof head);
  std::memcpy(&a[8], sha.data(), 6);
  // inet_addr already returns network byte order, so both addresses are copied unchanged.
  std::memcpy(&a[14], &s, 4);
  std::memcpy(&a[24], &t, 4);
  return a;
}

TEST_F(WlanTest, DuplicateAddressQueriesAnswerFromArpSeen) {
  plat::os::SetWirelessIpConfig({inet_addr("192.168.7.20"), 0, 0});
  int32_t word = -1;
  ASSERT_EQ(SocketIoctl(sock_, kSiocGDupIp, &word), 0);
  EXPECT_EQ(word, 0);
  Bssid other = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  auto other_host = Arp(2, other, "192.168.7.30", "192.168.7.1");
  ArpSeen(other_host.data(), other_host.size());
  ASSERT_EQ(SocketIoctl(sock_, kSiocGDupIp, &word), 0);
  EXPECT_EQ(word, 0) << "another host's own address is no duplicate";
  auto truncated = Arp(1, other, "0.0.0.0", "192.168.7.20");
  // One byte short of the 28 an ARP payload needs. Except for its length this packet equals the
  // probe sent next, so the answer 0 shows that the length is checked.
  ArpSeen(truncated.data(), 27);
  ASSERT_EQ(SocketIoctl(sock_, kSiocGDupIp, &word), 0);
  EXPECT_EQ(word, 0);
  auto probe = Arp(1, other, "0.0.0.0", "192.168.7.20");
  ArpSeen(probe.data(), probe.size());
  ASSERT_EQ(SocketIoctl(sock_, kSiocGDupIp, &word), 0);
  EXPECT_EQ(word, 1);
  uint32_t seen = 0;
  ASSERT_EQ(SocketIoctl(sock_, kSiocGDupAddr, &seen), 0);
  EXPECT_EQ(seen, inet_addr("192.168.7.20"));
  // The same address set again keeps the answer; a new one starts afresh.
  for (const auto& [address, answer] : {std::pair{"192.168.7.20", 1}, std::pair{"192.168.7.21", 0}}) {
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "eth0", IFNAMSIZ);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = inet_addr(address);
    std::memcpy(&ifr.ifr_addr, &sin, sizeof sin);
    ASSERT_EQ(SocketIoctl(sock_, SIOCSIFADDR, &ifr), 0) << address;
    ASSERT_EQ(SocketIoctl(sock_, kSiocGDupIp, &word), 0);
    EXPECT_EQ(word, answer) << address;
  }
}

TEST_F(WlanTest, ControlCommandDrivesTheAccessPoints) {
  RegisterControl();
  using plat::board::RunControlCommand;
  ASSERT_TRUE(RunControlCommand("wlan ap add Lab 02:aa:bb:cc:dd:01 channel=6 rssi=-55 method=psk "
                                "secret=pass1234 country=US").ok);
  // An address of five bytes and an unknown method name are both refused, and neither may leave an
  // access point behind, which the single listed line confirms.
  EXPECT_FALSE(RunControlCommand("wlan ap add Lab 02:aa:bb:cc:dd channel=6").ok);
  EXPECT_FALSE(RunControlCommand("wlan ap add Lab 02:aa:bb:cc:dd:02 method=wpa3").ok);
  auto list = RunControlCommand("wlan ap list");
  ASSERT_TRUE(list.ok);
  ASSERT_EQ(list.lines.size(), 1u);
  // No noise level was given in the command, so the -92 shown is a default.
  EXPECT_EQ(list.lines[0], "Lab 02:aa:bb:cc:dd:01 channel 6 rssi -55 noise -92 psk");
  EXPECT_EQ(list.lines[0].find("pass1234"), std::string::npos);
  ASSERT_TRUE(RunControlCommand("wlan ap move 02:aa:bb:cc:dd:01 -80 -96").ok);
  ASSERT_TRUE(RunControlCommand("wlan ap out 02:aa:bb:cc:dd:01").ok);
  list = RunControlCommand("wlan ap list");
  // Moving and taking out of range are separate: the entry stays listed with its last levels and
  // is only marked.
  EXPECT_EQ(list.lines[0], "Lab 02:aa:bb:cc:dd:01 channel 6 rssi -80 noise -96 psk out-of-range");
  ASSERT_TRUE(RunControlCommand("wlan ap remove 02:aa:bb:cc:dd:01").ok);
  EXPECT_FALSE(RunControlCommand("wlan ap remove 02:aa:bb:cc:dd:01").ok);
  EXPECT_TRUE(AccessPoints().empty());
  EXPECT_TRUE(RunControlCommand("wlan status").ok);
}

TEST_F(WlanTest, TheWlToolSetsTheDriversRateAndPowerAndRefusesTheRest) {
  // The rows run in order on one driver, so expectations carry over: the power of 17 set in the
  // fourth row remains in those after it, and a refused command changes neither value. Rates are
  // held as twice the number given, 54 as 108 and 5.5 as 11, and -1 means automatic.
  const struct {
    const char* line;
    int status;
    int rate;
    int power;
  } cases[] = {
      {"wl rate 54", 0, 108, -1},       {"wl rate 5.5", 0, 11, -1},       {"wl rate -1", 0, -1, -1},
      {"wl txpwr1 -d -o 17", 0, -1, 17}, {"wl rate fast", 1, -1, 17},     {"wl txpwr1 17", 1, -1, 17},
      {"wl scan", 1, -1, 17},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::os::RunCommand(c.line), c.status) << c.line;
    EXPECT_EQ(plat::wlan::Status().tx_rate, c.rate) << c.line;
    EXPECT_EQ(plat::wlan::Status().tx_power, c.power) << c.line;
  }
  plat::wlan::UnloadDriver();
  EXPECT_EQ(plat::os::RunCommand("wl rate 11"), 1) << "no driver";
  ASSERT_EQ(plat::wlan::LoadDriver(), 0);
  EXPECT_EQ(plat::wlan::Status().tx_rate, -1) << "a loaded driver starts automatic";
}

}  // namespace
}  // namespace wlan_test
