// Compression of EMS extended objects: a stream of literal blocks (a byte
// 0x80 | n, then n bytes, n 1 to 127) and slices (a big-endian word with
// bit 15 clear, bits 14-9 the length 3 to 63, bits 8-0 the offset 1 to
// 511: copy `length` bytes from `offset` bytes before the end of the
// output). With `write` 0 the functions only count.
#pragma once

#include <cstdint>

inline constexpr uint16_t kLzssMaxLiterals = 127;
inline constexpr uint16_t kLzssMinSlice = 3;
inline constexpr uint16_t kLzssMaxSlice = 63;
inline constexpr uint16_t kLzssMaxOffset = 511;
// LZSSExpand's answer for a stream it refuses.
inline constexpr uint32_t kLzssMalformed = 0xFFFFFFFFu;

// The compressed length; incompressible data grows by one byte per 127.
uint32_t LZSSCompress(const uint8_t* source, uint8_t* destination, uint32_t length, int write);
// The expanded length, or kLzssMalformed for a slice of offset 0 or beyond
// the bytes produced, a slice word or a literal block cut at the input's
// end, or output beyond `capacity` bytes; counting mode checks the same.
uint32_t LZSSExpand(const uint8_t* source, uint8_t* destination, uint32_t length, int write, uint32_t capacity);
// One literal block of count bytes at *position, which advances by count
// + 1; count 0 writes nothing.
void WriteOutLiterals(const uint8_t* source, uint16_t count, uint8_t* destination, uint32_t* position, int write);
