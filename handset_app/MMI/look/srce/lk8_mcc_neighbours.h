// What the module-call, flow-control and key-wait opcodes read and call of
// the MMI modules and services outside the look engine (sound recorder,
// accessories, network, calls, advice of charge, MMS screens, melody
// player, call-control front end), in one place, each in the least form
// its callers need: the bytes start at 0 and the calls send only what
// their own description gives.
#pragma once

#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/neighbours/neighbour_services.h"  // CallMgr_IsActive
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/hw/ring/ring.h"

// Sound recorder: the AMR playback volume 0 to 4 (settings block 0x0F65),
// and the stop requests to the sound recorder process SR (empty messages).
extern uint8_t gv_Amr_Play_Volume;
void srg_SendStopRecordReq();
void srg_SendStopPlaybackReq();
constexpr uint8_t kAmrPlayVolumeMax = 4;
constexpr uint16_t kAmrPlayVolumeBlock = eep::block::HEE_AMR_PLAY_VOLUME;  // one byte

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

// MMS screens: the voice state shared with them (0 idle, 1 recording,
// 2 playing) and the size of the last recording.
extern uint8_t gv_MmsVoiceState;
extern uint32_t v_srg_size;
// Suspends (0) or resumes (1) the MMS viewer.
void mms3_104CallMmsctrDalPostMsg(uint8_t resume);

// Melody player: smafplaying2 (the ringtone player's, ring.h), the stop
// and volume requests (mel.h); the melody volume 1 to 5.
extern uint8_t mel_vol;

// Settings module: the two-bit option that picks the fixed tone 163 (1)
// or 165 (2), and the option byte of melody 166.
extern uint8_t set_MelodyOption163;
extern uint8_t set_MelodyOption166;
// Alert vibrations: the call alert's vibration mode and the vibrations
// done, the SMS and MMS alert settings (the SMS and MMS counters are the
// toolkit's, lk_toolkit_neighbours.h).
extern uint8_t cal_VibrationMode;
extern uint8_t mmi_call_vib_counter;
extern uint8_t sms_AlertSetting;
extern uint8_t mms_AlertSetting;

// Game framework: the game running and its entries, in the least form
// the game opcodes need (no game of its own: a started game runs until
// its end is asked for).
extern uint8_t gv_GameRunning;
extern uint8_t gv_CurrentGame;
void game_task(uint8_t game);
void Game_6Timer(uint8_t timer);
void Game_8End();
void GameKeyEvent(uint8_t code, uint8_t value, uint8_t kind);
void GameResume(void* data);

// The battery status byte (99: not known yet) and the clock-event flag
// the battery-information display reads.
uint8_t lk_BatteryStatusByte();
uint8_t lk_ClockEventFlag();
