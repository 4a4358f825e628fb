#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/cyc/cyc_statistics.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/hw/acc/hacd.h"
#include "handset_app/hw/bat/bat_adc.h"
#include "handset_app/hw/bat/hbat.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/hw/kbd/kbd.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/dev_io.h"

std::atomic<uint8_t> gv_cyc_LightState{CYC_LIGHT_OFF};
std::atomic<uint8_t> gv_cyc_LcdState{0};
std::atomic<uint8_t> gv_cyc_ClockDisplay{1};
std::atomic<uint8_t> gv_cyc_LcdBlanked{0};

namespace {

using cyc_detail::FirstSave;
using cyc_detail::OnDebugErrorReq;
using cyc_detail::OnDebugReq;
using cyc_detail::OnDebugTimer;

constexpr uint8_t kEndless = 255;
constexpr uint8_t kContrastDefault = 9;
constexpr uint8_t kContrastBase = 56;
constexpr uint8_t kContrastOutOfRange = 65;

constexpr RtkTimerId Timer(uint32_t id) { return id; }

// One light cycle (main light or backlight).
struct Cycle {
  uint32_t on_ms = 0;
  uint16_t off_ms = 0;
  uint16_t counter = 0;  // 255: endless; 0: no further cycle
  RtkTimerId on_timer;
  RtkTimerId off_timer;
};

struct Leds {
  uint8_t colour = 0;
  uint16_t on_ms = 0;
  uint16_t off_ms = 0;
  uint8_t phase = 0;   // 0 on phase, 1 off phase
  uint8_t melody = 0;  // melody flashes since the last melody end
};

// The main light is also switched by other tasks (look engine, settings).
std::recursive_mutex g_light_mu;
Cycle g_main{0, 0, 0, Timer(CYC_MAINLIGHT_ON_TIMER), Timer(CYC_MAINLIGHT_OFF_TIMER)};
Cycle g_back{0, 0, 0, Timer(CYC_BACKLIGHT_ON_TIMER), Timer(CYC_BACKLIGHT_OFF_TIMER)};

// The melody LED calls come from the melody process's task.
std::mutex g_led_mu;
Leds g_leds;

// The headset-jack poll (CYC's task; the accessory process starts and stops
// its timer from the same task).
bool g_earjack_pressed = false;
uint32_t g_earjack_interval = kCycEarjackPollTicks;
std::atomic<void (*)()> g_earjack_pressed_call{dkb_EarjackKeyPressed};
std::atomic<void (*)()> g_earjack_released_call{dkb_EarjackKeyReleased};

void SendEmpty(uint8_t to_pid, RtkMessageId id) {
  void* m = RtkGetMemory(sizeof(RtkMessage));
  if (m == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_CYC), RtkAddress(0, to_pid), id, m);
}

void Start(RtkTimerId id, uint32_t ticks) { RtkStartTimer(id, kCycTask, ticks, 1); }
void Stop(RtkTimerId id) { RtkStopTimer(id); }
// Starts the timer anew, also when it runs.
void Restart(RtkTimerId id, uint32_t ticks) {
  Stop(id);
  Start(id, ticks);
}

void Dim() {
  gv_cyc_LightState = CYC_LIGHT_DIMMED;
  gv_cyc_LcdState = 1;
  gv_cyc_ClockDisplay = 0;
  hs_Services<HsDisplayServices>().lcd_Control(4, 0);
  pmu_WriteRegister(kPmuRegBacklight, kPmuBacklightOff);
}

void Off() {
  gv_cyc_LightState = CYC_LIGHT_OFF;
  gv_cyc_LcdState = gv_hen_KeypadLock & 1;
  gv_cyc_ClockDisplay = 1;
}

void FullOff() {
  std::lock_guard<std::recursive_mutex> lk(g_light_mu);
  if (gv_cyc_LightState == CYC_LIGHT_DIMMED) {
    Off();
    const HsMmiServices& mmi = hs_Services<HsMmiServices>();
    if (mmi.lk_IsInCall() || mmi.lk_IsMmiStateWap()) {
      hs_Services<HsDisplayServices>().lcd_Control(1, 0);
      gv_cyc_LcdBlanked = 1;
    } else {
      SendEmpty(PID_MMI, MOBI_CYC_MAINLIGHT_FULL_OFF_IND);
    }
  }
  Stop(Timer(CYC_MAINLIGHT_MIN_OFF_TIMER));
}

// ---- Light cycles ---------------------------------------------------------

struct LightCalls {
  void (*on)();
  void (*off)();
};

// A new cycle; dropped while an endless one runs.
bool Begin(Cycle* c, uint32_t on_ms, uint16_t off_ms, uint16_t count) {
  if (c->counter == kEndless) return false;
  c->counter = count == 0 ? kEndless : static_cast<uint16_t>(count - 1);
  c->on_ms = on_ms;
  c->off_ms = off_ms;
  return true;
}

void CountDown(Cycle* c) {
  if (c->counter != kEndless) --c->counter;
}

void OnPhaseEnded(Cycle* c, LightCalls calls) {
  if (c->off_ms != 0) {
    calls.off();
    Restart(c->off_timer, cyc_MsToTicks(c->off_ms));
    return;
  }
  if (c->counter == 0) {
    calls.off();
    return;
  }
  CountDown(c);
  Restart(c->on_timer, cyc_MsToTicks(c->on_ms));
}

void OffPhaseEnded(Cycle* c, LightCalls calls) {
  if (c->counter == 0) return;
  CountDown(c);
  calls.on();
  Restart(c->on_timer, cyc_MsToTicks(c->on_ms));
}

void Deactivate(Cycle* c, LightCalls calls) {
  calls.off();
  c->counter = 0;
  Stop(c->on_timer);
  Stop(c->off_timer);
}

constexpr LightCalls kMainCalls{hen_MainLightOn, hen_MainLightOff};
constexpr LightCalls kBackCalls{hen_SwitchBacklightOn, hen_SwitchBacklightOff};

// The size the sender gave the request.
bool Holds(const RtkReceived* r, size_t size) {
  size_t held = 0;
  return RtkIsLiveBlock(r->message, &held) && held >= size && r->message->length >= size;
}

const RtkTransition* Unexpected(RtkReceived* r) {
  uint32_t code = kCycDefUnexpectedEvent;
  if (r->kind == kRtkReceivedMessage) code = kCycDefUnexpectedMessage + r->message->op;
  if (r->kind == kRtkReceivedTimer) code = kCycDefUnexpectedTimer + RtkTimerMessage(r->timer_id());
  din3_0GeneralDefense(DIN3_NO_BLOCKING, code);
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kCycDefUnexpected);
  return nullptr;
}

const RtkTransition* OnActiveMainlight(RtkReceived* r) {
  if (!Holds(r, sizeof(CycMainlightReq))) return Unexpected(r);
  const auto* q = reinterpret_cast<const CycMainlightReq*>(r->message);
  std::lock_guard<std::recursive_mutex> lk(g_light_mu);
  if (!Begin(&g_main, q->on_ms, q->off_ms, q->count)) return nullptr;
  hen_MainLightOn();
  Stop(Timer(CYC_MAINLIGHT_MIN_OFF_TIMER));
  // The new period counts from this request, not from an earlier one.
  Stop(g_main.off_timer);
  Restart(g_main.on_timer, cyc_MsToTicks(g_main.on_ms));
  return nullptr;
}

const RtkTransition* OnMainlightOnTimer(RtkReceived*) {
  std::lock_guard<std::recursive_mutex> lk(g_light_mu);
  OnPhaseEnded(&g_main, kMainCalls);
  return nullptr;
}

const RtkTransition* OnMainlightOffTimer(RtkReceived*) {
  std::lock_guard<std::recursive_mutex> lk(g_light_mu);
  OffPhaseEnded(&g_main, kMainCalls);
  return nullptr;
}

const RtkTransition* OnMainlightMinOffTimer(RtkReceived*) {
  std::lock_guard<std::recursive_mutex> lk(g_light_mu);
  if (g_main.off_ms != 0) {
    FullOff();
    Restart(g_main.off_timer, cyc_MsToTicks(g_main.off_ms));
  } else if (g_main.counter == 0) {
    FullOff();
  } else {
    CountDown(&g_main);
    Restart(Timer(CYC_MAINLIGHT_MIN_OFF_TIMER), kCycMinOffTicks);
  }
  return nullptr;
}

const RtkTransition* OnDeactiveMainlight(RtkReceived*) {
  std::lock_guard<std::recursive_mutex> lk(g_light_mu);
  Deactivate(&g_main, kMainCalls);
  return nullptr;
}

const RtkTransition* OnActiveBacklight(RtkReceived* r) {
  if (!Holds(r, sizeof(CycBacklightReq))) return Unexpected(r);
  const auto* q = reinterpret_cast<const CycBacklightReq*>(r->message);
  if (!Begin(&g_back, q->on_ms, q->off_ms, q->count)) return nullptr;
  hen_SwitchBacklightOn();
  Stop(g_back.off_timer);
  Restart(g_back.on_timer, cyc_MsToTicks(g_back.on_ms));
  return nullptr;
}

const RtkTransition* OnBacklightOnTimer(RtkReceived*) {
  OnPhaseEnded(&g_back, kBackCalls);
  return nullptr;
}

const RtkTransition* OnBacklightOffTimer(RtkReceived*) {
  OffPhaseEnded(&g_back, kBackCalls);
  return nullptr;
}

const RtkTransition* OnDeactiveBacklight(RtkReceived*) {
  Deactivate(&g_back, kBackCalls);
  return nullptr;
}

// ---- LEDs -----------------------------------------------------------------

void LedOn(bool on) { pmu_WriteRegister(kPmuRegMelodyLight, on ? kPmuBacklightOn : kPmuBacklightOff); }

const RtkTransition* OnServiceLed(RtkReceived* r) {
  if (!Holds(r, sizeof(CycServiceLedReq))) return Unexpected(r);
  const auto* q = reinterpret_cast<const CycServiceLedReq*>(r->message);
  std::lock_guard<std::mutex> lk(g_led_mu);
  g_leds.colour = q->colour;
  g_leds.on_ms = q->on_ms;
  g_leds.off_ms = q->off_ms;
  Stop(Timer(CYC_PAGING_LED_TIMER));
  if (g_leds.colour == 0) {
    LedOn(false);
    return nullptr;
  }
  LedOn(true);
  g_leds.phase = 0;
  Start(Timer(CYC_PAGING_LED_TIMER), cyc_MsToTicks(g_leds.on_ms));
  return nullptr;
}

const RtkTransition* OnPagingLedTimer(RtkReceived*) {
  std::lock_guard<std::mutex> lk(g_led_mu);
  const bool on = g_leds.phase == 1;
  LedOn(on);
  g_leds.phase = on ? 0 : 1;
  Start(Timer(CYC_PAGING_LED_TIMER), cyc_MsToTicks(on ? g_leds.on_ms : g_leds.off_ms));
  return nullptr;
}

// ---- Look engine tick -------------------------------------------------------

const RtkTransition* OnLookTimerStart(RtkReceived*) {
  Start(Timer(CYC_MMI_APPLICATION_TIMER), kCycLookTickTicks);
  return nullptr;
}

const RtkTransition* OnLookTimerStop(RtkReceived*) {
  Stop(Timer(CYC_MMI_APPLICATION_TIMER));
  return nullptr;
}

const RtkTransition* OnLookTick(RtkReceived*) {
  Start(Timer(CYC_MMI_APPLICATION_TIMER), kCycLookTickTicks);
  hs_Services<HsMmiServices>().lk4_13TimerInterrupt();
  return nullptr;
}

// ---- Headset-jack key -------------------------------------------------------

// A read that failed: the key is left as it is and the next poll waits
// longer, up to the bound.
void EarjackFailed(uint32_t code) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, code);
  g_earjack_interval = std::min(g_earjack_interval * 2, kCycEarjackMaxPollTicks);
}

void EarjackPoll() {
  int fd = plat_open("/dev/auxadc1", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    EarjackFailed(kCycDefAdcOpen);
    return;
  }
  uint8_t b[2] = {0, 0};
  const ssize_t n = plat_read(fd, b, sizeof b);
  plat_close(fd);
  if (n != static_cast<ssize_t>(sizeof b)) {
    EarjackFailed(kCycDefAdcRead);
    return;
  }
  g_earjack_interval = kCycEarjackPollTicks;
  const uint16_t v = static_cast<uint16_t>(b[0] << 8 | b[1]);
  if (v <= kCycEarjackPressedMax) {
    if (!g_earjack_pressed) {
      g_earjack_pressed = true;
      if (auto call = g_earjack_pressed_call.load()) call();
    }
  } else if (v >= kCycEarjackReleasedMin) {
    if (g_earjack_pressed) {
      g_earjack_pressed = false;
      if (auto call = g_earjack_released_call.load()) call();
    }
  } else {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kCycDefAdcBetween);
  }
}

const RtkTransition* OnEarjackTimer(RtkReceived*) {
  EarjackPoll();
  Start(Timer(CYC_EARJACK_KEY_CHECK_TIMER), g_earjack_interval);
  return nullptr;
}

// ---- Radio temperature ---------------------------------------------------------

// The battery monitor takes the handset's fixed temperature reading.
void RadioTemperature() {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + sizeof(uint16_t)));
  if (m == nullptr) return;
  const uint16_t count = bat_TempToCount(kHbatFixedTemperature);
  std::memcpy(RtkParams(m), &count, sizeof count);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_CYC), RtkAddress(0, PID_HBAT), HBAT_ADC_TEMP_IND, m);
}

const RtkTransition* OnRadioTempStart(RtkReceived*) {
  Start(Timer(CYC_RADIO_TEMP_TIMER), kCycRadioTempTicks);
  return nullptr;
}

const RtkTransition* OnRadioTempTimer(RtkReceived*) {
  RadioTemperature();
  Start(Timer(CYC_RADIO_TEMP_TIMER), kCycRadioTempTicks);
  return nullptr;
}

const RtkTransition* OnRadioTempStop(RtkReceived*) {
  Stop(Timer(CYC_RADIO_TEMP_TIMER));
  return nullptr;
}

// ---- Setup features for the environment -------------------------------------

std::atomic<uint8_t> g_setup_read{0};

// The setup-features block comes back to CYC as a read confirmation.
const RtkTransition* OnReadPaIdent(RtkReceived*) {
  auto* cnf = static_cast<eep::FmmBlockCnf*>(RtkGetMemory(sizeof(eep::FmmBlockCnf)));
  if (cnf == nullptr) return nullptr;
  cnf->id = kCycSetupFeaturesBlock;
  cnf->pad[0] = cnf->pad[1] = 0;
  std::memset(cnf->bytes, 0, sizeof cnf->bytes);
  if (const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kCycSetupFeaturesBlock))
    std::memcpy(cnf->bytes, block, kCycSetupFeaturesBytes);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_CYC), RtkAddress(0, PID_CYC), MOBI_FMM_READ_BLOCKNAME_CNF, cnf);
  return nullptr;
}

const RtkTransition* OnReadBlockCnf(RtkReceived* r) {
  if (!Holds(r, offsetof(eep::FmmBlockCnf, bytes))) return Unexpected(r);
  const auto* cnf = reinterpret_cast<const eep::FmmBlockCnf*>(r->message);
  if (cnf->id == kCycSetupFeaturesBlock) {
    g_setup_read = 1;
    SendEmpty(PID_ENV, CYC_READ_PA_IDENT_CNF);
  } else if (cnf->id == kCycStatisticsBlock) {
    if (!Holds(r, offsetof(eep::FmmBlockCnf, bytes) + sizeof(CycStatisticsRecord))) return Unexpected(r);
    FirstSave(cnf->bytes);
  }
  return nullptr;
}

// ---- Others -----------------------------------------------------------------

const RtkTransition* OnRefreshRegistration(RtkReceived* r) {
  hs_Services<HsNetworkSupervisorServices>().spn_RefreshRegistrationDisplay(r->message);
  return nullptr;
}

const RtkTransition* Ignore(RtkReceived*) { return nullptr; }

// The handler of a row that kicks the board's watchdog first.
template <RtkHandler handler>
const RtkTransition* Kicking(RtkReceived* r) {
  din2_29StartWDTTimer();
  return handler(r);
}

}  // namespace

// The rows of the two repeating timers, the look tick (31.25 ms) and the
// headset-jack poll (125 ms), kick the watchdog: while either runs, CYC's
// task shows itself alive far more often than any watchdog period.
const RtkTransition s_cyc_State[] = {
    RtkRow(MOBI_CYC_ACTIVE_MAINLIGHT_REQ, OnActiveMainlight, nullptr),
    RtkRow(MOBI_CYC_DEACTIVE_MAINLIGHT_REQ, OnDeactiveMainlight, nullptr),
    RtkRow(RtkTimerMessage(CYC_MAINLIGHT_ON_TIMER), OnMainlightOnTimer, nullptr),
    RtkRow(RtkTimerMessage(CYC_MAINLIGHT_OFF_TIMER), OnMainlightOffTimer, nullptr),
    RtkRow(RtkTimerMessage(CYC_MAINLIGHT_MIN_OFF_TIMER), OnMainlightMinOffTimer, nullptr),
    RtkRow(MOBI_CYC_ACTIVE_BACKLIGHT_REQ, OnActiveBacklight, nullptr),
    RtkRow(MOBI_CYC_DEACTIVE_BACKLIGHT_REQ, OnDeactiveBacklight, nullptr),
    RtkRow(RtkTimerMessage(CYC_BACKLIGHT_ON_TIMER), OnBacklightOnTimer, nullptr),
    RtkRow(RtkTimerMessage(CYC_BACKLIGHT_OFF_TIMER), OnBacklightOffTimer, nullptr),
    RtkRow(CYC_SERVICE_LED_REQ, OnServiceLed, nullptr),
    RtkRow(RtkTimerMessage(CYC_PAGING_LED_TIMER), OnPagingLedTimer, nullptr),
    RtkRow(MOBI_CYC_MMI_TIMER_START_REQ, OnLookTimerStart, nullptr),
    RtkRow(MOBI_CYC_MMI_TIMER_STOP_REQ, OnLookTimerStop, nullptr),
    RtkRow(RtkTimerMessage(CYC_MMI_APPLICATION_TIMER), Kicking<OnLookTick>, nullptr),
    RtkRow(RtkTimerMessage(CYC_EARJACK_KEY_CHECK_TIMER), Kicking<OnEarjackTimer>, nullptr),
    RtkRow(CYC_READ_PA_IDENT_REQ, OnReadPaIdent, nullptr),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_CNF, OnReadBlockCnf, nullptr),
    RtkRow(CYC_DEBUG_REQ, OnDebugReq, nullptr),
    RtkRow(CYC_DEBUG_ERROR_REQ, OnDebugErrorReq, nullptr),
    RtkRow(RtkTimerMessage(CYC_DEBUG_TIMER), OnDebugTimer, nullptr),
    RtkRow(CYC_START_RADIO_TEMP_TIMER_REQ, OnRadioTempStart, nullptr),
    RtkRow(CYC_STOP_RADIO_TEMP_TIMER_REQ, OnRadioTempStop, nullptr),
    RtkRow(RtkTimerMessage(CYC_RADIO_TEMP_TIMER), OnRadioTempTimer, nullptr),
    RtkRow(CYC_REFRESH_REGISTRATION_DISPLAY_IND, OnRefreshRegistration, nullptr),
    RtkRow(RtkTimerMessage(CYC_CALIBRATION_TIMER), Ignore, nullptr),
    RtkRow(HARI_CYC_SWITCH_VOLT_REQ, Ignore, nullptr),
    RtkRow(HARI_CYC_RADIO_TEMP_IND, Ignore, nullptr),
    RtkRow(HARI_CYC_SWITCH_OFF_AVDDSS_REQ, Ignore, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

uint32_t cyc_MsToTicks(uint32_t ms) { return RtkMsToTicks(ms); }

uint8_t cyc_SetupRead() { return g_setup_read; }

void cyc_SetDisplayState(int light, int lcd, int clock_display) {
  std::lock_guard<std::recursive_mutex> lk(g_light_mu);
  if (light >= 0) gv_cyc_LightState = static_cast<uint8_t>(light);
  if (lcd >= 0) gv_cyc_LcdState = static_cast<uint8_t>(lcd);
  if (clock_display >= 0) gv_cyc_ClockDisplay = static_cast<uint8_t>(clock_display);
}

void cyc_StartEarjackKeyCheck() {
  g_earjack_interval = kCycEarjackPollTicks;
  Start(Timer(CYC_EARJACK_KEY_CHECK_TIMER), kCycEarjackPollTicks);
}

void cyc_StopEarjackKeyCheck() {
  Stop(Timer(CYC_EARJACK_KEY_CHECK_TIMER));
}

void cyc_SetEarjackKeyCalls(void (*pressed)(), void (*released)()) {
  g_earjack_pressed_call = pressed;
  g_earjack_released_call = released;
}

void cyc_Reset() {
  {
    std::lock_guard<std::recursive_mutex> lk(g_light_mu);
    g_main.on_ms = g_main.off_ms = 0;
    g_main.counter = 0;
    g_back.on_ms = g_back.off_ms = 0;
    g_back.counter = 0;
    gv_cyc_LightState = CYC_LIGHT_OFF;
    gv_cyc_LcdState = 0;
    gv_cyc_ClockDisplay = 1;
    gv_cyc_LcdBlanked = 0;
  }
  {
    std::lock_guard<std::mutex> lk(g_led_mu);
    g_leds = Leds{};
  }
  g_setup_read = 0;
  cyc_detail::ResetStatistics();
  g_earjack_pressed = false;
  g_earjack_interval = kCycEarjackPollTicks;
}

extern "C" {

void hen_SwitchBacklightOn(void) {
  if (gv_hen_BacklightLock != 0) return;
  pmu_WriteRegister(kPmuRegBacklight, kPmuBacklightOn);
  SendEmpty(PID_HBAT, CYC_BACKLIGHT_ON_IND);
}

void hen_SwitchBacklightOff(void) {
  if (gv_hen_BacklightLock != 1) return;
  pmu_WriteRegister(kPmuRegBacklight, kPmuBacklightOff);
  SendEmpty(PID_HBAT, CYC_BACKLIGHT_OFF_IND);
}

void hen_MainLightOn(void) {
  std::lock_guard<std::recursive_mutex> lk(g_light_mu);
  dpw0_1SleepModeForbiden(kCycSleepVoter);
  if (gv_cyc_LightState == CYC_LIGHT_ON) return;
  const HsDisplayServices& display = hs_Services<HsDisplayServices>();
  if (gv_cyc_LcdBlanked != 0) {
    display.lcd_Control(2, 0);
    gv_cyc_LcdBlanked = 0;
  }
  const bool charging_on_battery = gv_hen_Charging != 0 && (hacd_Status() & kHacdStatusCharger) == 0;
  const bool locked_and_dark = (gv_hen_KeypadLock & 1) != 0 && gv_cyc_LcdState == 0;
  if (charging_on_battery || locked_and_dark) {
    Dim();
  } else {
    gv_cyc_LcdState = 1;
    gv_cyc_ClockDisplay = 0;
    gv_cyc_LightState = CYC_LIGHT_ON;
    display.lcd_Control(4, 1);
    pmu_WriteRegister(kPmuRegBacklight, kPmuBacklightOn);
    const uint8_t level = gv_ContrastLevel;
    if (level >= 1 && level <= 15) {
      display.lcd_SetContrast(static_cast<uint8_t>(kContrastBase + level));
    } else {
      display.lcd_SetContrast(kContrastOutOfRange);
      gv_ContrastLevel = kContrastDefault;
    }
  }
  SendEmpty(PID_HBAT, CYC_BACKLIGHT_ON_IND);
}

void hen_MainLightOff(void) {
  std::lock_guard<std::recursive_mutex> lk(g_light_mu);
  dpw0_2SleepModeAllowed(kCycSleepVoter);
  const uint8_t state = gv_cyc_LightState;
  if (state != CYC_LIGHT_ON && state != CYC_LIGHT_DIMMED) return;
  pmu_WriteRegister(kPmuRegBacklight, kPmuBacklightOff);
  if (gv_hw_BacklightOn == 0) {
    Off();
  } else {
    if (gv_DisplayHold == 0) Dim();
    Start(Timer(CYC_MAINLIGHT_MIN_OFF_TIMER), kCycMinOffTicks);
  }
  SendEmpty(PID_HBAT, CYC_BACKLIGHT_OFF_IND);
}

void hen7_71MelodyLedOn(void) {
  std::lock_guard<std::mutex> lk(g_led_mu);
  Stop(Timer(CYC_PAGING_LED_TIMER));
  ++g_leds.melody;
  LedOn(g_leds.melody % 2 == 1);
}

void hen7_72MelodyLedOff(void) {
  std::lock_guard<std::mutex> lk(g_led_mu);
  if (g_leds.melody != 0) {
    if (g_leds.colour != 0) {
      const bool lit = g_leds.melody % 2 == 1;
      LedOn(lit);
      g_leds.phase = lit ? 0 : 1;
      Start(Timer(CYC_PAGING_LED_TIMER), cyc_MsToTicks(lit ? g_leds.on_ms : g_leds.off_ms));
    } else {
      LedOn(false);
    }
  }
  g_leds.melody = 0;
}

}  // extern "C"
