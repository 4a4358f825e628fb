// The two off-screen frame buffers of the games, the animation counters
// and the copy of buffer 0 to the screen.
#pragma once

#include <cstdint>

// The side of the square frame buffers, in pixels.
constexpr int kGameSide = 128;

extern uint8_t game_running;
extern int32_t game_variant;
extern int32_t game_cursor;
extern int32_t game_tick_count;
extern int32_t game_blink;
extern int32_t game_phase3;
extern int32_t game_phase6;

// The animation step: counters forward (modulo 5040), palette game_phase6
// selected.
void GameAnimate();
// Binds the drawing library to the two buffers, counters zeroed.
void GameInitScreen();
// Shows the buffer's 128 rows while the game screen waits and a game runs.
void GameFlush(const uint16_t* buffer);
uint16_t* GameGetBuffer(int32_t n);
