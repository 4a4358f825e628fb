// The connection profiles of the flash data store (blocks 0x1402..0x140B,
// 432 bytes each: slots 0-4 WAP, 5-9 MMS), the browser bookmarks (block
// 0x130B) and the operators' profiles MAT writes into them (generated from
// data/eng/operator_profiles.tsv and data/eng/operator_bookmarks.tsv).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"

// The slot layout: byte offsets and widths of the fields written.
namespace tat_profile {
constexpr size_t kBlockSize = 432;
constexpr size_t kNameAt = 4, kNameWidth = 32;
constexpr size_t kDialAt = 36, kDialWidth = 42;
constexpr size_t kUserAt = 78, kUserWidth = 33;
constexpr size_t kPasswordAt = 111, kPasswordWidth = 21;
constexpr size_t kStartAt = 132, kStartWidth = 81;
constexpr size_t kGatewayAt = 213;
constexpr size_t kPortAt = 217;  // big-endian
constexpr size_t kFirstGroupEnd = 219;
constexpr size_t kWtlsAt = 219, kWtlsWidth = 43;
constexpr size_t kApnAt = 262, kApnWidth = 101;
constexpr size_t kPacketUserAt = 363, kPacketUserWidth = 33;
constexpr size_t kPacketPasswordAt = 396, kPacketPasswordWidth = 21;
constexpr size_t kPacketGatewayAt = 417;
constexpr size_t kPacketPortAt = 421;  // big-endian
constexpr size_t kSecondGroupEnd = 423;
constexpr size_t kFlagsAt = 431;  // bits 2-3 bearer preference, bit 1 data-call kind
constexpr uint16_t kFirstBlock = eep::block::HEE_WAP_ENCRYPTED_DATA_WAP_PROFILE_1;
constexpr int kSlots = 10;
constexpr int kFirstMmsSlot = 5;
constexpr uint16_t kBookmarkBlock = eep::block::HEE_WAP_DATA_BOOKMARK_ARRAY;
constexpr size_t kBookmarkSize = 120, kBookmarkTitleWidth = 32, kBookmarkUrlAt = 32, kBookmarkUrlWidth = 81;
constexpr int kBookmarks = 10;
}  // namespace tat_profile

struct TatProfile {
  const char* name;
  const char* dial;
  const char* user;
  const char* password;
  const char* start;
  uint8_t gateway[4];
  uint16_t port;
  const char* apn;
  const char* packet_user;
  const char* packet_password;
  uint8_t packet_gateway[4];
  uint16_t packet_port;
  uint8_t bearer;
  uint8_t kind;
};

// One loader: its action, the text-table entry it shows and its five slots.
struct TatProfileLoader {
  uint16_t action;
  uint16_t text;
  uint8_t first_slot;
  TatProfile slot[5];
};
struct TatBookmark {
  uint16_t action;
  uint8_t index;
  const char* title;
  const char* url;
};

constexpr int kTatProfileLoaders = 24;
extern const TatProfileLoader tat_ProfileLoaders[kTatProfileLoaders];
extern const TatProfile tat_DefaultMmsProfile;
constexpr int kTatBookmarkRows = 11;
extern const TatBookmark tat_Bookmarks[kTatBookmarkRows];
extern const char* const tat_MmsUaProfileUrl;

// The MMS engine's flag that the MMS profiles changed.
extern "C" uint8_t gv_MMS_NetChanged;

// What the WAP control process and the MMS side take from the writers: its
// parameters-changed flag set, the MMS user-agent profile URL. Installed at
// the program's start; null does nothing.
struct TatProfileServices {
  void (*wap_params_changed)() = nullptr;
  void (*set_mms_uaprof)(const char* url) = nullptr;
};
extern TatProfileServices gs_tat_ProfileServices;

// Writes one slot (a slot above 9 writes slot 0; a bearer outside 1..3 is
// stored as 2, a kind above 1 as 0); then the change flag of its kind.
void tat_WriteConnectionProfile(int slot, const TatProfile& profile);
void tat_WriteBookmark(int index, const char* title, const char* url);
// The loader of `action` (166..177, 179..190): its confirmation, its five
// slots, its bookmarks. False when the action has no loader.
bool tat_LoadOperatorProfiles(uint16_t action);
// The default MMS profile into slot 5, then the user-agent profile URL.
void tat_SetOperatorMmsProfile(void);
