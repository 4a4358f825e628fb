/*
 * Checks the signal routines against computed levels, reference tones and exact sample values.
 * Synthetic tones, seeded noise and speech-like signals go through voice detection, comfort noise,
 * loss concealment, band splitting and tone generation, mostly in blocks of 5 or 10 ms with the
 * state carried from one block to the next. The fixture diverts failed assertions into a list, so
 * a test can provoke one and read its expression afterwards.
 */
#include "kvd/framework/sigutil/sigutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "tests/support/speech_signal.h"

namespace {

// Global because the handler is a plain function without a context argument; cleared before each
// test.
std::vector<std::string> gAsserts;
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

class SigUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    // The detector parameters are reset along with the list, so that a test does not inherit
    // changes from an earlier one.
    gAsserts.clear();
    gvadParmsReset();
    prev_ = xchgAssertSetHandler(RecordAssert);
  }
  // Puts the former handler back, or assertions outside this fixture would be recorded here
  // unnoticed.
  void TearDown() override { xchgAssertSetHandler(prev_); }
  XCHG_ASSERT_HANDLER prev_ = nullptr;
};

std::vector<int16_t> Tone(int rate, double hz, double amp, int n) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(amp * std::sin(2 * M_PI * hz * i / rate));
  return s;
}

// A linear congruential generator, so a seed gives the same samples on each run. The unsigned
// product wraps by design; 15 of its bits are centred on zero and scaled to about plus or minus
// amp.
std::vector<int16_t> Noise(int n, int amp, uint32_t seed) {
  std::vector<int16_t> s(static_cast<size_t>(n));
  for (int16_t& v : s) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<int16_t>((static_cast<int>((seed >> 16) & 0x7FFF) - 16384) * amp / 16384);
  }
  return s;
}

double Rms(const int16_t* s, size_t n) { return handset_testing::RmsDb(s, n); }

// The first argument of hsfdB20 is a gain in whole dB, while utildB2scale and utilPower2dB work in
// 1/256 dB, so -1536 is -6 dB and -768 is -3 dB. The case of -20 dB expects the shift before the
// multiplication, which drops the low bits of a large value, and the case of 60 dB expects
// saturation.
TEST_F(SigUtil, LevelAndScaleConversions) {
  struct {
    int32_t dB, value, want;
  } cases[] = {{-6, 32768, 16423}, {-1, 32768, 29205}, {-90, 32768, 1},     {-91, 32768, 0},
               {0, 1000, 1000},    {12, 1000, 3968},   {3, 256, 359},       {-20, 0x7FFFFFFF, (0x7FFFFFFF >> 15) * 3277},
               {60, 0x40000000, 0x7FFFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dB);
    EXPECT_EQ(hsfdB20(c.dB, c.value), c.want);
  }
  EXPECT_EQ(utildB2scale(0), 32767);
  EXPECT_EQ(utildB2scale(-1536), 16383);  // -6 dB
  EXPECT_EQ(utildB2scale(-23040), 0);
  // 3 dB per bit of power.
  EXPECT_EQ(utilPower2dB(1u << 20, 0) - utilPower2dB(1u << 21, 0), -768);
  EXPECT_EQ(utilPower2dB(1u << 30, 0), -736);
  // Zero power has no logarithm and gives the same result as a power of 1.
  EXPECT_EQ(utilPower2dB(0, 0), utilPower2dB(1, 0));
}

TEST_F(SigUtil, VadRefusesLongFrames) {
  GVAD vad;
  gvadInit(&vad, 1);
  std::vector<int16_t> frame(241);
  // The recording handler returns, so gvad goes on past the failed check and answers 0, its value
  // for speech.
  EXPECT_EQ(gvad(&vad, frame.data(), 241, 0), 0);
  ASSERT_EQ(gAsserts.size(), 1u);
  EXPECT_EQ(gAsserts[0], "n <= 240");
  // Mode 7 is not accepted; this pair of calls adds exactly one assertion.
  gvadInit(&vad, 7);
  gvad(&vad, frame.data(), 80, 0);
  ASSERT_EQ(gAsserts.size(), 2u);
  EXPECT_EQ(gAsserts[1], "0");
}

TEST_F(SigUtil, VadSpeechThenSilenceAndSidTiming) {
  GVAD vad;
  gvadInit(&vad, 1);
  // Quiet noise first, so the floor settles.
  const std::vector<int16_t> quiet = Noise(8000 * 4, 6, 7);
  int silentFrames = 0;
  std::vector<int> sidAt;
  uint16_t sid = 0;
  for (size_t i = 0; i < quiet.size(); i += 80) {
    const int s = gvad(&vad, quiet.data() + i, 80, 0);
    silentFrames += s;
    // gvadGenSID is asked only on silent frames, and 2 means that a new SID was written. With 8
    // samples to the millisecond, i / 8 is the time in ms.
    if (s == 1 && gvadGenSID(&vad, &sid) == 2) sidAt.push_back(static_cast<int>(i / 8));
  }
  EXPECT_GT(silentFrames, 350);
  // In steady silence a SID follows every second.
  ASSERT_GE(sidAt.size(), 3u);
  // Starts at the second gap; the first may fall while the floor is still settling.
  for (size_t k = 2; k < sidAt.size(); ++k) EXPECT_EQ(sidAt[k] - sidAt[k - 1], 1000) << k;
  EXPECT_GT(sid, 0x3000);  // a low floor in whole dB
  EXPECT_EQ(sid & 0xFF, 0);

  // Speech: mostly speech frames; the first silence after it gives a SID.
  const std::vector<int16_t> speech = handset_testing::SpeechLike(8000, 1200, 16000, false);
  int speechFrames = 0;
  for (size_t i = 0; i < speech.size(); i += 80) speechFrames += gvad(&vad, speech.data() + i, 80, 0) == 0;
  EXPECT_GT(speechFrames, 110);
  int first = -1;
  // The detector may still report speech for some frames after the speech ends. The loop passes
  // over them and asks for a SID at the first silent one.
  for (size_t i = 0; i < quiet.size() && first < 0; i += 80) {
    if (gvad(&vad, quiet.data() + i, 80, 0) == 1) first = gvadGenSID(&vad, &sid);
  }
  EXPECT_EQ(first, 2);
}

TEST_F(SigUtil, VadSidOnFloorChange) {
  GVAD vad;
  gvadInit(&vad, 3);
  // A noise floor, then 6 dB lower: a SID before the second is up.
  const std::vector<int16_t> loud = Noise(8000 * 3, 256, 3);
  const std::vector<int16_t> soft = Noise(8000 * 2, 128, 5);
  uint16_t sid = 0;
  int lastSid = 0, t = 0;
  for (size_t i = 0; i < loud.size(); i += 80, t += 10) {
    if (gvad(&vad, loud.data() + i, 80, 0) == 1 && gvadGenSID(&vad, &sid) == 2) lastSid = t;
  }
  const uint16_t loudSid = sid;
  int next = -1;
  for (size_t i = 0; i < soft.size() && next < 0; i += 80, t += 10) {
    if (gvad(&vad, soft.data() + i, 80, 0) == 1 && gvadGenSID(&vad, &sid) == 2) next = t;
  }
  ASSERT_GT(next, 0);
  // Time runs on across both loops. A gap under 1000 ms shows that the change of floor brought the
  // SID, not the one-second repeat.
  EXPECT_LT(next - lastSid, 1000);
  EXPECT_GT(sid, loudSid);  // lower level, larger positive dB
}

TEST_F(SigUtil, ComfortNoiseLevels) {
  CNG c;
  std::vector<int16_t> out(160);
  // A SID word of 0 is -90 dB: silence.
  cngInit(&c, CNG_MODE_SHAPED);
  uint16_t sid = 0;
  cngProcess(&c, out.data(), &sid, 1, 80);
  // The level is in 1/256 dB: -90 * 256 = -23040, and the ceiling below is -36 * 256 = -9216. The
  // SID word holds the same scale without the sign.
  EXPECT_EQ(c.level, -23040);
  for (int i = 0; i < 80; ++i) EXPECT_LE(std::abs(out[static_cast<size_t>(i)]), 4);
  // 20 dB is above the ceiling of -36 dB.
  sid = 20 << 8;
  cngProcess(&c, out.data(), &sid, 1, 80);
  EXPECT_EQ(c.level, -9216);
  // Levels follow the SID in steps of whole dB.
  auto level = [&](int mode, int band, int dB, int n) {
    CNG k;
    cngInit(&k, mode);
    cngCfg(&k, mode, band);
    uint16_t w = static_cast<uint16_t>(dB << 8);
    std::vector<int16_t> o(static_cast<size_t>(4000));
    cngProcess(&k, o.data(), &w, 1, n);
    for (int i = 0; i < 20; ++i) cngProcess(&k, o.data(), &w, 0, n);
    return Rms(o.data(), static_cast<size_t>(band == 1 ? 2 * n : n));
  };
  for (int mode : {CNG_MODE_WHITE, CNG_MODE_SHAPED}) {
    SCOPED_TRACE(mode);
    EXPECT_NEAR(level(mode, 0, 40, 80) - level(mode, 0, 50, 80), 10.0, 1.0);
  }
  // White noise is 10 dB below the shaped noise of the same SID.
  EXPECT_NEAR(level(CNG_MODE_SHAPED, 0, 40, 80) - level(CNG_MODE_WHITE, 0, 40, 80), 10.0, 3.0);
  // Made wideband from narrowband noise: the same level over twice the
  // samples.
  EXPECT_NEAR(level(CNG_MODE_SHAPED_WB, 1, 40, 80) - level(CNG_MODE_SHAPED, 0, 40, 80), 0.0, 2.0);
  EXPECT_GT(level(CNG_MODE_SHAPED, 1, 40, 80), -90.0);
  // Mode 0: silence.
  CNG z;
  cngInit(&z, CNG_MODE_SILENCE);
  // Filled with 7 to show that silence is written out, not just left to the caller. The SID still
  // asks for the loudest level.
  std::vector<int16_t> o(80, 7);
  cngProcess(&z, o.data(), &sid, 1, 80);
  for (int16_t s : o) EXPECT_EQ(s, 0);
}

TEST_F(SigUtil, ConcealFadesThenSilence) {
  HSF_CONCEAL rec;
  int16_t hist[40];
  hsfInitConceal(&rec);
  hsfCfgConceal(&rec, hist, 40);
  std::vector<int16_t> good = Tone(8000, 500, 20000, 40);
  std::vector<int16_t> frame = good;
  hsfConceal(&rec, frame.data(), 0);
  EXPECT_EQ(frame, good);
  std::vector<int16_t> expect = good;
  for (int lost = 1; lost <= 13; ++lost) {
    SCOPED_TRACE(lost);
    // The lost frame holds junk, so a match can only come from the saved history.
    std::fill(frame.begin(), frame.end(), 1);
    hsfConceal(&rec, frame.data(), 1);
    if (lost <= 12) {
      // 23198 / 32768 is a gain of -3 dB, rounded by the 0x4000. It acts on the previous output,
      // so rounding adds up just as in the code under test: 20000 becomes 14159. Twelve steps make
      // -36 dB, and the thirteenth frame is silent.
      for (int16_t& e : expect) e = static_cast<int16_t>((e * 23198 + 0x4000) >> 15);
      EXPECT_EQ(frame, expect);
    } else {
      EXPECT_EQ(frame, std::vector<int16_t>(40, 0));
    }
    if (lost == 12) {
      EXPECT_NEAR(Rms(frame.data(), 40) - Rms(good.data(), 40), -36.0, 0.2);
    }
  }
  // A good frame restarts the count.
  frame = good;
  hsfConceal(&rec, frame.data(), 0);
  hsfConceal(&rec, frame.data(), 1);
  EXPECT_NEAR(Rms(frame.data(), 40) - Rms(good.data(), 40), -3.0, 0.1);
}

TEST_F(SigUtil, BandSplitAndCombine) {
  // Split: 1 kHz passes at its level, 6 kHz is stopped.
  for (double hz : {1000.0, 6000.0}) {
    SCOPED_TRACE(hz);
    std::vector<int16_t> wb = Tone(16000, hz, 10000, 1600);
    BS_SPLIT_STATE st{};
    std::vector<int16_t> low;
    for (size_t i = 0; i < wb.size(); i += 160) {
      // Works in place: the 160 wideband samples are replaced by 80 low-band samples in the first
      // half of the block.
      bandSplit(nullptr, nullptr, wb.data() + i, &st);
      low.insert(low.end(), wb.begin() + static_cast<long>(i), wb.begin() + static_cast<long>(i) + 80);
    }
    // Skips the first 200 samples, where the filter is still filling. Unfiltered, 6 kHz would fold
    // to 2 kHz at 8,000 samples per second and keep its level.
    const double lvl = Rms(low.data() + 200, 600) - Rms(Tone(8000, 1000, 10000, 800).data(), 800);
    if (hz < 4000) {
      EXPECT_NEAR(lvl, 0.0, 0.5);
    } else {
      EXPECT_LT(lvl, -30.0);
    }
  }
  // Combine: the low band comes back at its level without an image, in
  // blocks joined without a seam.
  std::vector<int16_t> nb = Tone(8000, 1000, 10000, 800);
  BS_COMBINE_STATE cs{};
  std::vector<int16_t> wb(1600);
  for (size_t i = 0; i < nb.size(); i += 80) bandCombine(nb.data() + i, nullptr, wb.data() + 2 * i, &cs);
  EXPECT_NEAR(Rms(wb.data() + 400, 1000) - Rms(nb.data(), 800), 0.0, 0.5);
  // Against the tone itself, delayed by the filter's 19.5 samples.
  std::vector<int16_t> ref(1600);
  for (size_t i = 0; i < ref.size(); ++i) {
    ref[i] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 1000 * (static_cast<double>(i) - 19.5) / 16000));
  }
  // Comparing waveforms catches what a level cannot: an image at 7 kHz or a jump between blocks
  // would both count as noise.
  EXPECT_GT(handset_testing::SnrDb(ref, wb, 200, 1300), 30.0);
  // The added input is mixed in with saturation.
  std::vector<int16_t> add(160, 32000), out(160);
  BS_COMBINE_STATE cs2{};
  bandCombine(nb.data(), add.data(), out.data(), &cs2);
  // The tone swings 10000 either way around 32000. The sum must stay above 21999 and stop at
  // 32767; a wrapped sum would turn negative.
  for (size_t i = 0; i < 160; ++i) EXPECT_GE(out[i], 32000 - 10000 - 1);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
}

}  // namespace

namespace {

// Amplitude of the component at hz (Goertzel over the whole signal).
double ToneAmp(const std::vector<int16_t>& s, double hz, int rate = 8000) {
  const double w = 2 * M_PI * hz / rate;
  double re = 0, im = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    re += s[i] * std::cos(w * static_cast<double>(i));
    im += s[i] * std::sin(w * static_cast<double>(i));
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(s.size());
}

TEST_F(SigUtil, ToneFrequenciesAndSine) {
  HSF_TONE t{};
  hsfToneReset(&t, 1000, 16384);
  // The phase is 16 bits to a cycle, so 1000 Hz at 8,000 samples per second advances 65536 / 8 =
  // 8192 per sample.
  EXPECT_EQ(t.incr, 8192);
  hsfToneChangeFreq(&t, 425);
  // 425 Hz does not divide 8,000, so a cycle is made of 20 whole samples at 425 * 20 = 8,500 per
  // second and resampled.
  EXPECT_EQ(t.period, 20);
  EXPECT_EQ(t.upsampFreq, 8500);
  EXPECT_GE(hsfSin(0x4000), 32760);
  EXPECT_LE(hsfSin(0xC000), -32760);
  EXPECT_EQ(hsfSin(0), 0);
  int worst = 0;
  for (int p = 0; p < 65536; p += 7) {
    const int want = static_cast<int>(std::lround(32767 * std::sin(2 * M_PI * p / 65536.0)));
    worst = std::max(worst, std::abs(hsfSin(static_cast<uint16_t>(p)) - want));
  }
  EXPECT_LE(worst, 40);
  // A 1 kHz tone in 5 ms blocks joins without a seam.
  hsfToneReset(&t, 1000, 16384);
  std::vector<int16_t> out(8000, 0);
  for (size_t i = 0; i < out.size(); i += 40) hsfToneGen(out.data() + i, &t, 40);
  EXPECT_NEAR(ToneAmp(out, 1000), 16384, 40);
  // 0 Hz is silent.
  hsfToneReset(&t, 0, 16384);
  std::vector<int16_t> quiet(40, 0);
  hsfToneGen(quiet.data(), &t, 40);
  // The table generators take the tone first and the buffer second, the reverse of hsfToneGen.
  hsfToneGenSquare(&t, quiet.data(), 40);
  EXPECT_EQ(quiet, std::vector<int16_t>(40, 0));
}

TEST_F(SigUtil, TableWaveformsThroughTheResampler) {
  struct {
    void (*gen)(HSF_TONE*, int16_t*, int);
    int hz;
    // First Fourier coefficient of the ideal waveform. A square of amplitude 8000 thus has a
    // fundamental of about 10186, above its own peak.
    double fundamental;  // of the amplitude
  } cases[] = {
      {hsfToneGenSquare, 425, 4 / M_PI},         // 8,500 resampled
      {hsfToneGenSquare, 1000, 4 / M_PI},        // 8,000 direct
      {hsfToneGenTriangle, 350, 8 / (M_PI * M_PI)},
      {hsfToneGenRamp, 440, 2 / M_PI},
      {hsfToneGenSquare, 3100, 4 / M_PI},  // past 12,000: its fundamental
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    HSF_TONE t{};
    hsfToneReset(&t, c.hz, 8000);
    std::vector<int16_t> out(8000, 0);
    for (size_t i = 0; i < out.size(); i += 40) c.gen(&t, out.data() + i, 40);
    const double amp = ToneAmp(out, c.hz);
    EXPECT_NEAR(20 * std::log10(amp / (8000 * c.fundamental)), 0.0, 1.0);
    // Nothing between the harmonics: the period is exact.
    EXPECT_LT(ToneAmp(out, c.hz * 1.5), amp / 100);
  }
  // The 40-sample blocks above raised nothing; one sample more than a 5 ms block does.
  EXPECT_TRUE(gAsserts.empty());
  HSF_TONE t{};
  hsfToneReset(&t, 425, 8000);
  std::vector<int16_t> out(41, 0);
  hsfToneGenSquare(&t, out.data(), 41);
  ASSERT_EQ(gAsserts.size(), 1u);
  EXPECT_EQ(gAsserts[0], "outsamples <= TONE5MSBLOCK");
}

TEST_F(SigUtil, AmplitudeModulation) {
  const int16_t carrier[4] = {1000, 1000, 30000, -30000};
  const int16_t mod[4] = {8192, -8192, 8192, 8192};
  int16_t out[4];
  // The output is the carrier times (1 + mod / 8192): 8192 doubles it, -8192 cancels it, and 30000
  // doubled saturates at the 16-bit limit.
  toneAmplitudeMod(4, out, carrier, mod);
  EXPECT_EQ(out[0], 2000);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 32767);
  EXPECT_EQ(out[3], -32768);
}

}  // namespace
