// The MMS device layer's pictures: the scaling rules, the codec table's
// refusals, rendering with the decoding-error image, and the LCD
// conversion of pictures that Pillow and netpbm made, compared at the
// converted size with Pillow's own resampling.
#include "libtessan/mmsctr/srce/image/mmsdal_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

// The memory manager's whole heap, 4 MiB (4 << 20), handed to it anew before each case. Every
// picture decoded in the fixture's cases draws on this one block.
alignas(16) uint8_t g_heap[4u << 20];
// RecordDraw writes these three and the cases read them. SetUp zeroes the count alone, so a case
// that relies on the position or width must draw first or clear them itself.
int g_draws = 0;
MmsDevicePoint g_drawnAt{};
uint16_t g_drawnWidth = 0;

// Takes the place of the device's draw call: it counts the call and keeps the position and width,
// which is enough to tell the error image from the real picture. The pixels are not looked at.
int RecordDraw(const MmsDevicePoint* at, const MmsBitStruct* bits) {
  ++g_draws;
  g_drawnAt = *at;
  g_drawnWidth = bits->width;
  return 0;
}

// A file that can't be opened gives an empty vector, not an error, so callers for whom that
// matters have to check for it.
std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Holds one picture folder for the whole suite and a fresh heap for each case. The bytes in use
// are noted at the start and compared at the end, so a case that leaves a decoder context or
// bitmap allocated fails in TearDown, even if its own checks passed.
class MmsImages : public ::testing::Test {
 protected:
  // The Python script runs once and gets the folder as its last argument; the cases then find the
  // pictures by name through Path.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<handset_testing::TempDir>("mms-lcd");
    handset_testing::RunTool(dir_->path(), {LCD_FIXTURE_PYTHON, LCD_FIXTURE, dir_->path()});
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override {
    ASSERT_EQ(MMS_MemMgr_Initialise(g_heap, sizeof g_heap), 1);
    MmsDeviceOps ops;
    ops.DeviceDrawMMSBitStruct = RecordDraw;
    mms_InstallDeviceOps(ops);
    g_draws = 0;
    // A context left by an earlier case must not be picked up here, and the conversion cases check
    // that this is null again afterwards.
    gp_ImageCodecInfo = nullptr;
    // Read after the heap is initialised, so that whatever the manager itself holds counts as the
    // starting level.
    inUse_ = MMS_MemMgr_BytesInBlocks();
  }
  void TearDown() override {
    EXPECT_EQ(MMS_MemMgr_BytesInBlocks(), inUse_);
    mms_InstallDeviceOps(MmsDeviceOps{});
  }
  static std::string Path(const std::string& name) { return dir_->path() + "/" + name; }

  static std::unique_ptr<handset_testing::TempDir> dir_;
  uint32_t inUse_ = 0;
  // Two bytes a pixel. The Pillow comparison also reads the byte right behind the picture, so the
  // largest result must leave room for one more.
  uint8_t lcd_[kMmsLcdBufferBytes];
};
std::unique_ptr<handset_testing::TempDir> MmsImages::dir_;

// The pairs read as height, then width. Rule 1 holds only the width to the box: {100, 200} in {90,
// 128} has width 200 cut to 128 and height 100 * 128 / 200 = 64. Rule 2 holds both: {200, 100}
// becomes height 90 and width 45. Rule 0 changes nothing, and a zero side in picture or box is
// refused.
TEST(MmsScaling, ScaleSizeRules) {
  struct Case {
    ImageSize image, box;
    int rule;
    uint32_t status;
    ImageSize out;
  } cases[] = {
      {{100, 200}, {90, 128}, 0, 0, {100, 200}},
      {{100, 200}, {90, 128}, 1, 0, {64, 128}},
      {{200, 100}, {90, 128}, 1, 0, {200, 100}},  // narrower: kept
      {{200, 100}, {90, 128}, 2, 0, {90, 45}},
      {{20, 20}, {90, 128}, 2, 0, {20, 20}},
      {{1, 300}, {90, 100}, 1, 0, {1, 100}},  // 0 becomes 1
      {{0, 10}, {90, 128}, 1, EBadArgument, {}},
      {{10, 10}, {0, 128}, 1, EBadArgument, {}},
      {{65535, 1}, {100, 65535}, 2, 0, {100, 1}},  // products past 16 bits
  };
  for (const Case& c : cases) {
    ImageSize out{};
    EXPECT_EQ(ScaleSize(&out, c.image, c.box, c.rule), c.status) << c.image.width << "x" << c.image.height;
    // For a refused size the output is left unchecked; the empty pair in the table is a filler.
    if (c.status != 0) continue;
    EXPECT_EQ(out.width, c.out.width) << c.image.width << "x" << c.image.height << " rule " << c.rule;
    EXPECT_EQ(out.height, c.out.height) << c.image.width << "x" << c.image.height << " rule " << c.rule;
  }
}

// Here the numbers are width, then height. Under rule 2 the tighter side decides: 100x200 in
// 128x90 is cut to height 90, so the width is 100 * 90 / 200 = 45. Under rule 1 the same picture
// stays 100x200, since 100 is within 128 and the height isn't looked at.
TEST(MmsScaling, FitIntoABoxNeverEnlarges) {
  struct Case {
    uint16_t w, h, bw, bh;
    int rule;
    uint16_t ow, oh;
  } cases[] = {
      {200, 100, 128, 90, 2, 128, 64}, {100, 200, 128, 90, 2, 45, 90}, {20, 20, 128, 90, 2, 20, 20},
      {20, 20, 40, 39, 2, 20, 20},     {640, 480, 40, 39, 2, 40, 30},  {100, 200, 128, 90, 1, 100, 200},
      {300, 1, 100, 90, 1, 100, 1},    {65535, 65535, 128, 96, 2, 96, 96},
  };
  for (const Case& c : cases) {
    uint16_t w = 0;
    uint16_t h = 0;
    mmsdal1_23MmsImageScaledSize(c.w, c.h, &w, &h, c.bw, c.bh, c.rule);
    EXPECT_EQ(w, c.ow) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
    EXPECT_EQ(h, c.oh) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
  }
}

// The length is in bytes; with an odd length the last byte has no partner and stays where it is.
TEST(MmsScaling, SwapBytes) {
  uint8_t b[] = {1, 2, 3, 4, 5};
  mmsdal1_16SwapHighByteLowByte(b, 5);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 5), (std::vector<uint8_t>{2, 1, 4, 3, 5}));
}

// Type numbers go with the files: 24 for PNG and 32 for BMP, while 7, 10 and 99 have no codec. An
// unknown type gives ENotSupported; a known type with a missing pointer gives EBadArgument.
TEST_F(MmsImages, TableRefusals) {
  const std::vector<uint8_t> png = Read(Path("p20x20.png"));
  const std::vector<uint8_t> bmp = Read(Path("p20x20.bmp"));
  ImageSize size{};
  EXPECT_EQ(DeviceImageGetParameters(png.data(), 7, &size, nullptr, nullptr, nullptr, png.size()), ENotSupported);
  EXPECT_EQ(DeviceImageGetParameters(nullptr, 24, &size, nullptr, nullptr, nullptr, png.size()), EBadArgument);
  ASSERT_EQ(DeviceImageGetParameters(bmp.data(), 32, &size, nullptr, nullptr, nullptr, bmp.size()), ENoError);
  EXPECT_EQ(size.width, 20);
  // BMP has no Get.
  const ImageSize want{20, 20};
  const ImagePosition at{0, 0};
  uint8_t* bitmap = nullptr;
  void* context = nullptr;
  EXPECT_EQ(DeviceImageGet(bmp.data(), 32, &want, &at, 0, 0, nullptr, nullptr, &context, bmp.size(), &bitmap),
            ENotSupported);
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(DeviceImageGet(png.data(), 24, nullptr, &at, 0, 0, nullptr, nullptr, &context, png.size(), &bitmap),
            EBadArgument);
  EXPECT_EQ(DeviceImageDeallocate(nullptr, 24), EBadArgument);
  EXPECT_EQ(DeviceImageDeallocate(&context, 99), ENotSupported);
  ImageSize scaled{};
  EXPECT_EQ(DeviceImageGetScaledSize(png.data(), 10, ImageSize{90, 128}, &scaled, png.size()), ENotSupported);
  EXPECT_EQ(DeviceImageGetScaledSize(nullptr, 24, ImageSize{90, 128}, &scaled, png.size()), EBadArgument);
  // The fit rule asked gives way to the device rule (1: the width only).
  const std::vector<uint8_t> tall = Read(Path("p100x200.png"));
  // Rule 2 would shrink this 100x200 picture to 45x90 in a box 90 high and 128 wide. The device's
  // rule 1 sees width 100 within 128 and keeps it whole.
  EXPECT_EQ(DeviceImageGetScaledSizeWithFit(tall.data(), 24, ImageSize{90, 128}, &scaled, tall.size(), 2), 0u);
  EXPECT_EQ(scaled.width, 100);
  EXPECT_EQ(scaled.height, 200);
  int rule = 0;
  DeviceGetImageScalingRules(&rule);
  EXPECT_EQ(rule, 1);
}

TEST_F(MmsImages, RenderFallsBackToTheErrorImage) {
  const std::vector<uint8_t> gif = Read(Path("p64x64.gif"));
  const ImageSize size{64, 64};
  const ImagePosition at{10, 30};
  // The checks look at what RecordDraw received, not at this byte; a null destination is refused,
  // as the last call shows.
  uint8_t destination = 0;
  ImageOutRect drawn{};
  void* context = nullptr;
  // Type 0 is the error image itself.
  EXPECT_EQ(DeviceImageRender(gif.data(), 0, &size, &destination, &at, 0, 1, nullptr, &drawn, &context, gif.size()),
            ENoError);
  EXPECT_EQ(g_draws, 1);
  EXPECT_EQ(g_drawnWidth, kMmsErrorImageSide);
  EXPECT_EQ(drawn.width, kMmsErrorImageSide);
  EXPECT_EQ(drawn.height, kMmsErrorImageSide);
  // A broken picture: the error image at the same place, the codec's status.
  std::vector<uint8_t> broken(gif.begin(), gif.begin() + 40);
  g_draws = 0;
  const uint32_t status =
      DeviceImageRender(broken.data(), 9, &size, &destination, &at, 0, 1, nullptr, &drawn, &context, broken.size());
  // ECodecInComplete asks for another call, so a broken picture must not report it or a caller
  // would keep retrying.
  EXPECT_NE(status, ENoError);
  EXPECT_NE(status, ECodecInComplete);
  EXPECT_EQ(g_draws, 1);
  EXPECT_EQ(g_drawnAt.x, 10);
  EXPECT_EQ(g_drawnAt.y, 30);
  EXPECT_EQ(g_drawnWidth, kMmsErrorImageSide);
  DeviceImageDeallocate(&context, 9);
  // A whole picture is drawn as itself; not complete (1031) is no failure.
  g_draws = 0;
  // The width still holds the error image's side from the broken picture, which would fail the
  // check inside the loop.
  g_drawnWidth = 0;
  uint32_t whole = ECodecInComplete;
  // The first call passes 1 and the following ones 0, carrying on with the same context. Eight
  // rounds bound the loop, so a decoder that stays incomplete fails the check below instead of
  // hanging.
  for (int k = 0; k < 8 && whole == ECodecInComplete; ++k) {
    whole = DeviceImageRender(gif.data(), 9, &size, &destination, &at, 0, k == 0 ? 1 : 0, nullptr, &drawn, &context,
                              gif.size());
    EXPECT_NE(g_drawnWidth, kMmsErrorImageSide);
  }
  EXPECT_EQ(whole, ENoError);
  EXPECT_EQ(g_drawnWidth, 64);
  DeviceImageDeallocate(&context, 9);
  // Missing inputs.
  EXPECT_EQ(DeviceImageRender(gif.data(), 9, &size, nullptr, &at, 0, 1, nullptr, &drawn, &context, gif.size()),
            EBadArgument);
}

// Two outcomes are told apart: without data or length the size is 0x0, while an unknown type or a
// broken picture fills the buffer with the error image and gives its size.
TEST_F(MmsImages, ConversionRefusalsGiveTheErrorImage) {
  // Starting at 1 shows that the first refusal really writes the zeros.
  uint16_t w = 1;
  uint16_t h = 1;
  EXPECT_EQ(mmsdal1_17ConvertImageToLcd(nullptr, lcd_, 0, 24, 10, &w, &h, 0, 0, 1), ENotSupported);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  const std::vector<uint8_t> png = Read(Path("p20x20.png"));
  EXPECT_EQ(mmsdal1_17ConvertImageToLcd(png.data(), lcd_, 0, 24, 0, &w, &h, 0, 0, 1), ENotSupported);
  EXPECT_EQ(w, 0);
  uint16_t error[kMmsErrorImageSide * kMmsErrorImageSide];
  mms1_48GetMmsDecodingErrorImage(error);
  // Type 0 draws the error image with ENoError in DeviceImageRender, but the conversion counts it
  // as not supported.
  for (const uint32_t type : {7u, 0u}) {
    EXPECT_EQ(mmsdal1_17ConvertImageToLcd(png.data(), lcd_, 0, type, png.size(), &w, &h, 0, 0, 1), ENotSupported);
    EXPECT_EQ(w, kMmsErrorImageSide);
    EXPECT_EQ(h, kMmsErrorImageSide);
    EXPECT_EQ(std::memcmp(lcd_, error, sizeof error), 0);
  }
  // A broken picture of a known type: its status, and the error image.
  std::vector<uint8_t> broken(png.begin(), png.begin() + 30);
  // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so these 30 end inside the header
  // chunk.
  const uint32_t status = mmsdal1_17ConvertImageToLcd(broken.data(), lcd_, 0, 24, broken.size(), &w, &h, 0, 0, 1);
  EXPECT_NE(status, ENoError);
  EXPECT_EQ(w, kMmsErrorImageSide);
  EXPECT_EQ(std::memcmp(lcd_, error, sizeof error), 0);
  // The free flag, the last argument, was 1 in each call, so failed conversions leave no context
  // either.
  EXPECT_EQ(gp_ImageCodecInfo, nullptr);
}

TEST_F(MmsImages, EachFormatAndSizeAgainstPillow) {
  std::ifstream cases(Path("cases.tsv"));
  std::string line;
  int rows = 0;
  while (std::getline(cases, line)) {
    std::istringstream in(line);
    std::string file, ref;
    uint32_t type = 0;
    int conversion = 0, ew = 0, eh = 0;
    double tolerance = 0;
    in >> file >> type >> conversion >> ew >> eh >> ref >> tolerance;
    SCOPED_TRACE(file + " conversion " + std::to_string(conversion));
    const std::vector<uint8_t> data = Read(Path(file));
    ASSERT_FALSE(data.empty());
    // A non-zero fill proves that the zero found behind the picture later was written by the
    // conversion.
    std::memset(lcd_, 0xAA, sizeof lcd_);
    uint16_t w = 0;
    uint16_t h = 0;
    const uint32_t status = mmsdal1_17ConvertImageToLcd(data.data(), lcd_, 0, type, data.size(), &w, &h, 0,
                                                        static_cast<uint8_t>(conversion), 1);
    if (type == 32) {
      // BMP has no decode to a bitmap: the error image.
      EXPECT_EQ(status, ENotSupported);
      EXPECT_EQ(w, kMmsErrorImageSide);
      continue;
    }
    // These have to stop the case: the sizes steer the reads from the buffer and the reference
    // below.
    ASSERT_EQ(status, ENoError);
    ASSERT_EQ(w, ew);
    ASSERT_EQ(h, eh);
    EXPECT_EQ(lcd_[w * h * 2], 0);
    EXPECT_EQ(gp_ImageCodecInfo, nullptr);
    const std::vector<uint8_t> rgb = Read(Path(ref));
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w) * h * 3);
    double diff = 0;
    for (int k = 0; k < w * h; ++k) {
      uint16_t c = 0;
      std::memcpy(&c, lcd_ + 2 * k, 2);
      // Widens 5-6-5 to 8 bits a channel for the comparison: a red of 16 becomes 16 * 255 / 31 =
      // 131.
      const int r = (c >> 11) * 255 / 31;
      const int g = ((c >> 5) & 63) * 255 / 63;
      const int b = (c & 31) * 255 / 31;
      diff += std::abs(r - rgb[3 * k]) + std::abs(g - rgb[3 * k + 1]) + std::abs(b - rgb[3 * k + 2]);
    }
    // The mean difference per channel over all pixels, so a few pixels far off at an edge don't
    // decide the result.
    diff /= 3.0 * w * h;
    EXPECT_LE(diff, tolerance + 3);  // 5-6-5 steps add up to 4 per channel
    ++rows;
  }
  // BMP rows are not counted. Without this check a missing or empty cases.tsv would pass, since
  // the loop would not run.
  EXPECT_GT(rows, 80);
}

// The 4:3 shape is kept: at width 40 the height is 480 * 40 / 640 = 30.
TEST_F(MmsImages, AThumbnailOfAVgaJpegIs40By30) {
  const std::vector<uint8_t> jpeg = Read(Path("p640x480.jpg"));
  uint16_t w = 0;
  uint16_t h = 0;
  ASSERT_EQ(mmsdal1_17ConvertImageToLcd(jpeg.data(), lcd_, 0, 8, jpeg.size(), &w, &h, 0, kMmsConvertThumbnail, 1),
            ENoError);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  // Without the free flag the context stays for the caller to release.
  ASSERT_EQ(mmsdal1_17ConvertImageToLcd(jpeg.data(), lcd_, 0, 8, jpeg.size(), &w, &h, 0, kMmsConvertThumbnail, 0),
            ENoError);
  EXPECT_NE(gp_ImageCodecInfo, nullptr);
  EXPECT_EQ(DeviceImageDeallocate(&gp_ImageCodecInfo, 8), ENoError);
}

}  // namespace
