// The MMI's application modules acc, net, pap (and the calls the start-up
// road makes of sec, org and dir): their module-table entries, bound to
// the look engine's columns at the MMI's start, and the services other
// subsystems call of them. README.md states each choice.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "handset_app/PROT/spv/stk/stk_decode.h"
#include "handset_app/PROT/spv/stk/stk_record.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/appmodules/net_startup.h"
#include "handset_app/rtk/rtk.h"

struct MccRecord;

// Binds the modules' entries and inits to the look engine's module table;
// the MMI's start calls it before lk0_0StartMmi.
void mmi_BindApplicationModules();

// ---- Access module -----------------------------------------------------------

// The card state byte kept from ACC's indications: 0x41 card in (0xC1 with
// the card in use), 0x42 card out (0xC2); 0 before either.
uint8_t acc_CardState();
// The CHV1 status of the last PIN status indication (SPE's code status
// values), 0 before one.
uint8_t acc_Chv1Status();

// Operations of the access module's entries (att2).
enum : uint8_t {
  kAccIpCardIn = 0,
  kAccIpCardOut = 1,
  kAccIpPinStatus = 2,
  kAccIfPinAsked = 0,      // CHV1 enabled and not verified: the PIN editor opens
  kAccIfCardBlocked = 1,   // CHV1 blocked: the PUK screen
  kAccIfCardReady = 2,     // CHV1 not asked (disabled, not allowed or verified)
  kAccIfNoCard = 3,        // the card is out
  kAccIfRunning = 4,       // the MMI is operational already: a code taken starts nothing again
  kAccTaskSendPin = 0,     // sends the edit buffer's code to SPE
  kAccTaskKeepPuk = 1,     // keeps the edit buffer's code as the unblocking code
  kAccTaskKeepNewPin = 2,  // keeps the edit buffer's code as the new PIN
  kAccTaskPowerOff = 3,    // asks ENV to switch the board off (lk4_3SwitchOff)
  kAccBsPinVerify = 0,     // the same, its answer waited for (reply 0)
  kAccBsSwitchOff = 1,     // APPI_ACC_SWITCH_OFF_REQ to ACC, its confirm waited for (reply 1)
  kAccBsPinUnblock = 2,    // the kept codes and the edit buffer's to SPE (reply 2)
};

// ---- Network module ------------------------------------------------------------

enum : uint8_t {
  kNetIpNoRegistration = 1,
  kNetIpRegistration = 2,
  kNetIpRegistrationStart = 3,
  kNetIpStartupUpdate = 11,
  kNetIfProgressState = 30,  // network state 36, 40, 43 or 50
  kNetIfRegistered = 31,     // network state 54
  kNetTaskAssociation = 40,  // APPI_NET_ORVEX_WIFI_ASSOCIATION_REQ to SPN
  kNetTaskProvisioning = 41, // APPI_NET_WIFI_PROV_REQ to SPN
  kNetTaskSysInit = 42,      // CallMgr_SendSysInit
  kNetTaskRestart = 43,      // Net0_Do_Restart_Phone
  kNetTaskNetworkLine = 44,  // the idle screen's network line
  kNetTaskShutdown = 45,     // net_SendShutdown
};

// The start-up progress states in which the idle left softkey restarts.
bool net_IsProgressState(uint8_t state);
// 1 when the idle screen may show the registered idle: registration state
// 2 and network state 54; 0 otherwise.
uint8_t net_IdleState();
// The text the idle screen's network line shows: UI text "Searching" until
// registered, then the extension.
const char* net_NetworkLineText();

// Message layouts the network module sends and takes (offsets from the
// message's start).
inline constexpr uint16_t kNetAssociationReqSize = 8;
inline constexpr uint16_t kNetProvReqSize = 56;
inline constexpr uint16_t kNetProvLineIdAt = 12;
inline constexpr uint16_t kNetProvLineIdMax = 20;
inline constexpr uint16_t kNetRegistrationIndSize = 108;
inline constexpr uint16_t kNetRegistrationStateAt = 20;
inline constexpr uint16_t kNetNoRegistrationStateAt = 14;

// SPN's previous registration state, which Net0_Send_Regi_Ind keeps.
extern std::atomic<uint32_t> v_spn_PrevRegState;

extern "C" {
// The system initialisation: the 24-byte mtSYSINIT to the HCM, AAL and
// QOS queues in that order; 0, or -1 when a send failed.
long CallMgr_SendSysInit(void);
}
// The call manager's stop: the 24-byte mtSHUTDOWN to the HCM, AAL and QOS
// queues in that order; 0, or -1 when a send failed.
long net_SendShutdown();

// Prints the current Wi-Fi profile (console command "ShowProf"): its
// number, name, SSID and security settings; never its key or password.
void net_ShowWifiProfile();
// Adds the network and directory modules' console commands ("ShowProf",
// "Backup_CallLog", "Restore_CallLog").
void net_AddConsoleCommands();

// ---- Directory module ------------------------------------------------------------

// The call-log backup file: every call-log block of the settings store in
// the order of dir2_EraseCallLogs (block 0x0915 + n, then its six name
// and number blocks, for n = 0..19).
inline constexpr const char* kDirCallLogBackupFile = "/home/callog.bak";
inline constexpr size_t kDirCallLogBackupSize =
    kDirCallLogEntries * (kDirCallLogBlockSize + std::size(kDirCallLogIdBlocks) * kDirCallLogIdBlockSize);
extern "C" {
// Writes the call logs to the backup file, replacing it whole.
void dir0_BackupCallLog(void);
// Reads the backup file back into the call logs; a missing file or one of
// another size changes nothing.
void dir0_RestoreCallLog(void);
}

// ---- Organiser module ------------------------------------------------------------

enum : uint8_t {
  kOrgTaskClock = 0,        // the idle clock
  kOrgTaskDateLine = 1,     // the idle date line
  kOrgTaskStartLoading = 2, // empties the index table, the next card read is the first
  kOrgTaskMonthOfToday = 3, // the month view on today's month, today selected
  kOrgTaskFirstEntry = 4,   // the list's first entry current (none in an empty list)
  kOrgBsReadCard = 0,       // the next card asked of the organiser server (reply 0)
  kOrgRpReadCard = 0,       // its answer kept in the index table
  kOrgIfRoom = 0,           // 1 while the index table has room for the next card
  kOrgIfHasEntries = 1,     // 1 when the index table holds an entry
};

// For each of the three alarms that is on: its clock entry (mode 1, its
// index) removed and, when it repeats, its next occurrence added. The
// clock calls it when the date or time is set.
void Org_ReloadAlarm();
// The alert of a ringing entry or countdown: the backlight for a minute,
// the melody `tone` at the alarm volume of the settings (block 0x0F01)
// with the vibrator on when the alert vibration is set, the LED blinking
// in the service-light colour, and the alarm screen's repeat timer.
void org_StartAlarmAlert(uint8_t tone, uint16_t entry);
inline constexpr uint32_t kOrgAlertLightSeconds = 60;
inline constexpr uint8_t kOrgAlertMode = 134;
inline constexpr uint16_t kOrgAlertLedOnMs = 250;
inline constexpr uint16_t kOrgAlertLedOffMs = 250;
inline constexpr uint32_t kOrgAlertRepeatMs = 30000;

// An organiser server's card as an entry of the index table: types 0x04,
// 0x08 and 0x10 scheduler, 0x80 to-do, 0x40 call, 0x20 anniversary; its
// start, its alarm time when armed, its text (a call's name, a line feed,
// its number). False for another type.
struct SmoCard;
bool org_CardToRecord(const SmoCard& card, OrgRecord* record);
// The list position of the next card to read (0-based).
extern uint16_t gv_org_NextPosition;
void org_StartLoading();
// MAPI_SMO_READ_REQ for the card at gv_org_NextPosition.
void org_ReadNextCard();
// A read answer: the card kept at its 1-based position, the next
// position after it; false for an error answer or one that does not fit.
bool org_KeepReadAnswer(const RtkMessage* m);

// ---- Directory module ------------------------------------------------------------

enum : uint8_t {
  kDirTaskDialledNumber = 0,  // the number being dialled
  kDirIfDialLeft = 0,         // the dial editor ended with Back or the end key
  kDirRpSimDirectory = 0,     // a name lookup's answer from the directory server
  kDirRpPhonebook = 15,       // a name lookup's answer from the phonebook server
  kDirTaskTakeFoundName = 53, // the found name into the shared text
  // The phonebook screens.
  kDirTaskKeepNewName = 1,    // the edit buffer as the name of the contact to save
  kDirTaskDrawName = 2,       // the current contact's name in the format window
  kDirTaskDrawNumber = 3,     // its number
  kDirIfContact = 1,          // a contact is current
  kDirIfKeyDown = 2,          // the key that ended the wait was Down
  kDirIfKeyUp = 3,            // it was Up
  kDirIfDialClears = 4,       // the dial editor ended with Back while it held digits
  kDirTaskDialClear = 4,      // the dial editor's last digit dropped (a long Back: every digit)
  kDirBsSave = 1,             // the kept name and the edit buffer's number saved as a new contact
  kDirBsSearchName = 2,       // the first contact whose name begins with the edit buffer
  kDirBsDelete = 3,           // the current contact deleted
  kDirBsDeleteAll = 4,        // every contact deleted
  kDirBsReadFirst = 5,        // the first contact of the list
  kDirBsReadNext = 6,         // the contact after the current one
  kDirBsReadPrevious = 7,     // the contact before it
  kDirBsSaveAddress = 8,      // the kept name and the MMS address saved as a new contact
  kDirBsSearchCallName = 15,  // the phonebook's name of gv_PhoneNumber
  kDirTaskTakeCallName = 54,  // the found name into gv_CallByName
  // The call-list screens.
  kDirTaskSelectCallList = 5, // the call list of att3 (DirCallList) chosen
  kDirTaskDrawCallName = 6,   // the current call entry's name in the format window
  kDirTaskDrawCallNumber = 7, // its number
  kDirTaskDrawCallTime = 8,   // its date and time
  kDirTaskCallBack = 9,       // its number into the edit buffer, for the dial task
  kDirIfCallEntry = 5,        // a call entry is current and has a number
  kDirIfReceivedList = 6,     // the chosen call list is the received calls'
  kDirIfMissedList = 7,       // ... the missed calls'
  kDirIfCallKey = 8,          // the key that ended the wait was the send key or the left softkey
  kDirIfDirectoryReady = 9,   // the directory server serves requests (its call lists with them)
  kDirIfNoKey = 10,           // no key ended the wait: its delay ran out
  kDirBsCallListFirst = 9,    // the newest entry of the chosen call list
  kDirBsCallListNext = 10,    // the entry after the current one (past the oldest, the newest)
  kDirBsCallListPrevious = 11,  // the entry before it (before the newest, the oldest)
};

// A request block of `T` (a kernel message from the head on), its
// parameters zero; null when no block is free.
template <typename T>
T* dir_NewRequest() {
  auto* q = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (q != nullptr) std::memset(RtkParams(&q->h.head), 0, sizeof(T) - sizeof(RtkMessage));
  return q;
}

// The contact the phonebook screens show: the last read's answer.
inline constexpr size_t kDirContactNameSize = 64;
inline constexpr size_t kDirContactNumberSize = 42;
struct DirContact {
  uint8_t found;
  uint16_t luid;
  uint16_t position;  // 1-based, in the phonebook's order
  char name[kDirContactNameSize];
  char number[kDirContactNumberSize];
};
extern DirContact gv_dir_Contact;
// Keeps the edit buffer as the name of the next contact saved.
void dir_KeepNewName();
// The phonebook requests of bs operation `operation`; false for another.
bool dir_PhonebookBs(uint16_t operation);
// Their answers: a read's confirm makes its contact current, its error or
// a confirmed delete leaves none; false for another operation.
bool dir_PhonebookRp(const RtkMessage* message, uint16_t operation);
// A counted name field {coding, count, UCS-2 big-endian characters} as
// UTF-8, cut to `size` bytes with its zero.
void dir_NameToUtf8(const uint8_t* field, char* out, size_t size);

// ---- The call lists the directory server keeps ----------------------------------

// The call lists: dialled calls in SPD's call list A (mask 0x0100),
// answered ones in B (0x0200), missed ones in C (0x0800).
enum class DirCallList : uint8_t { kDialled = 0, kReceived = 1, kMissed = 2 };
inline constexpr size_t kDirCallListCount = 3;
// SPD's list mask of a call list.
uint16_t dir_CallListMask(DirCallList list);
// The call list of a logged call's type (the front end's 2 dialled, 1
// answered, 0 missed); false for another type.
bool dir_CallListOfType(int16_t call_type, DirCallList* list);
// An ended call saved at the front of its call list (APPI_DIR_SAVE_REQ to
// SPD): the number, and the packed date-time (the front end's form) as the
// entry's client data, big-endian. Nothing is sent without a number.
void dir_SaveCallListEntry(DirCallList list, const char* number, uint32_t date_time);
// The client data of a saved entry and back.
DirClientData dir_CallTimeToClientData(uint32_t date_time);
uint32_t dir_ClientDataToCallTime(const DirClientData& data);
// "DD.MM.YYYY HH:MM" of a packed date-time (year << 20 | month << 16 |
// day << 11 | hour << 6 | minute); empty for 0.
void dir_FormatCallTime(uint32_t date_time, char* out, size_t size);

// The call entry the call-list screens show: the last read's answer.
struct DirCallEntry {
  uint8_t found;
  uint8_t rank;  // 1-based, the newest 1
  uint32_t date_time;
  char name[kDirContactNameSize];
  char number[kDirContactNumberSize];
};
extern DirCallEntry gv_dir_CallEntry;
// The call list the screens show.
DirCallList dir_CurrentCallList();
void dir_SelectCallList(uint8_t list);
// The call-list reads of bs operation `operation`; false for another.
bool dir_CallListBs(uint16_t operation);
// Their answers: a read's confirm makes its entry current (the name the
// directory server linked, else the call log's name of the same call),
// its error leaves none; false for another operation.
bool dir_CallListRp(const RtkMessage* message, uint16_t operation);
// The current entry's number into the edit buffer.
void dir_CallBack();

// The last name lookup's answer: the found entry's client data and name
// (its first zero-terminated bytes), or found 0.
struct DirLookup {
  uint8_t found;
  DirClientData client_data;
  char name[kDirSharedTextSize];
};
extern DirLookup gv_dir_Lookup;
// The MMS screens' phonebook exchange: the number whose name
// mcc_dir_search_call_name looks up is the call manager's gv_PhoneNumber;
// the name found (empty when none), and the e-mail address a new contact
// of mcc_dir_flash_add_new_before_class_select_from_mms is saved with.
inline constexpr size_t kDirCallByNameSize = 42;
inline constexpr size_t kDirMmsEmailSize = 52;
extern "C" char gv_CallByName[kDirCallByNameSize];
extern "C" char ga_SMPBEmail_MMS[kDirMmsEmailSize];
// Bs 15: the phonebook search for gv_PhoneNumber's name (its answer is rp 15).
void dir_SendCallNameSearch();
// Task 54: the kept lookup's name into gv_CallByName, cut whole characters.
void dir_TakeCallName();
// The directory server's read answer: the 116-byte directory record from
// byte 68 (client data 0..3, name 65..115), the result flag at 65 (0
// complete).
inline constexpr size_t kDirReadRecordAt = 68;
inline constexpr size_t kDirReadResultAt = 65;
inline constexpr size_t kDirRecordNameAt = 65;
inline constexpr size_t kDirRecordNameSize = 51;
extern "C" {
// Reply processing of operation att2: 0 the directory server's answer to
// a name lookup, 15 the phonebook server's; a confirm that carries a
// complete entry keeps it in gv_dir_Lookup, anything else clears it.
void dir0_2rp(RtkMessage* message, uint8_t type_bit, const MccRecord* record);
// Task att2: 53 puts the found name (or nothing) into DirSharedText.
void dir0_5task(const MccRecord* record);
}

// ---- Battery-and-field module ----------------------------------------------------

enum : uint8_t {
  kPapIpBatteryField = 0,
  kPapIpConnection = 5,  // APPI_PAP_CONNECTION_STATUS_IND
  kPapIfBatteryField = 14,
  kPapTaskSwitchOnLight = 0,  // FL_SWITCH_ON set: cleared, the light on for its time
};
// The peripheral-connection word: the bits of the accessories plugged in,
// set by their connection indication and cleared by its plug-out (bit 1
// allows the relock requests 2 and 5, bit 4 no keypad lock).
extern uint32_t gv_pap_ConnectionWord;
inline constexpr uint32_t kPapRelockAllowed = 1u << 1;
inline constexpr uint32_t kPapNoKeypadLock = 1u << 4;
// The battery gauge's type of one cell (types 6 to 11: one to six cells);
// the charging mark's type (slot 1, beside the gauge); the headset mark's
// slot (11), set straight.
inline constexpr uint8_t kPapBatteryType1Cell = 6;
inline constexpr uint8_t kPapChargingType = 12;
inline constexpr uint8_t kPapHeadsetSlot = 11;
// The gauge's type of a battery level (0, 5, 10 or 15): the top level six
// cells, two cells a step, at least one.
uint8_t pap0_BatteryIndicatorType(uint8_t level);

// ---- Security module ---------------------------------------------------------------

enum : uint8_t {
  kSecTaskConfigAccess = 0,  // the configuration access mode from att3
  kSecTaskRefusal = 1,       // the refusal flag from att3 (0 or 1)
  kSecTaskLockOptions = 2,   // the lock-options byte from att3
  kSecIfConfigBlocked = 0,   // 1 while the configuration access mode blocks the profiles
  kSecIfPasswordChecked = 1, // 1 while the password entry check is set
  kSecIfKeypadLockAllowed = 2,  // 1 unless an accessory forbids the keypad lock
};

// ---- Toolkit module ----------------------------------------------------------------

enum : uint8_t {
  kStkIpIndication = 0,   // an indication of the toolkit process, answered or kept for its screen
  kStkIfMenu = 0,         // 1 while the card's menu is set up
  kStkIfDisplayText = 1,  // the screen the last indication asks for
  kStkIfSelectItem = 2,
  kStkIfGetInput = 3,
  kStkIfLeft = 4,         // the key that ended the wait or the editor was Back or the end key
  kStkIfKeyDown = 5,
  kStkIfKeyUp = 6,
  kStkIfHidden = 7,       // the entry is hidden
  kStkIfDigits = 8,       // the entry takes digits only
  kStkIfInputShort = 9,   // the edit buffer is shorter or longer than the card allows
  kStkTaskSelectMenu = 0, // the menu's first item chosen (APPI_STK_MENU_SELECTION_REQ)
  kStkTaskDrawText = 1,   // the screen's text (or SELECT ITEM's alpha) in the format window
  kStkTaskDone = 2,       // the screen answered: shown, chosen or typed (the edit buffer)
  kStkTaskLeft = 3,       // the screen answered: Back (0x11) or the end key (0x10)
  kStkTaskDrawItem = 4,   // SELECT ITEM's current item in the format window
  kStkTaskNextItem = 5,
  kStkTaskPreviousItem = 6,
  kStkIfGetInkeyText = 10,  // GET INKEY of one character of the alphabet: the editor
  kStkIfYesNo = 11,         // GET INKEY's yes/no screen
  kStkIfGetInkeyDigit = 12, // GET INKEY of one digit key
  kStkIfPlayTone = 13,
  kStkIfSetUpCall = 14,     // SET UP CALL's confirmation
  kStkIfNotice = 15,        // a notification's alpha to show while the command runs
  kStkIfSessionEnded = 16,  // END SESSION while a toolkit screen is shown: back to idle
  kStkIfKeyEvent = 17,      // the event that ended the wait is a key
  kStkIfIdleText = 18,      // the card's idle mode text is set
  kStkIfYesKey = 19,        // the key was the left softkey
  kStkIfEndKey = 20,        // the key was the end key
  kStkTaskYes = 7,          // yes: GET INKEY's yes, SET UP CALL accepted
  kStkTaskNo = 8,           // no: GET INKEY's no, SET UP CALL refused (0x22)
  kStkTaskKey = 9,          // GET INKEY answered with the digit key pressed
  kStkTaskDrawIdleText = 10,
  kStkTaskToneStopped = 11, // PLAY TONE stopped by a key: the tone ends, the answer 0x11 or 0x10
  kStkTaskEditorTitle = 12, // GET INPUT's prompt as the title of the editor that follows
  kStkBsPlayTone = 0,       // the tone to the melody process; reply 0 its end
  // The card's menu as a main-menu item (its alpha) and its screen.
  kStkIfMenuHelp = 21,          // the card's menu offers help on its items
  kStkIfKeyHelp = 22,           // the key was the star key (help on the current item)
  kStkIfKeyOtherDigit = 23,     // another digit key
  kStkTaskDrawMenuTitle = 20,   // the card menu's alpha in the format window
  kStkTaskDrawMenuItem = 21,    // its current item ("n/N text")
  kStkTaskNextMenuItem = 22,
  kStkTaskPreviousMenuItem = 23,
  kStkTaskChooseMenuItem = 24,  // APPI_STK_MENU_SELECTION_REQ for the current item
  kStkTaskMenuItemHelp = 25,    // the same with the help request
  kStkTaskFirstMenuItem = 26,   // the card menu's screen opens on its first item
};
enum : uint8_t {
  kStkScreenNone = 0,
  kStkScreenDisplayText = 1,
  kStkScreenSelectItem = 2,
  kStkScreenGetInput = 3,
  kStkScreenGetInkey = 4,
  kStkScreenPlayTone = 5,
  kStkScreenSetUpCall = 6,
  kStkScreenNotice = 7,  // shown only: nothing to answer
};
enum : uint8_t { kStkAnswerDone = 0, kStkAnswerBack = 1, kStkAnswerEnd = 2 };
// GET INKEY's kinds (the decode record's byte 13).
enum : uint8_t { kStkInkeyDigits = 0, kStkInkeyAlphabet = 1, kStkInkeyYesNo = 2 };
// The answers' layouts: byte 12 the command number; byte 13 the icon
// status (0 no icon, 2 an icon not shown) or, in a refusal, the error
// class 0x12 with the value at 14; a send result's byte 12 1 or 2.
inline constexpr uint16_t kStkMmiAnswerSize = 16;
inline constexpr uint8_t kStkMmiUserClass = 0x12;
inline constexpr uint8_t kStkMmiBeyondCapabilities = 0x30;
inline constexpr uint8_t kStkMmiBackward = 0x11;
inline constexpr uint8_t kStkMmiEndedByUser = 0x10;
// GET INPUT's answer: the text from byte 13 (zero-ended), the icon
// status at 289.
inline constexpr size_t kStkMmiInputTextAt = 13;
inline constexpr size_t kStkMmiInputTextMax = 275;
inline constexpr size_t kStkMmiInputIconAt = 289;
inline constexpr uint8_t kStkMmiResultOk = 1;
inline constexpr uint8_t kStkMmiResultError = 2;
// SET UP CALL refused by the user.
inline constexpr uint8_t kStkMmiCallRefused = 0x22;
// GET INKEY's answer: byte 12 the text's kind (0xFF a yes/no answer with
// yes 1 or no 0 at 13), the key's text from 13, the icon status at 177.
inline constexpr uint16_t kStkMmiInkeyAnswerSize = 184;
inline constexpr uint8_t kStkMmiInkeyYesNo = 0xFF;
inline constexpr size_t kStkMmiInkeyTextAt = 13;
inline constexpr size_t kStkMmiInkeyIconAt = 177;
// SET UP CALL's indication: the confirmation alpha field from 16 (present,
// coding, text), its icon at 64.
inline constexpr size_t kStkMmiCallAlphaAt = 16;
inline constexpr size_t kStkMmiCallIconAt = 64;
// A notification: its alpha field from 16, its icon at 64.
inline constexpr size_t kStkMmiNoticeAlphaAt = 16;
inline constexpr size_t kStkMmiNoticeIconAt = 64;
// PLAY TONE: the tone through the melody process for the card's duration,
// or the tone's own score cut at one second without one.
inline constexpr uint32_t kStkToneDefaultMs = 1000;
// The melody of a tone of GSM 11.14 (0 for a tone the handset lacks).
uint8_t stk_ToneMelody(uint8_t tone);
inline constexpr size_t kStkMmiItemTextSize = 43;
// The card's menu: its alpha (the coding SET UP MENU gives, zero-ended),
// its items' identifiers and texts in the card's order, whether it offers
// help, and the item its screen shows.
struct StkMmiMenu {
  uint8_t present;
  uint8_t number;
  uint8_t coding;
  uint8_t count;
  char alpha[kStkAlphaTextSize];
  uint8_t items[kStkItemsMax];
  uint8_t help;
  uint8_t current;
  char texts[kStkItemsMax][kStkMmiItemTextSize];
};
struct StkMmiIdleText {
  uint8_t present;
  uint8_t coding;
  char text[sizeof(StkIdleTextRecord::text)];
};
// The screen of the command the MMI shows: its text (DISPLAY TEXT's text,
// SELECT ITEM's alpha, GET INPUT's prompt), SELECT ITEM's items, GET
// INPUT's limits.
struct StkMmiItem {
  uint8_t id;
  char text[kStkMmiItemTextSize];
};
struct StkMmiScreen {
  uint8_t kind;
  uint8_t number;
  uint8_t icon_status;
  uint8_t count, current;
  uint8_t min_length, max_length, hidden, digits_only;
  uint8_t inkey;     // GET INKEY's kind
  uint8_t melody;    // PLAY TONE's melody
  uint32_t tone_ms;  // and how long it plays
  uint8_t repeat;    // its score played again until then
  char text[sizeof(StkDisplayTextRecord::text)];
  StkMmiItem items[kStkItemsMax];
};
const StkMmiScreen& stk_MmiScreen();
uint8_t stk_MmiScreenKind();
// SELECT ITEM's current item moved by `step` (wrapping round).
void stk_MmiSelectStep(int step);
// "n/N text" of SELECT ITEM's current item.
void stk_MmiCurrentItemText(char* out, size_t size);
// Whether the text's length lies within GET INPUT's limits.
bool stk_MmiInputLengthFits(const char* text);
// Answers the screen's command: done (shown, the current item chosen, the
// text `input` typed, the tone played), Back (0x11) or the end key (0x10;
// a refused call 0x22); the screen ends.
void stk_MmiAnswer(uint8_t how, const char* input);
// Answers GET INKEY's yes/no screen, or SET UP CALL: accepted, or refused
// (0x22); the screen ends.
void stk_MmiAnswerYesNo(bool yes);
// Answers GET INKEY with the key's character (the key character of a
// digit key: 1 to 9, 10 for 0, 11 for *, 12 for #); false for another key.
bool stk_MmiAnswerKey(uint8_t key_char);
// PLAY TONE's request to the melody process: start (the screen's tone) or
// stop.
void stk_MmiSendTone(bool start);
// The END SESSION of the card's session: a toolkit screen still shown
// ends (true; the caller goes back to idle), unanswered commands are
// forgotten.
bool stk_MmiSessionEnded();
const StkMmiMenu& stk_MmiMenu();
const StkMmiIdleText& stk_MmiIdleText();
// Takes a toolkit indication: SET UP MENU kept and answered, REMOVE MENU
// forgets it, the notifications and send results answered, the idle mode
// text kept; the commands that need a screen refused (0x30).
void stk_MmiIndication(const RtkMessage* m);
// APPI_STK_MENU_SELECTION_REQ for the menu's item at `position`
// (0-based), with the help request when `help`; false with no menu or no
// such item.
bool stk_SendMenuSelection(uint8_t position, bool help);
// The card's menu's main-menu label: its alpha, null without a menu or
// with an alpha the screens cannot show.
const char* stk_MmiMenuLabel();
// The card menu's screen: its current item the first or moved `step`
// (wrapping), the item as "n/N text", and the current item chosen (with
// the help request when `help` and the menu offers help); false with no
// menu.
void stk_MmiMenuFirst();
void stk_MmiMenuStep(int step);
void stk_MmiMenuItemText(char* out, size_t size);
bool stk_MmiMenuChoose(bool help);
// Forgets the menu and the idle mode text.
void stk_ResetMmi();
