// The image codec entries against pictures that Pillow, netpbm and
// libjpeg-turbo's tools write and decode (image_fixture.py): pixels at
// native size, scaling, GIF frames, delays and loops, JPEG thumbnails and
// DCT scales, the held-state rules, the error maps and the drawing
// structures.
#include "libtessan/Sms/tsnsmslib/imgcodec/image_codecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint16_t>;

alignas(16) uint8_t g_heap[4u << 20];

struct Drawn {
  int count = 0;
  MmsDevicePoint at{};
  MmsBitStruct bits{};
};
Drawn g_drawn;

int RecordDraw(const MmsDevicePoint* at, const MmsBitStruct* bits) {
  ++g_drawn.count;
  g_drawn.at = *at;
  g_drawn.bits = *bits;
  return 0;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// 8-bit RGB triples quantised to 5-6-5.
Pixels Reference(const std::string& path) {
  const Bytes rgb = ReadFile(path);
  Pixels out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out.push_back(static_cast<uint16_t>((rgb[i] >> 3) << 11 | (rgb[i + 1] >> 2) << 5 | rgb[i + 2] >> 3));
  }
  return out;
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The pixels of a decoded picture, in the byte order its flag gives.
Pixels PixelsOf(const uint8_t* picture) {
  const uint32_t n = static_cast<uint32_t>(Be16(picture + 6)) * Be16(picture + 8);
  const bool lowFirst = (picture[3] & 1) != 0;
  Pixels out(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* p = picture + 16 + 2 * i;
    out[i] = lowFirst ? static_cast<uint16_t>(p[1] << 8 | p[0]) : static_cast<uint16_t>(p[0] << 8 | p[1]);
  }
  return out;
}

struct Entries {
  ImageGetParametersFn getParameters;
  ImageGetFn get;
  ImageRenderFn render;
  ImageDeallocateFn deallocate;
};

Entries EntriesOf(uint32_t type) {
  switch (type) {
    case mms_object::kJpeg: return {JPEGImageGetParameters, JPEGImageGet, JPEGImageRender, JPEGImageDeallocate};
    case mms_object::kGif: return {GIFImageGetParameters, GIFImageGet, GIFImageRender, GIFImageDeallocate};
    case mms_object::kWbmp: return {WBMPImageGetParameters, WBMPImageGet, WBMPImageRender, WBMPImageDeallocate};
    case mms_object::kPng: return {PNGImageGetParameters, PNGImageGet, PNGImageRender, PNGImageDeallocate};
    default: return {BMPImageGetParameters, BMPImageGet, BMPImageRender, BMPImageDeallocate};
  }
}

struct Case {
  std::string name;
  uint32_t type;
  std::string file;
  uint16_t width, height;
  std::string reference;
};

class ImageCodecs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<handset_testing::TempDir>("image-codecs");
    handset_testing::RunTool(dir_->path(), {IMAGE_FIXTURE_PYTHON, IMAGE_FIXTURE, dir_->path()});
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    ASSERT_EQ(MMS_MemMgr_Initialise(g_heap, sizeof g_heap), 1);
    MmsDeviceOps ops;
    ops.DeviceDrawMMSBitStruct = RecordDraw;
    mms_InstallDeviceOps(ops);
    g_drawn = Drawn{};
    inUse_ = MMS_MemMgr_BytesInBlocks();
  }
  // Every state and picture has gone back to the heap.
  void TearDown() override {
    EXPECT_EQ(MMS_MemMgr_BytesInBlocks(), inUse_);
    mms_InstallDeviceOps(MmsDeviceOps{});
  }

  static std::string Path(const std::string& name) { return dir_->path() + "/" + name; }
  static std::vector<std::vector<std::string>> Table(const std::string& name) {
    const Bytes text = ReadFile(Path(name));
    return handset_testing::Rows(std::string(text.begin(), text.end()));
  }
  static std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const auto& r : Table("cases.tsv")) {
      cases.push_back({r[0], static_cast<uint32_t>(std::stoul(r[1])), r[2], static_cast<uint16_t>(std::stoi(r[3])),
                       static_cast<uint16_t>(std::stoi(r[4])), r[5]});
    }
    return cases;
  }

  // Decodes `data` at the size into a fresh slot; the status, and the
  // pixels when it succeeded. The slot is released.
  static uint32_t Decode(uint32_t type, const Bytes& data, uint16_t width, uint16_t height, Pixels* pixels,
                         uint16_t frame = 0, const uint8_t** header = nullptr) {
    const Entries e = EntriesOf(type);
    const ImageSize wanted{height, width};
    const ImagePosition pos{3, 4};
    uint16_t delay = 99;
    ImageOutRect out{};
    void* slot = nullptr;
    uint8_t* buffer = nullptr;
    const uint32_t status = e.get(data.data(), type, &wanted, nullptr, &pos, frame, 0, &delay, &out, &slot,
                                  static_cast<uint32_t>(data.size()), &buffer);
    if (status == ENoError) {
      EXPECT_EQ(out.x, 3);
      EXPECT_EQ(out.y, 4);
      EXPECT_EQ(out.height, height);
      EXPECT_EQ(out.width, width);
      EXPECT_NE(slot, nullptr);
      if (pixels != nullptr) *pixels = PixelsOf(buffer);
      static uint8_t copy[16];
      std::memcpy(copy, buffer, 16);
      if (header != nullptr) *header = copy;
    }
    EXPECT_EQ(e.deallocate(&slot, type), ENoError);
    EXPECT_EQ(slot, nullptr);
    return status;
  }

  static std::unique_ptr<handset_testing::TempDir> dir_;
  uint32_t inUse_ = 0;
};

std::unique_ptr<handset_testing::TempDir> ImageCodecs::dir_;

// At its own size every format gives the reference decoder's pixels, under
// a header that states them: 'C' 'F', 16 bits, the byte order (PNG and GIF
// low byte first), big-endian bytes per row, width and height.
TEST_F(ImageCodecs, NativeSizeMatchesTheReferenceDecoders) {
  const auto cases = Cases();
  ASSERT_EQ(cases.size(), 19u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = ReadFile(Path(c.file));
    ImageSize size{};
    uint16_t disposal = 9, frames = 9, repeat = 9;
    ASSERT_EQ(EntriesOf(c.type).getParameters(data.data(), c.type, &size, &disposal, &frames, &repeat,
                                              static_cast<uint32_t>(data.size())),
              ENoError);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(disposal, 0);
    EXPECT_EQ(repeat, c.type == mms_object::kGif ? 1 : 0);
    Pixels got;
    const uint8_t* header = nullptr;
    ASSERT_EQ(Decode(c.type, data, c.width, c.height, &got, 0, &header), ENoError);
    EXPECT_EQ(header[0], 'C');
    EXPECT_EQ(header[1], 'F');
    EXPECT_EQ(header[2], 16);
    const bool lowFirst = c.type == mms_object::kPng || c.type == mms_object::kGif;
    EXPECT_EQ(header[3] & 1, lowFirst ? 1 : 0);
    EXPECT_EQ(Be16(header + 4), 2 * c.width);
    EXPECT_EQ(Be16(header + 6), c.width);
    EXPECT_EQ(Be16(header + 8), c.height);
    EXPECT_EQ(got, Reference(Path(c.reference)));
  }
}

// BMP, GIF and WBMP decode straight to any size by nearest neighbour:
// output (x, y) is native (x * W / w, y * H / h).
TEST_F(ImageCodecs, OtherSizesSampleTheNativePicture) {
  for (const Case& c : Cases()) {
    if (c.type == mms_object::kPng) continue;
    SCOPED_TRACE(c.name);
    const Bytes data = ReadFile(Path(c.file));
    const Pixels native = Reference(Path(c.reference));
    const uint16_t sizes[][2] = {{static_cast<uint16_t>(c.width / 2), static_cast<uint16_t>(c.height / 3 + 1)},
                                 {static_cast<uint16_t>(2 * c.width + 1), static_cast<uint16_t>(c.height + 5)},
                                 {1, 1}};
    for (const auto& s : sizes) {
      Pixels got;
      ASSERT_EQ(Decode(c.type, data, s[0], s[1], &got), ENoError);
      Pixels want;
      for (uint32_t y = 0; y < s[1]; ++y) {
        for (uint32_t x = 0; x < s[0]; ++x) want.push_back(native[(y * c.height / s[1]) * c.width + x * c.width / s[0]]);
      }
      EXPECT_EQ(got, want) << s[0] << "x" << s[1];
    }
  }
}

// The PNG column table: picture column x goes to output column
// x * w / W, the first that maps there wins; picture row y to output row
// y * h / H, a later one overwriting; what nothing maps to stays 0.
TEST_F(ImageCodecs, PngScalesByItsColumnTable) {
  const Bytes data = ReadFile(Path("square.png"));
  const Pixels native = Reference(Path("square.rgb"));
  auto at = [&](uint32_t x, uint32_t y) { return native[y * 4 + x]; };
  Pixels half;
  ASSERT_EQ(Decode(mms_object::kPng, data, 2, 2, &half), ENoError);
  EXPECT_EQ(half, (Pixels{at(0, 1), at(2, 1), at(0, 3), at(2, 3)}));
  Pixels twice;
  ASSERT_EQ(Decode(mms_object::kPng, data, 8, 8, &twice), ENoError);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const uint16_t want = (x % 2 == 0 && y % 2 == 0) ? at(x / 2, y / 2) : 0;
      EXPECT_EQ(twice[y * 8 + x], want) << x << "," << y;
    }
  }
  // Other sizes of a bigger picture against the same rule.
  const Bytes big = ReadFile(Path("rgb.png"));
  const Pixels bigNative = Reference(Path("png_rgb.rgb"));
  for (const auto& s : std::vector<std::pair<uint16_t, uint16_t>>{{10, 7}, {50, 31}, {37, 5}}) {
    Pixels got;
    ASSERT_EQ(Decode(mms_object::kPng, big, s.first, s.second, &got), ENoError);
    Pixels want(static_cast<size_t>(s.first) * s.second, 0);
    for (uint32_t y = 0; y < 23; ++y) {
      int previous = -1;
      for (uint32_t x = 0; x < 37; ++x) {
        const int column = static_cast<int>(x * s.first / 37);
        if (column == previous) continue;
        previous = column;
        want[(y * s.second / 23) * s.first + column] = bigNative[y * 37 + x];
      }
    }
    EXPECT_EQ(got, want) << s.first << "x" << s.second;
  }
}

// Red 0xFF, green 0x80, blue 0 is 0xFC00, stored low byte first.
TEST_F(ImageCodecs, PngPixelIsStoredLowByteFirst) {
  const Bytes data = ReadFile(Path("orange.png"));
  const ImageSize wanted{1, 1};
  const ImagePosition pos{0, 0};
  void* slot = nullptr;
  uint8_t* buffer = nullptr;
  ASSERT_EQ(PNGImageGet(data.data(), mms_object::kPng, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr, &slot,
                        static_cast<uint32_t>(data.size()), &buffer),
            ENoError);
  EXPECT_EQ(buffer[16], 0x00);
  EXPECT_EQ(buffer[17], 0xFC);
  EXPECT_EQ(std::vector<uint8_t>(buffer + 10, buffer + 16), std::vector<uint8_t>(6, 0));
  EXPECT_EQ(PNGImageDeallocate(&slot, mms_object::kPng), ENoError);
}

// GIF frames, delays (hundredths), disposal and loop count as giftext and
// Pillow read them; each frame's pixels as Pillow composes it.
TEST_F(ImageCodecs, GifFramesDelaysAndLoopsMatchGiftext) {
  const Bytes data = ReadFile(Path("anim.gif"));
  const auto rows = Table("anim.tsv");
  ASSERT_EQ(rows.size(), 4u);
  ImageSize size{};
  uint16_t disposal = 9, frames = 0, repeat = 0;
  ASSERT_EQ(GIFImageGetParameters(data.data(), mms_object::kGif, &size, &disposal, &frames, &repeat,
                                  static_cast<uint32_t>(data.size())),
            ENoError);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(repeat, std::stoi(rows[0][0]));
  EXPECT_EQ(disposal, std::stoi(rows[1][2]));
  EXPECT_EQ(size.width, 8);
  EXPECT_EQ(size.height, 6);

  const ImageSize wanted = size;
  const ImagePosition pos{0, 0};
  void* slot = nullptr;
  // Forwards, then back to the first frame.
  for (int i : {0, 1, 2, 0}) {
    const auto& r = rows[static_cast<size_t>(i) + 1];
    uint16_t delay = 0;
    ImageOutRect out{};
    uint8_t* buffer = nullptr;
    ASSERT_EQ(GIFImageGet(data.data(), mms_object::kGif, &wanted, nullptr, &pos, static_cast<uint16_t>(i), 0, &delay,
                          &out, &slot, static_cast<uint32_t>(data.size()), &buffer),
              ENoError);
    EXPECT_EQ(delay, std::stoi(r[1])) << i;
    EXPECT_EQ(PixelsOf(buffer), Reference(Path(r[3]))) << i;
    // An animation has a colour key, a value no pixel of it takes.
    EXPECT_EQ(buffer[3], 3);
  }
  uint16_t delay = 0;
  ImageOutRect out{};
  uint8_t* buffer = nullptr;
  EXPECT_EQ(GIFImageGet(data.data(), mms_object::kGif, &wanted, nullptr, &pos, 3, 0, &delay, &out, &slot,
                        static_cast<uint32_t>(data.size()), &buffer),
            EBadCommand);
  EXPECT_EQ(slot, nullptr);
}

// Partial frames composed with their disposals as Pillow composes them
// (giflib's gifbuild wrote them): kept, restored to the previous canvas,
// restored to the background, which an animation shows as its colour key
// where Pillow shows the background colour.
TEST_F(ImageCodecs, GifDisposalsMatchPillow) {
  const Bytes data = ReadFile(Path("disposal.gif"));
  const auto rows = Table("disposal.tsv");
  ASSERT_EQ(rows.size(), 4u);
  const ImageSize wanted{6, 8};
  const ImagePosition pos{0, 0};
  void* slot = nullptr;
  for (int i : {0, 1, 2, 3, 1, 3}) {
    SCOPED_TRACE(i);
    uint8_t* buffer = nullptr;
    ASSERT_EQ(GIFImageGet(data.data(), mms_object::kGif, &wanted, nullptr, &pos, static_cast<uint16_t>(i), 0, nullptr,
                          nullptr, &slot, static_cast<uint32_t>(data.size()), &buffer),
              ENoError);
    const Pixels got = PixelsOf(buffer);
    const Pixels want = Reference(Path(rows[static_cast<size_t>(i)][1]));
    const uint16_t key = Be16(buffer + 12);
    for (uint32_t y = 0; y < 6; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        const bool disposed = i == 3 && x >= 1 && x <= 3 && y >= 2 && y <= 3;
        EXPECT_EQ(got[y * 8 + x], disposed ? key : want[y * 8 + x]) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(GIFImageDeallocate(&slot, mms_object::kGif), ENoError);
}

// A still GIF with a transparent colour has a colour key, shown where the
// transparent index stands; everything else is Pillow's colour.
TEST_F(ImageCodecs, GifTransparencyBecomesTheColourKey) {
  const Bytes data = ReadFile(Path("transparent.gif"));
  const Bytes indices = ReadFile(Path("transparent.idx"));
  const Pixels want = Reference(Path("transparent.rgb"));
  ASSERT_EQ(indices.size(), want.size());
  ASSERT_NE(std::count(indices.begin(), indices.end(), 0), 0);
  Pixels got;
  const uint8_t* header = nullptr;
  ASSERT_EQ(Decode(mms_object::kGif, data, 19, 11, &got, 0, &header), ENoError);
  EXPECT_EQ(header[3], 3);
  const uint16_t key = Be16(header + 12);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], indices[i] == 0 ? key : want[i]) << i;
    if (indices[i] != 0) {
      EXPECT_NE(got[i], key) << i;
    }
  }
}

// Decode-only render answers 1031 and draws nothing; the draw that follows
// shows that frame with its delay; a draw with nothing decoded is refused.
TEST_F(ImageCodecs, GifRenderDecodesThenDraws) {
  const Bytes data = ReadFile(Path("anim.gif"));
  const auto rows = Table("anim.tsv");
  const ImageSize wanted{6, 8};
  const ImagePosition pos{10, 20};
  uint16_t delay = 0;
  ImageOutRect out{};
  void* slot = nullptr;
  const auto length = static_cast<uint32_t>(data.size());
  EXPECT_EQ(GIFImageRender(data.data(), mms_object::kGif, &wanted, nullptr, &pos, 0, 0, &delay, &out, &slot, length),
            EBadArgument);
  EXPECT_EQ(GIFImageRender(data.data(), mms_object::kGif, &wanted, nullptr, &pos, 2, 1, &delay, &out, &slot, length),
            ECodecInComplete);
  EXPECT_EQ(g_drawn.count, 0);
  delay = 0;
  EXPECT_EQ(GIFImageRender(data.data(), mms_object::kGif, &wanted, nullptr, &pos, 2, 0, &delay, &out, &slot, length),
            ENoError);
  ASSERT_EQ(g_drawn.count, 1);
  EXPECT_EQ(delay, std::stoi(rows[3][1]));
  EXPECT_EQ(g_drawn.at.x, 10);
  EXPECT_EQ(g_drawn.at.y, 20);
  EXPECT_EQ(g_drawn.bits.magic, 0x4346);
  EXPECT_EQ(g_drawn.bits.bitsPerPixel, 16);
  EXPECT_EQ(g_drawn.bits.width, 8);
  EXPECT_EQ(g_drawn.bits.height, 6);
  EXPECT_EQ(g_drawn.bits.bytesPerRow, 16);
  EXPECT_EQ(g_drawn.bits.flags, 3);
  EXPECT_EQ(PixelsOf(g_drawn.bits.buffer), Reference(Path(rows[3][3])));
  // The key is the picture's, big-endian in the first two key bytes.
  const uint16_t key = static_cast<uint16_t>(g_drawn.bits.colourKey[0] << 8 | g_drawn.bits.colourKey[1]);
  EXPECT_EQ(key, Be16(g_drawn.bits.buffer + 12));
  for (uint16_t p : PixelsOf(g_drawn.bits.buffer)) EXPECT_NE(p, key);
  EXPECT_EQ(out.x, 10);
  EXPECT_EQ(out.height, 6);
  EXPECT_EQ(out.width, 8);
  EXPECT_EQ(GIFImageDeallocate(&slot, mms_object::kGif), ENoError);
  EXPECT_EQ(GIFImageDeallocate(nullptr, mms_object::kGif), ENoError);
}

// JPEG at the scales M/8 against djpeg -scale.
TEST_F(ImageCodecs, JpegScalesMatchDjpeg) {
  const auto rows = Table("jpeg.tsv");
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& r : rows) {
    SCOPED_TRACE(r[1]);
    const Bytes data = ReadFile(Path(r[0]));
    Pixels got;
    ASSERT_EQ(Decode(mms_object::kJpeg, data, static_cast<uint16_t>(std::stoi(r[2])),
                     static_cast<uint16_t>(std::stoi(r[3])), &got),
              ENoError);
    EXPECT_EQ(got, Reference(Path(r[4])));
  }
}

// A JFIF extension after the JFIF segment makes two frames; frame 2 is its
// thumbnail (JPEG-coded or RGB), as djpeg reports and decodes it.
TEST_F(ImageCodecs, JpegThumbnailsMatchDjpeg) {
  const auto rows = Table("thumbs.tsv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0][4].find("JPEG-compressed thumbnail"), std::string::npos);
  EXPECT_NE(rows[1][4].find("RGB thumbnail"), std::string::npos);
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0]);
    const Bytes data = ReadFile(Path(r[0]));
    const auto length = static_cast<uint32_t>(data.size());
    ImageSize size{};
    uint16_t frames = 0;
    ASSERT_EQ(JPEGImageGetParameters(data.data(), mms_object::kJpeg, &size, nullptr, &frames, nullptr, length),
              ENoError);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(size.width, 64);
    EXPECT_EQ(size.height, 48);
    frames = 2;
    ASSERT_EQ(JPEGImageGetParameters(data.data(), mms_object::kJpeg, &size, nullptr, &frames, nullptr, length),
              ENoError);
    const auto w = static_cast<uint16_t>(std::stoi(r[1])), h = static_cast<uint16_t>(std::stoi(r[2]));
    EXPECT_EQ(size.width, w);
    EXPECT_EQ(size.height, h);
    Pixels got;
    ASSERT_EQ(Decode(mms_object::kJpeg, data, w, h, &got, 2), ENoError);
    EXPECT_EQ(got, Reference(Path(r[3])));
  }
  const Bytes plain = ReadFile(Path("main.jpg"));
  ImageSize size{};
  uint16_t frames = 0;
  ASSERT_EQ(JPEGImageGetParameters(plain.data(), mms_object::kJpeg, &size, nullptr, &frames, nullptr,
                                   static_cast<uint32_t>(plain.size())),
            ENoError);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(Decode(mms_object::kJpeg, plain, 16, 12, nullptr, 2), EUnknownError);
}

// A wrong type is refused before anything is looked at; a held state
// serves only the size it was decoded for, and the same size again gives
// the same picture without a new decode.
TEST_F(ImageCodecs, HeldStatesAndWrongTypes) {
  const Bytes bmp = ReadFile(Path("rgb24.bmp"));
  const ImageSize wanted{23, 37};
  const ImagePosition pos{0, 0};
  void* slot = reinterpret_cast<void*>(0x1);
  uint8_t* buffer = nullptr;
  EXPECT_EQ(BMPImageGet(bmp.data(), mms_object::kJpeg, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr, &slot,
                        static_cast<uint32_t>(bmp.size()), &buffer),
            EBadArgument);
  EXPECT_EQ(slot, reinterpret_cast<void*>(0x1));
  for (uint32_t type : {mms_object::kJpeg, mms_object::kGif, mms_object::kWbmp, mms_object::kPng, mms_object::kBmp}) {
    const Entries e = EntriesOf(type);
    const uint32_t other = type == mms_object::kBmp ? mms_object::kPng : mms_object::kBmp;
    ImageSize size{};
    EXPECT_EQ(e.getParameters(bmp.data(), other, &size, nullptr, nullptr, nullptr, 10), EBadArgument);
    EXPECT_EQ(e.getParameters(bmp.data(), type, nullptr, nullptr, nullptr, nullptr, 10), EBadArgument);
    EXPECT_EQ(e.get(bmp.data(), type, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr, nullptr, 10, &buffer),
              EBadArgument);
    void* empty = nullptr;
    EXPECT_EQ(e.get(bmp.data(), type, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr, &empty, 10, nullptr),
              EBadArgument);
    EXPECT_EQ(e.deallocate(&empty, other), EBadArgument);
  }

  const Bytes jpeg = ReadFile(Path("main.jpg"));
  const auto length = static_cast<uint32_t>(jpeg.size());
  const ImageSize first{24, 32}, second{12, 16};
  slot = nullptr;
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  ASSERT_EQ(JPEGImageGet(jpeg.data(), mms_object::kJpeg, &first, nullptr, &pos, 0, 0, nullptr, nullptr, &slot, length, &a),
            ENoError);
  const uint32_t inUse = MMS_MemMgr_BytesInBlocks();
  EXPECT_EQ(JPEGImageGet(jpeg.data(), mms_object::kJpeg, &second, nullptr, &pos, 0, 0, nullptr, nullptr, &slot, length, &b),
            EBadArgument);
  EXPECT_EQ(JPEGImageGet(jpeg.data(), mms_object::kJpeg, &first, nullptr, &pos, 0, 0, nullptr, nullptr, &slot, length, &b),
            ENoError);
  EXPECT_EQ(a, b);
  EXPECT_EQ(MMS_MemMgr_BytesInBlocks(), inUse);
  // Render draws the held picture.
  EXPECT_EQ(JPEGImageRender(jpeg.data(), mms_object::kJpeg, &first, nullptr, &pos, 0, 0, nullptr, nullptr, &slot, length),
            ENoError);
  EXPECT_EQ(g_drawn.count, 1);
  EXPECT_EQ(g_drawn.bits.buffer, a);
  EXPECT_EQ(g_drawn.bits.width, 32);
  EXPECT_EQ(g_drawn.bits.height, 24);
  EXPECT_EQ(g_drawn.bits.flags, 0);
  EXPECT_EQ(JPEGImageDeallocate(&slot, mms_object::kJpeg), ENoError);
}

// A PNG that fails while decoding keeps its state in the slot for
// PNGImageDeallocate; one without the signature is decoder code 3 (20); no
// data is code 4 (20). Other formats empty the slot on a failure.
TEST_F(ImageCodecs, FailedDecodes) {
  const Bytes png = ReadFile(Path("rgb.png"));
  const Bytes cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  const ImageSize wanted{23, 37};
  const ImagePosition pos{0, 0};
  void* slot = nullptr;
  uint8_t* buffer = nullptr;
  EXPECT_EQ(PNGImageGet(cut.data(), mms_object::kPng, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr, &slot,
                        static_cast<uint32_t>(cut.size()), &buffer),
            EUnknownError);
  EXPECT_NE(slot, nullptr);
  EXPECT_EQ(PNGImageRender(cut.data(), mms_object::kPng, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr, &slot,
                           static_cast<uint32_t>(cut.size())),
            EBadArgument);
  EXPECT_EQ(g_drawn.count, 0);
  EXPECT_EQ(PNGImageDeallocate(&slot, mms_object::kPng), ENoError);
  EXPECT_EQ(slot, nullptr);

  const Bytes bmp = ReadFile(Path("rgb24.bmp"));
  EXPECT_EQ(Decode(mms_object::kPng, bmp, 4, 4, nullptr), EUnknownError);
  EXPECT_EQ(MapPNGError(3), EUnknownError);
  EXPECT_EQ(PNGImageGet(nullptr, mms_object::kPng, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr, &slot, 0, &buffer),
            EUnknownError);
  EXPECT_EQ(slot, nullptr);
  // Damaged pictures of the other formats.
  for (const char* name : {"rgb24.bmp", "still.gif", "bits.wbmp", "main.jpg"}) {
    const Bytes whole = ReadFile(Path(name));
    const Bytes head(whole.begin(), whole.begin() + 12);
    for (uint32_t type : {mms_object::kBmp, mms_object::kGif, mms_object::kWbmp, mms_object::kJpeg}) {
      slot = nullptr;
      const uint32_t status = EntriesOf(type).get(head.data(), type, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr,
                                                  &slot, static_cast<uint32_t>(head.size()), &buffer);
      EXPECT_NE(status, ENoError) << name << " as " << type;
      EXPECT_EQ(slot, nullptr);
    }
  }
}

// Sizes a file claims beyond the bounds are refused before any buffer is
// sized for them.
TEST_F(ImageCodecs, HugePicturesAreRefused) {
  const struct {
    const char* file;
    uint32_t type;
    uint32_t status;
  } cases[] = {
      {"huge.png", mms_object::kPng, EUnknownError},
      {"huge.gif", mms_object::kGif, EInvalidMediaType},
      {"huge.bmp", mms_object::kBmp, EUnknownError},
      {"huge.wbmp", mms_object::kWbmp, EUnknownError},
      {"huge.jpg", mms_object::kJpeg, EUnknownError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes data = ReadFile(Path(c.file));
    ImageSize size{};
    EXPECT_EQ(EntriesOf(c.type).getParameters(data.data(), c.type, &size, nullptr, nullptr, nullptr,
                                              static_cast<uint32_t>(data.size())),
              c.status);
    EXPECT_EQ(Decode(c.type, data, 16, 16, nullptr), c.status);
  }
}

// With the heap too small for the picture every format answers
// EOutOfMemory.
TEST_F(ImageCodecs, OutOfMemory) {
  alignas(16) static uint8_t small[6000];
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes data = ReadFile(Path(c.file));
    ASSERT_EQ(MMS_MemMgr_Initialise(small, sizeof small), 1);
    const ImageSize wanted{64, 64};
    const ImagePosition pos{0, 0};
    void* slot = nullptr;
    uint8_t* buffer = nullptr;
    const Entries e = EntriesOf(c.type);
    EXPECT_EQ(e.get(data.data(), c.type, &wanted, nullptr, &pos, 0, 0, nullptr, nullptr, &slot,
                    static_cast<uint32_t>(data.size()), &buffer),
              EOutOfMemory);
    EXPECT_EQ(e.deallocate(&slot, c.type), ENoError);
    EXPECT_EQ(MMS_MemMgr_BytesInBlocks(), 0u);
  }
  ASSERT_EQ(MMS_MemMgr_Initialise(g_heap, sizeof g_heap), 1);
}

TEST(ImageCodecMaps, DecoderCodesToStatuses) {
  const struct {
    uint32_t (*map)(int);
    int code;
    uint32_t status;
  } cases[] = {
      {MapBMPError, 0, 0},  {MapBMPError, 1, 16}, {MapBMPError, 2, 1},  {MapBMPError, 3, 20},
      {MapGIFError, 0, 0},  {MapGIFError, 3, 37}, {MapGIFError, 4, 1},  {MapGIFError, 7, 5},
      {MapGIFError, 11, 17}, {MapGIFError, 2, 20}, {MapJPEGError, 0, 0}, {MapJPEGError, 11, 1},
      {MapJPEGError, 2, 20}, {MapPNGError, 0, 0},  {MapPNGError, 2, 1},  {MapPNGError, 3, 20},
      {MapPNGError, 4, 20}, {MapWBMPError, 0, 0}, {MapWBMPError, 5, 1}, {MapWBMPError, 1, 20},
  };
  for (const auto& c : cases) EXPECT_EQ(c.map(c.code), c.status) << c.code;
}

TEST(ImageCodecBitStructs, FromAHeaderAndFromPixels) {
  uint8_t header[16] = {'C', 'F', 16, 3, 0x01, 0x00, 0x00, 0x80, 0x00, 0x60, 0xAA, 0xBB, 0x12, 0x34, 0, 0};
  MmsBitStruct bits{};
  EXPECT_EQ(ImageBufferToBitStruct(header, &bits), 0u);
  EXPECT_EQ(bits.magic, 0x4346);
  EXPECT_EQ(bits.width, 128);
  EXPECT_EQ(bits.height, 96);
  EXPECT_EQ(bits.bytesPerRow, 256);
  EXPECT_EQ(bits.flags, 3);
  EXPECT_EQ(bits.header10, 0xAA);
  EXPECT_EQ(bits.colourKey[0], 0x12);
  EXPECT_EQ(bits.colourKey[1], 0x34);
  EXPECT_EQ(bits.buffer, header);

  std::vector<uint8_t> pixels(16 + 3 * 2 * 2, 0xEE);
  EXPECT_EQ(BMPImageBufferToBitStruct(pixels.data(), 3, 2, &bits), 0u);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 16),
            (std::vector<uint8_t>{'C', 'F', 16, 0, 0, 6, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(pixels[16], 0xEE);
  EXPECT_EQ(bits.magic, 0x4346);
  EXPECT_EQ(bits.bitsPerPixel, 16);
  EXPECT_EQ(bits.flags, 0);
  EXPECT_EQ(bits.bytesPerRow, 6);
  EXPECT_EQ(bits.width, 3);
  EXPECT_EQ(bits.height, 2);
  uint32_t key = 0;
  std::memcpy(&key, bits.colourKey, 4);
  EXPECT_EQ(key, 255u);
  EXPECT_EQ(bits.buffer, pixels.data());
}

}  // namespace
