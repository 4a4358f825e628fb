// Credit limit and price tests and money texts.
#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/MMI/aoc/aoc.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint32_t kMaxUnits = 0xFFFFFF;
// Shared by currency and amount: a 3-character currency leaves 12 for the amount.
constexpr size_t kMaxAmountWithCurrency = 15;
constexpr uint8_t kCostTraceId = 19;
constexpr size_t kFractionDigits = 2;
constexpr size_t kSmallAmountChars = 4;

bool UiTraces() { return gv_ui_print_flag.load(std::memory_order_relaxed) != 0; }

}  // namespace

uint8_t aoc_IsLimitActive() {
  return mv_AocAvailableInSim == 1 && mv_AocLimitEnable == 1 && gv_AcmMaxCost != 0 ? 1 : 0;
}

// The exponent bits alone do not make a price: bytes 0x00 and 0xE0 give 0.
uint8_t aoc_IsPriceSet() {
  return mv_AocPrice[0] != 0 || (mv_AocPrice[1] & 0x0F) != 0 ? 1 : 0;
}

// Multiplies units by the mantissa and places the decimal point in the digit string, so no
// floating point is used. Bytes 0x01 and 0x59 mean mantissa 25 and exponent -2: 7 units give 175
// and then "1.75".
uint8_t aoc_FormatCost(uint32_t units, char* text, size_t size) {
  if (text == nullptr || size == 0) return 0;
  text[0] = '\0';
  if (units > kMaxUnits) units = kMaxUnits;
  const uint8_t high = mv_AocPrice[0];
  const uint8_t low = mv_AocPrice[1];
  const unsigned mantissa = static_cast<unsigned>(high) << 4 | (low & 0x0F);
  if ((high == 0xFF && low == 0xFF) || mantissa == 0) return 0;
  const bool negative = (low & 0x10) != 0;
  const size_t e = (low >> 5) & 0x07;

  // At most 16777215 * 4095, which needs more than 32 bits.
  const uint64_t amount = static_cast<uint64_t>(units) * mantissa;
  const std::string digits = std::to_string(amount);
  const size_t d = digits.size();
  const size_t currency_len = strnlen(mv_AocCurrency, kAocCurrencySize - 1);
  const size_t limit = kMaxAmountWithCurrency - currency_len;

  std::string value;
  if (e == 0) {
    value = digits;
  } else if (!negative && amount != 0) {
    if (UiTraces()) {
      tra1_3trace(kCostTraceId, "strlen(va_StrCost)[%d],vl_MaxLenCostStr[%d]", static_cast<int>(d),
                  static_cast<int>(limit));
    }
    if (d + e > limit) {
      if (UiTraces()) tra1_3trace(kCostTraceId, "3.vl_FormatCorrect[%d]", 0);
      return 0;
    }
    value = digits + std::string(e, '0');
  } else if (d > e) {
    if (d + 1 > limit) return 0;
    // Further fraction digits are cut, not rounded, yet the length test above counts them.
    value = digits.substr(0, d - e) + "." + digits.substr(d - e, kFractionDigits);
  } else {
    if (e + 2 > limit) return 0;
    // Digits "25" with exponent -3 give "0.025", cut to "0.02". With exponent -1 the text has 3
    // characters and resize adds a zero byte, where %s stops.
    value = "0." + std::string(e - d, '0') + digits;
    value.resize(kSmallAmountChars);
  }

  char line[kAocCurrencySize + 1 + 32];
  const int n = snprintf(line, sizeof line, "%.*s %s", static_cast<int>(currency_len),
                         mv_AocCurrency, value.c_str());
  // text still holds the empty text set at the start, so a failure never leaves half an amount.
  if (n < 0 || static_cast<size_t>(n) + 1 > size) return 0;
  memcpy(text, line, static_cast<size_t>(n) + 1);
  return 1;
}
