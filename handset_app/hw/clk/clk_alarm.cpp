// The alarm list and the next occurrence of an alarm.
#include "handset_app/hw/clk/clk_alarm.h"

#include <cstring>

namespace {

// Decides which alarms are due, when a repeating one comes next and which pending one is the
// earliest. A scan copies the entries out of the list one by one, compares them with the given
// moment and hands due ones to the caller's callbacks. Changed entries go both to the list and to
// the store callback, so the two stay in step. The alarm register ends up with the earliest
// pending moment. The list locks one entry at a time, while the register has no lock here and
// relies on the caller's.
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

// Modes 1 and 2 share the numbers from 1 on, and modes without a case count from 0, which is how
// the latest-alarm record gets entry 0. Mode 6 with index 24 gives 103, the last entry; index 25
// gives -1.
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
  // Year, month and day packed from high to low bits order like the dates themselves: 31 January
  // (0x011f) stays below 1 February (0x0201) of the same year.
  uint32_t a = uint32_t{clk_EntryYear(e)} << 16 | uint32_t{e.month} << 8 | e.day;
  uint32_t b = uint32_t{now.year} << 16 | uint32_t{now.month} << 8 | now.day;
  if (a != b) return a < b ? -1 : 1;
  return CompareTime(e.hour, e.minute, now.hour, now.minute);
}

ClkMoment clk_NextDay(const ClkMoment& m) {
  ClkMoment n = m;
  n.weekday = static_cast<uint8_t>((m.weekday + 1) % 7);
  // At or past the month's end rolls over, so a day number too large for its month also lands on
  // the 1st.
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
    // An alarm at the current minute counts as done and moves to tomorrow; otherwise the scan that
    // has just fired it would find it due again.
    if (vs_now <= 0) day = clk_NextDay(day);
  } else if (entry.mode == CLK_ALARM_REPEATING) {
    // Steps day by day to the first set weekday. With only Monday set and Monday's time already
    // past, no later bit matches, and seven steps reach next Monday.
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

// The year alone decides, because clk_WriteAlarmRegister stores it modulo 100 and so cannot
// produce 0xFF.
bool clk_AlarmRegisterEmpty(const RtcRecord& reg) { return reg.year == kClkAnyField; }

void clk_ClearAlarmRegister(RtcRecord* reg) { std::memset(reg, kClkAnyField, sizeof *reg); }

void clk_WriteAlarmRegister(RtcRecord* reg, const RtcAlarmEntry& e) {
  reg->second = 0;
  reg->minute = e.minute;
  reg->hour = e.hour;
  reg->weekday = kClkAnyField;
  reg->day = e.day;
  reg->month = e.month;
  reg->year = static_cast<uint8_t>(clk_EntryYear(e) % 100);
}

namespace {

// The register's moment as an entry (full year from its two digits).
RtcAlarmEntry RegisterEntry(const RtcRecord& reg) {
  RtcAlarmEntry r{};
  clk_SetEntryYear(r, static_cast<uint16_t>(clk_RecordFullYear(reg.year)));
  r.month = reg.month;
  r.day = reg.day;
  r.hour = reg.hour;
  r.minute = reg.minute;
  return r;
}

}  // namespace

bool clk_EntryBeforeRegister(const RtcAlarmEntry& e, const RtcRecord& reg) {
  if (clk_AlarmRegisterEmpty(reg)) return true;
  RtcAlarmEntry r = RegisterEntry(reg);
  return clk_CompareEntryWithMoment(e, clk_EntryMoment(r)) < 0;
}

void clk_CheckStoredAlarm(RtcRecord* reg, const ClkMoment& now) {
  if (clk_AlarmRegisterEmpty(*reg)) return;
  if (clk_CompareEntryWithMoment(RegisterEntry(*reg), now) <= 0) clk_ClearAlarmRegister(reg);
}

int clk_ScanAlarms(ClkAlarmList* list, const ClkMoment& now, RtcRecord* reg,
                   const ClkAlarmScanOps& ops) {
  int fired = 0;
  for (int n = 1; n < kClkAlarmEntries; ++n) {
    RtcAlarmEntry e = list->Get(n);
    if (e.mode == CLK_ALARM_REPEATING) {
      if (clk_CompareEntryWithMoment(e, now) <= 0) {
        ops.fire(e, ops.context);
        // A moment that has passed must leave the register first; being earlier than any pending
        // entry, it would keep the next occurrence out.
        clk_CheckStoredAlarm(reg, now);
        ++fired;
      }
      RtcAlarmEntry next = clk_NextOccurrence(e, now);
      // The entry consists of bytes without padding, so comparing memory is exact, and an
      // unchanged entry costs no store.
      if (std::memcmp(&next, &e, sizeof e) != 0) {
        list->Put(n, next);
        ops.store(n, next, ops.context);
      }
      if (clk_EntryBeforeRegister(next, *reg)) clk_WriteAlarmRegister(reg, next);
    } else if (e.mode >= CLK_ALARM_ONCE_FIRST && e.mode <= CLK_ALARM_ONCE_LAST) {
      if (clk_CompareEntryWithMoment(e, now) > 0) {
        if (clk_EntryBeforeRegister(e, *reg)) clk_WriteAlarmRegister(reg, e);
        continue;
      }
      ops.fire(e, ops.context);
      clk_CheckStoredAlarm(reg, now);
      ++fired;
      int number = clk_AlarmEntryNumber(e.mode, e.index);
      if (number >= 0) {
        list->Put(number, RtcAlarmEntry{});
        ops.store(number, RtcAlarmEntry{}, ops.context);
      }
    }
  }
  if (fired > 0) {
    RtcAlarmEntry latest{};
    clk_SetEntryDate(latest, now);
    latest.minute = now.minute;
    latest.hour = now.hour;
    latest.latest[0] = 1;
    latest.latest[1] = 1;
    latest.mode = CLK_ALARM_LATEST;
    list->Put(0, latest);
    ops.store(0, latest, ops.context);
  }
  return fired;
}
