// The engine's scratch arena (2048 bytes, last in first out) and its small
// helpers.
#pragma once

#include <cstdint>

namespace chimora {

inline constexpr uint32_t kTempBytes = 2048;

// Scratch arena, last in first out.
void mQ_InitTemp(void* base, uint32_t size);
void* mQ_AllocTemp(uint32_t bytes);
void mQ_FreeTemp(uint32_t bytes);
void* mQ_GetTempPtr();
void mQ_SetTempPtr(void* p);
uint32_t mQ_GetTempUsed();
uint32_t mQ_GetTempMax();

void SetIfLower_long(int32_t* at, int32_t v);
void SetIfLower_int(int32_t* at, int32_t v);
void SetIfLower_long_long(int32_t* at, int32_t v);
// Milliseconds per tick of a SMAF time-base code; 0 for an unknown one.
int32_t GetTimeScale(uint32_t code);
// 1 when a is after b (times that may wrap).
int IsAfter(uint32_t a, uint32_t b);

}  // namespace chimora
