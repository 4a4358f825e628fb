#include "handset_app/browser/core/util/kit_time.h"

#include <cstring>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/navbase/timers.h"

namespace {

constexpr int32_t kModuleTime = 525;
constexpr int kResourceAm = 20921;
constexpr int kResourcePm = 20922;
constexpr uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const char* const gDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const gMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr char kUtcOffsetKey[] = "browser:date.utc-offset";

TimeRec shared;

bool Leap(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Leap years from 1972 below `year`.
uint32_t LeapsBefore(uint32_t year) {
  uint32_t n = 0;
  for (uint32_t y = 1972; y < year; y += 4) n += Leap(y) ? 1 : 0;
  return n;
}

uint32_t DeviceTime() { return browser_DevOps().DevGetTimeHook(); }

}  // namespace

uint32_t TimeGetClock() { return ClockNowSeconds(); }

int32_t TimeGetUtcOffset() {
  return browser_Neighbours().SettingGetInt(kUtcOffsetKey, 0);
}

int TimeHasDeviceTime() { return DeviceTime() != 0 ? 1 : 0; }

uint32_t TimeGetNow(uint32_t* out) {
  uint32_t now = DeviceTime();
  if (now == 0) now = TimeGetClock() - static_cast<uint32_t>(TimeGetUtcOffset());
  if (out != nullptr) *out = now;
  return now;
}

const TimeRec* TimeToRec(uint32_t t) {
  TimeRec& r = shared;
  r.tm_sec = static_cast<uint8_t>(t % 60);
  r.tm_min = static_cast<uint8_t>(t / 60 % 60);
  r.tm_hour = static_cast<uint8_t>(t / 3600 % 24);
  uint32_t d = t / 86400;
  r.tm_wday = static_cast<uint8_t>((d + 4) % 7);
  uint32_t y = d / 365;
  uint32_t year = 1970 + y;
  uint32_t rest = d - 365 * y;
  uint32_t f = LeapsBefore(year);
  if (rest < f) {
    year -= 1;
    rest = rest - f + 365 + (Leap(year) ? 1 : 0);
  } else {
    rest -= f;
  }
  r.tm_yday = static_cast<uint16_t>(rest);
  uint8_t mon = 0;
  for (; mon < 11; ++mon) {
    uint32_t len = kMonthDays[mon] + (mon == 1 && Leap(year) ? 1 : 0);
    if (rest < len) break;
    rest -= len;
  }
  r.tm_mon = mon;
  r.tm_mday = static_cast<uint8_t>(rest + 1);
  r.tm_year = static_cast<uint16_t>(year - 1900);
  return &r;
}

int TimeToRecCopy(const uint32_t* seconds, TimeRec* out) {
  *out = *TimeToRec(*seconds);
  return 1;
}

uint32_t TimeFromRec(TimeRec* rec) {
  uint32_t year = 1900u + rec->tm_year;
  uint32_t yday = 0;
  if (rec->tm_mon > 11) {
    yday = 365;
  } else {
    for (int m = 0; m < rec->tm_mon; ++m) yday += kMonthDays[m];
    if (rec->tm_mon >= 2 && Leap(year)) yday += 1;
  }
  yday += rec->tm_mday - 1u;
  rec->tm_yday = static_cast<uint16_t>(yday);
  uint32_t days = 365u * rec->tm_year + yday + LeapsBefore(year) - 25550u;
  return rec->tm_sec + 60u * (rec->tm_min + 60u * (rec->tm_hour + 24u * days));
}

namespace {

struct Sink {
  char* out;
  size_t n;
  void Put(const char* text, size_t len) {
    if (out != nullptr) std::memcpy(out + n, text, len);
    n += len;
  }
  void Two(unsigned v) {
    char t[2] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
    Put(t, 2);
  }
};

void Render(Sink& s, const char* format, const TimeRec* r, int localised) {
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      s.Put(f, 1);
      continue;
    }
    char c = *++f;
    if (c == '\0') break;
    switch (c) {
      case 'a':
      case 'b': {
        bool day = c == 'a';
        if (localised) BrowserAssertFailed(kModuleTime, 1, "!local");
        unsigned v = day ? r->tm_wday : r->tm_mon;
        if (v >= (day ? 7u : 12u)) {
          BrowserAssertFailed(kModuleTime, 2,
                              day ? "tp->tm_wday < sizeof(gDayNames)/sizeof(gDayNames[0])"
                                  : "tp->tm_mon <sizeof(gMonthNames)/sizeof(gMonthNames[0])");
          break;
        }
        s.Put(day ? gDayNames[v] : gMonthNames[v], 3);
        break;
      }
      case 'd':
        s.Two(r->tm_mday);
        break;
      case 'H':
        s.Two(r->tm_hour);
        break;
      case 'I':
        s.Two(r->tm_hour % 12 == 0 ? 12 : r->tm_hour % 12);
        break;
      case 'M':
        s.Two(r->tm_min);
        break;
      case 'S':
        s.Two(r->tm_sec);
        break;
      case 'm':
        s.Two(r->tm_mon + 1u);
        break;
      case 'y':
        s.Two((1900u + r->tm_year) % 100);
        break;
      case 'Y': {
        char digits[12];
        int n = UIntToDecimal(1900u + r->tm_year, digits);
        s.Put(digits, static_cast<size_t>(n));
        break;
      }
      case 'p': {
        bool am = r->tm_hour < 12;
        if (localised) {
          int32_t length = 0;
          const void* text = browser_DevOps().DevGetResource(am ? kResourceAm : kResourcePm, &length);
          if (text != nullptr && length > 0) {
            s.Put(static_cast<const char*>(text), strnlen(static_cast<const char*>(text), static_cast<size_t>(length)));
            break;
          }
        }
        s.Put(am ? "AM" : "PM", 2);
        break;
      }
      case 'Z':
        if (localised) BrowserAssertFailed(kModuleTime, 3, "!local");
        s.Put("GMT", 3);
        break;
      case '%':
        s.Put("%", 1);
        break;
      default:
        break;
    }
  }
}

int DayIndex(const char* token) {
  for (int i = 0; i < 7; ++i) {
    if (std::strncmp(token, gDayNames[i], 3) == 0) return i;
  }
  return -1;
}

int MonthIndex(const char* token) {
  for (int i = 0; i < 12; ++i) {
    if (std::strcmp(token, gMonthNames[i]) == 0) return i;
  }
  return 12;
}

// Two digits; anything else is out of every range.
unsigned TwoDigits(const char* token) {
  if (token[0] < '0' || token[0] > '9' || token[1] < '0' || token[1] > '9') return 0xFF;
  return static_cast<uint8_t>(10 * (token[0] - '0') + (token[1] - '0'));
}

bool AllDigits(const char* token, size_t most) {
  size_t n = std::strlen(token);
  if (n == 0 || n > most) return false;
  for (size_t i = 0; i < n; ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
  }
  return true;
}

}  // namespace

size_t TimeFormat(char* buffer, size_t length, const char* format, const TimeRec* rec, int localised) {
  Sink measure{nullptr, 0};
  Render(measure, format, rec, localised);
  if (buffer == nullptr) return measure.n;
  if (measure.n >= length) return 0;
  Sink out{buffer, 0};
  Render(out, format, rec, localised);
  buffer[out.n] = '\0';
  return out.n;
}

int TimeParse(const char* text, TimeRec* rec) {
  std::memset(rec, 0, sizeof *rec);
  if (text == nullptr) return -1;
  char copy[kTimeParseChars + 1];
  size_t n = strnlen(text, kTimeParseChars);
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  char* tokens[16];
  int count = 0;
  char* cursor = copy;
  for (char* t; count < 16 && (t = StrTokNextNonEmpty(&cursor, " :-/")) != nullptr;) tokens[count++] = t;
  enum Field { kDay, kMonth, kYear, kHour, kMinute, kSecond, kZone, kEnd };
  static const Field k1123[] = {kDay, kMonth, kYear, kHour, kMinute, kSecond, kZone, kEnd};
  static const Field kAsctime[] = {kMonth, kDay, kHour, kMinute, kSecond, kYear, kEnd};
  if (count == 0) return -1;
  int wday = 0;
  const Field* order = k1123;
  int at = 1;
  char* comma = std::strchr(tokens[0], ',');
  int day = DayIndex(tokens[0]);
  char* dayText = nullptr;
  if (day < 0) {
    // No weekday: the first token is the day of month.
    at = 0;
  } else {
    wday = day;
    if (comma != nullptr) {
      if (comma[1] != '\0') dayText = comma + 1;
    } else {
      order = kAsctime;
    }
  }
  unsigned mday = 0, mon = 12, hour = 0, min = 0, sec = 0;
  uint32_t year = 0;
  for (const Field* f = order; *f != kEnd; ++f) {
    const char* token;
    if (*f == kDay && dayText != nullptr) {
      token = dayText;
    } else {
      if (at >= count) return -1;
      token = tokens[at++];
    }
    switch (*f) {
      case kDay:
        if (!AllDigits(token, 2)) return -1;
        mday = static_cast<unsigned>(StringToUInt(token));
        break;
      case kMonth:
        mon = static_cast<unsigned>(MonthIndex(token));
        break;
      case kYear: {
        if (!AllDigits(token, 4)) return -1;
        year = StringToUInt(token);
        if (year >= 1900) {
          year -= 1900;
        } else if (year <= 50) {
          year += 100;
        }
        break;
      }
      case kHour:
        hour = TwoDigits(token);
        break;
      case kMinute:
        min = TwoDigits(token);
        break;
      case kSecond:
        sec = TwoDigits(token);
        break;
      case kZone:
      case kEnd:
        break;
    }
  }
  if (sec > 61 || min > 59 || hour > 23 || mon > 11 || wday > 6 || mday < 1 || mday > 31) return -1;
  rec->tm_sec = static_cast<uint8_t>(sec);
  rec->tm_min = static_cast<uint8_t>(min);
  rec->tm_hour = static_cast<uint8_t>(hour);
  rec->tm_mday = static_cast<uint8_t>(mday);
  rec->tm_mon = static_cast<uint8_t>(mon);
  rec->tm_wday = static_cast<uint8_t>(wday);
  rec->tm_year = static_cast<uint16_t>(year);
  return 0;
}

uint32_t TimeParseSeconds(const char* text) {
  TimeRec rec;
  if (TimeParse(text, &rec) != 0) return 0;
  uint32_t seconds = TimeFromRec(&rec);
  const char* sign = std::strchr(text, '+');
  if (sign == nullptr) sign = std::strrchr(text, '-');
  if (sign != nullptr) {
    const char* d = sign + 1;
    bool digits = true;
    for (int i = 0; i < 4; ++i) digits = digits && d[i] >= '0' && d[i] <= '9';
    if (digits) {
      uint32_t zone = static_cast<uint32_t>((d[0] - '0') * 10 + (d[1] - '0')) * 3600 +
                      static_cast<uint32_t>((d[2] - '0') * 10 + (d[3] - '0')) * 60;
      seconds = *sign == '+' ? seconds + zone : seconds - zone;
    }
  }
  return seconds;
}
