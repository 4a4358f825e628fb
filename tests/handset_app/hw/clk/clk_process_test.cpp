// The clock process on a kernel of the test's own over the virtual clock:
// CLK and SPO_N on task 1, the register-access process HECI on task 2 and,
// on task 3, a recording process in the place of every other process. The
// real-time clock is the board's PMU.
#include "handset_app/hw/clk/clk_process.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "handset_app/rapgen/rapgen.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/hw/clk/clk_defence.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "platform/board/device.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"

namespace {

using handset_testing::DefenceRecorder;
using plat::board::Clock;
using plat::board::kSeconds;
using plat::devices::PmuRegister;

constexpr uint8_t kClkTask = 1, kHeciTask = 2, kPeerTask = 3;
constexpr uint8_t kPidCount = PID_MEA + 1;  // up to MEA
constexpr uint8_t kTestMutex = 5;  // the test's own register-access requests
constexpr plat::board::Nanos kTick = kSeconds / kRtkTicksPerSecond;

// ---- Recording peers --------------------------------------------------------

struct Got {
  uint8_t to;
  RtkMessageId op;
  std::vector<uint8_t> params;
};

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Got> g_got;

int Peer(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const RtkMessage* m = r->message;
  const uint8_t* p = RtkParams(m);
  Got g{RtkPidOf(m->rx), m->op, std::vector<uint8_t>(p, p + (m->length - sizeof(RtkMessage)))};
  std::lock_guard<std::mutex> lk(g_mu);
  g_got.push_back(std::move(g));
  g_cv.notify_all();
  return 0;
}

RtkFsmControl g_clk_fsm{}, g_spo_fsm{}, g_heci_fsm{};
std::array<RtkProcessRecord, kPidCount> g_records{};
RtkTaskDescriptor g_descriptors[3]{};
RtkProcessIndex g_processes[kPidCount]{};

void* ClkTask(void*) {
  uint8_t n = 0;
  Rtk05_3CreateProcessInstance(PID_CLK, &n);
  Rtk05_3CreateProcessInstance(PID_SPO_N, &n);
  RtkTaskLoop(&g_descriptors[0]);
  return nullptr;
}
void* HeciTask(void*) {
  uint8_t n = 0;
  Rtk05_3CreateProcessInstance(PID_HECI, &n);
  RtkTaskLoop(&g_descriptors[1]);
  return nullptr;
}
void* PeerTask(void*) {
  RtkTaskLoop(&g_descriptors[2]);
  return nullptr;
}

const RtkTaskDefinition kTasks[] = {
    {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
    {"ClkTask", 66, 65536, ClkTask, 0xFF, 0xFF},
    {"HeciTask", 77, 65536, HeciTask, 0xFF, 0xFF},
    {"Peers", 60, 65536, PeerTask, 0xFF, 0xFF},
};

// ---- Values -------------------------------------------------------------------

struct Date {
  uint32_t year, month, day, hour, minute;
};

PackedDateTime Packed(const Date& d) { return clk_Make(d.year, d.month, d.day, d.hour, d.minute); }

std::vector<uint8_t> Word(uint32_t w) {
  std::vector<uint8_t> v(4);
  std::memcpy(v.data(), &w, 4);
  return v;
}
uint32_t WordAt(const std::vector<uint8_t>& p, size_t at) {
  uint32_t w = 0;
  if (p.size() >= at + 4) std::memcpy(&w, p.data() + at, 4);
  return w;
}

uint32_t Counter() {
  uint32_t c = 0;
  for (int i = 0; i < 4; ++i) c |= uint32_t{PmuRegister(kClkRtcFirstRegister + i)} << (8 * i);
  return c;
}

RtcRecord ReadRtc() {
  RtcRecord r{};
  EXPECT_EQ(RTC_GetDateTime(&r), 1);
  return r;
}

// A record in the clock's form from a full date (second `s`).
RtcRecord Record(const Date& d, uint8_t s = 0) {
  return RtcRecord{s, static_cast<uint8_t>(d.minute), static_cast<uint8_t>(d.hour), 0, static_cast<uint8_t>(d.day),
                   static_cast<uint8_t>(d.month), static_cast<uint8_t>(d.year >= 2001 ? d.year - 2000 : d.year - 1900)};
}

RtcAlarmEntry Entry(const Date& d, uint8_t weekday, uint8_t mode, uint8_t index, uint8_t mask) {
  RtcAlarmEntry e{};
  clk_SetEntryYear(e, static_cast<uint16_t>(d.year));
  e.month = static_cast<uint8_t>(d.month);
  e.day = static_cast<uint8_t>(d.day);
  e.weekday = weekday;
  e.hour = static_cast<uint8_t>(d.hour);
  e.minute = static_cast<uint8_t>(d.minute);
  e.mode = mode;
  e.index = index;
  e.mask = mask;
  return e;
}

RtcAlarmEntry BlockEntry(int n) {
  RtcAlarmEntry e{};
  const uint8_t* p = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kClkAlarmFirstBlock + n));
  if (p) std::memcpy(&e, p, sizeof e);
  return e;
}

void SaveTimezone(uint8_t byte) { hfd2_31SaveBlockNameInRamImage(kClkTimezoneBlock, &byte); }
uint8_t Timezone() { return hfd2_30ReadBlockNameInRamImage(kClkTimezoneBlock)[0]; }

// ---- Fixture -------------------------------------------------------------------

class ClkProcess : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_got.clear();
    }
    rap_RestoreTables();
    clk_ClearAlarmScanFlag(0);
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);  // saves go to the RAM image alone
    uint8_t k = 0;
    g_records[k] = {&g_clk_fsm, nullptr, s_clk_InitState, kRtkStateMachine, PID_CLK};
    g_records[k + 1] = {&g_spo_fsm, nullptr, s_spo_State, kRtkStateMachine, PID_SPO_N};
    g_descriptors[0] = {&g_records[k], kClkTask, kClkTask, 2};
    g_processes[PID_CLK] = {&g_descriptors[0], 0};
    g_processes[PID_SPO_N] = {&g_descriptors[0], 1};
    k = 2;
    g_records[k] = {&g_heci_fsm, nullptr, s_heci_State, kRtkStateMachine, PID_HECI};
    g_descriptors[1] = {&g_records[k], kHeciTask, kHeciTask, 1};
    g_processes[PID_HECI] = {&g_descriptors[1], 0};
    k = 3;
    const uint8_t first_peer = k;
    for (uint8_t pid = 0; pid < kPidCount; ++pid) {
      if (pid == PID_CLK || pid == PID_SPO_N || pid == PID_HECI) continue;
      g_records[k] = {nullptr, Peer, nullptr, kRtkFunctionProcess, pid};
      g_processes[pid] = {&g_descriptors[2], static_cast<uint8_t>(k - first_peer)};
      ++k;
    }
    g_descriptors[2] = {&g_records[first_peer], kPeerTask, kPeerTask, static_cast<uint8_t>(k - first_peer)};
    gv_hw_HeciTaskNumber = 0;  // pmu_IST forwards nothing: the test posts HECI's events
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 4, g_processes, kPidCount).Program());
    ASSERT_EQ(pmu_StartInterruptThread(), 0);
    for (int i = 0; i < 10000 && pmu_Handle() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(pmu_Handle(), 0);
    heci_Start(kTestMutex, PID_ENV);  // every source masked
    ASSERT_EQ(clk_WriteRtc(Record(kWednesday)), 1);
    DefenceRecorder::Clear();
  }
  void TearDown() override {
    gpio_StopInterruptThread();
    pmu_StopInterruptThread();
    RtkStop();
    RtkCloseTimerDevice();
    eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
    HwFixture::TearDown();
  }

  static constexpr Date kWednesday = {2026, 12, 16, 8, 0};

  static void Send(uint8_t from, uint8_t to, RtkMessageId op, const std::vector<uint8_t>& params = {}) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + params.size())));
    if (!params.empty()) std::memcpy(RtkParams(m), params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, to), op, m);
  }
  static void ToClk(RtkMessageId op, const std::vector<uint8_t>& params = {}, uint8_t from = PID_SMO) {
    Send(from, PID_CLK, op, params);
  }

  static std::vector<Got> All() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_got;
  }
  static size_t Count(uint8_t to, RtkMessageId op) {
    size_t n = 0;
    for (const Got& g : All()) n += g.to == to && g.op == op;
    return n;
  }
  // Waits (real time, bounded) until `to` got `n` messages `op`; the last.
  static Got WaitFor(uint8_t to, RtkMessageId op, size_t n = 1) {
    std::unique_lock<std::mutex> lk(g_mu);
    Got last{};
    g_cv.wait_for(lk, std::chrono::seconds(10), [&] {
      size_t k = 0;
      for (const Got& g : g_got) {
        if (g.to == to && g.op == op) {
          ++k;
          last = g;
        }
      }
      return k >= n;
    });
    return last;
  }
  // CLK has handled everything sent to it before, and what it sent itself
  // while doing so: a refresh in every state tells the MMI, twice.
  static void Barrier() {
    for (int i = 0; i < 2; ++i) {
      const size_t n = Count(PID_MMI, MOBI_CLK_EVENT_IND);
      ToClk(CLK_REFRESH_IND);
      WaitFor(PID_MMI, MOBI_CLK_EVENT_IND, n + 1);
    }
  }
  // HECI has handled everything sent to it before.
  static void HeciSync() {
    uint8_t v = 0;
    heci_ReadReq(kTestMutex, PID_ENV, kPmuRegBacklight, &v, 1);
  }
  static const RtkTransition* State() {
    const RtkTransition* s = nullptr;
    RtkGetInstanceState(PID_CLK, 0, &s);
    return s;
  }
  static bool TickSourceEnabled() { return (PmuRegister(kPmuRegMask) & kClkTickSourceMask) == 0; }

  // CLK_INIT_REQ and the reset timer run out.
  static void Start(uint8_t flag = 1) {
    ToClk(CLK_INIT_REQ, {flag}, PID_ENV);
    Barrier();
    Clock::Advance(kClkResetTicks * kTick);
    Barrier();
  }

  static Got Query() {
    const size_t n = Count(PID_SMO, MOBI_CLK_TIME_DATE_CNF);
    ToClk(MOBI_CLK_TIME_DATE_REQ);
    return WaitFor(PID_SMO, MOBI_CLK_TIME_DATE_CNF, n + 1);
  }

  DefenceRecorder recorder_;
};

// Every row of the state table, walked from the initial state: the
// message, the state it leaves CLK in, and whether it is a defence.
TEST_F(ClkProcess, StateTable) {
  struct Step {
    RtkMessageId op;
    std::vector<uint8_t> params;
    const RtkTransition* next;
    bool defence;
  };
  const std::vector<uint8_t> alarm = Word(Packed({2026, 12, 24, 7, 30}));
  std::vector<uint8_t> setup = Word(Packed({2026, 12, 24, 7, 30}));
  setup.insert(setup.end(), {0x04, 0, 0, 0});
  const Step steps[] = {
      {MOBI_CLK_TIME_DATE_REQ, {}, s_clk_InitState, true},
      {MOBI_CLK_TIME_DATE_SETUP_REQ, setup, s_clk_InitState, false},  // kept until the clock runs
      {MOBI_CLK_ALARM_DEL_REQ, {}, s_clk_InitState, false},
      {CLK_RTCC_ALARM_INTERRUPT_IND, {0, 0, 0, 0, 0}, s_clk_InitState, false},
      {MOBI_CLK_ALARM_SETUP_REQ, alarm, s_clk_InitState, true},
      {CLK_RTC_INIT_IND, {}, s_clk_ArmedState, false},
      {CLK_RTC_INIT_IND, {}, s_clk_ArmedState, false},
      {MOBI_CLK_ALARM_SETUP_REQ, alarm, s_clk_ArmedState, false},
      {MOBI_CLK_ALARM_DEL_REQ, {}, s_clk_DisarmedState, false},
      {MOBI_CLK_ALARM_DEL_REQ, {}, s_clk_DisarmedState, false},
      {CLK_RTCC_ALARM_INTERRUPT_IND, {0, 0, 0, 0, 0}, s_clk_DisarmedState, true},
      {MOBI_CLK_ALARM_SETUP_REQ, alarm, s_clk_ArmedState, false},
      {CLK_RTCC_ALARM_INTERRUPT_IND, {0, 0, 0, 0, 0}, s_clk_DisarmedState, false},
      {CLK_RTC_INIT_IND, {}, s_clk_ArmedState, false},
      {CLK_INIT_REQ, {1}, s_clk_ArmedState, true},
      {MOBI_CLK_ADD_MIN_REQ, {}, s_clk_ArmedState, true},
      {MOBI_CLK_TIME_DATE_REQ, {}, s_clk_ArmedState, false},
  };
  int i = 0;
  for (const Step& s : steps) {
    DefenceRecorder::Clear();
    ToClk(s.op, s.params);
    Barrier();
    EXPECT_EQ(State(), s.next) << "step " << i;
    const std::vector<DefenceRecorder::Report> none, unexpected = {{DIN3_NO_BLOCKING, kClkDefUnexpected}};
    EXPECT_EQ(DefenceRecorder::All(), s.defence ? unexpected : none) << "step " << i;
    ++i;
  }
  // The setting made before the clock ran was taken once it ran.
  EXPECT_EQ(Count(PID_SMO, MOBI_CLK_TIME_DATE_SETUP_CNF), 1u);
  // SPO_N takes anything quietly.
  DefenceRecorder::Clear();
  Send(PID_SMO, PID_SPO_N, MOBI_CLK_TIME_DATE_REQ);
  Send(PID_SMO, PID_SPO_N, CLK_INIT_REQ, {1});
  Send(PID_SMO, PID_CLK, MOBI_CLK_TIME_DATE_REQ);  // the same task: after SPO_N's
  WaitFor(PID_SMO, MOBI_CLK_TIME_DATE_CNF, 2);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// The start ends armed when the PMU alarm source is enabled, else
// disarmed, with the tick source enabled again in both.
TEST_F(ClkProcess, StartEndsArmedOrDisarmedWithTheTickEnabled) {
  Start();
  EXPECT_EQ(State(), s_clk_DisarmedState);
  EXPECT_EQ(clk_GetAlarmState(), CLK_ALARM_STATE_DISARMED);
  EXPECT_TRUE(TickSourceEnabled());
  ClkCurrentDate d{};
  clk_CopyCurrentDate(&d);
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 16);
  EXPECT_EQ(d.weekday, 3);

  heci_EnableReq(kTestMutex, PID_ENV, kClkAlarmSourceMask);
  EXPECT_EQ(clk_CheckRtc(ReadRtc()), s_clk_ArmedState);
  EXPECT_EQ(clk_GetAlarmState(), CLK_ALARM_STATE_ARMED);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// A clock that lost its power reads year 0, January 1, weekday 0. Then the
// saved date and time come back (start flag 1, second and minute 0), or
// the clock is set to second 30 (another flag), or only the image is
// taken (a minute already counted).
TEST_F(ClkProcess, RtcCheckOfAPowerLostClock) {
  ASSERT_EQ(clk_WriteRtc(Record({2005, 3, 17, 12, 30}, 45)), 1);
  clk_StoreDateTime();
  const uint8_t* saved = hfd2_30ReadBlockNameInRamImage(kClkClockSaveBlock);
  EXPECT_EQ(std::vector<uint8_t>(saved, saved + 6), (std::vector<uint8_t>{5, 3, 17, 4, 12, 30}));
  const Date later = {2010, 1, 1, 0, 0};
  const uint32_t later_counter = 1262304000u;  // 2010-01-01 00:00:00

  struct Case {
    uint8_t flag;
    RtcRecord read;
    const RtkTransition* next;
    uint32_t counter;  // the clock afterwards
    uint8_t restored;  // the driver block's bit
  };
  const Case cases[] = {
      {1, {0, 0, 0, 0, 1, 1, 0}, s_clk_DisarmedState, 1111062601u, 1},  // 2005-03-17 12:30:01
      {0, {0, 0, 0, 0, 1, 1, 0}, s_clk_DisarmedState, 946684830u, 0},   // 2000-01-01 00:00:30
      {1, {0, 5, 0, 0, 1, 1, 0}, s_clk_DisarmedState, later_counter, 0},
      {1, {0, 0, 0, 5, 1, 1, 0}, s_clk_DisarmedState, later_counter, 0},  // a weekday: not lost
  };
  int i = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(clk_WriteRtc(Record(later)), 1);
    clk_ClearRestoredFlag();
    ToClk(CLK_INIT_REQ, {c.flag}, PID_ENV);
    Barrier();
    heci_DisableReq(kTestMutex, PID_ENV, kClkTickSourceMask);
    EXPECT_EQ(clk_CheckRtc(c.read), c.next) << i;
    EXPECT_EQ(Counter(), c.counter) << i;
    EXPECT_TRUE(TickSourceEnabled()) << i;
    const uint8_t* driver = hfd2_30ReadBlockNameInRamImage(kClkDriverBlock);
    EXPECT_EQ(driver[kClkDriverRestoredByte] & kClkDriverRestoredBit, c.restored) << i;
    ++i;
  }
  // The last lost record with a minute: its image became the records.
  ToClk(CLK_INIT_REQ, {1}, PID_ENV);
  Barrier();
  clk_CheckRtc(RtcRecord{0, 5, 0, 0, 1, 1, 0});
  ClkCurrentTime t{};
  clk_CopyCurrentTime(&t);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(clk_ClearRestoredFlag(), 1);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// A saved block that holds no date is not written to the clock.
TEST_F(ClkProcess, MalformedSavedDateIsNotRestored) {
  uint8_t bad[8] = {5, 13, 17, 4, 12, 30, 0, 0};
  hfd2_31SaveBlockNameInRamImage(kClkClockSaveBlock, bad);
  ToClk(CLK_INIT_REQ, {1}, PID_ENV);
  Barrier();
  const uint32_t before = Counter();
  EXPECT_EQ(clk_CheckRtc(RtcRecord{0, 0, 0, 0, 1, 1, 0}), s_clk_DisarmedState);
  EXPECT_EQ(Counter(), before);
  EXPECT_EQ(clk_ClearRestoredFlag(), 1);
  const std::vector<DefenceRecorder::Report> want = {{DIN3_NO_BLOCKING, kClkDefBadRequest}};
  EXPECT_EQ(DefenceRecorder::All(), want);
}

// Ticks of the PMU start the refresh timer; ticks while it runs change
// nothing, so a burst refreshes once, 1.5 s after its first tick.
TEST_F(ClkProcess, TickBurstRefreshesOnceAfterOneAndAHalfSeconds) {
  Start();
  ASSERT_TRUE(TickSourceEnabled());
  const size_t before = Count(PID_MMI, MOBI_CLK_EVENT_IND);
  auto tick = [] {
    ASSERT_TRUE(plat::devices::PmuRaiseInterrupt(2));
    RtkSetEvent(kHeciTask, kHeciEventPmu);
    HeciSync();
  };
  tick();
  EXPECT_EQ(RtkTimerExtractValue(CLK_RTC_TICK_TIMER), kClkRtcTickTicks);
  for (int i = 0; i < 2; ++i) {
    Clock::Advance(kSeconds / 2);
    tick();
  }
  EXPECT_EQ(RtkTimerExtractValue(CLK_RTC_TICK_TIMER), kClkRtcTickTicks - 128);
  EXPECT_EQ(Count(PID_MMI, MOBI_CLK_EVENT_IND), before);
  Clock::Advance(kSeconds / 2);
  Got event = WaitFor(PID_MMI, MOBI_CLK_EVENT_IND, before + 1);
  EXPECT_EQ(RtkTimerExtractValue(CLK_RTC_TICK_TIMER), 0u);
  Barrier();
  EXPECT_EQ(Count(PID_MMI, MOBI_CLK_EVENT_IND), before + 1 + 2);  // the refresh and the barrier's two
  EXPECT_EQ(WordAt(event.params, 0), Packed({2026, 12, 16, 8, 0}));
  EXPECT_EQ(event.params.at(8), 0);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// A refresh whose clock read fails tells the MMI nothing and runs no scan.
TEST_F(ClkProcess, RefreshWithAnUnreadClockTellsNothing) {
  Start();
  const size_t before = Count(PID_MMI, MOBI_CLK_EVENT_IND);
  plat::board::FindDevice("/dev/pmu")->InjectFault(plat::board::Op::kIoctl, plat::devices::kPmuReadRegisters, EIO, 1);
  ToClk(CLK_REFRESH_IND);
  Barrier();
  EXPECT_EQ(Count(PID_MMI, MOBI_CLK_EVENT_IND), before + 2);  // the barrier's two
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// Time setups from SMO: the answer through the router, the clock, the
// stored offset and the defence of a value that is no date.
TEST_F(ClkProcess, TimeSetup) {
  Start();
  struct Case {
    PackedDateTime value;
    uint8_t old_byte, new_byte;
    RtkMessageId answer;
    UtcOffset change;
  };
  const PackedDateTime now = Packed(kWednesday), set = Packed({2005, 3, 17, 12, 30});
  const Case cases[] = {
      {set, 0x04, 0x04, MOBI_CLK_TIME_DATE_SETUP_CNF, 0},
      {now, 0x04, 0x82, MOBI_CLK_TIME_DATE_SETUP_CNF, clk_MakeOffset(true, 6)},  // only the offset
      {now, 0x84, 0x82, MOBI_CLK_TIME_DATE_SETUP_CNF, clk_MakeOffset(false, 2)},
      {Packed({2005, 2, 30, 12, 30}), 0x04, 0x04, MOBI_CLK_TIME_DATE_SETUP_ERR, 0},  // no such day
      {Packed({2005, 3, 17, 24, 0}), 0x04, 0x08, MOBI_CLK_TIME_DATE_SETUP_ERR, 0},
      {set, 0x04, 0x3A, MOBI_CLK_TIME_DATE_SETUP_ERR, 0},  // 58 quarter hours east
  };
  int i = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(clk_WriteRtc(Record(kWednesday)), 1);
    SaveTimezone(c.old_byte);
    DefenceRecorder::Clear();
    const size_t n = Count(PID_SMO, c.answer);
    std::vector<uint8_t> req = Word(c.value);
    req.insert(req.end(), {c.new_byte, 0, 0, 0});
    ToClk(MOBI_CLK_TIME_DATE_SETUP_REQ, req);
    const Got got = WaitFor(PID_SMO, c.answer, n + 1);
    ASSERT_EQ(Count(PID_SMO, c.answer), n + 1) << i;
    const bool cnf = c.answer == MOBI_CLK_TIME_DATE_SETUP_CNF;
    if (cnf) {
      ASSERT_EQ(got.params.size(), 16u) << i;
      EXPECT_EQ(WordAt(got.params, 0), c.value) << i;
      EXPECT_EQ(WordAt(got.params, 4), UtcOffset{c.new_byte} << 24) << i;
      EXPECT_EQ(WordAt(got.params, 8), c.change) << i;
      EXPECT_EQ(got.params[12], 1) << i;
      EXPECT_EQ(Timezone(), c.new_byte) << i;
      EXPECT_EQ(clk_PackedFromRtcRecord(ReadRtc()), c.value) << i;
      EXPECT_EQ(ReadRtc().second, 1) << i;
      EXPECT_TRUE(DefenceRecorder::All().empty()) << i;
      // The other subscribers of the confirmation get it as the indication.
      EXPECT_EQ(WaitFor(PID_MMI, MOBI_CLK_TIME_DATE_SETUP_IND, static_cast<size_t>(i + 1)).params, got.params);
    } else {
      ASSERT_EQ(got.params.size(), 8u) << i;
      EXPECT_EQ(WordAt(got.params, 0), now) << i;
      EXPECT_EQ(WordAt(got.params, 4), UtcOffset{c.old_byte} << 24) << i;
      EXPECT_EQ(Timezone(), c.old_byte) << i;
      EXPECT_EQ(clk_PackedFromRtcRecord(ReadRtc()), now) << i;
      const std::vector<DefenceRecorder::Report> want = {{DIN3_NO_BLOCKING, kClkDefBadRequest}};
      EXPECT_EQ(DefenceRecorder::All(), want) << i;
    }
    ++i;
  }
  // A request too short for its date is refused the same way.
  DefenceRecorder::Clear();
  ToClk(MOBI_CLK_TIME_DATE_SETUP_REQ, {1, 2});
  Barrier();
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kClkDefBadRequest}));
  EXPECT_EQ(clk_GetAlarmState(), CLK_ALARM_STATE_SET_UP);
}

// The time answer: the clock's date and time, the stored offset and the
// armed flag; years of both centuries survive a setup and a query.
TEST_F(ClkProcess, TimeQueryGivesTheClockOffsetAndArmedFlag) {
  Start();
  SaveTimezone(0x84);
  Got a = Query();
  ASSERT_EQ(a.params.size(), 12u);
  EXPECT_EQ(WordAt(a.params, 0), Packed(kWednesday));
  EXPECT_EQ(WordAt(a.params, 4), 0x84000000u);
  EXPECT_EQ(a.params[8], 1);  // disarmed (2) is non-zero
  for (uint32_t year : {1950u, 1999u, 2000u, 2049u}) {
    const PackedDateTime v = Packed({year, 2, 28, 23, 59});
    std::vector<uint8_t> req = Word(v);
    req.insert(req.end(), {0x84, 0, 0, 0});
    const size_t n = Count(PID_SMO, MOBI_CLK_TIME_DATE_SETUP_CNF);
    ToClk(MOBI_CLK_TIME_DATE_SETUP_REQ, req);
    WaitFor(PID_SMO, MOBI_CLK_TIME_DATE_SETUP_CNF, n + 1);
    EXPECT_EQ(WordAt(Query().params, 0), v) << year;
  }
  // The defence for 1950..1969 is the time of day only (the clock keeps it).
  for (const auto& r : DefenceRecorder::All()) EXPECT_EQ(r, (DefenceRecorder::Report{DIN3_NO_BLOCKING, kClkDefSetTime}));
}

// Alarms through the process: a weekly Monday and Friday alarm set on a
// Wednesday fires on Friday and moves to Monday; a daily alarm at the
// current minute fires and moves to tomorrow; a one-time alarm in the past
// fires and leaves the list and its block.
TEST_F(ClkProcess, AlarmsFireFromTheRefresh) {
  const uint8_t monday_friday = 1u << 1 | 1u << 5;
  RTC_AddAlarm(Entry({2026, 12, 18, 7, 0}, 5, CLK_ALARM_REPEATING, 0, monday_friday));  // entry 1
  RTC_AddAlarm(Entry({2026, 12, 16, 8, 0}, 3, CLK_ALARM_REPEATING, 1, kClkEveryDay));   // entry 2
  RTC_AddAlarm(Entry({2026, 12, 15, 10, 0}, 2, 3, 0, 0));                               // entry 4
  Start();
  ToClk(CLK_RTC_INIT_IND);  // the scan starts
  WaitFor(PID_MMI, MOBI_CLK_ALARM_EVENT_IND, 2);
  Barrier();
  std::vector<RtcAlarmEntry> fired;
  for (const Got& g : All()) {
    if (g.to != PID_MMI || g.op != MOBI_CLK_ALARM_EVENT_IND) continue;
    ASSERT_EQ(g.params.size(), sizeof(RtcAlarmEntry));
    RtcAlarmEntry e{};
    std::memcpy(&e, g.params.data(), sizeof e);
    fired.push_back(e);
  }
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].mask, kClkEveryDay);
  EXPECT_EQ(fired[1].mode, 3);
  EXPECT_EQ(BlockEntry(2).day, 17);  // tomorrow
  EXPECT_EQ(BlockEntry(4).mode, CLK_ALARM_EMPTY);
  EXPECT_EQ(BlockEntry(1).day, 18);  // Friday, still ahead
  EXPECT_EQ(BlockEntry(0).mode, CLK_ALARM_LATEST);

  ASSERT_EQ(clk_WriteRtc(Record({2026, 12, 18, 7, 0})), 1);  // Friday
  ToClk(CLK_REFRESH_IND);
  WaitFor(PID_MMI, MOBI_CLK_ALARM_EVENT_IND, 4);
  Barrier();
  EXPECT_EQ(Count(PID_MMI, MOBI_CLK_ALARM_EVENT_IND), 4u);  // the weekly and the daily of the 17th
  const RtcAlarmEntry weekly = BlockEntry(1);
  EXPECT_EQ(weekly.day, 21);  // Monday
  EXPECT_EQ(weekly.weekday, 1);
  EXPECT_EQ(BlockEntry(2).day, 18);
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

// The alarm setup: "any" fields, and a value that is no date leaves the
// register and the state as they were.
TEST_F(ClkProcess, AlarmSetup) {
  Start();
  ASSERT_EQ(State(), s_clk_DisarmedState);
  RtcAlarmEntry before{};
  RTC_ReadAlarm(&before);
  for (PackedDateTime bad : {Packed({2026, 13, 1, 7, 0}), Packed({2026, 2, 29, 7, 0}), Packed({2026, 1, 1, 24, 0})}) {
    DefenceRecorder::Clear();
    ToClk(MOBI_CLK_ALARM_SETUP_REQ, Word(bad));
    Barrier();
    EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kClkDefBadRequest})) << std::hex << bad;
    RtcAlarmEntry now{};
    RTC_ReadAlarm(&now);
    EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
    EXPECT_EQ(State(), s_clk_DisarmedState);
  }
  DefenceRecorder::Clear();
  ToClk(MOBI_CLK_ALARM_SETUP_REQ, Word(clk_Make(255, 15, 0, 7, 63)));
  Barrier();
  EXPECT_EQ(State(), s_clk_ArmedState);
  RtcAlarmEntry set{};
  RTC_ReadAlarm(&set);
  EXPECT_EQ(set.hour, 7);
  EXPECT_EQ(set.minute, kClkAnyField);
  EXPECT_EQ(set.day, kClkAnyField);
  EXPECT_EQ(set.month, kClkAnyField);
  ToClk(MOBI_CLK_ALARM_SETUP_REQ, Word(Packed({2029, 2, 29, 7, 0})));  // not a leap year
  ToClk(MOBI_CLK_ALARM_SETUP_REQ, Word(Packed({2028, 2, 29, 7, 5})));
  Barrier();
  RTC_ReadAlarm(&set);
  EXPECT_EQ(clk_EntryYear(set), 2028);
  EXPECT_EQ(set.day, 29);
  EXPECT_EQ(set.minute, 5);
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kClkDefBadRequest}));
}

// The date and time are saved every 8 hours.
TEST_F(ClkProcess, DateAndTimeAreSavedEveryEightHours) {
  // The clock half a second into its second: a timer counts from its tick,
  // so it may end a fraction of a tick before the hour.
  Clock::Advance(500 * plat::board::kMillis);
  Start();
  uint8_t zero[8] = {};
  for (uint32_t hour : {16u, 0u}) {
    hfd2_31SaveBlockNameInRamImage(kClkClockSaveBlock, zero);
    Clock::Advance(static_cast<plat::board::Nanos>(kClkStoreTicks) * kTick);
    Barrier();
    const uint8_t* saved = hfd2_30ReadBlockNameInRamImage(kClkClockSaveBlock);
    const RtcRecord now = ReadRtc();
    EXPECT_EQ(saved[4], hour);
    EXPECT_EQ(std::vector<uint8_t>(saved, saved + 6),
              (std::vector<uint8_t>{now.year, now.month, now.day, now.weekday, now.hour, now.minute}));
  }
}

// The block numbers are the catalogue's.
TEST(ClkBlocks, AreTheCataloguesBlocks) {
  struct Case {
    BlockName id;
    const char* name;
    uint16_t size;
  } cases[] = {{kClkClockSaveBlock, "HEE_SETTINGS_CLOCK_SAVE", 8},
               {kClkTimezoneBlock, "HEE_SETTINGS_TIMEZONE", 1},
               {kClkDriverBlock, "HEE_SETTINGS_DRIVER", 4}};
  for (const Case& c : cases) {
    bool found = false;
    for (const auto& b : eep::kBlocks) {
      if (b.id == c.id) {
        found = true;
        EXPECT_STREQ(b.name, c.name);
        EXPECT_EQ(b.size, c.size);
      }
    }
    EXPECT_TRUE(found) << c.name;
  }
}

}  // namespace
