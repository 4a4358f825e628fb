// Rolls, ten-pin totals, the score sheet and the end of a game.
#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "handset_app/MMI/game128/bowling.h"
#include "handset_app/MMI/game128/bowling_draw.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_scores.h"
#include "handset_app/MMI/game128/gfx.h"

namespace bowling {
namespace {

constexpr uint8_t kPenGrid = 0;
constexpr uint8_t kTextPen = 0;
constexpr int32_t kTenth = 9;

// Row 0 holds frames 0 to 4 and row 1 frames 5 to 9. The last columns differ because the tenth
// frame has three boxes, at 92, 102 and 112, while the fifth has two, at 102 and 112.
const int32_t kFirstBox[2][5] = {{12, 32, 52, 72, 102}, {12, 32, 52, 72, 92}};
const int32_t kSecondBox[2][5] = {{22, 42, 62, 82, 112}, {22, 42, 62, 82, 102}};
const int32_t kTotalX[5] = {19, 39, 59, 79, 104};
constexpr int32_t kThirdBoxX = 112;

int32_t FirstBoxX(int32_t f) { return kFirstBox[f / 5][f % 5]; }
int32_t SecondBoxX(int32_t f) { return kSecondBox[f / 5][f % 5]; }
// The o passed through the drawing helpers is the sheet's vertical shift from SheetOffset, so one
// set of coordinates serves one or two sheets.
int32_t BoxY(int32_t f, int32_t o) { return o + (f < 5 ? 32 : 54); }
int32_t TotalY(int32_t f, int32_t o) { return o + (f < 5 ? 43 : 65); }

// A roll of 0 appears as a dash; TotalText prints a total of 0 as a digit.
void Number(int32_t x, int32_t y, int32_t value) {
  char text[12];
  if (value == 0) {
    text[0] = '-';
    text[1] = '\0';
  } else {
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
  }
  gfx_DrawText(x, y, text, 1, kTextPen, 0, kGfxAlignLeft, 0);
}

void TotalText(int32_t f, int32_t o, int32_t value) {
  char text[12];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
  gfx_DrawText(kTotalX[f % 5], TotalY(f, o), text, 1, kTextPen, 0, kGfxAlignCentre, 0);
}

void Sign(const uint8_t* sign, int32_t box_x, int32_t y) { gfx_DrawImage(sign, box_x - 2, y - 2); }

// roll_state is shared by both sides and starts again at 1 for the second side's tenth frame. A
// side that has finished its tenth must therefore read as 4, whatever the other is doing.
int32_t SideRollState(int32_t side) {
  const BowlingGame& g = game();
  return g.score[side].tenth_done != 0 ? 4 : g.roll_state;
}

// The last frame a side's sheet shows (-1: none yet).
int32_t ShownFrames(int32_t side) {
  const BowlingGame& g = game();
  if (g.score[side].tenth_done != 0) return kTenth;
  if (g.mode == kBowlingOnePlayer || side == g.bowling_side) return g.frame[side];
  // EndOfSheet has already moved the waiting side on to its next, unplayed frame, so its last
  // played frame is one lower. Before its first turn that gives -1.
  return g.frame[side] - 1;
}

// Draws the tenth frame, which can be shown half finished: after a strike or spare the sheet
// appears before the remaining balls are thrown. The roll state tells a ball still to come from
// one that hit nothing.
void TenthRow(int32_t side, int32_t o) {
  const BowlingScore& s = game().score[side];
  const int32_t f = kTenth;
  const int32_t y = BoxY(f, o);
  const int32_t state = SideRollState(side);
  const int32_t r1 = s.roll1[f];
  const int32_t r2 = s.roll2[f];
  const int32_t r3 = s.roll3[f];
  if (s.balls[kTenth] == 0) return;
  if (r1 == 10) {
    Sign(art().strike_sign, FirstBoxX(f), y);
  } else {
    Number(FirstBoxX(f), y, r1);
  }
  const auto third_after_two = [&]() {
    if (r3 == 10) {
      // State 3 means the extra ball on a fresh rack is still due, so the third box stays empty
      // rather than showing a dash.
      Sign(art().strike_sign, kThirdBoxX, y);
    } else if (state != 3) {
      Number(kThirdBoxX, y, r3);
    }
  };
  if (r1 == 10 && r2 == 10) {
    Sign(art().strike_sign, SecondBoxX(f), y);
    third_after_two();
  } else if (r1 == 10) {
    // After a strike followed by fewer than ten pins, the second and third balls share a rack.
    // Both boxes wait for state 4, and rolls of 10, 7 and 3 then show a spare sign in the third
    // box.
    if (state == 4) {
      Number(SecondBoxX(f), y, r2);
      if (r2 + r3 == 10) {
        Sign(art().spare_sign, kThirdBoxX, y);
      } else {
        Number(kThirdBoxX, y, r3);
      }
    }
  } else if (r1 + r2 == 10 && s.balls[kTenth] >= 2) {
    Sign(art().spare_sign, SecondBoxX(f), y);
    third_after_two();
  } else {
    Number(SecondBoxX(f), y, r2);
  }
}

// Draws rolls and totals up to the last frame ShownFrames allows; with -1 nothing is drawn. It
// reads settled and total, so bowling_ComputeTotals must have run for this side.
void Rows(int32_t side, int32_t o) {
  const BowlingScore& s = game().score[side];
  const int32_t last = ShownFrames(side);
  for (int32_t f = 0; f <= last && f < kTenth; ++f) {
    const int32_t y = BoxY(f, o);
    // A strike marks the second box and leaves the first one empty.
    if (s.strike[f] != 0) {
      Sign(art().strike_sign, SecondBoxX(f), y);
    } else {
      Number(FirstBoxX(f), y, s.roll1[f]);
      if (s.spare[f] != 0) {
        Sign(art().spare_sign, SecondBoxX(f), y);
      } else {
        Number(SecondBoxX(f), y, s.roll2[f]);
      }
    }
  }
  if (last >= kTenth) TenthRow(side, o);
  for (int32_t f = 0; f <= last && f <= kTenth; ++f) {
    // A total stays hidden until the bonus balls it depends on have been thrown.
    const bool shown = f < kTenth ? s.settled[f] != 0
                                  : s.settled[f] != 0 || (s.balls[kTenth] > 0 && s.strike[f] == 0 && s.spare[f] == 0);
    if (shown) TotalText(f, o, s.total[f]);
  }
}

void Grid(int32_t o) {
  gfx_SetPen(kPenGrid);
  gfx_Rect(9, o + 29, 119, o + 73);
  gfx_Line(10, o + 51, 118, o + 51);
  for (int32_t x : {29, 49, 69, 89}) gfx_Line(x, o + 29, x, o + 73);
  // This line exists only in the upper row: the tenth frame below needs the width from 89 to 119
  // for three boxes, while the fifth fits between 99 and 119.
  gfx_Line(99, o + 29, 99, o + 51);
  for (int32_t f = 0; f < kBowlingFrames; ++f) {
    const int32_t x = SecondBoxX(f);
    const int32_t y = BoxY(f, o);
    gfx_Rect(x - 2, y - 2, x + 7, y + 8);
  }
  gfx_Rect(kThirdBoxX - 2, o + 52, kThirdBoxX + 7, o + 62);
}

int32_t SheetOffset(int32_t side) {
  const BowlingGame& g = game();
  if (g.mode == kBowlingOnePlayer) return 0;
  return side == g.human_side ? -3 : 50;
}

// The sheet's background: a darkened copy of the lane.
void SheetArea(int32_t side) {
  // The clip limits the dimming to this side's sheet. SheetTick repeats this each tick, which
  // wipes the rows before they are drawn or left out.
  const int32_t o = SheetOffset(side);
  if (game().mode == kBowlingOnePlayer) {
    gfx_SetClip(0, 22, 128, 82);
  } else {
    gfx_SetClip(0, o + 29, 128, o + 73);
  }
  DimLane(4);
  gfx_ResetClip();
  Grid(o);
}

void SideSigns() {
  const BowlingGame& g = game();
  if (g.mode == kBowlingOnePlayer) {
    gfx_DrawImage(art().side_sign[g.bowling_side], 0, 36);
    return;
  }
  for (int s = 0; s < 2; ++s) gfx_DrawImage(art().side_sign[s], 0, SheetOffset(s) + 36);
}

// Animates the portrait with reaction as its frame counter: three pictures for a strike or a
// spare, two for a frame without pins. Other results only restore the area.
void Reaction() {
  BowlingGame& g = game();
  const BowlingScore& s = g.score[g.bowling_side];
  const int32_t f = g.frame[g.bowling_side];
  const uint8_t* const* portrait = art().portrait[g.bowling_side];
  Restore(60, 85, 40, 40);
  const int32_t n = g.reaction;
  if (s.strike[f] != 0) {
    static const int32_t kFrames3[3] = {0, 1, 2};
    gfx_DrawImage(portrait[kFrames3[n % 3]], 60, 85);
    if (g.plain == 0) gfx_DrawImage(art().strike_banner, 64, g.mode == kBowlingOnePlayer ? 100 : 64);
  } else if (s.spare[f] != 0) {
    static const int32_t kFrames3[3] = {0, 1, 3};
    gfx_DrawImage(art().spare_picture, g.bowling_side == 0 ? 53 : 49, 60);
    gfx_DrawImage(portrait[kFrames3[n % 3]], 60, 85);
  } else if (s.roll1[f] == 0 && s.roll2[f] == 0) {
    gfx_DrawImage(portrait[4 + n % 2], 60, 85);
  }
  ++g.reaction;
}

// Clears the pins' motion but not hit, because a second ball has to find the pins that are still
// standing.
void AfterBall() {
  BowlingGame& g = game();
  bowling_ResetPinMotion();
  g.background_pending = 1;
  StopSound();
}

void FinishedRack() {
  BowlingGame& g = game();
  g.ball_number = 2;
  g.phase = 15;
}

// Books one ball of the tenth frame. roll_state is 1 for the first ball, 12 for the second after
// an open first, 2 for the second after a strike, 13 for the third on a used rack, 3 for the third
// on a fresh one, and 4 when done.
void ScoreTenth(int32_t count) {
  BowlingGame& g = game();
  BowlingScore& s = g.score[g.scoring_side];
  const int32_t f = kTenth;
  ++s.balls[f];
  switch (g.roll_state) {
    case 1:
      s.roll1[f] = count;
      if (count == 10) {
        s.strike[f] = 1;
        gext_StartVibrate(1);
        g.roll_state = 2;
        FinishedRack();
      } else {
        g.roll_state = 12;
        g.phase = 11;
      }
      break;
    case 12:
      // The pins are not reset between two balls on one rack, so count includes the first ball: 7
      // and then a count of 10 gives a second roll of 3.
      s.roll2[f] = count - s.roll1[f];
      if (s.roll1[f] + s.roll2[f] == 10) {
        s.spare[f] = 1;
        gext_StartVibrate(1);
        g.roll_state = 3;
      } else {
        s.spare[f] = 0;
        g.roll_state = 4;
      }
      FinishedRack();
      break;
    case 2:
      s.roll2[f] = count;
      if (count == 10) {
        s.strike[f] = 1;
        gext_StartVibrate(1);
        g.roll_state = 3;
        FinishedRack();
      } else {
        // In the tenth frame the strike and spare flags describe the latest ball, because the
        // sheet's sound and portrait are chosen from them. The totals are built from the rolls and
        // the ball count instead.
        s.strike[f] = 0;
        g.roll_state = 13;
        g.phase = 11;
      }
      break;
    case 3:
      s.roll3[f] = count;
      if (count == 10) {
        s.strike[f] = 1;
        gext_StartVibrate(1);
      } else {
        s.strike[f] = 0;
        s.spare[f] = 0;
      }
      g.roll_state = 4;
      FinishedRack();
      break;
    default:
      // As in state 12, count covers two balls, here the second and third: a second roll of 6 and
      // a count of 9 gives a third roll of 3.
      s.roll3[f] = count - s.roll2[f];
      if (s.roll2[f] + s.roll3[f] == 10) {
        s.spare[f] = 1;
        gext_StartVibrate(1);
      } else {
        s.spare[f] = 0;
      }
      g.roll_state = 4;
      FinishedRack();
      break;
  }
  s.frame_pins[f] = s.roll1[f] + s.roll2[f];
  if (g.roll_state == 4) s.tenth_done = 1;
}

}  // namespace

// Prepares the sheet once: background, totals and, with two sides, the rows of the side that is
// not bowling. The bowling side's rows are left to SheetTick, which flashes them.
void DrawSheet() {
  BowlingGame& g = game();
  gfx_ResetClip();
  gfx_DrawImage(art().lane, 0, 0);
  g.reaction = 0;
  if (g.mode == kBowlingOnePlayer) {
    bowling_ComputeTotals(g.scoring_side, g.frame[g.scoring_side]);
    SheetArea(g.scoring_side);
  } else {
    // ShownFrames can return -1 for a side that has not bowled yet, hence the lower limit of 0.
    for (int s = 0; s < 2; ++s) bowling_ComputeTotals(s, std::max(ShownFrames(s), 0));
    DimLane(4);
    for (int s = 0; s < 2; ++s) {
      Grid(SheetOffset(s));
      if (s != g.bowling_side) Rows(s, SheetOffset(s));
    }
  }
  g.control_step = kBowlingSheetShown;
  g.phase = 8;
  const BowlingScore& s = g.score[g.bowling_side];
  const int32_t f = g.frame[g.bowling_side];
  // The tests have the same order as in Reaction, so sound and portrait show the same result.
  if (s.strike[f] != 0) {
    PlayOnce(kStrike);
  } else if (s.spare[f] != 0) {
    PlayOnce(kSpare);
  } else if (s.roll1[f] == 0 && s.roll2[f] == 0) {
    PlayOnce(kTwoZeros);
  }
}

void SheetTick() {
  BowlingGame& g = game();
  SheetArea(g.bowling_side);
  // The rows are drawn on two ticks out of three; on the third the area SheetArea has just cleared
  // stays empty, and that makes them flash.
  if (g.blink < 2) Rows(g.bowling_side, SheetOffset(g.bowling_side));
  g.blink = (g.blink + 1) % 3;
  SideSigns();
  if (g.sound_on == 0) {
    gfx_DrawImage(art().sound_off, 1, 4);
  } else {
    Restore(1, 4, 18, 16);
  }
  Reaction();
}

// Decides what follows the sheet: another rack for the same side, the other side's turn, or the
// end of the game. It returns the result of GameInsertScore at the end of a game and 0 otherwise.
int32_t EndOfSheet() {
  BowlingGame& g = game();
  // The pins are cleared on each path, since a rack after a tenth-frame strike must also start
  // with a count of 0.
  bowling_ClearPins();
  const int32_t side = g.bowling_side;
  bool tenth_turn = false;
  if (g.mode == kBowlingOnePlayer) {
    if (g.roll_state == 4) {
      if (g.sound_on != 0) PlayAlways(kGameOver);
      g.control_step = kBowlingPosition;
      g.menu_cursor = 0;
      ScoresBackground();
      bowling_ComputeTotals(side, kTenth);
      return GameInsertScore(g.score[side].total[kTenth] & 0xFFFF);
    }
    // In an unfinished tenth frame the index stays at 9, so the same frame goes on with a new
    // rack.
    if (g.frame[side] < kTenth) ++g.frame[side];
  } else if (g.roll_state == 4) {
    // The game ends with the tenth frame of the side that is not human_side; the other side's
    // tenth only passes the turn. The higher of the two totals is entered.
    if (side != g.human_side) {
      StopSound();
      g.control_step = kBowlingResultShown;
      ScoresBackground();
      bowling_ComputeTotals(0, kTenth);
      bowling_ComputeTotals(1, kTenth);
      const int32_t best = std::max(g.score[0].total[kTenth], g.score[1].total[kTenth]);
      return GameInsertScore(best & 0xFFFF);
    }
    // The second side starts its own tenth frame, so the shared state goes back to the first ball.
    g.roll_state = 1;
    g.bowling_side = g.scoring_side = 1 - side;
    tenth_turn = true;
  } else if (g.frame[side] < kTenth) {
    ++g.frame[side];
    g.bowling_side = g.scoring_side = 1 - side;
  }
  g.control_step = kBowlingPosition;
  g.phase = 100;
  if (!tenth_turn) StopSound();
  return 0;
}

}  // namespace bowling

using namespace bowling;

int32_t bowling_PinsDown() {
  const BowlingGame& g = game();
  int32_t n = 0;
  for (int p = 1; p <= kBowlingPins; ++p) n += g.hit[p] > 0 ? 1 : 0;
  return n;
}

// Forgets which pins are down as well as their motion, for a new rack. Slot 0 is cleared along
// with the pins.
void bowling_ClearPins() {
  BowlingGame& g = game();
  for (int p = 0; p <= kBowlingPins; ++p) g.hit[p] = g.down_before[p] = g.knock1[p] = g.knock2[p] = 0;
  bowling_ResetPinMotion();
}

void bowling_ResetPinMotion() {
  BowlingGame& g = game();
  for (int p = 0; p <= kBowlingPins; ++p) {
    g.dx[p] = g.drop[p] = g.back[p] = 0;
    // The rest value of both lean fields is 4, not 0.
    g.lean[p] = g.previous_lean[p] = 4;
  }
}

// Puts scores, meters, path and frame counters at their starting values. It leaves phase, mode and
// the sides alone, so the caller sets the next phase itself.
void bowling_FullReset() {
  BowlingGame& g = game();
  for (BowlingScore& s : g.score) s = BowlingScore{};
  bowling_ClearPins();
  // The start must lie on the 6-pixel grid with offset 4 (10 * 6 + 4) that the handset's targets
  // use.
  g.bowler_x = 64;
  g.aim_step = 0;
  g.meter_value = 4;
  g.meter_direction = 0;
  g.meter_state = 0;
  g.spin = 0;
  g.power_count = g.power_level = g.power_drawn = g.spin_drawn = 0;
  g.path_steps = 10;
  for (int i = 0; i < kBowlingPathPoints; ++i) {
    g.path_x[i] = g.path_y[i] = g.path_high[i] = g.path_low[i] = g.path_raw_y[i] = g.path_outside[i] = 0;
  }
  g.run_step = 0;
  g.previous_x = g.previous_y = 0;
  g.deck_x = 64;
  g.gutter = 0;
  g.ball_number = 0;
  g.sweep = 0;
  g.sweep_x = 51;
  g.sweep_y = 22;
  g.deck_row = 0;
  g.animation_step = 0;
  g.cpu_target_x = g.cpu_meter_target = g.cpu_power_wait = g.cpu_counter = 0;
  g.background_pending = 0;
  for (int32_t& x : g.row_x) x = 0;
  g.pocket = g.threshold = g.pin_moved = 0;
  g.frame[0] = g.frame[1] = 0;
  g.roll_state = 1;
  g.reaction = 0;
}

// Books the ball just thrown by the current phase and sets the next one: 11 when pins are left for
// another ball, 15 when the rack is finished. It must run before phase changes and while hit still
// holds the result.
void bowling_ScoreBall() {
  BowlingGame& g = game();
  const int32_t count = bowling_PinsDown();
  BowlingScore& s = g.score[g.scoring_side];
  const int32_t f = g.frame[g.scoring_side];
  if (g.phase == 55) {
    ScoreTenth(count);
  } else if (g.phase == 5) {
    s.balls[f] = 1;
    s.roll1[f] = count;
    s.strike[f] = count == 10 ? 1 : 0;
    s.frame_pins[f] = count;
    if (count == 10) {
      gext_StartVibrate(1);
      FinishedRack();
    } else {
      g.phase = 11;
    }
  } else {
    s.balls[f] = 2;
    // hit covers both balls of the frame: 6 pins and then a count of 9 gives a second roll of 3.
    // For the same reason a count of 10 here is a spare.
    s.roll2[f] = count - s.roll1[f];
    s.spare[f] = count == 10 ? 1 : 0;
    s.frame_pins[f] = count;
    if (count == 10) gext_StartVibrate(1);
    FinishedRack();
  }
  AfterBall();
}

// Lists the balls thrown up to frame last and adds each frame's own and bonus balls from that
// list. Rolls of 10, 3 and 4 give the list 10, 3, 4, so frame 0 totals 17 and frame 1 reaches 24.
// It can be repeated at will, as it starts from the rolls each time.
void bowling_ComputeTotals(int32_t side, int32_t last) {
  BowlingScore& s = game().score[side & 1];
  last = std::min(std::max(last, 0), kTenth);
  // The balls in order, with the first ball of each frame.
  int32_t balls[21];
  // The ball list needs at most 9 * 2 + 3 = 21 entries, which is its size; first keeps the
  // position in it where each frame begins.
  int32_t first[11];
  int32_t n = 0;
  for (int32_t f = 0; f <= last; ++f) {
    first[f] = n;
    if (f < kTenth) {
      if (s.balls[f] >= 1) balls[n++] = s.roll1[f];
      // A strike adds a single entry, so the next two entries in the list are its bonus balls.
      if (s.balls[f] >= 2 && s.strike[f] == 0) balls[n++] = s.roll2[f];
    } else {
      const int32_t rolls[3] = {s.roll1[f], s.roll2[f], s.roll3[f]};
      for (int32_t i = 0; i < s.balls[kTenth] && i < 3; ++i) balls[n++] = rolls[i];
    }
  }
  int32_t sum = 0;
  for (int32_t f = 0; f <= last; ++f) {
    const int32_t b = first[f];
    int32_t own = 0;
    int32_t needed = 0;
    if (f == kTenth) {
      for (int32_t i = b; i < n; ++i) own += balls[i];
      s.settled[f] = s.tenth_done;
    } else if (s.strike[f] != 0) {
      // The number counts the frame's own balls and its bonus: one and two for a strike, two and
      // one for a spare.
      needed = 3;
    } else if (s.spare[f] != 0) {
      needed = 3;
    } else {
      needed = 2;
    }
    if (f != kTenth) {
      for (int32_t i = b; i < b + needed && i < n; ++i) own += balls[i];
      // A frame is settled only when all the balls it needs exist. A strike just thrown adds its
      // 10 to the sum but stays unsettled, and Rows does not print it.
      s.settled[f] = b + needed <= n ? 1 : 0;
    }
    sum += own;
    s.running[f] = sum;
    s.total[f] = sum;
  }
  // Later frames are cleared so that no total from an earlier call can appear.
  for (int32_t f = last + 1; f <= kTenth; ++f) s.settled[f] = s.running[f] = s.total[f] = 0;
}
