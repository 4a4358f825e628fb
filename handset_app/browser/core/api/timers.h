// The kit's browser timers: a table of 35 slots ordered by due time, each
// holding its delay after the one before it; the porting layer's timer is
// armed for the first slot.
#pragma once

#include <cstdint>

using BrowserTimerFn = void (*)(uint32_t user, uint32_t id);

inline constexpr int kTimerFuncCount = 15;
inline constexpr uint32_t kTimerFuncWake = 14;
inline constexpr int16_t kTimerNestingFile = 952;
inline constexpr uint32_t kTimerRearmOutOfRange = 1000;

// The timer id (nonzero), or 0 when the table is full or an eleventh
// marquee or animation timer is asked for.
uint32_t TimerSet(uint32_t delayMs, BrowserTimerFn callback, uint32_t user);
uint32_t TimerSetByIndex(uint32_t delayMs, uint32_t index, uint32_t user);
// Puts a callback in the timer function table (the window manager's and
// the navigation's entries).
void TimerFuncInstall(uint32_t index, BrowserTimerFn callback);
void TimerCancel(uint32_t id);
// Runs the callbacks of the due timers, re-arms the porting timer and runs
// the event loop once.
void TimerRunDue();
int TimerCount();
