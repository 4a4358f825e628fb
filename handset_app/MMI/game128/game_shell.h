// The game shell: the descriptor table, the common menu, play, name entry,
// high scores and help around each game's entry, the one suspended game,
// the key tables and the game volume; what the look engine's game opcodes
// call.
#pragma once

#include <cstdint>

#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_table.h"

constexpr uint8_t kGameKeyDigit = 3;
constexpr uint8_t kGameKeyVolUp = 16;
constexpr uint8_t kGameKeyVolDown = 19;
constexpr uint8_t kGameMaxVolume = 5;

extern uint8_t CurGame;
extern int32_t game_state;
extern int32_t game_menu_paused;
extern int32_t game_pause_pending;
extern int32_t game_suspended;
extern int32_t game_suspended_kind;

// The module table's init: volume 3, speed cut 35.
void game0_Init();
void game_task(uint8_t game);
void mmi_Game(int32_t kind, int32_t value);
int32_t GameKeyEvent(uint8_t code, uint8_t digit, uint8_t flag);
void Game_6Timer(uint8_t timer);
void Game_8End();
void GameSuspend(void* data);
void GameResume(void* data);
void GameRefresh(int32_t n);
int32_t GameHasSuspended();
int32_t GameDispatch(int32_t kind, int32_t value);
// Resets the shell's variables to those of a handset just started (tests).
void game_ResetShell();
