// The mailbox's picture viewer on the panel: a stored picture's 1-bit
// pages centred with its title and position, an animation stepping on its
// timer, and an MMS image decoded into the picture area; screenshots
// against golden pictures.
#include "handset_app/MMI/sms/sms_mbox_view.h"

#include <gif_lib.h>

#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/mbox/mbox_wallpaper.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/files/ffs.h"
#include "platform/fs/root_fs.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/sms/tsn/tsn_test_fixture.h"

namespace {

using namespace tsn_testing;

int Append(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// A GIF by giflib's encoder: w x h, frame f of palette colour f, delay in
// hundredths.
std::vector<uint8_t> Gif(int w, int h, int frames, int delay, const std::vector<GifColorType>& palette) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Append, &error);
  if (gif == nullptr) return {};
  std::vector<GifColorType> colours(8, GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size(); ++i) colours[i] = palette[i];
  ColorMapObject* map = GifMakeMapObject(8, colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 3, 0, map);
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{};
    gcb.DelayTime = delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    for (int y = 0; y < h; ++y) {
      std::vector<GifPixelType> line(static_cast<size_t>(w));
      // A diagonal band of the next colour over the frame's own.
      for (int x = 0; x < w; ++x) line[x] = static_cast<GifPixelType>((f + ((x + y) / 8 % 2)) % palette.size());
      EGifPutLine(gif, line.data(), w);
    }
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return out;
}

class MboxViewTest : public TsnScreenTest {
 protected:
  void SetUp() override {
    TsnScreenTest::SetUp();
    if (HasFatalFailure()) return;
    lcd_OpenDevice();
    lk_ApplyColorTheme();
    FillPage(0, kWhite);
    sms6_ResetMailbox();
  }
  void TearDown() override {
    sms_MboxViewerReset();
    TsnScreenTest::TearDown();
  }
  void ExpectGolden(const std::string& name) {
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    const plat::png::Picture565 got = look_testing::Screenshot(root_);
    ASSERT_EQ(got.width, kLcdWidth);
    look_testing::ExpectGoldenPicture(name, got, root_);
  }
  // A picture of w x h saved in the mailbox: frame f's pixel (col, row)
  // is ink when (col / 4 + row / 4 + f) is even.
  static uint8_t Save(uint16_t w, uint16_t h, uint16_t frame_time, const char* name) {
    const bool animated = frame_time != kMboxStill;
    const uint16_t page = static_cast<uint16_t>(w * ((h + 7) / 8));
    MboxImageHeader hd{};
    hd.width = w, hd.height = h, hd.bits = 1, hd.version = 1, hd.frame_time = frame_time, hd.slot = kMboxEmptySlot;
    hd.byte_size = static_cast<uint16_t>(page * (animated ? 4 : 1));
    std::snprintf(hd.name, sizeof hd.name, "%s", name);
    std::vector<uint8_t> data(hd.byte_size, 0);
    for (int f = 0; f < (animated ? 4 : 1); ++f)
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
          if (Ink(f, c, r)) data[f * page + r / 8 * w + c] |= static_cast<uint8_t>(1 << (r % 8));
    uint8_t slot = kMboxEmptySlot;
    EXPECT_EQ(Mbox_UserSaveImage(&hd, data.data(), &slot), 0);
    return slot;
  }
  static bool Ink(int f, int c, int r) { return (c / 4 + r / 4 + f) % 2 == 0; }
  // Pixels of the picture at (x, y) that are not as frame f says.
  static int Wrong(int f, int x, int y, int w, int h) {
    int n = 0;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) n += At(0, x + c, y + r) != (Ink(f, c, r) ? kBlack : kWhite);
    return n;
  }
};

TEST_F(MboxViewTest, AStoredPictureIsCentredWithItsTitleAndPosition) {
  Save(32, 24, kMboxStill, "Chess");
  Save(16, 16, 400, "Blink");
  sms6_LoadMailbox();
  ASSERT_EQ(gv_NbImage, 2);
  ASSERT_TRUE(Mbox_DisplayImage(0, kMboxListChoose));
  EXPECT_EQ(Wrong(0, 64 - 16, 65 - 12, 32, 24), 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_MBOX_ANIM_TIMER), 0u);  // a still picture runs no timer
  ExpectGolden("mbox_picture_still");

  // The animation's frames step on the timer; its timer runs.
  ASSERT_TRUE(Mbox_DisplayImage(1, kMboxListManage));
  EXPECT_EQ(Wrong(0, 56, 57, 16, 16), 0);
  EXPECT_NE(RtkTimerExtractValue(MMI_MBOX_ANIM_TIMER), 0u);
  for (int f = 1; f <= 5; ++f) {
    sms_MboxAnimationStep();
    EXPECT_EQ(Wrong(f % 4, 56, 57, 16, 16), 0) << f;
  }
  ExpectGolden("mbox_picture_animation");
  sms_MboxViewerReset();
  EXPECT_EQ(RtkTimerExtractValue(MMI_MBOX_ANIM_TIMER), 0u);
}

TEST_F(MboxViewTest, AnMmsImageIsDecodedIntoThePictureArea) {
  const std::vector<GifColorType> palette{{200, 30, 30}, {30, 120, 200}, {250, 220, 40}};
  const std::vector<uint8_t> gif = Gif(160, 120, 3, 25, palette);
  ASSERT_FALSE(gif.empty());
  const std::string dir = TFS3FsDirs[kMboxDirImage];
  ASSERT_EQ(plat::fs::ReplaceFile(dir + "/beach.gif", std::string(gif.begin(), gif.end()), 0644), 0);
  sms6_LoadMailbox();
  sms6_ReadMmsDirectories();
  ASSERT_EQ(gv_NbMMSImage, 1);
  ASSERT_TRUE(Mbox_DisplayImage(0, kMboxListChoose));  // row 0 is the MMS image: no stored pictures
  // 160 x 120 fitted to 120 x 90 at (4, 20); the top-left pixel is colour 0.
  const uint16_t c0 = static_cast<uint16_t>((200 >> 3) << 11 | (30 >> 2) << 5 | 30 >> 3);
  EXPECT_EQ(At(0, 4, 20), c0);
  EXPECT_NE(RtkTimerExtractValue(MMI_MBOX_ANIM_TIMER), 0u);
  ExpectGolden("mbox_mms_picture");
  sms_MboxAnimationStep();
  const uint16_t c1 = static_cast<uint16_t>((30 >> 3) << 11 | (120 >> 2) << 5 | 200 >> 3);
  EXPECT_EQ(At(0, 4, 20), c1);
}

// The details screen of a 16 x 16 picture: name, size (512 B: under a
// kilobyte) and resolution rows; the two-line edit buffer.
TEST_F(MboxViewTest, TheDetailsScreenAndTheTwoLineBuffer) {
  Save(16, 16, kMboxStill, "Star");
  sms6_LoadMailbox();
  static MboxDetails d;
  sms6_BuildDetails(&d, kMboxDetailsPicture, 0);
  EXPECT_STREQ(d.texts[3], "512 B");
  sms6_DrawDetails(&d);
  // The value rows (attribute bit 8) are filled with the highlight colour,
  // the label rows stay on the list background.
  EXPECT_EQ(At(0, 120, 21), ListNormalColor);
  EXPECT_EQ(At(0, 120, 36), ListActiveColor);
  ExpectGolden("mbox_details");
  sms6_SetTwoLineEditBuffer("Name", "Size", " KB");
  lk3_1SetEditBufferPosition(1);
  ASSERT_NE(lk3_3ReadEditBuffer(), nullptr);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "Name\nSize KB\n");
}

// An MMS GIF taken as wallpaper is decoded into the wallpaper file, and
// the idle screen draws its frames from it.
TEST_F(MboxViewTest, AnEncodedWallpaperIsDrawnOnTheIdleScreen) {
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);  // settings stay in the RAM image
  const std::vector<GifColorType> palette{{20, 160, 60}, {240, 240, 240}, {90, 40, 160}};
  const std::vector<uint8_t> gif = Gif(200, 150, 3, 40, palette);
  MboxWallpaperRequest r{};
  r.image_type = kMboxImageTypeGif;
  r.kind = kMboxWallpaperFromFile + 1;
  r.data = gif.data();
  r.size = static_cast<uint32_t>(gif.size());
  r.name = "park.gif";
  ASSERT_EQ(sms6_SetWallpaper(r, kMboxDirImage, kMboxWallpaperEncoded), 0);
  auto colour = [&](int i) {
    const GifColorType& c = palette[static_cast<size_t>(i)];
    return static_cast<uint16_t>((c.Red >> 3) << 11 | (c.Green >> 2) << 5 | c.Blue >> 3);
  };
  AnimatedImageId = kLkImageWallpaper;
  for (uint16_t f = 0; f < 3; ++f) {
    lk_PlayImageAnimationStep(f);
    ASSERT_NE(gs_lk_AnimFrame.bitmap, nullptr);
    EXPECT_EQ(gs_lk_AnimFrame.width, 128);
    EXPECT_EQ(gs_lk_AnimFrame.height, 96);
    EXPECT_EQ(gs_lk_AnimFrame.period, 400);
    FillPage(0, kWhite);
    lk_DrawAnimFrame(gs_lk_AnimFrame, 0, 0);
    EXPECT_EQ(At(0, 0, 14), colour(f)) << f;
    if (f == 0) ExpectGolden("mbox_idle_wallpaper");
  }
  AnimatedImageId = 0;
}


// A stored mailbox picture as the wallpaper (kind slot + 5): centred at
// (64 - w / 2, 62 - h / 2), drawn once as it is; an empty slot draws
// nothing.
TEST_F(MboxViewTest, AStoredPictureIsTheIdleScreensWallpaper) {
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);  // settings stay in the RAM image
  const uint8_t slot = Save(32, 24, kMboxStill, "Chess");
  sms6_LoadMailbox();
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkWallpaperSettingBlock);
  ASSERT_NE(block, nullptr);
  block[0] = static_cast<uint8_t>(slot + kMboxWallpaperFirstSlot);
  AnimatedImageId = kLkImageWallpaper;
  lk_PlayImageAnimationStep(0);
  ASSERT_NE(gs_lk_AnimFrame.bitmap, nullptr);
  EXPECT_EQ(gs_lk_AnimFrame.x, 64 - 16);
  EXPECT_EQ(gs_lk_AnimFrame.y, 62 - 12);
  EXPECT_EQ(gs_lk_AnimFrame.width, 32);
  EXPECT_EQ(gs_lk_AnimFrame.height, 24);
  EXPECT_EQ(gs_lk_AnimFrame.period, 0);
  EXPECT_EQ(gs_lk_AnimFrame.raster, 0);
  FillPage(0, kWhite);
  lk_DrawAnimFrame(gs_lk_AnimFrame, gs_lk_AnimFrame.raster, 0);
  EXPECT_EQ(Wrong(0, 64 - 16, 62 - 12, 32, 24), 0);
  // The kind of a slot that holds nothing: no picture, the step ends.
  block[0] = static_cast<uint8_t>(((slot + 1) % kMboxSlots) + kMboxWallpaperFirstSlot);
  AnimatedImageId = kLkImageWallpaper;
  lk_PlayImageAnimationStep(0);
  EXPECT_EQ(gs_lk_AnimFrame.bitmap, nullptr);
  EXPECT_EQ(gs_lk_AnimFrame.period, 0xFFFF);
  block[0] = 0;
  AnimatedImageId = 0;
}

}  // namespace
