// Pools, heaps, scratch areas and queues: layout, exhaustion, chains,
// coalescing, refused frees, and pools shared by threads.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvd/framework/mem/mem.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

#include "platform/kernel/kapi.h"

namespace {

// Runs the memory routines on small static areas and checks offsets, links and counts after each
// step. RecordAssert is installed as the assert handler, so a failed check inside the routines
// becomes a string in g_asserts. A test that provokes such a check has to collect it with
// TakeAsserts; TearDown fails on whatever is left, so calls expected to stay silent are checked
// too. The pools are locals reached through MEM_gBufPoolList, which the fixture empties before and
// after a test so that no pointer to a finished test's pool remains. The mutex is there because
// the last test runs four threads.
std::mutex g_mu;
std::vector<std::string> g_asserts;

void RecordAssert(const char* expr, const char* file, int line) {
  (void)file;
  (void)line;
  std::lock_guard<std::mutex> lk(g_mu);
  g_asserts.emplace_back(expr);
}

class MemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xchgAssertSetHandler(RecordAssert);
    MEM_gBufPoolList = nullptr;
  }
  void TearDown() override {
    MEM_gBufPoolList = nullptr;
    xchgAssertSetHandler(nullptr);
    // The streamed message is evaluated when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Asserts().empty()) << Asserts().front();
  }
  static std::vector<std::string> Asserts() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_asserts;
  }
  static std::vector<std::string> TakeAsserts() {
    std::lock_guard<std::mutex> lk(g_mu);
    auto a = std::move(g_asserts);
    // A moved-from vector has an unspecified state, so the clear is what makes the list empty for
    // the next step.
    g_asserts.clear();
    return a;
  }
};

// The _Unprotected frees leave locking to the caller, so interrupts are off around the call. A
// null pool asks for the owner to be looked up by the block's address.
void FreeBlock(MEM_BUFPOOL* pool, void* b) {
  unsigned long flags;
  local_irq_save(flags);
  MEM_BufPoolFree_Unprotected(pool, b);
  local_irq_restore(flags);
}

TEST_F(MemTest, PoolCarvesStridesFromTheTopAndReportsExhaustion) {
  alignas(8) static char area[1000];
  MEM_BUFPOOL pool;
  // Stride: 100 rounded to 104, plus the 16-byte header.
  ASSERT_EQ(MEM_InitBufPool(&pool, 100, area, sizeof area), 8U);
  EXPECT_EQ(MEM_gBufPoolList, &pool);
  EXPECT_EQ(pool.numFree, 8U);
  EXPECT_EQ(pool.blockSize, 100U);
  void* first = MEM_BufPoolAlloc(&pool);
  // 1000 / 120 gives 8 strides. The first block comes from the highest one, at 7 * 120 = 840, and
  // the caller's pointer lies past its 16-byte header, at 856.
  EXPECT_EQ(static_cast<char*>(first) - area, 7 * 120 + 16);
  EXPECT_EQ(MEM_BlockHdr(first)->size, 120U);
  EXPECT_EQ(MEM_BlockHdr(first)->nextp, nullptr);
  std::vector<void*> blocks{first};
  for (int i = 1; i < 8; ++i) blocks.push_back(MEM_BufPoolAlloc(&pool));
  for (void* b : blocks) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % MEM_ALIGN, 0U);
  }
  EXPECT_EQ(static_cast<char*>(blocks.back()) - area, 16);
  EXPECT_EQ(pool.numFree, 0U);
  EXPECT_EQ(MEM_BufPoolAlloc(&pool), nullptr);
  // Running dry is reported through an assert as well as by the null result.
  EXPECT_EQ(TakeAsserts(), std::vector<std::string>{"allocMem != NULL"});
  for (void* b : blocks) FreeBlock(nullptr, b);  // found through the pool list
  EXPECT_EQ(pool.numFree, 8U);
  // lowWater keeps the smallest free count reached, so the frees do not raise it again.
  EXPECT_EQ(pool.lowWater, 0U);

  // An area not on 8 bytes is aligned inwards.
  MEM_BUFPOOL odd;
  // area + 3 moves up to area + 8, and the end at area + 57 moves down to area + 56. The NoAdd
  // variant is used, so this pool takes no part in list lookups.
  EXPECT_EQ(MEM_InitBufPoolNoAdd(&odd, 8, area + 3, 54), 2U);  // [8, 56): two strides of 24
  EXPECT_EQ(odd.startp, area + 8);
  EXPECT_EQ(odd.endp, area + 56);
}

TEST_F(MemTest, ChainsAllocQueueAndFreeAsAWhole) {
  alignas(8) static char area[1200];
  MEM_BUFPOOL pool;
  ASSERT_EQ(MEM_InitBufPool(&pool, 64, area, sizeof area), 15U);  // stride 80
  void* chain = MEM_BufPoolBlockAlloc(&pool, 3);
  ASSERT_NE(chain, nullptr);
  MEM_BLOCK_HDR* h = MEM_BlockHdr(chain);
  ASSERT_NE(h->nextp, nullptr);
  ASSERT_NE(h->nextp->nextp, nullptr);
  EXPECT_EQ(h->nextp->nextp->nextp, nullptr);
  EXPECT_EQ(pool.numFree, 12U);

  void* second = MEM_HdrBlock(h->nextp);
  MEM_QUEUE q;
  MEM_InitQueue(&q);
  void* single = MEM_BufPoolAlloc(&pool);
  MEM_QueueEnq_Unprotected(&q, single);
  MEM_QueueEnq_Unprotected(&q, chain);
  // Enqueuing a chain adds its full length: 1 for the single block and 3 for the chain.
  EXPECT_EQ(q.count, 4U);
  EXPECT_EQ(MEM_QueueDeqNotEmpty_Unprotected(&q), single);
  EXPECT_EQ(MEM_QueueDeqNotEmpty_Unprotected(&q), chain);
  EXPECT_EQ(h->nextp, nullptr);  // taken off the queue alone
  EXPECT_EQ(MEM_QueueDeqNotEmpty_Unprotected(&q), second);
  void* third = MEM_QueueDeqNotEmpty_Unprotected(&q);
  EXPECT_EQ(q.count, 0U);
  EXPECT_EQ(q.tailPtr, nullptr);
  // Dequeuing from an empty queue gives null and one assert, and the count stays usable for the
  // enqueue below.
  EXPECT_EQ(MEM_QueueDeqNotEmpty_Unprotected(&q), nullptr);
  EXPECT_EQ(TakeAsserts(), std::vector<std::string>{"queue->count > 0"});

  // A count that disagrees with the links is reported as it is found.
  MEM_QueueEnq_Unprotected(&q, single);
  // One block is linked but the count says 2. The dequeue still returns it, then finds the list
  // ended too early and a count of 1 left with no tail.
  q.count = 2;
  EXPECT_EQ(MEM_QueueDeqNotEmpty_Unprotected(&q), single);
  EXPECT_EQ(TakeAsserts(), (std::vector<std::string>{"queue->count == 1",
                                                     "( queue->tailPtr != NULL ) || ( queue->count == 0 )"}));

  // Relink the three and free them as one chain.
  MEM_BlockHdr(chain)->nextp = MEM_BlockHdr(second);
  // The third block needs no change: its link was cleared when it was dequeued, so it ends the
  // chain.
  MEM_BlockHdr(second)->nextp = MEM_BlockHdr(third);
  unsigned long flags;
  local_irq_save(flags);
  MEM_BufPoolBlockFree_Unprotected(&pool, chain);
  MEM_BufPoolFree_Unprotected(&pool, single);
  local_irq_restore(flags);
  // 11 were free with the chain and the single block out; 3 + 1 come back.
  EXPECT_EQ(pool.numFree, 15U);

  // More than the pool has: nothing taken.
  EXPECT_EQ(MEM_BufPoolBlockAlloc(&pool, 16), nullptr);
  EXPECT_EQ(TakeAsserts(), std::vector<std::string>{"allocMem != NULL"});
  EXPECT_EQ(pool.numFree, 15U);
  void* all = MEM_BufPoolBlockAlloc(&pool, 15);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(pool.numFree, 0U);
  EXPECT_EQ(pool.freep, nullptr);
}

TEST_F(MemTest, FreesOfForeignBlocksAreRefused) {
  alignas(8) static char a1[256];
  alignas(8) static char a2[256];
  alignas(8) static char other[64];
  MEM_BUFPOOL p1;
  MEM_BUFPOOL p2;
  MEM_InitBufPool(&p1, 16, a1, sizeof a1);
  MEM_InitBufPool(&p2, 16, a2, sizeof a2);
  void* b = MEM_BufPoolAlloc(&p1);
  // Which bound refuses the block depends on where the two static areas were placed, so either
  // assert text is accepted below.
  FreeBlock(&p2, b);  // not p2's: below or above its area
  auto refused = TakeAsserts();
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_TRUE(refused[0] == "data >= bufPool->startp" || refused[0] == "data < bufPool->endp") << refused[0];
  // This address lies in neither listed pool, so the lookup finds no owner.
  FreeBlock(nullptr, other + 16);
  EXPECT_EQ(TakeAsserts(), std::vector<std::string>{"bufPool != NULL"});
  EXPECT_EQ(p1.numFree + 1, 256U / 32U);
  EXPECT_EQ(p2.numFree, 256U / 32U);
  // With both pools on the list, the address range has to pick p1.
  FreeBlock(nullptr, b);
  EXPECT_EQ(p1.numFree, 256U / 32U);
}

TEST_F(MemTest, HeapFirstFitSplitsAndCoalesces) {
  alignas(8) static char area[1024];
  MEM_HEAP heap;
  MEM_InitHeap(&heap, area, sizeof area);
  EXPECT_EQ(heap.size, 1024U);
  EXPECT_EQ(static_cast<unsigned char>(area[100]), MEM_HEAP_FILL);
  void* a = MEM_HeapAlloc(&heap, 10);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MEM_BlockHdr(a)->size, 32U);  // 16 for 10 bytes, 16 of header
  // Unlike the pools, the heap reports a lack of room by null alone; the later TakeAsserts
  // comparison would show an extra entry.
  EXPECT_EQ(MEM_HeapAlloc(&heap, 1000), nullptr);  // 1016 needed, 992 free
  MEM_HeapFree(&heap, a);
  ASSERT_NE(heap.freep, nullptr);
  EXPECT_EQ(heap.freep->size, 1024U);
  EXPECT_EQ(heap.freep->nextp, nullptr);

  // A remainder of exactly one header is handed out with the block.
  void* whole = MEM_HeapAlloc(&heap, 992);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(MEM_BlockHdr(whole)->size, 1024U);
  EXPECT_EQ(heap.freep, nullptr);
  EXPECT_EQ(MEM_HeapAlloc(&heap, 1), nullptr);
  MEM_HeapFree(&heap, whole);
  void* split = MEM_HeapAlloc(&heap, 984);  // remainder 24: split
  EXPECT_EQ(MEM_BlockHdr(split)->size, 1000U);
  ASSERT_NE(heap.freep, nullptr);
  EXPECT_EQ(heap.freep->size, 24U);
  MEM_HeapFree(&heap, split);

  // Exhaustion, then frees in scattered order merge back to one block.
  std::vector<void*> blocks;
  // 40 + 16 makes 56 a block. After 17 blocks 72 bytes are left, and the 18th takes them whole
  // because the remainder is again 16. Byte 39 is the last one requested.
  for (void* p; (p = MEM_HeapAllocClear(&heap, 40)) != nullptr;) {
    EXPECT_EQ(static_cast<char*>(p)[39], 0);
    blocks.push_back(p);
  }
  EXPECT_EQ(blocks.size(), 1024U / 56U);
  // The even blocks have no free neighbour yet, so nothing can merge here. The odd ones then close
  // the gaps, joining the free space on both sides.
  for (size_t i = 0; i < blocks.size(); i += 2) MEM_HeapFree(&heap, blocks[i]);
  for (size_t i = 1; i < blocks.size(); i += 2) MEM_HeapFree(&heap, blocks[i]);
  ASSERT_NE(heap.freep, nullptr);
  EXPECT_EQ(heap.freep->size, 1024U);
  EXPECT_EQ(heap.freep->nextp, nullptr);

  // A second free of the same block is refused and the heap stays whole.
  void* c = MEM_HeapAlloc(&heap, 100);
  MEM_HeapFree(&heap, c);
  MEM_HeapFree(&heap, c);
  EXPECT_EQ(TakeAsserts(), std::vector<std::string>{"sane"});
  EXPECT_EQ(heap.freep->size, 1024U);
  // One past the end is already outside: the upper bound is exclusive.
  MEM_HeapFree(&heap, area + 1024);
  EXPECT_EQ(TakeAsserts(), std::vector<std::string>{"(char *)ptr < ((char *)heap->base + heap->size )"});
  EXPECT_EQ(MEM_HeapAlloc(&heap, 0), nullptr);
  EXPECT_EQ(TakeAsserts(), std::vector<std::string>{"reqSize > 0"});
}

TEST_F(MemTest, ScratchOnlyGrows) {
  alignas(8) static char area[64];
  MEM_SCRATCH s;
  MEM_InitScratch(&s, area, sizeof area);
  // One byte is rounded up to 8, so 64 bytes give eight pieces and the ninth request gets null
  // without an assert.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(MEM_ScratchAlloc(&s, 1), area + 8 * i);
  EXPECT_EQ(MEM_ScratchAlloc(&s, 1), nullptr);
  // There is no free for single pieces; initialising again is how the area is reused.
  MEM_InitScratch(&s, area, sizeof area);
  EXPECT_EQ(MEM_ScratchAlloc(&s, 0), nullptr);
  // The pattern makes the zero at byte 63 prove the clearing. Getting area back also shows that
  // the zero-size request used up nothing.
  std::memset(area, 0x55, sizeof area);
  EXPECT_EQ(MEM_ScratchAllocClear(&s, 64), area);
  EXPECT_EQ(area[63], 0);
  EXPECT_EQ(MEM_ScratchAlloc(&s, 8), nullptr);
  MEM_InitScratch(&s, nullptr, 0);
  EXPECT_EQ(MEM_ScratchAlloc(&s, 8), nullptr);
}

TEST_F(MemTest, ThreadsShareAPoolWithInterruptsOff) {
  // 48 + 16 = 64, so there are 40 blocks. Four threads hold at most 3 each, 12 in total, so the
  // allocations cannot run dry and the memset needs no null check.
  alignas(8) static char area[64 * 40];
  MEM_BUFPOOL pool;
  uint32_t n = MEM_InitBufPool(&pool, 48, area, sizeof area);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool] {
      for (int i = 0; i < 5000; ++i) {
        void* a = MEM_BufPoolAlloc(&pool);
        void* b = MEM_BufPoolBlockAlloc(&pool, 2);
        std::memset(a, 1, 48);
        unsigned long flags;
        local_irq_save(flags);
        MEM_BufPoolFree_Unprotected(&pool, a);
        // The chain goes back through the list lookup while the single block names its pool, so
        // both paths run under contention.
        MEM_BufPoolBlockFree_Unprotected(nullptr, b);
        local_irq_restore(flags);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(pool.numFree, n);
  // A thread holds three blocks at once before freeing, so the mark must have fallen to n - 3 or
  // lower.
  EXPECT_LE(pool.lowWater, n - 3);
}

}  // namespace
