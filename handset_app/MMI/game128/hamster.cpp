/*
 * Runs an area-claiming game on a cell grid, driven by the events the shell passes to
 * HamsterEntry. Keys set a direction, change the screen or switch the sound; movement waits for
 * timer 0, whose tick moves the hamster, then the enemies, then draws. Leaving claimed ground lays
 * a trail that is kept twice, as trail cells in the grid and as a stack of the cells left behind,
 * and both must change together. Reaching claimed ground again claims the trail and the smaller
 * side of it. The drawing code reads the same HamsterGame, and `redraw` tells it that its stored
 * background is out of date.
 */
#include "handset_app/MMI/game128/hamster.h"

#include <cstring>
#include <initializer_list>

#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_scores.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_table.h"
#include "handset_app/MMI/game128/gfx.h"
#include "handset_app/MMI/game128/hamster_screens.h"

namespace {

HamsterGame& Game() { return hamster_Game(); }

// With 250 ms between ticks, the 8 ticks of kScreenTicks hold a screen for about 2 seconds.
constexpr int32_t kTickMs = 250;
constexpr int32_t kLives = 3;
constexpr int32_t kLastStage = kHamsterStages - 1;
// Points per claimed cell. The score stays a float and is cut to a whole number when shown or
// entered, so three cells add about 1.8 and show as 1.
constexpr float kCellScore = 0.6f;
constexpr int32_t kScreenTicks = 8;
constexpr int32_t kTitleTicks = 12;
constexpr int32_t kDashTicks = 20;
constexpr int32_t kDashSpeed = 6;
constexpr int32_t kDeathStart = 1;
constexpr int32_t kDeathHit = 3;
constexpr int32_t kDeathFlyIn = 4;
constexpr int32_t kDeathLanded = 7;

// Column and row steps of directions 0..7 (0 up, clockwise).
constexpr int32_t kStepColumn[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Clockwise order makes turns additions modulo 8: +2 is a right turn of 90 degrees, +4 turns back.
// Odd directions are diagonal.
constexpr int32_t kStepRow[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// How many enemies a pair of stages has, and the kind of each by index. Stage 7 uses row 7 / 2 =
// 3: seven enemies, the fourth of kind 2.
struct StageRow {
  int32_t count;
  int32_t kinds[10];
};
// By stage pair (stage / 2).
constexpr StageRow kStages[10] = {
    {4, {0, 0, 0, 0}},
    {5, {0, 0, 1, 0, 0}},
    {6, {0, 1, 1, 1, 1, 0}},
    {7, {0, 0, 1, 2, 1, 0, 0}},
    {8, {0, 0, 2, 3, 3, 2, 0, 0}},
    {8, {0, 1, 2, 3, 3, 2, 1, 0}},
    {9, {0, 0, 1, 2, 3, 2, 1, 0, 0}},
    {9, {0, 1, 2, 2, 3, 2, 2, 1, 0}},
    {10, {0, 0, 1, 2, 3, 3, 2, 1, 0, 0}},
    {10, {0, 0, 2, 3, 3, 3, 3, 2, 0, 0}},
};
// Cells per tick on a straight course, by kind. hamster_EnemyStep derives the diagonal figure as
// speed * 10 / 14, which gives 1, 2, 2 and 2.
constexpr int32_t kSpeed[4] = {2, 3, 4, 4};

bool InGrid(int32_t c, int32_t r) { return c >= 0 && c < kHamsterColumns && r >= 0 && r < kHamsterRows; }

// Cells outside the grid count as claimed.
uint8_t Cell(int32_t c, int32_t r) { return InGrid(c, r) ? Game().grid[hamster_Index(c, r)] : kHamsterClaimed; }

void SetCell(int32_t c, int32_t r, uint8_t value) {
  if (InGrid(c, r)) Game().grid[hamster_Index(c, r)] = value;
}

bool OnFrame(int32_t c, int32_t r) { return c == 0 || r == 0 || c == kHamsterColumns - 1 || r == kHamsterRows - 1; }

// One of the two cells across direction d from (c, r) is claimed.
bool SideClaimed(int32_t c, int32_t r, int32_t d) {
  const int32_t across = (d + 2) % 8;
  return Cell(c + kStepColumn[across], r + kStepRow[across]) == kHamsterClaimed ||
         Cell(c - kStepColumn[across], r - kStepRow[across]) == kHamsterClaimed;
}

bool SideOpen(int32_t c, int32_t r, int32_t d) {
  const int32_t across = (d + 2) % 8;
  return Cell(c + kStepColumn[across], r + kStepRow[across]) != kHamsterClaimed ||
         Cell(c - kStepColumn[across], r - kStepRow[across]) != kHamsterClaimed;
}

void Claim(int32_t c, int32_t r) {
  SetCell(c, r, kHamsterClaimed);
  Game().score += kCellScore;
  ++Game().claimed;
}

// The box only grows: stepping back along the trail leaves it as wide as it was. Its users test
// the cells one by one, so a box that is too wide costs only time.
void GrowBox(int32_t c, int32_t r) {
  if (c < Game().box_left) Game().box_left = c;
  if (c > Game().box_right) Game().box_right = c;
  if (r < Game().box_top) Game().box_top = r;
  if (r > Game().box_bottom) Game().box_bottom = r;
}

// Sets every trail cell of the trail box widened by 1 to `value`.
void SweepTrail(uint8_t value, bool count) {
  for (int32_t c = Game().box_left - 1; c <= Game().box_right + 1; ++c) {
    for (int32_t r = Game().box_top - 1; r <= Game().box_bottom + 1; ++r) {
      if (Cell(c, r) != kHamsterTrail) continue;
      // Claim always writes kHamsterClaimed, so `value` matters only for the uncounted sweep.
      if (count) {
        Claim(c, r);
      } else {
        SetCell(c, r, value);
      }
    }
  }
}

void StopSound() { gext_StopSound(); }

void PushTrail(uint16_t entry) {
  if (Game().trail_count < kHamsterCells) Game().trail[Game().trail_count++] = entry;
}

uint16_t TopOfTrail() { return Game().trail_count > 0 ? Game().trail[Game().trail_count - 1] : 0xFFFF; }

// Floods the open cells 4-connected to the seed on `grid` to `value`;
// returns how many it reached (the seed included), stopping past `limit`.
int32_t Flood(uint8_t* grid, int32_t c, int32_t r, uint8_t value, int32_t limit, bool score) {
  if (!InGrid(c, r) || grid[hamster_Index(c, r)] != kHamsterOpen) return 0;
  int32_t count = 0;
  Game().fill_count = 0;
  grid[hamster_Index(c, r)] = value;
  Game().fill[Game().fill_count++] = hamster_Entry(c, r);
  while (Game().fill_count > 0) {
    const uint16_t entry = Game().fill[--Game().fill_count];
    const int32_t fc = entry >> 8;
    const int32_t fr = entry & 0xFF;
    // A result of limit + 1 means "more than limit". The grid is then only partly filled, which is
    // why hamster_TestFill works on a copy.
    if (++count > limit) break;
    // The seed turns claimed but earns nothing: filling 50 cells adds 49 to `claimed` and about
    // 29.4 points.
    if (score && count > 1) {
      Game().score += kCellScore;
      ++Game().claimed;
    }
    static constexpr int32_t kNear[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (const auto& n : kNear) {
      const int32_t nc = fc + n[0];
      const int32_t nr = fr + n[1];
      if (!InGrid(nc, nr) || grid[hamster_Index(nc, nr)] != kHamsterOpen) continue;
      // A cell is marked when pushed, so the stack holds each cell once.
      if (Game().fill_count >= kHamsterCells) continue;
      grid[hamster_Index(nc, nr)] = value;
      Game().fill[Game().fill_count++] = hamster_Entry(nc, nr);
    }
  }
  Game().fill_count = 0;
  return count;
}

// The last trail cell of the box (columns, then rows, ascending) whose two
// neighbours along axis (dc, dr) are both open.
bool FindSeed(int32_t dc, int32_t dr, int32_t* column, int32_t* row) {
  bool found = false;
  for (int32_t c = Game().box_left; c <= Game().box_right; ++c) {
    for (int32_t r = Game().box_top; r <= Game().box_bottom; ++r) {
      if (Cell(c, r) != kHamsterTrail) continue;
      if (Cell(c - dc, r - dr) == kHamsterOpen && Cell(c + dc, r + dr) == kHamsterOpen) {
        *column = c;
        *row = r;
        found = true;
      }
    }
  }
  return found;
}

// Claims one of the two areas beside a trail cell; false when no trail cell has open cells on two
// opposite sides. It looks above and below first, then left and right. Once a side is claimed that
// cell no longer matches, so repeated calls work through the remaining pockets.
bool FillOneSide() {
  int32_t c = 0;
  int32_t r = 0;
  int32_t dc = 0;
  int32_t dr = 1;
  if (!FindSeed(0, 1, &c, &r)) {
    dc = 1;
    dr = 0;
    if (!FindSeed(1, 0, &c, &r)) return false;
  }
  // Counting one side up to half of the unclaimed cells is enough to choose. With 1000 left, a
  // result of 501 means this side is the larger and the opposite one is taken; a result of 300
  // means this one is taken.
  const int32_t half = (kHamsterCells - Game().claimed) / 2;
  const bool large = hamster_TestFill(c - dc, r - dr, half) > half;
  const int32_t sc = large ? c + dc : c - dc;
  const int32_t sr = large ? r + dr : r - dr;
  Flood(Game().grid, sc, sr, kHamsterClaimed, kHamsterCells, true);
  return true;
}

// The hit sequence of the death counter (1 hit, 3 the trail taken away, 4
// the fly-in, 7 landed).
void HitSequence() {
  HamsterGame& g = Game();
  if (g.death == kDeathHit) {
    // A hit sets the counter to 1, and the next two ticks only count on. At 3 the trail turns open
    // again, and the bottom of the stack, the claimed cell where the trail began, becomes the
    // place to return to.
    SweepTrail(kHamsterOpen, false);
    if (g.trail_count > 0) {
      g.origin_column = g.trail[0] >> 8;
      g.origin_row = g.trail[0] & 0xFF;
    }
    g.lives -= 1;
    // These are pixels, a third of the flight each. A cell is 3 pixels wide, so from column 21 to
    // origin column 6 is 15 cells or 45 pixels, and a third of that is 15 again.
    g.fly_column = 21 - g.origin_column;
    g.fly_row = (53 - 3 * g.origin_row) / 3;
    StopSound();
    hamster_PlaySound(kHamsterSoundDeath);
    g.death = kDeathFlyIn;
  } else if (g.death == kDeathLanded) {
    // Only the landing empties the stack. It also drops a direction key pressed during the flight.
    g.death = 0;
    g.direction = kHamsterStanding;
    g.column = g.origin_column;
    g.row = g.origin_row;
    g.trail_count = 0;
  } else {
    g.death += 1;
  }
}

// One cell of the hamster's move; false ends the move for this tick.
bool MoveOnce() {
  HamsterGame& g = Game();
  const int32_t d = g.direction;
  const int32_t tc = g.column + kStepColumn[d];
  const int32_t tr = g.row + kStepRow[d];
  if (!InGrid(tc, tr)) return true;
  const uint8_t target = Cell(tc, tr);
  bool allowed = false;
  if (target == kHamsterOpen) {
    // The trail cannot run right beside claimed ground, as both side cells of the new one must be
    // unclaimed. Moving down column 1 is refused because column 0 is the claimed frame.
    allowed = !SideClaimed(tc, tr, d);
  } else if (target == kHamsterTrail) {
    allowed = true;
  } else {
    // On claimed ground the hamster keeps to borders: it may walk on the frame, arrive from the
    // trail, or follow cells with unclaimed ground at one side. The inside of a claimed area is
    // closed to it.
    allowed = OnFrame(tc, tr) || Cell(g.column, g.row) == kHamsterTrail || SideOpen(g.column, g.row, d) ||
              SideOpen(tc, tr, d);
  }
  if (!allowed) return true;
  const int32_t fc = g.column;
  const int32_t fr = g.row;
  if (target == kHamsterOpen) {
    if (g.trail_count >= kHamsterCells) return false;
    GrowBox(tc, tr);
    SetCell(tc, tr, kHamsterTrail);
    if (g.trail_count == 0) {
      g.origin_column = fc;
      g.origin_row = fr;
    }
    // The stack gets the cell left, not the one entered. Its first entry is therefore claimed
    // ground, and the hamster's own cell is not in it.
    PushTrail(hamster_Entry(fc, fr));
  } else if (target == kHamsterTrail) {
    // Only the cell just left may be entered again, which shortens the trail by one. Touching
    // another part of the trail turns the hamster round and ends the move.
    if (hamster_Entry(tc, tr) != TopOfTrail()) {
      g.direction = (d + 4) % 8;
      return false;
    }
    --g.trail_count;
    SetCell(fc, fr, kHamsterOpen);
  } else if (g.trail_count > 0) {
    // The top is claimed ground only when the starting cell is the sole entry. The hamster has
    // then stepped straight back, its one trail cell opens again and nothing is claimed.
    if (hamster_Entry(tc, tr) == TopOfTrail()) {
      --g.trail_count;
      SetCell(fc, fr, kHamsterOpen);
    }
    g.column = tc;
    g.row = tr;
    if (g.trail_count > 0) {
      hamster_Claim();
      g.trail_count = 0;
    }
    return true;
  }
  g.column = tc;
  g.row = tr;
  return true;
}

bool NextClaimed(const HamsterEnemy& e, int32_t d) {
  return Cell(e.column + kStepColumn[d], e.row + kStepRow[d]) == kHamsterClaimed;
}

// Picks a new course without moving. Kinds 0 and 1 try right, left, then back, so a diagonal
// course stays diagonal; the others take the first free direction of a shuffled list. With no way
// free the direction stays.
void Bounce(HamsterEnemy& e) {
  if (e.kind <= 1) {
    for (const int32_t turn : {2, 6, 4}) {
      const int32_t d = (e.direction + turn) % 8;
      if (!NextClaimed(e, d)) {
        e.direction = d;
        return;
      }
    }
    return;
  }
  int32_t order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  for (int32_t i = 0; i < 10; ++i) {
    const int32_t a = gext_Random(0, 8);
    int32_t b = gext_Random(0, 8);
    // The shift makes sure that two different places are swapped. Both numbers index `order`, so
    // gext_Random(0, 8) has to return 0 to 7.
    if (a == b) b = (b + 1) % 8;
    const int32_t t = order[a];
    order[a] = order[b];
    order[b] = t;
  }
  for (const int32_t d : order) {
    if (!NextClaimed(e, d)) {
      e.direction = d;
      return;
    }
  }
}

// An enemy hits from within one cell of the hamster, diagonals included, while the hamster stands
// on the trail, or by standing on a trail cell anywhere. On claimed ground the hamster itself
// cannot be touched.
bool Hit(const HamsterEnemy& e) {
  const HamsterGame& g = Game();
  const int32_t dc = g.column - e.column;
  const int32_t dr = g.row - e.row;
  const bool near = dc >= -1 && dc <= 1 && dr >= -1 && dr <= 1;
  return (near && Cell(g.column, g.row) == kHamsterTrail) || Cell(e.column, e.row) == kHamsterTrail;
}

void Walk(HamsterEnemy& e, int32_t cells) {
  HamsterGame& g = Game();
  for (int32_t i = 0; i < cells; ++i) {
    // Tested before each step, so an enemy whose last step reaches the trail hits on a later walk.
    // A running death counter blocks a second hit.
    if (Hit(e) && g.lives >= 0 && g.death == 0) {
      g.death = kDeathStart;
      gext_StartVibrate(1);
    }
    if (NextClaimed(e, e.direction)) {
      Bounce(e);
      return;
    }
    e.column += kStepColumn[e.direction];
    e.row += kStepRow[e.direction];
  }
}

int32_t Speed(const HamsterEnemy& e, int32_t speed, int32_t diagonal) {
  int32_t s = e.direction % 2 != 0 ? diagonal : speed;
  // Halving can reach 0: kind 0 moves only diagonally, at 1 cell per tick, so it stands still
  // while this power-up runs.
  if (Game().power[kHamsterSlow] > 0) s /= 2;
  return s;
}

// Moves an enemy to the place of another living one and sets it walking. The loop does not stop at
// the first match, so the last living enemy counted round from `start` decides. With no other
// alive, nothing changes.
void Respawn(int32_t self) {
  HamsterGame& g = Game();
  const int32_t n = g.enemy_count;
  const int32_t start = gext_Random(0, n);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = (start + k) % n;
    if (i == self || g.enemies[i].state >= kHamsterDead) continue;
    g.enemies[self].column = g.enemies[i].column;
    g.enemies[self].row = g.enemies[i].row;
    g.enemies[self].state = 0;
  }
}

void Trapped(HamsterEnemy& e) {
  HamsterGame& g = Game();
  if (Cell(e.column - 1, e.row) != kHamsterClaimed || Cell(e.column, e.row - 1) != kHamsterClaimed ||
      Cell(e.column, e.row + 1) != kHamsterClaimed) {
    return;
  }
  e.state = kHamsterDead;
  if (g.progress >= kHamsterWholeField) return;
  // Kind 0 brings 200 points and kind 3 brings 800, while the range of the draw narrows from 4 to
  // 1. `granted` allows one power-up per tick; PlayTick clears it.
  g.score += static_cast<float>(200 + 200 * e.kind);
  if (gext_Random(0, 4 - e.kind) == 0 && g.granted == 0) {
    g.power[gext_Random(0, kHamsterPowerUps)] = kHamsterPowerUpTicks;
    g.granted = 1;
  }
}

int32_t Finish() {
  StopSound();
  Game().screen = kHamsterFinished;
  hamster_DrawFinish();
  // Only the low 16 bits are entered: a score of 65540 counts as 4.
  const int32_t whole = static_cast<int32_t>(Game().score);
  return GameInsertScore(whole & 0xFFFF);
}

void NewGameStage(int32_t stage) {
  Game().stage = stage;
  Game().score = 0.0f;
  Game().lives = kLives;
  Game().screen = kHamsterPlay;
  StopSound();
  hamster_StartStage();
}

// A cleared stage's screen time is over.
void AfterCleared() {
  HamsterGame& g = Game();
  if (g.stage < kLastStage) {
    StopSound();
    hamster_PlaySound(kHamsterSoundNextStage);
    g.screen = kHamsterNextStage;
    g.screen_counter = 0;
  } else {
    g.screen = kHamsterAllCleared;
    g.screen_counter = 0;
    g.title_counter = 0;
    hamster_PlaySound(kHamsterSoundAllCleared);
  }
}

void StartNextStage() {
  HamsterGame& g = Game();
  g.stage += 1;
  g.screen = kHamsterPlay;
  hamster_StartStage();
  g.screen_counter = 0;
}

void PlayTick() {
  HamsterGame& g = Game();
  g.granted = 0;
  g.frame = g.frame == 0 ? 5 : 0;
  hamster_HamsterStep();
  hamster_EnemyStep();
  hamster_DrawPlay();
  // The slot holds its full value only in the tick that granted it, so the life is added once.
  // This has to stay ahead of the countdown.
  if (g.power[kHamsterLife] == kHamsterPowerUpTicks) g.lives += 1;
  for (int32_t& slot : g.power) {
    if (slot > 0) slot -= 1;
  }
  if (g.lives < 0) {
    StopSound();
    g.screen = kHamsterGameOver;
    return;
  }
  // All enemies must be gone in the same tick, since a dead one can come back through Respawn
  // while another lives.
  for (int32_t i = 0; i < g.enemy_count; ++i) {
    if (g.enemies[i].state < kHamsterGone) return;
  }
  StopSound();
  g.screen = kHamsterCleared;
  g.screen_counter = 0;
  hamster_PlaySound(kHamsterSoundCleared);
}

int32_t Tick(int32_t timer) {
  HamsterGame& g = Game();
  int32_t result = 0;
  switch (g.screen) {
    case kHamsterTitle:
      // Counts to 12, then swings between 11 and 12, which makes the logo blink in
      // hamster_DrawTitle.
      g.title_counter = g.title_counter < kTitleTicks ? g.title_counter + 1 : kTitleTicks - 1;
      hamster_DrawTitle();
      break;
    case kHamsterPlay:
      if (timer != 0) return 0;
      PlayTick();
      break;
    case kHamsterNextStage:
      if (g.screen_counter > kScreenTicks - 1) {
        StartNextStage();
      } else {
        hamster_DrawScreen();
        g.screen_counter += 1;
      }
      break;
    case kHamsterGameOver:
      hamster_DrawScreen();
      break;
    case kHamsterCleared:
      if (g.screen_counter < kScreenTicks) {
        hamster_DrawScreen();
        g.screen_counter += 1;
      } else {
        AfterCleared();
      }
      break;
    case kHamsterAllCleared:
      // From 12 on, the title counter swings between 11 and 12 and the screen counter gains 1
      // every second tick. It reaches 8 on tick 27, when the score is entered.
      if (g.title_counter < kTitleTicks) {
        g.title_counter += 1;
      } else {
        g.screen_counter += 1;
        g.title_counter = kTitleTicks - 1;
      }
      if (g.screen_counter > kScreenTicks - 1) {
        result = Finish();
      } else {
        hamster_DrawScreen();
      }
      break;
    default:
      return 0;
  }
  hamster_DrawSoundOff();
  GameFlush(GameGetBuffer(0));
  return result;
}

int32_t Key(int32_t event) {
  HamsterGame& g = Game();
  if (event == 11) {
    g.sound_on = g.sound_on != 0 ? 0 : 1;
    if (g.sound_on == 0) {
      StopSound();
    } else if (g.screen == kHamsterTitle) {
      hamster_PlaySound(kHamsterSoundTitle);
    }
    return 0;
  }
  const bool select = event == 5 || event == kGameKeySelect;
  switch (g.screen) {
    case kHamsterTitle:
      NewGameStage(0);
      break;
    case kHamsterPlay:
      if (event == 2 || event == kGameKeyUp) g.direction = 0;
      if (event == 6 || event == kGameKeyRight) g.direction = 2;
      if (event == 8 || event == kGameKeyDown) g.direction = 4;
      if (event == 4 || event == kGameKeyLeft) g.direction = 6;
      if (select) g.direction = kHamsterStanding;
      break;
    case kHamsterNextStage:
      if (select) StartNextStage();
      break;
    case kHamsterGameOver:
      // Key 7 replays the stage just lost, with the score at 0 and full lives.
      if (event == 7) NewGameStage(g.stage);
      if (event == 9) return Finish();
      break;
    case kHamsterCleared:
      if (select) AfterCleared();
      break;
    case kHamsterAllCleared:
      if (select) return Finish();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// Sets an inverted box: loops over it do nothing, and the first GrowBox sets all four sides.
void hamster_ResetBox() {
  Game().box_left = Game().box_top = 100;
  Game().box_right = Game().box_bottom = -1;
}

void hamster_PlaceEnemies(int32_t n) {
  HamsterGame& g = Game();
  if (n < 0) n = 0;
  if (n > kHamsterMaxEnemies) n = kHamsterMaxEnemies;
  const StageRow& row = kStages[(g.stage / 2) % 10];
  g.enemy_count = n;
  // Pairs stand in columns 14 and 28 with rows s apart, and an odd last one in column 21. For n =
  // 5, s is 35 / 4 = 8: rows 8 and 16, and the last at row 27.
  const int32_t s = 35 / (n - n / 2 + 1);
  for (int32_t i = 0; i < n / 2; ++i) {
    g.enemies[2 * i] = HamsterEnemy{14, (i + 1) * s, i % 2, 0, 0};
    g.enemies[2 * i + 1] = HamsterEnemy{28, (i + 1) * s, (i + 1) % 2, 0, 0};
  }
  if (n % 2 != 0) g.enemies[n - 1] = HamsterEnemy{21, 35 - s, 1, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    HamsterEnemy& e = g.enemies[i];
    e.kind = i < 10 ? row.kinds[i] : 0;
    e.direction = e.kind <= 1 ? (i % 4) * 2 + 1 : i % 8;
  }
}

void hamster_StartStage() {
  HamsterGame& g = Game();
  g.redraw = 1;
  hamster_PlaceEnemies(kStages[(g.stage / 2) % 10].count);
  for (int32_t c = 0; c < kHamsterColumns; ++c) {
    for (int32_t r = 0; r < kHamsterRows; ++r) {
      // The frame is claimed from the start but never counted, so `claimed` begins at 0.
      g.grid[hamster_Index(c, r)] = OnFrame(c, r) ? kHamsterClaimed : kHamsterOpen;
    }
  }
  for (int32_t& slot : g.power) slot = 0;
  // A stage opens with the flight to the top left corner and costs no life, as the counter starts
  // past kDeathHit. 21 and 17 are what HitSequence works out for origin (0, 0).
  g.death = kDeathFlyIn;
  g.fly_column = 21;
  g.fly_row = 17;
  g.direction = kHamsterStanding;
  g.column = g.row = g.origin_column = g.origin_row = 0;
  g.trail_count = g.fill_count = 0;
  g.progress = g.claimed = 0;
  hamster_ResetBox();
  hamster_DrawStagePicture();
  g.claim_flag = g.granted = 0;
  StopSound();
}

void hamster_HamsterStep() {
  HamsterGame& g = Game();
  if (g.death != 0) {
    HitSequence();
    return;
  }
  if (g.direction == kHamsterStanding) return;
  const int32_t steps = g.power[kHamsterFast] > 0 ? 4 : 2;
  // A claim sets the direction to standing, so it is looked at again before each step.
  for (int32_t i = 0; i < steps && g.direction != kHamsterStanding; ++i) {
    if (!MoveOnce()) break;
  }
}

void hamster_EnemyStep() {
  HamsterGame& g = Game();
  for (int32_t i = 0; i < g.enemy_count; ++i) {
    HamsterEnemy& e = g.enemies[i];
    const int32_t kind = e.kind >= 0 && e.kind <= 3 ? e.kind : 0;
    if (e.state == 0 || e.state == 1) {
      if (e.state == 0) {
        e.state = 1;
      } else {
        // States 0 and 1 alternate from tick to tick. Out of state 1, kinds 1 to 3 may draw state
        // 2, their special move; kind 0 never does.
        e.state = kind >= 1 && gext_Random(0, 20) == 0 ? 2 : 0;
      }
      Walk(e, Speed(e, kSpeed[kind], kSpeed[kind] * 10 / 14));
    } else if (e.state == 2) {
      if (kind == 2) {
        e.direction = (e.direction + 4) % 8;
        e.state = 0;
      } else if (kind == 1) {
        // The counter belongs to the game, not to the enemy: two enemies dashing together use up
        // its 20 ticks in 10.
        if (g.dash < kDashTicks) {
          g.dash += 1;
          Walk(e, Speed(e, kDashSpeed, 4));
        } else {
          e.state = 0;
          g.dash = 0;
        }
      } else if (kind == 3) {
        Respawn(i);
      } else {
        e.state = 0;
      }
    } else if (e.state < kHamsterRespawn) {
      e.state += 1;
      continue;
    } else {
      Respawn(i);
      continue;
    }
    if (e.state < kHamsterDead) Trapped(e);
  }
}

int32_t hamster_TestFill(int32_t column, int32_t row, int32_t limit) {
  std::memcpy(Game().scratch, Game().grid, sizeof(Game().scratch));
  return Flood(Game().scratch, column, row, kHamsterClaimed, limit, false);
}

void hamster_Claim() {
  HamsterGame& g = Game();
  // Each fill claims at least one open cell, so this ends.
  while (FillOneSide()) {
  }
  // The trail may turn claimed only after the fills. Until then it is the wall between the sides
  // and the source of FindSeed's seeds.
  SweepTrail(kHamsterClaimed, true);
  g.claim_flag = 1;
  g.redraw = 1;
  hamster_ResetBox();
  g.progress = g.claimed * kHamsterFullProgress / kHamsterCells;
  g.direction = kHamsterStanding;
  if (g.progress >= kHamsterWholeField) {
    // From this share on the rest of the field is given away. The enemies die here without points,
    // because dead ones do not reach Trapped.
    std::memset(g.grid, kHamsterClaimed, sizeof(g.grid));
    for (int32_t i = 0; i < g.enemy_count; ++i) {
      if (g.enemies[i].state < kHamsterDead) g.enemies[i].state = kHamsterDead;
    }
    for (int32_t& slot : g.power) slot = 0;
  }
}

int32_t HamsterEntry(int32_t event, int32_t argument) {
  HamsterGame& g = Game();
  switch (event) {
    case kGameEvMenu:
      // Two values in one number: 12 means variant 1, cursor 2.
      g.variant = argument / 10;
      g.cursor = argument % 10;
      hamster_DrawMenu();
      return 0;
    case kGameEvNew:
      g.screen = kHamsterTitle;
      g.title_counter = 0;
      // Must come before hamster_PlaySound, which does nothing while the sound is off.
      g.sound_on = 1;
      g.lives = kLives;
      g.score = 0.0f;
      hamster_PlaySound(kHamsterSoundTitle);
      hamster_DrawTitle();
      gext_SetTimer(0, kTickMs, 1);
      g.frame = 0;
      return 0;
    case kGameEvPause:
      if (argument != 0) g.redraw = 1;
      if (g.screen == kHamsterPlay) {
        hamster_DrawPlay();
      } else if (g.screen == kHamsterTitle) {
        hamster_DrawTitle();
      } else if (g.screen == kHamsterFinished) {
        hamster_DrawFinish();
      } else {
        hamster_DrawScreen();
      }
      GameDrawPaused(g.variant);
      GameFlush(GameGetBuffer(0));
      return kGameCanContinue;
    case kGameEvResume:
      gext_SetTimer(0, kTickMs, 1);
      if (g.screen == kHamsterPlay) {
        g.redraw = 1;
        hamster_DrawStagePicture();
      }
      return 0;
    case kGameEvTick:
      return Tick(argument);
    case kGameEvKey:
      return Key(argument);
    case kGameEvStop:
      // Scene keeps its background in the same saved screen, so `redraw` has it built again before
      // play goes on.
      gfx_SaveScreen();
      g.redraw = 1;
      return kGameCanContinue;
    case kGameEvScores:
    case kGameEvScoresRedraw:
      hamster_DrawFinish();
      return 0;
    case kGameEvHelp:
      hamster_DrawHelp();
      return 0;
    default:
      return 0;
  }
}
