// What the module-call, flow-control and key-wait opcodes read and call of
// the MMI modules and services outside the look engine (accessories,
// network, calls, advice of charge, melody player,
// call-control front end), in one place, each in the least form its
// callers need: the bytes start at 0 and the calls send only what
// their own description gives.
#pragma once

#include <cstdint>

#include "handset_app/neighbours/neighbour_services.h"  // CallMgr_IsActive
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/hw/ring/ring.h"

// The access module's answer byte and the network module's
// no-registration byte are the modules' own (mmi_module_data.h).
// Call and advice-of-charge modules: the IrMC state bytes.
extern uint8_t cal_IrmcState;
extern uint8_t aoc_IrmcState;
// 1 when a call line is active (in the given call state, or in any when
// none is given); this form answers 0.
uint8_t cal_IsAnyCallActive(uint8_t state = 0);
// The call states lk_IsAnyCallActive asks about.
constexpr uint8_t kCalActiveStateA = 4;
constexpr uint8_t kCalActiveStateB = 7;
constexpr uint8_t kCalActiveStateC = 1;

// Melody player: smafplaying2 (the ringtone player's, ring.h), the stop
// and volume requests (mel.h); the melody volume 1 to 5.
extern uint8_t mel_vol;

// Settings module: the two-bit option that picks the fixed tone 163 (1)
// or 165 (2), and the option byte of melody 166.
extern uint8_t set_MelodyOption163;
extern uint8_t set_MelodyOption166;
// Alert vibrations: the call alert's vibration mode and the vibrations
// done (the MMS alert's are the MMS table's, lk_mms_services.h; the SMS
// alert's are the SMS module's).
extern uint8_t cal_VibrationMode;
extern uint8_t mmi_call_vib_counter;

// The battery status byte (99: not known yet) and the clock-event flag
// the battery-information display reads.
uint8_t lk_BatteryStatusByte();
uint8_t lk_ClockEventFlag();
