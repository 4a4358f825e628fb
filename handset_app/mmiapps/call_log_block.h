// One call-log entry as the settings store keeps it: a call-log block
// (kDirCallLogBlock + slot, kDirCallLogBlockSize bytes), big-endian:
//   0..3   sequence number, 0 for a free slot (the newest entry the highest)
//   4..5   call type, 6..7 call value (16 bits, signed)
//   8..11  packed date and time
//   12     number length, 13 name length (bytes)
//   14..   the number, then the name, in UTF-8 (kCalBlockTextBytes at most)
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/mmiapps/call_module.h"

inline constexpr size_t kCalBlockTextAt = 14;
inline constexpr size_t kCalBlockTextBytes = kDirCallLogBlockSize - kCalBlockTextAt;

// Writes `e` with `sequence` into `out`. The number comes first and whole
// where it fits; the name takes the room left, both cut at a character
// boundary.
void cal_EncodeCallLogBlock(uint32_t sequence, const CalCallLogEntry& e, uint8_t (&out)[kDirCallLogBlockSize]);
// Reads a block: false for a free slot or one whose lengths do not fit.
bool cal_DecodeCallLogBlock(const uint8_t* block, uint32_t* sequence, CalCallLogEntry* e);
