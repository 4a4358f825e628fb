/*
 * Turns a sound role into its record by way of a name array indexed by role, so the names must
 * keep the order of the role enum.
 */
#include "handset_app/MMI/game128/daziv_sounds.h"

#include "handset_app/MMI/game128/game_sounds.h"

const uint8_t* daziv_SoundRecord(int32_t role, uint32_t* length) {
  static const char* const kNames[kDazivSoundCount] = {"daziv_title", "daziv_start", "daziv_miss",  "daziv_paddle",
                                                       "daziv_brick", "daziv_over",  "daziv_bonus"};
  // A role outside 0..6 gives null and length 0.
  if (role < 0 || role >= kDazivSoundCount) {
    *length = 0;
    return nullptr;
  }
  return game_FindSound(kNames[role], length);
}
