// Browser timers: 35 slots on the porting layer's one timer, ordered by
// expiry, each holding its delay after the slot before it; the 16-entry
// timer function table; the browser clock.
#pragma once

#include <cstdint>

using BrowserTimerFn = void (*)(uint32_t user, uint32_t id);

inline constexpr uint32_t kNullTimerId = 0;
inline constexpr int kTimerFuncCount = 16;
inline constexpr uint16_t kTimerFuncCardTimer = 2;
inline constexpr uint16_t kTimerFuncMarquee = 7;
inline constexpr uint16_t kTimerFuncMarquee2 = 8;
inline constexpr uint16_t kTimerFuncWake = 14;
inline constexpr int kMaxMarqueeTimers = 10;
inline constexpr int16_t kTimerServiceFile = 952;
// Ticks further apart than this (2^32 - 86,400,002 ms) are a wrap.
inline constexpr uint32_t kTickWrapLimit = 0xFAD9A3FEu;
inline constexpr uint32_t kTimerRearmOutOfRange = 1000;
inline constexpr int16_t kClassTimerWake = 66;

// A row of the timer function table: its position and its callback (none
// until the row's owner installs it).
struct TimerFuncEntry {
  uint16_t func;
  BrowserTimerFn callback;
};
const TimerFuncEntry* TimerFuncs();
// Puts a row's callback into the table; the owners of the rows install
// theirs at start (14 is the table's own).
void TimerFuncInstall(uint16_t func, BrowserTimerFn callback);

// The new id, or kNullTimerId when all slots are in use or ten marquee
// timers run. A delay below 1 counts as 1.
uint32_t TimerSet(int32_t delayMs, BrowserTimerFn callback, uint32_t userData);
uint32_t TimerSetByIndex(int32_t delayMs, uint16_t func, uint32_t userData);
// 0 when stopped or id is kNullTimerId, -1 when no running timer has it.
int TimerCancel(uint32_t id);
// The ms left, or 0 when no running timer has the id.
uint32_t TimerGetRemaining(uint32_t id);
// Runs the due callbacks, re-arms the porting timer and takes one event
// step.
void TimerTick();
// Runs TimerTick when the first slot is overdue.
void TimerCheckDue();
// The number of running timers.
int TimerCount();

void TimerServiceCreate();
void TimerServiceReset();
void TimerServiceDestroy();

// The browser clock in seconds: the porting layer's time, else the tick
// count in seconds.
uint32_t ClockNowSeconds();
