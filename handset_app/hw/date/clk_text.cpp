// Packed date and time as text: the field strings, ISO 8601 dates, times
// and UTC offsets, read and written.
#include "handset_app/hw/date/clk_date.h"

#include <cstdio>
#include <cstring>

#include "handset_app/hw/date/clk_date_internal.h"

using clk_detail::Quarters;
using clk_detail::ValidOffset;

namespace {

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

int clk_IsValidFieldString(const char* text) {
  if (text == nullptr) return 0;
  ClkDateRecord r{};
  clk_FieldStringToRecord(text, &r);
  if (r.month > 12 || r.day >= 32 || r.hour > 23 || r.minute >= 60) return 0;
  PackedDateTime v = 0;
  clk_PackedFromFieldString(text, &v);
  return clk_IsValidPackedDateTime(&v);
}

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
