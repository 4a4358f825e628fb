// The environment process on a kernel of the test's own over the virtual
// clock: ENV on task 3, and on task 1 a recording process in the place of
// each process it talks to, answering as its owner does. Every send (the
// kernel's send hook, with HECI's requests as the PMU sees them) and every
// call ENV makes into a stand-in goes into one trace. HECI runs on task 2
// over the board's PMU; the other hardware handlers are the real ones.
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/env/env.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/hw/acc/hacd.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/hw/sim/dsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/device.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/keypad_device.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;
using plat::board::kSeconds;

constexpr uint8_t kEnvTask = 3, kStandInTask = 1, kHeciTask = 2;
constexpr uint8_t kPidCount = PID_MEA + 1;  // up to MEA

// ---- The trace -------------------------------------------------------------------

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<std::string> g_trace;
bool g_fmm_confirms_switch_off = true;
uint8_t g_hbat_start_flag = 1;

void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) {
  char text[128];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::lock_guard<std::mutex> lk(g_mu);
  g_trace.emplace_back(text);
  g_cv.notify_all();
}

// "from>to op params" with the parameter bytes in hex.
std::string Sent(uint8_t from, uint8_t to, RtkMessageId op, const std::string& params = "") {
  char text[32];
  snprintf(text, sizeof text, "%u>%u %04X", from, to, op);
  return params.empty() ? text : std::string(text) + " " + params;
}

// A request to HECI as the PMU sees it: "pmu first=bytes" for a write, the
// mask of an enable or disable; nothing for a read.
void HeciRequest(const RtkMessage* m, std::string* text) {
  char b[48];
  if (m->op == HECI_WRITE_REQ) {
    const auto* q = reinterpret_cast<const HeciRegisterReq*>(m);
    snprintf(b, sizeof b, "pmu %u=", q->first);
    *text = b;
    for (unsigned i = 0; i < q->count; ++i) {
      snprintf(b, sizeof b, "%02X", q->data[i]);
      *text += b;
    }
  } else if (m->op == HECI_ENABLE_REQ || m->op == HECI_DISABLE_REQ) {
    const auto* q = reinterpret_cast<const HeciSourceReq*>(m);
    snprintf(b, sizeof b, "heci_%s %X", m->op == HECI_ENABLE_REQ ? "Enable" : "Disable", q->mask);
    *text = b;
  } else {
    text->clear();
  }
}

void OnSend(RtkMessage* m, RtkProcessAddress from, RtkProcessAddress to) {
  if (RtkPidOf(to) == PID_HECI) {
    std::string text;
    HeciRequest(m, &text);
    if (text.empty()) return;
    std::lock_guard<std::mutex> lk(g_mu);
    g_trace.push_back(text);
    g_cv.notify_all();
    return;
  }
  std::string text = Sent(RtkPidOf(from), RtkPidOf(to), m->op);
  if (m->length > sizeof(RtkMessage)) {
    text += ' ';
    for (unsigned i = sizeof(RtkMessage); i < m->length && i < 24; ++i) {
      char b[4];
      snprintf(b, sizeof b, "%02X", reinterpret_cast<const uint8_t*>(m)[i]);
      text += b;
    }
  }
  std::lock_guard<std::mutex> lk(g_mu);
  g_trace.push_back(text);
  g_cv.notify_all();
}

// ---- The other handlers' calls --------------------------------------------------

// The stand-ins, table by table.
struct StandIns {
  HsDisplayServices display{};
  HsMelodyServices melody{};
  HsMmiServices mmi{};
  HsWifiServices wifi{};
};

void Install(const StandIns& s) {
  hs_InstallServices(s.display);
  hs_InstallServices(s.melody);
  hs_InstallServices(s.mmi);
  hs_InstallServices(s.wifi);
}

StandIns StandInServices() {
  StandIns s;
  s.melody.ring_Init = [] { Note("ring_Init"); };
  s.melody.hmel_StartMelody = [](int melody, int volume, int kind) { Note("melody %d %d %d", melody, volume, kind); };
  s.melody.hmel_StopMelody = [] { Note("melody stop"); };
  s.melody.hmel_SetVibrator = [](int on) { Note("vibrator %d", on); };
  s.display.lcd_Control = [](int what, int value) { Note("lcd %d %d", what, value); };
  s.display.lcd_FillScreenAndRefresh = [](unsigned short colour) { Note("fill %04X", colour); };
  s.display.lcd_DrawStartImage = [] { Note("start image"); };
  s.mmi.lk_IsInCall = [] { return 0; };
  s.wifi.wlc_down = [] { Note("wlc_down"); };
  s.mmi.eng_ShowText = [](int text) { Note("text %d", text); };
  return s;
}

// ---- Stand-in processes ---------------------------------------------------------

void Answer(uint8_t from, RtkMessageId op, const uint8_t* params = nullptr, uint16_t n = 0) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + n)));
  if (n != 0) std::memcpy(RtkParams(m), params, n);
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_ENV), op, m);
}

int StandIn(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const RtkMessage* m = r->message;
  const uint8_t me = RtkPidOf(m->rx);
  switch (m->op) {
    case MOBI_FMM_INIT_PARAM_REQ: Answer(me, MOBI_FMM_INIT_PARAM_CNF, RtkParams(m), 8); break;
    case MOBI_FMM_SWITCH_OFF_REQ:
      if (g_fmm_confirms_switch_off) Answer(me, MOBI_FMM_SWITCH_OFF_CNF);
      break;
    case CYC_READ_PA_IDENT_REQ: Answer(me, CYC_READ_PA_IDENT_CNF); break;
    case MOBI_ENV_MEA_INIT_IND: Answer(me, MOBI_ENV_MEA_INIT_RSP); break;
    case MOBI_HBAT_INIT_REQ: {
      const uint8_t p[2] = {0, g_hbat_start_flag};
      Answer(me, MOBI_HBAT_INIT_CNF, p, 2);
      break;
    }
    default: break;
  }
  return 0;
}

RtkFsmControl g_env_fsm{};
std::array<RtkProcessRecord, kPidCount> g_records{};
RtkFsmControl g_heci_fsm{};
RtkTaskDescriptor g_descriptors[3]{};
RtkProcessIndex g_processes[kPidCount]{};

void* EnvTask(void*) {
  uint8_t n = 0;
  Rtk05_3CreateProcessInstance(PID_ENV, &n);
  RtkTaskLoop(&g_descriptors[1]);
  return nullptr;
}
void* StandInTask(void*) {
  RtkTaskLoop(&g_descriptors[0]);
  return nullptr;
}
void* HeciTask(void*) {
  uint8_t n = 0;
  Rtk05_3CreateProcessInstance(PID_HECI, &n);
  RtkTaskLoop(&g_descriptors[2]);
  return nullptr;
}

const RtkTaskDefinition kTasks[] = {
    {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
    {"StandIns", 70, 65536, StandInTask, 0xFF, 0xFF},
    {"HeciTask", 77, 65536, HeciTask, 0xFF, 0xFF},
    {"EnvTask", 74, 65536, EnvTask, 0xFF, 0xFF},
};

class EnvTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_trace.clear();
    }
    wdt_Open();
    Install(StandInServices());
    uint8_t k = 0;
    for (uint8_t pid = 0; pid < kPidCount; ++pid) {
      if (pid == PID_ENV || pid == PID_HECI) continue;
      g_records[k] = {nullptr, StandIn, nullptr, kRtkFunctionProcess, pid};
      g_processes[pid] = {&g_descriptors[0], k};
      ++k;
    }
    g_records[k] = {&g_env_fsm, nullptr, s_env_InitState, kRtkStateMachine, PID_ENV};
    g_records[k + 1] = {&g_heci_fsm, nullptr, s_heci_State, kRtkStateMachine, PID_HECI};
    g_descriptors[0] = {&g_records[0], kStandInTask, kStandInTask, k};
    g_descriptors[1] = {&g_records[k], kEnvTask, kEnvTask, 1};
    g_descriptors[2] = {&g_records[k + 1], kHeciTask, kHeciTask, 1};
    g_processes[PID_ENV] = {&g_descriptors[1], 0};
    g_processes[PID_HECI] = {&g_descriptors[2], 0};
    gv_hw_HeciTaskNumber = 0;
    RtkKernelTables tables = handset_testing::KernelTables(kTasks, 4, g_processes, kPidCount).Program();
    tables.send_hook = OnSend;
    RtkInitWithTables(tables);
    // HECI reads and writes the board's PMU through pmu_IST's handle.
    dpw_OpenPowerControl();
    ASSERT_EQ(pmu_StartInterruptThread(), 0);
    for (int i = 0; i < 10000 && pmu_Handle() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(pmu_Handle(), 0);
  }
  void TearDown() override {
    dkb_StopKeypadThread();
    gpio_StopInterruptThread();
    pmu_StopInterruptThread();
    gv_hw_HeciTaskNumber = 0;
    RtkStop();
    RtkCloseTimerDevice();
    din3_SetRestart(nullptr);
    hs_ResetNeighbourServices();
    HwFixture::TearDown();
  }

  static std::vector<std::string> Trace() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_trace;
  }
  static void ClearTrace() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_trace.clear();
  }
  // Waits (real time, bounded) until the trace has the line; false if not.
  static bool WaitFor(const std::string& line) {
    std::unique_lock<std::mutex> lk(g_mu);
    return g_cv.wait_for(lk, std::chrono::seconds(10), [&] {
      for (const auto& l : g_trace) {
        if (l == line) return true;
      }
      return false;
    });
  }
  static bool Has(const std::string& line) {
    for (const auto& l : Trace()) {
      if (l == line) return true;
    }
    return false;
  }

  // True once the keypad device was asked for `request`.
  static bool KeypadAsked(unsigned long request) {
    for (const plat::board::CallRecord& c : plat::board::FindDevice(plat::devices::KeypadDevice::kNode)->Calls()) {
      if (c.op == plat::board::Op::kIoctl && c.request == request && c.result == 0) return true;
    }
    return false;
  }

  static void SendToEnv(uint8_t from, RtkMessageId op, std::vector<uint8_t> params = {}) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + params.size())));
    if (!params.empty()) std::memcpy(RtkParams(m), params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_ENV), op, m);
  }
  static std::vector<uint8_t> Word(uint32_t w) {
    std::vector<uint8_t> v(4);
    std::memcpy(v.data(), &w, 4);
    return v;
  }
  static std::string Hex(uint32_t w) {
    uint8_t b[4];
    std::memcpy(b, &w, 4);
    char text[12];
    snprintf(text, sizeof text, "%02X%02X%02X%02X", b[0], b[1], b[2], b[3]);
    return text;
  }

  // Runs the power-on sequence to its end.
  void PowerOn() {
    SendToEnv(PID_ENV, HARI_ENV_INIT_ON_REQ);
    ASSERT_TRUE(WaitFor("ring_Init"));
    PassTime(0);
    ASSERT_EQ(hen_GetEnvState(), kEnvStateOn);
  }
  // The board clock moved on; the power-key timer of the start has run out
  // once a message sent after it was handled (the remote-headset barrier).
  void PassTime(plat::board::Nanos d) {
    Clock::Advance(d);
    ClearTrace();
    SendToEnv(PID_HACD, HACD_REMOTE_HEADSET_IND, {1});
    ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_MMI, MOBI_ENV_REMOTE_HEADSET_INFO_IND, "00")));
  }
};

TEST_F(EnvTest, PowerOnRunsItsStepsInOrder) {
  handset_testing::DefenceRecorder defences;
  gv_cyc_LightState = CYC_LIGHT_ON;
  gv_cyc_LcdState = 1;
  gv_cyc_ClockDisplay = 1;
  plat::devices::GpioSetLevel(kHacdHeadsetLine, false);  // the accessory check reports a headset line off
  SendToEnv(PID_ENV, HARI_ENV_INIT_ON_REQ);
  ASSERT_TRUE(WaitFor("ring_Init"));
  const std::string fmm_settings = Hex(0) + Hex(0x8000), fmm_others = Hex(31) + Hex(0xFFFF7FFF);
  const std::vector<std::string> expected = {
      Sent(PID_ENV, PID_ENV, HARI_ENV_INIT_ON_REQ),
      // 1: the register-access start, lights off, the flash writer's start
      "pmu 15=FFFFFF",  // HECI's start masks every source
      "pmu 29=00",
      Sent(PID_ENV, PID_FMM, MOBI_FMM_INIT_START_MODE_IND, "00000000"),
      Sent(PID_ENV, PID_FMM, MOBI_FMM_INIT_PARAM_REQ, fmm_settings),
      // 2: the settings section, then the others
      Sent(PID_FMM, PID_ENV, MOBI_FMM_INIT_PARAM_CNF, fmm_settings),
      Sent(PID_ENV, PID_FMM, MOBI_FMM_INIT_PARAM_REQ, fmm_others),
      Sent(PID_FMM, PID_ENV, MOBI_FMM_INIT_PARAM_CNF, fmm_others),
      Sent(PID_ENV, PID_CYC, CYC_READ_PA_IDENT_REQ),
      // 3 to 5
      Sent(PID_CYC, PID_ENV, CYC_READ_PA_IDENT_CNF),
      Sent(PID_ENV, PID_ENV, 0x8D39),
      Sent(PID_ENV, PID_MEA, MOBI_ENV_MEA_INIT_IND),
      Sent(PID_MEA, PID_ENV, MOBI_ENV_MEA_INIT_RSP),
      Sent(PID_ENV, PID_HBAT, MOBI_HBAT_INIT_REQ, "00"),
      // 6: the end of the sequence
      Sent(PID_HBAT, PID_ENV, MOBI_HBAT_INIT_CNF, "0001"),
      Sent(PID_ENV, PID_CLK, CLK_INIT_REQ, "01"),
      "pmu 3=02",
      "heci_Enable 375",
      Sent(PID_HACD, PID_HACD, HARI_HACD_RECO2_OFF_IND),  // the accessory check
      Sent(PID_ENV, PID_SPP, MOBI_ENV_PLUG_IN_IND, Hex(kEnvAccVibrator)),
      Sent(PID_ENV, PID_HBAT, MOBI_HBAT_START_DISCHARGE_REQ),
      Sent(PID_ENV, PID_SR, MOBI_ENV_INIT_SR_IND),
      Sent(PID_ENV, PID_ACC, MOBI_ENV_START_IND, "20"),
      Sent(PID_MAT, PID_EDP, MAT_ACC_LEV_IND, "02"),
      "ring_Init",
  };
  EXPECT_EQ(Trace(), expected);
  // Lights off in CYC's bytes, its LCD state and clock display kept.
  EXPECT_EQ(gv_cyc_LightState.load(), CYC_LIGHT_OFF);
  EXPECT_EQ(gv_cyc_LcdState.load(), 1);
  EXPECT_EQ(gv_cyc_ClockDisplay.load(), 1);
  // The board's PMU: sources 0, 2, 4, 5, 6, 8 and 9 unmasked, register 3
  // with its on-key bit, the backlight off.
  PassTime(0);
  EXPECT_EQ(plat::devices::PmuRegister(kPmuRegMask), 0x8A);
  EXPECT_EQ(plat::devices::PmuRegister(kPmuRegMask + 1), 0xFC);
  EXPECT_EQ(plat::devices::PmuRegister(kPmuRegMask + 2), 0xFF);
  EXPECT_EQ(plat::devices::PmuRegister(kPmuRegOnKey), 0x02);
  EXPECT_EQ(plat::devices::PmuRegister(kPmuRegBacklight), 0);
  EXPECT_TRUE(KeypadAsked(plat::devices::KeypadDevice::kStartScan));
  EXPECT_EQ(hen_GetEnvState(), kEnvStateOn);
  EXPECT_EQ(hen_EnvFlags(), kEnvFlagSwitchedOn);
  EXPECT_EQ(hen_AccessorySet(), kEnvAccVibrator);
  EXPECT_EQ(hen_GetBacklightLock(), 0);
  EXPECT_EQ(gv_hw_BacklightOn.load(), 1);
  EXPECT_TRUE(defences.All().empty());
}

TEST_F(EnvTest, PowerOnUnpacksTheMelodyLevelsFromTheirBlocks) {
  uint16_t offset = 0, size = 0;
  ASSERT_TRUE(eep::LocateBlock(0x0F02, &offset, &size));
  // Levels 1..5 = 1, 2, 3, 4, 5 in 6-bit fields from bit 31 down.
  const uint32_t word = 1u << 26 | 2u << 20 | 3u << 14 | 4u << 8 | 5u << 2;
  uint8_t* at = eep::RamImage(eep::HEE_SETTINGS_SECTION) + offset;
  at[0] = word >> 24, at[1] = word >> 16 & 0xFF, at[2] = word >> 8 & 0xFF, at[3] = word & 0xFF;
  PowerOn();
  for (int n = 0; n <= 5; ++n) EXPECT_EQ(hen_MelodyLevel(0, n), n) << n;
}

TEST_F(EnvTest, TheDefaultSettingsGiveRisingRingLevelsAndAVolumeThatPicksOne) {
  std::vector<uint8_t> image(eep::kSections[eep::HEE_SETTINGS_SECTION].size);
  ASSERT_TRUE(eep::FillDefaults(eep::HEE_SETTINGS_SECTION, image.data()));
  uint16_t offset = 0, size = 0;
  ASSERT_TRUE(eep::LocateBlock(0x0F02, &offset, &size));
  std::memcpy(eep::RamImage(eep::HEE_SETTINGS_SECTION) + offset, &image[offset], size);
  ASSERT_TRUE(eep::LocateBlock(eep::block::HEE_SOUNDSET_BITFIELDS, &offset, &size));
  std::memcpy(eep::RamImage(eep::HEE_SETTINGS_SECTION) + offset, &image[offset], size);
  PowerOn();
  EXPECT_EQ(hen_MelodyLevel(0, 0), 0);
  for (int n = 1; n <= 5; ++n) EXPECT_GT(hen_MelodyLevel(0, n), hen_MelodyLevel(0, n - 1)) << n;
  const int volume = (image[offset + 1] >> 1) & 7;
  EXPECT_GT(volume, 1) << "the default volume is not the lowest";
  EXPECT_LE(volume, 5);
}

TEST_F(EnvTest, SwitchOffConfirmedByTheFlashWriterPowersTheBoardOff) {
  g_fmm_confirms_switch_off = false;
  PowerOn();
  ClearTrace();
  gv_cyc_LightState = CYC_LIGHT_ON;
  gv_cyc_LcdState = 1;
  gv_cyc_ClockDisplay = 0;
  const uint32_t counter = 0x8E3A1C47;  // the RTC's seconds
  for (unsigned i = 0; i < kClkRtcRegisters; ++i) {
    plat::devices::PmuSetRegister(static_cast<int>(kClkRtcFirstRegister + i), static_cast<uint8_t>(counter >> (8 * i)));
  }
  uint8_t* saved = hfd2_30ReadBlockNameInRamImage(kClkClockSaveBlock);
  ASSERT_NE(saved, nullptr);
  std::memset(saved, 0xEE, 6);
  dsmc0_SetModeBits(kDsmcModeActive, 0);
  SendToEnv(PID_MMI, MOBI_ENV_SWITCHOFF_REQ, {1});
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_FMM, MOBI_FMM_SWITCH_OFF_REQ)));
  SendToEnv(PID_FMM, MOBI_FMM_SWITCH_OFF_CNF);
  ASSERT_TRUE(WaitFor("pmu 3=03"));
  // Lights off, the LCD state of an unlocked keypad, the clock display on.
  EXPECT_EQ(gv_cyc_LightState.load(), CYC_LIGHT_OFF);
  EXPECT_EQ(gv_cyc_LcdState.load(), 0);
  EXPECT_EQ(gv_cyc_ClockDisplay.load(), 1);
  const std::vector<std::string> expected = {
      Sent(PID_MMI, PID_ENV, MOBI_ENV_SWITCHOFF_REQ, "01"),
      Sent(PID_ENV, PID_FMM, MOBI_FMM_SWITCH_OFF_REQ),
      Sent(PID_FMM, PID_ENV, MOBI_FMM_SWITCH_OFF_CNF),
      // the power off: display and backlight off, SIM, Wi-Fi, register 3 bit 0
      "lcd 4 0",
      "lcd 1 0",
      "pmu 29=00",
      "wlc_down",
      "pmu 3=03",
  };
  EXPECT_EQ(Trace(), expected);
  // The date and time went into their settings block; the SIM interface is
  // powered down.
  const RtcRecord now = clk_RecordFromCounter(counter);
  EXPECT_EQ(std::vector<uint8_t>(saved, saved + 6),
            (std::vector<uint8_t>{now.year, now.month, now.day, now.weekday, now.hour, now.minute}));
  EXPECT_EQ(dsmc0_Mode() & kDsmcModeActive, 0);
  SendToEnv(PID_HACD, HACD_PLUG_IN_IND, Word(kEnvAccHeadset));
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_PLUG_IN_IND, Hex(kEnvAccHeadset))));
  EXPECT_EQ(hen_GetEnvState(), kEnvStateSwitchingOff);
  // The board's PMU after the power off (ENV has handled a message since).
  EXPECT_EQ(plat::devices::PmuRegister(kPmuRegOnKey), 0x03);
  EXPECT_EQ(plat::devices::PmuRegister(kPmuRegBacklight), 0);
}

TEST_F(EnvTest, SwitchOffWithoutTheFlashWriterPowersOffAfterSixtySecondsOfBoardTime) {
  g_fmm_confirms_switch_off = false;
  PowerOn();
  SendToEnv(PID_MMI, MOBI_ENV_SWITCHOFF_REQ, {1});
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_FMM, MOBI_FMM_SWITCH_OFF_REQ)));
  Clock::Advance(60 * kSeconds);
  // A headset plugged in during the switch-off is the barrier: handled, no
  // power off yet.
  SendToEnv(PID_HACD, HACD_PLUG_IN_IND, Word(kEnvAccHeadset));
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_PLUG_IN_IND, Hex(kEnvAccHeadset))));
  EXPECT_FALSE(Has("pmu 3=03"));
  Clock::Advance(100 * kMillis);
  EXPECT_TRUE(WaitFor("pmu 3=03"));
}

// A failed read of register 3 leaves its bits alone: no write of a value
// built on an unknown byte; the power off still writes its own bit.
TEST_F(EnvTest, FailedControlRegisterReadWritesNoStaleBits) {
  PowerOn();
  plat::devices::PmuSetRegister(kPmuRegOnKey, 0x42);
  auto pmu = plat::board::FindDevice("/dev/pmu");
  pmu->InjectFault(plat::board::Op::kIoctl, plat::devices::kPmuReadRegisters, EIO, 1 << 20);
  ClearTrace();
  SendToEnv(PID_MMI, MOBI_ENV_SWITCHOFF_REQ, {0});  // the cancel sets the power-hold bit
  PassTime(0);
  SendToEnv(PID_MMI, MOBI_ENV_SWITCHOFF_REQ, {1});
  ASSERT_TRUE(WaitFor(Sent(PID_FMM, PID_ENV, MOBI_FMM_SWITCH_OFF_CNF)));
  ASSERT_TRUE(WaitFor("pmu 3=01"));
  std::vector<std::string> writes;
  for (const auto& l : Trace()) {
    if (l.rfind("pmu 3=", 0) == 0) writes.push_back(l);
  }
  EXPECT_EQ(writes, std::vector<std::string>{"pmu 3=01"});
  pmu->ClearFaults();
}

TEST_F(EnvTest, CancelledSwitchOffStopsBothTimersAndStays) {
  PowerOn();
  PassTime(3 * kSeconds);  // the start's power-key timer has run out
  SendToEnv(PID_ENV, HARI_ENV_ONKEY_IND);
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_SWITCHOFF_IND, "00")));
  EXPECT_EQ(RtkTimerExtractValue(ENV_TIMER_HARD) > 0, true);
  SendToEnv(PID_MMI, MOBI_ENV_SWITCHOFF_REQ, {0});
  PassTime(0);
  EXPECT_EQ(RtkTimerExtractValue(ENV_TIMER_HARD), 0u);
  EXPECT_EQ(RtkTimerExtractValue(ENV_ONKEY_TIMER), 0u);
  PassTime(61 * kSeconds);
  EXPECT_FALSE(Has("pmu 3=03"));
  EXPECT_EQ(hen_GetEnvState(), kEnvStateOn);
}

TEST_F(EnvTest, PowerKeyStartsTheSwitchOffOnceAndPowersOffWithoutAnAnswer) {
  PowerOn();
  PassTime(3 * kSeconds);
  // The GPIO thread has enabled the keypad's line.
  for (int i = 0; i < 10000 && !(plat::devices::GpioInterruptsEnabled() >> kGpioLineReco2 & 1u); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(plat::devices::GpioInterruptsEnabled() >> kGpioLineReco2 & 1u);
  SendToEnv(PID_ENV, HARI_ENV_ONKEY_IND);
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_SWITCHOFF_IND, "00")));
  std::vector<std::string> expected = {
      Sent(PID_ENV, PID_ENV, HARI_ENV_ONKEY_IND),
      "pmu 3=02",
      "heci_Disable 375",
      Sent(PID_ENV, PID_SPP, MOBI_ENV_SWITCHOFF_IND, "00"),
  };
  const std::vector<std::string> trace = Trace();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(trace.begin() + 2, trace.end()), expected);
  EXPECT_EQ(plat::devices::PmuRegister(kPmuRegMask), 0xFF);
  EXPECT_EQ(plat::devices::PmuRegister(kPmuRegMask + 1), 0xFF);
  // The keypad stopped, its line's interrupt disabled.
  EXPECT_TRUE(KeypadAsked(plat::devices::KeypadDevice::kStopScan));
  EXPECT_EQ(plat::devices::GpioInterruptsEnabled() >> kGpioLineReco2 & 1u, 0u);
  // A second hold only sets register 3 bit 1.
  PassTime(0);
  SendToEnv(PID_ENV, HARI_ENV_ONKEY_IND);
  PassTime(0);
  EXPECT_FALSE(Has(Sent(PID_ENV, PID_SPP, MOBI_ENV_SWITCHOFF_IND, "00")));
  PassTime(59 * kSeconds);
  EXPECT_FALSE(Has("pmu 3=03"));
  Clock::Advance(2 * kSeconds);
  EXPECT_TRUE(WaitFor("pmu 3=03"));
}

// A low battery's switch-off cannot hang on a silent MMI: the board is
// powered off 60 s later, as after the power key.
TEST_F(EnvTest, LowBatterySwitchOffPowersOffWithoutAnAnswer) {
  PowerOn();
  PassTime(3 * kSeconds);
  SendToEnv(PID_HBAT, MOBI_HBAT_BATTERY_LOW_IND);
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_SWITCHOFF_IND, "01")));
  EXPECT_GT(RtkTimerExtractValue(ENV_TIMER_HARD), 0u);
  PassTime(59 * kSeconds);
  EXPECT_FALSE(Has("pmu 3=03"));
  Clock::Advance(2 * kSeconds);
  EXPECT_TRUE(WaitFor("pmu 3=03"));
}

TEST_F(EnvTest, HeadsetAndCarkitSelectTheirAudioOrgans) {
  PowerOn();
  struct Step {
    RtkMessageId op;
    uint32_t word;
    const char* organ;
  };
  const Step steps[] = {
      {HACD_PLUG_IN_IND, kEnvAccCarkit, "0C"},   // carkit alone: 12
      {HACD_PLUG_IN_IND, kEnvAccHeadset, "0D"},  // headset into the carkit: 13
      {HACD_PLUG_OUT_IND, kEnvAccCarkit, "05"},  // the carkit goes: 5
      {HACD_PLUG_OUT_IND, kEnvAccHeadset, "02"}, // the last one goes: 2
  };
  for (const Step& s : steps) {
    ClearTrace();
    SendToEnv(PID_HACD, s.op, Word(s.word));
    EXPECT_TRUE(WaitFor(Sent(PID_ENV, PID_HAU, MOBI_HAU_SET_DEFAULT_ORGAN_REQ, s.organ))) << s.organ;
  }
  SendToEnv(PID_HACD, HACD_PLUG_IN_IND, Word(kEnvAccHeadset));
  SendToEnv(PID_HACD, HACD_PLUG_OUT_IND, Word(kEnvAccHeadset));
  ClearTrace();
  SendToEnv(PID_HACD, HACD_PLUG_IN_IND, Word(kEnvAccCarkit | kEnvAccHeadset));
  EXPECT_TRUE(WaitFor(Sent(PID_ENV, PID_HAU, MOBI_HAU_SET_DEFAULT_ORGAN_REQ, "05")));
}

TEST_F(EnvTest, ChargerMovesToTheChargerStateAndBack) {
  handset_testing::DefenceRecorder defences;
  PowerOn();
  ClearTrace();
  SendToEnv(PID_HACD, HACD_PLUG_IN_IND, Word(kEnvAccCharger));
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_PLUG_IN_IND, Hex(kEnvAccCharger))));
  EXPECT_TRUE(Has(Sent(PID_ENV, PID_HBAT, MOBI_HBAT_START_CHARGE_REQ, "0100")));
  PassTime(0);
  EXPECT_EQ(hen_GetEnvState(), kEnvStateOnCharger);
  EXPECT_EQ(hen_EnvFlags() & kEnvFlagCharger, kEnvFlagCharger);
  // A rejected charger adds its bit and stays.
  SendToEnv(PID_HBAT, MOBI_HBAT_WRONG_CHARGER_PLUGGED_IND);
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_PLUG_IN_IND, Hex(kEnvAccWrongCharger))));
  EXPECT_EQ(hen_GetEnvState(), kEnvStateOnCharger);
  SendToEnv(PID_HACD, HACD_PLUG_OUT_IND, Word(kEnvAccCharger));
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_PLUG_OUT_IND, Hex(kEnvAccCharger))));
  EXPECT_TRUE(Has(Sent(PID_ENV, PID_HBAT, MOBI_HBAT_START_DISCHARGE_REQ)));
  PassTime(0);
  EXPECT_EQ(hen_GetEnvState(), kEnvStateOn);
  EXPECT_EQ(hen_EnvFlags() & kEnvFlagCharger, 0);
  EXPECT_TRUE(defences.All().empty());
}

TEST_F(EnvTest, UnexpectedMessageIsTwoNonBlockingDefences) {
  handset_testing::DefenceRecorder defences;
  PowerOn();
  SendToEnv(PID_HBAT, MOBI_HBAT_WRONG_CHARGER_PLUGGED_IND);  // no row in ENV_STATE_ON
  PassTime(0);
  EXPECT_EQ(defences.All(), (std::vector<handset_testing::DefenceRecorder::Report>{
                                {DIN3_NO_BLOCKING, 0x3C6E0000u + MOBI_HBAT_WRONG_CHARGER_PLUGGED_IND},
                                {DIN3_NO_BLOCKING, 0x3C056D04u}}));
}

TEST_F(EnvTest, BatteryStatusStartsTheSimOnceAndGoesToTheSupervisor) {
  PowerOn();
  ClearTrace();
  SendToEnv(PID_HBAT, MOBI_HBAT_CHARGE_LEVEL_IND, {0x11, 0x22, 0x01, 0x44});
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_BAT_STATUS_IND, "1122010044000000")));
  SendToEnv(PID_HBAT, MOBI_HBAT_CHARGE_LEVEL_IND, {0x11, 0x22, 0x00, 0x44});
  ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_BAT_STATUS_IND, "1122000044000000")));
  int starts = 0;
  for (const auto& l : Trace()) starts += l == Sent(PID_SAP, PID_HSMC, TDA_INIT_REQ);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(hen_ChargingFlag(), 0);
}

// A second run of the kernel in the same program starts ENV afresh: its
// first battery status starts the SIM again.
TEST_F(EnvTest, EachKernelRunStartsTheSimAtItsFirstBatteryStatus) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    if (run > 0) {
      TearDown();
      SetUp();
      ASSERT_FALSE(HasFatalFailure());
    }
    PowerOn();
    ClearTrace();
    SendToEnv(PID_HBAT, MOBI_HBAT_CHARGE_LEVEL_IND, {0x11, 0x22, 0x01, 0x44});
    ASSERT_TRUE(WaitFor(Sent(PID_ENV, PID_SPP, MOBI_ENV_BAT_STATUS_IND, "1122010044000000")));
    EXPECT_TRUE(Has(Sent(PID_SAP, PID_HSMC, TDA_INIT_REQ)));
  }
}

TEST_F(EnvTest, LineTestSequenceStepsOnTheBoardClock) {
  PowerOn();
  SendToEnv(PID_EDP, 0x0629);
  SendToEnv(PID_DKBD, 0x1223, {23});
  ASSERT_TRUE(WaitFor("fill F800"));
  for (const char* next : {"fill 07E0", "fill 001F", "fill FFFF", "fill 0000", "pmu 29=C8"}) {
    Clock::Advance(1100 * kMillis);
    ASSERT_TRUE(WaitFor(next)) << next;
  }
  ClearTrace();
  Clock::Advance(3100 * kMillis);
  ASSERT_TRUE(WaitFor("melody 1 5 5"));
  Clock::Advance(2100 * kMillis);
  ASSERT_TRUE(WaitFor("vibrator 1"));
  EXPECT_TRUE(Has("melody stop"));
  Clock::Advance(2100 * kMillis);
  ASSERT_TRUE(WaitFor("vibrator 0"));
  EXPECT_EQ(gv_hen_LineTestFlag.load(), 1);
  ClearTrace();
  SendToEnv(PID_DKBD, 0x1223, {30});
  ASSERT_TRUE(WaitFor("text 112"));
  EXPECT_EQ(gv_hen_LineTestFlag.load(), 0);
}

// The self-test runs the same steps in the caller's thread and returns
// once the board clock has passed them all.
TEST_F(EnvTest, SelfTestRunsTheStepsAndReturnsWhenDone) {
  const auto sleeping = [] {
    for (int i = 0; i < 10000 && Clock::Waiters() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Clock::Waiters() > 0;
  };
  PowerOn();
  ClearTrace();
  std::atomic<bool> done{false};
  std::thread run([&done] {
    hw_RunSelfTest();
    done = true;
  });
  ASSERT_TRUE(WaitFor("fill F800"));
  for (const char* next : {"fill 07E0", "fill 001F", "fill FFFF", "fill 0000", "pmu 29=C8", "melody 1 5 5",
                           "vibrator 1"}) {
    ASSERT_TRUE(sleeping());
    EXPECT_FALSE(done.load());
    Clock::Advance(3 * kSeconds);
    ASSERT_TRUE(WaitFor(next)) << next;
  }
  ASSERT_TRUE(sleeping());
  Clock::Advance(2 * kSeconds);
  run.join();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(Has("melody stop"));
  EXPECT_TRUE(Has("vibrator 0"));
}

// The restart after the fourth blocking defence, with ENV's restart
// installed by its power-on: display off, the system stop, Wi-Fi down, and
// the reset 10 s of board time later.
TEST_F(EnvTest, DefenceRestartStopsTheSystemThenResetsOnTheBoardClock) {
  REQUIRE_FRESH_DEFENCE_COUNT();
  PowerOn();
  ClearTrace();
  for (uint32_t code : {0x22010702u, 0x3d021d01u, 0x2e020103u}) din3_0GeneralDefense(DIN3_BLOCKING, code);
  EXPECT_TRUE(InitRequests().empty());
  din3_0GeneralDefense(DIN3_BLOCKING, 0x6e010203);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"lcd 4 0", "lcd 1 0", "pmu 29=00", "wlc_down"}));
  EXPECT_EQ(InitRequests(), std::vector<plat::os::InitRequest>{plat::os::InitRequest::kSystemStop});
  Clock::Advance(10 * kSeconds - 1);
  EXPECT_TRUE(Resets().empty());
  Clock::Advance(1);
  EXPECT_EQ(Resets(), std::vector<std::string>{"forced"});
  PassTime(0);  // the start's power-key timer has been taken
}

// ---- ENV's bytes and calls as the lights and the keypad driver see them -----

// ENV's display states are the cycle process's: the line test's display
// reaches CYC's bytes.
TEST_F(EnvTest, DisplayStateCallsReachTheCycleProcess) {
  cyc_Reset();
  hen_Init();
  StandIns s = StandInServices();
  Install(s);
  PowerOn();
  EXPECT_EQ(gv_cyc_LightState.load(), CYC_LIGHT_OFF);
  gv_cyc_LcdState = 0;
  gv_cyc_ClockDisplay = 1;
  SendToEnv(PID_EDP, 0x0629);
  ASSERT_TRUE(WaitFor("lcd 4 1"));
  EXPECT_EQ(gv_cyc_LightState.load(), CYC_LIGHT_ON);
  EXPECT_EQ(gv_cyc_LcdState.load(), 1);
  EXPECT_EQ(gv_cyc_ClockDisplay.load(), 0);
  ClearTrace();
  SendToEnv(PID_DKBD, 0x1223, {30});
  ASSERT_TRUE(WaitFor("text 112"));
  EXPECT_EQ(gv_cyc_LightState.load(), CYC_LIGHT_DIMMED);
}

// The keypad lock and the charging flag that ENV keeps are the ones the
// main light reads: either makes the light only dim.
TEST_F(EnvTest, KeypadLockAndChargingReachTheMainLight) {
  PowerOn();
  const struct {
    const char* what;
    uint8_t from;
    RtkMessageId op;
    std::vector<uint8_t> set, clear;
  } cases[] = {
      {"keypad lock", PID_MMI, MOBI_ENV_KEYLOCK_IND, {1}, {0}},
      {"charging", PID_HBAT, MOBI_HBAT_CHARGE_LEVEL_IND, {15, 0, 1, 0}, {15, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    for (bool set : {true, false}) {
      SendToEnv(c.from, c.op, set ? c.set : c.clear);
      PassTime(0);  // handled
      cyc_Reset();
      hen_MainLightOn();
      EXPECT_EQ(gv_cyc_LightState.load(), set ? CYC_LIGHT_DIMMED : CYC_LIGHT_ON) << c.what << " " << set;
      dpw0_2SleepModeAllowed(kCycSleepVoter);
    }
  }
  cyc_Reset();
}

// The line-test start puts the keypad driver in line-test mode: a press of
// a test key goes from DKBD to ENV, which acts on it.
TEST_F(EnvTest, LineTestStartPutsTheKeypadDriverInLineTestMode) {
  PowerOn();
  SendToEnv(PID_EDP, 0x0629);
  ASSERT_TRUE(WaitFor("lcd 4 1"));
  ClearTrace();
  RtkSemConsume(0);
  dkb0_4StoreKeyInRolledBuffer(kDkbPressed, 1);
  RtkSemProduce(0);
  RtkReceived delivery{};
  delivery.kind = kRtkReceivedEvent;
  dkb0_3TreatKeyEvent(&delivery);  // DKBD's delivery of the stored press
  ASSERT_TRUE(WaitFor("fill F800"));
  for (const auto& l : Trace()) EXPECT_EQ(l.find(Sent(PID_DKBD, PID_HKBD, HARI_DKBD_PH_KEY_PRESSED_IND)), std::string::npos) << l;
}

}  // namespace
