// The kernel with small test tables: deliveries, the row search, the save
// list, instances, event groups, refused and lost sends, error reports, the
// start barrier and thread names.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/rtk/rtk_internal.h"
#include "tests/handset_app/rtk/rtk_test_kernel.h"
#include "tests/support/thread_names.h"

namespace rtktest {
namespace {

using Ids = std::vector<RtkMessageId>;
using RtkKernel = KernelTest;

TEST_F(RtkKernel, MessageCrossesTasksWithItsAddresses) {
  ASSERT_EQ(Send(kPidP0, kIdForward, 0, 0), RtkOk);
  ASSERT_TRUE(Rec().WaitFor(2));
  const auto seen = Rec().All();
  EXPECT_EQ(seen[0].pid, kPidP0);
  EXPECT_EQ(seen[0].task, 1);
  EXPECT_EQ(seen[0].current, RtkAddress(0, kPidP0));
  EXPECT_EQ(seen[0].tx, RtkAddress(0, 30));
  EXPECT_EQ(seen[1].pid, kPidF4);
  EXPECT_EQ(seen[1].task, 2);
  EXPECT_EQ(seen[1].id, kIdForward + 1);
  EXPECT_EQ(seen[1].tx, RtkAddress(0, kPidP0));
  EXPECT_EQ(seen[1].rx, RtkAddress(0, kPidF4));
  EXPECT_EQ(seen[1].current, RtkAddress(0, kPidF4));

  // Outside the tasks: no task, idle address.
  EXPECT_EQ(RtkCurrentTask(), kRtkNoTask);
  RtkProcessAddress a = 0;
  RtkGetCurrentAddress(&a);
  EXPECT_EQ(a, 0xFFFF);
  EXPECT_EQ(Rtk06_3DetermineTaskNumber(kPidF5), 2);
}

TEST_F(RtkKernel, SavedMessagesComeBackInOrderAheadOfWaitingOnes) {
  HoldTask2();
  for (RtkMessageId id : {kIdA, kIdB, kIdX, kIdC, kIdGo, kIdY}) ASSERT_EQ(Send(kPidP2, id), RtkOk);
  TheLatch().Release();
  // S0 saves A, B, C, hands X to the shared default row and goes to S1 on
  // GO; the saved ones come back before Y, which was already waiting.
  ASSERT_TRUE(Rec().WaitFor(7));
  EXPECT_EQ(Rec().Ids(), (Ids{kIdBlock, kIdX, kIdGo, kIdA, kIdB, kIdC, kIdY}));
  const auto seen = Rec().All();
  EXPECT_EQ(seen[1].state, s_p2_S0);
  EXPECT_EQ(seen[3].state, s_p2_S1);
  const RtkTransition* prev = nullptr;
  ASSERT_EQ(RtkGetPreviousState(kPidP2, &prev), RtkOk);
  EXPECT_EQ(prev, s_p2_S0);
  EXPECT_EQ(RtkGetQueueLoad(2, 3), 0);
}

TEST_F(RtkKernel, SaveAllRowKeepsEverythingUntilTheStateChanges) {
  ASSERT_EQ(Send(kPidP2, kIdToSaveAll), RtkOk);
  ASSERT_TRUE(Rec().WaitFor(1));
  for (RtkMessageId id : {kIdX, kIdY, kIdShared}) ASSERT_EQ(Send(kPidP2, id), RtkOk);
  // Nothing is delivered in S2; the queue load counts the saved ones.
  ASSERT_EQ(Send(kPidF4, kIdA), RtkOk);  // same task, after them
  ASSERT_TRUE(Rec().WaitFor(2));
  EXPECT_EQ(RtkGetQueueLoad(2, 2), 3);
  EXPECT_EQ(RtkGetQueueLoad(2, 1), 0);
  ASSERT_EQ(Send(kPidP2, kIdBack), RtkOk);
  ASSERT_TRUE(Rec().WaitFor(6));
  // Back in S0: X and Y reach the shared default row, the shared id its row.
  EXPECT_EQ(Rec().Ids(), (Ids{kIdToSaveAll, kIdA, kIdBack, kIdX, kIdY, kIdShared}));
}

TEST_F(RtkKernel, EventSavedByASaveAllRowComesBackAsAnEventAfterTheStateChange) {
  ASSERT_EQ(Send(kPidP2, kIdToSaveAll), RtkOk);
  ASSERT_EQ(RtkSetEvent(2, 2), RtkOk);   // group 0: P2, which saves it in S2
  ASSERT_EQ(Send(kPidF4, kIdA), RtkOk);  // same task, after it
  ASSERT_TRUE(Rec().WaitFor(2));
  EXPECT_EQ(RtkGetQueueLoad(2, 2), 1);
  ASSERT_EQ(Send(kPidP2, kIdBack), RtkOk);
  ASSERT_TRUE(Rec().WaitFor(4));
  EXPECT_EQ(Rec().Ids(), (Ids{kIdToSaveAll, kIdA, kIdBack, kRtkIdEvent}));
  const Seen event = Rec().All()[3];
  EXPECT_EQ(event.pid, kPidP2);
  EXPECT_EQ(event.kind, kRtkReceivedEvent);
  EXPECT_EQ(event.bits, 0x0004);
  EXPECT_EQ(event.mask, 0xFFF0);
  EXPECT_EQ(event.state, s_p2_S0);
  EXPECT_EQ(RtkGetQueueLoad(2, 3), 0);
}

TEST_F(RtkKernel, StateQueriesFromAnotherThreadFollowTheTask) {
  ASSERT_EQ(Send(kPidP2, kIdGo), RtkOk);
  ASSERT_EQ(Send(kPidF4, kIdA), RtkOk);  // delivered after P2 changed state
  // While task 2 runs: before its first delivery (null), or either side of
  // the change.
  const RtkTransition* state = nullptr;
  const RtkTransition* previous = nullptr;
  uint8_t instance = 0xEE;
  ASSERT_EQ(Rtk05_9GetActiveProcessState(kPidP2, &state), RtkOk);
  ASSERT_EQ(RtkGetPreviousState(kPidP2, &previous), RtkOk);
  ASSERT_EQ(RtkGetCurrentInstance(kPidP2, &instance), RtkOk);
  EXPECT_TRUE(state == nullptr || state == s_p2_S0 || state == s_p2_S1);
  EXPECT_TRUE(previous == nullptr || previous == s_p2_S0);
  EXPECT_EQ(instance, 0);
  ASSERT_TRUE(Rec().WaitFor(2));
  ASSERT_EQ(Rtk05_9GetActiveProcessState(kPidP2, &state), RtkOk);
  ASSERT_EQ(RtkGetPreviousState(kPidP2, &previous), RtkOk);
  EXPECT_EQ(state, s_p2_S1);
  EXPECT_EQ(previous, s_p2_S0);
}

TEST_F(RtkKernel, HandlerResultDecidesTheNextState) {
  ASSERT_EQ(Send(kPidP2, kIdA), RtkOk);           // saved in S0
  ASSERT_EQ(Send(kPidP2, kIdFromHandler, 0), RtkOk);  // null: stay
  ASSERT_EQ(Send(kPidP2, kIdFromHandler, 1), RtkOk);  // the current state: stay
  ASSERT_TRUE(Rec().WaitFor(2));
  EXPECT_EQ(RtkGetQueueLoad(2, 2), 1);  // nothing re-sent
  ASSERT_EQ(Send(kPidP2, kIdFromHandler, 2), RtkOk);  // S1: A comes back
  ASSERT_TRUE(Rec().WaitFor(4));
  EXPECT_EQ(Rec().Ids(), (Ids{kIdFromHandler, kIdFromHandler, kIdFromHandler, kIdA}));
  EXPECT_EQ(Rec().All()[3].state, s_p2_S1);
}

TEST_F(RtkKernel, PrioritySendGoesAheadOfWaitingMessages) {
  HoldTask2();
  for (RtkMessageId id : {kIdA, kIdB, kIdC}) ASSERT_EQ(Send(kPidF4, id), RtkOk);
  ASSERT_EQ(Send(kPidF4, kIdX, 0, 0, true), RtkOk);
  EXPECT_EQ(RtkGetQueueLoad(2, 1), 4);
  TheLatch().Release();
  ASSERT_TRUE(Rec().WaitFor(5));
  EXPECT_EQ(Rec().Ids(), (Ids{kIdBlock, kIdX, kIdA, kIdB, kIdC}));
}

TEST_F(RtkKernel, Instances) {
  uint8_t n = 0xEE;
  for (uint8_t want = 0; want < kRtkMaxInstances; ++want) {
    ASSERT_EQ(Rtk05_3CreateProcessInstance(kPidP3, &n), RtkOk);
    EXPECT_EQ(n, want);
  }
  EXPECT_EQ(Rtk05_3CreateProcessInstance(kPidP3, &n), 3);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(RtkLastErrorWord(), 0xa0607u);
  ASSERT_EQ(Errors().back().severity, 1);
  EXPECT_EQ(Errors().back().code, 0xFF000000u | 0xa0607u >> 1);

  EXPECT_EQ(RtkDeleteProcessInstance(kPidP3, 1), RtkOk);
  EXPECT_EQ(RtkDeleteProcessInstance(kPidP3, 1), 2);
  ASSERT_EQ(Rtk05_3CreateProcessInstance(kPidP3, &n), RtkOk);
  EXPECT_EQ(n, 1);

  int data = 0;
  EXPECT_EQ(RtkSetInstanceData(kPidP3, 5, &data), RtkOk);
  EXPECT_EQ(RtkSetInstanceData(kPidP3, 9, &data), 2);
  const RtkTransition* st = nullptr;
  EXPECT_EQ(RtkGetInstanceState(kPidP3, 5, &st), RtkOk);
  EXPECT_EQ(st, s_p3_S0);

  // Function processes and pids without a record.
  EXPECT_EQ(Rtk05_3CreateProcessInstance(kPidF1, &n), 1);
  EXPECT_EQ(RtkLastErrorWord(), 0xa0603u);
  EXPECT_EQ(RtkDeleteProcessInstance(kPidF1, 0), 1);
  EXPECT_EQ(RtkSetInstanceData(kPidF1, 0, &data), RtkOk);
  EXPECT_EQ(RtkGetCurrentInstance(kPidNoRecord, &n), 1);
  EXPECT_EQ(RtkLastErrorWord(), 0xa0e03u);
  EXPECT_EQ(Rtk05_3CreateProcessInstance(60, &n), 1);
}

// Each kernel call that fails reports through the callback with the
// kernel mutex free, so a callback that takes its own locks cannot
// deadlock against a thread that holds one of them and calls the kernel.
TEST_F(RtkKernel, ErrorsAreReportedWithTheKernelMutexFree) {
  static std::atomic<int> free_reports{0};
  static std::atomic<int> reports{0};
  free_reports = 0;
  reports = 0;
  uint8_t n;
  for (uint8_t i = 0; i < kRtkMaxInstances; ++i)
    ASSERT_EQ(Rtk05_3CreateProcessInstance(kPidP3, &n), RtkOk);
  SetErrorProbe([] {
    ++reports;
    if (KernelMutexFreeForOthers()) ++free_reports;
  });
  int data = 0;
  const RtkTransition* state = nullptr;
  const struct {
    const char* what;
    int (*call)(int* data, const RtkTransition** state);
    uint32_t word;
  } cases[] = {
      {"ninth instance",
       [](int*, const RtkTransition**) { uint8_t i; return Rtk05_3CreateProcessInstance(kPidP3, &i); },
       0xa0607},
      {"data of a missing instance",
       [](int* d, const RtkTransition**) { return RtkSetInstanceData(kPidP3, 9, d); }, 0xa0c05},
      {"state of a missing instance",
       [](int*, const RtkTransition** s) { return RtkGetInstanceState(kPidP3, 9, s); }, 0xa1a05},
      {"queue load of a task without a queue",
       [](int*, const RtkTransition**) { return static_cast<int>(RtkGetQueueLoad(3, 1)); },
       0x8c1045},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = reports, free_before = free_reports;
    c.call(&data, &state);
    EXPECT_EQ(RtkLastErrorWord(), c.word);
    EXPECT_EQ(reports, before + 1);
    EXPECT_EQ(free_reports, free_before + 1);
  }
}

TEST_F(RtkKernel, InstanceAndTimerReachTheirAddressee) {
  uint8_t n;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Rtk05_3CreateProcessInstance(kPidP3, &n), RtkOk);
  int data = 7;
  ASSERT_EQ(RtkSetInstanceData(kPidP3, 2, &data), RtkOk);
  ASSERT_EQ(Send(kPidP3, kIdA, 0, 1), RtkOk);

  // A timer record as the timer driver posts it: id, then 1.
  struct {
    uint32_t id;
    uint32_t kind;
    uint32_t rest[3];
  } record{RtkMakeTimerId(2, kPidP3, 0x0C06), 1, {}};
  ASSERT_EQ(RtkPostToQueue(RtkTaskQueueId(2), kRtkQueueTypeMessage, &record, false), 0);
  ASSERT_TRUE(Rec().WaitFor(2));
  const auto seen = Rec().All();
  EXPECT_EQ(seen[0].instance, 1);
  EXPECT_EQ(seen[0].kind, kRtkReceivedMessage);
  EXPECT_EQ(seen[1].instance, 2);
  EXPECT_EQ(seen[1].kind, kRtkReceivedTimer);
  EXPECT_EQ(seen[1].timer, RtkMakeTimerId(2, kPidP3, 0x0C06));
  EXPECT_EQ(Acks(), std::vector<RtkTimerId>{RtkMakeTimerId(2, kPidP3, 0x0C06)});
}

TEST_F(RtkKernel, EventPostGoesOnceToTheFirstGroupWithAllItsBits) {
  // Bits 5 (group 1) and 12 (group 3) in one post.
  void* block = RtkGetMemory(4);
  RtkHeaderOf(block)->events = 0x1020;
  ASSERT_EQ(RtkPostToQueue(RtkTaskQueueId(2), kRtkQueueTypeEvent, RtkHeaderOf(block), false), 0);
  ASSERT_EQ(RtkSetEvent(2, 13), RtkOk);
  ASSERT_TRUE(Rec().WaitFor(2));
  const auto seen = Rec().All();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].pid, kPidF4);
  EXPECT_EQ(seen[0].kind, kRtkReceivedEvent);
  EXPECT_EQ(seen[0].bits, 0x1020);
  EXPECT_EQ(seen[0].mask, 0xFF0F);  // its group is out of the mask meanwhile
  EXPECT_EQ(seen[1].pid, kPidF5);
  EXPECT_EQ(seen[1].bits, 0x2000);
  EXPECT_EQ(seen[1].mask, 0x0FFF);
}

TEST_F(RtkKernel, SendsToAbsentAndInvalidProcesses) {
  void* m = RtkGetMemory(8);
  EXPECT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, 3), RtkAddress(0, 60), 0x1234, m), RtkOk);

  gv_rtk_print_flag = 1;
  testing::internal::CaptureStdout();
  m = RtkGetMemory(8);
  EXPECT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, 3), RtkAddress(0, 60), 0x1234, m), RtkOk);
  const std::string out = testing::internal::GetCapturedStdout();
  gv_rtk_print_flag = 0;
  EXPECT_EQ(out, "RTK >Send Blocked:TX[0x03] RX[0x3c] OP[0x1234]\n");

  m = RtkGetMemory(8);
  EXPECT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, 3), RtkAddress(0, 120), 0x1234, m), 1);
  EXPECT_EQ(RtkLastErrorWord(), 0xa0403u);
  EXPECT_EQ(RtkSendMsgToProcessExt(RtkAddress(0, 3), RtkAddress(0, 101), 0x1234, m), 1);
  EXPECT_EQ(RtkLastErrorWord(), 0xa0a03u);
  RtkReleaseMemory(m);  // still the caller's
  EXPECT_EQ(RtkLostMessageCount(), 0u);
}

// A live pid that no task hosts is refused at once: the block stays the
// caller's and nothing is counted lost.
TEST_F(RtkKernel, SendsToALivePidWithoutATaskAreRefused) {
  constexpr uint8_t kPidNoTask = 20;
  ASSERT_EQ(Rtk06_3DetermineTaskNumber(kPidNoTask), 0);
  void* m = RtkGetMemory(8);
  EXPECT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, 3), RtkAddress(0, kPidNoTask), 0x1234, m), 1);
  EXPECT_EQ(RtkLastErrorWord(), 0xa0403u);
  EXPECT_EQ(RtkSendMsgToProcessExt(RtkAddress(0, 3), RtkAddress(0, kPidNoTask), 0x1234, m), 1);
  EXPECT_EQ(RtkLastErrorWord(), 0xa0a03u);
  EXPECT_TRUE(RtkIsLiveBlock(m, nullptr));
  EXPECT_EQ(RtkReleaseMemory(m), RtkOk);  // still the caller's
  EXPECT_EQ(RtkLostMessageCount(), 0u);
}

TEST_F(RtkKernel, FullQueueLosesTheMessageAndCountsIt) {
  HoldTask2();
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Send(kPidF4, kIdA), RtkOk);
  EXPECT_EQ(RtkLostMessageCount(), 0u);
  EXPECT_EQ(Send(kPidF4, kIdB), RtkOk);  // the sender is not told
  EXPECT_EQ(RtkLostMessageCount(), 1u);
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(Errors().back().severity, 1);
  EXPECT_EQ(Errors().back().code, 0xFF000000u | 0x8c05e5u >> 1);
  // A task without a queue loses it too.
  EXPECT_EQ(Send(kPidNoRecord, kIdA), RtkOk);
  EXPECT_EQ(RtkLostMessageCount(), 2u);
  TheLatch().Release();
  ASSERT_TRUE(Rec().WaitFor(257));
}

TEST_F(RtkKernel, HeldBlockOutlivesTheLoopsRelease) {
  // F1 does not hold; a handler that holds keeps the block after the loop.
  void* m = RtkGetMemory(12);
  ASSERT_EQ(RtkHoldMemory(m), RtkOk);
  ASSERT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, 30), RtkAddress(0, kPidF1), kIdA, m), RtkOk);
  ASSERT_TRUE(Rec().WaitFor(1));
  // Still ours (ASan would see a use after free).
  EXPECT_EQ(static_cast<RtkMessage*>(m)->op, kIdA);
  EXPECT_EQ(RtkReleaseMemory(m), RtkOk);
}

TEST_F(RtkKernel, OwnLoopReceivesWithoutDelivery) {
  void* m = RtkGetMemory(8);
  ASSERT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, 30), RtkAddress(0, kPidOwnLoop), kIdC, m), RtkOk);
  ASSERT_TRUE(Rec().WaitFor(1));
  EXPECT_EQ(Rec().All()[0].task, 4);
  EXPECT_EQ(Rec().All()[0].id, kIdC);
  EXPECT_EQ(Rec().All()[0].current, RtkAddress(0, kPidOwnLoop));
}

TEST_F(RtkKernel, MissingInstanceEndsTheLoop) {
  ASSERT_EQ(Send(kPidP3, kIdA, 0, 4), RtkOk);  // P3 has no instance 4
  // The loop returns; later messages to the task stay unread.
  // The word is set before the report is made.
  for (int i = 0; i < 2000 && (RtkLastErrorWord() != 0xa0205u || Errors().empty()); ++i) usleep(1000);
  EXPECT_EQ(RtkLastErrorWord(), 0xa0205u);
  const std::vector<ReportedError> errors = Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().code, 2u << 24 | 0xa0205u >> 1);
}

TEST_F(RtkKernel, StartTaskRunsOnceEveryOtherTaskWaits) {
  const StartFacts f = WaitForStartTask();
  ASSERT_TRUE(f.ran);
  EXPECT_TRUE(f.all_waiting);
  EXPECT_TRUE(f.bodies_done);
  EXPECT_EQ(f.task, 0);
}

TEST_F(RtkKernel, TaskThreadsCarryTheirNames) {
  WaitForStartTask();
  const std::set<std::string> names = handset_testing::ThreadNames();
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(names.count("TstTask1"));
  EXPECT_TRUE(names.count("TstTask2LongNam"));  // 15 characters are shown
  EXPECT_TRUE(names.count("TstOwnLoop"));
}

// ---- Blocks and list queues -----------------------------------------------

TEST_F(RtkKernel, BlockAllocation) {
  EXPECT_EQ(RtkGetMemory(0), nullptr);
  EXPECT_EQ(RtkLastErrorWord(), 0x6402abu);
  EXPECT_EQ(RtkGetDynMemory(0), nullptr);
  EXPECT_EQ(RtkLastErrorWord(), 0x6408abu);

  auto* m = static_cast<RtkMessage*>(RtkGetMemory(20));
  RtkBlockHeader* h = RtkHeaderOf(m);
  EXPECT_EQ(h->zero, 0);
  EXPECT_EQ(h->ref_count, 1);
  EXPECT_EQ(h->kind, kRtkKindAllocated);
  EXPECT_EQ(h->record_kind, 0u);
  EXPECT_EQ(m->length, 20);
  m = static_cast<RtkMessage*>(RtkResizeMemory(m, 40));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->length, 40);
  EXPECT_EQ(RtkResizeMemory(m, 0), nullptr);  // released
  EXPECT_EQ(RtkResizeMemory(nullptr, 0), nullptr);
  void* one = RtkGetMemory(1);
  ASSERT_NE(one, nullptr);
  RtkReleaseMemory(one);
}

// The live register follows a block through resizes within its place, to
// a larger place and to the heap: header and shared bytes kept, the old
// address no longer live once the block moved.
TEST_F(RtkKernel, ResizeKeepsTheBlockAndItsRegister) {
  // The tasks' start-up is over: no other thread takes a freed place.
  WaitForStartTask();
  const uint16_t sizes[] = {20, 40, 200, 900, 3000, 60, 8};
  auto* m = static_cast<uint8_t*>(RtkGetMemory(sizes[0]));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(RtkHoldMemory(m), RtkOk);
  for (size_t i = 0; i < sizes[0]; ++i) m[i] = static_cast<uint8_t>(i);
  uint16_t held = sizes[0];
  for (size_t k = 1; k < sizeof sizes / sizeof sizes[0]; ++k) {
    const uint16_t size = sizes[k];
    auto* moved = static_cast<uint8_t*>(RtkResizeMemory(m, size));
    ASSERT_NE(moved, nullptr) << size;
    size_t live = 0;
    EXPECT_TRUE(RtkIsLiveBlock(moved, &live));
    EXPECT_EQ(live, size);
    if (moved != m) {
      EXPECT_FALSE(RtkIsLiveBlock(m, nullptr)) << size;
    }
    EXPECT_EQ(RtkHeaderOf(moved)->ref_count, 2) << size;
    EXPECT_EQ(reinterpret_cast<RtkMessage*>(moved)->length, size);
    const uint16_t kept = std::min(held, size);
    for (size_t i = sizeof(RtkMessage); i < kept; ++i) ASSERT_EQ(moved[i], static_cast<uint8_t>(i));
    for (size_t i = kept; i < size; ++i) moved[i] = static_cast<uint8_t>(i);
    m = moved;
    held = size;
  }
  EXPECT_FALSE(RtkIsLiveBlock(m + 8, nullptr));  // inside a block, not its start
  RtkReleaseMemory(m);
  EXPECT_TRUE(RtkIsLiveBlock(m, nullptr));
  RtkReleaseMemory(m);
  EXPECT_FALSE(RtkIsLiveBlock(m, nullptr));
}

// More small blocks than any fixed supply: every one distinct and live.
TEST_F(RtkKernel, ManySmallBlocksStayDistinctAndLive) {
  std::vector<void*> blocks;
  for (int i = 0; i < 20000; ++i) {
    void* b = RtkGetMemory(8);
    ASSERT_NE(b, nullptr);
    memcpy(b, &i, sizeof i);
    blocks.push_back(b);
  }
  std::vector<void*> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (size_t i = 0; i < blocks.size(); ++i) {
    int v;
    memcpy(&v, blocks[i], sizeof v);
    ASSERT_EQ(v, static_cast<int>(i));
    size_t size = 0;
    ASSERT_TRUE(RtkIsLiveBlock(blocks[i], &size));
    ASSERT_EQ(size, 8u);
  }
  for (void* b : blocks) RtkReleaseMemory(b);
  for (void* b : blocks) ASSERT_FALSE(RtkIsLiveBlock(b, nullptr));
}

// Threads that allocate, resize and release blocks of every size, also
// blocks another thread allocated: no block is handed out twice and each
// keeps its contents.
TEST_F(RtkKernel, BlocksMadeAndFreedOnManyThreadsKeepTheirContents) {
  constexpr int kThreads = 4, kRounds = 3000;
  constexpr uint16_t kSizes[] = {8, 40, 200, 900, 3000};
  std::mutex mu;
  std::vector<uint8_t*> shared;  // blocks passed from one thread to another
  std::atomic<int> faults{0};
  auto fill = [](uint8_t* b, uint16_t size, uint8_t tag) { memset(b, tag, size); };
  // Byte 2 on: a resize writes the length field.
  auto intact = [](const uint8_t* b, uint16_t size) {
    for (uint16_t i = 3; i < size; ++i)
      if (b[i] != b[2]) return false;
    return size > 2;
  };
  auto size_of = [](const uint8_t* b) {
    size_t size = 0;
    return RtkIsLiveBlock(b, &size) ? static_cast<uint16_t>(size) : uint16_t{0};
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint8_t*> own;
      for (int i = 0; i < kRounds; ++i) {
        const uint16_t size = kSizes[(i + t) % 5];
        auto* b = static_cast<uint8_t*>(RtkGetDynMemory(size));
        if (b == nullptr) {
          ++faults;
          continue;
        }
        fill(b, size, static_cast<uint8_t>(t * 64 + i));
        if (i % 3 == 0) {
          const uint16_t grown = kSizes[(i + t + 2) % 5];
          auto* moved = static_cast<uint8_t*>(RtkResizeMemory(b, grown));
          if (moved == nullptr || !intact(moved, std::min(size, grown))) ++faults;
          if (moved != nullptr) {
            b = moved;
            fill(b, grown, b[2]);
          }
        }
        own.push_back(b);
        if (own.size() > 8) {
          uint8_t* give = own.front();
          own.erase(own.begin());
          std::lock_guard<std::mutex> lk(mu);
          shared.push_back(give);
        }
        uint8_t* take = nullptr;
        {
          std::lock_guard<std::mutex> lk(mu);
          if (!shared.empty()) {
            take = shared.back();
            shared.pop_back();
          }
        }
        if (take != nullptr) {
          const uint16_t n = size_of(take);
          if (n == 0 || !intact(take, n)) ++faults;
          RtkReleaseMemory(take);
        }
      }
      for (uint8_t* b : own) {
        if (!intact(b, size_of(b))) ++faults;
        RtkReleaseMemory(b);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (uint8_t* b : shared) {
    if (!intact(b, size_of(b))) ++faults;
    RtkReleaseMemory(b);
  }
  EXPECT_EQ(faults.load(), 0);
}

class RtkListQueueTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    RtkInitQueue(&q_);
    for (auto& b : b_) b = RtkGetMemory(8);
  }
  void TearDown() override {
    for (auto& b : b_) RtkReleaseMemory(b);
    KernelTest::TearDown();
  }
  std::vector<void*> Walk() {
    std::vector<void*> v;
    RtkQueueCursor c;
    for (void* p = RtkFirstQueued(&q_, &c); p != nullptr; p = RtkNextQueued(&c)) v.push_back(p);
    return v;
  }
  RtkListQueue q_{};
  void* b_[4]{};
};

TEST_F(RtkListQueueTest, QueuePushInsertRemove) {
  EXPECT_EQ(RtkQueue(&q_, b_[1]), RtkOk);
  EXPECT_EQ(RtkPushQueue(&q_, b_[0]), RtkOk);
  EXPECT_EQ(RtkInsertQueued(&q_, b_[1], b_[2]), RtkOk);  // after the last: new tail
  EXPECT_EQ(RtkInsertQueued(&q_, b_[3], b_[2]), 0);      // b3 not queued
  EXPECT_EQ(Walk(), (std::vector<void*>{b_[0], b_[1], b_[2]}));
  EXPECT_EQ(RtkQueueLength(&q_), 3);
  EXPECT_EQ(q_.last, RtkHeaderOf(b_[2]));

  EXPECT_EQ(RtkRemoveQueued(&q_, b_[2]), RtkOk);  // the last: tail moves back
  EXPECT_EQ(RtkUserOf(q_.last), b_[1]);
  EXPECT_EQ(RtkRemoveQueued(&q_, b_[3]), 0);
  EXPECT_EQ(RtkPeekQueue(&q_), b_[0]);
  EXPECT_EQ(RtkDeQueue(&q_), b_[0]);
  EXPECT_EQ(RtkRemoveQueued(&q_, b_[1]), RtkOk);  // the only one: empty
  EXPECT_EQ(q_.first, nullptr);
  EXPECT_EQ(q_.last, nullptr);
  EXPECT_EQ(RtkDeQueue(&q_), nullptr);
  EXPECT_EQ(RtkQueueLength(&q_), 0);

  EXPECT_EQ(RtkQueue(nullptr, b_[0]), 0);
  EXPECT_EQ(RtkQueue(&q_, nullptr), 0);
  EXPECT_EQ(RtkInitQueue(nullptr), 0);
  EXPECT_EQ(RtkQueueLength(nullptr), 0);
}

}  // namespace
}  // namespace rtktest
