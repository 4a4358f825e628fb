// The call manager's neighbours in their least forms: the traced progress
// events with their limit.
#include "handset_app/neighbours/voip_neighbours.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VoipNeighbours, ProgressEventsKeepTheirLimit) {
  testing::internal::CaptureStdout();
  send_update_ind("4711 Login proceeding...", 40);
  send_update_ind(std::string(kUpdateIndTextLimit, 'a').c_str(), 41);
  send_update_ind(std::string(kUpdateIndTextLimit + 1, 'b').c_str(), 42);
  send_update_ind(nullptr, 45);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("event 40: 4711 Login proceeding...\n"), std::string::npos) << out;
  EXPECT_NE(out.find("event 41: " + std::string(kUpdateIndTextLimit, 'a')), std::string::npos);
  EXPECT_NE(out.find("Message too big"), std::string::npos);
  EXPECT_EQ(out.find("bbb"), std::string::npos);
  EXPECT_NE(out.find("event 45: \n"), std::string::npos);
  EXPECT_EQ(OffHook(), 0);
  EXPECT_EQ(get_wmm_state(), 0);
  EXPECT_EQ(wlc_set_PM(1), 0);
  EXPECT_EQ(sysClkRateGet(), 1000);
}

}  // namespace
