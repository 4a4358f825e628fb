// Single bytes that the environment process shares with the cycle process
// (lights) and the keypad driver. Each has one definition here; each is
// written whole and read whole, without a lock.
#pragma once

#include <atomic>
#include <cstdint>

// ---- Written by the environment process, read by the lights ---------------

// The backlight switches act only while it is 0 (on) or 1 (off); the
// power-on sets it to 0.
extern std::atomic<uint8_t> gv_hen_BacklightLock;
// 1 while the last battery status reported charging.
extern std::atomic<uint8_t> gv_hen_Charging;
// The byte of the last keypad-lock indication; bit 0: keypad locked.
extern std::atomic<uint8_t> gv_hen_KeypadLock;

// ---- Shared with the keypad driver ------------------------------------------

// 1 puts the keypad driver in line-test mode; written by the environment.
extern std::atomic<uint8_t> gv_hen_LineTestFlag;
// 1 while the environment's power-key hold timer runs: set by the PMU's
// power-key handler that starts the timer, cleared by the keypad driver
// when the key is released.
extern std::atomic<uint8_t> gv_hen_PowerKeyHoldFlag;

// ---- Shared with the cycle process's statistics -----------------------------

// Minutes between two saves of the engineering statistics: 15 at their
// start and after a call, 1 during a call (written by the environment at
// call start and end, by the cycle process at its first save and at an
// error request).
extern std::atomic<uint8_t> gv_hen_StatisticsInterval;
