// Pointer memory over handles, reference-counted shared buffers, the WAP
// uintvar and the network framework's global record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int32_t kModulePtrMem = 37291;
inline constexpr int32_t kModuleSharedBuf = 37292;
inline constexpr uint32_t kPtrMemMax = 0x3FFFF;

// A block of `size` bytes (1 to 262143) in a handle locked for its life;
// null when refused or short of memory.
void* PtrMemAlloc(uint32_t size);
void PtrMemFree(void* pointer);

// A shared buffer's 12-byte header as the kit lays it out (the data
// pointer is kept as an offset-free host pointer beside it).
struct SharedBuffer {
  uint8_t lock;
  uint8_t count;
  uint8_t reserved[2];
  uint32_t size;
  void* data;  // external data, or null when the data follow the header
};
inline constexpr uint32_t kSharedBufHeader = 12;
using SharedAllocFn = void* (*)(uint32_t size);
using SharedFreeFn = void (*)(void* block);

SharedBuffer* SharedBufCreate(SharedAllocFn allocFunc, uint32_t size);
SharedBuffer* SharedBufWrap(SharedAllocFn allocFunc, void* data, uint32_t size);
void* SharedBufData(SharedBuffer* header);
uint32_t SharedBufSize(const SharedBuffer* header);
// The new count; at 255 (lock, reference) or 0 (unlock) the call is
// refused with its report and the count stays.
uint8_t SharedBufLock(SharedBuffer* header);
uint8_t SharedBufUnlock(SharedBuffer* header);
uint8_t SharedBufAddRef(SharedBuffer* header);
void SharedBufRelease(SharedFreeFn freeFunc, SharedBuffer* header);
void SharedBufFree(SharedFreeFn freeFunc, SharedBuffer* header);
void SharedBufFreeRaw(SharedFreeFn freeFunc, void* block);

// Uintvar (WAP-230): at most 5 bytes, no leading 0x80.
uint32_t UintvarLength(const uint8_t* data, uint32_t available);
uint32_t UintvarDecode(uint32_t* value, const uint8_t* data, uint32_t available);
uint32_t UintvarEncode(uint32_t value, uint8_t* buffer, uint32_t size);

// The network framework's 256-byte global record, locked high.
struct FrameworkGlobals {
  uint32_t notifications[10];
  uint32_t nullSocket;  // netinet.sockets.nullSocket
  uint32_t tlsLayer;
  uint32_t tlsContext;
  uint32_t certificates[16];
  uint8_t randomSeed[128];
  uint32_t sessionCache[3];
};
static_assert(sizeof(FrameworkGlobals) == 256, "framework_globals is 256 bytes");
extern HZN32MID framework_globals_mid;
extern FrameworkGlobals* framework_globals_ptr;
// 1 when the record exists afterwards.
int FrameworkGlobalsCreate();
void FrameworkGlobalsDestroy();

// The first steps of the browser start: the layout's bookkeeping cleared
// and the TLS library's algorithms registered.
void KitStartupResets(uint32_t value);
