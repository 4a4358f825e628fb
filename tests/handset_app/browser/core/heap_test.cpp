/*
 * Tests a heap of movable blocks, through its calls and by decoding its memory directly. A handle
 * points to a slot in a table at the start of the area, and the slot holds the offset of the
 * block's data, so a block can move while its handle stays valid. CheckInvariants walks the blocks
 * behind the table and compares them with the free list and with the test's own map of live
 * handles. That map gives the fill byte of each block, so tests must fill a block completely
 * before checking.
 */
#include "handset_app/browser/core/base/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

// Copies the word out because a byte pointer may not be read as a uint32_t directly.
uint32_t Word(const uint8_t* area, uint32_t off) {
  uint32_t w;
  std::memcpy(&w, area + off, 4);
  return w;
}

// The heap read straight from its area, independently of the heap's code.
struct Walk {
  uint32_t usedBlocks = 0, freeBlocks = 0, total = 0;
  std::set<uint32_t> freeOffsets;
};

// Owns the memory that the global heap state refers to. SetUp raises the API depth to 1 because
// allocating at depth 0 is reported as a nesting error.
class BrowserHeap : public ::testing::Test {
 protected:
  static constexpr uint32_t kSize = 512 * 1024;
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    area.assign(kSize / 4, 0);
    HZN32InitHeap(area.data(), kSize);
  }
  void TearDown() override {
    browser_InstallNeighbours(BrowserNeighbours{});
    BrowserEarlyGlobalsClear();
  }
  uint8_t* Base() { return reinterpret_cast<uint8_t*>(area.data()); }

  // Every invariant of the main heap; the content of each live handle is
  // its fill byte.
  void CheckInvariants(const std::map<HZN32MID, uint8_t>& live) {
    // The heap's own check runs first; the walk below does not rely on it. A failed ASSERT leaves
    // only this method, so a caller that must stop has to wrap the call.
    ASSERT_EQ(HZN32CheckHeap(), 1) << rec.log;
    const uint8_t* a = Base();
    Walk w;
    uint32_t off = kHZN32MasterBytes;
    std::set<uint32_t> slotsSeen;
    for (;;) {
      uint32_t word = Word(a, off);
      // The low two bits of a block's first word give its kind: 0 is free, 1 is used and 2 is the
      // end mark.
      uint32_t kind = word & 3;
      ASSERT_NE(kind, 3u);
      if (kind == 2) {
        ASSERT_EQ(word, 2u);
        // The end mark has to be the last word of the area, so a walk that stops early is caught.
        ASSERT_EQ(off, kSize - 4);
        break;
      }
      if (kind == 0) {
        // The first word of a free block is its length in bytes. 12 is the least, as the link to
        // the next free block sits at offset 8.
        ASSERT_GE(word, 12u);
        w.freeOffsets.insert(off);
        w.freeBlocks++;
        off += word;
      } else {
        uint32_t master = Word(a, off + 4), size = Word(a, off + 8);
        ASSERT_LT(master, kHZN32MasterBytes);
        // Slot and block refer to each other: the header names its slot, and the slot holds the
        // offset just past the 12-byte header.
        ASSERT_EQ(Word(a, master), off + 12);
        ASSERT_GE(word >> 16, 1u);
        ASSERT_EQ(word & 0xFC, 0u);
        slotsSeen.insert(master);
        w.usedBlocks++;
        // Header plus data, rounded up to four bytes: size 0 takes 12, size 98 and size 100 both
        // take 112.
        off += (size + 15) & ~3u;
      }
      ASSERT_LE(off, kSize - 4);
    }
    // The free list holds exactly the free blocks of the walk.
    std::set<uint32_t> listed;
    const HZN32Heap& h = browser_early_globals.heap;
    for (uint32_t f = h.sentinel[2]; f != 0xFFFFFFF0u; f = Word(a, f + 8)) {
      // A failed insert means that the list visits a block twice, which would otherwise keep this
      // loop running forever.
      ASSERT_TRUE(listed.insert(f).second);
    }
    ASSERT_EQ(listed, w.freeOffsets);
    // Catches blocks that are still in use although the test has given them up.
    ASSERT_EQ(w.usedBlocks, live.size());
    for (const auto& [mid, fill] : live) {
      // A handle's distance from the start of the area is its slot offset, the same number that
      // the block header stores.
      ASSERT_TRUE(slotsSeen.count(static_cast<uint32_t>(reinterpret_cast<uint8_t*>(mid) - a)));
      const uint8_t* data = static_cast<const uint8_t*>(HZN32GetMIDData(mid));
      uint32_t size = HZN32GetMIDSize(mid);
      for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(data[i], fill) << "handle data changed";
    }
  }

  std::vector<uint32_t> area;
  KitRecorder rec;
};

TEST_F(BrowserHeap, FreshHeapAndZeroByteBlock) {
  // What is left after the table, the 4-byte end mark and the 12-byte header that one allocation
  // would need.
  EXPECT_EQ(HZN32FreeBytes(), kSize - kHZN32MasterBytes - 4 - 12);
  EXPECT_EQ(HZN32HeapBytes(), kSize - kHZN32MasterBytes);
  HZN32MID mid = HZN32AllocMID(0, 0);
  ASSERT_NE(mid, kNoMID);
  EXPECT_EQ(HZN32GetMIDSize(mid), 0u);
  EXPECT_EQ(HZN32MemGetUseCount(mid), 1u);
  EXPECT_EQ(*mid, kHZN32MasterBytes + 12);
  // Even a block of zero bytes costs its 12-byte header.
  EXPECT_EQ(HZN32FreeBytes(), kSize - kHZN32MasterBytes - 4 - 12 - 12);
  CheckInvariants({{mid, 0}});
  EXPECT_TRUE(rec.reports.empty());
}

TEST_F(BrowserHeap, KNoMIDIsHarmless) {
  EXPECT_EQ(HZN32ResizeMID(kNoMID, 4, 0), -1);
  HZN32FreeMID(kNoMID);
  EXPECT_EQ(HZN32LockMID(kNoMID), nullptr);
  EXPECT_EQ(HZN32MemGetUseCount(kNoMID), 0u);
  EXPECT_EQ(HZN32MemGetLockCount(kNoMID), 0u);
  EXPECT_EQ(HZN32GetMIDSize(kNoMID), 0u);
  EXPECT_EQ(HZN32MemDecUseCount(kNoMID), kNoMID);
}

TEST_F(BrowserHeap, ResizeInPlaceAndByMove) {
  HZN32MID a = HZN32AllocMID(100, 0);
  HZN32MID b = HZN32AllocMID(100, 0);
  std::memset(HZN32GetMIDData(a), 0xA1, 100);
  std::memset(HZN32GetMIDData(b), 0xB2, 100);
  uint32_t at = *a;
  // Same block size: only the used size changes.
  ASSERT_EQ(HZN32ResizeMID(a, 98, 0), 0);
  // 98 and 100 bytes need the same 112-byte block, so the data stays where it is.
  EXPECT_EQ(*a, at);
  EXPECT_EQ(HZN32GetMIDSize(a), 98u);
  // Shrinking by 12 or more splits in place.
  ASSERT_EQ(HZN32ResizeMID(a, 60, 0), 0);
  // 60 bytes need a 72-byte block; the other 40 bytes are enough for a free block of their own.
  EXPECT_EQ(*a, at);
  CheckInvariants({{a, 0xA1}, {b, 0xB2}});
  // Growing past its neighbour moves it, keeping handle and contents.
  ASSERT_EQ(HZN32ResizeMID(a, 400, 0), 0);
  EXPECT_NE(*a, at);
  // Only the first 60 bytes are carried over, so the 340 new ones are filled before the whole
  // block is checked.
  std::memset(static_cast<uint8_t*>(HZN32GetMIDData(a)) + 60, 0xA1, 340);
  CheckInvariants({{a, 0xA1}, {b, 0xB2}});
}

TEST_F(BrowserHeap, CompactionNeverMovesALockedBlock) {
  std::vector<HZN32MID> mids;
  for (int i = 0; i < 40; ++i) {
    mids.push_back(HZN32AllocMID(1000, 0));
    std::memset(HZN32GetMIDData(mids.back()), i, 1000);
  }
  void* pinned = HZN32LockMID(mids[21]);
  // Frees the even entries, which leaves gaps on both sides of the locked block 21.
  for (int i = 0; i < 40; i += 2) HZN32FreeMID(mids[i]);
  HZN32CompactHeap(kHZN32CompactAll);
  EXPECT_EQ(HZN32GetMIDData(mids[21]), pinned);
  std::map<HZN32MID, uint8_t> live;
  for (int i = 1; i < 40; i += 2) live[mids[i]] = static_cast<uint8_t>(i);
  CheckInvariants(live);
}

TEST_F(BrowserHeap, DecUseCountFreesAndLockHighGoesToTheTop) {
  HZN32MID a = HZN32AllocMID(64, 0);
  HZN32MemIncUseCount(a);
  EXPECT_EQ(HZN32MemGetUseCount(a), 2u);
  HZN32MemDecUseCount(a);
  EXPECT_EQ(HZN32MemGetUseCount(a), 1u);
  HZN32MID high = HZN32AllocMID(500, 0);
  std::memset(HZN32GetMIDData(high), 0x55, 500);
  uint8_t* data = static_cast<uint8_t*>(HZN32LockMIDHigh(high));
  // 500 bytes take a 512-byte block whose data starts 12 bytes in, so this is the block's end,
  // which has to touch the end mark.
  EXPECT_EQ(data + HZN32USEDSIZE_TO_BLOCKSIZE(500) - 12, Base() + kSize - 4);
  // A second lock only counts.
  EXPECT_EQ(HZN32LockMIDHigh(high), data);
  EXPECT_EQ(HZN32MemGetLockCount(high), 2u);
  // Each lock needs its own unlock.
  HZN32UnlockMID(high);
  HZN32UnlockMID(high);
  // Block a was never filled, so its first byte serves as the expected fill.
  CheckInvariants({{a, *static_cast<uint8_t*>(HZN32GetMIDData(a))}, {high, 0x55}});
  std::memset(HZN32GetMIDData(a), 0, 64);
  // Dropping the last use frees the block, so it is missing from the next map.
  HZN32MemDecUseCount(a);
  CheckInvariants({{high, 0x55}});
}

TEST_F(BrowserHeap, FullTableAndOutOfMemoryAreReported) {
  std::vector<HZN32MID> mids;
  // Empty blocks use up the slots of the table while there is still memory left.
  for (uint32_t i = 0; i < kHZN32MasterSlots; ++i) {
    HZN32MID m = HZN32AllocMID(0, 0);
    ASSERT_NE(m, kNoMID);
    mids.push_back(m);
  }
  static int purges;
  purges = 0;
  BrowserNeighbours n;
  n.CacheFreeSpace = [](uint32_t) {
    ++purges;
    // Returning 0 says that nothing was freed, so the allocation has to give up.
    return 0;
  };
  browser_InstallNeighbours(n);
  // With 1 as the last argument a failure is only returned; with 0 it is reported as well.
  EXPECT_EQ(HZN32AllocMID(4, 1), kNoMID);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_GE(purges, 1);
  EXPECT_EQ(HZN32AllocMID(4, 0), kNoMID);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].ErrorType, kErrorMemOutOfMP);
  EXPECT_EQ(rec.reports[0].fileNumber, kModuleHeap);
  for (HZN32MID m : mids) HZN32FreeMID(m);
  rec.reports.clear();
  EXPECT_EQ(HZN32AllocMID(kSize, 1), kNoMID);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_EQ(HZN32AllocMID(kSize, 0), kNoMID);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].ErrorType, kErrorMemOutOfMemNew);
  HZN32MID small = HZN32AllocMID(8, 0);
  std::memset(HZN32GetMIDData(small), 3, 8);
  EXPECT_EQ(HZN32ResizeMID(small, kSize, 0), -1);
  EXPECT_EQ(rec.reports.back().ErrorType, kErrorMemOutOfMemResize);
  // The failed resize must leave the block with its old size and content.
  CheckInvariants({{small, 3}});
}

TEST_F(BrowserHeap, NestingAndSizeReports) {
  browser_early_globals.apiDepth = 0;
  HZN32MID m = HZN32AllocMID(4, 0);
  // The wrong depth is reported, but the allocation still succeeds.
  EXPECT_NE(m, kNoMID);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].ErrorType, kErrorNesting);
  rec.reports.clear();
  std::vector<uint32_t> small(20000 / 4);
  MemCreateHeap(small.data(), 20000);
  // The line numbers are taken from the reports themselves, so the comparison covers type and
  // module and does not depend on where the checks stand.
  std::vector<ErrorReport> expected{{kErrorMemHeapTooSmall, kModuleHeapCreate, rec.reports.at(0).lineNumber},
                                    {kErrorMemHeapTooSmall, kModuleHeap, rec.reports.at(1).lineNumber}};
  EXPECT_EQ(rec.reports, expected);
  EXPECT_EQ(HZN32AllocMID(4, 1), kNoMID);
  rec.reports.clear();
  // Two bytes past a word boundary breaks the alignment that the heap requires.
  HZN32InitHeap(reinterpret_cast<uint8_t*>(area.data()) + 2, 40000);
  EXPECT_EQ(rec.reports.at(0).ErrorType, kErrorMemHeapAlignment);
}

// Seeded runs: allocate, resize, lock, share, free and purge, every
// invariant checked after each step.
TEST_F(BrowserHeap, SeededRandomRuns) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    // Starts each seed with a fresh heap, to match the empty maps below.
    SetUp();
    std::mt19937 rng(seed);
    std::map<HZN32MID, uint8_t> live;
    std::map<HZN32MID, void*> locked;
    // The purge hook gives back unlocked handles, as the cache would.
    static std::map<HZN32MID, uint8_t>* purgeLive;
    // Static pointers, because the purge hook captures nothing and still has to reach this seed's
    // maps.
    static std::map<HZN32MID, void*>* purgeLocked;
    purgeLive = &live;
    purgeLocked = &locked;
    BrowserNeighbours n;
    n.CacheFreeSpace = [](uint32_t) {
      for (auto it = purgeLive->begin(); it != purgeLive->end(); ++it) {
        // Locked blocks are passed over, as their addresses are in use. A freed handle has to
        // leave the live map too, or the next check would look for it.
        if (purgeLocked->count(it->first) == 0 && HZN32GetMIDSize(it->first) > 1000) {
          HZN32FreeMID(it->first);
          purgeLive->erase(it);
          return 1;
        }
      }
      return 0;
    };
    browser_InstallNeighbours(n);
    auto pick = [&]() {
      auto it = live.begin();
      // Needs a non-empty map; the first branch of the step takes over when nothing is live.
      std::advance(it, rng() % live.size());
      return it->first;
    };
    for (int step = 0; step < 700; ++step) {
      uint32_t op = rng() % 10;
      if (live.empty() || op < 4) {
        // About one size in four goes up to 19999 and the others stay below 300, so large and
        // small blocks mix.
        uint32_t size = rng() % 4 == 0 ? rng() % 20000 : rng() % 300;
        HZN32MID m = HZN32AllocMID(size, 1);
        if (m == kNoMID) continue;
        uint8_t fill = static_cast<uint8_t>(rng());
        std::memset(HZN32GetMIDData(m), fill, size);
        live[m] = fill;
      } else if (op < 6) {
        HZN32MID m = pick();
        // Resizing or freeing a locked block is misuse that stops a strict build, so such steps
        // are skipped.
        if (locked.count(m)) continue;
        uint32_t size = rng() % 3000;
        uint32_t old = HZN32GetMIDSize(m);
        // Only the grown tail is filled; the old bytes must have survived the resize by
        // themselves.
        if (HZN32ResizeMID(m, size, 1) == 0 && size > old) {
          std::memset(static_cast<uint8_t*>(HZN32GetMIDData(m)) + old, live[m], size - old);
        }
      } else if (op == 6) {
        HZN32MID m = pick();
        if (locked.count(m)) {
          HZN32UnlockMID(m);
          locked.erase(m);
        } else {
          // Keeps at most one lock per handle and remembers the address, which is compared after
          // the step.
          locked[m] = rng() % 2 ? HZN32LockMID(m) : HZN32LockMIDHigh(m);
        }
      } else if (op == 7) {
        HZN32MID m = pick();
        HZN32MemIncUseCount(m);
        HZN32MemDecUseCount(m);
        ASSERT_EQ(HZN32MemGetUseCount(m), 1u);
      } else if (op == 8) {
        HZN32MID m = pick();
        if (locked.count(m)) continue;
        HZN32FreeMID(m);
        live.erase(m);
      } else {
        HZN32CompactHeap(rng() % 2 ? kHZN32CompactAll : rng() % 5000);
      }
      for (const auto& [m, p] : locked) ASSERT_EQ(HZN32GetMIDData(m), p) << "a locked block moved";
      ASSERT_NO_FATAL_FAILURE(CheckInvariants(live)) << "step " << step;
    }
  }
}

TEST_F(BrowserHeap, ExtraRegionLentAndTakenBack) {
  std::vector<uint32_t> extra(64 * 1024 / 4);
  HZN32MID a = HZN32AllocMID(1000, 0);
  std::memset(HZN32GetMIDData(a), 1, 1000);
  uint32_t before = HZN32FreeBytes();
  HZN32AddRegion(extra.data(), 64 * 1024);
  // The lent region gives up 4 bytes for its end mark and 12 for the header of its one free block.
  EXPECT_EQ(HZN32FreeBytes(), before + 64 * 1024 - 4 - 12);
  EXPECT_EQ(HZN32CheckHeap(), 1) << rec.log;
  // A second region while one is lent is refused.
  std::vector<uint32_t> other(1024);
  HZN32AddRegion(other.data(), 4096);
  EXPECT_EQ(rec.reports.at(0).ErrorType, kErrorFatal);
  HZN32MID b = HZN32AllocMID(2000, 0);
  std::memset(HZN32GetMIDData(b), 2, 2000);
  EXPECT_EQ(HZN32CheckHeap(), 1) << rec.log;
  HZN32LockMID(b);
  bool inExtra = HZN32GetMIDData(b) >= static_cast<void*>(extra.data()) &&
                 HZN32GetMIDData(b) < static_cast<void*>(extra.data() + extra.size());
  // Only a locked block inside the region stops its removal, so the refusal is checked just in
  // that case.
  if (inExtra) {
    EXPECT_EQ(HZN32RemoveRegion(), 0);
  }
  HZN32UnlockMID(b);
  EXPECT_EQ(HZN32RemoveRegion(), 1);
  EXPECT_EQ(browser_early_globals.heap.extraSize, 0u);
  // The walk covers the main heap only, so finding both blocks shows that b is there with its
  // content intact.
  CheckInvariants({{a, 1}, {b, 2}});
}

// With the main heap full, the lock-high entry leaves a block of the extra
// region where it is and reports; the whole-walk entry moves it to the top
// of the extra region.
TEST_F(BrowserHeap, LockHighOverTheWholeWalkReachesTheExtraRegion) {
  // Takes all the free space in one block, so the next allocation can only come from the extra
  // region.
  HZN32MID filler = HZN32AllocMID(HZN32FreeBytes(), 0);
  ASSERT_NE(filler, kNoMID);
  std::memset(HZN32GetMIDData(filler), 3, HZN32GetMIDSize(filler));
  std::vector<uint32_t> extra(64 * 1024 / 4);
  HZN32AddRegion(extra.data(), 64 * 1024);
  HZN32MID b = HZN32AllocMID(500, 0);
  std::memset(HZN32GetMIDData(b), 4, 500);
  const uint8_t* extraBase = reinterpret_cast<const uint8_t*>(extra.data());
  uint8_t* before = static_cast<uint8_t*>(HZN32GetMIDData(b));
  ASSERT_GE(before, extraBase);

  EXPECT_EQ(HZN32LockMIDHigh(b), before);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].ErrorType, kErrorMemOutOfMemLongLock);
  // The call locked the block although it could not move it, so the lock has to be given back.
  HZN32UnlockMID(b);

  uint8_t* high = static_cast<uint8_t*>(HZN32LockMIDHighAnyRegion(b));
  EXPECT_EQ(rec.reports.size(), 1u);
  // The 512-byte block ends exactly at the region's end mark, which takes its last four bytes.
  EXPECT_EQ(high + HZN32USEDSIZE_TO_BLOCKSIZE(500) - 12, extraBase + 64 * 1024 - 4);
  EXPECT_EQ(HZN32MemGetLockCount(b), 1u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(high[i], 4) << i;
  EXPECT_EQ(HZN32CheckHeap(), 1) << rec.log;
  HZN32UnlockMID(b);
  // Freed before the region is taken back, since the full main heap has no room to move it to.
  HZN32FreeMID(b);
  EXPECT_EQ(HZN32RemoveRegion(), 1);
  CheckInvariants({{filler, 3}});
}

#ifdef HS_BROWSER_HEAP_STRICT
TEST_F(BrowserHeap, MisuseStopsATestBuild) {
  HZN32MID m = HZN32AllocMID(8, 0);
  HZN32LockMID(m);
  // The death check runs the call in a child process, so the block is still allocated and locked
  // here.
  EXPECT_DEATH(HZN32FreeMID(m), "");
  EXPECT_DEATH(HZN32ResizeMID(m, 100, 0), "");
  // 254 more locks on top of the first make 255, and the next one has to stop the program.
  for (int i = 1; i < 255; ++i) HZN32LockMID(m);
  EXPECT_DEATH(HZN32LockMID(m), "");
}
#endif

}  // namespace
