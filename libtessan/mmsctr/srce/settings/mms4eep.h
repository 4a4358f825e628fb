// The MMS settings: fifteen one-byte values in four flash blocks, reached
// only through their setting ids; the MMS connection profile for the WAP
// network task; the MMSPCI process 43; the messaging library's small
// string functions.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

// The setting ids (MmsEepId).
enum MmsEepId : uint8_t {
  MMS_EEP_ALERT_REPETITION = 1,
  MMS_EEP_ALERT_TYPE = 2,
  MMS_EEP_ALERT_MELODY = 3,
  MMS_EEP_EXPIRY = 4,
  MMS_EEP_DELIVERY_TIME = 5,
  MMS_EEP_HIDE_SENDER = 6,
  MMS_EEP_DELIVERY_REPORT = 7,
  MMS_EEP_READ_REPLY = 8,
  MMS_EEP_STORE_SENT = 9,
  MMS_EEP_PRIORITY = 10,
  MMS_EEP_RETRIEVAL_MODE = 11,
  MMS_EEP_REJECT_ANONYMOUS = 12,
  MMS_EEP_REJECT_ADVERTISEMENT = 13,
  MMS_EEP_REPORTS_ALLOWED = 14,
  MMS_EEP_SERVER_PROFILE = 15,
};
inline constexpr uint8_t kMmsEepFirst = MMS_EEP_ALERT_REPETITION;
inline constexpr uint8_t kMmsEepLast = MMS_EEP_SERVER_PROFILE;
// The connection profile of server profile index 0.
inline constexpr uint8_t kMmsFirstServerProfile = 5;
// Reported (without blocking), or'ed with the id, for a write of an
// unknown id.
inline constexpr uint32_t kMmsEepBadIdDefence = 0x7E040100;

// The block and byte of a setting; false for an id outside 1 to 15.
bool mms4_SettingPlace(uint8_t id, uint16_t* block, uint8_t* byte);

extern "C" {

// A byte holding the setting's value, shared by every call and valid until
// the next; it holds 0 for an unknown id. Never null.
uint8_t* mms4_0read_eeprom(uint8_t id);
// Stores the first byte of `value` and has its block saved; setting 15
// also sets gv_MMS_NetChanged. Returns the save's result (0 when refused).
uint8_t* mms4_1write_eeprom(uint8_t id, const uint8_t* value);
// gv_ProxySelected = setting 15 + 5; returns the read of setting 15.
uint8_t* mms4_2SetCurrentProxy();

// The program's flag that the MMS server profile changed.
extern uint8_t gv_MMS_NetChanged;

}  // extern "C"

// The program's connection profile that the WAP network task uses next.
extern uint8_t gv_ProxySelected;

// Process 43: one state whose default row drops every message.
extern const RtkTransition a_mmspci_Idle[];
extern const uint16_t s_mmspci_Memorization[];
void mmspci0_0Init();

// The first place in `text` where `pattern` occurs, letters a to z compared
// without case; the text itself for an empty pattern; null when absent or
// either is null.
const char* MMS_StrStrI(const char* text, const char* pattern);
// An optional "-", then decimal digits up to the first other character.
int32_t MMS_ConvertByteStringToInt(const char* text);
