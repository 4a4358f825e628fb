// CYC's engineering statistics: the handlers of its rows for the record's
// request, its read-back, the save timer and the error-log request.
#pragma once

#include <cstdint>

#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/rtk/rtk.h"

namespace cyc_detail {

// Asks the flash manager for the statistics record.
const RtkTransition* OnDebugReq(RtkReceived*);
// The record read back (its bytes): saved again as the first save.
void FirstSave(const uint8_t* bytes);
// The save timer: a later save once the record was read back.
const RtkTransition* OnDebugTimer(RtkReceived*);
// A save now and the short interval again.
const RtkTransition* OnDebugErrorReq(RtkReceived*);
// The counters kept since the first save.
CycStatisticsRecord Counters();
// Back to the state before any read-back.
void ResetStatistics();

}  // namespace cyc_detail
