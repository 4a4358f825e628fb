// Byte buffers on handles (module 556): gaps, deletions and appends of
// bytes and strings, and characters packed into codes.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int32_t kByteBufferFile = 556;

// The data address of `offset` after the change, or null when refused.
void* HandleInsertGap(HZN32MID handle, uint32_t offset, uint32_t count);
void* HandleDeleteBytes(HZN32MID handle, uint32_t offset, uint32_t count);
int HandleTruncate(HZN32MID handle, uint32_t n);
// Appends the second handle's bytes and releases one use of it.
void HandleAppendMID(HZN32MID handle, HZN32MID second);
HZN32MID HandleFromRange(const char* start, const char* end);
void HandleAppendStringMID(HZN32MID handle, HZN32MID second);
void HandleAppendText(HZN32MID handle, const char* start, const char* end);
void HandleAppendString(HZN32MID handle, const char* text);
// Reads the character at `text` into a code, the first byte highest;
// returns the pointer past it (unchanged at the terminator).
const char* TextCharCode(const char* text, uint32_t* code);
// Writes the non-zero bytes of the code, lowest first (a code of 0 writes
// one zero byte); returns the pointer past them.
char* TextPutCode(char* buffer, uint32_t code);
int TextCodeLength(uint32_t code);
