// The games' sounds, generated at build time from data/games: sound
// records (format byte 2, a spare byte, then SMAF data) by name.
#pragma once

#include <cstdint>

// The record of a sound and the length of its SMAF data (into *length
// unless it is null), or null (length 0) for a name without a sound.
const uint8_t* game_FindSound(const char* name, uint32_t* length);
