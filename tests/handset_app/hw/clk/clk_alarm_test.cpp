// The alarm list's entry numbers, comparison and next occurrence. Dates and
// weekdays of the tables were computed once with python3's datetime module
// and are kept here as literals.
#include "handset_app/hw/clk/clk_alarm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Builds an entry whose time comes from the hour and minute arguments, not from those in `date`.
// The default date, Monday 2001-01-01, is far from the dates in the tables, so an entry whose date
// was not moved stands out.
RtcAlarmEntry Alarm(uint8_t mode, uint8_t mask, uint8_t hour, uint8_t minute,
                    const ClkMoment& date = ClkMoment{2001, 1, 1, 1, 0, 0}) {
  RtcAlarmEntry e{};
  clk_SetEntryDate(e, date);
  e.mode = mode;
  e.mask = mask;
  e.hour = hour;
  e.minute = minute;
  e.index = 2;
  return e;
}

// Bit n of the mask stands for weekday n, counted from Sunday as 0, so Monday and Friday together
// are 2 + 32 = 34.
constexpr uint8_t kMonday = 1 << 1;
constexpr uint8_t kWednesday = 1 << 3;
constexpr uint8_t kFriday = 1 << 5;

TEST(ClkAlarm, NextOccurrence) {
  // A moment lists year, month, day, weekday, hour and minute. Mode 1 looks for a time strictly
  // after now, so 07:00 at 07:00 moves on, while mode 2 keeps today at the current minute. An
  // empty mask means one week later, even if today's time is still ahead. Mode 3 keeps the date it
  // has.
  struct Case {
    const char* what;
    uint8_t mode, mask, hour, minute;
    ClkMoment now;
    uint16_t year;
    uint8_t month, day, weekday;
  } cases[] = {
      {"Monday and Friday, set on a Wednesday", 1, kMonday | kFriday, 7, 0,
       {2005, 3, 16, 3, 10, 0}, 2005, 3, 18, 5},
      {"Monday and Friday, fired on Friday", 1, kMonday | kFriday, 7, 0,
       {2005, 3, 18, 5, 7, 0}, 2005, 3, 21, 1},
      {"Monday and Friday, Friday before the time", 1, kMonday | kFriday, 7, 0,
       {2005, 3, 18, 5, 6, 59}, 2005, 3, 18, 5},
      {"daily at the current minute", 1, kClkEveryDay, 7, 0, {2005, 3, 16, 3, 7, 0}, 2005, 3, 17, 4},
      {"daily still ahead", 1, kClkEveryDay, 7, 0, {2005, 3, 16, 3, 6, 0}, 2005, 3, 16, 3},
      {"daily over the year's end", 1, kClkEveryDay, 23, 59, {2005, 12, 31, 6, 23, 59}, 2006, 1, 1,
       0},
      {"daily into 29 February", 1, kClkEveryDay, 7, 0, {2004, 2, 28, 6, 8, 0}, 2004, 2, 29, 0},
      {"daily after 28 February 2005", 1, kClkEveryDay, 7, 0, {2005, 2, 28, 1, 8, 0}, 2005, 3, 1, 2},
      {"daily after 28 February 1900", 1, kClkEveryDay, 7, 0, {1900, 2, 28, 3, 8, 0}, 1900, 3, 1, 4},
      {"weekly, no day set", 1, 0, 7, 0, {2005, 3, 16, 3, 6, 0}, 2005, 3, 23, 3},
      {"weekly, only today and passed", 1, kWednesday, 7, 0, {2005, 3, 16, 3, 10, 0}, 2005, 3, 23, 3},
      {"weekly over a month's end", 1, kMonday, 7, 0, {2005, 4, 30, 6, 10, 0}, 2005, 5, 2, 1},
      {"once, passed", 2, 0, 9, 59, {2005, 3, 16, 3, 10, 0}, 2005, 3, 17, 4},
      {"once, at the current minute", 2, 0, 10, 0, {2005, 3, 16, 3, 10, 0}, 2005, 3, 16, 3},
      {"organiser list, unchanged", 3, 0, 10, 0, {2005, 3, 16, 3, 10, 0}, 2001, 1, 1, 1},
  };
  for (const Case& c : cases) {
    // The input is kept for the byte comparison at the end of the loop, which starts at `second`
    // and so relies on the date fields lying before it in the entry.
    RtcAlarmEntry in = Alarm(c.mode, c.mask, c.hour, c.minute);
    RtcAlarmEntry out = clk_NextOccurrence(in, c.now);
    EXPECT_EQ(clk_EntryYear(out), c.year) << c.what;
    EXPECT_EQ(out.month, c.month) << c.what;
    EXPECT_EQ(out.day, c.day) << c.what;
    EXPECT_EQ(out.weekday, c.weekday) << c.what;
    // Only the date moves.
    EXPECT_EQ(std::memcmp(&out.second, &in.second, sizeof in - offsetof(RtcAlarmEntry, second)), 0)
        << c.what;
  }
}

TEST(ClkAlarm, EntryNumbersOfTheModes) {
  // Modes 1 and 2 share the entries from 1, and modes 3 to 6 have 25 each: mode 3 starts at 4, so
  // index 24 is entry 28 and mode 4 begins at 29. Index 25 of mode 6 is past its block and gives
  // -1. Mode 0 takes the index as the entry number.
  struct Case {
    uint8_t mode, index;
    int entry;
  } cases[] = {{1, 0, 1}, {2, 2, 3}, {3, 0, 4}, {3, 24, 28}, {4, 0, 29}, {5, 0, 54},
               {6, 0, 79}, {6, 24, 103}, {6, 25, -1}, {7, 0, 0}, {8, 0, 0}, {0, 5, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(clk_AlarmEntryNumber(c.mode, c.index), c.entry) << int(c.mode) << "/" << int(c.index);
  }
}

TEST(ClkAlarm, ComparesByDateThenTimeIgnoringSeconds) {
  RtcAlarmEntry e = Alarm(1, 0, 7, 30, ClkMoment{2005, 3, 16, 3, 0, 0});
  // 59 seconds would make the entry later than 07:30 if seconds counted, yet the first comparison
  // expects 0.
  e.second = 59;
  EXPECT_EQ(clk_CompareEntryWithMoment(e, ClkMoment{2005, 3, 16, 3, 7, 30}), 0);
  EXPECT_EQ(clk_CompareEntryWithMoment(e, ClkMoment{2005, 3, 16, 3, 7, 31}), -1);
  // The date outranks the time, so the 16th at 07:30 is later than the 15th at 23:59. The next two
  // lines show the year outranking the month, and the month outranking the day.
  EXPECT_EQ(clk_CompareEntryWithMoment(e, ClkMoment{2005, 3, 15, 2, 23, 59}), 1);
  EXPECT_EQ(clk_CompareEntryWithMoment(e, ClkMoment{2004, 12, 31, 5, 0, 0}), 1);
  EXPECT_EQ(clk_CompareEntryWithMoment(e, ClkMoment{2005, 4, 1, 5, 0, 0}), -1);
}

TEST(ClkAlarm, ListRefusesEntriesPastTheLast) {
  ClkAlarmList list;
  RtcAlarmEntry e = Alarm(6, 0, 7, 30);
  EXPECT_TRUE(list.Put(kClkAlarmLastEntry, e));
  // kClkAlarmEntries is one past the last valid number. Writing there is refused, and reading
  // there gives an entry marked empty.
  EXPECT_FALSE(list.Put(kClkAlarmEntries, e));
  EXPECT_FALSE(list.Put(-1, e));
  EXPECT_EQ(list.Get(kClkAlarmLastEntry).mode, 6);
  EXPECT_EQ(list.Get(kClkAlarmEntries).mode, CLK_ALARM_EMPTY);
}

// A reader in another task sees each entry whole: never the date of one
// update with the time of another.
TEST(ClkAlarm, ReadersSeeWholeEntries) {
  ClkAlarmList list;
  RtcAlarmEntry a = Alarm(1, kClkEveryDay, 7, 0, ClkMoment{2005, 3, 16, 3, 0, 0});
  RtcAlarmEntry b = Alarm(2, 0, 21, 45, ClkMoment{2006, 11, 30, 4, 0, 0});
  // Stored before the writer starts. Otherwise the reader could meet the initial entry, which
  // equals neither a nor b and would be counted as torn.
  list.Put(5, a);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // The two entries differ in date, time and mode, so a mix of both matches neither of them.
    for (int i = 0; i < 20000; ++i) list.Put(5, (i & 1) ? a : b);
    stop = true;
  });
  int torn = 0;
  while (!stop) {
    RtcAlarmEntry e = list.Get(5);
    if (std::memcmp(&e, &a, sizeof e) != 0 && std::memcmp(&e, &b, sizeof e) != 0) ++torn;
  }
  // The writer uses the list and the flag by reference, so it must finish before they go out of
  // scope.
  writer.join();
  EXPECT_EQ(torn, 0);
}

// What the scan fired and stored.
struct ScanLog {
  std::vector<RtcAlarmEntry> fired;
  std::vector<std::pair<int, RtcAlarmEntry>> stored;
  // The callbacks are lambdas without captures and find the log through the context pointer, so
  // this object must stay in place while the scan runs. Entries are copied, which keeps them as
  // they were when they fired.
  ClkAlarmScanOps Ops() {
    return ClkAlarmScanOps{
        [](const RtcAlarmEntry& e, void* c) { static_cast<ScanLog*>(c)->fired.push_back(e); },
        [](int n, const RtcAlarmEntry& e, void* c) {
          static_cast<ScanLog*>(c)->stored.emplace_back(n, e);
        },
        this};
  }
};

// Uses the module's own clear function, so the tests do not assume what an empty register looks
// like.
RtcRecord EmptyRegister() {
  RtcRecord r{};
  clk_ClearAlarmRegister(&r);
  return r;
}

TEST(ClkAlarmScan, WeeklyAlarmFiresOnItsDayAndMovesToTheNext) {
  ClkAlarmList list;
  // Set on Wednesday 2005-03-16 10:00: its next occurrence is Friday.
  const ClkMoment wednesday{2005, 3, 16, 3, 10, 0};
  RtcAlarmEntry weekly =
      clk_NextOccurrence(Alarm(1, kMonday | kFriday, 7, 0, wednesday), wednesday);
  // Index 0 of mode 1 belongs to entry 1, the slot used on the next line.
  weekly.index = 0;
  list.Put(1, weekly);
  RtcRecord reg = EmptyRegister();
  ScanLog log;
  // Wednesday: nothing fires or moves; the register holds Friday.
  EXPECT_EQ(clk_ScanAlarms(&list, wednesday, &reg, log.Ops()), 0);
  EXPECT_EQ(list.Get(1).day, 18);
  EXPECT_TRUE(log.stored.empty());
  EXPECT_EQ(reg.day, 18);
  // The register holds 5 for 2005, whereas clk_EntryYear gives an entry's year in full.
  EXPECT_EQ(reg.year, 5);
  EXPECT_EQ(reg.hour, 7);
  // Friday 07:00: it fires and moves to Monday; entry 0 records the alarm.
  EXPECT_EQ(clk_ScanAlarms(&list, ClkMoment{2005, 3, 18, 5, 7, 0}, &reg, log.Ops()), 1);
  ASSERT_EQ(log.fired.size(), 1u);
  // The handler gets the entry with the date it fired on, the 18th, although the list has already
  // moved to Monday the 21st.
  EXPECT_EQ(log.fired[0].day, 18);
  EXPECT_EQ(list.Get(1).day, 21);
  EXPECT_EQ(list.Get(1).weekday, 1);
  EXPECT_EQ(reg.day, 21);  // cleared when it fired, then the next one
  RtcAlarmEntry latest = list.Get(0);
  EXPECT_EQ(latest.mode, CLK_ALARM_LATEST);
  EXPECT_EQ(latest.latest[0], 1);
  EXPECT_EQ(latest.latest[1], 1);
  EXPECT_EQ(latest.day, 18);
  EXPECT_EQ(latest.hour, 7);
  // Entry 0 is stored last, after the entry that was moved.
  EXPECT_EQ(log.stored.back().first, 0);
}

TEST(ClkAlarmScan, DailyAlarmAtTheCurrentMinuteFiresAndMovesToTomorrow) {
  ClkAlarmList list;
  list.Put(2, Alarm(1, kClkEveryDay, 7, 0, ClkMoment{2005, 3, 16, 3, 0, 0}));
  RtcRecord reg = EmptyRegister();
  ScanLog log;
  // An alarm equal to the current minute counts as due. Its next date has to be later than now, or
  // the same minute would fire it again.
  EXPECT_EQ(clk_ScanAlarms(&list, ClkMoment{2005, 3, 16, 3, 7, 0}, &reg, log.Ops()), 1);
  EXPECT_EQ(list.Get(2).day, 17);
  EXPECT_EQ(reg.day, 17);
}

TEST(ClkAlarmScan, PastOneTimeAlarmFiresAndLeavesTheListAndItsBlock) {
  ClkAlarmList list;
  RtcAlarmEntry past = Alarm(3, 0, 9, 0, ClkMoment{2005, 3, 15, 2, 0, 0});
  // Mode 3 starts at entry 4, so index 1 is entry 5. The index has to agree with the slot the
  // entry is put in below.
  past.index = 1;  // entry 5
  RtcAlarmEntry later = Alarm(4, 0, 8, 0, ClkMoment{2005, 3, 20, 0, 0, 0});
  later.index = 0;  // entry 29
  list.Put(5, past);
  list.Put(29, later);
  RtcRecord reg = EmptyRegister();
  ScanLog log;
  EXPECT_EQ(clk_ScanAlarms(&list, ClkMoment{2005, 3, 16, 3, 10, 0}, &reg, log.Ops()), 1);
  EXPECT_EQ(list.Get(5).mode, CLK_ALARM_EMPTY);
  RtcAlarmEntry zero{};
  bool block_zeroed = false;
  // Searches all stores, since the scan may write other entries too. What matters is that entry 5
  // was written as all zeros, so that the alarm does not come back from storage.
  for (const auto& s : log.stored) {
    block_zeroed |= s.first == 5 && std::memcmp(&s.second, &zero, sizeof zero) == 0;
  }
  EXPECT_TRUE(block_zeroed);
  EXPECT_EQ(list.Get(29).mode, 4);  // still pending, held by the register
  // With the past alarm gone, the register takes the remaining one, on the 20th at 08:00.
  EXPECT_EQ(reg.day, 20);
  EXPECT_EQ(reg.hour, 8);
}

TEST(ClkAlarmScan, StoredAlarmNotLaterThanNowIsCleared) {
  RtcRecord reg = EmptyRegister();
  clk_WriteAlarmRegister(&reg, Alarm(2, 0, 9, 0, ClkMoment{2005, 3, 16, 3, 0, 0}));
  // One minute before the stored 09:00 the register is kept. At 09:00 itself it is cleared,
  // because equal already counts as not later than now.
  clk_CheckStoredAlarm(&reg, ClkMoment{2005, 3, 16, 3, 8, 59});
  EXPECT_FALSE(clk_AlarmRegisterEmpty(reg));
  clk_CheckStoredAlarm(&reg, ClkMoment{2005, 3, 16, 3, 9, 0});
  EXPECT_TRUE(clk_AlarmRegisterEmpty(reg));
}

}  // namespace
