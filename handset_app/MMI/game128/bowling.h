// The bowling game: ten frames of ten-pin bowling for one player, two
// players on one handset, or a player against the handset. Its screens,
// the play phases with the aim, the meters and the ball's run, the pin deck
// and the score sheet; driven by the shell through its entry.
#pragma once

#include <cstdint>

constexpr int kBowlingFrames = 10;
constexpr int kBowlingPins = 10;
constexpr int kBowlingBalls = 5;
constexpr int kBowlingPathPoints = 14;

// Screens.
enum : int32_t {
  kBowlingTitle = 11,
  kBowlingModeMenu = 12,
  kBowlingBowlerChoice = 13,
  kBowlingBallChoice = 14,
  kBowlingPlay = 15,
  kBowlingInstructions = 16,
};
// Modes.
enum : int32_t { kBowlingOnePlayer = 0, kBowlingTwoPlayers = 1, kBowlingAgainstHandset = 2 };
// Control steps.
enum : int32_t {
  kBowlingPosition = 0,
  kBowlingSpinRunning = 1,
  kBowlingPowerRunning = 2,
  kBowlingSheetShown = 5,
  kBowlingResultShown = 7,
  kBowlingSkip = 10,
};

// One side's score record; entries 0..9 are frames 1..10.
struct BowlingScore {
  int32_t roll1[11];
  int32_t roll2[11];
  int32_t roll3[11];
  int32_t frame_pins[11];
  int32_t running[11];
  int32_t total[11];
  int32_t strike[11];
  int32_t spare[11];
  int32_t settled[11];  // 1 once the frame's total is final
  int32_t balls[11];    // balls recorded in the frame
  int32_t tenth_done;   // 1 once the tenth frame is complete
};

struct BowlingGame {
  int32_t screen;
  int32_t menu_cursor;
  int32_t ball_cursor;
  int32_t phase;
  int32_t redraw;
  int32_t mode;
  int32_t bowling_side;
  int32_t scoring_side;
  int32_t human_side;
  int32_t chosen_side;
  int32_t ball[2];
  int32_t pick_step;
  int32_t control_step;
  int32_t plain;
  int32_t sound_on;
  int32_t sound_playing;
  int32_t blink;
  int32_t idle;
  int32_t instructions_page;

  // The throw.
  int32_t bowler_x;
  int32_t aim_step;
  int32_t meter_value;
  int32_t meter_direction;
  int32_t meter_state;
  int32_t spin;
  int32_t power_count;
  int32_t power_level;
  int32_t power_drawn;
  int32_t spin_drawn;
  int32_t path_steps;
  int32_t path_x[kBowlingPathPoints];
  int32_t path_y[kBowlingPathPoints];
  int32_t path_high[kBowlingPathPoints];
  int32_t path_low[kBowlingPathPoints];
  int32_t path_raw_y[kBowlingPathPoints];
  int32_t path_outside[kBowlingPathPoints];
  int32_t run_step;  // the path point the ball is at during the run
  int32_t previous_x;
  int32_t previous_y;
  int32_t deck_x;
  int32_t gutter;
  int32_t ball_number;
  int32_t sweep;
  int32_t sweep_x;
  int32_t sweep_y;
  int32_t deck_row;
  int32_t animation_step;
  int32_t cpu_target_x;
  int32_t cpu_meter_target;
  int32_t cpu_power_wait;
  int32_t cpu_counter;
  int32_t background_pending;

  // The pin deck; entries 1..10 are pins 1..10.
  int32_t hit[11];
  int32_t down_before[11];
  int32_t knock1[11];
  int32_t knock2[11];
  int32_t lean[11];
  int32_t previous_lean[11];
  int32_t dx[11];
  int32_t drop[11];
  int32_t back[11];
  int32_t row_x[4];
  int32_t pocket;
  int32_t threshold;
  int32_t pin_moved;

  // Scoring.
  BowlingScore score[2];
  int32_t frame[2];
  int32_t roll_state;
  int32_t reaction;
};

// The game's record (read and set by tests).
BowlingGame& bowling_State();
// The entry the shell calls.
int32_t bowling_Entry(int32_t event, int32_t value);

// Full reset of scores, pins and throw (phase 0 and a new game).
void bowling_FullReset();
// One tick of the play phase machine.
void bowling_PlayTick();
// One tick of the pin deck (phases 5, 6 and 55).
void bowling_DeckTick();
// The ball's path from bowler x, spin and path steps (phase 4).
void bowling_ComputePath();
// Records the pins down after the deck's last row, by phase.
void bowling_ScoreBall();
// Totals of a side's frames 0..last.
void bowling_ComputeTotals(int32_t side, int32_t last);
// The pins down (hit above 0).
int32_t bowling_PinsDown();
// Clears the pin arrays (a new rack).
void bowling_ClearPins();
// Returns the motion fields to upright (after a scored ball).
void bowling_ResetPinMotion();
// One fall step of pin p, and the knock-ons of its dx and back offset
// into the current ball's knocks.
void bowling_FallStep(int32_t pin);
void bowling_KnockOns(int32_t pin);
