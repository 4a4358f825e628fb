// The conversions between millivolts, degrees and converter counts, and
// the battery tables with their type check.
#include <gtest/gtest.h>

#include "handset_app/hw/bat/bat_adc.h"
#include "tests/support/defence_recorder.h"

using handset_testing::DefenceRecorder;

namespace {

// low and high are the calibration counts. In the wide conversion they stand for 3200 and 4200 mV,
// so 3465 mV with 400 and 600 gives 400 + 265 * 200 / 1000 = 453, and 453 converts back to 3465.
struct MvCase {
  uint16_t mv, low, high, count;
};

TEST(BatConversion, MillivoltsAndCountsBothWays) {
  const MvCase wide[] = {{3700, 500, 700, 600}, {3200, 500, 700, 500}, {4200, 500, 700, 700},
                         {4200, 400, 600, 600}, {3465, 400, 600, 453}};
  for (const MvCase& c : wide) {
    EXPECT_EQ(bat_MvToCountWide(c.mv, c.low, c.high), c.count) << c.mv;
    EXPECT_EQ(bat_CountToMvWide(c.count, c.low, c.high), c.mv) << c.count;
  }
  // The narrow conversion puts the low count at 3400 mV and the high count at 4200 mV: 3800 mV
  // with 500 and 700 gives 500 + 400 * 200 / 800 = 600.
  const MvCase narrow[] = {{3400, 500, 700, 500}, {4200, 500, 700, 700}, {3800, 500, 700, 600}};
  for (const MvCase& c : narrow) {
    EXPECT_EQ(bat_MvToCountNarrow(c.mv, c.low, c.high), c.count) << c.mv;
    EXPECT_EQ(bat_CountToMvNarrow(c.count, c.low, c.high), c.mv) << c.count;
  }
}

TEST(BatConversion, EqualCalibrationCountsGiveZeroWithTheirDefence) {
  DefenceRecorder rec;
  // With equal calibration counts the slope has no span to divide by, so the result is 0, and each
  // conversion raises a defence code of its own.
  EXPECT_EQ(bat_CountToMvWide(600, 600, 600), 0);
  EXPECT_EQ(bat_CountToMvNarrow(600, 600, 600), 0);
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kBatDefWideSlope, kBatDefNarrowSlope}));
}

TEST(BatConversion, CountsToDegrees) {
  // Higher counts mean lower temperatures. The pairs sit on the edges of steps, such as 860 for -4
  // and 859 for -3, and a count of 1056, past the coldest entry, still gives -30.
  const std::pair<uint16_t, int8_t> cases[] = {{301, 46}, {55, 74},   {54, 75},  {1056, -30},
                                               {860, -4}, {1055, -30}, {859, -3}, {310, 45}};
  for (auto [count, celsius] : cases) EXPECT_EQ(bat_CountToTemp(count), celsius) << count;
}

TEST(BatConversion, DegreesToCountsAndTheirRange) {
  DefenceRecorder rec;
  // The way back is not an exact inverse of the count conversion: 45 degrees gives 311 while 310
  // also reads as 45, and 75 degrees gives 55 while 55 reads as 74.
  const std::pair<int8_t, uint16_t> cases[] = {{-30, 1055}, {-4, 860}, {0, 816}, {16, 637}, {45, 311},
                                               {46, 301},   {75, 55}};
  for (auto [celsius, count] : cases) EXPECT_EQ(bat_TempToCount(celsius), count) << int(celsius);
  EXPECT_TRUE(DefenceRecorder::Codes().empty());
  // One degree past either end gives the count of the nearest end, 55 for 75 degrees and 1055 for
  // -30, and each such call raises the range defence.
  EXPECT_EQ(bat_TempToCount(76), 55);
  EXPECT_EQ(bat_TempToCount(-31), 1055);
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kBatDefTempRange, kBatDefTempRange}));
}

TEST(BatTables, CodesClassesAndBands) {
  EXPECT_EQ(bat_ChargeCodeValue(2), 1058);
  EXPECT_EQ(bat_ChargeCodeValue(254), 2000);
  EXPECT_EQ(bat_ChargeCodeValue(1), 300);
  EXPECT_EQ(bat_ChargeCodeValue(7), 0);
  // The counts straddle the edges of the classes: 100 to 500 is class 0, 1258 is the last of class
  // 2, and 255 is returned for a count in no class, such as 501.
  const std::pair<uint16_t, uint8_t> classes[] = {{99, 255}, {100, 0}, {256, 0},   {500, 0},
                                                  {501, 255}, {858, 2}, {1258, 2}, {1259, 255}};
  for (auto [count, cls] : classes) EXPECT_EQ(bat_ClassifyCount(count), cls) << count;
  EXPECT_EQ(bat_IsSpecialCode(253), 1);
  EXPECT_EQ(bat_IsSpecialCode(252), 0);
  // 860 and 859 are neighbouring counts on either side of a band edge.
  EXPECT_EQ(bat_TempBand(860), 22);
  EXPECT_EQ(bat_TempBand(859), 33);
  EXPECT_EQ(bat_TempBand(309), 25);
}

TEST(BatTables, ThresholdsForEveryTypeAndTheRefusedType) {
  DefenceRecorder rec;
  // Types 0 to 2 give the same values here and raise no defence, so the codes checked further down
  // come from the refused types alone.
  for (uint8_t type = 0; type <= 2; ++type) {
    EXPECT_EQ(bat_LevelThreshold(type, 0), 3465);
    EXPECT_EQ(bat_LevelThreshold(type, 3), 3791);
    EXPECT_EQ(bat_ChargeThreshold(type, 1, 2), 4030);
    EXPECT_EQ(bat_ChargeThreshold(type, 3, 3), 10);
    EXPECT_EQ(bat_TempLimit(type, 0), -5);
    EXPECT_EQ(bat_TempLimit(type, 3), 55);
    EXPECT_EQ(bat_Parameter(type, kBatMaxVoltage), 4650);
    EXPECT_EQ(bat_TempOffset(type, 9, 1), 0);
  }
  EXPECT_TRUE(DefenceRecorder::Codes().empty());
  // Each lookup is refused with a different type, and the type is added to that lookup's base
  // code, so type 3 here must give kBatDefLevelType + 3. The refused lookups compared here return
  // 0.
  EXPECT_EQ(bat_LevelThreshold(3, 0), 0);
  EXPECT_EQ(bat_ChargeThreshold(4, 0, 0), 0);
  EXPECT_EQ(bat_TempLimit(5, 0), 0);
  EXPECT_EQ(bat_Parameter(6, 0), 0);
  bat_TempOffset(7, 0, 0);
  EXPECT_EQ(DefenceRecorder::Codes(),
            (std::vector<uint32_t>{kBatDefLevelType + 3, kBatDefChargeType + 4, kBatDefLimitType + 5,
                                   kBatDefParameterType + 6, kBatDefOffsetType + 7}));
}

}  // namespace
