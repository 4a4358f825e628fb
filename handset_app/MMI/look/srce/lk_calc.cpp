// The calculator's expression parser: precedence climbing over
//   sum := product (("+" | "-") product)*
//   product := unary (("*" | "/" | "%") unary)*
//   unary := "-" unary | primary
//   primary := number | "(" sum ")"
// where "%" is the remainder of a division.
#include "handset_app/MMI/look/srce/lk_calc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

uint8_t calc_ErrorState = CALC_OK;

namespace {

constexpr unsigned kEntryMax = 51;
char g_prepared[kEntryMax + 1] = {};

// A wrong form makes the methods return false, while a range or division error is only noted in
// error and parsing goes on. So "1/0" passes calc_CheckSyntax and is reported as 4 by
// calc_Evaluate.
struct Parser {
  const char* p;
  uint8_t error = CALC_OK;

  void Fail(uint8_t e) {
    // The first error stays: "1/0+9999999999999" reports the division, not the number read after
    // it.
    if (error == CALC_OK) error = e;
  }
  bool Number(double* out) {
    const char* start = p;
    bool digits = false, point = false;
    while ((*p >= '0' && *p <= '9') || *p == '.') {
      if (*p == '.') {
        if (point) return false;
        point = true;
      } else {
        digits = true;
      }
      ++p;
    }
    // "5." and ".5" are numbers, a lone "." is not.
    if (!digits) return false;
    // Large enough because calc_CheckSyntax refuses an entry of more than kEntryMax characters.
    char buffer[kEntryMax + 1];
    const size_t n = static_cast<size_t>(p - start);
    std::memcpy(buffer, start, n);
    buffer[n] = '\0';
    *out = std::strtod(buffer, nullptr);
    // The limit itself is already too large: 999999999999 passes, 1000000000000 does not.
    if (std::fabs(*out) >= kCalcMaxMagnitude) Fail(CALC_NUMBER_RANGE);
    return true;
  }
  bool Primary(double* out, int depth) {
    if (*p == '(') {
      ++p;
      if (!Sum(out, depth + 1) || *p != ')') return false;
      ++p;
      return true;
    }
    return Number(out);
  }
  bool Unary(double* out, int depth) {
    // Each open bracket and each leading minus adds one to depth, which bounds the recursion.
    if (depth > static_cast<int>(kEntryMax)) return false;
    if (*p == '-') {
      ++p;
      if (!Unary(out, depth + 1)) return false;
      *out = -*out;
      return true;
    }
    return Primary(out, depth);
  }
  bool Product(double* out, int depth) {
    if (!Unary(out, depth)) return false;
    // Operators of one rank apply from left to right, so "8/4*2" is 4. The remainder takes the
    // sign of the left side: "-7%3" is -1.
    while (*p == '*' || *p == '/' || *p == '%') {
      const char op = *p++;
      double right = 0;
      if (!Unary(&right, depth)) return false;
      if (op == '*') {
        *out *= right;
      } else if (right == 0) {
        Fail(CALC_DIVIDE_BY_ZERO);
        *out = 0;
      } else {
        *out = op == '/' ? *out / right : std::fmod(*out, right);
      }
    }
    return true;
  }
  bool Sum(double* out, int depth) {
    if (!Product(out, depth)) return false;
    while (*p == '+' || *p == '-') {
      const char op = *p++;
      double right = 0;
      if (!Product(&right, depth)) return false;
      *out = op == '+' ? *out + right : *out - right;
    }
    return true;
  }
};

}  // namespace

extern "C" uint8_t calc_CheckSyntax(const char* entry) {
  // Emptied before the checks, so after a refused entry calc_Evaluate returns 0 with CALC_OK
  // instead of the value of an older entry.
  g_prepared[0] = '\0';
  if (entry == nullptr || entry[0] == '\0' || std::strlen(entry) > kEntryMax) return 1;
  Parser parser{entry};
  double value = 0;
  // Sum stops at the first character it cannot use, so "2)" is refused only by the test for the
  // end of the text.
  if (!parser.Sum(&value, 0) || *parser.p != '\0') return 1;
  std::snprintf(g_prepared, sizeof g_prepared, "%s", entry);
  return 0;
}

extern "C" double calc_Evaluate(void) {
  calc_ErrorState = CALC_OK;
  Parser parser{g_prepared};
  double value = 0;
  if (g_prepared[0] == '\0' || !parser.Sum(&value, 0)) return 0;
  // An error met while parsing has already replaced a value by 0 or passed a limit, so the result
  // is judged only without one.
  if (parser.error == CALC_OK && (!std::isfinite(value) || std::fabs(value) >= kCalcMaxMagnitude)) {
    parser.Fail(CALC_RESULT_RANGE);
  }
  calc_ErrorState = parser.error;
  return calc_ErrorState == CALC_OK ? value : 0;
}

void calc_FormatResult(double value, char* out, unsigned size) {
  if (out == nullptr || size == 0) return;
  if (value == 0) value = 0;  // no "-0"
  // Ten significant digits hide binary rounding: 0.1+0.2 shows as 0.3. From 1e10 up the exponent
  // form is used, so 123456789012 shows as 1.23456789e+11.
  std::snprintf(out, size < 30 ? size : 30, "%.10g", value);
}
