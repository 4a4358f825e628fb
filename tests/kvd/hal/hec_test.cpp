// The host-side echo control on its own: talk states, the coefficient
// transfer mark, switched losses and the egress gain control, each driven
// by a table of level and signal sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kvd/hal/hec/hec.h"

namespace {

namespace hec = kvd::hec;

// The line configuration's registers that the algorithm reads.
void LineRegs(int16_t* r) {
  // Registers that the table does not name stay 0. Register 0 is one of them, so a test that sets
  // a switch there later starts with none set.
  std::fill_n(r, hec::kRegs, int16_t{0});
  const int16_t t[][2] = {{4, 96},     {14, 352},  {15, 560},   {16, 96},   {17, 288},  {18, 48},
                          {19, 96},    {20, 96},   {21, 320},   {125, 96},  {126, 96},  {160, -240},
                          {161, -80},  {162, -160}, {164, 400}};
  for (const auto& e : t) r[e[0]] = e[1];
}

// Egress frames: silence, far-end noise, or a steady tone.
enum class Egress { kSilent, kNoise, kTone };

// Each Feed has its own canceller state and a generator with a fixed seed, so every case starts
// fresh and hears the same noise on each run.
struct Feed {
  hec::Object o;
  std::mt19937 rng{7};
  double phase = 0;
  Feed() {
    int16_t r[hec::kRegs];
    LineRegs(r);
    hec::hec_init(&o, r, 6, 0);
  }
  // The levels are passed in as given, not measured from the samples. They count 1/16 dB: R at
  // 1184 over M at 784 is 400 / 16 = 25 dB. A frame is 80 samples, 10 ms at 8000 Hz.
  void Frame(Egress e, int M, int S, int A, int R, double amp = 6000) {
    int16_t eg[80] = {};
    std::normal_distribution<double> g(0, amp);
    for (auto& v : eg) {
      // A normal distribution has no bounds, and converting a double outside the int16_t range is
      // undefined, so the sample is clamped first.
      if (e == Egress::kNoise) v = static_cast<int16_t>(std::clamp(g(rng), -32768.0, 32767.0));
      if (e == Egress::kTone) {
        v = static_cast<int16_t>(amp * std::sin(phase));
        // The phase is a member so that the tone runs on without a jump between frames. At 1000 Hz
        // it moves an eighth of a turn per sample, ten whole periods a frame.
        phase += 2 * M_PI * 1000 / 8000;
      }
    }
    hec::hec_egress(&o, hec::Levels{M, S, A, R, R}, eg);
  }
  // Two bits of the talk word hold the state; the mask drops the rest so that other marks cannot
  // upset the comparison.
  int Talk() const { return o.state[hec::kStTalk] & 6; }
};

TEST(HecTalkState, SignalsGiveTheirStates) {
  struct Case {
    const char* name;
    Egress egress;
    int M, S, R;
    int talk;
  } cases[] = {
      {"idle", Egress::kSilent, 275, 275, 275, hec::kTalkIdle},
      {"far end only, echo 25 dB down", Egress::kNoise, 784, 500, 1184, hec::kTalkFar},
      {"near end only", Egress::kSilent, 800, 800, 275, hec::kTalkNear},
      {"double talk", Egress::kNoise, 1000, 1000, 1000, hec::kTalkDouble},
  };
  for (const auto& c : cases) {
    Feed f;
    // S is passed for A as well, so the adapting filter never looks better than the one in use.
    for (int i = 0; i < 100; ++i) f.Frame(c.egress, c.M, c.S, c.S, c.R);
    EXPECT_EQ(f.Talk(), c.talk) << c.name;
  }
}

TEST(HecTalkState, LoudMicrophoneAboveTheEchoStartsTheNearHang) {
  Feed f;
  f.Frame(Egress::kSilent, 700, 275, 275, 275);
  // A single loud frame is enough to set the hang to its full 15.
  EXPECT_EQ(f.o.rec.nearHang, 15);
  // Below the quiet level it runs down.
  f.Frame(Egress::kSilent, 400, 275, 275, 275);
  EXPECT_EQ(f.o.rec.nearHang, 14);
}

TEST(HecTransfer, AnAdaptingFilterBetterByMoreThanTwoDbMarksNewCoefficients) {
  struct Case {
    int adaptGain;  // 1/16 dB the adapting residual is below the sent one
    bool marked;
  } cases[] = {{48, true}, {16, false}};
  for (const auto& c : cases) {
    Feed f;
    // Far speech established first.
    for (int i = 0; i < 30; ++i) f.Frame(Egress::kNoise, 784, 600, 600, 1184);
    int firstMarked = -1;
    for (int i = 0; i < 8 && firstMarked < 0; ++i) {
      // Lowering only A makes the adapting filter look better: 48 is 3 dB, over the 2 dB margin,
      // while 16 is 1 dB and stays under it.
      f.Frame(Egress::kNoise, 784, 600, 600 - c.adaptGain, 1184);
      if (f.o.rec.newCoefs) firstMarked = i;
    }
    EXPECT_EQ(firstMarked >= 0, c.marked) << c.adaptGain;
    if (c.marked) {
      // Index 7 is the eighth frame in a row with the better residual; an earlier mark would fail
      // here.
      EXPECT_EQ(firstMarked, 7) << c.adaptGain;
    }
  }
}

TEST(HecSwitchedLoss, DoubleTalkStepsDependOnTheStateBefore) {
  struct Case {
    const char* name;
    Egress before;
    int M, S, R;
    int step;  // the egress loss's first move in double talk
  } cases[] = {
      {"from far only", Egress::kNoise, 784, 500, 1184, 16},
      {"from idle", Egress::kSilent, 275, 275, 275, 48},
  };
  for (const auto& c : cases) {
    Feed f;
    for (int i = 0; i < 60; ++i) f.Frame(c.before, c.M, c.S, c.S, c.R);
    // The loss has to start from 0, or the first value in double talk would not show the step
    // itself.
    ASSERT_EQ(f.o.rec.egLoss, 0) << c.name;
    // Near evidence takes a few frames to build up.
    for (int i = 0; i < 10 && f.Talk() != hec::kTalkDouble; ++i) f.Frame(Egress::kNoise, 1000, 1000, 1000, 1000);
    ASSERT_EQ(f.Talk(), hec::kTalkDouble) << c.name;
    // The wait above ends on the first frame in double talk, so this entry is the loss after
    // exactly one step.
    std::vector<int> losses{f.o.rec.egLoss};
    for (int i = 0; i < 4; ++i) {
      f.Frame(Egress::kNoise, 1000, 1000, 1000, 1000);
      ASSERT_EQ(f.Talk(), hec::kTalkDouble) << c.name;
      losses.push_back(f.o.rec.egLoss);
    }
    // Towards register 18 (48) by the step.
    EXPECT_EQ(losses[0], std::min(48, c.step)) << c.name;
    // Four frames later both cases have arrived: steps of 16 go 16, 32, 48 and hold there, while a
    // step of 48 arrives at once.
    EXPECT_EQ(losses[4], 48) << c.name;
    EXPECT_EQ(f.o.state[hec::kStEgressLoss], 48) << c.name;
  }
}

TEST(HecSwitchedLoss, NoLossesWhenRegisterZeroSaysSo) {
  Feed f;
  // Set after hec_init, so the switch has to take effect on a running object.
  f.o.regs[0] = static_cast<int16_t>(hec::kR0NoEgressLoss);
  for (int i = 0; i < 60; ++i) f.Frame(Egress::kNoise, 784, 500, 500, 1184);
  for (int i = 0; i < 10; ++i) f.Frame(Egress::kNoise, 1000, 1000, 1000, 1000);
  EXPECT_EQ(f.o.rec.egLoss, 0);
  EXPECT_EQ(f.o.rec.ingLoss, 0);
}

TEST(HecAgc, SignalsGiveTheirGains) {
  struct Case {
    const char* name;
    Egress egress;
    // For noise this is the standard deviation, for the tone its peak.
    double amp;
    bool off;
    // Equal bounds demand an exact gain: -3072 / 256 is -12 dB. Quiet speech may end anywhere from
    // 1 to 12 dB.
    int lo, hi;  // the gain's range after 15 s, Q8 dB
  } cases[] = {
      {"loud speech is turned down to the bound", Egress::kNoise, 12000, false, -3072, -3072},
      {"quiet speech is turned up", Egress::kNoise, 700, false, 256, 3072},
      {"a steady tone is left alone", Egress::kTone, 3000, false, 0, 0},
      {"gain control off", Egress::kNoise, 12000, true, 0, 0},
  };
  for (const auto& c : cases) {
    Feed f;
    if (c.off) f.o.regs[0] = static_cast<int16_t>(hec::kR0AgcOff);
    for (int i = 0; i < 1500; ++i) {
      // Talk spurts: 400 ms on, 200 ms off; the tone stays on.
      const bool on = c.egress == Egress::kTone || (i % 60) < 40;
      // The levels stay at their idle values throughout, so only the samples tell the cases apart.
      f.Frame(on ? c.egress : Egress::kSilent, 275, 275, 275, 275, c.amp);
    }
    EXPECT_GE(f.o.rec.agc.gain, c.lo) << c.name;
    EXPECT_LE(f.o.rec.agc.gain, c.hi) << c.name;
    // The state word holds whole decibels, and the shift rounds down: a gain of 700 would read as
    // 2.
    EXPECT_EQ(f.o.state[hec::kStAgcGain], f.o.rec.agc.gain >> 8) << c.name;
  }
}

TEST(HecConversions, KnownValues) {
  EXPECT_EQ(hec::utildB2scaleQ12(0), 4096);
  // Decibels go in as Q8 and the factor comes out as Q12: 6 dB is 1.9953, times 4096 is 8173.
  EXPECT_EQ(hec::utildB2scaleQ12(6 * 256), 8173);
  // 18 dB gives the largest int16_t value, the top of the output range.
  EXPECT_EQ(hec::utildB2scaleQ12(4608), 32767);
  EXPECT_EQ(hec::utildB2scaleQ12(-23040), 0);
  // -6 dB: 24 quarter decibels, one halving.
  EXPECT_EQ(hec::utildB2scaleQ12(-6 * 256), 2048);
  EXPECT_EQ(hec::utilPower2dB(1U << 30, 0), -736);
  EXPECT_EQ(hec::utilPower2dB(0x7C000000U, 100), -17 + 100);
  // Zero power has no logarithm; it gets a finite floor instead, 30 further steps of 3 dB (768 in
  // Q8) below the value for 1U << 30.
  EXPECT_EQ(hec::utilPower2dB(0, 0), -736 - 768 * 30);
  // The value moves towards the first argument, by 16 going up and 4 coming down, and never past
  // it: 0 becomes 16, 98 stops at 100, 110 becomes 106.
  EXPECT_EQ(hec::trackerBump(100, 0, 16, 4), 16);
  EXPECT_EQ(hec::trackerBump(100, 98, 16, 4), 100);
  EXPECT_EQ(hec::trackerBump(100, 110, 16, 4), 106);
}

}  // namespace
