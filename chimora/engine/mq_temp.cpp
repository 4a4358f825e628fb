// The scratch arena and the engine's small helpers.
#include "chimora/engine/mq_temp.h"

namespace chimora {

namespace {
uint8_t* g_TempBase = nullptr;
uint32_t g_TempSize = 0;
uint32_t g_TempUsed = 0;
uint32_t g_TempMax = 0;
}  // namespace

// Starts the arena afresh on memory the caller provides. g_TempMax is not reset, so the peak
// carries over from earlier arenas.
void mQ_InitTemp(void* base, uint32_t size) {
  g_TempBase = static_cast<uint8_t*>(base);
  g_TempSize = size;
  g_TempUsed = 0;
}

void* mQ_AllocTemp(uint32_t bytes) {
  // Comparing with the space left avoids the overflow that adding bytes to g_TempUsed could cause.
  if (g_TempBase == nullptr || bytes > g_TempSize - g_TempUsed) return nullptr;
  void* p = g_TempBase + g_TempUsed;
  // Sizes are not rounded up, so after a request of 5 bytes the next block starts 5 bytes on.
  g_TempUsed += bytes;
  if (g_TempUsed > g_TempMax) g_TempMax = g_TempUsed;
  return p;
}

// Gives back the most recent bytes, so blocks must be freed in reverse order.
void mQ_FreeTemp(uint32_t bytes) { g_TempUsed = bytes > g_TempUsed ? 0 : g_TempUsed - bytes; }

void* mQ_GetTempPtr() { return g_TempBase + g_TempUsed; }

void mQ_SetTempPtr(void* p) {
  const auto* b = static_cast<uint8_t*>(p);
  // A pointer outside the arena is ignored; one just past its end means full.
  if (g_TempBase != nullptr && b >= g_TempBase && b <= g_TempBase + g_TempSize)
    g_TempUsed = static_cast<uint32_t>(b - g_TempBase);
}

uint32_t mQ_GetTempUsed() { return g_TempUsed; }
uint32_t mQ_GetTempMax() { return g_TempMax; }

void SetIfLower_long(int32_t* at, int32_t v) {
  if (*at > v) *at = v;
}
void SetIfLower_int(int32_t* at, int32_t v) { SetIfLower_long(at, v); }
void SetIfLower_long_long(int32_t* at, int32_t v) { SetIfLower_long(at, v); }

int32_t GetTimeScale(uint32_t code) {
  switch (code & 0xFF) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 5;
    case 16: return 10;
    case 17: return 20;
    case 18: return 40;
    case 19: return 50;
    default: return 0;
  }
}

// The signed difference copes with counter wrap: 5 is after 0xFFFFFFFB by 10.
int IsAfter(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0 ? 1 : 0; }

}  // namespace chimora
