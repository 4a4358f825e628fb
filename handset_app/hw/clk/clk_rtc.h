// The real-time clock: a 32-bit counter of seconds since 1970-01-01 00:00
// UTC in PMU registers 6 (least significant) to 9, read and written as a
// seven-byte RTC record. Writing the clock also sets the handset's time of
// day (the platform's emulated clock; the host's clock is never set).
#pragma once

#include <cstdint>

#include "handset_app/hw/date/clk_date.h"

constexpr uint8_t kClkRtcFirstRegister = 6;
constexpr unsigned kClkRtcRegisters = 4;
constexpr uint8_t kClkAnyField = 0xFF;  // an alarm register field that matches any

// {second, minute, hour, weekday (0 = Sunday), day, month (1..12), year}:
// years from 2001 are kept as year - 2000, up to 2000 as year - 1900.
struct RtcRecord {
  uint8_t second;
  uint8_t minute;
  uint8_t hour;
  uint8_t weekday;
  uint8_t day;
  uint8_t month;
  uint8_t year;
};

// The counter covers 1950-01-01 00:00 onwards for 2^32 seconds: a counter
// value before 1970 is the one that wraps below zero.
RtcRecord clk_RecordFromCounter(uint32_t counter);
// A two-digit year below 50 is 20xx, otherwise 19xx (100 is 2000).
uint32_t clk_CounterFromRecord(const RtcRecord& r);
// Seconds since 1970 of a counter value, in the window above.
int64_t clk_CounterToUnix(uint32_t counter);

// Year conversions between a full year and a record's two digits: 1999 is
// 99, 2000 to 2049 are 0 to 49; 0 to 98 are 2000 to 2098 and 99 is 1999.
// 255 (any year) stays 255.
uint8_t clk_YearToRtc(uint32_t year);
uint32_t clk_YearFromRtc(uint8_t year);
// The full year of a record's year (below 50: 20xx, else 19xx).
uint32_t clk_RecordFullYear(uint8_t year);

// The time answer's value of a record: a month outside 1 to 12 and a day 0
// or above 31 become 1, an hour above 23 and a minute above 59 become 0.
PackedDateTime clk_PackedFromRtcRecord(const RtcRecord& r);
// The record a time setup writes (second 1, weekday from the write).
RtcRecord clk_RtcRecordFromPacked(PackedDateTime v);

// Reads the clock; 1, or 0 after a failed read (the record is then left
// unchanged).
int RTC_GetDateTime(RtcRecord* record);
// Writes the clock and sets the time of day from it. 1, or 0 when the PMU
// write failed; a time of day that cannot be set is non-blocking defence
// 0x3E012300 (the PMU is written anyway).
int clk_WriteRtc(const RtcRecord& record);
// Sets the handset's time of day to the moment of a counter value; 0, or
// -1 when it cannot be set.
int clk_SetTimeOfDayFromCounter(uint32_t counter);
