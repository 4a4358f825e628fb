// The handset booted whole by tools/run-handset with the random seed set
// by the debug shell's game_seed: a game of Daziv aziz played out with the
// paddle left in place (each ball launched with "5" is lost in the end),
// its score named with the multi-tap keys (2 2 2 and the commit, then 2 3:
// "CAD") and the high-score table shown. The table is the same after a
// reboot on the same root folder, and the same key script on a new
// handset shows the same screens again. Shots are compared with their
// golden pictures (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "handset_app/MMI/game128/game_scores.h"
#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

// The name editor's cursor on the first row blinks with the ticks: the
// cell after "CAD" with its box, which starts a pixel to the left of the
// cell, is left out of the comparisons.
const std::vector<look_testing::MaskRect> kCursor = {{kGameNameX + 6 * 3 - 1, kGameScoresTop + 1, 7, 14}};

// The game-over screen's figure changes its frame with every tick.
const std::vector<look_testing::MaskRect> kOverFigure = {{64, 90, 8, 9}};

// A name's letter is committed three name ticks (1 s each) after its key.
constexpr const char* kCommitWait = "sleep 3.5";

class GameScoresRun : public handset_testing::BootedScreensRun {
 protected:
  GameScoresRun() : BootedScreensRun("e2e-game-scores") {}
  // Menu, Games (the main menu's seventh item), Daziv aziz's menu.
  void OpenDaziv() {
    Key(kLeftSoft);
    for (int i = 1; i < 7; ++i) Key(kDown);
    Key(kSelect);
    Key(kSelect);
  }
  void Shot(const std::string& name, const std::vector<look_testing::MaskRect>& masks = {}) {
    Line("board screenshot " + dir_.path() + "/" + name + ".png 1");
    masks_.push_back({name, masks});
  }
  // A new game played out, its score named "CAD" and the table shown;
  // the shots' names start with prefix.
  void PlayAndName(const std::string& prefix) {
    WaitClock();
    Line("game_seed 7");
    OpenDaziv();
    Key("1");
    Key("5");  // stage 1 into play, the ball held on the paddle
    // "5" launches each ball held; the game-over screen takes no "5".
    for (int i = 0; i < 70; ++i) Key("5");
    Shot(prefix + "over", kOverFigure);
    Key("9");  // the score into the table, its name entered
    Key("2");
    Key("2");
    Key("2");
    Line(kCommitWait);
    Key("2");
    Key("3");
    Line(kCommitWait);
    Shot(prefix + "entry", kCursor);
    Key(kSelect);  // the name kept; the game's menu
    Key("2");
    Shot(prefix + "table");
    Key(kEnd);
  }
  plat::png::Picture565 Read(const std::string& name) {
    plat::png::Picture565 got;
    std::string err;
    EXPECT_TRUE(plat::png::ReadRgb565(dir_.path() + "/" + name + ".png", &got, &err)) << err;
    return got;
  }
  // Each shot against the golden picture of its name without the prefix.
  void CompareGoldens(const std::string& prefix) {
    for (const auto& [name, masks] : masks_) {
      if (name.rfind(prefix, 0) != 0) continue;
      SCOPED_TRACE(name);
      look_testing::ExpectGoldenPicture("e2e_game_named_" + name.substr(prefix.size()), Read(name), scratch_.path(),
                                        masks);
    }
  }
  // The handset's root folder and the simulator's state gone: a new
  // handset for the next run.
  void NewHandset() {
    std::error_code ec;
    std::filesystem::remove_all(dir_.path() + "/root", ec);
    std::filesystem::remove_all(dir_.path() + "/state", ec);
    script_.clear();
  }
  std::vector<std::pair<std::string, std::vector<look_testing::MaskRect>>> masks_;
};

TEST_F(GameScoresRun, ANamedHighScoreIsInItsTableAfterAReboot) {
  PlayAndName("first_");
  ASSERT_TRUE(Run()) << out_;
  script_.clear();
  WaitClock();
  OpenDaziv();
  Key("2");
  Shot("rebooted_table");
  Key(kEnd);
  ASSERT_TRUE(Run()) << out_;
  CompareGoldens("first_");
  SCOPED_TRACE("rebooted_table");
  look_testing::ExpectGoldenPicture("e2e_game_named_table", Read("rebooted_table"), scratch_.path());
}

TEST_F(GameScoresRun, TheSeededKeyScriptShowsTheSameScreensTwice) {
  PlayAndName("one_");
  ASSERT_TRUE(Run()) << out_;
  NewHandset();
  PlayAndName("two_");
  ASSERT_TRUE(Run()) << out_;
  for (const auto& [name, masks] : masks_) {
    if (name.rfind("one_", 0) != 0) continue;
    SCOPED_TRACE(name);
    const plat::png::Picture565 one = Read(name);
    const plat::png::Picture565 two = Read("two_" + name.substr(4));
    ASSERT_EQ(one.width, two.width);
    ASSERT_EQ(one.pixels.size(), two.pixels.size());
    for (size_t i = 0; i < one.pixels.size(); ++i) {
      const int x = static_cast<int>(i) % one.width, y = static_cast<int>(i) / one.width;
      if (std::any_of(masks.begin(), masks.end(), [&](const look_testing::MaskRect& m) { return m.Holds(x, y); }))
        continue;
      ASSERT_EQ(one.pixels[i], two.pixels[i]) << "pixel (" << x << ", " << y << ")";
    }
  }
  CompareGoldens("one_");
}

}  // namespace
