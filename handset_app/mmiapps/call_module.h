// The MMI's call module: its module-table entries (column 0), the call
// log and missed-call counter the front end fills, the shared call state,
// the mute flag, the voice path through HAU, the registration hook into
// the front end's logon and the alert decision. README.md states each
// choice.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/callmgr/callmgr_state.h"

struct MccRecord;
struct RtkMessage;

// Operations of the call module's entries (att2).
enum : uint8_t {
  kCalIfCallScreenShown = 0,  // the call screen is up
  kCalIfInCall = 1,           // off hook, ringing or an appearance in use
  kCalIfRinging = 2,          // an appearance rings
  kCalIfSendKey = 3,          // the event's key is the send (off-hook) key
  kCalIfEndKey = 4,           // ... the end (on-hook) key
  kCalIfLeftSoftkey = 5,      // ... the left softkey (the appearance push)
  kCalIfConferenceKey = 6,    // ... the right softkey, with a conference on
  kCalIfConferenceLines = 7,  // the conference's lines are captured
  kCalIfConferenceStep = 8,   // the event's key is up or down
  kCalIfConferenceShown = 9,  // the conference details are on the screen
  kCalTaskDrawCallScreen = 0, // the call screen: the switch's line, the state line
  kCalTaskOffHook = 1,        // off hook: hook byte, tAudio, the voice path
  kCalTaskOnHook = 2,         // on hook, the call screen left
  kCalTaskKey = 3,            // the event's digit key to the front end
  kCalTaskDialEditBuffer = 4, // off hook and the edit buffer's digits dialled
  kCalTaskDropScreens = 5,    // the call screens stored under the one shown dropped
  kCalTaskPushAppearance = 6, // a push of the highlighted appearance (hold, take back)
  kCalTaskConferenceLine = 7,     // the captured line shown, in the format window
  kCalTaskConferencePosition = 8, // its place among them ("2/3")
  kCalTaskConferenceStep = 9,     // the line before (up) or after (down)
  kCalTaskConferenceAct = 10,     // the act on the line shown (feature 328)
  kCalTaskConferenceCancel = 11,  // the capture given up
  kCalTaskConferenceDrop = 12,    // the party of the line shown dropped
  kCalBsConferenceDetails = 1,    // the capture started (answer: the details' end)
};

// The keys the call module gives a meaning: the send key (kind 8) goes
// off hook and answers, the end key (kind 15) goes on hook; digit keys
// (kind 3) reach the front end while off hook; the left softkey (kind 14)
// pushes the highlighted appearance.
inline constexpr uint8_t kCalKeySend = 8;
inline constexpr uint8_t kCalKeyEnd = 15;
inline constexpr uint8_t kCalKeyDigit = 3;
inline constexpr uint8_t kCalKeyLeftSoft = 14;

// The front end's key code of a digit key's character (1..9 the digits,
// 10 the 0, 11 the *, 12 the #): 0..9, 10 (*) and 11 (#); -1 for another.
int cal_FrontEndKeyCode(uint8_t key_char);

// The conference details (call_conference.cpp).
bool cal_ConfKeyOpens();
// Starts the capture; the details replace the call screen until it is
// drawn again or the handset goes on hook (cal_ConfLeave).
void cal_ConfStartCapture();
bool cal_ConfShown();
void cal_ConfLeave();
void cal_ConfCancel();
bool cal_ConfHasLines();
bool cal_ConfStepKey();
void cal_ConfStep();
void cal_ConfDrawLine();
void cal_ConfDrawPosition();
// The drop (true) or the act on the line shown; a drop lowers the line
// count, and with at most one line left the active appearance's
// conference ends (sub state 0).
void cal_ConfAct(bool drop);

// Binds column 0 and cal0_0init; the MMI's start calls it with the
// other modules'.
void cal_BindModule();

// The front end's entries into the call module (call log, missed calls,
// closing the voice path), filled into its outlet by the start before the
// tasks run.
void cal_FillOutlet(CallMgrOutlet* o);

// The alert decision: FL_CALL_ALERT_KEPT set while no call is under way
// (on hook, nothing ringing, no appearance in use, no call screen), so
// that a display line of the idle handset changes no screen; cleared
// while one is, so that every line refreshes the call screen.
void cal_UpdateAlertKept();
// Off hook, ringing or an appearance of this handset's in use (kCalIfInCall).
bool cal_InCall();

// ---- Call log ---------------------------------------------------------------

inline constexpr size_t kCalCallLogEntries = 20;
inline constexpr size_t kCalTextBytes = 3 * kCaFbTextUnits + 1;
// One logged call, its texts in UTF-8.
struct CalCallLogEntry {
  char name[kCalTextBytes];
  char number[kCalTextBytes];
  int16_t call_type;
  int16_t call_value;
  uint32_t date_time;
};
// Adds a call (the newest first, the oldest dropped beyond 20) and saves
// its block: the flash writer's next pass puts it in the section file.
void cal_AddCallLog(const CaFbCallLog* entry);
// The front end's missed call: the counter of the network state raised by one.
void cal_MissedCall();
size_t cal_CallLogCount();
// Entry n, the newest 0; false beyond the count.
bool cal_CallLogEntry(size_t n, CalCallLogEntry* out);
// Empties the call log, its stored blocks too.
void cal_ClearCallLog();
// Takes the call log again from the settings store (the module's init);
// before the RAM image's first load, from that load on.
void cal_ReloadCallLog();

// ---- Shared call state ----------------------------------------------------------

inline constexpr size_t kCalSharedAreaBytes = 820;
struct CalSharedState {
  uint32_t flags;
  uint8_t area[kCalSharedAreaBytes];
};
extern CalSharedState gv_cal_Shared;
void cal_ClearSharedState();

// ---- Registration ---------------------------------------------------------------

// The network module's registration hook: with an extension, a new or a
// returning user (against the extension kept here), then the logon and
// the end of unnamed registration; without one, unnamed registration.
void cal_OnRegistration(const char* extension);
// The same with the current profile's extension.
void cal_RegistrationHook();
// sip_start_flag follows the registration state: 1 while registered (2).
void cal_FollowRegistration(uint32_t state);

extern "C" {
// 0 closes the voice path (MOBI_HAU_CLOSE_REQ to HAU), other values open
// it (MOBI_HAU_OPEN_REQ, the call user).
void cal_SendAudioPathReq(uint8_t mode);
// Prints the call and network status (console command "mmi_status").
void cal_ShowMmiStatus(void);
// Console "call_log": the call log's entries, the newest first, one a line:
// "N: dialled|answered|missed number=NUMBER name=NAME date=Y-M-D H:M".
void cal_ShowCallLog(void);
}
// Adds "mmi_status" and "call_log".
void cal_AddConsoleCommands();
