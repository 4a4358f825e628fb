// A root folder per test and a freshly loaded driver with no access
// points; the helpers issue the library's requests on a datagram socket.
#pragma once

#include <arpa/inet.h>
#include <net/if.h>
#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/wlan/wlan.h"
#include "tests/support/temp_root.h"

namespace wlan_test {

using plat::wlan::AccessPoint;
using plat::wlan::Bssid;
using plat::wlan::Method;

class WlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok()) << folder_.error();
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(folder_.path() + "/root", &err)) << err;
    ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
    // This state belongs to the process and may be left from an earlier test. The unload has to
    // come before LoadDriver, which refuses with -EEXIST while a driver is loaded.
    plat::wlan::ClearAccessPoints();
    plat::wlan::UnloadDriver();
    plat::os::ClearWirelessIpAddress();
    ASSERT_EQ(plat::wlan::LoadDriver(), 0);
    sock_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock_, 0);
  }
  void TearDown() override {
    close(sock_);
    plat::wlan::ClearAccessPoints();
    plat::wlan::UnloadDriver();
  }

  int Wl(uint32_t cmd, void* buf, uint32_t len, bool set) {
    // The request travels as a pointer in ifr_data, so wl and the caller's buffer must stay alive
    // until SocketIoctl returns.
    plat::wlan::WlIoctl wl{cmd, buf, len, static_cast<uint8_t>(set)};
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, plat::wlan::kInterfaceName, IFNAMSIZ - 1);
    ifr.ifr_data = reinterpret_cast<char*>(&wl);
    return plat::wlan::SocketIoctl(sock_, plat::wlan::kSiocDevPrivate, &ifr);
  }
  int SetU32(uint32_t cmd, uint32_t v) { return Wl(cmd, &v, 4, true); }
  int SetSsid(const std::string& ssid) {
    // A 32-bit length and 32 bytes of name make 36, so ssid must not be longer than 32 bytes.
    uint8_t rec[36] = {};
    uint32_t n = static_cast<uint32_t>(ssid.size());
    std::memcpy(rec, &n, 4);
    std::memcpy(rec + 4, ssid.data(), ssid.size());
    return Wl(plat::wlan::kWlcSetSsid, rec, sizeof rec, true);
  }
  // The buffer is the name, its NUL and the value in big-endian order: "sup_wpa" takes 7 + 1 + 4 =
  // 12 bytes.
  int SetVar(const std::string& name, uint32_t v) {
    std::vector<uint8_t> b(name.begin(), name.end());
    b.push_back(0);
    uint32_t be = htonl(v);
    b.insert(b.end(), reinterpret_cast<uint8_t*>(&be), reinterpret_cast<uint8_t*>(&be) + 4);
    return Wl(plat::wlan::kWlcSetVar, b.data(), static_cast<uint32_t>(b.size()), true);
  }
  // The named variable's value, or -1 when the driver refuses.
  int64_t GetVar(const std::string& name) {
    // One buffer serves both ways: the name goes in and the value comes back over its start. The
    // name with its NUL must fit in 64 bytes.
    std::vector<uint8_t> b(64, 0);
    std::memcpy(b.data(), name.c_str(), name.size() + 1);
    if (Wl(plat::wlan::kWlcGetVar, b.data(), 64, false) != 0) return -1;
    uint32_t v;
    std::memcpy(&v, b.data(), 4);
    // Widened from unsigned, so even 0xFFFFFFFF comes back positive and cannot be mistaken for the
    // -1 of a refusal.
    return ntohl(v);
  }
  int Wireless(unsigned long request, iwreq* wr, const char* ifname = plat::wlan::kInterfaceName) {
    std::strncpy(wr->ifr_name, ifname, IFNAMSIZ - 1);
    return plat::wlan::SocketIoctl(sock_, request, wr);
  }
  Bssid CurrentAp() {
    iwreq wr{};
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which this function cannot
    // do.
    EXPECT_EQ(Wireless(SIOCGIWAP, &wr), 0);
    Bssid b;
    std::memcpy(b.data(), wr.u.ap_addr.sa_data, 6);
    return b;
  }

  static AccessPoint Ap(const std::string& ssid, uint8_t last, Method m, const std::string& secret = "") {
    AccessPoint ap;
    ap.ssid = ssid;
    ap.bssid = {0x02, 0, 0, 0, 0, last};
    // Keeps the channel within 1 to 11: last = 9 gives 10 and last = 11 gives 1.
    ap.channel = last % 11 + 1;
    ap.method = m;
    ap.secret = secret;
    return ap;
  }

  handset_testing::TempDir folder_{"test_wlan"};
  int sock_ = -1;
};

}  // namespace wlan_test
