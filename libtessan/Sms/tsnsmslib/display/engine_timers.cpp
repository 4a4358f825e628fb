/*
 * Keeps ten timer slots that advance by 10 ms on each TM_CheckTimers call, turns a seconds count
 * into a calendar date, and moves gEngineState on certain types. TM_CreateTimer hands out slot
 * index plus one, so 0 can mean "none"; TM_KillTimer and TM_CheckTimers use the same numbering. A
 * slot counts as free while its period is 0.
 */
#include "libtessan/Sms/tsnsmslib/display/engine_timers.h"

#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"

EngineTimer DeviceTimers[kEngineTimerCount];

namespace {

constexpr uint32_t kSecondsPerDay = 86400;

bool IsLeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr uint8_t kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

}  // namespace

uint8_t TM_CreateTimer(uint32_t period, uint8_t repeating) {
  for (uint8_t slot = 0; slot < kEngineTimerCount; ++slot) {
    if (DeviceTimers[slot].period != 0) continue;
    DeviceTimers[slot] = EngineTimer{period, 0, repeating};
    return static_cast<uint8_t>(slot + 1);
  }
  return 0;
}

void TM_KillTimer(uint8_t number) {
  if (number >= 1 && number <= kEngineTimerCount) DeviceTimers[number - 1] = EngineTimer{};
}

uint8_t TM_CheckTimers() {
  uint8_t fired = 0;
  for (uint8_t slot = 0; slot < kEngineTimerCount; ++slot) {
    EngineTimer& timer = DeviceTimers[slot];
    if (timer.period == 0) continue;
    timer.elapsed += kEngineTimerTickMs;
    // Each running timer still gains its tick after another has fired; one that is due but passed
    // over keeps its elapsed time and can fire on a later call.
    if (fired != 0 || timer.elapsed < timer.period) continue;
    fired = static_cast<uint8_t>(slot + 1);
    if (timer.repeating != 0) {
      // The overshoot is kept so the rate does not drift: a period of 25 fires at 30 ms with 5
      // left over, then at 50 ms.
      timer.elapsed -= timer.period;
    } else {
      timer = EngineTimer{};
    }
  }
  return fired;
}

uint8_t TM_ConvertTimeStamp(EngineDate* date, uint32_t seconds) {
  if (date == nullptr) return 0;
  uint32_t year = 1970;
  for (;;) {
    const uint32_t length = (IsLeapYear(year) ? 366u : 365u) * kSecondsPerDay;
    if (seconds < length) break;
    seconds -= length;
    ++year;
  }
  const uint8_t* days = kMonthDays[IsLeapYear(year) ? 1 : 0];
  uint32_t month = 0;
  // Takes off whole months: 5097600 seconds (59 days) loses January's 31 and February's 28 days,
  // leaving 0 in month index 2, which is 1 March 1970.
  while (month < 11 && seconds >= days[month] * kSecondsPerDay) {
    seconds -= days[month] * kSecondsPerDay;
    ++month;
  }
  const uint32_t inDay = seconds % kSecondsPerDay;
  date->year = static_cast<uint16_t>(year);
  date->month = static_cast<uint8_t>(month + 1);
  date->day = static_cast<uint8_t>(seconds / kSecondsPerDay + 1);
  date->hour = static_cast<uint8_t>(inDay / 3600);
  date->minute = static_cast<uint8_t>(inDay % 3600 / 60);
  date->second = static_cast<uint8_t>(inDay % 60);
  return date->second;
}

uint32_t SetNextState(uint32_t type, uint32_t value) {
  switch (type) {
    case 1:
    case 60:
      gEngineState = 3;
      break;
    case 3:
      gEngineState = 2;
      break;
    // Types 44, 45, 46 and 59 switch only from the states they test; in any other state they
    // change nothing.
    case 44:
      if (gEngineState == 12) gEngineState = 3;
      break;
    case 45:
      if (gEngineState == 4 || gEngineState == 12) gEngineState = 3;
      break;
    case 46:
      if (gEngineState == 4) gEngineState = 3;
      break;
    case 59:
      if (gEngineState == 1) gEngineState = 3;
      break;
    case 61:
      gEngineState = 4;
      break;
    default:
      break;
  }
  return value;
}
