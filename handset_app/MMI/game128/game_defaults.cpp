/*
 * Records which game was started and whether it runs; timer, key and resume calls do nothing.
 */
#include "handset_app/MMI/game128/game_defaults.h"

uint8_t gv_GameRunning = 0;
uint8_t gv_CurrentGame = 0;
void game_task(uint8_t game) {
  gv_CurrentGame = game;
  gv_GameRunning = 1;
}
void Game_6Timer(uint8_t) {}
void Game_8End() { gv_GameRunning = 0; }
void GameKeyEvent(uint8_t, uint8_t, uint8_t) {}
void GameResume(void*) {}
