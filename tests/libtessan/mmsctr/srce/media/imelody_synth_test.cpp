// An iMelody made MIDI played where the melody handler plays it: through
// /dev/chimora and the simulated DSP, against fluidsynth rendering the
// same file with the board's wavetable: pitch, onsets and the rest between.
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "libtessan/mmsctr/srce/media/imelody_midi.h"
#include "platform/dsp/audio_port.h"
#include "tests/chimora/chimora_test_util.h"
#include "tests/support/run_tool.h"
#include "tests/support/tone_pitch.h"

namespace {

using chimora_test::ChimoraTest;
namespace sim = plat::dsp;

// Both recordings are compared at this rate, so a time in seconds times kRate is an index into
// either.
constexpr double kRate = 22050;

// The search stays between 100 and 2000 Hz, which takes in both notes, 440 and 659.26 Hz.
double Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
  return handset_testing::PeakHzOf(s, from, to, 100, 2000, kRate);
}
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) { return handset_testing::RmsOf(s, from, to); }
double Onset(const std::vector<int16_t>& s, double from) { return handset_testing::OnsetSeconds(s, from, kRate); }

TEST_F(ChimoraTest, AnImelodyMadeMidiSoundsAsFluidsynthPlaysIt) {
  // a4 for a quarter, a quarter's rest, e5 for a quarter, at 120 beats.
  const std::string text = "BEGIN:IMELODY\r\nVERSION:1.2\r\nBEAT:120\r\nMELODY:*4a2r2*5e2\r\nEND:IMELODY\r\n";
  auto melody = std::make_unique<MmsMelody>();
  mmsmedia3_Conv_IMelody(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                         melody.get());
  // Sized to the full buffer for the writer, then cut to the length returned.
  std::string smf(kMidiDataBytes, '\0');
  smf.resize(mmsmedia3_Copy2Composer(*melody, reinterpret_cast<uint8_t*>(smf.data()), kMidiDataBytes));
  // 57 bytes is a file without notes, so anything longer holds at least one.
  ASSERT_GT(smf.size(), 57u);

  int fd = Open();
  (void)sim::TakeHifiOutput();
  // Output from before this point has been taken and dropped, so the recording's first sample
  // belongs to this tune.
  ASSERT_EQ(Write(fd, smf), static_cast<long>(smf.size()));
  ASSERT_EQ(Ioctl(fd, chimora::kIoctlPlay), 0);
  ASSERT_TRUE(FramesUntilState(fd, chimora::kStateIdle, 400));
  const std::vector<int16_t> ours = sim::TakeHifiOutput();
  // The last window measured ends at 1.4 seconds; a shorter recording would be read past its end.
  ASSERT_GT(ours.size(), static_cast<size_t>(1.4 * kRate));

  handset_testing::TempDir dir("imelody-fluid");
  ASSERT_TRUE(dir.ok());
  std::ofstream(dir.path() + "/tune.mid", std::ios::binary).write(smf.data(), static_cast<std::streamsize>(smf.size()));
  // Reverb and chorus are switched off, as their tails would sound on into the rest that is
  // measured below.
  handset_testing::RunTool(dir.path(), {"fluidsynth", "-ni", "-q", "-g", "1.0", "-r", "22050", "-o",
                                        "synth.reverb.active=0", "-o", "synth.chorus.active=0", "-F",
                                        dir.path() + "/fluid.wav", WAVETABLE_LE, dir.path() + "/tune.mid"});
  std::ifstream in(dir.path() + "/fluid.wav", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sim::Wav wav;
  std::string err;
  ASSERT_TRUE(sim::ParseWav(bytes, &wav, &err)) << err;
  const std::vector<int16_t> fluid = sim::ToMono(wav, 22050);

  // At 120 beats the notes last from 0 to 0.5 and from 1 to 1.5 seconds. The windows stay 0.1
  // second inside, away from attack and release.
  const struct {
    double from, to, hz;
  } notes[] = {{0.1, 0.4, 440.0}, {1.1, 1.4, 659.26}};
  for (const auto& n : notes) {
    const auto a = static_cast<size_t>(n.from * kRate), b = static_cast<size_t>(n.to * kRate);
    // 1.5 percent is 6.6 Hz at 440, well under the 6 percent of a semitone, so a wrong key can't
    // pass.
    EXPECT_NEAR(Peak(ours, a, b), n.hz, n.hz * 0.015) << "ours at " << n.from;
    EXPECT_NEAR(Peak(fluid, a, b), n.hz, n.hz * 0.015) << "fluidsynth at " << n.from;
  }
  // The notes start at 0 and 1 s; the rest between is quiet in both.
  EXPECT_NEAR(Onset(ours, 0), 0.0, 0.03);
  EXPECT_NEAR(Onset(fluid, 0), 0.0, 0.03);
  // The search starts inside the rest, so the first note isn't found again.
  EXPECT_NEAR(Onset(ours, 0.7), 1.0, 0.03);
  EXPECT_NEAR(Onset(fluid, 0.7), 1.0, 0.03);
  const auto at = [](double t) { return static_cast<size_t>(t * kRate); };
  // The rest starts at 0.5, so the window leaves the first note 0.3 second to fade.
  EXPECT_LT(Rms(ours, at(0.8), at(0.95)), Rms(ours, at(0.1), at(0.4)) * 0.3);
  EXPECT_LT(Rms(fluid, at(0.8), at(0.95)), Rms(fluid, at(0.1), at(0.4)) * 0.3);
}

}  // namespace
