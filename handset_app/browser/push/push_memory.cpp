/*
 * Supplies low-level memory and number helpers: plain pointers backed by locked handles, buffers
 * with lock and reference counts, the uintvar coding, and one global record. The parts are
 * independent of each other apart from Check, which reports a broken precondition and lets the
 * caller back out. Blocks and buffers must be freed by the counterpart of the function that made
 * them, because each keeps bookkeeping in front of its data.
 */
#include "handset_app/browser/push/push_memory.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <cstring>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/errors.h"

// Set and cleared together with the pointer below; the pointer is valid while this handle stays
// locked.
HZN32MID framework_globals_mid = kNoMID;
FrameworkGlobals* framework_globals_ptr = nullptr;

namespace {

// Reports a failure and hands the condition back, so the caller still has to return by itself.
bool Check(bool ok, int32_t module, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(module, line, what);
  return ok;
}

}  // namespace

// ---- Pointer memory ----

void* PtrMemAlloc(uint32_t size) {
  if (!Check(size != 0, kModulePtrMem, __LINE__, "size != 0")) return nullptr;
  // An oversized request is refused without a report, unlike a size of 0.
  if (size > kPtrMemMax) return nullptr;
  // Four extra bytes in front hold the handle: a request for 100 bytes takes 104, and the caller's
  // pointer is at offset 4.
  HZN32MID mid = HZN32AllocMID(size + 4, 1);
  if (mid == kNoMID) return nullptr;
  // The lock is kept until PtrMemFree, since the caller holds a bare address into the block.
  auto* block = static_cast<uint8_t*>(HZN32LockMID(mid));
  if (block == nullptr) {
    HZN32FreeMID(mid);
    return nullptr;
  }
  // The handle as its 32-bit word.
  uint32_t index = HZN32MIDIndex(mid);
  std::memcpy(block, &index, 4);
  return block + 4;
}

// Reads the handle from the four bytes before the pointer, so it must be given exactly what
// PtrMemAlloc returned.
void PtrMemFree(void* pointer) {
  if (!Check(pointer != nullptr, kModulePtrMem, __LINE__, "buf != NULL")) return;
  uint32_t index = 0;
  std::memcpy(&index, static_cast<uint8_t*>(pointer) - 4, 4);
  HZN32MID mid = HZN32MIDFromIndex(index);
  if (!Check(mid != kNoMID, kModulePtrMem, __LINE__, "m != kNoMID")) return;
  HZN32UnlockMID(mid);
  HZN32FreeMID(mid);
}

// ---- Shared buffers ----

SharedBuffer* SharedBufCreate(SharedAllocFn allocFunc, uint32_t size) {
  if (!Check(allocFunc != nullptr, kModuleSharedBuf, __LINE__, "allocFunc != NULL")) return nullptr;
  // Keeps the sum of header and data from wrapping to a small allocation.
  if (size > UINT32_MAX - sizeof(SharedBuffer)) return nullptr;
  auto* hdr = static_cast<SharedBuffer*>(allocFunc(static_cast<uint32_t>(sizeof(SharedBuffer)) + size));
  if (hdr == nullptr) return nullptr;
  *hdr = SharedBuffer{0, 1, {0, 0}, size, nullptr};
  // The creator holds the one reference. The null data pointer tells SharedBufData that the bytes
  // follow the header.
  return hdr;
}

// Stores the data pointer without copying. SharedBufFree later passes that pointer to freeFunc
// too, so the data must come from a matching allocator.
SharedBuffer* SharedBufWrap(SharedAllocFn allocFunc, void* data, uint32_t size) {
  if (!Check(allocFunc != nullptr, kModuleSharedBuf, __LINE__, "allocFunc != NULL")) return nullptr;
  auto* hdr = static_cast<SharedBuffer*>(allocFunc(sizeof(SharedBuffer)));
  if (!Check(hdr != nullptr, kModuleSharedBuf, __LINE__, "buf != NULL")) return nullptr;
  *hdr = SharedBuffer{0, 1, {0, 0}, size, data};
  return hdr;
}

void* SharedBufData(SharedBuffer* hdr) { return hdr->data != nullptr ? hdr->data : hdr + 1; }
uint32_t SharedBufSize(const SharedBuffer* hdr) { return hdr->size; }

// The lock count is separate from the reference count; freeing does not look at it.
uint8_t SharedBufLock(SharedBuffer* hdr) {
  // A 256th lock would wrap the count to 0: refused.
  if (!Check(hdr->lock != 255, kModuleSharedBuf, __LINE__, "hdr->lock != 0")) return hdr->lock;
  return ++hdr->lock;
}

uint8_t SharedBufUnlock(SharedBuffer* hdr) {
  if (!Check(hdr->lock != 0, kModuleSharedBuf, __LINE__, "hdr->lock != 0")) return 0;
  return --hdr->lock;
}

uint8_t SharedBufAddRef(SharedBuffer* hdr) {
  if (!Check(hdr->count != 255, kModuleSharedBuf, __LINE__, "hdr->count != 0")) return hdr->count;
  return ++hdr->count;
}

void SharedBufRelease(SharedFreeFn freeFunc, SharedBuffer* hdr) {
  if (!Check(hdr->count != 0, kModuleSharedBuf, __LINE__, "hdr->count != 0")) return;
  if (--hdr->count == 0) SharedBufFree(freeFunc, hdr);
}

// A count of 1 is accepted so that a sole holder can free directly; SharedBufRelease arrives with
// 0. Higher counts are refused.
void SharedBufFree(SharedFreeFn freeFunc, SharedBuffer* hdr) {
  if (!Check(freeFunc != nullptr, kModuleSharedBuf, __LINE__, "freeFunc != NULL")) return;
  if (!Check(hdr->count <= 1, kModuleSharedBuf, __LINE__, "hdr->count <= 1")) return;
  // External data go first, because their pointer is stored in the header.
  if (hdr->data != nullptr) freeFunc(hdr->data);
  freeFunc(hdr);
}

void SharedBufFreeRaw(SharedFreeFn freeFunc, void* block) {
  if (!Check(freeFunc != nullptr, kModuleSharedBuf, __LINE__, "freeFunc != NULL")) return;
  freeFunc(block);
}

// ---- Uintvar ----

uint32_t UintvarLength(const uint8_t* data, uint32_t available) {
  // A first byte of 0x80 would be a leading zero group, so it is refused; 0 stands for failure
  // throughout.
  if (data == nullptr || available == 0 || data[0] == 0x80) return 0;
  uint32_t limit = available < 5 ? available : 5;
  for (uint32_t i = 0; i < limit; ++i) {
    if ((data[i] & 0x80) == 0) return i + 1;
  }
  return 0;
}

// Joins seven bits per byte, high group first: 0x81 0x20 gives 1 * 128 + 32 = 160. On failure the
// value is left untouched.
uint32_t UintvarDecode(uint32_t* value, const uint8_t* data, uint32_t available) {
  uint32_t n = UintvarLength(data, available);
  if (n != 0 && value != nullptr) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v = (v << 7) | (data[i] & 0x7F);
    *value = v;
  }
  return n;
}

// Groups come out lowest first and are written in reverse: 160 gives 0x20 and 1, stored as 0x81
// 0x20. A null buffer asks for the length alone, and a short buffer gives 0 with nothing written.
uint32_t UintvarEncode(uint32_t value, uint8_t* buffer, uint32_t size) {
  uint8_t groups[5];
  uint32_t n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0 && n < 5);
  if (buffer == nullptr) return n;
  if (size < n) return 0;
  for (uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
  return n;
}

// ---- Framework globals ----

int FrameworkGlobalsCreate() {
  // A repeated call keeps the existing record and its contents.
  if (framework_globals_ptr != nullptr) return 1;
  HZN32MID mid = HZN32AllocMID(sizeof(FrameworkGlobals), 1);
  if (mid == kNoMID) return 0;
  auto* p = static_cast<FrameworkGlobals*>(HZN32LockMIDHigh(mid));
  if (p == nullptr) {
    HZN32FreeMID(mid);
    return 0;
  }
  framework_globals_mid = mid;
  framework_globals_ptr = p;
  std::memset(p, 0, sizeof *p);
  return 1;
}

// Unlocks before freeing, and resets both globals so that the record can be created again.
void FrameworkGlobalsDestroy() {
  if (framework_globals_mid != kNoMID) {
    HZN32UnlockMID(framework_globals_mid);
    HZN32FreeMID(framework_globals_mid);
  }
  framework_globals_mid = kNoMID;
  framework_globals_ptr = nullptr;
}

void KitStartupResets(uint32_t) {
  browser_Neighbours().LayoutGlobalsReset();
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}
