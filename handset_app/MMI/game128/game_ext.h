// The services the games call (sound, vibration, timers, saved data, the
// clock, random numbers), the game timer table, and what the screen side of
// the MMI gives the games (installed by the look engine at start).
#pragma once

#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"

// The screen side: the script interpreter's state, the copy of a 128 x 128
// RGB565 buffer to the top of the screen (refreshed), a refresh of a
// rectangle, the vibration flag of the MMI and the real-time clock. The
// defaults show nothing, answer state 0 and a zero clock.
struct GameHost {
  uint8_t (*me_state)();
  void (*show)(const uint16_t* buffer);
  void (*invalidate)(int16_t x, int16_t y, uint16_t width, uint16_t height);
  void (*set_vibration_flag)(uint8_t on);
  void (*date_time)(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute, int32_t* second);
};
// Installs the screen side; null entries keep the default.
void game_SetHost(const GameHost& host);
const GameHost& game_Host();

// The interpreter state of the game screen's wait.
constexpr uint8_t kGameWaitState = 180;

constexpr int kGameTimers = 3;
constexpr int kGameTimerGames = 9;
constexpr uint16_t kGameStoreBlock = eep::block::HEE_GAME_STORE_1;  // + game number
constexpr int kGameStoreSize = 82;
constexpr int kGameStoredGames = 3;
constexpr uint8_t kGameSoundSmaf = 2;
constexpr uint32_t kGameVibrateUnitMs = 800;

struct GameTimer {
  int32_t period;
  int32_t repeat;
};
// The running timers (period 0: not running).
const GameTimer& game_Timer(int t);
// The running game's row of the timer table.
const GameTimer& game_TableTimer(int t);
// The kernel ticks of a period in milliseconds (1/128 s, rounded up).
uint32_t game_PeriodTicks(int32_t ms);

void gext_PlaySound(const uint8_t* record, uint32_t length);
void gext_StopSound();
void gext_StartVibrate(int32_t count);
void gext_StopVibrate();
void gext_StartTimer(int32_t timer, int32_t ms, int32_t repeat);
void gext_StopTimer(int32_t timer);
void gext_SetTimer(int32_t timer, int32_t ms, int32_t repeat);
void gext_KillTimer(int32_t timer);
void GameClearTimers();
void GameStopTimers();
void GameRestartTimers();
// Clears a repeat flag of a running timer whose period is 0.
void game_ClearRepeat(int t);
// After an expiry: restarts a repeating timer, else clears it.
void game_TimerExpired(int t);
void gext_GetDateTime(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                      int32_t* second);
// a + (random mod (b - a)); a when b <= a.
int32_t gext_Random(int32_t a, int32_t b);
void gext_SeedRandom(uint32_t seed);
// Replaces the random source (null: the C library's); tests script it.
void game_SetRandomSource(int32_t (*source)());

// The shell's variables the services read.
extern int32_t game_index;
extern uint8_t game_volume;
extern uint8_t game_speed;
// 1 while the game screen waits for events.
int32_t GameIsActive();
// Adds the console command that seeds the games' random numbers.
void game_AddConsoleCommands();
