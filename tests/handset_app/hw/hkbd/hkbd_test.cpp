// Key frames and screen requests over a small kernel: DKBD, HKBD and HSC in
// one task, recording processes in the places of EDP and the MMI in another
// and of HBAT in a third;
// keys come from the board's keypad, time from the virtual clock.
#include "handset_app/hw/hkbd/hkbd.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <utility>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/clock.h"
#include "platform/board/control.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/lcd_device.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"

namespace {

using handset_testing::DefenceRecorder;
using plat::devices::LcdDevice;

// A key message to EDP or the MMI: id and the first three parameters.
struct Frame {
  RtkMessageId id;
  uint8_t a, b, c;
  bool operator==(const Frame& o) const { return id == o.id && a == o.a && b == o.b && c == o.c; }
};
std::ostream& operator<<(std::ostream& os, const Frame& f) {
  return os << "{0x" << std::hex << f.id << std::dec << " " << int{f.a} << " " << int{f.b} << " " << int{f.c} << "}";
}
Frame Pressed(uint8_t kind, uint8_t digit) { return {MOBI_HKBD_KEY_PRESSED_IND, kind, digit, 0}; }
Frame Info(uint8_t kind, uint8_t type, uint8_t digit) { return {MOBI_HKBD_KEY_INFO_IND, kind, type, digit}; }
Frame Released(uint8_t kind, uint8_t digit) { return {MOBI_HKBD_KEY_RELEASED_IND, kind, digit, 0}; }

constexpr RtkMessageId kHold = 0x3AF8;    // holds EDP's task until let go
constexpr RtkMessageId kFiller = 0x3AF0;  // load on EDP's task
constexpr uint8_t kKeyTask = 1;
constexpr uint8_t kEdpTask = 2;

// Waits (real time, bounded) for a condition another thread makes true.
template <typename F>
bool WaitFor(F done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

class HkbdTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    Self() = this;
    RtkInitWithTables(handset_testing::KernelTables(kTasks, static_cast<uint8_t>(std::size(kTasks)), kIndexes.data(),
                                                    static_cast<uint8_t>(kIndexes.size()))
                          .Program());
    dkb_InitKeypad();
    lcd_OpenDevice();  // HSC's requests reach the display through the look engine
  }
  void TearDown() override {
    LetGo();
    dkb_StopKeypadThread();
    hkbd_ResetLinks();
    RtkStop();
    RtkCloseTimerDevice();
    Self() = nullptr;
    lcd_CloseDevice();
    hs_ResetNeighbourServices();
    HwFixture::TearDown();
  }

  static void Key(const std::string& line) { ASSERT_TRUE(plat::board::RunControlCommand("key " + line).ok) << line; }
  std::vector<Frame> WaitFrames(size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return frames_.size() >= n; });
    return frames_;
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lk(mu_);
    return frames_;
  }
  void ClearFrames() {
    std::lock_guard<std::mutex> lk(mu_);
    frames_.clear();
  }
  // Barrier through the key task: what HKBD was handling (a timer start
  // with it) is done once a later screen request reaches the display.
  static void Barrier() {
    auto lcd = plat::board::FindDevice(LcdDevice::kNode);
    size_t before = std::dynamic_pointer_cast<LcdDevice>(lcd)->Requests().size();
    Send(PID_HSC, MOBI_LCD_CTRL_REQ, {4, 0, 1, 0});
    ASSERT_TRUE(WaitFor([&] { return std::dynamic_pointer_cast<LcdDevice>(lcd)->Requests().size() > before; }));
  }
  static void Ticks(int n) { plat::board::Clock::Advance(n * plat::devices::kRelTickNanos); }
  static void Send(uint8_t pid, RtkMessageId id, std::initializer_list<uint8_t> params, uint16_t size = 12) {
    void* block = RtkGetMemory(size);
    uint8_t* p = RtkParams(static_cast<RtkMessage*>(block));
    int i = 0;
    for (uint8_t b : params) p[i++] = b;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, pid), id, block);
  }
  void Configure(uint8_t cls, std::initializer_list<uint8_t> kinds) {
    std::vector<uint8_t> p = {cls, static_cast<uint8_t>(kinds.size())};
    p.insert(p.end(), kinds);
    void* block = RtkGetMemory(static_cast<uint16_t>(8 + p.size()));
    std::copy(p.begin(), p.end(), RtkParams(static_cast<RtkMessage*>(block)));
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_HKBD), MOBI_HKBD_CONFIG_REQ, block);
  }
  // Holds EDP's task, or with PID_CLK (a latch beside HKBD) the key task.
  void Hold(uint8_t pid = PID_EDP) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      hold_ = true;
      held_ = false;
    }
    Send(pid, kHold, {});
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(10), [&] { return held_; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> lk(mu_);
    hold_ = false;
    cv_.notify_all();
  }

 private:
  static HkbdTest*& Self() {
    static HkbdTest* self = nullptr;
    return self;
  }
  static int Note(RtkReceived* r) {
    HkbdTest* self = Self();
    if (r->kind != kRtkReceivedMessage || self == nullptr) return 0;
    std::unique_lock<std::mutex> lk(self->mu_);
    RtkMessageId id = r->message->op;
    if (id == kHold) {
      self->held_ = true;
      self->cv_.notify_all();
      self->cv_.wait(lk, [&] { return !self->hold_; });
      return 0;
    }
    if (id == kFiller) return 0;
    const uint8_t* p = RtkParams(r->message);
    Frame f{id, 0, 0, 0};
    if (id != MOBI_HKBD_NO_MEANING_KEY_IND) f = {id, p[0], p[1], id == MOBI_HKBD_KEY_INFO_IND ? p[2] : uint8_t{0}};
    self->frames_.push_back(f);
    self->cv_.notify_all();
    return 0;
  }
  static void* KeyTask(void*) {
    hkbd_Init();
    uint8_t instance;
    Rtk05_3CreateProcessInstance(PID_HSC, &instance);
    RtkTaskLoop(&kDescriptors[0]);
    return nullptr;
  }
  static void* EdpTask(void*) {
    RtkTaskLoop(&kDescriptors[1]);
    return nullptr;
  }
  static void* HbatTask(void*) {
    RtkTaskLoop(&kDescriptors[2]);
    return nullptr;
  }

  static inline RtkFsmControl hkbd_fsm_{};
  static inline RtkFsmControl hsc_fsm_{};
  static inline const RtkProcessRecord kKeyRecords[] = {
      {nullptr, dkb0_3TreatKeyEvent, nullptr, kRtkFunctionProcess, PID_DKBD},
      {&hkbd_fsm_, nullptr, s_hkbd_IdleState, kRtkStateMachine, PID_HKBD},
      {&hsc_fsm_, nullptr, s_hsc_State, kRtkStateMachine, PID_HSC},
      {nullptr, Note, nullptr, kRtkFunctionProcess, PID_CLK},
  };
  static inline const RtkProcessRecord kEdpRecords[] = {
      {nullptr, Note, nullptr, kRtkFunctionProcess, PID_EDP},
      {nullptr, Note, nullptr, kRtkFunctionProcess, PID_MMI},
  };
  static inline const RtkProcessRecord kHbatRecords[] = {
      {nullptr, Note, nullptr, kRtkFunctionProcess, PID_HBAT},
  };
  static inline const RtkTaskDescriptor kDescriptors[] = {
      {kKeyRecords, kKeyTask, kKeyTask, 4},
      {kEdpRecords, kEdpTask, kEdpTask, 2},
      {kHbatRecords, 3, 3, 1},
  };
  static constexpr RtkProcessIndex Index(uint8_t pid) {
    switch (pid) {
      case PID_DKBD: return {&kDescriptors[0], 0};
      case PID_HKBD: return {&kDescriptors[0], 1};
      case PID_HSC: return {&kDescriptors[0], 2};
      case PID_CLK: return {&kDescriptors[0], 3};
      case PID_EDP: return {&kDescriptors[1], 0};
      case PID_MMI: return {&kDescriptors[1], 1};
      case PID_HBAT: return {&kDescriptors[2], 0};
      default: return {nullptr, 0};
    }
  }
  template <size_t... I>
  static constexpr std::array<RtkProcessIndex, sizeof...(I)> Indexes(std::index_sequence<I...>) {
    return {Index(static_cast<uint8_t>(I))...};
  }
  static inline const std::array<RtkProcessIndex, PID_HBAT + 1> kIndexes = Indexes(std::make_index_sequence<PID_HBAT + 1>());
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
      {"RtkTask1", 76, 65536, KeyTask, 0xFF, 0xFF},
      {"RtkTask2", 75, 65536, EdpTask, 0xFF, 0xFF},
      {"RtkTask3", 74, 65536, HbatTask, 0xFF, 0xFF},
  };

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Frame> frames_;
  bool hold_ = false;
  bool held_ = false;
};

TEST_F(HkbdTest, PressLongPressRepeatAndReleaseReachTheEditorInOrder) {
  // A digit key of class 0: press, long press, nothing at the release.
  Key("hold 2");
  std::vector<Frame> want = {Pressed(3, 2), Info(3, 0, 2)};
  WaitFrames(want.size());
  Barrier();
  Ticks(kHkbdLongTicks);
  want.push_back(Info(3, 1, 2));
  EXPECT_EQ(WaitFrames(want.size()), want);
  Key("release 2");

  // Digits of class 2: repeats after 45 ticks and then every 26.
  Configure(2, {kHkbdKindDigit});
  Key("hold 5");
  want.insert(want.end(), {Pressed(3, 5), Info(3, 0, 5)});
  WaitFrames(want.size());
  Barrier();
  Ticks(kHkbdLongTicksClass2);
  want.push_back(Info(3, 2, 5));
  WaitFrames(want.size());
  Barrier();
  for (int i = 0; i < 2; ++i) {
    Ticks(kHkbdRepeatTicks);
    want.push_back(Info(3, 2, 5));
    WaitFrames(want.size());
    Barrier();
  }
  Key("release 5");

  // The dual key of class 1: kind 2 when tapped, with its release; kind 1
  // with type 1 when held.
  Configure(1, {kHkbdKindDual});
  Key("press dual");
  want.insert(want.end(), {Pressed(2, 0), Info(2, 0, 0), Released(2, 0)});
  WaitFrames(want.size());
  Key("hold dual");
  want.insert(want.end(), {Pressed(2, 0), Info(2, 0, 0)});
  WaitFrames(want.size());
  Barrier();
  Ticks(kHkbdLongTicks);
  want.push_back(Info(1, 1, 0));
  WaitFrames(want.size());
  Key("release dual");
  want.push_back(Released(1, 0));
  EXPECT_EQ(WaitFrames(want.size()), want);
}

// The key timer runs out while a release or a new press waits in the key
// task's queue: its expiry, posted behind them, comes after the stop. It is
// no idle-state fault and no early long press of the next key.
TEST_F(HkbdTest, AnExpiryPostedBeforeItsStopIsDropped) {
  for (const RtkMessageId next : {HARI_DKBD_PH_KEY_RELEASED_IND, HARI_DKBD_PH_KEY_PRESSED_IND}) {
    SCOPED_TRACE(next);
    DefenceRecorder defences;
    ClearFrames();
    Key("hold 2");
    WaitFrames(2);
    Barrier();
    Hold(PID_CLK);
    Send(PID_HKBD, next, {3});  // keypad code 3: the digit 3, for the press
    Ticks(kHkbdLongTicks);                // the expiry is posted behind it
    LetGo();
    Barrier();
    Hold();  // what HKBD sent before the barrier has reached the editor
    LetGo();
    EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{});
    std::vector<Frame> want = {Pressed(3, 2), Info(3, 0, 2)};
    if (next == HARI_DKBD_PH_KEY_PRESSED_IND) {
      want.insert(want.end(), {Pressed(3, 3), Info(3, 0, 3)});
      EXPECT_EQ(Frames(), want);  // the old expiry is no long press of this key
      Ticks(kHkbdLongTicks);
      want.push_back(Info(3, 1, 3));
      EXPECT_EQ(WaitFrames(want.size()), want);
      Send(PID_HKBD, HARI_DKBD_PH_KEY_RELEASED_IND, {});
    } else {
      EXPECT_EQ(Frames(), want);
    }
    Key("release 2");
    Barrier();
  }
}

TEST_F(HkbdTest, PressesWhileTheEditorIsCongestedAreDroppedExceptThePowerKey) {
  Hold();
  for (int i = 0; i < kHkbdLimitEdp; ++i) Send(PID_EDP, kFiller, {});
  Key("press 2");      // dropped
  Key("press f16");    // kind 9 passes
  // Both presses are handled once the power key's two frames wait too.
  ASSERT_TRUE(WaitFor([] { return RtkGetQueueLoad(kEdpTask, 3) >= kHkbdLimitEdp + 2; }));
  LetGo();
  WaitFrames(2);
  ASSERT_TRUE(WaitFor([] { return RtkGetQueueLoad(kEdpTask, 3) == 0; }));
  Key("press 3");  // the congestion is over
  std::vector<Frame> want = {Pressed(9, 0), Info(9, 0, 0), Pressed(3, 3), Info(3, 0, 3)};
  EXPECT_EQ(WaitFrames(want.size()), want);
}

TEST_F(HkbdTest, AFunctionKeyOnASleepingDisplayOnlyWakesIt) {
  hkbd_InstallLinks({[]() -> uint8_t { return 1; }, []() -> uint8_t { return 0; }});
  Key("press f15");  // kind 8
  Key("press 4");    // a digit is passed on
  std::vector<Frame> want = {{MOBI_HKBD_NO_MEANING_KEY_IND, 0, 0, 0}, Pressed(3, 4), Info(3, 0, 4)};
  EXPECT_EQ(WaitFrames(want.size()), want);
}

TEST_F(HkbdTest, AConfigurationCountIsBoundedByItsBlock) {
  DefenceRecorder defences;
  // The count claims 200 kinds; the block holds two.
  void* block = RtkGetMemory(12);
  uint8_t* p = RtkParams(static_cast<RtkMessage*>(block));
  p[0] = 1, p[1] = 200, p[2] = 4, p[3] = 5;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ENV), RtkAddress(0, PID_HKBD), MOBI_HKBD_CONFIG_REQ, block);
  Configure(4, {kHkbdMaxKind + 1});  // an unknown kind is refused; also the barrier
  ASSERT_TRUE(WaitFor([] { return DefenceRecorder::Reported(kHkbdDefBadKind); }));
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kHkbdDefBadKind});
  EXPECT_EQ(hkbd_Class(4), 1);
  EXPECT_EQ(hkbd_Class(5), 1);
  EXPECT_EQ(hkbd_Class(6), 0);
}

TEST_F(HkbdTest, ScreenRequestsReachTheDisplay) {
  DefenceRecorder defences;
  auto lcd = std::dynamic_pointer_cast<LcdDevice>(plat::board::FindDevice(LcdDevice::kNode));
  ASSERT_TRUE(lcd);
  for (int i = 0; i < kLcdPagePixels; ++i) vScreenMem[kLcdPagePixels + i] = static_cast<uint16_t>(i);
  // A page past the screen memory refreshes nothing.
  Send(PID_HSC, MOBI_LCD_INVALID_REQ, {0, 0, 0, 0, 128, 0, 128, 0, 0, 0, 0, 9}, 20);
  // Page 1, x 0, y 120, width 128, height 20: rows 120 to 127.
  Send(PID_HSC, MOBI_LCD_INVALID_REQ, {0, 0, 120, 0, 128, 0, 20, 0, 0, 0, 0, 1}, 20);
  Send(PID_HSC, MOBI_LCD_CTRL_REQ, {4, 0, 1, 0});
  Send(PID_HSC, MOBI_LCD_CTRL_REQ, {1, 0, 0, 0});
  Send(PID_HSC, MOBI_LCD_INIT_REQ, {});
  Send(PID_HSC, MOBI_LCD_CONTRAST_REQ, {});
  ASSERT_TRUE(WaitFor([] { return !DefenceRecorder::All().empty(); }));
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kHscDefUnexpected | MOBI_LCD_CONTRAST_REQ});

  std::vector<std::pair<unsigned long, uint32_t>> got;
  for (const auto& r : lcd->Requests()) got.emplace_back(r.request, r.value);
  std::vector<std::pair<unsigned long, uint32_t>> want = {
      {LcdDevice::kInit, 1},
      {LcdDevice::kRefresh, LcdDevice::RefreshWord(120, 127, 0, 127)},
      {LcdDevice::kLight, 1},
      {LcdDevice::kBlank, 0},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(CurWorkingScreen.load(), 0);  // the flush names its page and leaves the working page
  auto panel = lcd->Panel();
  EXPECT_EQ(panel[119 * 128], 0);
  EXPECT_EQ(panel[120 * 128 + 5], static_cast<uint16_t>(120 * 128 + 5));
  EXPECT_EQ(panel[127 * 128 + 127], static_cast<uint16_t>(127 * 128 + 127));
}

}  // namespace
