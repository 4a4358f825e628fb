/*
 * Checks cost formatting, the price and limit tests and the meter reset by writing the module's
 * global variables directly and reading them back. Those globals outlive a test, so the fixture
 * calls aoc0_0init before each one, and the cost table calls it again for each row before the
 * price and currency are set. The last test also turns on the global trace switches and clears
 * them before it ends.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "handset_app/MMI/aoc/aoc.h"
#include "handset_app/trace/trace.h"

namespace {

// Price bytes of a 12-bit mantissa and a signed exponent.
void SetPrice(unsigned mantissa, int exponent) {
  // Byte 0 takes the upper eight mantissa bits. Byte 1 takes the lower four in bits 0 to 3, the
  // sign in bit 4 and the size of the exponent in bits 5 to 7, so the exponent must stay within -7
  // to 7. Mantissa 5 with exponent -2 gives 0x00 and 5 | 0x10 | 2 << 5 = 0x55.
  const unsigned magnitude = exponent < 0 ? -exponent : exponent;
  mv_AocPrice[0] = static_cast<uint8_t>(mantissa >> 4);
  mv_AocPrice[1] = static_cast<uint8_t>((mantissa & 0x0F) | (exponent < 0 ? 0x10 : 0) |
                                        magnitude << 5);
}

void SetCurrency(const char* currency) {
  snprintf(mv_AocCurrency, sizeof mv_AocCurrency, "%s", currency);
}

class Aoc : public ::testing::Test {
 protected:
  void SetUp() override { aoc0_0init(); }
};

// An empty text means the amount is refused: the call must return 0 and leave an empty string.
struct CostCase {
  const char* what;
  unsigned mantissa;
  int exponent;
  const char* currency;
  uint32_t units;
  const char* text;
};

TEST_F(Aoc, FormatCostTable) {
  // The second row needs more than 32 bits: 4095 * 16777215 = 68702695425. Units are capped at
  // 0xFFFFFF, so 1 << 24 counts as 16777215. Decimals are cut, not rounded: 24.689 gives 24.68.
  const CostCase cases[] = {
      {"exponent 0", 1, 0, "EUR", 2468, "EUR 2468"},
      {"11 digits with a 9-character currency", 0xFFF, 0, "ABCDEFGHI", 0xFFFFFF,
       "ABCDEFGHI 68702695425"},
      {"units above 0xFFFFFF", 1, 0, "EUR", 1u << 24, "EUR 16777215"},
      {"positive exponent", 1, 2, "EUR", 7, "EUR 700"},
      {"negative exponent, short amount", 5, -2, "EUR", 3, "EUR 0.15"},
      {"third decimal dropped", 1, -3, "EUR", 24689, "EUR 24.68"},
      {"zeros after the point", 1, -3, "EUR", 12, "EUR 0.01"},
      {"cut to 4 characters", 1, -7, "", 123, " 0.00"},
      {"one decimal", 7, -1, "CHF", 19, "CHF 13.3"},
      {"0 units, exponent +2", 1, 2, "EUR", 0, "EUR 0.00"},
      {"0 units, exponent +1", 1, 1, "EUR", 0, "EUR 0.0"},
      {"positive exponent too long", 1, 2, "ABCDEFGHI", 24689, ""},
      {"negative exponent too long", 1, -1, "ABCDEFGHI", 123456, ""},
      {"small amount too long", 1, -5, "ABCDEFGHI", 1, ""},
      {"no mantissa", 0, 3, "EUR", 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    aoc0_0init();
    SetPrice(c.mantissa, c.exponent);
    SetCurrency(c.currency);
    char text[kAocCostTextSize];
    // Filled without a terminator, so a refusal that leaves the buffer alone can't pass as an
    // empty string.
    memset(text, 'x', sizeof text);
    EXPECT_EQ(aoc_FormatCost(c.units, text, sizeof text), c.text[0] != '\0' ? 1 : 0);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(Aoc, UnsetPriceAndSmallBuffers) {
  // All bits set counts as a price for aoc_IsPriceSet, yet aoc_FormatCost refuses it and empties
  // the buffer.
  mv_AocPrice[0] = 0xFF;
  mv_AocPrice[1] = 0xFF;
  SetCurrency("EUR");
  char text[kAocCostTextSize] = "stale";
  EXPECT_EQ(aoc_IsPriceSet(), 1);
  EXPECT_EQ(aoc_FormatCost(5, text, sizeof text), 0);
  EXPECT_STREQ(text, "");

  // A low mantissa bit, a high mantissa bit, then sign and exponent bits over a zero mantissa.
  const std::pair<uint8_t, uint8_t> prices[] = {{0x00, 0x01}, {0x10, 0x00}, {0x00, 0xF0}};
  const uint8_t set[] = {1, 1, 0};  // only the exponent: no price
  for (size_t i = 0; i < 3; ++i) {
    mv_AocPrice[0] = prices[i].first;
    mv_AocPrice[1] = prices[i].second;
    EXPECT_EQ(aoc_IsPriceSet(), set[i]) << i;
  }

  SetPrice(1, 0);
  char small[8];  // "EUR 2468" needs 9
  EXPECT_EQ(aoc_FormatCost(2468, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

TEST_F(Aoc, LimitIsActiveOnlyWithAllThree) {
  struct Case {
    uint8_t available;
    uint8_t enabled;
    uint32_t max;
    uint8_t active;
  };
  // The first row is active and each later row changes one value of it. An available byte of 2
  // doesn't count as 1.
  const Case cases[] = {{1, 1, 5, 1}, {0, 1, 5, 0}, {1, 0, 5, 0}, {1, 1, 0, 0}, {2, 1, 5, 0}};
  for (const auto& c : cases) {
    mv_AocAvailableInSim = c.available;
    mv_AocLimitEnable = c.enabled;
    gv_AcmMaxCost = c.max;
    EXPECT_EQ(aoc_IsLimitActive(), c.active);
  }
  aoc0_0init();
  EXPECT_EQ(aoc_IsLimitActive(), 0);  // the state this system runs in
}

TEST_F(Aoc, ResetClearsTheCallMetersOnly) {
  // The values are nonzero so that a field the reset skips shows up below.
  for (uint8_t id = 0; id < kAocCallCount; ++id) aoc_CallTable[id] = {60, 9, 1, 3, 77, 1};
  mv_AocAvailableInSim = 1;
  mv_AocLimitEnable = 1;
  gv_AcmMaxCost = 500;
  gv_AcmTotalCost = 120;
  SetPrice(5, -2);
  SetCurrency("EUR");
  mv_AocStateBits = 0x0F;
  mv_AocShowLastCall = 1;
  mv_AocDisplayMode = 2;
  v_CallTime = 33;
  mv_AocMultiPartyCost = 44;
  v_callStartTime = 55;
  mv_AocLastCallTime = 66;
  mv_AocOutgoingCallTime = 77;
  mv_AocIncomingCallTime = 88;
  mv_AocShownLastCallTime = 99;
  mv_AocShownLastCallCost = 11;
  mv_AocShowFlag = 1;
  gv_AccumulatedTimeSec = 1234;

  aoc_ResetCallMeters();

  for (uint8_t id = 0; id < kAocCallCount; ++id) {
    const AocCallInfo& e = aoc_CallTable[id];
    // The OR is 0 only when each field is 0.
    EXPECT_EQ(e.call_time | e.call_cost | e.direction | e.state | e.start_second |
                  e.cost_indication,
              0u)
        << int(id);
  }
  EXPECT_EQ(mv_AocStateBits | mv_AocShowFlag, 0);
  EXPECT_EQ(mv_AocShowLastCall | mv_AocDisplayMode | v_CallTime | mv_AocMultiPartyCost |
                v_callStartTime | mv_AocLastCallTime | mv_AocOutgoingCallTime |
                mv_AocIncomingCallTime | mv_AocShownLastCallTime | mv_AocShownLastCallCost |
                gv_AccumulatedTimeSec,
            0u);
  EXPECT_EQ(gv_AcmMaxCost, 500u);
  EXPECT_EQ(gv_AcmTotalCost, 120u);
  EXPECT_EQ(mv_AocAvailableInSim, 1);
  EXPECT_EQ(mv_AocLimitEnable, 1);
  EXPECT_EQ(aoc_IsPriceSet(), 1);
  EXPECT_STREQ(mv_AocCurrency, "EUR");
}

TEST_F(Aoc, TooLongAmountIsTracedWithUiTraces) {
  // 24689 has five digits and exponent 2 adds two zeros; seven is above the maximum of six in the
  // trace text below.
  SetPrice(1, 2);
  SetCurrency("ABCDEFGHI");
  char text[kAocCostTextSize];
  gv_ui_print_flag = 1;
  gv_trace_print_mask = ~0ull;
  testing::internal::CaptureStdout();
  EXPECT_EQ(aoc_FormatCost(24689, text, sizeof text), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  gv_ui_print_flag = 0;
  EXPECT_NE(out.find("strlen(va_StrCost)[5],vl_MaxLenCostStr[6]"), std::string::npos) << out;
  EXPECT_NE(out.find("3.vl_FormatCorrect[0]"), std::string::npos) << out;

  // The mask is still full here and the UI flag is off, so the flag alone must silence the trace.
  testing::internal::CaptureStdout();
  aoc_FormatCost(24689, text, sizeof text);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  gv_trace_print_mask = 0;
}

}  // namespace
