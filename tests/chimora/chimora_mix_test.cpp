// Mix scales, 16.16 numbers and millibel levels.
#include <gtest/gtest.h>

#include <cmath>

#include "chimora/engine/mix_scale.h"

namespace {

using namespace chimora;

// Checks the fixed-point arithmetic of gains and levels. A gain is a signed 16-bit fraction of
// 32768 whose largest value, 32767, stands for one, and a level is in hundredths of a decibel with
// -9600 for silence. Single rows pin exact results at the ends and at the halvings, and sweeps
// compare the rest with the logarithmic formula within a tolerance.
TEST(ChimoraMix, LevelsToGains) {
  const struct {
    int32_t mb;
    int32_t gain;
  } cases[] = {{0, 32767}, {5, 32767}, {-1, 32730}, {-602, 16384}, {-2404, 2048}, {-8000, 0}, {-9600, 0}};
  for (const auto& c : cases) EXPECT_EQ(MixScale_InitMB(c.mb), c.gain) << c.mb;
  EXPECT_GT(MixScale_InitMB(-7999), 0);
  EXPECT_LT(MixScale_InitMB(-7999), 8);
  // Against 10^(mb / 2000) over the whole range.
  for (int32_t mb = -7999; mb <= 0; mb += 7) {
    // 32768 does not fit a signed 16-bit gain, so the expected value is capped as well.
    const double want = 32768.0 * std::pow(10.0, mb / 2000.0);
    EXPECT_NEAR(MixScale_InitMB(mb), want > 32767 ? 32767 : want, 2.0 + want * 0.01) << mb;  // 602 mB is a halving, 2404 mB a sixteenth
  }
}

TEST(ChimoraMix, GainsToLevels) {
  EXPECT_EQ(MixScale_GetMB(16384), -602);
  // Zero has no logarithm and gets the floor level instead.
  EXPECT_EQ(MixScale_GetMB(0), -9600);
  EXPECT_EQ(MixScale_GetMB(32767), 0);
  EXPECT_EQ(MixScale_GetMB(2048), -2408);  // four halvings
  for (int32_t g = 16; g < 32767; g += 13) {
    const double want = 2000.0 * std::log10(g / 32768.0);
    // A sixteenth counts as 2404 mB, 4 mB short of the curve.
    EXPECT_NEAR(MixScale_GetMB(static_cast<MixScale>(g)), want, 12.0) << g;
  }
  // Round trips, where the gain has the bits to tell the levels apart.
  for (int32_t mb = -3000; mb <= 0; mb += 11) EXPECT_NEAR(MixScale_GetMB(MixScale_InitMB(mb)), mb, 3) << mb;
}

TEST(ChimoraMix, ScaleArithmetic) {
  // 32767 acts as exactly one: the other factor comes back unchanged, on either side.
  EXPECT_EQ(MixScale_Multiply(32767, -5), -5);
  EXPECT_EQ(MixScale_Multiply(-5, 32767), -5);
  EXPECT_EQ(MixScale_Multiply(-32768, -32768), -32768);
  EXPECT_EQ(MixScale_Multiply(16384, 16384), 8192);
  EXPECT_EQ(MixScale_Multiply3(16384, 16384, 16384), 4096);
  EXPECT_EQ(MixScale_Negate(-32768), 32767);
  // Results out of range are held at the nearest end and do not wrap.
  EXPECT_EQ(MixScale_Add(30000, 30000), 32767);
  EXPECT_EQ(MixScale_Subtract(-30000, 30000), -32768);
  EXPECT_EQ(MixScale_InitRatio(1, 1), 32767);
  EXPECT_EQ(MixScale_InitRatio(1, 2), 16384);
  EXPECT_EQ(MixScale_InitRatio(1, -4), -8192);
  EXPECT_EQ(MixScale_InitRatio(-1, 4), -8192);
  // The second argument is the number of fraction bits, so 1 << 12 with 12 bits is one and 1 << 11
  // is a half.
  EXPECT_EQ(MixScale_InitFixed(1 << 12, 12), 32767);
  EXPECT_EQ(MixScale_InitFixed(1 << 11, 12), 16384);
  EXPECT_EQ(MixScale_InitFixed(1 << 19, 20), 16384);
  EXPECT_EQ(MixScale_InitFix16(0x8000), 16384);
  EXPECT_EQ(MixScale_InitFix16(0x30000), 32767);
  EXPECT_EQ(MixScale_ScaleByInt16(16384, -101), -50);  // toward zero
  EXPECT_EQ(MixScale_ScaleByInt16(32767, -101), -101);
  EXPECT_EQ(MixScale_ScaleByInt32(16384, 1000000), 500000);
  EXPECT_EQ(MixScale_ScaleByInt32(16384, -1000000), -500000);
  // The gain as a fraction with that many bits: a half is 2048 of 4096 and 65536 of 131072.
  EXPECT_EQ(MixScale_ScaleByBits(16384, 12), 2048);
  EXPECT_EQ(MixScale_ScaleByBits(16384, 17), 65536);
  EXPECT_EQ(MixScale_ScaleByBits(16384, 15), 16384);
}

TEST(ChimoraMix, SixteenSixteen) {
  // 2.205 x 65536 is 144506.88, rounded to the nearest; the product below drops its fraction,
  // 22.05 to 22.
  EXPECT_EQ(Fix16_Divide(22050, 10000), 144507U);
  EXPECT_EQ(Fix16_Multiply(144507, 10), 22U);
  EXPECT_EQ(Fix16_Multiply(0x18000, 0x20000), 0x30000U);
  EXPECT_EQ(Fix16_Reciprocal(0x20000), 0x8000U);
  EXPECT_EQ(Fix16_Reciprocal(3 << 16), 21845U);
  // The upper 32 bits of the 64-bit product: 2^30 x 8 is 2^33, which leaves 2.
  EXPECT_EQ(mulh(0x40000000, 8), 2);
  EXPECT_EQ(mulh(-0x40000000, 8), -2);
}

TEST(ChimoraMix, ConvexCurve) {
  const struct {
    int i, mb;
  } rows[] = {{0, -9600}, {1, -8414}, {2, -7210}, {16, -3598}, {32, -2394}, {64, -1189}, {96, -485}, {126, -13}, {127, 0}};
  for (const auto& r : rows) EXPECT_EQ(ToMbConvex[r.i], r.mb) << r.i;
  for (int i = 1; i < 128; ++i) {
    EXPECT_NEAR(ToMbConvex[i], 4000.0 * std::log10(i / 127.0), 1.5) << i;
    // Strictly rising, so each step of the index is louder than the one before.
    EXPECT_GT(ToMbConvex[i], ToMbConvex[i - 1]) << i;
  }
}

}  // namespace
