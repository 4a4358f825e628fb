// The sound settings of the default SETTINGS section: the ring level
// table (HEE_MELLEVEL_BITFIELDS: levels 1 to 5 as 6-bit fields of a
// big-endian word, level 0 being silence) and the melody volume step that
// picks one of them (bits 1 to 3 of HEE_SOUNDSET_BITFIELDS' second byte);
// in the default ORVEX section, the ringtone (HEE_ORVEX_CALL_SETTINGS'
// byte 5): the first built-in melody, the one a call rings with until
// another is chosen.
#pragma once

#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"

namespace eep {

constexpr uint16_t kRingLevelsBlock = block::HEE_MELLEVEL_BITFIELDS;
constexpr uint8_t kDefaultRingLevels[5] = {8, 12, 16, 20, 24};
constexpr uint16_t kSoundSetBlock = block::HEE_SOUNDSET_BITFIELDS;
constexpr int kMelodyVolumeByte = 1;
constexpr int kMelodyVolumeShift = 1;
constexpr uint8_t kDefaultMelodyVolume = 4;
constexpr uint16_t kCallSettingsBlock = block::HEE_ORVEX_CALL_SETTINGS;
constexpr int kRingMelodyByte = 5;
constexpr uint8_t kDefaultRingMelody = 1;

}  // namespace eep
