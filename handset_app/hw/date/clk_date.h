// Packed date and time: one 32-bit value, year in bits 31 to 20, month 19
// to 16, day 15 to 11, hour 10 to 6, minute 5 to 0 (no seconds). Values
// compare as unsigned integers; with the low 11 bits masked off they
// compare dates only. The library keeps no state.
//
// Bad input is reported as a clock error, a non-blocking defence with the
// code 0x6E000000 | error (the value comes from outside: a calendar object,
// a message, provisioning). An operation working in place that meets bad
// input leaves the value unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/din/din3_defense.h"

using PackedDateTime = uint32_t;
// Bit 31 the sign (1 west of UTC), bits 30 to 24 quarter hours.
using UtcOffset = uint32_t;

struct ClkDateRecord {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
};

// A 17-byte buffer of zero-terminated decimal fields at fixed offsets.
constexpr size_t kClkFieldStringSize = 17;
constexpr size_t kClkFieldYear = 0;
constexpr size_t kClkFieldMonth = 5;
constexpr size_t kClkFieldDay = 8;
constexpr size_t kClkFieldHour = 11;
constexpr size_t kClkFieldMinute = 14;

// Text buffers: the ISO date-time (16 characters and a zero) and the
// offset (5 characters and a zero).
constexpr size_t kClkIsoTextSize = 17;
constexpr size_t kClkOffsetTextSize = 6;
constexpr uint32_t kClkIsoMaxLength = 20;

// Field layout.
constexpr int kClkYearShift = 20;
constexpr int kClkMonthShift = 16;
constexpr int kClkDayShift = 11;
constexpr int kClkHourShift = 6;
constexpr uint32_t kClkYearMask = 0xFFF;
constexpr uint32_t kClkMonthMask = 0xF;
constexpr uint32_t kClkDayMask = 0x1F;
constexpr uint32_t kClkHourMask = 0x1F;
constexpr uint32_t kClkMinuteMask = 0x3F;
constexpr uint32_t kClkTimeBits = 0x7FF;  // hour and minute

constexpr uint32_t kClkOffsetWest = 0x80000000u;
constexpr int kClkOffsetShift = 24;
constexpr uint32_t kClkOffsetQuarterMask = 0x7F;
constexpr uint32_t kClkMaxQuartersEast = 56;
constexpr uint32_t kClkMaxQuartersWest = 48;

// Clock errors (the low bits of the defence code).
constexpr uint32_t kClkDefenceBase = uint32_t{MODULE_GDA} << 24;
constexpr uint32_t kClkErrDayOfWeek = 0x30B00;
constexpr uint32_t kClkErrDayOfYear = 0x30C00;
constexpr uint32_t kClkErrAddInterval = 0x30E00;
constexpr uint32_t kClkErrSubtractMonths = 0x30F00;
constexpr uint32_t kClkErrSubtractDays = 0x31000;
constexpr uint32_t kClkErrSubtractHours = 0x31100;
constexpr uint32_t kClkErrSubtractMinutes = 0x31200;
constexpr uint32_t kClkErrDaysBetween = 0x31700;
constexpr uint32_t kClkErrShift = 0x31800;
constexpr uint32_t kClkErrApplyOffset = 0x31B00;
constexpr uint32_t kClkErrRemoveOffset = 0x31C00;
constexpr uint32_t kClkErrInterval = 0x31E00;
constexpr uint32_t kClkErrNormalise = 0x31F00;
constexpr uint32_t kClkErrFormatIso = 0x32000;
constexpr uint32_t kClkErrFormatOffset = 0x32200;
constexpr uint32_t kClkErrParseOffset = 0x32300;

// Results of the parse and format operations.
enum : int {
  CLK_ISO_OK = 0,
  CLK_ISO_INEXACT = 1,     // offset minutes not a multiple of 15
  CLK_ISO_NO_REFERENCE = 2,
  CLK_ISO_INVALID = 3,
  CLK_ISO_SYNTAX = 4,
  CLK_ISO_NULL = 5,
};

constexpr uint8_t kClkEarlier = 255;
constexpr uint8_t kClkEqual = 0;
constexpr uint8_t kClkLater = 1;

// Field access.
constexpr uint32_t clk_Year(PackedDateTime v) { return (v >> kClkYearShift) & kClkYearMask; }
constexpr uint32_t clk_Month(PackedDateTime v) { return (v >> kClkMonthShift) & kClkMonthMask; }
constexpr uint32_t clk_Day(PackedDateTime v) { return (v >> kClkDayShift) & kClkDayMask; }
constexpr uint32_t clk_Hour(PackedDateTime v) { return (v >> kClkHourShift) & kClkHourMask; }
constexpr uint32_t clk_Minute(PackedDateTime v) { return v & kClkMinuteMask; }
// Each field masked to its bits.
constexpr PackedDateTime clk_Make(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                                  uint32_t minute) {
  return (year & kClkYearMask) << kClkYearShift | (month & kClkMonthMask) << kClkMonthShift |
         (day & kClkDayMask) << kClkDayShift | (hour & kClkHourMask) << kClkHourShift |
         (minute & kClkMinuteMask);
}
constexpr UtcOffset clk_MakeOffset(bool west, uint32_t quarters) {
  return (west ? kClkOffsetWest : 0) | (quarters & kClkOffsetQuarterMask) << kClkOffsetShift;
}

// Reports clock error `code` (non-blocking).
void clk_ReportClockError(uint32_t code);

uint8_t clk_ComparePackedDateTime(PackedDateTime a, PackedDateTime b);
uint8_t clk_ComparePackedDate(PackedDateTime a, PackedDateTime b);
PackedDateTime clk_PackDateTime(const ClkDateRecord& record);
// Returns 1 when every field fitted its bits; a field that does not is set
// to all ones.
int clk_PackedFromFieldString(const char* text, PackedDateTime* value);
int clk_IsValidPackedDateTime(const PackedDateTime* value);
// 0 = Monday to 6 = Sunday; years 1900 to 2099.
int clk_GetDayOfWeek(const PackedDateTime* value);
int clk_GetDaysInMonth(PackedDateTime value);
void clk_AddInterval(PackedDateTime interval, PackedDateTime* value);
void clk_SubtractDays(uint32_t n, PackedDateTime* value);     // n <= 30
void clk_SubtractHours(uint32_t n, PackedDateTime* value);    // n <= 23
void clk_SubtractMinutes(uint32_t n, PackedDateTime* value);  // n <= 59
void clk_SubtractMonths(uint32_t n, PackedDateTime* value);   // n <= 11
void clk_NormalisePackedDateTime(PackedDateTime* value);
int32_t clk_DaysBetween(PackedDateTime a, PackedDateTime b);
PackedDateTime clk_IntervalBetween(PackedDateTime a, PackedDateTime b);
PackedDateTime clk_ShiftByInterval(PackedDateTime a, PackedDateTime b, PackedDateTime c);
PackedDateTime clk_ApplyTimeZoneOffset(UtcOffset offset, PackedDateTime value);
PackedDateTime clk_RemoveTimeZoneOffset(UtcOffset offset, PackedDateTime value);
PackedDateTime clk_ValueApplyTimeZoneOffset(PackedDateTime value, UtcOffset offset);
PackedDateTime clk_ValueRemoveTimeZoneOffset(PackedDateTime value, UtcOffset offset);
UtcOffset clk_OffsetDifference(UtcOffset a, UtcOffset b);
bool clk_IsValidOffset(UtcOffset offset);
// ISO 8601 date-time, basic or extended, at most 20 characters; `reference`
// (may be null) gives a missing year or month and the century. The value
// and the local flag are set only for the results 0 and 2.
int clk_ParseIsoDateTime(const char* text, const uint32_t* length, const PackedDateTime* reference,
                         PackedDateTime* value, uint8_t* local);
// +HH, +HHMM or +HH:MM. The offset is set for the results 0 and 1, reset
// to +0 for 4 and left for 3.
int clk_ParseUtcOffset(const char* text, const uint32_t* length, UtcOffset* offset);
void clk_UnpackDateTime(const PackedDateTime* value, ClkDateRecord* record);
// `buffer` holds kClkFieldStringSize bytes; a field too wide for its place
// is written as the largest number the place holds.
void clk_PackedToFieldString(const PackedDateTime* value, char* buffer);
void clk_RecordToFieldString(const ClkDateRecord* record, char* buffer);
void clk_FieldStringToRecord(const char* text, ClkDateRecord* record);
int clk_IsValidDateRecord(const ClkDateRecord* record);
int clk_IsValidFieldString(const char* text);
int clk_GetDayOfYear(const PackedDateTime* value);
int clk_GetWeekOfYear(const PackedDateTime* value, int mode, int first_weekday);
uint32_t clk_GetBaseYear();
PackedDateTime clk_GetBaseDateTime();
// `buffer` holds kClkIsoTextSize bytes.
int clk_FormatIsoDateTime(const PackedDateTime* value, uint8_t local, char* buffer, uint32_t* length);
// `buffer` holds kClkOffsetTextSize bytes; `length` may be null.
int clk_FormatUtcOffset(const UtcOffset* offset, char* buffer, uint32_t* length);
// Gregorian rule.
bool clk_IsLeapYear(uint32_t year);
