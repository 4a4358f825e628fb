// The calculator of the edit display: the syntax check of an entry of
// digits, points, the operators "+-*/%" and brackets, and its evaluation
// in double precision with an error state.
#pragma once

#include <cstdint>

extern "C" {
// The error state of the last evaluation: 0 none, 2 a result too large
// to show, 3 a number too large, 4 a division by zero.
extern uint8_t calc_ErrorState;
// 1 when the entry is not a valid expression (it is prepared for
// calc_Evaluate otherwise); an empty entry is not valid.
uint8_t calc_CheckSyntax(const char* entry);
// The value of the prepared expression; 0 with calc_ErrorState set when
// it cannot be shown.
double calc_Evaluate(void);
}

// The largest magnitude a result or a number of the entry may have.
constexpr double kCalcMaxMagnitude = 1e12;
// Writes a value for the screen (at most 29 characters and a NUL).
void calc_FormatResult(double value, char* out, unsigned size);

enum : uint8_t {
  CALC_OK = 0,
  CALC_RESULT_RANGE = 2,
  CALC_NUMBER_RANGE = 3,
  CALC_DIVIDE_BY_ZERO = 4,
};
