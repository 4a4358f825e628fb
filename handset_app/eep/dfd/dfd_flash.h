// The data-flash driver. The settings live in files, so the flash is an
// emulated region of memory: word writes are 16-bit big-endian stores into
// it, erasing is gone and every status reports the operation finished.
// Addresses outside the region are refused (result 2), never stored.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint8_t { DFD_DONE = 1, DFD_FAILED = 2, DFD_BUSY = 3 };

extern "C" {

// Writes `count` words at addr, addr + 2, ...; stops at the first word
// that fails. The result of the last word write (1 for a zero count).
uint8_t dfd0_1WriteDataFlash(uintptr_t addr, const uint16_t* words, uint16_t count);
uint8_t dfd0_WriteWord(uintptr_t addr, uint16_t word);
// Copies `count` words from the region at `source`; false (nothing
// copied) when the range leaves the region.
bool dfd0_ReadWords(uintptr_t source, uint16_t* destination, uint16_t count);
void dfd0_2StartEraseSector(uint8_t sector);
uint8_t dfd0_3EraseStatus(void);
uint8_t dfd0_4StartAndCheckEraseBlock(uintptr_t block);
void dfd0_GetFlashId(uint8_t* manufacturer, uint16_t* device);

// Switch of the trace of failed writes.
extern uint8_t gv_dfd_ErrorTrace;

}  // extern "C"

namespace eep {

constexpr size_t kFlashRegionBytes = 64 * 1024;
// The emulated flash region: start and size.
uint8_t* FlashRegion();
// Whether [addr, addr + bytes) lies inside the region.
bool InFlashRegion(uintptr_t addr, size_t bytes);

}  // namespace eep
