// The least form of the game framework, which the program does not hold:
// what the look engine's game opcodes read and call. No game of its own:
// a started game runs until its end is asked for.
#pragma once

#include <cstdint>

// The game running (1) and the number of the game started.
extern uint8_t gv_GameRunning;
extern uint8_t gv_CurrentGame;
// Starts game `game`.
void game_task(uint8_t game);
// Game timer `timer` expired.
void Game_6Timer(uint8_t timer);
// Ends the running game.
void Game_8End();
// A key event for the running game.
void GameKeyEvent(uint8_t code, uint8_t value, uint8_t kind);
// The stored game screen comes back.
void GameResume(void* data);
