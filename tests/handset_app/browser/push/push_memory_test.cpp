// Pointer memory, shared buffers, uintvar and the framework globals.
#include "handset_app/browser/push/push_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

using PushMemoryTest = KitHeapTest<1024 * 1024>;

struct UintvarCase {
  std::vector<uint8_t> bytes;
  uint32_t length;
  uint32_t value;
};

TEST(Uintvar, LengthAndDecodeTable) {
  const UintvarCase cases[] = {
      {{0x00}, 1, 0},
      {{0x7F}, 1, 127},
      {{0x81, 0x00}, 2, 128},
      {{0x82, 0x2C}, 2, 300},
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 5, 0xFFFFFFFFu},
      {{0x81, 0x80, 0x80, 0x80, 0x00}, 5, 0x10000000u},
      {{0x80, 0x01}, 0, 0},                    // a leading zero group
      {{0x81, 0x81, 0x81, 0x81, 0x81}, 0, 0},  // never ends within 5 bytes
      {{0x81, 0x81, 0x81, 0x81, 0x81, 0x01}, 0, 0},
      {{0x81}, 0, 0},  // cut short
      {{}, 0, 0},
  };
  for (const auto& c : cases) {
    uint32_t value = 0xDEAD;
    EXPECT_EQ(UintvarLength(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.length);
    EXPECT_EQ(UintvarDecode(&value, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.length);
    EXPECT_EQ(value, c.length != 0 ? c.value : 0xDEADu);
  }
  // Bounded by what is available, not by what follows.
  const uint8_t two[] = {0x81, 0x00};
  EXPECT_EQ(UintvarLength(two, 1), 0u);
}

TEST(Uintvar, EncodeRoundTrips) {
  uint8_t buffer[5];
  EXPECT_EQ(UintvarEncode(300, buffer, 1), 0u);
  EXPECT_EQ(UintvarEncode(300, nullptr, 0), 2u);
  const uint32_t values[] = {0, 1, 127, 128, 300, 16383, 16384, 0x1FFFFF, 0x200000, 0x0FFFFFFF, 0x10000000, 0xFFFFFFFF};
  for (uint32_t v : values) {
    uint32_t n = UintvarEncode(v, buffer, sizeof buffer);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(n, UintvarEncode(v, nullptr, 0));
    uint32_t back = 0;
    EXPECT_EQ(UintvarDecode(&back, buffer, n), n);
    EXPECT_EQ(back, v);
  }
  UintvarEncode(0xFFFFFFFF, buffer, 5);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}));
}

TEST_F(PushMemoryTest, PointerMemoryLimits) {
  void* p = PtrMemAlloc(262143);
  ASSERT_NE(p, nullptr);
  static_cast<uint8_t*>(p)[262142] = 1;
  PtrMemFree(p);
  EXPECT_EQ(PtrMemAlloc(262144), nullptr);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_EQ(PtrMemAlloc(0), nullptr);
  EXPECT_FALSE(rec.reports.empty());
  uint32_t before = HZN32FreeBytes();
  void* q = PtrMemAlloc(100);
  PtrMemFree(q);
  EXPECT_EQ(HZN32FreeBytes(), before);
}

void* Alloc(uint32_t n) { return std::malloc(n); }
int gFrees = 0;
void Free(void* p) {
  ++gFrees;
  std::free(p);
}

TEST_F(PushMemoryTest, SharedBufferCountsRefuseToWrap) {
  SharedBuffer* b = SharedBufCreate(Alloc, 16);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SharedBufData(b), static_cast<void*>(b + 1));
  EXPECT_EQ(SharedBufSize(b), 16u);
  for (int i = 1; i <= 255; ++i) ASSERT_EQ(SharedBufLock(b), i);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_EQ(SharedBufLock(b), 255);  // refused: the count stays
  EXPECT_EQ(rec.reports.size(), 1u);
  EXPECT_NE(rec.log.find("hdr->lock != 0"), std::string::npos);
  for (int i = 254; i >= 0; --i) ASSERT_EQ(SharedBufUnlock(b), i);
  EXPECT_EQ(SharedBufUnlock(b), 0);
  EXPECT_EQ(rec.reports.size(), 2u);
  for (int i = 2; i <= 255; ++i) ASSERT_EQ(SharedBufAddRef(b), i);
  EXPECT_EQ(SharedBufAddRef(b), 255);
  EXPECT_EQ(rec.reports.size(), 3u);
  gFrees = 0;
  for (int i = 0; i < 254; ++i) SharedBufRelease(Free, b);
  EXPECT_EQ(gFrees, 0);
  EXPECT_EQ(b->count, 1);
  SharedBufRelease(Free, b);
  EXPECT_EQ(gFrees, 1);
}

TEST_F(PushMemoryTest, WrappedDataIsFreedFirst) {
  void* data = std::malloc(8);
  SharedBuffer* b = SharedBufWrap(Alloc, data, 8);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SharedBufData(b), data);
  SharedBufAddRef(b);
  gFrees = 0;
  SharedBufRelease(Free, b);
  EXPECT_EQ(gFrees, 0);
  SharedBufRelease(Free, b);
  EXPECT_EQ(gFrees, 2);
}

TEST_F(PushMemoryTest, FrameworkGlobalsLife) {
  ASSERT_EQ(FrameworkGlobalsCreate(), 1);
  ASSERT_NE(framework_globals_ptr, nullptr);
  const auto* bytes = reinterpret_cast<const uint8_t*>(framework_globals_ptr);
  for (size_t i = 0; i < sizeof(FrameworkGlobals); ++i) ASSERT_EQ(bytes[i], 0);
  EXPECT_EQ(HZN32MemGetLockCount(framework_globals_mid), 1u);
  FrameworkGlobalsDestroy();
  EXPECT_EQ(framework_globals_ptr, nullptr);
  EXPECT_EQ(framework_globals_mid, kNoMID);
  KitStartupResets(0);
}

}  // namespace
