// The catalogue of the settings store: the 37 sections with their files,
// sizes, layout versions and attributes, and the 858 named blocks. The
// tables are generated from data/eep/catalogue.tsv at build time.
#pragma once

#include <cstdint>

namespace eep {

constexpr int kSectionCount = 37;
constexpr int kBlockCount = 858;
constexpr uint16_t kHeaderBytes = 8;
// The folder of the section files, each named by its row's `file`.
constexpr const char* kSectionFolder = "/data/eep";

// Section numbers used by name in the store and the flash writer.
enum : uint8_t {
  HEE_ADDRESS_SECTION = 0, HEE_IMEI_SECTION = 1, HEE_RADIO_SECTION = 2, HEE_BATTERY_SECTION = 3,
  HEE_AUDIO_SECTION = 4, HEE_OAM_SECTION = 5, HEE_SAV_SECTION = 6, HEE_SETUP_SECTION = 7,
  HEE_SIMLOCK_SECTION = 8, HEE_HOTKEY_SECTION = 9, HEE_MELODY_SECTION = 10, HEE_CB_SECTION = 11,
  HEE_CALLLIST_SECTION = 12, HEE_TRACE_SECTION = 13, HEE_DEBUG_SECTION = 14,
  HEE_SETTINGS_SECTION = 15, HEE_KEYBOARD_SECTION = 16, HEE_DATA_SECTION = 17,
  HEE_PATTERN_SECTION = 18, HEE_WAP_DATA_SECTION = 19, HEE_WAP_ENCRYPTED_DATA_SECTION = 20,
  HEE_GPRS_APPLI_SECTION = 21, HEE_SIP_STACK_SECTION = 22, HEE_PRODUCTION_SECTION = 23,
  HEE_RR_SECTION = 24, HEE_CALL_NAME_SECTION = 30, HEE_CALL_RECORD_SECTION = 31,
  HEE_PROFILE_SECTION = 36,
};

// Section flags.
enum : uint8_t {
  kFlagCiphered = 0x09,       // both bits together
  kFlagRepairImageOnly = 0x02,
  kFlagRepairNothing = 0x04,
  kFlagSectionWriter = 0x80,
};

enum DefaultKind : uint8_t { kDefaultNone = 0, kDefaultImage = 1, kDefaultBuilt = 2 };

constexpr uint8_t kNotHeld = 255;
// Sections held in the RAM image: all but 12, 14 and 18.
constexpr uint64_t kImageSet = 0x0000001FFFFBAFFFull;

struct SectionRow {
  const char* name;
  const char* file;
  uint16_t size;
  uint8_t version;
  uint8_t flags;
  uint8_t reset_source;  // bit 7: a reset writes the file from the RAM image
  uint8_t held;          // kNotHeld, or a flash sector number
  uint8_t default_kind;
  uint16_t block_count;
  uint16_t first_block;  // index into kBlocks
};

struct BlockRow {
  const char* name;
  uint16_t id;
  uint16_t offset;
  uint16_t size;
};

extern const SectionRow kSections[kSectionCount];
extern const BlockRow kBlocks[kBlockCount];

constexpr uint8_t SectionOf(uint16_t id) { return static_cast<uint8_t>(id >> 8); }
constexpr uint8_t BlockOf(uint16_t id) { return static_cast<uint8_t>(id & 0xFF); }
inline bool InImageSet(uint8_t s) { return s < kSectionCount && (kImageSet >> s & 1) != 0; }
inline bool IsCiphered(uint8_t s) { return (kSections[s].flags & kFlagCiphered) == kFlagCiphered; }

// Offset and size of a block (block 0: the whole section); false for an
// unknown section or a block number past the section's last block.
bool LocateBlock(uint16_t id, uint16_t* offset, uint16_t* size);

}  // namespace eep
