#include "handset_app/eep/image/catalogue.h"

namespace eep {

bool LocateBlock(uint16_t id, uint16_t* offset, uint16_t* size) {
  const uint8_t s = SectionOf(id), b = BlockOf(id);
  if (s >= kSectionCount) return false;
  const SectionRow& sec = kSections[s];
  if (b == 0) {
    *offset = 0;
    *size = sec.size;
    return true;
  }
  if (b > sec.block_count) return false;
  const BlockRow& row = kBlocks[sec.first_block + b - 1];
  *offset = row.offset;
  *size = row.size;
  return true;
}

}  // namespace eep
