// The voice memo on a handset booted whole by tools/run-handset: a 1-kHz
// tone made by sox is played into the microphone with boardctl while the
// memo records; the clip, saved by the debug shell's "vmsave" as an AMR
// file, is decoded by ffmpeg's own AMR decoder and holds the tone; played
// back, the tone is heard on the loudspeaker (boardctl record). The memo's
// screens are shot with boardctl and compared with their golden pictures
// (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"
#include "tests/support/speech_signal.h"
#include "tests/support/text_match.h"
#include "tests/support/tone_pitch.h"
#include "tests/support/wav.h"

namespace {

using namespace handset_testing::board_keys;
using handset_testing::ReadWholeFile;
using handset_testing::RunProgram;

constexpr double kToneHz = 1000;

class MemoRun : public handset_testing::BootedScreensRun {
 protected:
  MemoRun() : BootedScreensRun("e2e-memo") {}
  std::string Path(const char* name) const { return dir_.path() + "/" + name; }
  // The samples of a sound file, converted by sox to 16-bit mono at 8 kHz.
  std::vector<int16_t> Samples(const std::string& file) {
    const std::string wav = file + ".8k.wav";
    const auto r = RunProgram({"sox", file, "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", wav},
                              dir_.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return handset_testing::WavSamples(ReadWholeFile(wav));
  }
};

// The samples from the first that is loud, so that a clip's silence
// before it does not count.
std::vector<int16_t> FromSound(const std::vector<int16_t>& s) {
  const auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return std::abs(v) > 500; });
  return std::vector<int16_t>(first, s.end());
}

// The tone in a recording: its pitch and its correlation with the tone fed.
void ExpectTone(const std::vector<int16_t>& fed, const std::vector<int16_t>& got, const char* what) {
  SCOPED_TRACE(what);
  const std::vector<int16_t> sound = FromSound(got);
  ASSERT_GT(sound.size(), 8000u) << "less than a second of sound";
  // A second from the middle of the sound.
  const size_t at = sound.size() / 2 - 4000;
  const double pitch = handset_testing::PeakHz(sound.data() + at, 8000, 500, 2000);
  EXPECT_NEAR(pitch, kToneHz, kToneHz * handset_testing::kPitchTolerance);
  // AMR at 5.9 kbit/s keeps a tone's pitch, not its every sample: noise or
  // another sound correlates near 0.
  const double r =
      handset_testing::AlignedCorrelation(fed, std::vector<int16_t>(sound.begin() + at, sound.end()), 8000);
  ::testing::Test::RecordProperty(std::string(what) + " correlation", std::to_string(r));
  EXPECT_GT(r, 0.5);
}

TEST_F(MemoRun, AMemoRecordsTheMicrophoneAndPlaysItBack) {
  const std::string tone = Path("tone.wav");
  const auto made = RunProgram({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tone, "synth", "8", "sine",
                                std::to_string(static_cast<int>(kToneHz)), "vol", "0.3"},
                               dir_.path());
  ASSERT_EQ(made.status, 0) << made.out << made.err;

  WaitClock();
  // Main menu, Voice memo (its sixth item).
  Key(kLeftSoft);
  for (int i = 0; i < 5; ++i) Key(kDown);
  Key(kSelect);
  Shot("e2e_memo_menu");
  // Record about three seconds of the tone: the recorder starts a run
  // when the radio's release is confirmed, or after its 5-s fallback.
  Line("board mic " + tone);
  Key(kSelect);
  Line("sleep 0.5");
  Shot("e2e_memo_recording");
  Line("sleep 8");
  Key(kLeftSoft);
  Shot("e2e_memo_recorded");
  Line("board mic stop");
  Line("sleep 3");
  Line("vmsave");
  Line("sleep 0.5");
  // Play it to its end, heard on the loudspeaker, where the recorder
  // routes a voice clip.
  Line("board record --loudspeaker start");
  Key(kDown);
  Key(kSelect);
  Shot("e2e_memo_playing");
  Line("sleep 10");
  Line("board record --loudspeaker stop " + Path("loudspeaker.wav"));
  Shot("e2e_memo_played");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
  EXPECT_TRUE(handset_testing::Has(out_, "vmsave: /home/memo.amr written")) << out_;

  const std::vector<int16_t> fed = handset_testing::WavSamples(ReadWholeFile(tone));
  // The saved clip, decoded by ffmpeg's own decoder.
  const std::string clip = dir_.path() + "/root/home/memo.amr";
  ASSERT_EQ(ReadWholeFile(clip).compare(0, 6, "#!AMR\n"), 0);
  const auto decoded = RunProgram({"ffmpeg", "-loglevel", "error", "-y", "-c:a", "amrnb", "-i", clip, "-ar", "8000",
                                   "-ac", "1", Path("memo.wav")},
                                  dir_.path());
  ASSERT_EQ(decoded.status, 0) << decoded.out << decoded.err;
  ExpectTone(fed, handset_testing::WavSamples(ReadWholeFile(Path("memo.wav"))), "the saved clip");
  ExpectTone(fed, Samples(Path("loudspeaker.wav")), "the loudspeaker");
}

}  // namespace
