// Kernel timers: one-shot timers that end as a message. When a timer runs
// out, its owner receives the message id that names it, in its own task,
// through the task queue like any other message. The timers run in the
// board's timer driver (/dev/rel), in ticks of 1/128 s.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"
#include "platform/devices/board_abi.h"

// The start record handed to the driver; at expiry its address comes back
// through the owner's task queue (its `kind` 1 stands where a block's
// header has record_kind).
using RtkTimerRecord = plat::devices::RelTimerRecord;

constexpr uint32_t kRtkTicksPerSecond = 128;
constexpr int kRtkTimerRefused = 129;

// Timer ids: instance in bits 24..31, owner pid in 16..23, the message id
// that reports the expiry in 0..15.
constexpr uint8_t RtkTimerInstance(RtkTimerId id) { return static_cast<uint8_t>(id >> 24); }
constexpr uint8_t RtkTimerPid(RtkTimerId id) { return static_cast<uint8_t>(id >> 16); }
constexpr RtkMessageId RtkTimerMessage(RtkTimerId id) { return static_cast<RtkMessageId>(id); }

// Durations as ticks: milliseconds rounded up, seconds exactly.
constexpr uint32_t RtkMsToTicks(uint32_t ms) {
  return static_cast<uint32_t>((static_cast<uint64_t>(ms) * kRtkTicksPerSecond + 999) / 1000);
}
constexpr uint32_t RtkSecondsToTicks(uint32_t s) { return s * kRtkTicksPerSecond; }
static_assert(RtkSecondsToTicks(60) == 7680);

// Starts a one-shot timer whose expiry is posted to the queue of `task`
// (the task hosting the owner). A flag of 0 adds one tick, so the timer
// never runs shorter than asked. Starting an id that runs leaves it
// running unchanged. Always 10.
int RtkStartTimer(RtkTimerId id, uint8_t task, uint32_t ticks, uint8_t flag);
// Stops the timer: 10, or 129 when the driver refuses (an idle id).
int RtkStopTimer(RtkTimerId id);
// Ticks left, 0 when the timer does not run.
uint32_t RtkTimerExtractValue(RtkTimerId id);
// The driver's tick counter.
uint32_t RtkGetTicks();
// RtkAckTimer and RtkOpenTimerDevice: rtk_internal.h.

// Closes the timer device (end of the kernel, tests).
void RtkCloseTimerDevice();
