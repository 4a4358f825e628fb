// Game 0, "Daziv aziz": a brick-breaking game on a honeycomb of bricks with
// a tilting paddle, falling items and a bonus stage of honey pots and bees.
// The state lives in daziv_state.cpp, the rules and keys in daziv.cpp, the
// screens in daziv_draw.cpp.
#pragma once

#include <cstdint>

constexpr int kDazivColumns = 13;
constexpr int kDazivRows = 9;
constexpr int kDazivStageSize = kDazivColumns * kDazivRows;
constexpr int kDazivStageCount = 51;
constexpr int32_t kDazivBonusStage = 50;
constexpr int kDazivItems = 3;
constexpr int kDazivBees = 10;
constexpr int kDazivPotColumns = 7;
constexpr int kDazivPotRows = 8;
constexpr uint8_t kDazivUnbreakable = 4;
constexpr int32_t kDazivMaxLives = 3;
constexpr int32_t kDazivTickMs = 180;
// Ticks between the end of a lost ball's flash and the life it takes.
constexpr int32_t kDazivMissDelay = 5;
// The saved chapter: bytes of the hamster's saved-data block (game 1).
constexpr int32_t kDazivChapterGame = 1;
constexpr int kDazivChapterByte = 80;
constexpr int kDazivCheckByte = 81;
constexpr uint8_t kDazivCheckValue = 99;

// The stage blocks 0..50, row by row (generated from data/games).
extern const uint8_t kDazivStages[kDazivStageCount][kDazivStageSize];

enum : int32_t {
  kDazivSelect = 0,
  kDazivStart = 2,
  kDazivPlay = 3,
  kDazivOver = 4,
  kDazivBonusCleared = 5,
  kDazivChapter = 7,
};
enum : int32_t { kDazivNormal = 0, kDazivPiercing = 1, kDazivCatching = 3 };
enum : int32_t { kDazivFlat = 0, kDazivTiltRight = 1, kDazivTiltLeft = 2 };
enum : int32_t {
  kDazivItemFree = 0,
  kDazivItemNormal = 3,
  kDazivItemPierce = 4,
  kDazivItemCatch = 5,
  kDazivItemWide = 6,
};

struct DazivItem {
  int32_t kind;
  int32_t x;
  int32_t y;
};

struct DazivBee {
  int32_t active;
  int32_t kind;
  int32_t x;
  int32_t y;
  int32_t dx;
  int32_t dy;
  int32_t image;
};

struct DazivGame {
  int32_t variant;
  int32_t cursor;
  int32_t screen;
  int32_t stage;
  int32_t unlocked;
  int32_t lives;
  int32_t score;
  int32_t next_life;
  int32_t sound;
  int32_t counter;
  int32_t done;
  int32_t x;
  int32_t y;
  int32_t prev_x;
  int32_t prev_y;
  int32_t dx;
  int32_t dy;
  int32_t speed;
  int32_t start_dx;
  int32_t moving;
  int32_t special;
  int32_t special_count;
  int32_t streak;
  int32_t miss;
  int32_t flash;
  int32_t miss_delay;
  int32_t paddle_x;
  int32_t paddle_y;
  int32_t paddle_w;
  int32_t paddle_h;
  int32_t paddle_speed;
  int32_t wide;
  int32_t tilt;
  int32_t slope_left;
  int32_t slope_right;
  int32_t slope_base;
  int32_t brick_c;
  int32_t brick_r;
  int32_t targets;
  int32_t breakable;
  uint8_t bricks[kDazivRows][kDazivColumns];
  DazivItem items[kDazivItems];
  uint8_t pots[kDazivPotRows][kDazivPotColumns];
  DazivBee bees[kDazivBees];
};

// The game's state (tests set and read it).
DazivGame& daziv_State();
// The entry of the game event protocol.
int32_t daziv_Entry(int32_t event, int32_t argument);

// The rules, for the tests: a new game, a stage's set-up, one ball move
// with everything that follows it, one play tick, the brick and pot tests
// at a point (true on a hit, the cell in brick_c/brick_r or *c, *r).
void daziv_NewGame();
void daziv_SetUpStage();
void daziv_Move();
int32_t daziv_PlayTick();
bool daziv_BrickTest(int32_t px, int32_t py);
bool daziv_PotTest(int32_t px, int32_t py, int32_t* c, int32_t* r);
void daziv_SetTilt(int32_t tilt);
void daziv_Launch();
void daziv_AddScore(int32_t points);
// The saved chapter: loaded (0 after a fresh set-up) and raised.
int32_t daziv_LoadChapter();
void daziv_RaiseChapter(int32_t chapter);

// The screens (daziv_draw.cpp).
void daziv_DrawMenu();
void daziv_DrawStageBackground();
void daziv_DrawPlay(bool advance_flash);
void daziv_DrawScreen(bool advance);
void daziv_DrawScoreBackground();
void daziv_DrawHelp();
void daziv_DrawSoundOff();
