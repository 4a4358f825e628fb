// The frame kernel: credit order, frame rates, overload reports, ticks
// during a run, frame-size changes and the writers' pacing.
#include "kvd/framework/knl/knl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

struct Event {
  uint16_t handle, code, op1, op2;
};
std::vector<Event> gEvents;
std::vector<std::string> gAsserts;
std::vector<int> gRuns;

void RecordEvent(uint16_t handle, uint16_t code, uint16_t op1, uint16_t op2) {
  gEvents.push_back({handle, code, op1, op2});
}
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }
// The context is the thread's id cast to a pointer, not an address, so it is only converted back
// and never followed.
void RecordRun(void* ctx) { gRuns.push_back(static_cast<int>(reinterpret_cast<intptr_t>(ctx))); }

class KnlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEvents.clear();
    gAsserts.clear();
    gRuns.clear();
    KNL_Init();
    KNL_SetHostEventFn(RecordEvent);
    xchgAssertSetHandler(RecordAssert);
  }
  // The tasklet is finished off first, so that no pending run touches threads that are being taken
  // down. A null link marks a thread that is not on the kernel's list, and KNL_TermThread is
  // skipped for it.
  void TearDown() override {
    tasklet_kill(&KNL_gTasklet);
    for (KNL_THREAD& t : threads_) {
      if (t.allLink.pNextThread != nullptr) KNL_TermThread(&t);
    }
    KNL_SetHostEventFn(nullptr);
    xchgAssertSetHandler(nullptr);
  }
  // A waiting thread with id as its context.
  KNL_THREAD* Start(int id, int16_t priority, uint16_t frameSize, int16_t credit,
                    KNL_THREAD_FUNC fn = RecordRun) {
    KNL_THREAD* t = &threads_[id];
    KNL_InitThread(t, fn, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
    // Interrupts stay off until the thread is complete: the _Unprotected calls leave the locking
    // to their caller, and a tick must not find a waiting thread with half its fields set.
    local_irq_disable();
    t->frameSize = frameSize;
    t->credit = credit;
    t->creditAdjust = KNL_CREDIT_NORMAL;
    KNL_SetThreadPriority_Unprotected(t, priority);
    KNL_SetThreadState_Unprotected(t, KNL_STATE_WAITING);
    local_irq_enable();
    return t;
  }
  // One frame tick and the tasklet it schedules.
  void Tick() {
    KNL_FrameSync();
    tasklet_kill(&KNL_gTasklet);
  }
  KNL_THREAD threads_[4] = {};
};

// Each tick adds 80 to a credit, a thread runs once its credit reaches 0, and a run costs the
// frame size. Thread 0 is back at 0 on each tick. Thread 1 runs on the first tick, drops to -160
// and needs two more ticks for its next run.
TEST_F(KnlTest, FrameSizesSetTheRates) {
  Start(0, -4176, 80, -80);   // 10 ms
  Start(1, 4096 - 160, 160, -80);  // 20 ms
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(gRuns, (std::vector<int>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(threads_[1].state, static_cast<uint32_t>(KNL_STATE_WAITING));
  EXPECT_EQ(threads_[1].credit, -80);
  EXPECT_TRUE(gEvents.empty());
  EXPECT_EQ(KNL_gGlobals.frameSyncNestingLevel, 0u);
}

TEST_F(KnlTest, MostDelayedRunsFirstThenHigherPriorityValue) {
  struct Case {
    int16_t credit0, credit1;
    std::vector<int> order;
  };
  const Case cases[] = {
      {-80, 0, {1, 1, 0}},  // credits 0 and 80: 1 runs twice, then 0
      {0, -80, {0, 1, 0}},
      {-80, -80, {1, 0}},  // equal credits: the higher priority value first
  };
  for (const Case& c : cases) {
    // Each row needs a fresh kernel and an empty gRuns, and TearDown must unlink both threads
    // before Start sets up the same two objects again.
    SetUp();
    Start(0, -4176, 80, c.credit0);
    Start(1, 4096 - 80, 80, c.credit1);
    Tick();
    EXPECT_EQ(gRuns, c.order);
    TearDown();
  }
}

TEST_F(KnlTest, OverloadReportedOnceAndEndedWhenDrained) {
  // Three frames behind: entering overload stops credit accounting.
  KNL_THREAD* t = Start(0, -4176, 80, 160);
  local_irq_disable();
  // With the level already at 1 the tick adds its credit but leaves the thread unrun, so the
  // credit can climb from 160 to 240, which is three frames of 80.
  KNL_gGlobals.frameSyncNestingLevel = 1;  // the tasklet is still busy
  local_irq_enable();
  KNL_FrameSync();
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].handle, KNL_RM_HANDLE);
  EXPECT_EQ(gEvents[0].code, KNL_EVT_OVERLOAD);
  EXPECT_EQ(gEvents[0].op1, 1);
  EXPECT_EQ(gEvents[0].op2, 1);
  EXPECT_EQ(t->credit, 240);
  KNL_FrameSync();
  EXPECT_EQ(t->credit, 240);
  EXPECT_EQ(gEvents.size(), 1u);
  EXPECT_TRUE(KNL_gGlobals.flags & KNL_FLAG_OVERLOAD);

  // A credit of 0 still counts as ready, so the runs take 240 down through 160, 80 and 0 to -80.
  KNL_RunReadyThreads();  // drains four frames
  EXPECT_EQ(gRuns.size(), 4u);
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_EQ(gEvents[1].op1, 0);
  EXPECT_EQ(gEvents[1].op2, 2);
  EXPECT_EQ(KNL_gGlobals.flags & (KNL_FLAG_OVERLOAD | KNL_FLAG_NORMAL), 0u);

  Tick();  // back to normal, accounting again
  EXPECT_EQ(KNL_gGlobals.flags & KNL_FLAG_NORMAL, static_cast<uint32_t>(KNL_FLAG_NORMAL));
  EXPECT_EQ(gRuns.size(), 5u);
  EXPECT_TRUE(gAsserts.empty());
}

int gTicksInside = 0;
void TickingRun(void* ctx) {
  RecordRun(ctx);
  // The count drops on each run. Starting from 1, only the first run ticks, and the second ends
  // the chain.
  if (gTicksInside-- > 0) {
    KNL_FrameSync();
    EXPECT_EQ(KNL_gGlobals.frameSyncNestingLevel, 1u);
  }
}

// Two ticks earn 160 and two runs cost 160, so the credit ends where it began, at -80.
TEST_F(KnlTest, TickDuringARunOnlyAddsCredit) {
  gTicksInside = 1;
  KNL_THREAD* t = Start(0, -4176, 80, -80, TickingRun);
  Tick();
  tasklet_kill(&KNL_gTasklet);
  // The inner tick made the thread ready again; the same tasklet run caught up.
  EXPECT_EQ(gRuns.size(), 2u);
  EXPECT_EQ(t->credit, -80);
  EXPECT_EQ(KNL_gGlobals.frameSyncCounter, 2u);
  EXPECT_EQ(KNL_gGlobals.frameSyncNestingLevel, 0u);
}

TEST_F(KnlTest, FrameSizeChanges) {
  KNL_THREAD* t = Start(0, 4096 - 160, 160, -160);
  // The credit moves by the difference between old and new size: -160 + (160 - 80) = -80. Size 0
  // takes the thread out of scheduling altogether.
  KNL_SetThreadFrameSize(t, 80);
  EXPECT_EQ(t->credit, -80);
  EXPECT_EQ(t->state, static_cast<uint32_t>(KNL_STATE_WAITING));
  KNL_SetThreadFrameSize(t, 0);
  EXPECT_EQ(t->state, static_cast<uint32_t>(KNL_STATE_IDLE));
  EXPECT_EQ(t->priority, KNL_INITIAL_PRIORITY);
  Tick();
  EXPECT_TRUE(gRuns.empty());
  EXPECT_EQ(t->credit, 0);  // idle threads earn nothing
}

TEST_F(KnlTest, RequestsFromARunApplyAfterIt) {
  KNL_THREAD* t = Start(0, -4176, 80, -80);
  t->changeRequests = KNL_CHANGE_FRAMESIZE | KNL_CHANGE_PRIORITY;
  t->requestedFrameSize = 160;
  t->requestedPriority = 4096 - 160;
  Tick();
  EXPECT_EQ(t->changeRequests, 0);
  EXPECT_EQ(t->frameSize, 160);
  EXPECT_EQ(t->priority, 4096 - 160);
  EXPECT_EQ(t->credit, -160);  // -80 after the run, less the 80 more the new size owes
  EXPECT_EQ(t->state, static_cast<uint32_t>(KNL_STATE_WAITING));
}

TEST_F(KnlTest, ProgrammingErrorsAssert) {
  KNL_THREAD* t = Start(0, -4176, 80, -80);
  local_irq_disable();
  // The low part of a priority carries the frame size: -4176 is -4096 - 80. Here that part is 40,
  // too small for the rate check, which gives the first assert.
  KNL_SetThreadPriority_Unprotected(t, -4096 - 40);
  KNL_SetThreadState_Unprotected(t, KNL_STATE_ACTIVE);
  local_irq_enable();
  KNL_TermThread(t);
  ASSERT_EQ(gAsserts.size(), 2u);
  EXPECT_EQ(gAsserts[0], "(-(newPriority) & KNL_SIZE_MASK) >= (KNL_CFG_MIN_THREADRATE-1)");
  EXPECT_EQ(gAsserts[1], "thread->state != KNL_STATE_ACTIVE");
}

// The credit goes 28, 29, 30 and then stays at the limit. The other two variables read 1 after
// four ticks, so they act as flags and not as counters.
TEST_F(KnlTest, WriteCreditGrowsOnePerFrameUpToThirty) {
  gKvdBufAvail = 28;
  gKvdPlayAvail = 0;
  gKvdWriteStream = 0;
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(gKvdBufAvail, KVD_WRITE_CREDIT_MAX);
  EXPECT_EQ(gKvdPlayAvail, 1);
  EXPECT_EQ(gKvdWriteStream, 1);
}

}  // namespace
