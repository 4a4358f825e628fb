/*
 * Tests the bowling game by sending events to bowling_Entry and by calling its scoring, deck,
 * knock, fall and path steps directly on the state that bowling_State returns. Random numbers come
 * from a script held in globals, so a test can fix what the game draws. Ball() skips the throw: it
 * marks the pins itself and calls the scorer, which lets whole games be compared with a separate
 * scorer. The fixture resets the shell, clears the game's store block and then sends the new-game
 * event. The last tests compare screen pixels and open the sound records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "chimora/engine/mq_temp.h"
#include "chimora/engine/smaf_file.h"
#include "handset_app/MMI/game128/bowling.h"
#include "handset_app/MMI/game128/game_art.h"
#include "handset_app/MMI/game128/game_sounds.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_scores.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_shell.h"
#include "handset_app/MMI/game128/game_table.h"
#include "handset_app/MMI/game128/gfx.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/golden_compare.h"

namespace {

constexpr int32_t kBowlingGame = 2;

// Scripted() hands these out in order and then repeats g_fill without end, so Script({}, 3) makes
// each draw 3. The three variables outlive a test, which is why SetUp calls Script({}).
std::vector<int32_t> g_script;
size_t g_next = 0;
int32_t g_fill = 0;
int32_t Scripted() { return g_next < g_script.size() ? g_script[g_next++] : g_fill; }
void Script(std::vector<int32_t> values, int32_t fill = 0) {
  g_script = std::move(values);
  g_next = 0;
  g_fill = fill;
}

// A fixed date for the host table, so that no result depends on the day the test runs.
void Clock(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute, int32_t* second) {
  *year = 2026;
  *month = 12;
  *day = 31;
  *hour = *minute = *second = 0;
}

// Standard ten-pin totals from the balls of a whole game, frame by frame.
std::vector<int> OracleTotals(const std::vector<int>& balls) {
  // i is the index of the frame's first ball. The tenth frame needs no branch of its own, because
  // its extra balls are read as the bonus: 10, 7, 2 gives 10 + 7 + 2 = 19.
  std::vector<int> out;
  size_t i = 0;
  int sum = 0;
  // Balls past the end of the list count as 0, so a short list is never read out of range.
  const auto at = [&](size_t k) { return k < balls.size() ? balls[k] : 0; };
  for (int f = 0; f < 10; ++f) {
    if (at(i) == 10) {
      sum += 10 + at(i + 1) + at(i + 2);
      i += 1;
    } else if (at(i) + at(i + 1) == 10) {
      // The bonus ball is counted again in its own frame, as i moves by two only: 5, 5, 6, 4 gives
      // 10 + 6 = 16 and then starts the next frame at the 6.
      sum += 10 + at(i + 2);
      i += 2;
    } else {
      sum += at(i) + at(i + 1);
      i += 2;
    }
    out.push_back(sum);
  }
  return out;
}

// A random legal game's balls.
std::vector<int> RandomGame(std::mt19937& rng) {
  // Gives 0 to most, both included.
  const auto pins = [&](int most) { return static_cast<int>(rng() % static_cast<unsigned>(most + 1)); };
  std::vector<int> balls;
  for (int f = 0; f < 9; ++f) {
    const int a = pins(10);
    balls.push_back(a);
    if (a < 10) balls.push_back(pins(10 - a));
  }
  // The tenth frame is built apart because a strike or a spare brings a new rack within it. After
  // 10 and 7 the third ball takes 0 to 3; after two strikes or a spare it takes 0 to 10; an open
  // frame gets no third ball.
  const int a = pins(10);
  balls.push_back(a);
  const int b = pins(a == 10 ? 10 : 10 - a);
  balls.push_back(b);
  if (a == 10) {
    balls.push_back(pins(b == 10 ? 10 : 10 - b));
  } else if (a + b == 10) {
    balls.push_back(pins(10));
  }
  return balls;
}

class BowlingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    game_SetHost(GameHost{nullptr, nullptr, nullptr, nullptr, Clock});
    game_ResetShell();
    // Scores left by an earlier test could change whether a game ends as a high score.
    std::memset(hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kGameStoreBlock + kBowlingGame)), 0,
                kGameStoreSize);
    game_index = kBowlingGame;
    GameInitScreen();
    Script({});
    // Set before the new-game event, so that draws made while the game starts come from the script
    // too.
    game_SetRandomSource(Scripted);
    bowling_Entry(kGameEvNew, 0);
  }
  void TearDown() override {
    // Takes Scripted out again, so that code run after this test doesn't draw from it.
    game_SetRandomSource(nullptr);
    game_index = -1;
  }
  // Tests keep this reference across resets and new games, because the state is one object that is
  // refilled in place.
  BowlingGame& G() { return bowling_State(); }
  int32_t Key(int32_t e) { return bowling_Entry(kGameEvKey, e); }
  void Tick() { bowling_Entry(kGameEvTick, 0); }

  // Starts a match in a mode from the title screen, side 0 first.
  void StartMatch(int32_t item) {
    // The first key leaves the title; item + 1 then puts the cursor on the item, counted from 0.
    // Item 0 plays against the handset, 1 is two players and 2 is one player.
    Key(1);
    Key(item + 1);
    Key(kGameKeySelect);  // the mode
    Key(kGameKeySelect);  // side 0
    // A failure here ends only this helper, not the test that called it.
    ASSERT_EQ(G().screen, kBowlingBallChoice);
  }

  // Bowls one ball of `pins` into the deck's count and scores it the way
  // the deck's last row does; a finished rack ends at the sheet's select.
  int32_t Ball(int pins) {
    // Ball number 0 means a fresh rack, so the count kept from the last rack is dropped. Pins go
    // down from number 1 upwards: 3 and then 4 mark pins 1 to 3 and then 1 to 7. Each hit entry
    // holds the pin's own number, or 0 while it stands.
    BowlingGame& g = G();
    const int before = g.ball_number == 0 ? 0 : rack_;
    rack_ = before + pins;
    for (int p = 1; p <= kBowlingPins; ++p) g.hit[p] = p <= rack_ ? p : 0;
    if (g.ball_number == 0) {
      g.ball_number = 1;
      g.phase = 5;
    } else {
      g.ball_number = 2;
      g.phase = 6;
    }
    // In the tenth frame, index 9, phase 55 replaces both 5 and 6.
    if (g.frame[g.scoring_side] == 9) g.phase = 55;
    bowling_ScoreBall();
    // A phase other than 15 means that the rack isn't finished, so there is no result to report
    // yet.
    if (g.phase != 15) return 0;
    // Stands in for the ticks that would bring up the score sheet. The select key is then taken on
    // the sheet, and its return value tells whether the game is over.
    g.ball_number = 0;
    g.screen = kBowlingPlay;
    g.control_step = kBowlingSheetShown;
    return Key(kGameKeySelect);
  }
  // Returns the result of the last ball only, so a game-over code is seen just when the list ends
  // with the game.
  int32_t Balls(const std::vector<int>& balls) {
    int32_t result = 0;
    for (int b : balls) result = Ball(b);
    return result;
  }
  // Pins down on the current rack. bowling_FullReset doesn't reach it, which does no harm because
  // a ball at number 0 ignores the old value.
  int rack_ = 0;
};

TEST_F(BowlingTest, TotalsMatchAnIndependentScorerOnRandomGames) {
  // mt19937 gives the same sequence with each standard library and the balls come from a plain
  // modulo, so a failing game number can be repeated.
  std::mt19937 rng(20261231);
  for (int game = 0; game < 300; ++game) {
    SCOPED_TRACE(game);
    bowling_FullReset();
    G().mode = kBowlingOnePlayer;
    G().bowling_side = G().scoring_side = 0;
    const std::vector<int> balls = RandomGame(rng);
    const std::vector<int> want = OracleTotals(balls);
    int32_t result = 0;
    for (size_t i = 0; i < balls.size(); ++i) {
      result = Ball(balls[i]);
      // Totals are worked out after each ball, while later frames are still open. A frame settled
      // too early would hold a total that a later bonus ball changes, and the comparison below
      // would catch it.
      bowling_ComputeTotals(0, G().frame[0]);
      // Every settled frame already holds its final total.
      for (int f = 0; f <= G().frame[0]; ++f) {
        if (G().score[0].settled[f] != 0) {
          ASSERT_EQ(G().score[0].total[f], want[static_cast<size_t>(f)]) << f;
        }
      }
    }
    EXPECT_EQ(G().roll_state, 4);
    // Which of the two codes comes depends on the score table, and that isn't cleared between the
    // games of this loop.
    EXPECT_TRUE(result == kGameOver || result == kGameOverHighScore);
    bowling_ComputeTotals(0, 9);
    for (int f = 0; f < 10; ++f) {
      EXPECT_EQ(G().score[0].total[f], want[static_cast<size_t>(f)]) << f;
      EXPECT_EQ(G().score[0].settled[f], 1) << f;
    }
  }
}

TEST_F(BowlingTest, KnownGames) {
  struct Case {
    const char* name;
    std::vector<int> balls;
    std::vector<int> totals;
  };
  // In the spares game the first eight frames give 10 + 5 = 15 each, 120 together. The ninth takes
  // the 6 as its bonus, 120 + 16 = 136, and the tenth takes the final strike, 136 + 20 = 156.
  const Case cases[] = {
      {"perfect", std::vector<int>(12, 10), {30, 60, 90, 120, 150, 180, 210, 240, 270, 300}},
      {"gutters", std::vector<int>(20, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"spares then strike", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 4, 10},
       {15, 30, 45, 60, 75, 90, 105, 120, 136, 156}},
      {"tenth strike, 7 and 2", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 7, 2},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bowling_FullReset();
    const int32_t result = Balls(c.balls);
    EXPECT_TRUE(result == kGameOver || result == kGameOverHighScore);
    bowling_ComputeTotals(0, 9);
    for (int f = 0; f < 10; ++f) EXPECT_EQ(G().score[0].total[f], c.totals[static_cast<size_t>(f)]) << f;
  }
}

TEST_F(BowlingTest, StrikeStrikeThreeFourSettlesFrameByFrame) {
  Ball(10);
  Ball(10);
  bowling_ComputeTotals(0, G().frame[0]);
  // The first strike has only one of its two bonus balls so far.
  EXPECT_EQ(G().score[0].settled[0], 0);
  Ball(3);
  Ball(4);
  bowling_ComputeTotals(0, G().frame[0]);
  EXPECT_EQ(G().frame[0], 3);
  const BowlingScore& s = G().score[0];
  // Frame 0 is 10 + 10 + 3 = 23, frame 1 adds 10 + 3 + 4 = 17, and frame 2 adds 3 + 4 = 7.
  EXPECT_EQ(s.total[0], 23);
  EXPECT_EQ(s.total[1], 40);
  EXPECT_EQ(s.total[2], 47);
  EXPECT_EQ(s.settled[0] + s.settled[1] + s.settled[2], 3);
}

TEST_F(BowlingTest, TenthFrameRollStates) {
  // Nine frames without a pin bring the frame index to 9 and leave no bonus open.
  for (int f = 0; f < 9; ++f) Balls({0, 0});
  ASSERT_EQ(G().frame[0], 9);
  // A strike, then 7 at a fresh rack, then the 3 standing pins: 2 of them.
  Ball(10);
  EXPECT_EQ(G().roll_state, 2);
  Ball(7);
  EXPECT_EQ(G().roll_state, 13);
  EXPECT_EQ(G().phase, 11);
  Ball(2);
  EXPECT_EQ(G().roll_state, 4);
  const BowlingScore& s = G().score[0];
  EXPECT_EQ(s.roll2[9], 7);
  EXPECT_EQ(s.roll3[9], 2);
  // The flag is 0 at the end although the first ball was a strike, and 1 in the game below, where
  // the third ball is one. In both it agrees with the last ball, not the first.
  EXPECT_EQ(s.strike[9], 0);
  EXPECT_EQ(s.spare[9], 0);

  // A spare, then a strike.
  bowling_FullReset();
  for (int f = 0; f < 9; ++f) Balls({0, 0});
  Ball(6);
  EXPECT_EQ(G().roll_state, 12);
  Ball(4);
  EXPECT_EQ(G().roll_state, 3);
  EXPECT_EQ(G().score[0].spare[9], 1);
  Ball(10);
  EXPECT_EQ(G().roll_state, 4);
  EXPECT_EQ(G().score[0].strike[9], 1);
  EXPECT_EQ(G().score[0].roll3[9], 10);
}

TEST_F(BowlingTest, AgainstTheHandsetTheTableGetsTheBetterTotal) {
  for (int human = 0; human < 2; ++human) {
    SCOPED_TRACE(human);
    // Cleared for each pass; otherwise the 90 stored by the first pass would satisfy the check of
    // the second.
    std::memset(hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kGameStoreBlock + kBowlingGame)), 0,
                kGameStoreSize);
    bowling_FullReset();
    G().mode = kBowlingAgainstHandset;
    G().human_side = G().bowling_side = G().scoring_side = 0;
    int32_t result = 0;
    for (int f = 0; f < 10; ++f) {
      // The sides take turns a frame; one bowls 3 and 4, the other 8 and 1.
      ASSERT_EQ(G().bowling_side, 0);
      // 3 and 4 make 7 a frame and 70 in all, 8 and 1 make 9 and 90, with no bonus balls. The loop
      // variable only swaps which side bowls better; the human stays side 0. The stored score must
      // be 90 both ways.
      result = Balls(human == 0 ? std::vector<int>{3, 4} : std::vector<int>{8, 1});
      ASSERT_EQ(G().bowling_side, 1);
      result = Balls(human == 0 ? std::vector<int>{8, 1} : std::vector<int>{3, 4});
    }
    EXPECT_EQ(result, kGameOverHighScore);
    EXPECT_EQ(G().control_step, kBowlingResultShown);
    EXPECT_EQ(game_Score(0), 90);
  }
}

TEST_F(BowlingTest, DeckWindowsOfTheFirstTwoRows) {
  struct Case {
    int32_t row;
    int32_t x;
    std::vector<int> hits;
  };
  // The positions lie on both sides of the window edges. Pin 1 is struck from 53 to 73, pin 2 from
  // 46 to 66 and pin 3 from 61 to 80, so 61 to 66 strikes both pins of that row.
  const Case cases[] = {
      {0, 52, {}},     {0, 53, {1}},    {0, 73, {1}},    {0, 74, {}},  {1, 45, {}},     {1, 46, {2}},
      {1, 60, {2}},    {1, 61, {2, 3}}, {1, 66, {2, 3}}, {1, 67, {3}}, {1, 80, {3}},    {1, 81, {}},
      {2, 54, {4, 5}}, {2, 68, {5, 6}}, {3, 47, {7, 8}}, {3, 61, {8, 9}}, {3, 75, {9, 10}}, {3, 96, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.x));
    bowling_FullReset();
    BowlingGame& g = G();
    g.phase = 5;
    g.ball_number = 1;
    // With a spin the tick would move the ball sideways, and the edge positions would no longer be
    // exact.
    g.spin = 0;
    g.deck_row = c.row;
    g.deck_x = c.x;
    bowling_DeckTick();
    std::vector<int> hits;
    for (int p = 1; p <= kBowlingPins; ++p) {
      if (g.hit[p] != 0) hits.push_back(p);
    }
    EXPECT_EQ(hits, c.hits);
  }
}

TEST_F(BowlingTest, PocketHitsAndDrift) {
  for (int32_t x : {57, 60, 67, 70}) {
    bowling_FullReset();
    G().ball_number = 1;
    G().deck_x = x;
    bowling_DeckTick();
    EXPECT_EQ(G().pocket, 1) << x;
  }
  // A ball in the middle of the lane strikes pin 1 but isn't a pocket hit, although 60 and 67 on
  // either side of it are.
  bowling_FullReset();
  G().ball_number = 1;
  G().deck_x = 64;
  bowling_DeckTick();
  EXPECT_EQ(G().pocket, 0);
  // Spin 3 moves the ball 3 to the left each row; a row past the limit is a gutter.
  bowling_FullReset();
  G().ball_number = 1;
  G().spin = 3;
  G().deck_x = 17;
  G().deck_row = 1;
  bowling_DeckTick();
  // 17 - 3 = 14.
  EXPECT_EQ(G().deck_x, 14);
  EXPECT_EQ(G().gutter, 1);
}

TEST_F(BowlingTest, KnockOnTable) {
  struct Case {
    int32_t pin;
    int32_t dx;
    int32_t back;
    int32_t threshold;
    std::vector<int> knocks;
  };
  // The sign of dx picks the side and a back value at or below the threshold reaches the row
  // behind, but equality isn't treated alike: at -2 and -2 pin 3 knocks pin 6, while pin 6 knocks
  // nothing. Sideways knocks in a row need a large dx: pin 4 reaches pin 5 at 6 but not at 5, and
  // pin 7 reaches pin 8 at 8 but not at 7.
  const Case cases[] = {
      {1, 1, 0, 0, {3}},      {1, 0, 0, 0, {2}},        {2, 1, -3, -2, {3, 5}}, {2, 0, -3, -2, {4}},
      {2, 1, 0, -2, {3}},     {2, 0, 0, -2, {}},        {3, 0, -2, -2, {6}},    {3, -1, -2, -2, {2, 5}},
      {3, -1, 0, -2, {2}},    {3, 0, 0, -2, {}},        {4, 1, -5, 0, {8}},     {4, 0, -5, 0, {7}},
      {4, 6, 0, -1, {5, 8}},  {4, 5, 0, -1, {}},        {5, 1, 0, 0, {9}},      {5, 6, 0, 0, {6, 9}},
      {5, 0, 0, 0, {8}},      {5, -6, 0, 0, {4, 8}},    {6, 0, -3, -2, {10}},   {6, -1, -3, -2, {9}},
      {6, 0, -2, -2, {}},     {6, -6, -2, -2, {5, 9}},  {7, 8, 0, 0, {8}},      {7, 7, 0, 0, {}},
      {8, 8, 0, 0, {9}},      {8, -8, 0, 0, {7}},       {9, 8, 0, 0, {10}},     {9, -8, 0, 0, {8}},
      {10, -8, 0, 0, {9}},    {10, 8, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pin) + " dx " + std::to_string(c.dx) + " back " + std::to_string(c.back));
    // Each ball has its own knock array, and the other one must stay empty.
    for (int ball = 1; ball <= 2; ++ball) {
      bowling_FullReset();
      BowlingGame& g = G();
      g.ball_number = ball;
      g.dx[c.pin] = c.dx;
      g.back[c.pin] = c.back;
      g.threshold = c.threshold;
      bowling_KnockOns(c.pin);
      const int32_t* knocks = ball == 1 ? g.knock1 : g.knock2;
      const int32_t* other = ball == 1 ? g.knock2 : g.knock1;
      std::vector<int> got;
      for (int p = 1; p <= kBowlingPins; ++p) {
        if (knocks[p] != 0) got.push_back(knocks[p]);
        EXPECT_EQ(other[p], 0);
      }
      EXPECT_EQ(got, c.knocks);
    }
  }
}

TEST_F(BowlingTest, FallSteps) {
  // A lying pin keeps its lean whatever the random numbers.
  for (int32_t r : {0, 1, 5, 99}) {
    Script({}, r);
    bowling_FullReset();
    BowlingGame& g = G();
    g.ball_number = 1;
    g.row_x[0] = 40;  // left of pin 1: it falls to the right
    // 0 and 8 are the two ends of the lean, lying to the right and to the left. The two parts of
    // this loop try one end each.
    g.lean[1] = g.previous_lean[1] = 0;
    bowling_FallStep(1);
    EXPECT_EQ(g.lean[1], 0) << r;
    g.row_x[0] = 80;
    g.lean[1] = g.previous_lean[1] = 8;
    bowling_FallStep(1);
    EXPECT_EQ(g.lean[1], 8) << r;
  }
  // With the pocket flag the threshold is 0: any move back reaches the back pins.
  Script({}, 3);
  bowling_FullReset();
  G().pocket = 1;
  G().ball_number = 1;
  G().row_x[1] = 50;
  bowling_FallStep(2);
  EXPECT_EQ(G().threshold, 0);
  EXPECT_LT(G().back[2], 0);
  // The sum tells the two outcomes apart: a move to the right knocks pins 3 and 5, 3 + 5 = 8, and
  // otherwise only pin 4 is knocked.
  EXPECT_EQ(G().knock1[4] + G().knock1[3] + G().knock1[5], G().dx[2] >= 1 ? 8 : 4);
  // Leans stay within the pictures over many steps.
  std::mt19937 rng(7);
  for (int run = 0; run < 200; ++run) {
    // The draw is constant within a run; the ball's position in each row varies from 0 to 119, so
    // pins are passed on both sides.
    Script({}, static_cast<int32_t>(rng() % 1000));
    bowling_FullReset();
    G().ball_number = 1;
    for (int32_t& x : G().row_x) x = static_cast<int32_t>(rng() % 120);
    for (int step = 0; step < 6; ++step) {
      for (int p = 1; p <= kBowlingPins; ++p) {
        bowling_FallStep(p);
        ASSERT_GE(G().lean[p], 0);
        ASSERT_LE(G().lean[p], 8);
      }
    }
  }
}

TEST_F(BowlingTest, AKnockFromTheBackRowWaitsForTheNextBall) {
  // Ball along x 31: only pin 7 is struck (row 3); pin 7 slides 6 a step.
  Script({}, 6);
  BowlingGame& g = G();
  g.ball_number = 1;
  g.phase = 5;
  g.deck_x = 31;
  // Rows 0 to 3 hold the pins; the further ticks take the ball through scoring, which the checks
  // below rely on.
  for (int row = 0; row < 6; ++row) bowling_DeckTick();
  EXPECT_EQ(g.knock1[8], 8);
  // Pin 8 already has its knock recorded, but only pin 7 counts for this ball.
  EXPECT_EQ(g.score[0].roll1[0], 1);
  EXPECT_EQ(g.phase, 11);
  EXPECT_EQ(g.down_before[7], 7);
  EXPECT_EQ(g.lean[7], 4);  // motion reset after the ball
}

TEST_F(BowlingTest, TitleAndMenuKeys) {
  BowlingGame& g = G();
  EXPECT_EQ(g.screen, kBowlingTitle);
  Key(11);
  EXPECT_EQ(g.sound_on, 0);
  EXPECT_EQ(g.screen, kBowlingTitle);
  Key(kGameKeyPause);
  EXPECT_EQ(g.screen, kBowlingTitle);
  Key(7);
  EXPECT_EQ(g.screen, kBowlingModeMenu);
  Key(kGameKeyUp);
  // The cursor wraps among four items: up from 0 gives 3, and down from 3 gives 0.
  EXPECT_EQ(g.menu_cursor, 3);
  Key(kGameKeyDown);
  EXPECT_EQ(g.menu_cursor, 0);
  // Digit 4 puts the cursor on item 3, the instructions. Further down, digit 2 marks item 1 and
  // key 5 chooses it as select would.
  Key(4);
  Key(kGameKeySelect);
  EXPECT_EQ(g.screen, kBowlingInstructions);
  Key(10);
  EXPECT_EQ(g.screen, kBowlingModeMenu);
  Key(2);
  Key(5);
  EXPECT_EQ(g.mode, kBowlingTwoPlayers);
  EXPECT_EQ(g.screen, kBowlingBowlerChoice);
  Key(kGameKeyRight);
  Key(kGameKeySelect);
  EXPECT_EQ(g.bowling_side, 1);
  EXPECT_EQ(g.human_side, 1);
  EXPECT_EQ(g.screen, kBowlingBallChoice);
}

TEST_F(BowlingTest, BallChoice) {
  StartMatch(2);  // one player
  BowlingGame& g = G();
  Key(5);
  EXPECT_EQ(g.ball_cursor, 4);
  EXPECT_EQ(g.screen, kBowlingBallChoice);
  // Ball 4 is the last, so right wraps to 0 and left comes back to 4.
  Key(kGameKeyRight);
  EXPECT_EQ(g.ball_cursor, 0);
  Key(kGameKeyLeft);
  Key(kGameKeySelect);
  // With one player a single pick fills the entries of both sides.
  EXPECT_EQ(g.ball[0], 4);
  EXPECT_EQ(g.ball[1], 4);
  EXPECT_EQ(g.screen, kBowlingPlay);

  // Two players: the second pick starts right of the first.
  for (const auto& [first, second_cursor] : {std::pair{4, 0}, std::pair{2, 3}}) {
    // A new game is started for each pair, because the picks of the last one have already led to
    // the play screen. The pair 4 and 0 covers the wrap past the last ball.
    bowling_Entry(kGameEvNew, 0);
    StartMatch(1);
    Key(first + 1);
    Key(kGameKeySelect);
    EXPECT_EQ(g.pick_step, 1);
    EXPECT_EQ(g.ball_cursor, second_cursor) << first;
    Key(kGameKeySelect);
    EXPECT_EQ(g.pick_step, 2);
    // The second pick only sets step 2; the change to the play screen comes with the next tick.
    Tick();
    EXPECT_EQ(g.pick_step, 0);
    EXPECT_EQ(g.screen, kBowlingPlay);
    EXPECT_EQ(g.ball[0], first);
    EXPECT_EQ(g.ball[1], second_cursor);
  }

  // The handset's side never gets ball 4.
  for (int32_t r = 0; r < 8; ++r) {
    bowling_Entry(kGameEvNew, 0);
    StartMatch(0);
    // Set after StartMatch, so that r is the first number drawn when select is pressed.
    Script({r});
    Key(kGameKeySelect);
    EXPECT_LT(g.ball[1], 4) << r;
  }
}

TEST_F(BowlingTest, OneBallThroughThePhases) {
  StartMatch(2);
  Key(kGameKeySelect);
  BowlingGame& g = G();
  std::vector<int32_t> phases;
  // Records a phase only when it changes, so the list shows the order of phases and not how long
  // each lasts.
  const auto run = [&](int ticks) {
    for (int i = 0; i < ticks; ++i) {
      Tick();
      if (phases.empty() || phases.back() != g.phase) phases.push_back(g.phase);
    }
  };
  while (g.phase != 3 && phases.size() < 40) run(1);
  EXPECT_EQ(phases, (std::vector<int32_t>{100, 1, 2, 3}));
  // Aim: the bowler at 10 cannot go further left.
  for (int i = 0; i < 12; ++i) Key(kGameKeyLeft);
  // A key press moves the bowler 6. The 12 presses are more than the limit at 10 allows, and so
  // are the 20 presses against the limit at 118. Nine presses back then give 118 - 54 = 64.
  EXPECT_EQ(g.bowler_x, 10);
  for (int i = 0; i < 20; ++i) Key(6);
  EXPECT_EQ(g.bowler_x, 118);
  for (int i = 0; i < 9; ++i) Key(4);
  EXPECT_EQ(g.bowler_x, 64);
  run(1);
  Script({3});  // spin meter value 4 (+1 on the tick): spin 0
  Key(kGameKeySelect);
  EXPECT_EQ(g.control_step, kBowlingSpinRunning);
  // Once the spin meter runs, the bowler's position is fixed.
  Key(kGameKeyLeft);
  EXPECT_EQ(g.bowler_x, 64);
  run(1);
  EXPECT_EQ(g.meter_value, 5);
  EXPECT_EQ(g.spin, 0);
  Key(kGameKeySelect);
  run(3);
  // The second select stopped the spin meter and started the power meter, which has moved on by
  // one in each of the three ticks.
  EXPECT_EQ(g.power_level, 3);
  EXPECT_EQ(g.path_steps, 12);
  Key(kGameKeySelect);
  EXPECT_EQ(g.phase, 4);
  phases.clear();
  int guard = 0;
  while (g.phase != 11 && g.phase != 15 && ++guard < 100) run(1);
  ASSERT_LT(guard, 100);
  // Path 12 steps at spin 0 from x 64: straight into the pocket.
  EXPECT_EQ(g.deck_x, 64);
  EXPECT_EQ(phases.front(), 40);
  EXPECT_NE(std::find(phases.begin(), phases.end(), 41), phases.end());
  EXPECT_NE(std::find(phases.begin(), phases.end(), 5), phases.end());
  EXPECT_EQ(g.score[0].roll1[0], bowling_PinsDown());
  // x 64 lies inside the window of pin 1, 53 to 73, so at least one pin must fall.
  EXPECT_GE(g.score[0].roll1[0], 1);
}

TEST_F(BowlingTest, SelectSkipsTheSweep) {
  StartMatch(2);
  Key(kGameKeySelect);
  BowlingGame& g = G();
  Tick();  // 0 -> 100
  Tick();  // 100 -> 1
  Tick();
  ASSERT_EQ(g.phase, 1);
  // The key only records the wish to skip; the next tick makes the jump and clears the sweep.
  Key(kGameKeySelect);
  EXPECT_EQ(g.control_step, kBowlingSkip);
  Tick();
  EXPECT_EQ(g.phase, 3);
  EXPECT_EQ(g.sweep, 0);
  EXPECT_EQ(g.control_step, kBowlingPosition);
  // The second sweep is entered by hand, halfway through, and skipping it leads to phase 7 instead
  // of 3.
  g.phase = 16;
  g.sweep = 8;
  Key(kGameKeySelect);
  Tick();
  EXPECT_EQ(g.phase, 7);
}

TEST_F(BowlingTest, AnInterruptionOnlyRedrawsOnTheNextTick) {
  StartMatch(2);
  Key(kGameKeySelect);
  BowlingGame& g = G();
  for (int i = 0; i < 3; ++i) Tick();
  const int32_t phase = g.phase;
  const int32_t sweep = g.sweep;
  EXPECT_EQ(bowling_Entry(kGameEvPause, 0), kGameCanContinue);
  EXPECT_EQ(bowling_Entry(kGameEvResume, 0), 0);
  Tick();
  EXPECT_EQ(g.phase, phase);
  EXPECT_EQ(g.sweep, sweep);
  EXPECT_EQ(g.redraw, 0);
  // The first tick used up the redraw, so the sweep moves again only now.
  Tick();
  EXPECT_NE(g.sweep, sweep);
}

TEST_F(BowlingTest, TheHandsetIgnoresKeysWhileItAims) {
  StartMatch(0);
  Key(kGameKeySelect);
  BowlingGame& g = G();
  // The turn is handed to the handset's side by hand, already in the aiming phase and standing on
  // its target.
  g.bowling_side = g.scoring_side = 1;
  g.phase = 3;
  g.bowler_x = 64;
  g.cpu_target_x = 64;
  Key(kGameKeyLeft);
  EXPECT_EQ(g.bowler_x, 64);
  // It walks to its target and starts its own meters, then throws.
  g.cpu_target_x = 76;
  Script({}, 2);
  int guard = 0;
  while (g.phase == 3 && ++guard < 200) {
    // Select is pressed after each tick to show that a person's key neither stops the handset's
    // meters nor throws for it. The guard keeps a handset that never throws from hanging the test.
    Tick();
    Key(kGameKeySelect);
  }
  EXPECT_LT(guard, 200);
  EXPECT_EQ(g.bowler_x, 76);
  EXPECT_EQ(g.phase, 4);
}

TEST_F(BowlingTest, PathEnds) {
  BowlingGame& g = G();
  g.bowler_x = 64;
  g.spin = 0;
  g.path_steps = 13;
  bowling_ComputePath();
  // Index 0 is the far end of the path and index path_steps the bowler's end, at y 97. A path with
  // fewer steps stops short of the far edge: 13 steps end at y 0, 12 at 7 and 10 at 27.
  EXPECT_EQ(g.path_y[0], 0);
  EXPECT_EQ(g.path_y[13], 97);
  g.path_steps = 12;
  bowling_ComputePath();
  EXPECT_EQ(g.path_y[0], 7);
  // Spin 3 from the right edge: the far end (22, 27) lies beyond the low
  // edge and is moved onto it.
  g.bowler_x = 118;
  g.spin = 3;
  g.path_steps = 10;
  bowling_ComputePath();
  EXPECT_EQ(g.path_y[0], 27);
  // In whole numbers 58 * 27 / 97 is 16, so the edge lies at 48, and the end point at 22 is moved
  // to it.
  EXPECT_EQ(g.path_low[0], 64 - 58 * 27 / 97);
  EXPECT_EQ(g.path_x[0], g.path_low[0]);
  EXPECT_EQ(g.path_outside[0], 1);
  EXPECT_EQ(g.path_x[10], 118);
  for (int i = 0; i <= 10; ++i) {
    EXPECT_GE(g.path_x[i], g.path_low[i]);
    EXPECT_LE(g.path_x[i], g.path_high[i]);
  }
}

TEST_F(BowlingTest, PlainVariantLeavesOutTheLogo) {
  bowling_Entry(kGameEvMenu, 10);
  const uint16_t* screen = GameGetBuffer(0);
  // Copied, because the next menu event draws into the same buffer.
  const std::vector<uint16_t> plain(screen, screen + kGameSide * kGameSide);
  bowling_Entry(kGameEvMenu, 0);
  const std::vector<uint16_t> full(screen, screen + kGameSide * kGameSide);
  // Counting the differences inside the logo's rectangle keeps the test from passing when both
  // variants draw the same picture.
  int inside = 0;
  for (int y = 0; y < kGameSide; ++y) {
    for (int x = 0; x < kGameSide; ++x) {
      const bool logo = x >= 13 && x < 116 && y >= 11 && y < 42;
      const size_t i = static_cast<size_t>(y * kGameSide + x);
      if (!logo) {
        ASSERT_EQ(plain[i], full[i]) << x << "," << y;
      } else if (plain[i] != full[i]) {
        ++inside;
      }
    }
  }
  EXPECT_GT(inside, 100);
}

// Every sound record opens in the synthesizer's SMAF reader and lasts.
TEST_F(BowlingTest, SoundsAreSmafFilesTheSynthesizerReads) {
  for (const char* name : {"bws_title", "bws_help", "bws_menu_key", "bws_choice_key", "bws_game_over", "bws_pinsetter",
                           "bws_rolling", "bws_pins", "bws_strike", "bws_spare", "bws_zeros"}) {
    SCOPED_TRACE(name);
    const uint8_t* record = game_FindSound(name, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[0], kGameSoundSmaf);
    const uint8_t* smaf = record + 2;
    // A SMAF file opens with a four-byte name and a big-endian size that leaves out these eight
    // bytes: a size of 0x00000100 makes a file of 264 bytes. The record has two bytes of its own
    // in front.
    const uint32_t length = 8u + (uint32_t{smaf[4]} << 24 | uint32_t{smaf[5]} << 16 | uint32_t{smaf[6]} << 8 | smaf[7]);
    std::vector<uint8_t> file(smaf, smaf + length);
    // The page base must point at this copy before the reader is opened, since the pointer passed
    // to it is built for the same page. The copy has to stay alive until the duration is read.
    chimora::SetPageBase(chimora::kPageFile, file.data(), length);
    static chimora::SmafFile f;
    ASSERT_EQ(chimora::SmafFile_Open(&f, chimora::SetupBytePtr(chimora::kPageFile, file.data()), length), 1);
    EXPECT_GE(chimora::SmafFile_GetDuration(&f), 500u);  // 0.1 ms units
  }
}

// Goldens: the aim and the score sheet after one scripted ball.
void ExpectGolden(const std::string& name) {
  plat::png::Picture565 got;
  got.width = got.height = kGameSide;
  const uint16_t* screen = GameGetBuffer(0);
  got.pixels.assign(screen, screen + kGameSide * kGameSide);
  look_testing::ExpectGoldenPicture(name, got, ::testing::TempDir());
}

TEST_F(BowlingTest, AimAndScoreSheetPictures) {
  // A constant draw of 3 fixes the meters and the falling pins, so that the pictures can be
  // compared with stored ones.
  Script({}, 3);
  StartMatch(2);
  Key(2);
  Key(kGameKeySelect);
  BowlingGame& g = G();
  int guard = 0;
  while (g.phase != 3 && ++guard < 50) Tick();
  Key(6);
  Key(6);
  Tick();
  Key(kGameKeySelect);
  Tick();
  Tick();
  ExpectGolden("bowling_aim");
  Key(kGameKeySelect);
  for (int i = 0; i < 5; ++i) Tick();
  Key(kGameKeySelect);
  guard = 0;
  while (g.phase != 8 && ++guard < 400) {
    Tick();
    // Back in the aiming phase, a second ball is due. The same three selects start the spin meter,
    // start the power meter and throw.
    if (g.phase == 3 && g.animation_step == 1) {
      Key(kGameKeySelect);
      Tick();
      Key(kGameKeySelect);
      for (int i = 0; i < 5; ++i) Tick();
      Key(kGameKeySelect);
    }
  }
  ASSERT_EQ(g.phase, 8);
  Tick();
  ExpectGolden("bowling_sheet");
}

TEST_F(BowlingTest, SameScriptSameScreens) {
  std::vector<std::vector<uint16_t>> runs;
  for (int run = 0; run < 2; ++run) {
    // Both runs start from the same seed and use the game's own random source instead of the
    // script, with the handset as the other side.
    gext_SeedRandom(11);
    game_SetRandomSource(nullptr);
    bowling_Entry(kGameEvNew, 0);
    // Without this the second run would start on the last picture of the first.
    gfx_Fill(0);
    StartMatch(0);
    Key(kGameKeySelect);
    std::vector<uint16_t> shots;
    for (int i = 0; i < 400; ++i) {
      Tick();
      if (i % 7 == 0) Key(kGameKeySelect);
      const uint16_t* screen = GameGetBuffer(0);
      // Only pixel row 64 is kept from each tick, which still shows where two runs part without
      // storing 400 whole screens.
      shots.insert(shots.end(), screen + 64 * kGameSide, screen + 65 * kGameSide);
    }
    runs.push_back(shots);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
