/*
 * Paints the calculator and the unit converter from a view record handed in by the caller, and
 * keeps no state between calls. Each screen is built from the top down in bands at fixed pixel
 * positions: a band's background is filled first, then its texts and icons go over it, and
 * lk_InvalidatePage comes last. Labels and unit names are found by adding an index to the first
 * text number of a range. Both screens recolour a value that equals the answer text.
 */
#include "handset_app/MMI/look/srce/lk_calc_screen.h"

#include <algorithm>
#include <cstring>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/toolkit/lk_page_text.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kTextAnswer = 717;
constexpr uint16_t kImageKeyHint = 159, kImageOperatorHint = 160;
constexpr uint16_t kActiveCellColour = 0xF800;
constexpr uint16_t kAnswerColour = 0x001F;
constexpr char kOperators[] = "+-*/%()";
constexpr uint16_t kTextCategoryFirst = 768;
constexpr uint16_t kTextFrom = 774, kTextTo = 775;
// The ranges follow each other without a gap: 776 + 13 is 789, the first length unit. For
// categories 1 to 5 the counts and the order have to match the tables of lk_convert.cpp, which
// takes the same unit index.
constexpr struct {
  uint16_t first, count;
} kUnits[kLkConverterCategories] = {{776, 13}, {789, 8}, {797, 6}, {803, 7}, {810, 7}, {817, 2}};

// The whole box is filled before the character is drawn, so a highlight from the previous drawing
// does not remain.
void Cell(int x, int y, char c, bool active) {
  FillBoxColor(static_cast<int16_t>(x), static_cast<int16_t>(y), 15, 16, active ? kActiveCellColour : kWhite);
  const char text[2] = {c, '\0'};
  lk_PageText(x, y, 15, 16, 7, text, true);
}

}  // namespace

void lk_DisplayCalculator(const LkCalculatorView& v) {
  DrawHLine(0, 52, kLcdWidth, 1, kLkPageLineColour);
  FillBoxColor(0, 53, kLcdWidth, 18, kWhite);
  const char* expression = v.expression != nullptr ? v.expression : "";
  lk_PageText(4, 54, 120, 16, 4, expression);
  // The comparison is by content, whatever pointer the caller passes.
  if (std::strcmp(expression, lk_get_text(kTextAnswer)) == 0) lk_RecolourInk(4, 54, 120, 16, kAnswerColour);
  FillBoxColor(0, 71, kLcdWidth, 39, ClockBackColor);
  lk_DrawIconAt(kImageKeyHint, 4, 74, 0);
  Cell(23, 74, v.key != 0 ? v.key : ' ', v.key_active != 0);
  lk_DrawIconAt(kImageOperatorHint, 4, 92, 0);
  // The cells stand 15 pixels apart, the last one from x 113 to 127. An operator_index above 6
  // highlights none.
  for (int i = 0; i < 7; ++i) Cell(23 + 15 * i, 92, kOperators[i], v.operator_active != 0 && v.operator_index == i);
  lk_InvalidatePage();
}

uint8_t lk_ConverterUnitCount(uint8_t category) {
  return category < kLkConverterCategories ? static_cast<uint8_t>(kUnits[category].count) : 0;
}

void lk_DisplayConverter(const LkConverterView& v) {
  // An unknown category leaves the page as it was, with no invalidation.
  if (v.category >= kLkConverterCategories) return;
  Reg_Draw_Title(lk_get_text(kTextCategoryFirst + v.category), 0, 0);
  DrawHLine(0, 38, kLcdWidth, 1, kLkPageLineColour);
  const uint8_t units[2] = {v.from_unit, v.to_unit};
  for (int row = 0; row < 2; ++row) {
    const int16_t y = static_cast<int16_t>(39 + 16 * row);
    // Row 0 is "From" and answers to active_row 1; with active_row 0 neither row is highlighted.
    FillBoxColor(0, y, kLcdWidth, 15, v.active_row == row + 1 ? ListActiveColor : ListNormalColor);
    lk_PageText(4, y, 50, 15, 4, lk_get_text(row == 0 ? kTextFrom : kTextTo));
    // A unit left over from a longer category wraps into this one: unit 9 of the 8 lengths becomes
    // unit 1. The lower bound of 1 keeps the division defined.
    const uint8_t unit = static_cast<uint8_t>(units[row] % std::max<uint16_t>(kUnits[v.category].count, 1));
    lk_PageText(56, y, 70, 15, 4, lk_get_text(kUnits[v.category].first + unit));
  }
  // Cleared even without a value, so an earlier value box disappears.
  FillBoxColor(0, 70, kLcdWidth, 40, kWhite);
  if (v.value != nullptr && v.value[0] != '\0') {
    DrawBoxColor(0, 70, kLcdWidth, 20, 1, ListNormalColor);
    DrawBoxColor(1, 71, kLcdWidth - 2, 18, 1, kLkPageLineColour);
    lk_PageText(4, 73, 120, 14, 4, v.value);
    if (std::strcmp(v.value, lk_get_text(kTextAnswer)) == 0) lk_RecolourInk(4, 73, 120, 14, kAnswerColour);
  }
  lk_DrawIconAt(kImageKeyHint, 4, 92, 0);
  const char key[2] = {v.key_label != 0 ? v.key_label : '#', '\0'};
  lk_PageText(22, 92, 16, 16, 4, key);
  // The temperature category alone gets a second hint, with the plus-minus sign given as UTF-8.
  if (v.category == 5) {
    lk_DrawIconAt(kImageOperatorHint, 60, 92, 0);
    lk_PageText(78, 92, 16, 16, 4, "\xC2\xB1");
  }
  lk_InvalidatePage();
}
