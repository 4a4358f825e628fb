// The engine's private timers on the board's timer driver and virtual
// clock (a kernel task hosting process 42 with the expiry rows), the
// message references, melody ids and the key tones.
#include "libtessan/mmsctr/srce/timer/mmsdal_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_post_msg.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/libtessan/mmsctr/srce/timer/timer_test_exports.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"

namespace {

using plat::board::Clock;
using plat::devices::kRelTickNanos;

// One expiry as the completion callback got it. The request is kept as a bare pointer and compared
// by address with the fixture's a_ or b_.
struct Seen {
  DalValue id;
  EngineRequest* request;
};
// Guards g_seen, which the kernel task fills through Done while the test thread reads it through
// At.
std::mutex g_mu;
std::vector<Seen> g_seen;
std::atomic<int> g_expiries{0};

int CountOf(uint32_t code) {
  int n = 0;
  for (const auto& d : handset_testing::DefenceRecorder::All()) n += d.second == code;
  return n;
}

// Completion callback of both requests. The entry is stored before the count goes up, so a test
// that has seen n expiries can read entry n - 1.
int Done(uint32_t event, uint16_t, DalValue value, EngineRequest* request) {
  if (event != ETSN_Timer) return 0;
  std::lock_guard<std::mutex> lock(g_mu);
  g_seen.push_back({value, request});
  ++g_expiries;
  return 0;
}

// The controller's posting: every event goes to process 42.
void Post(int32_t slot) {
  auto* m = static_cast<MmsDalPostRtosMsg*>(RtkGetMemory(sizeof(MmsDalPostRtosMsg)));
  if (m == nullptr) return;
  m->slot = slot;
  m->spare = 0;
  // A message that was sent belongs to the receiver; only when sending fails must the memory be
  // released here.
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMS), MMSDAL_POST_RTOS_MSG, m) != RtkOk)
    RtkReleaseMemory(m);
}

const RtkTransition* OnPost(RtkReceived* r) {
  const auto* m = reinterpret_cast<const MmsDalPostRtosMsg*>(r->message);
  DAL_ProcessRTOSMessage(m->slot);
  return nullptr;
}

// The eight timer messages share one expiry handler, and the default row at the end takes whatever
// else arrives.
const RtkTransition kState[] = {
    RtkRow(MMSDAL_POST_RTOS_MSG, OnPost, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER1, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER2, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER3, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER4, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER5, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER6, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER7, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER8, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkDefaultRow([](RtkReceived*) -> const RtkTransition* { return nullptr; }, nullptr),
};
RtkFsmControl g_fsm{};
const RtkProcessRecord kRecord = {&g_fsm, nullptr, kState, kRtkStateMachine, PID_MMS};
const RtkTaskDescriptor kDescriptor = {&kRecord, 1, 1, 1};

void* MmsTask(void*) {
  uint8_t instance = 0;
  // The process instance has to exist before the loop starts to deliver messages to it.
  Rtk05_3CreateProcessInstance(PID_MMS, &instance);
  RtkTaskLoop(&kDescriptor);
  return nullptr;
}

class MmsTimers : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // A fatal assertion in the base set-up only leaves that function, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    g_expiries = 0;
    g_seen.clear();
    for (auto& p : index_) p = RtkProcessIndex{};
    index_[PID_MMS] = RtkProcessIndex{&kDescriptor, 0};
    tasks_[0] = {"Task0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[1] = {"MmsTimers", 76, 65536, MmsTask, 0xFF, 0xFF};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).Program());
    MmsDeviceOps ops;
    ops.DevicePostRTOSMessage = Post;
    mms_InstallDeviceOps(ops);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    a_.complete = Done;
    b_.complete = Done;
    mmsdal1_0InitPrivateTimer();
    // Moves the clock to the next tick boundary, a whole tick if it already stands on one.
    // Ticks(n) then starts on a boundary, which the check at 19 and 20 ticks depends on.
    Clock::Advance(kRelTickNanos - Clock::Now() % kRelTickNanos);
  }
  // The timers are killed while the kernel still runs, and the kernel stops before the engine is
  // taken down, so no expiry reaches an engine that has gone.
  void TearDown() override {
    mmsdal1_19KillAllPrivateTimers();
    RtkStop();
    DAL_ApplicationUnInitialise();
    mms_InstallDeviceOps(MmsDeviceOps{});
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  static void Ticks(uint32_t n) { Clock::Advance(static_cast<int64_t>(n) * kRelTickNanos); }
  // The clock is virtual but the expiry is handled on another thread, so this waits in real time,
  // up to 1000 sleeps of 1 ms. It returns the count reached, which may be below or above n.
  static int Pump(int n) {
    for (int i = 0; i < 1000 && g_expiries.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_expiries.load();
  }
  // A short real-time wait for expiries that must not come.
  static int Settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return g_expiries.load();
  }
  // An index past the end gives id 0 and no request instead of reading outside the vector.
  static Seen At(size_t k) {
    std::lock_guard<std::mutex> lock(g_mu);
    return k < g_seen.size() ? g_seen[k] : Seen{0, nullptr};
  }

  RtkTaskDefinition tasks_[2];
  RtkProcessIndex index_[kRtkLiveProcessCount];
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
  EngineRequest a_{};
  EngineRequest b_{};
  handset_testing::DefenceRecorder defences_;
};

TEST_F(MmsTimers, AOneShotExpiresAfterItsTicksWithItsIdAndHandle) {
  // The 100 ms asked for are raised to 150, and 150 * 128 / 1000 = 19.2 is rounded up to 20.
  const uint32_t id = DeviceMMSCreateTimer(100, 0, &a_);  // 150 ms: 20 ticks
  ASSERT_NE(id, 0u);
  Ticks(19);
  EXPECT_EQ(Settle(), 0);
  Ticks(1);
  ASSERT_EQ(Pump(1), 1);
  EXPECT_EQ(At(0).id, id);
  EXPECT_EQ(At(0).request, &a_);
  EXPECT_EQ(mmsdal_TimersInUse(), 0);
  // The expired one-shot's id names a free slot.
  EXPECT_EQ(DeviceMMSKillTimer(id), 0);
}

TEST_F(MmsTimers, APeriodicTimerRunsUntilKilled) {
  const uint32_t id = DeviceMMSCreateTimer(1000, 1, &b_);  // 128 ticks
  for (int k = 1; k <= 3; ++k) {
    Ticks(128);
    // Each expiry is awaited before the clock moves on, so every period is seen on its own.
    ASSERT_EQ(Pump(k), k);
    EXPECT_EQ(At(k - 1).id, id);
    EXPECT_EQ(At(k - 1).request, &b_);
  }
  EXPECT_EQ(DeviceMMSKillTimer(id), 1);
  Ticks(256);
  EXPECT_EQ(Settle(), 3);
  EXPECT_EQ(mmsdal_TimersInUse(), 0);
}

// The answer alone does not tell whether a timer was stopped: a running timer and an id that was
// never given out both give 1, and only an id whose slot has been freed gives 0.
TEST_F(MmsTimers, KillAnswers) {
  const uint32_t id = DeviceMMSCreateTimer(500, 0, &a_);
  EXPECT_EQ(DeviceMMSKillTimer(id), 1);
  // The same id again: its slot is free.
  EXPECT_EQ(DeviceMMSKillTimer(id), 0);
  // An id no slot ever held.
  EXPECT_EQ(DeviceMMSKillTimer(id + 1000), 1);
  Ticks(200);
  EXPECT_EQ(Settle(), 0);
}

TEST_F(MmsTimers, ANinthTimerGetsIdZeroAndANonBlockingReport) {
  std::vector<uint32_t> ids;
  for (int k = 0; k < kMmsPrivateTimers; ++k) ids.push_back(DeviceMMSCreateTimer(1000 + k, 0, &a_));
  // Ids come from one counter.
  for (size_t k = 1; k < ids.size(); ++k) EXPECT_EQ(ids[k], ids[k - 1] + 1);
  EXPECT_EQ(DeviceMMSCreateTimer(1000, 0, &a_), 0u);
  ASSERT_EQ(CountOf(kMmsNoFreeTimerDefence), 1);
  for (const auto& d : handset_testing::DefenceRecorder::All()) EXPECT_EQ(d.first, DIN3_NO_BLOCKING);
  // A freed slot serves the next request, with the next id.
  EXPECT_EQ(DeviceMMSKillTimer(ids[3]), 1);
  // The refused request used up no id, so the next one follows directly on the last of the first
  // eight.
  EXPECT_EQ(DeviceMMSCreateTimer(200, 0, &b_), ids.back() + 1);
}

TEST_F(MmsTimers, KillAllStopsEveryTimer) {
  // Odd k makes a periodic timer and even k a one-shot. 300 ms are 39 ticks, so the 500 ticks
  // below would bring expiries from both kinds.
  for (int k = 0; k < 4; ++k) DeviceMMSCreateTimer(300, k % 2, &a_);
  mmsdal1_19KillAllPrivateTimers();
  EXPECT_EQ(mmsdal_TimersInUse(), 0);
  Ticks(500);
  EXPECT_EQ(Settle(), 0);
}

TEST(MmsTimerTicks, FloorAndRounding) {
  struct Case {
    uint32_t ms;
    uint32_t ticks;
  } cases[] = {{0, 20}, {100, 20}, {150, 20}, {151, 20}, {125 * 2, 32}, {125, 20}, {1000, 128}, {1001, 129}};
  // Below 151 ms the period is 150 ms; 125 itself is raised to 150 first.
  for (const Case& c : cases) {
    // The test applies the 150 ms floor itself, because mmsdal_TimerTicks only converts: given 125
    // directly it answers 16.
    const uint32_t period = c.ms < 151 ? 150 : c.ms;
    EXPECT_EQ(mmsdal_TimerTicks(period), c.ticks) << c.ms;
  }
  EXPECT_EQ(mmsdal_TimerTicks(125), 16u);
  // The product needs 64 bits, as UINT32_MAX * 128 does not fit in 32; the division leaves a
  // remainder, hence the + 1.
  EXPECT_EQ(mmsdal_TimerTicks(UINT32_MAX), static_cast<uint32_t>(uint64_t{UINT32_MAX} * 128 / 1000 + 1));
}

TEST(MmsClockAndSounds, MessageReferencesWrapThroughZero) {
  uint8_t last = DeviceMMSGetNextMsgRef();
  // 600 calls pass the 256 values more than twice, so the step from 255 to 0 is met wherever the
  // counter started.
  for (int k = 0; k < 600; ++k) {
    const uint8_t next = DeviceMMSGetNextMsgRef();
    EXPECT_EQ(next, static_cast<uint8_t>(last + 1));
    last = next;
  }
}

TEST(MmsClockAndSounds, KeyTonesAndNotes) {
  EXPECT_EQ(DeviceKeyTone(1), 0);
  EXPECT_EQ(g_lastKeyTone.load(), kMmsKeyToneValid);
  EXPECT_EQ(DeviceKeyTone(0), 0);
  EXPECT_EQ(g_lastKeyTone.load(), kMmsKeyToneInvalid);
  EXPECT_EQ(DeviceKeyTone(2), 0);
  EXPECT_EQ(g_lastKeyTone.load(), kMmsKeyToneInvalid);
  handset_testing::DefenceRecorder defences;
  DeviceMMSPlayNote();
  DeviceMMSCancelNote();
  EXPECT_EQ(CountOf(kMmsPlayNoteDefence), 1);
  EXPECT_EQ(CountOf(kMmsCancelNoteDefence), 1);
  EXPECT_EQ(DeviceGetResponseTimeout(), 3000u);
}

}  // namespace
