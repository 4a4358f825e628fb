// The screen-script record, the script image that holds records, and the
// byte-order and width rules that govern both.
//
// Rules (stated once, here):
// - A script image is a file of big-endian fields; the loader reads every
//   field with the explicit helpers below (LkGetBe16, LkGetBe32), never by
//   casting image bytes to a structure.
// - In memory a record is the native MccRecord below: 16 bytes, fields in
//   host order. Its 32-bit `p_link` is not an address: it is a link word,
//   either the index of a record in the same image (branch, call or error
//   target), or with bit 31 set the offset of a NUL-terminated text in the
//   image's string table (a script name for MCC_TRACKING_MCC), or
//   kMccNoLink. Table entries that would pack 32-bit pointers hold such
//   indexes or offsets too; lk_LinkRecord and lk_LinkText turn them into
//   pointers into the loaded image.
// - Pixels of bitmap format 6 are stored low byte first; raster mode 22
//   copies the 16-bit words as they are stored. Both are the bitmap
//   writers' rule and are not byte-swapped anywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

// One screen-script record.
struct MccRecord {
  uint8_t v_ctrl_code;  // opcode 0..230
  uint8_t v_attrib1;    // first operand; the module column for module calls
  uint16_t v_attrib2;   // second operand; the operation for module calls
  uint16_t v_attrib3;
  uint16_t v_attrib4;
  uint32_t p_link;      // link word (see above)
  uint16_t v_attrib5;
  uint16_t v_reserved;  // 0
};
static_assert(sizeof(MccRecord) == 16);
static_assert(offsetof(MccRecord, v_attrib2) == 2);
static_assert(offsetof(MccRecord, p_link) == 8);
static_assert(offsetof(MccRecord, v_attrib5) == 12);

// Link words.
constexpr uint32_t kMccNoLink = 0xFFFFFFFFu;
constexpr uint32_t kMccTextLinkBit = 0x80000000u;
constexpr bool MccIsTextLink(uint32_t link) { return link != kMccNoLink && (link & kMccTextLinkBit) != 0; }
constexpr bool MccIsRecordLink(uint32_t link) { return (link & kMccTextLinkBit) == 0; }
constexpr uint32_t MccTextLink(uint32_t offset) { return offset | kMccTextLinkBit; }
constexpr uint32_t MccTextOffset(uint32_t link) { return link & ~kMccTextLinkBit; }

// The columns of the MMI module table: a module record's att1.
enum LkModuleColumn : uint8_t {
  LK_MOD_CAL = 0,
  LK_MOD_NET = 1,
  LK_MOD_SEC = 2,
  LK_MOD_SS = 3,
  LK_MOD_ACC = 4,
  LK_MOD_DIR = 5,
  LK_MOD_PAP = 6,
  LK_MOD_EMPTY7 = 7,
  LK_MOD_SMS = 8,
  LK_MOD_ED = 9,
  LK_MOD_SET = 10,
  LK_MOD_AOC = 11,
  LK_MOD_WAP = 12,
  LK_MOD_NONE13 = 13,
  LK_MOD_SRG = 14,
  LK_MOD_ORG = 15,
  LK_MOD_STK = 16,
  LK_MOD_GAME = 17,
  LK_MOD_NONE18 = 18,
  LK_MOD_MMS = 19,
};
constexpr uint8_t kLkModuleColumnCount = 20;
// The short module names scripts use for the columns ("cal", "net", ...),
// null for the columns without a module.
extern const char* const kLkModuleColumnNames[kLkModuleColumnCount];
// A column that holds entries (not 13 and not 18, and below 20).
constexpr bool LkIsModuleColumn(uint8_t column) {
  return column < kLkModuleColumnCount && column != LK_MOD_NONE13 && column != LK_MOD_NONE18;
}

// ---- Script image ---------------------------------------------------------
//
// Layout, all fields big-endian:
//   0   4  magic "MCCI"
//   4   2  format version (1)
//   6   2  script count S
//   8   4  record count R
//   12  4  string table size T
//   16  12 x S script entries {name offset, first record, record count}
//   ..  16 x R records: opcode, att1, att2, att3, att4, link, att5, 0
//   ..  T  string table of NUL-terminated texts
// Scripts lie in the record array one after the other; a record link is
// an index into the whole array, so a call may go to another script of the
// same image.
constexpr uint8_t kMccImageMagic[4] = {'M', 'C', 'C', 'I'};
constexpr uint16_t kMccImageVersion = 1;
constexpr size_t kMccImageHeaderSize = 16;
constexpr size_t kMccImageScriptEntrySize = 12;
constexpr size_t kMccImageRecordSize = 16;

inline uint16_t LkGetBe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t LkGetBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void LkPutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void LkPutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A record as its 16 image bytes and back.
void MccDecodeRecord(const uint8_t* bytes, MccRecord* record);
void MccEncodeRecord(const MccRecord& record, uint8_t* bytes);
