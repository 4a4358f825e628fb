#include "handset_app/eep/dfd/dfd_flash.h"

#include <cstdio>
#include <cstring>

uint8_t gv_dfd_ErrorTrace = 0;

namespace eep {

uint8_t* FlashRegion() {
  alignas(8) static uint8_t region[kFlashRegionBytes];
  return region;
}

bool InFlashRegion(uintptr_t addr, size_t bytes) {
  const auto base = reinterpret_cast<uintptr_t>(FlashRegion());
  return addr >= base && bytes <= kFlashRegionBytes && addr - base <= kFlashRegionBytes - bytes;
}

}  // namespace eep

extern "C" {

uint8_t dfd0_WriteWord(uintptr_t addr, uint16_t word) {
  if (!eep::InFlashRegion(addr, 2)) return DFD_FAILED;
  auto* p = reinterpret_cast<uint8_t*>(addr);
  p[0] = static_cast<uint8_t>(word >> 8);
  p[1] = static_cast<uint8_t>(word);
  return DFD_DONE;
}

uint8_t dfd0_1WriteDataFlash(uintptr_t addr, const uint16_t* words, uint16_t count) {
  uint8_t result = DFD_DONE;
  for (uint16_t i = 0; i < count; ++i) {
    result = dfd0_WriteWord(addr + 2u * i, words[i]);
    if (result != DFD_DONE) {
      if (gv_dfd_ErrorTrace)
        std::printf("dfd0_1WriteDataFlash : error = 0x%X (%04X)\n", static_cast<unsigned>(addr + 2u * i),
                    words[i]);
      break;
    }
  }
  return result;
}

bool dfd0_ReadWords(uintptr_t source, uint16_t* destination, uint16_t count) {
  if (!eep::InFlashRegion(source, 2u * count)) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(source);
  for (uint16_t i = 0; i < count; ++i) destination[i] = static_cast<uint16_t>(p[2 * i] << 8 | p[2 * i + 1]);
  return true;
}

void dfd0_2StartEraseSector(uint8_t) { std::printf("%s is deprecated!!!\n", "dfd0_2StartEraseSector"); }

uint8_t dfd0_3EraseStatus(void) { return DFD_DONE; }

uint8_t dfd0_4StartAndCheckEraseBlock(uintptr_t) {
  std::printf("%s is deprecated!!!\n", "dfd0_4StartAndCheckEraseBlock");
  return DFD_DONE;
}

void dfd0_GetFlashId(uint8_t* manufacturer, uint16_t* device) {
  if (manufacturer != nullptr) *manufacturer = 0x89;
  if (device != nullptr) *device = 0x8810;
}

}  // extern "C"
