/*
 * Exercises the engine heap, which serves blocks out of one fixed region and tracks them on a free
 * list and a used list. The tests allocate, free, resize and pack, compare the returned addresses
 * as offsets from the region's start, and then let CheckInvariants read both lists through Walk. A
 * block is an 8-byte header plus the request rounded up to a multiple of 8, and the list sizes
 * include that header. Requests up to 5104 bytes count as small and larger ones as large, which
 * decides where they are placed. The heap's state lies behind free functions, so SetUp initialises
 * it again for each test.
 */
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// The offset is that of the block's header and the size includes it, so offset + size is where the
// next block begins.
struct Block {
  uint32_t offset;
  uint32_t size;
};

// Copies one list into a vector; the callback captures nothing and gets the vector through its
// context pointer.
std::vector<Block> Walk(bool used) {
  std::vector<Block> out;
  MMS_MemMgr_Walk(used, [](uint32_t o, uint32_t s, void* c) { static_cast<std::vector<Block>*>(c)->push_back({o, s}); },
                  &out);
  return out;
}

class EngineHeap : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(MMS_MemMgr_Initialise(region_.data(), kMmsClientHeapSize), 1); }
  uint8_t* Base() { return reinterpret_cast<uint8_t*>(region_.data()); }
  // Offset of the usable bytes, 8 more than the offset Walk reports for the same block.
  uint32_t Off(const void* p) { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - Base()); }

  // Every block is on one list, the free list is in address order with no
  // two free blocks touching, the totals are the lists' sums, and the
  // blocks tile the region after its first 8 bytes.
  void CheckInvariants() {
    std::vector<Block> free = Walk(false), used = Walk(true);
    for (size_t k = 1; k < free.size(); ++k) {
      // Strictly less: equality would mean two neighbouring free blocks that were not merged.
      ASSERT_LT(free[k - 1].offset + free[k - 1].size, free[k].offset) << "free blocks out of order or touching";
    }
    uint32_t fb = 0, ub = 0;
    for (const Block& b : free) fb += b.size;
    for (const Block& b : used) ub += b.size;
    EXPECT_EQ(MMS_MemMgr_FreeList().blocks, free.size());
    EXPECT_EQ(MMS_MemMgr_UsedList().blocks, used.size());
    EXPECT_EQ(MMS_MemMgr_BytesInHoles(), fb);
    EXPECT_EQ(MMS_MemMgr_BytesInBlocks(), ub);
    std::vector<Block> all = free;
    all.insert(all.end(), used.begin(), used.end());
    // Merges both lists into address order, since nothing is assumed about the order of the used
    // list.
    std::sort(all.begin(), all.end(), [](const Block& a, const Block& b) { return a.offset < b.offset; });
    uint32_t at = kMmsHeapHeader;
    for (const Block& b : all) {
      // Each block must begin where the one before ended, so both a gap and an overlap show up
      // here. A failed ASSERT leaves only this helper; the calling test goes on.
      ASSERT_EQ(b.offset, at) << "blocks do not tile the region";
      at += b.size;
    }
    EXPECT_EQ(at, kMmsClientHeapSize);
  }

  std::vector<uint32_t> region_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
};

TEST_F(EngineHeap, RefusesBadRegions) {
  struct Case {
    void* base;
    // In turn: a null base, a base off the four-byte boundary, a size one below the minimum, and a
    // size far beyond the real buffer, which must be refused before anything is written at its
    // end.
    uint32_t size;
  } cases[] = {{nullptr, 1000}, {Base() + 2, 1000}, {Base(), 15}, {Base(), 0xFFFFFFFFU}};
  for (const Case& c : cases) EXPECT_EQ(MMS_MemMgr_Initialise(c.base, c.size), 0);
  // 16 bytes is the smallest region accepted: the 8 reserved at the start and one block header.
  EXPECT_EQ(MMS_MemMgr_Initialise(Base(), 16), 1);
}

TEST_F(EngineHeap, FreshHeapAndTheFirstSmallBlock) {
  // The 16 bytes missing are the region's first 8 and the header of the single free block.
  EXPECT_EQ(MMS_MemMgr_TotalAvailableMemory(), kMmsClientHeapSize - 16);
  EXPECT_EQ(MMS_MemMgr_LargestAvailableMemory(), kMmsClientHeapSize - 16);
  const uint32_t holes = MMS_MemMgr_BytesInHoles();
  void* p = MMS_MemMgr_Allocate(1);
  // One byte becomes a block of 16 cut from the top end: the header at size - 16, the usable bytes
  // at size - 8.
  EXPECT_EQ(Off(p), kMmsClientHeapSize - 8);
  EXPECT_EQ(MMS_MemMgr_BytesInHoles(), holes - 16);
  EXPECT_EQ(MMS_MemMgr_BlockSize(p), 8u);
  CheckInvariants();
}

TEST_F(EngineHeap, BlockSizesByRequest) {
  struct Case {
    uint32_t request;
    uint32_t usable;
  } cases[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {16, 16}, {5104, 5104}, {5105, 5112}};
  for (const Case& c : cases) {
    void* p = MMS_MemMgr_Allocate(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MMS_MemMgr_BlockSize(p), c.usable) << c.request;
  }
  CheckInvariants();
}

// Large blocks from the start of the highest fitting hole, small ones from
// the end of the smallest.
TEST_F(EngineHeap, LargeAndSmallPlacement) {
  void* a = MMS_MemMgr_Allocate(20000);  // low end of the one hole
  // The two fences stay allocated so that the holes left by a and b cannot merge with each other
  // or with the remainder.
  void* fence1 = MMS_MemMgr_Allocate(20000);
  void* b = MMS_MemMgr_Allocate(6000);
  void* fence2 = MMS_MemMgr_Allocate(20000);
  MMS_MemMgr_Deallocate(a);
  MMS_MemMgr_Deallocate(b);
  // Holes now: [a] 20008, [b] 6008, and the big remainder at the top.
  void* big = MMS_MemMgr_Allocate(5105);
  EXPECT_EQ(Off(big), Off(fence2) + 20008) << "the low end of the top hole";
  EXPECT_GT(Off(big), Off(fence2)) << "a large block comes from the highest fitting hole";
  // Needs 5112 bytes with its header. The hole of b, 6008, is the smallest that fits, and the
  // block is cut from its end, directly below the header of fence2.
  void* small = MMS_MemMgr_Allocate(5104);
  EXPECT_EQ(Off(small) + 5104, Off(fence2) - kMmsHeapHeader) << "a small one from the end of the smallest hole";
  (void)fence1;
  CheckInvariants();
}

TEST_F(EngineHeap, ANearFitTakesTheWholeHole) {
  void* a = MMS_MemMgr_Allocate(24);  // block 32
  void* fence = MMS_MemMgr_Allocate(8);
  MMS_MemMgr_Deallocate(a);
  // Splitting would leave 8 bytes, room for a header alone, so the block keeps all 32 and reports
  // 24 usable bytes instead of 16.
  void* b = MMS_MemMgr_Allocate(16);  // block 24 from the 32-byte hole
  EXPECT_EQ(b, a);
  EXPECT_EQ(MMS_MemMgr_BlockSize(b), 24u);
  (void)fence;
  CheckInvariants();
}

TEST_F(EngineHeap, AdjacentFreesMergeInAnyOrder) {
  // All six orders of freeing three neighbours; with the middle one last, it has to join free
  // space on both sides at once.
  const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    const uint32_t holes = MMS_MemMgr_BytesInHoles(), blocks = MMS_MemMgr_BytesInBlocks();
    void* p[3] = {MMS_MemMgr_Allocate(40), MMS_MemMgr_Allocate(40), MMS_MemMgr_Allocate(40)};
    for (int k : order) MMS_MemMgr_Deallocate(p[k]);
    EXPECT_EQ(MMS_MemMgr_BytesInHoles(), holes);
    EXPECT_EQ(MMS_MemMgr_BytesInBlocks(), blocks);
    // One hole, as in a fresh heap: the freed blocks also merged with the large remainder next to
    // them.
    EXPECT_EQ(MMS_MemMgr_FreeList().blocks, 1u);
    CheckInvariants();
  }
}

TEST_F(EngineHeap, ReallocateKeepsOrMoves) {
  auto* p = static_cast<uint8_t*>(MMS_MemMgr_Allocate(100));
  for (int k = 0; k < 100; ++k) p[k] = static_cast<uint8_t>(k);
  // The block has 104 usable bytes; shrinking to 60 keeps it in place, while shrinking to 30 moves
  // it to a smaller one.
  EXPECT_EQ(MMS_MemMgr_Reallocate(p, 60), p);
  auto* q = static_cast<uint8_t*>(MMS_MemMgr_Reallocate(p, 30));
  ASSERT_NE(q, p);
  for (int k = 0; k < 30; ++k) EXPECT_EQ(q[k], k);
  auto* r = static_cast<uint8_t*>(MMS_MemMgr_Reallocate(q, 400000));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(MMS_MemMgr_Reallocate(r, 490000), nullptr) << "no room: the old block stays";
  EXPECT_EQ(r[29], 29);
  EXPECT_EQ(mms_realloc_or_free(r, 490000), nullptr);
  // A count of 0 also shows that the earlier moves released the blocks they left.
  EXPECT_EQ(MMS_MemMgr_UsedList().blocks, 0u) << "the failed resize freed the block";
  CheckInvariants();
}

TEST_F(EngineHeap, OutsideAndUnknownPointersAreIgnored) {
  void* p = MMS_MemMgr_Allocate(10);  // a block of 24
  const uint32_t holes = MMS_MemMgr_BytesInHoles();
  MMS_MemMgr_Deallocate(nullptr);
  MMS_MemMgr_Deallocate(Base() + kMmsClientHeapSize + 1);
  MMS_MemMgr_Deallocate(Base() + 1000);  // inside, but no block
  MMS_MemMgr_Deallocate(p);
  MMS_MemMgr_Deallocate(p);  // twice
  // Of the five calls only the first one with p frees anything, hence 24 bytes and not 48.
  EXPECT_EQ(MMS_MemMgr_BytesInHoles(), holes + 24);
  CheckInvariants();
}

TEST_F(EngineHeap, PackMovesBlocksUpward) {
  void* low = MMS_MemMgr_Allocate(6000);  // large: the low end
  void* top = MMS_MemMgr_Allocate(50);
  // The block may move, so from here on only the returned pointer can be used for it.
  void* moved = MMS_MemMgr_Pack(low);
  EXPECT_GT(moved, low);
  void* again = MMS_MemMgr_Pack(top);
  EXPECT_EQ(again, top) << "nothing higher is free";
  CheckInvariants();
}

// Random churn against a model of the live blocks: contents survive, no two
// live blocks overlap, and the lists keep their invariants.
TEST_F(EngineHeap, RandomChurnKeepsEveryInvariant) {
  // The fixed seed gives the same sequence of operations on each run, so a failure can be
  // repeated.
  std::mt19937 rng(20261231);
  // Address of each live block, with its requested size and the byte it was filled with.
  std::map<uint8_t*, std::pair<uint32_t, uint8_t>> live;
  for (int step = 0; step < 6000; ++step) {
    // 0 to 4 allocate, 5 to 7 free, 8 and 9 resize; with nothing live it always allocates.
    const int op = static_cast<int>(rng() % 10);
    if (op < 5 || live.empty()) {
      // About a quarter of the requests run from 5000 to 24999, on both sides of the 5104 limit;
      // the others stay below 300.
      const uint32_t n = rng() % 4 == 0 ? 5000 + rng() % 20000 : rng() % 300;
      auto* p = static_cast<uint8_t*>(MMS_MemMgr_Allocate(n));
      if (p == nullptr) continue;
      const auto fill = static_cast<uint8_t>(rng());
      std::memset(p, fill, n);
      live[p] = {n, fill};
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      const auto [n, fill] = it->second;
      for (uint32_t k = 0; k < n; ++k) ASSERT_EQ(it->first[k], fill);
      if (op < 8) {
        MMS_MemMgr_Deallocate(it->first);
        live.erase(it);
      } else {
        const uint32_t m = rng() % 400;
        auto* q = static_cast<uint8_t*>(MMS_MemMgr_Reallocate(it->first, m));
        // A failed resize leaves the old block alive, so its entry stays in the model.
        if (q == nullptr) continue;
        for (uint32_t k = 0; k < std::min(n, m); ++k) ASSERT_EQ(q[k], fill);
        std::memset(q, fill, m);
        // Erase comes before insert because q may equal the old address; the other way round would
        // drop the new entry. n and fill are copies and outlive the erase.
        live.erase(it);
        live[q] = {m, fill};
      }
    }
    if (step % 500 == 0) CheckInvariants();
  }
  // The map is ordered by address, so comparing each block with the end of the previous one is
  // enough to find an overlap.
  uint8_t* prev_end = nullptr;
  for (const auto& [p, v] : live) {
    EXPECT_GE(p, prev_end);
    prev_end = p + v.first;
  }
  CheckInvariants();
}

}  // namespace
