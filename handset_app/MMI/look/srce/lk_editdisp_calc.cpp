// The keys of the calculator (editor type 46) and of the unit conversion
// (type 47) screens of the edit display.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/lk_calc.h"
#include "handset_app/MMI/look/srce/lk_editdisp.h"
#include "handset_app/MMI/look/srce/lk_calc_screen.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"

// Handles the keys of the calculator and unit conversion screens, both of which read the typed
// entry from gs_Editor.text. A calculator key either moves the cursor or runs Evaluate(), which
// leaves its outcome in g_calc_line for ShowCalculator(). A conversion key changes this state, and
// lk_ShowConverter() then draws from it. Keys a screen has no use for get the refusal tone and no
// redraw.
LkConverterState gs_lk_Converter{};

namespace {

constexpr uint8_t kToneAccepted = 0x51;
constexpr uint8_t kToneRefused = 0x6E;
constexpr uint16_t kTextAnswer = 717;
constexpr uint16_t kTextSyntaxError = 718;
constexpr uint16_t kTextOutOfRange = 719;
constexpr uint16_t kTextDivideByZero = 720;
constexpr uint8_t kKeyUp = 4, kKeyDown = 5, kKeyLeft = 6, kKeyRight = 7, kKeyOk = 8, kKeySelect = 14;
constexpr uint8_t kConverterFields = 3;

void Tone(uint8_t tone) {
  if (gs_lk_DriverServices.generate_key_tone != nullptr) gs_lk_DriverServices.generate_key_tone(tone);
}

const char* Text(uint16_t id) {
  const char* t = lk_get_text(id);
  return t != nullptr ? t : "";
}

// The expression line after an evaluation: the result, or what failed.
char g_calc_line[kLkCalcResultSize];

// Fills g_calc_line on every path, so the caller can show it unchecked. gv_lk_CalcResultShown
// becomes 1 only with a formatted result; after a failure gv_lk_CalcResult is left as it was. An
// empty entry gives the answer label, not a syntax error.
void Evaluate() {
  gv_lk_CalcResultShown = 0;
  const char* entry = gs_Editor.text;
  if (entry[0] == '\0') {
    std::snprintf(g_calc_line, sizeof g_calc_line, "%s", Text(kTextAnswer));
    return;
  }
  if (calc_CheckSyntax(entry) != 0) {
    std::snprintf(g_calc_line, sizeof g_calc_line, "%s", Text(kTextSyntaxError));
    return;
  }
  // calc_Evaluate() is not handed the entry, so it has to follow the calc_CheckSyntax() call that
  // accepted it. calc_ErrorState then tells whether the value counts.
  const double value = calc_Evaluate();
  switch (calc_ErrorState) {
    case CALC_OK:
      calc_FormatResult(value, gv_lk_CalcResult, sizeof gv_lk_CalcResult);
      gv_lk_CalcResultShown = 1;
      std::snprintf(g_calc_line, sizeof g_calc_line, "%s", gv_lk_CalcResult);
      return;
    case CALC_DIVIDE_BY_ZERO:
      std::snprintf(g_calc_line, sizeof g_calc_line, "%s", Text(kTextDivideByZero));
      return;
    default:
      std::snprintf(g_calc_line, sizeof g_calc_line, "%s", Text(kTextOutOfRange));
      return;
  }
}

void ShowCalculator(const char* line) {
  lk_DisplayCalculator(LkCalculatorView{line, 0, 0, 0, 0});
}

}  // namespace

void lk_HandleCalculatorKey(uint8_t key) {
  if (key == kKeyOk || key == kKeySelect) {
    Evaluate();
    ShowCalculator(g_calc_line);
    Tone(kToneAccepted);
    return;
  }
  if (key == kKeyUp || key == kKeyDown) {
    LkEditDisplay& d = gs_lk_EditDisplay;
    if (lk_MoveCursorLine(&d, key) != 0) {
      // The refresh passes gs_Editor.cursor back to the display, so the move would be lost without
      // this copy.
      gs_Editor.cursor = d.cursor.position;
      lk_RefreshEditDisplay(0);
    }
    Tone(kToneAccepted);
    return;
  }
  Tone(kToneRefused);
}

const char* lk_CalculatorLine() { return g_calc_line; }

void lk_ShowConverter() {
  const LkConverterState& c = gs_lk_Converter;
  const char* value = c.result[0] != '\0' ? c.result : gs_Editor.text;
  lk_DisplayConverter(LkConverterView{c.category, c.field, c.from_unit, c.to_unit, value, 0});
}

void lk_HandleConversionKey(uint8_t key) {
  LkConverterState& c = gs_lk_Converter;
  const uint8_t units = lk_ConverterUnitCount(c.category);
  switch (key) {
    case kKeyUp:
      // Fields 0 to 2 wrap around: up from 0 gives 2, down from 2 gives 0.
      c.field = static_cast<uint8_t>(c.field == 0 ? kConverterFields - 1 : c.field - 1);
      org_SetEditOption(c.field);
      break;
    case kKeyDown:
      c.field = static_cast<uint8_t>(c.field + 1 >= kConverterFields ? 0 : c.field + 1);
      org_SetEditOption(c.field);
      break;
    case kKeyLeft:
    case kKeyRight: {
      // Field 0 is the amount and has no unit to step. A count of 0 units must stop here too, as
      // it would be the divisor below.
      if (c.field == 0 || units == 0) {
        Tone(kToneRefused);
        return;
      }
      uint8_t& unit = c.field == 1 ? c.from_unit : c.to_unit;
      // With 4 units, right from 3 gives (3 + 1) % 4 = 0, and left from 0 gives 3.
      unit = key == kKeyRight ? static_cast<uint8_t>((unit + 1) % units)
                              : static_cast<uint8_t>(unit == 0 ? units - 1 : unit - 1);
      // The result belongs to the former units; once emptied, lk_ShowConverter() falls back to the
      // typed amount.
      c.result[0] = '\0';
      break;
    }
    case kKeyOk:
    case kKeySelect:
      if (!org_ConvertUnits(c.category, c.from_unit, c.to_unit, gs_Editor.text, c.result, sizeof c.result)) {
        c.result[0] = '\0';
      }
      break;
    default:
      Tone(kToneRefused);
      return;
  }
  // The cursor shows in the amount's field only.
  gs_lk_EditDisplay.cursor.position = c.field == 0 ? gs_Editor.cursor : kLkCursorHidden;
  lk_ShowConverter();
  Tone(kToneAccepted);
}
