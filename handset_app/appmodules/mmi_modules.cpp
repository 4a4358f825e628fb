#include "handset_app/appmodules/mmi_modules.h"

#include <cstring>
#include <mutex>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

DirSharedTextRecord DirSharedText{};

namespace {

constexpr size_t kCodeStateByte = 10;

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Block 0x0804 changed by `change` and saved, under the RAM image's lock;
// false when the block cannot be read.
template <typename F>
bool ChangePersonalBlock(F change) {
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kSecPersonalBlock);
  if (block == nullptr) return false;
  uint8_t copy[kSecPersonalBlockSize];
  std::memcpy(copy, block, sizeof copy);
  change(copy);
  hfd2_31SaveBlockNameInRamImage(kSecPersonalBlock, copy);
  return true;
}

uint8_t PersonalByte(size_t at) {
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kSecPersonalBlock);
  return block != nullptr ? block[at] : 0;
}

void StartFreezeTimer() { RtkStartTimer(MMI_ME_FREEZE_TIMER, kRtkProcessTask[PID_MMI], kSecFreezeTicks, 0); }

}  // namespace

uint32_t sec1_GetLockFlags(void) {
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kSecPersonalBlock);
  return block != nullptr ? Be32(block + kSecLockWordAt) : 0;
}

void sec1_SetLockFlags(uint32_t bits, uint8_t on) {
  ChangePersonalBlock([&](uint8_t* b) {
    const uint32_t word = Be32(b + kSecLockWordAt);
    PutBe32(b + kSecLockWordAt, on != 0 ? word | bits : word & ~bits);
  });
}

uint8_t sec1_CheckMeFreeze(void) {
  const uint8_t freeze = PersonalByte(kSecFreezeByteAt);
  if (freeze != 0) StartFreezeTimer();
  return freeze;
}

uint8_t acc1_ReadStoredCode(uint8_t kind, uint32_t* code) {
  if (code == nullptr) return 0;
  const uint8_t* block = nullptr;
  size_t word = 0;
  if (kind == 3) {
    block = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_PERSONALIZATION_PHONE_LOCK);
  } else if (kind == 4) {
    block = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_ORVEX_ADV_SETTINGS);
  } else if (kind >= 64 && kind <= 69) {
    block = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(eep::block::HEE_PERSONALIZATION_NETWORK_LOCK + (kind - 64)));
    if (block != nullptr && block[kCodeStateByte] != 0) word = 4;
  } else {
    return 0;
  }
  if (block == nullptr) return 0;
  *code = Be32(block + word);
  return 1;
}

void acc1_SetLockTimer(uint8_t value) {
  const bool saved = ChangePersonalBlock([&](uint8_t* b) { b[kSecLockTimerByteAt] = value; });
  if (saved && value != 0) StartFreezeTimer();
}

uint32_t sec1_EncodeSecurityCode(const char* digits) {
  if (digits == nullptr) return 0xFFFFFFFF;
  const size_t n = strlen(digits);
  if (n == 0 || n > 8) return 0xFFFFFFFF;
  uint32_t value = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return 0xFFFFFFFF;
    const unsigned shift = 28 - 4 * static_cast<unsigned>(i);
    value = (value & ~(0xFu << shift)) | static_cast<uint32_t>(digits[i] - '0') << shift;
  }
  return value;
}

char* sec1_DecodeSecurityCode(uint32_t code, char* out) {
  if (out == nullptr) return nullptr;
  size_t n = 0;
  for (; n < 8; ++n) {
    const uint32_t digit = code >> (28 - 4 * n) & 0xF;
    if (digit > 9) break;
    out[n] = static_cast<char>('0' + digit);
  }
  out[n] = '\0';
  return out;
}

namespace {
std::mutex g_csp_mu;
uint8_t g_csp[kCphsCspMax];
size_t g_csp_length = 0;
}  // namespace

void CphsSetServiceProfile(const uint8_t* csp, size_t length) {
  std::lock_guard<std::mutex> lk(g_csp_mu);
  if (csp == nullptr) length = 0;
  if (length > kCphsCspMax) length = kCphsCspMax;
  length &= ~static_cast<size_t>(1);
  if (length != 0) std::memcpy(g_csp, csp, length);
  g_csp_length = length;
}

uint8_t CphsServiceLookup(uint8_t group, uint8_t mask) {
  std::lock_guard<std::mutex> lk(g_csp_mu);
  for (size_t i = 0; i + 1 < g_csp_length; i += 2) {
    if (g_csp[i] == group) return (g_csp[i + 1] & mask) != 0 ? 1 : 0;
  }
  return 1;
}

DirCallerRing gv_dir_CallerRing{};

void dir_ClearCallerRing(void) { gv_dir_CallerRing = DirCallerRing{}; }

void dir_SetCallerRing(uint8_t ring, uint8_t group, uint8_t alert) {
  uint8_t group_melody = 0;
  uint8_t group_style = 0;
  if (group >= 1 && group <= kDirCallerGroupCount) {
    const uint8_t* block = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kDirCallerGroupBlockBase + group));
    if (block != nullptr) {
      group_melody = block[0];
      group_style = block[1];
    }
  }
  uint8_t melody = alert != 0 ? alert : group_melody;
  if (melody >= kMelFirstWap) {
    const unsigned entry = melody - kMelFirstWap;
    const uint8_t type = entry < kUserMelodyCount ? UserMelodyList[entry][kUserMelodyTypeByte] : 0;
    if (type != kUserMelodyBuiltIn && type != kUserMelodyFile) melody = 0;
  }
  gv_dir_CallerRing.group = group;
  gv_dir_CallerRing.melody = melody;
  gv_dir_CallerRing.ring_style = ring != 0 ? static_cast<uint8_t>(ring + 5) : group_style;
}

void dir2_EraseCallLogs(void) {
  uint8_t zeros[kDirCallLogBlockSize] = {};
  for (unsigned n = 0; n < kDirCallLogEntries; ++n) {
    hfd2_31SaveBlockNameInRamImage(static_cast<BlockName>(kDirCallLogBlock + n), zeros);
    for (uint16_t base : kDirCallLogIdBlocks) hfd2_31SaveBlockNameInRamImage(static_cast<BlockName>(base + n), zeros);
  }
}
