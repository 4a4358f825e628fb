// The routing stage of the MMI dispatcher and the event tables it shares
// with the root stage: global timers, indications that every screen must
// serve, key bookkeeping, the no-action timeout and the emergency 1-1-2
// sequence on a locked keypad. Both stages act by starting handler scripts
// of the loaded script images, named in the tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/rtk/rtk_timer.h"

// ---- Event tables -------------------------------------------------------------

// A table entry: a message id and the handler script's name (null: the
// entry starts nothing; a name no loaded image holds starts nothing too).
struct LkIndEntry {
  RtkMessageId id;
  const char* script;
};
struct LkIndTable {
  const LkIndEntry* entries;
  size_t count;
};

extern const LkIndTable ga_ind_init;
extern const LkIndTable ga_ind_wait;
extern const LkIndTable ga_ind_operational;
extern const LkIndTable ga_ind_operational_no_disp;
extern const LkIndTable ga_ind_wap;
extern const LkIndTable ga_ind_wap_no_disp;
extern const LkIndTable ga_ind_failure;
extern const LkIndTable ga_cnf;
extern const LkIndTable ga_err;
extern const LkIndTable ga_cnf_wap;
extern const LkIndTable ga_err_wap;

// The entry of the id, or null.
const LkIndEntry* lk1_FindEvent(const LkIndTable& table, uint16_t id);
// The indication table of an MMI state (ga_ind_failure for FAILURE and any
// state without its own), and its no-display table (null when it has none).
const LkIndTable& lk1_IndTableOfState(uint8_t state);
const LkIndTable* lk1_NoDispTableOfState(uint8_t state);

// Timers of the keypad lock: MMI_UNLOCK_HINT_TIMER, MMI_UNLOCK_SEQUENCE_TIMER.
constexpr uint32_t kLkUnlockSequenceMs = 5000;  // 640 ticks
constexpr uint32_t kLkNoActionMs = 120000;      // 15360 ticks
static_assert(RtkMsToTicks(kLkUnlockSequenceMs) == 640 && RtkMsToTicks(kLkNoActionMs) == 15360);

// Auto-answer: the setting (1 to 7, bits 0 to 2 of byte 3 of settings block
// 0x0F0B) counts steps of 3 seconds of ringing before the call is answered.
constexpr uint16_t kLkAutoAnswerBlock = eep::block::HEE_SETTINGS_ACCESSORIESBITFIELD;
constexpr unsigned kLkAutoAnswerByte = 3;
constexpr uint32_t kLkAutoAnswerStepMs = 3000;
// Ringer states of APPI_CALL_RINGER_UPDATE_IND: 0 off, 14 a single ring.
constexpr uint8_t kLkRingerOnce = 14;
// The call alert's cadence on MMI_VIB_TIMER: the vibrator's on and off
// phases, quiet mode's phases, the alert LED's blink (alert type 3) and
// the vibrations after which "vibrate then ring" rings.
constexpr uint32_t kLkCallVibOnMs = 1500;
constexpr uint32_t kLkCallVibOffMs = 2000;
constexpr uint32_t kLkCallVibQuietMs = 1000;
constexpr uint32_t kLkCallLedMs = 500;
constexpr uint8_t kLkCallVibBeforeRing = 3;
// Call alert types (settings index 7).
constexpr uint8_t kLkAlertRing = 0;
constexpr uint8_t kLkAlertVibrate = 1;
constexpr uint8_t kLkAlertVibrateThenRing = 2;
constexpr uint8_t kLkAlertLight = 3;
inline constexpr const char* kLkRingMelodyScript = "mcc_call_ring_melody";
constexpr uint8_t kLkNetRegistered = 54;
// The call-meter tick: each expiry of MMI_AOC_TIMEOUT sends the front end
// its timer tick and starts the timer again while the user has a call on
// a registered handset.
constexpr uint32_t kLkCallTickTicks = 128;  // one second, exact
// Starts MMI_AOC_TIMEOUT when the user has a call on a registered handset
// and it does not run.
void lk1_StartCallTick();

// Key codes and characters of APPI_EDP_KEY_INFO_IND that the stages test
// (the digit key's code: kLkKeyDigit).
enum : uint8_t {
  kLkKeyClear = 9,
  kLkKeyLeftSoft = 14,
  kLkKeyRightSoft = 15,
  kLkKeyMenu = 17,
  kLkCharStar = 11,
  kLkPressLong = 1,
};

// Handler scripts the stages start by name.
inline constexpr const char* kLkRoutPrologueScript = "mcc_lk_rout_prologue";
inline constexpr const char* kLkSettingsCleanUpScript = "mcc_set_clean_up";
inline constexpr const char* kLkEditorKeyScript = "mcc_ed_ip_3";
inline constexpr const char* kLkEditorKeyPressScript = "mcc_ed_key_press";
inline constexpr const char* kLkEditorReleaseScript = "mcc_ed_ip_4";
inline constexpr const char* kLkBackToIdleScript = "mcc_lk_back_to_idle";
inline constexpr const char* kLkSwitchOffScript = "mcc_lk_switch_off";

// ---- Routing state ----------------------------------------------------------

// What the routing and root stages keep between events.
struct LkRoutState {
  uint8_t unlock_sequence[3];  // digits 1 recorded on a locked keypad
  uint8_t unlock_count;
  uint8_t emergency_unlock;    // 1-1-2 typed: the idle screen shows the emergency screen
  uint8_t unlock_pending;      // the unlock soft key was pressed: "*" unlocks
  uint8_t status_text[14];     // 13 bytes of message 0x10F3 and a NUL
  uint8_t idle_entry_done;     // MMI_IDLE_IN_TIMER expired
  uint8_t verbose_idle;        // keys 6 and 7 alternate the idle screens
  uint8_t spn_display_done;    // MMI_INIT_DELAY_TIMER served once
  uint8_t backup_pending[3];   // settings backups of type 1 and 2 to send
  uint8_t menu_type;
  uint16_t error_word;         // parameter word of the last error answer (lk2_13ErrorText)
  uint8_t ringer_state;        // of the last APPI_CALL_RINGER_UPDATE_IND
  uint8_t call_alert;          // the call alert's MMI_VIB_TIMER cadence runs
  uint8_t call_led;            // the light-only alert's LED is lit
};
extern LkRoutState gs_lk_Rout;
void lk1_ResetRout();

// ---- Stages ---------------------------------------------------------------------

// A settings backup (type 1 or 2) for the provisioning process, sent when
// the idle screen is next shown.
void lk1_RequestSettingsBackup(uint8_t type);

// Routing stage: 1 when the event is taken, 2 when it goes on to the
// running script and the root stage.
uint8_t lk1_1rout_fsm();
// Root stage and idle-screen stage.
void lk1_3root_fsm();
void lk1_4idle_screen();

// Starts a handler script by name with an empty text; false when no loaded
// image holds it.
bool lk1_StartHandler(const char* name);
// The same with a text for the fresh edit buffer.
bool lk1_StartHandlerWithText(const char* name, const char* text);
// The last handler scripts the stages chose, oldest first, whether a loaded
// image held them or not (look trace, tests).
constexpr unsigned kLkHandlerHistory = 32;
unsigned lk1_HandlerHistory(const char* out[kLkHandlerHistory]);
void lk1_ClearHandlerHistory();
