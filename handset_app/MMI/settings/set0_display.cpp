// The settings task's display, clock, language and phone-option
// operations: the clock texts and their entries, the idle screen's style
// and greeting, the contrast, the auto timer, the language lists and the
// option bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk7_popup.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_organizer.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/settings/set0_block.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "handset_app/MMI/mbox/mbox_image.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/mbox/mbox_wallpaper.h"
#include "handset_app/PROT/spv/edp/p9_res.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/charset/cnv.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/files/ffs.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/layouts/ui_language.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"
#include "platform/fs/root_fs.h"

namespace {

// The battery level in twentieths; above, not known.
constexpr uint8_t kBatteryLevelMax = 20;

namespace blk = eep::block;

constexpr BlockName kScreenBlock = blk::HEE_ORVEX_SCREEN_SETTINGS;
constexpr BlockName kLcdBlock = blk::HEE_SETTINGS_LCD;
constexpr BlockName kPhoneBlock = blk::HEE_SETTINGS_PHONE;
constexpr BlockName kDirectCallBlock = blk::HEE_SETTINGS_EXTRA_STG_FIELDS;
// Levels 1 to 15 are valid in the store. The LCD is given the level plus the base, so 57 to 71,
// and the default 9 becomes 65.
constexpr uint8_t kContrastMin = 1, kContrastMax = 15, kContrastDefault = 9, kContrastBase = 56;
constexpr uint8_t kBacklightLevel = 184;
constexpr uint8_t kBacklightAlways = 5;  // the lighting time code of a light always on
constexpr uint8_t kPmuBacklightRegister = 29;
constexpr int kLcdDisplayOn = 4;  // lcd_Control: the display
constexpr size_t kGreetingChars = 32;
constexpr size_t kDirectCallSize = 42;
constexpr size_t kWallpaperReadMax = 1 << 20;  // an MMS image read whole for the wallpaper
constexpr size_t kAutoTimerByte = 74;
constexpr size_t kOption0F09Byte = 73;
// Indexed by the stored choice, 0 being off. At 128 ticks a second, as StartAutoTimer converts
// them, the others are 5, 30, 60 and 120 seconds.
constexpr uint32_t kAutoTimerTicks[5] = {0, 640, 3840, 7680, 15360};
constexpr uint32_t kAutoTimer = MMI_AUTO_LOCK_TIMER;
constexpr uint16_t kIdleTextStyles[5] = {0xA0, 0xB0, 0x480, 0x490, 0x90};
constexpr uint16_t kIdleTextStyleOther = 0x80;
constexpr uint16_t kTextContrast = 3036, kTextDirectCall = 1045;
// The idle styles: their names from text 1059 on; the last is the calendar.
constexpr uint16_t kTextIdleStyleFirst = 1059;
constexpr uint8_t kIdleStyles = 5, kIdleStyleCalendar = kSetIdleStyleCalendar;
constexpr uint16_t kIdleStyleWhite = 0xFFFF;
constexpr uint8_t kSoftkeyOk = 26, kSoftkeyBack = 15, kSoftkeyClock = 48;
constexpr const char* kModelGreeting = "Keldran\nKLD-R4820\nIEEE 802.11g";
constexpr uint8_t kCheckAll = 0x0F, kCheckSingles = 0x0E;
constexpr uint8_t kCheckMarked = 46, kCheckUnmarked = 47;
constexpr size_t kCaptionMax = 48;
constexpr uint16_t kBarColours[7] = {0xF4D8, 0xA437, 0xE1CC, 0xE266, 0xE3A6, 0xF4A3, 0xC525};

// Gives just the first byte of setting n, which suits the one-byte settings; the text settings are
// read through set1_0read_eeprom itself.
uint8_t Index(uint8_t n) { return *set1_0read_eeprom(n); }
void Write(uint8_t n, uint8_t v) { set1_1write_eeprom(n, &v); }
uint8_t Low(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }

const char* FirstSlot() { return set_FirstSlot(); }
void Show(const char* text) { set_Show(text); }

// A text field that may fill its bytes without a terminator.
void ShowField(const char* field, size_t size) {
  // At most 63 bytes go into this zeroed buffer, so the shown text is terminated even when the
  // field is not.
  char text[64] = {};
  std::memcpy(text, field, strnlen(field, size < sizeof text ? size : sizeof text - 1));
  Show(text);
}

// A block that is not in the store reads as 0, so callers can't tell that from a stored 0. The
// offset must lie inside the block; it is not checked.
uint8_t BlockByte(BlockName block, size_t offset) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return b != nullptr ? b[offset] : 0;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month indexes a table of twelve, so callers must have checked it to be 1 to 12 first.
int DaysIn(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && LeapYear(year)) return 29;
  return kDays[month - 1];
}

// Splits a copy of the text at `delimiters`; the numbers of the fields
// (missing ones -1).
void Fields(const char* text, const char* delimiters, int out[3]) {
  // The splitting is done on a local copy, cut to 63 characters, so the caller's text stays whole.
  // With "/" the text "12/5/2024" gives 12, 5, 2024; with ":" the text "07:30" gives 7, 30, -1. A
  // field that holds no number becomes 0 through atoi.
  char copy[64];
  std::snprintf(copy, sizeof copy, "%s", text);
  out[0] = out[1] = out[2] = -1;
  char* t = set1_2strtok(copy, delimiters);
  for (int i = 0; i < 3 && t != nullptr; ++i) {
    out[i] = std::atoi(t);
    t = set1_2strtok(nullptr, delimiters);
  }
}

// Clearing the whole field and copying at most size - 1 bytes leaves a terminator in every case;
// longer texts are cut. The text must not lie inside the field, which is cleared first.
void KeepText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::memcpy(field, text, strnlen(text, size - 1));
}

// Puts a level on the hardware and in the live variable, but not in the store. The display-on
// service is optional and is skipped when it is null. The level is expected to be 1 to 15 already.
void ApplyContrast(uint8_t c) {
  gv_DisplayHold = 1;
  if (auto control = hs_Services<HsDisplayServices>().lcd_Control) control(kLcdDisplayOn, 1);
  pmu_WriteRegister(kPmuBacklightRegister, kBacklightLevel);
  gv_ContrastLevel = c;
  lcd_SetContrast(static_cast<uint8_t>(c + kContrastBase));
}

// A value outside 1 to 15 is replaced by 9. That covers a missing block too, since BlockByte then
// gives 0.
uint8_t StoredContrast() {
  const uint8_t c = BlockByte(kScreenBlock, 0);
  return (c < kContrastMin || c > kContrastMax) ? kContrastDefault : c;
}

// Draws the number and its bars and then applies the level, so that the user sees each step on the
// screen before anything is saved.
void ContrastBar(uint8_t c) {
  FillBoxColorInvalid(14, 40, 103, 57, ListNormalColor);
  char text[8];
  std::snprintf(text, sizeof text, "%d", c);
  lk4_10WriteWindow1(14, 50, 20, 12, 1, text, static_cast<uint16_t>(std::strlen(text)), 0, 0, 0, 0);
  // Two levels make one bar: 9 gives 4 bars and 15 gives all 7. Level 1 would round down to none,
  // so it is given one.
  const int bars = c == 1 ? 1 : c / 2;
  for (int j = 0; j < bars && j < 7; ++j) {
    // Each bar stands 15 pixels further right and is 7 pixels taller than the one before: the
    // first starts at x 14 with height 8, the seventh at x 104 with height 50. All end at row 95,
    // with a one-pixel edge of colour 0 at the right and below.
    const int16_t x = static_cast<int16_t>(14 + 15 * j);
    const int16_t top = static_cast<int16_t>(87 - 7 * j);
    FillBoxColorInvalid(x, top, 10, static_cast<int16_t>(95 - top), kBarColours[j]);
    FillBoxColorInvalid(static_cast<int16_t>(x + 10), top, 1, static_cast<int16_t>(96 - top), 0);
    FillBoxColorInvalid(x, 95, 10, 1, 0);
  }
  ApplyContrast(c);
  lk4_InvalidateRect(14, 40, 103, 57, 0);
}

void StartAutoTimer(uint8_t choice) {
  // Choice 0 or one beyond the table starts nothing and leaves the running flag as it is. This
  // check also guards the table index below.
  if (choice == 0 || choice > 4) return;
  lk_StartMmiTimerTicks(kAutoTimer, kAutoTimerTicks[choice], 0, kAutoTimerTicks[choice] * 1000 / 128);
  gs_set.auto_timer_running = 1;
}

// Values 0 to 4 pick a style from the table, and larger ones get the common fallback style.
void IdleTextStyle(uint8_t v) { gs_set.idle_text_style = v < 5 ? kIdleTextStyles[v] : kIdleTextStyleOther; }

// These copies are owned here, because the list items of the interface languages point at them.
// They must live as long as that list is in use, and are released only when the next one is built.
char* g_language_names[kLkLanguageCount] = {};
char g_input_names[32][kP9LanguageNameUtf8];

void FreeLanguageNames() {
  for (auto& n : g_language_names) {
    if (n != nullptr) RtkReleaseMemory(n);
    // Clearing the pointer keeps a second call, or a list build that stops early, from releasing
    // the same memory twice.
    n = nullptr;
  }
}

}  // namespace

// Makes two pairs of texts from the same clock. The first is always day first and 24-hour, the
// order in which set_TaskDateEntry and set_TaskTimeEntry read what the user types; the second
// follows the user's format settings. The buffers are reused, so the first pair has to be kept
// before the second is formatted.
void set_TaskClockTexts(const MccRecord*) {
  char d[kLkDateTimeTextSize] = {};
  char t[kLkDateTimeTextSize] = {};
  lk_FormatDate(d, nullptr, kLkDateDayFirst);
  lk_FormatTime(t, nullptr, kLkClock24, 0);
  KeepText(gs_set.date_text, sizeof gs_set.date_text, d);
  KeepText(gs_set.time_text, sizeof gs_set.time_text, t);
  lk_FormatDate(d, nullptr, kLkDateAsSet);
  lk_FormatTime(t, nullptr, kLkClockAsSet, 0);
  KeepText(gs_set.date_display, sizeof gs_set.date_display, d);
  KeepText(gs_set.time_display, sizeof gs_set.time_display, t);
}

// Settings 3, 4 and 5 are shown as text, the others as the decimal value of their first byte.
// Setting 3 alone gets a caption, which takes position 1 and moves its text to position 2.
void set_TaskShowSetting(const MccRecord* r) {
  const uint8_t n = Low(r->v_attrib3);
  const uint8_t* v = set1_0read_eeprom(n);
  lk3_0InitEditBuffer();
  char text[160];
  if (n == 3 || n == 4 || n == 5) std::snprintf(text, sizeof text, "%s", reinterpret_cast<const char*>(v));
  else std::snprintf(text, sizeof text, "%d", *v);
  if (n == 3) {
    lk3_1SetEditBufferPosition(1);
    lk3_2WriteEditBuffer(lk_get_text(r->v_attrib4));
    lk3_1SetEditBufferPosition(2);
    lk3_2WriteEditBuffer(text);
  } else {
    lk3_1SetEditBufferPosition(1);
    lk3_2WriteEditBuffer(text);
  }
  lk_DisplayEditBufferTextBox();
}

// Works in two steps: operation 16 only remembers the code, and the other operation makes it
// current in the settings copy and the live variable. Neither writes the store.
void set_TaskBacklightChoice(const MccRecord* r) {
  if (r->v_attrib2 == 16) {
    gs_set.backlight_code = Low(r->v_attrib3);
    return;
  }
  gs_set.copy[16] = gs_set.backlight_code;
  gv_BacklightSetting = gs_set.backlight_code;
}

void set_LoadLiveDisplaySettings() {
  const uint8_t c = StoredContrast();
  gv_ContrastLevel = c;
  lcd_SetContrast(static_cast<uint8_t>(c + kContrastBase));
  const uint8_t code = Index(16);
  // A stored code above 5 is treated as 0, so the copy and the live variable hold valid codes from
  // here on.
  gs_set.backlight_code = code <= kBacklightAlways ? code : 0;
  gs_set.copy[16] = gs_set.backlight_code;
  gv_BacklightSetting = gs_set.backlight_code;
  if (gs_set.backlight_code == kBacklightAlways) {
    MccRecord light{};
    set0_1bs(&light);  // operation 0: the light on, for ever
  }
}

// Operation 18 writes setting 31; the other writes setting 32 and at once derives the idle text
// style from it, so the live style matches the stored value.
void set_TaskSetting3132(const MccRecord* r) {
  if (r->v_attrib2 == 18) {
    Write(31, Low(r->v_attrib3));
    return;
  }
  Write(32, Low(r->v_attrib3));
  IdleTextStyle(Low(r->v_attrib3));
}

// Operations 40, 51 and 54 show a stored text and stop, and 41 does so with the time. The rest
// also paint the time in large type over the screen, 43 with a softkey strip below it.
void set_TaskClockText(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 40: ShowField(gs_set.date_display, sizeof gs_set.date_display); return;
    case 51: ShowField(gs_set.compare_time_text, sizeof gs_set.compare_time_text); return;
    case 54: ShowField(gs_set.alarm_time_text, sizeof gs_set.alarm_time_text); return;
    default: break;
  }
  ShowField(gs_set.time_display, sizeof gs_set.time_display);
  if (r->v_attrib2 == 41) return;
  const bool softkeys = r->v_attrib2 == 43;
  // With softkeys the 96 rows from row 14 end at row 110, just where the 18-row strip drawn below
  // begins.
  FillScreenInvalid(0, 14, 128, softkeys ? 96 : 128, 0);
  lk4_10WriteWindow1(0, 50, 128, 32, 22, gs_set.time_display, static_cast<uint16_t>(strnlen(gs_set.time_display, 8)), 0,
                     1, 0, 0);
  if (softkeys) {
    FillScreenInvalid(0, 110, 128, 18, 0xFFFF);
    const char* key = lk_get_sofk(kSoftkeyClock);
    lk4_10WriteWindow1(4, 112, 120, 14, 4, key, static_cast<uint16_t>(std::strlen(key)), 0, 1, 0, 0);
  }
}

// The first flag blocks the second: after operation 56, operation 44 leaves the second flag at 0
// until operation 57 has cleared the first. The third flag is independent of both.
void set_TaskTimeFlags(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 44: gs_set.second_time_flag = gs_set.first_time_flag != 1 ? 1 : 0; return;
    case 56:
      gs_set.first_time_flag = 1;
      gs_set.second_time_flag = 0;
      return;
    case 57: gs_set.first_time_flag = 0; return;
    case 58: gs_set.third_time_flag = 1; return;
    default: gs_set.third_time_flag = 0; return;
  }
}

// Takes day, month and year in that order. Testing the month before DaysIn runs keeps its table
// index in range. A missing field is -1 and fails, "29/2/2023" fails because that February has 28
// days, and "29/2/2024" passes.
void set_TaskDateEntry(const MccRecord*) {
  char text[64];
  std::snprintf(text, sizeof text, "%s", FirstSlot());
  int f[3];
  Fields(text, "/", f);
  const int day = f[0], month = f[1], year = f[2];
  // The day is checked against its month and, in February, the leap year.
  if (month < 1 || month > 12 || day < 1 || year < 0 || day > DaysIn(month, year)) {
    gs_set.entry_error = 1;
    gs_set.date_entry_byte = 1;
    return;
  }
  // A valid date is kept only while no earlier entry error is pending; set_TaskClearEntryError has
  // to lift that first.
  if (gs_set.entry_error == 0) KeepText(gs_set.date_text, sizeof gs_set.date_text, text);
}

// Checks the hour and minute and then stores the text as typed, not a reformatted time. "23:59"
// passes; "24:00" fails, and so does "12", whose missing minute counts as -1. The operation picks
// the field: 46 the clock, 50 the compare time, otherwise the alarm.
void set_TaskTimeEntry(const MccRecord* r) {
  const char* text = FirstSlot();
  int f[3];
  Fields(text, ":", f);
  if (f[0] < 0 || f[0] > 23 || f[1] < 0 || f[1] > 59) {
    gs_set.entry_error = 1;
    gs_set.date_entry_byte = 1;
    return;
  }
  char* field = r->v_attrib2 == 46 ? gs_set.time_text : r->v_attrib2 == 50 ? gs_set.compare_time_text : gs_set.alarm_time_text;
  std::memset(field, 0, kSetTimeTextSize);
  // A text as long as the field fills it with no terminator, so readers must bound their reads by
  // the field size, as ShowField does.
  std::memcpy(field, text, strnlen(text, kSetTimeTextSize));
}

void set_TaskClearEntryError(const MccRecord*) {
  gs_set.entry_error = 0;
  gs_set.date_entry_byte = 0;
}

void set_TaskBatteryLevel(const MccRecord*) {
  const uint8_t level = lk_BatteryStatusByte();
  char text[12];
  if (level > kBatteryLevelMax) std::snprintf(text, sizeof text, "Undefined");
  else std::snprintf(text, sizeof text, "%d%%", level * 5);
  Show(text);
}

void set_TaskTextCompare(const MccRecord* r) { gs_set.text_compare = r->v_attrib2 == 53 ? 1 : 0; }

// Copies the stored idle image, settings 31 and 32 and the greeting into the task's state. A block
// that is not in the store leaves its part of the state unchanged.
void set_TaskLoadIdle(const MccRecord*) {
  const uint8_t* lcd = hfd2_30ReadBlockNameInRamImage(kLcdBlock);
  if (lcd != nullptr) {
    gs_set.idle_image = lcd[0];
    gs_set.copy[31] = lcd[1];
    gs_set.copy[32] = lcd[2];
    IdleTextStyle(lcd[2]);
  }
  const uint8_t* phone = hfd2_30ReadBlockNameInRamImage(kPhoneBlock);
  if (phone == nullptr) return;
  // The stored greeting is 32 sixteen-bit characters and may use them all, so its length is
  // counted up to that limit. It is copied out first because the block is only a run of bytes,
  // with no promise of 16-bit alignment.
  uint16_t text[kGreetingChars + 1] = {};
  std::memcpy(text, phone, kGreetingChars * 2);
  size_t n = 0;
  while (n < kGreetingChars && text[n] != 0) ++n;
  std::memset(gs_set.greeting, 0, sizeof gs_set.greeting);
  UCS2toUTF8byLen(text, static_cast<int>(n), reinterpret_cast<uint8_t*>(gs_set.greeting),
                  static_cast<int>(sizeof gs_set.greeting - 1));
}

// The calendar view on today's month, drawn whole at its next display.
static void CalendarOnToday() {
  RtcTimeRecord now{};
  RtcDateRecord today{};
  RtcGetTimeAndDate(&now, &today);
  gs_lk_IdleCalendar.year = today.year;
  gs_lk_IdleCalendar.month = today.month;
  gs_lk_IdleCalendar.mode = kLkCalendarWhole;
}

// MMS image n of the image folder handed to the mailbox's wallpaper
// setter, read whole: false when it is not there, larger than the read
// limit or not decoded (the wallpaper stays as it was).
static bool MmsImageAsWallpaper(uint16_t n) {
  const char* name = sms6_MmsFileName(kMboxDirImage, n);
  // On a miss the directories are read once and the same row is asked for again, so a picture is
  // given up only after a fresh look.
  if (name == nullptr) {
    sms6_ReadMmsDirectories();
    name = sms6_MmsFileName(kMboxDirImage, n);
  }
  if (name == nullptr) return false;
  std::string data;
  const std::string path = std::string(TFS3FsDirs[kMboxDirImage]) + "/" + name;
  // Asking for one byte over the limit tells a file that is too large from one of exactly the
  // limit. An empty file is refused as well.
  if (plat::fs::ReadFile(path, &data, kWallpaperReadMax + 1) != 0 || data.empty() || data.size() > kWallpaperReadMax)
    return false;
  // Width, height and frame count stay zero, since in encoded mode the size comes from decoding.
  // The request only points into the data string and at the name, so both must last until the
  // setter returns.
  MboxWallpaperRequest request{};
  request.image_type = sms6_ImageTypeOfName(name);
  request.kind = kMboxWallpaperMms;
  request.data = reinterpret_cast<const uint8_t*>(data.data());
  request.size = static_cast<uint32_t>(data.size());
  request.name = name;
  return sms6_SetWallpaper(request, kMboxDirImage, kMboxWallpaperEncoded) == 0;
}

// The picture list's current row (the one on show) as wallpaper: a fixed
// picture by its slot, a stored MMS image through the wallpaper file.
static void SelectedImageAsWallpaper() {
  // The list shows the fixed pictures first and the MMS images after them. With 8 fixed pictures,
  // row 3 is a fixed one and row 10 is MMS image 2.
  const uint16_t index = gv_ImageListIndex;
  if (index < gv_NbImage) {
    gs_set.idle_image = static_cast<uint8_t>(gMboxFixedImageList[index] + kMboxWallpaperFirstSlot);
    set_ChangeBlock(kLcdBlock, [](uint8_t* b) { b[0] = gs_set.idle_image; });
    return;
  }
  // Only the live value is set here, and only on success: sms6_SetWallpaper itself stores the
  // wallpaper kind with the file.
  if (MmsImageAsWallpaper(static_cast<uint16_t>(index - gv_NbImage))) gs_set.idle_image = kMboxWallpaperMms;
}

// Value 5 takes the picture on show and value 0 the style last browsed to; other values change
// nothing. The calendar is moved to today's month before the new style is stored.
void set_TaskIdleImage(const MccRecord* r) {
  if (r->v_attrib3 == 5) {
    SelectedImageAsWallpaper();
    return;
  }
  if (r->v_attrib3 != 0) return;
  gs_set.idle_image = gs_set.idle_style;
  if (gs_set.idle_image == kIdleStyleCalendar) CalendarOnToday();
  set_ChangeBlock(kLcdBlock, [](uint8_t* b) { b[0] = gs_set.idle_image; });
}

// The operations share a working level, gs_set.contrast. 78 and 79 step it within 1 to 15, 81
// draws and applies it, and 80 saves it. 82 and 83 reload the stored level, 82 with value 0 also
// putting it back on the LCD, which undoes an unsaved preview.
void set_TaskContrast(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  switch (r->v_attrib2) {
    case 77:
      if (a == 0) {
        lk_DrawReportBox(lk_get_text(kTextContrast), lk_get_sofk(kSoftkeyOk), 0, lk_get_sofk(kSoftkeyBack), 0);
        lk4_InvalidateRect(0, 0, 128, 128, 0);
      }
      return;
    case 78:
      if (a == 0 && gs_set.contrast < kContrastMax) ++gs_set.contrast;
      return;
    case 79:
      if (a == 0 && gs_set.contrast > kContrastMin) --gs_set.contrast;
      return;
    case 80:
      // set_ChangeBlock saves the copy whatever the edit did, so a value other than 0 rewrites the
      // block unchanged.
      set_ChangeBlock(kScreenBlock, [a](uint8_t* b) {
        if (a == 0) b[0] = gs_set.contrast;
      });
      return;
    case 81:
      if (a == 0) ContrastBar(gs_set.contrast);
      return;
    case 82:
      if (a == 0 || a == 2) gs_set.contrast = StoredContrast();
      if (a == 0) ApplyContrast(gs_set.contrast);
      return;
    case 83:
      if (a == 0) gs_set.contrast = StoredContrast();
      return;
    default:
      // Resets the working level and the stored one. The LCD keeps its present contrast until a
      // later operation applies the level.
      gs_set.contrast = kContrastDefault;
      set_ChangeBlock(kScreenBlock, [](uint8_t* b) { b[0] = kContrastDefault; });
      return;
  }
}

void set_TaskOptionBits(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 84: gs_set.option0f07 = Low(r->v_attrib3); return;
    // The shift binds tighter than the mask, so this is bit 1 of byte 2: a byte of 6 gives 1, a
    // byte of 5 gives 0.
    case 89: gs_set.option0f07 = BlockByte(blk::HEE_SETTINGS_BITFIELD1, 2) >> 1 & 1; return;
    case 85: gs_set.option0f09 = Low(r->v_attrib3); return;
    default: gs_set.option0f09 = BlockByte(kPhoneBlock, kOption0F09Byte); return;
  }
}

// Operation 86 only remembers a choice in memory. The others act on the choice in the store, so a
// new one has no effect on the timer until it has been saved.
void set_TaskAutoTimer(const MccRecord* r) {
  if (r->v_attrib2 == 86) {
    gs_set.auto_timer_choice = Low(r->v_attrib3);
    return;
  }
  const uint8_t choice = BlockByte(kPhoneBlock, kAutoTimerByte);
  switch (r->v_attrib3) {
    case 0:
      if (choice != 0) {
        lk_StopMmiTimer(kAutoTimer);
        gs_set.auto_timer_running = 0;
      }
      return;
    case 1: StartAutoTimer(choice); return;
    case 2:
      // Stopping first makes the full time run again from now, and makes sure that no old timer
      // goes on when the stored choice is 0.
      lk_StopMmiTimer(kAutoTimer);
      StartAutoTimer(choice);
      return;
    default: return;
  }
}

void set_TaskSetting33(const MccRecord* r) {
  if (r->v_attrib2 == 91) gs_set.value33 = Index(33);
  else Write(33, gs_set.value33);
}

// Browses the five styles in a ring: after 4 comes 0, and before 0 comes 4. Value 0 starts at the
// current idle image, or at style 0 when that image is a picture numbered above 4.
void set_TaskIdleStyle(const MccRecord* r) {
  switch (r->v_attrib3) {
    case 0: gs_set.idle_style = gs_set.idle_image > 4 ? 0 : gs_set.idle_image; return;
    case 1: gs_set.idle_style = gs_set.idle_style >= 4 ? 0 : static_cast<uint8_t>(gs_set.idle_style + 1); return;
    case 2: gs_set.idle_style = gs_set.idle_style == 0 ? 4 : static_cast<uint8_t>(gs_set.idle_style - 1); return;
    default: return;
  }
}

void set_TaskIdleStylePage(const MccRecord*) { set0_ShowCalendarPage(gs_set.idle_style); }

void set_TaskSelfTest(const MccRecord*) { hw_RunSelfTest(); }

void set_TaskStopAnim(const MccRecord*) { lk_StopMmiTimer(MMI_SET_ANIM_TIMER); }

void set_TaskGreeting(const MccRecord* r) {
  if (r->v_attrib2 == 106) {
    std::snprintf(gs_set.greeting, sizeof gs_set.greeting, "%s", kModelGreeting);
    return;
  }
  if (gs_set.greeting[0] != '\0') Show(gs_set.greeting);
}

// The live value and the stored byte are reset together, so that a later set_TaskLoadIdle does not
// bring the old image back.
void set_TaskResetIdleImage(const MccRecord*) {
  gs_set.idle_image = 0;
  set_ChangeBlock(kLcdBlock, [](uint8_t* b) { b[0] = 0; });
}

// The choices are only held in memory here, one field for each operation; an operation not listed
// goes to option302.
void set_TaskOptionByte(const MccRecord* r) {
  const uint8_t v = Low(r->v_attrib3);
  switch (r->v_attrib2) {
    case 111: gs_set.option111 = v; return;
    case 251: gs_set.option251 = v; return;
    case 258: gs_set.option258 = v; return;
    case 267: gs_set.option267 = v; return;
    case 268: gs_set.option268 = v; return;
    case 269: gs_set.option269 = v; return;
    default: gs_set.option302 = v; return;
  }
}

// Operation 116 serves the interface languages: value 0 builds the list and value 1 takes the
// selected row. Operation 118 stores the selected input language, and other operations build the
// input language list. In both lists the stored language is the row that is marked.
void set_TaskLanguageList(const MccRecord* r) {
  const uint16_t t = r->v_attrib2;
  if (t == 118) {
    Write(12, Low(GetSelectedIndex()));
    return;
  }
  if (t == 116 && r->v_attrib3 == 1) {
    const uint8_t index = Low(GetSelectedIndex());
    gv_LkTextLanguage = index;
    gs_set.language_to_save = lk_GetTextLangIndex();
    Write(13, index);
    return;
  }
  if (t == 116 && r->v_attrib3 != 0) return;
  // Static because its address is handed on at the end and is used after this function has
  // returned. Each build overwrites the record of the one before.
  static SetListRecord record{};
  if (t == 116) {
    gv_wctr_MmiParamsChanged = 1;
    FreeLanguageNames();
    const uint8_t count = lk_GetTextLangCount();
    SetListItem* items = set_NewListItems(kSetListUiLanguages, count);
    if (items == nullptr) return;
    const uint8_t stored = BlockByte(kScreenBlock, kLkLanguageByte);
    record = SetListRecord{count, stored, items};
    for (uint8_t i = 0; i < count && i < kLkLanguageCount; ++i) {
      const char* name = GetLanguageName(i, nullptr);
      if (name == nullptr) name = "";
      const size_t n = std::strlen(name);
      g_language_names[i] = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(n + 1)));
      if (g_language_names[i] != nullptr) std::memcpy(g_language_names[i], name, n + 1);
      // A name that got no memory is shown as an empty row, so the item's text is never null.
      items[i].text = g_language_names[i] != nullptr ? g_language_names[i] : "";
      items[i].mark = i == stored ? 1 : 0;
    }
  } else {
    const int count = p9_GetLanguageCount();
    // The count is held to 0 to 32, the number of rows in g_input_names: -1 becomes 0 and 40
    // becomes 32.
    const uint16_t n = static_cast<uint16_t>(count < 0 ? 0 : (count > 32 ? 32 : count));
    SetListItem* items = set_NewListItems(kSetListInputLanguages, n);
    if (items == nullptr) return;
    const uint8_t stored = Index(12);
    record = SetListRecord{n, stored, items};
    for (uint16_t i = 0; i < n; ++i) {
      // Emptied first, so a row whose name is not filled in shows as blank instead of keeping a
      // name from an earlier list.
      g_input_names[i][0] = '\0';
      p9_GetLanguageName(i, g_input_names[i]);
      items[i].text = g_input_names[i];
      items[i].mark = i == stored ? 1 : 0;
    }
  }
  lk3_9WritePointer(&record);
}

void set_TaskRegLight(const MccRecord* r) {
  if (r->v_attrib2 == 122) {
    gs_set.reg_light_mode = Low(r->v_attrib3);
    gs_set.reg_light_copy = gs_set.reg_light_mode;
    return;
  }
  // The chosen light pattern is asked for only in registration state 2; in any other state pattern
  // 0 is sent.
  lk_SendRegLedPatternReq(gv_net_RegState == 2 ? gs_set.reg_light_mode : 0);
}

void set_TaskDirectCall(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 126: {
      const char* text = FirstSlot();
      set_ChangeBlock(kDirectCallBlock, [text](uint8_t* b) {
        // The rest of an older, longer number is wiped before the new one is copied. A text of 42
        // characters or more fills the field and leaves no terminator.
        std::memset(b, 0, kDirectCallSize);
        std::memcpy(b, text, strnlen(text, kDirectCallSize));
      });
      return;
    }
    case 186: {
      // One byte longer than the stored field, so a number that fills all 42 bytes is still
      // terminated here.
      char number[kDirectCallSize + 1] = {};
      std::memcpy(number, hfd2_30ReadBlockNameInRamImage(kDirectCallBlock), kDirectCallSize);
      char text[160];
      std::snprintf(text, sizeof text, "%s\n%s", lk_get_text(kTextDirectCall), number);
      Show(text);
      return;
    }
    default:
      // Clears bit 0 and keeps the other seven, so 0x05 becomes 0x04, and then wipes the number
      // itself.
      set_ChangeBlock(blk::HEE_SETTINGS_QUICKBITFIELD, [](uint8_t* b) { b[0] = static_cast<uint8_t>(b[0] & ~1); });
      set_ChangeBlock(kDirectCallBlock, [](uint8_t* b) { std::memset(b, 0, kDirectCallSize); });
      return;
  }
}

void set_TaskBacklightCopy(const MccRecord*) {
  const uint8_t v = Index(16);
  gs_set.copy[16] = v;
  gs_set.copy16b = v;
}

void set_TaskCallerDisplay(const MccRecord* r) {
  const uint8_t v = Low(r->v_attrib3);
  set_ChangeBlock(kLcdBlock, [v](uint8_t* b) { b[4] = v; });
  switch (r->v_attrib3) {
    case 0: std::printf("DISPLAY AP NAME.\n"); return;
    case 1: std::printf("DISPLAY TEL NUMBER.\n"); return;
    case 2: std::printf("DISPLAY TEL NUMBER and AP NAME.\n"); return;
    default: std::printf("NOT AVAILABLE\n"); return;
  }
}

void set_TaskFlagChoice(const MccRecord* r) {
  // These are yes-or-no flags, so a value above 1 is ignored and the earlier choice stands.
  if (r->v_attrib3 > 1) return;
  if (r->v_attrib2 == 208) {
    gs_set.display_clock = Low(r->v_attrib3);
    return;
  }
  gs_set.new_wep_key = Low(r->v_attrib3);
  std::printf("[TASK] NEW WEP KEY flag is set to %s\n", r->v_attrib3 != 0 ? "TRUE" : "FALSE");
}

void set_TaskPendingName(const MccRecord*) {
  const char* text = FirstSlot();
  // A name that is empty or would not fit with its terminator is refused whole, and the earlier
  // pending name is kept, so a name is never cut short.
  if (text[0] == '\0' || std::strlen(text) > kSetPendingNameSize - 1) return;
  KeepText(gs_set.pending_name, sizeof gs_set.pending_name, text);
}

// Only bit 6 is touched. Operation 212 flips it, so 0x41 becomes 0x01 and then 0x41 again; the
// other operation clears it.
void set_TaskBitfield2Bit6(const MccRecord* r) {
  const bool toggle = r->v_attrib2 == 212;
  set_ChangeBlock(blk::HEE_SETTINGS_BITFIELD2,
              [toggle](uint8_t* b) { b[0] = static_cast<uint8_t>(toggle ? b[0] ^ 0x40 : b[0] & ~0x40); });
}

// Row 0 stands for all and rows 1 to 3 are the single entries, one bit each. Ticking rows 1, 2 and
// 3 in turn gives 0x02, 0x06 and 0x0E, which is raised to 0x0F so that row 0 is ticked as well.
// Unticking row 2 then gives 0x0A: its own bit goes and so does the bit of row 0. Row 0 itself
// sets or clears all four.
void set_TaskCheckList(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 220: gs_set.check_bits = 0; return;
    case 221: {
      const uint16_t i = r->v_attrib3;
      if (i >= kLkMenuIndexImageSize) return;
      // Only eight bits exist, so rows from 8 up to the menu's limit are drawn unmarked without
      // shifting.
      gs_lk_Menu.ga_MenuIndexImage[i] =
          static_cast<char>(i < 8 && (gs_set.check_bits >> i & 1) != 0 ? kCheckMarked : kCheckUnmarked);
      return;
    }
    default: {
      const uint16_t s = GetSelectedIndex();
      if (s >= 4) return;
      const uint8_t bit = static_cast<uint8_t>(1u << s);
      if ((gs_set.check_bits & bit) != 0) {
        gs_set.check_bits = s == 0 ? 0 : static_cast<uint8_t>(gs_set.check_bits & ~bit & ~1u);
      } else {
        gs_set.check_bits = s == 0 ? kCheckAll : static_cast<uint8_t>(gs_set.check_bits | bit);
        if (gs_set.check_bits == kCheckSingles) gs_set.check_bits = kCheckAll;
      }
      return;
    }
  }
}

void set_TaskCaption(const MccRecord* r) {
  // The joined text is cut at 48 characters, which leaves two bytes for the question mark and the
  // terminator that operation 225 adds.
  char text[kCaptionMax + 2];
  std::snprintf(text, kCaptionMax + 1, "%s %s", lk_get_text(r->v_attrib3), lk_get_text(r->v_attrib4));
  if (r->v_attrib2 == 225) {
    const size_t n = std::strlen(text);
    text[n] = '?';
    text[n + 1] = '\0';
  }
  Show(text);
}

void set_TaskMenuType(const MccRecord*) { lk_SetMenuType(12); }

// Pages count from 0 but are shown from 1, so page 4 reads "5/5" and takes its name from text
// 1063. For the calendar page the screen is cleared before the title and softkeys are drawn, since
// clearing later would wipe them, and the calendar itself is drawn last.
void set0_ShowCalendarPage(uint8_t page) {
  constexpr size_t kTitleBytes = 24, kPageBytes = 10;
  if (page == kIdleStyleCalendar) {
    FillBoxColor(0, 0, kLcdWidth, kLcdHeight, kIdleStyleWhite);
    CalendarOnToday();
  }
  char name[kTitleBytes + 1] = {};
  const char* text = lk_get_text(static_cast<uint16_t>(kTextIdleStyleFirst + page));
  std::snprintf(name, sizeof name, "%s", text != nullptr ? text : "");
  // Room for a name of 24 bytes, the four characters around it and the terminator.
  char title[kTitleBytes + 8];
  std::snprintf(title, sizeof title, "< %s >", name);
  Reg_Draw_Title(title, 0, 1);
  char count[kPageBytes] = {};
  std::snprintf(count, sizeof count, "%d/%d", page + 1, kIdleStyles);
  Reg_Draw_Softkey(lk_get_sofk(kLkSoftkeyOk), 0, nullptr, 0, count, 0, 1);
  if (page == kIdleStyleCalendar) lk_DisplayIdleCalendar();
}
