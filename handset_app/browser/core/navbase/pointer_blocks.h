// Pointer-style blocks: memory of a requested length whose owning handle
// (as its index) sits in the 4 bytes in front of the returned address, so
// that the block is freed from the address alone.
#pragma once

#include <cstdint>

inline constexpr int32_t kPointerBlockFile = 954;

void* MemAllocPtr(uint32_t length);
// A null address allocates; else the block is resized, its bytes kept.
void* MemReallocPtr(void* address, uint32_t length);
void MemFreePtr(void* address);
// As MemAllocPtr, the handle locked high (the script interpreter's heap).
void* MemAllocHighPtr(uint32_t length);
void MemFreeHighPtr(void* address);
