// EMS pictures, animations and melodies: page format against row-major,
// the current picture's place, objects out of bounds refused, and the
// current picture, animation and melody saved to the mailbox and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/sms/tsn/tsn_ems_objects.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

// A row-major picture with pixel (r, c) set where (r * 3 + c * 5) % 7 == 0.
std::vector<uint8_t> Pattern(uint16_t w, uint16_t h, int salt = 0) {
  std::vector<uint8_t> rows(tsn_RowBytes(w, h), 0);
  // The bit index i runs on across rows, which are packed without padding: in a 5 x 3 picture row
  // 1 starts at bit 5 of byte 0. The salt shifts the pattern so that an animation's frames differ.
  for (uint32_t r = 0, i = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c, ++i)
      if ((r * 3 + c * 5 + salt) % 7 == 0) rows[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return rows;
}

TEST(TsnEmsObjects, PageAndRowFormats) {
  // One pixel at row 9, column 3 of a 16 x 16 picture.
  std::vector<uint8_t> rows(32, 0), page(32, 0);
  // Bit 147 is byte 18, mask 0x10, in row-major form. In page form a byte holds eight rows of one
  // column, lowest bit on top: row 9 is bit 1 of the second band, so byte 16 + 3 with value 0x02.
  const uint32_t i = 9 * 16 + 3;
  rows[i / 8] = static_cast<uint8_t>(0x80 >> (i % 8));
  tsn_RowsToPage(rows.data(), 16, 16, page.data());
  for (size_t b = 0; b < page.size(); ++b) EXPECT_EQ(page[b], b == 16 + 3 ? 0x02 : 0) << b;
  // The sizes include a width below one byte, a height that is no multiple of eight, and 255, the
  // largest side used here.
  for (auto [w, h] : {std::pair<uint16_t, uint16_t>{16, 16}, {72, 28}, {5, 3}, {255, 255}}) {
    const std::vector<uint8_t> in = Pattern(w, h);
    std::vector<uint8_t> p(tsn_PageBytes(w, h)), back(in.size());
    tsn_RowsToPage(in.data(), w, h, p.data());
    tsn_PageToRows(p.data(), w, h, back.data());
    EXPECT_EQ(back, in) << w << "x" << h;
  }
  // 28 rows need four bands of eight, and 4 x 72 = 288.
  EXPECT_EQ(tsn_PageBytes(72, 28), 288u);
}

TEST(TsnEmsObjects, TakenObjectsAndTheirPlaces) {
  const std::vector<uint8_t> still = Pattern(72, 28);
  ASSERT_TRUE(tsn_TakeEnginePicture({72, 28, still.data()}));
  // The picture is centred across the 128 columns: (128 - 72) / 2 = 28, and 56 for the animation
  // 16 wide.
  EXPECT_EQ(TsnCurrentPicture.x, 28);
  EXPECT_EQ(TsnCurrentPicture.y, 41);
  EXPECT_EQ(TsnCurrentPicture.frame_bytes, 288);
  EXPECT_EQ(TsnCurrentPicture.frame_time, kTsnStillFrameTime);
  EXPECT_EQ(gv_MboxImageType, kTsnTakenPicture);
  std::vector<uint8_t> frames;
  // The engine's frames lie back to back, 32 bytes for each of the four.
  for (int f = 0; f < 4; ++f) {
    const auto one = Pattern(16, 16, f);
    frames.insert(frames.end(), one.begin(), one.end());
  }
  ASSERT_TRUE(tsn_TakeEngineAnimation({4, 16, 16, 400, frames.data()}));
  EXPECT_EQ(TsnCurrentPicture.x, 56);
  EXPECT_EQ(TsnCurrentPicture.y, 57);
  EXPECT_EQ(TsnCurrentPicture.frame_time, 400);
  EXPECT_EQ(gv_MboxImageType, kTsnTakenAnimation);
  // Out of bounds: nothing taken.
  const std::vector<uint8_t> big(9000, 0xFF);
  for (const TsnEngineAnimation& a : {TsnEngineAnimation{5, 16, 16, 400, big.data()},
                                      TsnEngineAnimation{0, 16, 16, 400, big.data()},
                                      TsnEngineAnimation{4, 0, 16, 400, big.data()},
                                      TsnEngineAnimation{4, 256, 16, 400, big.data()},
                                      TsnEngineAnimation{4, 16, 16, 400, nullptr}}) {
    EXPECT_FALSE(tsn_TakeEngineAnimation(a));
  }
  EXPECT_FALSE(tsn_TakeEnginePicture({300, 2, big.data()}));
  // The refused objects have left the last accepted animation in place.
  EXPECT_EQ(TsnCurrentPicture.width, 16);
  // Ticks are the time x 128 / 1000, rounded up: 126 gives 16.128 and so 17.
  EXPECT_EQ(tsn_AnimationTicks(500), 64u);
  EXPECT_EQ(tsn_AnimationTicks(125), 16u);
  EXPECT_EQ(tsn_AnimationTicks(126), 17u);
}

TEST(TsnEmsObjects, CurrentObjectsSavedToTheMailbox) {
  // The temporary root comes before the first mailbox call, so that the files are written there.
  handset_testing::TempRoot root("tsn-ems");
  ASSERT_TRUE(root.ok()) << root.error();
  sms6_ResetMailbox();
  const std::vector<uint8_t> still = Pattern(16, 16);
  ASSERT_TRUE(tsn_TakeEnginePicture({16, 16, still.data()}));
  // A name with a slash is refused and the picture stays current, so the next save needs no second
  // take.
  EXPECT_NE(sms6_SaveCurrentPicture(kMboxEmptySlot, "a/b"), 0);
  ASSERT_EQ(sms6_SaveCurrentPicture(kMboxEmptySlot, "Smile"), 0);
  // A successful save uses up the current picture.
  EXPECT_EQ(gv_MboxImageType, kTsnTakenNone);
  std::vector<uint8_t> frames;
  for (int f = 0; f < 2; ++f) {
    const auto one = Pattern(16, 16, f);
    frames.insert(frames.end(), one.begin(), one.end());
  }
  ASSERT_TRUE(tsn_TakeEngineAnimation({2, 16, 16, 250, frames.data()}));
  ASSERT_EQ(sms6_SaveCurrentPicture(kMboxEmptySlot, "Wave"), 0);
  // Memory is cleared and filled again from the files, so the checks below read what was really
  // stored.
  sms6_ResetMailbox();
  sms6_LoadMailbox();
  ASSERT_EQ(gv_NbImage, 2);
  EXPECT_STREQ(sms6_GetMboxImageName(0), "Smile.bmp");
  const MboxImageHeader& a = gMboxImageHeaders[1];
  // Two frames were taken but four are stored: 4 x 32 = 128 bytes.
  EXPECT_EQ(a.frames, 4);
  EXPECT_EQ(a.byte_size, 128);
  EXPECT_EQ(a.frame_time, 250);
  // The still picture's pixels come back in row-major form.
  const uint8_t* page = sms6_GetImageFrame(0, 0, 0);
  ASSERT_NE(page, nullptr);
  std::vector<uint8_t> rows(32);
  tsn_PageToRows(page, 16, 16, rows.data());
  EXPECT_EQ(rows, still);
  // A melody taken from a message, saved, made into an engine sound.
  const std::string imy = "BEGIN:IMELODY\r\nMELODY:c2e2g2\r\nEND:IMELODY\r\n";
  tsn_TakeEngineMelody({kTsnSoundImelody, static_cast<uint16_t>(imy.size()),
                        reinterpret_cast<const uint8_t*>(imy.data())}, 0);
  EXPECT_EQ(TsnMboxSaveKind, kTsnSaveImelody);
  ASSERT_EQ(sms6_SaveCurrentMelody(kMboxEmptySlot, "Tune"), 0);
  // 0xFF means that no melody is waiting to be saved.
  EXPECT_EQ(TsnMboxSaveKind, 0xFF);
  DevicePredefinedSound s{};
  ASSERT_EQ(tsn_MakeEngineMelody(0, &s), 1);
  EXPECT_EQ(s.kind, kTsnSoundImelody);
  // The sound carries a length, so the text is built from pointer and length and not up to a zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data), s.length), imy);
  // One melody was saved, so index 1 has none and gives 0.
  EXPECT_EQ(tsn_MakeEngineMelody(1, &s), 0);
}

}  // namespace
