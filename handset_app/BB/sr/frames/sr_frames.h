// AMR storage-format frames as the sound recorder checks and packs them:
// one header byte whose bits 6..3 hold the frame type, then the speech
// bits; 0x7C is a one-byte NO_DATA frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint8_t kAmrNoData = 0x7C;
constexpr uint8_t kAmrSidType = 8;
constexpr size_t kAmrSidSize = 6;
// Frame sizes in bytes, header included, by frame type 0..8.
inline constexpr uint8_t kAmrFrameSize[kAmrSidType + 1] = {13, 14, 16, 18, 20, 21, 27, 32, 6};

constexpr uint8_t AmrFrameType(uint8_t header) { return static_cast<uint8_t>(header >> 3 & 0x0F); }

// True when the frames walk from 0 reaches or passes `length`: every
// header other than 0x7C has a frame type of at most 8.
bool sr_CheckAmrFrames(const uint8_t* buffer, size_t length);

// Packs the frames in place: speech frames and 0x7C are kept in order,
// each SID frame shrinks to one 0x7C byte; the first SID frame is saved in
// `sid` (left as it was when there is none). Copies of it then fill the
// tail from `length` down in six-byte steps, 0x7C filling the gap above the
// last speech frame. A frame that would run past `length` ends the walk.
// Returns the end of the last speech frame (0 without one).
size_t sr_PackAmrFrames(uint8_t* buffer, size_t length, std::array<uint8_t, kAmrSidSize>* sid);
