// The engine's timers on the board's timer driver and virtual clock: a
// kernel whose task hosts process 42 with the private timer rows; each
// expiry reaches the starting request as ETSN_Timer once its ticks ran.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "libtessan/mmsctr/least/least_ctr.h"
#include "libtessan/mmsdal/dal/mmsdal0dev.h"
#include "libtessan/mmsctr/least/least_timer.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"

namespace {

using plat::board::Clock;
using plat::devices::kRelTickNanos;

// Done raises this count after it has stored the id under g_mu, so once Pump sees n expiries, Id
// can find n ids. The count is atomic because Pump polls it without the lock.
std::atomic<int> g_expiries{0};
std::vector<DalValue> g_ids;
std::mutex g_mu;

// The request's completion callback, called in the controller's task while the test thread waits
// in Pump. Events other than ETSN_Timer are passed over, so the count holds timer expiries alone.
int Done(uint32_t event, uint16_t, DalValue value, EngineRequest*) {
  if (event != ETSN_Timer) return 0;
  std::lock_guard<std::mutex> lock(g_mu);
  g_ids.push_back(value);
  ++g_expiries;
  return 0;
}

// The controller's dispatch of a posted engine event, in its own task.
const RtkTransition* OnPost(RtkReceived* r) {
  const auto* m = reinterpret_cast<const MmsDalPostRtosMsg*>(r->message);
  DAL_ProcessRTOSMessage(m->slot);
  return nullptr;
}

// The eight private timer messages share one handler, one row for each slot of the pool. An expiry
// then comes back as MMSDAL_POST_RTOS_MSG, because the fixture installs DevicePostRTOSMessage, and
// OnPost carries it on to Done. The default row takes the other messages.
const RtkTransition kState[] = {
    RtkRow(MMSDAL_POST_RTOS_MSG, OnPost, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER1, mmsctr_LeastOnPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER2, mmsctr_LeastOnPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER3, mmsctr_LeastOnPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER4, mmsctr_LeastOnPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER5, mmsctr_LeastOnPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER6, mmsctr_LeastOnPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER7, mmsctr_LeastOnPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER8, mmsctr_LeastOnPrivateTimer, nullptr),
    RtkDefaultRow([](RtkReceived*) -> const RtkTransition* { return nullptr; }, nullptr),
};
RtkFsmControl g_fsm{};
const RtkProcessRecord kRecord = {&g_fsm, nullptr, kState, kRtkStateMachine, PID_MMS};
const RtkTaskDescriptor kDescriptor = {&kRecord, 1, 1, 1};

void* MmsTask(void*) {
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_MMS, &instance);
  RtkTaskLoop(&kDescriptor);
  return nullptr;
}

class BoardTimers : public hw_testing::HwFixture {
 protected:
  // The counters are cleared before the kernel starts, and the device operations go in before the
  // engine is initialised and the timers are reset. Only PID_MMS gets a process index entry with a
  // descriptor; the others stay empty.
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    g_expiries = 0;
    g_ids.clear();
    for (auto& p : index_) p = RtkProcessIndex{};
    index_[PID_MMS] = RtkProcessIndex{&kDescriptor, 0};
    tasks_[0] = {"Task0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[1] = {"MmsTimers", 76, 65536, MmsTask, 0xFF, 0xFF};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).Program());
    MmsDeviceOps ops;
    ops.DevicePostRTOSMessage = DevicePostRTOSMessage;
    mms_InstallDeviceOps(ops);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    request_.complete = Done;
    mmsctr_LeastResetTimers();
    // Moves the clock to a tick boundary so that Ticks(n) covers n whole ticks. With ticks of
    // 7,812,500 ns, a clock at 10,000,000 is 2,187,500 past a boundary and advances 5,625,000 to
    // 15,625,000. A clock already on a boundary moves one full tick.
    Clock::Advance(kRelTickNanos - Clock::Now() % kRelTickNanos);
  }
  // The kernel stops first, before the engine's heap and the device operations that its task uses
  // are taken away.
  void TearDown() override {
    RtkStop();
    DAL_ApplicationUnInitialise();
    mms_InstallDeviceOps(MmsDeviceOps{});
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  static void Ticks(uint32_t n) { Clock::Advance(static_cast<int64_t>(n) * kRelTickNanos); }
  // Waits (bounded real time) until `n` expiries reached their request in
  // the controller's task; the expiries seen.
  static int Pump(int n) {
    // The clock is virtual but the task runs on a real thread, so its work needs real time to
    // arrive. The loop ends as soon as n is reached; a check that nothing comes asks for one more
    // than expected and waits out all 1000 sleeps.
    for (int i = 0; i < 1000 && g_expiries.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_expiries.load();
  }
  // Gives 0 when no such expiry was recorded, which cannot match a running timer, since 0 is the
  // id of a refused one.
  static DalValue Id(size_t k) {
    std::lock_guard<std::mutex> lock(g_mu);
    return k < g_ids.size() ? g_ids[k] : 0;
  }

  RtkTaskDefinition tasks_[2];
  RtkProcessIndex index_[kRtkLiveProcessCount];
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
  EngineRequest request_{};
  handset_testing::DefenceRecorder defences_;
};

TEST_F(BoardTimers, AnExpiryComesAfterItsTicksWithItsId) {
  const uint32_t id = mmsctr_LeastCreateTimer(1200, 0, &request_);  // 154 ticks
  ASSERT_NE(id, 0u);
  // 1200 ms is 153.6 ticks, rounded up to 154; after 153 ticks only 1195.3 ms have passed.
  Ticks(153);
  EXPECT_EQ(Pump(1), 0) << "one tick early";
  Ticks(1);
  ASSERT_EQ(Pump(1), 1);
  EXPECT_EQ(Id(0), id);
  EXPECT_EQ(mmsctr_LeastKillTimer(id), 0) << "it ran out";
}

TEST_F(BoardTimers, AShortPeriodRunsTheFloorAndAStoppedTimerSaysNothing) {
  const uint32_t shortId = mmsctr_LeastCreateTimer(10, 0, &request_);  // 150 ms: 20 ticks
  const uint32_t stopped = mmsctr_LeastCreateTimer(500, 0, &request_);
  ASSERT_NE(shortId, 0u);
  EXPECT_EQ(mmsctr_LeastKillTimer(stopped), 1);
  Ticks(19);
  EXPECT_EQ(Pump(1), 0);
  Ticks(1);
  ASSERT_EQ(Pump(1), 1);
  EXPECT_EQ(Id(0), shortId);
  // The stopped timer's 500 ms are 64 ticks. With the 20 already run, 120 have passed, so it would
  // have expired by now.
  Ticks(100);
  EXPECT_EQ(Pump(2), 1) << "the stopped timer posts nothing";
}

TEST_F(BoardTimers, ANinthTimerIsRefusedWithoutBlocking) {
  std::vector<uint32_t> ids;
  for (int i = 0; i < kMmsPrivateTimerCount; ++i) ids.push_back(mmsctr_LeastCreateTimer(1000, 0, &request_));
  for (uint32_t id : ids) EXPECT_NE(id, 0u);
  EXPECT_EQ(mmsctr_LeastCreateTimer(1000, 0, &request_), 0u);
  EXPECT_TRUE(handset_testing::DefenceRecorder::Reported(kMmsTimerPoolFullDefence));
  // The clock has not moved since the timers were created, so all eight still run and each kill
  // gives 1.
  for (uint32_t id : ids) EXPECT_EQ(mmsctr_LeastKillTimer(id), 1);
}

}  // namespace
