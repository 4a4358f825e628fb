// A MIDI ringtone played through /dev/chimora and the simulated DSP over
// the board's wavetable region, against fluidsynth rendering the same file
// with the region's little-endian twin: pitch, onsets, releases and
// loudness, not samples.
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/dsp/audio_port.h"
#include "tests/chimora/chimora_test_util.h"
#include "tests/chimora/dls_builder.h"
#include "tests/support/run_tool.h"
#include "tests/support/tone_pitch.h"

namespace {

using namespace chimora;
using chimora_test::ChimoraTest;
namespace sim = plat::dsp;
using dls_builder::Bytes;

constexpr double kRate = 22050;

// Piano A4 for 0.5 s, a rest, piano E5 for 0.5 s from 0.75 s, at 500000 us a beat, 96 ticks.
Bytes Ringtone() {
  const Bytes body = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00, 0x00, 0x90, 69, 100,
                      0x60, 0x80, 69, 0,   0x30, 0x90, 76,   100,  0x60, 0x80, 76,   0,    0x81, 0x00,
                      0xB0, 0x07, 100, 0x00, 0xFF, 0x2F, 0x00};
  return dls_builder::Cat({dls_builder::Id("MThd"), dls_builder::Be32(6), {0, 0, 0, 1, 0, 96}, dls_builder::Id("MTrk"),
                           dls_builder::Be32(static_cast<uint32_t>(body.size())), body});
}

double Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  return handset_testing::PeakHzOf(s, from, to, 100, 2000, kRate);
}
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) { return handset_testing::RmsOf(s, from, to); }
double Onset(const std::vector<int16_t>& s, double from) { return handset_testing::OnsetSeconds(s, from, kRate); }

TEST_F(ChimoraTest, ARingtoneSoundsAsFluidsynthPlaysIt) {
  const Bytes smf = Ringtone();
  int fd = Open();
  (void)sim::TakeHifiOutput();
  ASSERT_EQ(Write(fd, std::string(smf.begin(), smf.end())), static_cast<long>(smf.size()));
  ASSERT_EQ(Ioctl(fd, kIoctlPlay), 0);
  ASSERT_TRUE(FramesUntilState(fd, kStateIdle, 400));
  const std::vector<int16_t> ours = sim::TakeHifiOutput();
  ASSERT_GT(ours.size(), static_cast<size_t>(1.6 * kRate));

  handset_testing::TempDir dir("chimora-fluid");
  ASSERT_TRUE(dir.ok());
  {
    std::ofstream f(dir.path() + "/tone.mid", std::ios::binary);
    f.write(reinterpret_cast<const char*>(smf.data()), static_cast<std::streamsize>(smf.size()));
  }
  handset_testing::RunTool(dir.path(), {"fluidsynth", "-ni", "-q", "-g", "1.0", "-r", "22050", "-o",
                                        "synth.reverb.active=0", "-o", "synth.chorus.active=0", "-F",
                                        dir.path() + "/fluid.wav", WAVETABLE_LE, dir.path() + "/tone.mid"});
  std::ifstream in(dir.path() + "/fluid.wav", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sim::Wav wav;
  std::string err;
  ASSERT_TRUE(sim::ParseWav(bytes, &wav, &err)) << err;
  const std::vector<int16_t> fluid = sim::ToMono(wav, 22050);

  // Pitch of each note, by its strongest frequency.
  const struct {
    double from, to, hz;
  } notes[] = {{0.1, 0.4, 440.0}, {0.85, 1.15, 659.26}};
  for (const auto& n : notes) {
    const auto a = static_cast<size_t>(n.from * kRate), b = static_cast<size_t>(n.to * kRate);
    const double mine = Peak(ours, a, b), theirs = Peak(fluid, a, b);
    EXPECT_NEAR(mine, n.hz, n.hz * 0.015) << "ours at " << n.from;
    EXPECT_NEAR(theirs, n.hz, n.hz * 0.015) << "fluidsynth at " << n.from;
    EXPECT_NEAR(mine, theirs, n.hz * 0.015) << n.from;
  }
  // Onsets at 0 and 0.75 s in both.
  EXPECT_NEAR(Onset(ours, 0), 0.0, 0.03);
  EXPECT_NEAR(Onset(fluid, 0), 0.0, 0.03);
  EXPECT_NEAR(Onset(ours, 0.6), 0.75, 0.03);
  EXPECT_NEAR(Onset(fluid, 0.6), 0.75, 0.03);
  // Each note falls after its note-off: the rest is much quieter than the note.
  const auto at = [](double t) { return static_cast<size_t>(t * kRate); };
  EXPECT_LT(Rms(ours, at(0.65), at(0.74)), Rms(ours, at(0.1), at(0.4)) * 0.3);
  EXPECT_LT(Rms(fluid, at(0.65), at(0.74)), Rms(fluid, at(0.1), at(0.4)) * 0.3);
  // The two notes' loudness stands in about the same ratio.
  const double ratioOurs = Rms(ours, at(0.85), at(1.15)) / Rms(ours, at(0.1), at(0.4));
  const double ratioFluid = Rms(fluid, at(0.85), at(1.15)) / Rms(fluid, at(0.1), at(0.4));
  EXPECT_NEAR(std::log2(ratioOurs), std::log2(ratioFluid), 1.0) << ratioOurs << " against " << ratioFluid;
}

}  // namespace
