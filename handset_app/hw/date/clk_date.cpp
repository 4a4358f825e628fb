// Packed date and time: comparison, validation, calendar arithmetic with
// carry and borrow, intervals, day and week of the year.
#include "handset_app/hw/date/clk_date.h"

#include <cstring>

namespace {

constexpr uint8_t kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint8_t kMonthKey[12] = {1, 4, 4, 0, 2, 5, 0, 3, 6, 1, 4, 6};
constexpr uint32_t kBaseYear = 2000;

// Mutable view of a value's fields.
struct Fields {
  int year, month, day, hour, minute;
};

Fields Split(PackedDateTime v) {
  return Fields{static_cast<int>(clk_Year(v)), static_cast<int>(clk_Month(v)),
                static_cast<int>(clk_Day(v)), static_cast<int>(clk_Hour(v)),
                static_cast<int>(clk_Minute(v))};
}

PackedDateTime Join(const Fields& f) {
  return clk_Make(static_cast<uint32_t>(f.year), static_cast<uint32_t>(f.month),
                  static_cast<uint32_t>(f.day), static_cast<uint32_t>(f.hour),
                  static_cast<uint32_t>(f.minute));
}

// Days of a month; a month outside 1 to 12 counts 31 so that no lookup
// leaves the table.
int MonthLength(int year, int month) {
  if (month < 1 || month > 12) return 31;
  if (month == 2 && clk_IsLeapYear(static_cast<uint32_t>(year & kClkYearMask))) return 29;
  return kDaysPerMonth[month - 1];
}

void BorrowMonth(Fields& f) {
  if (f.month <= 1) {
    f.year = (f.year - 1) & static_cast<int>(kClkYearMask);
    f.month = 12;
  } else {
    --f.month;
  }
}

void BorrowDay(Fields& f) {
  if (f.day <= 1) {
    BorrowMonth(f);
    f.day = MonthLength(f.year, f.month);
  } else {
    --f.day;
  }
}

void BorrowHour(Fields& f) {
  if (f.hour == 0) {
    BorrowDay(f);
    f.hour = 23;
  } else {
    --f.hour;
  }
}

}  // namespace

void clk_ReportClockError(uint32_t code) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kClkDefenceBase | code);
}

bool clk_IsLeapYear(uint32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint8_t clk_ComparePackedDateTime(PackedDateTime a, PackedDateTime b) {
  return a < b ? kClkEarlier : (a == b ? kClkEqual : kClkLater);
}

uint8_t clk_ComparePackedDate(PackedDateTime a, PackedDateTime b) {
  return clk_ComparePackedDateTime(a & ~kClkTimeBits, b & ~kClkTimeBits);
}

PackedDateTime clk_PackDateTime(const ClkDateRecord& r) {
  return (uint32_t{r.year} << kClkYearShift) + (uint32_t{r.month} << kClkMonthShift) +
         (uint32_t{r.day} << kClkDayShift) + (uint32_t{r.hour} << kClkHourShift) + r.minute;
}

int clk_IsValidPackedDateTime(const PackedDateTime* value) {
  if (value == nullptr) return 0;
  Fields f = Split(*value);
  if (f.month < 1 || f.month > 12) return 0;
  if (f.day < 1 || f.day > MonthLength(f.year, f.month)) return 0;
  return f.hour <= 23 && f.minute <= 59 ? 1 : 0;
}

int clk_GetDayOfWeek(const PackedDateTime* value) {
  if (value == nullptr) return 0;
  Fields f = Split(*value);
  uint8_t p = 0;
  if (f.year < 1900 || f.year > 2099) {
    clk_ReportClockError(kClkErrDayOfWeek);
  } else {
    uint8_t k = static_cast<uint8_t>(static_cast<uint8_t>(f.year + (f.year - 1900) / 4 - 106) % 7);
    // January and February of a leap year come before its extra day.
    if (clk_IsLeapYear(static_cast<uint32_t>(f.year)) && (f.month == 1 || f.month == 2)) {
      k = static_cast<uint8_t>(k - 1);
    }
    uint8_t key = f.month >= 1 && f.month <= 12 ? kMonthKey[f.month - 1] : 0;
    p = static_cast<uint8_t>(static_cast<uint8_t>(k + key + 6) % 7);
  }
  return (p + f.day + 4) % 7;
}

int clk_GetDaysInMonth(PackedDateTime value) {
  Fields f = Split(value);
  if (f.month < 1 || f.month > 12) return 0;
  return MonthLength(f.year, f.month);
}

void clk_AddInterval(PackedDateTime interval, PackedDateTime* value) {
  if (value == nullptr) return;
  Fields i = Split(interval);
  if (i.minute > 59 || i.hour > 23 || i.month > 11) {
    clk_ReportClockError(kClkErrAddInterval);
    return;
  }
  Fields v = Split(*value);
  int carry = 0;
  int s = v.minute + i.minute;
  if (s >= 60) {
    s -= 60;
    carry = 1;
  }
  v.minute = s;
  int h = v.hour + i.hour + carry;
  carry = 0;
  if (h >= 24) {
    h -= 24;
    carry = 1;
  }
  v.hour = h;
  int d = v.day + i.day + carry;
  int m = v.month;
  if (m >= 1 && m <= 12) {
    // 31 January + 30 days passes a whole February.
    while (d > MonthLength(v.year, m)) {
      d -= MonthLength(v.year, m);
      if (++m > 12) {
        m = 1;
        ++v.year;
      }
    }
  } else if (d > 31) {
    d -= 31;
    ++m;
  }
  v.day = d;
  m += i.month;
  if (m >= 13) {
    m -= 12;
    v.year += 1;
  }
  v.month = m;
  v.year += i.year;
  PackedDateTime out = Join(v);
  if (!clk_IsValidPackedDateTime(&out)) {
    clk_NormalisePackedDateTime(&out);
    out = (out & ~kClkTimeBits) | clk_Make(0, 0, 0, static_cast<uint32_t>(v.hour),
                                           static_cast<uint32_t>(v.minute));
  }
  *value = out;
}

void clk_SubtractDays(uint32_t n, PackedDateTime* value) {
  if (value == nullptr) return;
  if (n > 30) {
    clk_ReportClockError(kClkErrSubtractDays);
    return;
  }
  Fields f = Split(*value);
  int day = f.day - static_cast<int>(n);
  // A short month before may take more than one borrow (1 March − 30 days).
  while (day < 1) {
    BorrowMonth(f);
    day += MonthLength(f.year, f.month);
  }
  f.day = day;
  *value = Join(f);
}

void clk_SubtractHours(uint32_t n, PackedDateTime* value) {
  if (value == nullptr) return;
  if (n > 23) {
    clk_ReportClockError(kClkErrSubtractHours);
    return;
  }
  Fields f = Split(*value);
  if (f.hour < static_cast<int>(n)) {
    BorrowDay(f);
    f.hour += 24;
  }
  f.hour -= static_cast<int>(n);
  *value = Join(f);
}

void clk_SubtractMinutes(uint32_t n, PackedDateTime* value) {
  if (value == nullptr) return;
  if (n > 59) {
    clk_ReportClockError(kClkErrSubtractMinutes);
    return;
  }
  Fields f = Split(*value);
  if (f.minute < static_cast<int>(n)) {
    BorrowHour(f);
    f.minute += 60;
  }
  f.minute -= static_cast<int>(n);
  *value = Join(f);
}

void clk_SubtractMonths(uint32_t n, PackedDateTime* value) {
  if (value == nullptr) return;
  if (n > 11) {
    clk_ReportClockError(kClkErrSubtractMonths);
    return;
  }
  Fields f = Split(*value);
  if (f.month <= static_cast<int>(n)) {
    f.year = (f.year - 1) & static_cast<int>(kClkYearMask);
    f.month = f.month + 12 - static_cast<int>(n);
  } else {
    f.month -= static_cast<int>(n);
  }
  PackedDateTime out = Join(f);
  clk_NormalisePackedDateTime(&out);
  *value = (out & ~kClkTimeBits) | (*value & kClkTimeBits);
}

void clk_NormalisePackedDateTime(PackedDateTime* value) {
  if (value == nullptr) {
    clk_ReportClockError(kClkErrNormalise);
    return;
  }
  Fields f = Split(*value);
  if (f.minute > 59) f.minute = 59;
  if (f.hour > 23) f.hour = 23;
  if (f.day == 0) f.day = 1;
  if (f.month == 0) f.month = 1;
  if (f.month > 12) f.month = 12;
  while (f.day > MonthLength(f.year, f.month)) --f.day;
  *value = Join(f);
}

int32_t clk_DaysBetween(PackedDateTime a, PackedDateTime b) {
  Fields fa = Split(a);
  Fields fb = Split(b);
  if (fa.month < 1 || fa.month > 12) fa.month = 1;
  if (fb.month < 1 || fb.month > 12) fb.month = 1;
  if (clk_ComparePackedDate(Join(fa), Join(fb)) == kClkLater) {
    clk_ReportClockError(kClkErrDaysBetween);
    return 0;
  }
  if (fa.year == fb.year && fa.month == fb.month) return fb.day - fa.day;
  int32_t days = MonthLength(fa.year, fa.month) - fa.day + fb.day;
  int y = fa.year;
  int m = fa.month;
  for (;;) {
    if (++m > 12) {
      m = 1;
      ++y;
    }
    if (y == fb.year && m == fb.month) break;
    days += MonthLength(y, m);
  }
  return days;
}

PackedDateTime clk_IntervalBetween(PackedDateTime a, PackedDateTime b) {
  if (a > b) {
    clk_ReportClockError(kClkErrInterval);
    return 0;
  }
  if (!clk_IsValidPackedDateTime(&a) || !clk_IsValidPackedDateTime(&b)) {
    clk_ReportClockError(kClkErrInterval);
  }
  PackedDateTime moved = b;
  clk_SubtractHours(clk_Hour(a), &moved);
  clk_SubtractMinutes(clk_Minute(a), &moved);
  int32_t c = clk_ComparePackedDate(a, moved) == kClkEarlier ? clk_DaysBetween(a, moved) : 0;
  uint32_t days = static_cast<uint32_t>(c);
  return clk_Make(days / 365, (days % 365) / 30, (days % 365) % 30, clk_Hour(moved),
                  clk_Minute(moved));
}

PackedDateTime clk_ShiftByInterval(PackedDateTime a, PackedDateTime b, PackedDateTime c) {
  if (!clk_IsValidPackedDateTime(&a) || !clk_IsValidPackedDateTime(&b) ||
      !clk_IsValidPackedDateTime(&c) || a > b) {
    clk_ReportClockError(kClkErrShift);
    return 0;
  }
  PackedDateTime i = clk_IntervalBetween(a, b);
  clk_AddInterval(clk_Make(0, 0, 0, clk_Hour(i), clk_Minute(i)), &c);
  int32_t n = static_cast<int32_t>(clk_Year(i) * 365 + clk_Month(i) * 30 + clk_Day(i));
  while (n > 28 && n != 29) {
    clk_AddInterval(clk_Make(0, 0, 30, 0, 0), &c);
    n -= 30;
  }
  clk_AddInterval(clk_Make(0, 0, static_cast<uint32_t>(n), 0, 0), &c);
  return c;
}

void clk_UnpackDateTime(const PackedDateTime* value, ClkDateRecord* record) {
  if (value == nullptr || record == nullptr) return;
  record->year = static_cast<uint16_t>(clk_Year(*value));
  record->month = static_cast<uint8_t>(clk_Month(*value));
  record->day = static_cast<uint8_t>(clk_Day(*value));
  record->hour = static_cast<uint8_t>(clk_Hour(*value));
  record->minute = static_cast<uint8_t>(clk_Minute(*value));
}

int clk_IsValidDateRecord(const ClkDateRecord* record) {
  if (record == nullptr) return 0;
  if (record->month > 12 || record->day > 31 || record->hour > 23 || record->minute > 59) return 0;
  PackedDateTime v = clk_PackDateTime(*record);
  return clk_IsValidPackedDateTime(&v);
}

int clk_GetDayOfYear(const PackedDateTime* value) {
  if (value == nullptr) return 0;
  Fields f = Split(*value);
  if (f.year < 99) {
    clk_ReportClockError(kClkErrDayOfYear);
    return 0;
  }
  int days = 0;
  for (int m = 1; m < f.month && m <= 12; ++m) days += kDaysPerMonth[m - 1];
  if (f.month >= 3 && clk_IsLeapYear(static_cast<uint32_t>(f.year))) ++days;
  return days + f.day;
}

int clk_GetWeekOfYear(const PackedDateTime* value, int mode, int first_weekday) {
  if (value == nullptr) return 0;
  int d = clk_GetDayOfYear(value);
  int w = clk_GetDayOfWeek(value);
  PackedDateTime jan1 = clk_Make(clk_Year(*value), 1, 1, 0, 0);
  int j = clk_GetDayOfWeek(&jan1);
  int s = ((first_weekday - j) % 7 + 7) % 7;
  int base = (mode != 0 && j != first_weekday) ? 2 : 1;
  if (d <= s) {
    if (mode != 0) return 1;
    PackedDateTime dec31 = clk_Make(clk_Year(*value) - 1, 12, 31, 0, 0);
    return clk_GetWeekOfYear(&dec31, mode, first_weekday);
  }
  int week = base + (d - s) / 7;
  if (w == ((first_weekday % 7) + 6) % 7) --week;
  return week;
}

uint32_t clk_GetBaseYear() { return kBaseYear; }

PackedDateTime clk_GetBaseDateTime() { return clk_Make(kBaseYear, 1, 1, 0, 0); }
