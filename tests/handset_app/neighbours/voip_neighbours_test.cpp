// The call manager's neighbours in their least forms: the program's clock
// rate.
#include "handset_app/neighbours/voip_neighbours.h"

#include <gtest/gtest.h>

namespace {

TEST(VoipNeighbours, LeastFormsAnswerAsStated) {
  EXPECT_EQ(sysClkRateGet(), 1000);
}

}  // namespace
