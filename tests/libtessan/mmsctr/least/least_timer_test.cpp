// The controller's private timer pool with a recording driver: periods
// and ticks, the eight slots, ids, stops before and after an expiry and
// repeating timers.
#include <gtest/gtest.h>

#include <vector>

#include "libtessan/mmsctr/least/least_media.h"
#include "libtessan/mmsctr/least/least_timer.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"

namespace {

struct Call {
  char op;
  int slot;
  uint32_t ticks;
};
std::vector<Call> g_calls;
bool g_running[kMmsPrivateTimerCount];

void Start(int slot, uint32_t ticks) {
  g_calls.push_back({'s', slot, ticks});
  g_running[slot] = true;
}
bool Stop(int slot) {
  g_calls.push_back({'k', slot, 0});
  const bool was = g_running[slot];
  g_running[slot] = false;
  return was;
}

class TimerPool : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    for (bool& r : g_running) r = false;
  }
  // The kernel timer of the slot runs out.
  MmsTimerPool::Expiry RunOut(int slot) {
    g_running[slot] = false;
    return pool_.Expired(slot);
  }
  MmsTimerPool pool_{{Start, Stop}};
  EngineRequest request_[kMmsPrivateTimerCount + 1]{};
};

TEST(TimerTicks, PeriodsHaveAFloorAndRoundUpToWholeTicks) {
  struct Case {
    uint32_t ms;
    uint32_t ticks;
  };
  // 150 ms is 19.2 ticks of 7.8125 ms.
  const Case cases[] = {{0, 20}, {1, 20}, {150, 20}, {151, 20}, {157, 21}, {500, 64}, {1000, 128}, {1001, 129},
                        {1200, 154}, {1500, 192}, {350, 45}};
  for (const auto& c : cases) EXPECT_EQ(mmsctr_LeastTimerTicks(c.ms), c.ticks) << c.ms;
}

TEST_F(TimerPool, EightTimersRunAtOnceAndANinthGetsNoId) {
  std::vector<uint32_t> ids;
  for (int i = 0; i < kMmsPrivateTimerCount; ++i) {
    const uint32_t id = pool_.Create(200, 0, &request_[i]);
    EXPECT_NE(id, 0u);
    for (uint32_t other : ids) EXPECT_NE(id, other);
    ids.push_back(id);
  }
  EXPECT_EQ(pool_.Busy(), kMmsPrivateTimerCount);
  EXPECT_EQ(pool_.Create(200, 0, &request_[8]), 0u);
  EXPECT_EQ(g_calls.size(), static_cast<size_t>(kMmsPrivateTimerCount));
  // A freed slot serves the next request with a new id.
  EXPECT_EQ(pool_.Kill(ids[3]), 1);
  const uint32_t again = pool_.Create(300, 0, &request_[8]);
  EXPECT_NE(again, 0u);
  for (uint32_t other : ids) EXPECT_NE(again, other);
  EXPECT_EQ(g_calls.back().slot, 3);
  EXPECT_EQ(g_calls.back().ticks, 39u);
}

TEST_F(TimerPool, AnExpiryNamesItsRequestAndIdAndFreesAOneShotSlot) {
  const uint32_t id = pool_.Create(1200, 0, &request_[0]);
  const auto e = RunOut(0);
  EXPECT_EQ(e.request, &request_[0]);
  EXPECT_EQ(e.id, id);
  EXPECT_EQ(pool_.Busy(), 0);
  // The timer already ran out: 0; an id the pool never gave: 1.
  EXPECT_EQ(pool_.Kill(id), 0);
  EXPECT_EQ(pool_.Kill(id + 100), 1);
  EXPECT_EQ(pool_.Kill(0), 1);
  // A slot with nothing running posts nothing.
  EXPECT_EQ(RunOut(0).request, nullptr);
}

TEST_F(TimerPool, AStopAfterTheKernelTimerRanOutStillPostsItsExpiry) {
  const uint32_t id = pool_.Create(500, 0, &request_[0]);
  g_running[0] = false;  // ran out, its expiry queued for the process
  EXPECT_EQ(pool_.Kill(id), 0);
  EXPECT_EQ(pool_.Busy(), 1);
  const auto e = pool_.Expired(0);
  EXPECT_EQ(e.request, &request_[0]);
  EXPECT_EQ(e.id, id);
  EXPECT_EQ(pool_.Busy(), 0);
}

TEST_F(TimerPool, ARunningTimerStopsAndPostsNothing) {
  const uint32_t id = pool_.Create(500, 0, &request_[0]);
  EXPECT_EQ(pool_.Kill(id), 1);
  EXPECT_EQ(pool_.Busy(), 0);
  EXPECT_EQ(pool_.Expired(0).request, nullptr);
  EXPECT_EQ(g_calls.back().op, 'k');
}

TEST_F(TimerPool, ARepeatingTimerStartsAgainUntilStopped) {
  const uint32_t id = pool_.Create(1000, 1, &request_[0]);
  for (int i = 0; i < 3; ++i) {
    const auto e = RunOut(0);
    EXPECT_EQ(e.id, id);
    EXPECT_EQ(g_calls.back().op, 's');
    EXPECT_EQ(g_calls.back().ticks, 128u);
  }
  EXPECT_EQ(pool_.Busy(), 1);
  EXPECT_EQ(pool_.Kill(id), 1);
  EXPECT_EQ(pool_.Busy(), 0);
}

TEST(MelodyTypes, OnlyTheSoundTypesArePlayed) {
  for (int t = 0; t < 40; ++t) {
    const bool sound = t == 6 || t == 7 || t == 10 || t == 11 || t == 12 || t == 21 || t == 33;
    EXPECT_EQ(mmsctr_LeastIsMelodyType(t), sound) << t;
  }
}

}  // namespace
