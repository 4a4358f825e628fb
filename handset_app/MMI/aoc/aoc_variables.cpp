// The AoC module's variables and the entries that clear them: one call's
// record, the per-call meters, and every setting and meter at start.
#include <cstring>

#include "handset_app/MMI/aoc/aoc.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

AocCallInfo aoc_CallTable[kAocCallCount];

uint8_t mv_AocAvailableInSim = 0;
uint8_t mv_AocLimitEnable = 0;
uint32_t gv_AcmMaxCost = 0;
uint32_t gv_AcmTotalCost = 0;
uint8_t mv_AocPrice[2] = {0, 0};
char mv_AocCurrency[kAocCurrencySize] = "";

uint8_t mv_AocStateBits = 0;
uint32_t mv_AocShowLastCall = 0;
uint32_t mv_AocDisplayMode = 0;
uint32_t v_CallTime = 0;
uint32_t mv_AocMultiPartyCost = 0;
uint32_t v_callStartTime = 0;
uint32_t mv_AocLastCallTime = 0;
uint32_t mv_AocOutgoingCallTime = 0;
uint32_t mv_AocIncomingCallTime = 0;
uint32_t mv_AocShownLastCallTime = 0;
uint32_t mv_AocShownLastCallCost = 0;
uint8_t mv_AocShowFlag = 0;
uint32_t gv_AccumulatedTimeSec = 0;

namespace {

constexpr uint8_t kMmiTraceId = PID_MMI;
constexpr const char kFile[] = "MMI/aoc/srce/aoc1fct";

}  // namespace

// The trace comes before the range test, so a refused id still shows up in it.
void aoc1_16InitAocCallInfo(uint8_t call_id) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(kMmiTraceId, kFile, __LINE__, "\tAOC - Execute aoc1_16InitAocCallInfo CallID=%d",
                     call_id);
  }
  if (call_id >= kAocCallCount) return;
  // Sets state to 0, which is free, so the entry no longer counts as a call in use.
  aoc_CallTable[call_id] = AocCallInfo{};
}

// The second counter, the multi-party start and the table are cleared together, because call times
// are differences against that counter. An entry left with start_second 90 while the counter
// restarts at 0 would wrap to a huge call time.
void aoc_ResetCallMeters() {
  for (uint8_t id = 0; id < kAocCallCount; ++id) aoc1_16InitAocCallInfo(id);
  mv_AocStateBits = 0;
  mv_AocShowLastCall = 0;
  // Clears the variable only; the stored display option stays and has to be read again.
  mv_AocDisplayMode = 0;
  v_CallTime = 0;
  mv_AocMultiPartyCost = 0;
  v_callStartTime = 0;
  mv_AocLastCallTime = 0;
  mv_AocOutgoingCallTime = 0;
  mv_AocIncomingCallTime = 0;
  mv_AocShownLastCallTime = 0;
  mv_AocShownLastCallCost = 0;
  mv_AocShowFlag = 0;
  gv_AccumulatedTimeSec = 0;
}

// Clears what aoc_ResetCallMeters keeps, then calls it for the rest. With no price and no limit
// set, aoc_IsPriceSet and aoc_IsLimitActive both return 0 from here on.
void aoc0_0init() {
  mv_AocAvailableInSim = 0;
  mv_AocLimitEnable = 0;
  gv_AcmMaxCost = 0;
  gv_AcmTotalCost = 0;
  mv_AocPrice[0] = 0;
  mv_AocPrice[1] = 0;
  memset(mv_AocCurrency, 0, sizeof mv_AocCurrency);
  aoc_ResetCallMeters();
}
