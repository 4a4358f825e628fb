// The wallpaper file as the look engine's idle screen reads it, its
// settings, a write killed part-way, and the details screen's rows.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/mbox/mbox_wallpaper.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/files/ffs.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

std::string FileOf(const char* path) {
  std::string s;
  return plat::fs::ReadFile(path, &s, 1 << 20) == 0 ? s : std::string("<none>");
}

// The header of a whole wallpaper file, as the idle screen reads it.
bool HeaderOf(const std::string& file, MboxWallpaperHeader* out) {
  // Without this check the subtraction below would wrap round for a short file and report a huge
  // number of pixel bytes.
  if (file.size() < kMboxWallpaperHeaderBytes) return false;
  return sms6_ReadWallpaperHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                  file.size() - kMboxWallpaperHeaderBytes, out);
}

// SetUp switches the settings writer off before it clears the store and the wallpaper's kind byte,
// so what the tests read back is the RAM image alone. The requests it helps to build only point at
// the caller's pixels.
class MboxWallpaper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    // Saves stay in the RAM image.
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    sms6_ResetMailbox();
    // Kind 0 is the starting point, so a kind found later was set by the test itself.
    hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_LCD)[0] = 0;
  }
  static MboxWallpaperRequest Request(uint16_t w, uint16_t h, uint16_t frames, const std::vector<uint8_t>& pixels) {
    MboxWallpaperRequest r{};
    // The frame time of 100 lies below the store's minimum, so an accepted request also shows the
    // raising.
    r.width = w, r.height = h, r.frames = frames, r.frame_time = 100;
    r.image_type = kMboxImageTypeGif;
    r.kind = kMboxWallpaperFromFile + 1;
    // Only the pointer is kept, so the vector has to outlive every use of the request; a temporary
    // passed here would leave it dangling.
    r.data = pixels.data();
    r.size = static_cast<uint32_t>(pixels.size());
    r.name = "photo.gif";
    return r;
  }
  handset_testing::TempRoot root_{"mbox-wallpaper"};
};

TEST_F(MboxWallpaper, RawPicturesAreWrittenAsTheIdleScreenReadsThem) {
  // Two bytes a pixel and three frames: 40 * 30 * 2 = 2400 bytes a frame, 7200 in all.
  std::vector<uint8_t> pixels(40 * 30 * 2 * 3);
  // The pattern repeats every 256 bytes, and 2400 is no multiple of that, so the frames differ
  // from one another and a swapped or repeated one would be noticed.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before = pixels;
  // 17 is the directory stored with the name; sms6_IsWallpaper below matches only when both agree.
  ASSERT_EQ(sms6_SetWallpaper(Request(40, 30, 3, pixels), 17, kMboxWallpaperRaw), 0);
  EXPECT_EQ(pixels, before);  // the caller's pixels are not touched
  const std::string file = FileOf(kMboxWallpaperFile);
  ASSERT_EQ(file.size(), kMboxWallpaperHeaderBytes + pixels.size());
  MboxWallpaperHeader look{};
  ASSERT_TRUE(HeaderOf(file, &look));
  EXPECT_EQ(look.width, 40);
  EXPECT_EQ(look.height, 30);
  EXPECT_EQ(look.frames, 3);
  EXPECT_EQ(look.frame_time, kMboxWallpaperMinFrameTime);  // 100 ms is raised to 300
  EXPECT_EQ(look.flag, 1);
  EXPECT_EQ(look.bits, 3);
  EXPECT_EQ(look.version, 6);
  EXPECT_EQ(file.substr(kMboxWallpaperHeaderBytes), std::string(before.begin(), before.end()));
  // The settings: the kind, the directory and the name.
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_LCD)[0], kMboxWallpaperFromFile + 1);
  EXPECT_EQ(sms6_IsWallpaper("photo.gif", 17), 1);
  EXPECT_EQ(sms6_IsWallpaper("photo.gif", 16), 0);
  EXPECT_EQ(sms6_IsWallpaper("other.gif", 17), 0);
}

TEST_F(MboxWallpaper, RefusedRequestsLeaveFileAndSettings) {
  const std::vector<uint8_t> still(16 * 16 * 2, 0x33);
  // A good wallpaper is set first, so there is a file and a kind that a refused request could
  // damage.
  ASSERT_EQ(sms6_SetWallpaper(Request(16, 16, 1, still), 17, kMboxWallpaperRaw), 0);
  const std::string kept = FileOf(kMboxWallpaperFile);
  const uint8_t kind = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_LCD)[0];
  // The buffer is larger than any of the oversized requests needs (8 x 8 with 19 frames takes 2432
  // bytes), so those are refused for their dimensions or frame count and not for missing data.
  const std::vector<uint8_t> big(129 * 10 * 2 * 19, 0);
  struct Case {
    const char* what;
    MboxWallpaperRequest r;
    uint8_t mode;
  };
  MboxWallpaperRequest r19 = Request(8, 8, 19, big);
  MboxWallpaperRequest wide = Request(129, 10, 1, big);
  MboxWallpaperRequest tall = Request(10, 97, 1, big);
  MboxWallpaperRequest zero = Request(0, 10, 1, big);
  // Two frames of 16 x 16 need 1024 bytes, but the data holds 512.
  MboxWallpaperRequest shortdata = Request(16, 16, 2, still);
  MboxWallpaperRequest none = Request(16, 16, 1, still);
  none.data = nullptr;
  for (const Case& c : {Case{"19 frames", r19, kMboxWallpaperRaw}, Case{"129 wide", wide, kMboxWallpaperRaw},
                        Case{"97 tall", tall, kMboxWallpaperRaw}, Case{"0 wide", zero, kMboxWallpaperRaw},
                        Case{"data short of the frames", shortdata, kMboxWallpaperRaw},
                        Case{"no data", none, kMboxWallpaperRaw},
                        Case{"encoded, not a GIF", Request(16, 16, 1, still), kMboxWallpaperEncoded}}) {
    MboxWallpaperRequest q = c.r;
    // The kind is changed to one the first request did not use, so a refusal that had already
    // written the settings would show in the byte checked below.
    q.kind = 77;
    EXPECT_NE(sms6_SetWallpaper(q, 17, c.mode), 0) << c.what;
    EXPECT_EQ(FileOf(kMboxWallpaperFile), kept) << c.what;
    EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_LCD)[0], kind) << c.what;
  }
  // Headers whose frames pass the bytes after them or the frame buffer.
  uint8_t h[kMboxWallpaperHeaderBytes] = {};
  // Bytes 5, 7 and 71 are the low bytes of width, height and frame count. 128 x 137 x 2 is 35072
  // and the limit 34816, so 136 rows would be the most at this width.
  h[5] = 128, h[7] = 137, h[71] = 1;  // 128 x 137 x 2 > 0x8800
  MboxWallpaperHeader out{};
  EXPECT_FALSE(sms6_ReadWallpaperHeader(h, sizeof h, 1 << 20, &out));
  // Eighteen frames of 2560 bytes make 46080, more than 0x8800, and are still accepted: the buffer
  // limit applies to one frame and not to the sum.
  h[7] = 10, h[71] = 18;
  EXPECT_TRUE(sms6_ReadWallpaperHeader(h, sizeof h, 128 * 10 * 2 * 18, &out));
  // One byte too few after the header is enough to refuse it.
  EXPECT_FALSE(sms6_ReadWallpaperHeader(h, sizeof h, 128 * 10 * 2 * 18 - 1, &out));
  // With 1 MiB said to follow, the data would be sufficient, so it is the count of 19 that is
  // refused.
  h[71] = 19;
  EXPECT_FALSE(sms6_ReadWallpaperHeader(h, sizeof h, 1 << 20, &out));
  EXPECT_FALSE(sms6_ReadWallpaperHeader(h, 75, 1 << 20, &out));
}

// A child writes two wallpapers in turn without end and is killed at
// moments spread over a write: the file is whole, the first or the second.
TEST_F(MboxWallpaper, AWriteKilledPartWayLeavesTheOldOrTheNewFile) {
  // Each wallpaper has 128 * 96 * 2 * 2 = 49152 bytes of pixels, which makes a write long enough
  // to be hit by the kill.
  const std::vector<uint8_t> one(128 * 96 * 2 * 2, 0x11), two(128 * 96 * 2 * 2, 0x22);
  ASSERT_EQ(sms6_SetWallpaper(Request(128, 96, 2, one), 17, kMboxWallpaperRaw), 0);
  // Both files are produced by the function under test and read back, so the comparison after each
  // kill covers the header as well as the pixels.
  const std::string a = FileOf(kMboxWallpaperFile);
  ASSERT_EQ(sms6_SetWallpaper(Request(128, 96, 2, two), 17, kMboxWallpaperRaw), 0);
  const std::string b = FileOf(kMboxWallpaperFile);
  for (int round = 0; round < 30; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop never ends, which keeps the child out of the test framework's own clean-up; only
      // the signal stops it.
      for (uint32_t i = 0;; ++i) sms6_SetWallpaper(Request(128, 96, 2, (i & 1) != 0 ? one : two), 17, kMboxWallpaperRaw);
    }
    // The waits grow from 300 to 11900 microseconds over the thirty rounds.
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 400 * round));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Reaping the child first makes sure that no write is still going on when the file is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string now = FileOf(kMboxWallpaperFile);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ", " << now.size() << " bytes";
  }
}

TEST_F(MboxWallpaper, DetailsRows) {
  MboxImageHeader p{};
  p.width = 16, p.height = 16, p.byte_size = 32, p.bits = 1, p.version = 1, p.frame_time = kMboxStill;
  std::strncpy(p.name, "Cat", sizeof p.name - 1);
  const std::vector<uint8_t> pixels(32, 0);
  uint8_t slot = kMboxEmptySlot;
  ASSERT_EQ(Mbox_UserSaveImage(&p, pixels.data(), &slot), 0);
  MboxDetails d{};
  // The rows come in pairs, a label and then its value, so the values are at the odd indexes. The
  // same structure is filled again for the sound and the voice clip below.
  sms6_BuildDetails(&d, kMboxDetailsPicture, 0);
  EXPECT_EQ(d.rows, 6);
  EXPECT_STREQ(d.texts[0], " Name :");
  EXPECT_STREQ(d.texts[1], "Cat.bmp");
  EXPECT_STREQ(d.texts[2], " Size :");
  // The size is worked out from the dimensions at two bytes a pixel, 16 * 16 * 2 = 512, and not
  // from the 32 bytes the picture takes in its file.
  EXPECT_STREQ(d.texts[3], "512 B");  // 16 x 16 / 500 is 0 kB
  EXPECT_STREQ(d.texts[4], " Resolution :");
  EXPECT_STREQ(d.texts[5], "16*16 pixels");
  EXPECT_EQ(d.attributes[0], kMboxDetailLabel);
  EXPECT_EQ(d.attributes[1], kMboxDetailValue);
  ASSERT_EQ(plat::fs::ReplaceFile("/data/mms/mmssound/tune.mmf", std::string(2500, 'x'), 0644), 0);
  ASSERT_EQ(plat::fs::ReplaceFile("/data/mms/voice/memo.amr", std::string(10, 'x'), 0644), 0);
  // The files were written behind the store's back, so the folders have to be read again before
  // index 0 can refer to them.
  sms6_ReadMmsDirectories();
  sms6_BuildDetails(&d, kMboxDetailsSound, 0);
  EXPECT_STREQ(d.texts[1], "tune.mmf");
  // 2500 bytes are rounded down to whole kilobytes.
  EXPECT_STREQ(d.texts[3], "2 KB");
  // The file holds nothing but the letter x, so the format shown cannot have come from its
  // contents.
  EXPECT_STREQ(d.texts[5], "SMAF");
  sms6_BuildDetails(&d, kMboxDetailsVoice, 0);
  EXPECT_STREQ(d.texts[3], "1 KB");  // at least 1
  EXPECT_STREQ(d.texts[5], "Amr");
}

}  // namespace

// ---- Encoded pictures ------------------------------------------------------------------

namespace {

struct Rgb {
  uint8_t r, g, b;
};
// Red and blue keep their upper five bits and green its upper six: yellow {255, 255, 0} becomes
// 0xF800 | 0x07E0 = 0xFFE0.
uint16_t To565(Rgb c) { return static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); }

// This is giflib's output callback: UserData is the vector handed to EGifOpen, and returning n
// reports that all the bytes were taken, since giflib treats a smaller number as a write error.
int Append(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// A GIF written by giflib's encoder: frames of w x h, frame f filled with
// colour f of the palette (index `transparent` marked transparent), each
// with the delay in hundredths.
std::vector<uint8_t> Gif(int w, int h, int frames, int delay, const std::vector<Rgb>& palette, int transparent = -1) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Append, &error);
  if (gif == nullptr) return {};
  // A GIF colour map has a power of two of entries, so the palette is padded with black to 32. A
  // longer palette would write past the end of this vector.
  std::vector<GifColorType> colours(32, GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size(); ++i) colours[i] = GifColorType{palette[i].r, palette[i].g, palette[i].b};
  ColorMapObject* map = GifMakeMapObject(32, colours.data());
  // The graphics control blocks written below belong to GIF89a, so the version is set before the
  // header goes out with the screen descriptor.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 5, 0, map);
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = delay;
    gcb.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    // The control block applies to the image that follows it, so it has to come before the image
    // descriptor; the delay and the transparent colour would otherwise miss their frame.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    // One row serves the whole frame, because every pixel has the same index. The modulo starts
    // the colours again when there are more frames than palette entries.
    std::vector<GifPixelType> line(static_cast<size_t>(w), static_cast<GifPixelType>(f % palette.size()));
    for (int y = 0; y < h; ++y) EGifPutLine(gif, line.data(), w);
  }
  // giflib made its own copy of the map when the screen descriptor was written, so this one is
  // still ours to free.
  GifFreeMapObject(map);
  // Closing writes the trailer through Append, so the vector is a complete GIF only after this
  // call.
  EGifCloseFile(gif, &error);
  return out;
}

// A 24-bit bottom-up BMP written here: pixel (x, y) is colour(x, y).
template <typename F>
std::vector<uint8_t> Bmp(int w, int h, F colour) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes of colour and 16
  // in the file.
  const int row = (w * 3 + 3) / 4 * 4;
  // The 54 bytes are the 14-byte file header and the 40-byte info header; the pixels begin right
  // after them.
  std::vector<uint8_t> b(54 + static_cast<size_t>(row) * h, 0);
  auto le = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  le(2, static_cast<uint32_t>(b.size()), 4);
  le(10, 54, 4);
  le(14, 40, 4);
  le(18, static_cast<uint32_t>(w), 4);
  le(22, static_cast<uint32_t>(h), 4);
  le(26, 1, 2);
  le(28, 24, 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb c = colour(x, y);
      // Rows are stored from the bottom up, so y = 0 goes to the last row of the data. Each pixel
      // is written blue first.
      uint8_t* p = &b[54 + static_cast<size_t>(h - 1 - y) * row + x * 3];
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
  }
  return b;
}

uint16_t PixelAt(const std::string& file, size_t frame_bytes, int frame, int w, int x, int y) {
  // Frames follow one another without gaps. In a 40-wide file, x = 1, y = 2 of frame 0 lies (2 *
  // 40 + 1) * 2 = 162 bytes after the header, low byte first.
  const size_t i = kMboxWallpaperHeaderBytes + frame * frame_bytes + (static_cast<size_t>(y) * w + x) * 2;
  return static_cast<uint16_t>(static_cast<uint8_t>(file[i]) | static_cast<uint8_t>(file[i + 1]) << 8);
}

// Neighbouring entries stay different after the reduction to 16 bits, so a frame taken from the
// wrong place has the wrong colour.
const std::vector<Rgb> kPalette{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};

}  // namespace

TEST_F(MboxWallpaper, AnAnimatedGifIsFittedAndWrittenFrameByFrame) {
  struct Case {
    int w, h, frames, delay;
    uint16_t want_w, want_h, want_frames, want_time;
  };
  // Fitting keeps the proportions within 128 x 96: 200 x 150 becomes 128 x 96, and 100 x 200 is
  // limited by its height and becomes 48 x 96. Delays are in hundredths of a second, so 50 gives
  // 500 ms, and a delay of 0 ends up at the minimum of 300.
  const Case cases[] = {
      {200, 150, 3, 20, 128, 96, 3, 300},    // 200 ms raised to 300
      {60, 40, 20, 50, 60, 40, 18, 500},     // at most 18 frames, not enlarged
      {100, 200, 2, 0, 48, 96, 2, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const std::vector<uint8_t> gif = Gif(c.w, c.h, c.frames, c.delay, kPalette);
    ASSERT_FALSE(gif.empty());
    const std::vector<uint8_t> before = gif;
    // Width, height, frame count and frame time stay 0: in encoded mode they are taken from the
    // image itself.
    MboxWallpaperRequest r{};
    r.image_type = kMboxImageTypeGif;
    r.kind = kMboxWallpaperFromFile + 2;
    r.data = gif.data();
    r.size = static_cast<uint32_t>(gif.size());
    r.name = "anim.gif";
    ASSERT_EQ(sms6_SetWallpaper(r, 17, kMboxWallpaperEncoded), 0);
    EXPECT_EQ(gif, before);  // the caller's image is not touched
    const std::string file = FileOf(kMboxWallpaperFile);
    MboxWallpaperHeader look{};
    ASSERT_TRUE(HeaderOf(file, &look));
    EXPECT_EQ(look.width, c.want_w);
    EXPECT_EQ(look.height, c.want_h);
    EXPECT_EQ(look.frames, c.want_frames);
    EXPECT_EQ(look.frame_time, c.want_time);
    EXPECT_EQ(look.flag, 1);
    const size_t frame = static_cast<size_t>(c.want_w) * c.want_h * 2;
    ASSERT_EQ(file.size(), kMboxWallpaperHeaderBytes + frame * c.want_frames);
    for (int f = 0; f < c.want_frames; ++f) {
      const uint16_t want = To565(kPalette[f % kPalette.size()]);
      EXPECT_EQ(PixelAt(file, frame, f, c.want_w, 0, 0), want) << f;
      // The last pixel is checked besides the first, so a frame that is filled only in part or
      // starts at the wrong offset does not pass.
      EXPECT_EQ(PixelAt(file, frame, f, c.want_w, c.want_w - 1, c.want_h - 1), want) << f;
    }
    EXPECT_EQ(sms6_IsWallpaper("anim.gif", 17), 1);
  }
}

TEST_F(MboxWallpaper, AStillPictureIsDecodedToFitWithTransparencyWhite) {
  // 200 x 150: quarters of four colours, sampled by nearest neighbour.
  auto colour = [](int x, int y) { return kPalette[(x >= 100 ? 1 : 0) + (y >= 75 ? 2 : 0)]; };
  // The quarters of the source meet at x = 100 and y = 75.
  const std::vector<uint8_t> bmp = Bmp(200, 150, colour);
  MboxWallpaperRequest r{};
  r.image_type = 32;
  r.kind = kMboxWallpaperFromFile + 3;
  r.data = bmp.data();
  r.size = static_cast<uint32_t>(bmp.size());
  ASSERT_EQ(sms6_SetWallpaper(r, 17, kMboxWallpaperEncoded), 0);
  std::string file = FileOf(kMboxWallpaperFile);
  MboxWallpaperHeader look{};
  ASSERT_TRUE(HeaderOf(file, &look));
  EXPECT_EQ(look.width, 128);
  EXPECT_EQ(look.height, 96);
  // A still picture is written with 0 frames and no frame time, although the pixels of one picture
  // follow the header, as the file size below shows.
  EXPECT_EQ(look.frames, 0);
  EXPECT_EQ(look.frame_time, 0);
  EXPECT_EQ(look.flag, 1);
  EXPECT_EQ(look.byte_size, bmp.size());  // a still picture keeps its source's size
  ASSERT_EQ(file.size(), kMboxWallpaperHeaderBytes + 128 * 96 * 2);
  int wrong = 0;
  for (int y = 0; y < 96; ++y) {
    // The source pixel is found by integer division: x = 63 reads column 98, still in the left
    // half, and x = 64 reads column 100, the first of the right half. Row 48 likewise reads row
    // 75.
    for (int x = 0; x < 128; ++x) wrong += PixelAt(file, 0, 0, 128, x, y) != To565(colour(x * 200 / 128, y * 150 / 96));
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_LCD)[0], kMboxWallpaperFromFile + 3);

  // A still GIF of its transparent colour: white.
  const std::vector<uint8_t> gif = Gif(20, 10, 1, 10, kPalette, 0);
  r.image_type = kMboxImageTypeGif;
  r.data = gif.data();
  r.size = static_cast<uint32_t>(gif.size());
  ASSERT_EQ(sms6_SetWallpaper(r, 17, kMboxWallpaperEncoded), 0);
  file = FileOf(kMboxWallpaperFile);
  // A picture smaller than the screen keeps its 20 x 10 and is not enlarged.
  ASSERT_EQ(file.size(), kMboxWallpaperHeaderBytes + 20 * 10 * 2);
  EXPECT_EQ(PixelAt(file, 0, 0, 20, 3, 3), 0xFFFF);

  // A damaged picture: the file and the settings stay.
  const std::string kept = FileOf(kMboxWallpaperFile);
  // Thirty bytes end inside the colour table, which begins after 13 bytes and is 96 long, so the
  // file starts as a proper GIF and fails later in the decoding.
  std::vector<uint8_t> cut(gif.begin(), gif.begin() + 30);
  r.data = cut.data();
  r.size = static_cast<uint32_t>(cut.size());
  // The kind differs from the stored one, so the last check would notice settings written before
  // the picture was decoded.
  r.kind = 99;
  EXPECT_NE(sms6_SetWallpaper(r, 17, kMboxWallpaperEncoded), 0);
  EXPECT_EQ(FileOf(kMboxWallpaperFile), kept);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_LCD)[0], kMboxWallpaperFromFile + 3);
}

// The frame source of MMS images: an animated GIF keeps its file and gives
// its delay as frame time; a still picture frees it and has none.
TEST_F(MboxWallpaper, MmsImageFramesFromTheImageFolder) {
  const std::string dir = TFS3FsDirs[kMboxDirImage];
  const std::vector<uint8_t> gif = Gif(200, 150, 3, 20, kPalette);
  auto bmp = Bmp(40, 30, [](int, int) { return Rgb{0, 0, 255}; });
  ASSERT_EQ(plat::fs::ReplaceFile(dir + "/a.gif", std::string(gif.begin(), gif.end()), 0644), 0);
  ASSERT_EQ(plat::fs::ReplaceFile(dir + "/b.bmp", std::string(bmp.begin(), bmp.end()), 0644), 0);
  ASSERT_EQ(plat::fs::ReplaceFile(dir + "/c.gif", "GIF89a damaged", 0644), 0);
  sms6_ReadMmsDirectories();
  // The indexes used below depend on this order: 0 is the animation, 1 the still picture and 2 the
  // damaged file.
  ASSERT_STREQ(sms6_MmsFileName(kMboxDirImage, 0), "a.gif");
  MboxPicture p{};
  // Frame 4 lies beyond the three frames and wraps to 4 % 3 = 1, so it shows the second colour.
  for (uint16_t frame : {0, 1, 2, 4}) {
    const uint8_t* px = sms6_GetMmsImageFrame(0, frame, &p);
    // The pixels are in the shared buffer ga_GraphicBuffer2, so the next call overwrites them; a
    // caller has to use one frame before asking for another.
    ASSERT_EQ(px, ga_GraphicBuffer2);
    // 200 x 150 fitted to the 128 x 90 picture area.
    EXPECT_EQ(p.width, 120);
    EXPECT_EQ(p.height, 90);
    // The picture is centred: 120 wide leaves (128 - 120) / 2 = 4 on the left, and a full height
    // of 90 starts at row 20, the top of the area.
    EXPECT_EQ(p.x, (128 - p.width) / 2);
    EXPECT_EQ(p.y, (90 - p.height) / 2 + 20);
    // The delay of 20 hundredths is passed on as 200 ms here and not raised to the 300 that a
    // wallpaper gets.
    EXPECT_EQ(p.frame_time, 200);
    EXPECT_EQ(p.frames, 3);
    EXPECT_EQ(AniGifPlay, 1);
    const uint16_t want = To565(kPalette[frame % 3]);
    EXPECT_EQ(static_cast<uint16_t>(px[0] | px[1] << 8), want) << frame;
  }
  const uint8_t* px = sms6_GetMmsImageFrame(1, 0, &p);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(p.width, 40);
  EXPECT_EQ(p.height, 30);
  EXPECT_EQ(p.frame_time, kMboxStill);
  EXPECT_EQ(AniGifPlay, 0);  // the still picture freed the cache
  EXPECT_EQ(static_cast<uint16_t>(px[0] | px[1] << 8), To565(Rgb{0, 0, 255}));
  // A file that cannot be decoded and an index past the three files are both answered with a null
  // pointer.
  EXPECT_EQ(sms6_GetMmsImageFrame(2, 0, &p), nullptr);
  EXPECT_EQ(sms6_GetMmsImageFrame(3, 0, &p), nullptr);
  sms6_ReleaseMmsImage();
}
