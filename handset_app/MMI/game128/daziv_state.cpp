/*
 * Holds the one game state, zero-initialised on first use and handed out by reference.
 */
#include "handset_app/MMI/game128/daziv.h"

DazivGame& daziv_State() {
  static DazivGame game{};
  return game;
}
