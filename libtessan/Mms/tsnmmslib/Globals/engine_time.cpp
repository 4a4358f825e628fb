/*
 * Converts a calendar record to seconds since the start of 1970 and back, stepping through whole
 * years and then looking up the month in one of two tables of running day totals.
 */
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"

namespace {

// Indexed by month minus 1: March (2) has 59 days before it, or 60 in a leap year.
constexpr uint32_t kBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr uint32_t kBeforeLeap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

bool Leap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

void TIM_ConvertDateToSeconds(uint32_t* seconds, const EngineDateTime* d) {
  if (seconds == nullptr) return;
  *seconds = 0;
  if (d == nullptr) return;
  uint32_t days = 0;
  for (uint32_t y = 1970; y < d->year; ++y) days += Leap(y) ? 366 : 365;
  // A month outside 1 to 12 counts as January, which keeps the table index in range.
  const uint32_t m = d->month >= 1 && d->month <= 12 ? d->month - 1U : 0;
  days += (Leap(d->year) ? kBeforeLeap : kBefore)[m];
  if (d->day > 0) days += d->day - 1U;
  *seconds = days * 86400U + d->hour * 3600U + d->minute * 60U + d->second;
}

void TIM_ConvertTimeStamp(EngineDateTime* d, uint32_t seconds) {
  if (d == nullptr) return;
  uint32_t y = 1970;
  for (;;) {
    const uint32_t year = (Leap(y) ? 366U : 365U) * 86400U;
    if (seconds < year) break;
    seconds -= year;
    ++y;
  }
  const uint32_t day = seconds / 86400U;
  seconds %= 86400U;
  const uint32_t* table = Leap(y) ? kBeforeLeap : kBefore;
  // Day 59 of a common year passes 31 and 59 but not 90, so m is 2 and the date 1 March.
  uint32_t m = 0;
  while (m < 11 && day >= table[m + 1]) ++m;
  d->year = static_cast<uint16_t>(y);
  d->month = static_cast<uint8_t>(m + 1);
  d->day = static_cast<uint8_t>(day - table[m] + 1);
  d->hour = static_cast<uint8_t>(seconds / 3600U);
  d->minute = static_cast<uint8_t>(seconds % 3600U / 60U);
  d->second = static_cast<uint8_t>(seconds % 60U);
}
