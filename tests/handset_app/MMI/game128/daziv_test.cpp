#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "chimora/engine/smaf_file.h"
#include "handset_app/MMI/game128/daziv.h"
#include "handset_app/MMI/game128/daziv_sounds.h"
#include "handset_app/MMI/game128/game_data.h"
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

// Scripted random numbers: raw values gext_Random reduces; 1 when none is
// left (no item drop, no bee).
std::deque<int32_t> g_random;
int32_t Scripted() {
  if (g_random.empty()) return 1;
  const int32_t v = g_random.front();
  g_random.pop_front();
  return v;
}
// The raw value that makes gext_Random(a, b) give `result`.
void Want(int32_t a, int32_t result) { g_random.push_back(result - a); }

int g_shown = 0;
uint8_t State() { return kGameWaitState; }
void Show(const uint16_t*) { ++g_shown; }

uint8_t* Block(int game) { return hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kGameStoreBlock + game)); }

class DazivTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    game_SetHost(GameHost{State, Show, nullptr, nullptr, nullptr});
    game_ResetShell();
    for (int n = 0; n < kGameStoredGames; ++n) std::memset(Block(n), 0, kGameStoreSize);
    g_random.clear();
    game_SetRandomSource(Scripted);
    g_shown = 0;
    game_index = 0;
    game_running = 1;
    GameInitScreen();
    daziv_State() = DazivGame{};
    daziv_NewGame();
    g().stage = 1;
    daziv_SetUpStage();
    g().screen = kDazivPlay;
  }
  void TearDown() override {
    GameClearTimers();
    game_SetRandomSource(nullptr);
    game_running = 0;
    game_index = -1;
  }
  static DazivGame& g() { return daziv_State(); }
  static void ClearBricks() {
    std::memset(g().bricks, 0, sizeof(g().bricks));
    g().breakable = 1;  // a stage in progress
  }
  static void Ball(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    g().x = x;
    g().y = y;
    g().dx = dx;
    g().dy = dy;
    g().moving = 1;
  }
};

// The first stage and the bonus stage as the game gives them.
TEST_F(DazivTest, StageOneAndTheBonusStage) {
  for (int r = 0; r < kDazivRows; ++r) {
    for (int c = 0; c < kDazivColumns; ++c) {
      EXPECT_EQ(kDazivStages[1][r * kDazivColumns + c], r >= 2 && r <= 5 ? 1 : 0) << c << "," << r;
      const bool pillar = r == 8 && c % 4 == 0;
      EXPECT_EQ(kDazivStages[50][r * kDazivColumns + c], pillar ? kDazivUnbreakable : 0) << c << "," << r;
    }
  }
  EXPECT_EQ(g().breakable, 4 * kDazivColumns);
  // Ball on the paddle: centred, dy from S = 8 and dx 3.
  EXPECT_EQ(g().x, 50 + 13 - 3);
  EXPECT_EQ(g().y, 121 - 6);
  EXPECT_EQ(g().dx, 3);
  EXPECT_EQ(g().dy, -6);
  EXPECT_EQ(g().moving, 0);
}

struct BrickCase {
  const char* what;
  int32_t px, py;
  bool hit;
  int32_t c, r;
};

TEST_F(DazivTest, BrickTestAtPoints) {
  ClearBricks();
  g().bricks[0][0] = 1;
  g().bricks[0][1] = 2;
  g().bricks[3][4] = 3;
  g().bricks[8][12] = 4;
  const BrickCase cases[] = {
      {"even column, first row", 8, 20, true, 0, 0},
      {"odd column sits 4 lower", 14, 25, true, 1, 0},
      {"odd column: above its top truncates to row 0", 14, 20, true, 1, 0},
      {"left part of an empty cell takes the left column", 48, 46, true, 4, 3},
      {"right part of an empty cell stays", 55, 46, false, 5, 3},
      {"right of the field", 121, 20, false, 13, 0},
      {"left of the field is column 0", 3, 20, true, 0, 0},
      {"below the rows", 8, 89, false, 0, 9},
      {"last cell", 115, 17 + 64 + 4, true, 12, 8},
  };
  for (const BrickCase& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(daziv_BrickTest(k.px, k.py), k.hit);
    EXPECT_EQ(g().brick_c, k.c);
    EXPECT_EQ(g().brick_r, k.r);
  }
}

struct BounceCase {
  const char* what;
  int32_t brick_c, brick_r, brick;  // brick < 0: none
  int32_t tilt, special;
  int32_t x, y, dx, dy;
  int32_t want_x, want_y, want_dx, want_dy;
  int32_t want_brick;
};

TEST_F(DazivTest, BouncesAtScriptedPositions) {
  const BounceCase cases[] = {
      {"right wall", -1, 0, 0, 0, 0, 116, 60, 3, -6, 118, 54, -3, -6, 0},
      {"left wall", -1, 0, 0, 0, 0, 5, 60, -3, -6, 4, 54, 3, -6, 0},
      {"ceiling", -1, 0, 0, 0, 0, 60, 18, 0, -6, 60, 17, 0, 6, 0},
      {"falling on an even-column brick", 6, 4, 1, 0, 0, 57, 40, 0, 6, 57, 43, 0, -6, 0},
      {"rising into an odd-column brick", 5, 3, 2, 0, 0, 48, 58, 0, -6, 48, 53, 0, 6, 1},
      {"moving right into a brick", 6, 4, 3, 0, 0, 50, 48, 3, 0, 52, 48, -3, 0, 2},
      {"moving left: the left column keeps the odd column's row", 4, 3, 1, 0, 0, 55, 48, -3, 0, 53, 48, 3, 0, 0},
      {"piercing through a breakable brick", 6, 4, 1, 0, 1, 57, 40, 0, 6, 57, 46, 0, 6, 0},
      {"piercing bounces off an unbreakable brick", 6, 4, 4, 0, 1, 57, 40, 0, 6, 57, 46, 0, -6, 4},
      {"flat paddle right of centre", -1, 0, 0, 0, 0, 60, 111, 3, 6, 63, 115, 1, -7, 0},
      {"flat paddle centre keeps dx", -1, 0, 0, 0, 0, 57, 111, 3, 6, 60, 115, 3, -6, 0},
      {"flat paddle left end", -1, 0, 0, 0, 0, 50, 111, -3, 6, 47, 115, -8, -2, 0},
      {"slope raised at the right turns the ball left", -1, 0, 0, 1, 0, 56, 108, 2, 6, 58, 112, -2, -6, 0},
      {"slope raised at the left turns the ball right", -1, 0, 0, 2, 0, 60, 108, -2, 6, 58, 111, 2, -6, 0},
      {"below the slope's reach falls on", -1, 0, 0, 1, 0, 40, 108, 2, 6, 42, 114, 2, 6, 0},
  };
  for (const BounceCase& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    ClearBricks();
    if (k.brick_c >= 0) g().bricks[k.brick_r][k.brick_c] = static_cast<uint8_t>(k.brick);
    daziv_SetTilt(k.tilt);
    Ball(k.x, k.y, k.dx, k.dy);
    g().special = k.special;
    g().special_count = 2;
    daziv_Move();
    EXPECT_EQ(g().x, k.want_x);
    EXPECT_EQ(g().y, k.want_y);
    EXPECT_EQ(g().dx, k.want_dx);
    EXPECT_EQ(g().dy, k.want_dy);
    if (k.brick_c >= 0) {
      EXPECT_EQ(g().bricks[k.brick_r][k.brick_c], k.want_brick);
    }
  }
}

TEST_F(DazivTest, BrokenBricksScoreTheirStageValue) {
  // A brick scores its stage value when broken: 1, 2 or 3.
  struct Case {
    uint8_t stage_value;
    int32_t points;
  };
  for (const Case k : {Case{1, 1}, Case{2, 2}, Case{3, 3}}) {
    SetUp();
    int found = -1;
    for (int s = 2; s < 50 && found < 0; ++s) {
      for (int i = 0; i < kDazivStageSize; ++i) {
        if (kDazivStages[s][i] == k.stage_value && i / kDazivColumns < 8) {
          found = s * kDazivStageSize + i;
          break;
        }
      }
    }
    ASSERT_GE(found, 0);
    g().stage = found / kDazivStageSize;
    daziv_SetUpStage();
    const int c = found % kDazivStageSize % kDazivColumns;
    const int r = found % kDazivStageSize / kDazivColumns;
    const int32_t before = g().breakable;
    for (int hit = 0; hit < k.stage_value; ++hit) {
      g().score = 0;
      // Rising into the brick's bottom from straight below.
      const int32_t bottom = (c % 2 == 0 ? 24 : 28) + 8 * r;
      Ball(9 * c + 4 + 4 - 3, bottom + 6, 0, -6);
      daziv_Move();
    }
    EXPECT_EQ(g().bricks[r][c], 0);
    EXPECT_EQ(g().breakable, before - 1);
    EXPECT_EQ(g().score, k.points);
  }
}

TEST_F(DazivTest, TwelveUnbreakableHitsInARowChangeTheHorizontalSpeed) {
  // Rising straight into the unbreakable brick (4, 3); the twelfth hit
  // with the ball's dx in place.
  struct Case {
    int32_t dx, want;
  };
  for (const Case k : {Case{3, 4}, Case{-3, -4}, Case{0, -1}}) {
    SCOPED_TRACE(k.dx);
    SetUp();
    ClearBricks();
    g().bricks[3][4] = kDazivUnbreakable;
    for (int i = 0; i < 11; ++i) {
      Ball(38, 53, 0, -6);
      daziv_Move();
      EXPECT_EQ(g().streak, i + 1);
      EXPECT_EQ(g().y, 8 * 3 + 25);
    }
    Ball(38 - k.dx, 53, k.dx, -6);
    daziv_Move();
    EXPECT_EQ(g().streak, 0);
    EXPECT_EQ(g().dx, k.want);
    EXPECT_EQ(g().bricks[3][4], kDazivUnbreakable);
  }
  // A breakable brick between clears the streak.
  SetUp();
  ClearBricks();
  g().bricks[3][4] = kDazivUnbreakable;
  g().bricks[3][6] = 2;
  for (int i = 0; i < 11; ++i) {
    Ball(38, 53, 0, -6);
    daziv_Move();
  }
  Ball(56, 53, 0, -6);  // rising into (6, 3)
  daziv_Move();
  EXPECT_EQ(g().bricks[3][6], 1);
  EXPECT_EQ(g().streak, 0);
}

TEST_F(DazivTest, ItemsDropFallAndAreCaught) {
  // A breaking brick drops an item on 71..99 out of 1..99.
  ClearBricks();
  g().bricks[3][4] = 1;
  g().bricks[3][6] = 1;
  Want(1, 70);
  Ball(41, 51, 0, -6);
  daziv_Move();
  EXPECT_EQ(g().items[0].kind, kDazivItemFree);
  Want(1, 71);
  Want(1, 60);  // catching ball
  Ball(4 + 54 + 1, 51, 0, -6);
  daziv_Move();
  ASSERT_EQ(g().items[0].kind, kDazivItemCatch);
  EXPECT_EQ(g().items[0].x, 9 * 6 + 5);
  // The move's own item step let it fall 5 already.
  EXPECT_EQ(g().items[0].y, 8 * 3 + 10 + 5);

  struct Case {
    int32_t roll, kind, special, count, wide, width;
  };
  const Case cases[] = {
      {24, kDazivItemNormal, kDazivNormal, 0, 0, 26},
      {25, kDazivItemPierce, kDazivPiercing, 2, 0, 26},
      {74, kDazivItemCatch, kDazivCatching, 5, 0, 26},
      {75, kDazivItemWide, kDazivNormal, 0, 1, 32},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    SetUp();
    ClearBricks();
    g().bricks[3][6] = 1;
    Want(1, 71);
    Want(1, k.roll);
    Ball(59, 51, 0, -6);
    daziv_Move();
    ASSERT_EQ(g().items[0].kind, k.kind);
    g().moving = 0;  // the ball out of the way
    // Falling 5 a move until caught by the paddle (flat: at x + 5, y + 14).
    g().items[0].x = 55;
    g().items[0].y = 121 - 14 - 5;
    daziv_Move();
    EXPECT_EQ(g().items[0].kind, k.kind);  // still falling
    EXPECT_EQ(g().items[0].y, 121 - 14);
    g().items[0].kind = k.kind;
    daziv_Move();
    EXPECT_EQ(g().items[0].kind, 2);
    EXPECT_EQ(g().special, k.special);
    if (k.count != 0) {
      EXPECT_EQ(g().special_count, k.count);
    }
    EXPECT_EQ(g().wide, k.wide);
    EXPECT_EQ(g().paddle_w, k.width);
    daziv_Move();
    EXPECT_EQ(g().items[0].kind, 1);
    daziv_Move();
    EXPECT_EQ(g().items[0].kind, kDazivItemFree);
  }
  // An item missing the paddle is freed below 128.
  SetUp();
  g().items[1] = DazivItem{kDazivItemWide, 10, 126};
  daziv_Move();
  EXPECT_EQ(g().items[1].kind, kDazivItemFree);
}

TEST_F(DazivTest, ACatchingBallIsHeldAtEachOfItsNextSixPaddleHits) {
  ClearBricks();
  g().special = kDazivCatching;
  g().special_count = 5;
  for (int hit = 1; hit <= 7; ++hit) {
    SCOPED_TRACE(hit);
    daziv_Launch();
    Ball(60, 111, 3, 6);
    daziv_Move();
    EXPECT_EQ(g().moving, hit <= 6 ? 0 : 1);
    EXPECT_EQ(g().special, hit < 6 ? kDazivCatching : kDazivNormal);
  }
}

TEST_F(DazivTest, AHeldBallCannotTiltThePaddle) {
  ASSERT_EQ(g().moving, 0);
  for (int32_t key : {1, 3}) {
    daziv_Entry(kGameEvKey, key);
    EXPECT_EQ(g().tilt, kDazivFlat);
  }
  daziv_Entry(kGameEvKey, 6);  // right: the held ball goes with the paddle
  EXPECT_EQ(g().paddle_x, 60);
  EXPECT_EQ(g().x, 70);
  daziv_Entry(kGameEvKey, 5);  // launch
  EXPECT_EQ(g().moving, 1);
  daziv_Entry(kGameEvKey, 3);
  EXPECT_EQ(g().tilt, kDazivTiltRight);
  EXPECT_EQ(g().paddle_y, 113);
  EXPECT_EQ(g().paddle_w, 25);
  EXPECT_EQ(g().slope_left, 62);
  EXPECT_EQ(g().slope_base, 154);
  daziv_Entry(kGameEvKey, 1);
  EXPECT_EQ(g().tilt, kDazivTiltLeft);
  EXPECT_EQ(g().slope_base, 82);
  daziv_Entry(kGameEvKey, 26);  // left: flat again
  EXPECT_EQ(g().tilt, kDazivFlat);
  EXPECT_EQ(g().paddle_x, 50);
  // The paddle stays inside the side frames.
  for (int i = 0; i < 12; ++i) daziv_Entry(kGameEvKey, 4);
  EXPECT_EQ(g().paddle_x, 4);
  for (int i = 0; i < 12; ++i) daziv_Entry(kGameEvKey, 27);
  EXPECT_EQ(g().paddle_x, 124 - 26);
}

TEST_F(DazivTest, ExtraLivesAndAtMostThreeLives) {
  g().lives = 2;
  daziv_AddScore(199);
  EXPECT_EQ(g().lives, 2);
  daziv_AddScore(1);
  EXPECT_EQ(g().lives, 3);
  daziv_AddScore(1000);  // past 500 and 1000 at once
  EXPECT_EQ(g().lives, 5);
  EXPECT_EQ(g().next_life, 3);
  daziv_DrawPlay(true);  // the next drawn frame drops what is above 3
  EXPECT_EQ(g().lives, kDazivMaxLives);
  daziv_AddScore(1000);
  EXPECT_EQ(g().lives, 4);
  daziv_AddScore(5000);  // no threshold after 2000
  EXPECT_EQ(g().lives, 4);
}

TEST_F(DazivTest, ALostBallFlashesWaitsAndTakesALife) {
  g().lives = 0;
  Ball(60, 125, 0, 6);
  daziv_Move();
  EXPECT_EQ(g().miss, 1);
  EXPECT_EQ(g().flash, 3);
  EXPECT_EQ(g().moving, 0);
  daziv_Entry(kGameEvKey, 5);  // no launch during the miss
  EXPECT_EQ(g().moving, 0);
  for (int level = 3; level >= 1; --level) {
    daziv_DrawPlay(true);
  }
  EXPECT_EQ(g().miss, 0);
  EXPECT_EQ(g().miss_delay, kDazivMissDelay);
  EXPECT_EQ(gfx_State().level, kGfxNormalLevel);
  for (int tick = 0; tick < 4; ++tick) daziv_Entry(kGameEvTick, 0);
  EXPECT_EQ(g().lives, 0);
  daziv_Entry(kGameEvTick, 0);
  EXPECT_EQ(g().lives, -1);
  EXPECT_EQ(g().screen, kDazivOver);
  // 7 plays the same stage again with two lives and no score.
  g().score = 40;
  daziv_Entry(kGameEvKey, 7);
  EXPECT_EQ(g().screen, kDazivStart);
  EXPECT_EQ(g().stage, 1);
  EXPECT_EQ(g().lives, 2);
  EXPECT_EQ(g().score, 0);
}

TEST_F(DazivTest, ACleanStageAdvancesOnTheNextTickWithoutShowingIt) {
  ClearBricks();
  g().bricks[3][6] = 1;
  Ball(59, 57, 0, -6);
  g_shown = 0;
  daziv_Entry(kGameEvTick, 0);  // two moves: the brick breaks
  EXPECT_EQ(g().breakable, 0);
  EXPECT_EQ(g().done, 1);
  EXPECT_EQ(g_shown, 1);
  daziv_Entry(kGameEvTick, 0);
  EXPECT_EQ(g().stage, 2);
  EXPECT_EQ(g().screen, kDazivStart);
  EXPECT_EQ(g().done, 2);
  EXPECT_EQ(g_shown, 1);
  for (int tick = 0; tick < 9; ++tick) daziv_Entry(kGameEvTick, 0);
  EXPECT_EQ(g().screen, kDazivPlay);
  EXPECT_GT(g().breakable, 0);
}

TEST_F(DazivTest, TheChapterIsUnlockedAndOffered) {
  // A fresh block: the check value and chapter 0 are written first.
  EXPECT_EQ(daziv_LoadChapter(), 0);
  EXPECT_EQ(Block(1)[kDazivCheckByte], kDazivCheckValue);
  EXPECT_EQ(Block(1)[kDazivChapterByte], 0);
  // With chapter 0 any key but pause starts stage 1.
  daziv_Entry(kGameEvNew, 0);
  EXPECT_EQ(g().screen, kDazivSelect);
  EXPECT_EQ(g().stage, 1);
  daziv_Entry(kGameEvKey, 12);
  EXPECT_EQ(g().screen, kDazivStart);
  // Clearing stage 10 shows the chapter picture and saves chapter 1.
  g().stage = 10;
  daziv_SetUpStage();
  g().screen = kDazivPlay;
  ClearBricks();
  g().breakable = 0;
  g().done = 1;
  daziv_Entry(kGameEvTick, 0);
  EXPECT_EQ(g().stage, 11);
  EXPECT_EQ(g().screen, kDazivChapter);
  EXPECT_EQ(Block(1)[kDazivChapterByte], 1);
  daziv_Entry(kGameEvKey, 5);
  EXPECT_EQ(g().screen, kDazivStart);
  // A lower chapter never lowers the saved one.
  daziv_RaiseChapter(0);
  EXPECT_EQ(Block(1)[kDazivChapterByte], 1);
  // A new game offers stages 1..11.
  daziv_Entry(kGameEvNew, 0);
  EXPECT_EQ(g().unlocked, 1);
  EXPECT_EQ(g().stage, 11);
  struct Step {
    int32_t key, stage;
  };
  const Step steps[] = {{6, 1}, {4, 11}, {26, 10}, {2, 11}, {28, 1}, {28, 11}, {29, 1}, {8, 11}, {27, 1}};
  for (const Step& s : steps) {
    daziv_Entry(kGameEvKey, s.key);
    EXPECT_EQ(g().stage, s.stage) << "key " << s.key;
  }
  daziv_Entry(kGameEvKey, 30);
  EXPECT_EQ(g().screen, kDazivStart);
  // All chapters: the game starts at stage 45.
  daziv_RaiseChapter(5);
  daziv_Entry(kGameEvNew, 0);
  EXPECT_EQ(g().stage, 45);
}

TEST_F(DazivTest, BothGamesSavesTogether) {
  daziv_RaiseChapter(3);
  // The hamster's table is set up fresh and takes six scores with full names.
  game_index = 1;
  for (int score : {10, 20, 30, 40, 50, 60}) {
    ASSERT_EQ(GameInsertScore(score), kGameOverHighScore);
    GameNameEntry(kGameNameStart, 0);
    for (int i = 0; i < 12; ++i) GameNameEntry(kGameNameKey, 9);
    GameSaveScores();
  }
  EXPECT_EQ(Block(1)[0], kGameScoresValid);
  EXPECT_EQ(game_Score(4), 20);
  game_index = 0;
  EXPECT_EQ(daziv_LoadChapter(), 3);
  // Daziv aziz's own table is its own block's.
  EXPECT_EQ(GameInsertScore(70), kGameOverHighScore);
  GameSaveScores();
  EXPECT_EQ(Block(0)[3] << 8 | Block(0)[4], 70);
  // Raising the chapter keeps the hamster's table.
  daziv_RaiseChapter(4);
  game_index = 1;
  GameLoadScores();
  EXPECT_EQ(game_Score(0), 60);
  EXPECT_EQ(game_Score(4), 20);
  EXPECT_EQ(Block(1)[kDazivChapterByte], 4);
}

struct PotCase {
  const char* what;
  int32_t px, py;
  bool hit;
  int32_t c, r;
};

TEST_F(DazivTest, PotsAndBeesOfTheBonusStage) {
  g().stage = kDazivBonusStage;
  daziv_SetUpStage();
  EXPECT_EQ(g().breakable, 0);
  const PotCase cases[] = {
      {"a pot of the field", 47 + 10 + 1, 22 + 15 + 1, true, 2, 3},
      {"odd columns sit 3 lower", 47 + 5 + 4, 25 + 5 + 1, true, 1, 1},
      {"row 0 is scenery", 47 + 15 + 1, 23, false, 3, 0},
      {"column 0 is scenery", 48, 22 + 15, false, 0, 3},
      {"the left of an empty cell takes the left column", 47 + 30 + 1, 22 + 5 + 1, true, 5, 1},
  };
  for (const PotCase& k : cases) {
    SCOPED_TRACE(k.what);
    int32_t c = -1, r = -1;
    EXPECT_EQ(daziv_PotTest(k.px, k.py, &c, &r), k.hit);
    EXPECT_EQ(c, k.c);
    EXPECT_EQ(r, k.r);
  }
  // A rising ball hits a pot: 5 points, one target less, placed below it.
  Ball(47 + 10 - 3 + 1, 22 + 15 + 1 + 6, 0, -6);
  g().score = 0;
  daziv_Move();
  EXPECT_EQ(g().pots[3][2], 2);
  EXPECT_EQ(g().score, 5);
  EXPECT_EQ(g().targets, 29);
  EXPECT_EQ(g().y, 5 * 3 + 27);
  EXPECT_EQ(g().dy, 6);
  // The thirtieth hit clears the bonus stage.
  g().targets = 1;
  Ball(47 + 10 - 3 + 1, 22 + 15 + 1 + 6, 0, -6);
  daziv_Move();
  EXPECT_EQ(g().screen, kDazivBonusCleared);
  // Bees: a diving bee starts when the roll is a multiple of 30.
  SetUp();
  g().stage = kDazivBonusStage;
  daziv_SetUpStage();
  Want(0, 60);
  Want(0, 2);  // kind 2
  Want(2, 4);
  daziv_Move();
  ASSERT_EQ(g().bees[0].active, 1);
  EXPECT_EQ(g().bees[0].kind, 2);
  EXPECT_EQ(g().bees[0].x, 65 + 1);
  EXPECT_EQ(g().bees[0].y, 67 + 4);
  // It dives straight down over the paddle and takes the flying ball.
  daziv_Launch();
  Ball(20, 60, 0, -2);
  for (int i = 0; i < 20 && g().bees[0].active != 0; ++i) daziv_Move();
  EXPECT_EQ(g().bees[0].active, 0);
  EXPECT_EQ(g().miss, 1);
  // A hovering bee hit by the ball scores a point.
  SetUp();
  g().stage = kDazivBonusStage;
  daziv_SetUpStage();
  g().bees[0] = DazivBee{1, 0, 30, 80, 1, 3, 3};
  g().score = 0;
  Ball(30 + 2 - 3, 80 + 8 + 6, 0, -6);
  daziv_Move();
  EXPECT_EQ(g().bees[0].active, 0);
  EXPECT_EQ(g().score, 1);
  EXPECT_EQ(g().dy, 6);
}

TEST_F(DazivTest, PauseShowsTheSceneAndResumeRestartsTheTimer) {
  GameClearTimers();
  EXPECT_EQ(daziv_Entry(kGameEvPause, 0), kGameCanContinue);
  EXPECT_EQ(g_shown, 1);
  EXPECT_EQ(daziv_Entry(kGameEvStop, 0), kGameCanContinue);
  daziv_Entry(kGameEvResume, 0);
  EXPECT_EQ(game_TableTimer(0).period, kDazivTickMs);
  EXPECT_EQ(game_TableTimer(0).repeat, 1);
  // Sound toggles with *.
  g().sound = 1;
  daziv_Entry(kGameEvKey, 11);
  EXPECT_EQ(g().sound, 0);
  daziv_Entry(kGameEvKey, 11);
  EXPECT_EQ(g().sound, 1);
}

// Every sound is a SMAF record the ringtone synthesizer takes: format 2,
// an "MMMD" file of the length given, its CRC right.
TEST_F(DazivTest, EverySoundIsASmafRecord) {
  for (int32_t role = 0; role < kDazivSoundCount; ++role) {
    SCOPED_TRACE(role);
    uint32_t length = 0;
    const uint8_t* record = daziv_SoundRecord(role, &length);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[0], kGameSoundSmaf);
    const uint8_t* smaf = record + 2;
    ASSERT_GT(length, 10U);
    EXPECT_EQ(std::memcmp(smaf, "MMMD", 4), 0);
    EXPECT_EQ(static_cast<uint32_t>(smaf[4] << 24 | smaf[5] << 16 | smaf[6] << 8 | smaf[7]), length - 8);
    EXPECT_EQ(chimora::SmafCrc16(smaf, length - 2), smaf[length - 2] << 8 | smaf[length - 1]);
  }
  uint32_t length = 1;
  EXPECT_EQ(daziv_SoundRecord(kDazivSoundCount, &length), nullptr);
  EXPECT_EQ(length, 0U);
}

// A seeded game played by a key script (two keys a tick: the paddle
// follows the ball, the ball is launched whenever held): its frames are the same twice,
// and the last is the golden picture.
TEST_F(DazivTest, ASeededGameIsTheSameTwiceAndMatchesItsPicture) {
  auto play = [this](std::vector<uint32_t>* sums) {
    SetUp();
    game_SetRandomSource(nullptr);
    gext_SeedRandom(7);
    g().stage = 21;
    daziv_SetUpStage();
    daziv_DrawStageBackground();
    g().screen = kDazivPlay;
    for (int tick = 0; tick < 100 && g().screen == kDazivPlay; ++tick) {
      for (int key = 0; key < 2; ++key) {
        const int32_t target = g().x + 3 - g().paddle_w / 2;
        if (g().moving == 0) {
          daziv_Entry(kGameEvKey, 5);
        } else if (g().paddle_x + 10 <= target) {
          daziv_Entry(kGameEvKey, 6);
        } else if (g().paddle_x - 10 >= target) {
          daziv_Entry(kGameEvKey, 4);
        }
      }
      daziv_Entry(kGameEvTick, 0);
      uint32_t sum = 0;
      for (int i = 0; i < kGameSide * kGameSide; ++i) sum = sum * 31 + GameGetBuffer(0)[i];
      sums->push_back(sum);
    }
    EXPECT_GT(g().score, 0);
    EXPECT_EQ(g().screen, kDazivPlay);
    return std::vector<uint16_t>(GameGetBuffer(0), GameGetBuffer(0) + kGameSide * kGameSide);
  };
  std::vector<uint32_t> first_sums, second_sums;
  const std::vector<uint16_t> first = play(&first_sums);
  const std::vector<uint16_t> second = play(&second_sums);
  EXPECT_EQ(first_sums, second_sums);
  ASSERT_EQ(first, second);

  plat::png::Picture565 got;
  got.width = got.height = kGameSide;
  got.pixels = first;
  look_testing::ExpectGoldenPicture("daziv_stage21_seed7", got, ::testing::TempDir());
}

}  // namespace
