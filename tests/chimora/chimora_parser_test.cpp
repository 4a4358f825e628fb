// The scratch arena and the helpers the engine shares.
#include <gtest/gtest.h>

#include "chimora/parser/chimora_parser.h"

namespace {

using namespace chimora;

// Checks the scratch arena, which hands out memory from a moving end, and a few small helpers.
// Memory comes back by freeing the last bytes or by returning to an earlier mark, which drops
// everything taken since. A refused request leaves the end where it was, and the recorded peak
// survives both ways of freeing.
TEST(ChimoraTemp, ArenaIsLastInFirstOutAndRefusesPastItsEnd) {
  static uint8_t buf[kTempBytes];
  mQ_InitTemp(buf, kTempBytes);
  void* a = mQ_AllocTemp(1000);
  ASSERT_EQ(a, buf);
  void* mark = mQ_GetTempPtr();
  EXPECT_EQ(mQ_AllocTemp(1000), buf + 1000);
  EXPECT_EQ(mQ_AllocTemp(49), nullptr);  // one byte too many
  EXPECT_EQ(mQ_GetTempUsed(), 2000U);
  EXPECT_EQ(mQ_AllocTemp(48), buf + 2000);
  const uint32_t high = mQ_GetTempMax();
  EXPECT_GE(high, 2048U);
  mQ_SetTempPtr(mark);
  EXPECT_EQ(mQ_GetTempUsed(), 1000U);
  mQ_FreeTemp(1000);
  EXPECT_EQ(mQ_GetTempUsed(), 0U);
  EXPECT_EQ(mQ_GetTempMax(), high);
}

TEST(ChimoraTemp, TimeScalesAndWrappingTimes) {
  const struct {
    uint32_t code;
    int32_t ms;
  } scales[] = {{0, 1}, {1, 2}, {2, 4}, {3, 5}, {4, 0}, {0x10, 10}, {0x11, 20}, {0x12, 40}, {0x13, 50}, {0x113, 50}};
  for (const auto& s : scales) EXPECT_EQ(GetTimeScale(s.code), s.ms) << s.code;
  // The 32-bit difference decides: 5 - 0xFFFFFFFB wraps to 10, so 5 counts as later.
  EXPECT_EQ(IsAfter(5, 0xFFFFFFFBU), 1);
  EXPECT_EQ(IsAfter(7, 7), 0);
  EXPECT_EQ(IsAfter(0xFFFFFFFBU, 5), 0);
  int32_t v = 10;
  SetIfLower_long(&v, 12);
  EXPECT_EQ(v, 10);
  SetIfLower_int(&v, -3);
  EXPECT_EQ(v, -3);
}

}  // namespace
