// The MCC opcode set and the opcode table: one entry per opcode with its
// name and handler. The interpreter's own opcodes are registered here; each
// opcode family registers its handlers from its own source file with a
// static LkMccRegistration. An opcode that no family registers has no
// handler: the script validator refuses it, and met at run time it ends
// the script with a defence.
#pragma once

#include <cstdint>
#include <initializer_list>

struct LkMeState;

enum MccOpcode : uint8_t {
  MCC_ZERO_S = 0x00,
  MCC_START = 0x01,
  MCC_LONGFILTER = 0x02,
  MCC_EBUF = 0x03,
  MCC_SET_EDIT_PARAM = 0x04,
  MCC_EDIT = 0x05,
  MCC_EDIT_CURRENT = 0x06,
  MCC_EDIT_START = 0x07,
  MCC_EDIT_S = 0x08,
  MCC_EDIT_END = 0x09,
  MCC_EDIT_START_S = 0x0A,
  MCC_NAVIG = 0x0B,
  MCC_NAVIGS = 0x0C,
  MCC_NAVIGE = 0x0D,
  MCC_NAVIG_S = 0x0E,
  MCC_LIST = 0x0F,
  MCC_LIST_S = 0x10,
  MCC_BSRP = 0x11,
  MCC_IBSRP = 0x12,
  MCC_CBSRP = 0x13,
  MCC_ICBSRP = 0x14,
  MCC_ICFBSRP = 0x15,
  MCC_BSRP_S = 0x16,
  MCC_RP = 0x17,
  MCC_CRP = 0x18,
  MCC_RSP = 0x19,
  MCC_BS = 0x1A,
  MCC_IP = 0x1B,
  MCC_TASK = 0x1C,
  MCC_IF = 0x1D,
  MCC_ELSEIF = 0x1E,
  MCC_ELSE = 0x1F,
  MCC_CALL = 0x20,
  MCC_TRANSF = 0x21,
  MCC_PRESENT = 0x22,
  MCC_TPRESENT = 0x23,
  MCC_TPRESENT_S = 0x24,
  MCC_NPRESENT = 0x25,
  MCC_NPRESENT_S = 0x26,
  MCC_ASTPRESENT = 0x27,
  MCC_ASTPRESENT_S = 0x28,
  MCC_ASPRESENT = 0x29,
  MCC_ASPRESENT_S = 0x2A,
  MCC_ASTPRESENT_ENDTIMER_S = 0x2B,
  MCC_ASTPRESENT_ENDKEY_S = 0x2C,
  MCC_DISPLAY = 0x2D,
  MCC_SKDISPLAY = 0x2E,
  MCC_TDISPLAY = 0x2F,
  MCC_TDISPLAY_S = 0x30,
  MCC_ICON = 0x31,
  MCC_CLEAR_DISPLAY = 0x32,
  MCC_GETKEY = 0x33,
  MCC_GETKEY_S = 0x34,
  MCC_GETKEY_INCALL = 0x35,
  MCC_GETKEY_INCALL_S = 0x36,
  MCC_GETKEY_ACCEPT_REJECT = 0x37,
  MCC_GETKEY_ACCEPT_REJECT_S = 0x38,
  MCC_TGETKEY = 0x39,
  MCC_TGETKEY_S = 0x3A,
  MCC_FLAG = 0x3B,
  MCC_2ND_FLAG = 0x3C,
  MCC_LOCK_FLAG = 0x3D,
  MCC_MELODY = 0x3E,
  MCC_MUTE = 0x3F,
  MCC_LED = 0x40,
  MCC_SWITCH_OFF = 0x41,
  MCC_CLEAR_STORED_CONTEXT = 0x42,
  MCC_TIMER = 0x43,
  MCC_STATE = 0x44,
  MCC_RESET_MENU_STACK = 0x45,
  MCC_CHANGE_ORGAN = 0x46,
  MCC_ENAVIG = 0x47,
  MCC_ENAVIGS = 0x48,
  MCC_ENAVIGE = 0x49,
  MCC_ENAVIG_S = 0x4A,
  MCC_REDUCE_MENU_STACK = 0x4B,
  MCC_REDUCE_CALL_STACK = 0x4C,
  MCC_RETMENU = 0x4D,
  MCC_EXIT_TO_ROOT = 0x4E,
  MCC_RETURN = 0x4F,
  MCC_EXIT = 0x50,
  MCC_NAVIGSA = 0x51,
  MCC_NAVIGA = 0x52,
  MCC_NAVIGEA = 0x53,
  MCC_INAVIGSA = 0x54,
  MCC_INAVIGA = 0x55,
  MCC_INAVIGEA = 0x56,
  MCC_ENAVIGSA = 0x57,
  MCC_ENAVIGA = 0x58,
  MCC_ENAVIGEA = 0x59,
  MCC_DSPANIM = 0x5A,
  MCC_DSPICON = 0x5B,
  MCC_FMTDISPLAY = 0x5C,
  MCC_SETFMT = 0x5D,
  MCC_BACKDISPLAY = 0x5E,
  MCC_MENU = 0x5F,
  MCC_ICON1LINE = 0x60,
  MCC_TREPORTDSP = 0x61,
  MCC_ICON_UPDATE = 0x62,
  MCC_ICON_ENABLE = 0x63,
  MCC_ICON_DISABLE = 0x64,
  MCC_STOPMELODY = 0x65,
  MCC_CLEAR_FMT = 0x66,
  MCC_BOXDSP = 0x67,
  MCC_BOXFILL = 0x68,
  MCC_STOP_TIMER = 0x69,
  MCC_SG_SKDISPLAY = 0x6A,
  MCC_CLEAR_DISPLAYINVALID = 0x6B,
  MCC_PRESENTINVALID = 0x6C,
  MCC_DISPLAYINVALID = 0x6D,
  MCC_SKDISPLAYINVALID = 0x6E,
  MCC_SCREEN_DISPLAY = 0x6F,
  MCC_ANIMATION = 0x70,
  MCC_JUMPMENU = 0x71,
  MCC_JUMPMAIN = 0x72,
  MCC_CLEAR_FMTINVALID = 0x73,
  MCC_SCREEN_NOSIM = 0x74,
  MCC_DISP_CALENDAR = 0x75,
  MCC_SET_CALENDAR_STATE = 0x76,
  MCC_NAVIG_CALENDAR = 0x77,
  MCC_CLEAR_SCREEN = 0x78,
  MCC_DISP_WORLDTIME = 0x79,
  MCC_NAVIG_WORLDTIME = 0x7A,
  MCC_DISP_TITLE = 0x7B,
  MCC_DISP_ALARM = 0x7C,
  MCC_NAVIG_ALARM = 0x7D,
  MCC_DISP_MEMO = 0x7E,
  MCC_NAVIG_MEMO = 0x7F,
  MCC_SET_LIST = 0x80,
  MCC_CREATE_LIST = 0x81,
  MCC_ADD_LIST = 0x82,
  MCC_DISP_LIST = 0x83,
  MCC_NAVIG_LIST_NUMBER = 0x84,
  MCC_NAVIG_LIST_RADIO = 0x85,
  MCC_NAVIG_LIST_CHECK = 0x86,
  MCC_RELEASE_LIST = 0x87,
  MCC_STOPWATCH = 0x88,
  MCC_STOPWATCH_S = 0x89,
  MCC_DISP_TIMER = 0x8A,
  MCC_DISP_TIMER_S = 0x8B,
  MCC_REPORT = 0x8C,
  MCC_CONFIRM = 0x8D,
  MCC_SET_CONFIRM = 0x8E,
  MCC_REPORT_S = 0x8F,
  MCC_CONFIRM_S = 0x90,
  MCC_SET_CURLIST = 0x91,
  MCC_DSPANIMICON = 0x92,
  MCC_TRANSF_CURLIST = 0x93,
  MCC_SETICON = 0x94,
  MCC_PRESENTPOS = 0x95,
  MCC_INVALID_PRESENTPOS = 0x96,
  MCC_FILLSCREEN = 0x97,
  MCC_FILLSCREEN_INVALID = 0x98,
  MCC_STATIC_REPORT = 0x99,
  MCC_DISP_ALARM_OUT = 0x9A,
  MCC_DISP_ALARM_OUT_S = 0x9B,
  MCC_DISP_TIME_OUT = 0x9C,
  MCC_DISP_TIME_OUT_S = 0x9D,
  MCC_CURSOR = 0x9E,
  MCC_TITLE = 0x9F,
  MCC_CNAVIG = 0xA0,
  MCC_INIT_DISPLAY_CONTEXT = 0xA1,
  MCC_REPORT_MORE = 0xA2,
  MCC_REPORT_M = 0xA3,
  MCC_NAVIG_MEMO_ALARM = 0xA4,
  MCC_DYNMENU = 0xA5,
  MCC_NAVIGSD = 0xA6,
  MCC_ENAVIGSD = 0xA7,
  MCC_INAVIGSD = 0xA8,
  MCC_NAVIGSD_S = 0xA9,
  MCC_DYNMENU_INDICATOR = 0xAA,
  MCC_P9PARAM = 0xAB,
  MCC_DISPLAY_VOLUME = 0xAC,
  MCC_DISPLAY_VOLUME_S = 0xAD,
  MCC_SG_SKDISPLAY_INVALID = 0xAE,
  MCC_STORE_CURSCREEN = 0xAF,
  MCC_RESTORE_CURSCREEN = 0xB0,
  MCC_WATCHDOG = 0xB1,
  MCC_PRESENTPOS_WAP = 0xB2,
  MCC_GAME = 0xB3,
  MCC_GAME_S = 0xB4,
  MCC_WAP_START = 0xB5,
  MCC_WAP_END = 0xB6,
  MCC_WAP_S = 0xB7,
  MCC_CLEAR_STORED_CONTEXT_INCALL = 0xB8,
  MCC_CLEAR_STORED_CONTEXT_NOCALL = 0xB9,
  MCC_RET_MAINMENU = 0xBA,
  MCC_NOTICE = 0xBB,
  MCC_PAUSE = 0xBC,
  MCC_PAUSE_S = 0xBD,
  MCC_INIT_RESTORE = 0xBE,
  MCC_SCEN_BEGIN = 0xBF,
  MCC_USE_SCRMEM = 0xC0,
  MCC_SAVE_CTX = 0xC1,
  MCC_RESTORE_CTX = 0xC2,
  MCC_CLEAR_CTX = 0xC3,
  MCC_INIT_CTX = 0xC4,
  MCC_DELAY = 0xC5,
  MCC_DELAY_S = 0xC6,
  MCC_SCROLL_TEXT = 0xC7,
  MCC_DISPLAY_TEXT = 0xC8,
  MCC_SCROLL_TEXT_S = 0xC9,
  MCC_SET_IMAGE = 0xCA,
  MCC_SET_UPDATE_EVENT = 0xCB,
  MCC_DISP_IRDA_SERVER = 0xCC,
  MCC_DISP_IRDA_SERVER_S = 0xCD,
  MCC_DISP_IRDA_CLIENT = 0xCE,
  MCC_DISP_IRDA_CLIENT_S = 0xCF,
  MCC_DISABLE_NOACTION_TIMER = 0xD0,
  MCC_SET_SELECTED_ITEM = 0xD1,
  MCC_GETKEY_IN_TSN = 0xD2,
  MCC_GETKEY_IN_TSN_S = 0xD3,
  MCC_USER_EVENT_START = 0xD4,
  MCC_USER_EVENT = 0xD5,
  MCC_USER_TIMER = 0xD6,
  MCC_USER_KEY = 0xD7,
  MCC_USER_EVENT_WAIT = 0xD8,
  MCC_USER_EVENT_WAIT_S = 0xD9,
  MCC_RESET_INIT_RESTORE = 0xDA,
  MCC_SET_KEYBOARD = 0xDB,
  MCC_SET_INDICATOR = 0xDC,
  MCC_DISPLAY_INDICATOR = 0xDD,
  MCC_TRACKING_MCC = 0xDE,
  MCC_LONG_LIST = 0xDF,
  MCC_LONG_LIST_S = 0xE0,
  MCC_LONG_LIST_SMS_INBOX_S = 0xE1,
  MCC_LONG_LIST_SMS_OUTBOX_S = 0xE2,
  MCC_GETKEY_IN_MMS = 0xE3,
  MCC_GETKEY_IN_MMS_S = 0xE4,
  MCC_GETKEY_MSGBOX_IN_MMS = 0xE5,
  MCC_GETKEY_MSGBOX_IN_MMS_S = 0xE6,};
constexpr unsigned kMccOpcodeCount = 231;
constexpr uint8_t kMccLastOpcode = 230;

// Handler results.
enum : uint8_t {
  MCC_CONTINUE = 0,  // the cursor designates the record to run next
  MCC_TAKEN = 1,     // stop; the event is taken (a wait, or the script ended)
  MCC_TO_ROOT = 2,   // stop; the event goes to the root stage
};

// An opcode handler: takes the interpreter state, returns a result above.
using LkMccHandler = uint8_t (*)(LkMeState* me);

struct MccRecord;
// A check of a record's operands for the script validator: null when the
// record is fine, else what is wrong ("att2 out of range").
using LkMccRecordCheck = const char* (*)(const MccRecord* record);

struct LkMccHandlerEntry {
  uint8_t opcode;
  LkMccHandler handler;
  LkMccRecordCheck check = nullptr;  // optional
};

// Registers the handlers of one opcode family; declared as a static object
// in the family's source file. Registering an opcode twice keeps the first
// handler and counts a conflict (lk_MccRegistrationConflicts).
class LkMccRegistration {
 public:
  LkMccRegistration(std::initializer_list<LkMccHandlerEntry> entries);
};

// The name of an opcode ("MCC_CALL"); "" above 230.
const char* lk_GetMccOpcodeName(uint8_t opcode);
// The opcode of a name, or -1.
int lk_FindMccOpcode(const char* name);
// The registered handler, or null when the opcode has none.
LkMccHandler lk_GetMccHandler(uint8_t opcode);
bool lk_HasMccHandler(uint8_t opcode);
// The registered operand check of the record's opcode: null when the
// record passes it or its opcode has none.
const char* lk_CheckMccRecord(const MccRecord* record);
// Registrations that named an opcode already registered.
unsigned lk_MccRegistrationConflicts();
// Puts a handler in place of the registered one and returns that one
// (test harnesses; null takes the opcode out).
LkMccHandler lk_ReplaceMccHandler(uint8_t opcode, LkMccHandler handler);
