// The engine's two records of its own in the store: the engine settings
// (flags, the running message reference, the handset and subscriber
// fingerprints, the locale, up to ten server addresses) and the personal
// information; the locale table and the SMS address comparison.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

// ---- Engine settings: the record as stored (big-endian) ----
inline constexpr uint32_t kIniSettingsBytes = 236;
inline constexpr uint32_t kIniPhoneNumberAt = 6;
inline constexpr uint32_t kIniPhoneNumberBytes = 31;
inline constexpr uint32_t kIniIMEIAt = 37;
inline constexpr uint32_t kIniIMSIAt = 53;
inline constexpr uint32_t kIniServersAt = 76;
inline constexpr uint16_t kIniServerSlots = 10;
inline constexpr uint32_t kIniServerSlotBytes = 16;
inline constexpr uint16_t kIniNone = 0xFFFF;  // no locale, no free slot, not found
inline constexpr uint32_t kFingerprintBytes = 16;
// The buffer an identity text is written into.
inline constexpr uint32_t kIdentityBufferBytes = 16;

// An SMS address: digit count, type-of-address octet, digits as
// semi-octets.
inline constexpr uint8_t kSmsAddressDigitOctets = 10;
struct SmsAddress {
  uint8_t digits;
  uint8_t type;
  uint8_t octets[kSmsAddressDigitOctets];
};
static_assert(sizeof(SmsAddress) == 12);

extern uint8_t gIniSettings[kIniSettingsBytes];

// Reads the record (defaults when there is none) and checks the handset
// and subscriber fingerprints: 60 when the handset is not the one the
// record was made on; the subscriber check sets or clears runtime bit
// 0x02. Else 0.
EngineResult IniSettings_Initialise();
// 0 when the stored record was read.
EngineResult IniSettings_Read();
EngineResult IniSettings_Write();
EngineResult IniSettings_Terminate();
void IniSettings_SetDefault();
uint32_t IniSettings_SystemFlags();
void IniSettings_SetSystemFlags(uint32_t flags);
// The stored reference + 1 (wrapping), which is stored.
uint16_t IniSettings_MessageReference();
// The field, null when empty.
const uint8_t* IniSettings_PhoneNumber();
const uint8_t* IniSettings_IMEIFingerprint();
const uint8_t* IniSettings_IMSIFingerprint();
void IniSettings_SetIMEIFingerprint(const uint8_t* digest);
void IniSettings_SetIMSIFingerprint(const uint8_t* digest);
uint16_t IniSettings_LocaleCode();
void IniSettings_SetLocaleCode(uint16_t index);
uint16_t IniSettings_NumberOfServers();
// The slot taken, kIniNone when all are used.
uint16_t IniSettings_AddServer(const SmsAddress* address);
// 1 when the slot was used (it is freed), else 0.
int IniSettings_DeleteServer(uint16_t index);
const SmsAddress* IniSettings_GetServerNumber(uint16_t index);
uint16_t IniSettings_GetServerIndex(const SmsAddress* address);

// ---- Personal information ----
// Four UCS-2 fields of at most 15, 25, 15 and 10 characters, each with its
// terminator; stored big-endian, one field after the other.
inline constexpr uint16_t kPIForenameChars = 15;
inline constexpr uint16_t kPISurnameChars = 25;
inline constexpr uint16_t kPIHouseNumberChars = 15;
inline constexpr uint16_t kPIPostCodeChars = 10;
struct PISettingsRecord {
  uint16_t forename[kPIForenameChars + 1];
  uint16_t surname[kPISurnameChars + 1];
  uint16_t houseNumber[kPIHouseNumberChars + 1];
  uint16_t postCode[kPIPostCodeChars + 1];
};
inline constexpr uint32_t kPISettingsBytes = sizeof(PISettingsRecord);
static_assert(kPISettingsBytes == 138);

extern PISettingsRecord gPISettings;

EngineResult PISettings_Initialise();
EngineResult PISettings_Read();
EngineResult PISettings_Write();
EngineResult PISettings_Terminate();
void PISettings_SetDefault();
const uint16_t* PISettings_Forename();
const uint16_t* PISettings_Surname();
const uint16_t* PISettings_HouseNumber();
const uint16_t* PISettings_PostCode();
// 0 when the text is longer than the field (nothing changes), else 1.
int PISettings_SetForename(const uint16_t* text);
int PISettings_SetSurname(const uint16_t* text);
int PISettings_SetHouseNumber(const uint16_t* text);
int PISettings_SetPostCode(const uint16_t* text);

// ---- Locales and addresses ----
struct LocaleEntry {
  uint16_t code;
  char mnemonic[3];  // zero-padded
  uint8_t unused[3];
};
inline constexpr uint16_t kLocaleCount = 2;
// Generated from data/tsn/locales.tsv.
extern const LocaleEntry fLocales[kLocaleCount];

const char* Locale_GetMnemonic(uint16_t index);
uint16_t Locale_GetCode(uint16_t index);
// The entry whose mnemonic the device gives as its language, or kIniNone.
uint16_t Locale_CurrentIndex();
// 1 when both have the same digit count and type and their digit octets
// are equal, else 0.
int CompareSMSAddresses(const SmsAddress* a, const SmsAddress* b);
// MD5 of the 8-bit text up to its terminating zero.
void MDString(const uint8_t* text, uint8_t* digest);
