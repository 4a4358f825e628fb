/*
 * Runs a ball-and-paddle brick game with a bonus stage of pots and bees. The host's events arrive
 * at daziv_Entry, which passes keys and ticks to handlers that act according to g.screen; all of
 * them work on the one shared state g. In play, a tick moves the ball, items and bees twice, draws
 * the result and checks whether the stage is cleared. Collision tests leave the brick they found
 * in g.brick_c and g.brick_r, and the hit code reads it from there, so a test must come directly
 * before its hit. Chapters reached are kept in the handset's store and limit the stage choice.
 */
#include "handset_app/MMI/game128/daziv.h"

#include <algorithm>
#include <cstring>

#include "handset_app/MMI/game128/daziv_sounds.h"
#include "handset_app/MMI/game128/game_data.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_scores.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_table.h"
#include "handset_app/MMI/game128/gfx.h"

namespace {

DazivGame& g = daziv_State();

constexpr int32_t kBall = 6;
constexpr int32_t kFieldTop = 17;
constexpr int32_t kBottom = 128;
constexpr int32_t kPaddleStartX = 50;
// The paddle line sits 7 rows above the bottom of the 128-row buffer so
// that the paddle is seen; the slopes and their lower limit go with it.
constexpr int32_t kPaddleLift = 7;
constexpr int32_t kFlatY = 128 - kPaddleLift;
constexpr int32_t kFlatHeight = 7;
constexpr int32_t kTiltY = 120 - kPaddleLift;
constexpr int32_t kSlopeRightBase = 156 - kPaddleLift;
constexpr int32_t kSlopeLeftBase = 94 - kPaddleLift;
constexpr int32_t kSlopeBottom = 137 - kPaddleLift;
constexpr int32_t kTiltHeight = 15;
constexpr int32_t kFlatWidth = 26;
constexpr int32_t kTiltWidth = 25;
constexpr int32_t kWideExtra = 6;
constexpr int32_t kFieldLeft = 4;
constexpr int32_t kFieldRight = 124;
constexpr int32_t kStartTicks = 8;
constexpr int32_t kBonusTicks = 30;
constexpr int32_t kBonusTargets = 30;
constexpr int32_t kStreakLimit = 12;
// Scores that each give one extra life; next_life is the index of the next one due.
constexpr int32_t kExtraLives[] = {200, 500, 1000, 2000};
constexpr int32_t kExtraLifeCount = 4;

// The pots of the bonus stage, row by row (columns 0..6).
constexpr uint8_t kPotLayout[kDazivPotRows][kDazivPotColumns] = {
    {0, 0, 0, 1, 0, 0, 0}, {0, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 0, 0},
};

void Sound(int32_t role) {
  if (g.sound == 0) return;
  uint32_t length = 0;
  const uint8_t* record = daziv_SoundRecord(role, &length);
  if (record != nullptr) gext_PlaySound(record, length);
}

// Gives the upward speed that goes with sideways speed v, so that a steeper ball rises faster. At
// speed 8, v 3 gives -(55 / 8) = -6; v 8 would give 0 and the minimum makes it -2, so the ball
// cannot travel level.
int32_t UpwardDy(int32_t v) { return -std::max(2, (g.speed * g.speed - v * v) / g.speed); }

// Paddle size, position and slope from its tilt and wide flag.
void ShapePaddle() {
  // The rest of the shape follows from tilt, wide and paddle_x, so this must be called after any
  // of them changes.
  const int32_t extra = g.wide != 0 ? kWideExtra : 0;
  if (g.tilt == kDazivFlat) {
    g.paddle_y = kFlatY;
    g.paddle_w = kFlatWidth + extra;
    g.paddle_h = kFlatHeight;
  } else {
    g.paddle_y = kTiltY;
    g.paddle_w = kTiltWidth + extra;
    g.paddle_h = kTiltHeight;
  }
  // The limit depends on the width just set: a flat paddle of 26 can reach x 98, a wide one of 32
  // only 92.
  g.paddle_x = std::clamp(g.paddle_x, kFieldLeft, kFieldRight - g.paddle_w);
  const int32_t moved = g.paddle_x - kPaddleStartX;
  g.slope_left = g.paddle_x + 2;
  g.slope_right = g.paddle_x + 22;
  // A point on the sloped top is base - x / 2 or base + x / 2, so the base has to shift by half
  // the paddle's movement to keep the slope fixed to the paddle. Tilted right at x 50 the base is
  // 149 and the left end, x 52, lies at 123; at x 60 it is 154 and x 62 again gives 123.
  g.slope_base = g.tilt == kDazivTiltLeft ? kSlopeLeftBase - moved / 2 : kSlopeRightBase + moved / 2;
}

// The ball on the paddle, held.
void BallOnPaddle() {
  // Centres the ball on the current paddle shape, so ShapePaddle must have run before. At x 50 and
  // width 26 the ball gets x 60.
  g.x = g.paddle_x + g.paddle_w / 2 - kBall / 2;
  g.y = g.paddle_y - kBall;
  g.dx = g.start_dx;
  g.dy = UpwardDy(g.dx);
  g.special = kDazivNormal;
  g.special_count = 0;
  g.moving = 0;
}

void ResetPaddle() {
  g.tilt = kDazivFlat;
  g.wide = 0;
  g.paddle_x = kPaddleStartX;
  ShapePaddle();
  BallOnPaddle();
}

// Moves the paddle by dx (flat), a held ball with it.
void MovePaddle(int32_t dx) {
  const int32_t before = g.paddle_x;
  g.tilt = kDazivFlat;
  g.paddle_x += dx;
  ShapePaddle();
  // The held ball follows the distance really moved: from x 90 a step of 10 stops at 98, and the
  // ball moves 8.
  if (g.moving == 0) g.x += g.paddle_x - before;
}

// Stops play for this ball without taking a life; daziv_PlayTick does that when miss_delay runs
// out. Until miss and miss_delay are both 0, daziv_Launch refuses a new ball.
void LoseBall() {
  g.miss = 1;
  g.flash = 3;
  gfx_PushNormalBrightness();
  Sound(kDazivSoundMiss);
  BallOnPaddle();
}

bool InPaddle(int32_t px, int32_t py) {
  return px >= g.paddle_x && px < g.paddle_x + g.paddle_w && py >= g.paddle_y && py < g.paddle_y + g.paddle_h;
}

// Uses the first free slot and draws one of four kinds. With no slot free the brick simply drops
// nothing.
void DropItem(int32_t c, int32_t r) {
  for (DazivItem& item : g.items) {
    if (item.kind != kDazivItemFree) continue;
    const int32_t n = gext_Random(1, 100);
    item.kind = n < 25 ? kDazivItemNormal : n < 50 ? kDazivItemPierce : n < 75 ? kDazivItemCatch : kDazivItemWide;
    item.x = 9 * c + 5;
    item.y = 8 * r + 10;
    return;
  }
}

// Hits the brick under the cursor; true when a breakable brick was hit.
bool HitBrick() {
  // The cursor must come from a daziv_BrickTest that just returned true, since it is used as an
  // index without a check.
  const int32_t c = g.brick_c;
  const int32_t r = g.brick_r;
  Sound(kDazivSoundBrick);
  uint8_t& cell = g.bricks[r][c];
  if (cell == kDazivUnbreakable) {
    // Twelve unbreakable hits in a row push dx one further from 0, which gets the ball out of an
    // endless bounce. A breakable brick or a flat paddle hit starts the count again.
    if (++g.streak == kStreakLimit) {
      g.dx += g.dx <= 0 ? -1 : 1;
      g.streak = 0;
    }
    return false;
  }
  --cell;
  g.streak = 0;
  if (cell == 0) {
    --g.breakable;
    if (gext_Random(1, 100) > 70) DropItem(c, r);
    // The cell has been counted down to 0 by now, so the brick's worth is read from the stage
    // table: bricks of 2 or 3 hits score 2 or 3, others 1.
    const uint8_t value = kDazivStages[g.stage][r * kDazivColumns + c];
    daziv_AddScore(value == 2 || value == 3 ? value : 1);
  }
  return true;
}

bool EvenColumn() { return g.brick_c % 2 == 0; }

bool Piercing() { return g.special == kDazivPiercing; }

// A paddle hit of a falling ball; true when the paddle took it.
bool PaddleHit() {
  // Meant for a falling ball. A tilted paddle mirrors the ball's speed and fixes its sideways
  // direction; a flat one computes a new direction from the place of the hit.
  bool hit = false;
  if (g.tilt == kDazivTiltRight) {
    const int32_t px = g.x + 4;
    const int32_t py = g.y + kBall;
    // slope_right is set for the normal width, and the difference from the flat width stretches
    // it: a wide tilted paddle of 31 reaches 5 pixels further.
    if (px >= g.slope_left && px <= g.slope_right + g.paddle_w - kFlatWidth && py >= g.slope_base - px / 2 &&
        py < kSlopeBottom) {
      // Puts the ball back on the slope line under its probe point, so that the next move does not
      // find it inside the paddle.
      g.y = std::max(kFieldTop, g.slope_base + (-4 - g.x) / 2 - kBall);
      g.dy = -g.dy;
      // A right tilt sends the ball left, whatever side it came from; the left tilt below does the
      // opposite.
      if (g.dx > 0) g.dx = -g.dx;
      hit = true;
    }
  } else if (g.tilt == kDazivTiltLeft) {
    const int32_t px = g.x + 2;
    const int32_t py = g.y + kBall;
    if (px >= g.slope_left && px <= g.slope_right + g.paddle_w - kFlatWidth && py >= g.slope_base + px / 2 &&
        py < kSlopeBottom) {
      g.y = std::max(kFieldTop, g.slope_base + (g.x + 2) / 2 - kBall);
      g.dy = -g.dy;
      if (g.dx < 0) g.dx = -g.dx;
      hit = true;
    }
  } else if (InPaddle(g.x + 3, g.y + kBall)) {
    g.y = g.paddle_y - kBall;
    Sound(kDazivSoundPaddle);
    // The sideways speed grows with the distance from the paddle's middle. At speed 8, paddle x 50
    // and width 26, a ball at x 70 is 10 off centre: 8 * 10 * 2 / 26 = 6, with a dy of -3. A
    // result of 0 keeps the old dx, so the ball does not get stuck in a vertical path.
    int32_t v = g.speed * ((g.x + 3 - g.paddle_x) - g.paddle_w / 2) * 2 / g.paddle_w;
    if (v == 0) v = g.dx;
    g.dx = v;
    g.dy = UpwardDy(v);
    g.streak = 0;
    hit = true;
  }
  if (hit && g.special != kDazivNormal) {
    // The effect ends when the count falls below 0, so a count of 2 lasts until the third paddle
    // hit.
    --g.special_count;
    if (g.special == kDazivCatching) g.moving = 0;
  }
  return hit;
}

// Probes the middle of the ball's leading edge, first vertically and then sideways, so one move
// can hit two bricks. The paddle is asked first, and a ball it takes is not tested against bricks
// below.
void BrickCollisions() {
  if (g.dy > 0) {
    if (!PaddleHit() && daziv_BrickTest(g.x + 3, g.y + kBall)) {
      // Sets the ball exactly above the brick. Odd columns hang 4 pixels lower, so brick tops are
      // at 8 * r + 17 or 8 * r + 21, less the ball's 6.
      if (!Piercing()) g.y = EvenColumn() ? 8 * g.brick_r + 11 : 8 * g.brick_r + 15;
      // HitBrick must stand first in the condition, because it does the damage and would be
      // skipped for a ball that is not piercing. A piercing ball passes breakable bricks but still
      // bounces off unbreakable ones.
      if (!(HitBrick() && Piercing())) g.dy = -g.dy;
    }
  } else if (daziv_BrickTest(g.x + 3, g.y)) {
    if (!Piercing()) g.y = EvenColumn() ? 8 * g.brick_r + 25 : 8 * g.brick_r + 29;
    if (!(HitBrick() && Piercing())) g.dy = -g.dy;
  }
  if (g.special != kDazivNormal && g.special_count < 0) g.special = kDazivNormal;
  if (g.dx < 0 && daziv_BrickTest(g.x, g.y + 3)) {
    // A brick is drawn into the next column's space and reaches up to x 9 * c + 17, as
    // daziv_BrickTest also assumes.
    if (!Piercing()) g.x = 9 * g.brick_c + 17;
    if (!(HitBrick() && Piercing())) g.dx = -g.dx;
  } else if (g.dx > 0 && daziv_BrickTest(g.x + kBall, g.y + 3)) {
    if (!Piercing()) g.x = 9 * g.brick_c - 2;
    if (!(HitBrick() && Piercing())) g.dx = -g.dx;
  }
}

void CatchItem(DazivItem& item) {
  // The catch item leaves a wide paddle as it is; the normal and pierce items make it narrow
  // again.
  switch (item.kind) {
    case kDazivItemNormal:
      g.special = kDazivNormal;
      g.wide = 0;
      break;
    case kDazivItemPierce:
      g.special = kDazivPiercing;
      g.special_count = 2;
      g.wide = 0;
      break;
    case kDazivItemCatch:
      g.special = kDazivCatching;
      g.special_count = 5;
      break;
    default:
      g.special = kDazivNormal;
      g.wide = 1;
      break;
  }
  const int32_t before = g.paddle_x;
  ShapePaddle();
  // Widening at the right wall pushes the paddle left, and a held ball has to go with it.
  if (g.moving == 0) g.x += g.paddle_x - before;
  // Kinds 2 and 1 are a countdown run by MoveItems, so a caught item keeps its slot for two more
  // moves before it is free.
  item.kind = 2;
}

void MoveItems() {
  for (DazivItem& item : g.items) {
    if (item.kind == 1 || item.kind == 2) {
      --item.kind;
      continue;
    }
    if (item.kind < kDazivItemNormal) continue;
    const int32_t offset = g.tilt == kDazivTiltRight ? 6 : g.tilt == kDazivTiltLeft ? 4 : 5;
    // Tests one point near the item's lower edge against the paddle's box, before the item falls
    // on, so an item is caught where it was last placed.
    if (InPaddle(item.x + offset, item.y + 14)) {
      CatchItem(item);
      continue;
    }
    item.y += 5;
    if (item.y > kBottom) item.kind = kDazivItemFree;
  }
}

// The box of a bee's picture.
void BeeBox(const DazivBee& bee, int32_t* w, int32_t* h) {
  // The box follows the picture, so a bee's image must be set before its box is asked for.
  if (bee.image <= 1) {
    *w = 10;
    *h = 8;
  } else if (bee.image == 2) {
    *w = 11;
    *h = 9;
  } else {
    *w = 8;
    *h = 9;
  }
}

void MoveBees() {
  // On about one move in thirty a bee appears in the first free slot; when none is free, nothing
  // happens.
  if (gext_Random(0, 1000) % 30 == 0) {
    for (DazivBee& bee : g.bees) {
      if (bee.active != 0) continue;
      bee.active = 1;
      bee.kind = gext_Random(0, 1000) % 3;
      const int32_t r2 = gext_Random(2, 6);
      if (bee.kind == 0) {
        bee.x = 34;
        bee.y = 40 + 2 * r2;
        bee.image = 3;
      } else if (bee.kind == 1) {
        bee.x = 89;
        bee.y = 40 + 2 * r2;
        bee.image = 4;
      } else {
        bee.x = 65;
        bee.y = 67;
        bee.image = 2;
      }
      bee.dx = 1;
      bee.dy = r2;
      break;
    }
  }
  for (DazivBee& bee : g.bees) {
    if (bee.active == 0) continue;
    bee.x += bee.dx;
    bee.y += bee.dy;
    // Bees of kinds 0 and 1 reverse after every move and so hover between two positions. Only kind
    // 2 flies down to the paddle.
    if (bee.kind != 2) {
      bee.dx = -bee.dx;
      bee.dy = -bee.dy;
    } else if (bee.y >= g.paddle_y - 3 * g.paddle_h) {
      if (bee.x < g.paddle_x + g.paddle_w + 5 && bee.x > g.paddle_x - 15) {
        bee.dx = 0;
        bee.image = 2;
      } else if (bee.x <= g.paddle_x - 15) {
        bee.dx = 2;
        bee.image = 1;
      } else {
        bee.dx = -2;
        bee.image = 0;
      }
    }
    int32_t w = 0;
    int32_t h = 0;
    BeeBox(bee, &w, &h);
    if (bee.x > kGameSide || bee.y > kGameSide || bee.x + w < 0 || bee.y + h < 0) {
      bee.active = 0;
      continue;
    }
    const bool touches = bee.x < g.paddle_x + g.paddle_w && bee.x + w > g.paddle_x && bee.y < g.paddle_y + g.paddle_h &&
                         bee.y + h > g.paddle_y;
    // A bee costs the ball only while it is moving; with the ball held it passes without effect.
    if (touches && g.moving != 0) {
      bee.active = 0;
      LoseBall();
    }
  }
}

// The ball touching a bee at a point removes it for a point.
bool BeeTest(int32_t px, int32_t py) {
  for (DazivBee& bee : g.bees) {
    if (bee.active == 0) continue;
    int32_t w = 0;
    int32_t h = 0;
    BeeBox(bee, &w, &h);
    if (px >= bee.x && px < bee.x + w && py >= bee.y && py < bee.y + h) {
      bee.active = 0;
      daziv_AddScore(1);
      return true;
    }
  }
  return false;
}

void HitPot(int32_t c, int32_t r) {
  g.pots[r][c] = 2;
  daziv_AddScore(5);
  // One move can hit two pots, one vertically and one sideways. The test of screen makes sure that
  // the bonus end starts only once.
  if (--g.targets <= 0 && g.screen == kDazivPlay) {
    g.screen = kDazivBonusCleared;
    g.counter = 0;
    Sound(kDazivSoundBonus);
  }
}

// Works like BrickCollisions, with pots before bees. A pot moves the ball to its edge as well as
// turning it; a bee only turns it, since the bee is gone.
void BonusCollisions() {
  int32_t c = 0;
  int32_t r = 0;
  if (g.dy <= 0) {
    if (daziv_PotTest(g.x + 3, g.y, &c, &r)) {
      // Pots lie 5 pixels apart, with odd columns 3 lower, so the lower edge is at 5 * r + 27 or 5
      // * r + 30.
      g.y = c % 2 == 0 ? 5 * r + 27 : 5 * r + 30;
      HitPot(c, r);
      g.dy = -g.dy;
    } else if (BeeTest(g.x + 3, g.y)) {
      g.dy = -g.dy;
    }
  } else if (daziv_PotTest(g.x + 3, g.y + kBall, &c, &r)) {
    g.y = c % 2 == 0 ? 5 * r + 16 : 5 * r + 19;
    HitPot(c, r);
    g.dy = -g.dy;
  } else if (BeeTest(g.x + 3, g.y + kBall)) {
    g.dy = -g.dy;
  }
  if (g.dx < 0) {
    if (daziv_PotTest(g.x, g.y + 3, &c, &r)) {
      g.x = 5 * c + 55;
      HitPot(c, r);
      g.dx = -g.dx;
    } else if (BeeTest(g.x, g.y + 3)) {
      g.dx = -g.dx;
    }
  } else if (g.dx > 0) {
    if (daziv_PotTest(g.x + kBall, g.y + 3, &c, &r)) {
      g.x = 5 * c + 41;
      HitPot(c, r);
      g.dx = -g.dx;
    } else if (BeeTest(g.x + kBall, g.y + 3)) {
      g.dx = -g.dx;
    }
  }
}

// The stage-start screen of the stage set up, its background cached.
void EnterStageStart() {
  g.screen = kDazivStart;
  g.counter = 0;
  daziv_DrawStageBackground();
  Sound(kDazivSoundStart);
}

void StartGame() {
  daziv_SetUpStage();
  EnterStageStart();
}

// The end of a game: the score background and the high-score table.
int32_t Finish() {
  daziv_DrawScoreBackground();
  return GameInsertScore(g.score);
}

// Sets up the next stage at once, even when a chapter screen comes first; the key that leaves that
// screen only has to show the stage start.
void AdvanceStage() {
  ++g.stage;
  daziv_SetUpStage();
  if (g.stage == 11 || g.stage == 21 || g.stage == 31 || g.stage == 41) {
    g.screen = kDazivChapter;
    g.counter = 0;
    // Reaching stage 21 stores chapter 2, which later lets the selection go up to stage 21.
    daziv_RaiseChapter(g.stage / 10);
  } else {
    EnterStageStart();
  }
}

int32_t SelectMax() { return std::min(g.unlocked * 10 + 1, kDazivBonusStage); }

int32_t SelectKey(int32_t e) {
  // With no chapter stored there is nothing to choose, so any key except pause starts stage 1.
  if (g.unlocked == 0) {
    if (e != kGameKeyPause) StartGame();
    return 0;
  }
  const int32_t max = SelectMax();
  switch (e) {
    case 2:
    case kGameKeyUp:
      // A step of ten stops at the maximum before it wraps: with a maximum of 21, stage 15 goes to
      // 21 and then to 1.
      g.stage = g.stage == max ? 1 : std::min(g.stage + 10, max);
      break;
    case 8:
    case kGameKeyDown:
      g.stage -= 10;
      if (g.stage <= 0) g.stage = max;
      break;
    case 6:
    case kGameKeyRight:
      if (++g.stage > max) g.stage = 1;
      break;
    case 4:
    case kGameKeyLeft:
      if (--g.stage <= 0) g.stage = max;
      break;
    case 5:
    case 9:
    case kGameKeySelect:
      StartGame();
      break;
    default:
      break;
  }
  return 0;
}

int32_t PlayKey(int32_t e) {
  switch (e) {
    case 6:
    case kGameKeyRight:
      MovePaddle(g.paddle_speed);
      break;
    case 4:
    case kGameKeyLeft:
      MovePaddle(-g.paddle_speed);
      break;
    case 3:
      // Tilting is refused for a held ball, which was placed for the flat paddle; MovePaddle makes
      // the paddle flat again.
      if (g.moving != 0) daziv_SetTilt(kDazivTiltRight);
      break;
    case 1:
      if (g.moving != 0) daziv_SetTilt(kDazivTiltLeft);
      break;
    case 5:
    case 9:
    case kGameKeySelect:
      daziv_Launch();
      break;
    default:
      break;
  }
  return 0;
}

// Handles the end and sound keys on every screen and passes the others on by screen. A nonzero
// result can only come from Finish.
int32_t Key(int32_t e) {
  if (e == kGameKeyEnd) return 0;
  if (e == 11) {
    g.sound = g.sound != 0 ? 0 : 1;
    if (g.sound == 0) {
      gext_StopSound();
    } else if (g.screen == kDazivSelect) {
      Sound(kDazivSoundTitle);
    }
    return 0;
  }
  switch (g.screen) {
    case kDazivSelect:
      return SelectKey(e);
    case kDazivPlay:
      return PlayKey(e);
    case kDazivOver:
      // Continues on the stage where the game was lost, with new lives and no score. next_life
      // goes back too, so the extra lives can be earned again.
      if (e == 7) {
        g.lives = 2;
        g.score = 0;
        g.next_life = 0;
        StartGame();
      } else if (e == 9) {
        return Finish();
      }
      return 0;
    case kDazivBonusCleared:
      return Finish();
    case kDazivChapter:
      EnterStageStart();
      return 0;
    default:
      return 0;
  }
}

int32_t Tick() {
  bool show = true;
  switch (g.screen) {
    case kDazivSelect:
      daziv_DrawScreen(true);
      break;
    case kDazivStart:
      if (g.counter >= kStartTicks) {
        g.counter = 0;
        g.screen = kDazivPlay;
      }
      daziv_DrawScreen(true);
      ++g.counter;
      break;
    case kDazivPlay:
      // When a stage has just been advanced, the buffer already belongs to the new screen's setup,
      // so this tick does not flush it; the next tick draws that screen.
      show = daziv_PlayTick() == 0;
      break;
    case kDazivOver:
      daziv_DrawScreen(true);
      ++g.counter;
      break;
    case kDazivBonusCleared:
      // The bonus screen closes by itself after 30 ticks, with the same ending as a key press.
      if (g.counter >= kBonusTicks) return Finish();
      daziv_DrawScreen(true);
      ++g.counter;
      break;
    case kDazivChapter:
      daziv_DrawScreen(true);
      break;
    default:
      break;
  }
  daziv_DrawSoundOff();
  if (show) GameFlush(GameGetBuffer(0));
  return 0;
}

}  // namespace

void daziv_AddScore(int32_t points) {
  g.score += points;
  // A loop rather than a single test, so that a score passing several limits at once gives a life
  // for each. Going from 199 to 204 passes only the first.
  while (g.next_life < kExtraLifeCount && g.score >= kExtraLives[g.next_life]) {
    ++g.lives;
    ++g.next_life;
  }
}

void daziv_NewGame() {
  // Starts at the highest stage open to the player, so g.unlocked must have been loaded before: 2
  // gives stage 21, and 5 gives 45.
  g.stage = g.unlocked == 5 ? 45 : g.unlocked * 10 + 1;
  g.lives = 2;
  g.paddle_speed = 10;
  g.speed = 8;
  g.start_dx = 3;
  g.targets = kBonusTargets;
  g.score = 0;
  g.next_life = 0;
  g.streak = 0;
  g.done = 0;
  g.brick_c = g.brick_r = 0;
  std::memset(g.bees, 0, sizeof(g.bees));
  g.counter = 0;
  gext_SetTimer(0, kDazivTickMs, 1);
}

void daziv_SetUpStage() {
  const int32_t stage = std::clamp(g.stage, 0, kDazivStageCount - 1);
  g.breakable = 0;
  for (int r = 0; r < kDazivRows; ++r) {
    for (int c = 0; c < kDazivColumns; ++c) {
      const uint8_t value = kDazivStages[stage][r * kDazivColumns + c];
      g.bricks[r][c] = value;
      // breakable is the number of bricks still to clear and ends the stage at 0. Other values are
      // not counted, so unbreakable bricks do not keep a stage open.
      if (value >= 1 && value <= 3) ++g.breakable;
    }
  }
  std::memset(g.items, 0, sizeof(g.items));
  g.brick_c = g.brick_r = 0;
  ResetPaddle();
  g.miss = 0;
  g.miss_delay = 0;
  if (stage == kDazivBonusStage) {
    std::memcpy(g.pots, kPotLayout, sizeof(g.pots));
    std::memset(g.bees, 0, sizeof(g.bees));
    g.targets = kBonusTargets;
  }
}

// Finds the brick at a pixel and leaves its column and row in g, even when the result is false.
// Bricks sit 9 by 8 pixels apart, with odd columns 4 lower.
bool daziv_BrickTest(int32_t px, int32_t py) {
  int32_t c = (px - 4) / 9;
  int32_t r = c % 2 == 0 ? (py - 17) / 8 : (py - 21) / 8;
  // A brick also covers the first 5 pixels of the next column, so an empty cell there passes the
  // test to its left neighbour. At x 24 the column is 2 and the offset 2, so with that cell empty
  // column 1 is tried.
  if (c >= 0 && c < kDazivColumns && r >= 0 && r < kDazivRows && px - 9 * c - 4 < 5 && g.bricks[r][c] == 0) --c;
  if (c < 0) c = 0;
  g.brick_c = c;
  g.brick_r = r;
  return c < kDazivColumns && r >= 0 && r < kDazivRows && g.bricks[r][c] != 0;
}

// The same search on the pots' grid of 5 by 5, with odd columns 3 lower and an overlap of 4
// pixels. The cell goes back through the pointers instead of the brick cursor.
bool daziv_PotTest(int32_t px, int32_t py, int32_t* c_out, int32_t* r_out) {
  int32_t c = (px - 47) / 5;
  int32_t r = c % 2 == 0 ? (py - 22) / 5 : (py - 25) / 5;
  if (c >= 0 && c < kDazivPotColumns && r >= 0 && r < kDazivPotRows && px - 5 * c - 47 < 4 && g.pots[r][c] == 0) --c;
  if (c < 0) c = 0;
  *c_out = c;
  *r_out = r;
  return c >= 1 && c < kDazivPotColumns && r >= 1 && r < kDazivPotRows && g.pots[r][c] != 0;
}

void daziv_SetTilt(int32_t tilt) {
  g.tilt = tilt;
  ShapePaddle();
}

void daziv_Launch() {
  if (g.moving == 0 && g.miss == 0 && g.miss_delay == 0) g.moving = 1;
}

// One movement step: the ball with walls, paddle and bricks, then the items, and on the bonus
// stage the bees and pots. Items and bees go on moving while the ball is held.
void daziv_Move() {
  if (g.moving != 0) {
    g.x += g.dx;
    // The walls match the field from 4 to 124: a ball 6 wide stops at 118. Placing it inside
    // before turning keeps it from turning again on the next move.
    if (g.x >= 119) {
      g.x = 118;
      g.dx = -g.dx;
    } else if (g.x <= 3) {
      g.x = 4;
      g.dx = -g.dx;
    }
    g.y += g.dy;
    if (g.y > kBottom) {
      LoseBall();
    } else {
      if (g.y < kFieldTop) {
        g.y = kFieldTop;
        g.dy = -g.dy;
      }
      BrickCollisions();
    }
  }
  MoveItems();
  if (g.stage == kDazivBonusStage) {
    MoveBees();
    // moving is read again because the paddle may have caught the ball, or a bee may have ended
    // it, earlier in this same move.
    if (g.moving != 0) BonusCollisions();
  }
  g.prev_x = g.x;
  g.prev_y = g.y;
}

// Returns 1 when it went on to another stage and 0 otherwise. done spreads the change over ticks:
// 1 when the last brick is gone, 2 once the next stage is set up, and back to 0 on the first play
// tick after that.
int32_t daziv_PlayTick() {
  if (g.done == 2) g.done = 0;
  if (g.miss_delay > 0 && --g.miss_delay == 0) {
    // lives counts the spare balls, so a start with 2 gives three: the third loss makes it -1 and
    // ends the game.
    if (--g.lives >= 0) {
      ResetPaddle();
    } else {
      g.screen = kDazivOver;
      g.counter = 0;
      Sound(kDazivSoundOver);
    }
  }
  // Two moves per tick double the pace without longer steps, which could jump over a brick. The
  // loop stops as soon as a move leaves the play screen.
  for (int i = 0; i < 2 && g.screen == kDazivPlay; ++i) daziv_Move();
  daziv_DrawScreen(true);
  // The tick that finds no brick left only sets done below, so the empty field is drawn once more
  // before the stage changes. The bonus stage is excluded, because its end comes from the pots.
  if (g.done == 1 && g.stage < kDazivBonusStage) {
    AdvanceStage();
    g.done = 2;
    return 1;
  }
  if (g.breakable == 0 && g.done == 0) g.done = 1;
  return 0;
}

int32_t daziv_LoadChapter() {
  uint8_t block[kGameStoreSize] = {};
  gext_ReadData(kDazivChapterGame, block);
  // Without the check value the stored block does not count as the game's own, so chapter 0 is
  // written and returned.
  if (block[kDazivCheckByte] != kDazivCheckValue) {
    block[kDazivCheckByte] = kDazivCheckValue;
    block[kDazivChapterByte] = 0;
    gext_WriteData(kDazivChapterGame, block);
  }
  return std::min<int32_t>(block[kDazivChapterByte], 5);
}

void daziv_RaiseChapter(int32_t chapter) {
  uint8_t block[kGameStoreSize] = {};
  gext_ReadData(kDazivChapterGame, block);
  if (block[kDazivCheckByte] != kDazivCheckValue) {
    block[kDazivCheckByte] = kDazivCheckValue;
    block[kDazivChapterByte] = 0;
  }
  // The stored chapter can only rise, so replaying early stages does not lock later ones. The
  // block was read first so that its other bytes are written back unchanged.
  if (chapter > block[kDazivChapterByte]) block[kDazivChapterByte] = static_cast<uint8_t>(chapter);
  gext_WriteData(kDazivChapterGame, block);
}

// Single entry point for the host's events; unknown events return 0. Stop and pause report that
// the game can be continued, while ticks and keys pass on the result of their handler.
int32_t daziv_Entry(int32_t event, int32_t argument) {
  switch (event) {
    case kGameEvMenu:
      // One argument carries two digits: 23 means variant 2 with the cursor on 3.
      g.variant = argument / 10;
      g.cursor = argument % 10;
      daziv_DrawMenu();
      return 0;
    case kGameEvNew:
      g.sound = 1;
      // The chapter is loaded before daziv_NewGame, which derives the starting stage from it.
      g.unlocked = daziv_LoadChapter();
      daziv_NewGame();
      g.screen = kDazivSelect;
      Sound(kDazivSoundTitle);
      return 0;
    case kGameEvPause:
      daziv_DrawStageBackground();
      daziv_DrawScreen(false);
      GameDrawPaused(g.variant);
      GameFlush(GameGetBuffer(0));
      return kGameCanContinue;
    case kGameEvResume:
      // The stage background is drawn again before the timer restarts, so the ticks that follow
      // find it in place.
      daziv_DrawStageBackground();
      gext_SetTimer(0, kDazivTickMs, 1);
      return 0;
    case kGameEvTick:
      return Tick();
    case kGameEvKey:
      return Key(argument);
    case kGameEvStop:
      return kGameCanContinue;
    case kGameEvScores:
    case kGameEvScoresRedraw:
      daziv_DrawScoreBackground();
      return 0;
    case kGameEvHelp:
    case kGameEvHelpTick:
      daziv_DrawHelp();
      return 0;
    default:
      return 0;
  }
}
