// The alarm list and the next occurrence of an alarm.
#include "handset_app/hw/clk/clk_alarm.h"

#include <cstring>

namespace {

constexpr uint8_t kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int MonthDays(unsigned year, unsigned month) {
  if (month < 1 || month > 12) return 31;
  return month == 2 && IsLeap(year) ? 29 : kDaysPerMonth[month - 1];
}

// Hour and minute compared: -1, 0 or 1.
int CompareTime(uint8_t ah, uint8_t am, uint8_t bh, uint8_t bm) {
  int a = ah * 60 + am;
  int b = bh * 60 + bm;
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

ClkMoment clk_EntryMoment(const RtcAlarmEntry& e) {
  return ClkMoment{clk_EntryYear(e), e.month, e.day, e.weekday, e.hour, e.minute};
}

void clk_SetEntryDate(RtcAlarmEntry& e, const ClkMoment& m) {
  clk_SetEntryYear(e, m.year);
  e.month = m.month;
  e.day = m.day;
  e.weekday = m.weekday;
}

int clk_AlarmEntryNumber(uint8_t mode, uint8_t index) {
  int first = 0;
  switch (mode) {
    case 1:
    case 2: first = 1; break;
    case 3: first = 4; break;
    case 4: first = 29; break;
    case 5: first = 54; break;
    case 6: first = 79; break;
    default: first = 0; break;
  }
  int n = first + index;
  return n > kClkAlarmLastEntry ? -1 : n;
}

int clk_CompareEntryWithMoment(const RtcAlarmEntry& e, const ClkMoment& now) {
  uint32_t a = uint32_t{clk_EntryYear(e)} << 16 | uint32_t{e.month} << 8 | e.day;
  uint32_t b = uint32_t{now.year} << 16 | uint32_t{now.month} << 8 | now.day;
  if (a != b) return a < b ? -1 : 1;
  return CompareTime(e.hour, e.minute, now.hour, now.minute);
}

ClkMoment clk_NextDay(const ClkMoment& m) {
  ClkMoment n = m;
  n.weekday = static_cast<uint8_t>((m.weekday + 1) % 7);
  if (m.day >= MonthDays(m.year, m.month)) {
    n.day = 1;
    if (m.month >= 12) {
      n.month = 1;
      n.year = static_cast<uint16_t>(m.year + 1);
    } else {
      n.month = static_cast<uint8_t>(m.month + 1);
    }
  } else {
    n.day = static_cast<uint8_t>(m.day + 1);
  }
  return n;
}

RtcAlarmEntry clk_NextOccurrence(const RtcAlarmEntry& entry, const ClkMoment& now) {
  RtcAlarmEntry out = entry;
  int vs_now = CompareTime(entry.hour, entry.minute, now.hour, now.minute);
  ClkMoment day = now;
  if (entry.mode == CLK_ALARM_REPEATING && (entry.mask & kClkEveryDay)) {
    if (vs_now <= 0) day = clk_NextDay(day);
  } else if (entry.mode == CLK_ALARM_REPEATING) {
    for (int i = 0; i < 7; ++i) {
      bool set = (entry.mask >> ((now.weekday + i) % 7)) & 1;
      if (set && (i != 0 || vs_now > 0)) break;
      day = clk_NextDay(day);
    }
  } else if (entry.mode == CLK_ALARM_ONCE_FIRST) {
    if (vs_now < 0) day = clk_NextDay(day);
  } else {
    return out;
  }
  clk_SetEntryDate(out, day);
  return out;
}

RtcAlarmEntry ClkAlarmList::Get(int n) const {
  if (n < 0 || n >= kClkAlarmEntries) return RtcAlarmEntry{};
  std::lock_guard<std::mutex> lk(mu_[static_cast<size_t>(n)]);
  return entries_[static_cast<size_t>(n)];
}

bool ClkAlarmList::Put(int n, const RtcAlarmEntry& e) {
  if (n < 0 || n >= kClkAlarmEntries) return false;
  std::lock_guard<std::mutex> lk(mu_[static_cast<size_t>(n)]);
  entries_[static_cast<size_t>(n)] = e;
  return true;
}

void ClkAlarmList::Reload() {
  for (int n = 0; n < kClkAlarmEntries; ++n) {
    RtcAlarmEntry e{};
    const uint8_t* p = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kClkAlarmFirstBlock + n));
    if (p != nullptr) std::memcpy(&e, p, sizeof e);
    Put(n, e);
  }
}
