// The writers of the connection profiles and bookmarks, and the operators'
// loaders of MAT's actions 166-177 and 179-190.
#include "handset_app/TAT/tatman/tat_profiles.h"

#include <cstring>

#include "handset_app/TAT/tatman/mat.h"
#include "handset_app/eep/hfd/hfd_store.h"

uint8_t gv_MMS_NetChanged = 0;
TatProfileServices gs_tat_ProfileServices;

namespace {

using namespace tat_profile;

void PutText(uint8_t* block, size_t at, size_t width, const char* text) {
  std::memset(block + at, 0, width);
  if (text != nullptr) std::memcpy(block + at, text, strnlen(text, width - 1));
}

void PutPort(uint8_t* block, size_t at, uint16_t port) {
  block[at] = static_cast<uint8_t>(port >> 8);
  block[at + 1] = static_cast<uint8_t>(port);
}

}  // namespace

void tat_WriteConnectionProfile(int slot, const TatProfile& p) {
  if (slot < 0 || slot >= kSlots) slot = 0;
  const BlockName id = static_cast<BlockName>(kFirstBlock + slot);
  uint8_t block[kBlockSize];
  {
    std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(id);
    if (b == nullptr) return;
    std::memcpy(block, b, sizeof block);
    std::memset(block + kNameAt, 0, kFirstGroupEnd - kNameAt);
    PutText(block, kNameAt, kNameWidth, p.name);
    PutText(block, kDialAt, kDialWidth, p.dial);
    PutText(block, kUserAt, kUserWidth, p.user);
    PutText(block, kPasswordAt, kPasswordWidth, p.password);
    PutText(block, kStartAt, kStartWidth, p.start);
    std::memcpy(block + kGatewayAt, p.gateway, 4);
    PutPort(block, kPortAt, p.port);
    std::memset(block + kApnAt, 0, kSecondGroupEnd - kApnAt);
    PutText(block, kApnAt, kApnWidth, p.apn);
    PutText(block, kPacketUserAt, kPacketUserWidth, p.packet_user);
    PutText(block, kPacketPasswordAt, kPacketPasswordWidth, p.packet_password);
    std::memcpy(block + kPacketGatewayAt, p.packet_gateway, 4);
    PutPort(block, kPacketPortAt, p.packet_port);
    const uint8_t bearer = p.bearer >= 1 && p.bearer <= 3 ? p.bearer : 2;
    const uint8_t kind = p.kind <= 1 ? p.kind : 0;
    constexpr unsigned kFlagBits = eep::kWapModeMask << eep::kWapModeShift | eep::kWapLineTypeBit;
    block[kFlagsAt] = static_cast<uint8_t>((block[kFlagsAt] & ~kFlagBits) | bearer << eep::kWapModeShift |
                                           (kind != 0 ? eep::kWapLineTypeBit : 0));
    hfd2_31SaveBlockNameInRamImage(id, block);
  }
  if (slot < kFirstMmsSlot) {
    if (gs_tat_ProfileServices.wap_params_changed != nullptr) gs_tat_ProfileServices.wap_params_changed();
  } else {
    gv_MMS_NetChanged = 1;
  }
}

void tat_WriteBookmark(int index, const char* title, const char* url) {
  if (index < 0 || index >= kBookmarks) return;
  std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kBookmarkBlock);
  if (b == nullptr) return;
  uint8_t block[kBookmarkSize * kBookmarks];
  std::memcpy(block, b, sizeof block);
  uint8_t* entry = block + kBookmarkSize * static_cast<size_t>(index);
  PutText(entry, 0, kBookmarkTitleWidth, title);
  PutText(entry, kBookmarkUrlAt, kBookmarkUrlWidth, url);
  hfd2_31SaveBlockNameInRamImage(kBookmarkBlock, block);
}

bool tat_LoadOperatorProfiles(uint16_t action) {
  for (const TatProfileLoader& l : tat_ProfileLoaders) {
    if (l.action != action) continue;
    tat_ShowTextLine(l.text);
    for (int i = 0; i < 5; ++i) tat_WriteConnectionProfile(l.first_slot + i, l.slot[i]);
    for (const TatBookmark& m : tat_Bookmarks)
      if (m.action == action) tat_WriteBookmark(m.index, m.title, m.url);
    return true;
  }
  return false;
}

void tat_SetOperatorMmsProfile(void) {
  tat_WriteConnectionProfile(kFirstMmsSlot, tat_DefaultMmsProfile);
  if (gs_tat_ProfileServices.set_mms_uaprof != nullptr) gs_tat_ProfileServices.set_mms_uaprof(tat_MmsUaProfileUrl);
}
