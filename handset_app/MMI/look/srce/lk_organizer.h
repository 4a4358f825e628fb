// The organizer displays drawn straight into screen memory: the idle
// screen's calendar and date line, the month view, the world time, the
// countdown timer and the countdown-finished screen. They run in the MMI
// process and refresh the whole LCD at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"

// ---- Idle calendar -------------------------------------------------------------

// Redraw modes: 0 the year and time line only, 2 the month as well, 3 the
// whole calendar (set to today's month, or a step across a year).
enum : uint8_t { kLkCalendarLine = 0, kLkCalendarMonth = 2, kLkCalendarWhole = 3 };
struct LkIdleCalendar {
  uint16_t year;   // the shown month
  uint8_t month;
  uint8_t mode;
};
extern LkIdleCalendar gs_lk_IdleCalendar;

inline constexpr uint16_t kLkCalendarBandColour = 0x1A6D;
inline constexpr uint16_t kLkTodayColour = 0x071D;
inline constexpr uint16_t kLkSundayColour = 0xF800;
inline constexpr uint16_t kLkSaturdayColour = 0x001F;

void lk_DisplayIdleCalendar();
// At the minute tick: only at 00:00 the record's day-of-week byte takes
// today's day and, on the 1st, a record showing the previous month moves
// to the new one.
void lk_CalendarAdvanceMonth(RtcDateRecord* date);
// One month forward (+1) or back (-1), the year wrapping from 9999 to 1
// and from 1 to 9999.
void lk_StepMonth(uint16_t* year, uint8_t* month, int step);

// ---- Month view ----------------------------------------------------------------

struct LkMonthView {
  uint16_t year;
  uint8_t month;
  uint8_t days;            // of the shown month
  uint8_t selected;        // 1 .. days
  uint8_t first_weekday;   // of the 1st, 0 Sunday
  uint8_t redraw;          // 1 the selection moved, 2 the whole month
  int16_t saved_x, saved_y;
  uint16_t saved[18 * 10];
  bool saved_valid;
};
extern LkMonthView gs_lk_MonthView;
void lk_DisplayCalendarMonth();

// ---- World time ----------------------------------------------------------------

inline constexpr uint8_t kLkZoneCount = 22;
struct LkWorldTime {
  uint8_t selected;
  uint8_t local;
  uint8_t dst[kLkZoneCount];
  bool map_drawn;          // only the selection changes
};
extern LkWorldTime gs_lk_WorldTime;
// Hours from GMT of a zone.
int lk_ZoneOffset(uint8_t zone);
// The selected zone's hours from the local zone's, with daylight saving.
int lk_WorldTimeDifference();
// "+ 5", "+10", "- 5", "-10".
void lk_FormatZoneOffset(char* out, size_t size, int hours);
// Adds hours to a date and time, carrying across days, months and years
// (year 1 follows 9999).
void lk_AddHours(RtcDateRecord* date, RtcTimeRecord* time, int hours);
void lk_DisplayWorldTime();

// ---- Countdown -------------------------------------------------------------------

struct LkCountdown {
  uint32_t preset;      // hundredths of a second
  uint8_t running;
  uint8_t frame;        // 0 .. 4
  uint8_t redraw_picture, redraw_time, redraw_softkeys;
};
extern LkCountdown gs_lk_Countdown;
// "%02d:%02d:%02d" of the preset in whole seconds.
void lk_FormatCountdown(char* out, size_t size, uint32_t preset);
void lk_DisplayCountdownTimer();
void lk_DisplayTimeOut(uint8_t counter);

// ---- Stopwatch -------------------------------------------------------------------

// Phases: 0 reset, 1 running, 2 to 5 one more lap each (5 also stopped).
struct LkStopwatch {
  uint8_t phase;
  uint32_t elapsed;      // hundredths
  uint32_t laps[4];
  int64_t last;          // the global timer at the last phase, hundredths
};
extern LkStopwatch gs_lk_Stopwatch;
void lk_DisplayStopwatch(uint8_t phase);
// The stopwatch screen of the present phase, nothing started or stopped.
void lk_RedrawStopwatch();

// ---- Alarms ------------------------------------------------------------------------

// The alarm screen of alarm 0 ("Morning call"), 1 or 2; the alarm is
// kept as the one being viewed.
void lk_DisplayAlarm(uint8_t alarm);
extern uint8_t gv_lk_ViewedAlarm;
// The alarm-ringing screen: kind 0 alarm or morning call (the entry is the
// alarm number), 1 to 4 organiser entries; frame 0 to 3.
struct LkAlertRecord {
  uint8_t kind;
  uint8_t entry;
  uint8_t frame;
  uint8_t counter;
};
void lk_DisplayAlarmOut(const LkAlertRecord& alert);
// The alert last shown (the countdown-finished screen keeps its counter).
extern LkAlertRecord gs_lk_Alert;
// 1 while the interpreter waits in the alarm-ringing or countdown-finished
// screen.
uint8_t lk_IsAlertScreen();

// ---- Entry view --------------------------------------------------------------------

// The entry view of the organiser's current entry: mode 0 from the list, 1
// opened by an alarm. Nothing is drawn without an entry.
void lk_DisplayMemo(uint8_t mode);
// The same for a given entry (position and count for "%d/%d").
void lk_DrawMemo(const OrgRecord& r, uint8_t mode, uint8_t position, uint8_t count);

