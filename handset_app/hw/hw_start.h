// Hardware start: the start flags, the kernel's mutex table, the
// power-management interrupt thread pmu_IST over /dev/pmu and the board
// revision read from /dev/auxadc5; the kernel's error report.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"

// ---- Start flags (hw_SetStartFlags) ---------------------------------------


// Message id that task 0 sends from ENV to ENV once the kernel runs.
extern std::atomic<uint16_t> gv_hw_StartRequestId;
// 1 on a normal start: the battery and field supervisor takes its default
// status word.
extern std::atomic<uint8_t> gv_hw_NormalStart;
// Read and written by the environment's backlight handling.
extern std::atomic<uint8_t> gv_hw_BacklightOn;

// ---- Module state ---------------------------------------------------------

// Task hosting process 36 (HECI); 0 until the SIM interface start sets it.
// pmu_IST forwards interrupts only once it is set.
extern std::atomic<uint8_t> gv_hw_HeciTaskNumber;
// Board revision level 1..5; 0 until hw_ReadBoardRevision ran.
extern std::atomic<int> gv_hw_BoardRevision;

// The PMU handle, open from pmu_StartInterruptThread to
// pmu_StopInterruptThread (-1 outside): every PMU register operation uses it.
int pmu_Handle();

// ---- Operations -----------------------------------------------------------

extern "C" {

void hw_SetStartFlags(void);
// Opens the PMU handle and creates pmu_IST (first-in first-out, priority
// 93); returns 0.
int pmu_StartInterruptThread(void);
// Measures /dev/auxadc5 and stores the board revision level.
void hw_ReadBoardRevision(void);
// Kernel mutexes 0..26 in their initial states, then the file-server
// start-up with its record; called from inside the kernel start.
void hw_InitKernelMutexes(void);
// The kernel's error callback: reports the error as a defence.
void rtk_ReportKernelError(uint8_t severity, uint32_t code);
// Legacy entry without a caller: prints a warning.
void din2_2EnableInterrupt(uint16_t source, int value);
// Returns at once: the initial value of callback slots.
void hw_NoOp(...);

}  // extern "C"

// Asks pmu_IST to end, wakes it and waits for it; closes the PMU handle.
void pmu_StopInterruptThread();

// The defence code of a kernel error: the kernel's module byte, then bits
// 8..15, 24..31 and 0..7 of the error code.
constexpr uint32_t hw_KernelErrorDefence(uint32_t code) {
  return uint32_t{MODULE_RTK} << 24 | (code & 0x0000FF00u) << 8 | (code >> 24) << 8 | (code & 0xFFu);
}
static_assert(hw_KernelErrorDefence(0x11223344) == 0x22331144);
