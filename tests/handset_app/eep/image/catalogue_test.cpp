// The catalogue of sections and blocks.
#include <gtest/gtest.h>

#include "handset_app/eep/image/catalogue.h"

namespace {

TEST(EepCatalogue, BlocksLieInsideTheirSectionsInOrder) {
  int blocks = 0;
  for (uint8_t s = 0; s < eep::kSectionCount; ++s) {
    const auto& sec = eep::kSections[s];
    // The first block may not start before the section header ends. After that, end is where the
    // previous block stopped, so gaps pass and overlaps fail.
    uint32_t end = eep::kHeaderBytes;
    for (uint16_t b = 0; b < sec.block_count; ++b, ++blocks) {
      const auto& row = eep::kBlocks[sec.first_block + b];
      // The high byte is the section and the low byte a block number counted from one: in section
      // 0x24, b = 3 gives 0x24 * 256 + 3 + 1 = 0x2404.
      EXPECT_EQ(row.id, s * 256 + b + 1);
      EXPECT_GE(row.offset, end) << row.name;
      end = row.offset + row.size;
      EXPECT_LE(end, sec.size) << row.name;
    }
  }
  EXPECT_EQ(blocks, eep::kBlockCount);
}

TEST(EepCatalogue, LocatesBlocksAndRefusesUnknownOnes) {
  struct Case {
    uint16_t id;
    bool found;
    uint16_t offset, size;
  } cases[] = {
      {0x2400, true, 0, 1132}, {0x2404, true, 760, 372}, {0x0F44, true, 924, 23},
      {0x0928, true, 3416, 100}, {0x0F66, false, 0, 0}, {0x2500, false, 0, 0}, {0x0301, false, 0, 0},
  };
  // A low byte of zero stands for the whole section, so 0x2400 answers offset 0 and size 1132,
  // which is also where block 0x2404 ends (760 + 372).
  for (const Case& c : cases) {
    uint16_t offset = 0, size = 0;
    EXPECT_EQ(eep::LocateBlock(c.id, &offset, &size), c.found) << std::hex << c.id;
    if (!c.found) continue;
    EXPECT_EQ(offset, c.offset) << std::hex << c.id;
    EXPECT_EQ(size, c.size) << std::hex << c.id;
  }
  // Two blocks carry the same name, so a name alone does not identify a block; the id does.
  EXPECT_STREQ(eep::kBlocks[eep::kSections[9].first_block + 0x15 - 1].name, "HEE_CALLOG_1");
  EXPECT_STREQ(eep::kBlocks[eep::kSections[9].first_block + 0x28 - 1].name, "HEE_CALLOG_1");
}

}  // namespace
