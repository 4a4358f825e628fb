// Scaling by cents, the DLS envelope's phases and update points, and the
// triangle LFO.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chimora/engine/envelope.h"

namespace {

using namespace chimora;

// Checks the cents arithmetic against the exact power of two, then steps envelopes and LFOs
// through their phases and compares lengths and levels with worked numbers. An envelope is
// described between BeginSetup and EndSetup; EndSetup takes the sample rate and enters the first
// phase. GetScale and GetLevel look ahead by an offset without moving, while Advance moves.
// partCounter and nextChange give the samples to the next update point, so a caller reads them
// before each Advance, which renews them.
constexpr int32_t kSecond = 0;  // timecents of one second

// Times are 16.16 timecents, where 1200 double the time: -2400 is 2^-2, a quarter second. The
// argument must stay within 16 signed bits or the product overflows.
int32_t Tc16(int32_t timecents) { return timecents * 65536; }

TEST(ChimoraCents, ScalesByPowersOfTwo) {
  EXPECT_EQ(ScaleByCents(1200, 0x10000), 0x20000U);
  EXPECT_EQ(ScaleByCents(-1200, 0x10000), 0x8000U);
  EXPECT_EQ(ScaleByCents(0, 12345), 12345U);
  // The largest 16-bit value stands for no limit and is not computed: 5 x 2^(32767 / 1200) is
  // about 8.3e8 and would fit, yet the result is the maximum.
  EXPECT_EQ(ScaleByCents(32767, 5), 0xFFFFFFFFU);
  EXPECT_EQ(ScaleByCents(-32768, 5), 0U);
  for (int32_t c : {1, 31, 32, 700, 1023, 1024, 1100, 2401, 3600, -1, -33, -1025, -2401, -7271}) {
    const double want = 100000.0 * std::pow(2.0, c / 1200.0);
    EXPECT_NEAR(ScaleByCents(c, 100000), want, want * 0.0005 + 1) << c;
  }
  // 6900 cents is key 69, 440 Hz, and 44100 / 440 is 100.2 samples.
  EXPECT_NEAR(ScaleToPeriod(6900 * 65536, 44100), 100.2, 1.0);
  // The argument is a 65536th below -1200. Rounding down would give -1201 and about 3998.
  EXPECT_EQ(DlsScaleTime(-65536 * 1200 - 1, 8000), 4000U);  // truncated toward zero
  EXPECT_EQ(RelGainToCents(-6553600), -1000);
  // Either end of the range sticks whatever is added; other sums are clamped, as -35000 is to
  // -32768.
  EXPECT_EQ(AddCents(-32768, 5), -32768);
  EXPECT_EQ(AddCents(32767, -5), 32767);
  EXPECT_EQ(AddCents(-30000, -5000), -32768);
  EXPECT_EQ(AddCents(30000, 5000), 32767);
  EXPECT_EQ(AddCents(100, -50), 50);
}

// The update points of an envelope in its first phase.
std::vector<int32_t> Parts(DlsEnvelope e, uint32_t rate, uint8_t phase) {
  // The envelope came in by value, so the caller's own copy does not move. The limit of 20 ends
  // the loop should a phase never finish.
  std::vector<int32_t> out;
  while (e.phase == phase && out.size() < 20) {
    out.push_back(e.partCounter);
    DlsEnvelope_Advance(&e, e.partCounter, rate);
  }
  return out;
}

// With nothing set, the envelope goes straight to sustain at full scale, and the release has no
// length, so it finishes at once.
TEST(ChimoraEnvelope, WithoutArticulationItHoldsThenEndsAtRelease) {
  DlsEnvelope e;
  DlsEnvelope_BeginSetup(&e);
  DlsEnvelope_EndSetup(&e, 22050);
  EXPECT_EQ(e.phase, kSustain);
  EXPECT_EQ(DlsEnvelope_GetScale(&e, 0), kMixScaleOne);
  EXPECT_EQ(DlsEnvelope_Advance(&e, 1000, 22050), 0);
  DlsEnvelope_StartRelease(&e, 22050);
  EXPECT_EQ(e.phase, kFinished);
  EXPECT_EQ(DlsEnvelope_GetScale(&e, 0), 0);
}

TEST(ChimoraEnvelope, PhasesAndTheirLengths) {
  DlsEnvelope e;
  DlsEnvelope_BeginSetup(&e);
  DlsEnvelope_SetPhaseTime(&e, kAttack, Tc16(-2400));  // a quarter second
  DlsEnvelope_SetPhaseTime(&e, kDecay, Tc16(kSecond));
  DlsEnvelope_SetSustainLevel(&e, 500);
  DlsEnvelope_SetPhaseTime(&e, kRelease, Tc16(kSecond));
  // The level is in thousandths: 500 / 1000 x 32768.
  EXPECT_EQ(e.sustainLevel, 16384);
  DlsEnvelope_EndSetup(&e, 8000);
  EXPECT_EQ(e.phase, kAttack);
  EXPECT_EQ(e.phaseLength, 2000);
  EXPECT_EQ(DlsEnvelope_GetScale(&e, 0), 0);
  EXPECT_NEAR(DlsEnvelope_GetScale(&e, 1000), 16384, 20);
  EXPECT_EQ(DlsEnvelope_GetScale(&e, 2000), kMixScaleOne);
  // 2000 samples split into a full step of 1024 and the remaining 976.
  EXPECT_EQ(Parts(e, 8000, kAttack), (std::vector<int32_t>{1024, 976}));
  DlsEnvelope_Advance(&e, 2000, 8000);
  EXPECT_EQ(e.phase, kDecay);
  // The decay time is that of a fall over the full range, so stopping at half level takes about
  // half of it.
  EXPECT_NEAR(e.phaseLength, 3999, 2);  // 8000 x 16383 / 32768
  EXPECT_EQ(DlsEnvelope_GetScale(&e, 0), kMixScaleOne);
  DlsEnvelope_Advance(&e, e.phaseLength, 8000);
  EXPECT_EQ(e.phase, kSustain);
  EXPECT_EQ(DlsEnvelope_GetScale(&e, 0), 16384);
  DlsEnvelope_StartRelease(&e, 8000);
  EXPECT_EQ(e.phase, kRelease);
  EXPECT_EQ(e.phaseLength, 4000);  // from 0x4000 at the full-range slope
  // Once below the sustain level, a cancel leaves the release going.
  DlsEnvelope_Advance(&e, 10, 8000);
  // Ten samples of release have already taken the level under the sustain level, and no point of
  // the decay is that low to return to.
  EXPECT_EQ(DlsEnvelope_CancelRelease(&e, 8000), 0);
  EXPECT_EQ(e.phase, kRelease);
  DlsEnvelope_Advance(&e, e.phaseLength - e.phaseCounter, 8000);
  EXPECT_EQ(e.phase, kFinished);
}

TEST(ChimoraEnvelope, UpdatePointsOfLongAndMiddlePhases) {
  DlsEnvelope e;
  DlsEnvelope_BeginSetup(&e);
  DlsEnvelope_SetPhaseTime(&e, kAttack, Tc16(0));
  DlsEnvelope_EndSetup(&e, 800);
  // The 800-sample attack is cut into a quarter, a quarter and a half; the 5000-sample one below
  // goes in steps of 1024 with 904 left over.
  EXPECT_EQ(Parts(e, 800, kAttack), (std::vector<int32_t>{200, 200, 400}));
  DlsEnvelope_BeginSetup(&e);
  DlsEnvelope_SetPhaseTime(&e, kAttack, Tc16(0));
  DlsEnvelope_EndSetup(&e, 5000);
  EXPECT_EQ(Parts(e, 5000, kAttack), (std::vector<int32_t>{1024, 1024, 1024, 1024, 904}));
}

TEST(ChimoraEnvelope, ReleaseCancelledFromAboveTheSustainGoesBackIntoTheDecay) {
  DlsEnvelope e;
  DlsEnvelope_BeginSetup(&e);
  DlsEnvelope_SetPhaseTime(&e, kDecay, Tc16(kSecond));
  DlsEnvelope_SetSustainLevel(&e, 250);
  DlsEnvelope_SetPhaseTime(&e, kRelease, Tc16(kSecond));
  DlsEnvelope_EndSetup(&e, 8000);
  ASSERT_EQ(e.phase, kDecay);
  // The decay drops about 4 a sample, so after 1000 samples the level is near 28670, well above
  // the sustain level of 8192.
  DlsEnvelope_Advance(&e, 1000, 8000);
  const MixScale before = DlsEnvelope_GetScale(&e, 0);
  DlsEnvelope_StartRelease(&e, 8000);
  EXPECT_EQ(e.releaseLevel, before);
  ASSERT_EQ(DlsEnvelope_CancelRelease(&e, 8000), 1);
  EXPECT_EQ(e.phase, kDecay);
  // The decay resumes at a whole sample, and one sample is worth about 4, hence the tolerance.
  EXPECT_NEAR(DlsEnvelope_GetScale(&e, 0), before, 8);
  // A shutdown falls in about 15 ms.
  DlsEnvelope_Shutdown(&e, 8000);
  EXPECT_EQ(e.phase, kRelease);
  // 15 ms at 8000 samples a second is 120 samples.
  EXPECT_LT(e.phaseLength, 120);
  EXPECT_EQ(DlsEnvelope_Advance(&e, 0, 8000), 0);  // a step of 0 changes nothing
}

TEST(ChimoraLfo, DelayThenTriangle) {
  LFOEnvelope l;
  LFOEnvelope_BeginSetup(&l);
  LFOEnvelope_SetPeriod(&l, 882);
  LFOEnvelope_SetDelay(&l, 441);
  int32_t at = 0;
  std::vector<std::pair<int32_t, MixScale>> turns;
  while (at < 1600) {
    // Copied first because Advance changes nextChange. A step of 0 would keep the loop from
    // ending, which the assertion rules out.
    const int32_t step = l.nextChange;
    ASSERT_GT(step, 0);
    EXPECT_EQ(LFOEnvelope_GetLevel(&l, 0), at < 441 ? 0 : LFOEnvelope_GetLevel(&l, 0));
    at += step;
    if (LFOEnvelope_Advance(&l, step)) turns.push_back({at, LFOEnvelope_GetLevel(&l, 0)});
  }
  ASSERT_GE(turns.size(), 4U);
  EXPECT_EQ(turns[0].first, 441);
  EXPECT_EQ(l.halfPeriod, 441);
  // The triangle moves about 149 a sample here and a quarter period is 220.5 samples, so the
  // crossing can be half a sample off, about 74.
  EXPECT_NEAR(turns[0].second, 0, 80);  // the rising zero crossing
  // A quarter period after the delay, 441 + 221; the low point follows half a period later, at 662
  // + 441.
  EXPECT_EQ(turns[1].first, 662);
  EXPECT_EQ(turns[1].second, 32767);
  EXPECT_EQ(turns[2].first, 1103);
  EXPECT_EQ(turns[2].second, -32768);
  EXPECT_EQ(LFOEnvelope_Advance(&l, 0), 0);
}

TEST(ChimoraLfo, NoDelayStartsAtTheZeroCrossing) {
  LFOEnvelope l;
  LFOEnvelope_BeginSetup(&l);
  LFOEnvelope_SetPeriod(&l, 1000);
  LFOEnvelope_SetDelay(&l, 0);
  // Even without a delay the first step must be positive, or a caller stepping by it would stand
  // still.
  EXPECT_GT(l.nextChange, 0);
  EXPECT_NEAR(LFOEnvelope_GetLevel(&l, 0), 0, 80);
}

}  // namespace
