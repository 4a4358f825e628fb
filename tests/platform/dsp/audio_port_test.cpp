// The board's audio ports: WAV files read and written, mixed to mono and
// resampled, and the "audio" control command playing a file into the
// microphone and recording the earpiece under the root folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/board/clock.h"
#include "platform/board/control.h"
#include "platform/dsp/audio_control.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

namespace sim = plat::dsp;

TEST(AudioPortTest, WavFilesRoundTripAndMixDownToEightKilohertz) {
  std::vector<int16_t> mono = {0, 1000, -1000, 32767, -32768};
  sim::Wav wav;
  std::string err;
  ASSERT_TRUE(sim::ParseWav(sim::MakeWav(mono, 8000), &wav, &err)) << err;
  EXPECT_EQ(wav.rate, 8000U);
  EXPECT_EQ(wav.channels, 1U);
  EXPECT_EQ(wav.samples, mono);
  EXPECT_EQ(sim::ToMono(wav, 8000), mono);

  // Stereo at 16 kHz: averaged, every other sample kept.
  sim::Wav stereo{16000, 2, {}};
  for (int i = 0; i < 8; ++i) {
    stereo.samples.push_back(static_cast<int16_t>(100 * i));
    stereo.samples.push_back(static_cast<int16_t>(100 * i + 50));
  }
  EXPECT_EQ(sim::ToMono(stereo, 8000), (std::vector<int16_t>{25, 225, 425, 625}));
}

TEST(AudioPortTest, MalformedWavFilesAreRefused) {
  std::string good = sim::MakeWav({1, 2, 3}, 8000);
  std::string eightBit = good;
  eightBit[34] = 8;  // bits per sample
  std::string truncated = good.substr(0, good.size() - 2);
  truncated[40] = 100;  // data length past the end
  struct Case {
    std::string bytes;
    const char* why;
  } cases[] = {{"", "not a WAV file"},
               {"RIFF....WAVX", "not a WAV file"},
               {eightBit, "only 16-bit PCM WAV files are supported"},
               {truncated, "WAV chunk runs past the end of the file"}};
  for (const Case& c : cases) {
    sim::Wav wav;
    std::string err;
    EXPECT_FALSE(sim::ParseWav(c.bytes, &wav, &err));
    EXPECT_EQ(err, c.why);
  }
}

TEST(AudioPortTest, ControlCommandPlaysIntoTheMicrophoneAndRecordsTheEarpiece) {
  handset_testing::TempRoot root("audio-port");
  ASSERT_TRUE(root.ok()) << root.error();
  sim::RegisterAudioCommands();
  std::vector<int16_t> mono(400);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<int16_t>(i);
  ASSERT_EQ(plat::fs::ReplaceFile("/tmp/in.wav", sim::MakeWav(mono, 8000), 0644), 0);
  EXPECT_TRUE(plat::board::RunControlCommand("audio mic /tmp/in.wav").ok);
  EXPECT_EQ(sim::MicPending(), 400U);
  int16_t first[4];
  sim::MicTake(first, 4);
  EXPECT_EQ(first[3], 3);

  EXPECT_TRUE(plat::board::RunControlCommand("audio record start").ok);
  sim::EarpiecePut(mono.data(), mono.size());
  plat::board::ControlReply r = plat::board::RunControlCommand("audio record stop /tmp/out.wav");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.lines.size(), 1U);
  EXPECT_EQ(r.lines[0], "samples 400");
  std::string bytes, err;
  ASSERT_EQ(plat::fs::ReadFile("/tmp/out.wav", &bytes, 1 << 20), 0);
  sim::Wav wav;
  ASSERT_TRUE(sim::ParseWav(bytes, &wav, &err)) << err;
  EXPECT_EQ(wav.samples, mono);

  EXPECT_FALSE(plat::board::RunControlCommand("audio record stop /tmp/out.wav").ok);
  EXPECT_FALSE(plat::board::RunControlCommand("audio mic /tmp/missing.wav").ok);
  ASSERT_EQ(plat::fs::ReplaceFile("/tmp/bad.wav", "not a wav", 0644), 0);
  r = plat::board::RunControlCommand("audio mic /tmp/bad.wav");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "not a WAV file");
  EXPECT_TRUE(plat::board::RunControlCommand("audio mic stop").ok);
  EXPECT_EQ(sim::MicPending(), 0U);
}

}  // namespace

namespace routes_test {

// A tone of `hz` for `n` samples at `rate`, full scale / 4.
std::vector<int16_t> Tone(double hz, unsigned rate, size_t n) {
  std::vector<int16_t> t(n);
  for (size_t i = 0; i < n; ++i) t[i] = static_cast<int16_t>(8192 * std::sin(2 * M_PI * hz * i / rate));
  return t;
}
double Rms(const std::vector<int16_t>& v, size_t from = 0) {
  double s = 0;
  for (size_t i = from; i < v.size(); ++i) s += static_cast<double>(v[i]) * v[i];
  return v.size() > from ? std::sqrt(s / (v.size() - from)) : 0;
}
// The strongest of a few candidate frequencies (a Goertzel filter each).
double Power(const std::vector<int16_t>& v, double hz, unsigned rate) {
  const double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int16_t x : v) {
    const double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

}  // namespace routes_test

// The voice and the ringer go to the output the routing names, at that
// output's rate, the ringer scaled by its path's gain; voice and ringer on
// one output are mixed frame by frame.
TEST(AudioPortTest, OutputsFollowTheCodecsRouting) {
  plat::board::Clock::SetVirtual(true);  // the puts fall in one frame of board time
  (void)sim::TakeHifiOutput();
  (void)sim::TakeHeadsetOutput();
  const std::vector<int16_t> voice = routes_test::Tone(1000, sim::kVoiceRate, 80);
  const std::vector<int16_t> ring = routes_test::Tone(440, sim::kHifiRate, 2205);

  struct Case {
    sim::OutputPort voice, ringer;
    double gainDb;
  };
  const Case cases[] = {
      {sim::OutputPort::kEarpiece, sim::OutputPort::kLoudspeaker, 0},
      {sim::OutputPort::kHeadset, sim::OutputPort::kHeadset, -6},
      {sim::OutputPort::kLoudspeaker, sim::OutputPort::kEarpiece, -12},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(sim::OutputPortName(c.voice)) + "/" + sim::OutputPortName(c.ringer);
    sim::SetOutputRoutes({c.voice, c.ringer, c.gainDb});
    sim::EarpieceRecordStart();
    // 100 ms: ten frames of each.
    for (int f = 0; f < 10; ++f) {
      sim::EarpiecePut(voice.data(), voice.size());
      sim::HifiPut(ring.data() + 220 * f, 220);
    }
    const std::vector<int16_t> ear = sim::EarpieceRecordStop();
    const std::vector<int16_t> spk = sim::TakeHifiOutput();
    const std::vector<int16_t> hs = sim::TakeHeadsetOutput();
    auto of = [&](sim::OutputPort o) -> const std::vector<int16_t>& {
      return o == sim::OutputPort::kEarpiece ? ear : o == sim::OutputPort::kHeadset ? hs : spk;
    };
    auto rate = [](sim::OutputPort o) { return o == sim::OutputPort::kEarpiece ? sim::kVoiceRate : sim::kHifiRate; };
    // Lengths: 100 ms at the output's rate, give or take a sample.
    for (sim::OutputPort o : {c.voice, c.ringer}) {
      EXPECT_NEAR(static_cast<double>(of(o).size()), rate(o) / 10.0, 6.0) << name << " " << sim::OutputPortName(o);
    }
    for (sim::OutputPort o : {sim::OutputPort::kEarpiece, sim::OutputPort::kLoudspeaker, sim::OutputPort::kHeadset}) {
      if (o != c.voice && o != c.ringer) {
        EXPECT_TRUE(of(o).empty()) << name << " " << sim::OutputPortName(o);
      }
    }
    // Each output carries its sources' tones; the ringer at its gain.
    const std::vector<int16_t>& v = of(c.voice);
    EXPECT_GT(routes_test::Power(v, 1000, rate(c.voice)), 100 * routes_test::Power(v, 1700, rate(c.voice))) << name;
    const std::vector<int16_t>& r = of(c.ringer);
    EXPECT_GT(routes_test::Power(r, 440, rate(c.ringer)), 100 * routes_test::Power(r, 1700, rate(c.ringer))) << name;
    if (c.voice != c.ringer) {
      const double want = 8192 / std::sqrt(2.0) * std::pow(10.0, c.gainDb / 20);
      EXPECT_NEAR(routes_test::Rms(r, 10), want, want * 0.05) << name;
    } else {
      // Mixed: both tones, sample for sample, not one after the other.
      EXPECT_GT(routes_test::Power(r, 1000, rate(c.ringer)), 0.1 * routes_test::Power(r, 440, rate(c.ringer))) << name;
    }
  }
  sim::SetOutputRoutes({});
  plat::board::Clock::SetVirtual(false);
}
