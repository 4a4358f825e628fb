// Fixed-address memory for code that cannot use handles: small requests
// from one arena (a handle locked high for the kit's life, holding a
// first-fit chunk list), larger ones as locked handles of their own.
// Chunk headers are four 32-bit words: prev and next as arena offsets, the
// in-use size, and the handle index of a large block (0 in the arena).
// The pool is single-threaded: it is not the process-wide allocator of
// OpenSSL, which other threads call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr uint32_t kPoolArenaBase = 81920;
inline constexpr uint32_t kPoolPerRootCertificate = 5632;
inline constexpr uint32_t kPoolLargestChunk = 1200;

void PoolInit();
void PoolShutdown();
void* PoolMalloc(size_t size);
void* PoolMallocMayFail(size_t size);
void* PoolRealloc(void* pointer, size_t size);
void* PoolReallocMayFail(void* pointer, size_t size);
void PoolFree(void* pointer);
HZN32MID PoolGetMID(void* pointer);
int PoolCheck();
void PoolFillFree(uint8_t byte);
