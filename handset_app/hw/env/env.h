// The environment process ENV: the power-on sequence, the switch-off and
// the power off, the restart after repeated blocking defences, the
// accessory rules, the battery, call and radio relays and the line test.
// A state machine of kernel task 3; its calls into the other hardware
// handlers and the display go through the neighbour services table.
#pragma once

#include <atomic>
#include <cstdint>

#include "handset_app/hw/shared_bytes.h"
#include "handset_app/rtk/rtk.h"

// The initial state (ENV_STATE_INIT).
extern const RtkTransition s_env_InitState[];

// State numbers of the defences and of hen_GetEnvState.
enum : uint8_t {
  kEnvStateOther = 0,
  kEnvStateInit = 1,
  kEnvStateTat = 2,
  kEnvStateSsitt = 3,
  kEnvStateOn = 4,
  kEnvStateOnCharger = 5,
  kEnvStateSwitchingOff = 7,
};

// Environment flags.
enum : uint8_t {
  kEnvFlagSwitchedOn = 0x80,
  kEnvFlagCharger = 0x40,
  kEnvFlagOnkeyHold = 0x20,
};

// Accessory bits.
enum : uint32_t {
  kEnvAccCharger = 0x0001,
  kEnvAccHeadset = 0x0002,
  kEnvAccCarkit = 0x0010,
  kEnvAccVibrator = 0x2000,
  kEnvAccWrongCharger = 0x4000,
};

extern "C" {
// ENV's start-up: its calls into the register-access process, the keypad,
// the SIM card and the cycle process's display state go to their modules,
// and the keypad driver ends the power-key hold through ENV.
void hen_Init(void);
// The power key released while the hold timer runs (the keypad driver, in
// the register-access process's task): the timer stops and PMU register 3
// gets bit 1, written directly there.
void hen_EndPowerKeyHold(void);
// The final power-off step (PMU register 3 bit 0).
void hen_PowerOff(void);
// The restart after repeated blocking defences: display off, system stop,
// Wi-Fi down, PMU status read, and 10 s of board time later the reset.
void hen_DefenceRestart(void);
// Saves the debug error log's block with index and kind 0.
void hen_ResetDebugErrorLog(void);
// The backlight lock byte.
uint8_t hen_GetBacklightLock(void);
// The state number of ENV's current state.
uint8_t hen_GetEnvState(void);
// The hardware self-test: the screen red, green, blue, white and black a
// second each, the backlight raised for 3 s, melody 1 at volume 5 for 2 s,
// the vibrator for 2 s, on the board clock; returns when done.
void hw_RunSelfTest(void);
}

uint8_t hen_EnvFlags();
uint32_t hen_AccessorySet();
uint8_t hen_KeypadLockState();  // bit 0: keypad locked
uint8_t hen_ChargingFlag();
// Entry 0..5 of melody level table 0 (MelodyLevel), 1 (power-on levels),
// 2 (key-tone volumes) or 3 (earpiece volumes).
uint8_t hen_MelodyLevel(int table, int entry);

// The 6-bit field n (1..5) of a big-endian 32-bit settings word.
constexpr uint8_t hen_LevelField(uint32_t word, int n) {
  return static_cast<uint8_t>(word >> (26 - 6 * (n - 1)) & 0x3F);
}
static_assert(hen_LevelField(0xFC000000u, 1) == 0x3F && hen_LevelField(0x0000000Fu << 2, 5) == 0x0F);
