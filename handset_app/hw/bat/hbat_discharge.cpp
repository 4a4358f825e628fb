// The battery handler's discharge: the voltage samples, their evaluation
// into levels, calls and the switch-off.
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

// ---- Discharge ------------------------------------------------------------

uint16_t Threshold(int k) {
  // The table gives millivolts while samples are converter counts, so the hysteresis is added in
  // millivolts and the sum converted; EvaluateDischarge then compares counts with counts.
  return MvToCount(static_cast<uint16_t>(bat_LevelThreshold(g.type, static_cast<uint8_t>(k)) + g.raise_mv[k]));
}

int8_t Compensation() {
  int8_t celsius = bat_CountToTemp(g.temp_count);
  // One row per 5 degrees below 35: 12 degrees gives (35 - 12) / 5 = 4. The clamp holds warmer
  // readings in row 0 and those below -10 in row 9.
  int row = std::clamp((35 - celsius) / 5, 0, 9);
  return bat_TempOffset(g.type, static_cast<uint8_t>(row), g.in_call ? 1 : 0);
}

void StopDischargeTimers() {
  Port().stop_timer(HBAT_DELAY_VOLT_IND);
  Port().stop_timer(HBAT_DELAY_IDLE_TO_COM_IND);
  Port().stop_timer(HBAT_DELAY_COM_TO_IDLE_IND);
}

void ReadDischargeVoltage() {
  if (ReadVoltage() && g.in_call) ReadVoltage();
  PostTemperature();
}

void RestartMeasurement(uint32_t first_ticks) {
  g.volt.Clear();
  g.temp.Clear();
  NextVoltSample(first_ticks);
}

void StartDischarge() {
  g.state = kHbatDischarge;
  std::fill(std::begin(g.raise_mv), std::end(g.raise_mv), 0);
  g.volt.Clear();
  g.temp.Clear();
  ReadDischargeVoltage();
  Port().start_timer(HBAT_DELAY_BATTERY_LEVEL_IND, kHbatStatisticsTicks);
  if (g.level_determined) {
    // Level 15 is assumed until the next evaluation, which reports only when it finds an index
    // other than 3.
    g.report = HbatReport{15, 0, 0, 0};
    g.level_index = 3;
    if (g.after_charge) Report();
    tra1_3trace(PID_HBAT, " 1_12: ReStartDischarge, Level has been already Determined. ");
    NextVoltSample(3);
  } else {
    NextVoltSample(4);
  }
  g.after_charge = false;
}

void EvaluateDischarge() {
  // Averages what came in since the last evaluation, so the count must be read before it is
  // zeroed.
  uint16_t v = g.volt.Newest(g.volt.since);
  g.volt.since = 0;
  int t = Compensation();
  uint8_t index = 4;
  for (int k = 3; k >= 0; --k) {
    if (v > Threshold(k) + t) {
      index = static_cast<uint8_t>(k);
      break;
    }
  }
  static constexpr uint8_t kLevels[] = {0, 5, 10, 15, 0};
  bool changed = !g.level_determined || index != g.level_index;
  g.level_determined = true;
  if (changed) {
    std::fill(std::begin(g.raise_mv), std::end(g.raise_mv), 0);
    // After a change the next level up needs 50 mV more than its plain threshold, so a voltage
    // wavering at the limit does not flip the report. At index 1 only raise_mv[2] is 50, and it
    // stays until the index changes.
    if (index < 3) g.raise_mv[index + 1] = kHysteresisMv;
    if (index == 4) g.raise_mv[0] = kHysteresisMv;
  }
  g.level_index = index;
  g.report.level = kLevels[index];
  g.report.low_battery = index <= 0 || index == 4 ? 1 : 0;
  if (index == 4 && !g.switch_off_pending) {
    Port().start_timer(HBAT_DELAY_SWITCH_OFF_IND, kHbatSwitchOffTicks);
    g.switch_off_pending = true;
    tra1_3trace(PID_HBAT, " 1_33: Start HBAT_DELAY_SWITCH_OFF Timer ");
  }
  if (changed) Report();
  // With the switch-off pending, no further sample is requested here.
  if (g.switch_off_pending) return;
  uint16_t mv = CountToMv(v);
  uint32_t seconds;
  // The interval shrinks with the voltage: 60, 30 or 5 seconds outside a call. The plain
  // thresholds serve here, without hysteresis or temperature offset.
  if (mv > bat_LevelThreshold(g.type, 2)) {
    seconds = g.in_call ? 10 : 60;
  } else if (mv > bat_LevelThreshold(g.type, 1)) {
    seconds = g.in_call ? 10 : 30;
  } else {
    seconds = g.in_call ? 2 : 5;
  }
  NextVoltSample(RtkSecondsToTicks(seconds));
}

void OnDischargeVolt(uint16_t raw) {
  if (!CheckedVolt(raw)) return;
  Port().gpio_drive(kHbatChargeLine, kGpioDriveB);
  g.volt.Add(raw);
  PublishReading();
  // The pause chosen by EvaluateDischarge comes before the first sample of a round; the others
  // follow at kHbatSampleTicks until 4 or 16 are in.
  int due = g.level_determined ? kLaterEvaluation : kFirstEvaluation;
  if (g.volt.since >= due) {
    EvaluateDischarge();
  } else {
    NextVoltSample(kHbatSampleTicks);
  }
}

void OnSwitchOff() {
  tra1_3trace(PID_HBAT, " 1_37 : Power Off Battery Low(0x%2x) ", g.report.level);
  g.switch_off_pending = false;
  if (g.low_sent) return;
  g.low_sent = true;
  Port().send(PID_ENV, MOBI_HBAT_BATTERY_LOW_IND, nullptr, 0);
}

void OnStatistics() {
  Port().start_timer(HBAT_DELAY_BATTERY_LEVEL_IND, kHbatStatisticsTicks);
  // Level 15 counts in slot 3; the minimum keeps the index inside the five slots.
  g_minutes[std::min<int>(g.report.level / 5, 4)].fetch_add(1);
}

void NoteCall(bool in_call) {
  g.in_call = in_call;
  Port().start_timer(in_call ? HBAT_DELAY_IDLE_TO_COM_IND : HBAT_DELAY_COM_TO_IDLE_IND, kHbatCallSettleTicks);
}

}  // namespace hbat_detail
