// The wallpaper file as the look engine's idle screen reads it, its
// settings, a write killed part-way, and the details screen's rows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/sms/mbox/mbox_store.h"
#include "handset_app/MMI/sms/mbox/mbox_wallpaper.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

std::string FileOf(const char* path) {
  std::string s;
  return plat::fs::ReadFile(path, &s, 1 << 20) == 0 ? s : std::string("<none>");
}

class MboxWallpaper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    // Saves stay in the RAM image.
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    sms6_ResetMailbox();
    hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_LCD)[0] = 0;
  }
  static MboxWallpaperRequest Request(uint16_t w, uint16_t h, uint16_t frames, const std::vector<uint8_t>& pixels) {
    MboxWallpaperRequest r{};
    r.width = w, r.height = h, r.frames = frames, r.frame_time = 100;
    r.image_type = kMboxImageTypeGif;
    r.kind = kMboxWallpaperFromFile + 1;
    r.data = pixels.data();
    r.size = static_cast<uint32_t>(pixels.size());
    r.name = "photo.gif";
    return r;
  }
  handset_testing::TempRoot root_{"mbox-wallpaper"};
};

TEST_F(MboxWallpaper, RawPicturesAreWrittenAsTheIdleScreenReadsThem) {
  std::vector<uint8_t> pixels(40 * 30 * 2 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before = pixels;
  ASSERT_EQ(sms6_SetWallpaper(Request(40, 30, 3, pixels), 17, kMboxWallpaperRaw), 0);
  EXPECT_EQ(pixels, before);  // the caller's pixels are not touched
  const std::string file = FileOf(kMboxWallpaperFile);
  ASSERT_EQ(file.size(), kMboxWallpaperHeaderBytes + pixels.size());
  LkWallpaperHeader look{};
  ASSERT_TRUE(lk_ParseWallpaperHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &look));
  EXPECT_EQ(look.width, 40);
  EXPECT_EQ(look.height, 30);
  EXPECT_EQ(look.frame_count, 3);
  EXPECT_EQ(look.period, kMboxWallpaperMinFrameTime);  // 100 ms is raised to 300
  EXPECT_EQ(look.raw, 1);
  EXPECT_EQ(look.bit_size, 3);
  EXPECT_EQ(look.format, 6);
  EXPECT_EQ(file.substr(kMboxWallpaperHeaderBytes), std::string(before.begin(), before.end()));
  MboxWallpaperHeader ours{};
  EXPECT_TRUE(sms6_ReadWallpaperHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                       file.size() - kMboxWallpaperHeaderBytes, &ours));
  // The settings: the kind, the directory and the name.
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_LCD)[0], kMboxWallpaperFromFile + 1);
  EXPECT_EQ(sms6_IsWallpaper("photo.gif", 17), 1);
  EXPECT_EQ(sms6_IsWallpaper("photo.gif", 16), 0);
  EXPECT_EQ(sms6_IsWallpaper("other.gif", 17), 0);
}

TEST_F(MboxWallpaper, RefusedRequestsLeaveFileAndSettings) {
  const std::vector<uint8_t> still(16 * 16 * 2, 0x33);
  ASSERT_EQ(sms6_SetWallpaper(Request(16, 16, 1, still), 17, kMboxWallpaperRaw), 0);
  const std::string kept = FileOf(kMboxWallpaperFile);
  const uint8_t kind = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_LCD)[0];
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
  MboxWallpaperRequest shortdata = Request(16, 16, 2, still);
  MboxWallpaperRequest none = Request(16, 16, 1, still);
  none.data = nullptr;
  for (const Case& c : {Case{"19 frames", r19, kMboxWallpaperRaw}, Case{"129 wide", wide, kMboxWallpaperRaw},
                        Case{"97 tall", tall, kMboxWallpaperRaw}, Case{"0 wide", zero, kMboxWallpaperRaw},
                        Case{"data short of the frames", shortdata, kMboxWallpaperRaw},
                        Case{"no data", none, kMboxWallpaperRaw},
                        Case{"encoded, no decoder", Request(16, 16, 1, still), kMboxWallpaperEncoded}}) {
    MboxWallpaperRequest q = c.r;
    q.kind = 77;
    EXPECT_NE(sms6_SetWallpaper(q, 17, c.mode), 0) << c.what;
    EXPECT_EQ(FileOf(kMboxWallpaperFile), kept) << c.what;
    EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_LCD)[0], kind) << c.what;
  }
  // Headers whose frames pass the bytes after them or the frame buffer.
  uint8_t h[kMboxWallpaperHeaderBytes] = {};
  h[5] = 128, h[7] = 137, h[71] = 1;  // 128 x 137 x 2 > 0x8800
  MboxWallpaperHeader out{};
  EXPECT_FALSE(sms6_ReadWallpaperHeader(h, sizeof h, 1 << 20, &out));
  h[7] = 10, h[71] = 18;
  EXPECT_TRUE(sms6_ReadWallpaperHeader(h, sizeof h, 128 * 10 * 2 * 18, &out));
  EXPECT_FALSE(sms6_ReadWallpaperHeader(h, sizeof h, 128 * 10 * 2 * 18 - 1, &out));
  h[71] = 19;
  EXPECT_FALSE(sms6_ReadWallpaperHeader(h, sizeof h, 1 << 20, &out));
  EXPECT_FALSE(sms6_ReadWallpaperHeader(h, 75, 1 << 20, &out));
}

// A child writes two wallpapers in turn without end and is killed at
// moments spread over a write: the file is whole, the first or the second.
TEST_F(MboxWallpaper, AWriteKilledPartWayLeavesTheOldOrTheNewFile) {
  const std::vector<uint8_t> one(128 * 96 * 2 * 2, 0x11), two(128 * 96 * 2 * 2, 0x22);
  ASSERT_EQ(sms6_SetWallpaper(Request(128, 96, 2, one), 17, kMboxWallpaperRaw), 0);
  const std::string a = FileOf(kMboxWallpaperFile);
  ASSERT_EQ(sms6_SetWallpaper(Request(128, 96, 2, two), 17, kMboxWallpaperRaw), 0);
  const std::string b = FileOf(kMboxWallpaperFile);
  for (int round = 0; round < 30; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (uint32_t i = 0;; ++i) sms6_SetWallpaper(Request(128, 96, 2, (i & 1) != 0 ? one : two), 17, kMboxWallpaperRaw);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 400 * round));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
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
  sms6_BuildDetails(&d, kMboxDetailsPicture, 0);
  EXPECT_EQ(d.rows, 6);
  EXPECT_STREQ(d.texts[0], " Name :");
  EXPECT_STREQ(d.texts[1], "Cat.bmp");
  EXPECT_STREQ(d.texts[2], " Size :");
  EXPECT_STREQ(d.texts[3], "512 B");  // 16 x 16 / 500 is 0 kB
  EXPECT_STREQ(d.texts[4], " Resolution :");
  EXPECT_STREQ(d.texts[5], "16*16 pixels");
  EXPECT_EQ(d.attributes[0], kMboxDetailLabel);
  EXPECT_EQ(d.attributes[1], kMboxDetailValue);
  ASSERT_EQ(plat::fs::ReplaceFile("/data/mms/mmssound/tune.mmf", std::string(2500, 'x'), 0644), 0);
  ASSERT_EQ(plat::fs::ReplaceFile("/data/mms/voice/memo.amr", std::string(10, 'x'), 0644), 0);
  sms6_ReadMmsDirectories();
  sms6_BuildDetails(&d, kMboxDetailsSound, 0);
  EXPECT_STREQ(d.texts[1], "tune.mmf");
  EXPECT_STREQ(d.texts[3], "2 KB");
  EXPECT_STREQ(d.texts[5], "SMAF");
  sms6_BuildDetails(&d, kMboxDetailsVoice, 0);
  EXPECT_STREQ(d.texts[3], "1 KB");  // at least 1
  EXPECT_STREQ(d.texts[5], "Amr");
}

}  // namespace
