// The organizer's unit converter: the physical categories by exact
// factors to one base unit each (temperatures by their scales); currency
// rates are not known, so currencies have no conversion.
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "handset_app/MMI/look/srce/lk_calc.h"
#include "handset_app/MMI/look/srce/lk_calc_screen.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"

namespace {

// Base units: metre, kilogram, litre, square metre; in the order of the
// unit texts of each category. Pint and fluid ounce are the US ones.
constexpr double kLength[] = {0.001, 0.01, 1, 1000, 0.0254, 0.3048, 0.9144, 1609.344};
constexpr double kWeight[] = {1e-6, 1e-3, 1, 1000, 0.028349523125, 0.45359237};
constexpr double kVolume[] = {0.001, 1, 1000, 3.785411784, 4.54609, 0.473176473, 0.0295735295625};
constexpr double kArea[] = {1e-4, 1, 1e6, 1e4, 4046.8564224, 0.09290304, 2589988.110336};

struct Category {
  const double* factors;
  size_t count;
};
constexpr uint8_t kTemperature = 5;
constexpr Category kCategories[kLkConverterCategories] = {
    {nullptr, 0}, {kLength, std::size(kLength)}, {kWeight, std::size(kWeight)},
    {kVolume, std::size(kVolume)}, {kArea, std::size(kArea)}, {nullptr, 2},
};

// The amount as a number: digits with one optional point and sign.
bool ParseAmount(const char* text, double* value) {
  if (text == nullptr || text[0] == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    const bool sign = (*p == '-' || *p == '+') && p == text;
    if (!sign && *p != '.' && (*p < '0' || *p > '9')) return false;
  }
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(*value);
}

// Celsius (unit 0) and Fahrenheit (unit 1).
double Temperature(double v, uint8_t from, uint8_t to) {
  if (from == to) return v;
  return from == 0 ? v * 9 / 5 + 32 : (v - 32) * 5 / 9;
}

}  // namespace

bool org_ConvertUnits(uint8_t category, uint8_t from, uint8_t to, const char* amount, char* out, unsigned size) {
  if (out == nullptr || size == 0 || category >= kLkConverterCategories) return false;
  const Category& c = kCategories[category];
  if (from >= c.count || to >= c.count) return false;
  double v = 0;
  if (!ParseAmount(amount, &v) || std::fabs(v) > kCalcMaxMagnitude) return false;
  const double result = category == kTemperature ? Temperature(v, from, to) : v * c.factors[from] / c.factors[to];
  if (!std::isfinite(result) || std::fabs(result) > kCalcMaxMagnitude) return false;
  calc_FormatResult(result, out, size);
  return true;
}
