// The hamster game's screens and sounds: the play frame over its cached
// scene, the other screens, and the sound of each role.
#pragma once

#include <cstdint>

#include "handset_app/MMI/game128/hamster_state.h"

void hamster_DrawPlay();
void hamster_DrawScreen();
void hamster_DrawMenu();
void hamster_DrawTitle();
void hamster_DrawFinish();
void hamster_DrawHelp();
void hamster_DrawStagePicture();
void hamster_DrawSoundOff();
// The sounds by role, played when sound is on.
enum : int32_t {
  kHamsterSoundTitle,
  kHamsterSoundDeath,
  kHamsterSoundClaim,
  kHamsterSoundClaimFast,
  kHamsterSoundClaimSlow,
  kHamsterSoundClaimLife,
  kHamsterSoundCleared,
  kHamsterSoundNextStage,
  kHamsterSoundAllCleared,
};
void hamster_PlaySound(int32_t role);
