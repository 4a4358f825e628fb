// The pin deck: six rows of the ball through the rack, hits by fixed x
// windows, pins that tilt and slide by random steps, and knock-ons.
#include "handset_app/MMI/game128/bowling.h"
#include "handset_app/MMI/game128/bowling_draw.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/gfx.h"

namespace bowling {
namespace {

// The pin tables are indexed by pin number, with entry 0 as filler. Pins 7 to 10 are the back row,
// with the smallest y.
const int32_t kPinX[11] = {0, 60, 53, 67, 46, 60, 74, 39, 53, 67, 81};
const int32_t kPinY[11] = {0, 19, 16, 16, 13, 13, 13, 10, 10, 10, 10};
const int32_t kPinRow[11] = {0, 0, 1, 1, 2, 2, 2, 3, 3, 3, 3};
// Hit windows per pin (deck x, both ends included).
const int32_t kWindow[11][2] = {{0, -1},  {53, 73}, {46, 66}, {61, 80}, {39, 59}, {54, 73},
                                {68, 87}, {31, 52}, {47, 66}, {61, 80}, {75, 95}};
// Gutter limits of rows 1..4: below the first or above the second.
const int32_t kGutter[5][2] = {{0, 0}, {15, 104}, {16, 99}, {22, 95}, {26, 91}};

int32_t* Knocks(BowlingGame& g) { return g.ball_number == 1 ? g.knock1 : g.knock2; }

void ApplyKnocks() {
  BowlingGame& g = game();
  const int32_t* knocks = Knocks(g);
  for (int p = 1; p <= kBowlingPins; ++p) {
    // Knocks are only added to the hits, so a pin that is already hit stays hit.
    if (knocks[p] != 0) g.hit[p] = knocks[p];
  }
}

void HitWindows(int32_t first, int32_t last) {
  BowlingGame& g = game();
  for (int p = first; p <= last; ++p) {
    // The pin's own number is stored rather than 1, because the deck tick passes the hit value on
    // to Fall.
    if (g.deck_x >= kWindow[p][0] && g.deck_x <= kWindow[p][1]) g.hit[p] = p;
  }
}

void Drift(int32_t row) {
  BowlingGame& g = game();
  // Positive spin carries the ball left: from 64 with spin 2 it goes to 62. Rows outside 1..4 move
  // the ball but do not test the gutter, which also keeps the index inside the table.
  g.deck_x -= g.spin;
  if (row >= 1 && row <= 4) {
    if (g.deck_x < kGutter[row][0]) g.gutter = 1;
    if (g.deck_x > kGutter[row][1]) g.gutter = 2;
  }
}

// Extra drop for a pin whose lean picture goes from t to n; 0 and 8 are the two ends. The further
// the pin tips in one step, the larger the draw: 4 to 7 draws with bounds 10 and 14, 4 to 8 with
// 15 and 19, while 4 to 3 adds nothing.
int32_t Tilt(int32_t t, int32_t n) {
  const bool n26 = n == 2 || n == 6;
  const bool n17 = n == 1 || n == 7;
  const bool n08 = n == 0 || n == 8;
  if (t == 3 || t == 4 || t == 5) {
    if (n26) return gext_Random(2, 6);
    if (n17) return gext_Random(10, 14);
    if (n08) return gext_Random(15, 19);
  } else if (t == 2 || t == 6) {
    if (n17) return gext_Random(5, 9);
    if (n08) return gext_Random(10, 14);
  } else if (t == 1 || t == 7) {
    if (n08) return gext_Random(2, 6);
  }
  return 0;
}

void Knock(int32_t q) {
  BowlingGame& g = game();
  // Recorded only; the pin starts to fall when a later ApplyKnocks turns the knock into a hit.
  // That is last called in row 3, so knocks made by the falls of rows 3 to 5 no longer bring pins
  // down in this pass.
  Knocks(g)[q] = q;
}

// Chooses the pins struck by p from its sideways slide dx and, for pins 2, 3, 4 and 6, from
// whether it has gone back as far as the threshold. Pin 5 with dx 6 knocks 9 and 6, with dx 3 only
// 9, with dx 0 only 8. The arrays are read before the switch, so p must be within 0..10.
void KnockOn(int32_t p) {
  const BowlingGame& g = game();
  const int32_t dx = g.dx[p];
  const bool back = p == 6 ? g.back[p] < g.threshold : g.back[p] <= g.threshold;
  switch (p) {
    case 1: Knock(dx >= 1 ? 3 : 2); break;
    case 2:
      if (back) {
        if (dx >= 1) {
          Knock(3);
          Knock(5);
        } else {
          Knock(4);
        }
      } else if (dx >= 1) {
        Knock(3);
      }
      break;
    case 3:
      if (back) {
        if (dx >= 0) {
          Knock(6);
        } else {
          Knock(2);
          Knock(5);
        }
      } else if (dx < 0) {
        Knock(2);
      }
      break;
    case 4:
      if (back) {
        Knock(dx >= 1 ? 8 : 7);
      } else if (dx >= 6) {
        Knock(5);
        Knock(8);
      }
      break;
    case 5:
      if (dx >= 1) {
        Knock(9);
        if (dx > 5) Knock(6);
      } else {
        Knock(8);
        if (dx < -5) Knock(4);
      }
      break;
    case 6:
      if (back) {
        Knock(dx >= 0 ? 10 : 9);
      } else if (dx <= -6) {
        Knock(9);
        Knock(5);
      }
      break;
    case 7:
      if (dx >= 8) Knock(8);
      break;
    case 8:
      if (dx >= 8) Knock(9);
      if (dx <= -8) Knock(7);
      break;
    case 9:
      if (dx >= 8) Knock(10);
      if (dx <= -8) Knock(8);
      break;
    case 10:
      if (dx <= -8) Knock(9);
      break;
    default: break;
  }
}

// Whether the side bowls after two strikes, past its third frame.
bool OnADouble() {
  const BowlingGame& g = game();
  const int32_t f = g.frame[g.bowling_side];
  const BowlingScore& s = g.score[g.bowling_side];
  return f >= 3 && s.strike[f - 1] != 0 && s.strike[f - 2] != 0;
}

void Fall(int32_t p) {
  BowlingGame& g = game();
  int32_t u1 = gext_Random(1, 8);
  int32_t u2 = gext_Random(1, 8);
  g.threshold = g.pocket == 1 ? 0 : -gext_Random(0, 5);
  if (OnADouble()) {
    u1 = gext_Random(1, 7);
    u2 = gext_Random(1, 7);
    // Replaces the threshold chosen above, even after a pocket hit. A lower threshold asks a pin
    // to go further back before it knocks others, and the smaller bounds above shorten its slide.
    g.threshold = -gext_Random(0, 6);
  }
  // Where the ball passed the pin's row decides the way it falls.
  const int32_t ball_x = g.row_x[kPinRow[p]];
  const int32_t before = g.lean[p];
  int32_t& previous = g.previous_lean[p];
  int32_t lean = before;
  if (ball_x < kPinX[p] + 4) {
    if (previous == 3 || previous == 4) {
      lean = gext_Random(2, previous + 1);
      // When the draw repeats the old lean, previous still moves one on so that the fall does not
      // stall: with previous 4 and a draw of 4 the picture stays at 4, but the next step starts
      // from 3.
      previous = previous == lean ? lean - 1 : lean;
    } else {
      lean = previous == 0 ? 0 : gext_Random(0, previous + 1);
      previous = lean;
    }
    g.dx[p] += gext_Random(0, u1);
  } else {
    if (previous == 4 || previous == 5) {
      lean = gext_Random(previous, 7);
      previous = previous == lean ? lean + 1 : lean;
    } else {
      lean = previous == 8 ? 8 : gext_Random(previous, 9);
      previous = lean;
    }
    g.dx[p] -= gext_Random(0, u1);
  }
  g.lean[p] = lean;
  // Uses the lean last drawn, not previous, since the two can differ by one.
  g.drop[p] += Tilt(before, lean);
  g.back[p] -= gext_Random(0, u2);
  // Must come last, because it reads the dx, back and threshold set in this step.
  KnockOn(p);
}

void DrawPins(int32_t from, int32_t to) {
  const BowlingGame& g = game();
  // Higher pin numbers stand further back, so drawing downwards lets the front pins cover them.
  for (int p = from; p >= to; --p) {
    if (g.ball_number == 2 && g.down_before[p] != 0) continue;
    gfx_DrawImage(art().lean[g.lean[p]], kPinX[p] + g.dx[p], kPinY[p] + g.drop[p]);
  }
}

void DrawDeck(int32_t r) {
  const BowlingGame& g = game();
  const uint8_t* const* ball = art().ball[g.ball[g.bowling_side]];
  const int32_t y = 37 - 4 * r;
  if (g.gutter != 0) {
    DrawPins(kBowlingPins, 1);
    if (r <= 4) gfx_DrawImage(ball[r <= 2 ? 3 : 2], g.gutter == 1 ? 8 + 4 * r : 106 - 4 * r, y);
    return;
  }
  const int32_t x = g.deck_x - 7;
  if (g.ball_number == 2) {
    DrawPins(kBowlingPins, 1);
    if (r <= 4) gfx_DrawImage(ball[r == 0 ? 3 : 2], x, y);
    return;
  }
  switch (r) {
    case 0:
    case 1:
      DrawPins(kBowlingPins, 1);
      gfx_DrawImage(ball[3], x, y);
      break;
    case 2:
    case 3:
      // The ball is among the pins in rows 2 and 3, so it goes over pins 10 to 4 and under 3 to 1.
      // In row 4 it is drawn before the pins and appears behind them.
      DrawPins(kBowlingPins, 4);
      gfx_DrawImage(ball[2], x, y);
      DrawPins(3, 1);
      break;
    case 4:
      gfx_DrawImage(ball[3], x, y);
      DrawPins(kBowlingPins, 1);
      break;
    default: DrawPins(kBowlingPins, 1); break;
  }
}

}  // namespace
}  // namespace bowling

using namespace bowling;

void bowling_FallStep(int32_t pin) {
  if (pin >= 1 && pin <= kBowlingPins) Fall(pin);
}

void bowling_KnockOns(int32_t pin) { KnockOn(pin); }

// Each call plays one row: move the ball, turn earlier knocks into hits, test the row's windows,
// let the hit pins fall a step, then draw. Rows 4 and 5 add no hits and only let the falls
// continue. After six calls the ball is scored.
void bowling_DeckTick() {
  BowlingGame& g = game();
  gfx_ResetClip();
  gfx_DrawImage(art().deck, 0, 0);
  const int32_t r = g.deck_row;
  switch (r) {
    case 0:
      g.row_x[0] = g.deck_x;
      ApplyKnocks();
      if (g.deck_x >= 53 && g.deck_x <= 73) {
        g.hit[1] = 1;
        // Marks a hit slightly to either side of the head pin's middle: 58 or 68 sets the pocket,
        // 63 does not. Fall then uses threshold 0, which makes knock-ons easier.
        g.pocket = (g.deck_x >= 57 && g.deck_x <= 60) || (g.deck_x >= 67 && g.deck_x <= 70) ? 1 : 0;
      }
      break;
    case 1:
      Drift(r);
      g.row_x[1] = g.deck_x;
      ApplyKnocks();
      HitWindows(2, 3);
      break;
    case 2:
      Drift(r);
      g.row_x[2] = g.deck_x;
      ApplyKnocks();
      HitWindows(4, 6);
      break;
    case 3:
      Drift(r);
      g.row_x[3] = g.deck_x;
      ApplyKnocks();
      HitWindows(7, 10);
      ApplyKnocks();
      break;
    default: Drift(r); break;
  }
  g.pin_moved = 0;
  for (int p = 0; p <= kBowlingPins; ++p) {
    if (g.ball_number == 1) {
      if (g.hit[p] == 0) continue;
      // A hit pin comes here again on each later row, so its fall is spread over several ticks.
      Fall(g.hit[p]);
      g.pin_moved = 1;
      // Noted on the last row, so that the second ball neither moves nor draws the pins the first
      // one took, though their hits remain set.
      if (r == 5) g.down_before[p] = p;
    } else if (g.down_before[p] == 0 && g.hit[p] > 0) {
      Fall(g.hit[p]);
      g.pin_moved = 1;
    }
  }
  DrawDeck(r);
  if (g.pin_moved == 1) PlayOnce(kPinsFalling);
  ++g.deck_row;
  if (g.deck_row > 5) {
    // Reset before scoring, so the next ball begins at row 0.
    g.deck_row = 0;
    bowling_ScoreBall();
  }
}
