// The H.323 parameter items and string tables that libmerrow reads its
// settings through (read_orvex_h323_db, write_orvex_h323_db and
// read_h323_param_str, declared in libmerrow/foundation/program_services.h).
// The items live in settings blocks, big-endian; the code works over a
// block access so that the program (the RAM image) and the settings tool
// (the section files) share it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/hfd/hfd_store.h"  // BlockName
#include "libmerrow/foundation/program_services.h"

namespace h323set {

// The blocks behind the items.
inline constexpr BlockName kEtcInfoBlock = eep::block::HEE_SIP_ETC_INFO;
inline constexpr BlockName kTimerTableBlock = eep::block::HEE_SETTING_SIP_TIMER_PARAM;
inline constexpr BlockName kJitterTableBlock = eep::block::HEE_SETTING_SIP_JITTER_PARAM;
inline constexpr BlockName kParamTableBlock = eep::block::HEE_SETTING_SIP_PARAM1;  // +table
inline constexpr BlockName kAdvSettingsBlock = eep::block::HEE_ORVEX_ADV_SETTINGS;
inline constexpr BlockName kScriptParamBlock = eep::block::HEE_ORVEX_OTHER_SCRIPT_PARAM;
inline constexpr BlockName kH323SettingsBlock = eep::block::HEE_ORVEX_H323_SETTINGS;
inline constexpr BlockName kProfInfoBlock = eep::block::HEE_ORVEX_OTHER_PROF_INFO;
inline constexpr BlockName kProfileBlock = eep::block::HEE_PROFILE_1;  // +profile index

inline constexpr int kProfileCount = 3;
inline constexpr uint16_t kProfInfoRecordSize = 376;
inline constexpr uint16_t kEndpointAddressAt = 83;   // in a profile-information record
inline constexpr uint16_t kExtensionAt = 166;        // in a profile block
inline constexpr uint16_t kPasswordAt = 276;
inline constexpr uint16_t kExtensionSize = 14;
inline constexpr uint16_t kPasswordSize = 14;
inline constexpr uint16_t kCallServerListAt = 0;     // in block 0x2305, 30 addresses
inline constexpr uint16_t kRegisteredServerAt = 632;

// Item numbers used by name.
enum Item : uint8_t {
  kItemVersion = 0, kItemCallServerList = 1, kItemRegisteredServer = 2, kItemDhcpServer = 3,
  kItemEndpointAddress = 4, kItemMac = 5, kItemExtension = 6, kItemPassword = 7,
  kItemCallServerPort = 8, kItemKeepAlive = 9, kItemRasPort = 10, kItemSigPort = 11,
  kItemDscpSignal = 12, kItemDscpAudio = 13, kItemRtpPort = 14, kItemRtcpPort = 15,
  kItemMultiFrame = 16, kItemFirstCodec = 17, kItemStackLogType = 23, kItemStackLogFile = 24,
  kItemSideTone = 25,
};

// String table 0's entry 0: signalling encryption on (1) or off (0).
inline constexpr uint8_t kSigEncTable = 0;
inline constexpr uint8_t kSigEncEntry = 0;

// Reaches the blocks: `read` gives the block's bytes (its size in *size)
// or null; `save` stores a whole block from `data` (which it may change)
// and gives false when refused; `software_version` (may be null) gives
// the software version that item 0 shows.
struct BlockAccess {
  uint8_t* (*read)(BlockName id, uint16_t* size);
  bool (*save)(BlockName id, uint8_t* data);
  void (*software_version)(char* out, size_t size);
};

// The item and string-table functions over a block access, for the
// network profile `profile` (0 to 2). Results as the exported functions'.
int ReadItem(const BlockAccess& blocks, int profile, uint8_t item, char* text, uint32_t* value32,
             uint16_t* value16);
int WriteItem(const BlockAccess& blocks, int profile, uint8_t item, const char* text, uint32_t value32,
              uint16_t value16);
int ReadParamStr(const BlockAccess& blocks, uint8_t table, uint8_t entry, char* buffer);
// Stores `text` (at most 16 characters, not terminated when it has 16) in
// entry 0 to 9 of parameter table 0 to 3; false when refused.
bool WriteParamStr(const BlockAccess& blocks, uint8_t table, uint8_t entry, const char* text);
// The same for entry 0 to 9 of any table block of 10 entries of 16 bytes
// (timer, jitter and parameter tables).
bool ReadEntry(const BlockAccess& blocks, BlockName block, uint8_t entry, char* buffer);
bool WriteEntry(const BlockAccess& blocks, BlockName block, uint8_t entry, const char* text);

// The program's block access (h323_db.cpp, with the exported functions):
// the settings RAM image, saves posted to the flash writer.
const BlockAccess& RamImageBlocks();

// The current network profile (0 to 2): 0 until the Wi-Fi modules select
// one. Out-of-range values are refused.
int CurrentProfileIndex();
bool SetCurrentProfileIndex(int index);

// The wireless interface's MAC address that item 5 shows: a setting,
// locally administered by default (02:00:00:00:00:01).
inline constexpr uint8_t kDefaultMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
void SetMacAddress(const uint8_t mac[6]);

}  // namespace h323set

// The settings task's SIP stack tables (kind 0 the timer table, 1 the
// jitter table, 2 parameter table 0).
extern "C" {
// The decimal value of an entry: 1, or 0 for another kind or entry.
int set1_ReadSipStackValue(uint8_t kind, uint8_t entry, int32_t* value);
// Stores a value as decimal text in the timer (0) or jitter (1) table.
void set1_WriteSipStackTimerJitter(uint8_t kind, uint8_t entry, int value);
// Stores a text of at most 16 characters in parameter table 0 to 3.
void set1_WriteSipStackParam(uint8_t table, uint8_t entry, const char* text);
}
