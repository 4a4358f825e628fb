#include "handset_app/callsettings/h323_items.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string.h>
#include <cstring>
#include <mutex>
#include <vector>

#include "handset_app/callsettings/password_seal.h"
#include "libmerrow/foundation/program_services.h"

namespace h323set {

namespace {

enum class Kind : uint8_t { kNone, kText, kPassword, kAddress, kU16, kU32, kVersion, kMac, kServerList };

struct ItemRow {
  Kind kind;
  BlockName block;  // kProfileBlock and kProfInfoBlock rows follow the profile
  uint16_t at;
  uint16_t bytes;   // text bytes
  bool writable;
};

constexpr ItemRow kItems[kH323ItemCount] = {
    {Kind::kVersion, 0, 0, 105, false},                               // 0
    {Kind::kServerList, kAdvSettingsBlock, kCallServerListAt, 0, true},  // 1
    {Kind::kAddress, kAdvSettingsBlock, kRegisteredServerAt, 0, true},   // 2
    {Kind::kNone, 0, 0, 0, false},                                    // 3
    {Kind::kAddress, kProfInfoBlock, kEndpointAddressAt, 0, true},    // 4
    {Kind::kMac, 0, 0, 18, false},                                    // 5
    {Kind::kText, kProfileBlock, kExtensionAt, kExtensionSize, true}, // 6
    {Kind::kPassword, kProfileBlock, kPasswordAt, kPasswordSize, true},  // 7
    {Kind::kU16, kH323SettingsBlock, 0, 0, true},                     // 8
    {Kind::kU32, kH323SettingsBlock, 2, 0, true},                     // 9
    {Kind::kU16, kH323SettingsBlock, 6, 0, true},                     // 10
    {Kind::kU16, kH323SettingsBlock, 8, 0, true},                     // 11
    {Kind::kU16, kScriptParamBlock, 274, 0, true},                    // 12
    {Kind::kU16, kScriptParamBlock, 276, 0, true},                    // 13
    {Kind::kU16, kH323SettingsBlock, 10, 0, true},                    // 14
    {Kind::kU16, kH323SettingsBlock, 12, 0, true},                    // 15
    {Kind::kU16, kH323SettingsBlock, 14, 0, true},                    // 16
    {Kind::kU16, kH323SettingsBlock, 16, 0, true},                    // 17
    {Kind::kU16, kH323SettingsBlock, 18, 0, true},                    // 18
    {Kind::kU16, kH323SettingsBlock, 20, 0, true},                    // 19
    {Kind::kU16, kH323SettingsBlock, 22, 0, true},                    // 20
    {Kind::kU16, kH323SettingsBlock, 24, 0, true},                    // 21
    {Kind::kU16, kH323SettingsBlock, 26, 0, true},                    // 22
    {Kind::kU16, kH323SettingsBlock, 36, 0, true},                    // 23
    {Kind::kText, kH323SettingsBlock, 38, 128, true},                 // 24
    {Kind::kU32, kEtcInfoBlock, 0, 0, false},                         // 25
};

std::atomic<int> g_profile{0};

std::mutex g_mac_mu;
uint8_t g_mac[6] = {kDefaultMac[0], kDefaultMac[1], kDefaultMac[2],
                    kDefaultMac[3], kDefaultMac[4], kDefaultMac[5]};

// The version text of item 0 is formatted into one shared buffer.
std::mutex g_version_mu;
char g_version[128];

uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t GetBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The block and offset of an item for a profile.
void Place(const ItemRow& row, int profile, BlockName* block, uint16_t* at) {
  *block = row.block;
  *at = row.at;
  if (row.block == kProfileBlock) *block = static_cast<BlockName>(kProfileBlock + profile);
  if (row.block == kProfInfoBlock) *at = static_cast<uint16_t>(row.at + kProfInfoRecordSize * profile);
}

// The item's bytes in the block, or null when the block is missing or
// too short.
const uint8_t* Locate(const BlockAccess& blocks, BlockName block, uint16_t at, uint16_t bytes) {
  uint16_t size = 0;
  const uint8_t* p = blocks.read(block, &size);
  if (p == nullptr || at + bytes > size) return nullptr;
  return p + at;
}

int CheckedProfile(int profile) { return profile >= 0 && profile < kProfileCount ? profile : 0; }

}  // namespace

int ReadItem(const BlockAccess& blocks, int profile, uint8_t item, char* text, uint32_t* value32,
             uint16_t* value16) {
  if (item >= kH323ItemCount) return 0;
  profile = CheckedProfile(profile);
  const ItemRow& row = kItems[item];
  BlockName block = 0;
  uint16_t at = 0;
  Place(row, profile, &block, &at);
  switch (row.kind) {
    case Kind::kNone:
      return 1;
    case Kind::kVersion: {
      if (text == nullptr) return 1;
      char version[64] = {};
      if (blocks.software_version != nullptr) blocks.software_version(version, sizeof version);
      std::lock_guard<std::mutex> lk(g_version_mu);
      std::memset(g_version, 0, sizeof g_version);
      std::snprintf(g_version, sizeof g_version, "SW_V%s", version);
      std::memcpy(text, g_version, row.bytes);
      return 1;
    }
    case Kind::kMac: {
      if (text == nullptr) return 1;
      char mac[18];
      {
        std::lock_guard<std::mutex> lk(g_mac_mu);
        std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", g_mac[0], g_mac[1], g_mac[2],
                      g_mac[3], g_mac[4], g_mac[5]);
      }
      std::memcpy(text, mac, row.bytes);
      return 1;
    }
    case Kind::kServerList: {
      if (value32 == nullptr) return 1;
      const uint8_t* p = Locate(blocks, block, at, 4 * kH323CallServerCount);
      if (p == nullptr) {
        std::memset(value32, 0, 4 * kH323CallServerCount);
        return 1;
      }
      std::memcpy(value32, p, 4 * kH323CallServerCount);
      return 1;
    }
    case Kind::kAddress: {
      if (value32 == nullptr) return 1;
      const uint8_t* p = Locate(blocks, block, at, 4);
      uint32_t v = 0;
      if (p != nullptr) std::memcpy(&v, p, 4);  // network order as stored
      *value32 = v;
      return 1;
    }
    case Kind::kText: {
      if (text == nullptr) return 1;
      const uint8_t* p = Locate(blocks, block, at, row.bytes);
      if (p == nullptr) {
        std::memset(text, 0, row.bytes);
        return 1;
      }
      std::memcpy(text, p, row.bytes);
      return 1;
    }
    case Kind::kPassword: {
      if (text == nullptr) return 1;
      const uint8_t* p = Locate(blocks, block, at, row.bytes);
      char clear[kPasswordFieldSize] = {};
      if (p != nullptr) OpenPassword(p, clear);
      std::memcpy(text, clear, row.bytes);
      explicit_bzero(clear, sizeof clear);
      return 1;
    }
    case Kind::kU16: {
      if (value16 == nullptr) return 1;
      const uint8_t* p = Locate(blocks, block, at, 2);
      *value16 = p != nullptr ? GetBe16(p) : 0;
      return 1;
    }
    case Kind::kU32: {
      if (value32 == nullptr) return 1;
      const uint8_t* p = Locate(blocks, block, at, 4);
      *value32 = p != nullptr ? GetBe32(p) : 0;
      return 1;
    }
  }
  return 1;
}

int WriteItem(const BlockAccess& blocks, int profile, uint8_t item, const char* text, uint32_t value32,
              uint16_t value16) {
  if (item >= kH323ItemCount || !kItems[item].writable) return -1;
  profile = CheckedProfile(profile);
  const ItemRow& row = kItems[item];
  BlockName block = 0;
  uint16_t at = 0;
  Place(row, profile, &block, &at);
  uint16_t size = 0;
  const uint8_t* p = blocks.read(block, &size);
  if (p == nullptr) return -1;
  std::vector<uint8_t> copy(p, p + size);
  switch (row.kind) {
    case Kind::kServerList:
    case Kind::kAddress:
      if (at + 4 > size) return -1;
      std::memcpy(&copy[at], &value32, 4);
      break;
    case Kind::kText:
      if (text == nullptr || at + row.bytes > size) return -1;
      std::memcpy(&copy[at], text, row.bytes);
      break;
    case Kind::kPassword: {
      if (text == nullptr || at + row.bytes > size) return -1;
      char clear[kPasswordFieldSize];
      std::memcpy(clear, text, sizeof clear);
      const bool sealed = SealPassword(clear, &copy[at]);
      explicit_bzero(clear, sizeof clear);
      if (!sealed) return -1;
      break;
    }
    case Kind::kU16:
      if (at + 2 > size) return -1;
      PutBe16(&copy[at], value16);
      break;
    case Kind::kU32:
      if (at + 4 > size) return -1;
      PutBe32(&copy[at], value32);
      break;
    default:
      return -1;
  }
  const bool saved = blocks.save(block, copy.data());
  explicit_bzero(copy.data(), copy.size());
  return saved ? 0 : -1;
}

bool ReadEntry(const BlockAccess& blocks, BlockName block, uint8_t entry, char* buffer) {
  if (entry >= kH323ParamEntryCount || buffer == nullptr) return false;
  const uint8_t* p = Locate(blocks, block, static_cast<uint16_t>(kH323ParamEntrySize * entry), kH323ParamEntrySize);
  if (p == nullptr) return false;
  std::memcpy(buffer, p, kH323ParamEntrySize);
  return true;
}

bool WriteEntry(const BlockAccess& blocks, BlockName block, uint8_t entry, const char* text) {
  if (entry >= kH323ParamEntryCount || text == nullptr) return false;
  const size_t n = strnlen(text, kH323ParamEntrySize + 1);
  if (n > static_cast<size_t>(kH323ParamEntrySize)) return false;
  uint16_t size = 0;
  const uint8_t* p = blocks.read(block, &size);
  const uint16_t at = static_cast<uint16_t>(kH323ParamEntrySize * entry);
  if (p == nullptr || at + kH323ParamEntrySize > size) return false;
  std::vector<uint8_t> copy(p, p + size);
  std::memset(&copy[at], 0, kH323ParamEntrySize);
  std::memcpy(&copy[at], text, n);
  return blocks.save(block, copy.data());
}

int ReadParamStr(const BlockAccess& blocks, uint8_t table, uint8_t entry, char* buffer) {
  if (table >= kH323ParamTableCount) return 0;
  return ReadEntry(blocks, static_cast<BlockName>(kParamTableBlock + table), entry, buffer) ? 1 : 0;
}

bool WriteParamStr(const BlockAccess& blocks, uint8_t table, uint8_t entry, const char* text) {
  if (table >= kH323ParamTableCount) return false;
  return WriteEntry(blocks, static_cast<BlockName>(kParamTableBlock + table), entry, text);
}

int CurrentProfileIndex() { return g_profile.load(); }

bool SetCurrentProfileIndex(int index) {
  if (index < 0 || index >= kProfileCount) return false;
  g_profile.store(index);
  return true;
}

void SetMacAddress(const uint8_t mac[6]) {
  std::lock_guard<std::mutex> lk(g_mac_mu);
  std::memcpy(g_mac, mac, 6);
}

}  // namespace h323set

