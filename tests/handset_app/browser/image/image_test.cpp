/*
 * Runs the browser's image decoders, their memory services and the row scaler on a private heap,
 * and compares pixels, masks, delays and result codes with expected values. The fixture sets up
 * heap, globals, services and device calls; a test then copies a file into image memory, finds its
 * decoder by detection and takes it through begin, decode and end. Part of the files come from a
 * Python tool run once for the suite, the others are built byte by byte here. Busy calls, decode
 * yields and counted bytes are watched as well, so a decode that leaves a busy call open or memory
 * counted is noticed.
 */
#include "handset_app/browser/image/image_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/mem/pool.h"
#include "handset_app/browser/image/decoders.h"
#include "handset_app/browser/image/scaler.h"
#include "platform/board/clock.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

// Begin calls minus end calls. TearDown wants 0, so a decoder that returns early without ending
// its busy state fails the test, whatever its result.
int g_busy = 0;
int g_yields = 0;

// A file that cannot be opened gives an empty vector and no error; the checks of the callers have
// to catch it.
std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture rebuilds heap and services for each test, so image memory a test does not free is
// gone with the heap.
class BrowserImage : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    area.assign(kHeapBytes / 4, 0);
    MemCreateHeap(area.data(), kHeapBytes);
    BrowserGlobalsCreate();
    ASSERT_NE(browser_globals_ptr, nullptr);
    DocMemInit();
    ImageMemServicesInstall();
    svc = ImageMemServicesGet();
    BrowserDevOps ops;
    ops.DevBeginBusy = [] { ++g_busy; };
    ops.DevEndBusy = [] { --g_busy; };
    browser_InstallDevOps(ops);
    ImageLayoutCalls calls;
    // The lambdas capture nothing, so they count in globals.
    calls.DecodeYield = [] { ++g_yields; };
    image_InstallLayoutCalls(calls);
    g_busy = 0;
    g_yields = 0;
  }
  void TearDown() override {
    EXPECT_EQ(g_busy, 0);
    image_InstallLayoutCalls(ImageLayoutCalls{});
    browser_InstallDevOps(BrowserDevOps{});
    PoolShutdown();
    BrowserEarlyGlobalsClear();
  }

  // Copies the bytes into image memory and hands the reference to the caller, who frees it or
  // leaves it to the end of the fixture.
  ImageMemRef Data(const std::vector<uint8_t>& bytes) {
    ImageMemRef ref;
    svc->memAlloc(&ref, 0, static_cast<uint32_t>(bytes.size()));
    EXPECT_FALSE(svc->memIsNull(ref));
    // An empty vector may give a null pointer, which memcpy must not get even for 0 bytes.
    if (!bytes.empty()) std::memcpy(svc->memAddress(ref), bytes.data(), bytes.size());
    return ref;
  }

  // The first decoder of the table that detects the data, or -1.
  int Detect(ImageMemRef data) {
    // The index found is used as the format in the tests: 0 WBMP, 2 GIF, 3 JPEG, 4 BMP, 5 PNG and
    // 7 the compact bitmap.
    for (int i = 0; i < NumImageDecoders; ++i)
      if (ImageDecoders[i]->detect(svc, data)) return i;
    return -1;
  }

  struct Result {
    int code = 0;
    // The 0xAAAA is a mark: if it is still there after a decode, the decoder did not report a size
    // of its own.
    uint16_t width = 0xAAAA, height = 0xAAAA;
    // Starts at a value the tests never expect, so a delay of 0 proves that the decoder wrote it.
    uint32_t delay = 77;
    std::vector<uint16_t> pixels;
    std::vector<uint8_t> mask;
  };

  // One full decode. The results are copied into vectors and their memory freed at once, so a test
  // can compare them after the decoder state is gone. The state is ended for failed decodes too.
  Result Decode(const ImageDecoderDesc& d, ImageMemRef data, uint16_t rw, uint16_t rh) {
    Result r;
    ImageMemRef state = d.begin(svc, data);
    // Null references ask the decoder to allocate the output itself.
    ImageMemRef px, mask;
    r.code = d.decode(svc, state, &r.delay, 0, &px, &mask, rw, rh, &r.width, &r.height);
    if (!svc->memIsNull(px)) {
      auto* p = static_cast<uint16_t*>(svc->memAddress(px));
      // memSize counts bytes, and a pixel takes 2.
      r.pixels.assign(p, p + svc->memSize(px) / 2);
      svc->memFree(0, px);
    }
    if (!svc->memIsNull(mask)) {
      auto* m = static_cast<uint8_t*>(svc->memAddress(mask));
      r.mask.assign(m, m + svc->memSize(mask));
      svc->memFree(0, mask);
    }
    d.end(svc, state);
    return r;
  }

  static constexpr uint32_t kHeapBytes = 8u * 1024 * 1024;
  std::vector<uint32_t> area;
  const ImageMemServices* svc = nullptr;
};

// Detection takes the first match, so the order of the table is part of its behaviour. Row 6
// shares detect with row 5, which means PNG data is found as row 5 and row 6 serves its MIME type.
TEST_F(BrowserImage, TableOrderAndMimeTypes) {
  const char* const mime[] = {"image/vnd.wap.wbmp", "image/*",   "image/gif",          "image/jpeg",
                              "image/bmp",          "image/png", "image/vnd.wap.wpng", "image/x-up-cbmp"};
  ASSERT_EQ(NumImageDecoders, 8);
  for (int i = 0; i < NumImageDecoders; ++i) EXPECT_STREQ(ImageDecoders[i]->mimeType, mime[i]) << i;
  EXPECT_EQ(ImageDecoders[6]->decode, ImageDecoders[5]->decode);
  EXPECT_EQ(ImageDecoders[6]->detect, ImageDecoders[5]->detect);
}

// Each side is treated on its own: the request applies if it is smaller than the image, is held to
// 320, and never enlarges. 40 x 30 asked as 100 x 10 gives 40 x 10. A request of 0 keeps the side,
// even one of 1000.
TEST_F(BrowserImage, RequestedSizeRule) {
  struct Case {
    uint16_t w, h, rw, rh, ow, oh;
  };
  const Case cases[] = {
      {1000, 1000, 500, 500, 320, 320}, {1000, 1000, 0, 0, 1000, 1000}, {40, 30, 100, 10, 40, 10},
      {40, 30, 0, 99, 40, 30},          {400, 10, 400, 400, 320, 10},
  };
  for (const Case& c : cases) {
    uint16_t ow, oh;
    ImageOutputSize(c.w, c.h, c.rw, c.rh, &ow, &oh);
    EXPECT_EQ(ow, c.ow);
    EXPECT_EQ(oh, c.oh);
  }
}

TEST_F(BrowserImage, BlockAllocLimits) {
  // Size 0 and one byte above the limit are refused, while the limit itself is granted.
  EXPECT_EQ(svc->memBlockAlloc(0), nullptr);
  EXPECT_EQ(svc->memBlockAlloc(kImageBlockMax + 1), nullptr);
  void* big = svc->memBlockAlloc(kImageBlockMax);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 16, 0u);
  // Writing the whole block would damage the heap around it if less had been handed out than asked
  // for.
  std::memset(big, 0x5A, kImageBlockMax);
  const uint32_t before = HZN32FreeBytes();
  svc->memBlockFree(big);
  EXPECT_GT(HZN32FreeBytes(), before);
}

TEST_F(BrowserImage, ServicesCountTheBudget) {
  // Taken before the allocation, so the last check shows the full charge returned.
  const uint32_t counted = browser_globals_ptr->countedBytes;
  ImageMemRef r;
  svc->memAlloc(&r, 0, 1000);
  ASSERT_FALSE(svc->memIsNull(r));
  EXPECT_EQ(svc->memSize(r), 1000u);
  // Just "greater", because the charge may be more than the 1000 bytes asked for.
  EXPECT_GT(browser_globals_ptr->countedBytes, counted);
  // Retain and release cancel out; the reference left from the allocation is then given up by
  // memReleaseCounted, which brings the count back to its start.
  svc->memRetain(r);
  svc->memRelease(0, r);
  svc->memReleaseCounted(0, r);
  EXPECT_EQ(browser_globals_ptr->countedBytes, counted);
  // A reference that was never filled reads as null and has no address.
  ImageMemRef none;
  EXPECT_EQ(svc->memIsNull(none), 1);
  EXPECT_EQ(svc->memAddress(none), nullptr);
}

// ---- Scaler ----

std::vector<uint16_t> Map(const ImageMemServices* svc, const ImageScaler& s, bool rows) {
  // A map has an entry for each source column or row: 0 for one that is dropped, else its place in
  // the output plus 1.
  const uint16_t* m = rows ? ScalerRowMap(svc, &s) : ScalerColumnMap(svc, &s);
  return {m, m + (rows ? s.srcHeight : s.srcWidth)};
}

TEST_F(BrowserImage, ScalerMaps) {
  ImageScaler s;
  // From 10 columns to 4, sources 0, 2, 5 and 7 are kept and numbered 1 to 4; from 3 rows to 2,
  // the middle one is dropped.
  ASSERT_EQ(ScalerInit(svc, &s, 10, 3, 4, 2), 1);
  // The ratio is a 16-bit fraction cut off, not rounded: 2 * 65536 / 3 = 43690.67.
  EXPECT_EQ(s.rowRatio, 43690u);
  // The scaler is locked before its maps are read or a row is scaled.
  ScalerLock(svc, &s);
  EXPECT_EQ(Map(svc, s, false), (std::vector<uint16_t>{1, 0, 2, 0, 0, 3, 0, 4, 0, 0}));
  EXPECT_EQ(Map(svc, s, true), (std::vector<uint16_t>{1, 0, 2}));
  ScalerFree(svc, &s);

  // With equal sizes nothing is dropped, and the maps count up from 1.
  ASSERT_EQ(ScalerInit(svc, &s, 3, 2, 3, 2), 1);
  ScalerLock(svc, &s);
  EXPECT_EQ(Map(svc, s, false), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(Map(svc, s, true), (std::vector<uint16_t>{1, 2}));
  ScalerFree(svc, &s);
}

TEST_F(BrowserImage, ScaleRowsKeepTheSameColumns) {
  ImageScaler s;
  // Of two columns the first is kept, so the red pixel survives and the blue one is dropped.
  ASSERT_EQ(ScalerInit(svc, &s, 2, 1, 1, 1), 1);
  ScalerLock(svc, &s);
  const uint8_t rgb[] = {255, 0, 0, 0, 0, 255};
  // One pixel more than the output needs; the second has to stay 0, which shows that the row does
  // not write past its end.
  uint16_t px[2] = {0, 0};
  ScaleRowRgb(svc, rgb, px, &s);
  EXPECT_EQ(px[0], 0xF800);
  EXPECT_EQ(px[1], 0);
  for (uint8_t src : {uint8_t{0x01}, uint8_t{0x02}}) {
    // Starts with the upper bits set, so the check also shows that they are cleared. Source 0x01
    // has column 0 set and gives 1; 0x02 has just the dropped column set and gives 0.
    uint8_t dst = 0xFE;
    ScaleRowBits(svc, &src, &dst, &s);
    EXPECT_EQ(dst, src & 1);
  }
  ScalerFree(svc, &s);

  ASSERT_EQ(ScalerInit(svc, &s, 10, 1, 4, 1), 1);
  ScalerLock(svc, &s);
  // The lowest bit is the leftmost column. The kept columns 0, 2, 5 and 7 hold 0, 1, 1 and 1,
  // which makes 0x0E.
  const uint8_t bits[2] = {0xA4, 0x00};  // columns 2, 5, 7 set
  uint8_t out = 0;
  ScaleRowBits(svc, bits, &out, &s);
  EXPECT_EQ(out, 0x0E);
  ScalerFree(svc, &s);
}

// ---- BMP and compact bitmap against the fixture's oracles ----

class BrowserImageFiles : public BrowserImage {
 protected:
  // The tool runs once for the whole suite. The tests share its files, so they must read them and
  // never change them.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<handset_testing::TempDir>("browser-images");
    handset_testing::RunTool(dir_->path(), {IMAGE_FIXTURE_PYTHON, IMAGE_FIXTURE, dir_->path()});
  }
  // Runs after the suite's last test; no test may use At once the directory object is gone.
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string At(const std::string& name) { return dir_->path() + "/" + name; }
  static std::unique_ptr<handset_testing::TempDir> dir_;
};
std::unique_ptr<handset_testing::TempDir> BrowserImageFiles::dir_;

TEST_F(BrowserImageFiles, JpegEdgeCases) {
  const std::vector<uint8_t> whole = ReadFile(At("jpeg_q85_160x120.jpg"));
  ASSERT_GT(whole.size(), 600u);
  // Three marker bytes and zeros. The same start is taken for JPEG at 12 bytes but not at 11.
  std::vector<uint8_t> eleven = {0xFF, 0xD8, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> twelve = eleven;
  twelve.push_back(0);
  EXPECT_NE(Detect(Data(eleven)), 3);
  ImageMemRef garbage = Data(twelve);
  EXPECT_EQ(Detect(garbage), 3);
  // Set to 1, so the zeros below prove that info clears the size of a file it cannot read.
  uint16_t w = 1, h = 1;
  kJpegDecoder.info(svc, garbage, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(Decode(kJpegDecoder, garbage, 0, 0).code, kImageMalformed);

  // Cut in the middle of the scan: libjpeg ends the image itself.
  ImageMemRef cut = Data(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
  kJpegDecoder.info(svc, cut, &w, &h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  Result r = Decode(kJpegDecoder, cut, 0, 0);
  EXPECT_EQ(r.code, kImageOk);
  EXPECT_EQ(r.pixels.size(), 160u * 120);

  // A progressive file whose coefficient buffers exceed the largest block.
  ImageMemRef big = Data(ReadFile(At("jpeg_big_progressive.jpg")));
  EXPECT_EQ(Decode(kJpegDecoder, big, 0, 0).code, kImageMalformed);
}

TEST_F(BrowserImageFiles, WbmpIsDeliveredWhole) {
  const std::vector<uint8_t> whole = ReadFile(At("wbmp_64x40.wbmp"));
  ImageMemRef data = Data(whole);
  ASSERT_EQ(Detect(data), 0);
  // The request for 10 x 10 is ignored: all 64 x 40 pixels come, and the size mark stays because
  // nothing was scaled.
  Result r = Decode(kWbmpDecoder, data, 10, 10);
  EXPECT_EQ(r.code, kImageOk);
  EXPECT_EQ(r.pixels.size(), 64u * 40);
  EXPECT_EQ(r.width, 0xAAAA);
  // Rows cut short, a side above 8000, another type.
  const std::vector<std::vector<uint8_t>> bad = {
      std::vector<uint8_t>(whole.begin(), whole.end() - 1),
      {0, 0, 0xBE, 0x41, 1, 0},
      {1, 0, 1, 1, 0x80},
  };
  // In the second file 0xBE 0x41 is a number in 7-bit groups: 62 * 128 + 65 = 8001, one above the
  // limit. The decoder is also called directly, without detection, and has to refuse the data by
  // itself.
  for (const auto& b : bad) {
    ImageMemRef d = Data(b);
    EXPECT_EQ(Detect(d), -1);
    EXPECT_EQ(Decode(kWbmpDecoder, d, 0, 0).code, kImageMalformed);
  }
}

TEST_F(BrowserImageFiles, GifAnimationPlaysItsLoops) {
  ImageMemRef data = Data(ReadFile(At("gif_anim.gif")));
  ASSERT_EQ(Detect(data), 2);
  ImageMemRef state = kGifDecoder.begin(svc, data);
  ASSERT_FALSE(svc->memIsNull(state));
  // Declared outside the loop, as output made by the first call is handed back in for the frames
  // that follow. The caller frees it, not the decoder's end.
  ImageMemRef px, mask;
  std::vector<uint32_t> delays;
  int code = 0;
  // More calls than the nine frames expected, so the loop ends by the decoder's answer and not by
  // its own limit.
  for (int call = 0; call < 20; ++call) {
    uint32_t delay = 1;
    uint16_t w = 0xAAAA, h = 0xAAAA;
    // The flag asks for a restart and is set on the first call alone; later calls go on from the
    // state.
    code = kGifDecoder.decode(svc, state, &delay, call == 0, &px, &mask, 5, 5, &w, &h);
    EXPECT_EQ(w, 0xAAAA);
    if (code != kImageOk) {
      // The call that finds the animation over gives no frame, so its delay has to be 0 and is not
      // added to the list.
      EXPECT_EQ(delay, 0u);
      break;
    }
    delays.push_back(delay);
    // The full 24 x 16 picture in 2-byte pixels, although 5 x 5 was asked for.
    EXPECT_EQ(svc->memSize(px), 24u * 16 * 2);
  }
  EXPECT_EQ(code, kImageEnded);
  // Loop count 2: one pass and two repeats.
  EXPECT_EQ(delays, (std::vector<uint32_t>{10, 100, 500, 10, 100, 500, 10, 100, 500}));
  svc->memFree(0, px);
  svc->memFree(0, mask);
  kGifDecoder.end(svc, state);

  // Delay 0: 100 ms when the disposal is 2, else 10 ms; loop count 0
  // repeats for ever.
  for (const auto& [file, want] : {std::pair<const char*, uint32_t>{"gif_zero_d2.gif", 100}, {"gif_zero_d1.gif", 10}}) {
    SCOPED_TRACE(file);
    ImageMemRef d = Data(ReadFile(At(file)));
    ImageMemRef st = kGifDecoder.begin(svc, d);
    ImageMemRef p2, m2;
    for (int call = 0; call < 7; ++call) {
      uint32_t delay = 1;
      uint16_t w, h;
      ASSERT_EQ(kGifDecoder.decode(svc, st, &delay, call == 0, &p2, &m2, 0, 0, &w, &h), kImageOk);
      EXPECT_EQ(delay, want);
    }
    svc->memFree(0, p2);
    svc->memFree(0, m2);
    kGifDecoder.end(svc, st);
  }

  ImageMemRef still = Data(ReadFile(At("gif_still.gif")));
  Result r = Decode(kGifDecoder, still, 0, 0);
  EXPECT_EQ(r.code, kImageOk);
  // A file with a single picture answers 0, so no timer would be set for it.
  EXPECT_EQ(r.delay, 0u);
}

// Each frame against the images giftopnm decodes, composed by GIF89a's
// rules: background, transparency, disposals 1 to 3, an interlaced image
// with its own palette, an image reaching past the screen.
TEST_F(BrowserImageFiles, GifFramesComposeAsTheOracle) {
  // A mask row is whole bytes: 20 pixels take (20 + 7) / 8 = 3.
  constexpr uint32_t kW = 20, kH = 12, kMaskRow = (kW + 7) / 8;
  constexpr int kFrames = 6;
  ImageMemRef data = Data(ReadFile(At("gif_compose.gif")));
  ASSERT_EQ(Detect(data), 2);
  ImageMemRef state = kGifDecoder.begin(svc, data);
  ASSERT_FALSE(svc->memIsNull(state));
  ImageMemRef px, mask;
  auto compare = [&](int frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const std::vector<uint8_t> wantPixels = ReadFile(At("gif_compose." + std::to_string(frame) + ".rgb"));
    const std::vector<uint8_t> wantMask = ReadFile(At("gif_compose." + std::to_string(frame) + ".mask"));
    // In a lambda a failed ASSERT leaves just the lambda; the loop outside goes on with the next
    // frame.
    ASSERT_EQ(svc->memSize(px), kW * kH * 2);
    ASSERT_EQ(svc->memSize(mask), kH * kMaskRow);
    const auto* got = static_cast<const uint16_t*>(svc->memAddress(px));
    const auto* gotMask = static_cast<const uint8_t*>(svc->memAddress(mask));
    EXPECT_EQ(std::vector<uint8_t>(gotMask, gotMask + kH * kMaskRow), wantMask);
    int differ = 0;
    for (uint32_t i = 0; i < kW * kH; ++i) {
      // Skips pixels the mask hides, whose colour is free. For i = 33 the row is 1 and the column
      // 13, which is mask byte 3 + 1 = 4 and bit 5, counted from the lowest.
      if (!(wantMask[i / kW * kMaskRow + i % kW / 8] & 1u << (i % kW % 8))) continue;
      uint16_t v;
      // The reference holds raw byte pairs; memcpy reads them without asking for alignment.
      std::memcpy(&v, wantPixels.data() + 2 * i, 2);
      differ += got[i] != v;
    }
    EXPECT_EQ(differ, 0);
  };
  // One pass and the start of the next (loop count 0), then a restart.
  // Delay 0 is 100 ms after disposals 2 and 3, else 10 ms.
  const uint32_t delays[kFrames] = {10, 100, 100, 10, 100, 10};
  for (int call = 0; call < kFrames + 2; ++call) {
    uint32_t delay = 0;
    uint16_t w, h;
    ASSERT_EQ(kGifDecoder.decode(svc, state, &delay, 0, &px, &mask, 0, 0, &w, &h), kImageOk);
    EXPECT_EQ(delay, delays[call % kFrames]);
    compare(call % kFrames);
  }
  // The restart comes in the middle of the second pass, so frame 0 must not show anything left
  // from the frame before it.
  uint32_t delay = 0;
  uint16_t w, h;
  ASSERT_EQ(kGifDecoder.decode(svc, state, &delay, 1, &px, &mask, 0, 0, &w, &h), kImageOk);
  compare(0);
  svc->memFree(0, px);
  svc->memFree(0, mask);
  kGifDecoder.end(svc, state);
}

// The animation driven by the kit's timers on the board's virtual clock:
// each frame is decoded when the timer set with the last delay runs.
struct AnimationClock {
  // Timer callbacks and device calls get no pointer of their own, so they find the running
  // animation here. It is set before the first step and reset to null before the clock object goes
  // out of scope.
  static AnimationClock*& Current() {
    static AnimationClock* current = nullptr;
    return current;
  }
  const ImageMemServices* svc = nullptr;
  ImageMemRef state, px, mask;
  int64_t start = 0;
  // The milliseconds last asked of the device timer, or 0 after a cancel; the test moves the clock
  // by just this much.
  uint32_t scheduled = 0;
  int last = 0;
  std::vector<int64_t> frames;  // board milliseconds of each frame
};

// Decodes one frame, notes its time and sets the timer for the next. At the end of the animation
// it returns without setting one, so TimerCount falls to 0 and the loop of the test stops.
void AnimationStep(uint32_t, uint32_t) {
  AnimationClock* a = AnimationClock::Current();
  uint32_t delay = 0;
  uint16_t w, h;
  // With no frame noted yet the restart flag is set, which is the case for the first step alone.
  a->last = kGifDecoder.decode(a->svc, a->state, &delay, a->frames.empty(), &a->px, &a->mask, 0, 0, &w, &h);
  if (a->last != kImageOk) return;
  a->frames.push_back((plat::board::Clock::Now() - a->start) / plat::board::kMillis);
  if (delay != 0) TimerSet(delay, AnimationStep, 0);
}

TEST_F(BrowserImageFiles, GifDelaysRunOnTheVirtualClock) {
  // Switched before the start time is read, so every time in the test comes from the same clock.
  plat::board::Clock::SetVirtual(true);
  AnimationClock a;
  AnimationClock::Current() = &a;
  // Starts from the installed calls, which keeps the busy counting of the fixture.
  BrowserDevOps ops = browser_DevOps();
  // The added 1 keeps the tick count off 0 when the clock itself reads 0.
  ops.DevGetTickCount = [] { return static_cast<uint32_t>(plat::board::Clock::Now() / plat::board::kMillis) + 1; };
  ops.DevTimerSchedule = [](uint32_t ms) { AnimationClock::Current()->scheduled = ms; };
  ops.DevTimerCancel = [] { AnimationClock::Current()->scheduled = 0; };
  browser_InstallDevOps(ops);
  a.svc = svc;
  a.start = plat::board::Clock::Now();
  ImageMemRef data = Data(ReadFile(At("gif_anim.gif")));
  a.state = kGifDecoder.begin(svc, data);
  ASSERT_FALSE(svc->memIsNull(a.state));
  // Called by hand for the frame at time 0; the timer brings the later ones.
  AnimationStep(0, 0);
  for (int turn = 0; turn < 20 && TimerCount() > 0; ++turn) {
    // The clock moves first, so the timer is due when TimerTick looks.
    plat::board::Clock::Advance(a.scheduled * plat::board::kMillis);
    TimerTick();
  }
  // Delays of 10, 100 and 500 ms; loop count 2: three passes, then the end.
  EXPECT_EQ(a.frames, (std::vector<int64_t>{0, 10, 110, 610, 620, 720, 1220, 1230, 1330}));
  EXPECT_EQ(a.last, kImageEnded);
  // Three passes of 10 + 100 + 500 = 610 ms. The last frame came at 1330 and its own 500 ms still
  // ran before the end was found.
  EXPECT_EQ((plat::board::Clock::Now() - a.start) / plat::board::kMillis, 1830);
  svc->memFree(0, a.px);
  svc->memFree(0, a.mask);
  kGifDecoder.end(svc, a.state);
  AnimationClock::Current() = nullptr;
  // The clock mode belongs to the whole program, so it is put back for the tests that follow.
  plat::board::Clock::SetVirtual(false);
}

// Broken streams answer -3 (or are not detected) and leave nothing behind;
// data ending where the next block should begin keeps the frame with -2.
TEST_F(BrowserImageFiles, MalformedGifs) {
  // A picture of one white pixel. The length is given because the data holds zero bytes, at which
  // a plain literal would stop: 13 bytes of header and screen, 6 of palette, 10 of descriptor, 5
  // of image data and the trailer make 35.
  const std::string pixel("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                          ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          35);
  auto bytes = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
  // Header, screen and palette without an image, so a case can put its own blocks after them.
  const std::string screen = pixel.substr(0, 19);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int want;
  };
  const std::vector<Case> cases = {
      {"whole", bytes(pixel), kImageOk},
      {"no trailer", bytes(pixel.substr(0, pixel.size() - 1)), kImageEnded},
      {"cut in the image data", bytes(pixel.substr(0, pixel.size() - 4)), kImageMalformed},
      {"cut in the descriptor", bytes(pixel.substr(0, 24)), kImageMalformed},
      {"screen 0 x 0", bytes(std::string("GIF89a\0\0\0\0\0\0\0", 13)), kImageMalformed},
      {"screen above 8000", bytes(std::string("GIF89a\x29\x23\x01\x00\0\0\0;", 14)), kImageMalformed},
      {"no image", bytes(screen + ";"), kImageMalformed},
      {"looping without an image", bytes(screen + std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0;", 20)),
       kImageMalformed},
      {"unknown block", bytes(screen + "\x99;"), kImageMalformed},
      {"code beyond the table", ReadFile(At("gif_bad_lzw.gif")), kImageMalformed},
      {"image data cut", ReadFile(At("gif_cut_lzw.gif")), kImageMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageMemRef d = Data(c.data);
    // Detection looks at less than the decoder does: all these files are taken as GIF, and the
    // damage shows in the decode.
    EXPECT_EQ(Detect(d), 2);
    Result r = Decode(kGifDecoder, d, 0, 0);
    EXPECT_EQ(r.code, c.want);
    EXPECT_EQ(r.delay, 0u);
    // A malformed file must hand out no pixels, while the file without a trailer still gives its
    // frame along with the end code.
    EXPECT_EQ(r.pixels.empty(), c.want == kImageMalformed);
    if (c.want != kImageMalformed) {
      ASSERT_EQ(r.pixels.size(), 1u);
      EXPECT_EQ(r.pixels[0], 0xFFFF);
      // The pixel is opaque, yet a mask comes with it; GIF output has one even without
      // transparency.
      EXPECT_EQ(r.mask, std::vector<uint8_t>{1});
    }
    svc->memFree(0, d);
  }
  // Not GIF at all.
  EXPECT_EQ(Detect(Data(bytes("GIF90a" + pixel.substr(6)))), -1);
}

TEST_F(BrowserImageFiles, DecodersMatchTheOracles) {
  // One case to a line: requested size, expected size, reference file, mask file or "-", and the
  // tolerance. The fields are split at blanks, so names must not contain any.
  std::ifstream cases(At("cases.tsv"));
  std::string line;
  int n = 0;
  while (std::getline(cases, line)) {
    std::istringstream f(line);
    std::string name, file, ref, maskRef;
    unsigned rw, rh, ow, oh, tolerance;
    f >> name >> file >> rw >> rh >> ow >> oh >> ref >> maskRef >> tolerance;
    SCOPED_TRACE(name + " at " + std::to_string(rw) + "x" + std::to_string(rh));
    const std::vector<uint8_t> bytes = ReadFile(At(file));
    ImageMemRef data = Data(bytes);
    const int index = Detect(data);
    ASSERT_GE(index, 0);
    const ImageDecoderDesc& d = *ImageDecoders[index];
    uint16_t w = 0, h = 0;
    // The size of the file itself, before scaling; the checks below compare it with the expected
    // output.
    d.info(svc, data, &w, &h);
    g_yields = 0;
    Result r = Decode(d, data, static_cast<uint16_t>(rw), static_cast<uint16_t>(rh));
    ASSERT_EQ(r.code, kImageOk);
    // A GIF may carry a frame delay; the other formats must answer 0.
    if (index != 2) {
      EXPECT_EQ(r.delay, 0u);
    }
    // A decoder reports a size only if a side has shrunk. Otherwise the mark must still be there,
    // and the caller keeps the size from info.
    if (ow < w || oh < h) {
      EXPECT_EQ(r.width, ow);
      EXPECT_EQ(r.height, oh);
    } else {
      EXPECT_EQ(r.width, 0xAAAA);
    }
    if (index == 4) {
      // The BMP decoder yields once for each row of the source, also for rows that scaling drops.
      EXPECT_EQ(g_yields, h);
    }
    const std::vector<uint8_t> want = ReadFile(At(ref));
    // An ASSERT, because the loops below read the reference with indexes taken from the result.
    ASSERT_EQ(r.pixels.size() * 2, want.size());
    if (tolerance != 0) {
      // Block smoothing of the oracle: each component within the bound.
      unsigned worst = 0;
      for (size_t i = 0; i < r.pixels.size(); ++i) {
        uint16_t v;
        std::memcpy(&v, want.data() + 2 * i, 2);
        const uint16_t p = r.pixels[i];
        // Red and blue have 5 bits and green 6, so they are compared apart; a difference of whole
        // pixel values would weigh red far above blue.
        const int d[3] = {(p >> 11) - (v >> 11), ((p >> 5) & 63) - ((v >> 5) & 63), (p & 31) - (v & 31)};
        for (int c : d) worst = std::max(worst, static_cast<unsigned>(c < 0 ? -c : c));
      }
      EXPECT_LE(worst, tolerance);
    } else if (maskRef == "-") {
      // GIF is left out, as it returns a mask for opaque pictures too.
      if (index != 2) {
        EXPECT_TRUE(r.mask.empty());
      }
      EXPECT_EQ(std::memcmp(r.pixels.data(), want.data(), want.size()), 0);
    } else {
      // Pixels the mask hides carry no meaning.
      const std::vector<uint8_t> wantMask = ReadFile(At(maskRef));
      ASSERT_EQ(r.mask, wantMask);
      // Mask rows start on a byte, so 9 columns take 2 bytes.
      const uint32_t maskRow = (ow + 7) / 8;
      int differ = 0;
      for (uint32_t y = 0; y < oh; ++y)
        for (uint32_t x = 0; x < ow; ++x) {
          if (!(wantMask[y * maskRow + x / 8] & (1u << (x % 8)))) continue;
          uint16_t v;
          std::memcpy(&v, want.data() + 2 * (y * ow + x), 2);
          differ += r.pixels[y * ow + x] != v;
        }
      EXPECT_EQ(differ, 0);
    }
    svc->memFree(0, data);
    ++n;
  }
  // A missing list would run no case at all and pass without this.
  EXPECT_GT(n, 0);
}

// ---- Hand-made files ----

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  // Low byte first, as BMP stores numbers. It overwrites, so the vector must already reach to at +
  // 1.
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// An 8-bit BMP with a 2-entry palette (0 black, 1 white) and the given
// pixel bytes.
std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const std::vector<uint8_t>& body,
                         uint32_t colours = 2) {
  // 14 bytes of file header, 40 of picture header and 2 palette entries of 4 bytes: the pixels
  // start at 62, the offset written below.
  std::vector<uint8_t> v(54 + 8);
  v[0] = 'B';
  v[1] = 'M';
  Put32(v, 10, 62);
  Put32(v, 14, 40);
  Put32(v, 18, static_cast<uint32_t>(w));
  Put32(v, 22, static_cast<uint32_t>(h));
  Put16(v, 26, 1);
  Put16(v, 28, bits);
  Put32(v, 30, compression);
  Put32(v, 46, colours);
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0};
  // Entry 1, at 54 + 4. Entry 0 keeps its zeros and is black.
  std::memcpy(v.data() + 58, white, 4);
  v.insert(v.end(), body.begin(), body.end());
  // Written last, when the body has been added and the size is final.
  Put32(v, 2, static_cast<uint32_t>(v.size()));
  return v;
}

TEST_F(BrowserImage, BmpRowsAndRuns) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint16_t w, h;
    std::vector<uint16_t> pixels;  // top row first
  };
  const uint16_t W = 0xFFFF;
  // BMP stores the bottom row first. In the case of runs crossing rows, three of index 1 fill the
  // bottom row and the first pixel above it, and the one of index 0 ends the top row: W 0 over W
  // W. In the delta case one pixel is written at column 0, the step leads one right and one up to
  // column 2 of the top row, and the next pixel lands there.
  const Case cases[] = {
      {"9-pixel 1-bit rows read 2 bytes and 2 pad bytes", Bmp(9, 1, 1, 0, {0x00, 0x80, 0xFF, 0xFF}), 9, 1,
       {0, 0, 0, 0, 0, 0, 0, 0, W}},
      {"5-pixel 8-bit rows have 3 pad bytes", Bmp(5, 2, 8, 0, {1, 0, 0, 0, 1, 9, 9, 9, 0, 1, 0, 1, 0, 9, 9, 9}), 5, 2,
       {0, W, 0, W, 0, W, 0, 0, 0, W}},
      {"an end of line first gives a row of index 0", Bmp(2, 2, 8, 1, {0, 0, 2, 1, 0, 1}), 2, 2, {W, W, 0, 0}},
      {"an end of bitmap leaves the rest 0", Bmp(2, 3, 8, 1, {2, 1, 0, 1}), 2, 3, {0, 0, 0, 0, W, W}},
      {"runs cross rows", Bmp(2, 2, 8, 1, {3, 1, 1, 0}), 2, 2, {W, 0, W, W}},
      {"absolute runs skip their pad byte", Bmp(3, 1, 8, 1, {0, 3, 1, 0, 1, 0xEE, 0, 1}), 3, 1, {W, 0, W}},
      {"a delta writes index 0", Bmp(3, 2, 8, 1, {1, 1, 0, 2, 1, 1, 1, 1}), 3, 2, {0, 0, W, W, 0, 0}},
      {"an index past the palette is black", Bmp(2, 1, 8, 0, {1, 7, 0, 0}), 2, 1, {W, 0}},
      {"entries past the colour count are black", Bmp(2, 1, 8, 0, {1, 0, 0, 0}, 1), 2, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageMemRef data = Data(c.file);
    ASSERT_EQ(Detect(data), 4);
    Result r = Decode(kBmpDecoder, data, 0, 0);
    ASSERT_EQ(r.code, kImageOk);
    EXPECT_EQ(r.pixels, c.pixels);
    svc->memFree(0, data);
  }
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> v, size_t n) {
  v.resize(n);
  return v;
}

TEST_F(BrowserImage, MalformedBmps) {
  std::vector<uint8_t> offsetPastEnd = Bmp(2, 1, 8, 0, {0, 0, 0, 0});
  // Moves the pixel offset far behind the end of the small file.
  Put32(offsetPastEnd, 10, 1000);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int detected;  // table row, or -1
    int code;      // decode result with the BMP decoder, when detected
    // False where the size reported by info is not checked, as for the file whose size fields are
    // in order and whose offset alone is bad.
    bool infoZero = true;
  };
  // Detection refuses bad sizes and offsets but takes unsupported depths and compressions, which
  // the decode then turns down. An RLE8 stream that breaks off is no error: the decode answers
  // kImageOk.
  const Case cases[] = {
      {"data offset past the end", offsetPastEnd, -1, 0, false},
      {"negative height", Bmp(2, -2, 8, 0, {0, 0, 0, 0}), -1, 0},
      {"width 65537", Bmp(65537, 1, 8, 0, {0, 0, 0, 0}), -1, 0},
      {"width 8001", Bmp(8001, 1, 8, 0, {0, 0, 0, 0}), -1, 0},
      {"truncated header", Truncated(Bmp(2, 1, 8, 0, {}), 40), -1, 0},
      {"4-bit", Bmp(2, 1, 4, 0, {0, 0, 0, 0}), 4, kImageMalformed},
      {"bit fields", Bmp(2, 1, 8, 3, {0, 0, 0, 0}), 4, kImageMalformed},
      {"broken RLE8", Bmp(4, 4, 8, 1, {0, 9, 1}), 4, kImageOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageMemRef data = Data(c.file);
    EXPECT_EQ(Detect(data), c.detected);
    uint16_t w = 1, h = 1;
    kBmpDecoder.info(svc, data, &w, &h);
    if (c.detected < 0 && c.infoZero) {
      EXPECT_EQ(w, 0);
      EXPECT_EQ(h, 0);
    }
    Result r = Decode(kBmpDecoder, data, 0, 0);
    // A file that was not detected has to be refused by the decoder too, so the code given in its
    // row is not used.
    EXPECT_EQ(r.code, c.detected < 0 ? kImageMalformed : c.code);
    svc->memFree(0, data);
  }
}

// A 16-byte header with its numbers high byte first, whatever the order of the pixels. In the
// flags, bit 0 makes 16-bit pixels little-endian and bit 1 turns the colour key on.
std::vector<uint8_t> Cbmp(uint8_t depth, uint8_t flags, uint16_t stride, uint16_t w, uint16_t h, uint16_t key,
                          const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> v = {'C',
                            'F',
                            depth,
                            flags,
                            static_cast<uint8_t>(stride >> 8),
                            static_cast<uint8_t>(stride),
                            static_cast<uint8_t>(w >> 8),
                            static_cast<uint8_t>(w),
                            static_cast<uint8_t>(h >> 8),
                            static_cast<uint8_t>(h),
                            0,
                            0,
                            static_cast<uint8_t>(key >> 8),
                            static_cast<uint8_t>(key),
                            0,
                            0};
  v.insert(v.end(), rows.begin(), rows.end());
  return v;
}

TEST_F(BrowserImage, CompactBitmaps) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int code;
    std::vector<uint16_t> pixels;
    std::vector<uint8_t> mask;
  };
  // In the 8-bit format 3 bits are red, 3 green and 2 blue: 0xE0 is full red, 0xF800, while full
  // blue, 0x03, comes out as 0x001E. With the key 0xE000 its high byte 0xE0 is compared, which
  // hides the first pixel of the top row (mask 0x02) and the second of the bottom row (0x01).
  const Case cases[] = {
      {"16-bit little-endian", Cbmp(16, 0x01, 2, 1, 1, 0, {0x1F, 0x00}), 0, {0x001F}, {}},
      {"16-bit big-endian", Cbmp(16, 0x00, 2, 1, 1, 0, {0x1F, 0x00}), 0, {0x1F00}, {}},
      {"8-bit expansion", Cbmp(8, 0, 4, 3, 1, 0, {0xFF, 0xE0, 0x03, 0x77}), 0, {0xFFFE, 0xF800, 0x001E}, {}},
      {"16-bit key in the big-endian header",
       Cbmp(16, 0x03, 4, 2, 1, 0x001F, {0x1F, 0x00, 0x00, 0xF8}),
       0,
       {0x001F, 0xF800},
       {0x02}},
      {"8-bit key compares the stored byte", Cbmp(8, 0x02, 2, 2, 2, 0xE000, {0xE0, 0x01, 0x02, 0xE0}), 0,
       {0xF800, 0x000A, 0x0014, 0xF800}, {0x02, 0x01}},
      {"shorter than promised", Cbmp(8, 0, 2, 2, 2, 0, {1, 2, 3}), kImageMalformed, {}, {}},
      {"stride below the row", Cbmp(16, 0, 2, 2, 2, 0, {1, 2, 3, 4, 5, 6}), kImageMalformed, {}, {}},
      {"depth 24", Cbmp(24, 0, 3, 1, 1, 0, {1, 2, 3}), kImageMalformed, {}, {}},
      {"depth 24 keyed", Cbmp(24, 2, 3, 1, 1, 0, {1, 2, 3}), kImageMalformed, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageMemRef data = Data(c.file);
    ASSERT_EQ(Detect(data), 7);
    // The requested 1 x 1 is ignored; the full picture comes and the size mark stays.
    Result r = Decode(kCbmpDecoder, data, 1, 1);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.pixels, c.pixels);
    EXPECT_EQ(r.mask, c.mask);
    EXPECT_EQ(r.width, 0xAAAA);
    EXPECT_EQ(g_yields, 0);
    svc->memFree(0, data);
  }
}

TEST_F(BrowserImage, OutputHandedInTooSmallIsRefused) {
  ImageMemRef data = Data(Bmp(4, 1, 8, 0, {1, 1, 1, 1}));
  ImageMemRef state = kBmpDecoder.begin(svc, data);
  ImageMemRef px;
  // Four pixels need 8 bytes, so 6 are too few.
  svc->memAlloc(&px, 0, 6);
  uint32_t delay;
  uint16_t w, h;
  ImageMemRef mask;
  EXPECT_EQ(kBmpDecoder.decode(svc, state, &delay, 0, &px, &mask, 0, 0, &w, &h), kImageMalformed);
  // A refused buffer stays with the caller, who frees it here; the decoder must neither free nor
  // replace it.
  EXPECT_FALSE(svc->memIsNull(px));
  svc->memFree(0, px);
  kBmpDecoder.end(svc, state);
  svc->memFree(0, data);
}

TEST_F(BrowserImage, OutOfMemoryFreesWhatTheDecodeMade) {
  ImageMemRef data = Data(Bmp(300, 300, 8, 0, std::vector<uint8_t>(300 * 300, 1)));
  ImageMemRef state = kBmpDecoder.begin(svc, data);
  const uint32_t counted = browser_globals_ptr->countedBytes;
  // The limit leaves 2500 bytes beyond what is counted now, while the pixels need 300 * 300 * 2 =
  // 180000. The decode gets its small buffers and fails after that, which is the path where they
  // must be freed.
  browser_globals_ptr->byteLimit = counted + 300 + 900 + 600 + 600 + 100;  // rows and maps, not the pixels
  ImageMemRef px, mask;
  uint32_t delay;
  uint16_t w, h;
  EXPECT_EQ(kBmpDecoder.decode(svc, state, &delay, 0, &px, &mask, 0, 0, &w, &h), kImageNoMemory);
  EXPECT_TRUE(svc->memIsNull(px));
  // Equal to the count after begin: the failed decode has returned what it took.
  EXPECT_EQ(browser_globals_ptr->countedBytes, counted);
  kBmpDecoder.end(svc, state);
}

// ---- PNG edge cases ----

void PutBe32(std::vector<uint8_t>& v, uint32_t x) {
  // High byte first, as PNG wants it, and appended, unlike Put32.
  for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(png, static_cast<uint32_t>(data.size()));
  // Marks the type field: the CRC covers type and data but not the length in front of them.
  const size_t at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBe32(png, static_cast<uint32_t>(crc32(0, png.data() + at, static_cast<uInt>(png.size() - at))));
}

// Filter-0 rows deflated, the zlib header declaring `windowBits`.
std::vector<uint8_t> Deflated(const std::vector<std::vector<uint8_t>>& rows, int windowBits) {
  std::vector<uint8_t> raw;
  for (const auto& r : rows) {
    // PNG puts a filter byte in front of each row; 0 means the row is stored as it is.
    raw.push_back(0);
    raw.insert(raw.end(), r.begin(), r.end());
  }
  // Enough room for a single deflate call to finish the stream.
  std::vector<uint8_t> out(compressBound(static_cast<uLong>(raw.size())) + 16);
  z_stream z{};
  // The data is packed with a window of at least 9 bits, even where the header is to declare 8.
  deflateInit2(&z, 9, Z_DEFLATED, windowBits < 9 ? 9 : windowBits, 8, Z_DEFAULT_STRATEGY);
  z.next_in = raw.data();
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // The first header byte holds the window size less 8 above the method, 8: for 10 bits it is
  // 0x28.
  out[0] = static_cast<uint8_t>((windowBits - 8) << 4 | 8);
  out[1] = static_cast<uint8_t>(out[1] & 0xE0);
  // The two header bytes, read as one number, must divide by 31. For 10 bits 0x28C0 leaves 16, so
  // 15 is added: 0x28CF. The low 5 bits were cleared above to make room for this.
  out[1] = static_cast<uint8_t>(out[1] + 31 - ((out[0] << 8 | out[1]) % 31));
  return out;
}

struct PngSpec {
  uint32_t width, height;
  uint8_t depth, colour;
  // Packed rows without their filter byte, which Deflated adds.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<std::pair<const char*, std::vector<uint8_t>>> before;  // chunks before IDAT
  int windowBits = 15;
  bool iend = true;
};

std::vector<uint8_t> Png(const PngSpec& p) {
  std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBe32(ihdr, p.width);
  PutBe32(ihdr, p.height);
  // The three zeros stand for compression, filter method and no interlacing.
  ihdr.insert(ihdr.end(), {p.depth, p.colour, 0, 0, 0});
  Chunk(v, "IHDR", ihdr);
  for (const auto& c : p.before) Chunk(v, c.first, c.second);
  Chunk(v, "IDAT", Deflated(p.rows, p.windowBits));
  if (p.iend) Chunk(v, "IEND", {});
  return v;
}

TEST_F(BrowserImage, PngEdgeCases) {
  std::vector<std::vector<uint8_t>> rgb16(16, std::vector<uint8_t>(48, 0x80));
  // One pixel above the largest side taken.
  PngSpec tooWide{8001, 1, 8, 0, {std::vector<uint8_t>(8001, 0)}, {}, 15};
  PngSpec noEnd{1, 1, 8, 0, {{0}}, {}, 8};
  noEnd.iend = false;
  struct Case {
    const char* what;
    PngSpec png;
    int detected;  // table row or -1
    int code;
    std::vector<uint16_t> pixels;
    std::vector<uint8_t> mask;
  };
  // A 16 x 16 RGB picture unpacks to 16 * (1 + 48) = 784 bytes, so a window of 10 bits (1024)
  // holds it whole, and larger declared windows must work as well. Alpha turns into one mask bit:
  // 127 hides a pixel and 128 shows it.
  const Case cases[] = {
      {"implied palette 1", {2, 1, 8, 3, {{0, 215}}, {{"ImPT", {1}}}, 8}, 5, 0, {0xFFFF, 0x0000}, {}},
      {"implied palette 0", {2, 1, 8, 3, {{0xFF, 0x25}}, {{"ImPT", {0}}}, 8}, 5, 0, {0xFFFF, 0x212A}, {}},
      {"implied palette 2 is refused", {1, 1, 8, 3, {{0}}, {{"ImPT", {2}}}, 8}, 5, kImageMalformed, {}, {}},
      {"implied palette of 2 bytes", {1, 1, 8, 3, {{0}}, {{"ImPT", {0, 0}}}, 8}, 5, kImageMalformed, {}, {}},
      {"alpha 127 and 128", {2, 1, 8, 6, {{1, 2, 3, 127, 255, 0, 0, 128}}, {}, 8}, 5, 0, {0x0000, 0xF800}, {0x02}},
      {"16 x 16 RGB inflates with 10 bits", {16, 16, 8, 2, rgb16, {}, 10}, 5, 0,
       std::vector<uint16_t>(256, ImageRgb565(0x80, 0x80, 0x80)), {}},
      // As libpng (size plus 262 bytes) and zlib's defaults (32 KB) write it.
      {"16 x 16 RGB declaring 11 bits", {16, 16, 8, 2, rgb16, {}, 11}, 5, 0,
       std::vector<uint16_t>(256, ImageRgb565(0x80, 0x80, 0x80)), {}},
      {"16 x 16 RGB declaring 15 bits", {16, 16, 8, 2, rgb16, {}, 15}, 5, 0,
       std::vector<uint16_t>(256, ImageRgb565(0x80, 0x80, 0x80)), {}},
      {"1-bit gray", {9, 1, 1, 0, {{0xA0, 0x80}}, {}, 8}, 5, 0, {0xFFFF, 0, 0xFFFF, 0, 0, 0, 0, 0, 0xFFFF}, {}},
      {"no IEND", noEnd, -1, kImageMalformed, {}, {}},
      {"width 8001", tooWide, -1, kImageMalformed, {}, {}},
      {"unknown critical chunk", {1, 1, 8, 0, {{0}}, {{"ZZZZ", {1}}}, 8}, 5, kImageMalformed, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageMemRef data = Data(Png(c.png));
    EXPECT_EQ(Detect(data), c.detected);
    Result r = Decode(kPngDecoder, data, 0, 0);
    EXPECT_EQ(r.code, c.code);
    if (c.code == kImageOk) {
      if (c.mask.empty()) {
        EXPECT_EQ(r.pixels, c.pixels);
      } else {
        ASSERT_EQ(r.pixels.size(), c.pixels.size());
        // With a mask, pixel 1 alone is compared, because pixel 0 is the hidden one in the alpha
        // case. A new masked case has to keep to this layout.
        EXPECT_EQ(r.pixels[1], c.pixels[1]);
      }
      EXPECT_EQ(r.mask, c.mask);
    } else {
      EXPECT_TRUE(r.pixels.empty());
      EXPECT_TRUE(r.mask.empty());
    }
    svc->memFree(0, data);
  }
}

TEST_F(BrowserImage, PngDamage) {
  std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(24, 7));
  const std::vector<uint8_t> good = Png({8, 8, 8, 2, rows, {}, 9});
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // IEND takes the last 12 bytes, so the byte before them ends the CRC of IDAT. The second offset
  // passes the signature (8), IHDR (25) and the length and type of IDAT (8) into the packed data.
  // The third passes the signature, a length and type, and 9 bytes of IHDR to the colour type,
  // where 2 becomes 7.
  const Case cases[] = {
      {"IDAT CRC", good.size() - 12 - 1, 0x55},
      {"deflate data", 8 + 25 + 8 + 4, 0xFF},
      {"IHDR colour type", 8 + 8 + 9, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    // XOR with a value other than 0 is sure to change the byte, whatever it held.
    bad[c.at] = static_cast<uint8_t>(bad[c.at] ^ c.value);
    ImageMemRef data = Data(bad);
    Result r = Decode(kPngDecoder, data, 0, 0);
    EXPECT_EQ(r.code, kImageMalformed);
    svc->memFree(0, data);
  }
}

}  // namespace
