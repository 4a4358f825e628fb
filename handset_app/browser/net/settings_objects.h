// Settings-tree objects: the one gate for reading and writing browser
// settings and device configuration objects by name. An access walks the
// tree of kPrimaryMappings (leaves validate or handle a value), else the
// store key of the same name, else (for "phone:") the porting layer's
// configuration objects. Also the object-access calls of other layers and
// the "pxaddr" address codec.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/net/devmgmt/mmc.h"

inline constexpr int32_t kModuleSettingsObjects = 1105;

// Non-zero: the handler dealt with the element and its status is final;
// 0: the device path follows.
using SettingsObjectHandler = int (*)(MMCElement* element, int write);

struct SettingsObjectMapping {
  const char* name;  // null matches any token
  SettingsObjectHandler handler;
  const SettingsObjectMapping* children;
  uint32_t count;
};
extern const SettingsObjectMapping kPrimaryMappings[4];

int16_t MMCElementAccess(MMCElement* element, int write);
int SettingsTreeDispatch(MMCElement* element, int write);
int SettingDefaultHandler(MMCElement* element, int write);
int SettingLengthCheck(const MMCElement* element, size_t min, size_t max);
int SettingCharCheck(const MMCElement* element, const char* set);
int16_t PhoneElementRead(MMCElement* element);
int16_t PhoneElementWrite(MMCElement* element);
// Device management's access: as MMCElementAccess, and the store keys a
// write changes are remembered until the next commit or revert.
int16_t MMCManagedElementAccess(MMCElement* element, int write);
// Commit or revert the written device objects and the remembered store
// keys: a commit writes their stores to flash, a revert puts the old values
// back in memory (and in flash only where a store was written meanwhile).
int16_t MMCObjectsCommit();
int16_t MMCObjectsRevert();

// Object access for other layers, each through a temporary element.
int16_t MMCObjectRead(const char* name, void* buffer, int32_t* length, uint32_t offset);
int16_t MMCObjectWrite(const char* name, const void* bytes, int32_t length, uint32_t offset);
int16_t MMCObjectReplace(const char* name, const void* bytes, int32_t length);
int16_t MMCObjectReplaceMID(const char* name, HZN32MID value);
HZN32MID MmcObjectReadMID(const char* name);
// Append "..n." and "..n" (n one digit) to a key held in a buffer of size
// bytes; 0 when it does not fit.
int KeyAppendIndexDot(char* key, size_t size, int n);
int KeyAppendIndex(char* key, size_t size, int n);

// The browser API's get-object and set-object back ends.
int BrowserObjectRead(const char* name, void* buffer, int32_t* length);
int16_t BrowserObjectWrite(const char* name, const void* bytes, int32_t length);
void HomePageSet(const char* text, int32_t length);
void HomePageSetAndRefresh(const char* text);

// The decoded "pxaddr" record.
#pragma pack(push, 1)
struct AddressRecord {
  uint8_t length;  // 0-25
  uint8_t bearer;
  uint8_t port[2];  // as stored
  uint8_t address[25];
  uint8_t end;
};
#pragma pack(pop)
static_assert(sizeof(AddressRecord) == 30);

// 1 decoded, 0 for a text that is not hexadecimal pairs or is too long.
int AddressFromHex(AddressRecord* record, const char* text);
int AddressFromDotted(AddressRecord* record, const char* text);

// Layers the leaves reach that are not wired in here; each has its least
// form in one place (settings_objects.cpp).
struct SettingsNeighbours {
  // Switches the credential wallet on or off.
  void (*AuthWalletEnable)(int on);
  // Makes the current interaction refresh its cached home URL.
  void (*RefreshHomeUrl)();
  // The client version and build texts.
  const char* (*ClientVersion)();
  const char* (*BuildInfo)();
};
extern SettingsNeighbours gSettingsNeighbours;
void SettingsNeighboursReset();
// Fills device management's object entries with this layer's calls.
void SettingsObjectsInstall();
