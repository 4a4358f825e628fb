// The cycle process on a small kernel with the board on the virtual clock:
// CYC in task 3 beside a probe process that proves CYC has handled what was
// queued before, the battery monitor and the MMI as recorders and the flash
// writer as a stand-in holding the statistics block, all in the same task.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <mutex>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/control.h"
#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/watchdog_device.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

// Shares CYC's task on purpose: one task handles its queued messages one after another, so a probe
// that has been counted proves that the messages queued before it are done. A probe in another
// task would prove nothing.
constexpr uint8_t kProbePid = PID_ENV;  // in CYC's task
constexpr RtkMessageId kProbe = 0x0001;
constexpr RtkMessageId kBetween = CYC_BAT_PLUGGED_IND;  // CYC does not take it

// Joins the test thread to the callbacks below, which run while the kernel handles messages and
// timers. The callbacks take mu before they touch a field. It is a plain mutex, so a test that
// holds it must not call Sync: Probe would wait for the same lock and the count would not move.
struct Shared {
  std::mutex mu;
  std::condition_variable cv;
  // Grows by one for each probe handled; Sync reads it and waits for the next value.
  uint64_t probes = 0;
  std::vector<uint32_t> defences;
  int look_ticks = 0;
  int pressed = 0;
  int released = 0;
  std::vector<uint8_t> contrast;
  // Calls of the LCD control in the order they came, as pairs of what and value, so tests can
  // check the sequence as well as the content.
  std::vector<std::pair<int, int>> lcd;
  int in_call = 0;
  CycStatisticsRecord stored{};             // the flash writer's statistics block
  std::vector<CycStatisticsRecord> saves;   // statistics blocks saved
  int reads = 0;
};
Shared g;

// Counts the probe and wakes the waiting test. Any other message or event that reaches this
// process returns early, so a confirmation sent to it does not disturb the count.
int Probe(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || r->message->op != kProbe) return 0;
  std::lock_guard<std::mutex> lk(g.mu);
  ++g.probes;
  g.cv.notify_all();
  return 0;
}
// The flash writer: answers a read of the statistics block with the
// stored record and keeps each save.
int Fmm(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const RtkMessage* m = r->message;
  std::lock_guard<std::mutex> lk(g.mu);
  const uint16_t id = reinterpret_cast<const eep::FmmBlockReq*>(m)->id;
  if (m->op == MOBI_FMM_READ_BLOCKNAME_REQ && id == kCycStatisticsBlock) {
    ++g.reads;
    // The confirmation goes into a fresh kernel block and back to m->tx, the address the request
    // came from, with PID_FMM as its sender.
    auto* cnf = static_cast<eep::FmmBlockCnf*>(RtkGetMemory(sizeof(eep::FmmBlockCnf)));
    cnf->id = id;
    std::memcpy(cnf->bytes, &g.stored, sizeof g.stored);
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_FMM), m->tx, MOBI_FMM_READ_BLOCKNAME_CNF, cnf);
  } else if (m->op == MOBI_FMM_SAVE_BLOCKNAME_REQ && id == kCycStatisticsBlock) {
    CycStatisticsRecord saved;
    std::memcpy(&saved, reinterpret_cast<const eep::FmmBlockCnf*>(m)->bytes, sizeof saved);
    // Saves are kept as copies in arrival order. The notify after the push is what ends a wait in
    // WaitSaves; a read of the block wakes nobody and is just counted.
    g.saves.push_back(saved);
    g.cv.notify_all();
  }
  return 0;
}
// Keeps the codes in order and drops the first argument. Tests compare the whole list, so an extra
// report fails them as much as a missing one.
void Sink(uint8_t, uint32_t code) {
  std::lock_guard<std::mutex> lk(g.mu);
  g.defences.push_back(code);
}
void LookTick() {
  std::lock_guard<std::mutex> lk(g.mu);
  ++g.look_ticks;
}
void Contrast(unsigned char v) {
  std::lock_guard<std::mutex> lk(g.mu);
  g.contrast.push_back(v);
}
void Lcd(int what, int value) {
  std::lock_guard<std::mutex> lk(g.mu);
  g.lcd.emplace_back(what, value);
}
// Answers from the flag a test sets, which lets one test switch between in a call and not in a
// call while the light is running down.
int InCall() {
  std::lock_guard<std::mutex> lk(g.mu);
  return g.in_call;
}
void Pressed() {
  std::lock_guard<std::mutex> lk(g.mu);
  ++g.pressed;
}
void Released() {
  std::lock_guard<std::mutex> lk(g.mu);
  ++g.released;
}

RtkFsmControl g_fsm;
// The order matters: the rows in Processes refer to these records by position, CYC at 0, the probe
// at 1, MMI at 2, the battery monitor at 3 and the flash writer at 4.
const RtkProcessRecord kCycRecords[] = {
    {&g_fsm, nullptr, s_cyc_State, kRtkStateMachine, PID_CYC},
    handset_testing::Recorded<kProbePid, Probe>::Record(),
    handset_testing::Recorded<PID_MMI>::Record(),
    handset_testing::Recorded<PID_HBAT>::Record(),
    {nullptr, Fmm, nullptr, kRtkFunctionProcess, PID_FMM},
};
// The last number is the count of records above, so it has to change together with them.
const RtkTaskDescriptor kCycDesc{kCycRecords, kCycTask, kCycTask, 5};

// Entry of task 3. The CYC instance is created before the loop starts, so it exists when the first
// message is taken from the queue.
void* CycTask(void*) {
  uint8_t n;
  Rtk05_3CreateProcessInstance(PID_CYC, &n);
  RtkTaskLoop(&kCycDesc);
  return nullptr;
}

// A task's number is its position here, so the three tasks without an entry function keep the
// places before CYC's. The assertion below fails the build if kCycTask stops matching position 3.
const RtkTaskDefinition kTasks[] = {
    {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
    {"Task1", 1, 4096, nullptr, 0xFF, 0xFF},
    {"Task2", 2, 4096, nullptr, 0xFF, 0xFF},
    {"RtkTask3", 76, 65536, CycTask, 0xFF, 0xFF},
};
static_assert(kCycTask == 3);

// Maps a process id to its descriptor and its record's position. The rows are filled by id in a
// constructor because the ids are not consecutive in the order of the records. The array ends at
// PID_HBAT, so each id used here must not be above it; rows that are not set stay zero.
struct Processes {
  RtkProcessIndex rows[PID_HBAT + 1]{};
  Processes() {
    rows[PID_CYC] = {&kCycDesc, 0};
    rows[kProbePid] = {&kCycDesc, 1};
    rows[PID_MMI] = {&kCycDesc, 2};
    rows[PID_HBAT] = {&kCycDesc, 3};
    rows[PID_FMM] = {&kCycDesc, 4};
  }
};
const Processes kProcesses;

class CycTest : public hw_testing::HwFixture {
 protected:
  // Builds the surroundings first and the kernel last: recorder, defence sink, power controller,
  // watchdog, CYC's own state, globals and neighbour services are in place before the tables with
  // CYC's task are handed to the kernel.
  void SetUp() override {
    HwFixture::SetUp();
    // A failed ASSERT in the base SetUp leaves just that function, so without this check the
    // set-up would go on with a board that is not ready.
    if (HasFatalFailure()) return;
    {
      std::lock_guard<std::mutex> lk(g.mu);
      g.probes = 0;
      g.defences.clear();
      g.look_ticks = g.pressed = g.released = 0;
      g.contrast.clear();
      g.lcd.clear();
      g.in_call = 0;
      g.stored = CycStatisticsRecord{};
      g.saves.clear();
      g.reads = 0;
    }
    handset_testing::MessageRecorder::Get().Clear();
    previous_sink_ = din3_SetSink(Sink);
    dpw_OpenPowerControl();
    wdt_Open();  // the repeating timers kick the watchdog
    ASSERT_EQ(pmu_StartInterruptThread(), 0);
    // Polls in real time, not on the virtual clock: up to 10000 tries of 1 ms, so about ten
    // seconds before the assertion below gives up. The register access of the tests depends on
    // this handle.
    for (int i = 0; i < 10000 && pmu_Handle() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(pmu_Handle(), 0);
    cyc_Reset();
    cyc_SetEarjackKeyCalls(Pressed, Released);
    // A known start for each test, as these globals outlive the fixture. Contrast level 5, for
    // example, is what makes the first light test expect 56 + 5 = 61.
    gv_hw_BacklightOn = 1;
    gv_hen_BacklightLock = 0;
    gv_hen_Charging = 0;
    gv_hen_KeypadLock = 0;
    gv_ContrastLevel = 5;
    gv_DisplayHold = 0;
    hs_InstallServices(HsDisplayServices{.lcd_Control = Lcd, .lcd_SetContrast = Contrast});
    hs_InstallServices(HsMmiServices{.lk_IsInCall = InCall, .lk4_13TimerInterrupt = LookTick});
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 4, kProcesses.rows, PID_HBAT + 1).Program());
  }
  // Stops the kernel before the services, the key calls and the sink are taken away, so that no
  // task calls into something already replaced. The base fixture goes last because the steps above
  // still use its board.
  void TearDown() override {
    RtkStop();
    RtkCloseTimerDevice();
    hs_ResetNeighbourServices();
    cyc_SetEarjackKeyCalls(dkb_EarjackKeyPressed, dkb_EarjackKeyReleased);
    din3_SetSink(previous_sink_);
    HwFixture::TearDown();
  }

  // Returns once CYC has handled everything queued before.
  void Sync() {
    uint64_t want;
    {
      std::lock_guard<std::mutex> lk(g.mu);
      want = g.probes + 1;
    }
    // Sent without holding mu, which Probe needs. If the probe is handled before the wait begins,
    // the predicate is already true and no wake-up is lost.
    Send(kProbePid, kProbe, RtkGetMemory(sizeof(RtkMessage)));
    std::unique_lock<std::mutex> lk(g.mu);
    ASSERT_TRUE(g.cv.wait_for(lk, std::chrono::seconds(10), [&] { return g.probes >= want; }));
  }
  // Steps the clock tick by tick, CYC handling each tick's expiries.
  void Ticks(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      plat::board::Clock::Advance(plat::devices::kRelTickNanos);
      Sync();
    }
  }
  // The board clock moves on at once, then CYC handles what expired.
  void Pass(uint32_t ticks) {
    plat::board::Clock::Advance(ticks * plat::devices::kRelTickNanos);
    Sync();
  }
  static std::vector<CycStatisticsRecord> Saves() {
    std::lock_guard<std::mutex> lk(g.mu);
    return g.saves;
  }
  // The saves once there are n: a save takes more hops than one Sync waits for.
  static std::vector<CycStatisticsRecord> WaitSaves(size_t n) {
    std::unique_lock<std::mutex> lk(g.mu);
    g.cv.wait_for(lk, std::chrono::seconds(10), [&] { return g.saves.size() >= n; });
    return g.saves;
  }
  // Messages go out under the MMI's address. The block comes from RtkGetMemory and the tests do
  // not free it after sending.
  static void Send(uint8_t pid, RtkMessageId id, void* block) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, pid), id, block);
  }
  // Asks for count periods of light and returns once CYC has handled the request, so the caller
  // can check the state at once. A count of 0 means a cycle without end.
  void Mainlight(uint32_t on_ms, uint16_t off_ms, uint16_t count) {
    auto* q = static_cast<CycMainlightReq*>(RtkGetMemory(sizeof(CycMainlightReq)));
    q->on_ms = on_ms;
    q->off_ms = off_ms;
    q->count = count;
    Send(PID_CYC, MOBI_CYC_ACTIVE_MAINLIGHT_REQ, q);
    Sync();
  }
  void Backlight(uint16_t on_ms, uint16_t off_ms, uint16_t count) {
    auto* q = static_cast<CycBacklightReq*>(RtkGetMemory(sizeof(CycBacklightReq)));
    q->on_ms = on_ms;
    q->off_ms = off_ms;
    q->count = count;
    Send(PID_CYC, MOBI_CYC_ACTIVE_BACKLIGHT_REQ, q);
    Sync();
  }
  void ServiceLed(uint8_t colour, uint16_t on_ms, uint16_t off_ms) {
    auto* q = static_cast<CycServiceLedReq*>(RtkGetMemory(sizeof(CycServiceLedReq)));
    q->colour = colour;
    q->on_ms = on_ms;
    q->off_ms = off_ms;
    Send(PID_CYC, CYC_SERVICE_LED_REQ, q);
    Sync();
  }
  // For requests that carry nothing but the message header.
  void Empty(RtkMessageId id) {
    Send(PID_CYC, id, RtkGetMemory(sizeof(RtkMessage)));
    Sync();
  }
  // What CYC sent before, once it has arrived.
  int Got(uint8_t pid, RtkMessageId id) {
    Sync();
    int n = 0;
    for (const auto& m : handset_testing::MessageRecorder::Get().Now()) n += m.pid == pid && m.op == id;
    return n;
  }
  static std::vector<uint32_t> Defences() {
    std::lock_guard<std::mutex> lk(g.mu);
    return g.defences;
  }
  // Asks the simulated power controller directly, so the light checks see what really reached the
  // register and do not rest on CYC's own state variables.
  static uint8_t Reg(int r) { return plat::devices::PmuRegister(r); }
  static bool Lit() { return Reg(kPmuRegBacklight) == kPmuBacklightOn; }
  static bool LedLit() { return Reg(kPmuRegMelodyLight) == kPmuBacklightOn; }

  Din3Sink previous_sink_ = nullptr;
};

// At 128 ticks a second the result is ms * 128 / 1000 rounded up: 130 ms is 16.64 ticks and
// becomes 17, while 125 ms is exactly 16 and stays. Rounding up keeps a short period such as 1 ms
// from becoming zero ticks.
TEST(CycTicks, MillisecondsRoundUpToTicks) {
  const struct {
    uint32_t ms, ticks;
  } cases[] = {{1000, 128}, {1, 1}, {130, 17}, {125, 16}, {0, 0}, {60000, 7680}};
  for (const auto& c : cases) EXPECT_EQ(cyc_MsToTicks(c.ms), c.ticks) << c.ms;
}

// Walks the main light through its three states. 1000 ms are 128 ticks, so tick 127 is still lit
// and tick 128 dims; the full off follows kCycMinOffTicks later. Each border is checked one tick
// before and on the tick, which catches a timer that is off by one.
TEST_F(CycTest, OnePeriodThenDimmedThenFullOffAfterAMinute) {
  Mainlight(1000, 0, 1);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_ON);
  EXPECT_EQ(gv_cyc_ClockDisplay, 0);
  EXPECT_TRUE(Lit());
  EXPECT_FALSE(plat::devices::ComctlSleepAllowed());
  EXPECT_EQ(Got(PID_HBAT, CYC_BACKLIGHT_ON_IND), 1);
  {
    std::lock_guard<std::mutex> lk(g.mu);
    EXPECT_EQ(g.contrast, std::vector<uint8_t>{56 + 5});
  }
  Ticks(127);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_ON);
  Ticks(1);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_DIMMED);
  EXPECT_EQ(gv_cyc_LcdState, 1);
  EXPECT_FALSE(Lit());
  EXPECT_TRUE(plat::devices::ComctlSleepAllowed());
  EXPECT_EQ(Got(PID_HBAT, CYC_BACKLIGHT_OFF_IND), 1);
  Ticks(kCycMinOffTicks - 1);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_DIMMED);
  // Checked before the last tick, as the MMI must not hear of the full off while the light is
  // merely dimmed.
  EXPECT_EQ(Got(PID_MMI, MOBI_CYC_MAINLIGHT_FULL_OFF_IND), 0);
  Ticks(1);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_OFF);
  EXPECT_EQ(gv_cyc_ClockDisplay, 1);
  EXPECT_EQ(gv_cyc_LcdState, 0);
  EXPECT_EQ(Got(PID_MMI, MOBI_CYC_MAINLIGHT_FULL_OFF_IND), 1);
  EXPECT_EQ(Defences(), std::vector<uint32_t>{});
}

// With gv_hw_BacklightOn at 0 there is no dimmed stage: after 128 ticks the state is off at once,
// and since no full-off wait was started, the MMI gets no indication later either.
TEST_F(CycTest, WithoutTheBacklightFlagTheLightGoesStraightOff) {
  gv_hw_BacklightOn = 0;
  gv_hen_KeypadLock = 1;
  Mainlight(1000, 0, 1);
  Ticks(128);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_OFF);
  EXPECT_EQ(gv_cyc_LcdState, 1);  // the keypad-lock bit
  Ticks(kCycMinOffTicks);
  EXPECT_EQ(Got(PID_MMI, MOBI_CYC_MAINLIGHT_FULL_OFF_IND), 0);
}

// The battery monitor is still told of a light going on, although the state goes to dimmed and the
// backlight register stays dark.
TEST_F(CycTest, LockedKeypadWithADarkLcdOnlyDims) {
  gv_hen_KeypadLock = 1;
  Mainlight(1000, 0, 1);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_DIMMED);
  EXPECT_FALSE(Lit());
  EXPECT_EQ(Got(PID_HBAT, CYC_BACKLIGHT_ON_IND), 1);
}

// Level 0 is out of range, so 9 is written back to the global and the LCD gets 56 + 9 = 65.
TEST_F(CycTest, ContrastOutsideItsRangeBecomesNine) {
  gv_ContrastLevel = 0;
  Mainlight(1000, 0, 1);
  EXPECT_EQ(gv_ContrastLevel, 9);
  std::lock_guard<std::mutex> lk(g.mu);
  EXPECT_EQ(g.contrast, std::vector<uint8_t>{65});
}

// The second request comes at tick 1000 and restarts the 1920 ticks, so the light goes at tick
// 2920. Had the first period kept running, it would have dimmed at 1920.
TEST_F(CycTest, ALaterRequestCountsItsPeriodFromItself) {
  Mainlight(15000, 0, 1);  // 1920 ticks
  Ticks(1000);
  Mainlight(15000, 0, 1);
  Ticks(1919);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_ON);
  Ticks(1);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_DIMMED);
}

// A count of 0 blinks with 64 ticks on and 64 off. The request at tick 64 would light the lamp at
// once if it were taken, so the unchanged dimmed state shows that it was dropped, and the changes
// at 128, 192 and 256 show that the rhythm was kept.
TEST_F(CycTest, EndlessCycleBlinksIgnoresNewRequestsUntilDeactivated) {
  Mainlight(500, 500, 0);  // 64 ticks each
  Ticks(64);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_DIMMED);
  Mainlight(10000, 0, 1);  // dropped
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_DIMMED);
  Ticks(64);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_ON);
  Ticks(64);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_DIMMED);
  Ticks(64);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_ON);
  Empty(MOBI_CYC_DEACTIVE_MAINLIGHT_REQ);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_DIMMED);
  // Longer than three phases of 64 ticks, so a blink timer that survived the deactivation would
  // show here.
  Ticks(200);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_DIMMED);
  Mainlight(1000, 0, 1);  // taken again
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_ON);
}

// The on phases begin at ticks 0 and 256, which makes two indications; the 1024 ticks after that
// would hold four more cycles if the count were not kept.
TEST_F(CycTest, BacklightCycleRunsItsCountOfOnPhases) {
  Backlight(1000, 1000, 2);
  EXPECT_TRUE(Lit());
  EXPECT_EQ(Got(PID_HBAT, CYC_BACKLIGHT_ON_IND), 1);
  Ticks(256);
  EXPECT_EQ(Got(PID_HBAT, CYC_BACKLIGHT_ON_IND), 2);
  Ticks(1024);
  EXPECT_EQ(Got(PID_HBAT, CYC_BACKLIGHT_ON_IND), 2);
  // The off phases act only while the lock byte is 1.
  EXPECT_EQ(Got(PID_HBAT, CYC_BACKLIGHT_OFF_IND), 0);
}

// With the lock byte at 1 the request neither lights the backlight nor tells the battery monitor,
// while switching off does get through. This is the reverse of the test before, where the byte is
// 0.
TEST_F(CycTest, BacklightSwitchesFollowTheLockByte) {
  gv_hen_BacklightLock = 1;
  Backlight(1000, 0, 1);
  EXPECT_FALSE(Lit());
  EXPECT_EQ(Got(PID_HBAT, CYC_BACKLIGHT_ON_IND), 0);
  hen_SwitchBacklightOff();
  Sync();
  EXPECT_EQ(Got(PID_HBAT, CYC_BACKLIGHT_OFF_IND), 1);
}

// 300 ms are 38.4 ticks, rounded up to 39, and 4700 ms are 601.6, rounded up to 602. So the LED is
// lit up to tick 38, dark from 39 and lit again at 641. Colour 0 ends the pattern, and 700 further
// ticks cover more than a whole cycle.
TEST_F(CycTest, ServiceLedBlinksItsPattern) {
  ServiceLed(1, 300, 4700);  // 39 and 602 ticks
  EXPECT_TRUE(LedLit());
  Ticks(38);
  EXPECT_TRUE(LedLit());
  Ticks(1);
  EXPECT_FALSE(LedLit());
  Ticks(601);
  EXPECT_FALSE(LedLit());
  Ticks(1);
  EXPECT_TRUE(LedLit());
  ServiceLed(0, 0, 0);
  EXPECT_FALSE(LedLit());
  Ticks(700);
  EXPECT_FALSE(LedLit());
}

// Calls of hen7_71MelodyLedOn alternate: the first and third light the LED, the second darkens it.
// Meanwhile the pattern stands still, as 200 ticks pass several 64-tick phases without a change.
// It resumes in the phase that fits the LED's present state, with a full 64 ticks to go.
TEST_F(CycTest, MelodyFlashesSuspendTheServiceLedAndItResumesInTheMatchingPhase) {
  ServiceLed(1, 500, 500);  // 64 ticks each
  hen7_71MelodyLedOn();
  EXPECT_TRUE(LedLit());
  hen7_71MelodyLedOn();
  EXPECT_FALSE(LedLit());
  Ticks(200);  // the pattern waits
  EXPECT_FALSE(LedLit());
  hen7_71MelodyLedOn();
  hen7_72MelodyLedOff();  // odd: lit, on phase
  EXPECT_TRUE(LedLit());
  Ticks(64);
  EXPECT_FALSE(LedLit());
  Ticks(64);
  EXPECT_TRUE(LedLit());
}

TEST_F(CycTest, BoardControlReadsTheLights) {
  Mainlight(1000, 0, 1);
  ServiceLed(0, 0, 0);
  auto r = plat::board::RunControlCommand("lights");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.lines.size(), 3u);
  // Just the start of this line is compared; the other two are compared whole, including the
  // register values.
  EXPECT_EQ(r.lines[0].rfind("main light ", 0), 0u) << r.lines[0];
  EXPECT_EQ(r.lines[1], "backlight on (register 29 = 184)");
  EXPECT_EQ(r.lines[2], "led off (register 28 = 0)");
  Ticks(128);
  ServiceLed(1, 300, 4700);
  r = plat::board::RunControlCommand("lights");
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[1], "backlight off (register 29 = 0)");
  EXPECT_EQ(r.lines[2], "led on (register 28 = 184)");
}

TEST_F(CycTest, FullOffInACallBlanksTheLcdAndTheNextLightShowsItAgain) {
  Mainlight(1000, 0, 1);
  Ticks(128);
  {
    std::lock_guard<std::mutex> lk(g.mu);
    // Set after the dimming and before the full off, so the call is seen at the moment the light
    // goes fully off.
    g.in_call = 1;
    EXPECT_EQ(g.lcd, (std::vector<std::pair<int, int>>{{4, 1}, {4, 0}}));
    g.lcd.clear();
  }
  Ticks(kCycMinOffTicks);
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_OFF);
  EXPECT_EQ(gv_cyc_LcdBlanked, 1);
  EXPECT_EQ(Got(PID_MMI, MOBI_CYC_MAINLIGHT_FULL_OFF_IND), 0);
  Mainlight(1000, 0, 1);
  EXPECT_EQ(gv_cyc_LcdBlanked, 0);
  std::lock_guard<std::mutex> lk(g.mu);
  // The list was cleared after the dimming, so it holds the calls of the full off and of the next
  // light together, in their order.
  EXPECT_EQ(g.lcd, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {4, 1}}));
}

// 40 ticks at one look tick every 4 make 10. The count must still be 10 after the stop and another
// 40 ticks.
TEST_F(CycTest, LookTickEveryFourTicksUntilStopped) {
  Empty(MOBI_CYC_MMI_TIMER_START_REQ);
  Ticks(40);
  {
    std::lock_guard<std::mutex> lk(g.mu);
    EXPECT_EQ(g.look_ticks, 10);
  }
  Empty(MOBI_CYC_MMI_TIMER_STOP_REQ);
  Ticks(40);
  std::lock_guard<std::mutex> lk(g.mu);
  EXPECT_EQ(g.look_ticks, 10);
}

// The look tick and the headset-jack poll kick the watchdog: it never
// expires while either runs, and does one period after it stopped.
TEST_F(CycTest, RepeatingTimersKeepTheWatchdogFed) {
  constexpr uint32_t kPeriodTicks = 32;  // 250 ms
  plat::devices::SetAdcValue(1, 1023);   // the key released
  auto wd = std::dynamic_pointer_cast<plat::devices::WatchdogDevice>(
      plat::board::FindDevice(plat::devices::WatchdogDevice::kNode));
  ASSERT_NE(wd, nullptr);
  wd->SetPeriod(kPeriodTicks * plat::devices::kRelTickNanos);
  size_t resets = 0;
  for (const bool look_tick : {true, false}) {
    const char* name = look_tick ? "look tick" : "headset-jack poll";
    wd->Enable();
    if (look_tick) Empty(MOBI_CYC_MMI_TIMER_START_REQ);
    else cyc_StartEarjackKeyCheck();
    // Five watchdog periods: without kicks the watchdog would have expired well before the end.
    Ticks(5 * kPeriodTicks);
    EXPECT_EQ(Resets().size(), resets) << name;
    if (look_tick) Empty(MOBI_CYC_MMI_TIMER_STOP_REQ);
    else cyc_StopEarjackKeyCheck();
    Ticks(kPeriodTicks);
    // The expected count is raised inside the check, so the first round ends with one reset and
    // the second with two.
    EXPECT_EQ(Resets().size(), ++resets) << name;
  }
  EXPECT_EQ(Defences(), std::vector<uint32_t>{});
}

// A value up to 15 is a press and one from 241 is a release; 16 to 240 changes neither count and
// is reported. Counts move on a change of state alone: 0 after 15 is no second press, the repeated
// 241 no second release, and 1023 at the start no release at all.
TEST_F(CycTest, EarjackKeyThresholds) {
  const struct {
    uint16_t value;
    int pressed, released;
    bool between;
  } steps[] = {
      {1023, 0, 0, false}, {16, 0, 0, true}, {15, 1, 0, false}, {0, 1, 0, false},
      {240, 1, 0, true},   {241, 1, 1, false}, {241, 1, 1, false},
  };
  // Started as the accessory process starts it.
  RtkStartTimer(CYC_EARJACK_KEY_CHECK_TIMER, kCycTask, kCycEarjackPollTicks, 1);
  for (const auto& s : steps) {
    plat::devices::SetAdcValue(1, s.value);
    {
      std::lock_guard<std::mutex> lk(g.mu);
      // Emptied for each step, so the check below sees the report of this one poll.
      g.defences.clear();
    }
    Ticks(kCycEarjackPollTicks);
    std::lock_guard<std::mutex> lk(g.mu);
    EXPECT_EQ(g.pressed, s.pressed) << s.value;
    EXPECT_EQ(g.released, s.released) << s.value;
    EXPECT_EQ(g.defences, s.between ? std::vector<uint32_t>{kCycDefAdcBetween} : std::vector<uint32_t>{})
        << s.value;
  }
  cyc_StopEarjackKeyCheck();
}

// Two failing reads stretch the wait. With P for the poll period, the polls come at P, 3P and 7P:
// the first two report, the third reads 0 and counts the press. The converter holds 0 from the
// start, so a press before 7P would mean a failed read was taken for a value.
TEST_F(CycTest, AFailedEarjackReadChangesNothingAndThePollBacksOff) {
  plat::devices::SetAdcValue(1, 0);
  auto adc = plat::board::FindDevice("/dev/auxadc1");
  ASSERT_NE(adc, nullptr);
  adc->InjectFault(plat::board::Op::kRead, 0, EIO, 2);
  cyc_StartEarjackKeyCheck();
  Ticks(kCycEarjackPollTicks);
  EXPECT_EQ(Defences(), std::vector<uint32_t>{kCycDefAdcRead});
  Ticks(2 * kCycEarjackPollTicks - 1);  // the next poll waits twice as long
  EXPECT_EQ(Defences().size(), 1u);
  Ticks(1);
  EXPECT_EQ(Defences(), (std::vector<uint32_t>{kCycDefAdcRead, kCycDefAdcRead}));
  {
    std::lock_guard<std::mutex> lk(g.mu);
    EXPECT_EQ(g.pressed, 0);
  }
  Ticks(4 * kCycEarjackPollTicks);
  {
    std::lock_guard<std::mutex> lk(g.mu);
    EXPECT_EQ(g.pressed, 1);
  }
  cyc_StopEarjackKeyCheck();
}

// Each unexpected event leaves two codes, first one that includes the message or timer id and then
// the general one. The last request is accepted without a report, so the list stays at four.
TEST_F(CycTest, UnexpectedMessagesAndTimersAreReported) {
  Empty(kBetween);
  RtkStartTimer(CYC_LED_OFF_TIMER, kCycTask, 1, 1);
  Ticks(2);
  EXPECT_EQ(Defences(), (std::vector<uint32_t>{kCycDefUnexpectedMessage + kBetween, kCycDefUnexpected,
                                               kCycDefUnexpectedTimer + RtkTimerMessage(CYC_LED_OFF_TIMER),
                                               kCycDefUnexpected}));
  Empty(HARI_CYC_SWITCH_VOLT_REQ);
  EXPECT_EQ(Defences().size(), 4u);
}

TEST_F(CycTest, SetupFeaturesAreReadForTheEnvironment) {
  EXPECT_EQ(cyc_SetupRead(), 0);
  Empty(CYC_READ_PA_IDENT_REQ);
  Sync();  // the confirmation CYC sends itself
  EXPECT_EQ(Got(PID_ENV, CYC_READ_PA_IDENT_CNF), 1);
  EXPECT_EQ(cyc_SetupRead(), 1);
  EXPECT_EQ(Defences(), std::vector<uint32_t>{});
}

// The block holds just a header, too short for the fields of a main-light request. CYC must report
// it like an unexpected message and leave the light off instead of reading past the block.
TEST_F(CycTest, ShortRequestIsRefused) {
  Send(PID_CYC, MOBI_CYC_ACTIVE_MAINLIGHT_REQ, RtkGetMemory(sizeof(RtkMessage)));
  Sync();
  EXPECT_EQ(gv_cyc_LightState, CYC_LIGHT_OFF);
  EXPECT_EQ(Defences(), (std::vector<uint32_t>{kCycDefUnexpectedMessage + MOBI_CYC_ACTIVE_MAINLIGHT_REQ,
                                               kCycDefUnexpected}));
}

// The real-time clock at a moment: registers 6 to 9 hold its seconds.
// Half a second passes, so that reads a whole number of minutes later
// fall in the middle of a second, whatever the timers' rounding.
void SetRtc(const RtcRecord& at) {
  const uint32_t counter = clk_CounterFromRecord(at);
  uint8_t bytes[4] = {static_cast<uint8_t>(counter), static_cast<uint8_t>(counter >> 8),
                      static_cast<uint8_t>(counter >> 16), static_cast<uint8_t>(counter >> 24)};
  ASSERT_EQ(pmu_WriteRegisters(kPmuRegRtc, bytes, 4), 1);
  plat::board::Clock::Advance(500 * plat::board::kMillis);
}

// The real-time clock jumps ahead by some seconds.
void JumpRtc(uint32_t seconds) {
  uint8_t b[4] = {};
  ASSERT_EQ(pmu_ReadRegisters(kPmuRegRtc, b, 4), 1);
  uint32_t counter = static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24) + seconds;
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(counter >> (8 * i));
  ASSERT_EQ(pmu_WriteRegisters(kPmuRegRtc, b, 4), 1);
}

// Compares the counters and leaves out the elapsed time, the time of the first save and the zero
// field, which differ from save to save or are rewritten by CYC.
bool SameCounters(const CycStatisticsRecord& a, const CycStatisticsRecord& b) {
  return std::memcmp(a.counters, b.counters, sizeof a.counters) == 0 && a.temperature == b.temperature &&
         a.total == b.total && a.level1 == b.level1 && a.counter == b.counter &&
         std::memcmp(a.level_minutes, b.level_minutes, sizeof a.level_minutes) == 0;
}

TEST_F(CycTest, StatisticsAreReadBackThenSavedWithTheTimeSinceTheFirstSave) {
  // A save asked for before the record was read back writes nothing.
  RtkStartTimer(CYC_DEBUG_TIMER, kCycTask, 1, 1);
  Ticks(2);
  EXPECT_TRUE(Saves().empty());

  SetRtc({30, 58, 23, 6, 31, 1, 26});  // 2026-01-31 23:58:30
  {
    std::lock_guard<std::mutex> lk(g.mu);
    // Distinct values, so that two swapped fields would show. The last one, 0xFFFF, sits in the
    // zero field, which the save must write as 0.
    g.stored = CycStatisticsRecord{{1, 2, 3}, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, {14, 15, 16, 17, 18}, 0xFFFF};
  }
  gv_hen_StatisticsInterval = 1;
  Empty(CYC_DEBUG_REQ);
  std::vector<CycStatisticsRecord> saves = WaitSaves(1);  // the read back
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_TRUE(SameCounters(saves[0], g.stored));
  EXPECT_EQ((std::vector<int>{saves[0].elapsed_days, saves[0].elapsed_hours, saves[0].elapsed_minutes}),
            (std::vector<int>{4, 5, 6}));
  EXPECT_EQ((std::vector<int>{saves[0].first_day, saves[0].first_hour, saves[0].first_minute}),
            (std::vector<int>{31, 23, 58}));
  EXPECT_EQ(saves[0].zero, 0);
  EXPECT_EQ(gv_hen_StatisticsInterval.load(), 15);

  // Then the counters kept since, and the time since the first save, also
  // over the end of the month: 1 minute, 15 more, then (the clock jumping
  // two days ahead before the next save) two days more.
  const struct {
    // Time to pass before the save and the elapsed time it must hold. In the last row the jump and
    // the 15 minutes add two days and 30 seconds, so 2 days, 16 minutes and 30 seconds have passed
    // and the minutes read 16, not 17.
    uint32_t ticks;
    bool jump;  // the clock jumps two days ahead first
    int days, hours, minutes;
  } later[] = {{kCycMinuteTicks, false, 0, 0, 1},
               {15 * kCycMinuteTicks, false, 0, 0, 16},
               {15 * kCycMinuteTicks, true, 2, 0, 16}};
  for (const auto& l : later) {
    const size_t before = Saves().size();
    if (l.jump) JumpRtc(2 * 86400 - 15 * 60 + 30);  // half a minute from a minute's end
    Pass(l.ticks - 1);
    EXPECT_EQ(Saves().size(), before);
    Pass(1);
    saves = WaitSaves(before + 1);
    ASSERT_EQ(saves.size(), before + 1) << l.minutes;
    const CycStatisticsRecord& r = saves.back();
    EXPECT_TRUE(SameCounters(r, cyc_StatisticsCounters()));
    // The values read back went into the first save; what CYC counts after it begins at zero and
    // does not continue the stored record.
    EXPECT_TRUE(SameCounters(r, CycStatisticsRecord{}));
    EXPECT_EQ((std::vector<int>{r.elapsed_days, r.elapsed_hours, r.elapsed_minutes}),
              (std::vector<int>{l.days, l.hours, l.minutes}));
    EXPECT_EQ((std::vector<int>{r.first_day, r.first_hour, r.first_minute}), (std::vector<int>{31, 23, 58}));
  }

  // An error request saves at once and the next save follows a minute later.
  gv_hen_StatisticsInterval = 1;
  // Five minutes lie inside the running 15-minute wait, so the save that follows comes from the
  // error request and not from the timer.
  Pass(5 * kCycMinuteTicks);
  const size_t before = Saves().size();
  Empty(CYC_DEBUG_ERROR_REQ);
  EXPECT_EQ(WaitSaves(before + 1).size(), before + 1);
  EXPECT_EQ(gv_hen_StatisticsInterval.load(), 15);
  Pass(kCycMinuteTicks);
  EXPECT_EQ(WaitSaves(before + 2).size(), before + 2);
  EXPECT_EQ(Defences(), std::vector<uint32_t>{});
  std::lock_guard<std::mutex> lk(g.mu);
  // One read for the whole test: neither the timer nor the error request reads the block again.
  EXPECT_EQ(g.reads, 1);
}

TEST_F(CycTest, StatisticsCountFromTheFirstClockReadWhenTheClockFailsAtTheFirstSave) {
  auto pmu = plat::board::FindDevice("/dev/pmu");
  ASSERT_NE(pmu, nullptr);
  SetRtc({0, 10, 8, 1, 2, 3, 26});
  // Set after SetRtc and for one read, so it hits the clock read of the first save. That save
  // keeps the zeros of the block; a minute later the clock reads 08:11, which becomes the start,
  // with no time elapsed yet.
  pmu->InjectFault(plat::board::Op::kIoctl, plat::devices::kPmuReadRegisters, EIO, 1);
  Empty(CYC_DEBUG_REQ);
  std::vector<CycStatisticsRecord> saves = WaitSaves(1);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ((std::vector<int>{saves[0].first_day, saves[0].first_hour, saves[0].first_minute}),
            (std::vector<int>{0, 0, 0}));  // what the block held
  Pass(kCycMinuteTicks);
  saves = WaitSaves(2);
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ((std::vector<int>{saves[1].first_day, saves[1].first_hour, saves[1].first_minute}),
            (std::vector<int>{2, 8, 11}));
  EXPECT_EQ(saves[1].elapsed_minutes, 0);
}

// The reading comes on the tick of the period, not before, and the timer repeats by itself. Three
// periods after the stop must bring no further reading.
TEST_F(CycTest, RadioTemperatureReadingsUntilStopped) {
  Empty(CYC_START_RADIO_TEMP_TIMER_REQ);
  Pass(kCycRadioTempTicks - 1);
  EXPECT_EQ(Got(PID_HBAT, HBAT_ADC_TEMP_IND), 0);
  Pass(1);
  EXPECT_EQ(Got(PID_HBAT, HBAT_ADC_TEMP_IND), 1);
  Pass(kCycRadioTempTicks);
  EXPECT_EQ(Got(PID_HBAT, HBAT_ADC_TEMP_IND), 2);
  Empty(CYC_STOP_RADIO_TEMP_TIMER_REQ);
  Pass(3 * kCycRadioTempTicks);
  EXPECT_EQ(Got(PID_HBAT, HBAT_ADC_TEMP_IND), 2);
  EXPECT_EQ(Defences(), std::vector<uint32_t>{});
}

}  // namespace
