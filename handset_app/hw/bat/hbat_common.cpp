// The battery handler's port, helpers, unexpected messages and readings.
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

// g holds the working state of the handlers; the atomics after it carry what other tasks read.
Hbat g{};
std::atomic<uint8_t> g_charging_value{0};
std::atomic<uint32_t> g_minutes[5];
std::atomic<uint64_t> g_reading{0};

// The newest sample lies one slot behind head, and adding kWindow before the modulo makes head 0
// wrap to kWindow - 1. While the window is empty the count published last is kept, so clearing the
// window does not blank the voltage for readers.
void PublishReading() {
  const uint16_t volt = g.volt.n > 0 ? g.volt.s[(g.volt.head + kWindow - 1) % kWindow]
                                     : static_cast<uint16_t>(g_reading.load());
  g_reading.store(static_cast<uint64_t>(volt) | static_cast<uint64_t>(g.cal_low) << 16 |
                  static_cast<uint64_t>(g.cal_high) << 32 | static_cast<uint64_t>(g.temp_count) << 48);
}

// ---- Default port ---------------------------------------------------------

void KernelStart(RtkMessageId id, uint32_t ticks) {
  // The message id is built into the timer id, from which OnReceived recovers it on expiry.
  RtkStartTimer(RtkMakeTimerId(0, PID_HBAT, id), kRtkProcessTask[PID_HBAT], ticks, 1);
}
void KernelStop(RtkMessageId id) { RtkStopTimer(RtkMakeTimerId(0, PID_HBAT, id)); }
void KernelSend(uint8_t pid, RtkMessageId id, const void* params, uint16_t length) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + length)));
  // Without memory the message is dropped and the caller is not told.
  if (!m) return;
  if (length) std::memcpy(RtkParams(m), params, length);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_HBAT), RtkAddress(0, pid), id, m);
}
int GpioRead(uint8_t line) { return gpio_ReadLine(line) ? 1 : 0; }
void GpioDrive(uint8_t line, unsigned long control) {
  // A control value other than kGpioDriveA gives the second command.
  if (control == kGpioDriveA) {
    gpio_DriveLineA(line);
  } else {
    gpio_DriveLineB(line);
  }
}

const HbatPort kKernelPort = {KernelStart, KernelStop, KernelSend, GpioRead, GpioDrive};
std::atomic<const HbatPort*> g_port{&kKernelPort};
const HbatPort& Port() { return *g_port.load(); }

// ---- Helpers --------------------------------------------------------------

uint16_t MvToCount(uint16_t mv) { return bat_MvToCountWide(mv, g.cal_low, g.cal_high); }
uint16_t CountToMv(uint16_t count) { return bat_CountToMvWide(count, g.cal_low, g.cal_high); }

// The value travels in the machine's own byte order, and Param16 copies it back the same way.
void SendSelf16(RtkMessageId id, uint16_t value) { Port().send(PID_HBAT, id, &value, sizeof value); }

void OnAdcResult(uint8_t channel, uint16_t count) {
  // Counts of other channels are dropped. A voltage count goes on as a message, so it is judged by
  // the state HBAT has when that message is handled.
  if (channel == kBatVoltageChannel) SendSelf16(HBAT_ADC_VOLT1_IND, count);
}

// One read of the voltage channel; false when it failed, the count then
// never reaches HBAT. Failures in a row are reported once.
bool ReadVoltage() {
  if (adc_ReadChannel(kBatVoltageChannel)) {
    g.read_failures = 0;
    return true;
  }
  // Held at 255 so that a long run of failures cannot wrap to 0, which stands for a good read.
  if (g.read_failures < 255) ++g.read_failures;
  return false;
}

// The wait before the next read after failed ones: doubling from 1 s up
// to 60 s.
uint32_t Backoff() {
  // One failure waits 128 ticks, two wait 256 and six wait 4096. The seventh doubles to 8192,
  // which the final minimum cuts to 7680.
  uint32_t t = kHbatReadBackoffFirstTicks;
  for (int i = 1; i < g.read_failures && t < kHbatReadBackoffMaxTicks; ++i) t *= 2;
  return std::min(t, kHbatReadBackoffMaxTicks);
}

// Starts the voltage timer for `ticks`, or for the back-off when the last
// read failed.
void NextVoltSample(uint32_t ticks) {
  // Stopping first replaces a wait that is already running.
  Port().stop_timer(HBAT_DELAY_VOLT_IND);
  Port().start_timer(HBAT_DELAY_VOLT_IND, g.read_failures ? Backoff() : ticks);
}

void Report() {
  Port().gpio_drive(kHbatFullLedLine, g.report.full_charge ? kGpioDriveB : kGpioDriveA);
  HbatReport sent = g.report;
  // A suspension is hidden from PID_ENV but kept in the charging value: charging 2 is sent as 0
  // and published as 2. A full battery publishes 3 whatever the charging field holds.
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
  // The charging state has a numbering of its own, chosen by the flag. 31 marks a listed id
  // without a number there, and is also the result for an id that is not listed.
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
      {HBAT_DELAY_OP1_IND, 27, 31},
      {HBAT_DELAY_OP10_IND, 28, 31},
      {MOBI_HBAT_CHANGE_BVMC_REQ, 29, 31},
  };
  for (const Row& r : kRows) {
    if (r.id == id) return charge ? r.charge_index : r.index;
  }
  return 31;
}

void Unexpected(RtkMessageId id) {
  if (g.state == kHbatCharge) {
    // No state is added here, as the base code already stands for the charge.
    // HBAT_DELAY_SWITCH_OFF_IND has charge index 31, which gives 0x70070000 + 248 = 0x700700f8.
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefUnexpectedCharge + MessageIndex(id, true) * 8u);
    return;
  }
  // Multiplying the index by 8 leaves the low three bits for the state. HBAT_DELAY_TEMP_IND during
  // discharge has index 14 and state 1, which gives 0x70010000 + 112 + 1 = 0x70010071. The entry
  // for kHbatCharge is not used, because that state has returned above.
  static constexpr uint8_t kStateIndex[] = {0, 1, 2, 0, 3};
  din3_0GeneralDefense(DIN3_NO_BLOCKING,
                       kHbatDefUnexpected + MessageIndex(id, false) * 8u + kStateIndex[g.state]);
}

// ---- Readings -------------------------------------------------------------

uint16_t Param16(const uint8_t* p, uint16_t n) {
  // Missing or short parameters give 0, which CheckedVolt, StoreTemp and OnTypeInInit treat as an
  // invalid reading.
  uint16_t v = 0;
  if (p && n >= sizeof v) std::memcpy(&v, p, sizeof v);
  return v;
}

// A voltage reading, checked; false when it is to be dropped.
bool CheckedVolt(uint16_t raw) {
  // Tested before the value, so a count that arrives too early is reported as such even if it is
  // also invalid.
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
  // An invalid count is reported as blocking and changes neither the stored temperature nor
  // temp_known.
  if (raw == 0 || raw == kInvalidVolt) {
    din3_0GeneralDefense(DIN3_BLOCKING, kHbatDefBadTemp);
    return;
  }
  if (raw > kHighTempCount) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kHbatDefHighTemp);
    // The count for 20 degrees takes the place of the one above the limit, so the temperature
    // still becomes known and an initialisation can finish.
    raw = bat_TempToCount(20);
  }
  g.temp_count = raw;
  g.temp_known = true;
  // Published again so that readers in other tasks see the new temperature without waiting for a
  // voltage sample.
  PublishReading();
}

}  // namespace hbat_detail
