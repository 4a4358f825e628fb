// The data-flash driver over its emulated region.
#include <gtest/gtest.h>

#include "handset_app/eep/dfd/dfd_flash.h"

namespace {

// Addresses are real pointers into the emulated region, and a write is checked against its bounds
// word by word.
TEST(EepDataFlash, WritesBigEndianWordsInsideTheRegionOnly) {
  uint8_t* region = eep::FlashRegion();
  const uint16_t words[] = {0x5A0F, 0xABCD};
  EXPECT_EQ(dfd0_1WriteDataFlash(reinterpret_cast<uintptr_t>(region), words, 2), DFD_DONE);
  EXPECT_EQ(region[0], 0x5A);
  EXPECT_EQ(region[1], 0x0F);
  EXPECT_EQ(region[2], 0xAB);
  EXPECT_EQ(region[3], 0xCD);
  // A write of no words succeeds and changes nothing.
  EXPECT_EQ(dfd0_1WriteDataFlash(reinterpret_cast<uintptr_t>(region), words, 0), DFD_DONE);

  uint8_t outside[4] = {};
  EXPECT_EQ(dfd0_1WriteDataFlash(reinterpret_cast<uintptr_t>(outside), words, 2), DFD_FAILED);
  EXPECT_EQ(outside[0], 0);
  // The address of the region's final word. The first word fits there and the second would start
  // right behind the end, so the call fails, yet the first stays written, as the next check shows.
  const uintptr_t last = reinterpret_cast<uintptr_t>(region) + eep::kFlashRegionBytes - 2;
  EXPECT_EQ(dfd0_1WriteDataFlash(last, words, 2), DFD_FAILED);  // the second word would leave it
  EXPECT_EQ(region[eep::kFlashRegionBytes - 2], 0x5A);

  uint8_t maker = 0;
  uint16_t device = 0;
  dfd0_GetFlashId(&maker, &device);
  EXPECT_EQ(maker, 0x89);
  EXPECT_EQ(device, 0x8810);
  testing::internal::CaptureStdout();
  EXPECT_EQ(dfd0_4StartAndCheckEraseBlock(0), DFD_DONE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "dfd0_4StartAndCheckEraseBlock is deprecated!!!\n");
}

}  // namespace
