#include "libtessan/Sms/tsnsmslib/store/settings.h"

#include <cstring>

#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "platform/crypto/digest.h"

uint8_t gIniSettings[kIniSettingsBytes];
PISettingsRecord gPISettings;

namespace {

constexpr uint32_t kFlagsAt = 0;
constexpr uint32_t kReferenceAt = 4;
constexpr uint32_t kLocaleAt = 70;
constexpr uint32_t kServerCountAt = 72;
constexpr uint8_t kSlotUsed = 1;

uint32_t Get32(uint32_t at) {
  const uint8_t* p = gIniSettings + at;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Get16(uint32_t at) { return static_cast<uint16_t>(gIniSettings[at] << 8 | gIniSettings[at + 1]); }
void Put32(uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) gIniSettings[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void Put16(uint32_t at, uint16_t v) {
  gIniSettings[at] = static_cast<uint8_t>(v >> 8);
  gIniSettings[at + 1] = static_cast<uint8_t>(v);
}

uint8_t* Slot(uint16_t index) { return gIniSettings + kIniServersAt + index * kIniServerSlotBytes; }

const uint8_t* FieldOrNull(uint32_t at) { return gIniSettings[at] != 0 ? gIniSettings + at : nullptr; }

// A settings record of the store: kind, reference 0, id 0, part 1 of 1.
FileInfo RecordInfo(uint8_t kind, uint8_t* data, uint32_t length) {
  FileInfo info{};
  info.kind = kind;
  info.match = kFsMatchReference | kFsMatchPart;
  info.part = 1;
  info.parts = 1;
  info.length = length;
  info.data = data;
  return info;
}

// The stored bytes of a record of exactly `length` bytes into `out`; 0,
// else the store's refusal or 56 for a record of another size.
EngineResult ReadRecord(uint8_t kind, uint8_t* out, uint32_t length) {
  FileInfo info = RecordInfo(kind, nullptr, 0);
  const EngineResult result = FS_RetrieveFile(&info);
  if (result != kEngineOk) return result;
  const bool whole = info.data != nullptr && info.length == length;
  if (whole) std::memcpy(out, info.data, length);
  MemMgr_Deallocate(info.data);
  return whole ? kEngineOk : kEngineStoreReadFailed;
}

// The digest of the identity text the device writes into a zeroed buffer,
// cut at the buffer's end.
void IdentityDigest(uint8_t* (*get)(uint8_t*), uint8_t* digest) {
  uint8_t buffer[kIdentityBufferBytes + 1] = {};
  get(buffer);
  buffer[kIdentityBufferBytes] = 0;
  MDString(buffer, digest);
}

bool Empty(const uint8_t* field) { return field[0] == 0; }

// ---- Personal information ----

template <size_t N>
const uint16_t* TextOrNull(const uint16_t (&field)[N]) {
  return field[0] != 0 ? field : nullptr;
}

template <size_t N>
int SetText(uint16_t (&field)[N], const uint16_t* text) {
  const uint16_t length = GetStringChars(text);
  if (length > N - 1) return 0;
  std::memset(field, 0, sizeof field);
  if (length != 0) std::memcpy(field, text, length * sizeof(uint16_t));
  return 1;
}

// The record's fields in their stored order.
struct PIField {
  uint16_t* chars;
  uint16_t count;
};
void Fields(PIField out[4]) {
  out[0] = {gPISettings.forename, kPIForenameChars + 1};
  out[1] = {gPISettings.surname, kPISurnameChars + 1};
  out[2] = {gPISettings.houseNumber, kPIHouseNumberChars + 1};
  out[3] = {gPISettings.postCode, kPIPostCodeChars + 1};
}

}  // namespace

// ---- Engine settings ----

EngineResult IniSettings_Initialise() {
  if (IniSettings_Read() != kEngineOk) IniSettings_SetDefault();
  uint8_t digest[kFingerprintBytes];
  IdentityDigest(tsn_DeviceOps().DeviceGetIMEI, digest);
  if (Empty(gIniSettings + kIniIMEIAt)) {
    IniSettings_SetIMEIFingerprint(digest);
  } else if (std::memcmp(gIniSettings + kIniIMEIAt, digest, kFingerprintBytes) != 0) {
    return kEngineRefused;
  }
  IdentityDigest(tsn_DeviceOps().DeviceGetIMSI, digest);
  if (Empty(gIniSettings + kIniIMSIAt)) IniSettings_SetIMSIFingerprint(digest);
  if (std::memcmp(gIniSettings + kIniIMSIAt, digest, kFingerprintBytes) == 0) {
    g_dwRuntimeFlags |= kRuntimeSubscriberUnchanged;
  } else {
    g_dwRuntimeFlags &= ~kRuntimeSubscriberUnchanged;
  }
  std::memset(digest, 0, sizeof digest);
  return kEngineOk;
}

EngineResult IniSettings_Read() {
  uint8_t stored[kIniSettingsBytes];
  const EngineResult result = ReadRecord(kFsKindEngineSettings, stored, sizeof stored);
  if (result != kEngineOk) return result;
  std::memcpy(gIniSettings, stored, sizeof stored);
  // The phone number stays a text within its field.
  gIniSettings[kIniPhoneNumberAt + kIniPhoneNumberBytes - 1] = 0;
  return kEngineOk;
}

EngineResult IniSettings_Write() {
  FileInfo info = RecordInfo(kFsKindEngineSettings, gIniSettings, kIniSettingsBytes);
  return FS_StoreFile(&info);
}

EngineResult IniSettings_Terminate() { return IniSettings_Write(); }

void IniSettings_SetDefault() {
  std::memset(gIniSettings, 0, sizeof gIniSettings);
  Put16(kReferenceAt, 0xFFFF);
  Put16(kLocaleAt, Locale_CurrentIndex());
}

uint32_t IniSettings_SystemFlags() { return Get32(kFlagsAt); }
void IniSettings_SetSystemFlags(uint32_t flags) { Put32(kFlagsAt, flags); }

uint16_t IniSettings_MessageReference() {
  const uint16_t next = static_cast<uint16_t>(Get16(kReferenceAt) + 1);
  Put16(kReferenceAt, next);
  return next;
}

const uint8_t* IniSettings_PhoneNumber() { return FieldOrNull(kIniPhoneNumberAt); }
const uint8_t* IniSettings_IMEIFingerprint() { return FieldOrNull(kIniIMEIAt); }
const uint8_t* IniSettings_IMSIFingerprint() { return FieldOrNull(kIniIMSIAt); }
void IniSettings_SetIMEIFingerprint(const uint8_t* digest) {
  std::memcpy(gIniSettings + kIniIMEIAt, digest, kFingerprintBytes);
}
void IniSettings_SetIMSIFingerprint(const uint8_t* digest) {
  std::memcpy(gIniSettings + kIniIMSIAt, digest, kFingerprintBytes);
}

uint16_t IniSettings_LocaleCode() { return Get16(kLocaleAt); }
void IniSettings_SetLocaleCode(uint16_t index) { Put16(kLocaleAt, index); }

uint16_t IniSettings_NumberOfServers() { return Get16(kServerCountAt); }

uint16_t IniSettings_AddServer(const SmsAddress* address) {
  if (address == nullptr) return kIniNone;
  for (uint16_t i = 0; i < kIniServerSlots; ++i) {
    uint8_t* slot = Slot(i);
    if (slot[0] == kSlotUsed) continue;
    slot[0] = kSlotUsed;
    std::memcpy(slot + 1, address, sizeof *address);
    Put16(kServerCountAt, static_cast<uint16_t>(IniSettings_NumberOfServers() + 1));
    return i;
  }
  return kIniNone;
}

int IniSettings_DeleteServer(uint16_t index) {
  if (index >= kIniServerSlots || Slot(index)[0] != kSlotUsed) return 0;
  std::memset(Slot(index), 0, kIniServerSlotBytes);
  const uint16_t count = IniSettings_NumberOfServers();
  Put16(kServerCountAt, count > 0 ? static_cast<uint16_t>(count - 1) : 0);
  return 1;
}

const SmsAddress* IniSettings_GetServerNumber(uint16_t index) {
  if (index >= kIniServerSlots || Slot(index)[0] != kSlotUsed) return nullptr;
  return reinterpret_cast<const SmsAddress*>(Slot(index) + 1);
}

uint16_t IniSettings_GetServerIndex(const SmsAddress* address) {
  for (uint16_t i = 0; i < kIniServerSlots; ++i) {
    const SmsAddress* stored = IniSettings_GetServerNumber(i);
    if (stored != nullptr && CompareSMSAddresses(stored, address) == 1) return i;
  }
  return kIniNone;
}

// ---- Personal information ----

EngineResult PISettings_Initialise() {
  if (PISettings_Read() != kEngineOk) PISettings_SetDefault();
  return kEngineOk;
}

EngineResult PISettings_Read() {
  uint8_t stored[kPISettingsBytes];
  const EngineResult result = ReadRecord(kFsKindPersonalSettings, stored, sizeof stored);
  if (result != kEngineOk) return result;
  PIField fields[4];
  Fields(fields);
  const uint8_t* p = stored;
  for (const PIField& field : fields) {
    for (uint16_t i = 0; i < field.count; ++i, p += 2) field.chars[i] = static_cast<uint16_t>(p[0] << 8 | p[1]);
    field.chars[field.count - 1] = 0;  // each text stays within its limit
  }
  return kEngineOk;
}

EngineResult PISettings_Write() {
  uint8_t stored[kPISettingsBytes];
  PIField fields[4];
  Fields(fields);
  uint8_t* p = stored;
  for (const PIField& field : fields) {
    for (uint16_t i = 0; i < field.count; ++i, p += 2) {
      p[0] = static_cast<uint8_t>(field.chars[i] >> 8);
      p[1] = static_cast<uint8_t>(field.chars[i]);
    }
  }
  FileInfo info = RecordInfo(kFsKindPersonalSettings, stored, sizeof stored);
  return FS_StoreFile(&info);
}

EngineResult PISettings_Terminate() { return PISettings_Write(); }

void PISettings_SetDefault() { std::memset(&gPISettings, 0, sizeof gPISettings); }

const uint16_t* PISettings_Forename() { return TextOrNull(gPISettings.forename); }
const uint16_t* PISettings_Surname() { return TextOrNull(gPISettings.surname); }
const uint16_t* PISettings_HouseNumber() { return TextOrNull(gPISettings.houseNumber); }
const uint16_t* PISettings_PostCode() { return TextOrNull(gPISettings.postCode); }
int PISettings_SetForename(const uint16_t* text) { return SetText(gPISettings.forename, text); }
int PISettings_SetSurname(const uint16_t* text) { return SetText(gPISettings.surname, text); }
int PISettings_SetHouseNumber(const uint16_t* text) { return SetText(gPISettings.houseNumber, text); }
int PISettings_SetPostCode(const uint16_t* text) { return SetText(gPISettings.postCode, text); }

// ---- Locales and addresses ----

const char* Locale_GetMnemonic(uint16_t index) { return index < kLocaleCount ? fLocales[index].mnemonic : nullptr; }

uint16_t Locale_GetCode(uint16_t index) { return index < kLocaleCount ? fLocales[index].code : kIniNone; }

uint16_t Locale_CurrentIndex() {
  uint8_t language[4] = {};
  tsn_DeviceOps().DeviceGetCurrentLanguage(language);
  for (uint16_t i = 0; i < kLocaleCount; ++i) {
    if (std::memcmp(fLocales[i].mnemonic, language, sizeof fLocales[i].mnemonic) == 0) return i;
  }
  return kIniNone;
}

int CompareSMSAddresses(const SmsAddress* a, const SmsAddress* b) {
  if (a == nullptr || b == nullptr) return 0;
  if (a->digits != b->digits || a->type != b->type) return 0;
  // A digit count beyond the address compares its whole digit octets.
  uint32_t octets = (static_cast<int>(a->digits) - 1) / 2 + 1;
  if (octets > kSmsAddressDigitOctets) octets = kSmsAddressDigitOctets;
  return std::memcmp(a->octets, b->octets, octets) == 0 ? 1 : 0;
}

void MDString(const uint8_t* text, uint8_t* digest) {
  const size_t length = text != nullptr ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
  if (DigestMD5(text != nullptr ? text : digest, length, digest) != 1) std::memset(digest, 0, kFingerprintBytes);
}
