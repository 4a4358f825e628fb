// The sound recorder's state that the DSP start and stop functions share
// with it: the stopping flag and its circular event history.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// 1 once the end of a run began: the DSP start functions do nothing.
extern std::atomic<uint8_t> sr_BusyFlag;

constexpr size_t kSrEventHistorySize = 21;
// The last 21 event codes, the next slot to write, under one lock.
struct SrEventHistory {
  std::array<uint8_t, kSrEventHistorySize> events{};
  uint8_t next = 0;
};
void sr_AppendEvent(uint8_t code);
// Writes one history code (the exported name of sr_AppendEvent).
extern "C" void sr_LogStateHistory(uint8_t code);
// A copy of the history (the slots as written, and the next slot).
SrEventHistory sr_EventHistory();
// Empty history, not stopping (tests).
void sr_ResetEventHistory();
