// The handset booted whole by tools/run-handset: a new game plays its
// title music, recorded through boardctl on the ringer's outputs and
// measured with sox; "*" turns the game's sound off and the outputs fall
// silent. In quiet mode (set through the debug shell's test script) the
// title music is not played, and it is heard again once quiet mode is
// off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/e2e/ring_levels.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

class GameSoundRun : public handset_testing::BootedScreensRun, public ::testing::WithParamInterface<int> {
 protected:
  GameSoundRun() : BootedScreensRun("e2e-game-sound") {}
  std::string Wav(const std::string& name) const { return dir_.path() + "/" + name + ".wav"; }
  void Record(const std::string& name, const char* seconds) {
    Line("board record start");
    Line("board record --loudspeaker start");
    Line(std::string("sleep ") + seconds);
    Line("board record stop " + Wav(name + "_earpiece"));
    Line("board record --loudspeaker stop " + Wav(name + "_loudspeaker"));
  }
  // Menu, Games (the main menu's seventh item), the game's menu.
  void OpenGame() {
    Key(kLeftSoft);
    for (int i = 1; i < 7; ++i) Key(kDown);
    Key(kSelect);
    for (int i = 0; i < GetParam(); ++i) Key(kDown);
    Key(kSelect);
  }
  // The louder of the two outputs.
  double Loudest(const std::string& name) {
    return std::max(ring_testing::Measure(Wav(name + "_earpiece"), dir_.path()).rms_db,
                    ring_testing::Measure(Wav(name + "_loudspeaker"), dir_.path()).rms_db);
  }
};

TEST_P(GameSoundRun, TheTitleMusicIsHeardUntilTheSoundIsSwitchedOff) {
  WaitClock();
  OpenGame();
  Line("board key press 1");  // a new game: the title music
  Record("title", "1.5");
  Key(kStar);  // sound off
  Line("sleep 0.5");
  Record("off", "1");
  Key(kEnd);
  ASSERT_TRUE(Run()) << out_;
  const double title = Loudest("title");
  RecordProperty("title_rms_db", std::to_string(title));
  EXPECT_GT(title, -60.0) << out_;
  EXPECT_LT(Loudest("off"), -90.0) << out_;
}

TEST_P(GameSoundRun, QuietModeKeepsTheTitleMusicSilent) {
  WaitClock();
  Line("mccstart test_quiet_on");
  Line("sleep 0.5");
  OpenGame();
  Line("board key press 1");  // a new game: its title music, in quiet mode
  Record("quiet", "1.5");
  Key(kEnd);
  Key(kEnd);
  Key(kEnd);
  Line("mccstart test_quiet_off");
  Line("sleep 0.5");
  OpenGame();
  Line("board key press 1");
  Record("loud", "1.5");
  Key(kEnd);
  ASSERT_TRUE(Run()) << out_;
  EXPECT_LT(Loudest("quiet"), -90.0) << out_;
  EXPECT_GT(Loudest("loud"), -60.0) << out_;
}

// Daziv aziz and Zo! Razivor.
INSTANTIATE_TEST_SUITE_P(Games, GameSoundRun, ::testing::Values(0, 1));

}  // namespace
