// Memory of the voice framework, over areas its users provide: pools of
// equal blocks, first-fit heaps with coalescing, scratch areas that only
// grow, and queues that link blocks through their headers. Every block is
// 8-byte aligned and follows a block header.
#pragma once

#include <cstddef>
#include <cstdint>

// The header before every pool or heap block; a queue or a chain links
// blocks through it. On this 64-bit board the link is a native pointer, so
// the header is 16 bytes (a pointer and the size, then padding), not 8.
typedef struct MEM_BLOCK_HDR {
  struct MEM_BLOCK_HDR* nextp;  // free list, chain or queue; 0 while one block is in use
  uint32_t size;                // pools: the stride; heaps: the whole block with its header
  uint32_t reserved;
} MEM_BLOCK_HDR;

#define MEM_BLOCK_HDR_SIZE 16
#define MEM_ALIGN 8
#define MEM_HEAP_FILL 0xEE

static_assert(sizeof(MEM_BLOCK_HDR) == MEM_BLOCK_HDR_SIZE, "block header layout");
static_assert(offsetof(MEM_BLOCK_HDR, nextp) == 0 && offsetof(MEM_BLOCK_HDR, size) == 8, "block header layout");
static_assert(MEM_BLOCK_HDR_SIZE % MEM_ALIGN == 0, "blocks stay aligned after their header");

typedef struct MEM_BUFPOOL {
  MEM_BLOCK_HDR* freep;  // free-list head
  uint32_t numFree;
  uint32_t lowWater;  // lowest numFree seen
  char* startp;       // area start, rounded up to 8
  char* endp;         // area end, rounded down to 8
  uint32_t blockSize;  // as requested
  struct MEM_BUFPOOL* nextp;  // in MEM_gBufPoolList
} MEM_BUFPOOL;

typedef struct {
  char* base;  // rounded up to 8
  uint32_t size;  // multiple of 8
  MEM_BLOCK_HDR* freep;  // free blocks in address order
} MEM_HEAP;

typedef struct {
  char* startp;
  char* endp;
  char* nextp;
} MEM_SCRATCH;

typedef struct {
  MEM_BLOCK_HDR* headPtr;
  MEM_BLOCK_HDR* tailPtr;
  uint32_t count;
} MEM_QUEUE;

// Every pool set up with MEM_InitBufPool, newest first.
extern MEM_BUFPOOL* MEM_gBufPoolList;

// Pools. Allocation and heap calls turn interrupts off themselves; the
// _Unprotected calls expect the caller to have done so. An empty pool and a
// free of a foreign block are reported as failed assertions (the
// allocation then returns null, the free does nothing).
uint32_t MEM_InitBufPool(MEM_BUFPOOL* pool, uint32_t blockSize, void* area, uint32_t areaSize);
uint32_t MEM_InitBufPoolNoAdd(MEM_BUFPOOL* pool, uint32_t blockSize, void* area, uint32_t areaSize);
uint32_t MEM_InitBufPoolCore(MEM_BLOCK_HDR** freep, uint32_t blockSize, void* area, uint32_t areaSize);
void* MEM_BufPoolAlloc(MEM_BUFPOOL* pool);
// n blocks linked through their headers, the last one's link 0.
void* MEM_BufPoolBlockAlloc(MEM_BUFPOOL* pool, uint32_t n);
// pool null: the pool whose area holds the block.
void MEM_BufPoolFree_Unprotected(MEM_BUFPOOL* pool, void* block);
void MEM_BufPoolBlockFree_Unprotected(MEM_BUFPOOL* pool, void* chain);
uint32_t MEM_BufPoolCoreFree(MEM_BLOCK_HDR** freep, void* block);
uint32_t MEM_BufPoolBlockCoreFree(MEM_BLOCK_HDR** freep, void* chain);

// Heaps: null when no free block fits.
void MEM_InitHeap(MEM_HEAP* heap, void* base, uint32_t size);
void* MEM_HeapAlloc(MEM_HEAP* heap, uint32_t size);
void* MEM_HeapAllocClear(MEM_HEAP* heap, uint32_t size);
void MEM_HeapFree(MEM_HEAP* heap, void* ptr);
void MEM_HeapFreeAll(MEM_HEAP* heap);

// Scratch areas: no free; initialise again to empty.
void MEM_InitScratch(MEM_SCRATCH* scratch, void* base, uint32_t size);
void* MEM_ScratchAlloc(MEM_SCRATCH* scratch, uint32_t size);
void* MEM_ScratchAllocClear(MEM_SCRATCH* scratch, uint32_t size);

// Queues (the caller serialises): a chain is queued whole.
void MEM_InitQueue(MEM_QUEUE* queue);
void MEM_QueueEnq_Unprotected(MEM_QUEUE* queue, void* block);
void* MEM_QueueDeqNotEmpty_Unprotected(MEM_QUEUE* queue);

// The header of a block handed out, and the block after a header.
inline MEM_BLOCK_HDR* MEM_BlockHdr(void* block) {
  return reinterpret_cast<MEM_BLOCK_HDR*>(static_cast<char*>(block) - MEM_BLOCK_HDR_SIZE);
}
inline void* MEM_HdrBlock(MEM_BLOCK_HDR* hdr) { return reinterpret_cast<char*>(hdr) + MEM_BLOCK_HDR_SIZE; }
