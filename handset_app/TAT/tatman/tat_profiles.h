// The connection profiles of the flash data store (blocks 0x1402..0x140B,
// 432 bytes each: slots 0-4 WAP, 5-9 MMS), the browser bookmarks (block
// 0x130B) and the operators' profiles MAT writes into them (generated from
// data/eng/operator_profiles.tsv and data/eng/operator_bookmarks.tsv).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/wap_blocks.h"

// The slot layout: byte offsets and widths of the fields written, those of
// the store's profile record.
namespace tat_profile {
using Record = eep::WapProfileBlock;
constexpr size_t kBlockSize = sizeof(Record);
constexpr size_t kNameAt = offsetof(Record, name), kNameWidth = sizeof(Record::name);
constexpr size_t kDialAt = offsetof(Record, isp_number), kDialWidth = sizeof(Record::isp_number);
constexpr size_t kUserAt = offsetof(Record, isp_login), kUserWidth = sizeof(Record::isp_login);
constexpr size_t kPasswordAt = offsetof(Record, isp_password), kPasswordWidth = sizeof(Record::isp_password);
constexpr size_t kStartAt = offsetof(Record, homepage), kStartWidth = sizeof(Record::homepage);
constexpr size_t kGatewayAt = offsetof(Record, isp_address);
constexpr size_t kPortAt = offsetof(Record, isp_port);  // big-endian
constexpr size_t kFirstGroupEnd = offsetof(Record, unused219);
constexpr size_t kWtlsAt = offsetof(Record, unused219), kWtlsWidth = sizeof(Record::unused219);
constexpr size_t kApnAt = offsetof(Record, apn), kApnWidth = sizeof(Record::apn);
constexpr size_t kPacketUserAt = offsetof(Record, gprs_login), kPacketUserWidth = sizeof(Record::gprs_login);
constexpr size_t kPacketPasswordAt = offsetof(Record, gprs_password),
                 kPacketPasswordWidth = sizeof(Record::gprs_password);
constexpr size_t kPacketGatewayAt = offsetof(Record, gprs_address);
constexpr size_t kPacketPortAt = offsetof(Record, gprs_port);  // big-endian
constexpr size_t kSecondGroupEnd = offsetof(Record, unused423);
constexpr size_t kFlagsAt = offsetof(Record, bearer);  // bits 2-3 bearer preference, bit 1 data-call kind
constexpr uint16_t kFirstBlock = eep::block::HEE_WAP_ENCRYPTED_DATA_WAP_PROFILE_1;
constexpr int kSlots = 10;
constexpr int kFirstMmsSlot = 5;
constexpr uint16_t kBookmarkBlock = eep::block::HEE_WAP_DATA_BOOKMARK_ARRAY;
constexpr size_t kBookmarkSize = sizeof(eep::WapBookmark), kBookmarkTitleWidth = sizeof(eep::WapBookmark::title);
constexpr size_t kBookmarkUrlAt = offsetof(eep::WapBookmark, url), kBookmarkUrlWidth = 81;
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
