// Advice of charge in the MMI process: the module's variables (kept by the
// settings module) and the helpers that test the credit limit and the
// price, write money texts and reset the per-call meters. Everything here
// runs in the MMI process only.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Variables of the AoC module -------------------------------------------

// One call of the call table, per call id 0 to 11.
struct AocCallInfo {
  uint32_t call_time;        // seconds
  uint32_t call_cost;        // charging units
  uint8_t direction;         // 0 outgoing, 1 incoming
  uint8_t state;             // 0 free, 1 single, 2 single not shown, 3 multi-party, 4 not shown
  uint32_t start_second;     // gv_AccumulatedTimeSec when the call began
  uint8_t cost_indication;   // 1 once a cost indication arrived
};
constexpr uint8_t kAocCallCount = 12;
extern AocCallInfo aoc_CallTable[kAocCallCount];

extern uint8_t mv_AocAvailableInSim;  // 1: advice of charge available
extern uint8_t mv_AocLimitEnable;     // 1: the credit limit is in force
extern uint32_t gv_AcmMaxCost;        // credit limit, charging units
extern uint32_t gv_AcmTotalCost;      // accumulated call meter, charging units

// Price per unit as bytes 4 and 5 of EF PUCT: byte 0 the 8 high bits of a
// 12-bit mantissa; byte 1 bits 0-3 its 4 low bits, bit 4 the sign of the
// exponent (1 negative), bits 5-7 its magnitude.
extern uint8_t mv_AocPrice[2];
constexpr size_t kAocCurrencySize = 10;   // 9 characters and the zero
extern char mv_AocCurrency[kAocCurrencySize];

extern uint8_t mv_AocStateBits;
extern uint32_t mv_AocShowLastCall;     // bit 0 of byte 0 of block 0x0F08
extern uint32_t mv_AocDisplayMode;      // bits 6 and 7 of byte 1 of block 0x0F08
extern uint32_t v_CallTime;             // current multi-party call, seconds
extern uint32_t mv_AocMultiPartyCost;
extern uint32_t v_callStartTime;
extern uint32_t mv_AocLastCallTime;
extern uint32_t mv_AocOutgoingCallTime;
extern uint32_t mv_AocIncomingCallTime;
extern uint32_t mv_AocShownLastCallTime;
extern uint32_t mv_AocShownLastCallCost;
extern uint8_t mv_AocShowFlag;
extern uint32_t gv_AccumulatedTimeSec;

// Clears the call table and every variable above (the MMI start).
void aoc0_0init();
// Clears the entry of one call id (0 to 11).
void aoc1_16InitAocCallInfo(uint8_t call_id);

// ---- Helpers ---------------------------------------------------------------

// Room aoc_FormatCost needs: a 9-character currency, a blank, 11 digits and
// the zero.
constexpr size_t kAocCostTextSize = 22;

// 1 when advice of charge is available, the limit is enabled and the limit
// is not 0; else 0.
uint8_t aoc_IsLimitActive();
// 1 when the price has a mantissa byte or low bits set; else 0.
uint8_t aoc_IsPriceSet();
// The money text of a number of units ("currency amount") into text of
// size bytes; 1 when a text was written, 0 when text holds the empty text
// (no price, an amount too long for the length limit, or a text that does
// not fit size; kAocCostTextSize always fits).
uint8_t aoc_FormatCost(uint32_t units, char* text, size_t size);
// Clears the call table and the call meters; the ACM, the limit, the price,
// the currency and the availability stay.
void aoc_ResetCallMeters();
