// The play phases: the rack set and swept, the aim with its meters, the
// handset player's choices and the ball's run up the lane.
#include <initializer_list>

#include "handset_app/MMI/game128/bowling.h"
#include "handset_app/MMI/game128/bowling_draw.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/gfx.h"

namespace bowling {

namespace {

constexpr uint8_t kPenWhite = 0;
constexpr uint8_t kPenBar = 1;
constexpr uint8_t kPenMeter = 137;
constexpr uint8_t kPenNeedle = 109;
constexpr uint8_t kPenBlack = 3;
constexpr int32_t kStartX = 64;

// Pins are numbered 1 to 10 and index these tables directly, so slot 0 is only padding. Pin 1 has
// the largest y on the lane and pins 7 to 10 the smallest.
const int32_t kLaneX[11] = {0, 62, 58, 66, 55, 62, 69, 52, 58, 66, 72};
const int32_t kLaneY[11] = {0, 27, 26, 26, 25, 25, 25, 24, 24, 24, 24};
const int32_t kDiagramX[11] = {0, 105, 102, 108, 99, 105, 111, 96, 102, 108, 114};
const int32_t kDiagramY[11] = {0, 36, 31, 31, 26, 26, 26, 21, 21, 21, 21};

bool AnyDown() {
  const BowlingGame& g = game();
  for (int p = 1; p <= kBowlingPins; ++p) {
    if (g.hit[p] > 0) return true;
  }
  return false;
}

// Draws the bar at the depth held in sweep and changes nothing itself. The phases move sweep and
// restore the rack area beforehand, since lines of the previous depth would otherwise stay on
// screen. With sweep_y 22 and sweep 6 the side lines run from row 22 to 28 and the curved edge
// hangs below them.
void Sweep() {
  const BowlingGame& g = game();
  const int32_t o = g.sweep;
  const int32_t x = g.sweep_x;
  const int32_t y = g.sweep_y;
  gfx_SetPen(kPenWhite);
  gfx_Line(x, y + o, x, y + o);
  gfx_Line(x + 2, y + 1 + o, x + 4, y + 1 + o);
  gfx_Line(x + 5, y + 2 + o, x + 7, y + 2 + o);
  gfx_Line(x + 8, y + 3 + o, x + 17, y + 3 + o);
  gfx_Line(x + 18, y + 2 + o, x + 20, y + 2 + o);
  gfx_Line(x + 21, y + 1 + o, x + 23, y + 1 + o);
  gfx_Line(x + 24, y + o, x + 25, y + o);
  gfx_SetPen(kPenBar);
  gfx_Line(x, y, x, y + o);
  gfx_Line(x + 25, y, x + 25, y + o);
}

// Shows ten dots without looking at hit, for use when a fresh rack is on show; StandingDiagram is
// the variant that follows the pins.
void FullDiagram() {
  gfx_DrawImage(art().diagram, 92, 18);
  for (int p = 1; p <= kBowlingPins; ++p) gfx_DrawImage(art().dot, kDiagramX[p], kDiagramY[p]);
}

void StandingDiagram() {
  const BowlingGame& g = game();
  gfx_DrawImage(art().diagram, 92, 18);
  for (int p = 1; p <= kBowlingPins; ++p) {
    if (g.hit[p] == 0) gfx_DrawImage(art().dot, kDiagramX[p], kDiagramY[p]);
  }
}

void RestoreRack() { Restore(47, 22, 34, 26); }

void NewHandsetTarget() {
  BowlingGame& g = game();
  // The division snaps the draw to the bowler's own grid of 6 pixels offset by 4, so a draw of 60
  // to 65 gives 10 * 6 + 4 = 64. Aim walks in steps of 6 and waits for an exact match, which an
  // off-grid target would never give.
  if (g.mode == kBowlingAgainstHandset) g.cpu_target_x = 6 * (gext_Random(10, 120) / 6) + 4;
}

// Picks the face from the finished frame, and the order of the tests matters: strike or spare
// first, then two empty rolls, then an empty second roll, then a sum of 9. Rolls of 7 and 0 give
// 3, while 7 and 2 give 4.
int32_t PinsetterFace() {
  const BowlingGame& g = game();
  const BowlingScore& s = g.score[g.scoring_side];
  const int32_t f = g.frame[g.scoring_side];
  if (s.strike[f] != 0 || s.spare[f] != 0) return 1;
  if (s.roll1[f] == 0 && s.roll2[f] == 0) return 2;
  if (s.roll2[f] == 0) return 3;
  if (s.roll1[f] + s.roll2[f] == 9) return 4;
  return 0;
}

// Used between the two balls, when only roll1 is known: nothing hit gives 3, nine pins give 4.
int32_t SecondBallFace() {
  const BowlingGame& g = game();
  const int32_t r = g.score[g.scoring_side].roll1[g.frame[g.scoring_side]];
  return r == 0 ? 3 : r == 9 ? 4 : 0;
}

// The skip check: abandons the sweep when select asked for it.
bool Skip(int32_t target) {
  BowlingGame& g = game();
  // A target is drawn on each call, before the skip test, so a skipped sweep still leaves Aim a
  // target to walk to.
  NewHandsetTarget();
  if (g.control_step != kBowlingSkip) return false;
  if (g.phase == 1 || g.phase == 2) {
    // DrawLanePins chooses its picture from phase, so the drawing has to come before phase is set
    // to the target below.
    DrawLanePins();
    if (g.ball_number == 2) g.ball_number = 0;
  } else if (g.phase == 12 || g.phase == 13) {
    DrawLanePins();
  }
  g.sweep = 0;
  g.control_step = kBowlingPosition;
  StopSound();
  g.phase = target;
  return true;
}

// The meter's position from bowler x.
int32_t MeterBase(int32_t x) {
  // Near the lane's sides the meter stops following the bowler, which keeps it on the 128-pixel
  // screen: x 112 and 118 both give 96, x 10 and 16 both give 5. Elsewhere the base is x - 12, so
  // 64 gives 52.
  const int32_t m = x == 118 ? 22 : x == 112 ? 16 : x == 16 ? 11 : x == 10 ? 5 : 12;
  return x - m;
}

}  // namespace

// Steps the needle value between 0 and 9, draws it and converts it to g.spin. It runs once per
// tick in both meter steps of Aim, and the spin it leaves is what bowling_ComputePath reads later.
void SpinMeter() {
  BowlingGame& g = game();
  g.spin_drawn = 1;
  // Once the power meter runs the value is frozen, but the scale is still redrawn, so the chosen
  // spin stays visible and unchanged.
  if (g.control_step != kBowlingPowerRunning) g.meter_value += g.meter_direction == 0 ? 1 : -1;
  if (g.meter_value < 0) g.meter_value = 0;
  if (g.meter_value > 9) g.meter_value = 9;
  const int32_t v = g.meter_value;
  const int32_t b = MeterBase(g.bowler_x);
  gfx_DrawImage(art().spin_scale, b - 4, 111);
  if (g.plain == 0) {
    // The arrow goes on the side with more room: right of the scale for a bowler left of x 60,
    // otherwise left of it.
    if (g.bowler_x + 4 < 64) {
      gfx_DrawImage(art().spin_arrow[1], b + 35, 111);
    } else {
      gfx_DrawImage(art().spin_arrow[0], b - 22, 111);
    }
  }
  gfx_SetPen(kPenMeter);
  // The two end values also turn the needle round. The new direction takes effect on the next
  // tick, so 9 is followed by 8 and 0 by 1.
  if (v == 0) {
    gfx_FillRect(b - 2, 113, b + 3, 116);
    g.meter_direction = 0;
  }
  // The comparisons overlap on purpose: the fill grows outwards from the centre block, so value 2
  // lights two left segments and value 0 lights them all. Values 4 and 5 light the centre alone.
  if (v <= 1) gfx_FillRect(b + 2, 115, b + 4, 117);
  if (v <= 2) gfx_FillRect(b + 4, 116, b + 7, 118);
  if (v <= 3) gfx_FillRect(b + 7, 117, b + 10, 119);
  if (v == 9) {
    gfx_FillRect(b + 24, 113, b + 28, 116);
    g.meter_direction = 1;
  }
  if (v >= 8) gfx_FillRect(b + 23, 115, b + 25, 117);
  if (v >= 7) gfx_FillRect(b + 20, 116, b + 23, 118);
  if (v >= 6) gfx_FillRect(b + 17, 117, b + 20, 119);
  gfx_FillRect(b + 10, 118, b + 16, 120);
  gfx_SetPen(kPenNeedle);
  gfx_Line(b + 13, 117, b + 13, 121);
  // The left end of the scale is positive spin and the right end negative; 4 and 5 both mean a
  // straight ball.
  static const int32_t kSpin[10] = {3, 3, 2, 1, 0, 0, -1, -2, -3, -3};
  g.spin = kSpin[v];
}

namespace {

// The power bar stands right of the bowler up to x 94 and left of him from x 100. At x 100 the
// default would give 121, and a bar 8 pixels wide would run past column 127.
int32_t BarX(int32_t x) {
  switch (x) {
    case 94: return 106;
    case 100: return 74;
    case 106: return 78;
    case 112:
    case 118: return 80;
    case 16:
    case 10: return 38;
    default: return x + 21;
  }
}

// Runs the power level up from 0 to 14 and back, one step per call, and turns it into the number
// of path steps. On the handset's turn it also decides when to release the ball.
void PowerMeter() {
  BowlingGame& g = game();
  g.power_drawn = 2;
  const int32_t bar = BarX(g.bowler_x);
  if (g.plain == 0) gfx_DrawImage(art().power_frame, bar + 4, 60);
  gfx_SetPen(kPenBlack);
  gfx_FillRect(bar, 62, bar + 8, 108);
  gfx_SetPen(kPenWhite);
  gfx_Rect(bar, 62, bar + 8, 108);
  // power_count only tells rising from falling: it climbs with the level to 14, stays there while
  // the level drops, and goes back to 0 with it, which starts the next rise.
  if (g.power_count < 14) {
    ++g.power_count;
    ++g.power_level;
  } else {
    --g.power_level;
    if (g.power_level <= 0) {
      g.power_level = 0;
      g.power_count = 0;
    }
  }
  gfx_SetPen(kPenMeter);
  gfx_FillRect(bar + 2, 106 - 3 * g.power_level, bar + 6, 106);
  // More power means fewer steps and so a faster ball: level 1 gives 13 steps, level 14 gives 13 -
  // 13 / 2 = 7. Level 0 keeps the previous step count.
  if (g.power_level > 0) g.path_steps = 13 - (g.power_level - 1) / 2;
  if (HandsetTurn()) {
    ++g.cpu_counter;
    // The test is for equality, so cpu_counter must start from 0 when the wait is drawn;
    // HandsetSpin resets both together.
    if (g.cpu_counter == g.cpu_power_wait) {
      g.phase = 4;
      g.meter_state = 0;
      g.aim_step = 0;
      g.control_step = kBowlingPosition;
    }
  }
}

// A handset target: value, or a range a..b drawn as gext_Random(a, b + 1).
struct Target {
  int8_t low;
  int8_t high;
};
int32_t Pick(Target t) { return t.low == t.high ? t.low : gext_Random(t.low, t.high + 1); }

// Gives the meter value for a full rack, chosen so that the ball curves back to the middle: from x
// 10 it is 7 or 8 (spin -2 or -3, to the right), from x 64 it is 4 (straight), from x 118 it is 0
// or 1 (spin 3, to the left).
Target FirstBallTarget(int32_t x) {
  switch (x) {
    case 10: return {7, 8};
    case 16: case 22: case 28: return {7, 7};
    case 34: case 40: case 46: return {6, 6};
    case 52: return {4, 5};
    case 58: case 64: case 70: return {4, 4};
    case 76: return {3, 4};
    case 82: return {3, 3};
    case 88: case 94: case 100: case 106: return {2, 2};
    case 112: return {1, 1};
    default: return {0, 1};
  }
}

// One rule: any of the pins (bits 1..10) standing gives the target; a rule
// with `kept` set keeps the target as it was when pin 7 is down.
struct Rule {
  uint16_t pins;
  Target target;
  bool kept;
};
// Pin p becomes bit p and bit 0 stays clear, so P({1, 3}) is 2 + 8 = 10. An empty mask is left
// free to mark the closing rule of a row.
constexpr uint16_t P(std::initializer_list<int> pins) {
  uint16_t bits = 0;
  for (int p : pins) bits = static_cast<uint16_t>(bits | (1u << p));
  return bits;
}
struct RuleRow {
  int32_t x1;
  int32_t x2;
  Rule rules[6];
  int count;
};
// The two x values are separate grid positions, not the ends of a range. Rules are tried in order
// and the first match wins, so each row closes with an empty mask that accepts what is left. From
// x 64 with only pin 10 standing, the second rule gives 6, a spin of -1 towards the right.
const RuleRow kRules[] = {
    {10, 10, {{P({1, 3, 5, 6, 9}), {7, 7}, false}, {P({2, 4, 8}), {6, 6}, false}, {P({7}), {4, 5}, false},
              {0, {8, 8}, false}}, 4},
    {16, 16, {{P({1, 3, 5, 6, 9}), {7, 7}, false}, {P({2, 8}), {6, 6}, false}, {P({4}), {5, 6}, false},
              {P({7}), {4, 5}, false}, {0, {7, 7}, false}}, 5},
    {22, 28, {{P({7}), {4, 4}, false}, {P({4}), {5, 5}, false}, {P({1, 2, 5, 8}), {6, 6}, false},
              {0, {7, 7}, false}}, 4},
    {34, 40, {{P({1, 3, 5, 6, 9}), {6, 6}, false}, {P({2, 4, 7, 8}), {4, 4}, false}, {0, {7, 7}, false}}, 3},
    {46, 52, {{P({1, 2, 4, 5, 7, 8}), {4, 4}, false}, {0, {6, 6}, false}}, 2},
    {58, 58, {{P({1, 2, 3, 4, 5, 8, 9}), {4, 4}, false}, {P({6}), {6, 6}, false}, {P({7}), {0, 0}, true},
              {P({10}), {3, 4}, false}, {0, {6, 6}, false}}, 5},
    {64, 64, {{P({1, 2, 3, 4, 5, 8, 9}), {4, 4}, false}, {P({6, 10}), {6, 6}, false}, {0, {3, 3}, false}}, 3},
    {70, 70, {{P({1, 2, 3, 5, 6, 8, 9}), {4, 4}, false}, {P({4, 7}), {3, 3}, false}, {0, {4, 5}, false}}, 3},
    {76, 82, {{P({1, 3, 5, 6, 9, 10}), {4, 4}, false}, {P({2, 8}), {3, 3}, false}, {0, {2, 2}, false}}, 3},
    {88, 94, {{P({1, 2, 4, 5, 8}), {2, 2}, false}, {P({3, 6, 9, 10}), {4, 4}, false}, {0, {2, 2}, false}}, 3},
    {100, 106, {{P({1, 3, 5, 9}), {2, 2}, false}, {P({2, 4, 8}), {1, 1}, false}, {P({6}), {3, 3}, false},
                {P({7}), {2, 2}, false}, {0, {4, 4}, false}}, 5},
    {112, 112, {{P({1, 5}), {2, 2}, false}, {P({2, 4, 8}), {1, 1}, false}, {P({3, 9}), {2, 2}, false},
                {P({6}), {2, 3}, false}, {P({7}), {1, 1}, false}, {0, {3, 4}, false}}, 6},
    {118, 118, {{P({1, 5}), {2, 2}, false}, {P({2, 4, 8}), {1, 1}, false}, {P({3, 6, 9}), {2, 2}, false},
                {P({7}), {0, 0}, false}, {0, {3, 4}, false}}, 5},
};

// Looks up the row for x and returns the first rule that has a standing pin. A kept rule does not
// use its own target: with pin 7 down the search ends with the old value, with pin 7 standing it
// goes on to the next rule. An x without a row also returns the old value.
int32_t LaterBallTarget(int32_t x, int32_t before) {
  const BowlingGame& g = game();
  for (const RuleRow& row : kRules) {
    if (x != row.x1 && x != row.x2) continue;
    for (int i = 0; i < row.count; ++i) {
      const Rule& r = row.rules[i];
      if (r.pins == 0) return Pick(r.target);
      if (r.kept) {
        if (g.hit[7] != 0) return before;
        continue;
      }
      for (int p = 1; p <= kBowlingPins; ++p) {
        if ((r.pins & (1u << p)) != 0 && g.hit[p] == 0) return Pick(r.target);
      }
    }
  }
  return before;
}

// Chooses a meter value every sixth tick and locks the spin when the needle passes it. Aim sets
// cpu_counter to 0 beforehand, so the first call picks a target. SpinMeter must have run in the
// same tick, as it makes g.spin agree with the value compared here.
void HandsetSpin() {
  BowlingGame& g = game();
  if (g.cpu_counter % 6 == 0) {
    g.cpu_meter_target =
        g.ball_number == 0 ? Pick(FirstBallTarget(g.bowler_x)) : LaterBallTarget(g.bowler_x, g.cpu_meter_target);
  }
  ++g.cpu_counter;
  if (g.meter_value == g.cpu_meter_target) {
    g.aim_step = 2;
    g.meter_state = 2;
    g.control_step = kBowlingPowerRunning;
    g.power_drawn = 0;
    g.power_count = 0;
    g.power_level = 0;
    g.cpu_power_wait = gext_Random(3, 24);
    g.cpu_counter = 0;
  }
}

// Runs phase 3 in three steps: 0 places the bowler, 1 runs the spin meter, 2 holds the spin and
// runs the power meter. The handset makes its own transitions here and in the helpers.
void Aim() {
  BowlingGame& g = game();
  ++g.idle;
  if (g.aim_step == 0) {
    if (HandsetTurn()) {
      if (g.bowler_x < g.cpu_target_x) g.bowler_x += 6;
      if (g.bowler_x > g.cpu_target_x) g.bowler_x -= 6;
    }
    Restore(0, 81, 128, 46);
    gfx_DrawImage(art().ball[g.ball[g.bowling_side]][5], g.bowler_x - 8, 94);
    gfx_DrawImage(art().bowler[g.bowling_side][0], g.bowler_x - 29, 81);
    g.animation_step = 1;
    if (HandsetTurn() && g.bowler_x == g.cpu_target_x) {
      g.meter_value = gext_Random(1, 9);
      g.meter_state = 1;
      g.aim_step = 1;
      g.spin_drawn = 0;
      g.cpu_counter = 0;
      g.control_step = kBowlingSpinRunning;
    }
  } else if (g.aim_step == 1) {
    SpinMeter();
    if (HandsetTurn()) HandsetSpin();
  } else {
    SpinMeter();
    PowerMeter();
  }
  // After 29 idle ticks the waiting face appears, showing 5 for two ticks and 6 for the third.
  DrawFace(g.idle > 29 ? (g.blink < 2 ? 5 : 6) : 0);
  g.blink = (g.blink + 1) % 3;
}

// The ball shrinks with distance from 9 to 4, and RunBall subtracts 4 to index the six ball
// pictures, so a result outside 4 to 9 would read past them.
int32_t Radius(int32_t y) {
  if (y > 85) return 9;
  if (y >= 74) return 8;
  if (y >= 62) return 7;
  if (y >= 50) return 6;
  if (y >= 44) return 5;
  return 4;
}

// Draws one path point per tick, from index run_step down towards 0. The pins are drawn before the
// ball so that the ball covers them, and previous_x and previous_y tell the next tick what to
// erase.
void RunBall() {
  BowlingGame& g = game();
  DrawLanePins();
  const int32_t i = g.run_step;
  const int32_t x = g.path_x[i];
  const int32_t y = g.path_y[i];
  const int32_t r = Radius(y);
  if (y > 85) Restore(0, 100, 128, 126);
  Restore(g.previous_x - r - 2, g.previous_y, 20, 20);
  gfx_DrawImage(art().ball[g.ball[g.bowling_side]][r - 4], x - r, y);
  g.previous_x = x;
  g.previous_y = y;
  DrawFace(g.path_outside[i] != 0 ? 3 : 0);
  gfx_DrawImage(art().bowler[g.bowling_side][3], g.bowler_x - 29, 81);
  PlayOnce(kRolling);
  // The run ends at the first point with y of 40 or less, or at index 0. bowling_ComputePath takes
  // the lane entry from the same point, so the two limits must change together.
  if (y > 40 && g.run_step > 0) {
    --g.run_step;
    return;
  }
  if (g.ball_number == 0) {
    g.ball_number = 1;
    g.phase = 5;
  } else {
    g.ball_number = 2;
    g.phase = 6;
  }
  // In the tenth frame one phase serves all balls, because roll_state rather than ball_number
  // tells them apart there.
  if (g.frame[g.scoring_side] == 9) g.phase = 55;
  g.deck_row = 0;
  // The bowler goes back to the centre only now, since his old x was still needed to draw him
  // during the run.
  g.bowler_x = kStartX;
  StopSound();
}

// Plays the throw over four ticks; Aim leaves animation_step at 1 for it. The last step hands over
// to phase 41 and records where the ball was drawn, so that RunBall can erase it.
void WindUp() {
  BowlingGame& g = game();
  Restore(0, 47, 128, 78);
  const int32_t x = g.bowler_x;
  const uint8_t* ball = art().ball[g.ball[g.bowling_side]][5];
  switch (g.animation_step) {
    case 1:
    case 2:
      gfx_DrawImage(ball, x - 8, 116);
      gfx_DrawImage(art().bowler[g.bowling_side][1], x - 29, 81);
      Restore(x - 8, 126, 20, 18);
      break;
    case 3: gfx_DrawImage(art().bowler[g.bowling_side][2], x - 29, 81); break;
    default:
      gfx_DrawImage(ball, x - 8, 102);
      gfx_DrawImage(art().bowler[g.bowling_side][3], x - 29, 81);
      break;
  }
  if (g.animation_step >= 4) {
    g.phase = 41;
    g.previous_x = x;
    g.previous_y = 102;
  }
  ++g.animation_step;
}

// Repaints the whole lane once after a ball has been scored, and must come before pins and bar are
// drawn, since it covers them.
void DrawPending() {
  BowlingGame& g = game();
  if (g.background_pending == 0) return;
  gfx_DrawImage(art().lane, 0, 0);
  g.background_pending = 0;
}

// Draws first and moves afterwards: a limit of 6 shows depths 0, 2, 4 and 6 and leaves sweep at 8
// for the next phase, which begins by taking 2 off.
void SweepDown(int32_t limit, int32_t next) {
  BowlingGame& g = game();
  Sweep();
  g.sweep += 2;
  PlayOnce(kPinsetter);
  if (g.sweep > limit) {
    StopSound();
    g.phase = next;
  }
}

}  // namespace

void DrawFace(int32_t face) {
  const BowlingGame& g = game();
  if (g.sound_on == 0) {
    gfx_DrawImage(art().sound_off, 1, 4);
  } else {
    Restore(1, 4, 18, 16);
  }
  gfx_DrawImage(art().face[g.bowling_side][face], 4, 18);
}

// Draws a full rack when no pin is down, in phase 1, or in a rack phase with ball_number 0 or 2.
// Otherwise the standing pins are drawn one by one. Callers must therefore have phase, ball_number
// and hit up to date.
void DrawLanePins() {
  const BowlingGame& g = game();
  const int32_t ph = g.phase;
  const bool rack_phase = ph == 2 || ph == 3 || ph == 4 || ph == 11 || ph == 41;
  if (!AnyDown() || ph == 1 || (rack_phase && (g.ball_number == 0 || g.ball_number == 2))) {
    gfx_DrawImage(art().rack, 52, 24);
    FullDiagram();
    return;
  }
  if (rack_phase || ph == 12 || ph == 13 || ph == 15) {
    // Counting down draws the back row first, so the nearer pins overlap those behind them.
    for (int p = kBowlingPins; p >= 1; --p) {
      if (g.hit[p] == 0) gfx_DrawImage(art().pin, kLaneX[p], kLaneY[p]);
    }
    StandingDiagram();
  } else if (ph == 16) {
    StandingDiagram();
  }
}

}  // namespace bowling

using namespace bowling;

// Turns bowler_x, spin and path_steps into the points RunBall follows, then works out where the
// ball enters the pin deck and whether it is in a gutter. Index n is the bowler's end at y 97,
// index 0 the far end.
void bowling_ComputePath() {
  BowlingGame& g = game();
  int32_t n = g.path_steps;
  // The limits keep n usable as a divisor and keep index n inside the path arrays.
  if (n < 1) n = 1;
  if (n > kBowlingPathPoints - 1) n = kBowlingPathPoints - 1;
  g.path_steps = n;
  const int32_t x0 = g.bowler_x;
  const int32_t c = g.spin;
  int32_t end_x = 64;
  int32_t end_y = n > 12 ? 0 : 7;
  if (c > 0) {
    // Stronger spin ends the curve nearer: spin 1, 2 and 3 give a far end at y 7, 17 and 27. The
    // table is indexed by the bowler's 6-pixel steps, so x 76 uses entry 2, which is 29.
    end_y = 10 * c - 3;
    static const int32_t kEnd[] = {35, 32, 29, 28, 27, 26, 25, 24, 23, 22};  // x 64, 70, ..., 118
    end_x = x0 < 64 ? 20 : kEnd[(x0 - 64) / 6 < 10 ? (x0 - 64) / 6 : 9];
  } else if (c < 0) {
    end_y = -10 * c - 3;
    static const int32_t kEnd[] = {106, 105, 104, 103, 102, 101, 100, 99, 96, 93};  // x 10, 16, ..., 64
    end_x = x0 > 64 ? 108 : kEnd[x0 >= 10 ? (x0 - 10) / 6 : 0];
  }
  for (int32_t i = 0; i <= n; ++i) {
    int32_t x = end_x + i * (x0 - end_x) / n;
    int32_t y = 0;
    int32_t high = 0;
    int32_t low = 0;
    if (c == 0) {
      high = 66 + 52 * i / n;
      low = 62 - 52 * i / n;
      y = end_y + i * (97 - end_y) / n;
    } else {
      // x moves evenly but y with the square of i, and that bends the path. With 10 steps and an
      // end_y of 17, index 5 lies at 17 + 25 * 80 / 100 = 37, where a straight line would give 57.
      y = end_y + i * (i * (97 - end_y)) / (n * n);
      high = 64 + 58 * y / 97;
      low = 64 - 58 * y / 97;
    }
    g.path_raw_y[i] = y;
    // The flag must be taken before x is limited to the lane edges, since afterwards x no longer
    // shows that it was outside. RunBall uses it to choose the face.
    g.path_outside[i] = x > high || x < low ? 1 : 0;
    if (x > high) x = high;
    if (x < low) x = low;
    g.path_x[i] = x;
    g.path_y[i] = y;
    g.path_high[i] = high;
    g.path_low[i] = low;
  }
  int32_t entry = g.path_x[0];
  for (int32_t i = n; i >= 0; --i) {
    if (g.path_y[i] < 41) {
      entry = g.path_x[i];
      break;
    }
  }
  g.run_step = n;
  // Scales the lane entry up to the wider deck view with the centre fixed: 64 gives (1344 - 640) /
  // 11 = 64. Entries 48 to 80 stay on the deck; 47 gives 31, the left gutter, and 81 gives 96, the
  // right one.
  g.deck_x = (21 * entry - 640) / 11;
  g.gutter = g.deck_x < 32 ? 1 : g.deck_x > 95 ? 2 : 0;
}

// Advances the game by one tick. A round goes from 100 through 1 and 2 to the aim in 3, then 4, 40
// and 41 to the deck. Scoring continues with 11, 12, 13 and back to 2 for a second ball, or with
// 15, 16, 7 and 8 for the sheet.
void bowling_PlayTick() {
  BowlingGame& g = game();
  switch (g.phase) {
    case 0:
      bowling_FullReset();
      g.phase = 100;
      break;
    case 100:
      gfx_ResetClip();
      gfx_DrawImage(art().lane, 0, 0);
      FullDiagram();
      g.phase = 1;
      break;
    case 1:
      if (Skip(3)) break;
      RestoreRack();
      FullDiagram();
      Sweep();
      g.sweep += 2;
      PlayOnce(kPinsetter);
      // Up to here only the bar and diagram were drawn; the rack appears once the bar is fully
      // down, and the bar is drawn again on top of it.
      if (g.sweep > 10) {
        RestoreRack();
        DrawLanePins();
        Sweep();
        StopSound();
        g.phase = 2;
      }
      break;
    case 2:
      if (Skip(3)) break;
      RestoreRack();
      DrawLanePins();
      g.sweep -= 2;
      Sweep();
      PlayOnce(kPinsetter);
      if (g.sweep < 2) {
        RestoreRack();
        DrawLanePins();
        g.sweep = 0;
        StopSound();
        NewHandsetTarget();
        // The value 2 marks a finished rack; 0 makes the next throw count as a first ball.
        if (g.ball_number == 2) g.ball_number = 0;
        g.idle = 0;
        g.phase = 3;
      }
      break;
    case 3: Aim(); break;
    case 4:
      bowling_ComputePath();
      DrawFace(0);
      g.phase = 40;
      break;
    case 40: WindUp(); break;
    case 41: RunBall(); break;
    case 5:
    case 6:
    case 55: bowling_DeckTick(); break;
    case 11:
      if (Skip(3)) break;
      DrawPending();
      RestoreRack();
      DrawLanePins();
      SweepDown(6, 12);
      DrawFace(SecondBallFace());
      break;
    case 12:
      if (Skip(3)) break;
      RestoreRack();
      DrawLanePins();
      // Phases 12 and 13 make a short jerk: the bar goes from 8 up to 6 and down to 8 before phase
      // 2 raises it for good.
      g.sweep -= 2;
      Sweep();
      DrawFace(SecondBallFace());
      g.phase = 13;
      break;
    case 13:
      if (Skip(3)) break;
      RestoreRack();
      DrawLanePins();
      g.sweep += 2;
      Sweep();
      DrawFace(SecondBallFace());
      g.phase = 2;
      break;
    case 15:
      if (Skip(7)) break;
      DrawPending();
      if (g.ball_number == 2) g.ball_number = 0;
      RestoreRack();
      DrawLanePins();
      SweepDown(10, 16);
      DrawFace(PinsetterFace());
      break;
    case 16:
      if (Skip(7)) break;
      // The pins are not drawn again here, so the rack area stays empty as the bar rises.
      RestoreRack();
      g.sweep -= 2;
      Sweep();
      PlayOnce(kPinsetter);
      if (g.sweep < 2) {
        g.sweep = 0;
        StopSound();
        g.phase = 7;
      }
      DrawFace(PinsetterFace());
      break;
    case 7: DrawSheet(); break;
    case 8: SheetTick(); break;
    default: break;
  }
}
