// The SIM-lock personalisation data of SPE: the configuration at the head
// of settings section 8 (block 0x0800) and the category code blocks
// 0x0805..0x0809, as stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"

// Personalisation categories (code identifiers): network, network subset,
// service provider, corporate, SIM.
constexpr uint8_t kSpeFirstCategory = 64;
constexpr uint8_t kSpeCategoryCount = 5;
constexpr uint8_t kSpeLockEntries = 10;

// Block 0 of section 8 stands for the whole section; the configuration
// follows the section's 8-byte header, so that its lock table starts at
// offset 84 of the block and ends where block 0x0801 begins (484).
constexpr uint16_t kSpeConfigBlock = 0x0800;
constexpr uint16_t kSpeConfigAt = eep::kHeaderBytes;
constexpr uint16_t kSpeLockTableAt = 84;
constexpr uint16_t kSpeNextBlockAt = 484;

#pragma pack(push, 1)
struct SpeCategoryRecord {
  uint8_t reserved[8];
  uint8_t enabled;   // non-zero: the lock is active
  uint8_t location;  // its place in the ordered table; above 4: its own index
  uint8_t tries;     // tries left
  uint8_t maximum;
};
static_assert(sizeof(SpeCategoryRecord) == 12);

struct SpeByteCopy {
  uint8_t value, copy;
};

// One locked network; country word 0xFFFF: a free entry.
struct SpeLockEntry {
  uint8_t country[2];  // big-endian words
  uint8_t network[2];
  SpeByteCopy subset;
  uint8_t unused6[2];
  struct {
    SpeByteCopy b;
    uint8_t unused[2];
  } imsi[4];  // IMSI bytes 4..7 of block 0x0F37
  struct {
    SpeByteCopy b;
    uint8_t unused[2];
  } gid1[3];
  SpeByteCopy gid2;
  uint8_t unused38[2];
};
static_assert(sizeof(SpeLockEntry) == 40);
static_assert(offsetof(SpeLockEntry, subset) == 4 && offsetof(SpeLockEntry, imsi) == 8 &&
              offsetof(SpeLockEntry, gid1) == 24 && offsetof(SpeLockEntry, gid2) == 36);

struct SpeSimLockConfig {
  uint8_t imsi[8];  // of the personalised SIM
  SpeCategoryRecord category[kSpeCategoryCount];
  uint8_t reset_budget;
  uint8_t auto_lock;  // bit 1 GID1, 2 GID2, 3 EF CNL, 4 EF ACC, 5 operator name
  uint8_t scen_mode;  // 0 no SCEN check; 0xA5 special
  uint8_t spare[5];
  SpeLockEntry lock[kSpeLockEntries];
};
#pragma pack(pop)
static_assert(offsetof(SpeSimLockConfig, reset_budget) == 68);
static_assert(kSpeConfigAt + offsetof(SpeSimLockConfig, lock) == kSpeLockTableAt);
static_assert(kSpeConfigAt + sizeof(SpeSimLockConfig) == kSpeNextBlockAt);

// Automatic-lock flag bits.
constexpr uint8_t kSpeAutoGid1 = 0x02, kSpeAutoGid2 = 0x04, kSpeAutoCnl = 0x08, kSpeAutoAcc = 0x10,
                  kSpeAutoOns = 0x20;
constexpr uint8_t kSpeScenSpecial = 0xA5;

// The head of a category's code block (0x0805..0x0809).
#pragma pack(push, 1)
struct SpeCodeBlockHead {
  uint8_t code[4];  // stored form, big-endian
  uint8_t code2[4];  // used when state is not 0
  uint8_t failures;
  uint8_t maximum;
  uint8_t state;
  uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(SpeCodeBlockHead) == 12 && offsetof(SpeCodeBlockHead, failures) == 8 &&
              offsetof(SpeCodeBlockHead, state) == 10);
constexpr uint16_t kSpeCodeBlock[kSpeCategoryCount] = {
    eep::block::HEE_PERSONALIZATION_NETWORK_LOCK, eep::block::HEE_PERSONALIZATION_SUBSET_LOCK,
    eep::block::HEE_PERSONALIZATION_SP_LOCK, eep::block::HEE_PERSONALIZATION_CP_LOCK,
    eep::block::HEE_PERSONALIZATION_SIM_LOCK};
// A category's whole code block: the head and its code slots (32-bit, in
// the handset's byte order, 0 a free slot; the upper byte of a code is 0).
constexpr size_t kSpeNetworkSlots = 30;
constexpr size_t kSpeGroupSlots = 20;
#pragma pack(push, 1)
template <size_t kSlots>
struct SpeCodeBlock {
  SpeCodeBlockHead head;
  uint32_t slot[kSlots];
};
#pragma pack(pop)
using SpeNetworkBlock = SpeCodeBlock<kSpeNetworkSlots>;  // 0x0805
using SpeGroupBlock = SpeCodeBlock<kSpeGroupSlots>;      // 0x0806..0x0808
static_assert(sizeof(SpeNetworkBlock) == 132 && sizeof(SpeGroupBlock) == 92 && offsetof(SpeNetworkBlock, slot) == 12);
// The SIM lock's block 0x0809 is the head alone.
constexpr size_t kSpeSimBlockSize = sizeof(SpeCodeBlockHead);

// The SIM's group identifiers as SPE read them: GID1's first three bytes
// and GID2's first byte, 0xFF where absent.
void spe_GetGroupIdentifiers(uint8_t gid1[3], uint8_t* gid2);

// Failures allowed where a code block holds a maximum of 0 (the SIM lock's).
constexpr uint8_t kSpeDefaultMaximum = 10;

// Security lock word bits of the categories, and the multi lock.
constexpr uint32_t kSpeLockBit[kSpeCategoryCount] = {0x01, 0x02, 0x08, 0x10, 0x20};
constexpr uint32_t kSpeMultiLockBit = 0x80;

// Results of the key check.
enum : uint8_t { kSpeKeyPending = 0, kSpeKeyRight = 1, kSpeKeyWrong = 2, kSpeKeyOtherImei = 3, kSpeKeyAbsent = 255 };

// spe1_122CheckDepersCmd: four 8-digit keys (9 bytes each) against the
// categories 64..67; fills results and returns how many were wrong.
uint8_t spe1_122CheckDepersCmd(const char keys[4][9], uint8_t results[4]);
// spe1_110VerifySimMeCode: the cause of a typed code for a category.
uint8_t spe1_110VerifySimMeCode(const char* code, uint8_t category);
