// Pools, heaps, scratch areas and queues of the voice framework.
#include <cstring>

#include "kvd/framework/mem/mem.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

#include "platform/kernel/kapi.h"

MEM_BUFPOOL* MEM_gBufPoolList = nullptr;

namespace {

constexpr uintptr_t kAlignMask = MEM_ALIGN - 1;

char* AlignUp(void* p) {
  return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + kAlignMask) & ~kAlignMask);
}
char* AlignDown(char* p) { return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~kAlignMask); }
uint64_t RoundUp(uint64_t n) { return (n + kAlignMask) & ~uint64_t{kAlignMask}; }

// Interrupts off for the scope.
class IrqOff {
 public:
  IrqOff() { local_irq_save(flags_); }
  ~IrqOff() { local_irq_restore(flags_); }
  IrqOff(const IrqOff&) = delete;
  IrqOff& operator=(const IrqOff&) = delete;

 private:
  unsigned long flags_ = 0;
};

uint32_t ChainLength(MEM_BLOCK_HDR* h) {
  uint32_t n = 0;
  for (; h != nullptr; h = h->nextp) ++n;
  return n;
}

MEM_BLOCK_HDR* ChainLast(MEM_BLOCK_HDR* h) {
  while (h->nextp != nullptr) h = h->nextp;
  return h;
}

MEM_BUFPOOL* PoolOf(const void* data) {
  for (MEM_BUFPOOL* p = MEM_gBufPoolList; p != nullptr; p = p->nextp) {
    if (static_cast<const char*>(data) >= p->startp && static_cast<const char*>(data) < p->endp) return p;
  }
  return nullptr;
}

// The pool of a block to be freed, checked; null when it must not be freed.
MEM_BUFPOOL* FreeTarget(MEM_BUFPOOL* bufPool, void* block) {
  char* data = static_cast<char*>(block);
  if (data == nullptr) return nullptr;
  if (bufPool == nullptr) bufPool = PoolOf(data);
  XCHG_ASSERT(bufPool != NULL);
  if (bufPool == nullptr) return nullptr;
  XCHG_ASSERT(data >= bufPool->startp);
  XCHG_ASSERT(data < bufPool->endp);
  if (data < bufPool->startp || data >= bufPool->endp) return nullptr;
  return bufPool;
}

void TakeFromPool(MEM_BUFPOOL* pool, uint32_t n) {
  pool->numFree -= n;
  if (pool->numFree < pool->lowWater) pool->lowWater = pool->numFree;
}

}  // namespace

// ---- pools -----------------------------------------------------------------

uint32_t MEM_InitBufPoolCore(MEM_BLOCK_HDR** bufPoolCore, uint32_t blockSize, void* bufPoolPtr, uint32_t bufPoolSize) {
  XCHG_ASSERT(bufPoolCore != NULL);
  XCHG_ASSERT(blockSize > 0);
  XCHG_ASSERT(bufPoolPtr != NULL);
  XCHG_ASSERT(bufPoolSize > 0);
  if (bufPoolCore == nullptr || blockSize == 0 || bufPoolPtr == nullptr || bufPoolSize == 0) return 0;
  uint64_t stride = RoundUp(blockSize) + MEM_BLOCK_HDR_SIZE;
  char* start = AlignUp(bufPoolPtr);
  char* end = AlignDown(static_cast<char*>(bufPoolPtr) + bufPoolSize);
  uint64_t numBlocks = end > start ? static_cast<uint64_t>(end - start) / stride : 0;
  XCHG_ASSERT(numBlocks > 0);
  if (numBlocks == 0) return 0;
  MEM_BLOCK_HDR* prev = nullptr;
  for (uint64_t i = 0; i < numBlocks; ++i) {
    auto* h = reinterpret_cast<MEM_BLOCK_HDR*>(start + i * stride);
    h->nextp = prev;
    h->size = static_cast<uint32_t>(stride);
    h->reserved = 0;
    prev = h;
  }
  *bufPoolCore = prev;  // the highest block is handed out first
  return static_cast<uint32_t>(numBlocks);
}

uint32_t MEM_InitBufPoolNoAdd(MEM_BUFPOOL* pool, uint32_t blockSize, void* area, uint32_t areaSize) {
  XCHG_ASSERT(pool != NULL);
  if (pool == nullptr) return 0;
  std::memset(pool, 0, sizeof *pool);
  uint32_t n = MEM_InitBufPoolCore(&pool->freep, blockSize, area, areaSize);
  pool->blockSize = blockSize;
  if (area != nullptr) {
    pool->startp = AlignUp(area);
    pool->endp = AlignDown(static_cast<char*>(area) + areaSize);
  }
  pool->numFree = n;
  pool->lowWater = n;
  return n;
}

uint32_t MEM_InitBufPool(MEM_BUFPOOL* pool, uint32_t blockSize, void* area, uint32_t areaSize) {
  uint32_t n = MEM_InitBufPoolNoAdd(pool, blockSize, area, areaSize);
  if (pool == nullptr) return n;
  IrqOff off;
  pool->nextp = MEM_gBufPoolList;
  MEM_gBufPoolList = pool;
  return n;
}

void* MEM_BufPoolAlloc(MEM_BUFPOOL* pool) {
  MEM_BLOCK_HDR* allocMem = nullptr;
  {
    IrqOff off;
    allocMem = pool != nullptr ? pool->freep : nullptr;
    if (allocMem != nullptr) {
      pool->freep = allocMem->nextp;
      allocMem->nextp = nullptr;
      TakeFromPool(pool, 1);
    }
  }
  if (allocMem == nullptr) {
    printk(" BufpoolCorefreep == NULL\n");
    XCHG_ASSERT(allocMem != NULL);
    return nullptr;
  }
  return MEM_HdrBlock(allocMem);
}

void* MEM_BufPoolBlockAlloc(MEM_BUFPOOL* pool, uint32_t n) {
  MEM_BLOCK_HDR* allocMem = nullptr;
  {
    IrqOff off;
    // All or nothing: a pool that would run out part way gives none.
    if (pool != nullptr && n > 0 && pool->numFree >= n) {
      allocMem = pool->freep;
      MEM_BLOCK_HDR* last = allocMem;
      for (uint32_t i = 1; i < n; ++i) last = last->nextp;
      pool->freep = last->nextp;
      last->nextp = nullptr;
      TakeFromPool(pool, n);
    }
  }
  if (allocMem == nullptr) {
    printk(" BufpoolCorefreep == NULL\n");
    XCHG_ASSERT(allocMem != NULL);
    return nullptr;
  }
  return MEM_HdrBlock(allocMem);
}

uint32_t MEM_BufPoolCoreFree(MEM_BLOCK_HDR** freep, void* block) {
  if (freep == nullptr || block == nullptr) return 0;
  MEM_BLOCK_HDR* h = MEM_BlockHdr(block);
  h->nextp = *freep;
  *freep = h;
  return 1;
}

uint32_t MEM_BufPoolBlockCoreFree(MEM_BLOCK_HDR** freep, void* chain) {
  if (freep == nullptr || chain == nullptr) return 0;
  MEM_BLOCK_HDR* first = MEM_BlockHdr(chain);
  uint32_t n = ChainLength(first);
  ChainLast(first)->nextp = *freep;
  *freep = first;
  return n;
}

void MEM_BufPoolFree_Unprotected(MEM_BUFPOOL* bufPool, void* data) {
  bufPool = FreeTarget(bufPool, data);
  if (bufPool == nullptr) return;
  MEM_BlockHdr(data)->nextp = nullptr;  // one block, whatever it was linked to
  bufPool->numFree += MEM_BufPoolCoreFree(&bufPool->freep, data);
}

void MEM_BufPoolBlockFree_Unprotected(MEM_BUFPOOL* bufPool, void* data) {
  bufPool = FreeTarget(bufPool, data);
  if (bufPool == nullptr) return;
  bufPool->numFree += MEM_BufPoolBlockCoreFree(&bufPool->freep, data);
}

// ---- heaps -----------------------------------------------------------------

void MEM_HeapFreeAll(MEM_HEAP* heap) {
  XCHG_ASSERT(heap != NULL);
  if (heap == nullptr || heap->base == nullptr || heap->size == 0) return;
  IrqOff off;
  std::memset(heap->base, MEM_HEAP_FILL, heap->size);
  auto* h = reinterpret_cast<MEM_BLOCK_HDR*>(heap->base);
  h->nextp = nullptr;
  h->size = heap->size;
  h->reserved = 0;
  heap->freep = h;
}

void MEM_InitHeap(MEM_HEAP* heap, void* heapBase, uint32_t heapSize) {
  if (heapSize == 0) {
    XCHG_ASSERT(heap);
    if (heap != nullptr) std::memset(heap, 0, sizeof *heap);
    return;
  }
  XCHG_ASSERT(heap != NULL);
  XCHG_ASSERT(heapBase != NULL);
  XCHG_ASSERT(heapSize > MEM_BLOCK_HDR_SIZE);
  if (heap == nullptr) return;
  std::memset(heap, 0, sizeof *heap);
  if (heapBase == nullptr || heapSize <= MEM_BLOCK_HDR_SIZE) return;
  char* start = AlignUp(heapBase);
  char* end = AlignDown(static_cast<char*>(heapBase) + heapSize);
  if (end - start <= MEM_BLOCK_HDR_SIZE) return;
  heap->base = start;
  heap->size = static_cast<uint32_t>(end - start);
  MEM_HeapFreeAll(heap);
}

void* MEM_HeapAlloc(MEM_HEAP* heap, uint32_t reqSize) {
  XCHG_ASSERT(reqSize > 0);
  if (heap == nullptr || reqSize == 0 || reqSize > heap->size) return nullptr;
  uint64_t need = RoundUp(reqSize) + MEM_BLOCK_HDR_SIZE;
  IrqOff off;
  MEM_BLOCK_HDR** link = &heap->freep;
  for (MEM_BLOCK_HDR* b = heap->freep; b != nullptr; link = &b->nextp, b = b->nextp) {
    if (b->size < need) continue;
    if (b->size - need > MEM_BLOCK_HDR_SIZE) {
      // The front is handed out; the rest stays in the list in its place.
      auto* rest = reinterpret_cast<MEM_BLOCK_HDR*>(reinterpret_cast<char*>(b) + need);
      rest->nextp = b->nextp;
      rest->size = static_cast<uint32_t>(b->size - need);
      rest->reserved = 0;
      *link = rest;
      b->size = static_cast<uint32_t>(need);
    } else {
      *link = b->nextp;
    }
    b->nextp = nullptr;
    return MEM_HdrBlock(b);
  }
  return nullptr;
}

void* MEM_HeapAllocClear(MEM_HEAP* heap, uint32_t size) {
  void* p = MEM_HeapAlloc(heap, size);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

void MEM_HeapFree(MEM_HEAP* heap, void* ptr) {
  XCHG_ASSERT(heap != NULL);
  XCHG_ASSERT(ptr != NULL);
  if (heap == nullptr || ptr == nullptr) return;
  XCHG_ASSERT(ptr > heap->base);
  XCHG_ASSERT((char *)ptr < ((char *)heap->base + heap->size ));
  char* p = static_cast<char*>(ptr);
  if (p <= heap->base || p >= heap->base + heap->size) return;
  MEM_BLOCK_HDR* b = MEM_BlockHdr(ptr);
  char* bc = reinterpret_cast<char*>(b);
  // A header that does not describe a block of this heap (a double free
  // or a stray pointer) is refused rather than linked in.
  bool sane = bc >= heap->base && (reinterpret_cast<uintptr_t>(bc) & kAlignMask) == 0 && b->size >= MEM_BLOCK_HDR_SIZE &&
              b->size % MEM_ALIGN == 0 && b->size <= static_cast<uint64_t>(heap->base + heap->size - bc);
  IrqOff off;
  MEM_BLOCK_HDR* prev = nullptr;
  MEM_BLOCK_HDR* next = heap->freep;
  while (next != nullptr && next < b) {
    prev = next;
    next = next->nextp;
  }
  if (sane) {
    bool overlaps = (next != nullptr && bc + b->size > reinterpret_cast<char*>(next)) ||
                    (prev != nullptr && reinterpret_cast<char*>(prev) + prev->size > bc);
    sane = !overlaps;
  }
  XCHG_ASSERT(sane);
  if (!sane) return;
  b->nextp = next;
  if (next != nullptr && bc + b->size == reinterpret_cast<char*>(next)) {
    b->size += next->size;
    b->nextp = next->nextp;
  }
  if (prev != nullptr && reinterpret_cast<char*>(prev) + prev->size == bc) {
    prev->size += b->size;
    prev->nextp = b->nextp;
  } else if (prev != nullptr) {
    prev->nextp = b;
  } else {
    heap->freep = b;
  }
}

// ---- scratch areas --------------------------------------------------------------

void MEM_InitScratch(MEM_SCRATCH* scratch, void* base, uint32_t size) {
  XCHG_ASSERT(scratch != NULL);
  if (scratch == nullptr) return;
  std::memset(scratch, 0, sizeof *scratch);
  if (base == nullptr) {
    XCHG_ASSERT(size == 0);
    return;
  }
  XCHG_ASSERT(size > 0);
  char* start = AlignUp(base);
  char* end = AlignDown(static_cast<char*>(base) + size);
  if (end < start) end = start;
  scratch->startp = start;
  scratch->endp = end;
  scratch->nextp = start;
}

void* MEM_ScratchAlloc(MEM_SCRATCH* scratch, uint32_t size) {
  if (scratch == nullptr || size == 0 || scratch->nextp == nullptr) return nullptr;
  uint64_t need = RoundUp(size);
  if (need > static_cast<uint64_t>(scratch->endp - scratch->nextp)) return nullptr;
  char* p = scratch->nextp;
  scratch->nextp += need;
  return p;
}

void* MEM_ScratchAllocClear(MEM_SCRATCH* scratch, uint32_t size) {
  void* p = MEM_ScratchAlloc(scratch, size);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

// ---- queues -----------------------------------------------------------------

void MEM_InitQueue(MEM_QUEUE* queue) {
  queue->headPtr = nullptr;
  queue->tailPtr = nullptr;
  queue->count = 0;
}

void MEM_QueueEnq_Unprotected(MEM_QUEUE* queue, void* block) {
  if (queue == nullptr || block == nullptr) return;
  MEM_BLOCK_HDR* h = MEM_BlockHdr(block);
  if (queue->tailPtr == nullptr) {
    queue->headPtr = h;
  } else {
    queue->tailPtr->nextp = h;
  }
  uint32_t n = 1;
  while (h->nextp != nullptr) {
    h = h->nextp;
    ++n;
  }
  queue->tailPtr = h;
  queue->count += n;
}

void* MEM_QueueDeqNotEmpty_Unprotected(MEM_QUEUE* queue) {
  XCHG_ASSERT(queue->count > 0);
  if (queue->count == 0 || queue->headPtr == nullptr) return nullptr;
  MEM_BLOCK_HDR* h = queue->headPtr;
  if (h->nextp == nullptr) {
    XCHG_ASSERT(queue->count == 1);
    queue->tailPtr = nullptr;
  } else {
    XCHG_ASSERT(queue->tailPtr != NULL);
    XCHG_ASSERT(queue->count > 1);
  }
  queue->headPtr = h->nextp;
  h->nextp = nullptr;
  --queue->count;
  XCHG_ASSERT(( queue->tailPtr != NULL ) || ( queue->count == 0 ));
  return MEM_HdrBlock(h);
}
