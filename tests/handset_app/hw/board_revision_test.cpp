/*
 * Runs the board revision read against converter channel 5 and checks that the printed line and
 * the published level agree. The tests set the channel up, capture the output, and run the read
 * through the fixture. Between them they cover the edges of the levels, reads that fail part of
 * the way, and a channel that is not there.
 */
#include <string>

#include "handset_app/hw/hw_defence.h"
#include "handset_app/hw/hw_start.h"
#include "hw_test_util.h"
#include "platform/board/device.h"

namespace {

using BoardRevisionTest = hw_testing::HwFixture;

TEST_F(BoardRevisionTest, LevelFollowsTheAverageOfFiveSamples) {
  struct Case {
    uint16_t count;
    int level;
  };
  // Neighbouring counts mark each edge, such as 31 and 32. For the last case, 5 * 13108 = 65540
  // wraps to 4, whose average is 0, hence level 1.
  const Case cases[] = {
      {0, 1},   {31, 1},  {32, 2},  {78, 2},  {79, 3},   {131, 3},
      {132, 4}, {184, 4}, {185, 5}, {1023, 5},
      {13108, 1},  // five samples wrap the 16-bit sum to 4
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(plat::devices::SetAdcValue(5, c.count));
    testing::internal::CaptureStdout();
    RunAdvancing(hw_ReadBoardRevision);
    char want[16];
    std::snprintf(want, sizeof want, "HW PCS%02d\n", c.level);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want) << c.count;
    EXPECT_EQ(gv_hw_BoardRevision.load(), c.level) << c.count;
  }
}

TEST_F(BoardRevisionTest, AFailedReadIsReportedAndKeepsThePreviousSample) {
  ASSERT_TRUE(plat::devices::SetAdcValue(5, 200));
  // Reads 1 and 2 fail: samples 0, 0, 200, 200, 200, average 120.
  plat::board::FindDevice("/dev/auxadc5")->InjectFault(plat::board::Op::kRead, 0, EIO, 2);
  testing::internal::CaptureStdout();
  RunAdvancing(hw_ReadBoardRevision);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "NO_BLOCKING defense: 0x3D02FF01\nNO_BLOCKING defense: 0x3D02FF01\nHW PCS03\n");
  // The average of 120 lies in the range 79 to 131, which is level 3.
  EXPECT_EQ(gv_hw_BoardRevision.load(), 3);
}

TEST_F(BoardRevisionTest, AMissingChannelGivesLevelOne) {
  plat::board::UnregisterDevice("/dev/auxadc5");
  testing::internal::CaptureStdout();
  RunAdvancing(hw_ReadBoardRevision);
  std::string want = hw_testing::NonBlockingLine(kHwDefAdcOpen);
  // The failed open does not stop the sampling: each of the five reads reports too, and the
  // samples stay 0, which gives level 1.
  for (int i = 0; i < 5; ++i) want += hw_testing::NonBlockingLine(kHwDefAdcRead);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want + "HW PCS01\n");
  EXPECT_EQ(gv_hw_BoardRevision.load(), 1);
}

}  // namespace
