/*
 * Holds the one value-initialised game state, created on first call.
 */
#include "handset_app/MMI/game128/hamster_state.h"

HamsterGame& hamster_Game() {
  static HamsterGame game{};
  return game;
}
