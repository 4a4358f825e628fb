// The toolkit's tables, generated from data/stk: the data-object
// descriptors and the command list of the decoder, the two terminal
// profiles and the profile bits that commands and facilities need.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/stk/stk_facilities.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kStkDescMandatory = 0x80;
constexpr uint8_t kStkDescConstructed = 0x40;
constexpr uint8_t kStkDescOptional = 0x20;
constexpr uint8_t kStkTagCommandList = 0xFE;
constexpr int kStkDescriptorCount = 190;
constexpr uint8_t kStkRootCommand = 175;
constexpr uint8_t kStkRootControl = 189;
constexpr uint8_t kStkNoDescriptor = 0xFF;

// One data object: tag without the comprehension-required bit, flags and
// the value's length range (a constructed one: its first and last child).
struct StkDescriptor {
  uint8_t tag;
  uint8_t flags;
  uint8_t min;
  uint8_t max;
};
static_assert(sizeof(StkDescriptor) == 4);
extern const StkDescriptor kStkDescriptors[kStkDescriptorCount];

// A command type, its descriptors (0xFF, 0xFF: none) and the message id
// that names it.
struct StkCommandEntry {
  uint8_t type;
  uint8_t first;
  uint8_t last;
  RtkMessageId id;
};
extern const StkCommandEntry kStkCommands[];
extern const int kStkCommandCount;

constexpr int kStkProfileSize = 16;
extern const uint8_t kStkDefaultProfile[kStkProfileSize];
extern const uint8_t kStkAlternativeProfile[kStkProfileSize];

// The profile bits a command type needs (all of `bits` in byte `byte`,
// counted from 1).
struct StkCommandBit {
  uint8_t type;
  uint8_t byte;
  uint8_t bits;
};
extern const StkCommandBit kStkCommandBits[];
extern const int kStkCommandBitCount;

struct StkProfileBit {
  uint8_t byte;
  uint8_t bit;
};
extern const StkProfileBit kStkFacilityBits[kStkFacilityCount];
