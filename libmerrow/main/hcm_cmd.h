// The main task's debug commands (module HCM): trace levels, the
// call-simulation options, the system-initialisation message, the hook
// and dialling commands that drive the handset as a user would, and the
// call generator tCallGen.
#pragma once

#include <cstdint>

// The call manager's services that dialling uses; the program installs
// them at start. Without them a dial finds no active call and dials
// nothing.
struct HCM_CallMgrOps {
  // True while a call appearance is active.
  bool (*isActive)(void) = nullptr;
  // The call generator flag, set by the call manager when a generated
  // call is connected.
  int (*getCallGenFlag)(void) = nullptr;
  void (*setCallGenFlag)(int flag) = nullptr;
  // One key event into the keypad buffer: event 1 press, 2 release.
  void (*storeKey)(uint8_t event, uint8_t code) = nullptr;
};

// Key codes of dialling: digits 0 to 9, the call key and the end key.
inline constexpr uint8_t kHCM_DialKeys[10] = {23, 1, 2, 3, 8, 9, 10, 15, 16, 17};
inline constexpr uint8_t kHCM_KeyCall = 6;
inline constexpr uint8_t kHCM_KeyEnd = 30;
inline constexpr uint8_t kHCM_KeyPress = 1;
inline constexpr uint8_t kHCM_KeyRelease = 2;

extern "C" {

// Copies the table (null: none). 0.
int mHCM_SetCallMgrOps(const HCM_CallMgrOps* ops);

// Registers the HCM commands. 0.
int mHCM_CmdAdd(void);

// Call generator parameters.
extern int vHCM_callee;
extern int vHCM_idledr;
extern int vHCM_calldr;
extern int vHCM_cnt;

// "si": mtSYSINIT to the HCM, AAL and QOS queues. 0, or -1 when a send
// failed.
long mHCM_CmdSysInit(void);
// Posts a new extension (at most 13 characters) and password (at most 11)
// to HCM as mtLOCALKEYS and ends the RAS side's wait for the user, as the
// registration screen does. 0, or -1 for a missing or too long text or a
// failed post.
long mHCM_CmdLocalKeys(const char* extension, const char* password);
// Posts mtCONTROL with stLOGOFF, or stRESET when `reset`, to HCM. 0 or -1.
long mHCM_CmdLogoff(int reset);
// "cs": dials the number as a user would; 0, or -1 when no call became
// active.
long mHCM_CmdSetup(const char* number);
// "cr": ends the call. 0, or -1 when the call stays active.
long mHCM_CmdRelease(void);
// Posts a DVRX frame (hex digits, from its 03 00 00 N header on) to the
// HCM queue as the front end does: an mtDVRX/stFRAME message with the
// frame's length at octet 24.
long mHCM_CmdPostDvrx(const char* hex);
// "cg_start": starts tCallGen; 0, or -1 when it cannot start.
long mHCM_CmdStartCallGen(long callee, long idle, long call, long count);
// "cg_stop": the generator ends after its current call.
long mHCM_CmdStopCallGen(void);
// "hf", "hn": a 24-byte message to the audio task's queue.
long sendAudMsgH(long type, long subType, long arg);

}  // extern "C"
