// HBAT, the battery monitor (process 33, task 11): measures the battery,
// decides the level shown to the user, switches the handset off when the
// battery is exhausted and runs the charger (charge, suspend, resume, full
// by the end-of-charge line or by five hours of charging).
#pragma once

#include <cstdint>

#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "platform/devices/board_abi.h"


constexpr uint32_t kHbatFullByTimeTicks = 2304000;  // 5 h
constexpr uint32_t kHbatEndOfChargePollTicks = 3840;  // 30 s
constexpr uint32_t kHbatSwitchOffTicks = 384;         // 3 s
constexpr uint32_t kHbatStatisticsTicks = 7680;       // 60 s
constexpr uint32_t kHbatSampleTicks = 7;
constexpr uint32_t kHbatCallSettleTicks = 3;
// Longest wait between two converter reads while the reads keep failing.
constexpr uint32_t kHbatReadBackoffMaxTicks = 7680;
constexpr uint32_t kHbatReadBackoffFirstTicks = 128;

// Charger lines (GPIO) and their two drive commands.
constexpr uint8_t kHbatFullLedLine = plat::devices::kChargeFullLine;
constexpr uint8_t kHbatEndOfChargeLine = plat::devices::kChargerStateLine;
constexpr uint8_t kHbatChargeLine = plat::devices::kChargeStopLine;
constexpr unsigned long kGpioDriveA = plat::devices::kGpioDriveLow;
constexpr unsigned long kGpioDriveB = plat::devices::kGpioDriveHigh;

// Sleep voter bit that charging withdraws.
constexpr uint32_t kHbatSleepVoter = 0x100;

// Defence codes.
constexpr uint32_t kHbatDefInitRefused = 0x70010100;
constexpr uint32_t kHbatDefChargeNotInit = 0x70010600;
constexpr uint32_t kHbatDefChargeNoType = 0x70010601;
constexpr uint32_t kHbatDefDischargeNotInit = 0x70010700;
constexpr uint32_t kHbatDefDischargeNoType = 0x70010701;
constexpr uint32_t kHbatDefUnexpected = 0x70010000;        // + index × 8 + state
constexpr uint32_t kHbatDefUnexpectedCharge = 0x70070000;  // + index × 8
constexpr uint32_t kHbatDefOverVoltage = 0x70070b04;
constexpr uint32_t kHbatDefEndNotCharging = 0x70071500;
constexpr uint32_t kHbatDefFullNotCharging = 0x70071600;
constexpr uint32_t kHbatDefVoltBeforeInit = 0x70055e00;
constexpr uint32_t kHbatDefBadVolt = 0x70055f00;
constexpr uint32_t kHbatDefBadTxDrop = 0x70056000;
constexpr uint32_t kHbatDefBadType = 0x70056100;
constexpr uint32_t kHbatDefHighTemp = 0x70056200;
constexpr uint32_t kHbatDefBadTemp = 0x70056201;  // blocking

// Fixed readings of this handset: the type reading and the temperature
// (16 degrees Celsius, kept as its converter count).
constexpr uint16_t kHbatFixedTypeReading = 256;
constexpr int8_t kHbatFixedTemperature = 16;

// MOBI_HBAT_INIT_REQ flags.
constexpr uint8_t kHbatInitExternalPower = 0x80;
constexpr uint8_t kHbatInitRefused = 0x10;

// The report's top level (full); the levels go 0, 5, 10, 15.
constexpr uint8_t kHbatLevelFull = 15;

// The report carried by MOBI_HBAT_CHARGE_LEVEL_IND.
struct HbatReport {
  uint8_t level;  // 0, 5, 10 or 15
  uint8_t charging;  // 0 no, 1 charging, 2 suspended (sent as 0)
  uint8_t low_battery;
  uint8_t full_charge;
};
static_assert(sizeof(HbatReport) == 4);

struct HbatInitCnf {
  uint8_t type;
  uint8_t start_flag;
  uint8_t special;
};
static_assert(sizeof(HbatInitCnf) == 3);

enum HbatState : uint8_t { kHbatInit, kHbatDischarge, kHbatDetect, kHbatCharge, kHbatSuspended };

// What HBAT does to the world: kernel timers (by expiry message id),
// sends, and the GPIO lines. The defaults are the kernel and /dev/gpioint.
struct HbatPort {
  void (*start_timer)(RtkMessageId id, uint32_t ticks);
  void (*stop_timer)(RtkMessageId id);
  void (*send)(uint8_t pid, RtkMessageId id, const void* params, uint16_t length);
  int (*gpio_read)(uint8_t line);  // the level, or -1 when it cannot be read
  void (*gpio_drive)(uint8_t line, unsigned long control);
};
// Null restores the defaults.
void hbat_SetPort(const HbatPort* port);

// The calibration pair: converter counts at 3200 mV and 4200 mV.
void hbat_SetCalibration(uint16_t low_count, uint16_t high_count);

// Creates the process instance (task 11's start-up) and clears the state.
void hbat_CreateProcess(void);
// Handles one message or timer expiry by its id; the parameters of a
// message follow its header. Returns the state HBAT is in afterwards.
HbatState hbat_Handle(RtkMessageId id, const uint8_t* params, uint16_t length);

HbatState hbat_CurrentState();
HbatReport hbat_LastReport();
// The charging value the MMI modules read: 0, 1, 2, or 3 when full.
uint8_t hbat_ChargingValue();
// The newest voltage count, the calibration pair and the temperature
// count, for a reader in another task (0 counts before the first sample).
struct HbatReading {
  uint16_t volt_count;
  uint16_t cal_low;   // count at 3200 mV
  uint16_t cal_high;  // count at 4200 mV
  uint16_t temp_count;
};
HbatReading hbat_CurrentReading();
// Minutes spent at each level (0, 5, 10, 15, 20) since the last read;
// copies them out and clears them.
void hbat_TakeLevelMinutes(uint32_t out[5]);

// The states of the kernel's table.
extern const RtkTransition s_hbat_InitState[];
extern const RtkTransition s_hbat_DischargeState[];
extern const RtkTransition s_hbat_DetectState[];
extern const RtkTransition s_hbat_ChargeState[];
extern const RtkTransition s_hbat_SuspendedState[];
