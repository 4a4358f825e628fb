// Convenience calls over the kit's handles, the growable byte buffer, the
// document memory budget, the image store and the browser globals' life.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/heap.h"

// ---- Handles ----
HZN32MID MemAllocMID(uint32_t size, int level);
int MemSetMIDSize(HZN32MID mid, uint32_t size);
int MemSetMIDSizeLevel(HZN32MID mid, uint32_t size, int level);
void* MemResizeMIDData(HZN32MID mid, uint32_t size);
HZN32MID MemDuplicateMID(HZN32MID mid);
HZN32MID MemDuplicateMIDRelease(HZN32MID mid);
HZN32MID MemNewStringMID(const char* text);
void* MemAppendMID(HZN32MID mid, uint32_t n);
int MemStringsEqualMID(HZN32MID a, HZN32MID b);
int MemLockIfUnlocked(HZN32MID mid);
void MemUnlockUnless(int wasLocked, HZN32MID mid);
void MemAssignMID(HZN32MID* field, HZN32MID mid);
HZN32MID DevResourceToMID(int id);
HZN32MID LocalSrcImageToMID(int code);
HZN32MID LocalSrcImageToStoreMID(int code);

// ---- Growable byte buffer ----
struct MemBuffer {
  HZN32MID mid;
  uint32_t length;
  uint32_t capacity;
  uint32_t step;
};
void MemBufferInit(MemBuffer* buffer, uint32_t step);
// 1 when n more bytes fit.
int MemBufferMakeRoom(MemBuffer* buffer, uint32_t n);
// Appends length bytes (0: the text's own length); 1 on success.
int MemBufferAppend(MemBuffer* buffer, const char* bytes, uint32_t length);
// Appends the URL-escaped form of a terminated text; 1 on success.
int MemBufferAppendEscaped(MemBuffer* buffer, const char* text);
// The handle trimmed to the length, with one use added.
HZN32MID MemBufferDetach(MemBuffer* buffer, uint32_t* length);
void MemBufferFree(MemBuffer* buffer);

// ---- Extra heap region ----
void MemAddExtraRegion(void* area, uint32_t length);
int MemRemoveExtraRegion();

// ---- Document memory budget ----
inline constexpr uint32_t kDocMemHandleCost = 20;
inline constexpr uint32_t kDocMemSmallestBytes = 40960;
inline constexpr uint32_t kDocMemSmallestHandles = 1000;
void DocMemInit();
void DocMemShutdown();
void DocMemComputeLimits();
void DocMemSetScreenReserve();
uint8_t DocMemSetReserveMode(uint8_t bit);
void DocMemSetExternalBytes(uint32_t n);
int DocMemClearOverLimit(int x);
HZN32MID DocMemAllocMID(uint32_t size);
HZN32MID DocMemAdoptMID(HZN32MID mid);
int DocMemResizeMID(HZN32MID mid, uint32_t size);
void DocMemFreeMID(HZN32MID mid);
void DocMemDecUseCount(HZN32MID mid);
int DocMemCheckLimits();
int DocMemWouldExceed(uint32_t bytes, uint32_t handles);

// ---- Image store ----
inline constexpr uint16_t IMAGE_NOT_FOUND = 0xFFFF;
void ImageStoreAddUse(HZN32MID image);
void ImageStoreRelease(HZN32MID image);
uint16_t ImageStoreFind(HZN32MID image);
void ImageStoreTrim();
void ImageStoreClear();
void ImageStoreFree();

// ---- Browser globals ----
extern HZN32MID browser_globals_mid;
void BrowserGlobalsCreate();
void BrowserGlobalsFree();
void BrowserGlobalsReleaseHeld();
int16_t BrowserGetPendingError(int16_t* file, uint16_t* line);
BrowserClockGlobals* ClockGetGlobals();
