// The battery handler's shared parts: its constants and record, the port
// and the helpers every phase uses (hbat_common.cpp), the discharge
// (hbat_discharge.cpp) and the charge (hbat_charge.cpp).
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/hw/bat/hbat.h"
#include "platform/devices/battery_model.h"

namespace hbat_detail {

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

extern Hbat g;
extern std::atomic<uint8_t> g_charging_value;
// The reading another task reads: volt count, low, high, temperature count.
extern std::atomic<uint64_t> g_reading;
void PublishReading();
// Minutes per level, read and cleared by an engineering reader in another task.
extern std::atomic<uint32_t> g_minutes[5];

// The port, helpers, unexpected messages and readings (hbat_common.cpp).
// The kernel's port, and the port in use (a test's, or the kernel's).
extern const HbatPort kKernelPort;
extern std::atomic<const HbatPort*> g_port;
const HbatPort& Port();
uint16_t MvToCount(uint16_t mv);
uint16_t CountToMv(uint16_t count);
void SendSelf16(RtkMessageId id, uint16_t value);
void OnAdcResult(uint8_t channel, uint16_t count);
bool ReadVoltage();
void NextVoltSample(uint32_t ticks);
void Report();
void PostTemperature();
void Unexpected(RtkMessageId id);
uint16_t Param16(const uint8_t* p, uint16_t n);
bool CheckedVolt(uint16_t raw);
void StoreTemp(uint16_t raw);

// The discharge (hbat_discharge.cpp).
void StopDischargeTimers();
void ReadDischargeVoltage();
void RestartMeasurement(uint32_t first_ticks);
void StartDischarge();
void OnDischargeVolt(uint16_t raw);
void OnSwitchOff();
void OnStatistics();
void NoteCall(bool in_call);

// The charge (hbat_charge.cpp).
void StartCharging();
void EnterDetect();
void OnStartCharge(const uint8_t* p, uint16_t n);
void Suspend(Suspension why, uint16_t volt, uint16_t temp);
void OnChargeVolt(uint16_t raw);
void OnChargeTemp();
void OnEndOfChargePoll();
void OnFullByTime();
void LeaveCharging();

}  // namespace hbat_detail
