/*
 * Runs the battery monitor as a state machine fed by one message or timer expiry at a time.
 * OnReceived turns what the kernel delivers into an id and parameter bytes, hbat_Handle passes
 * them to the handler for the current g.state, and the state left behind picks the kernel table
 * returned. A request to charge or discharge is accepted from the initial state once the
 * initialisation is complete and the type is known; charging then goes through detection, where a
 * valid voltage count starts it. The handlers share the single object g, while the reading, the
 * charging value and the level minutes are kept in atomics for other tasks.
 */
#include "handset_app/hw/bat/hbat.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/bat/bat_adc.h"
#include "handset_app/hw/bat/hbat_internal.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "handset_app/hw/heci/heci.h"
#include "platform/devices/battery_model.h"

using namespace hbat_detail;

namespace {

// ---- Start ----------------------------------------------------------------

void MaybeConfirmInit() {
  // Called after a type and after a temperature indication, so whichever completes the pair sends
  // the confirmation. Clearing init_pending keeps later readings from confirming the same request
  // again.
  if (!g.init_pending || !g.type_known || !g.temp_known) return;
  g.init_pending = false;
  g.initialised = true;
  HbatInitCnf cnf{g.type, static_cast<uint8_t>(g.level_known ? 1 : 0), bat_IsSpecialCode(g.type)};
  Port().send(PID_ENV, MOBI_HBAT_INIT_CNF, &cnf, sizeof cnf);
}

// A missing or empty parameter block counts as no flags. The refused flag is reported but does not
// stop the initialisation. The old type and temperature are marked unknown before the fixed type
// reading is posted, so the confirmation waits for new indications of both.
void OnInitReq(const uint8_t* p, uint16_t n) {
  uint8_t flags = (p && n >= 1) ? p[0] : 0;
  if (flags & kHbatInitRefused) din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefInitRefused);
  g.level_known = (flags & kHbatInitExternalPower) != 0;
  g.volt.Clear();
  g.temp.Clear();
  g.type_known = false;
  g.temp_known = false;
  g.type_tries = 0;
  g.init_pending = true;
  SendSelf16(HBAT_ADC_TYPE_IND, kHbatFixedTypeReading);
}

// An invalid reading is reported and then classified as count 0. While the type stays
// undetermined, the first and second miss post another reading; the third posts none and leaves
// type_known false, so no confirmation is sent.
void OnTypeInInit(uint16_t raw) {
  if (raw == 0 || raw == kInvalidCount) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefBadType);
    raw = 0;
  }
  uint8_t type = bat_ClassifyCount(raw);
  if (type == kBatTypeUndetermined) {
    if (++g.type_tries < 3) SendSelf16(HBAT_ADC_TYPE_IND, kHbatFixedTypeReading);
    return;
  }
  g.type = type;
  g.type_known = true;
  // The temperature comes back as a message of its own, and handling it completes the
  // initialisation.
  PostTemperature();
}

// Type reading while charging or suspended: two misses in a row mean no
// battery.
void OnTypeWhileCharging(uint16_t raw) {
  // A determined type breaks the row of misses. charge_start_flag, set by EnterDetect, is cleared
  // when the absence is sent, so a further pair of misses stays silent.
  if (bat_ClassifyCount(raw) != kBatTypeUndetermined) {
    g.type_misses = 0;
    return;
  }
  if (++g.type_misses < 2) {
    SendSelf16(HBAT_ADC_TYPE_IND, kHbatFixedTypeReading);
    return;
  }
  g.type_misses = 0;
  if (g.charge_start_flag) {
    g.charge_start_flag = false;
    uint8_t zero = 0;
    Port().send(PID_ENV, HBAT_BATTERY_ABSENT_IND, &zero, sizeof zero);
  }
}

// ---- Dispatch by state ----------------------------------------------------

bool NoteIndication(RtkMessageId id) {
  // True when the id was one of these four, which lets a caller pass the remaining ids to
  // Unexpected.
  switch (id) {
    case ENV_COM_IN_PROGRESS_IND: g.in_call = true; return true;
    case ENV_COM_RELEASED_IND: g.in_call = false; return true;
    case CYC_BACKLIGHT_ON_IND: g.backlight = true; return true;
    case CYC_BACKLIGHT_OFF_IND: g.backlight = false; return true;
    default: return false;
  }
}

void InInit(RtkMessageId id, const uint8_t* p, uint16_t n) {
  switch (id) {
    case MOBI_HBAT_INIT_REQ: OnInitReq(p, n); return;
    case MOBI_HBAT_START_CHARGE_REQ:
      // type_known is tested apart from initialised because a repeated init request clears it
      // while initialised stays set.
      if (!g.initialised) {
        din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefChargeNotInit);
      } else if (!g.type_known) {
        din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefChargeNoType);
      } else {
        OnStartCharge(p, n);
        EnterDetect();
      }
      return;
    case MOBI_HBAT_START_DISCHARGE_REQ:
      if (!g.initialised) {
        din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefDischargeNotInit);
      } else if (!g.type_known) {
        din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefDischargeNoType);
      } else {
        StartDischarge();
      }
      return;
    case HBAT_ADC_TYPE_IND: OnTypeInInit(Param16(p, n)); MaybeConfirmInit(); return;
    case HBAT_ADC_TEMP_IND: StoreTemp(Param16(p, n)); MaybeConfirmInit(); return;
    default:
      if (!NoteIndication(id)) Unexpected(id);
  }
}

void InDischarge(RtkMessageId id, const uint8_t* p, uint16_t n) {
  switch (id) {
    case MOBI_HBAT_START_CHARGE_REQ:
      StopDischargeTimers();
      OnStartCharge(p, n);
      EnterDetect();
      return;
    // After a failed read no count arrives to schedule the next one, so the timer is restarted
    // here. The 0 ticks is not used: NextVoltSample takes the back-off while read_failures is
    // above zero.
    case HBAT_DELAY_VOLT_IND: ReadDischargeVoltage(); if (g.read_failures) NextVoltSample(0); return;
    case HBAT_ADC_TEMP_IND: StoreTemp(Param16(p, n)); return;
    case HBAT_ADC_VOLT1_IND: OnDischargeVolt(Param16(p, n)); return;
    case HBAT_ADC_TXDROP_IND: return;  // no producer in this handset
    case HBAT_DELAY_SWITCH_OFF_IND: OnSwitchOff(); return;
    case HBAT_DELAY_BATTERY_LEVEL_IND: OnStatistics(); return;
    case ENV_COM_IN_PROGRESS_IND: NoteCall(true); return;
    case ENV_COM_RELEASED_IND: NoteCall(false); return;
    case CYC_BACKLIGHT_ON_IND:
    case CYC_BACKLIGHT_OFF_IND: NoteIndication(id); return;
    case HBAT_DELAY_IDLE_TO_COM_IND:
    case HBAT_DELAY_COM_TO_IDLE_IND:
      // A call's start and its end both ask for a new measurement after the settling time, but not
      // once a switch-off is pending.
      if (!g.switch_off_pending) RestartMeasurement(kHbatCallSettleTicks);
      return;
    case MOBI_HBAT_START_DISCHARGE_REQ:
    case HBAT_ADC_VOLT2_IND:
    case MOBI_HBAT_CHANGE_BVMC_REQ: return;
    default: Unexpected(id);
  }
}

// The message posted by EnterDetect sets waiting_volt and reads the voltage; the count returns as
// HBAT_ADC_VOLT1_IND and, if valid, starts the charge. A count still queued from an earlier read
// arrives while waiting_volt is false and starts nothing.
void InDetect(RtkMessageId id, const uint8_t* p, uint16_t n) {
  switch (id) {
    case MOBI_HBAT_START_DISCHARGE_REQ: StartDischarge(); return;
    case HBAT_CHARGER_TYPE_DETECTION_ENDED_IND:
    case HBAT_DELAY_VOLT_IND:  // a retry after a failed read
      g.waiting_volt = true;
      if (!ReadVoltage()) NextVoltSample(0);
      return;
    case HBAT_ADC_VOLT1_IND:
      if (!CheckedVolt(Param16(p, n))) return;
      if (g.waiting_volt) {
        g.waiting_volt = false;
        Port().stop_timer(HBAT_DELAY_VOLT_IND);
        StartCharging();
      }
      return;
    case HBAT_DELAY_BATTERY_LEVEL_IND: OnStatistics(); return;
    case MOBI_HBAT_START_CHARGE_REQ: OnStartCharge(p, n); return;
    case HBAT_ADC_TEMP_IND:
    case HBAT_ADC_TXDROP_IND: return;
    default:
      if (!NoteIndication(id)) Unexpected(id);
  }
}

// Charge and suspension share the ids of the first switch, and the voltage and temperature
// handlers look at g.state where the two differ. An id missing there is then looked up among those
// of the charging state.
void InChargeOrSuspended(RtkMessageId id, const uint8_t* p, uint16_t n) {
  switch (id) {
    // The report is repeated so that PID_ENV gets the current level and charging state although
    // neither has changed.
    case MOBI_HBAT_START_CHARGE_REQ: OnStartCharge(p, n); Report(); return;
    case HBAT_ADC_TYPE_IND: OnTypeWhileCharging(Param16(p, n)); return;
    case MOBI_HBAT_START_DISCHARGE_REQ: LeaveCharging(); return;
    case HBAT_DELAY_TEMP_IND: OnChargeTemp(); return;
    case HBAT_DELAY_VOLT_IND:
      if (!ReadVoltage()) NextVoltSample(0);
      return;
    case HBAT_ADC_TEMP_IND: StoreTemp(Param16(p, n)); return;
    case HBAT_ADC_VOLT1_IND: OnChargeVolt(Param16(p, n)); return;
    case HBAT_ADC_TXDROP_IND: return;
    default: break;
  }
  if (g.state == kHbatCharge) {
    switch (id) {
      case HBAT_START_SUSPENDED_CHARGE_IND: Suspend(kSuspendedTemp, g.volt.Average(), g.temp_count); return;
      case HBAT_DELAY_END_OF_CHARGE_IND: OnEndOfChargePoll(); return;
      case HBAT_FULL_BY_TIME_TIMER: OnFullByTime(); return;
      case HBAT_DELAY_BATTERY_LEVEL_IND: OnStatistics(); return;
      default: break;
    }
  } else if (id == HBAT_ADC_VOLT2_IND) {
    return;
  }
  if (!NoteIndication(id)) Unexpected(id);
}

}  // namespace

// The pointer alone is kept, so the port must outlive its use.
void hbat_SetPort(const HbatPort* port) { g_port.store(port ? port : &kKernelPort); }

// Later conversions use the new pair at once, since they read it from g. A zero is stored as it
// is; hbat_CreateProcess replaces it with the default.
void hbat_SetCalibration(uint16_t low_count, uint16_t high_count) {
  g.cal_low = low_count;
  g.cal_high = high_count;
  PublishReading();
}

void hbat_CreateProcess(void) {
  // A calibration set before start-up must survive the reset of g, so it is saved first.
  uint16_t low = g.cal_low ? g.cal_low : kDefaultCalLow;
  uint16_t high = g.cal_high ? g.cal_high : kDefaultCalHigh;
  g = Hbat{};
  g.cal_low = low;
  g.cal_high = high;
  g.temp_count = bat_TempToCount(kHbatFixedTemperature);
  // Zeroed before publishing because PublishReading keeps the old voltage count while the window
  // is empty.
  g_reading.store(0);
  PublishReading();
  g_charging_value.store(0);
  for (auto& m : g_minutes) m.store(0);
  adc_SetResultHandler(OnAdcResult);
  // With another port installed no kernel process is created, and messages can be given to
  // hbat_Handle directly.
  if (g_port.load() == &kKernelPort) {
    uint8_t instance;
    Rtk05_3CreateProcessInstance(PID_HBAT, &instance);
  }
}

HbatState hbat_Handle(RtkMessageId id, const uint8_t* params, uint16_t length) {
  switch (g.state) {
    case kHbatInit: InInit(id, params, length); break;
    case kHbatDischarge: InDischarge(id, params, length); break;
    case kHbatDetect: InDetect(id, params, length); break;
    case kHbatCharge:
    case kHbatSuspended: InChargeOrSuspended(id, params, length); break;
  }
  return g.state;
}

HbatState hbat_CurrentState() { return g.state; }
HbatReport hbat_LastReport() { return g.report; }
uint8_t hbat_ChargingValue() { return g_charging_value.load(); }

HbatReading hbat_CurrentReading() {
  // One load fetches the four fields, so they come from the same PublishReading call. For example,
  // 0x0100020001000080 unpacks to a voltage count of 128, calibration counts 256 and 512, and a
  // temperature count of 256.
  const uint64_t r = g_reading.load();
  return {static_cast<uint16_t>(r), static_cast<uint16_t>(r >> 16), static_cast<uint16_t>(r >> 32),
          static_cast<uint16_t>(r >> 48)};
}

void hbat_TakeLevelMinutes(uint32_t out[5]) {
  // Reading and clearing a counter is one step, so a minute added meanwhile lands in this result
  // or the next. The five counters are taken one after another, not as one snapshot.
  for (int i = 0; i < 5; ++i) out[i] = g_minutes[i].exchange(0);
}

// ---- Kernel rows ----------------------------------------------------------

namespace {

const RtkTransition* StateTable(HbatState s) {
  switch (s) {
    case kHbatDischarge: return s_hbat_DischargeState;
    case kHbatDetect: return s_hbat_DetectState;
    case kHbatCharge: return s_hbat_ChargeState;
    case kHbatSuspended: return s_hbat_SuspendedState;
    default: return s_hbat_InitState;
  }
}

const RtkTransition* OnReceived(RtkReceived* r) {
  HbatState s;
  if (r->kind == kRtkReceivedTimer) {
    s = hbat_Handle(RtkTimerMessage(r->timer_id()), nullptr, 0);
  } else if (r->kind == kRtkReceivedMessage && r->message) {
    const RtkMessage* m = r->message;
    // The stored length includes the header. A message no longer than the header gives 0 parameter
    // bytes instead of a difference that wraps round.
    uint16_t n = m->length > sizeof(RtkMessage) ? static_cast<uint16_t>(m->length - sizeof(RtkMessage)) : 0;
    s = hbat_Handle(m->op, RtkParams(m), n);
  } else {
    // Another kind of event, or a message event with a null message, is handled under kRtkIdEvent
    // without parameters.
    s = hbat_Handle(kRtkIdEvent, nullptr, 0);
  }
  return StateTable(s);
}

}  // namespace

// The five tables hold the same default row, as the choice by state is made in hbat_Handle.
const RtkTransition s_hbat_InitState[] = {RtkDefaultRow(OnReceived, kRtkFromHandler)};
const RtkTransition s_hbat_DischargeState[] = {RtkDefaultRow(OnReceived, kRtkFromHandler)};
const RtkTransition s_hbat_DetectState[] = {RtkDefaultRow(OnReceived, kRtkFromHandler)};
const RtkTransition s_hbat_ChargeState[] = {RtkDefaultRow(OnReceived, kRtkFromHandler)};
const RtkTransition s_hbat_SuspendedState[] = {RtkDefaultRow(OnReceived, kRtkFromHandler)};
