// The handset booted whole by tools/run-handset: Menu, Games lists the
// three games; each starts on its game menu, moved with the board's keys
// (help, the high scores of a new handset, play, the pause key "dual",
// the end key back to the list, the continue item of the game ended in
// play; bowling's aim, paused and continued); each shot with boardctl and
// compared with its golden picture (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

class GamesRun : public handset_testing::BootedScreensRun {
 protected:
  GamesRun() : BootedScreensRun("e2e-games") {}
  // The Games list from the registered idle: the main menu's seventh item.
  void OpenGames() {
    Key(kLeftSoft);
    for (int i = 1; i < 7; ++i) Key(kDown);
    Key(kSelect);
  }
  // A shot that must equal an earlier one's golden picture outside `masks`.
  void Shot(const std::string& name, const std::string& golden,
            const std::vector<look_testing::MaskRect>& masks = {}) {
    Line("board screenshot " + dir_.path() + "/" + name + ".png 1");
    same_.push_back({name, golden, masks});
  }
  using BootedScreensRun::Shot;
  // A shot compared with its golden picture but for the rectangles given.
  void MaskedShot(const std::string& name, const std::vector<look_testing::MaskRect>& masks) {
    Line("board screenshot " + dir_.path() + "/" + name + ".png 1");
    masked_.push_back({name, masks});
  }
  // A shot of Daziv aziz's menu, whose cursor blinks with the ticks: the
  // cursor's column is left out of the comparison.
  void MenuShot(const std::string& name) { MaskedShot(name, {{12, 50, 8, 72}}); }
  void CompareAll() {
    CompareShots();
    for (const auto& [name, masks] : masked_) {
      SCOPED_TRACE(name);
      plat::png::Picture565 got;
      std::string err;
      ASSERT_TRUE(plat::png::ReadRgb565(dir_.path() + "/" + name + ".png", &got, &err)) << err;
      look_testing::ExpectGoldenPicture(name, got, scratch_.path(), masks);
    }
    if (std::getenv("HANDSET_UPDATE_GOLDEN") != nullptr) return;  // goldens of their own only
    for (const auto& [name, golden, masks] : same_) {
      SCOPED_TRACE(name);
      plat::png::Picture565 got;
      std::string err;
      ASSERT_TRUE(plat::png::ReadRgb565(dir_.path() + "/" + name + ".png", &got, &err)) << err;
      look_testing::ExpectGoldenPicture(golden, got, scratch_.path(), masks);
    }
  }
  struct Same {
    std::string name, golden;
    std::vector<look_testing::MaskRect> masks;
  };
  std::vector<Same> same_;
  std::vector<std::pair<std::string, std::vector<look_testing::MaskRect>>> masked_;
};

TEST_F(GamesRun, MenuGamesStartsEachGameWhichPausesAndEnds) {
  WaitClock();
  Line("game_seed 7");
  OpenGames();
  Shot("e2e_games_list");
  Key(kSelect);
  MenuShot("e2e_game_menu");
  Key("3");
  Shot("e2e_game_help");
  Key("5");
  Key("2");
  Shot("e2e_game_scores");
  Key("5");
  Key("1");
  // Daziv aziz: any key starts stage 1 (a new handset): its start screen,
  // then play with the ball held on the paddle.
  Key("5");
  Shot("e2e_game_stage_start");  // eight ticks of 180 ms
  Line("sleep 1.5");
  Shot("e2e_game_play");
  Key("dual");  // the clear key: EDP key code 2, the pause event 23
  Shot("e2e_game_paused");
  Key(kEnd);
  Shot("e2e_games_list_after", "e2e_games_list");
  Key(kSelect);
  MenuShot("e2e_game_menu_continue");
  Key("4");
  Shot("e2e_game_continued", "e2e_game_paused");
  Key("5");
  Shot("e2e_game_resumed", "e2e_game_play");
  Key(kEnd);
  Key(kDown);
  Key(kSelect);
  // The hamster's menu blinks its logo and its cursor on every tick.
  MaskedShot("e2e_game_menu_hamster", {{19, 17, 90, 15}, {20, 40, 7, 88}});
  Key(kEnd);
  Key(kDown);
  Key(kSelect);
  MaskedShot("e2e_game_menu_bowling", {{10, 56, 13, 13}});  // the rolling-ball cursor
  // Bowling against the handset with ball 1: once the bowler has walked
  // in, two steps to the left and the aim before the spin meter starts.
  Key("1");
  Key("3");
  Key("5");
  Key("5");
  Key("1");
  Key(kSelect);
  Line("sleep 6");
  Key("4");
  Key("4");
  // The bowler's face turns impatient after 30 ticks without a key, paused
  // time not counted: left out where the keys' pace sets those ticks.
  const std::vector<look_testing::MaskRect> face = {{4, 18, 29, 25}};
  MaskedShot("e2e_game_bowling_aim", face);
  Key("dual");
  MaskedShot("e2e_game_bowling_paused", face);
  Key(kEnd);
  Key(kSelect);
  MaskedShot("e2e_game_menu_bowling_continue", {{10, 56, 13, 13}});
  Key("4");
  Shot("e2e_game_bowling_continued", "e2e_game_bowling_paused", face);
  Key("5");
  Shot("e2e_game_bowling_resumed", "e2e_game_bowling_aim", face);
  Key(kEnd);
  ASSERT_TRUE(Run()) << out_;
  CompareAll();
}

// A game's ticks lined up with the keys: the pause key stops the game on
// its next tick and the key that resumes it starts the 250-ms timer again,
// so a key tapped 50 ms after the resuming one acts before the next tick.
// The keys of a step are timed by the board in one command, so no program
// start comes between them.
class TickedRun : public GamesRun {
 protected:
  void Press(const char* name) { Line(std::string("board key press ") + name); }
  // Pressed while the game runs: it stops on the next tick.
  void Pause() {
    Press("dual");
    Line("sleep 0.8");
  }
  // Resumed, `key` tapped, and the pause key tapped half-way between the
  // tick `ticks` - 1 and the tick `ticks` after the resume.
  void Step(const char* key, int ticks) {
    const int pause_ms = (ticks - 1) * 250 + 125;
    Line("board key taps 5 " + std::string(key) + "@50 dual@" + std::to_string(pause_ms));
    Line("sleep " + std::to_string(pause_ms / 1000.0 + 0.8));
  }
  // Resumed, and `key` tapped 50 ms later.
  void ResumeWith(const char* key) { Line("board key taps 5 " + std::string(key) + "@50"); }
};

// Zo! Razivor's first stage: the hamster flies in, runs right along the
// top edge to column 8, down to row 6 and left back to the edge, which
// claims the corner it has cut off: the paused game shows the stage
// picture there.
TEST_F(TickedRun, AClaimUncoversTheStagePictureAndThePausedGameContinues) {
  WaitClock();
  Line("game_seed 7");
  OpenGames();
  Key(kDown);
  Key(kSelect);
  Key("1");  // the title
  Pause();
  Step("5", 5);  // the stage starts; four ticks of fly-in, one standing
  Step("6", 4);  // right to (8, 0)
  Step("8", 3);  // down to (8, 6)
  Step("4", 5);  // left: back on the edge at the fourth tick, the corner claimed
  Shot("e2e_game_hamster_paused");
  Key(kEnd);
  Key(kSelect);
  MaskedShot("e2e_game_menu_hamster_continue", {{19, 17, 90, 15}, {20, 40, 7, 88}});
  Key("4");
  Shot("e2e_game_hamster_continued", "e2e_game_hamster_paused");
  Key(kEnd);
  ASSERT_TRUE(Run()) << out_;
  CompareAll();
}

// Bowling for one player with ball 1: both balls of the first frame from
// the lane's left end (bowler x 10) with the spin meter stopped on 0..3, a
// spin to the left that runs into the gutter at any power (the seeded
// random source starts the meter on 6 and then on 4; its 14th step after
// that is 2 and 0, three steps from either side of that window), then the
// score sheet. Its rows flash, left out on every third tick: of three shots
// a little over a tick apart one at least shows them, the one with the most
// white inside the sheet's outline. The reaction to two zero rolls below
// the sheet moves on every tick.
TEST_F(TickedRun, BowlingFirstFrameShowsTheScoreSheet) {
  WaitClock();
  OpenGames();
  Key(kDown);
  Key(kDown);
  Key(kSelect);
  Line("game_seed 7");
  Key("1");  // the title
  Key("3");  // the mode menu
  Key("3");  // one player
  Key("5");
  Key("5");  // the left bowler
  Key("1");
  Key(kSelect);  // ball 1; the rack is set
  for (int ball = 0; ball < 2; ++ball) {
    Line(ball == 0 ? "sleep 6" : "sleep 20");  // the aim, some 9 s after a throw
    for (int i = 0; i < 10; ++i) Key("4");     // from x 64 to the left end
    Pause();
    Step("5", 15);  // the spin meter: a redrawing tick and 14 steps
    Step("5", 4);   // the power meter runs
    ResumeWith("5");  // the throw
  }
  Line("sleep 20");  // the sheet, some 10 s after the throw
  for (int i = 0; i < 3; ++i) {
    Line("board screenshot " + dir_.path() + "/sheet" + std::to_string(i) + ".png 1");
    Line("sleep 0.15");
  }
  Key(kEnd);
  ASSERT_TRUE(Run()) << out_;
  plat::png::Picture565 shot[3];
  for (int i = 0; i < 3; ++i) {
    std::string err;
    ASSERT_TRUE(plat::png::ReadRgb565(dir_.path() + "/sheet" + std::to_string(i) + ".png", &shot[i], &err)) << err;
  }
  // The shot with the rows: the most white pixels inside the sheet's outline.
  int rows = 0, most = -1;
  for (int i = 0; i < 3; ++i) {
    int white = 0;
    for (int y = 29; y <= 73; ++y) {
      for (int x = 9; x <= 119; ++x) white += shot[i].pixels[static_cast<size_t>(y * shot[i].width + x)] == 0xFFFF;
    }
    if (white > most) most = white, rows = i;
  }
  look_testing::ExpectGoldenPicture("e2e_game_bowling_sheet", shot[rows], scratch_.path(), {{60, 85, 40, 40}});
}

}  // namespace
