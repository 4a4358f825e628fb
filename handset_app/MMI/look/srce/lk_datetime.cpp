// Date and time records, their texts and the number-to-text helpers.
#include "handset_app/MMI/look/srce/lk_datetime.h"

#include <cstdio>
#include <cstdlib>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace {

constexpr int kTextDayNames = 701;
constexpr int kTextMonthNames = 686;

// One read of the clock; the record stays zero when the read fails.
RtcRecord ReadClock() {
  RtcRecord r{};
  RTC_GetDateTime(&r);
  return r;
}

RtcDateRecord DateOf(const RtcRecord& r) {
  RtcDateRecord d{};
  // The clock holds two digits of the year: 49 becomes 2049 and 50 becomes 1950.
  d.year = static_cast<uint16_t>(r.year < 50 ? 2000 + r.year : 1900 + r.year);
  d.month = r.month;
  d.day = r.day;
  // Computed from the full year, so it must come after the century is added.
  d.day_of_week = lk_DayOfWeek(d.year, d.month, d.day);
  return d;
}

RtcTimeRecord TimeOf(const RtcRecord& r) { return RtcTimeRecord{r.second, r.minute, r.hour, 0, 0}; }

constexpr const char* kSuffixes[4][2] = {{"AM", "PM"}, {"A", "P"}, {"am", "pm"}, {"a", "p"}};

}  // namespace

uint8_t lk_DayOfWeek(uint16_t year, uint8_t month, uint8_t day) {
  OrgMonthInfo info{};
  // An invalid date gives 0, which is also a valid weekday number, so the caller cannot tell the
  // two apart by the result.
  if (!org_SetMonthInfo(&info, year, month) || day == 0) return 0;
  // September 1752 goes from the 2nd to the 14th.
  const int position = year == 1752 && month == 9 && day >= 14 ? day - 12 : day - 1;
  // position counts the days since the 1st, so the 15th falls on the weekday of the 1st. In
  // September 1752 the 14th has position 2, right after the 2nd with position 1.
  return static_cast<uint8_t>((info.first_weekday + position) % 7);
}

void RtcGetDate(RtcDateRecord* date) {
  if (date != nullptr) *date = DateOf(ReadClock());
}

void RtcGetTime(RtcTimeRecord* time) {
  if (time != nullptr) *time = TimeOf(ReadClock());
}

void RtcGetTimeAndDate(RtcTimeRecord* time, RtcDateRecord* date) {
  // Both records come from one read, so the time and the date cannot fall on different sides of
  // midnight as they could with two separate calls.
  const RtcRecord r = ReadClock();
  if (time != nullptr) *time = TimeOf(r);
  if (date != nullptr) *date = DateOf(r);
}

// A date with a zero year, month or day is replaced by 1 January of kLkRepairYear, and the clock
// process is asked to take the same date. A complete date is left alone; whether the day exists in
// its month is not tested.
void RtcValidateDate(RtcDateRecord* date) {
  if (date == nullptr || (date->year != 0 && date->month != 0 && date->day != 0)) return;
  date->year = kLkRepairYear;
  date->month = 1;
  date->day = 1;
  date->day_of_week = lk_DayOfWeek(date->year, 1, 1);
  // The time of day is kept; the request changes only the date.
  RtcTimeRecord now{};
  RtcGetTime(&now);
  auto* m = static_cast<ClkTimeSetupReq*>(RtkGetMemory(sizeof(ClkTimeSetupReq)));
  // Without memory the caller's record is already repaired, but the clock is not told.
  if (m == nullptr) return;
  m->value = clk_Make(kLkRepairYear, 1, 1, now.hour, now.minute);
  m->offset = 0;
  m->unused[0] = m->unused[1] = m->unused[2] = 0;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_CLK), MOBI_CLK_TIME_DATE_SETUP_REQ, m);
}

void lk_FormatDate(char* buffer, const RtcDateRecord* date, uint8_t format) {
  if (buffer == nullptr) return;
  RtcDateRecord d{};
  // A null date stands for today.
  if (date == nullptr) {
    RtcGetDate(&d);
  } else {
    d = *date;
  }
  // Remembered before format is replaced by the setting, because format 2, month first, is written
  // only when it comes from the setting. Passed directly, 2 leaves the buffer unchanged, as does
  // an unknown format.
  const bool as_set = format == kLkDateAsSet;
  if (as_set) format = gv_org_DateFormat.load(std::memory_order_relaxed);
  switch (format) {
    case 0: std::snprintf(buffer, kLkDateTimeTextSize, "%02d/%02d/%04d", d.day, d.month, d.year); break;
    case 1: std::snprintf(buffer, kLkDateTimeTextSize, "%04d/%02d/%02d", d.year, d.month, d.day); break;
    case 2:
      if (as_set) std::snprintf(buffer, kLkDateTimeTextSize, "%02d/%02d/%04d", d.month, d.day, d.year);
      break;
    default: break;
  }
}

void lk_FormatTime(char* buffer, const RtcTimeRecord* time, uint8_t mode, uint8_t style) {
  if (buffer == nullptr) return;
  RtcTimeRecord t{};
  if (time == nullptr) {
    RtcGetTime(&t);
  } else {
    t = *time;
  }
  // The user's setting is put in first, so the tests below see a concrete mode.
  if (mode == kLkClockAsSet) mode = gv_org_TimeFormat.load(std::memory_order_relaxed);
  if (mode == kLkClock24) {
    if (style == 4) {
      std::snprintf(buffer, kLkDateTimeTextSize, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    } else {
      std::snprintf(buffer, kLkDateTimeTextSize, "%02d:%02d", t.hour, t.minute);
    }
    return;
  }
  // Any other mode, or a style above 8, leaves the buffer unchanged.
  if (mode != kLkClock12 || style > 8) return;
  // Works on the local copy, so the caller's record keeps its 24-hour form.
  lk_ConvertHour12(&t, 1);
  // Styles 0 to 3 choose their own suffix row, 4 takes row 0 and 5 to 8 take rows 0 to 3, so style
  // 7 gets "am" or "pm".
  const char* suffix = kSuffixes[style < 4 ? style : (style == 4 ? 0 : style - 5)][t.pm != 0 ? 1 : 0];
  if (style < 4) {
    std::snprintf(buffer, kLkDateTimeTextSize, "%d:%02d%s", t.hour, t.minute, suffix);
  } else {
    std::snprintf(buffer, kLkDateTimeTextSize, "%d:%02d%02d%s", t.hour, t.minute, t.second, suffix);
  }
}

// The hour12 mark makes a repeated call harmless: a record already in the wanted form is not
// shifted again. Hour 0 becomes 12 AM, 12 stays 12 as PM, and 13 becomes 1 PM; the way back
// reverses this. Values of to_12 other than 0 and 1 do nothing.
void lk_ConvertHour12(RtcTimeRecord* time, uint8_t to_12) {
  if (time == nullptr) return;
  if (to_12 == 1 && time->hour12 == 0) {
    if (time->hour > 11) {
      if (time->hour != 12) time->hour = static_cast<uint8_t>(time->hour - 12);
      time->pm = 1;
    } else if (time->hour == 0) {
      time->hour = 12;
      time->pm = 0;
    } else {
      time->pm = 0;
    }
    time->hour12 = 1;
  } else if (to_12 == 0 && time->hour12 == 1) {
    if (time->pm == 1 && time->hour != 12) time->hour = static_cast<uint8_t>(time->hour + 12);
    if (time->pm == 0 && time->hour == 12) time->hour = 0;
    time->hour12 = 0;
  }
}

// Either target may be null. The weekday and the seconds are not taken from the packed value and
// stay 0.
void lk_UnpackPackedDateTime(uint32_t packed, RtcDateRecord* date, RtcTimeRecord* time) {
  if (date != nullptr) {
    *date = RtcDateRecord{};
    date->year = static_cast<uint16_t>(clk_Year(packed));
    date->month = static_cast<uint8_t>(clk_Month(packed));
    date->day = static_cast<uint8_t>(clk_Day(packed));
  }
  if (time != nullptr) {
    *time = RtcTimeRecord{};
    time->hour = static_cast<uint8_t>(clk_Hour(packed));
    time->minute = static_cast<uint8_t>(clk_Minute(packed));
  }
}

void lk_FormatHourMinute(char* buffer, const RtcTimeRecord* time) {
  if (buffer == nullptr || time == nullptr) return;
  std::snprintf(buffer, kLkDateTimeTextSize, "%02d:%02d", time->hour, time->minute);
}

const char* lk_GetDayName(uint8_t day_of_week) { return lk_get_text(kTextDayNames + day_of_week); }
const char* lk_GetMonthName(uint8_t month) { return lk_get_text(kTextMonthNames + month); }

// Bytes compare as signed, so those from 0x80 up sort before ASCII and even before the end of the
// text: 0xC3 counts as -61.
int lk_CompareText(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto x = static_cast<signed char>(*a);
    const auto y = static_cast<signed char>(*b);
    if (x == y) {
      if (x == 0) return 0;
      continue;
    }
    return x < y ? -1 : 1;
  }
}

// The sign is not written, so -5 gives "5". The caller's buffer must have room for all digits and
// the NUL; no size is checked.
char* _itoa(int value, char* buffer, int base) {
  if (buffer == nullptr) return buffer;
  if (base < 2 || base > 36) base = 10;
  // The absolute value, also of the most negative int.
  unsigned long v = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  char digits[sizeof(unsigned long) * 8 + 1];
  size_t n = 0;
  // The digits come out lowest first, 405 as 5, 0, 4, and are reversed below. Testing after the
  // step lets 0 give "0".
  do {
    digits[n++] = static_cast<char>('0' + v % static_cast<unsigned>(base));
    v /= static_cast<unsigned>(base);
  } while (v != 0);
  for (size_t i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
  buffer[n] = '\0';
  return buffer;
}

char* itoa(int value, char* buffer) { return _itoa(value, buffer, 10); }

