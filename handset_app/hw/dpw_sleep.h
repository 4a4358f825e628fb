// The sleep vote: every module that needs the processor awake sets its own
// bit in a 32-bit voter mask; while any bit other than 0, 1 and 3 is set,
// the board's power driver (/dev/comctl) is told that sleep is forbidden.
#pragma once

#include <cstdint>

// Bits that do not keep the handset awake.
constexpr uint32_t DPW_NON_VOTER_BITS = 0x0000000B;

extern "C" {

// Opens /dev/comctl (task 0 does it first).
void dpw_OpenPowerControl(void);
// Adds the voter bits; the first voter forbids sleep.
void dpw0_1SleepModeForbiden(uint32_t bits);
// Removes the voter bits; when no voter is left, the DSP goes to its
// lowest power level and sleep is allowed.
void dpw0_2SleepModeAllowed(uint32_t bits);
// The voter mask as it stands.
uint32_t dpw_SleepVoteMask(void);

}  // extern "C"

// Closes /dev/comctl again and forgets the votes (end of program, tests).
void dpw_ClosePowerControl();
