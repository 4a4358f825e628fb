/*
 * Checks the MemMgr_ allocator against a small reference model and a set of fixed edge cases. The
 * model keeps holes and blocks by offset in gArea and repeats the placement rules, so the churn
 * test can compare addresses, byte totals and counts after each step. The tests share one
 * allocator and one gArea, so each begins with MemMgr_Initialise to drop what an earlier test
 * left. A model offset names the start of a block's header; the payload pointer lies
 * kMemMgrHeaderSize further on.
 */
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <vector>

namespace {

alignas(8) uint8_t gArea[kMemMgrMaxArea + 16];

// An address model of the allocator: holes by offset, first fit, carving
// from the hole's end, merging on free.
class Model {
 public:
  explicit Model(uint32_t start, uint32_t end) { holes_[start] = end - start; }

  // Rounds the payload up to 8 and adds an 8-byte header: 9 gives 8 / 8 * 8 + 16 = 24. The signed
  // division truncates towards zero, so 0 gives -1 / 8 = 0 and takes 16 bytes, the same as 1 to 8.
  static uint32_t Needed(uint32_t n) { return (static_cast<int32_t>(n) - 1) / 8 * 8 + 16; }

  // The element offset, or 0 when nothing fits.
  uint32_t Allocate(uint32_t n) {
    uint32_t needed = Needed(n);
    for (auto it = holes_.begin(); it != holes_.end(); ++it) {
      if (it->second < needed) continue;
      // Runs only after the size check, so the subtraction can't wrap. A rest of 3 bytes or fewer
      // goes to the block; blocks_ then records the enlarged size, and Free gives all of it back.
      if (it->second - needed <= 3) needed = it->second;
      it->second -= needed;
      // The hole's size is already reduced, so this is the start of the part cut from its end: a
      // 72-byte hole at 8 asked for 24 shrinks to 48, and the block starts at 56.
      const uint32_t block = it->first + it->second;
      if (it->second == 0) holes_.erase(it);
      blocks_[block] = needed;
      return block;
    }
    return 0;
  }

  // Merges with the next hole first and then with the previous one, so a block between two holes
  // joins all three: holes 8 to 32 and 56 to 80 around block 32 to 56 end as one 72-byte hole at
  // 8. An offset that isn't a block makes at() throw.
  void Free(uint32_t block) {
    const uint32_t size = blocks_.at(block);
    blocks_.erase(block);
    auto it = holes_.emplace(block, size).first;
    auto next = std::next(it);
    if (next != holes_.end() && next->first == it->first + it->second) {
      it->second += next->second;
      holes_.erase(next);
    }
    if (it != holes_.begin()) {
      auto previous = std::prev(it);
      if (previous->first + previous->second == it->first) {
        previous->second += it->second;
        holes_.erase(it);
      }
    }
  }

  uint32_t HoleBytes() const {
    uint32_t sum = 0;
    for (const auto& [offset, size] : holes_) sum += size;
    return sum;
  }
  uint32_t BlockBytes() const {
    uint32_t sum = 0;
    for (const auto& [offset, size] : blocks_) sum += size;
    return sum;
  }
  size_t HoleCount() const { return holes_.size(); }
  size_t BlockCount() const { return blocks_.size(); }
  uint32_t Largest() const {
    uint32_t largest = 0;
    for (const auto& [offset, size] : holes_) largest = std::max(largest, size - kMemMgrHeaderSize);
    return largest;
  }

 private:
  std::map<uint32_t, uint32_t> holes_;
  std::map<uint32_t, uint32_t> blocks_;
};

uint32_t Offset(const void* p) { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - gArea); }

struct Live {
  void* pointer;
  uint32_t length;
  uint8_t fill;
};

// A failed ASSERT in here returns from this helper only; the calling test goes on.
void ExpectMatches(const Model& model) {
  ASSERT_EQ(MemMgr_Check(), 1);
  EXPECT_EQ(MemMgr_BytesInHoles(), model.HoleBytes());
  EXPECT_EQ(MemMgr_BytesInBlocks(), model.BlockBytes());
  EXPECT_EQ(MemMgr_HoleCount(), model.HoleCount());
  EXPECT_EQ(MemMgr_BlockCount(), model.BlockCount());
  EXPECT_EQ(MemMgr_LargestAvailableMemory(), model.Largest());
  // Each hole must give up one header to a future block: holes of 24 and 40 bytes offer 64 - 16 =
  // 48.
  EXPECT_EQ(MemMgr_TotalAvailableMemory(),
            static_cast<uint16_t>(model.HoleBytes() - model.HoleCount() * kMemMgrHeaderSize));
}

// Random allocate, reallocate and free against the model: the same
// addresses, intact contents, 8-aligned payloads and the list invariants
// after every step.
TEST(MemMgrChurn, FollowsTheModelAndKeepsContents) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    ASSERT_EQ(MemMgr_Initialise(gArea, kMemMgrMaxArea), 1);
    Model model(kMemMgrHeaderSize, kMemMgrMaxArea);
    std::mt19937 random(seed);
    std::vector<Live> live;
    uint8_t next_fill = 1;
    for (int step = 0; step < 4000; ++step) {
      const uint32_t action = random() % 10;
      if (action < 5 || live.empty()) {
        const uint32_t n = random() % 4 == 0 ? random() % 3000 : random() % 120;
        void* p = MemMgr_Allocate(n);
        const uint32_t expected = model.Allocate(n);
        // A null pointer is compared as 0, which the model returns when nothing fits and which no
        // block can have, since its first hole starts at kMemMgrHeaderSize.
        ASSERT_EQ(p == nullptr ? 0u : Offset(p) - kMemMgrHeaderSize, expected) << "step " << step;
        if (p != nullptr) {
          ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
          ASSERT_GE(MemMgr_BlockSize(p), n);
          std::memset(p, next_fill, n);
          live.push_back({p, n, next_fill++});
        }
      } else if (action < 7) {
        const size_t index = random() % live.size();
        const uint32_t n = random() % 200;
        void* p = MemMgr_Reallocate(live[index].pointer, n);
        // The new block is placed while the old one still occupies its space, so the model
        // allocates first and frees the old block only after success. On failure both sides keep
        // the old block.
        const uint32_t expected = model.Allocate(n);
        ASSERT_EQ(p == nullptr ? 0u : Offset(p) - kMemMgrHeaderSize, expected) << "step " << step;
        if (p != nullptr) {
          const uint32_t kept = std::min(live[index].length, n);
          for (uint32_t i = 0; i < kept; ++i) ASSERT_EQ(static_cast<uint8_t*>(p)[i], live[index].fill);
          model.Free(Offset(live[index].pointer) - kMemMgrHeaderSize);
          // Only the kept bytes were compared, so the whole block is refilled for later checks
          // over its full length.
          std::memset(p, live[index].fill, n);
          live[index].pointer = p;
          live[index].length = n;
        }
      } else {
        const size_t index = random() % live.size();
        for (uint32_t i = 0; i < live[index].length; ++i) {
          ASSERT_EQ(static_cast<uint8_t*>(live[index].pointer)[i], live[index].fill);
        }
        MemMgr_Deallocate(live[index].pointer);
        model.Free(Offset(live[index].pointer) - kMemMgrHeaderSize);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
      }
      ExpectMatches(model);
    }
    for (const Live& block : live) MemMgr_Deallocate(block.pointer);
    EXPECT_EQ(MemMgr_HoleCount(), 1);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    EXPECT_EQ(MemMgr_Check(), 1);
  }
}

struct InitCase {
  uintptr_t misalign;
  uint32_t length;
  int accepted;
  uint16_t hole;
};

TEST(MemMgrEdges, InitialiseAcceptsAndRefuses) {
  // At misalign 4 and length 64, 60 bytes remain from the next multiple of 8; rounded down to 56
  // and less 8, they leave a hole of 48. Length 66 counts as 64, and length 8 is accepted with no
  // room at all.
  const InitCase cases[] = {
      {0, 0x10000, 1, 0xFFF8}, {0, 0x10004, 0, 0}, {0, 7, 0, 0},   {0, 8, 1, 0},
      {0, 24, 1, 16},          {2, 64, 0, 0},      {4, 64, 1, 48}, {0, 66, 1, 56},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(MemMgr_Initialise(gArea + c.misalign, c.length), c.accepted);
    if (c.accepted == 1) {
      EXPECT_EQ(MemMgr_BytesInHoles(), c.hole);
      EXPECT_EQ(MemMgr_Check(), 1);
    }
  }
  EXPECT_EQ(MemMgr_Initialise(nullptr, 64), 0);
}

TEST(MemMgrEdges, RequestSizes) {
  ASSERT_EQ(MemMgr_Initialise(gArea, kMemMgrMaxArea), 1);
  // The payload is rounded up to 8: 0 and 1 to 8 take one granule.
  for (const auto& [n, capacity] :
       std::vector<std::pair<uint32_t, uint16_t>>{{0, 8}, {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}}) {
    void* p = MemMgr_Allocate(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemMgr_BlockSize(p), capacity) << n;
    MemMgr_Deallocate(p);
  }
  EXPECT_EQ(MemMgr_BlockSize(nullptr), 0);
  EXPECT_EQ(MemMgr_Allocate(65001), nullptr);
  void* largest = MemMgr_Allocate(65000);
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(MemMgr_BlockSize(largest), 65000);
  MemMgr_Deallocate(largest);
  EXPECT_EQ(MemMgr_Check(), 1);
}

TEST(MemMgrEdges, ExactFitTakesTheWholeHole) {
  ASSERT_EQ(MemMgr_Initialise(gArea, 8 + 48), 1);
  void* p = MemMgr_Allocate(40);  // needs 48: all of the one hole
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemMgr_HoleCount(), 0);
  EXPECT_EQ(MemMgr_BytesInHoles(), 0);
  EXPECT_EQ(MemMgr_Allocate(0), nullptr);
  MemMgr_Deallocate(p);
  EXPECT_EQ(MemMgr_HoleCount(), 1);
  EXPECT_EQ(MemMgr_Check(), 1);
}

TEST(MemMgrEdges, ThreeAdjacentBlocksFreedInAnyOrderLeaveOneHole) {
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& order : orders) {
    ASSERT_EQ(MemMgr_Initialise(gArea, 8 + 3 * 24), 1);
    void* blocks[3];
    // Carving from the end puts blocks[0] highest, at offset 56, then blocks[1] at 32 and
    // blocks[2] at 8. Order 0, 2, 1 therefore frees the middle block last, between two holes.
    for (void*& block : blocks) block = MemMgr_Allocate(16);
    ASSERT_EQ(MemMgr_HoleCount(), 0);
    for (int index : order) {
      MemMgr_Deallocate(blocks[index]);
      ASSERT_EQ(MemMgr_Check(), 1);
    }
    EXPECT_EQ(MemMgr_HoleCount(), 1);
    EXPECT_EQ(MemMgr_BytesInHoles(), 72);
  }
}

TEST(MemMgrEdges, ReallocateCopiesOnlyWhatFits) {
  ASSERT_EQ(MemMgr_Initialise(gArea, 4096), 1);
  auto* p = static_cast<uint8_t*>(MemMgr_Allocate(32));
  for (int i = 0; i < 32; ++i) p[i] = static_cast<uint8_t>(i + 1);
  auto* smaller = static_cast<uint8_t*>(MemMgr_Reallocate(p, 10));
  ASSERT_NE(smaller, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(smaller[i], i + 1);
  EXPECT_EQ(MemMgr_BlockCount(), 1);
  void* fresh = MemMgr_Reallocate(nullptr, 5);
  EXPECT_NE(fresh, nullptr);
  EXPECT_EQ(MemMgr_BlockCount(), 2);
  // A failed reallocation leaves the block alone.
  EXPECT_EQ(MemMgr_Reallocate(smaller, 5000), nullptr);
  EXPECT_EQ(smaller[9], 10);
  EXPECT_EQ(MemMgr_BlockCount(), 2);
}

TEST(MemMgrEdges, FreesOutsideTheAreaOrOfNoBlockAreIgnored) {
  ASSERT_EQ(MemMgr_Initialise(gArea, 1024), 1);
  void* p = MemMgr_Allocate(20);
  uint8_t outside[16];
  MemMgr_Deallocate(outside);
  MemMgr_Deallocate(gArea);
  MemMgr_Deallocate(gArea + 1024);
  MemMgr_Deallocate(static_cast<uint8_t*>(p) + 8);
  EXPECT_EQ(MemMgr_BlockCount(), 1);
  MemMgr_Deallocate(p);
  MemMgr_Deallocate(p);
  EXPECT_EQ(MemMgr_BlockCount(), 0);
  EXPECT_EQ(MemMgr_HoleCount(), 1);
  EXPECT_EQ(MemMgr_Check(), 1);
}

TEST(MemMgrEdges, HighWaterKeepsThePeak) {
  ASSERT_EQ(MemMgr_Initialise(gArea, 4096), 1);
  void* a = MemMgr_Allocate(100);
  void* b = MemMgr_Allocate(100);
  // Each block takes 99 / 8 * 8 + 16 = 112 bytes, header included, so the peak is 224.
  const uint32_t peak = MemMgr_BytesInBlocks();
  MemMgr_Deallocate(a);
  MemMgr_Deallocate(b);
  EXPECT_EQ(MemMgr_HighWater(), peak);
  MemMgr_ResetHighWater();
  EXPECT_EQ(MemMgr_HighWater(), 0u);
}

}  // namespace
