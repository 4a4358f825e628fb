// The SIM-lock personalisation actions: the checks of the typed keys and
// codes (results 601..606), the lock operations on the code blocks that SPE
// reads (results 577..600) and the lock status screen.
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvsec/spe_simlock.h"
#include "handset_app/TAT/tatman/mat.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"

namespace {

enum : uint16_t {
  kInputsDiffer = 601,
  kWrongPassword = 602,
  kAlreadyPersonalised = 603,
  kNotPersonalised = 604,
  kNetworkLockNeeded = 605,
  kNoCodeInSim = 606,
};

constexpr uint32_t kBitNetwork = 0x01, kBitSubset = 0x02, kBitSp = 0x08, kBitCp = 0x10, kBitSim = 0x20, kBitMulti = 0x80,
                   kBitAutoNetwork = 0x100;
constexpr size_t kKeyDigits = 8;
constexpr BlockName kSimIdentity = eep::block::HEE_SETTINGS_IMSI;
constexpr BlockName kLockedIdentity = eep::block::HEE_PERSONALIZATION_IMEIMASK_STR;
constexpr size_t kIdentityBytes = 8;

// The lock of each personalise / depersonalise pair (128..137).
struct Lock {
  uint32_t bit;
  BlockName block;
  size_t slots;
  uint16_t on_result;
};
constexpr Lock kLocks[] = {
    {kBitNetwork, eep::block::HEE_PERSONALIZATION_NETWORK_LOCK, kSpeNetworkSlots, 577},
    {kBitSubset, eep::block::HEE_PERSONALIZATION_SUBSET_LOCK, kSpeGroupSlots, 579},
    {kBitSp, eep::block::HEE_PERSONALIZATION_SP_LOCK, kSpeGroupSlots, 581},
    {kBitCp, eep::block::HEE_PERSONALIZATION_CP_LOCK, kSpeGroupSlots, 583},
    {kBitSim, eep::block::HEE_PERSONALIZATION_SIM_LOCK, 0, 585},
};
static_assert(sizeof(SpeNetworkBlock) == 132 && kSpeSimBlockSize == 12);

// The switches 138..149: the bit and the result of the "on" twin.
struct Switch {
  uint32_t bit;
  uint16_t on_result;
};
constexpr Switch kSwitches[] = {{kBitMulti, 589}, {0x100, 591}, {0x200, 593}, {0x400, 595}, {0x800, 597}, {0x1000, 599}};

bool SimPresent() { return acc3_20GetSimConfig() != kAccConfigNoSim; }

bool Digits(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}

uint32_t NetworkFromDigits(const char* d) {
  return static_cast<uint32_t>((d[0] - '0') | (d[1] - '0') << 4 | (d[2] - '0') << 8 | 0xF << 12 | (d[3] - '0') << 16 |
                               (d[4] - '0') << 20);
}

bool Identity(uint8_t out[kIdentityBytes]) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSimIdentity);
  if (b == nullptr) return false;
  std::memcpy(out, b, kIdentityBytes);
  return true;
}

uint32_t NetworkFromSim(const uint8_t* id) {
  return static_cast<uint32_t>((id[0] >> 4) | ((id[1] << 4) & 0xFFF) | 0xF000 | id[2] << 16);
}

uint32_t GroupCode(uint32_t v) { return (v % 256) << 16 | 0xFFFF; }

// The code taken from the current SIM for lock 0..3; false: none in the SIM.
bool CodeFromSim(size_t lock, uint32_t* code) {
  uint8_t id[kIdentityBytes];
  if (lock <= 1) {
    if (!Identity(id)) return false;
    *code = lock == 0 ? NetworkFromSim(id) : static_cast<uint32_t>((id[3] << 4 | id[3] >> 4) & 0xFF);
    return true;
  }
  uint8_t gid1[3], gid2;
  spe_GetGroupIdentifiers(gid1, &gid2);
  if (lock == 3) {
    if (gid2 == 0xFF) return false;
    *code = static_cast<uint32_t>(gid2) << 16 | 0xFFFF;
    return true;
  }
  if (gid1[0] == 0xFF) return false;
  size_t n = 1;
  while (n < 3 && gid1[n] != 0xFF) ++n;
  if (n == 1) *code = static_cast<uint32_t>(gid1[0]) << 16 | 0xFFFF;
  else if (n == 2) *code = static_cast<uint32_t>(gid1[0]) << 16 | gid1[1] << 8 | 0xFF;
  else *code = static_cast<uint32_t>(gid1[0]) << 16 | gid1[1] << 8 | gid1[2];
  return true;
}

void PutKey(SpeCodeBlockHead* h, const char* key) {
  const uint32_t stored = sec1_EncodeSecurityCode(key);
  for (int i = 0; i < 4; ++i) h->code[i] = static_cast<uint8_t>(stored >> (24 - 8 * i));
}

// Reads a code block into `out` (at most 132 bytes); false when unreadable.
bool ReadBlock(const Lock& l, SpeNetworkBlock* out) {
  std::memset(out, 0, sizeof *out);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(l.block);
  if (b == nullptr) return false;
  std::memcpy(out, b, sizeof(SpeCodeBlockHead) + l.slots * sizeof(uint32_t));
  return true;
}

void SaveBlock(const Lock& l, SpeNetworkBlock* block) { hfd2_31SaveBlockNameInRamImage(l.block, reinterpret_cast<uint8_t*>(block)); }

void Personalise(size_t lock, const char* key, const uint32_t* code) {
  const Lock& l = kLocks[lock];
  gv_tat_PersoResult = l.on_result;
  if (lock == 4) {
    SpeNetworkBlock b{};
    uint8_t id[kIdentityBytes];
    if (Identity(id)) hfd2_31SaveBlockNameInRamImage(kLockedIdentity, id);
    PutKey(&b.head, key);
    SaveBlock(l, &b);
  } else {
    SpeNetworkBlock b;
    if (!ReadBlock(l, &b)) return tat_SendPersoResult(l.on_result);
    uint32_t value = 0;
    const bool have = code != nullptr ? (value = *code, true) : CodeFromSim(lock, &value);
    if (have) {
      for (size_t i = 0; i < l.slots; ++i) {
        if (b.slot[i] == 0) {
          b.slot[i] = value;
          break;
        }
      }
    }
    b.head.state = 0;
    PutKey(&b.head, key);
    b.head.failures = 0;
    b.head.maximum = kSpeDefaultMaximum;
    SaveBlock(l, &b);
  }
  sec1_SetLockFlags(l.bit, 1);
  tat_SendPersoResult(l.on_result);
}

void Depersonalise(size_t lock) {
  const Lock& l = kLocks[lock];
  if (lock == 4) {
    SpeNetworkBlock b{};
    SaveBlock(l, &b);
  } else {
    SpeNetworkBlock b;
    if (ReadBlock(l, &b)) {
      b.head.state = 0;
      std::memset(b.slot, 0, sizeof b.slot);
      SaveBlock(l, &b);
    }
  }
  sec1_SetLockFlags(l.bit, 0);
  tat_SendPersoResult(static_cast<uint16_t>(l.on_result + 1));
}

bool InList(const Lock& l, const SpeNetworkBlock& b, uint32_t code) {
  for (size_t i = 0; i < l.slots; ++i)
    if (b.slot[i] == code) return true;
  return false;
}

// Actions 128..134: the explicit form "code*key*key" or the SIM form
// "key?key".
void PersonaliseChecked(uint16_t action, const char* p) {
  const size_t lock = (action - 128) / 2;
  const Lock& l = kLocks[lock];
  const uint32_t word = sec1_GetLockFlags();
  const char* star = std::strchr(p, '*');
  bool explicit_form;
  size_t code_digits = 0;
  if (lock <= 1) {
    code_digits = lock == 0 ? 5 : 2;
    explicit_form = std::strlen(p) > code_digits && p[code_digits] == '*';
  } else {
    explicit_form = star != nullptr && star - p != static_cast<long>(kKeyDigits);
    if (explicit_form) code_digits = static_cast<size_t>(star - p);
  }
  const char* key1;
  const char* key2;
  if (explicit_form) {
    if (code_digits == 0 || (lock >= 2 && code_digits > 3) || !Digits(p, code_digits)) return tat_SendPersoResult(kInputsDiffer);
    key1 = p + code_digits + 1;
    key2 = std::strlen(key1) > kKeyDigits ? key1 + kKeyDigits + 1 : "";
  } else {
    if (lock <= 1 && !SimPresent()) return tat_SendPersoResult(kNoCodeInSim);
    key1 = p;
    key2 = std::strlen(p) > kKeyDigits ? p + kKeyDigits + 1 : "";
  }
  char k1[kKeyDigits + 1] = {}, k2[kKeyDigits + 1] = {};
  std::strncpy(k1, key1, kKeyDigits);
  std::strncpy(k2, key2, kKeyDigits);
  if (std::strlen(k1) != kKeyDigits || !Digits(k1, kKeyDigits) || std::strcmp(k1, k2) != 0)
    return tat_SendPersoResult(kInputsDiffer);
  if (lock == 1 && !explicit_form && (word & kBitNetwork) == 0) return tat_SendPersoResult(kNetworkLockNeeded);
  if (lock >= 2 && (word & kBitNetwork) == 0) return tat_SendPersoResult(kNetworkLockNeeded);
  uint32_t code = 0;
  if (explicit_form) {
    if (lock == 0) {
      code = NetworkFromDigits(p);
    } else if (lock == 1) {
      code = static_cast<uint32_t>((p[0] - '0') << 4 | (p[1] - '0'));
    } else {
      uint32_t v = 0;
      for (size_t i = 0; i < code_digits; ++i) v = v * 10 + static_cast<uint32_t>(p[i] - '0');
      code = GroupCode(v);
    }
  } else if (!CodeFromSim(lock, &code)) {
    return tat_SendPersoResult(kNoCodeInSim);
  }
  SpeNetworkBlock b;
  if (!ReadBlock(l, &b)) return tat_SendPersoResult(kNoCodeInSim);
  if ((word & l.bit) != 0) {
    if (InList(l, b, code)) return tat_SendPersoResult(kAlreadyPersonalised);
  } else {
    std::memset(b.slot, 0, sizeof b.slot);
    SaveBlock(l, &b);
  }
  Personalise(lock, k1, explicit_form ? &code : nullptr);
}

void DepersonaliseChecked(uint16_t action, const char* p) {
  const size_t lock = (action - 129) / 2;
  const Lock& l = kLocks[lock];
  if ((sec1_GetLockFlags() & l.bit) == 0) return tat_SendPersoResult(kNotPersonalised);
  char key[kKeyDigits + 1] = {};
  std::strncpy(key, p, kKeyDigits);
  uint32_t stored = 0;
  if (acc1_ReadStoredCode(static_cast<uint8_t>(0x40 + lock), &stored) == 0 || sec1_EncodeSecurityCode(key) != stored)
    return tat_SendPersoResult(kWrongPassword);
  Depersonalise(lock);
}

}  // namespace

void tat_PersonalisationAction(uint16_t action, const char* p) {
  const uint32_t word = sec1_GetLockFlags();
  if (action == 136) {
    if (!SimPresent()) return tat_SendPersoResult(kNoCodeInSim);
    char k1[kKeyDigits + 1] = {}, k2[kKeyDigits + 1] = {};
    std::strncpy(k1, p, kKeyDigits);
    if (std::strlen(p) > kKeyDigits) std::strncpy(k2, p + kKeyDigits + 1, kKeyDigits);
    if (std::strlen(k1) != kKeyDigits || !Digits(k1, kKeyDigits) || std::strcmp(k1, k2) != 0)
      return tat_SendPersoResult(kInputsDiffer);
    if ((word & kBitSim) != 0) return tat_SendPersoResult(kAlreadyPersonalised);
    return Personalise(4, k1, nullptr);
  }
  if (action >= 128 && action <= 134 && action % 2 == 0) return PersonaliseChecked(action, p);
  if (action >= 129 && action <= 137) return DepersonaliseChecked(action, p);
  if (action >= 138 && action <= 149) {
    const Switch& s = kSwitches[(action - 138) / 2];
    if (action % 2 == 1) {
      sec1_SetLockFlags(s.bit, 0);
      return tat_SendPersoResult(static_cast<uint16_t>(s.on_result + 1));
    }
    uint32_t needed_bit = 0;
    switch (action) {
      case 138: needed_bit = kBitMulti; break;
      case 140: needed_bit = kBitNetwork; break;
      case 142: needed_bit = kBitSubset; break;
      case 144: needed_bit = kBitSp; break;
      case 146: needed_bit = kBitCp; break;
      default: needed_bit = kBitSim; break;
    }
    if (action >= 142 && action <= 146 && (word & (kBitNetwork | kBitAutoNetwork)) == 0)
      return tat_SendPersoResult(kNetworkLockNeeded);
    if ((word & needed_bit) != 0) return tat_SendPersoResult(kAlreadyPersonalised);
    sec1_SetLockFlags(s.bit, 1);
    return tat_SendPersoResult(s.on_result);
  }
}

void tat_ShowLockStatus() {
  const uint32_t word = sec1_GetLockFlags();
  struct Row {
    const char* name;
    uint32_t bit;
  };
  static constexpr Row kRows[] = {{"NCK", 0x01}, {"Subset", 0x02}, {"SP", 0x08}, {"CP", 0x10}, {"SIM", 0x20}, {"Multi", 0x40}};
  tat_FillPages(32);
  int line = 1;
  for (const Row& r : kRows) {
    char text[16];
    std::snprintf(text, sizeof text, "%s : %s", r.name, (word & r.bit) != 0 ? "OFF" : "ON");
    tat_PutLine(1, line++, text);
  }
  tat_FillPages(1);
  tat_SendPage(1);
}
