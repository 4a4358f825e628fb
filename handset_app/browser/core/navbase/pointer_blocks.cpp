/*
 * Hands out locked handle memory as plain pointers, with the handle index stored in the word
 * before the address so that a resize or free can find its handle again.
 */
#include "handset_app/browser/core/navbase/pointer_blocks.h"

#include <cstring>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/errors.h"

namespace {

constexpr uint32_t kOwnerWord = 4;

void* Block(HZN32MID mid, void* data) {
  const uint32_t index = HZN32MIDIndex(mid);
  std::memcpy(data, &index, sizeof index);
  return static_cast<uint8_t*>(data) + kOwnerWord;
}

HZN32MID Owner(void* address) {
  uint32_t index = 0;
  std::memcpy(&index, static_cast<uint8_t*>(address) - kOwnerWord, sizeof index);
  return HZN32MIDFromIndex(index);
}

void* Alloc(uint32_t length, bool high) {
  // A length above 4294967291 would wrap the sum to a tiny block.
  if (length > UINT32_MAX - kOwnerWord) return nullptr;
  HZN32MID mid = HZN32AllocMID(length + kOwnerWord, 1);
  if (mid == kNoMID) {
    BrowserAssertFailed(kPointerBlockFile, __LINE__, "mid != kNoMID");
    return nullptr;
  }
  void* data = high ? HZN32LockMIDHigh(mid) : HZN32LockMID(mid);
  return Block(mid, data);
}

void Free(void* address) {
  if (address == nullptr) return;
  HZN32MID mid = Owner(address);
  HZN32UnlockMID(mid);
  HZN32FreeMID(mid);
}

}  // namespace

void* MemAllocPtr(uint32_t length) { return Alloc(length, false); }

void* MemReallocPtr(void* address, uint32_t length) {
  if (address == nullptr) return MemAllocPtr(length);
  if (length > UINT32_MAX - kOwnerWord) return nullptr;
  HZN32MID mid = Owner(address);
  // The lock is dropped for the resize and taken again on failure, so the block the caller keeps
  // still has the lock that Free undoes.
  HZN32UnlockMID(mid);
  if (HZN32ResizeMID(mid, length + kOwnerWord, 1) != 0) {
    BrowserAssertFailed(kPointerBlockFile, __LINE__, "mid != kNoMID");
    HZN32LockMID(mid);
    return nullptr;
  }
  // The block may have moved, so the caller must go on with the returned address.
  return Block(mid, HZN32LockMID(mid));
}

void MemFreePtr(void* address) { Free(address); }

void* MemAllocHighPtr(uint32_t length) { return Alloc(length, true); }

void MemFreeHighPtr(void* address) { Free(address); }
