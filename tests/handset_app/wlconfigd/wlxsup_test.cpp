#include "handset_app/wlconfigd/wlxsup.h"

#include <cstring>

#include "handset_app/b1xs/b1xs.h"
#include "handset_app/wlconfigd/wlstate.h"
#include "tests/handset_app/wlconfigd/wlconfigd_fixture.h"

namespace wlconfigd_test {
namespace {

class WlxsupTest : public WlconfigdTest {
 protected:
  void SetUp() override {
    WlconfigdTest::SetUp();
    plat::wlan::AccessPoint ap;
    ap.ssid = "Corp";
    ap.bssid = {0x02, 1, 2, 3, 4, 5};
    ap.method = plat::wlan::Method::k8021x;
    ap.user = "alice";
    ap.secret = "s3cret";
    ap.eap = "peap";
    plat::wlan::AddAccessPoint(ap);
    wlcd_profile_reset(&p_, 0);
    std::strcpy(p_.name, "Corp");
    std::strcpy(p_.ssid, "Corp");
    p_.security = WL_SEC_WPA2_AES;
    p_.eap_method = WL_EAP_PEAP;
    p_.tunneled_method = WL_TUN_MSCHAPV2;
    std::strcpy(p_.user, "alice");
    std::strcpy(p_.password, "s3cret");
    wlcd_pending = &p_;
    ASSERT_EQ(wlcd_join_newtwork(), 0);
  }
  void TearDown() override {
    wlxsup_stop();
    xsup_ica = 0;
    wlcd_pending = nullptr;
    WlconfigdTest::TearDown();
  }
  WlcdProfile p_;
};

TEST_F(WlxsupTest, TheSupplicantAuthenticatesOnlyWithTheAccessPointsMethodAndCredentials) {
  struct Case {
    int method, tunneled;
    const char* password;
    int state;
    int auth;
  } cases[] = {
      {WL_EAP_PEAP, WL_TUN_MSCHAPV2, "s3cret", B1XS_AUTHENTICATED, 6},
      {WL_EAP_PEAP, WL_TUN_MSCHAPV2, "guess", B1XS_AUTH_FAILED, 0},
      {WL_EAP_PEAP, WL_TUN_PAP, "s3cret", B1XS_CONNECTING, 0},  // no method handed over
      {WL_EAP_TTLS, WL_TUN_PAP, "s3cret", B1XS_AUTH_FAILED, 0},  // the access point wants PEAP
      {WL_EAP_PEAP, WL_TUN_GTC, "", B1XS_MISSING_PASSWORD, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + "/" + std::to_string(c.tunneled) + " " + c.password);
    p_.eap_method = c.method;
    p_.tunneled_method = c.tunneled;
    std::strcpy(p_.password, c.password);
    ASSERT_EQ(wlxsup_start(&p_), 0);
    EXPECT_EQ(wlxsup_get_state(), c.state);
    EXPECT_EQ(wlxsup_get_state(), c.state) << "no change: the cached state";
    EXPECT_EQ(wlstate_get_auth_status(), c.auth);
  }
  EXPECT_EQ(wlxsup_stop(), 0);
  EXPECT_EQ(wlxsup_get_state(), B1XS_STOPPED);
  EXPECT_EQ(wlstate_get_auth_status(), 0) << "keys gone with the supplicant";
}

TEST_F(WlxsupTest, TheIntermediateCaSettingReplacesTheProfilesAndASecondStartRestarts) {
  xsup_ica = 1;
  p_.allow_subdomain = 0;
  p_.allow_intermediate_ca = 0;
  ASSERT_EQ(wlxsup_start(&p_), 0);
  EXPECT_EQ(p_.allow_subdomain, 1);
  EXPECT_EQ(p_.allow_intermediate_ca, 1);
  EXPECT_EQ(wlxsup_get_state(), B1XS_AUTHENTICATED);
  std::strcpy(p_.password, "guess");
  ASSERT_EQ(wlxsup_start(&p_), 0);
  EXPECT_EQ(wlxsup_get_state(), B1XS_AUTH_FAILED);
  EXPECT_STREQ(b1xs_LastMethod(), "peap");
}

}  // namespace
}  // namespace wlconfigd_test
