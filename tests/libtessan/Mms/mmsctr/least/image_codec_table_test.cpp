// The image codec table's dispatchers: selection by object type, the
// refusals, and the placeholder picture after a failed render.
#include "libtessan/Mms/mmsctr/least/image_codec_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

// Static memory for the engine's memory manager, 1 MiB on a 16-byte boundary. SetUp starts the
// manager on it again for each test.
alignas(16) uint8_t g_heap[1u << 20];
int g_draws = 0;
const uint8_t* g_drawn = nullptr;
// A 1 x 1 decoded picture.
const uint8_t kPlaceholder[18] = {'C', 'F', 16, 0, 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0xF8, 0x00};

// A 2 x 1 type-0 wireless bitmap: white, black.
const uint8_t kWbmp[] = {0, 0, 2, 1, 0x80};

class ImageCodecTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MMS_MemMgr_Initialise(g_heap, sizeof g_heap), 1);
    MmsDeviceOps ops;
    // Keeps the address of the drawn buffer and not its pixels, so a test can tell a decoded
    // picture from the placeholder by comparing pointers.
    ops.DeviceDrawMMSBitStruct = [](const MmsDevicePoint*, const MmsBitStruct* bits) {
      ++g_draws;
      g_drawn = bits->buffer;
      return 0;
    };
    // Resource 1 is the placeholder picture and other ids give null, so the dispatcher has to ask
    // for that id to show it.
    ops.DeviceGetResource = [](int id) -> const void* { return id == 1 ? kPlaceholder : nullptr; };
    mms_InstallDeviceOps(ops);
    g_draws = 0;
    g_drawn = nullptr;
  }
  void TearDown() override { mms_InstallDeviceOps(MmsDeviceOps{}); }
  const ImageSize size_{1, 2};
  const ImagePosition pos_{5, 6};
};

// A row in the table doesn't promise every operation: BMP, type 32, has a row but is refused by
// Get. Refusals over type or arguments draw nothing, not even the placeholder, and leave the slot
// null.
TEST_F(ImageCodecTableTest, RowsByTypeAndRefusals) {
  for (uint32_t type : {8u, 9u, 23u, 24u, 32u}) {
    ASSERT_NE(ImageCodecRowOf(type), nullptr);
    EXPECT_EQ(ImageCodecRowOf(type)->type, type);
  }
  EXPECT_EQ(ImageCodecRowOf(7), nullptr);
  void* slot = nullptr;
  uint8_t* buffer = nullptr;
  ImageSize got{};
  // Unknown types, and BMP for Get.
  EXPECT_EQ(DeviceImageGetParameters(kWbmp, 7, &got, nullptr, nullptr, nullptr, sizeof kWbmp), ENotSupported);
  EXPECT_EQ(DeviceImageGet(kWbmp, 32, &size_, nullptr, &pos_, 0, 0, nullptr, nullptr, &slot, sizeof kWbmp, &buffer),
            ENotSupported);
  EXPECT_EQ(DeviceImageRender(kWbmp, 99, &size_, nullptr, &pos_, 0, 0, nullptr, nullptr, &slot, sizeof kWbmp),
            ENotSupported);
  EXPECT_EQ(DeviceImageDeallocate(&slot, 99), ENotSupported);
  // Null data, size or position.
  EXPECT_EQ(DeviceImageGetParameters(nullptr, 23, &got, nullptr, nullptr, nullptr, 5), EBadArgument);
  EXPECT_EQ(DeviceImageGetParameters(kWbmp, 23, nullptr, nullptr, nullptr, nullptr, 5), EBadArgument);
  EXPECT_EQ(DeviceImageGet(kWbmp, 23, &size_, nullptr, nullptr, 0, 0, nullptr, nullptr, &slot, 5, &buffer),
            EBadArgument);
  EXPECT_EQ(DeviceImageRender(kWbmp, 23, nullptr, nullptr, &pos_, 0, 0, nullptr, nullptr, &slot, 5), EBadArgument);
  EXPECT_EQ(g_draws, 0);
  EXPECT_EQ(slot, nullptr);
}

// Runs one bitmap through the four operations on the same slot, which carries the decoded picture
// from Get to Render and on to Deallocate.
TEST_F(ImageCodecTableTest, PassesThroughToTheEntries) {
  ImageSize got{};
  EXPECT_EQ(DeviceImageGetParameters(kWbmp, 23, &got, nullptr, nullptr, nullptr, sizeof kWbmp), ENoError);
  EXPECT_EQ(got.width, 2);
  EXPECT_EQ(got.height, 1);
  void* slot = nullptr;
  uint8_t* buffer = nullptr;
  ASSERT_EQ(DeviceImageGet(kWbmp, 23, &size_, nullptr, &pos_, 0, 0, nullptr, nullptr, &slot, sizeof kWbmp, &buffer),
            ENoError);
  // The pixels follow a 16-byte head, two bytes each. The data byte 0x80 has its first bit set and
  // its second clear, so the row is 0xFFFF, white, then 0x0000, black.
  EXPECT_EQ(std::vector<uint8_t>(buffer + 16, buffer + 20), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(DeviceImageRender(kWbmp, 23, &size_, nullptr, &pos_, 0, 0, nullptr, nullptr, &slot, sizeof kWbmp),
            ENoError);
  EXPECT_EQ(g_draws, 1);
  // Render drew the very buffer that Get had returned, so the picture held by the slot is used
  // again.
  EXPECT_EQ(g_drawn, buffer);
  EXPECT_EQ(DeviceImageDeallocate(&slot, 23), ENoError);
  EXPECT_EQ(slot, nullptr);
  // No bytes left in blocks means that Deallocate gave back the picture as well as clearing the
  // slot.
  EXPECT_EQ(MMS_MemMgr_BytesInBlocks(), 0u);
}

// A failed render shows the placeholder; a decode-only GIF render does not.
TEST_F(ImageCodecTableTest, PlaceholderAfterAFailedRender) {
  // Nine bytes that don't start with the PNG signature. The decoder fails, and the caller gets the
  // error even though a picture was drawn in its place.
  const uint8_t notPng[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  void* slot = nullptr;
  EXPECT_EQ(DeviceImageRender(notPng, 24, &size_, nullptr, &pos_, 0, 0, nullptr, nullptr, &slot, sizeof notPng),
            EUnknownError);
  EXPECT_EQ(g_draws, 1);
  EXPECT_EQ(g_drawn, kPlaceholder);
  // A one-frame GIF of 1 x 1.
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                         0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
  const ImageSize one{1, 1};
  g_draws = 0;
  // The 1 after the frame number asks for decoding alone. ECodecInComplete is then the expected
  // answer and not a failure, so no placeholder appears.
  EXPECT_EQ(DeviceImageRender(gif, 9, &one, nullptr, &pos_, 0, 1, nullptr, nullptr, &slot, sizeof gif),
            ECodecInComplete);
  EXPECT_EQ(g_draws, 0);
  // The type selects the codec here too, so the slot goes back under type 9, the type it was last
  // rendered with.
  EXPECT_EQ(DeviceImageDeallocate(&slot, 9), ENoError);
}

}  // namespace
