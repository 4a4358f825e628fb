// The played list of melody 133, which the messaging layer's iMelody
// player fills and the tone-melody engine reads while the melody plays:
// 32-bit words, a note as (0x8000 | tone code) << 16 | duration, a rest as
// the duration alone, the end word last. Durations count 2.5 ms (the
// player writes trunc(ms / 20) x 8); tone codes 110 to 181 are the notes c
// of octave 1 to b of octave 6 (a of octave 4, code 155, is 880 Hz).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

inline constexpr uint32_t kMelEmsEndWord = 0xFF000000u;
inline constexpr uint16_t kMelEmsNoteFlag = 0x8000;
inline constexpr size_t kMelEmsListWords = 721;  // 720 tones and the end word
inline constexpr uint16_t kMelEmsFirstTone = 110, kMelEmsLastTone = 181, kMelEmsToneA4 = 155;
inline constexpr uint16_t kMelEmsA4Hz = 880;

extern std::atomic<const uint32_t*> gMelEmsPlayedList;
// Held while the list is written and while the engine copies it.
std::mutex& mel_EmsListLock();
