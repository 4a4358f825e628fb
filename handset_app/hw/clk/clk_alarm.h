// The clock's alarm list: 104 entries of 24 bytes, one settings block each
// (0x1905 + entry number), the entry numbers of the organiser's modes, the
// comparison of an entry with a moment and the next occurrence of a
// repeating alarm. Weekdays here count 0 = Sunday.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/clk/clk_rtc.h"

constexpr int kClkAlarmEntries = 104;
constexpr int kClkAlarmLastEntry = kClkAlarmEntries - 1;
constexpr BlockName kClkAlarmFirstBlock = eep::block::HEE_ORGANIZER_ALARM_LIST_LATEST;

// Modes of an entry.
enum : uint8_t {
  CLK_ALARM_EMPTY = 0,
  CLK_ALARM_REPEATING = 1,
  CLK_ALARM_ONCE_FIRST = 2,
  CLK_ALARM_ONCE_LAST = 6,
  CLK_ALARM_SKIPPED = 7,
  CLK_ALARM_LATEST = 8,
};

constexpr uint8_t kClkEveryDay = 0x80;  // repetition mask: every day

struct RtcAlarmEntry {
  uint8_t year[2];  // big-endian
  uint8_t month;
  uint8_t day;
  uint8_t weekday;  // 0 = Sunday
  uint8_t date_rest[3];
  uint8_t second;
  uint8_t minute;
  uint8_t hour;
  uint8_t time_rest[5];
  uint8_t latest[2];  // both 1 in the latest-alarm entry
  uint8_t mode;
  uint8_t index;
  uint8_t mask;  // mode 1: bit 7 every day, else bit n = weekday n
  uint8_t unused[3];
};
static_assert(sizeof(RtcAlarmEntry) == 24);
static_assert(offsetof(RtcAlarmEntry, second) == 8);
static_assert(offsetof(RtcAlarmEntry, latest) == 16);
static_assert(offsetof(RtcAlarmEntry, mode) == 18);
static_assert(offsetof(RtcAlarmEntry, mask) == 20);

// A date and time of the clock (no seconds), weekday 0 = Sunday.
struct ClkMoment {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t weekday;
  uint8_t hour;
  uint8_t minute;
};

inline uint16_t clk_EntryYear(const RtcAlarmEntry& e) {
  return static_cast<uint16_t>(e.year[0] << 8 | e.year[1]);
}
inline void clk_SetEntryYear(RtcAlarmEntry& e, uint16_t year) {
  e.year[0] = static_cast<uint8_t>(year >> 8);
  e.year[1] = static_cast<uint8_t>(year);
}
// The entry's date and time; the date of `m` into the entry.
ClkMoment clk_EntryMoment(const RtcAlarmEntry& e);
void clk_SetEntryDate(RtcAlarmEntry& e, const ClkMoment& m);

// The entry number of a mode's index, or -1 when it is above 103.
int clk_AlarmEntryNumber(uint8_t mode, uint8_t index);

// -1, 0 or 1: the entry earlier than, at or later than the moment (by date,
// then hour and minute).
int clk_CompareEntryWithMoment(const RtcAlarmEntry& e, const ClkMoment& now);

// The day after `m` (weekday modulo 7, Gregorian leap years).
ClkMoment clk_NextDay(const ClkMoment& m);

// The entry with its date moved to its next occurrence from `now`.
RtcAlarmEntry clk_NextOccurrence(const RtcAlarmEntry& entry, const ClkMoment& now);

// The RAM list. Each entry is copied in and out whole under its own lock,
// so readers in other tasks never see half an update.
class ClkAlarmList {
 public:
  RtcAlarmEntry Get(int n) const;
  // False for an entry number out of range.
  bool Put(int n, const RtcAlarmEntry& e);
  // Copies every entry from its settings block (an unreadable block reads
  // as an empty entry).
  void Reload();

 private:
  mutable std::array<std::mutex, kClkAlarmEntries> mu_;
  std::array<RtcAlarmEntry, kClkAlarmEntries> entries_{};
};

// The alarm register: a moment in record form kept in memory; all fields
// 0xFF (the start) hold no alarm.
bool clk_AlarmRegisterEmpty(const RtcRecord& reg);
void clk_ClearAlarmRegister(RtcRecord* reg);
void clk_WriteAlarmRegister(RtcRecord* reg, const RtcAlarmEntry& e);
// True when the entry comes before the register's moment (always, for an
// empty register).
bool clk_EntryBeforeRegister(const RtcAlarmEntry& e, const RtcRecord& reg);
// Clears the register when its moment is not later than now.
void clk_CheckStoredAlarm(RtcRecord* reg, const ClkMoment& now);

// What the alarm scan does outside the list: fire an alarm (the alarm event
// to the MMI) and keep an entry in its settings block.
struct ClkAlarmScanOps {
  void (*fire)(const RtcAlarmEntry& e, void* context);
  void (*store)(int entry, const RtcAlarmEntry& e, void* context);
  void* context;
};

// One pass over entries 1 to 103 at `now`: due alarms fire, repeating ones
// move to their next occurrence, due one-time ones are removed (their block
// zeroed), and the register keeps the earliest pending one. When any fired,
// entry 0 becomes the latest-alarm record. Returns the number fired.
int clk_ScanAlarms(ClkAlarmList* list, const ClkMoment& now, RtcRecord* reg,
                   const ClkAlarmScanOps& ops);
