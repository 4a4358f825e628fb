// The call control front end's shared data: the call-manager state
// (gv_CallMgr), the 49 call-appearance and feature-button records (pCaFb),
// their lock and the outlet to the services beyond the front end. Below
// every other file of the front end.
//
// Records and state are guarded by one lock (CallMgr_Lock); it is taken
// before any display or DSP lock and never while one of those is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "handset_app/settings/set0_small.h"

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
inline constexpr uint8_t kCaFbFlagNonPrimary = 0x10;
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

inline constexpr int kLayoutRows = 24;
inline constexpr int kLayoutHalfRows = 12;
inline constexpr int kLayoutPageRows = 6;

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
  int topIndexFb, highlightLineFb;  // list view of the feature buttons
  bool fbView;           // the list shows the feature buttons
  int caCount;           // call-appearance entries, set by the call screen
  bool indicatorOn[6];   // the marks of the indicator priority list
  bool callScreenShown;
  bool normalDisplay;
  int switchCursor;
  int dateFormat;
  uint16_t timeText[16];
  int clock[6];          // year - 2000, month, day, hour, minute, second
  bool timeKnown;        // a date and time element arrived
  uint16_t switchDisplay[kCaFbLineUnits];  // the line as the switch wrote it
  int digitsCursor;      // highest column written since home or clear
  uint16_t ncaDisplay[kCaFbLineUnits];     // the last non-call-associated line
  bool confCapture;      // conference lines are collected
  uint16_t confLines[10][kCaFbLineUnits + 1];
  int confCount;
  int confSelected;      // the captured line the MMI chose
  bool dropSeek, actSeek;
  int dropSeekCount, actSeekCount;
  CallMgrLabelPart labelPart;
  bool labelsStarted;    // the server's label download has begun (record 0)
  bool labelsComplete;   // ... and ended (record 23)
  bool logonPending;     // the coming logon is a new user's
  bool sameUser;         // the coming logon is the previous user's
  int currentPage;
  int layout[2][kLayoutRows][2];  // full and half width: rows of (left, right) records, -1 empty
  int pageCount[2];      // pages of six rows, at least 1
  int widthMode;         // 0 full width, 1 half width
  bool altMode;          // alternate-label mode
  int comStartSent;      // APPI_CALL_COM_START_IND written
  int lastRingerState, lastRingerValue;  // the last ringer update sent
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
  // The type the next switch-information request carries (3: the
  // feature-button table); the default keeps none.
  void (*setSwitchInfoRequestType)(int type);
  // The phonebook's name of a number (UTF-8): up to 21 UTF-16 units into
  // name, their count returned; 0 when none.
  int (*lookupName)(const char* number, uint16_t name[21]);
  // The display toolkit's clock format: 12-hour flag, date order.
  void (*setLookDateFormat)(int twelveHour, int dateOrder);
  // The width in pixels of a UTF-8 text in font 4 (0 by default).
  int (*textWidth)(const char* text);
  // Clears the MMI call module's shared call state (the destructive reset).
  void (*clearSharedCallState)(void);
};

extern CallMgrState gv_CallMgr;
// The number of the last caller-name lookup (UTF-8, 0-terminated),
// written under CallMgr_Lock; other tasks read it with
// CallMgr_CopyPhoneNumber.
inline constexpr int kPhoneNumberBytes = 42;
extern char gv_PhoneNumber[kPhoneNumberBytes];
// gv_FactoryResetMode is the settings module's (set0_small.h).
extern CaFb pCaFb[kCaFbCount];

// The lock of gv_CallMgr and pCaFb (recursive: entry points nest).
std::recursive_mutex& CallMgr_Lock();
// gv_PhoneNumber into out (size bytes, 0-terminated), under the lock.
void CallMgr_CopyPhoneNumber(char* out, size_t size);
// Installs an outlet; null entries keep their defaults. Null restores all.
void CallMgr_SetOutlet(const CallMgrOutlet* outlet);
CallMgrOutlet CallMgr_Outlet();

// The hook byte (written and read without the lock), the call-generator
// flag, which the switch sets (service link 0x07).
void CallMgr_StoreHookState(int offHook);
int CallMgr_HookState();
int CallMgr_GetCallGenflag();
void CallMgr_SetCallGenflag(int flag);
