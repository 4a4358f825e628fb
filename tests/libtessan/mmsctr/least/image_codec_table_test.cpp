// The image codec table's dispatchers: selection by object type, the
// refusals, and the placeholder picture after a failed render.
#include "libtessan/mmsctr/least/image_codec_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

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
    ops.DeviceDrawMMSBitStruct = [](const MmsDevicePoint*, const MmsBitStruct* bits) {
      ++g_draws;
      g_drawn = bits->buffer;
      return 0;
    };
    ops.DeviceGetResource = [](int id) -> const void* { return id == 1 ? kPlaceholder : nullptr; };
    mms_InstallDeviceOps(ops);
    g_draws = 0;
    g_drawn = nullptr;
  }
  void TearDown() override { mms_InstallDeviceOps(MmsDeviceOps{}); }
  const ImageSize size_{1, 2};
  const ImagePosition pos_{5, 6};
};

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

TEST_F(ImageCodecTableTest, PassesThroughToTheEntries) {
  ImageSize got{};
  EXPECT_EQ(DeviceImageGetParameters(kWbmp, 23, &got, nullptr, nullptr, nullptr, sizeof kWbmp), ENoError);
  EXPECT_EQ(got.width, 2);
  EXPECT_EQ(got.height, 1);
  void* slot = nullptr;
  uint8_t* buffer = nullptr;
  ASSERT_EQ(DeviceImageGet(kWbmp, 23, &size_, nullptr, &pos_, 0, 0, nullptr, nullptr, &slot, sizeof kWbmp, &buffer),
            ENoError);
  EXPECT_EQ(std::vector<uint8_t>(buffer + 16, buffer + 20), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(DeviceImageRender(kWbmp, 23, &size_, nullptr, &pos_, 0, 0, nullptr, nullptr, &slot, sizeof kWbmp),
            ENoError);
  EXPECT_EQ(g_draws, 1);
  EXPECT_EQ(g_drawn, buffer);
  EXPECT_EQ(DeviceImageDeallocate(&slot, 23), ENoError);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(MMS_MemMgr_BytesInBlocks(), 0u);
}

// A failed render shows the placeholder; a decode-only GIF render does not.
TEST_F(ImageCodecTableTest, PlaceholderAfterAFailedRender) {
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
  EXPECT_EQ(DeviceImageRender(gif, 9, &one, nullptr, &pos_, 0, 1, nullptr, nullptr, &slot, sizeof gif),
            ECodecInComplete);
  EXPECT_EQ(g_draws, 0);
  EXPECT_EQ(DeviceImageDeallocate(&slot, 9), ENoError);
}

// A type-0 wireless bitmap of the size, all white.
std::vector<uint8_t> Wbmp(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0, 0};
  for (uint32_t v : {width, height}) {
    std::vector<uint8_t> digits = {static_cast<uint8_t>(v & 0x7F)};
    for (v >>= 7; v != 0; v >>= 7) digits.insert(digits.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
    out.insert(out.end(), digits.begin(), digits.end());
  }
  out.resize(out.size() + (width + 7) / 8 * height, 0xFF);
  return out;
}

// Nothing is decoded to more pixels than the decode buffer holds: such a
// size, or a size of 0, shows the placeholder instead.
TEST_F(ImageCodecTableTest, DecodesNeverPassTheDecodeBuffer) {
  struct Case {
    ImageSize wanted;
    bool decoded;
  };
  const std::vector<uint8_t> big = Wbmp(200, 200);
  const std::vector<Case> cases = {
      {{200, 200}, false}, {{0, 10}, false}, {{10, 0}, false}, {{87, 200}, true}, {{88, 200}, false}};
  for (const Case& c : cases) {
    void* slot = nullptr;
    g_draws = 0;
    g_drawn = nullptr;
    const uint32_t status = DeviceImageRender(big.data(), 23, &c.wanted, nullptr, &pos_, 0, 0, nullptr, nullptr, &slot,
                                              static_cast<uint32_t>(big.size()));
    EXPECT_EQ(status, c.decoded ? ENoError : EInvalidMediaType) << c.wanted.height << " x " << c.wanted.width;
    EXPECT_EQ(g_draws, 1);
    EXPECT_EQ(g_drawn == kPlaceholder, !c.decoded);
    uint8_t* buffer = nullptr;
    EXPECT_EQ(DeviceImageGet(big.data(), 23, &c.wanted, nullptr, &pos_, 0, 0, nullptr, nullptr, &slot,
                             static_cast<uint32_t>(big.size()), &buffer),
              c.decoded ? ENoError : EInvalidMediaType);
    DeviceImageDeallocate(&slot, 23);
  }
  EXPECT_EQ(MMS_MemMgr_BytesInBlocks(), 0u);
}

TEST_F(ImageCodecTableTest, ScaledSizeFitsTheBoxAndTheDecodeBuffer) {
  struct Case {
    uint32_t width;
    uint32_t height;
    uint32_t box;  // height x 65536 + width
    uint32_t status;
    ImageSize scaled;
  };
  const std::vector<Case> cases = {
      {40, 30, (90u << 16) | 122, ENoError, {30, 40}},     // small: kept
      {244, 100, (90u << 16) | 122, ENoError, {50, 122}},  // halved to the width
      {100, 300, (90u << 16) | 122, ENoError, {90, 30}},   // a third to the height
      {200, 200, 0, ENoError, {131, 131}},                 // no box: the buffer alone
      {4000, 1, (90u << 16) | 122, EInvalidMediaType, {0, 0}},  // no height left once it fits
      {0, 0, (90u << 16) | 122, EUnknownError, {0, 0}},  // the decoder refuses it
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> image = Wbmp(c.width, c.height);
    ImageSize got{};
    EXPECT_EQ(DeviceImageGetScaledSize(image.data(), 23, c.box, &got, static_cast<uint32_t>(image.size())), c.status)
        << c.width << " x " << c.height;
    EXPECT_EQ(got.height, c.scaled.height) << c.width << " x " << c.height;
    EXPECT_EQ(got.width, c.scaled.width) << c.width << " x " << c.height;
    if (c.status == ENoError) {
      EXPECT_TRUE(ImageFitsDecodeBuffer(got));
    }
  }
}

}  // namespace
