// Ten polled software timers for a device that ticks the engine every
// 10 ms, the conversion of a store time stamp into a calendar date, and
// the engine-state switch of the error state's closing types.
#pragma once

#include <cstdint>

inline constexpr uint8_t kEngineTimerCount = 10;
inline constexpr uint32_t kEngineTimerTickMs = 10;

struct EngineTimer {
  uint32_t period;  // 0: slot free
  uint32_t elapsed;
  uint8_t repeating;
};

extern EngineTimer DeviceTimers[kEngineTimerCount];

// The number (1 to 10) of the first free slot, or 0 when all are used; a
// period of 0 leaves the slot free.
uint8_t TM_CreateTimer(uint32_t period, uint8_t repeating);
void TM_KillTimer(uint8_t number);
// One tick: the number of the timer that fired (at most one per call,
// lowest slot first), or 0.
uint8_t TM_CheckTimers();

struct EngineDate {
  uint16_t year;
  uint8_t month;  // 1 to 12
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};

// Seconds since 1970 into *date; the seconds field, 0 for a null record.
uint8_t TM_ConvertTimeStamp(EngineDate* date, uint32_t seconds);

// Switches gEngineState for the error state's closing types; value.
uint32_t SetNextState(uint32_t type, uint32_t value);
