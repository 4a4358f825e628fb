// The organizer displays: idle calendar and date line, month view, world
// time, countdown.
#include "handset_app/MMI/look/srce/lk_organizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/toolkit/lk_page_text.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

LkIdleCalendar gs_lk_IdleCalendar;
LkMonthView gs_lk_MonthView;
LkWorldTime gs_lk_WorldTime;
LkCountdown gs_lk_Countdown;

namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kFlaggedDayColour = 0xF3BF;
constexpr uint16_t kSelectedFlaggedColour = 0xACBF;
constexpr uint16_t kTimeLineColour = 0xFFFB;
constexpr uint16_t kPinColour = 0xF800;

constexpr uint16_t kIconMonthFirst = 162;  // + month
constexpr uint16_t kIconCalendarStrip = 161;
constexpr uint16_t kImageMonthFirst = 94;  // + month
constexpr uint16_t kImageYearSign = 107;
constexpr uint16_t kImageKindFirst = 81;   // four kinds
constexpr uint16_t kImageWorldMap = 38;
constexpr uint16_t kImageCountdownFirst = 150;
constexpr uint16_t kImageTimeOutFirst = 155;
constexpr uint16_t kTextZoneFirst = 736;
constexpr uint16_t kTextTimeOut = 859;
constexpr uint16_t kSoftkeyStart = 73, kSoftkeyStop = 74, kSoftkeySet = 72;

// An image of the display-image table at (x, y), cut to `max_w` x `max_h`
// pixels (0: whole) so that it keeps to its place in the layout.
void DrawImage(uint16_t id, int x, int y, int max_w = 0, int max_h = 0) {
  LkAnimFrame f{};
  lk_LoadImageFrame(static_cast<uint8_t>(id), 0, &f);
  if (f.bitmap == nullptr || f.width <= 0 || f.height <= 0) return;
  const int w = max_w > 0 ? std::min<int>(max_w, f.width) : f.width;
  const int h = max_h > 0 ? std::min<int>(max_h, f.height) : f.height;
  if (f.format != 6 || (w == f.width && h == f.height)) {
    lk4_8GraphicWindow(0, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(f.width),
                       static_cast<uint16_t>(f.height), static_cast<uint16_t>(f.size), f.bit_size, f.format,
                       f.bitmap, 0, 0);
    return;
  }
  static uint8_t cut[128 * 128 * 2];
  for (int row = 0; row < h; ++row) std::memcpy(cut + row * w * 2, f.bitmap + row * f.width * 2, static_cast<size_t>(w * 2));
  lk4_8GraphicWindow(0, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                     static_cast<uint16_t>(h), static_cast<uint16_t>(w * h * 2), f.bit_size, f.format, cut, 0, 0);
}

// The day number a grid cell shows: in September 1752 the days after the
// 2nd are numbered from 14.
int Label(uint16_t year, uint8_t month, int d) { return year == 1752 && month == 9 && d > 2 ? d + 11 : d; }

void DayText(char* out, size_t size, int label) { std::snprintf(out, size, label < 10 ? " %d" : "%d", label); }

bool Flagged(int d) {
  if (d < 1 || d > 31) return false;
  const uint8_t* f = ga_org_DayFlags + 4 * (d - 1);
  return (f[0] | f[1] | f[2] | f[3]) != 0;
}

int DaysInMonth(uint16_t year, uint8_t month, uint8_t* first_weekday) {
  OrgMonthInfo info{};
  if (!org_SetMonthInfo(&info, year, month)) return 0;
  if (first_weekday != nullptr) *first_weekday = info.first_weekday;
  return info.days;
}

}  // namespace

// ---- Idle calendar ---------------------------------------------------------------

void lk_StepMonth(uint16_t* year, uint8_t* month, int step) {
  if (step > 0) {
    if (*month >= 12) {
      *month = 1;
      *year = *year >= 9999 ? 1 : static_cast<uint16_t>(*year + 1);
    } else {
      ++*month;
    }
  } else if (step < 0) {
    if (*month <= 1) {
      *month = 12;
      *year = *year <= 1 ? 9999 : static_cast<uint16_t>(*year - 1);
    } else {
      --*month;
    }
  }
}

void lk_CalendarAdvanceMonth(RtcDateRecord* date) {
  if (date == nullptr) return;
  RtcTimeRecord now{};
  RtcDateRecord today{};
  RtcGetTimeAndDate(&now, &today);
  if (now.hour != 0 || now.minute != 0) return;
  date->day_of_week = today.day;
  if (today.day != 1) return;
  uint16_t year = today.year;
  uint8_t month = today.month;
  lk_StepMonth(&year, &month, -1);
  if (date->year == year && date->month == month) {
    date->year = today.year;
    date->month = today.month;
  }
}

void lk_DisplayIdleCalendar() {
  LkIdleCalendar& c = gs_lk_IdleCalendar;
  if (gs_lk_Idle.search_state == kLkSearchRequested) {
    lk_idle_ShowSearchingText();
    FillBoxColor(0, 14, kLcdWidth, 16, kWhite);
  }
  RtcTimeRecord now{};
  RtcDateRecord today{};
  RtcGetTimeAndDate(&now, &today);
  const bool month_part = c.mode == kLkCalendarMonth || c.mode == kLkCalendarWhole;
  if (month_part) lk_DrawIconAt(static_cast<uint16_t>(kIconMonthFirst + c.month), 0, 48, 0);
  if (c.mode == kLkCalendarLine || c.mode == kLkCalendarWhole) {
    if (c.mode == kLkCalendarWhole) {
      FillBoxColor(0, 14, kLcdWidth, 16, kWhite);
      lk_StopMmiTimer(MMI_ANIMATION_TIMER);
    } else if (gs_lk_Idle.search_state != kLkSearchShown) {
      FillBoxColor(0, 14, kLcdWidth, 16, kWhite);
    }
    FillBoxColor(0, 30, kLcdWidth, 18, kLkCalendarBandColour);
    char year[8];
    std::snprintf(year, sizeof year, "%04d", c.year);
    lk_PageText(5, 32, 40, 14, 4, year, false, kLkGlyphsWhite);
    char time[kLkDateTimeTextSize] = {};
    lk_FormatTime(time, &now, kLkClockAsSet, 0);
    lk_PageText(42, 31, 60, 16, 7, time, false, kLkGlyphsWhite);
    if (c.mode == kLkCalendarWhole) lk_DrawIconAt(kIconCalendarStrip, 36, 48, 0);
  }
  if (month_part) {
    uint8_t first = 0;
    const int days = DaysInMonth(c.year, c.month, &first);
    FillBoxColor(36, 56, 92, 54, kWhite);
    const bool current = c.year == today.year && c.month == today.month;
    int column = first, row = 0;
    for (int d = 1; d <= days; ++d) {
      const int x = 37 + 13 * column, y = 56 + 9 * row;
      if (current && Label(c.year, c.month, d) == today.day) FillBoxColor(static_cast<int16_t>(x), static_cast<int16_t>(y), 13, 8, kLkTodayColour);
      if (Flagged(d)) FillBoxColor(static_cast<int16_t>(x), static_cast<int16_t>(y + 7), 12, 1, kLkSundayColour);
      char label[4];
      DayText(label, sizeof label, Label(c.year, c.month, d));
      lk_PageText(x, y, 13, 8, 0, label);
      if (++column > 6) {
        column = 0;
        ++row;
      }
    }
    lk_RecolourInk(37, 56, 13, 54, kLkSundayColour);
    lk_RecolourInk(37 + 6 * 13, 56, 13, 54, kLkSaturdayColour);
  }
  lk_InvalidatePage();
  c.mode = kLkCalendarWhole;
  if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) upv2_0SpvTrace("DisplayIdleCalendar(end)");
}

// ---- Month view ------------------------------------------------------------------

namespace {

void CellOf(const LkMonthView& v, int d, int* x, int* y) {
  const int position = v.first_weekday + d - 1;
  *x = 1 + 18 * (position % 7);
  *y = 35 + 9 * (position / 7);
}

void SaveCell(LkMonthView& v, int x, int y) {
  auto lock = lcd_LockScreen();
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 18; ++i) {
      const int px = x + i, py = y + j;
      v.saved[j * 18 + i] = px < kLcdWidth && py < kLcdHeight ? vScreenMem[py * kLcdWidth + px] : kWhite;
    }
  v.saved_x = static_cast<int16_t>(x);
  v.saved_y = static_cast<int16_t>(y);
  v.saved_valid = true;
}

void RestoreCell(const LkMonthView& v) {
  if (!v.saved_valid) return;
  auto lock = lcd_LockScreen();
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 18; ++i) {
      const int px = v.saved_x + i, py = v.saved_y + j;
      if (px < kLcdWidth && py < kLcdHeight) vScreenMem[py * kLcdWidth + px] = v.saved[j * 18 + i];
    }
}

void DrawCounters(const LkMonthView& v) {
  static constexpr int kImageX[4] = {1, 34, 65, 98};
  static constexpr int kCountX[4] = {16, 48, 80, 112};
  const uint8_t* f = ga_org_DayFlags + 4 * (v.selected - 1);
  for (int k = 0; k < 4; ++k) {
    DrawImage(static_cast<uint16_t>(kImageKindFirst + k), kImageX[k], 93, 16, 16);
    FillBoxColor(static_cast<int16_t>(kCountX[k]), 95, 16, 14, kWhite);
    char count[6];
    std::snprintf(count, sizeof count, "%d", f[k]);
    lk_PageText(kCountX[k], 95, 16, 14, 4, count);
  }
}

}  // namespace

void lk_DisplayCalendarMonth() {
  LkMonthView& v = gs_lk_MonthView;
  if (v.redraw != 1) {
    v.days = static_cast<uint8_t>(DaysInMonth(v.year, v.month, &v.first_weekday));
    if (v.days == 0) return;
    DrawImage(static_cast<uint16_t>(kImageMonthFirst + v.month), 0, 17, 28, 16);
    char year[8];
    std::snprintf(year, sizeof year, "%04d", v.year);
    lk_PageText(0, 17, 100, 16, 7, year, true);
    DrawImage(kImageYearSign, 100, 17, 28, 16);
    FillBoxColor(0, 33, kLcdWidth, 77, kWhite);
    for (int d = 1; d <= v.days; ++d) {
      int x = 0, y = 0;
      CellOf(v, d, &x, &y);
      if (Flagged(d)) FillBoxColor(static_cast<int16_t>(x), static_cast<int16_t>(y), 16, 8, kFlaggedDayColour);
      char label[4];
      DayText(label, sizeof label, Label(v.year, v.month, d));
      lk_PageText(x, y, 16, 8, 0, label);
    }
    lk_RecolourInk(1, 35, 18, 56, kLkSundayColour);
    lk_RecolourInk(1 + 6 * 18, 35, 18, 56, kLkSaturdayColour);
    v.saved_valid = false;
  } else {
    RestoreCell(v);
  }
  if (v.selected < 1 || v.selected > v.days) v.selected = 1;
  DrawCounters(v);
  int x = 0, y = 0;
  CellOf(v, v.selected, &x, &y);
  SaveCell(v, x, y);
  FillBoxColor(static_cast<int16_t>(x), static_cast<int16_t>(y), 18, 10,
               Flagged(v.selected) ? kSelectedFlaggedColour : kLkTodayColour);
  char label[4];
  DayText(label, sizeof label, Label(v.year, v.month, v.selected));
  lk_PageText(x, y, 16, 8, 0, label);
  v.redraw = 1;
  lk_InvalidatePage();
}

// ---- World time ------------------------------------------------------------------

namespace {

constexpr int8_t kZoneHours[kLkZoneCount] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -10, -9, -8, -7, -6, -5, -4, -3};
// The pins on the world map, by zone.
constexpr struct {
  int8_t x, y;
} kPins[kLkZoneCount] = {
    {62, 30}, {60, 26}, {64, 28}, {70, 38}, {74, 24}, {82, 40}, {88, 40}, {94, 42}, {100, 46}, {106, 42}, {110, 34},
    {116, 62}, {122, 60}, {126, 66}, {8, 44},  {12, 18}, {20, 34}, {24, 30}, {30, 32}, {36, 32}, {40, 46}, {46, 58},
};

int DaysOf(uint16_t year, uint8_t month) { return DaysInMonth(year, month, nullptr); }

}  // namespace

int lk_ZoneOffset(uint8_t zone) { return zone < kLkZoneCount ? kZoneHours[zone] : 0; }

int lk_WorldTimeDifference() {
  const LkWorldTime& w = gs_lk_WorldTime;
  int hours = lk_ZoneOffset(w.selected) - lk_ZoneOffset(w.local);
  if (w.selected < kLkZoneCount && w.dst[w.selected] != 0) ++hours;
  if (w.local < kLkZoneCount && w.dst[w.local] != 0) --hours;
  return hours;
}

void lk_FormatZoneOffset(char* out, size_t size, int hours) {
  if (hours >= 0) {
    std::snprintf(out, size, hours < 10 ? "+ %d" : "+%d", hours);
  } else {
    std::snprintf(out, size, hours > -10 ? "- %d" : "-%d", -hours);
  }
}

void lk_AddHours(RtcDateRecord* date, RtcTimeRecord* time, int hours) {
  int h = time->hour + hours;
  int days = 0;
  while (h < 0) {
    h += 24;
    --days;
  }
  while (h > 23) {
    h -= 24;
    ++days;
  }
  time->hour = static_cast<uint8_t>(h);
  for (; days > 0; --days) {
    if (date->day >= DaysOf(date->year, date->month)) {
      date->day = 1;
      lk_StepMonth(&date->year, &date->month, 1);
    } else {
      ++date->day;
    }
  }
  for (; days < 0; ++days) {
    if (date->day <= 1) {
      lk_StepMonth(&date->year, &date->month, -1);
      date->day = static_cast<uint8_t>(DaysOf(date->year, date->month));
    } else {
      --date->day;
    }
  }
  date->day_of_week = lk_DayOfWeek(date->year, date->month, date->day);
}

void lk_DisplayWorldTime() {
  LkWorldTime& w = gs_lk_WorldTime;
  if (w.selected >= kLkZoneCount) w.selected = 0;
  if (!w.map_drawn) DrawImage(kImageWorldMap, 0, 17, 128, 60);
  w.map_drawn = true;
  const auto pin = kPins[w.selected];
  FillBoxColor(static_cast<int16_t>(pin.x - 1), static_cast<int16_t>(17 + pin.y - 1), 3, 3, kPinColour);
  DrawHLine(0, 77, kLcdWidth, 1, kLkPageLineColour);
  FillBoxColor(0, 78, kLcdWidth, 32, ClockBackColor);
  lk_PageText(16, 80, 80, 12, 1, lk_get_text(kTextZoneFirst + w.selected));
  const int difference = lk_WorldTimeDifference();
  char offset[8];
  lk_FormatZoneOffset(offset, sizeof offset, difference);
  lk_PageText(84, 80, 26, 12, 1, offset);
  DrawHLine(0, 94, kLcdWidth, 1, kTimeLineColour);
  RtcTimeRecord now{};
  RtcDateRecord today{};
  RtcGetTimeAndDate(&now, &today);
  lk_AddHours(&today, &now, difference);
  char date[kLkDateTimeTextSize] = {}, time[kLkDateTimeTextSize] = {};
  lk_FormatDate(date, &today, kLkDateAsSet);
  lk_FormatTime(time, &now, kLkClockAsSet, 0);
  char line[2 * kLkDateTimeTextSize + 2];
  std::snprintf(line, sizeof line, "%s %s", date, time);
  lk_PageText(0, 96, kLcdWidth, 14, 4, line, true);
  lk_InvalidatePage();
}

// ---- Countdown -------------------------------------------------------------------

namespace {

void AlertTemplate(uint16_t picture, const char* time) {
  DrawImage(picture, 0, 20, 128, 57);
  FillBoxColor(0, 77, kLcdWidth, 33, kWhite);
  DrawBoxColor(3, 77, 122, 31, 1, kLkPageLineColour);
  FillBoxColor(4, 78, 120, 29, ClockBackColor);
  lk_PageText(0, 83, kLcdWidth, 18, 10, time, true);
  lk_InvalidatePage();
}

}  // namespace

void lk_FormatCountdown(char* out, size_t size, uint32_t preset) { org_FormatStopwatchTime(preset, 0, out, size); }

void lk_DisplayCountdownTimer() {
  LkCountdown& c = gs_lk_Countdown;
  char time[12];
  lk_FormatCountdown(time, sizeof time, c.preset);
  if (c.redraw_picture != 0 || c.redraw_time != 0) AlertTemplate(static_cast<uint16_t>(kImageCountdownFirst + c.frame % 5), time);
  if (c.redraw_softkeys != 0) {
    Reg_Draw_Softkey(lk_get_sofk(c.running != 0 ? kSoftkeyStop : kSoftkeyStart), 0, lk_get_sofk(kSoftkeySet), 0,
                     nullptr, 0, 1);
  }
  c.redraw_picture = c.redraw_time = c.redraw_softkeys = 0;
}

void lk_DisplayTimeOut(uint8_t counter) {
  gs_lk_Alert.counter = counter;
  upv2_0SpvTrace("TIMEOUT(M:%d)", counter);
  Reg_Draw_Title(lk_get_text(kTextTimeOut), 0, 0);
  char time[12];
  lk_FormatCountdown(time, sizeof time, gs_lk_Countdown.preset);
  AlertTemplate(static_cast<uint16_t>(kImageTimeOutFirst + counter % 4), time);
}

// ---- Stopwatch -------------------------------------------------------------------

LkStopwatch gs_lk_Stopwatch;

namespace {

constexpr uint8_t kStopwatchAnimation = 22;
constexpr uint32_t kStopwatchTicks = 7;
constexpr uint16_t kImageLapSign = 52;

}  // namespace

void lk_DisplayStopwatch(uint8_t phase) {
  LkStopwatch& w = gs_lk_Stopwatch;
  const int64_t now = lk_GetGlobalTimerValue(2);
  if (phase == 1) {
    AnimatedImageId = kStopwatchAnimation;
    TimerV = 0;
    lk_PlayImageAnimationStep(0);
    if (gs_lk_AnimFrame.period != 0xFFFF && gs_lk_AnimFrame.period != 0) {
      lk_StartMmiTimer(MMI_ANIMATION_TIMER, gs_lk_AnimFrame.period);
    }
    lk_StartMmiTimerTicks(MMI_STOPWATCH_TIMER, kStopwatchTicks, 0, kStopwatchTicks * 1000 / 128);
    if (w.phase == 0) {
      lk_StartGlobalTimer();
      w.last = 0;
    }
  } else if (phase != 0) {
    w.elapsed += static_cast<uint32_t>(std::max<int64_t>(now - w.last, 0));
    w.last = now;
    if (phase >= 2 && phase <= 5) w.laps[phase - 2] = w.elapsed;
    if (phase == 5) {
      lk_StopMmiTimer(MMI_ANIMATION_TIMER);
      lk_StopMmiTimer(MMI_STOPWATCH_TIMER);
      if (gs_lk_Countdown.running == 0) lk_StopGlobalTimer();
    }
  } else {
    lk_StopMmiTimer(MMI_ANIMATION_TIMER);
    lk_StopMmiTimer(MMI_STOPWATCH_TIMER);
  }
  w.phase = phase;
  lk_RedrawStopwatch();
}

void lk_RedrawStopwatch() {
  const LkStopwatch& w = gs_lk_Stopwatch;
  const uint8_t phase = w.phase;
  FillBoxColor(0, 20, kLcdWidth, 18, kWhite);
  char text[16];
  org_FormatStopwatchTime(w.elapsed, 1, text, sizeof text);
  lk_PageText(0, 22, kLcdWidth, 16, 7, text, true);
  DrawHLine(0, 38, kLcdWidth, 1, ListOneLineColor);
  for (int i = 0; i < 4; ++i) {
    const int16_t y = static_cast<int16_t>(39 + 18 * i);
    FillBoxColor(0, y, kLcdWidth, 17, phase == i + 1 ? ListActiveColor : ListNormalColor);
    DrawHLine(0, static_cast<int16_t>(56 + 18 * i), kLcdWidth, 1, ListOneLineColor);
    DrawImage(kImageLapSign, 4, y + 1, 16, 15);
    org_FormatStopwatchTime(w.laps[i], 1, text, sizeof text);
    lk_PageText(35, 41 + 18 * i, 90, 14, 4, text);
  }
  lk_InvalidatePage();
}

// ---- Alarms ------------------------------------------------------------------------

namespace {

constexpr uint16_t kTextAlarmTitleFirst = 825;
constexpr uint16_t kTextToneFirst = 872;
constexpr uint16_t kTextOnceAlarm = 700;
constexpr uint16_t kImageAlarmOn = 35, kImageAlarmOff = 36, kImageTone = 40;
constexpr uint16_t kImageWeekBand = 108, kImageDaySelected = 46, kImageDayNotSelected = 47;
constexpr uint16_t kImageAlarmOutFirst = 142, kImageEntryOutFirst = 146;
constexpr uint8_t kOnceRepeat = 2;

}  // namespace

uint8_t gv_lk_ViewedAlarm = 0;
LkAlertRecord gs_lk_Alert{};

void lk_DisplayAlarm(uint8_t alarm) {
  gv_lk_ViewedAlarm = alarm;
  OrgAlarm a{};
  if (!HEE_ReadAlarm(alarm, &a)) return;
  Reg_Draw_Title(lk_get_text(kTextAlarmTitleFirst + alarm), 0, 0);
  FillBoxColor(0, 20, kLcdWidth, 50, HeaderBandColor);
  for (int16_t y : {20, 44, 68}) DrawHLine(0, y, kLcdWidth, 1, kLkPageLineColour);
  DrawVLine(24, 20, 48, 1, kLkPageLineColour);
  DrawImage(a.on != 0 ? kImageAlarmOn : kImageAlarmOff, 4, 24, 18, 18);
  RtcTimeRecord t{0, a.minute, a.hour, 0, 0};
  char time[kLkDateTimeTextSize] = {};
  lk_FormatTime(time, &t, kLkClockAsSet, 0);
  lk_PageText(25, 24, 103, 16, 7, time, true);
  DrawImage(kImageTone, 4, 48, 18, 18);
  lk_PageText(25, 48, 103, 16, 4, lk_get_text(kTextToneFirst + std::min<uint8_t>(a.tone, 4)), true);
  FillBoxColor(0, 70, kLcdWidth, 40, ContentBackColor);
  if (a.repeat == kOnceRepeat) {
    lk_PageText(0, 86, kLcdWidth, 16, 7, lk_get_text(kTextOnceAlarm), true);
  } else {
    DrawImage(kImageWeekBand, 0, 77, 128, 8);
    for (int day = 0; day < 7; ++day) {
      DrawImage((a.days >> day & 1) != 0 ? kImageDaySelected : kImageDayNotSelected, 2 + 18 * day, 89, 16, 16);
    }
  }
  lk_InvalidatePage();
}

void lk_DisplayAlarmOut(const LkAlertRecord& alert) {
  gs_lk_Alert = alert;
  RtcTimeRecord t{};
  if (alert.kind == 0) {
    OrgAlarm a{};
    if (HEE_ReadAlarm(alert.entry, &a)) t = RtcTimeRecord{0, a.minute, a.hour, 0, 0};
  }
  char time[kLkDateTimeTextSize] = {};
  lk_FormatTime(time, &t, kLkClockAsSet, 0);
  const uint16_t first = alert.kind == 0 ? kImageAlarmOutFirst : kImageEntryOutFirst;
  AlertTemplate(static_cast<uint16_t>(first + alert.frame % 4), time);
}

uint8_t lk_IsAlertScreen() {
  const uint8_t state = gs_look.s_me.state;
  return state == MCC_DISP_ALARM_OUT_S || state == MCC_DISP_TIME_OUT_S ? 1 : 0;
}

// ---- Entry view --------------------------------------------------------------------

namespace {

constexpr uint16_t kTextKindFirst = 728;
constexpr uint16_t kTextNoAlarm = 850, kTextUndo = 851;
constexpr uint16_t kImageDone = 88, kImageNotDone = 87, kImageCaller = 37;
constexpr uint16_t kSoftkeyBack = 15, kSoftkeyOptions = 49, kSoftkeyCall = 33;

void DateTimeText(char* out, size_t size, uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute) {
  const RtcDateRecord d{year, month, day, lk_DayOfWeek(year, month, day)};
  const RtcTimeRecord t{0, minute, hour, 0, 0};
  char date[kLkDateTimeTextSize] = {}, time[kLkDateTimeTextSize] = {};
  lk_FormatDate(date, &d, kLkDateAsSet);
  lk_FormatTime(time, &t, kLkClockAsSet, 0);
  std::snprintf(out, size, "%s %s", date, time);
}

}  // namespace

void lk_DrawMemo(const OrgRecord& r, uint8_t mode, uint8_t position, uint8_t count) {
  const uint8_t kind = r.kind < 4 ? r.kind : 0;
  Reg_Draw_Title(lk_get_text(kTextKindFirst + kind), 0, 0);
  FillBoxColor(0, 20, kLcdWidth, 90, MemoBackColor);
  DrawVLine(24, 20, 90, 1, MemoMarginColor);
  DrawHLine(0, 37, kLcdWidth, 1, MemoLineColor);
  DrawHLine(0, 56, kLcdWidth, 1, MemoLineColor);
  DrawImage(static_cast<uint16_t>(kImageKindFirst + kind), 4, 21, 16, 15);
  char line[2 * kLkDateTimeTextSize + 8];
  DateTimeText(line, sizeof line, r.year, r.month, r.day, r.hour, r.minute);
  lk_PageText(26, 22, 100, 14, 4, line);
  if (r.alarm_on != 0) {
    DrawImage(kImageAlarmOn, 4, 40, 16, 15);
    const RtcTimeRecord t{0, r.alarm_minute, r.alarm_hour, 0, 0};
    char time[kLkDateTimeTextSize] = {};
    lk_FormatTime(time, &t, kLkClockAsSet, 0);
    std::snprintf(line, sizeof line, "%s <%s>", time, lk_get_text(kTextToneFirst + std::min<uint8_t>(r.tone, 4)));
  } else {
    DrawImage(kImageAlarmOff, 4, 40, 16, 15);
    std::snprintf(line, sizeof line, "%s", lk_get_text(kTextNoAlarm));
  }
  lk_PageText(26, 40, 100, 14, 4, line);
  if (kind == 1) {
    DrawHLine(0, 58, kLcdWidth, 1, MemoLineColor);
    DrawHLine(0, 88, kLcdWidth, 1, MemoLineColor);
    if (r.done != 0) {
      DrawImage(kImageDone, 4, 60, 16, 16);
      DateTimeText(line, sizeof line, r.done_year, r.done_month, r.done_day, r.done_hour, r.done_minute);
    } else {
      DrawImage(kImageNotDone, 4, 60, 16, 16);
      std::snprintf(line, sizeof line, "%s", lk_get_text(kTextUndo));
    }
    lk_PageText(26, 62, 100, 14, 4, line);
  } else if (kind == 2) {
    DrawImage(kImageCaller, 4, 92, 16, 16);
    lk_PageText(25, 94, 100, 14, 4, r.name[0] != '\0' ? r.name : r.number);
  }
  char page[12];
  std::snprintf(page, sizeof page, "%d/%d", position, count);
  const bool accessory = org_IsSimCardStateA() != 0 || org_IsSimCardStateB() != 0;
  const char* left = mode == 0 ? lk_get_sofk(kSoftkeyOptions)
                     : (kind == 2 && !accessory) ? lk_get_sofk(kSoftkeyCall)
                                                 : nullptr;
  Reg_Draw_Softkey(left, 0, lk_get_sofk(kSoftkeyBack), 0, page, 0, 1);
  lk_InvalidatePage();
}

void lk_DisplayMemo(uint8_t mode) {
  OrgRecord r{};
  if (!org_ReadRecord(gv_org_CurrentEntry, &r)) return;
  lk_DrawMemo(r, mode, gv_org_CurrentEntry, gv_org_EntryCount);
}

namespace {

// The organiser screen of a wait state resumed from a stored context.
void RedrawOnResume(uint8_t state) {
  switch (state) {
    case MCC_NAVIG_CALENDAR:
      gs_lk_MonthView.redraw = 2;
      lk_DisplayCalendarMonth();
      break;
    case MCC_NAVIG_WORLDTIME:
      gs_lk_WorldTime.map_drawn = false;
      lk_DisplayWorldTime();
      break;
    case MCC_NAVIG_ALARM:
      lk_DisplayAlarm(gv_lk_ViewedAlarm);
      break;
    case MCC_DISP_TIMER_S:
      gs_lk_Countdown.redraw_picture = gs_lk_Countdown.redraw_time = gs_lk_Countdown.redraw_softkeys = 1;
      lk_DisplayCountdownTimer();
      break;
    case MCC_STOPWATCH_S:
      lk_RedrawStopwatch();
      break;
    case MCC_DISP_ALARM_OUT_S:
      lk_DisplayAlarmOut(gs_lk_Alert);
      break;
    case MCC_DISP_TIME_OUT_S:
      lk_DisplayTimeOut(gs_lk_Alert.counter);
      break;
    default:
      break;
  }
}

const LkServiceRegistration kResumeRedraw([](LkLookServices&) { lk6_SetOrganizerRedraw(RedrawOnResume); });

}  // namespace
