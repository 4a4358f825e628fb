/*
 * Keeps the frame buffers and the animation counters, and passes finished frames to the host's
 * show callback. Frames drawn while no game runs or the screen is not waiting are dropped.
 */
#include "handset_app/MMI/game128/game_screen.h"

#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/gfx.h"

uint8_t game_running = 0;
int32_t game_variant = 0;
int32_t game_cursor = 1;
int32_t game_tick_count = 0;
int32_t game_blink = 0;
int32_t game_phase3 = 0;
int32_t game_phase6 = 0;

namespace {

// Divisible by 2, 3 and 6, so the phases run on smoothly at the wrap: tick 5039 has phases 1, 2
// and 5, and tick 0 has all zero.
constexpr int32_t kTickModulus = 5040;

uint16_t g_buffers[2][kGameSide * kGameSide];

}  // namespace

void GameAnimate() {
  game_tick_count = (game_tick_count + 1) % kTickModulus;
  game_blink = game_tick_count % 2;
  game_phase3 = game_tick_count % 3;
  game_phase6 = game_tick_count % 6;
  gfx_SelectPalette(game_phase6);
}

void GameInitScreen() {
  game_tick_count = game_blink = game_phase3 = game_phase6 = 0;
  gfx_Init(kGameSide, kGameSide, g_buffers[0], g_buffers[1]);
}

void GameFlush(const uint16_t* buffer) {
  if (GameIsActive() == 0 || game_running != 1 || buffer == nullptr) return;
  game_Host().show(buffer);
}

// Any number but 1 gives buffer 0.
uint16_t* GameGetBuffer(int32_t n) { return n == 1 ? g_buffers[1] : g_buffers[0]; }
