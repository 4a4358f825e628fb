// The battery handler's charge: detection, the charge and its suspension,
// the end of charge and the full battery.
#include "handset_app/hw/bat/hbat_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/bat/bat_adc.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace hbat_detail {

// ---- Charge ---------------------------------------------------------------

void StopChargeTimers() {
  Port().stop_timer(HBAT_DELAY_END_OF_CHARGE_IND);
  Port().stop_timer(HBAT_FULL_BY_TIME_TIMER);
}

// Switches the charger off but leaves g.state and the report to the callers. The voltage and
// temperature timers keep running, because a suspended or full battery is still sampled.
void StopCharging() {
  Port().gpio_drive(kHbatChargeLine, kGpioDriveA);
  tra1_3trace(PID_HBAT, "7_03 : Stop charging");
  dpw0_2SleepModeAllowed(kHbatSleepVoter);
  StopChargeTimers();
  g.charging_active = false;
}

// Common entry for the charge after detection, the resumption after a suspension and the recharge
// after full. The five hours therefore count from the latest start, and the emptied windows keep
// earlier samples out of the new averages.
void StartCharging() {
  Port().gpio_drive(kHbatFullLedLine, kGpioDriveA);
  Port().start_timer(HBAT_DELAY_END_OF_CHARGE_IND, kHbatEndOfChargePollTicks);
  Port().start_timer(HBAT_FULL_BY_TIME_TIMER, kHbatFullByTimeTicks);
  g.report.charging = 1;
  g.report.full_charge = 0;
  g.report.low_battery = 0;
  g.suspension = kNotSuspended;
  Report();
  dpw0_2SleepModeAllowed(kHbatSleepVoter);
  Port().gpio_drive(kHbatChargeLine, kGpioDriveB);
  tra1_3trace(PID_HBAT, "7_02 : Start charging");
  g.charging_active = true;
  g.volt.Clear();
  g.temp.Clear();
  g.state = kHbatCharge;
  NextVoltSample(kHbatSampleTicks);
  Port().stop_timer(HBAT_DELAY_TEMP_IND);
  Port().start_timer(HBAT_DELAY_TEMP_IND, kHbatSampleTicks);
}

void EnterDetect() {
  g.state = kHbatDetect;
  g.charge_start_flag = true;
  g.waiting_volt = false;
  // Detection begins with a message to HBAT itself, so the state is already kHbatDetect when the
  // voltage is read.
  Port().send(PID_HBAT, HBAT_CHARGER_TYPE_DETECTION_ENDED_IND, nullptr, 0);
}

void OnStartCharge(const uint8_t* p, uint16_t n) {
  // A missing or shorter block keeps the charger bytes of the previous request.
  if (p && n >= 2) {
    g.charger[0] = p[0];
    g.charger[1] = p[1];
  }
}

// A temperature suspension reports charging 2, while a voltage suspension is shown as a full
// battery at level 15. Both windows are emptied, so resuming needs kWindow new samples of the
// quantity that caused the suspension.
void Suspend(Suspension why, uint16_t volt, uint16_t temp) {
  StopCharging();
  tra1_3trace(PID_HBAT, " 1_50 : Start Suspended Charge - Volt : %d, Temp :%d ", volt, temp);
  g.suspension = why;
  g.state = kHbatSuspended;
  g.volt.Clear();
  g.temp.Clear();
  if (why == kSuspendedTemp) {
    g.report.charging = 2;
    Report();
    Port().stop_timer(HBAT_DELAY_TEMP_IND);
    Port().start_timer(HBAT_DELAY_TEMP_IND, kHbatSampleTicks);
  } else {
    g.report.full_charge = 1;
    g.report.level = 15;
    Report();
    NextVoltSample(kHbatSampleTicks);
  }
}

// Picks the first threshold the average lies under, or index 3 when there is none. Thresholds
// below the current index are lowered by kChargeHysteresisMv to stop the level flickering. With
// charge_index 2, thresholds 0 and 1 are lowered: level 10 falls to 5 under the lowered threshold
// 1 and rises to 15 on reaching the plain threshold 2.
void ChargeLevel(uint16_t v) {
  static constexpr uint8_t kLevels[] = {0, 5, 10, 15};
  uint8_t index = 3;
  for (uint8_t k = 0; k < 3; ++k) {
    uint16_t mv = bat_ChargeThreshold(g.type, 0, k);
    if (k < g.charge_index) mv = static_cast<uint16_t>(mv - kChargeHysteresisMv);  // falling back
    if (v < MvToCount(mv)) {
      index = k;
      break;
    }
  }
  g.charge_index = index;
  // A full battery keeps level 15, while the index goes on following the voltage.
  if (!g.report.full_charge && g.report.level != kLevels[index]) {
    g.report.level = kLevels[index];
    Report();
  }
}

void OnChargeVolt(uint16_t raw) {
  if (!CheckedVolt(raw)) return;
  g.volt.Add(raw);
  PublishReading();
  if (g.volt.n < kWindow) {
    NextVoltSample(kHbatSampleTicks);
    return;
  }
  uint16_t v = g.volt.Average();
  // Restarted before the decisions below, so sampling continues even when they change nothing.
  NextVoltSample(kChargeVoltGap);
  if (g.state == kHbatSuspended) {
    if (g.suspension == kSuspendedVolt && v <= MvToCount(kResumeMv)) {
      Port().stop_timer(HBAT_DELAY_VOLT_IND);
      Port().stop_timer(HBAT_DELAY_TEMP_IND);
      StartCharging();
    }
    return;
  }
  if (v > MvToCount(bat_Parameter(g.type, kBatMaxVoltage))) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefOverVoltage);
    Suspend(kSuspendedVolt, v, g.temp_count);
    return;
  }
  ChargeLevel(v);
  // After DeclareFull the state is still kHbatCharge with the charger off, so a drop under
  // kResumeMv starts a new charge here.
  if (g.report.full_charge && !g.charging_active && v < MvToCount(kResumeMv)) StartCharging();
}

void OnChargeTemp() {
  // Samples the count last kept by StoreTemp; no converter read is made.
  g.temp.Add(g.temp_count);
  if (g.temp.n < kWindow) {
    Port().start_timer(HBAT_DELAY_TEMP_IND, kHbatSampleTicks);
    return;
  }
  Port().start_timer(HBAT_DELAY_TEMP_IND, kTempGap);
  uint16_t c = g.temp.Average();
  // Counts fall as the temperature rises.
  if (g.state == kHbatCharge) {
    // The count must lie strictly between those of limits 0 and 3, so one equal to either suspends
    // the charge. Resuming uses limits 1 and 2 and accepts equality.
    if (!(c < bat_TempToCount(bat_TempLimit(g.type, 0)) && c > bat_TempToCount(bat_TempLimit(g.type, 3)))) {
      Suspend(kSuspendedTemp, g.volt.Average(), c);
    }
  } else if (g.suspension == kSuspendedTemp && c <= bat_TempToCount(bat_TempLimit(g.type, 1)) &&
             c >= bat_TempToCount(bat_TempLimit(g.type, 2))) {
    Port().stop_timer(HBAT_DELAY_VOLT_IND);
    Port().stop_timer(HBAT_DELAY_TEMP_IND);
    StartCharging();
  }
}

void DeclareFull() {
  StopCharging();
  g.report.charging = 0;
  g.report.full_charge = 1;
  g.report.level = 15;
  Report();
}

void OnEndOfChargePoll() {
  int level = Port().gpio_read(kHbatEndOfChargeLine);
  if (level == 0) {
    if (g.charging_active) {
      DeclareFull();
    } else {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefEndNotCharging);
    }
    return;
  }
  // A level other than 0, including -1 for an unreadable line, lets the charge go on and the line
  // be polled again.
  if (g.charging_active) Port().start_timer(HBAT_DELAY_END_OF_CHARGE_IND, kHbatEndOfChargePollTicks);
}

void OnFullByTime() {
  if (!g.charging_active) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefFullNotCharging);
    return;
  }
  tra1_3trace(PID_HBAT, "7_22 : Full Charge By Timer");
  DeclareFull();
}

void LeaveCharging() {
  // In a suspension or after full the charger has already been stopped.
  if (g.charging_active) StopCharging();
  Port().stop_timer(HBAT_DELAY_TEMP_IND);
  Port().stop_timer(HBAT_DELAY_VOLT_IND);
  g.report.charging = 0;
  g.report.full_charge = 0;
  g.after_charge = true;
  StartDischarge();
}

}  // namespace hbat_detail
