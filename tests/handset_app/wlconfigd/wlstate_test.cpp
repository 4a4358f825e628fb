#include "handset_app/wlconfigd/wlstate.h"

#include <cstring>
#include <vector>

#include "tests/handset_app/wlconfigd/wlconfigd_fixture.h"

namespace wlconfigd_test {
namespace {

plat::wlan::AccessPoint Ap(const char* ssid, uint8_t last, plat::wlan::Method method, const char* secret = "") {
  plat::wlan::AccessPoint ap;
  ap.ssid = ssid;
  ap.bssid = {0x02, 0, 0, 0, 0, last};
  ap.channel = 6;
  ap.method = method;
  ap.secret = secret;
  ap.user = "alice";
  return ap;
}

class WlstateTest : public WlconfigdTest {
 protected:
  void SetUp() override {
    WlconfigdTest::SetUp();
    wlcd_pending = nullptr;
    wlcd_current = nullptr;
    wlcd_infra_request = 0;
    wlcd.discard_be = wlcd.discard_bk = wlcd.discard_vi = wlcd.discard_vo = -1;
    plat::wlan::ResetSupplicant();
  }
  // Scan and match the profile as the supervisor does; 1 when found.
  int Find(WlcdProfile* p) {
    std::vector<uint8_t> buf(kWlScanBufferSize);
    if (wlcd_start_scan(nullptr, WL_WMODE_AUTO) < 0) return -1;
    if (wlcd_get_scan_results(buf.data(), buf.size()) < 0) return -1;
    return wlcd_check_scan_results(buf.data(), p);
  }
  static WlcdProfile Profile(const char* name, int security, const char* key = "", int passphrase = 0) {
    WlcdProfile p;
    wlcd_profile_reset(&p, 0);
    std::strncpy(p.name, name, 32);
    p.security = security;
    p.key_length = static_cast<int>(std::strlen(key));
    std::memcpy(p.key, key, static_cast<size_t>(p.key_length));
    p.passphrase = passphrase;
    return p;
  }
};

TEST_F(WlstateTest, ScanMatchJoinForEachSecurity) {
  plat::wlan::AddAccessPoint(Ap("Open", 1, plat::wlan::Method::kOpen));
  plat::wlan::AddAccessPoint(Ap("Wep", 2, plat::wlan::Method::kWep, "\x11\x22\x33\x44\x55"));
  plat::wlan::AddAccessPoint(Ap("Psk", 3, plat::wlan::Method::kPsk, "correct horse"));
  plat::wlan::AddAccessPoint(Ap("Dot1x", 4, plat::wlan::Method::k8021x, "s3cret"));
  struct Case {
    const char* name;
    int security;
    const char* key;
    int passphrase;
    bool linked;
    int auth;  // sup_auth_status after the join
  } cases[] = {
      {"Open", WL_SEC_NONE, "", 0, true, 0},
      {"Wep", WL_SEC_WEP64, "\x11\x22\x33\x44\x55", 0, true, 0},
      {"Wep", WL_SEC_WEP64, "\x11\x22\x33\x44\x56", 0, false, 0},
      {"Psk", WL_SEC_WPA2_PSK_AES, "correct horse", 1, true, 6},
      {"Psk", WL_SEC_WPA_PSK_TKIP, "wrong horse", 1, true, 0},
      {"Dot1x", WL_SEC_WPA2_AES, "", 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.security) + " " + c.key);
    WlcdProfile p = Profile(c.name, c.security, c.key, c.passphrase);
    ASSERT_EQ(Find(&p), 1);
    EXPECT_EQ(wlcd_pending.load(), &p);
    EXPECT_STREQ(p.ssid, c.name);
    EXPECT_EQ(p.channel, 6);
    EXPECT_EQ(wlcd_join_newtwork(), 0);
    EXPECT_EQ(wlstate_check_link(&p), c.linked ? 1 : 0);
    EXPECT_EQ(wlstate_get_auth_status(), c.auth);
    wlcd_pending = nullptr;
  }
  // 802.1X: the keys follow the supplicant's credential check.
  WlcdProfile p = Profile("Dot1x", WL_SEC_WPA2_AES);
  ASSERT_EQ(Find(&p), 1);
  ASSERT_EQ(wlcd_join_newtwork(), 0);
  EXPECT_FALSE(plat::wlan::AuthenticateSupplicant("", "alice", "wrong"));
  EXPECT_EQ(wlstate_get_auth_status(), 0);
  EXPECT_TRUE(plat::wlan::AuthenticateSupplicant("", "alice", "s3cret"));
  EXPECT_EQ(wlstate_get_auth_status(), 6);
  EXPECT_EQ(plat::wlan::Status().wpa_auth, 64u);
  EXPECT_EQ(plat::wlan::Status().wsec, 4u);
}

TEST_F(WlstateTest, MatchingTakesNameAndPrivacy) {
  plat::wlan::AddAccessPoint(Ap("Secure", 1, plat::wlan::Method::kPsk, "pass phrase"));
  plat::wlan::AddAccessPoint(Ap("Free", 2, plat::wlan::Method::kOpen));
  WlcdProfile any_open = Profile("*", WL_SEC_NONE);
  ASSERT_EQ(Find(&any_open), 1);
  EXPECT_STREQ(any_open.ssid, "Free");
  WlcdProfile any_private = Profile("*", WL_SEC_WPA_PSK_TKIP);
  ASSERT_EQ(Find(&any_private), 1);
  EXPECT_STREQ(any_private.ssid, "Secure");
  WlcdProfile wrong_privacy = Profile("Secure", WL_SEC_NONE);
  EXPECT_EQ(Find(&wrong_privacy), 0);
  WlcdProfile missing = Profile("Elsewhere", WL_SEC_NONE);
  EXPECT_EQ(Find(&missing), 0);
  // A buffer of another driver version is not read.
  std::vector<uint8_t> buf(kWlScanBufferSize);
  ASSERT_EQ(wlcd_get_scan_results(buf.data(), buf.size()), 0);
  buf[4] = 106;
  EXPECT_EQ(wlcd_check_scan_results(buf.data(), &any_open), 0);
}

TEST_F(WlstateTest, ChannelZeroSetsInfrastructureModeAndOtherwiseTheChannel) {
  plat::wlan::AddAccessPoint(Ap("Open", 1, plat::wlan::Method::kOpen));
  WlcdProfile p = Profile("Open", WL_SEC_NONE);
  ASSERT_EQ(Find(&p), 1);
  p.channel = 0;
  ASSERT_EQ(wlcd_join_newtwork(), 0);
  EXPECT_EQ(wlstate_check_link(&p), 1);
  p.channel = 11;
  ASSERT_EQ(wlcd_join_newtwork(), 0);
  EXPECT_EQ(plat::wlan::Status().channel, 6) << "the access point's channel once joined";
  EXPECT_EQ(wlstate_check_link(nullptr), 0);
  WlcdProfile other = Profile("Other", WL_SEC_NONE);
  std::strcpy(other.ssid, "Other");
  EXPECT_EQ(wlstate_check_link(&other), 0) << "ESSID mismatch";
}

TEST_F(WlstateTest, ApsdQosInfoAndDiscardPolicy) {
  EXPECT_EQ(wlstate_apsd_qosinfo("VO,VI", 2), 0x43);
  EXPECT_EQ(wlstate_apsd_qosinfo("BE BK", 0), 0x0C);
  EXPECT_EQ(wlstate_apsd_qosinfo("", 5), 0x00);
  EXPECT_EQ(wlstate_apsd_qosinfo(nullptr, 3), 0x60);
  std::thread t([] { EXPECT_EQ(wlstate_reset_interface(), 0); });
  while (plat::board::Clock::Waiters() == 0) std::this_thread::yield();
  plat::board::Clock::Advance(plat::board::kSeconds);
  t.join();
  EXPECT_FALSE(plat::wlan::Variable("wme_dp").has_value()) << "all -1: no request";
  EXPECT_EQ(plat::wlan::Variable("mpc"), 1u);
  EXPECT_EQ(plat::wlan::Variable("txq_age_out"), 500u);
  EXPECT_TRUE(plat::wlan::Status().up);
}

TEST_F(WlstateTest, ProfileLogShowsNoSecret) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  wl_SetLogStream(WlModule::kWlstate, f);
  wlstate_set_log_mask(0xFF);
  WlcdProfile p = Profile("Lab", WL_SEC_WPA2_PSK_AES, "TopSecretPhrase", 1);
  wlstate_dump_profile(&p);
  p.security = WL_SEC_WPA2_AES;
  std::strcpy(p.password, "HiddenPassword");
  std::strcpy(p.private_key_password, "HiddenKeyPass");
  std::strcpy(p.user, "alice");
  wlstate_dump_profile(&p);
  wl_SetLogStream(WlModule::kWlstate, nullptr);
  wlstate_set_log_mask(WLCD_LOG_ERROR);
  std::fclose(f);
  const std::string log(text, size);
  std::free(text);
  EXPECT_NE(log.find("alice"), std::string::npos);
  EXPECT_EQ(log.find("TopSecret"), std::string::npos);
  EXPECT_EQ(log.find("HiddenPassword"), std::string::npos);
  EXPECT_EQ(log.find("HiddenKeyPass"), std::string::npos);
}

}  // namespace
}  // namespace wlconfigd_test
