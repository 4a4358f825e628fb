// The document memory budget, the image store and the extra heap region.
#include <cstring>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"

namespace {

constexpr int16_t kModuleDocMem = 31683;
enum : uint16_t { kLineTooSmallBudget = 60, kLineStoreIndex = 61, kLineUIActive = 70 };

constexpr uint32_t kReserveFloor = 131072;
// The reserve is half of the available bytes up to this value, then grows at a quarter of that
// rate. Both formulas meet here, since (307200 + 921600) / 4 is 307200; changing one constant
// alone would put a jump in the curve.
constexpr uint32_t kReserveKnee = 307200;
constexpr uint32_t kReserveSlope = 921600;
constexpr uint32_t kHandleLimitCap = 5000;
constexpr uint32_t kHandleLimitBase = kHZN32MasterSlots - 3000;
constexpr uint32_t kBytesPerHandle = 80;
constexpr uint32_t kImageStoreGrowth = 8;
constexpr uint32_t kImageExtra = 148;
constexpr uint32_t kScreenExtra = 128;

// One distinct image. The uses field counts ImageStoreAddUse calls not yet released, apart from
// the use count that the handle itself keeps.
struct ImageEntry {
  uint32_t uses;
  uint32_t image;  // handle index
};

BrowserGlobals* G() { return browser_globals_ptr; }

HZN32MID EntriesMID() { return HZN32MIDFromIndex(G()->imageStore.entries); }
// Looked up again at each use because resizing the array may move its data.
ImageEntry* Entries() { return static_cast<ImageEntry*>(HZN32GetMIDData(EntriesMID())); }

// Each handle costs its size plus 20 bytes, so a 100-byte block counts as 120. Uncount must be
// given the size that was counted, or the totals drift.
void Count(uint32_t size) {
  G()->countedBytes += size + kDocMemHandleCost;
  G()->countedHandles += 1;
}

void Uncount(uint32_t size) {
  G()->countedBytes -= size + kDocMemHandleCost;
  G()->countedHandles -= 1;
}

}  // namespace

void MemAddExtraRegion(void* area, uint32_t length) {
  HZN32AddRegion(area, length);
  DocMemComputeLimits();
}

// An active UI is reported but does not stop the removal. The limits are worked out again only if
// a region was really removed.
int MemRemoveExtraRegion() {
  if (G() != nullptr && G()->uiActive != 0)
    BrowserReportError(kErrorMemUIActiveDuringReclaim, kModuleHeapCreate, kLineUIActive);
  if (HZN32RemoveRegion() == 0) return 0;
  DocMemComputeLimits();
  return 1;
}

// Splits the heap, less the pool arena, between a reserve and the document budget. With 1,000,000
// bytes available, half is 500,000, the reserve becomes (500,000 + 921,600) / 4 = 355,400 and
// byteLimit 644,600. Dividing by 80 gives 8057 handles, so the cap of 5000 or the slot-based limit
// decides.
void DocMemComputeLimits() {
  BrowserGlobals* g = G();
  if (g == nullptr) return;
  uint32_t heap = HZN32HeapBytes();
  uint32_t avail = heap > g->poolArenaSize ? heap - g->poolArenaSize : 0;
  uint32_t reserve = avail / 2;
  if (reserve < kReserveFloor) {
    reserve = kReserveFloor;
  } else if (reserve > kReserveKnee) {
    reserve = (reserve + kReserveSlope) / 4;
  }
  // The first comparison guards the unsigned subtraction in the second, which would wrap when the
  // reserve exceeds what is available.
  if (avail < reserve || avail - reserve < kDocMemSmallestBytes) {
    BrowserAssertFailed(kModuleDocMem, kLineTooSmallBudget, "!\"Not enough memory for kesh to work properly\"");
    g->byteLimit = kDocMemSmallestBytes;
  } else {
    g->byteLimit = avail - reserve;
  }
  uint32_t handles = kHandleLimitBase;
  if (handles > kHandleLimitCap) handles = kHandleLimitCap;
  if (handles > g->byteLimit / kBytesPerHandle) handles = g->byteLimit / kBytesPerHandle;
  // The minimum is applied last so that it wins: a budget of 40960 bytes would give 512 handles,
  // and this lifts it to 1000.
  if (handles < kDocMemSmallestHandles) handles = kDocMemSmallestHandles;
  g->handleLimit = handles;
}

void DocMemInit() {
  BrowserGlobals* g = G();
  if (g == nullptr) return;
  g->byteLimit = g->handleLimit = g->screenReserve = g->reserveBase = 0;
  g->externalBytes = g->countedBytes = g->countedHandles = 0;
  g->budgetFlags = 0;
  // Reads poolArenaSize, so limits computed before PoolInit would count the arena as document
  // memory.
  DocMemComputeLimits();
  ImageStoreClear();
}

void DocMemShutdown() { ImageStoreFree(); }

void DocMemSetScreenReserve() {
  int16_t width = 0, height = 0;
  browser_DevOps().DevGetDisplaySize(&width, &height);
  // Two bytes per pixel plus 128, so 240 by 320 reserves 153,728. Negative dimensions count as
  // zero.
  uint32_t reserve = static_cast<uint32_t>(width > 0 ? width : 0) * static_cast<uint32_t>(height > 0 ? height : 0) * 2 +
                     kScreenExtra;
  // Also discards any larger reserve that ImageStoreAddUse set for a big image.
  G()->screenReserve = G()->reserveBase = reserve;
  G()->budgetFlags &= static_cast<uint8_t>(~kDocMemOverLimit);
}

uint8_t DocMemSetReserveMode(uint8_t bit) {
  if (bit != 0) {
    G()->budgetFlags |= kDocMemReserveMode;
  } else {
    G()->budgetFlags &= static_cast<uint8_t>(~kDocMemReserveMode);
  }
  return bit;
}

void DocMemSetExternalBytes(uint32_t n) { G()->externalBytes = n; }

int DocMemClearOverLimit(int x) {
  G()->budgetFlags &= static_cast<uint8_t>(~kDocMemOverLimit);
  return x;
}

// Returns a counted handle, or kNoMID when the budget or the heap refuses. The sums are done in 64
// bits so that a huge size cannot wrap past the limit.
HZN32MID DocMemAllocMID(uint32_t size) {
  BrowserGlobals* g = G();
  const uint64_t s = size;
  const bool reserveMode = (g->budgetFlags & kDocMemReserveMode) != 0;
  if (reserveMode) {
    uint64_t need = g->screenReserve;
    // In reserve mode, a large request must leave about its own size free again, capped at twice
    // reserveBase. With both reserves at 100,000, a request for 150,000 needs 150,128 more, and
    // one for 300,000 needs 200,000 more.
    if (s + 128 > need) need = s + 128 < 2ull * g->reserveBase ? s + 128 : 2ull * g->reserveBase;
    if (g->countedBytes + s + need + g->externalBytes + 128 > g->byteLimit) return kNoMID;
  }
  if (g->countedBytes + s + g->externalBytes > g->byteLimit) return kNoMID;
  if (reserveMode && g->countedHandles + 51 > g->handleLimit) return kNoMID;
  if (g->countedHandles + 1 > g->handleLimit) return kNoMID;
  const BrowserNeighbours& n = browser_Neighbours();
  n.UISetImageRelease(0);
  HZN32MID mid = HZN32AllocMID(size, 1);
  // Switched back before the result is tested, so the failure path restores it too.
  n.UISetImageRelease(1);
  if (mid == kNoMID) {
    // Only a heap failure sets the flag here; the budget refusals above leave it alone.
    G()->budgetFlags |= kDocMemOverLimit;
    return kNoMID;
  }
  return DocMemAdoptMID(mid);
}

// Counts the handle only while it has a single use, so one that is already shared adds nothing.
// Adopting the same single-use handle twice would count it twice.
HZN32MID DocMemAdoptMID(HZN32MID mid) {
  if (mid != kNoMID && HZN32MemGetUseCount(mid) == 1) Count(HZN32GetMIDSize(mid));
  return mid;
}

// Takes off the old size and adds back whatever size the handle has afterwards, which keeps the
// total right even if the resize fails. The budget is not checked.
int DocMemResizeMID(HZN32MID mid, uint32_t size) {
  if (mid == kNoMID) return -1;
  G()->countedBytes -= HZN32GetMIDSize(mid) + kDocMemHandleCost;
  int result = HZN32ResizeMID(mid, size, 0);
  G()->countedBytes += HZN32GetMIDSize(mid) + kDocMemHandleCost;
  return result;
}

void DocMemFreeMID(HZN32MID mid) {
  if (mid == kNoMID) return;
  Uncount(HZN32GetMIDSize(mid));
  HZN32FreeMID(mid);
}

void DocMemDecUseCount(HZN32MID mid) {
  if (mid == kNoMID) return;
  // Only the last use takes the block off the budget, and its size has to be read before that use
  // is dropped.
  if (HZN32MemGetUseCount(mid) == 1) Uncount(HZN32GetMIDSize(mid));
  HZN32MemDecUseCount(mid);
}

// The over-limit flag is sticky: freeing memory does not clear it. It stays set until
// DocMemClearOverLimit, DocMemSetScreenReserve or DocMemInit resets it.
int DocMemCheckLimits() {
  BrowserGlobals* g = G();
  uint64_t bytes = static_cast<uint64_t>(g->countedBytes) + g->externalBytes;
  bool broken;
  if ((g->budgetFlags & kDocMemReserveMode) != 0) {
    broken = g->byteLimit < bytes + g->screenReserve || g->handleLimit < static_cast<uint64_t>(g->countedHandles) + 50;
  } else {
    broken = g->byteLimit < bytes || g->handleLimit < g->countedHandles;
  }
  if (broken) g->budgetFlags |= kDocMemOverLimit;
  return (g->budgetFlags & kDocMemOverLimit) != 0 ? 1 : 0;
}

// A forecast that changes nothing. It includes the screen reserve in either mode, plus 3000 bytes
// and 80 handles of slack: with 100 handles counted, asking for 1 needs a limit of at least 181.
int DocMemWouldExceed(uint32_t bytes, uint32_t handles) {
  const BrowserGlobals* g = G();
  uint64_t need = static_cast<uint64_t>(g->screenReserve) + g->countedBytes + g->externalBytes + bytes + 3000;
  if (g->byteLimit < need) return 1;
  return g->handleLimit < static_cast<uint64_t>(g->countedHandles) + handles + 80 ? 1 : 0;
}

// The position is good only until the next ImageStoreRelease, which may shift the entries.
uint16_t ImageStoreFind(HZN32MID image) {
  const BrowserImageStore& store = G()->imageStore;
  uint32_t index = HZN32MIDIndex(image);
  for (uint16_t i = 0; i < store.numImages; ++i) {
    if (Entries()[i].image == index) return i;
  }
  return IMAGE_NOT_FOUND;
}

// Each successful call adds one use to the entry and one to the handle, but only the first use of
// an image is charged to the budget.
void ImageStoreAddUse(HZN32MID image) {
  if (image == kNoMID) return;
  BrowserImageStore& store = G()->imageStore;
  uint16_t index = ImageStoreFind(image);
  if (index != IMAGE_NOT_FOUND) {
    Entries()[index].uses += 1;
  } else {
    if (store.numImages == store.capacity) {
      uint32_t capacity = store.capacity + kImageStoreGrowth;
      uint32_t bytes = capacity * sizeof(ImageEntry);
      if (store.entries == 0) {
        store.entries = HZN32MIDIndex(HZN32AllocMID(bytes, 0));
      } else if (HZN32ResizeMID(EntriesMID(), bytes, 0) != 0) {
        // Leaves before anything is counted, so the image gains no use when the array cannot grow.
        return;
      }
      if (store.entries == 0) return;
      store.capacity = static_cast<uint16_t>(capacity);
    }
    Entries()[store.numImages] = ImageEntry{1, HZN32MIDIndex(image)};
    store.numImages += 1;
    uint32_t size = HZN32GetMIDSize(image);
    Count(size);
    // Raised to fit the largest image added so far; releasing that image does not lower it.
    if (G()->screenReserve < size + kImageExtra) G()->screenReserve = size + kImageExtra;
  }
  HZN32MemIncUseCount(image);
}

void ImageStoreRelease(HZN32MID image) {
  if (image == kNoMID) return;
  BrowserImageStore& store = G()->imageStore;
  uint16_t index = ImageStoreFind(image);
  if (index == IMAGE_NOT_FOUND) return;
  ImageEntry* entries = Entries();
  if (--entries[index].uses == 0) {
    // Closes the gap so that the first numImages entries stay live and in order. Removing index 1
    // of 3 moves one entry down.
    std::memmove(entries + index, entries + index + 1, (store.numImages - index - 1) * sizeof(ImageEntry));
    store.numImages -= 1;
    // Must come before the handle's use is dropped below, since that may free the image whose size
    // is read here.
    Uncount(HZN32GetMIDSize(image));
  }
  HZN32MemDecUseCount(image);
}

void ImageStoreTrim() {
  BrowserImageStore& store = G()->imageStore;
  if (store.entries == 0) return;
  if (store.numImages == 0) {
    HZN32FreeMID(EntriesMID());
    store.entries = 0;
    store.capacity = 0;
    return;
  }
  // The capacity changes only if the shrink worked. With no spare slot left, the next new image
  // grows the array by 8 again.
  if (HZN32ResizeMID(EntriesMID(), store.numImages * sizeof(ImageEntry), 1) == 0) store.capacity = store.numImages;
}

// Forgets the array without freeing it; ImageStoreFree is the call that gives the memory back.
void ImageStoreClear() { G()->imageStore = BrowserImageStore{0, 0, 0}; }

void ImageStoreFree() {
  BrowserImageStore& store = G()->imageStore;
  if (store.entries != 0) HZN32FreeMID(EntriesMID());
  ImageStoreClear();
}
