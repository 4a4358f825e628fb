// The clock process CLK (process 12, kernel task 7) and its calls: the
// start and the check of the real-time clock, the refresh of the clock
// records with the alarm scan, the time setup and query, the alarm
// register, the alarm list calls and the PMU tick and alarm interrupts.
// SPO_N (process 23) takes every message and does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/clk/clk_alarm.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/hw/date/clk_date.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"


// Timers of CLK.
constexpr RtkTimerId CLK_RESET_TIMER = RtkMakeTimerId(0, PID_CLK, OP_CLK_TIMER_RESET_IND);
constexpr RtkTimerId CLK_RTC_TICK_TIMER = RtkMakeTimerId(0, PID_CLK, CLK_RTC_TICK_IND);
static_assert(RtkTimerPid(CLK_TIMER_STORE_DATE_TIMER) == PID_CLK);
constexpr uint32_t kClkResetTicks = 167;
constexpr uint32_t kClkStoreTicks = RtkSecondsToTicks(8 * 3600);  // 3686400
constexpr uint32_t kClkRtcTickTicks = RtkMsToTicks(1500);         // 192
static_assert(kClkStoreTicks == 3686400 && kClkRtcTickTicks == 192);

// ---- Settings blocks --------------------------------------------------------

constexpr BlockName kClkClockSaveBlock = eep::block::HEE_SETTINGS_CLOCK_SAVE;
constexpr BlockName kClkTimezoneBlock = eep::block::HEE_SETTINGS_TIMEZONE;
constexpr BlockName kClkDriverBlock = eep::block::HEE_SETTINGS_DRIVER;
constexpr size_t kClkDriverRestoredByte = 3;      // bit 0: the date was restored from the save
constexpr uint8_t kClkDriverRestoredBit = 0x01;

// ---- PMU sources, kernel mutexes ------------------------------------------

constexpr uint16_t kClkTickSourceMask = 1u << 2;   // real-time-clock tick
constexpr uint16_t kClkAlarmSourceMask = 1u << 3;  // real-time-clock alarm
constexpr uint8_t kClkHeciMutex = 6;               // CLK's register-access requests

// ---- Message layouts (after the kernel header) -----------------------------

struct ClkInitReq {  // CLK_INIT_REQ
  RtkMessage header;
  uint8_t start_flag;
};
static_assert(offsetof(ClkInitReq, start_flag) == 8);

struct ClkTimeSetupReq {  // MOBI_CLK_TIME_DATE_SETUP_REQ; answered to the sender's application
  RtkMessage header;
  PackedDateTime value;
  uint8_t offset;  // top byte of the UTC offset
  uint8_t unused[3];
};
static_assert(offsetof(ClkTimeSetupReq, value) == 8 && offsetof(ClkTimeSetupReq, offset) == 12);

struct ClkTimeSetupCnf {  // MOBI_CLK_TIME_DATE_SETUP_CNF
  RtkMessage header;
  PackedDateTime value;
  UtcOffset offset;
  UtcOffset change;
  uint8_t changed;
  uint8_t unused[3];
};
static_assert(offsetof(ClkTimeSetupCnf, change) == 16 && offsetof(ClkTimeSetupCnf, changed) == 20);
static_assert(sizeof(ClkTimeSetupCnf) == 24);

struct ClkTimeSetupErr {  // MOBI_CLK_TIME_DATE_SETUP_ERR
  RtkMessage header;
  PackedDateTime value;
  UtcOffset offset;
};
static_assert(sizeof(ClkTimeSetupErr) == 16);

struct ClkTimeInd {  // MOBI_CLK_TIME_DATE_CNF (flag: armed), MOBI_CLK_EVENT_IND (flag 0)
  RtkMessage header;
  PackedDateTime value;
  UtcOffset offset;
  uint8_t flag;
  uint8_t unused[3];
};
static_assert(offsetof(ClkTimeInd, flag) == 16 && sizeof(ClkTimeInd) == 20);

struct ClkAlarmSetupReq {  // MOBI_CLK_ALARM_SETUP_REQ
  RtkMessage header;
  PackedDateTime value;
};
static_assert(offsetof(ClkAlarmSetupReq, value) == 8);

struct ClkAlarmEventInd {  // MOBI_CLK_ALARM_EVENT_IND
  RtkMessage header;
  RtcAlarmEntry entry;
};
static_assert(sizeof(ClkAlarmEventInd) == 32);

// ---- Clock records ------------------------------------------------------------

struct ClkCurrentDate {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t weekday;  // 0 = Sunday
  uint8_t rest[3];
};
static_assert(sizeof(ClkCurrentDate) == 8);

struct ClkCurrentTime {
  uint8_t second;  // always 0
  uint8_t minute;
  uint8_t hour;
  uint8_t rest[5];
};
static_assert(sizeof(ClkCurrentTime) == 8);

// Alarm state byte.
enum : uint8_t {
  CLK_ALARM_STATE_ARMED = 1,
  CLK_ALARM_STATE_DISARMED = 2,
  CLK_ALARM_STATE_SET_UP = 255,  // after a time setup
};

// ---- States -------------------------------------------------------------------

extern const RtkTransition s_clk_InitState[];
extern const RtkTransition s_clk_ArmedState[];
extern const RtkTransition s_clk_DisarmedState[];
extern const RtkTransition s_spo_State[];

// ---- Calls (any task unless said otherwise) -------------------------------

// The check of the real-time clock after the start, with the record read:
// a clock that lost its power (year 0, January 1, weekday 0) is restored
// from the saved date and time when the start flag was 1, or set to second
// 30; source 2 is enabled again. Returns the next state of CLK.
const RtkTransition* clk_CheckRtc(const RtcRecord& read);

// Sets the alarm-scan flag, sets the time of day from the clock, fills the
// clock records, empties the alarm register, reloads the alarm list, tests
// the stored alarm and runs the alarm scan.
void RTC_InitReq();
// Stores the entry in the RAM list and its settings block (mode 0: nothing).
void RTC_AddAlarm(const RtcAlarmEntry& entry);
// Zeroes the entry's block (mode 0: nothing) and reloads the RAM list.
void RTC_RemoveAlarm(uint8_t mode, uint8_t index);
// The alarm register as an entry (mode 1, byte 17 = 1, year + 2000).
void RTC_ReadAlarm(RtcAlarmEntry* entry);
// The entry's moment into the alarm register (weekday any).
void RTC_WriteAlarm(const RtcAlarmEntry& entry);
// The alarm event to the MMI; tests the stored alarm.
void RTC_Gen_Alarm(const RtcAlarmEntry& entry);
// The entry at its next occurrence from the current clock records.
void ChangeNextAlarm(RtcAlarmEntry* out, const RtcAlarmEntry& entry);
// While the alarm-scan flag is set: empties the alarm register when it is
// not later than the current date and time.
void clk_CheckStoredAlarm();
// Returns x and clears the alarm-scan flag; the flag.
int clk_ClearAlarmScanFlag(int x);
int clk_GetAlarmScanFlag();
// Copy the 8-byte clock records.
void clk_CopyCurrentDate(void* buffer);
void clk_CopyCurrentTime(void* buffer);
// The clock's year, month, day, weekday, hour and minute into
// HEE_SETTINGS_CLOCK_SAVE (nothing when the clock cannot be read).
void clk_StoreDateTime();
// 1 enables PMU source 2, 0 disables it (CLK's requests); other values are
// non-blocking defence 0x3E010400.
void clk_EnableTickInterrupt(int on);
// 1 enables the PMU alarm source 3, 0 disables it, with the mutex and
// sender of the calling kernel task (ENV, CLK, FMM, MMI, MMS tasks).
void MC_CLK_ALARM_CONTROL(int on);
// Read the clock into a clock record; 1, or 0 when it cannot be read.
int clk_ReadRtcDate(ClkCurrentDate* record);
int clk_ReadRtcTime(ClkCurrentTime* record);
// The value minus, and plus, the handset's UTC offset.
PackedDateTime clk_LocalToUtc(PackedDateTime value);
PackedDateTime clk_UtcToLocal(PackedDateTime value);
// Clears the restored bit of HEE_SETTINGS_DRIVER and saves it: 0; 1 when
// it was clear.
int clk_ClearRestoredFlag();
// The 32-bit seconds counter of PMU registers 6 to 9.
uint32_t read_rtc_cnt();
// 1 when the PMU alarm source 3 is not masked.
int clk_IsAlarmInterruptEnabled();
// The alarm state byte.
uint8_t clk_GetAlarmState();

// The organiser's reload of its alarms, called by a time setup; the
// organiser installs it at its start (null: none).
void clk_SetOrganiserReload(void (*reload)());
