/*
 * Checks the browser's memory layers on a heap that lives in a vector of the test: the document
 * budget, the image store, the handle helpers, the byte buffer, the pool and the bodies kept for
 * image URLs. The fixture clears the early globals, enters the API at depth 1, creates the heap
 * and then the browser globals, in that order. Tests read the counters straight from
 * browser_globals_ptr and compare use counts to see who still holds a handle. The recorder catches
 * asserts, and several tests end with a heap or pool check to show that the bookkeeping survived.
 */
#include "handset_app/browser/core/mem/mem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/mem/pool.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

class BrowserMem : public ::testing::Test {
 protected:
  // Can be called again within a test to get a heap of another size. Nothing of the old heap is
  // released: its blocks lay in `area`, which is overwritten here, so handles and pointers from
  // before are dead. The size is in bytes and must be a multiple of 4.
  void Start(uint32_t size) {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    area.assign(size / 4, 0);
    MemCreateHeap(area.data(), size);
    BrowserGlobalsCreate();
    ASSERT_NE(browser_globals_ptr, nullptr);
  }
  void SetUp() override { Start(512 * 1024); }
  void TearDown() override {
    // The pool takes its blocks from the heap, so it is shut down before the early globals are
    // cleared.
    PoolShutdown();
    BrowserEarlyGlobalsClear();
  }
  std::vector<uint32_t> area;
  KitRecorder rec;
};

TEST_F(BrowserMem, GlobalsLiveAtTheTopOfTheHeap) {
  // The block begins 12 bytes before its data, so data plus block size minus 12 is the block's
  // end. That must be 4 bytes below the end of the area: offset 524284 of 524288.
  uint8_t* top = reinterpret_cast<uint8_t*>(area.data()) + area.size() * 4 - 4;
  EXPECT_EQ(reinterpret_cast<uint8_t*>(browser_globals_ptr) + HZN32USEDSIZE_TO_BLOCKSIZE(sizeof(BrowserGlobals)) - 12,
            top);
  EXPECT_EQ(HZN32MemGetLockCount(browser_globals_mid), 1u);
  BrowserGlobalsFree();
  EXPECT_EQ(browser_globals_ptr, nullptr);
}

TEST_F(BrowserMem, BudgetLimits) {
  struct Case {
    uint32_t heapBytes;  // HZN32HeapBytes
    uint32_t arena;
    uint32_t byteLimit;
    uint32_t handleLimit;
    bool asserts;
  };
  // The second row gives the heap 89600 bytes in all, too few for a real budget: the limits fall
  // to the smallest values and an assert is reported. A byteLimit of 0 marks the row whose limit
  // is computed in the loop, as it depends on kHZN32MasterBytes.
  const Case cases[] = {
      {1000000, 81920, 572920, 4680, false},
      {89600 - kHZN32MasterBytes, 0, kDocMemSmallestBytes, kDocMemSmallestHandles, true},
      {512 * 1024 - kHZN32MasterBytes, 81920, 0, 0, false},
  };
  for (const Case& c : cases) {
    Start(c.heapBytes + kHZN32MasterBytes);
    // Cleared after Start, so that Has() sees only what DocMemInit reports and not the assert of
    // an earlier row.
    rec.reports.clear();
    // Set by hand in place of PoolInit, and before DocMemInit, which takes the arena into account.
    browser_globals_ptr->poolArenaSize = c.arena;
    DocMemInit();
    if (c.byteLimit != 0) {
      EXPECT_EQ(browser_globals_ptr->byteLimit, c.byteLimit);
      EXPECT_EQ(browser_globals_ptr->handleLimit, c.handleLimit);
    } else {
      uint32_t avail = c.heapBytes - c.arena;
      uint32_t reserve = avail / 2 < 131072 ? 131072 : avail / 2;
      EXPECT_EQ(browser_globals_ptr->byteLimit, avail - reserve);
    }
    EXPECT_EQ(rec.Has(kErrorAssert), c.asserts);
  }
}

TEST_F(BrowserMem, BudgetCountsAndRefuses) {
  DocMemInit();
  BrowserGlobals* g = browser_globals_ptr;
  HZN32MID a = DocMemAllocMID(1000);
  ASSERT_NE(a, kNoMID);
  // Each handle is counted with 20 bytes on top of its size, so 1000 gives 1020 and, after the
  // resize, 2000 gives 2020.
  EXPECT_EQ(g->countedBytes, 1020u);
  EXPECT_EQ(g->countedHandles, 1u);
  // Adopted again while shared: counted once.
  HZN32MemIncUseCount(a);
  DocMemAdoptMID(a);
  EXPECT_EQ(g->countedHandles, 1u);
  // This drops only the extra use taken above; the block leaves the budget with its last use.
  DocMemDecUseCount(a);
  EXPECT_EQ(g->countedHandles, 1u);
  ASSERT_EQ(DocMemResizeMID(a, 2000), 0);
  EXPECT_EQ(g->countedBytes, 2020u);
  DocMemDecUseCount(a);
  EXPECT_EQ(g->countedBytes, 0u);
  EXPECT_EQ(g->countedHandles, 0u);
  // A refusal by the limits leaves the flag alone.
  EXPECT_EQ(DocMemAllocMID(g->byteLimit + 1), kNoMID);
  EXPECT_EQ(DocMemCheckLimits(), 0);
  // The flag is sticky. Going over the limit raises it, and it stays at 1 after the external bytes
  // are gone, until DocMemClearOverLimit clears it and hands back its argument.
  g->externalBytes = g->byteLimit + 1;
  EXPECT_EQ(DocMemCheckLimits(), 1);
  g->externalBytes = 0;
  EXPECT_EQ(DocMemCheckLimits(), 1);
  EXPECT_EQ(DocMemClearOverLimit(7), 7);
  EXPECT_EQ(DocMemCheckLimits(), 0);
  // Asking for the full limit of either kind already exceeds it, although nothing is counted at
  // this point.
  EXPECT_EQ(DocMemWouldExceed(g->byteLimit, 0), 1);
  EXPECT_EQ(DocMemWouldExceed(10, 0), 0);
  EXPECT_EQ(DocMemWouldExceed(10, g->handleLimit), 1);
}

TEST_F(BrowserMem, ImageStoreCountsOnceAndRaisesTheReserve) {
  DocMemInit();
  DocMemSetScreenReserve();
  BrowserGlobals* g = browser_globals_ptr;
  EXPECT_EQ(g->screenReserve, 128u);
  // Allocated past the budget, so the 5020 bytes counted below (5000 and 20) come from the image
  // store alone. The two adds make one entry but two uses, which with the test's own makes 3.
  HZN32MID image = HZN32AllocMID(5000, 0);
  ImageStoreAddUse(image);
  ImageStoreAddUse(image);
  EXPECT_EQ(g->imageStore.numImages, 1u);
  EXPECT_EQ(g->imageStore.capacity, 8u);
  EXPECT_EQ(g->countedBytes, 5020u);
  EXPECT_EQ(HZN32MemGetUseCount(image), 3u);
  // The reserve grew by the counted size, 128 + 5020 = 5148. It does not shrink when the image is
  // released.
  EXPECT_EQ(g->screenReserve, 5148u);
  // Releasing one not in the store does nothing.
  HZN32MID other = HZN32AllocMID(10, 0);
  ImageStoreRelease(other);
  EXPECT_EQ(HZN32MemGetUseCount(other), 1u);
  ImageStoreRelease(image);
  ImageStoreRelease(image);
  EXPECT_EQ(g->imageStore.numImages, 0u);
  EXPECT_EQ(g->countedBytes, 0u);
  EXPECT_EQ(HZN32MemGetUseCount(image), 1u);
  EXPECT_EQ(g->screenReserve, 5148u);
  // The empty store still holds its entry array until it is trimmed; the next add allocates 8
  // slots anew.
  ImageStoreTrim();
  EXPECT_EQ(g->imageStore.entries, 0u);
  ImageStoreAddUse(image);
  EXPECT_EQ(g->imageStore.capacity, 8u);
  // One image is still in the store here, so the shutdown has to release the entries as well.
  DocMemShutdown();
  EXPECT_EQ(g->imageStore.entries, 0u);
  EXPECT_EQ(HZN32CheckHeap(), 1) << rec.log;
}

TEST_F(BrowserMem, HandleUtilities) {
  HZN32MID s = MemNewStringMID("hello");
  EXPECT_EQ(HZN32GetMIDSize(s), 6u);
  HZN32MID t = MemDuplicateMID(s);
  EXPECT_EQ(MemStringsEqualMID(s, t), 1);
  // The handle grows from 6 to 9 bytes and the result points at the first new one. Copying starts
  // one byte earlier to overwrite the old terminator, and the 4 bytes of "abc" bring a new one.
  char* tail = static_cast<char*>(MemAppendMID(t, 3));
  std::memcpy(tail - 1, "abc", 4);
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(t)), "helloabc");
  EXPECT_EQ(MemStringsEqualMID(s, t), 0);
  EXPECT_EQ(MemNewStringMID(nullptr), kNoMID);
  EXPECT_EQ(MemDuplicateMID(kNoMID), kNoMID);
  HZN32MID field = kNoMID;
  // The field holds a use of its own. Assigning the same handle again changes nothing, and
  // assigning another releases the old one.
  MemAssignMID(&field, s);
  EXPECT_EQ(HZN32MemGetUseCount(s), 2u);
  MemAssignMID(&field, s);
  EXPECT_EQ(HZN32MemGetUseCount(s), 2u);
  MemAssignMID(&field, t);
  EXPECT_EQ(HZN32MemGetUseCount(s), 1u);
  // The result tells whether the handle was locked before the call. Passed on to MemUnlockUnless,
  // it makes only the caller that took the lock undo it: 1 leaves the lock, 0 removes it.
  EXPECT_EQ(MemLockIfUnlocked(s), 0);
  EXPECT_EQ(MemLockIfUnlocked(s), 1);
  MemUnlockUnless(1, s);
  MemUnlockUnless(0, s);
  EXPECT_EQ(HZN32MemGetLockCount(s), 0u);
  // Too large a request fails with kNoMID and without a report, as the last check shows.
  EXPECT_EQ(MemAllocMID(1u << 30, 2), kNoMID);
  EXPECT_TRUE(rec.reports.empty());
}

TEST_F(BrowserMem, ByteBufferGrowsEscapesAndDetaches) {
  MemBuffer b;
  MemBufferInit(&b, 16);
  // A length of 0 takes the text up to its terminator.
  ASSERT_EQ(MemBufferAppend(&b, "a b/", 0), 1);
  EXPECT_EQ(b.capacity, 16u);
  ASSERT_EQ(MemBufferAppendEscaped(&b, "x y&z~!"), 1);
  std::string big(40, 'q');
  ASSERT_EQ(MemBufferAppend(&b, big.c_str(), 0), 1);
  // The escaped text is 11 bytes, since the space and '&' become three each while '~' and '!'
  // stay. Growth goes to one and a half times the needed size: 55 * 3 / 2 = 82.
  EXPECT_EQ(b.capacity, (4u + 11u + 40u) * 3 / 2);
  uint32_t length = 0;
  HZN32MID out = MemBufferDetach(&b, &length);
  EXPECT_EQ(length, 55u);
  EXPECT_EQ(std::string(static_cast<char*>(HZN32GetMIDData(out)), length), "a b/x%20y%26z~!" + big);
  // After the detach the buffer no longer owns the block, so freeing it must leave the caller's
  // single use alone.
  MemBufferFree(&b);
  EXPECT_EQ(HZN32MemGetUseCount(out), 1u);
}

TEST_F(BrowserMem, PoolArenaAndLargeBlocks) {
  PoolInit();
  EXPECT_EQ(browser_globals_ptr->poolArenaSize, kPoolArenaBase);
  // 1200 bytes is the largest request the arena serves. One byte more gets a heap handle of its
  // own, with 1201 rounded up to 1216 and 16 bytes added in front.
  void* a = PoolMalloc(1200);
  void* big = PoolMalloc(1201);
  EXPECT_EQ(PoolGetMID(a), kNoMID);
  HZN32MID mid = PoolGetMID(big);
  ASSERT_NE(mid, kNoMID);
  EXPECT_EQ(HZN32GetMIDSize(mid), 1216u + 16u);
  // Gives back the use taken with PoolGetMID, so that PoolFree(big) can release the block.
  HZN32MemDecUseCount(mid);
  void* b = PoolMalloc(0);
  void* c = PoolMalloc(100);
  std::memset(c, 7, 100);
  void* c2 = PoolRealloc(c, 10);
  EXPECT_EQ(static_cast<uint8_t*>(c2)[9], 7);
  PoolFree(a);
  PoolFree(b);
  PoolFree(c2);
  PoolFree(big);
  PoolFree(nullptr);
  EXPECT_EQ(PoolCheck(), 1);
  // Everything freed in any order leaves one free chunk: the whole arena
  // serves one request again.
  void* whole = PoolMalloc(1200);
  EXPECT_EQ(whole, a);
  int foreign[8] = {};
  // The pointer is 16 bytes into the array, so a look at a chunk header in front of it stays
  // inside the array. The pool must ignore it and remain consistent.
  PoolFree(&foreign[4]);
  EXPECT_EQ(PoolCheck(), 1);
  EXPECT_EQ(HZN32CheckHeap(), 1) << rec.log;
}

TEST_F(BrowserMem, PoolArenaGrowsByRootCertificates) {
  // Starts from the installed table to keep the recorder's hooks. The arena is sized in PoolInit,
  // so the hook must be in place before that call.
  BrowserDevOps ops = browser_DevOps();
  ops.DevReadObject = [](const char* name, void*, int32_t* length, int32_t) {
    // Number 3 is absent while 4 is present, so the expected size also depends on how a gap in the
    // numbering is treated.
    static const char* const present[] = {"tls.x509.rootcert..0", "tls.x509.rootcert..1", "tls.x509.rootcert..2",
                                          "tls.x509.rootcert..4", "wtls.rootcert..0"};
    for (const char* p : present) {
      if (std::strcmp(name, p) == 0) {
        *length = 900;
        return 0;
      }
    }
    *length = 0;
    return kStsMMCBadObject;
  };
  browser_InstallDevOps(ops);
  PoolInit();
  EXPECT_EQ(browser_globals_ptr->poolArenaSize, 104448u);
}

}  // namespace

#include "handset_app/browser/core/base/image_bodies.h"
#include "handset_app/browser/core/base/neighbours.h"

namespace {

// The layout's image store keeps each fetched body for its URL through the
// kit's table, a new body for a URL replacing the old, the oldest going
// when the slots are full; freeing it gives every byte back.
TEST_F(BrowserMem, ImageBodiesAreKeptForTheirUrls) {
  const BrowserNeighbours& n = browser_Neighbours();
  // Compacting first makes the two readings comparable, whatever holes the blocks in between have
  // left.
  auto freeBytes = [] {
    HZN32CompactHeap(kHZN32CompactAll);
    return HZN32FreeBytes();
  };
  const uint32_t before = freeBytes();
  auto body = [](const char* text) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(std::strlen(text)), 0);
    std::memcpy(HZN32GetMIDData(mid), text, std::strlen(text));
    return mid;
  };
  HZN32MID a = body("GIF89a-a");
  n.ImageStoreRegister(a, "file:///data/wap/browser/a.gif", 8);
  HZN32MemDecUseCount(a);  // the store holds its own use
  uint32_t length = 0;
  // The handle found is only borrowed: the test never releases it, and the byte count at the end
  // still matches.
  HZN32MID found = n.ImageStoreLookup("file:///data/wap/browser/a.gif", &length);
  ASSERT_NE(found, kNoMID);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(std::memcmp(HZN32GetMIDData(found), "GIF89a-a", 8), 0);
  // One character short of the stored URL, so a prefix is no match. The length may be left out.
  EXPECT_EQ(n.ImageStoreLookup("file:///data/wap/browser/a.gi", nullptr), kNoMID);
  // The same URL again: the new body.
  HZN32MID b = body("PNG");
  n.ImageStoreRegister(b, "file:///data/wap/browser/a.gif", 3);
  HZN32MemDecUseCount(b);
  EXPECT_EQ(n.ImageStoreLookup("file:///data/wap/browser/a.gif", &length), b);
  EXPECT_EQ(length, 3u);
  // A body shorter than the length it is given is refused.
  HZN32MID c = body("x");
  EXPECT_FALSE(ImageBodyKeep(c, "u", 2));
  HZN32MemDecUseCount(c);
  // One more than the slots: the oldest goes.
  for (uint32_t i = 0; i < kImageBodySlots; ++i) {
    HZN32MID d = body("data");
    n.ImageStoreRegister(d, ("http://h/" + std::to_string(i)).c_str(), 4);
    HZN32MemDecUseCount(d);
  }
  EXPECT_EQ(n.ImageStoreLookup("file:///data/wap/browser/a.gif", nullptr), kNoMID);
  EXPECT_NE(n.ImageStoreLookup("http://h/0", nullptr), kNoMID);
  EXPECT_NE(n.ImageStoreLookup("http://h/31", nullptr), kNoMID);
  ImageBodiesFree();
  EXPECT_EQ(n.ImageStoreLookup("http://h/0", nullptr), kNoMID);
  EXPECT_EQ(freeBytes(), before);
}

}  // namespace
