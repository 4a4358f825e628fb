// Date and time of the display side: the date and time records read from
// the real-time clock, their texts in the user's formats, the 12/24-hour
// conversion, the call log's packed date/time, the repair of an unset
// date and two number-to-text helpers. Everything runs in the caller's
// thread and keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>

struct RtcDateRecord {
  uint16_t year;        // full year
  uint8_t month;        // 1 to 12
  uint8_t day;          // 1 to 31
  uint8_t day_of_week;  // 0 Sunday to 6 Saturday
};

struct RtcTimeRecord {
  uint8_t second;
  uint8_t minute;
  uint8_t hour;      // 0 to 23, or 1 to 12 in 12-hour form
  uint8_t hour12;    // 1 in 12-hour form
  uint8_t pm;        // in 12-hour form, 1 PM
};

// Date formats: 0 "DD/MM/YYYY", 1 "YYYY/MM/DD", 2 the user's setting (whose
// value 2 is "MM/DD/YYYY"). Clock modes: 0 24-hour, 1 12-hour, 2 the
// user's setting. Styles 0 to 8 choose seconds and the AM/PM suffix.
enum : uint8_t { kLkDateDayFirst = 0, kLkDateYearFirst = 1, kLkDateAsSet = 2 };
enum : uint8_t { kLkClock24 = 0, kLkClock12 = 1, kLkClockAsSet = 2 };
// Room for the longest text either formatter writes.
inline constexpr size_t kLkDateTimeTextSize = 16;

// The date of 1 January 2004 that repairs an unset date.
inline constexpr uint16_t kLkRepairYear = 2004;

void RtcGetDate(RtcDateRecord* date);
void RtcGetTime(RtcTimeRecord* time);
void RtcGetTimeAndDate(RtcTimeRecord* time, RtcDateRecord* date);
// An unset date (year, month or day 0) becomes 1 January 2004, and the
// clock is set to that day at the current hour and minute.
void RtcValidateDate(RtcDateRecord* date);

// The weekday (0 Sunday) of a date, 0 for a date outside years 1 to 9999.
uint8_t lk_DayOfWeek(uint16_t year, uint8_t month, uint8_t day);

// Buffers of at least kLkDateTimeTextSize bytes; null writes nothing, a
// null record means now. Another format or mode writes nothing.
void lk_FormatDate(char* buffer, const RtcDateRecord* date, uint8_t format);
void lk_FormatTime(char* buffer, const RtcTimeRecord* time, uint8_t mode, uint8_t style);
// to_12: 1 to 12-hour form, 0 to 24-hour form; a record already in the
// asked form, or another argument, is left unchanged.
void lk_ConvertHour12(RtcTimeRecord* time, uint8_t to_12);
void lk_UnpackPackedDateTime(uint32_t packed, RtcDateRecord* date, RtcTimeRecord* time);
void lk_FormatHourMinute(char* buffer, const RtcTimeRecord* time);
// "Sun" .. "Sat" and "Jan" .. "Dec" in the language in force.
const char* lk_GetDayName(uint8_t day_of_week);
const char* lk_GetMonthName(uint8_t month);
// 0 when equal, -1 when a sorts first (a prefix of b included), else 1;
// bytes compare as signed values.
int lk_CompareText(const char* a, const char* b);

extern "C" {
// The digits of |value| in base 10 (itoa) or in `base` (each digit written
// as '0' plus its value, also above 9), then a NUL; no sign. The buffer.
char* itoa(int value, char* buffer);
char* _itoa(int value, char* buffer, int base);
}
