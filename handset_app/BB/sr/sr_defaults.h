// The least form of the sound recorder process SR, which the program does
// not hold: the state that the voice recording requests read and write,
// its busy flag and its circular event history.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// 1 while the sound recorder is busy: voice recording and playback
// starts are refused.
extern std::atomic<uint8_t> sr_BusyFlag;

constexpr size_t kSrEventHistorySize = 21;
// The last 21 event codes, the next slot to write, under one lock.
struct SrEventHistory {
  std::array<uint8_t, kSrEventHistorySize> events{};
  uint8_t next = 0;
};
void sr_AppendEvent(uint8_t code);
// A copy of the history (the slots as written, and the next slot).
SrEventHistory sr_EventHistory();
// Empty history, not busy (tests).
void sr_ResetEventHistory();
