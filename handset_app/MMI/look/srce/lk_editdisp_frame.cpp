// The edit screens' frames: the time and date entry's and the text entry's
// box around the edit display, and the refresh of the running editor.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk7_popup.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

constexpr uint16_t kBackLabel = 15;
constexpr uint16_t kEditLineColour = 0x632C;
constexpr uint16_t kOkLabel = 26;
constexpr uint16_t kAddWordTitle = 560;
constexpr uint16_t kDayFirstHint = 766;
constexpr uint16_t kYearFirstHint = 767;
constexpr uint16_t kTimeHint = 877;
constexpr uint16_t kFieldOptions = 133;
constexpr LookRect kFieldBand{16, 66, 96, 14};
constexpr LookRect kFieldHint{16, 85, 96, 12};
constexpr uint8_t kFieldFont = 4;
constexpr uint8_t kHintFont = 1;
constexpr uint16_t kTimeDateTitles[] = {732, 725, 831, 726, 733, 846};
constexpr uint8_t kEditTypeSetTime = 0;
constexpr uint8_t kEditTypeSetDate = 4;

uint8_t g_time_date_type = kLkEditTypeOwn;

// Gives an index that is always within kTimeDateTitles. A type set below 6 is used as it is; for
// any other value the field mode decides, so a date field gives 4 (title 733) and everything else
// gives 0 (title 732).
uint8_t TimeDateType(uint8_t field_mode) {
  if (g_time_date_type < std::size(kTimeDateTitles)) return g_time_date_type;
  return field_mode == kLkEditFieldDate ? kEditTypeSetDate : kEditTypeSetTime;
}

void WriteField(const LookRect& r, uint8_t font, const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  lk4_10WriteWindow1(r.x, r.y, r.width, r.height, font, text, static_cast<uint16_t>(std::strlen(text)),
                     kFieldOptions, 0, 0, 0);
}

const char* Softkey(uint16_t id) {
  const char* text = lk_get_sofk(id);
  return text != nullptr ? text : "";
}

// Never returns null: an unset text service and an unknown text both end as an empty string, which
// WriteField() then skips.
const char* UiText(uint16_t id) {
  const char* text = gs_lk_TextServices.lk_get_text != nullptr ? gs_lk_TextServices.lk_get_text(id) : nullptr;
  return text != nullptr ? text : "";
}

// The date and time entries draw their softkeys in their box.
bool SoftkeySwitch() {
  const uint8_t type = gs_Editor.v_Editor;
  return type != 18 && type != 19 && type != 63;
}

}  // namespace

void lk_SetEditTimeDateType(uint8_t type) { g_time_date_type = type; }
uint8_t lk_GetEditTimeDateType() { return g_time_date_type; }

// With frame 0 the box, its lines and the edit display are drawn first, in that order, because
// each lies on top of the one before. Any other value keeps them and repaints only the current
// value and its hint, which is what the clock's tick asks for.
void lk_ShowEditTimeDate(uint8_t, uint8_t field_mode, uint8_t frame) {
  const uint8_t type = TimeDateType(field_mode);
  if (frame == 0) {
    lk_DrawReportBox(UiText(kTimeDateTitles[type]), Softkey(kOkLabel), 0, Softkey(kBackLabel), 0);
    DrawHLine(15, 39, 97, 1, kEditLineColour);
    DrawVLine(15, 39, 24, 1, kEditLineColour);
    gs_lk_EditDisplay.redraw_frame = 1;
    lk_DrawRunningEditDisplay();
  }
  // Wipes the old value before the new one is written, as a shorter text would leave remains of
  // it. The band covers rows 66 to 79, so the hint at row 85 is not wiped.
  FillBoxColor(kFieldBand.x, kFieldBand.y, kFieldBand.width, kFieldBand.height, NoticeImageColor);
  char now[kLkDateTimeTextSize] = {};
  if (field_mode == kLkEditFieldDate) {
    lk_FormatDate(now, nullptr, kLkDateAsSet);
    WriteField(kFieldBand, kFieldFont, now);
    const bool year_first = gv_org_DateFormat.load(std::memory_order_relaxed) == kLkDateYearFirst;
    // The 4 extra characters leave room for the two brackets around the hint.
    char hint[kLkDateTimeTextSize + 4];
    std::snprintf(hint, sizeof hint, "(%s)", UiText(year_first ? kYearFirstHint : kDayFirstHint));
    WriteField(kFieldHint, kHintFont, hint);
  } else if (field_mode == kLkEditFieldTime) {
    if (type != kLkEditTypeSetTimer) {
      lk_FormatTime(now, nullptr, kLkClockAsSet, 0);
      WriteField(kFieldBand, kFieldFont, now);
      WriteField(kFieldHint, kHintFont, UiText(kTimeHint));
    } else {
      // A timer entry has no current time to show, so the hint takes the value's place, in the
      // value's larger band and font.
      WriteField(kFieldBand, kFieldFont, UiText(kTimeHint));
    }
  }
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}

// Reads the text rectangle of gs_lk_EditDisplay, so the display must be laid out before the first
// call. Frame 0 adds the box and its lines; softkeys and edit display are drawn on each call.
void lk_ShowEditFrame(uint8_t, uint8_t frame) {
  if (frame == 0) {
    const bool add_word = gs_Editor.p9.input_mode == kLkInputModeAddWord;
    lk_DrawReportBox(add_word ? UiText(kAddWordTitle) : "", " ", 0, nullptr, 0);
    const LookRect& t = gs_lk_EditDisplay.text;
    // The lines run one pixel outside the text and meet in the corner. For a text at x 10, y 20
    // and width 50, this one starts at 9, 19 and its 51 pixels end at 59, the last text column.
    DrawHLine(static_cast<int16_t>(t.x - 1), static_cast<int16_t>(t.y - 1), static_cast<int16_t>(t.width + 1), 1,
              kEditLineColour);
    DrawVLine(static_cast<int16_t>(t.x - 1), static_cast<int16_t>(t.y - 1), static_cast<int16_t>(t.height + 1), 1,
              kEditLineColour);
  }
  lk_DrawRunningInputSoftkeys(1);
  gs_lk_EditDisplay.redraw_frame = 1;
  lk_DrawRunningEditDisplay();
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}

// Part 1 draws the softkeys only, part 2 the display only, and other values both.
void lk_RefreshEditDisplay(uint8_t part) {
  // This is the mode recorded by the previous refresh or by the display's initialisation, not the
  // editor's present one, so it must be read before it is overwritten further down.
  const bool predictive_before = gs_lk_EditDisplay.input_mode == kEdpDisplaySymbols;
  const uint8_t input_mode = gs_Editor.p9.input_mode;
  if (part != 1) {
    if (predictive_before) {
      lk_DrawRunningPredictiveDisplay();
    } else {
      lk_DrawRunningEditDisplay();
    }
  }
  // The predictive display draws its own softkeys, so they are left out here. Editor kinds in the
  // predictive range get theirs without asking SoftkeySwitch().
  if (part != 2 && !predictive_before) {
    const uint8_t kind = gs_Editor.kind;
    if (kind >= kEdpPredictiveFirst && kind <= kEdpPredictiveLast) {
      lk_DrawRunningInputSoftkeys(input_mode == kLkInputModeAddWord ? 1 : 0);
    } else if (SoftkeySwitch()) {
      lk_DrawRunningInputSoftkeys(0);
    }
  }
  gs_lk_EditDisplay.input_mode = input_mode;
  if (part == 1) {
    // Only the softkey rows are invalidated: 98 to 117 while a word is added, otherwise 110 to
    // 127.
    if (input_mode == kLkInputModeAddWord) {
      lk4_InvalidateRect(0, 98, kLcdWidth, 20, 0);
    } else {
      lk4_InvalidateRect(0, 110, kLcdWidth, 18, 0);
    }
  } else {
    lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
  }
}
