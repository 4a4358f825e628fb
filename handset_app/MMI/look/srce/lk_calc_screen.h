// The calculator and unit converter screens of the edit display: drawn on
// page 0 below the editor's title.
#pragma once

#include <cstdint>

struct LkCalculatorView {
  const char* expression;   // the entry, or the result under "Answer"
  char key;                 // the character of the one-character box
  uint8_t key_active;       // the box is the active field
  uint8_t operator_active;  // the operator row is the active field
  uint8_t operator_index;   // 0 .. 6 of "+-*/%()"
};
void lk_DisplayCalculator(const LkCalculatorView& v);

// Unit categories 0 currency, 1 length, 2 weight, 3 volume, 4 area, 5
// temperature; the units' counts follow from their text ranges.
inline constexpr uint8_t kLkConverterCategories = 6;
uint8_t lk_ConverterUnitCount(uint8_t category);
struct LkConverterView {
  uint8_t category;
  uint8_t active_row;   // 0 the amount, 1 "From", 2 "To"
  uint8_t from_unit;
  uint8_t to_unit;
  const char* value;    // null or empty: no value box
  char key_label;       // the hint row's key
};
void lk_DisplayConverter(const LkConverterView& v);
