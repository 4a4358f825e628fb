// The daziv-aziz game's sounds: sound records (format byte, a spare byte,
// then SMAF data) by role.
#pragma once

#include <cstdint>

enum : int32_t {
  kDazivSoundTitle = 0,
  kDazivSoundStart,
  kDazivSoundMiss,
  kDazivSoundPaddle,
  kDazivSoundBrick,
  kDazivSoundOver,
  kDazivSoundBonus,
  kDazivSoundCount,
};

// The record of a role and the length of its SMAF data; null when the
// role has no record.
const uint8_t* daziv_SoundRecord(int32_t role, uint32_t* length);
