// Packed date and time: comparison, validation, calendar arithmetic with
// carry and borrow, intervals, UTC offsets, ISO 8601 text.
#include "handset_app/hw/date/clk_date.h"

#include <cstdio>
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

bool ValidOffset(UtcOffset o) {
  uint32_t q = (o >> kClkOffsetShift) & kClkOffsetQuarterMask;
  return (o & kClkOffsetWest) ? q <= kClkMaxQuartersWest : q <= kClkMaxQuartersEast;
}

uint32_t Quarters(UtcOffset o) { return (o >> kClkOffsetShift) & kClkOffsetQuarterMask; }

void AddQuarters(uint32_t q, PackedDateTime* v) {
  clk_AddInterval(clk_Make(0, 0, 0, q / 4, (q % 4) * 15), v);
}

void SubtractQuarters(uint32_t q, PackedDateTime* v) {
  clk_SubtractHours(q / 4, v);
  clk_SubtractMinutes((q % 4) * 15, v);
}

// Decimal number of at most `width` digits at `text`, up to the first
// non-digit.
uint32_t FieldNumber(const char* text, size_t width) {
  uint32_t n = 0;
  for (size_t i = 0; i < width && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return n;
}

constexpr size_t kYearWidth = kClkFieldMonth - kClkFieldYear - 1;  // 4
constexpr size_t kTwoWidth = kClkFieldDay - kClkFieldMonth - 1;    // 2

void WriteField(char* buffer, size_t at, size_t width, uint32_t n) {
  uint32_t max = width == kYearWidth ? 9999 : 99;
  std::snprintf(buffer + at, width + 1, "%u", n > max ? max : n);
}

void WriteFields(char* buffer, uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                 uint32_t minute) {
  std::memset(buffer, 0, kClkFieldStringSize);
  WriteField(buffer, kClkFieldYear, kYearWidth, year);
  WriteField(buffer, kClkFieldMonth, kTwoWidth, month);
  WriteField(buffer, kClkFieldDay, kTwoWidth, day);
  WriteField(buffer, kClkFieldHour, kTwoWidth, hour);
  WriteField(buffer, kClkFieldMinute, kTwoWidth, minute);
}

bool AllDigits(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

uint32_t Digits(const char* s, size_t n) { return FieldNumber(s, n); }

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

int clk_PackedFromFieldString(const char* text, PackedDateTime* value) {
  if (text == nullptr || value == nullptr) return 0;
  uint32_t y = FieldNumber(text + kClkFieldYear, kYearWidth);
  uint32_t mo = FieldNumber(text + kClkFieldMonth, kTwoWidth);
  uint32_t d = FieldNumber(text + kClkFieldDay, kTwoWidth);
  uint32_t h = FieldNumber(text + kClkFieldHour, kTwoWidth);
  uint32_t mi = FieldNumber(text + kClkFieldMinute, kTwoWidth);
  int fitted = 1;
  auto fit = [&](uint32_t n, uint32_t mask) {
    if (n > mask) {
      fitted = 0;
      return mask;
    }
    return n;
  };
  *value = clk_Make(fit(y, kClkYearMask), fit(mo, kClkMonthMask), fit(d, kClkDayMask),
                    fit(h, kClkHourMask), fit(mi, kClkMinuteMask));
  return fitted;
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

bool clk_IsValidOffset(UtcOffset offset) { return ValidOffset(offset); }

PackedDateTime clk_ApplyTimeZoneOffset(UtcOffset offset, PackedDateTime value) {
  if (!clk_IsValidPackedDateTime(&value) || !ValidOffset(offset)) {
    clk_ReportClockError(kClkErrApplyOffset);
    return value;
  }
  if (offset & kClkOffsetWest) {
    SubtractQuarters(Quarters(offset), &value);
  } else {
    AddQuarters(Quarters(offset), &value);
  }
  return value;
}

PackedDateTime clk_RemoveTimeZoneOffset(UtcOffset offset, PackedDateTime value) {
  if (!clk_IsValidPackedDateTime(&value) || !ValidOffset(offset)) {
    clk_ReportClockError(kClkErrRemoveOffset);
    return value;
  }
  if (offset & kClkOffsetWest) {
    AddQuarters(Quarters(offset), &value);
  } else {
    SubtractQuarters(Quarters(offset), &value);
  }
  return value;
}

PackedDateTime clk_ValueApplyTimeZoneOffset(PackedDateTime value, UtcOffset offset) {
  return clk_ApplyTimeZoneOffset(offset, value);
}

PackedDateTime clk_ValueRemoveTimeZoneOffset(PackedDateTime value, UtcOffset offset) {
  return clk_RemoveTimeZoneOffset(offset, value);
}

UtcOffset clk_OffsetDifference(UtcOffset a, UtcOffset b) {
  if (!ValidOffset(a) || !ValidOffset(b)) return 0;
  int sa = (a & kClkOffsetWest) ? -static_cast<int>(Quarters(a)) : static_cast<int>(Quarters(a));
  int sb = (b & kClkOffsetWest) ? -static_cast<int>(Quarters(b)) : static_cast<int>(Quarters(b));
  int d = sb - sa;
  return clk_MakeOffset(d < 0, static_cast<uint32_t>(d < 0 ? -d : d));
}

int clk_ParseIsoDateTime(const char* text, const uint32_t* length, const PackedDateTime* reference,
                         PackedDateTime* value, uint8_t* local) {
  if (text == nullptr || length == nullptr || value == nullptr || local == nullptr) {
    return CLK_ISO_NULL;
  }
  size_t len = *length;
  if (len > kClkIsoMaxLength) return CLK_ISO_SYNTAX;
  const char* t = static_cast<const char*>(std::memchr(text, 'T', len));
  if (t == nullptr) return CLK_ISO_SYNTAX;
  size_t date_len = static_cast<size_t>(t - text);
  const char* time = t + 1;
  size_t time_len = len - date_len - 1;
  uint8_t is_local = 1;
  if (time_len > 0 && time[time_len - 1] == 'Z') {
    is_local = 0;
    --time_len;
  }
  bool extended = (date_len >= 3 && text[date_len - 3] == '-') || (time_len > 2 && time[2] == ':');

  // Date: offsets of year, month and day within the date part (-1 absent).
  int year_at = -1, year_digits = 0, month_at = -1, day_at = -1;
  if (extended) {
    switch (date_len) {
      case 2: day_at = 0; break;
      case 5: month_at = 0; day_at = 3; break;
      case 8: year_at = 0; year_digits = 2; month_at = 3; day_at = 6; break;
      case 10: year_at = 0; year_digits = 4; month_at = 5; day_at = 8; break;
      default: return CLK_ISO_SYNTAX;
    }
    // The separators stand just before the month and the day.
    if (month_at > 0 && text[month_at - 1] != '-') return CLK_ISO_SYNTAX;
    if (month_at >= 0 && text[day_at - 1] != '-') return CLK_ISO_SYNTAX;
  } else {
    switch (date_len) {
      case 2: day_at = 0; break;
      case 4: month_at = 0; day_at = 2; break;
      case 6: year_at = 0; year_digits = 2; month_at = 2; day_at = 4; break;
      case 8: year_at = 0; year_digits = 4; month_at = 4; day_at = 6; break;
      default: return CLK_ISO_SYNTAX;
    }
  }
  if (year_at >= 0 && !AllDigits(text + year_at, static_cast<size_t>(year_digits))) {
    return CLK_ISO_SYNTAX;
  }
  if (month_at >= 0 && !AllDigits(text + month_at, 2)) return CLK_ISO_SYNTAX;
  if (!AllDigits(text + day_at, 2)) return CLK_ISO_SYNTAX;

  // Time: hour, minute and seconds, two digits each.
  size_t time_fields = 0;
  if (extended) {
    switch (time_len) {
      case 2: time_fields = 1; break;
      case 5: time_fields = 2; break;
      case 8: time_fields = 3; break;
      default: return CLK_ISO_SYNTAX;
    }
  } else {
    if (time_len != 2 && time_len != 4 && time_len != 6) return CLK_ISO_SYNTAX;
    time_fields = time_len / 2;
  }
  size_t step = extended ? 3 : 2;
  for (size_t k = 0; k < time_fields; ++k) {
    if (!AllDigits(time + k * step, 2)) return CLK_ISO_SYNTAX;
    if (extended && k > 0 && time[k * step - 1] != ':') return CLK_ISO_SYNTAX;
  }

  int result = CLK_ISO_OK;
  uint32_t year = 0, month = 0;
  if (year_at < 0 || year_digits == 2 || month_at < 0) {
    if (reference == nullptr) result = CLK_ISO_NO_REFERENCE;
  }
  if (year_at >= 0) {
    year = Digits(text + year_at, static_cast<size_t>(year_digits));
    if (year_digits == 2 && reference != nullptr) {
      uint32_t ry = clk_Year(*reference);
      year = year + ry - ry % 100;
    }
  } else if (reference != nullptr) {
    year = clk_Year(*reference);
  }
  if (month_at >= 0) {
    month = Digits(text + month_at, 2);
  } else if (reference != nullptr) {
    month = clk_Month(*reference);
  }
  uint32_t day = Digits(text + day_at, 2);
  uint32_t hour = Digits(time, 2);
  uint32_t minute = time_fields >= 2 ? Digits(time + step, 2) : 0;

  char fields[kClkFieldStringSize];
  WriteFields(fields, year, month, day, hour, minute);
  PackedDateTime out = 0;
  if (!clk_PackedFromFieldString(fields, &out) || !clk_IsValidPackedDateTime(&out)) {
    return CLK_ISO_INVALID;
  }
  *value = out;
  *local = is_local;
  return result;
}

int clk_ParseUtcOffset(const char* text, const uint32_t* length, UtcOffset* offset) {
  if (text == nullptr || length == nullptr || offset == nullptr) {
    clk_ReportClockError(kClkErrParseOffset);
    return CLK_ISO_NULL;
  }
  uint32_t len = *length;
  bool ok = (len == 3 || len == 5 || len == 6) && (text[0] == '+' || text[0] == '-') &&
            AllDigits(text + 1, 2);
  uint32_t minutes = 0;
  if (ok && len == 5) {
    ok = AllDigits(text + 3, 2);
    minutes = Digits(text + 3, 2);
  } else if (ok && len == 6) {
    ok = text[3] == ':' && AllDigits(text + 4, 2);
    minutes = Digits(text + 4, 2);
  }
  if (!ok) {
    *offset = 0;
    return CLK_ISO_SYNTAX;
  }
  bool west = text[0] == '-';
  uint32_t total = Digits(text + 1, 2) * 60 + minutes;
  uint32_t q = total / 15;
  if (q > (west ? kClkMaxQuartersWest : kClkMaxQuartersEast)) return CLK_ISO_INVALID;
  *offset = clk_MakeOffset(west, q);
  return total % 15 != 0 ? CLK_ISO_INEXACT : CLK_ISO_OK;
}

void clk_UnpackDateTime(const PackedDateTime* value, ClkDateRecord* record) {
  if (value == nullptr || record == nullptr) return;
  record->year = static_cast<uint16_t>(clk_Year(*value));
  record->month = static_cast<uint8_t>(clk_Month(*value));
  record->day = static_cast<uint8_t>(clk_Day(*value));
  record->hour = static_cast<uint8_t>(clk_Hour(*value));
  record->minute = static_cast<uint8_t>(clk_Minute(*value));
}

void clk_PackedToFieldString(const PackedDateTime* value, char* buffer) {
  if (value == nullptr || buffer == nullptr) return;
  WriteFields(buffer, clk_Year(*value), clk_Month(*value), clk_Day(*value), clk_Hour(*value),
              clk_Minute(*value));
}

void clk_RecordToFieldString(const ClkDateRecord* record, char* buffer) {
  if (record == nullptr || buffer == nullptr) return;
  WriteFields(buffer, record->year, record->month, record->day, record->hour, record->minute);
}

void clk_FieldStringToRecord(const char* text, ClkDateRecord* record) {
  if (text == nullptr || record == nullptr) return;
  record->year = static_cast<uint16_t>(FieldNumber(text + kClkFieldYear, kYearWidth));
  record->month = static_cast<uint8_t>(FieldNumber(text + kClkFieldMonth, kTwoWidth));
  record->day = static_cast<uint8_t>(FieldNumber(text + kClkFieldDay, kTwoWidth));
  record->hour = static_cast<uint8_t>(FieldNumber(text + kClkFieldHour, kTwoWidth));
  record->minute = static_cast<uint8_t>(FieldNumber(text + kClkFieldMinute, kTwoWidth));
}

int clk_IsValidDateRecord(const ClkDateRecord* record) {
  if (record == nullptr) return 0;
  if (record->month > 12 || record->day > 31 || record->hour > 23 || record->minute > 59) return 0;
  PackedDateTime v = clk_PackDateTime(*record);
  return clk_IsValidPackedDateTime(&v);
}

int clk_IsValidFieldString(const char* text) {
  if (text == nullptr) return 0;
  ClkDateRecord r{};
  clk_FieldStringToRecord(text, &r);
  if (r.month > 12 || r.day >= 32 || r.hour > 23 || r.minute >= 60) return 0;
  PackedDateTime v = 0;
  clk_PackedFromFieldString(text, &v);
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

int clk_FormatIsoDateTime(const PackedDateTime* value, uint8_t local, char* buffer,
                          uint32_t* length) {
  if (value == nullptr || buffer == nullptr || length == nullptr) {
    clk_ReportClockError(kClkErrFormatIso);
    return CLK_ISO_NULL;
  }
  int n = std::snprintf(buffer, kClkIsoTextSize, "%04u%02u%02uT%02u%02u00%s", clk_Year(*value),
                        clk_Month(*value), clk_Day(*value), clk_Hour(*value), clk_Minute(*value),
                        local == 0 ? "Z" : "");
  *length = static_cast<uint32_t>(n);
  return clk_IsValidPackedDateTime(value) ? CLK_ISO_OK : CLK_ISO_INVALID;
}

int clk_FormatUtcOffset(const UtcOffset* offset, char* buffer, uint32_t* length) {
  if (offset == nullptr || buffer == nullptr) {
    clk_ReportClockError(kClkErrFormatOffset);
    return CLK_ISO_NULL;
  }
  uint32_t q = Quarters(*offset);
  bool west = (*offset & kClkOffsetWest) != 0;
  int n = std::snprintf(buffer, kClkOffsetTextSize, "%c%02u%02u", west ? '-' : '+', q / 4,
                        (q % 4) * 15);
  if (length != nullptr) *length = static_cast<uint32_t>(n);
  return ValidOffset(*offset) ? CLK_ISO_OK : CLK_ISO_INVALID;
}
