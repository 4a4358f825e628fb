// The board's audio ports: WAV files read and written, mixed to mono and
// resampled, and the "audio" control command playing a file into the
// microphone and recording the earpiece under the root folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/control.h"
#include "platform/dsp/audio_port.h"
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
