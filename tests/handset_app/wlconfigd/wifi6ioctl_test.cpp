#include "handset_app/wlconfigd/wifi6ioctl.h"

#include <cstring>

#include "tests/handset_app/wlconfigd/wlconfigd_fixture.h"

namespace wlconfigd_test {
namespace {

TEST(Wifi6ioctl, ParseIpAddressClampsEachNumber) {
  struct {
    const char* text;
    uint32_t want;
  } cases[] = {{"192.168.1.20", 0xC0A80114}, {"300.1.2.3", 0xFF010203}, {"1.2.3.-4", 0x010203FF},
               {"10.1", 0x0A010000}, {"", 0}, {"x", 0}};
  for (auto& c : cases) EXPECT_EQ(wifi_ParseIpAddress(c.text), c.want) << c.text;
  EXPECT_EQ(wifi_ParseIpAddress(nullptr), 0u);
}

TEST_F(WlconfigdTest, SettersCheckTheirArgumentsBeforeTheDriver) {
  wlc_SetLogMask(0);
  EXPECT_EQ(wlc_set_PM(3), -1);
  EXPECT_EQ(plat::wlan::Status().pm, 0u);
  std::thread t([] { EXPECT_EQ(wlc_set_PM(2), 0); });
  while (plat::board::Clock::Waiters() == 0) std::this_thread::yield();
  EXPECT_EQ(plat::wlan::Status().pm, 2u) << "set before the 50 ms wait";
  plat::board::Clock::Advance(50 * plat::board::kMillis);
  t.join();
  EXPECT_EQ(wlc_set_infra(2), -1);
  EXPECT_EQ(wlc_set_channel(nullptr), -1);
  EXPECT_EQ(wlc_set_ssid(nullptr), -1);
  EXPECT_EQ(wlc_set_country(nullptr), -1);
  EXPECT_EQ(wlc_set_country("DE"), 0);
  EXPECT_EQ(plat::wlan::Status().country, "DE");
  EXPECT_EQ(wlc_set_bcn_timeout(7), 0);
  EXPECT_EQ(plat::wlan::Variable("bcn_timeout"), 7u);
  EXPECT_EQ(wlc_down(), 0);
  EXPECT_FALSE(plat::wlan::Status().up);
  EXPECT_EQ(wlc_up(), 0);
  EXPECT_TRUE(plat::wlan::Status().up);
  wlc_SetLogMask(7);
}

TEST_F(WlconfigdTest, GetBssidOnlyWhenAssociated) {
  uint8_t b[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(wlc_get_bssid(b), 0);
  EXPECT_EQ(b[0], 1);
  plat::wlan::AccessPoint ap;
  ap.ssid = "Lab";
  ap.bssid = {0x02, 9, 8, 7, 6, 5};
  plat::wlan::AddAccessPoint(ap);
  ASSERT_EQ(wlc_set_infra(1), 0);
  ASSERT_EQ(wlc_set_ssid("Lab"), 0);
  EXPECT_EQ(wlc_get_bssid(b), 1);
  EXPECT_EQ(std::memcmp(b, ap.bssid.data(), 6), 0);
}

}  // namespace
}  // namespace wlconfigd_test
