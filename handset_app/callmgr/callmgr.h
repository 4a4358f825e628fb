// The call control front end: the DVRX terminal's records and state
// (callmgr_state.h), the appearance model, the downlink frame parser and
// the rozede frame builders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/callmgr/callmgr_state.h"

// ---- Records (appearance model) ------------------------------------------------

// Clears gv_CallMgr and initialises every record, as at start.
void CallMgr_ResetState();
void CaFb_InitAll();
void CaFb_ClearRecord(int index);
void CaFb_StoreLamp(int index, int value, int selector);
void CaFb_LampUpdate(int index, int value, int selector);
void CallMgr_LampWD(int index);
void CallMgr_Tick();
void CaFb_ResetCall(int index);
// Starts the call timer shown (word -1); a running or stopped one starts
// from zero when `restart` is set or its word is positive.
void CaFb_StartCallTimer(int index, bool restart);
void CaFb_SetCallInfo(int index, int type, int value, const uint16_t* data);
void CaFb_LogCall(int index);
// The seven-unit timer text of hours, minutes and seconds.
void CaFb_TimerText(const int32_t hms[3], uint16_t out[kCaFbTimerUnits]);
void CaFb_SetCallTexts(int index, const uint16_t* line, bool raw);
void CaFb_SetNameNumber(int index, const uint16_t* name, int nameLength, const uint16_t* number,
                        int numberLength, bool raw);
// Stores a server label (UTF-8 when flag bit 7 is set, else the terminal
// character set) with its flags, pages and slots.
void CaFb_LabelBtn(int index, const uint8_t* text, int length, uint8_t flags, const int page[2],
                   const int slot[2]);
void CaFb_LabelAlt(int index, const uint8_t* text, int length, uint8_t flags);
// UTF-8 of one to three bytes into UTF-16. 0 done, 1 source ends inside a
// sequence, 2 target full, 3 invalid. `used` and `written` report progress.
int CaFb_Utf8ToUtf16(const uint8_t* src, int srcLength, uint16_t* dst, int dstCapacity, int* used,
                     int* written);
uint16_t CaFb_DvrxChar(uint8_t byte, bool capital);

int CaFb_GetState(int index);
int CaFb_GetPrevState(int index);
int CaFb_GetSubState(int index);
void CaFb_SaveSubState(int index, int state);
int CaFb_IsCa(int index);
int CaFb_GetFlags(int index);
int CaFb_GetDigitCount(int index);
void StoreDigit(int index, uint16_t digit);
void CaFb_ClearDigits(int index);
int CaFb_StoreDisplayText(int index, const uint16_t* text, int length);
// The highlighted appearance (top index plus highlighted line), -1 when none.
int CallMgr_Highlighted();

int CallMgr_IsHeld();
int CallMgr_IsRinging();
int CallMgr_IsSoftHeld();
// The active-call query; the program's CallMgr_IsActive and the
// call-manager library's operations reach it once installed.
int CallMgr_QueryActive();
int CallMgr_HasOwnCall();

// ---- Downlink frames -----------------------------------------------------------

inline constexpr int kDvrxFrameSize = 204;
inline constexpr uint8_t kDvrxTerminal = 0x38;
inline constexpr uint8_t kDvrxHeader = 0x11;
inline constexpr uint8_t kDvrxPort = 0x20;

// Stores a downlink frame: byte 0 its length N (counting itself), at most
// `available` bytes readable. 1 when stored; 0 when N < 4, N > 204 or N
// exceeds what was received (the stored frame is then emptied).
int CallMgr_StoreFrame(const uint8_t* frame, int available);
// Parses the stored frame; the number of messages parsed.
int CallMgr_ParseFrame();
// The call server's channel closed (run on tPhone, which tPParse hands
// it to): the calls end as the switch's release ends them (ringer off,
// each call appearance's lamps off and its state derived), the terminal
// goes on hook as on a terminal disconnect, and the redraw signal follows.
void CallMgr_SwitchLost();
// One message of `remaining` bytes; the bytes taken, 0 to stop the frame.
int GetNextEvent(const uint8_t* p, int remaining);
const uint8_t* CallMgr_StoredFrame();
// The 3-bit lamp value of a 4-bit lamp code, -1 for an ignored code.
int CallMgr_LampValue(int code);

// ---- Switch display --------------------------------------------------------------

// One display element (UTF-8 when `extended`, else the terminal set).
void CallMgr_VrkE3msg(const uint8_t* text, int length, bool extended);
// ESC T: name column, name length, number column, number length, 'X'.
void CallMgr_CallerNameLookup(const uint8_t* p, int length, bool extended);
// A date and time element: type 7, flags, h, m, s, day, month, year-2000.
void CallMgr_SetDateTime(const uint8_t* data, int length);
void CallMgr_DisplayControl(int value);
void CallMgr_BuildTimeText();
void CallMgr_UpdateClock();
void CallMgr_SetLookDateFormat();
// The call screen's top line into out (41 units, 0-terminated): 1 when it
// is the clock, 0 when display text.
int CallMgr_GetTopLineText(uint16_t* out);
void CallMgr_ShowNcaTopLine();
void CallMgr_RemoveCATopLn();
// Starts collecting a conference list, or seeking a captured line to drop
// it or to act on it (the MMI presses the first "next line" itself).
void CallMgr_StartConfCapture();
void CallMgr_StartConfSeek(int entry, bool drop);
inline constexpr int kFeatureConfNext = 325;
inline constexpr int kFeatureConfAct = 328;
inline constexpr int kConfLinesMax = 10;
// Labels from programming: index 0..23, text and its length, flags.
void CallMgr_SetBtnLabel(int index, const uint8_t* text, int length, uint8_t flags);
// An expansion-unit label: this handset has none, nothing changes.
void SetFkeuLabel(int index, const uint8_t* text, int length, uint8_t flags);
// Flags' low bits: 0 alternate label (half width), 1 alternate labels off,
// 2 a user label, 3 an expansion button's user label (refused).
void ProgAltBtnLabel(int index, const uint8_t* text, int length, uint8_t flags);
// A user label (14 units; an empty one drops it) and its file. 1 stored,
// 0 refused (expansion records and beyond).
int SaveLabel(int index, const uint16_t* label);

// ---- Rozede frames -------------------------------------------------------------

inline constexpr int kDvrxUplinkMsgSize = 540;
void CallMgr_SendButtonPush(int code, int modifier);
void CallMgr_SendHookState(int subType, int answerFlag);
void CallMgr_SendProgAck(int result);
void CallMgr_SendPhoneId();
// The key frame (press 1, release 0) and, with key tones on, its tone request.
void CallMgr_SendKeyFrame(int code, int press);
// A PROTOBTN message to tPParse, which sends the frame in key order.
void CallMgr_PostProtoBtn(int subType, int first, int second);
// Press and release handling by key-code class (bits 8-14).
void CallMgr_KeyDown(int code);
void CallMgr_KeyUp(int code);
// A dialled character: into the selected appearance's digits and, while
// CallMgr_OKforDD, echoed at the dialled-digits cursor of the switch display.
void CallMgr_DialDigit(char c);
// Normal display (or unnamed registration), switch cursor at most 2, off hook.
int CallMgr_OKforDD();

// ---- Hook, keys and buttons -----------------------------------------------------

// Stores the hook byte, sets the off-hook indicator and, going off hook,
// switches the Wi-Fi power save off.
void CallMgr_SetHookState(int offHook);
// mtSWHOOK 22 (off hook) or 23 (on hook) with the value as its data word to
// tAudio; on hook the voice path is closed first.
void CallMgr_SendHookToAudio(int value);
// A key event (type 12, sub type = action) to tPhone. 1.
int CallMgr_SendKeyEvent(int action, int key);
// A 24-byte lamp message (type 16) of the sub type to tPhone; sub type 60
// advances the call and hold timers. 1.
int CallMgr_SendLampMsg(int subType);
// The server's fixed buttons 2 to 5 (codes 4, 6, 8, 10).
void CallMgr_SendButton2();
void CallMgr_SendButton2Alt();
void CallMgr_SendButton3();
void CallMgr_SendButton4();
void CallMgr_SendButton5();
// Button code 2 x record + 14.
void CallMgr_PressAppearance(int index);
// Presses the highlighted entry of the current view (record 0 when none).
void CallMgr_PressHighlightedButton();
// Clears the selected appearance's dialled digits.
void CallMgr_ClearSelectedDigits();

// ---- Call screen pages -----------------------------------------------------------

// The redraw signals of a page of the current width mode (nothing for a
// page outside it), with the top line following the displayed call.
void CallMgr_ShowPage(int page);
// Clears every record and the screen state; the page shown is drawn anew.
void CallMgr_ResetScreenState();
// Back (or on) one page, wrapping; a shown call screen redrawn. 0 in
// unnamed registration or with one page.
int CallMgr_PrevPage();
int CallMgr_NextPage();
// 1 shows the call screen, any other mode hides it.
void CallMgr_ScreenMode(int mode);
// Back to page 0.
void CallMgr_ScreenOff();
// The record's display line onto the top line (logged), and a redraw.
void CallMgr_ShowTopLine(int record);

// ---- Indications to the kernel processes (queue 2) --------------------------------

// The redraw signal: through tPhone's queue (record command 4) while a
// CallMgrQueuedRedraws lives on the calling thread, else at once.
void CallMgr_SendUserAlertInd();
// The redraw signal at once, as tPhone sends it behind its lamp changes.
void CallMgr_SendUserAlertNow();
// While one lives on a thread, the thread's redraw signals wait in
// tPhone's queue behind the lamp commands it posted before them: the
// downlink frame parse holds one.
class CallMgrQueuedRedraws {
 public:
  CallMgrQueuedRedraws();
  ~CallMgrQueuedRedraws();
  CallMgrQueuedRedraws(const CallMgrQueuedRedraws&) = delete;
  CallMgrQueuedRedraws& operator=(const CallMgrQueuedRedraws&) = delete;

 private:
  bool outer_;
};
void CallMgr_SendComStartInd();
// The ringer state and value, also kept as the last ones sent.
void CallMgr_SendRingerUpdateInd(int state, int value);
void CallMgr_SendConfDetailsCnf();
void CallMgr_SendSmsWaitingInd(int on);

// ---- Feature table --------------------------------------------------------------

inline constexpr int kSwitchInfoFeatureButtons = 3;
// Asks the switch for its button table: the request type 3, then
// mtCONTROL/stFEATBTN to HCM. `who` names the caller in the log.
void CallMgr_SendSwitchInfoReq(const char* who);
// The record (0 to 23) of a feature code, 0 when none; before the button
// table arrived, the request for it and 0.
int CallMgr_findFB(int featureCode);

// ---- Logon and logoff ------------------------------------------------------------

void CallMgr_MarkNewUser();
void CallMgr_MarkSameUser();
void CallMgr_SetLabelsLoaded();
int CallMgr_IsUnnamedRegi();
// Unnamed registration: record 48 alone, indicator 40 on; leaving it
// clears record 48 and the display state.
void CallMgr_EnterUnnamedRegi();
void CallMgr_LeaveUnnamedRegi();
// A new user's logon (extension other than the last stored, before the
// label download): the label files removed, the labels cleared, the
// extension stored; after the download the user labels dropped unless the
// switch uploads them. A returning user's logon keeps everything.
void CallMgr_LogOn(int unused);
// Drops every user label in use and rewrites the user-label files that
// changed.
void CallMgr_ClearUserLabels();
// The full reset, with the stored labels loaded again.
void LogOff();

// ---- Dialling rules -------------------------------------------------------------

// The dialable string of a number under the rules of block 0x2307 (read at
// the first call): its length in `out`, 0-terminated; 0 for an output
// below 31 bytes or nothing dialable. Rules off: the number unchanged.
// `length` 0: the number is 0-terminated.
int CallMgr_FixUpDialStr(char* out, int size, const char* in, int length);
// The rules are read again at the next call (Init).
void CallMgr_ResetDialRules();
// 1 while a call appearance is Active in sub state "sub_dial".
int CallMgr_IsDialing();

// ---- Threads -------------------------------------------------------------------

inline constexpr int kCallMgrPhoneBuf = 152;
inline constexpr int kCallMgrParseBuf = 280;
inline constexpr int kCallMgrThreadPriority = 81;
inline constexpr size_t kCallMgrThreadStack = 0x10000;
inline constexpr int kCallMgrMaxDialChars = 40;
inline constexpr int kCallMgrDialTextMax = 44;

// tPhone's table: one queue-0 message.
void CallMgr_PhoneDispatch(const uint8_t* msg, int length);
// A voice-memo request of the audio handler, handed to the DSP's service;
// false when the message is none.
bool CallMgr_VoiceMemoRequest(const uint8_t* msg, int length);
// A short-message request of the SMS supervisor (TRANSMIT_REQ, RECEIVE_RSP,
// MEMORY_AVAIL_REQ), handed to h323Main as an mtSMS message; false when
// the message is none.
bool CallMgr_SmsRequest(const uint8_t* msg, int length);
// The MMS controller's token request (MAPI_MMSCTR_STORAGE_REQ), answered on
// the router's queue; false when the message is none.
bool CallMgr_MmsTokenRequest(const uint8_t* msg, int length);
// tPParse's table: one queue-1 message; 0 when the thread must end.
int CallMgr_ParseDispatch(const uint8_t* msg, int length);
// Key pairing over CallMgr_LastKey: 31 press, 32 release, 33 both.
void CallMgr_KeyEvent(int subType, int code);
extern int CallMgr_LastKey;

// Starts tPhone and tPParse (the program's CallMgr_Start once installed). 1.
int CallMgr_StartThreads();
// Resets the state and loads the label files. 0.
int Init();
// The dial-string task: its queue (private to the program), StrDial and
// the sender. 1 when started, 0 when not (the program runs without it).
int CallMgr_StartDialTask();
// Removes the dial-string queue, which ends the task, and waits for it.
void CallMgr_StopDialTask();
// Posts a dial string (at most 44 bytes). 0, or -1 when refused.
int CallMgr_QueueDialString(const char* text, int length);
// Dials one dial-string text: key events to queue 0. The number sent.
int StrDial(const char* text, int length);
// The text in pieces of at most kCallMgrMaxDialChars, each to post (0 when
// taken). The number of pieces, or -1 when post refused one.
int CallMgr_DtmfStringPieces(const char* text, size_t n, int (*post)(const char*, int));
// An APPI_CALL_DTMF_SEND_REQ to SIPRX: its text (byte 12 on, NUL-ended)
// to the dial-string task. False when the message is none.
bool CallMgr_DtmfSendRequest(const uint8_t* msg, size_t length);
// What a dial string of the call supervisor's ends: the toolkit's DTMF
// string (answered APPI_CALL_DTMF_SEND_FINISH_IND) or the number of the
// call it set up (answered APPI_CALL_MO_CONNECT_IND).
enum CallMgrDialEnd : int { kCallMgrDialEndDtmf = 1, kCallMgrDialEndCall = 2 };
// Posts the end of a dial string behind the pieces posted before it. 0,
// or -1 when refused.
int CallMgr_QueueDialEnd(int kind);
// tPhone's answer to a dial string's end, once the key frames before it
// went out: the indication of `kind` to the call supervisor.
void CallMgr_SendDialEnd(int kind);
// APPI_CALL_DTMF_SEND_FINISH_IND to the supervisor: `cause_class` 0 when
// the string was sent whole.
void CallMgr_SendDtmfFinish(uint8_t cause_class);
// An APPI_CALL_MO_SETUP_REQ to SIPRX (the toolkit's call): the line goes
// off hook and dials the number (byte 178 on, NUL-ended); answered
// APPI_CALL_MO_SETUP_CNF, or APPI_CALL_MO_SETUP_ERR when the line is in
// use or the number is not dialable. False when the message is none.
bool CallMgr_MoSetupRequest(const uint8_t* msg, size_t length);
// The line went on hook: the supervisor's call, if one, is over
// (APPI_CALL_DISCONNECT_CNF).
void CallMgr_SupervisorCallEnded();

// ---- Label files ---------------------------------------------------------------

inline constexpr int kLabelTableBytes = kCaFbOwnButtons * kCaFbLabelUnits * 2;  // 672
inline constexpr int kLabelFileBytes = kLabelTableBytes + kCaFbOwnButtons;       // 696
inline constexpr const char* kLabelFileFbUsr = "/data/FBUSR.TXT";
inline constexpr const char* kLabelFileFbAcp = "/data/FBACP.TXT";
inline constexpr const char* kLabelFileEuUsr = "/data/EUUSR.TXT";
inline constexpr const char* kLabelFileEuAcp = "/data/EUACP.TXT";
// Writes the server labels and flags (`withFlags`) or the user labels of
// records first..first+23, whole, 0600, through a temporary file.
// 0, or -1.
int CallMgr_WriteLabelFile(const char* path, int first, bool server);
// Loads one label file into records first..first+23. 0, or -1 when it
// cannot be read.
int CallMgr_ReadLabelFile(const char* path, int first, bool server);
