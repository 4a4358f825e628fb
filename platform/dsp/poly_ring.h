// The ringtone path of the DSP firmware: its two commands, its four
// events, the command ring of area 4 and the DAC filter words. Every field
// is a 16-bit word of the shared block (ShmGet16/ShmPut16).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::dsp {

// Commands: 93 starts playing the ring (op1 samples per block, op2 output
// mode 0 narrowband, 1 wideband); 94 cancels.
inline constexpr uint16_t kCmdPolyStart = 93;
inline constexpr uint16_t kCmdPolyCancel = 94;

// Events (the code of a status entry).
inline constexpr uint16_t kStatusPolyConsumed = 28;  // records taken: more wanted
inline constexpr uint16_t kStatusPolyEmpty = 29;     // the ring ran empty
inline constexpr uint16_t kStatusPolyDone = 30;      // end record played
inline constexpr uint16_t kStatusPolyCancelled = 31;

// Area 4: a ring of kPolyRingWords words, then the write index (host), the
// read index (DSP) and five words of voice-finished bits (bit v % 16 of
// word v / 16 for note voice v; bits 0 to 3 of the fifth for the stream
// voices). A record is a length word n and n words; n = 0 ends the stream.
inline constexpr unsigned kPolyArea = 4;
inline constexpr unsigned kPolyRingWords = 4080;
inline constexpr size_t kPolyWriteIndex = 2 * 4080;
inline constexpr size_t kPolyReadIndex = 2 * 4081;
inline constexpr size_t kPolyFinished = 2 * 4082;
inline constexpr unsigned kPolyFinishedWords = 5;
inline constexpr unsigned kPolyNoteVoices = 64;
inline constexpr unsigned kPolyStreamVoices = 4;
inline constexpr size_t PolyRingOffset(unsigned word) { return 2 * static_cast<size_t>(word); }

// The DAC filter: five sections of five words from this byte offset of the
// shared block (area 0's base), section k at kPolyFilter + 10 k.
inline constexpr size_t kPolyFilter = 0x2142;
inline constexpr unsigned kPolyFilterSections = 5;
inline constexpr unsigned kPolyFilterWords = 5;

}  // namespace plat::dsp
