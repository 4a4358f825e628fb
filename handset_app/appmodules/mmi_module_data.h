// The least forms of the MMI application modules whose own code is not
// built: what the settings, the editor process and the supplementary
// services read of the network, organiser, security and directory modules
// and of the subscriber data. Every value here is set by its module's
// initialisation; until then it holds the default its comment gives.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "handset_app/eep/image/catalogue_blocks.h"

extern "C" {

// ---- Network module ------------------------------------------------------

// Result codes of the country lookups.
enum : uint8_t {
  kNetLangNoCountry = 1,     // net1_11AutoLangMatch: no record for the country
  kNetLangMatch = 2,         // a record with a preference code
  kNetLangNoPreference = 3,  // a record whose preference code is 255
  kNetLangNoDialCode = 4,    // net1_12ManualIntDialCodeMatch: no record
};
inline constexpr uint8_t kNetNoPreference = 255;

// One record of the country table (12 bytes).
struct NetCountryRecord {
  uint16_t country_code;  // three packed digits as networks carry them
  uint16_t dial_code;     // international dialling code
  uint8_t preference;     // language-preference code, 255 = none
  uint8_t language;       // language code
  uint8_t reserved[6];
};
static_assert(sizeof(NetCountryRecord) == 12, "country records are 12 bytes");
// The country table (generated from data/net/countries.tsv): the countries
// in code order, then free records, whose codes are kNetFreeCountry and
// which no lookup finds.
inline constexpr uint16_t kNetCountryRecords = 425;
inline constexpr uint16_t kNetFreeCountry = 0xFFFF;
extern const NetCountryRecord gv_net_CountryTable[kNetCountryRecords];

uint8_t net1_11AutoLangMatch(uint16_t country_code, uint8_t* preference, uint8_t* language);
uint8_t net1_12ManualIntDialCodeMatch(uint16_t dial_code, uint8_t* preference, uint8_t* language);

// The network state byte: 0 before the first progress code, the start-up
// progress codes (36, 40, 43, 50, ...), 4 not registered, 54 registered.
// Kept from APPI_NET_ORVEX_STARTUP_UPDATE_IND by the network module; the
// look engine reads it.
inline constexpr uint8_t kNetStateNotRegistered = 4;
inline constexpr uint8_t kNetStateRegistered = 54;
extern std::atomic<uint8_t> gv_net_NetworkState;
// 1 while APPI_NET_NO_REGISTRATION_IND must stop melodies.
extern uint8_t net_NoRegistration;

// ---- Access module ---------------------------------------------------------

// The card state byte the access module keeps from ACC's indications: 0x41
// card in (0xC1 with the card in use), 0x42 card out (0xC2); 0 before
// either.
extern std::atomic<uint8_t> gv_acc_CardState;

// The answer byte of the access module's task entry (1 lets key code 18
// give the accept/reject wait's event back).
extern uint8_t acc_AnswerByte;

// The registration state (2 registered), the registration-indication
// byte (1 suppresses the search indication) and the state byte shared
// with the network supervisor (2: a search is not asked for; the logout
// indicator shows steady). The MMI task's own: 0 until the module sets
// them; the network supervisor's link check reads the registration state
// on its own task.
inline constexpr uint8_t kNetRegistrationRegistered = 2;
extern std::atomic<uint8_t> gv_net_RegState;
extern uint8_t gv_net_RegIndication;
extern uint8_t gv_net_State;

// The scan-error flag (set by the network and security modules: a failed
// scan is answered as APPI_NET_WIFI_SCAN_ERR, else as its _IND form) and
// the old and new encryption modes the network supervisor writes.
extern std::atomic<uint8_t> gv_net_ScanErrFlag;
extern std::atomic<uint8_t> gv_net_OldEncryptMode;
extern std::atomic<uint8_t> gv_net_NewEncryptMode;

// The infrastructure request flag: 1 once the network-selection menu joins
// a listed network; the WLAN join takes infrastructure mode for it and
// clears it.
extern std::atomic<uint32_t> gv_InfraRequest;

// The network module's current key, filled by set0_FindSsidKey.
inline constexpr uint16_t kNetKeySize = 64;
extern uint8_t ga_net_CurrentKey[kNetKeySize];
extern uint8_t gv_net_CurrentKeyLength;

// The directory number reader: the decimal number at the start of `text`
// (0 when it starts with no digit; stops before an overflow of 16 bits).
uint16_t dir_ReadNumber(const char* text);

// ---- Directory module and server ---------------------------------------

// The entry counts of the directory server's two phonebook lists.
extern std::atomic<uint16_t> gv_dir_EntryCount[2];
// Which count applies (0 or 1; another value: none).
extern std::atomic<uint8_t> gv_dir_SelectedPhonebook;
// The MMI's readiness byte read by the phonebook access.
extern std::atomic<uint8_t> gv_mmi_Ready;
// Short-cut dialling from the dial editor is blocked (1) or allowed (0).
extern std::atomic<uint8_t> gv_dir_ShortcutBlocked;
// The directory module's current position in its list.
extern std::atomic<uint16_t> gv_dir_CurrentPosition;

// ---- Call-log and settings modules -----------------------------------

// Missed calls not yet seen, raised by the call module for each missed
// call the front end logs.
extern uint16_t gv_call_MissedCount;
// Not 0 while the microphone is muted; set by the call module.
extern std::atomic<uint16_t> gv_Mute;
// The step of indicator type 24 held by its owner: 0 until it sets it.
extern uint8_t gv_ind_Type24Step;
// The service-light LED mode byte of the settings module: the colour of
// the registration LED pattern (1 until the settings set it).
extern uint8_t gv_set_ServiceLedMode;

// ---- Display formats of the call control front end -------------------------

// Set by the call control front end from the call server's time-and-date
// frame: the date format (0 day first, 1 year first, 2 no date) and the
// time format (0 the 24-hour clock, 1 the 12-hour one).
extern std::atomic<uint8_t> gv_DateFormat;
extern std::atomic<uint8_t> gv_TimeFormat;

// ---- Organiser module ------------------------------------------------------

// 0 day first, otherwise year first (the display toolkit: 1 year first,
// 2 month first).
extern std::atomic<uint8_t> gv_org_DateFormat;
// 1 the 12-hour clock.
extern std::atomic<uint8_t> gv_org_TimeFormat;
// Day flags of the displayed month: four bytes per day, 31 days.
inline constexpr int kOrgDayFlagBytes = 4 * 31;
extern uint8_t ga_org_DayFlags[kOrgDayFlagBytes];
// The month of a calendar view: days and the weekday (0 Sunday) of the
// first day. The Julian calendar runs until 2 September 1752, the
// Gregorian from the 14th; that September has 19 days.
struct OrgMonthInfo {
  uint16_t year;
  uint8_t month;
  uint8_t first_weekday;
  uint8_t days;
};
// Years 1 to 9999, months 1 to 12; false (record unchanged) otherwise.
bool org_SetMonthInfo(OrgMonthInfo* info, uint16_t year, uint8_t month);
// The weekday of a date in that calendar, 0 = Sunday to 6 = Saturday; 0
// for a year outside 1 to 9999 or a month outside 1 to 12.
uint8_t GetDayOfWeek(uint16_t year, uint8_t month, uint8_t day);
// The days of a month in that calendar (19 in September 1752); 0 for an
// invalid month or year.
uint8_t GetDaysInMonth(uint16_t year, uint8_t month);
// The organiser's alarms 0 (morning call), 1 and 2, each in its settings
// block (HEE_ORGANIZER_MORNING_CALL 0x1902 + n, 12 bytes: these six bytes
// in order, then zeros): on flag, time, tone (0 to 4), repetition (0 once,
// 1 on the days of the mask, once when the mask is 0, 2 every day) and day
// mask (bit 0 Sunday).
struct OrgAlarm {
  uint8_t on;
  uint8_t hour;
  uint8_t minute;
  uint8_t tone;
  uint8_t repeat;
  uint8_t days;
};
inline constexpr uint8_t kOrgAlarmCount = 3;
inline constexpr uint16_t kOrgAlarmFirstBlock = eep::block::HEE_ORGANIZER_MORNING_CALL;
inline constexpr size_t kOrgAlarmBlockSize = 12;
inline constexpr uint8_t kOrgAlarmOnDays = 1;
inline constexpr uint8_t kOrgAlarmEveryDay = 2;
// Alarm n from its block into *alarm; false (nothing written) for n above
// 2 or a block that cannot be read.
bool HEE_ReadAlarm(uint8_t n, OrgAlarm* alarm);
// Alarm n back into its block (the alarm event clears a one-shot alarm
// so); false (nothing changed) for n above 2.
bool HEE_WriteAlarm(uint8_t n, const OrgAlarm* alarm);
// True when the alarm comes again after it rang: every day, or on the
// days of its mask.
bool org_AlarmRepeats(const OrgAlarm& alarm);
// An organiser entry: kind 0 scheduler, 1 to-do, 2 call, 3 anniversary;
// its date and time, its alarm and, for a to-do, the done flag with the
// second date and time; for a call the name and number.
enum : uint8_t {
  kOrgKindScheduler = 0,
  kOrgKindToDo = 1,
  kOrgKindCall = 2,
  kOrgKindAnniversary = 3,
};
inline constexpr size_t kOrgNameSize = 32;
inline constexpr size_t kOrgNumberSize = 42;
struct OrgRecord {
  uint8_t kind;
  uint16_t year;
  uint8_t month, day, hour, minute;
  uint8_t alarm_on, alarm_hour, alarm_minute, tone;
  uint8_t done;
  uint16_t done_year;
  uint8_t done_month, done_day, done_hour, done_minute;
  char name[kOrgNameSize];
  char number[kOrgNumberSize];
};
// The current entry of the organiser list (1-based position) and the
// list's count.
extern uint8_t gv_org_CurrentEntry;
extern uint8_t gv_org_EntryCount;
// The organiser's index table: the entries read from the organiser
// server, by 1-based list position (at most 100).
inline constexpr uint8_t kOrgIndexEntries = 100;
// Keeps an entry at a 1-based position (the count grows to it); false
// for position 0 or above 100, or a kind above 3.
bool org_StoreRecord(uint8_t position, const OrgRecord* record);
// The entry at a 1-based position; false (nothing written) when the
// table holds none there.
bool org_ReadRecord(uint8_t position, OrgRecord* record);
// Empties the index table (entry count and current entry 0).
void org_ClearIndexTable(void);
// The day flags of the month: for each day four counters, one per kind
// (0 scheduler to 3 anniversary), of the kept entries dated that day
// (each stops at 255); false (flags cleared) for an invalid month.
bool org_CollectScheduleDays(const OrgMonthInfo* month);
// The accessory state tests of the organiser's screens on the access
// module's card state byte: A 1 for 0x41 or 0xC1 (card in), B 1 for 0x42
// or 0xC2 (card out).
uint8_t org_IsSimCardStateA(void);
uint8_t org_IsSimCardStateB(void);
// A stopwatch time in hundredths: mode 1 "%02d:%02d:%02d.%02d", mode 0
// "%02d:%02d:%02d" of the whole seconds; the hours are taken mod 100.
void org_FormatStopwatchTime(uint32_t hundredths, uint8_t mode, char* out, size_t size);
// Sets the date-format and time-format bytes from the settings values.
void org_InitFormats(uint8_t date_format, uint8_t time_format);

// ---- Security module -----------------------------------------------------

inline constexpr int kSecLastPasswordSize = 9;
struct SecPasswordCheck {
  uint8_t entry_check;     // the password entry check
  uint8_t pin_state;       // 3: the unblocking request is not sent
  uint8_t mismatch;        // the password-mismatch byte
  uint8_t last_password[kSecLastPasswordSize];
};
extern SecPasswordCheck gv_sec_PasswordCheck;
// Sets the entry check and PIN state from the settings values.
void sec_InitPasswordCheck(uint8_t entry_check, uint8_t pin_state);
// 1 while every report a script asks for shows "Not allowed" instead.
extern std::atomic<uint8_t> sec_RefusalFlag;
// The lock-options byte kept with the settings: bits 0, 1, 3 and 4 tick
// items 0 to 3 of a type-14 list (bit 2 is not used).
extern std::atomic<uint8_t> gv_sec_LockOptions;
inline constexpr uint8_t kSecLockOptionItems = 4;
// The tick of item `item` (0 to 3) of a type-14 list; 0 for another item.
uint8_t sec_LockOptionTick(uint16_t item);
// The configuration access mode: 1 blocks the settings profile
// operations; 0 at the security module's start.
extern std::atomic<uint8_t> gv_sec_ConfigAccess;

// ---- Wi-Fi supervisor ------------------------------------------------------

// The DHCP flag of the Wi-Fi supervisor record (1 use DHCP).
extern std::atomic<uint16_t> gv_wifi_DhcpFlag;

// ---- Directory module: SIM records ------------------------------------------

// The room left when a UCS-2 text of `bytes` bytes is stored in a SIM
// record of `capacity` bytes: capacity minus the character count while
// every character is ASCII, else (capacity - bytes - 1) / 2 (truncated);
// negative when the text does not fit.
int GetRemainSimLength(const uint16_t* text, int bytes, int capacity);

// ---- Subscriber data -----------------------------------------------------

// The international dialling code (0 until the SIM side fills it).
extern std::atomic<uint16_t> gv_sub_IntDialCode;

}  // extern "C"
