// The hamster game on the booted handset: the title music of a new game is
// heard on the output the codec routes the ringer to (recorded through
// boardctl, measured with sox); once "*" switches the game's sound off the
// outputs are silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/e2e/ring_levels.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

class GameSoundRun : public handset_testing::BootedScreensRun {
 protected:
  GameSoundRun() : BootedScreensRun("e2e-game-sound") {}
  std::string Wav(const std::string& name) const { return dir_.path() + "/" + name + ".wav"; }
  void Record(const std::string& name, const char* seconds) {
    Line("board record start");
    Line("board record --loudspeaker start");
    Line(std::string("sleep ") + seconds);
    Line("board record stop " + Wav(name + "-earpiece"));
    Line("board record --loudspeaker stop " + Wav(name + "-loudspeaker"));
  }
  // The louder of the two outputs.
  double Loudest(const std::string& name) {
    return std::max(ring_testing::Measure(Wav(name + "-earpiece"), dir_.path()).rms_db,
                    ring_testing::Measure(Wav(name + "-loudspeaker"), dir_.path()).rms_db);
  }
};

TEST_F(GameSoundRun, TheTitleMusicIsHeardUntilTheStarKeySwitchesTheSoundOff) {
  WaitClock();
  // Menu, Games (the main menu's seventh item), the hamster game's menu.
  Key(kLeftSoft);
  for (int i = 1; i < 7; ++i) Key(kDown);
  Key(kSelect);
  Key(kDown);
  Key(kSelect);
  Line("board key press 1");
  Record("title", "1.5");
  Key(kStar);
  Record("off", "1");
  Key(kEnd);
  ASSERT_TRUE(Run()) << out_;
  const double title = Loudest("title");
  RecordProperty("title_rms_db", std::to_string(title));
  EXPECT_GT(title, -60.0) << out_;
  EXPECT_LT(Loudest("off"), -90.0) << out_;
}

}  // namespace
