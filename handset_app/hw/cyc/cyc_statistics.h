// CYC's engineering statistics: the record kept in flash, and the handlers
// of its rows for the record's request, its read-back, the save timer and
// the error-log request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/rtk/rtk.h"

// The statistics record, settings block 0x0E13 (section 14, kept in flash).
constexpr uint16_t kCycStatisticsBlock = eep::block::HEE_DEBUG_GSM_STRING;

constexpr uint8_t kCycStatisticsLevels = 5;  // minutes at battery levels 0, 5, 10, 15, 20

// One minute of the statistics interval, in kernel ticks.
constexpr uint32_t kCycMinuteTicks = 7680;

#pragma pack(push, 1)
struct CycStatisticsRecord {
  uint32_t counters[3];
  uint8_t elapsed_days;     // since the first save of this run
  uint8_t elapsed_hours;
  uint8_t elapsed_minutes;
  uint8_t first_day;        // the real-time clock at the first save
  uint8_t first_hour;
  uint8_t first_minute;
  uint16_t temperature;
  uint16_t total;
  uint16_t level1;
  uint32_t counter;
  uint16_t level_minutes[kCycStatisticsLevels];
  uint16_t zero;
};
#pragma pack(pop)
static_assert(offsetof(CycStatisticsRecord, elapsed_days) == 12 && offsetof(CycStatisticsRecord, first_day) == 15);
static_assert(offsetof(CycStatisticsRecord, temperature) == 18 && offsetof(CycStatisticsRecord, counter) == 24);
static_assert(offsetof(CycStatisticsRecord, level_minutes) == 28 && offsetof(CycStatisticsRecord, zero) == 38);
static_assert(sizeof(CycStatisticsRecord) == 40);

// The counters kept in memory since the first save: the battery monitor's
// minutes per level are added at each save.
CycStatisticsRecord cyc_StatisticsCounters();

namespace cyc_detail {

// Asks the flash manager for the statistics record.
const RtkTransition* OnDebugReq(RtkReceived*);
// The record read back (its bytes): saved again as the first save.
void FirstSave(const uint8_t* bytes);
// The save timer: a later save once the record was read back.
const RtkTransition* OnDebugTimer(RtkReceived*);
// A save now and the short interval again.
const RtkTransition* OnDebugErrorReq(RtkReceived*);
// The counters kept since the first save.
CycStatisticsRecord Counters();
// Back to the state before any read-back.
void ResetStatistics();

}  // namespace cyc_detail
