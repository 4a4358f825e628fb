// The look state of the MMI process: the look state record `gs_look` with
// the interpreter state `s_me`, the look edit buffer's layout and the
// current-event record `p_mes`. All of it belongs to the MMI task (kernel
// task 10) except the three flag words, which other tasks change through
// the flag accessors (atomic read-modify-writes).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/rtk/rtk.h"

// ---- Look edit buffer -----------------------------------------------------

struct LkEditSlot {
  char* text;        // kernel block, NUL-terminated, or null
  uintptr_t unused;  // always 0
};

struct LookEditBuffer {
  uint16_t position;    // current slot
  uint16_t slot_count;  // entries of `slots`
  LkEditSlot** slots;   // kernel block of slot_count pointers; null = empty
  int32_t variable;
  int32_t integer15;    // type code -15
  int32_t integer14;    // type code -14
  int32_t integer13;    // type code -13
  void* pointer;        // not owned
};

// ---- Interpreter state s_me ----------------------------------------------

constexpr uint8_t kLkCallStackSize = 20;
constexpr uint8_t kLkMenuStackSize = 20;
constexpr uint8_t kLkTextFieldCount = 7;
constexpr uint8_t kLkTextFieldSize = 17;
constexpr uint8_t kLkRestoreSlotCount = 6;
// Event-class mask of a script that ended: every class.
constexpr uint16_t kLkAllEventClasses = 0x3F;

struct LkCallEntry {
  const MccRecord* caller;  // the calling record
  uint8_t branch_taken;     // saved branch-taken flag
};

struct LkMenuList;
struct LkMenuSaved;
// A module's text-choice list (MCC_LIST): entries shown one at a time,
// an entry whose flag is 1 with the prefix "*".
struct LkTextChoiceEntry {
  uint8_t flag;
  uint8_t spare[3];
  const char* text;
};
struct LkTextChoiceList {
  uint16_t count;
  uint16_t current;
  LkTextChoiceEntry* entries;
};

struct LkMenuStackEntry {
  const MccRecord* record;  // the record to go back to
  uint8_t state;            // the wait state to resume in
  uint8_t current_menu;     // CurrentMenu of the menu left
  const LkMenuList* list;   // the dynamic list in use, or null
  LkTextChoiceList* choice_list;  // the text-choice list left, or null
};

struct LkEvent;

// A restore procedure: a display item registered for the screen, which
// the context manager detaches, rebuilds and discards with the screen.
constexpr size_t kLkRestoreDataSize = 248;
constexpr uint8_t kLkRelationCount = 6;
constexpr uint8_t kLkNoRelation = 255;
using LkRestoreCallback = void (*)(void* data);
// discard: 1 the item is destroyed, 0 only detached; reason: the stack
// selector of the operation (3 the live context).
using LkRestoreCleanUp = void (*)(void* data, uint8_t discard, uint8_t reason);
// The number of events handled; `kind_high` is the kind in bits 16..31.
using LkRestoreEventHook = uint16_t (*)(void* data, uint8_t event_number, const LkEvent* event, uint32_t kind_high);
struct LkRestoreSlot {
  uint16_t kind;  // 0 free
  uint8_t parents[kLkRelationCount];   // slots drawn before this one
  uint8_t children[kLkRelationCount];  // slots drawn after it
  uintptr_t user;
  LkRestoreCallback save;
  LkRestoreCallback restore;
  LkRestoreCleanUp cleanup;
  LkRestoreEventHook hook;
  alignas(8) uint8_t data[kLkRestoreDataSize];
};

// Screen-memory save record of a context.
struct LkScrMemRecord {
  uint8_t in_use;
  uint8_t slot;
  uint8_t spare[2];
};

struct LkMeState {
  const MccRecord* p_mcc;  // script cursor
  uint8_t state;           // opcode being run or wait state; 0 none, 1 start
  uint8_t branch_taken;    // an IF/ELSEIF/ELSE branch was taken
  uint8_t call_depth;      // used call-stack entries, 0..20
  // Menu state.
  uint32_t menu_word;
  uint8_t menu_depth;
  LkMenuStackEntry menu_stack[kLkMenuStackSize];
  LkMenuSaved* menu_saved;  // the menu state of a stored context, or null
  LkTextChoiceList* choice_list;  // the text-choice list of MCC_LIST
  LkCallEntry call_stack[kLkCallStackSize];
  // The presented text's start and the start of the page on screen.
  const char* present_state[2];
  LookEditBuffer edit_copy;  // the screen's edit buffer while it is stored
  uint16_t key_mask;
  uint16_t event_mask;       // classes of stored events replayed into the script
  uint32_t long_key_mask;
  uint8_t key_bytes[4];
  char text_fields[kLkTextFieldCount][kLkTextFieldSize];
  uint8_t wait_sub_state;     // phase of the wait state; the editor-hold flag
  uint8_t noaction_disabled;  // MCC_DISABLE_NOACTION_TIMER
  uint8_t module_wait_kind;   // opcode (17..21) whose answer MCC_BSRP_S awaits
  uint8_t indicator_key;      // the byte the indicator code keys on
  uint8_t key_flags[4];
  uint8_t display_flags[8];
  uint8_t context_flags[4];
  // Shortcut of MCC_SAVE_CTX: the two user words.
  uint32_t shortcut_keys;
  const MccRecord* shortcut_script;
  // Kept by the context manager.
  uint32_t saved_flag;         // v_flag at the store
  uint8_t v_TimerId;           // animation timer id of the screen
  uint8_t v_AnimationNumber;
  uint8_t v_ITimerId;          // animated-icon timer id
  uint8_t v_AnimationByte;
  uint8_t use_scrmem;          // save the screen picture with the context
  LkScrMemRecord scrmem;
  uint8_t keyboard_config;     // the editor's keyboard configuration
  uintptr_t restore_words[2];  // cleared with the restore slots
  // Indicator-bar flags of the screen: bar shown, and the second flag.
  uint8_t indicator_bar_shown;
  uint8_t indicator_second;
  LkRestoreSlot restore[kLkRestoreSlotCount];  // last field
};

// ---- Current-event record p_mes ---------------------------------------------

// Class bits.
enum : uint8_t {
  LK_CLASS_CNF = 0x01,
  LK_CLASS_ERR = 0x02,
  LK_CLASS_IND = 0x04,
  LK_CLASS_REQ = 0x08,
  LK_CLASS_RSP = 0x10,
  LK_CLASS_RJT = 0x20,
};

struct LkEvent {
  uint32_t timer_id;      // timer expiry: the kernel timer id
  uint16_t v_OpType;      // message id
  uint16_t sender;        // sending process address
  uint8_t kind;           // 1 timer expiry, 0 message
  uint8_t msg_class;      // class bit
  uint8_t key_code;
  uint8_t key_char;       // index into the digit row
  uint8_t key_type;       // press kind: 1 long
  RtkMessage* message;    // the kernel block, null for a timer
  const char* p_DebugString;
  uint8_t consumed;       // store entries: already replayed
};

// ---- Look state record gs_look ------------------------------------------------

// MMI states.
enum : uint8_t {
  MMI_STATE_INIT = 1,
  MMI_STATE_WAIT = 2,
  MMI_STATE_OPERATIONAL = 3,
  MMI_STATE_FAILURE = 4,
  MMI_STATE_WAP = 5,
  MMI_STATE_PWR_OFF = 6,
};

// v_flag.
enum : uint32_t {
  FL_KEYPAD_LOCKED = 1u << 0,
  FL_DATA_CALL = 1u << 1,
  FL_INCALL = 1u << 2,
  FL_ENTERCHV = 1u << 3,
  FL_DISPLAY_AOC = 1u << 4,
  FL_SMS_CB_VIEW = 1u << 5,
  FL_DISPLAY_NOTIFICATION = 1u << 6,
  FL_DISPLAY_BATTERY_INFO = 1u << 7,
  FL_SWITCH_OFF = 1u << 8,
  FL_PLAYING_INFINITE_MELODY = 1u << 9,
  FL_IGNORE_KEY_PRESS = 1u << 10,
  FL_LOCK_PASSWD = 1u << 12,
  FL_TEST_SIM = 1u << 13,
  FL_INTERNAL_MENU = 1u << 14,
  FL_RESTART_WAP = 1u << 15,
  FL_MISSEDCALL_SCREEN = 1u << 16,
  FL_CALL_DISCONNECT_DISPLAY = 1u << 17,
  FL_SS_PASSWORD = 1u << 18,
  FL_CALL_ALERT_KEPT = 1u << 20,  // the routing stage keeps call alerts
  FL_SMS_CB_VALID = 1u << 21,
  FL_SMS_NOT_STORED = 1u << 22,
  FL_AT_CALL = 1u << 23,
  FL_LK_EDITOR_END_IN_PROCESS = 1u << 24,
  FL_MAT = 1u << 25,
  FL_TEST_MODE = 1u << 26,
  FL_AUTOREDIALMODE = 1u << 28,
  FL_INTERROGATE = 1u << 29,
  FL_NEWSMS_SCREEN = 1u << 30,
  FL_SWITCH_ON = 1u << 31,
};

// v_flag2.
enum : uint32_t {
  FL_DEBUG_MODE = 1u << 0,
  FL_IDLE_NET_SCAN = 1u << 1,
  FL_SMS_CARD_MEMORY_FULL = 1u << 2,
  FL_SMS_MEMORY_FULL = 1u << 3,
  FL_SMS_VMAIL_WAITING = 1u << 4,
  FL_FIRST_SPN_DISPLAY = 1u << 5,
  FL_WAP_PUSH = 1u << 6,  // browser push on
  FL_NEWMMS_SCREEN = 1u << 9,
  FL_MMS_MEMORY_FULL = 1u << 10,
  FL_HFK_CONNECTED_DURING_POWERON = 1u << 12,
  FL_DIRECT_CALL_SET = 1u << 16,
  FL_SIP_SETTINGS = 1u << 17,
  FL_AOC_CHANGE_SK = 1u << 18,
  FL_WIFI_SSID_CHANGE_SK = 1u << 19,
};

// The FL_ names of both flag words.
struct LkFlagName {
  const char* name;
  uint8_t word;  // 1 v_flag, 2 v_flag2
  uint32_t bit;
};
extern const LkFlagName kLkFlagNames[];
extern const unsigned kLkFlagNameCount;

// Scripts MCC_TIMER registered, by the low byte of the MMI timer's message
// id (0x00..0x4A).
constexpr unsigned kLkTimerScriptCount = 0x4B;

struct LkLookState {
  uint8_t v_state;
  uint8_t v_InRout;
  uint8_t v_ContextStored;
  uint8_t v_UpdateIdleScreen;
  std::atomic<uint32_t> v_flag;
  std::atomic<uint32_t> v_flag2;
  std::atomic<uint32_t> v_lockflag;
  LkMeState s_me;
  const MccRecord* timer_scripts[kLkTimerScriptCount];
  uint8_t idle_redraw_carry;
  // Read by the dispatcher, set by the routing stage and the modules.
  uint8_t v_CbDisplayRequest;       // cell-broadcast display request
  uint8_t v_MsgRestorePermission;   // stored MMS sends and retrievals may replay
  uint8_t v_RelockRequest[5];       // relock requests 1..5 (index 0..4)
  uint8_t v_LockShown;              // the keypad lock was shown
  uint8_t v_UnlockHint;             // pending-unlock hint
  uint8_t v_AutoLockRunning;        // the auto-lock timer runs
  uint8_t v_KeyHeld;                // 1 from a key event to its release
  uint16_t v_KeyReleaseTaken;       // a key release was taken during a module wait
};

extern LkLookState gs_look;

// Flag selectors: the opcode numbers of MCC_FLAG and MCC_2ND_FLAG.
constexpr uint8_t kLkFlagSelector = 59;
constexpr uint8_t kLkFlag2Selector = 60;
// The look flag words, read and changed from any task.
uint32_t GetLookFlag();
uint32_t GetLookFlag2();
uint32_t GetLookLockFlag();
void SetLookFlag(uint8_t selector, uint32_t bits);
void ResetLookFlag(uint8_t selector, uint32_t bits);
extern LkEvent p_mes;
