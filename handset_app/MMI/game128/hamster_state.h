// The state of the hamster game "Zo! Razivor" (game 1): the grid of 42 x
// 35 cells over a hidden stage picture, the hamster, its trail and the
// enemies.
#pragma once

#include <cstdint>

constexpr int32_t kHamsterColumns = 42;
constexpr int32_t kHamsterRows = 35;
constexpr int32_t kHamsterCells = kHamsterColumns * kHamsterRows;
constexpr int32_t kHamsterStages = 20;
constexpr int32_t kHamsterMaxEnemies = 14;
constexpr int32_t kHamsterPowerUps = 3;
constexpr int32_t kHamsterPowerUpTicks = 40;
constexpr int32_t kHamsterFullProgress = 40;
constexpr int32_t kHamsterWholeField = 30;
constexpr int32_t kHamsterDead = 3;
constexpr int32_t kHamsterGone = 5;
constexpr int32_t kHamsterRespawn = 200;
constexpr int32_t kHamsterStanding = -1;

// Cell values.
constexpr uint8_t kHamsterOpen = 0;
constexpr uint8_t kHamsterClaimed = 1;
constexpr uint8_t kHamsterTrail = 2;

// Screen states.
enum : int32_t {
  kHamsterTitle = 0,
  kHamsterPlay = 1,
  kHamsterNextStage = 2,
  kHamsterGameOver = 3,
  kHamsterCleared = 4,
  kHamsterAllCleared = 5,
  kHamsterFinished = 6,
};

// Power-up slots.
enum : int32_t { kHamsterFast = 0, kHamsterSlow = 1, kHamsterLife = 2 };

struct HamsterEnemy {
  int32_t column;
  int32_t row;
  int32_t state;
  int32_t direction;
  int32_t kind;
};

struct HamsterGame {
  int32_t variant;
  int32_t cursor;
  int32_t screen;
  int32_t stage;
  int32_t lives;
  float score;
  int32_t sound_on;
  int32_t column;
  int32_t row;
  int32_t direction;
  int32_t frame;
  int32_t death;
  int32_t origin_column;
  int32_t origin_row;
  int32_t fly_column;
  int32_t fly_row;
  // Cells as (column << 8 | row); trail entry 0 is the origin.
  uint16_t trail[kHamsterCells];
  int32_t trail_count;
  uint16_t fill[kHamsterCells];
  int32_t fill_count;
  int32_t box_left;
  int32_t box_top;
  int32_t box_right;
  int32_t box_bottom;
  int32_t claimed;
  int32_t progress;
  int32_t power[kHamsterPowerUps];
  int32_t granted;
  int32_t dash;
  int32_t screen_counter;
  int32_t title_counter;
  int32_t redraw;
  int32_t claim_flag;
  int32_t enemy_count;
  HamsterEnemy enemies[kHamsterMaxEnemies];
  // Column by column: index column * 35 + row.
  uint8_t grid[kHamsterCells];
  uint8_t scratch[kHamsterCells];
};

// The game's state (tests read and set it).
HamsterGame& hamster_Game();

inline int32_t hamster_Index(int32_t column, int32_t row) { return column * kHamsterRows + row; }
inline uint16_t hamster_Entry(int32_t column, int32_t row) {
  return static_cast<uint16_t>(column << 8 | row);
}
