// The call manager's neighbours in their least forms: on hook, WMM off,
// the program's clock rate.
#include "handset_app/neighbours/voip_neighbours.h"

#include <gtest/gtest.h>

namespace {

TEST(VoipNeighbours, LeastFormsAnswerAsStated) {
  EXPECT_EQ(OffHook(), 0);
  EXPECT_EQ(get_wmm_state(), 0);
  EXPECT_EQ(sysClkRateGet(), 1000);
}

}  // namespace
