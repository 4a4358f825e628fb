// WIFI's WMM state as the call manager reads it: -1 while there is no link,
// whatever the profile's setting; else the profile's state.
#include <gtest/gtest.h>

#include "handset_app/PROT/spv/wifi/wifi_procedure.h"
#include "handset_app/PROT/spv/wifi/wifi_services.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "libmerrow/foundation/program_services.h"

namespace {

TEST(WmmState, LinkDownIsMinusOneWhateverTheProfileElseTheProfilesState) {
  struct Case {
    bool current;
    int state;
    int wme;
    int expected;
  } cases[] = {
      {false, WLCD_STATE_UP, 1, -1},      // no current network
      {true, WLCD_STATE_JOINED, 1, -1},   // joined, not up
      {true, WLCD_STATE_DOWN, 0, -1},
      {true, WLCD_STATE_UP, 1, 1},
      {true, WLCD_STATE_UP, 0, 0},
      {true, WLCD_STATE_UP, -1, -1},      // automatic
      {true, WLCD_STATE_UP, 7, 7},        // unsupported, as stored
  };
  const int saved_state = wlcd.state.load();
  const int saved_wme = wlcd.wme;
  const WifiCurrentView saved_view = wifi_CurrentView();
  wifilog = 0;
  for (const Case& c : cases) {
    WifiCurrentView v;
    v.present = c.current;
    wifi_SetCurrentView(v);
    wlcd.state = c.state;
    wlcd.wme = c.wme;
    EXPECT_EQ(get_wmm_state(), c.expected) << c.current << " " << c.state << " " << c.wme;
  }
  wifilog = 1;
  wifi_SetCurrentView(saved_view);
  wlcd.state = saved_state;
  wlcd.wme = saved_wme;
}

}  // namespace
