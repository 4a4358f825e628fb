// The real-time clock in PMU registers 6 to 9 and its record form.
#include "handset_app/hw/clk/clk_rtc.h"

#include <sys/time.h>

#include <ctime>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/clk/clk_defence.h"
#include "handset_app/hw/hw_start.h"
#include "platform/board/dev_io.h"
#include "platform/devices/board_abi.h"
#include "platform/os/os.h"

namespace {

constexpr int64_t kWindowStart = -631152000;  // 1950-01-01 00:00 UTC
constexpr int64_t kCounterSpan = int64_t{1} << 32;

}  // namespace

int64_t clk_CounterToUnix(uint32_t counter) {
  int64_t from_start = (int64_t{counter} - kWindowStart) % kCounterSpan;
  if (from_start < 0) from_start += kCounterSpan;
  return kWindowStart + from_start;
}

RtcRecord clk_RecordFromCounter(uint32_t counter) {
  time_t t = static_cast<time_t>(clk_CounterToUnix(counter));
  struct tm tm {};
  gmtime_r(&t, &tm);
  RtcRecord r{};
  r.second = static_cast<uint8_t>(tm.tm_sec);
  r.minute = static_cast<uint8_t>(tm.tm_min);
  r.hour = static_cast<uint8_t>(tm.tm_hour);
  r.weekday = static_cast<uint8_t>(tm.tm_wday);
  r.day = static_cast<uint8_t>(tm.tm_mday);
  r.month = static_cast<uint8_t>(tm.tm_mon + 1);
  r.year = static_cast<uint8_t>(tm.tm_year >= 101 ? tm.tm_year - 100 : tm.tm_year);
  return r;
}

uint32_t clk_RecordFullYear(uint8_t year) { return year < 50 ? 2000u + year : 1900u + year; }

uint32_t clk_CounterFromRecord(const RtcRecord& r) {
  struct tm tm {};
  tm.tm_year = static_cast<int>(clk_RecordFullYear(r.year)) - 1900;
  tm.tm_mon = r.month - 1;
  tm.tm_mday = r.day;
  tm.tm_hour = r.hour;
  tm.tm_min = r.minute;
  tm.tm_sec = r.second;
  return static_cast<uint32_t>(static_cast<int64_t>(timegm(&tm)));
}

uint8_t clk_YearToRtc(uint32_t year) {
  if (year == 255) return 255;
  return static_cast<uint8_t>((year + 48 + (year < 2000 ? 100 : 0)) % 256);
}

uint32_t clk_YearFromRtc(uint8_t year) {
  if (year == 255) return 255;
  return year <= 98 ? 2000u + year : 1999u;
}

PackedDateTime clk_PackedFromRtcRecord(const RtcRecord& r) {
  uint32_t month = r.month >= 1 && r.month <= 12 ? r.month : 1;
  uint32_t day = r.day >= 1 && r.day <= 31 ? r.day : 1;
  uint32_t hour = r.hour <= 23 ? r.hour : 0;
  uint32_t minute = r.minute <= 59 ? r.minute : 0;
  return clk_Make(clk_RecordFullYear(r.year), month, day, hour, minute);
}

RtcRecord clk_RtcRecordFromPacked(PackedDateTime v) {
  RtcRecord r{};
  r.second = 1;
  r.minute = static_cast<uint8_t>(clk_Minute(v));
  r.hour = static_cast<uint8_t>(clk_Hour(v));
  r.day = static_cast<uint8_t>(clk_Day(v));
  r.month = static_cast<uint8_t>(clk_Month(v));
  r.year = clk_YearToRtc(clk_Year(v));
  return r;
}

int RTC_GetDateTime(RtcRecord* record) {
  if (record == nullptr) return 0;
  // One driver call reads the four bytes of the same second.
  plat::devices::PmuReadRecord rec{};
  rec.reg = kClkRtcFirstRegister;
  rec.data[0] = kClkRtcRegisters;
  if (plat_ioctl(pmu_Handle(), plat::devices::kPmuReadRegisters, &rec) != 0) return 0;
  uint32_t counter = uint32_t{rec.data[0]} | uint32_t{rec.data[1]} << 8 |
                     uint32_t{rec.data[2]} << 16 | uint32_t{rec.data[3]} << 24;
  *record = clk_RecordFromCounter(counter);
  return 1;
}

int clk_SetTimeOfDayFromCounter(uint32_t counter) {
  struct timeval tv {};
  tv.tv_sec = static_cast<time_t>(clk_CounterToUnix(counter));
  return plat::os::SetTimeOfDay(&tv);
}

int clk_WriteRtc(const RtcRecord& record) {
  uint32_t counter = clk_CounterFromRecord(record);
  if (clk_SetTimeOfDayFromCounter(counter) != 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kClkDefSetTime);
  }
  for (unsigned i = 0; i < kClkRtcRegisters; ++i) {
    plat::devices::PmuWriteRecord rec{};
    rec.reg = kClkRtcFirstRegister + i;
    rec.value = static_cast<uint8_t>(counter >> (8 * i));
    if (plat_ioctl(pmu_Handle(), plat::devices::kPmuWriteRegister, &rec) != 0) return 0;
  }
  return 1;
}
