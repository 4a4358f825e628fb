// Services of the program that loads this library. They are defined by the
// program (and by test programs), never here; the library binds to them by
// name when it is loaded.
#pragma once

#include <stdint.h>

extern "C" {

// One line to the system log under `ident`, printf-style.
void orvex_syslog(const char* ident, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Clock ticks per second of the program: 1000.
int sysClkRateGet(void);

// Registers the program's platform commands (traces, dumps, syslogd) in
// the debug shell; called once by the shell's task before the first
// session. 0.
int mCMD_PlatformInit(void);
// Registers the program's network commands (Wi-Fi) in the debug shell;
// called once by the shell's task, before mCMD_PlatformInit. 0.
int mCMD_NetworkInit(void);

// ---- H.323 parameter items and string tables of the settings store -------
//
// Items 0 to 25. Each item fills one output of its kind (the others may be
// null): text for 0, 5, 6, 7 and 24 (105, 18, 14, 14 and 128 bytes are
// copied, so the buffer holds at least that many); 32-bit for 1 to 4, 9 and
// 25; 16-bit for the others. Addresses (items 1 to 4) are IPv4 addresses in
// network byte order (in_addr_t), 0 meaning none. Item 1 copies the whole
// call-server list: the 32-bit output points to kH323CallServerCount words.
// Item 3 writes nothing. 1, or 0 for an unknown item (nothing filled).
inline constexpr int kH323CallServerCount = 30;
inline constexpr int kH323ItemCount = 26;
int read_orvex_h323_db(uint8_t item, char* text, uint32_t* value32, uint16_t* value16);
// Stores an item: items 1 (the first call server), 2, 4 and 6 to 24, from
// the input of their kind (text items copy their fixed size from `text`,
// which holds at least that many bytes); 0 when stored, -1 when nothing
// was (items 0, 3, 5, 25, unknown items, a null text, a password that
// cannot be kept).
int write_orvex_h323_db(uint8_t item, const char* text, uint32_t value32, uint16_t value16);
// Copies the 16 bytes of entry 0 to 9 of string table 0 to 3 into `buffer`
// (16 bytes; not terminated when all are used). 1, or 0 for another table
// or entry (nothing copied).
inline constexpr int kH323ParamTableCount = 4;
inline constexpr int kH323ParamEntryCount = 10;
inline constexpr int kH323ParamEntrySize = 16;
int read_h323_param_str(uint8_t table, uint8_t entry, char* buffer);

// ---- Neighbours of the call manager ---------------------------------------

// A start-up progress event (0 to 55) with its text (at most 150
// characters) for the MMI. Events: 40 log-in progress, 41 every server
// marked, 42 address translation, 43 registration rejected, 44 rejected
// and extension asked, 45 ask for extension and password, 48 ask again,
// 49 server unregistration text, 50 unregistered, 51 extension in use,
// 54 registration complete.
void send_update_ind(const char* text, int event);
// The UI text of an id in the current language (UTF-8); never null (an
// id beyond the table gives "*ERROR*").
const char* lk_get_text(int text_id);
// Restarts the handset: logs `cause` (what made the restart needed) and
// asks init to stop the system. Does not return in the program; a test
// program's version may.
void Net0_Do_Restart_Phone(const char* cause);
// One button of the registration confirm's button list: its number and
// feature code. At most kCallMgrButtonMax are handed over.
struct CallMgr_Button {
  uint16_t buttonNumber;
  uint16_t featureCode;
};
inline constexpr int kCallMgrButtonMax = 25;
// The call manager takes the button list (count 0 to kCallMgrButtonMax).
void CallMgr_ButtonInfoRes(const CallMgr_Button* buttons, int count);
// Tells the MMI's network module that the handset is registered.
void Net0_Send_Regi_Ind(void);
// Shows the unnamed registration: the server forgot the extension.
void Net0_Disp_Unnamed_Regi(void);
// The call manager's hook state: 1 off hook, 0 on hook.
int OffHook(void);
// The call module's mute flag: 1 while the microphone is muted, else 0.
int cal_MuteState(void);
// The handset's sleep vote: a voter's bits forbid sleep mode until they
// are given back.
void dpw0_1SleepModeForbiden(uint32_t bits);
void dpw0_2SleepModeAllowed(uint32_t bits);
// Wi-Fi power save on (1) or off (0); 0.
int wlc_set_PM(int mode);
// 1 when the current link uses WMM.
int get_wmm_state(void);

}  // extern "C"
