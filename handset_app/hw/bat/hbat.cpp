#include "handset_app/hw/bat/hbat.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/bat/bat_adc.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "handset_app/hw/heci/heci.h"
#include "platform/devices/battery_model.h"

namespace {

constexpr int kWindow = 32;
constexpr int kFirstEvaluation = 4;
constexpr int kLaterEvaluation = 16;
constexpr uint16_t kHysteresisMv = 50;
constexpr uint16_t kChargeHysteresisMv = 150;
constexpr uint16_t kResumeMv = 4100;  // charging restarts at 4099 mV or less
constexpr uint16_t kInvalidVolt = 0x1fff;
constexpr uint16_t kInvalidCount = 4095;
constexpr uint16_t kHighTempCount = 2046;
constexpr uint32_t kChargeVoltGap = 256;
constexpr uint32_t kTempGap = 128;
constexpr uint32_t kSuspendedVoltGap = 256;

// Default calibration: the board's factory points.
constexpr uint16_t kDefaultCalLow = plat::devices::kBatteryCountAt3200mV;
constexpr uint16_t kDefaultCalHigh = plat::devices::kBatteryCountAt4200mV;

// A sample window: the last kWindow samples in arrival order.
struct Window {
  uint16_t s[kWindow];
  int n;     // samples held
  int head;  // next slot
  int since;  // samples since the last evaluation
  void Clear() { *this = Window{}; }
  void Add(uint16_t v) {
    s[head] = v;
    head = (head + 1) % kWindow;
    if (n < kWindow) ++n;
    ++since;
  }
  uint16_t Average() const {
    uint32_t sum = 0;
    for (int i = 0; i < n; ++i) sum += s[i];
    return n ? static_cast<uint16_t>(sum / n) : 0;
  }
  // Average of the newest k samples.
  uint16_t Newest(int k) const {
    k = std::min(k, n);
    uint32_t sum = 0;
    for (int i = 1; i <= k; ++i) sum += s[(head - i + kWindow) % kWindow];
    return k ? static_cast<uint16_t>(sum / k) : 0;
  }
};

enum Suspension : uint8_t { kNotSuspended, kSuspendedTemp, kSuspendedVolt };

struct Hbat {
  HbatState state;
  HbatReport report;
  uint8_t charging_value;
  uint8_t type;
  bool type_known;
  bool temp_known;
  bool level_known;  // the start said external power was present
  bool initialised;
  bool init_pending;
  uint8_t type_tries;
  uint8_t type_misses;
  bool in_call;
  bool backlight;
  bool level_determined;
  uint8_t level_index;      // 0..3 for 0, 5, 10, 15; 4 power off
  uint16_t raise_mv[4];     // hysteresis on the discharge thresholds
  uint16_t charge_index;    // 0..3 while charging
  Window volt;
  Window temp;
  uint16_t temp_count;
  bool switch_off_pending;
  bool low_sent;
  bool charging_active;
  bool charge_start_flag;
  bool waiting_volt;
  bool after_charge;
  uint8_t charger[2];
  Suspension suspension;
  uint16_t cal_low;
  uint16_t cal_high;
  uint8_t read_failures;  // converter reads failed in a row
};

Hbat g{};
std::atomic<uint8_t> g_charging_value{0};
// Minutes per level, read and cleared by an engineering reader in another task.
std::atomic<uint32_t> g_minutes[5];

// ---- Default port ---------------------------------------------------------

void KernelStart(RtkMessageId id, uint32_t ticks) {
  RtkStartTimer(RtkMakeTimerId(0, PID_HBAT, id), kRtkProcessTask[PID_HBAT], ticks, 1);
}
void KernelStop(RtkMessageId id) { RtkStopTimer(RtkMakeTimerId(0, PID_HBAT, id)); }
void KernelSend(uint8_t pid, RtkMessageId id, const void* params, uint16_t length) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + length)));
  if (!m) return;
  if (length) std::memcpy(RtkParams(m), params, length);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_HBAT), RtkAddress(0, pid), id, m);
}
int GpioRead(uint8_t line) { return gpio_ReadLine(line) ? 1 : 0; }
void GpioDrive(uint8_t line, unsigned long control) {
  if (control == kGpioDriveA) {
    gpio_DriveLineA(line);
  } else {
    gpio_DriveLineB(line);
  }
}

constexpr HbatPort kKernelPort = {KernelStart, KernelStop, KernelSend, GpioRead, GpioDrive};
std::atomic<const HbatPort*> g_port{&kKernelPort};
const HbatPort& Port() { return *g_port.load(); }

// ---- Helpers --------------------------------------------------------------

uint16_t MvToCount(uint16_t mv) { return bat_MvToCountWide(mv, g.cal_low, g.cal_high); }
uint16_t CountToMv(uint16_t count) { return bat_CountToMvWide(count, g.cal_low, g.cal_high); }

void SendSelf16(RtkMessageId id, uint16_t value) { Port().send(PID_HBAT, id, &value, sizeof value); }

void OnAdcResult(uint8_t channel, uint16_t count) {
  if (channel == kBatVoltageChannel) SendSelf16(HBAT_ADC_VOLT1_IND, count);
}

// One read of the voltage channel; false when it failed, the count then
// never reaches HBAT. Failures in a row are reported once.
bool ReadVoltage() {
  if (adc_ReadChannel(kBatVoltageChannel)) {
    g.read_failures = 0;
    return true;
  }
  if (g.read_failures < 255) ++g.read_failures;
  return false;
}

// The wait before the next read after failed ones: doubling from 1 s up
// to 60 s.
uint32_t Backoff() {
  uint32_t t = kHbatReadBackoffFirstTicks;
  for (int i = 1; i < g.read_failures && t < kHbatReadBackoffMaxTicks; ++i) t *= 2;
  return std::min(t, kHbatReadBackoffMaxTicks);
}

// Starts the voltage timer for `ticks`, or for the back-off when the last
// read failed.
void NextVoltSample(uint32_t ticks) {
  Port().stop_timer(HBAT_DELAY_VOLT_IND);
  Port().start_timer(HBAT_DELAY_VOLT_IND, g.read_failures ? Backoff() : ticks);
}

void Report() {
  Port().gpio_drive(kHbatFullLedLine, g.report.full_charge ? kGpioDriveB : kGpioDriveA);
  HbatReport sent = g.report;
  if (sent.charging == 2) sent.charging = 0;
  g.charging_value = g.report.full_charge ? 3 : g.report.charging;
  g_charging_value.store(g.charging_value);
  Port().send(PID_ENV, MOBI_HBAT_CHARGE_LEVEL_IND, &sent, sizeof sent);
  tra1_3trace(PID_HBAT, "5_3:InformMMI : Level %d ,LowBat %d, InCharge %d , Full Charge %d ", g.report.level,
              g.report.low_battery, g.report.charging, g.report.full_charge);
}

void PostTemperature() { SendSelf16(HBAT_ADC_TEMP_IND, bat_TempToCount(kHbatFixedTemperature)); }

// ---- Unexpected messages --------------------------------------------------

uint8_t MessageIndex(RtkMessageId id, bool charge) {
  struct Row {
    RtkMessageId id;
    uint8_t index;
    uint8_t charge_index;
  };
  static constexpr Row kRows[] = {
      {MOBI_HBAT_INIT_REQ, 0, 0},
      {MOBI_HBAT_START_CHARGE_REQ, 1, 1},
      {MOBI_HBAT_START_DISCHARGE_REQ, 2, 2},
      {HBAT_ADC_TYPE_IND, 3, 3},
      {HBAT_ADC_TEMP_IND, 4, 4},
      {HBAT_ADC_VOLT1_IND, 5, 5},
      {HBAT_ADC_VOLT2_IND, 6, 6},
      {HBAT_ADC_TXDROP_IND, 7, 31},
      {HBAT_DELAY_BATTERY_LEVEL_IND, 8, 8},
      {HBAT_DELAY_END_C15_IND, 9, 31},
      {HBAT_DELAY_PWM_IND, 10, 31},
      {HBAT_DELAY_END_IND, 11, 9},
      {HBAT_DELAY_FULL_IND, 12, 10},
      {HBAT_DELAY_END_OF_CHARGE_IND, 13, 11},
      {HBAT_DELAY_TEMP_IND, 14, 12},
      {HBAT_DELAY_VOLT_IND, 15, 13},
      {HBAT_DELAY_COM_TO_IDLE_IND, 16, 14},
      {HBAT_DELAY_IDLE_TO_COM_IND, 17, 15},
      {HBAT_DELAY_SWITCH_OFF_IND, 18, 31},
      {ENV_COM_IN_PROGRESS_IND, 19, 17},
      {ENV_COM_RELEASED_IND, 20, 18},
      {CYC_BACKLIGHT_ON_IND, 21, 19},
      {CYC_BACKLIGHT_OFF_IND, 22, 20},
      {HBAT_CHARGER_TYPE_DETECTION_ENDED_IND, 25, 31},
      {HBAT_DELAY_DETECT_SLOW_IND, 26, 31},
      {0x420e, 27, 31},
      {0x4256, 28, 31},
      {MOBI_HBAT_CHANGE_BVMC_REQ, 29, 31},
  };
  for (const Row& r : kRows) {
    if (r.id == id) return charge ? r.charge_index : r.index;
  }
  return 31;
}

void Unexpected(RtkMessageId id) {
  if (g.state == kHbatCharge) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefUnexpectedCharge + MessageIndex(id, true) * 8u);
    return;
  }
  static constexpr uint8_t kStateIndex[] = {0, 1, 2, 0, 3};
  din3_0GeneralDefense(DIN3_NO_BLOCKING,
                       kHbatDefUnexpected + MessageIndex(id, false) * 8u + kStateIndex[g.state]);
}

// ---- Readings -------------------------------------------------------------

uint16_t Param16(const uint8_t* p, uint16_t n) {
  uint16_t v = 0;
  if (p && n >= sizeof v) std::memcpy(&v, p, sizeof v);
  return v;
}

// A voltage reading, checked; false when it is to be dropped.
bool CheckedVolt(uint16_t raw) {
  if (!g.initialised) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefVoltBeforeInit);
    return false;
  }
  if (raw == 0 || raw == kInvalidVolt) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefBadVolt);
    return false;  // an invalid reading never moves the average
  }
  return true;
}

void StoreTemp(uint16_t raw) {
  if (raw == 0 || raw == kInvalidVolt) {
    din3_0GeneralDefense(DIN3_BLOCKING, kHbatDefBadTemp);
    return;
  }
  if (raw > kHighTempCount) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefHighTemp);
    raw = bat_TempToCount(20);
  }
  g.temp_count = raw;
  g.temp_known = true;
}

// ---- Start ----------------------------------------------------------------

void MaybeConfirmInit() {
  if (!g.init_pending || !g.type_known || !g.temp_known) return;
  g.init_pending = false;
  g.initialised = true;
  HbatInitCnf cnf{g.type, static_cast<uint8_t>(g.level_known ? 1 : 0), bat_IsSpecialCode(g.type)};
  Port().send(PID_ENV, MOBI_HBAT_INIT_CNF, &cnf, sizeof cnf);
}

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
  PostTemperature();
}

// Type reading while charging or suspended: two misses in a row mean no
// battery.
void OnTypeWhileCharging(uint16_t raw) {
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

// ---- Discharge ------------------------------------------------------------

uint16_t Threshold(int k) {
  return MvToCount(static_cast<uint16_t>(bat_LevelThreshold(g.type, static_cast<uint8_t>(k)) + g.raise_mv[k]));
}

int8_t Compensation() {
  int8_t celsius = bat_CountToTemp(g.temp_count);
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
  if (g.switch_off_pending) return;
  uint16_t mv = CountToMv(v);
  uint32_t seconds;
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
  g_minutes[std::min<int>(g.report.level / 5, 4)].fetch_add(1);
}

void NoteCall(bool in_call) {
  g.in_call = in_call;
  Port().start_timer(in_call ? HBAT_DELAY_IDLE_TO_COM_IND : HBAT_DELAY_COM_TO_IDLE_IND, kHbatCallSettleTicks);
}

// ---- Charge ---------------------------------------------------------------

void StopChargeTimers() {
  Port().stop_timer(HBAT_DELAY_END_OF_CHARGE_IND);
  Port().stop_timer(HBAT_FULL_BY_TIME_TIMER);
}

void StopCharging() {
  Port().gpio_drive(kHbatChargeLine, kGpioDriveA);
  tra1_3trace(PID_HBAT, "7_03 : Stop charging");
  dpw0_2SleepModeAllowed(kHbatSleepVoter);
  StopChargeTimers();
  g.charging_active = false;
}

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
  Port().send(PID_HBAT, HBAT_CHARGER_TYPE_DETECTION_ENDED_IND, nullptr, 0);
}

void OnStartCharge(const uint8_t* p, uint16_t n) {
  if (p && n >= 2) {
    g.charger[0] = p[0];
    g.charger[1] = p[1];
  }
}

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
  if (!g.report.full_charge && g.report.level != kLevels[index]) {
    g.report.level = kLevels[index];
    Report();
  }
}

void OnChargeVolt(uint16_t raw) {
  if (!CheckedVolt(raw)) return;
  g.volt.Add(raw);
  if (g.volt.n < kWindow) {
    NextVoltSample(kHbatSampleTicks);
    return;
  }
  uint16_t v = g.volt.Average();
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
  if (g.report.full_charge && !g.charging_active && v < MvToCount(kResumeMv)) StartCharging();
}

void OnChargeTemp() {
  g.temp.Add(g.temp_count);
  if (g.temp.n < kWindow) {
    Port().start_timer(HBAT_DELAY_TEMP_IND, kHbatSampleTicks);
    return;
  }
  Port().start_timer(HBAT_DELAY_TEMP_IND, kTempGap);
  uint16_t c = g.temp.Average();
  // Counts fall as the temperature rises.
  if (g.state == kHbatCharge) {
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
  if (g.charging_active) StopCharging();
  Port().stop_timer(HBAT_DELAY_TEMP_IND);
  Port().stop_timer(HBAT_DELAY_VOLT_IND);
  g.report.charging = 0;
  g.report.full_charge = 0;
  g.after_charge = true;
  StartDischarge();
}

// ---- Dispatch by state ----------------------------------------------------

bool NoteIndication(RtkMessageId id) {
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
      if (!g.switch_off_pending) RestartMeasurement(kHbatCallSettleTicks);
      return;
    case MOBI_HBAT_START_DISCHARGE_REQ:
    case HBAT_ADC_VOLT2_IND:
    case MOBI_HBAT_CHANGE_BVMC_REQ: return;
    default: Unexpected(id);
  }
}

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

void InChargeOrSuspended(RtkMessageId id, const uint8_t* p, uint16_t n) {
  switch (id) {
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

void hbat_SetPort(const HbatPort* port) { g_port.store(port ? port : &kKernelPort); }

void hbat_SetCalibration(uint16_t low_count, uint16_t high_count) {
  g.cal_low = low_count;
  g.cal_high = high_count;
}

void hbat_CreateProcess(void) {
  uint16_t low = g.cal_low ? g.cal_low : kDefaultCalLow;
  uint16_t high = g.cal_high ? g.cal_high : kDefaultCalHigh;
  g = Hbat{};
  g.cal_low = low;
  g.cal_high = high;
  g.temp_count = bat_TempToCount(kHbatFixedTemperature);
  g_charging_value.store(0);
  for (auto& m : g_minutes) m.store(0);
  adc_SetResultHandler(OnAdcResult);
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

void hbat_TakeLevelMinutes(uint32_t out[5]) {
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
    uint16_t n = m->length > sizeof(RtkMessage) ? static_cast<uint16_t>(m->length - sizeof(RtkMessage)) : 0;
    s = hbat_Handle(m->op, RtkParams(m), n);
  } else {
    s = hbat_Handle(kRtkIdEvent, nullptr, 0);
  }
  return StateTable(s);
}

}  // namespace

const RtkTransition s_hbat_InitState[] = {RtkDefaultRow(OnReceived, kRtkFromHandler)};
const RtkTransition s_hbat_DischargeState[] = {RtkDefaultRow(OnReceived, kRtkFromHandler)};
const RtkTransition s_hbat_DetectState[] = {RtkDefaultRow(OnReceived, kRtkFromHandler)};
const RtkTransition s_hbat_ChargeState[] = {RtkDefaultRow(OnReceived, kRtkFromHandler)};
const RtkTransition s_hbat_SuspendedState[] = {RtkDefaultRow(OnReceived, kRtkFromHandler)};
