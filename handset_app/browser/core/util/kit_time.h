// The kit's time: seconds since 1970 (32-bit unsigned) to and from a
// broken-down record, a strftime subset and the parse of HTTP dates.
#pragma once

#include <cstddef>
#include <cstdint>

struct TimeRec {
  uint8_t tm_sec;
  uint8_t tm_min;
  uint8_t tm_hour;
  uint8_t tm_mday;
  uint8_t tm_mon;
  uint8_t tm_wday;
  uint16_t tm_year;
  uint16_t tm_yday;
};

// The characters of a date the parse keeps.
inline constexpr size_t kTimeParseChars = 31;

uint32_t TimeGetNow(uint32_t* out);
uint32_t TimeGetClock();
int32_t TimeGetUtcOffset();
int TimeHasDeviceTime();
const TimeRec* TimeToRec(uint32_t seconds);
int TimeToRecCopy(const uint32_t* seconds, TimeRec* out);
uint32_t TimeFromRec(TimeRec* rec);
size_t TimeFormat(char* buffer, size_t length, const char* format, const TimeRec* rec, int localised);
int TimeParse(const char* text, TimeRec* rec);
uint32_t TimeParseSeconds(const char* text);
