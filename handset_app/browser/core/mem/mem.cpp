/*
 * Builds on the heap's handle calls to copy, grow, compare and share blocks, adds a byte buffer
 * that grows inside one handle, and manages the block holding the browser globals. Data pointers
 * are fetched after an allocation or resize, because the block may have moved. The globals block
 * is locked instead, so browser_globals_ptr keeps its value from BrowserGlobalsCreate until
 * BrowserGlobalsFree clears it.
 */
#include "handset_app/browser/core/mem/mem.h"

#include <cstring>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "platform/browserkit/url_escape.h"

namespace {

constexpr uint32_t kLargestBuffer = 0x7FFFFFFCu;

// Empty or missing input gives kNoMID, the same result as a failed allocation.
HZN32MID CopyToMID(const void* bytes, int32_t length, int mayFail) {
  if (bytes == nullptr || length <= 0) return kNoMID;
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(length), mayFail);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), bytes, static_cast<size_t>(length));
  return mid;
}

}  // namespace

// Levels below 4 ask for an allocation that may fail; 4 and above do not.
HZN32MID MemAllocMID(uint32_t size, int level) { return HZN32AllocMID(size, level < 4 ? 1 : 0); }

int MemSetMIDSize(HZN32MID mid, uint32_t size) {
  HZN32ResizeMID(mid, size, 0);
  return 1;
}

// Only levels up to 3 report the outcome of the resize; higher levels return 1 in every case.
int MemSetMIDSizeLevel(HZN32MID mid, uint32_t size, int level) {
  if (level <= 3) return HZN32ResizeMID(mid, size, 1) == 0 ? 1 : 0;
  return MemSetMIDSize(mid, size);
}

void* MemResizeMIDData(HZN32MID mid, uint32_t size) {
  HZN32ResizeMID(mid, size, 0);
  return HZN32GetMIDData(mid);
}

HZN32MID MemDuplicateMID(HZN32MID mid) {
  if (mid == kNoMID) return kNoMID;
  uint32_t size = HZN32GetMIDSize(mid);
  HZN32MID copy = HZN32AllocMID(size, 0);
  if (copy != kNoMID) std::memcpy(HZN32GetMIDData(copy), HZN32GetMIDData(mid), size);
  return copy;
}

// The caller's use of the original is given up even when no copy could be made.
HZN32MID MemDuplicateMIDRelease(HZN32MID mid) {
  HZN32MID copy = MemDuplicateMID(mid);
  HZN32MemDecUseCount(mid);
  return copy;
}

HZN32MID MemNewStringMID(const char* text) {
  if (text == nullptr) return kNoMID;
  // Includes the terminator, so "abc" takes 4 bytes.
  size_t length = std::strlen(text) + 1;
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(length), 0);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), text, length);
  return mid;
}

// Returns the first added byte, whose content is not set here. Growing a 10-byte block by 6
// returns offset 10; the pointer goes stale once the block moves.
void* MemAppendMID(HZN32MID mid, uint32_t n) {
  if (mid == kNoMID) return nullptr;
  uint32_t old = HZN32GetMIDSize(mid);
  // Written as a subtraction so that old + n cannot wrap before it is checked.
  if (n > kLargestBuffer - old || HZN32ResizeMID(mid, old + n, 0) != 0) return nullptr;
  return static_cast<uint8_t*>(HZN32GetMIDData(mid)) + old;
}

int MemStringsEqualMID(HZN32MID a, HZN32MID b) {
  if (a == kNoMID || b == kNoMID) return 0;
  const char* ta = static_cast<const char*>(HZN32GetMIDData(a));
  const char* tb = static_cast<const char*>(HZN32GetMIDData(b));
  // The handle size bounds the scan, so text without a terminator is still compared. Bytes after a
  // terminator are ignored: "abc" in 4 bytes equals "abc" in 10.
  size_t la = strnlen(ta, HZN32GetMIDSize(a)), lb = strnlen(tb, HZN32GetMIDSize(b));
  return la == lb && std::memcmp(ta, tb, la) == 0 ? 1 : 0;
}

// Pass the result to MemUnlockUnless, so that a lock taken earlier by someone else survives the
// pair.
int MemLockIfUnlocked(HZN32MID mid) {
  if (HZN32MemGetLockCount(mid) != 0) return 1;
  HZN32LockMID(mid);
  return 0;
}

void MemUnlockUnless(int wasLocked, HZN32MID mid) {
  if (!wasLocked) HZN32UnlockMID(mid);
}

void MemAssignMID(HZN32MID* field, HZN32MID mid) {
  if (*field == mid) return;
  // The field takes a use of its own, and the caller keeps theirs. The old handle is let go last,
  // when the field no longer refers to it.
  HZN32MemIncUseCount(mid);
  HZN32MID old = *field;
  *field = mid;
  HZN32MemDecUseCount(old);
}

HZN32MID DevResourceToMID(int id) {
  int32_t length = 0;
  const void* bytes = browser_DevOps().DevGetResource(id, &length);
  return CopyToMID(bytes, length, 0);
}

HZN32MID LocalSrcImageToMID(int code) {
  int32_t size = 0;
  const void* bytes = browser_DevOps().DevGetLocalSrcImage(code, &size);
  return CopyToMID(bytes, size, 0);
}

HZN32MID LocalSrcImageToStoreMID(int code) {
  int32_t size = 0;
  const void* bytes = browser_DevOps().DevGetLocalSrcImage(code, &size);
  if (bytes == nullptr || size <= 0) return kNoMID;
  // Images under 512 bytes skip this forecast.
  if (size >= 512 && DocMemWouldExceed(static_cast<uint32_t>(size), 1)) return kNoMID;
  HZN32MID mid = CopyToMID(bytes, size, 1);
  if (mid == kNoMID) return kNoMID;
  // Must run before the use from the allocation is dropped, which keeps the handle alive while the
  // store takes its own.
  ImageStoreAddUse(mid);
  HZN32MemDecUseCount(mid);
  return mid;
}

void MemBufferInit(MemBuffer* buffer, uint32_t step) { *buffer = MemBuffer{kNoMID, 0, 0, step}; }

int MemBufferMakeRoom(MemBuffer* buffer, uint32_t n) {
  if (n > kLargestBuffer - buffer->length) return 0;
  uint32_t need = buffer->length + n;
  if (buffer->mid == kNoMID) {
    // The first block is at least one step long; after that, the step plays no part in growth.
    uint32_t size = need > buffer->step ? need : buffer->step;
    buffer->mid = HZN32AllocMID(size, 0);
    if (buffer->mid == kNoMID) return 0;
    buffer->capacity = size;
    return 1;
  }
  if (need < buffer->capacity) return 1;
  // Grows to one and a half times the need, so a need of 100 gives 150. The product is taken in 64
  // bits because three times a large need would overflow 32.
  uint64_t grown = static_cast<uint64_t>(need) * 3 / 2;
  uint32_t capacity = grown > kLargestBuffer ? kLargestBuffer : static_cast<uint32_t>(grown);
  if (HZN32ResizeMID(buffer->mid, capacity, 0) != 0) return 0;
  buffer->capacity = capacity;
  return 1;
}

// No terminator is added. The bytes must not lie in the buffer's own block, since making room may
// move it.
int MemBufferAppend(MemBuffer* buffer, const char* bytes, uint32_t length) {
  if (length == 0) length = static_cast<uint32_t>(std::strlen(bytes));
  if (!MemBufferMakeRoom(buffer, length)) return 0;
  std::memcpy(static_cast<uint8_t*>(HZN32GetMIDData(buffer->mid)) + buffer->length, bytes, length);
  buffer->length += length;
  return 1;
}

int MemBufferAppendEscaped(MemBuffer* buffer, const char* text) {
  size_t length = std::strlen(text);
  size_t escaped = UrlEscapedLength(text, length);
  if (escaped > kLargestBuffer || !MemBufferMakeRoom(buffer, static_cast<uint32_t>(escaped))) return 0;
  UrlEscape(text, length, static_cast<char*>(HZN32GetMIDData(buffer->mid)) + buffer->length);
  buffer->length += static_cast<uint32_t>(escaped);
  return 1;
}

// The added use belongs to the caller, while the buffer keeps its own until MemBufferFree. Until
// then both refer to the same block.
HZN32MID MemBufferDetach(MemBuffer* buffer, uint32_t* length) {
  if (buffer->mid == kNoMID) {
    if (length != nullptr) *length = 0;
    return kNoMID;
  }
  HZN32ResizeMID(buffer->mid, buffer->length, 0);
  buffer->capacity = buffer->length;
  if (length != nullptr) *length = buffer->length;
  return HZN32MemIncUseCount(buffer->mid);
}

void MemBufferFree(MemBuffer* buffer) {
  HZN32MemDecUseCount(buffer->mid);
  *buffer = MemBuffer{kNoMID, 0, 0, buffer->step};
}

HZN32MID browser_globals_mid = kNoMID;

void BrowserGlobalsCreate() {
  browser_globals_mid = HZN32AllocMID(sizeof(BrowserGlobals), 0);
  if (browser_globals_mid == kNoMID) return;
  void* data = HZN32LockMIDHigh(browser_globals_mid);
  std::memset(data, 0, sizeof(BrowserGlobals));
  browser_globals_ptr = static_cast<BrowserGlobals*>(data);
  // No child of the root is installed.
  std::memset(browser_globals_ptr->childOrderUpper, 8, sizeof browser_globals_ptr->childOrderUpper);
  std::memset(browser_globals_ptr->childOrderLower, 8, sizeof browser_globals_ptr->childOrderLower);
}

void BrowserGlobalsFree() {
  if (browser_globals_mid == kNoMID) return;
  // Cleared before the block is freed, so that code testing the pointer for null stops using the
  // globals.
  browser_globals_ptr = nullptr;
  HZN32UnlockMID(browser_globals_mid);
  HZN32FreeMID(browser_globals_mid);
  browser_globals_mid = kNoMID;
}

// Must run before BrowserGlobalsFree, which clears the pointer tested here. Slots are zeroed as
// they are freed, so a second call finds nothing to do.
void BrowserGlobalsReleaseHeld() {
  if (browser_globals_ptr == nullptr) return;
  for (uint32_t& held : browser_globals_ptr->held) {
    if (held != 0) HZN32FreeMID(HZN32MIDFromIndex(held));
    held = 0;
  }
}

// Reading does not clear the error. With no error pending, the result is 0 and file and line are
// left as they were.
int16_t BrowserGetPendingError(int16_t* file, uint16_t* line) {
  const BrowserEarlyGlobals& g = browser_early_globals;
  if (g.pendingErrorCode != 0) {
    if (file != nullptr) *file = g.pendingErrorFile;
    if (line != nullptr) *line = g.pendingErrorLine;
  }
  return g.pendingErrorCode;
}

BrowserClockGlobals* ClockGetGlobals() { return browser_globals_ptr != nullptr ? &browser_globals_ptr->clock : nullptr; }
