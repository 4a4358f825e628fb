// The call control front end: the DVRX terminal's state (gv_CallMgr), its
// 49 call-appearance and feature-button records (pCaFb), the downlink frame
// parser and the rozede frame builders.
//
// Records and state are guarded by one lock (CallMgr_Lock); it is taken
// before any display or DSP lock and never while one of those is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// ---- Records ---------------------------------------------------------------

inline constexpr int kCaFbCount = 49;
inline constexpr int kCaFbUnnamed = 48;     // the appearance of unnamed registration
inline constexpr int kCaFbOwnButtons = 24;  // records 0..23, button numbers 7..30
inline constexpr int kCaFbCallAppearances = 48;
inline constexpr int kCaFbFirstButton = 7;
inline constexpr int kCaFbLabelUnits = 14;  // 13 units and a zero
inline constexpr int kCaFbLabelMax = 13;
inline constexpr int kCaFbLineUnits = 40;
inline constexpr int kCaFbTextUnits = 30;
inline constexpr int kCaFbTimerUnits = 7;
inline constexpr uint8_t kCaFbFlagCa = 0x08;
inline constexpr uint8_t kCaFbFlagAlt = 0x02;
inline constexpr uint8_t kCaFbFlagUtf8 = 0x80;
inline constexpr uint8_t kCaFbFlagsUnnamed = 0x8c;

// Appearance states; feature buttons use the same values as Off, Wink,
// Flash, Flutter, Denied, On and InvWink.
enum CaFbState : int32_t {
  caIdle = 0, caHeld = 1, caRinging = 2, caSftHld = 3, caBrkFlt = 4, caActive = 5, caInUse = 6,
};
enum CaFbFbState : int32_t {
  fbOff = 0, fbWink = 1, fbFlash = 2, fbFlutter = 3, fbDenied = 4, fbOn = 5, fbInvWink = 6,
};
enum CaFbCallType : int16_t { kCallMissed = 0, kCallAnswered = 1, kCallDialled = 2 };

// The 180-byte call-log entry, the tail of every record.
struct CaFbCallLog {
  uint16_t name[kCaFbTextUnits];
  uint16_t number[kCaFbTextUnits];
  int16_t nameLength;
  int16_t numberLength;
  int16_t callType;
  int16_t callValue;
  uint16_t callData[16];
  uint16_t durationText[kCaFbTimerUnits];
  uint8_t textsFixed;
  uint8_t reserved;
  uint32_t dateTime;
};
static_assert(sizeof(CaFbCallLog) == 180, "the call-log entry is 180 bytes");

struct CaFb {
  int32_t index;
  int32_t slot[2];
  int32_t page[2];
  uint32_t lamps;  // bits 0-2 in-use lamp, bits 4-6 status lamp
  int32_t state;
  int32_t subState;
  int32_t prevState;
  uint8_t lampPending;
  uint8_t resetPending;
  int32_t userLabelPresent;
  uint16_t serverLabel[kCaFbLabelUnits];
  uint16_t userLabel[kCaFbLabelUnits];
  uint16_t altLabel[kCaFbLabelUnits];
  uint16_t displayLine[kCaFbLineUnits];
  uint8_t flags;
  int32_t digitCount;
  uint16_t digits[kCaFbTextUnits];
  int16_t displayTextLength;
  uint16_t displayText[kCaFbTextUnits];
  int32_t callTimer[3];
  uint16_t callTimerText[kCaFbTimerUnits];
  int32_t holdTimer[3];
  uint16_t holdTimerText[kCaFbTimerUnits];
  CaFbCallLog log;
};

// ---- Call-manager state ------------------------------------------------------

struct CallMgrLabelPart {
  int button;  // 0: none held
  int length;
  uint8_t text[kCaFbLabelMax];
};

struct CallMgrState {
  int ringRate;
  bool keyTones;         // key-press tones with each key frame
  uint8_t hookState;     // 1 off hook, 0 on hook
  int labelUpload;       // the switch's label-upload flag
  int callGenFlag;
  bool unnamed;          // unnamed registration: record 48 alone
  bool callAppearance[kCaFbCallAppearances];  // configured call appearances
  uint16_t buttonType[kCaFbOwnButtons];       // feature codes from the button information
  bool buttonInfoReceived;
  int callTimerState[kCaFbCount];
  int holdTimerState[kCaFbCount];
  int selectedCA, toplineCT, toplineCA, displayCA;
  int mwLamp;            // message-waiting lamp value
  int topIndex, highlightLine;  // list view of the call appearances
  bool caView;           // the list shows the call-appearance view
  bool callScreenShown;
  bool normalDisplay;
  int switchCursor;
  int dateFormat;
  uint16_t timeText[16];
  int clock[6];          // year - 2000, month, day, hour, minute, second
  int displayControl;
  uint8_t lastDisplay[204];  // the latest primary display text, raw
  int lastDisplayLength;
  bool lastDisplayExtended;
  uint8_t lastDateTime[204];
  int lastDateTimeLength;
  CallMgrLabelPart labelPart;
  bool labelsComplete;
  int currentPage;
  int widthMode;         // 0 full width, 1 half width
  bool altMode;          // alternate-label mode
  int comStartSent;      // APPI_CALL_COM_START_IND written
};

// The services the front end uses beyond its queues. Every entry has a
// default; tests and higher layers replace them at start.
struct CallMgrOutlet {
  // One message to a call-manager queue (0..5); the bytes sent or -1
  // (the default, until the start installs the queues).
  int (*send)(int qid, const void* buf, int len);
  // One message from a queue into buf; its length, or -1 (the default).
  int (*recv)(int qid, void* buf, int size);
  // The descriptor of a queue, carried in the data word of some headers.
  int (*queueId)(int qid);
  // A big-endian 16-bit word of a settings block, 0 when the block is missing.
  uint16_t (*settingWord)(uint16_t block, int offset);
  // The 180-byte call-log entry for the MMI's call log.
  void (*callLog)(const CaFbCallLog* entry);
  void (*missedCall)(void);
  void (*setIndicator)(int indicator, int on);
  void (*openVoicePath)(void);
  void (*closeVoicePath)(void);
  void (*errorTone)(void);
  void (*keyTone)(int tone);
  // The timer text of the highlighted appearance on `row` (UTF-8).
  void (*showTimer)(int row, const char* text);
  void (*messageWaiting)(int value);
  void (*highlightOnRinging)(int index);
  void (*autoScroll)(int index);
};

extern CallMgrState gv_CallMgr;
extern CaFb pCaFb[kCaFbCount];

// The lock of gv_CallMgr and pCaFb (recursive: entry points nest).
std::recursive_mutex& CallMgr_Lock();
// Installs an outlet; null entries keep their defaults. Null restores all.
void CallMgr_SetOutlet(const CallMgrOutlet* outlet);
const CallMgrOutlet& CallMgr_Outlet();
// Clears gv_CallMgr and initialises every record, as at start.
void CallMgr_ResetState();

// ---- Records (appearance model) ------------------------------------------------

void CaFb_InitAll();
void CaFb_ClearRecord(int index);
void CallMgr_ResetScreenState();
void CaFb_StoreLamp(int index, int value, int selector);
void CaFb_LampUpdate(int index, int value, int selector);
void CallMgr_LampWD(int index);
void CallMgr_Tick();
void CaFb_ResetCall(int index);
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
// One message of `remaining` bytes; the bytes taken, 0 to stop the frame.
int GetNextEvent(const uint8_t* p, int remaining);
const uint8_t* CallMgr_StoredFrame();
// The 3-bit lamp value of a 4-bit lamp code, -1 for an ignored code.
int CallMgr_LampValue(int code);

// Display handlers of the downlink parser.
void CallMgr_VrkE3msg(const uint8_t* text, int length, bool extended);
void CallMgr_SetDateTime(const uint8_t* data, int length);
void CallMgr_DisplayControl(int value);
// Labels from programming: index 0..23, text and its length, flags.
void CallMgr_SetBtnLabel(int index, const uint8_t* text, int length, uint8_t flags);
void SetFkeuLabel(int index, const uint8_t* text, int length, uint8_t flags);
void ProgAltBtnLabel(int index, const uint8_t* text, int length, uint8_t flags);
void CallMgr_SetHookState(int offHook);
// The hook state byte: 1 off hook, 0 on hook (read without the lock).
int CallMgr_HookState();
// The call-generator flag, which the switch sets (service link 0x07).
int CallMgr_GetCallGenflag();
void CallMgr_SetCallGenflag(int flag);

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
// A dialled character for the selected appearance's digits.
void CallMgr_DialDigit(char c);

// ---- Threads -------------------------------------------------------------------

inline constexpr int kCallMgrPhoneBuf = 152;
inline constexpr int kCallMgrParseBuf = 280;
inline constexpr int kCallMgrThreadPriority = 81;
inline constexpr size_t kCallMgrThreadStack = 0x10000;
inline constexpr int kCallMgrMaxDialChars = 40;
inline constexpr int kCallMgrDialTextMax = 44;

// tPhone's table: one queue-0 message.
void CallMgr_PhoneDispatch(const uint8_t* msg, int length);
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
