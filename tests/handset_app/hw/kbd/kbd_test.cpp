// The keypad driver over a small kernel: DKBD in a task with a test process
// in HKBD's place, another in ENV's place in another task, and the board's
// keypad device.
#include "handset_app/hw/kbd/kbd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <vector>

#include "handset_app/hw/acc/hacd.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/control.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/keypad_device.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"

namespace {

using handset_testing::DefenceRecorder;
using plat::devices::KeypadDevice;

// What a test process was delivered: the message id and its first parameter.
struct Got {
  uint8_t pid;
  RtkMessageId id;
  uint8_t param;
  bool operator==(const Got& o) const { return pid == o.pid && id == o.id && param == o.param; }
};
std::ostream& operator<<(std::ostream& os, const Got& g) {
  return os << "{pid " << int{g.pid} << ", 0x" << std::hex << g.id << std::dec << ", " << int{g.param} << "}";
}

constexpr RtkMessageId kHoldTask = 0x14F8;  // holds the keypad task until let go

class KbdTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    Self() = this;
    RtkInitWithTables(handset_testing::KernelTables(kTasks, kProcesses).Program());
    gv_hen_LineTestFlag = 0;
    dkb_InitKeypad();
  }
  void TearDown() override {
    LetGo();
    dkb_StopKeypadThread();
    dkb_ResetLinks();
    RtkStop();
    RtkCloseTimerDevice();
    Self() = nullptr;
    HwFixture::TearDown();
  }

  std::vector<Got> WaitGot(size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return got_.size() >= n; });
    return got_;
  }
  // Holds the keypad task in a delivery until LetGo.
  void Hold() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      hold_ = true;
      held_ = false;
    }
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_HKBD), kHoldTask, RtkGetMemory(8));
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return held_; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> lk(mu_);
    hold_ = false;
    cv_.notify_all();
  }
  static void Store(uint8_t state, uint8_t code) {
    RtkSemConsume(0);
    dkb0_4StoreKeyInRolledBuffer(state, code);
    RtkSemProduce(0);
  }
  // Barrier: everything stored so far is handled and what DKBD sent for
  // it delivered. The first round follows the stored events; the second
  // follows what DKBD sent while handling them.
  void Flush() {
    for (int round = 0; round < 2; ++round) {
      int want;
      {
        std::lock_guard<std::mutex> lk(mu_);
        want = flushes_ + 1;
      }
      Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_HKBD), kFlush, RtkGetMemory(8));
      std::unique_lock<std::mutex> lk(mu_);
      cv_.wait_for(lk, std::chrono::seconds(10), [&] { return flushes_ >= want; });
    }
  }
  std::vector<Got> Keys() {
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<Got> out;
    return got_;
  }

  static constexpr RtkMessageId kFlush = 0x14F0;
  static Got Pressed(uint8_t code) { return {PID_HKBD, HARI_DKBD_PH_KEY_PRESSED_IND, code}; }
  static Got Released() { return {PID_HKBD, HARI_DKBD_PH_KEY_RELEASED_IND, 0}; }

 private:
  static KbdTest*& Self() {
    static KbdTest* self = nullptr;
    return self;
  }
  static int Note(uint8_t pid, RtkReceived* r) {
    KbdTest* self = Self();
    if (r->kind != kRtkReceivedMessage || self == nullptr) return 0;
    std::unique_lock<std::mutex> lk(self->mu_);
    RtkMessageId id = r->message->op;
    if (id == kHoldTask) {
      self->held_ = true;
      self->cv_.notify_all();
      self->cv_.wait(lk, [&] { return !self->hold_; });
      return 0;
    }
    if (id == kFlush) {
      ++self->flushes_;
      self->cv_.notify_all();
      return 0;
    }
    uint8_t param = id == HARI_DKBD_PH_KEY_RELEASED_IND ? 0 : RtkParams(r->message)[0];
    self->got_.push_back({pid, id, param});
    self->cv_.notify_all();
    return 0;
  }
  static int OnHkbd(RtkReceived* r) { return Note(PID_HKBD, r); }
  static int OnEnv(RtkReceived* r) { return Note(PID_ENV, r); }
  static void* KeyTask(void*) {
    RtkTaskLoop(&kDescriptors[0]);
    return nullptr;
  }
  static void* EnvTask(void*) {
    RtkTaskLoop(&kDescriptors[1]);
    return nullptr;
  }

  static inline const RtkProcessRecord kKeyRecords[] = {
      {nullptr, dkb0_3TreatKeyEvent, nullptr, kRtkFunctionProcess, PID_DKBD},
      {nullptr, OnHkbd, nullptr, kRtkFunctionProcess, PID_HKBD},
  };
  static inline const RtkProcessRecord kEnvRecords[] = {
      {nullptr, OnEnv, nullptr, kRtkFunctionProcess, PID_ENV},
  };
  static inline const RtkTaskDescriptor kDescriptors[] = {
      {kKeyRecords, 1, 1, 2},
      {kEnvRecords, 2, 2, 1},
  };
  static inline const RtkProcessIndex kProcesses[] = {
      {}, {}, {}, {&kDescriptors[1], 0}, {}, {}, {}, {}, {}, {&kDescriptors[0], 0}, {&kDescriptors[0], 1},
  };
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
      {"RtkTask1", 76, 65536, KeyTask, 0xFF, 0xFF},
      {"RtkTask2", 75, 65536, EnvTask, 0xFF, 0xFF},
  };

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Got> got_;
  bool hold_ = false;
  bool held_ = false;
  int flushes_ = 0;
};

TEST_F(KbdTest, TwelveEventsFillTheRollAndTheThirteenthIsDropped) {
  Hold();
  for (uint8_t code = 2; code < 8; ++code) {
    Store(kDkbPressed, code);
    Store(kDkbReleased, code);
  }
  DkbSnapshot full = dkb_Snapshot();
  EXPECT_TRUE(full.flags & kDkbFlagOverflow);
  EXPECT_EQ(full.write_index, full.read_index);
  Store(kDkbPressed, 9);  // dropped
  DkbSnapshot after = dkb_Snapshot();
  EXPECT_EQ(after.write_index, full.write_index);
  EXPECT_EQ(after.slots[0].code, 7);  // the twelfth event wrapped to slot 0
  EXPECT_EQ(after.slots[0].state, kDkbReleased);
  for (int i = 1; i < kDkbSlots; ++i) EXPECT_EQ(after.slots[i].code, 2 + (i - 1) / 2) << i;
  LetGo();

  std::vector<Got> want;
  for (uint8_t code = 2; code < 8; ++code) {
    want.push_back(Pressed(code));
    want.push_back(Released());
  }
  WaitGot(12);
  Flush();
  EXPECT_EQ(Keys(), want);
  DkbSnapshot drained = dkb_Snapshot();
  EXPECT_FALSE(drained.flags & kDkbFlagOverflow);
  for (const auto& s : drained.slots) EXPECT_EQ(s.code, kDkbCodeConsumed);

  Store(kDkbPressed, 8);  // room again
  want.push_back(Pressed(8));
  Flush();
  EXPECT_EQ(Keys(), want);
}

TEST_F(KbdTest, OutOfOrderEventsReinitialiseTheLayer) {
  DefenceRecorder defences;
  struct Case {
    const char* name;
    std::vector<DkbSlot> events;
    std::vector<Got> want;
    bool bad_code;
  };
  const Case cases[] = {
      {"second press while a key is down", {{1, 2}, {1, 3}}, {Pressed(2), Released()}, false},
      {"release first", {{2, 4}}, {}, false},
      {"unknown state", {{3, 4}}, {}, false},
      {"code above 30", {{1, 31}}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dkb_InitKeypad();
    DefenceRecorder::Clear();
    size_t before = Keys().size();
    for (const DkbSlot& e : c.events) Store(e.state, e.code);
    Flush();
    std::vector<Got> now = Keys();
    std::vector<Got> got(now.begin() + static_cast<long>(before), now.end());
    EXPECT_EQ(got, c.want);
    DkbSnapshot s = dkb_Snapshot();
    EXPECT_EQ(s.sequence, kDkbSeqIdle);
    EXPECT_EQ(DefenceRecorder::Reported(kDkbDefBadCode), c.bad_code);
  }
}

TEST_F(KbdTest, SpuriousEventPostReadsAnUnwrittenSlot) {
  DefenceRecorder defences;
  RtkSetEvent(1, 0);
  Flush();
  EXPECT_TRUE(Keys().empty());
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kDkbDefBadCode});
  EXPECT_EQ(dkb_Snapshot().slots[1].code, kDkbCodeUnwritten);  // the layer started again
}

TEST_F(KbdTest, LineTestModeReportsTenKeysToTheEnvironment) {
  gv_hen_LineTestFlag = 1;
  for (uint8_t code : {1, 17, 30}) {
    Store(kDkbPressed, code);
    Store(kDkbReleased, code);
  }
  Flush();
  gv_hen_LineTestFlag = 0;
  // Every event is handled; what went to ENV's task arrives there.
  std::vector<Got> want = {{PID_ENV, DKBD_LINE_TEST_KEY_IND, 1}, {PID_ENV, DKBD_LINE_TEST_KEY_IND, 30}};
  EXPECT_EQ(WaitGot(want.size()), want);
}

std::atomic<int> g_reco2{0};
std::atomic<uint32_t> g_accessory{0};

TEST_F(KbdTest, TheHeadsetKeyArrivesAfterItsDebounceUnlessTheLineIsHigh) {
  dkb_InstallLinks({[] { return g_reco2.load(); }, [] { return g_accessory.load(); }, nullptr});
  auto tap = [&] {
    dkb_EarjackKeyPressed();
    dkb_EarjackKeyReleased();
    Flush();  // both events handled, their timers started
    plat::board::Clock::Advance(kDkbEarjackTicks * plat::devices::kRelTickNanos);
    Flush();
  };
  g_reco2 = 0;
  g_accessory = 0;  // no headset: dropped at once
  tap();
  EXPECT_TRUE(Keys().empty());
  g_accessory = kHacdStatusHeadset;
  tap();
  std::vector<Got> want = {Pressed(kDkbEarjackCode), Released()};
  EXPECT_EQ(WaitGot(2), want);
  g_reco2 = 1;  // the line is high when the debounce ends
  tap();
  EXPECT_EQ(Keys(), want);
}

TEST_F(KbdTest, BoardKeysReachDkbdThroughTheKeypadThread) {
  ASSERT_TRUE(plat::board::RunControlCommand("key press 2").ok);
  ASSERT_TRUE(plat::board::RunControlCommand("key hold dual").ok);
  ASSERT_TRUE(plat::board::RunControlCommand("key release dual").ok);
  EXPECT_FALSE(plat::board::RunControlCommand("key release dual").ok);
  EXPECT_FALSE(plat::board::RunControlCommand("key press nosuch").ok);
  std::vector<Got> want = {Pressed(2), Released(), Pressed(5), Released()};
  WaitGot(want.size());
  EXPECT_EQ(Keys(), want);
}

TEST_F(KbdTest, FailingReadsActOnNoByteAndBackOffOnTheBoardClock) {
  DefenceRecorder defences;
  auto dev = plat::board::FindDevice(KeypadDevice::kNode);
  ASSERT_TRUE(dev);
  dev->ClearCalls();
  constexpr int kFailures = 4;
  dev->InjectFault(plat::board::Op::kRead, 0, EIO, kFailures);
  ASSERT_TRUE(plat::board::RunControlCommand("key press 3").ok);
  // The byte is read once the faults are used up; the clock moves the
  // back-off along.
  RunAdvancing([&] { WaitGot(2); });
  std::vector<Got> want = {Pressed(3), Released()};
  EXPECT_EQ(Keys(), want);  // no key from a byte that was never read
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kDkbDefRead});  // one report for the run

  std::vector<plat::board::Nanos> failed;
  for (const auto& c : dev->Calls()) {
    if (c.op == plat::board::Op::kRead && c.result < 0) failed.push_back(c.when);
  }
  ASSERT_EQ(failed.size(), static_cast<size_t>(kFailures));
  plat::board::Nanos gap = 10 * plat::board::kMillis;
  for (size_t i = 1; i < failed.size(); ++i, gap *= 2) {
    EXPECT_GE(failed[i] - failed[i - 1], gap) << i;
  }
}

}  // namespace
