// The MMI process: its start, its one state whose default row is the
// dispatcher, the look flag accessors, the idle bookkeeping reset and the
// look services for the modules.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/rtk/rtk.h"

// The MMI process's state: one default row naming lk1_0dispatch.
extern const RtkTransition s_lk_MmiState[];

// The MMI process start (process 27 on task 10), before the task loop.
void lk0_1InitMmi();
// What runs once the flash writer has loaded the settings, after the
// stored UI language is taken, in the MMI task: the live values a module
// keeps of its stored settings. One hook; nullptr removes it.
void lk_SetSettingsLoadedHook(void (*hook)());
// Resets the idle bookkeeping.
void lk0_2ResetLook();
// Clears the look state record and sets MMI_STATE_INIT.
void lk2_10init_mmi_root_fsm();
// The only handler of the MMI process: one event through the stages,
// stored screens resumed, stored events replayed, the automatic keypad
// lock armed and the idle screen redrawn.
const RtkTransition* lk1_0dispatch(RtkReceived* received);

// Scripts the dispatcher starts by name.
inline constexpr const char* kLkKeypadLockScript = "mcc_lk_keypad_lock";
// Auto-lock setting: byte 74 of settings block 0x0F09 (1..4: 5, 30, 60, 120 s).
constexpr uint16_t kLkAutoLockBlock = eep::block::HEE_SETTINGS_PHONE;
constexpr unsigned kLkAutoLockByte = 74;

// The UI text id that explains an error answer: group 0 looks the 16-bit
// cause (an error message id) up, other groups the cause byte; 614
// "Unknown error" when no entry has it.
constexpr uint16_t kLkUnknownErrorText = 614;
uint16_t lk2_13ErrorText(uint16_t cause, uint8_t group, uint8_t cause_byte);

// The answer to the editor's predictive-input menu: APPI_EDP_P9_ENTERMENU_RSP
// to EDP with the menu type (byte 12) and the selection (byte 13).
void lk1_SendP9EnterMenuRsp(uint8_t menu_type, uint8_t selection);

// The melody volume (0..7) from HEE_SOUNDSET_BITFIELDS.
uint8_t getMelVol();
extern uint8_t gv_lk_MelodyVolume;
