// The least forms of the MMI application modules whose own code is not
// built: what the settings, the editor process and the supplementary
// services read of the network, organiser, security and directory modules
// and of the subscriber data. Every value here is set by its module's
// initialisation; until then it holds the default its comment gives.
#pragma once

#include <atomic>
#include <cstdint>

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

// One record of the country table.
struct NetCountryRecord {
  uint16_t country_code;  // three packed digits as networks carry them
  uint16_t dial_code;     // international dialling code
  uint8_t preference;     // language-preference code, 255 = none
  uint8_t language;       // language code
};
// The country table (empty in this form: every lookup finds no record).
extern const NetCountryRecord* const gv_net_CountryTable;
extern const uint16_t gv_net_CountryCount;

uint8_t net1_11AutoLangMatch(uint16_t country_code, uint8_t* preference, uint8_t* language);
uint8_t net1_12ManualIntDialCodeMatch(uint16_t dial_code, uint8_t* preference, uint8_t* language);

// The network state byte: 0 before the first progress code, the start-up
// progress codes (36, 40, 43, 50, ...), 4 not registered, 54 registered.
// Kept from APPI_NET_ORVEX_STARTUP_UPDATE_IND by the network module; the
// look engine reads it.
inline constexpr uint8_t kNetStateNotRegistered = 4;
inline constexpr uint8_t kNetStateRegistered = 54;
extern std::atomic<uint8_t> gv_net_NetworkState;
// The registration state byte (2 registered), kept apart from it from the
// registration indications.
inline constexpr uint8_t kNetRegistrationRegistered = 2;
extern std::atomic<uint8_t> gv_net_RegistrationState;
// 1 while APPI_NET_NO_REGISTRATION_IND must stop melodies.
extern uint8_t net_NoRegistration;

// ---- Access module ---------------------------------------------------------

// The answer byte of the access module's task entry (1 lets key code 18
// give the accept/reject wait's event back).
extern uint8_t acc_AnswerByte;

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

// ---- Organiser module ------------------------------------------------------

// 0 day first, otherwise year first.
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

// ---- Wi-Fi supervisor ------------------------------------------------------

// The DHCP flag of the Wi-Fi supervisor record (1 use DHCP).
extern std::atomic<uint16_t> gv_wifi_DhcpFlag;
// Sets the wireless interface's address to 0.0.0.0.
void wlcd_clear_ip_address(void);
// Applies the non-zero parts of an IP configuration (addresses in network
// order) to the wireless interface; 0 when applied.
int wlcd_set_ip_config(uint32_t address, uint32_t netmask, uint32_t gateway, const void* name_servers,
                       const char* search_domain, int automatic);

// ---- Subscriber data -----------------------------------------------------

// The international dialling code (0 until the SIM side fills it).
extern std::atomic<uint16_t> gv_sub_IntDialCode;

}  // extern "C"
