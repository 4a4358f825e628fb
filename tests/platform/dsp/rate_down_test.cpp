// The ringtone's conversion from 22,050 Hz to 16 kHz against sox's own
// rate conversion, the tones above the new band stopped, and the same
// output whatever the pieces the input comes in.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dsp/audio_port.h"
#include "platform/dsp/rate_down.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

namespace sim = plat::dsp;

// The amplitudes add up, so amp times the number of tones must stay within 32767; the largest sum
// used here is 20000.
std::vector<int16_t> Tones(size_t n, std::initializer_list<double> hz, double amp) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    double x = 0;
    for (double f : hz) x += amp * std::sin(2 * M_PI * f * static_cast<double>(i) / sim::kRateDownFrom);
    v[i] = static_cast<int16_t>(std::lround(x));
  }
  return v;
}

// One converter takes the pieces in turn, so whatever it carries between calls is part of the
// result. The piece must not be zero, or the loop would not advance.
std::vector<int16_t> Down(const std::vector<int16_t>& in, size_t piece) {
  sim::RateDown r;
  std::vector<int16_t> out;
  for (size_t at = 0; at < in.size(); at += piece) r.Run(in.data() + at, std::min(piece, in.size() - at), out);
  return out;
}

double Rms(const std::vector<int16_t>& v, size_t from, size_t to) {
  double e = 0;
  for (size_t i = from; i < to; ++i) e += static_cast<double>(v[i]) * v[i];
  return std::sqrt(e / static_cast<double>(to - from));
}

TEST(RateDownTest, TheBandPassesAsSoxConvertsIt) {
  const std::vector<int16_t> in = Tones(22050, {440.0, 3000.0}, 8000);
  const std::vector<int16_t> ours = Down(in, in.size());
  EXPECT_NEAR(static_cast<double>(ours.size()), 16000.0, 40.0);

  handset_testing::TempDir dir("rate-down");
  ASSERT_TRUE(dir.ok());
  const std::string src = dir.path() + "/in.wav", dst = dir.path() + "/sox.wav";
  {
    // The inner scope closes the file, so its data is written out before sox reads it.
    std::ofstream f(src, std::ios::binary);
    const std::string w = sim::MakeWav(in, sim::kRateDownFrom);
    f.write(w.data(), static_cast<std::streamsize>(w.size()));
  }
  const auto r = handset_testing::RunProgram({"sox", src, "-r", "16000", dst, "rate", "-v"}, dir.path());
  ASSERT_EQ(r.spawnError, 0) << "sox is not installed (tools/setup-deps.sh installs it)";
  ASSERT_EQ(r.status, 0) << r.err;
  sim::Wav ref;
  std::string err;
  ASSERT_TRUE(sim::ParseWav(handset_testing::ReadWholeFile(dst), &ref, &err)) << err;
  // Both keep the input's time: the same sample for sample, past the ends.
  const size_t from = 200, to = std::min(ours.size(), ref.samples.size()) - 200;
  double noise = 0, signal = 0;
  for (size_t i = from; i < to; ++i) {
    const double d = static_cast<double>(ours[i]) - ref.samples[i];
    noise += d * d;
    signal += static_cast<double>(ref.samples[i]) * ref.samples[i];
  }
  // 60 dB leaves an error of a thousandth of the signal's RMS, about 8 against 8000. A shift of a
  // single sample would already fail, as it turns the 3000 Hz tone by 67.5 degrees.
  EXPECT_GT(10 * std::log10(signal / noise), 60.0);
  EXPECT_NEAR(Rms(ours, from, to), Rms(ref.samples, from, to), Rms(ref.samples, from, to) * 0.02);
}

TEST(RateDownTest, TonesAboveTheNewBandAreStopped) {
  // The tones lie between the new limit of 8000 Hz and the old one of 11025 Hz. Unfiltered, 8500
  // Hz would fold down to 7500 Hz at full level.
  for (double hz : {8500.0, 9500.0, 10500.0}) {
    const std::vector<int16_t> out = Down(Tones(22050, {hz}, 20000), 22050);
    // The reference is the sine's own RMS, about 14142, so at most about 14 may remain. The first
    // and last 200 samples are left out because the tone's abrupt start and stop spread into the
    // band.
    EXPECT_LT(20 * std::log10(Rms(out, 200, out.size() - 200) / (20000 / std::sqrt(2.0))), -60.0) << hz;
  }
}

TEST(RateDownTest, PiecesGiveTheSameOutputAsOneRun) {
  const std::vector<int16_t> in = Tones(5000, {700.0, 5000.0}, 9000);
  const std::vector<int16_t> whole = Down(in, in.size());
  // Neither 7 nor 242 divides 5000, so these runs also end on a short piece, of 2 and 160 samples.
  for (size_t piece : {1U, 7U, 242U}) EXPECT_EQ(Down(in, piece), whole) << piece;
}

}  // namespace
