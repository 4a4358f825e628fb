// Image contexts over the kit's decoders, offscreen buffers and the
// composition list, against pictures written here byte by byte and pixel
// values worked out by hand.
#include "handset_app/browser/layout/image_ctx.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/layout/composite.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/draw_rules.h"
#include "handset_app/browser/layout/drawable.h"
#include "layout_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Pictures ----

struct Rgb {
  uint8_t r, g, b;
};

// Expected pixels pass through the same conversion as the code under test, so they are as good as
// ColoursConvertToRgb565, which checks that conversion against literal values.
uint16_t P(const Rgb& c) { return ColourToRgb565(static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b); }

// LZW data of two-bit indices, a clear code before each so that every
// code stays three bits wide.
Bytes GifLzw(const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> packed;
  // Codes fill each byte from its lowest bit, as GIF packs them. The single index 0 gives the
  // codes 4, 0, 5, that is 4 | 0 << 3 | 5 << 6 = 0x144, which leaves as the bytes 0x44 and 0x01.
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      packed.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (uint8_t i : indices) {
    // With two-bit indices, code 4 clears the table and code 5 ends the data. Without the clear
    // before each index the decoder's table would grow and it would soon expect codes of four
    // bits.
    put(4);
    put(i);
  }
  put(5);
  // The last code may end inside a byte; its remaining bits go out with zeros above them.
  if (bits > 0) packed.push_back(static_cast<uint8_t>(acc));
  // The data starts with the minimum code size, 2, followed by sub-blocks. A sub-block's length is
  // a single byte, hence the cut at 255, and one of length 0 ends the chain.
  Bytes out{2};
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}

// A frame with no delay and no transparent index is written without a control extension, so the
// defaults describe a plain still picture.
struct GifFrame {
  std::vector<uint8_t> indices;  // width x height of the image
  uint16_t delay = 0;            // hundredths
  int transparent = -1;
};

// GIF stores 16-bit numbers low byte first, unlike the PNG lengths written further down.
void Put16(Bytes* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

// A GIF of four colours; each frame covers the image of width x height at
// 0,0 of a logical screen of screenWidth x screenHeight.
Bytes Gif(uint16_t width, uint16_t height, const Rgb (&palette)[4], const std::vector<GifFrame>& frames,
          bool loop = false, uint16_t screenWidth = 0, uint16_t screenHeight = 0) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  // A screen side of 0 means the side of the image. The sides test uses the difference: it claims
  // a screen of 8001 while the image itself stays a single pixel.
  Put16(&b, screenWidth != 0 ? screenWidth : width);
  Put16(&b, screenHeight != 0 ? screenHeight : height);
  // 0x91 announces a global colour table; its low three bits, 1, give 2 << 1 = 4 entries, which
  // has to match the four palette colours that follow.
  b.insert(b.end(), {0x91, 0, 0});
  for (const Rgb& c : palette) b.insert(b.end(), {c.r, c.g, c.b});
  // This application extension carries the repeat count, and 0 there means repeating without end.
  if (loop) {
    b.insert(b.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
  }
  for (const GifFrame& f : frames) {
    // The control extension has to stand directly before the image it applies to. Bit 0 of its
    // flags says whether the transparent index counts, so the 0 written for "none" does not make
    // colour 0 transparent.
    if (f.delay != 0 || f.transparent >= 0) {
      b.insert(b.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(f.transparent >= 0 ? 1 : 0)});
      Put16(&b, f.delay);
      b.push_back(static_cast<uint8_t>(f.transparent >= 0 ? f.transparent : 0));
      b.push_back(0);
    }
    b.push_back(0x2C);
    Put16(&b, 0);
    Put16(&b, 0);
    Put16(&b, width);
    Put16(&b, height);
    b.push_back(0);
    const Bytes lzw = GifLzw(f.indices);
    b.insert(b.end(), lzw.begin(), lzw.end());
  }
  b.push_back(0x3B);
  return b;
}

// The length counts the data alone, while the checksum covers the type and the data. That is why
// both are gathered in body first; length and checksum are written high byte first.
void PngChunk(Bytes* b, const char* type, const Bytes& data) {
  const uint32_t n = static_cast<uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8) b->push_back(static_cast<uint8_t>(n >> s));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  b->insert(b->end(), body.begin(), body.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  for (int s = 24; s >= 0; s -= 8) b->push_back(static_cast<uint8_t>(crc >> s));
}

// An 8-bit RGBA PNG.
Bytes PngRgba(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<uint8_t>(v >> s));
  // Eight bits per channel and colour type 6, red, green, blue and alpha, which fixes the four
  // bytes per pixel used for the rows below.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PngChunk(&b, "IHDR", ihdr);
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    // Each row starts with a filter byte; 0 means that the bytes follow unchanged.
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + y * width * 4, rgba.begin() + (y + 1) * width * 4);
  }
  // compressBound gives the largest size the result can have. compress then sets size to the
  // length really written, and z is cut to it before it becomes a chunk.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(size);
  PngChunk(&b, "IDAT", z);
  PngChunk(&b, "IEND", {});
  return b;
}

// A type 0 wireless bitmap; rows of bits, 1 white.
Bytes Wbmp(uint8_t width, uint8_t height, const std::vector<uint8_t>& rows) {
  // Width and height fit in one byte each up to 127, since the format uses the top bit to continue
  // a number. Rows are padded to whole bytes, so a row of 10 pixels takes two.
  Bytes b{0, 0, width, height};
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
// Indices 0 to 3 are red, green, blue and white. Tests that need a hole in the picture name index
// 3 as the transparent one.
constexpr Rgb kFour[4] = {kRed, kGreen, kBlue, kWhite};

// ---- Recorded neighbours ----

int g_interrupts = 0;
// The recorders are globals because the callbacks below are lambdas without captures; SetUp clears
// them so that no test sees the counts of another.
int g_memoryShort = 0;
int g_animationGate = 0;
int g_gateFunc = 0;
// The image bytes are copied when the call is made, as the caller may free or redraw its buffer
// before the test looks at them.
struct Blit {
  int x, y, w, h, sx, sy;
  size_t length;
  std::vector<uint8_t> image;
};

// The pixels a device copy shows, read as the device reads its "CF"
// images: big-endian 16-bit pixels only, rows of the image width, and with
// the source at 0, 0 an odd width taken as rows padded by a pixel, one
// column less being copied. Empty for an image the device does not draw.
std::vector<uint16_t> Shown(const Blit& b) {
  const std::vector<uint8_t>& m = b.image;
  // An image without the 16-byte header, with another depth or with bit 0 of byte 3 set counts as
  // not drawn. The empty result then fails the comparison in the test.
  if (m.size() < 16 || m[0] != 'C' || m[1] != 'F' || m[2] != 16 || (m[3] & 1) != 0) return {};
  const int width = m[6] << 8 | m[7];
  // A copy three wide from 0, 0 is read with rows four pixels long and gives two columns. From
  // another source position the same width comes over whole, so a caller has to avoid the first
  // case.
  const int pad = b.sx == 0 && b.sy == 0 && (b.w & 1) != 0 ? 1 : 0;
  const size_t stride = static_cast<size_t>(width + pad) * 2;
  std::vector<uint16_t> out;
  for (int row = 0; row < b.h; ++row) {
    for (int col = 0; col < b.w - pad; ++col) {
      const size_t at = 16 + (b.sy + row) * stride + (b.sx + col) * 2;
      // A pixel past the end of the data empties the whole result, so a buffer that is too short
      // cannot pass as partly right.
      if (at + 2 > m.size()) return {};
      out.push_back(static_cast<uint16_t>(m[at] << 8 | m[at + 1]));
    }
  }
  return out;
}
std::vector<Blit> g_blits;
// The test owns this handle and frees it. As long as it is kNoMID there is no screen buffer to
// compose into.
HZN32MID g_screen = kNoMID;
const char* g_yieldValue = nullptr;

// Runs image contexts with a recorded device, a fixed clock and a small display. Tests release
// what they made and compare the handle count with baseHandles to find leaks; reports that a test
// provokes on purpose have to be cleared before TearDown.
class ImageContexts : public layout_testing::LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    ImageCtxCallsInstall();
    TimerServiceCreate();
    // Function 7 is the one animation timers are set with. It does nothing here, so frames advance
    // just when a test asks for it.
    TimerFuncInstall(7, [](uint32_t, uint32_t) {});
    g_interrupts = g_memoryShort = g_animationGate = 0;
    g_blits.clear();
    g_screen = kNoMID;
    g_yieldValue = nullptr;
    BrowserDevOps ops = browser_DevOps();
    // Polls of kind 5 are the ones DecodeYield makes; others are answered but not counted.
    ops.DevCheckInterrupt = [](int kind) {
      if (kind == 5) ++g_interrupts;
      return 0;
    };
    ops.DevBitBlt = [](int16_t x, int16_t y, int16_t w, int16_t h, int16_t sx, int16_t sy, const void* image,
                       size_t length) {
      const auto* bytes = static_cast<const uint8_t*>(image);
      g_blits.push_back({x, y, w, h, sx, sy, length, std::vector<uint8_t>(bytes, bytes + length)});
    };
    // The clock stands still, so a timer just set still has its full interval left and can be
    // compared exactly.
    ops.DevGetTickCount = []() -> uint32_t { return 1000; };
    // The display matches the 8 x 6 screen buffers that the tests allocate with two bytes per
    // pixel.
    ops.DevGetDisplaySize = [](int16_t* w, int16_t* h) {
      *w = 8;
      *h = 6;
    };
    // length comes in as the room in the buffer and goes out as the bytes written. A name other
    // than the yield interval, or no value set, answers -101, and a buffer too small answers -106.
    ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t) {
      if (g_yieldValue == nullptr || std::strcmp(name, "busy.yield.interval") != 0) return -101;
      const int32_t n = static_cast<int32_t>(std::strlen(g_yieldValue));
      if (n > *length) return -106;
      std::memcpy(buffer, g_yieldValue, static_cast<size_t>(n));
      *length = n;
      return 0;
    };
    browser_InstallDevOps(ops);
    LayoutNeighbours n = layout_Neighbours();
    n.ImageMemoryShort = [] { ++g_memoryShort; };
    // The caller gets a use of its own and has to give it back; a test checks that the use count
    // is 1 again after showing.
    n.UIGetOffscreenBuffer = []() -> HZN32MID { return g_screen ? HZN32MemIncUseCount(g_screen) : kNoMID; };
    // Returning 0 leaves the animation to the image code. With the gate on, the window manager's
    // part is played here: a 200 ms timer goes into the slot and 1 is returned.
    n.UIStartAnimationTimer = [](uint32_t* slot, uint16_t func, uint32_t user) {
      if (!g_animationGate) return 0;
      g_gateFunc = func;
      if (slot != nullptr) *slot = TimerSetByIndex(200, func, user);
      return 1;
    };
    layout_InstallNeighbours(n);
    // The interval is read through the device calls, so this has to follow their installation.
    DecodeYieldInit();
    // Taken last, so that handles made by the setup itself do not count as leaks of a test.
    baseHandles = browser_globals_ptr->countedHandles;
  }
  // A report left over from the test fails it here, which also covers the tests that do not look
  // at the reports themselves.
  void TearDown() override {
    EXPECT_TRUE(layout_testing::Asserts().empty()) << layout_testing::Asserts().front();
    image_InstallLayoutCalls(ImageLayoutCalls{});
    LayoutFixture::TearDown();
  }

  // The data counts among the browser's handles and has to go back through DocMemFreeMID before a
  // test compares with baseHandles.
  static HZN32MID Data(const Bytes& bytes) {
    HZN32MID mid = DocMemAllocMID(static_cast<uint32_t>(bytes.size()));
    std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
    return mid;
  }

  // The pixels of a buffer's rows, width by height.
  static std::vector<uint16_t> Pixels(HZN32MID buffer) {
    const ImageContext* c = ImageCtxAt(buffer);
    std::vector<uint16_t> out;
    auto* base = static_cast<const uint8_t*>(HZN32GetMIDData(c->pixels.mid())) + c->pixelOffset;
    for (int y = 0; y < c->height; ++y) {
      // Rows are stepped by rowBytes and not by the width: a buffer three pixels wide has rows of
      // 8 bytes, and the two padding bytes stay out of the result.
      auto* row = reinterpret_cast<const uint16_t*>(base + y * c->rowBytes);
      out.insert(out.end(), row, row + c->width);
    }
    return out;
  }

  // Composes one image into a new buffer of the box filled with a colour.
  std::vector<uint16_t> Compose(HZN32MID image, HZN32MID context, uint32_t tileMode, ImageArea box, uint32_t style = 0,
                                int16_t ox = -1, int16_t oy = -1, uint32_t back = 0x000000) {
    // The list is not freed here, yet the handle counts of the tests come out even: rendering uses
    // it up. The buffer it returns belongs to the caller.
    HZN32MID list = CompositeListNew(box, back);
    EXPECT_NE(list, kNoMID);
    // A negative origin means the corner of the box, so the picture starts where the box does. The
    // yellow at the end is the colour that focus frames and highlights show.
    CompositeAddImage(list, image, context, tileMode, box.x, box.y, box.width, box.height, style, ox < 0 ? box.x : ox,
                      oy < 0 ? box.y : oy, 0, 0xFFFF00);
    HZN32MID buffer = CompositeRenderNew(list);
    EXPECT_NE(buffer, kNoMID);
    std::vector<uint16_t> px = Pixels(buffer);
    OffscreenFree(buffer);
    return px;
  }

  uint32_t baseHandles = 0;
};

TEST_F(ImageContexts, ColoursConvertToRgb565) {
  // Low bits are cut off, not rounded. 0x123456 gives 0x12 >> 3 = 2, 0x34 >> 2 = 13 and 0x56 >> 3
  // = 10, packed as 0x1000 | 0x1A0 | 0xA = 0x11AA; 0x070307 loses all its bits and 0x080408 keeps
  // one in each channel.
  struct Case {
    uint32_t colour;
    uint16_t pixel;
  } const cases[] = {{0xFFFFFF, 0xFFFF}, {0x000000, 0x0000}, {0xFF0000, 0xF800}, {0x00FF00, 0x07E0},
                     {0x0000FF, 0x001F}, {0x123456, 0x11AA}, {0x070307, 0x0000}, {0x080408, 0x0821}};
  for (const Case& c : cases) EXPECT_EQ(ColourToRgb565(c.colour), c.pixel) << std::hex << c.colour;
}

TEST_F(ImageContexts, OffscreenBufferHeaderAndFill) {
  // Rows are rounded up to a multiple of four bytes: three pixels need 6 and take 8, one needs 2
  // and takes 4, while 200 pixels fill their 400 exactly.
  struct Case {
    int16_t width, height;
    uint16_t rowBytes;
  } const cases[] = {{3, 2, 8}, {1, 1, 4}, {2, 1, 4}, {200, 3, 400}};
  for (const Case& k : cases) {
    HZN32MID b = OffscreenNew(k.width, k.height, 0xFF0000);
    ASSERT_NE(b, kNoMID);
    const ImageContext* c = ImageCtxAt(b);
    EXPECT_EQ(c->kind, kImageKindBuffer);
    EXPECT_EQ(c->rowBytes, k.rowBytes);
    EXPECT_EQ(c->pixelOffset, 16);
    EXPECT_EQ(c->tileMode, kTileOnce);
    EXPECT_EQ(c->displayWidth, k.width);
    EXPECT_EQ(c->displayHeight, k.height);
    // The 16 header bytes stand in the same block before the rows, so a 3 x 2 buffer takes 8 x 2 +
    // 16 = 32 bytes.
    ASSERT_EQ(HZN32GetMIDSize(c->pixels.mid()), static_cast<uint32_t>(k.rowBytes * k.height + 16));
    const auto* h = static_cast<const uint8_t*>(HZN32GetMIDData(c->pixels.mid()));
    // Row length, width and height are stored high byte first. The row of 400 bytes is the case
    // that needs the high byte: 1 and 0x90.
    const uint8_t header[16] = {'C',
                                'F',
                                16,
                                0,
                                static_cast<uint8_t>(k.rowBytes >> 8),
                                static_cast<uint8_t>(k.rowBytes),
                                0,
                                static_cast<uint8_t>(k.width),
                                0,
                                static_cast<uint8_t>(k.height),
                                0,
                                0,
                                0,
                                0,
                                0,
                                0};
    EXPECT_EQ(0, std::memcmp(h, header, 16)) << k.width;
    for (uint16_t p : Pixels(b)) EXPECT_EQ(p, 0xF800);
    OffscreenFree(b);
  }
  // At a place, with the value as it is.
  HZN32MID b = OffscreenNewAt(5, 7, 2, 2, 0x1234);
  EXPECT_EQ(ImageCtxAt(b)->x, 5);
  EXPECT_EQ(ImageCtxAt(b)->y, 7);
  EXPECT_EQ(Pixels(b), (std::vector<uint16_t>{0x1234, 0x1234, 0x1234, 0x1234}));
  OffscreenFree(b);
  EXPECT_EQ(OffscreenNew(0, 4, 0), kNoMID);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

TEST_F(ImageContexts, OffscreenBufferPastTheBudgetIsReported) {
  // About 2000 bytes stay free, far too few for the 20000 bytes of pixels asked for below.
  DocMemSetExternalBytes(browser_globals_ptr->byteLimit - browser_globals_ptr->countedBytes - 2000);
  EXPECT_EQ(OffscreenNew(100, 100, 0), kNoMID);
  ASSERT_FALSE(layout_testing::Asserts().empty());
  EXPECT_NE(layout_testing::Asserts().back().find("NOT ENOUGH MEMORY TO GET OFFSCREEN BUFFER"), std::string::npos);
  layout_testing::Asserts().clear();
  // The same failure is silent here: OffscreenNew reports it and OffscreenNewAt does not. The
  // earlier report is cleared first, so that the empty list speaks for this call.
  EXPECT_EQ(OffscreenNewAt(0, 0, 100, 100, 0), kNoMID);
  EXPECT_TRUE(layout_testing::Asserts().empty());
  DocMemSetExternalBytes(0);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, SidesAboveEightThousandGiveNoContext) {
  struct Case {
    uint16_t width, height;
    bool taken;
  } const cases[] = {{8000, 1, true}, {8001, 1, false}, {1, 8000, true}, {1, 8001, false}};
  for (const Case& k : cases) {
    // The screen size claimed in the header is what counts. The picture has one pixel, so a large
    // side is refused before its pixels come into it.
    HZN32MID data = Data(Gif(1, 1, kFour, {{{1}}}, false, k.width, k.height));
    // Both start at 1, so the 0 expected for a refused size must have been written by the call.
    uint16_t w = 1, h = 1;
    ImageDataSize(data, &w, &h);
    EXPECT_EQ(w, k.taken ? k.width : 0) << k.width << "x" << k.height;
    EXPECT_EQ(h, k.taken ? k.height : 0);
    HZN32MID c = ImageCtxCreate(ImageMemServicesGet(), data);
    EXPECT_EQ(c != kNoMID, k.taken) << k.width << "x" << k.height;
    if (c != kNoMID) {
      EXPECT_EQ(ImageCtxAt(c)->kind, 2);
      // A decoded picture's rows are not rounded up as those of an offscreen buffer are: for a
      // width of 1 this is 2 bytes. The delay of -1 marks a context whose picture has not been
      // decoded yet.
      EXPECT_EQ(ImageCtxAt(c)->rowBytes, k.width * 2);
      EXPECT_EQ(ImageCtxAt(c)->frameDelay, -1);
    }
    ImageCtxDiscard(c);
    DocMemFreeMID(data);
  }
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, UnknownDataHasNoContextAndNoType) {
  HZN32MID data = Data({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  // Data that no decoder knows gives no context, and its type is the bare prefix without a format
  // name.
  EXPECT_EQ(ImageCtxGet(data, 10, 10), kNoMID);
  EXPECT_STREQ(ImageTypeForData(data), "image/");
  HZN32MID gif = Data(Gif(1, 1, kFour, {{{1}}}));
  EXPECT_STREQ(ImageTypeForData(gif), "image/gif");
  DocMemFreeMID(data);
  DocMemFreeMID(gif);
  // Discarding no context is allowed and makes no report, which TearDown would find.
  ImageCtxDiscard(kNoMID);
}

TEST_F(ImageContexts, GifDecodesWithItsMaskAndComposesOverTheBackground) {
  // 3 x 2: red green blue / white (transparent) red green.
  HZN32MID data = Data(Gif(3, 2, kFour, {{{0, 1, 2, 3, 0, 1}, 0, 3}}));
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize);
  ASSERT_NE(c, kNoMID);
  uint16_t w, h;
  ImageCtxSize(c, &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // After decoding, a still picture has the delay 0, as opposed to the -1 before it.
  EXPECT_EQ(ImageCtxAt(c)->frameDelay, 0);
  ASSERT_NE(ImageCtxMask(c), kNoMID);
  // Mask bits: row 0 all drawn, row 1 the first pixel left out.
  EXPECT_EQ(static_cast<const uint8_t*>(HZN32GetMIDData(ImageCtxMask(c)))[0] & 7, 7);
  // A set bit means drawn, the lowest bit is the leftmost pixel and each row starts a new byte.
  // Row 1 is binary 110, that is 6, with its first pixel left out.
  EXPECT_EQ(static_cast<const uint8_t*>(HZN32GetMIDData(ImageCtxMask(c)))[1] & 7, 6);
  const uint16_t back = ColourToRgb565(0x336699);  // 0x3333
  EXPECT_EQ(back, 0x3333);
  // The hole shows 0x336699 as a pixel: 6 << 11, 25 << 5 and 19 make 0x3000 | 0x320 | 0x13 =
  // 0x3333.
  EXPECT_EQ(Compose(data, c, kTileOnce, {0, 0, 3, 2}, 0, -1, -1, 0x336699),
            (std::vector<uint16_t>{0xF800, 0x07E0, 0x001F, back, 0xF800, 0x07E0}));
  ImageCtxDiscard(c);
  DocMemFreeMID(data);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, PngAlphaBecomesTheMask) {
  // 2 x 1: opaque blue, then red at alpha 127 (left out) ; 1 x 1 more row: green at 128 (drawn).
  HZN32MID data = Data(PngRgba(2, 2, {0, 0, 255, 255, 255, 0, 0, 127, 0, 255, 0, 128, 255, 255, 255, 0}));
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, 2);
  ASSERT_NE(c, kNoMID);
  EXPECT_EQ(ImageCtxAt(c)->kind, 5);
  // One side given and the other natural does not count as a display size, so both stay 0 although
  // a height of 2 was passed.
  EXPECT_EQ(ImageCtxAt(c)->displayWidth, 0);
  EXPECT_EQ(ImageCtxAt(c)->displayHeight, 0);
  // The mask has one bit per pixel, so alpha is split in the middle: 127 is left out and 128 is
  // drawn at full strength, without blending.
  EXPECT_EQ(Compose(data, c, kTileOnce, {0, 0, 2, 2}, 0, -1, -1, 0xFFFFFF),
            (std::vector<uint16_t>{0x001F, 0xFFFF, 0x07E0, 0xFFFF}));
  ImageCtxDiscard(c);
  DocMemFreeMID(data);
}

TEST_F(ImageContexts, ScalingPicksTheNearestPixels) {
  // 4 x 2 of indices 0 1 2 3 / 3 2 1 0.
  const uint16_t R = P(kRed), G = P(kGreen), B = P(kBlue), W = P(kWhite);
  const uint16_t img[2][4] = {{R, G, B, W}, {W, B, G, R}};
  HZN32MID data = Data(Gif(4, 2, kFour, {{{0, 1, 2, 3, 3, 2, 1, 0}}}));
  // The source column is x * 4 / width rounded down, and the rows go the same way. For five
  // columns that is 0, 0.8, 1.6, 2.4 and 3.2, giving 0, 0, 1, 2, 3.
  struct Case {
    int16_t width, height;
    std::vector<int> cols, rows;
  } const cases[] = {
      {2, 1, {0, 2}, {0}},
      {3, 2, {0, 1, 2}, {0, 1}},
      {8, 4, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1}},
      {5, 3, {0, 0, 1, 2, 3}, {0, 0, 1}},
      {4, 2, {0, 1, 2, 3}, {0, 1}},
  };
  for (const Case& k : cases) {
    HZN32MID c = ImageCtxGet(data, static_cast<uint16_t>(k.width), static_cast<uint16_t>(k.height));
    ASSERT_NE(c, kNoMID);
    EXPECT_EQ(ImageCtxAt(c)->displayWidth, k.width);
    // The expected area is put together from the row and column lists alone, so it does not share
    // the scaling arithmetic with the code.
    std::vector<uint16_t> want;
    for (int r : k.rows)
      for (int col : k.cols) want.push_back(img[r][col]);
    EXPECT_EQ(Compose(data, c, kTileOnce, {0, 0, k.width, k.height}), want) << k.width << "x" << k.height;
    ImageCtxDiscard(c);
  }
  DocMemFreeMID(data);
}

TEST_F(ImageContexts, TilingRepeatsByMode) {
  // 2 x 2: red green / blue white.
  const uint16_t R = P(kRed), G = P(kGreen), B = P(kBlue), W = P(kWhite), K = 0;
  HZN32MID data = Data(Gif(2, 2, kFour, {{{0, 1, 2, 3}}}));
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize);
  ASSERT_NE(c, kNoMID);
  // ox and oy are where the picture's pattern starts, apart from the box that is filled. A box
  // from x 1 with the origin at 0 shows columns 1, 2 and 3, which modulo 2 are 1, 0, 1: green,
  // red, green. Places not reached keep the black background K.
  struct Case {
    uint32_t mode;
    ImageArea box;
    int16_t ox, oy;
    std::vector<uint16_t> want;
  } const cases[] = {
      {kTileBoth, {0, 0, 5, 3}, 0, 0, {R, G, R, G, R, B, W, B, W, B, R, G, R, G, R}},
      {kTileAcross, {0, 0, 5, 3}, 0, 0, {R, G, R, G, R, B, W, B, W, B, K, K, K, K, K}},
      {kTileDown, {0, 0, 3, 3}, 0, 0, {R, G, K, B, W, K, R, G, K}},
      {kTileNone, {0, 0, 3, 3}, 0, 0, {R, G, K, B, W, K, K, K, K}},
      // The box starts one pixel after the origin: the first column shown is the image's second.
      {kTileBoth, {1, 0, 3, 1}, 0, 0, {G, R, G}},
      {kTileNone, {1, 0, 3, 1}, 0, 0, {G, K, K}},
      // Two or more pixels after the origin of a picture two wide: nothing without repeating.
      {kTileNone, {2, 0, 3, 1}, 0, 0, {K, K, K}},
      // The origin beyond the box: nothing.
      {kTileBoth, {0, 0, 3, 1}, 3, 0, {K, K, K}},
      // The box starts before the origin: the picture starts there.
      {kTileBoth, {0, 0, 4, 1}, 1, 0, {K, R, G, R}},
      {kTileNone, {0, 0, 4, 1}, 1, 0, {K, R, G, K}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Compose(data, c, k.mode, k.box, 0, k.ox, k.oy), k.want) << "mode " << k.mode << " at " << k.box.x;
  }
  ImageCtxDiscard(c);
  DocMemFreeMID(data);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, FocusFramesAndHighlights) {
  // 5 x 5 of green, the centre transparent.
  std::vector<uint8_t> idx(25, 1);
  // Index 12 is row 2, column 2, the middle of the picture. It uses the transparent index and so
  // shows what lies beneath.
  idx[12] = 3;
  HZN32MID data = Data(Gif(5, 5, kFour, {{idx, 0, 3}}));
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize);
  ASSERT_NE(c, kNoMID);
  const uint16_t G = P(kGreen), Y = ColourToRgb565(0xFFFF00), K = 0;
  // The frame is two pixels thick, so in a 5 x 5 picture it covers everything but the centre.
  auto frameAt = [](int x, int y) { return x < 2 || y < 2 || x > 2 || y > 2; };
  // Bits 0x8 and 0x100000 each draw the frame, and 0x40 beside either of them suppresses it.
  // 0x400000 turns the frame of 0x8 into a highlight below the picture, seen through the hole;
  // alone it does nothing.
  struct Case {
    uint32_t style;
    char look;  // f frame, h highlight under, n nothing
  } const cases[] = {{0x8, 'f'},      {0x100000, 'f'}, {0x8 | 0x40, 'n'},     {0x400000 | 0x8, 'h'},
                     {0x400000, 'n'}, {0, 'n'},        {0x100000 | 0x40, 'n'}};
  for (const Case& k : cases) {
    std::vector<uint16_t> want;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        const bool centre = x == 2 && y == 2;
        // The frame lies over the green pixels. The centre is outside it and transparent, so the
        // black background stays visible there.
        if (k.look == 'f')
          want.push_back(frameAt(x, y) ? Y : K);
        else if (k.look == 'h')
          want.push_back(centre ? Y : G);
        else
          want.push_back(centre ? K : G);
      }
    EXPECT_EQ(Compose(data, c, kTileOnce, {0, 0, 5, 5}, k.style), want) << std::hex << k.style;
  }
  ImageCtxDiscard(c);
  DocMemFreeMID(data);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, WbmpRowsAreExpandedWhileDrawing) {
  // 10 x 2: row 0 1010000011, row 1 0111111110.
  const Bytes file = Wbmp(10, 2, {0xA0, 0xC0, 0x7F, 0x80});
  HZN32MID data = Data(file);
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize);
  ASSERT_NE(c, kNoMID);
  EXPECT_EQ(ImageCtxAt(c)->kind, kImageKindWbmp);
  // The context keeps the file's bytes as its pixels, header included, so their size is that of
  // the file; rows are expanded when they are drawn.
  EXPECT_EQ(HZN32GetMIDSize(ImageCtxAt(c)->pixels.mid()), file.size());
  // 0 means a picture with no further frame. Buffers, which have no decoder at all, answer -1.
  EXPECT_EQ(ImageCtxNextFrame(c, 0), 0);
  const uint16_t W = 0xFFFF, K = 0;
  // The green background does not show: both bit values are drawn, as white or as black.
  EXPECT_EQ(Compose(data, c, kTileOnce, {0, 0, 10, 2}, 0, -1, -1, 0x00FF00),
            (std::vector<uint16_t>{W, K, W, K, K, K, K, K, W, W, K, W, W, W, W, W, W, W, W, K}));
  ImageCtxDiscard(c);
  // Halved by nearest neighbour: columns 0 2 4 6 8 of row 0.
  c = ImageCtxGet(data, 5, 1);
  ASSERT_NE(c, kNoMID);
  EXPECT_EQ(Compose(data, c, kTileOnce, {0, 0, 5, 1}), (std::vector<uint16_t>{W, W, K, K, W}));
  ImageCtxDiscard(c);
  // Rows are taken only where the source holds them.
  uint16_t row[10];
  EXPECT_EQ(layout_WbmpRowExpand(file.data(), static_cast<uint32_t>(file.size()), 1, row, 10), 1);
  EXPECT_EQ(row[0], K);
  // Pixel 9 comes from the row's second byte, 0x80, whose second bit is 0.
  EXPECT_EQ(row[9], K);
  EXPECT_EQ(row[1], W);
  // One byte less cuts off the end of row 1. The calls after it ask for row 2 of a picture with
  // two rows, for 9 pixels of a row of 10, and for a picture whose type is not 0; none of them may
  // give a row.
  EXPECT_EQ(layout_WbmpRowExpand(file.data(), static_cast<uint32_t>(file.size()) - 1, 1, row, 10), 0);
  EXPECT_EQ(layout_WbmpRowExpand(file.data(), static_cast<uint32_t>(file.size()), 2, row, 10), 0);
  EXPECT_EQ(layout_WbmpRowExpand(file.data(), static_cast<uint32_t>(file.size()), 0, row, 9), 0);
  const Bytes other{1, 0, 10, 2, 0, 0, 0, 0};
  EXPECT_EQ(layout_WbmpRowExpand(other.data(), static_cast<uint32_t>(other.size()), 0, row, 10), 0);
  DocMemFreeMID(data);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, PicturesPastTheBudgetGiveThePlaceholder) {
  HZN32MID data = Data(Gif(1, 1, kFour, {{{1}}}, false, 100, 100));
  // 100 x 100 x 2 + 100 x 13 bytes would break the budget.
  const uint32_t room = 100 * 100 * 2 + 100 * 13 + 3000;
  BrowserGlobals* g = browser_globals_ptr;
  // This leaves room - 1000 = 23300 bytes above the screen reserve. The natural size then fails
  // because of the budget and not because of the data, as the last part of the test shows by
  // lifting the limit.
  DocMemSetExternalBytes(g->byteLimit - g->screenReserve - g->countedBytes - room + 1000);
  EXPECT_EQ(ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize), kNoMID);
  EXPECT_EQ(g_memoryShort, 0);
  // The one extra handle is data; the refused context left nothing behind.
  EXPECT_EQ(g->countedHandles, baseHandles + 1);
  // Asked for at a tenth of its size, a picture that scales as it decodes fits.
  std::vector<uint8_t> rgba(100 * 100 * 4, 255);
  HZN32MID png = Data(PngRgba(100, 100, rgba));
  EXPECT_EQ(ImageCtxGet(png, kImageNaturalSize, kImageNaturalSize), kNoMID);
  // The pixels kept are 10 x 10 x 2 = 200 bytes in place of 20000, as the picture is made smaller
  // while it is decoded. The context's own width is therefore 10 and not 100.
  HZN32MID small = ImageCtxGet(png, 10, 10);
  ASSERT_NE(small, kNoMID);
  EXPECT_EQ(ImageCtxAt(small)->width, 10);
  ImageCtxDiscard(small);
  DocMemFreeMID(png);
  DocMemSetExternalBytes(0);
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize);
  EXPECT_NE(c, kNoMID);
  ImageCtxDiscard(c);
  DocMemFreeMID(data);
}

TEST_F(ImageContexts, AnimationRunsOnTimerFunctionSeven) {
  // Two frames of 50 ms, looping: red, then green.
  HZN32MID data = Data(Gif(1, 1, kFour, {{{0}, 5}, {{1}, 5}}, true));
  // The picture has one pixel and is displayed as 4 x 3, so that the area returned later can be
  // told from the picture's own size.
  HZN32MID c = ImageCtxGet(data, 4, 3);
  ASSERT_NE(c, kNoMID);
  // The file counts in hundredths of a second: 5 become 50 ms.
  EXPECT_EQ(ImageCtxAt(c)->frameDelay, 50);
  EXPECT_EQ(Compose(data, c, kTileOnce, {0, 0, 1, 1}), (std::vector<uint16_t>{P(kRed)}));
  // Filled with 9 so that values the call leaves untouched stand out.
  ImageArea area{9, 9, 9, 9};
  // One call moves on to the next frame, sets the timer for it and returns the area to be redrawn
  // in the picture's display size.
  ImageCtxAnimate(&area, data, c, 77, 0, 1);
  EXPECT_EQ(area.x, 0);
  EXPECT_EQ(area.width, 4);
  EXPECT_EQ(area.height, 3);
  const uint32_t timer = ImageCtxAt(c)->timer;
  EXPECT_NE(timer, 0u);
  EXPECT_EQ(TimerCount(), 1);
  EXPECT_EQ(TimerGetRemaining(timer), 50u);
  EXPECT_EQ(Compose(data, c, kTileOnce, {0, 0, 1, 1}), (std::vector<uint16_t>{P(kGreen)}));
  // The window manager's gate running: a 200 ms timer in the slot, nothing decoded.
  g_animationGate = 1;
  ImageCtxAnimate(&area, data, c, 77, 0, 1);
  EXPECT_EQ(area.width, 0);
  // Still one timer: the 50 ms one was dropped when the gate put its own into the slot.
  EXPECT_EQ(TimerCount(), 1);
  EXPECT_EQ(TimerGetRemaining(ImageCtxAt(c)->timer), 200u);
  EXPECT_EQ(g_gateFunc, 7);
  // The frame shown is still the second one, so the gate held back the decoding as well as the
  // area.
  EXPECT_EQ(Compose(data, c, kTileOnce, {0, 0, 1, 1}), (std::vector<uint16_t>{P(kGreen)}));
  g_animationGate = 0;
  // Decoding excluded: nothing.
  ImageCtxAnimate(&area, data, c, 77, 1, 1);
  EXPECT_EQ(area.width, 0);
  // The context takes its running timer with it; left alone, the timer would fire for a context
  // that is gone.
  ImageCtxDiscard(c);
  EXPECT_EQ(TimerCount(), 0);
  DocMemFreeMID(data);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, APictureOnAShownListPlaysOnItsFrameTimer) {
  g_screen = HZN32AllocMID(8 * 6 * 2, 1);
  auto* screen = static_cast<uint16_t*>(HZN32GetMIDData(g_screen));
  for (int i = 0; i < 48; ++i) screen[i] = 0xFFFF;
  // Two frames of 50 ms, looping: red, then green; a still picture beside it.
  HZN32MID data = Data(Gif(1, 1, kFour, {{{0}, 5}, {{1}, 5}}, true));
  HZN32MID still = Data(Gif(1, 1, kFour, {{{2}}}));
  HZN32MID listMid = HZN32AllocMID(sizeof(DisplayList), 0);
  DispListInit(static_cast<DisplayList*>(HZN32GetMIDData(listMid)), 1, nullptr, 0);
  for (HZN32MID picture : {data, still}) {
    LayoutPen pen;
    HZN32MID d = DrawableNew(&pen, kTypeImage, 0);
    ASSERT_NE(d, kNoMID);
    HZN32MID c = ImageCtxGet(picture, 1, 1);
    ASSERT_NE(c, kNoMID);
    // From here the drawable holds the context, and the test does not discard it; clearing the
    // list at the end has to do that for the handle count to come out even.
    GetImageData(d)->context.set(c);
    GetImageData(d)->image.set(picture);
    DrawableAt(d)->m_x = static_cast<int16_t>(picture == data ? 2 : 4);
    DrawableAt(d)->m_width = 1;
    DrawableAt(d)->m_height = 1;
    DispListAddItem(static_cast<DisplayList*>(HZN32GetMIDData(listMid)), d);
  }
  auto* dl = static_cast<DisplayList*>(HZN32GetMIDData(listMid));
  HZN32MID animated = DispListItemAt(dl, 0);
  const HZN32MID context = GetImageData(animated)->context.get();
  // Started with the list: the first frame's delay, once.
  DrawableAnimate(animated, 1, 0);
  // A second start while the timer runs must not add another, and the still picture after it gets
  // none, which leaves a count of 1.
  DrawableAnimate(animated, 1, 0);
  DrawableAnimate(DispListItemAt(dl, 1), 1, 1);
  EXPECT_EQ(TimerCount(), 1);
  EXPECT_EQ(TimerGetRemaining(ImageCtxAt(context)->timer), 50u);
  // Its timer shows the next frame while the list's animations run.
  DispListAnimateImage(dl, 0);
  // Without kListAnimating the call changes neither the frame nor the screen. The same call after
  // the flag is set moves on to green.
  EXPECT_EQ(Compose(data, context, kTileOnce, {0, 0, 1, 1}), (std::vector<uint16_t>{P(kRed)}));
  EXPECT_TRUE(g_blits.empty());
  dl->flags |= kListAnimating;
  DispListAnimateImage(dl, 1);  // the still picture: nothing
  EXPECT_TRUE(g_blits.empty());
  DispListAnimateImage(dl, 0);
  EXPECT_EQ(Compose(data, context, kTileOnce, {0, 0, 1, 1}), (std::vector<uint16_t>{P(kGreen)}));
  // The next frame's timer has taken the place of the one that was running, so the count stays at
  // 1.
  EXPECT_EQ(TimerCount(), 1);
  // Drawn again where it stands in the list's window.
  ASSERT_EQ(g_blits.size(), 1u);
  // The copy goes to the drawable's own x, 2, moved by the window's position.
  EXPECT_EQ(g_blits.back().x, dl->viewport.x + 2);
  EXPECT_EQ(Shown(g_blits.back()), (std::vector<uint16_t>{P(kGreen)}));
  // Stopped with the list.
  DrawableStopAnimation(animated);
  EXPECT_EQ(TimerCount(), 0);
  // The drawables go first, while the list's memory is still there; after that the block holding
  // the list can be freed.
  DispListClear(static_cast<DisplayList*>(HZN32GetMIDData(listMid)), 0, 0);
  HZN32FreeMID(listMid);
  DocMemFreeMID(data);
  DocMemFreeMID(still);
  HZN32FreeMID(g_screen);
  g_screen = kNoMID;
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, APictureIsDrawnOverTheClearColourNotWhatTheScreenBufferHeld) {
  // The screen buffer still holds an earlier picture's pixels.
  g_screen = HZN32AllocMID(8 * 6 * 2, 1);
  auto* screen = static_cast<uint16_t*>(HZN32GetMIDData(g_screen));
  // A value found nowhere else in this test, so a pixel taken over from the old screen content
  // would show up in the comparison.
  for (int i = 0; i < 48; ++i) screen[i] = 0x1234;
  HZN32MID data = Data(Gif(2, 1, kFour, {{{0, 3}, 0, 3}}));  // red, transparent
  HZN32MID d = DrawableNew(nullptr, kTypeImage, 0);
  ASSERT_NE(d, kNoMID);
  GetImageData(d)->context.set(ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize));
  GetImageData(d)->image.set(data);
  DrawableHeader* h = DrawableAt(d);
  h->m_x = 1;
  h->m_y = 2;
  h->m_width = 2;
  h->m_height = 1;
  h->m_lineRight = 8;
  DrawContext context;
  // White is what the transparent second pixel has to show.
  context.clearColour = 0xFFFFFF;
  DrawRequest request;
  DrawableDrawRule(d, context, &request);
  ASSERT_EQ(g_blits.size(), 1u);
  EXPECT_EQ(g_blits[0].x, 1);
  EXPECT_EQ(g_blits[0].y, 2);
  EXPECT_EQ(Shown(g_blits[0]), (std::vector<uint16_t>{0xF800, 0xFFFF}));
  // Freeing the drawable has to free its context too, as nothing else here does; the handle count
  // at the end depends on it.
  DrawableFree(d, kNoMID);
  DocMemFreeMID(data);
  HZN32FreeMID(g_screen);
  g_screen = kNoMID;
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, AStillPictureHasNoTimer) {
  HZN32MID data = Data(Gif(1, 1, kFour, {{{2}}}));
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize);
  ASSERT_NE(c, kNoMID);
  ImageArea area{};
  // With decoding allowed and no gate in the way, it is the delay of 0 that keeps a timer from
  // being set and an area from being returned.
  ImageCtxAnimate(&area, data, c, 1, 0, 0);
  EXPECT_EQ(area.width, 0);
  EXPECT_EQ(ImageCtxAt(c)->timer, 0u);
  EXPECT_EQ(TimerCount(), 0);
  ImageCtxDiscard(c);
  DocMemFreeMID(data);
}

TEST_F(ImageContexts, DecodeYieldPollsByTheInterval) {
  // The number says how many calls are skipped after a poll, so "3" polls on calls 1, 5 and 9, and
  // "12" would come round again on call 13. A missing value, 0 or text that is no number polls on
  // each call.
  struct Case {
    const char* value;
    std::vector<int> polls;  // the calls, from 1, that poll
  } const cases[] = {{"3", {1, 5, 9}},
                     {nullptr, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                     {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                     {"0", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                     {"12", {1}},
                     {"x", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
  for (const Case& k : cases) {
    g_yieldValue = k.value;
    // Reads the value anew and starts the count over, so the first call after it polls whatever
    // the previous case left.
    DecodeYieldInit();
    std::vector<int> polls;
    for (int call = 1; call <= 10; ++call) {
      const int before = g_interrupts;
      DecodeYield();
      if (g_interrupts != before) polls.push_back(call);
    }
    EXPECT_EQ(polls, k.polls) << (k.value ? k.value : "(none)");
  }
  // The decoders reach it through the kit's calls.
  g_yieldValue = nullptr;
  DecodeYieldInit();
  const int before = g_interrupts;
  image_LayoutCalls().DecodeYield();
  EXPECT_EQ(g_interrupts, before + 1);
}

int g_deviceDecodes = 0;
int g_deviceReleases = 0;

TEST_F(ImageContexts, TheDeviceDecoderRow) {
  HZN32MID data = Data({'D', 'E', 'V', '1'});
  // This porting layer decodes nothing.
  EXPECT_EQ(DecDevDetect(ImageMemServicesGet(), ImageMemRef{data, {0, 0}}), 0);
  EXPECT_EQ(ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize), kNoMID);
  // A device that decodes "DEV1" as 3 x 1 blue pixels.
  BrowserDevOps n = browser_DevOps();
  // The call has two uses: without an output buffer it just says whether it knows the data, and
  // with one it also writes the pixels. Decodes are counted in the second case alone, so probing
  // does not disturb the count.
  n.DevDecoderDetect = [](const void* d, uint32_t length, void* out, uint32_t outBytes) {
    if (length != 4 || std::memcmp(d, "DEV1", 4) != 0) return 0;
    if (out != nullptr) {
      ++g_deviceDecodes;
      auto* px = static_cast<uint16_t*>(out);
      for (uint32_t i = 0; i < outBytes / 2; ++i) px[i] = 0x001F;
    }
    return 1;
  };
  n.DevDecoderGetImageInfo = [](const void*, uint32_t, uint16_t* w, uint16_t* h) {
    *w = 3;
    *h = 1;
  };
  n.DevDecoderRelease = [](const void*) { ++g_deviceReleases; };
  browser_InstallDevOps(n);
  g_deviceDecodes = g_deviceReleases = 0;
  EXPECT_STREQ(ImageTypeForData(data), "image/*");
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize);
  ASSERT_NE(c, kNoMID);
  EXPECT_EQ(ImageCtxAt(c)->kind, kImageKindDevice);
  EXPECT_EQ(g_deviceDecodes, 1);
  EXPECT_EQ(ImageCtxAt(c)->frameDelay, 0);
  // The device's state stays after a still picture; its mask is asked for.
  EXPECT_NE(ImageCtxAt(c)->state.mid(), kNoMID);
  ASSERT_NE(ImageCtxMask(c), kNoMID);
  // Three pixels in one row need three mask bits, which fit in one byte.
  EXPECT_EQ(HZN32GetMIDSize(ImageCtxMask(c)), 1u);
  uint8_t offset = 9;
  uint16_t rowBytes = 0;
  HZN32MID px = ImageCtxPixels(c, &offset, &rowBytes);
  EXPECT_EQ(offset, 0);
  // Three pixels of two bytes, with no header before them and no rounding to four, unlike an
  // offscreen buffer. The offset starts at 9 so that the 0 is seen to be written.
  EXPECT_EQ(rowBytes, 6);
  EXPECT_EQ(HZN32GetMIDSize(px), 6u);
  ImageCtxDiscard(c);
  // The device's own state is given back once, when the context goes and not after decoding.
  EXPECT_EQ(g_deviceReleases, 1);
  DocMemFreeMID(data);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, CompositionListsAndColourRectangles) {
  EXPECT_EQ(CompositeListNew({0, 0, 0, 5}, 0), kNoMID);
  EXPECT_EQ(CompositeListNew({0, 0, 5, -1}, 0), kNoMID);
  HZN32MID list = CompositeListNew({10, 20, 4, 3}, 0x0000FF);
  ASSERT_NE(list, kNoMID);
  // Rectangles use the coordinates of the list, whose corner is 10, 20. This one therefore covers
  // columns 1 and 2 of row 1 in the buffer.
  CompositeAddRect(list, 0xFF0000, 11, 21, 2, 1);
  CompositeAddRect(list, 0x00FF00, 10, 20, 0, 3);                             // nothing
  // Starting at column 3 of row 2, the last pixel of the buffer, it leaves a single green pixel.
  CompositeAddRect(list, 0x00FF00, 13, 22, 5, 5);                             // cut at the buffer's edge
  // Twenty more entries make the list grow while it already holds others. They lie outside the
  // buffer, so the picture must not change.
  for (int k = 0; k < 20; ++k) CompositeAddRect(list, 0xFFFFFF, 0, 0, 1, 1);  // outside, grows the list
  HZN32MID buffer = CompositeRenderNew(list);
  ASSERT_NE(buffer, kNoMID);
  EXPECT_EQ(ImageCtxAt(buffer)->x, 10);
  EXPECT_EQ(ImageCtxAt(buffer)->y, 20);
  const uint16_t B = 0x001F, R = 0xF800, G = 0x07E0;
  EXPECT_EQ(Pixels(buffer), (std::vector<uint16_t>{B, B, B, B, B, R, R, B, B, B, B, G}));
  EXPECT_TRUE(g_blits.empty());
  OffscreenFree(buffer);
  // No screen buffer and no new buffer: the list is dropped.
  list = CompositeListNew({0, 0, 4, 3}, 0);
  CompositeAddRect(list, 0xFF0000, 0, 0, 2, 2);
  // The list is used up in this case too; otherwise the handle count below would be too high.
  EXPECT_EQ(CompositeRender(list, 0, 1), kNoMID);
  EXPECT_TRUE(g_blits.empty());
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, ShowingCopiesTheAreaToTheDevice) {
  // The window's 8 x 6 screen buffer, all white.
  g_screen = HZN32AllocMID(8 * 6 * 2, 1);
  auto* screen = static_cast<uint16_t*>(HZN32GetMIDData(g_screen));
  for (int i = 0; i < 48; ++i) screen[i] = 0xFFFF;
  HZN32MID data = Data(Gif(2, 1, kFour, {{{0, 3}, 0, 3}}));  // red, transparent
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize);
  ASSERT_NE(c, kNoMID);
  // Into the screen buffer: the list's rectangle cut at the screen's right edge.
  HZN32MID list = CompositeListNew({6, 1, 5, 2}, 0);
  // The area reaches to x 11 while the screen ends at 8, so two of its five columns are left, 6
  // and 7.
  CompositeAddRect(list, 0x0000FF, 6, 2, 5, 1);
  CompositeAddImage(list, data, c, kTileOnce, 6, 1, 2, 1, 0, 6, 1, 1, 0);
  CompositeShow(list, 0);
  ASSERT_EQ(g_blits.size(), 1u);
  EXPECT_EQ(g_blits[0].x, 6);
  EXPECT_EQ(g_blits[0].y, 1);
  EXPECT_EQ(g_blits[0].w, 2);
  EXPECT_EQ(g_blits[0].h, 2);
  // The device is given the area as an image it draws.
  EXPECT_EQ(Shown(g_blits[0]), (std::vector<uint16_t>{0xF800, 0xFFFF, 0x001F, 0x001F}));
  screen = static_cast<uint16_t*>(HZN32GetMIDData(g_screen));
  // The screen has no header here and eight pixels to a row, so the pixel at x, y is found at y *
  // 8 + x.
  EXPECT_EQ(screen[1 * 8 + 6], 0xF800);
  // The transparent pixel keeps the white of the screen: the list's own black is not painted when
  // composing straight into the screen buffer.
  EXPECT_EQ(screen[1 * 8 + 7], 0xFFFF);
  EXPECT_EQ(screen[2 * 8 + 6], 0x001F);
  EXPECT_EQ(screen[2 * 8 + 7], 0x001F);
  // The pixel to the left of the area must stay as it was.
  EXPECT_EQ(screen[2 * 8 + 5], 0xFFFF);
  // The clone was composed, not the context: it keeps its own place.
  EXPECT_EQ(ImageCtxAt(c)->x, 0);
  // Into a new buffer over the screen's content, copied from its origin.
  g_blits.clear();
  list = CompositeListNew({5, 1, 3, 1}, 0);
  CompositeAddImage(list, data, c, kTileOnce, 5, 1, 2, 1, 0, 5, 1, 0, 0);
  CompositeShow(list, 1);
  ASSERT_EQ(g_blits.size(), 1u);
  EXPECT_EQ(g_blits[0].x, 5);
  EXPECT_EQ(g_blits[0].y, 1);
  // An odd width comes over whole: the transparent pixel shows the screen.
  EXPECT_EQ(g_blits[0].w, 3);
  // The picture gives the first pixel. The second is its transparent one and shows the red left at
  // 6, 1 by the first part of the test, and the third lies beyond the picture and shows white.
  // Shown would return two columns for a copy from 0, 0, so the source position matters here as
  // well.
  EXPECT_EQ(Shown(g_blits[0]), (std::vector<uint16_t>{0xF800, 0xF800, 0xFFFF}));
  // The use that showing took of the screen buffer has been given back.
  EXPECT_EQ(HZN32MemGetUseCount(g_screen), 1u);
  g_blits.clear();
  screen = static_cast<uint16_t*>(HZN32GetMIDData(g_screen));
  screen[3 * 8 + 2] = 0x1234;
  BlitScreenArea(1, 2, 3, 4);
  ASSERT_EQ(g_blits.size(), 1u);
  EXPECT_EQ(g_blits[0].x, 1);
  EXPECT_EQ(g_blits[0].y, 2);
  std::vector<uint16_t> area(12, 0xFFFF);
  // The marked screen pixel is at 2, 3 and the area starts at 1, 2, so it comes out in row 1,
  // column 1 of rows three pixels long.
  area[1 * 3 + 1] = 0x1234;
  EXPECT_EQ(Shown(g_blits[0]), area);
  // An area reaching past the screen buffer is cut to it.
  g_blits.clear();
  BlitScreenArea(6, 4, 5, 5);
  ASSERT_EQ(g_blits.size(), 1u);
  // From 6, 4 the 8 x 6 buffer has two columns and two rows left.
  EXPECT_EQ(g_blits[0].w, 2);
  EXPECT_EQ(g_blits[0].h, 2);
  EXPECT_EQ(Shown(g_blits[0]).size(), 4u);
  ImageCtxDiscard(c);
  DocMemFreeMID(data);
  HZN32FreeMID(g_screen);
  g_screen = kNoMID;
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, ClonesShareThePixels) {
  HZN32MID data = Data(Gif(1, 1, kFour, {{{1}}}));
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize);
  ASSERT_NE(c, kNoMID);
  HZN32MID k = ImageCtxClone(c);
  ASSERT_NE(k, kNoMID);
  EXPECT_EQ(ImageCtxAt(k)->kind, kImageKindClone);
  // Both give the same handle, so a clone can be placed elsewhere without copying pixels, and
  // discarding it must leave them to the original.
  EXPECT_EQ(ImageCtxPixels(k, nullptr, nullptr), ImageCtxPixels(c, nullptr, nullptr));
  ImageCtxDiscard(k);
  // The original's pixels are still there.
  EXPECT_EQ(Compose(data, c, kTileOnce, {0, 0, 1, 1}), (std::vector<uint16_t>{P(kGreen)}));
  ImageCtxDiscard(c);
  DocMemFreeMID(data);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, FreeingAContextThatHoldsAScreenAddressIsReported) {
  HZN32MID b = OffscreenNew(2, 2, 0);
  uint16_t pixel = 0;
  // Any address will do: the report depends on the pointer being set when the context is freed.
  ImageCtxAt(b)->pelsptr.set(&pixel);
  OffscreenFree(b);
  ASSERT_EQ(layout_testing::Asserts().size(), 1u);
  EXPECT_NE(layout_testing::Asserts()[0].find("pelsptr"), std::string::npos);
  layout_testing::Asserts().clear();
  // The context is freed in spite of the report, so no handle is left over.
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
  uint16_t w = 1, h = 1;
  // Asking for the size of no context is reported, and the width comes back as 0 rather than as
  // the 1 it started with.
  ImageCtxSize(kNoMID, &w, &h);
  EXPECT_EQ(w, 0);
  ASSERT_EQ(layout_testing::Asserts().size(), 1u);
  layout_testing::Asserts().clear();
}

// A tiled background and a masked, doubled animation frame against the
// area Pillow composes from the same files.
TEST_F(ImageContexts, CompositionMatchesPillow) {
  handset_testing::TempDir dir("browser-composite");
  ASSERT_TRUE(dir.ok());
  // The script writes the two pictures and the expected pixels into the temporary directory, which
  // has to stay until they are read below.
  handset_testing::RunTool(dir.path(), {COMPOSITE_FIXTURE_PYTHON, COMPOSITE_FIXTURE, dir.path()});
  auto read = [&](const char* name) {
    std::ifstream in(dir.path() + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::ifstream tsv(dir.path() + "/expected.tsv");
  const std::string text((std::istreambuf_iterator<char>(tsv)), std::istreambuf_iterator<char>());
  std::vector<uint16_t> want;
  for (const auto& row : handset_testing::Rows(text))
    for (const std::string& v : row) want.push_back(static_cast<uint16_t>(std::stoul(v)));
  // Ten columns by eight rows, row after row, in the order in which Pixels returns them. A script
  // that failed is caught here, before its pictures are used.
  ASSERT_EQ(want.size(), 80u);
  HZN32MID png = Data(read("tile.png")), gif = Data(read("anim.gif"));
  HZN32MID tile = ImageCtxGet(png, kImageNaturalSize, kImageNaturalSize);
  HZN32MID anim = ImageCtxGet(gif, 8, 6);
  ASSERT_NE(tile, kNoMID);
  ASSERT_NE(anim, kNoMID);
  EXPECT_EQ(ImageCtxAt(anim)->frameDelay, 100);
  ImageArea area{};
  // Moves the animation to its second frame, which is the one composed below.
  ImageCtxAnimate(&area, gif, anim, 0, 0, 1);
  EXPECT_EQ(area.width, 8);
  EXPECT_EQ(area.height, 6);
  HZN32MID list = CompositeListNew({0, 0, 10, 8}, 0);
  CompositeAddImage(list, png, tile, kTileBoth, 0, 0, 10, 8, 0, 0, 0, 0, 0);
  // Added after the background and so drawn over it; where its mask leaves pixels out, the tiles
  // show.
  CompositeAddImage(list, gif, anim, kTileOnce, 1, 1, 8, 6, 0, 1, 1, 1, 0);
  HZN32MID buffer = CompositeRenderNew(list);
  ASSERT_NE(buffer, kNoMID);
  EXPECT_EQ(Pixels(buffer), want);
  OffscreenFree(buffer);
  ImageCtxDiscard(tile);
  ImageCtxDiscard(anim);
  DocMemFreeMID(png);
  DocMemFreeMID(gif);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

TEST_F(ImageContexts, WhatAddsNothingAndWhatDoesNotDecode) {
  HZN32MID data = Data(Gif(2, 2, kFour, {{{0, 1, 2, 3}}}));
  HZN32MID c = ImageCtxGet(data, kImageNaturalSize, kImageNaturalSize);
  ASSERT_NE(c, kNoMID);
  // Each row lacks one thing that is needed: the list, the data, the context, a width above 0 or a
  // height above 0.
  struct Case {
    bool list, data, context;
    int16_t width, height;
  } const cases[] = {{false, true, true, 2, 2}, {true, false, true, 2, 2}, {true, true, false, 2, 2},
                     {true, true, true, 0, 2},  {true, true, true, 2, -1}};
  for (const Case& k : cases) {
    HZN32MID list = k.list ? CompositeListNew({0, 0, 2, 2}, 0x0000FF) : kNoMID;
    // Style 0x8 would draw a white frame over the whole 2 x 2 area if anything were added, so the
    // plain blue below shows that nothing was.
    CompositeAddImage(list, k.data ? data : kNoMID, k.context ? c : kNoMID, kTileOnce, 0, 0, k.width, k.height, 0x8, 0,
                      0, 1, 0xFFFFFF);
    // Without a list there is nothing to render; this row checks that the call itself copes and
    // makes no report.
    if (list == kNoMID) continue;
    HZN32MID buffer = CompositeRenderNew(list);
    ASSERT_NE(buffer, kNoMID);
    EXPECT_EQ(Pixels(buffer), (std::vector<uint16_t>{0x001F, 0x001F, 0x001F, 0x001F}));
    OffscreenFree(buffer);
  }
  // Buffers and colour rectangles have no decoder.
  HZN32MID b = OffscreenNew(2, 2, 0);
  EXPECT_EQ(ImageCtxDecode(ImageMemServicesGet(), b, 0, 0), -1);
  EXPECT_EQ(ImageCtxNextFrame(b, 0), -1);
  ImageArea area{};
  // With no decoder there is no next frame, so the area stays empty and no timer is set.
  ImageCtxAnimate(&area, kNoMID, b, 0, 0, 0);
  EXPECT_EQ(area.width, 0);
  EXPECT_EQ(ImageCtxAt(b)->timer, 0u);
  OffscreenFree(b);
  HZN32MID r = ColourCtxNew(0xF800, 0, 0, 2, 2);
  EXPECT_EQ(ImageCtxDecode(ImageMemServicesGet(), r, 0, 0), -1);
  ImageCtxDiscard(r);
  // A rectangle with no width gives no context, as with an offscreen buffer of width 0.
  EXPECT_EQ(ColourCtxNew(0, 0, 0, 0, 2), kNoMID);
  ImageCtxDiscard(c);
  DocMemFreeMID(data);
  EXPECT_EQ(browser_globals_ptr->countedHandles, baseHandles);
}

}  // namespace
