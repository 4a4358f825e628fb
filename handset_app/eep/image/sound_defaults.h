// The sound settings of the default SETTINGS section: the ring level
// table (block 0x0F02: levels 1 to 5 as 6-bit fields of a big-endian word,
// level 0 being silence) and the melody volume step that picks one of
// them (bits 1 to 3 of block 0x0F01's second byte).
#pragma once

#include <cstdint>

namespace eep {

constexpr uint16_t kRingLevelsBlock = 0x0F02;
constexpr uint8_t kDefaultRingLevels[5] = {8, 12, 16, 20, 24};
constexpr uint16_t kSoundSetBlock = 0x0F01;
constexpr int kMelodyVolumeByte = 1;
constexpr int kMelodyVolumeShift = 1;
constexpr uint8_t kDefaultMelodyVolume = 4;

}  // namespace eep
