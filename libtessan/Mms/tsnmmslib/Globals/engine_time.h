// The engine's date-time record and its conversion to and from seconds
// since 1970.
#pragma once

#include <cstdint>

struct EngineDateTime {
  uint32_t kind;  // 2 an absolute date-time
  uint16_t year;
  uint8_t month;  // 1 to 12
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t spare;
};
static_assert(sizeof(EngineDateTime) == 12);

// Whole days of the years from 1970, the days before the month, day - 1,
// and the time of day. Fields out of range count as given.
void TIM_ConvertDateToSeconds(uint32_t* seconds, const EngineDateTime* date);
void TIM_ConvertTimeStamp(EngineDateTime* date, uint32_t seconds);
