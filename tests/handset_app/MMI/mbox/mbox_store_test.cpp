// The mailbox store over a root folder of its own: slot files loaded,
// saved, renamed and deleted; "delete all" sparing the wallpaper and the
// ringtone; headers checked against the file; a save killed part-way.
#include <dirent.h>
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
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/catalogue.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

MboxImageHeader Picture(uint16_t w, uint16_t h, const char* name, uint16_t frame_time = kMboxStill) {
  MboxImageHeader p{};
  p.width = w;
  p.height = h;
  // Each byte covers eight rows of a column, and an animation always counts four frames: 16 x 16
  // gives 16 * 2 = 32 bytes as a still and 128 with a frame time.
  p.byte_size = static_cast<uint16_t>(w * ((h + 7) / 8) * (frame_time == kMboxStill ? 1 : 4));
  p.bits = 1;
  p.version = 1;
  p.frame_time = frame_time;
  p.slot = kMboxEmptySlot;
  // The header is zeroed above and one byte is held back here, so a name that is too long is cut
  // and still ends in a null.
  std::strncpy(p.name, name, sizeof p.name - 1);
  return p;
}

MboxMelodyHeader Melody(const std::string& data, const char* name) {
  MboxMelodyHeader m{};
  m.format = kMboxMelodyImelody;
  // The length field has 16 bits, so the data has to stay below 65536 bytes for the header to
  // match it.
  m.length = static_cast<uint16_t>(data.size());
  m.slot = kMboxEmptySlot;
  std::strncpy(m.name, name, sizeof m.name - 1);
  return m;
}

std::string FileOf(const char* path) {
  std::string s;
  return plat::fs::ReadFile(path, &s, 1 << 20) == 0 ? s : std::string("<none>");
}

void PutFile(const std::string& path, const std::string& data) {
  // A fatal assertion leaves only this helper: the failure is recorded, but the calling test goes
  // on.
  ASSERT_EQ(plat::fs::ReplaceFile(path, data, 0644), 0) << path;
}

// The root folder is a member, so it exists before SetUp touches the store. SetUp then empties the
// store's memory and puts the two settings bytes at known values, because a picture or melody that
// they mark as in use would be spared by the delete tests.
class MboxStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    sms6_ResetMailbox();
    SetBlockByte(eep::block::HEE_SETTINGS_LCD, 0, 0);
    SetBlockByte(eep::block::HEE_SOUNDSET_BITFIELDS, 0, 0xFF);
  }
  // The settings byte in the RAM image the store reads (not saved).
  static void SetBlockByte(uint16_t id, size_t at, uint8_t value) {
    uint16_t offset = 0, size = 0;
    ASSERT_TRUE(eep::LocateBlock(id, &offset, &size));
    // The offset is checked against the block's own size, so a wrong one fails here and does not
    // overwrite the bytes of another block.
    ASSERT_LT(at, size);
    uint8_t* block = hfd2_30ReadBlockNameInRamImage(id);
    ASSERT_NE(block, nullptr);
    block[at] = value;
  }
  // The slot goes in as a request and comes back as the result: kMboxEmptySlot asks for a free
  // one, a number names the slot to replace. EXPECT is used because a function returning a value
  // cannot hold a fatal assertion.
  static uint8_t Save(const MboxImageHeader& h, uint8_t fill, uint8_t slot = kMboxEmptySlot) {
    const std::vector<uint8_t> data(h.byte_size, fill);
    EXPECT_EQ(Mbox_UserSaveImage(&h, data.data(), &slot), 0);
    return slot;
  }
  handset_testing::TempRoot root_{"mbox-store"};
};

TEST_F(MboxStore, SavedPicturesLoadListAndName) {
  const uint8_t a = Save(Picture(16, 16, "Cat"), 0xAA);
  const uint8_t b = Save(Picture(16, 16, "Dog", 500), 0x55);
  // Free slots are handed out from the lowest number, which later tests rely on when they name
  // slots directly.
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  // Exactly byte size bytes follow the header, for a free slot too.
  EXPECT_EQ(FileOf(sms6_ImagePath(a)).size(), kMboxImageHeaderBytes + 32);
  EXPECT_EQ(FileOf(sms6_ImagePath(b)).size(), kMboxImageHeaderBytes + 128);
  // Memory is cleared before the load, so the names and counts checked next can only have come
  // from the slot files.
  sms6_ResetMailbox();
  EXPECT_EQ(sms6_LoadMailbox(), 2);
  EXPECT_EQ(gv_NbImage, 2);
  EXPECT_STREQ(sms6_GetMboxImageName(0), "Cat.bmp");
  EXPECT_STREQ(sms6_GetMboxImageName(1), "Dog.bmp");
  EXPECT_EQ(sms6_GetMboxImageName(2), nullptr);
  EXPECT_EQ(gMboxImageHeaders[b].frames, kMboxAnimationFrames);
  uint8_t list[kMboxSlots];
  // Both list functions return a count and fill the array with slot numbers. The animation appears
  // in one list and the still picture in the other.
  ASSERT_EQ(sms6_AnimationList(list), 1);
  EXPECT_EQ(list[0], b);
  ASSERT_EQ(sms6_EmsPictureList(list), 1);
  EXPECT_EQ(list[0], a);
  EXPECT_TRUE(sms6_IsEmsPicture(0));
  EXPECT_FALSE(sms6_IsEmsPicture(2));
  // Frame 5 of a four-frame animation of 128 bytes: 48 + 1 x 32.
  const uint8_t* f = sms6_GetImageFrame(1, 0, 5);
  ASSERT_NE(f, nullptr);
  // The frame number wraps, 5 % 4 = 1, and the pointer leads into the shared buffer, where the 48
  // header bytes stay in front of the pixels.
  EXPECT_EQ(f - ga_GraphicBuffer2, 48 + 32);
  // Saving over a picture keeps its slot and replaces the file.
  EXPECT_EQ(Save(Picture(8, 8, "Cat2"), 0x11, a), a);
  EXPECT_STREQ(sms6_GetMboxImageName(0), "Cat2.bmp");
  EXPECT_EQ(FileOf(sms6_ImagePath(a)).size(), kMboxImageHeaderBytes + 8);
  // An empty name shows "No name".
  Save(Picture(8, 8, ""), 0x22, a);
  EXPECT_STREQ(sms6_GetMboxImageName(0), "No name");
}

TEST_F(MboxStore, HeadersThatDoNotFitTheirFileLeaveTheSlotEmpty) {
  struct Case {
    const char* what;
    uint16_t width, height, byte_size, x;
    size_t data_bytes;
  };
  // Each row breaks one rule. An x of 0xFFFF becomes -1 in the signed field, the short file lacks
  // one of its 32 bytes, and 64 x 64 needs 64 * 8 = 512 bytes while its header claims 32.
  const Case cases[] = {
      {"width 0", 0, 16, 32, 0, 32},           {"width 0xFFFF", 0xFFFF, 16, 32, 0, 32},
      {"x invalid", 16, 16, 32, 0xFFFF, 32},    {"short file", 16, 16, 32, 0, 31},
      {"size beyond the read limit", 255, 255, 0xFFFF, 0, 33000},
      {"size too small for the picture", 64, 64, 32, 0, 32},
  };
  for (const Case& c : cases) {
    MboxImageHeader h = Picture(16, 16, "x");
    h.width = c.width, h.height = c.height, h.byte_size = c.byte_size, h.x = static_cast<int16_t>(c.x);
    // The file is put together from the raw header bytes and written directly, so the bad values
    // reach the loader without going through the save function.
    std::string file(reinterpret_cast<const char*>(&h), sizeof h);
    file += std::string(c.data_bytes, '\x5a');
    PutFile(sms6_ImagePath(2), file);
    sms6_ResetMailbox();
    sms6_LoadMailbox();
    EXPECT_EQ(gv_NbImage, 0) << c.what;
    EXPECT_EQ(sms6_GetImageFrame(0, 0, 0), nullptr) << c.what;
    uint32_t bytes = 0;
    // A count of 0 is not enough: reading the slot by its number must refuse the header as well.
    EXPECT_EQ(sms6_LoadMboxImage(2, 0, &bytes), nullptr) << c.what;
    MboxPicture p{};
    EXPECT_FALSE(sms6_ReadMboxPicture(2, &p)) << c.what;
  }
  // A header cut short of 48 bytes.
  PutFile(sms6_ImagePath(2), std::string(20, '\0'));
  sms6_LoadMailbox();
  EXPECT_EQ(gv_NbImage, 0);
}

TEST_F(MboxStore, MelodiesSaveLoadAndList) {
  const std::string imy = "BEGIN:IMELODY\r\nMELODY:c2d2\r\nEND:IMELODY\r\n";
  MboxMelodyHeader m = Melody(imy, "Tune");
  uint8_t slot = kMboxEmptySlot;
  ASSERT_EQ(sms6_SaveMboxObject(&m, reinterpret_cast<const uint8_t*>(imy.data()), &slot), 0);
  EXPECT_EQ(slot, 0);
  // The expected header is the store's own copy and not m, so whatever the save filled in is part
  // of the comparison.
  EXPECT_EQ(FileOf(sms6_MelodyPath(0)), std::string(reinterpret_cast<const char*>(&gMboxMelodyHeaders[0]), 40) + imy);
  sms6_ResetMailbox();
  sms6_LoadMailbox();
  EXPECT_EQ(gv_NbMelody, 1);
  EXPECT_STREQ(sms6_GetMboxMelodyName(0), "Tune.imy");
  uint8_t list[kMboxSlots];
  EXPECT_EQ(sms6_EmsMelodyList(list), 1);
  // A length beyond the file leaves the slot empty.
  MboxMelodyHeader bad = Melody(imy, "Bad");
  bad.length = 1000;
  PutFile(sms6_MelodyPath(0), std::string(reinterpret_cast<const char*>(&bad), sizeof bad) + imy);
  // There is no reset before this load: the count has to drop from 1 to 0 because loading rebuilds
  // it from the files.
  sms6_LoadMailbox();
  EXPECT_EQ(gv_NbMelody, 0);
}

TEST_F(MboxStore, NamesAreChecked) {
  // The last name has 25 characters and is refused, while one of 24 is accepted below. A single
  // dot is allowed, but two in a row are not, even inside a name.
  for (const char* bad : {"", "a/b", "a\\b", "..", "x..y", "tab\there", "new\nline", "1234567890123456789012345"}) {
    EXPECT_FALSE(sms6_IsValidObjectName(bad)) << bad;
  }
  for (const char* good : {"Cat", "my picture.1", "123456789012345678901234"}) EXPECT_TRUE(sms6_IsValidObjectName(good));
  const uint8_t a = Save(Picture(16, 16, "Cat"), 0xAA);
  EXPECT_NE(sms6_RenameMboxImage(a, "../../etc/x"), 0);
  EXPECT_EQ(sms6_RenameMboxImage(a, "Kitten"), 0);
  sms6_ResetMailbox();
  sms6_LoadMailbox();
  EXPECT_STREQ(sms6_GetMboxImageName(0), "Kitten.bmp");
  // The pixels stay as they were.
  EXPECT_EQ(FileOf(sms6_ImagePath(a)).substr(48), std::string(32, '\xAA'));
  // MMS images keep their extension; a refused name leaves the file.
  PutFile("/data/mms/mmsimage/photo.JPG", "jpeg");
  PutFile("/data/mms/mmsimage/anim.gif", "gif");
  sms6_ReadMmsDirectories();
  ASSERT_EQ(gv_NbMMSImage, 2);
  // The listing puts anim.gif at index 0 and photo.JPG at index 1.
  EXPECT_NE(sms6_RenameMmsImage(1, "../up"), 0);
  EXPECT_EQ(FileOf("/data/mms/mmsimage/photo.JPG"), "jpeg");
  EXPECT_EQ(sms6_RenameMmsImage(1, "Holiday"), 0);
  EXPECT_EQ(FileOf("/data/mms/mmsimage/Holiday.JPG"), "jpeg");
  uint16_t anim = 0;
  // The rename may have changed the order of the listing, so the index is looked up by name. The
  // null check ends the search if the name is not there.
  while (sms6_MmsFileName(kMboxDirImage, anim) != nullptr && std::string(sms6_MmsFileName(kMboxDirImage, anim)) != "anim.gif")
    ++anim;
  // An empty name fails sms6_IsValidObjectName, yet this rename succeeds: "No name" takes its
  // place and the extension is kept.
  EXPECT_EQ(sms6_RenameMmsImage(anim, ""), 0);
  EXPECT_EQ(FileOf("/data/mms/mmsimage/No name.gif"), "gif");
}

TEST_F(MboxStore, DeleteAllSparesTheWallpaperAndTheRingtone) {
  // The five pictures take slots 0 to 4, so slot 3 has neighbours on both sides that must go.
  for (int i = 0; i < 5; ++i) Save(Picture(16, 16, "p"), static_cast<uint8_t>(i));
  SetBlockByte(eep::block::HEE_SETTINGS_LCD, 0, 8);  // slot 3
  sms6_DeleteAllMboxImages();
  EXPECT_EQ(gv_NbImage, 1);
  EXPECT_EQ(gMboxFixedImageList[0], 3);
  EXPECT_NE(FileOf(sms6_ImagePath(3)), "<none>");
  // The argument is a position in the list, not a slot: after the deletion position 0 holds slot
  // 3, the wallpaper.
  EXPECT_EQ(sms6_ImageSymbol(0), kMboxSymbolInUse);
  // Only the wallpaper is left: nothing to delete.
  EXPECT_EQ(sms6_IsNothingToDelete(kMboxKindImages), 1);
  // Melodies: the ringtone of line 1 (slot 2 = 33) stays.
  const std::string imy = "MELODY:c2";
  for (int i = 0; i < 3; ++i) {
    MboxMelodyHeader m = Melody(imy, "m");
    uint8_t slot = kMboxEmptySlot;
    ASSERT_EQ(sms6_SaveMboxObject(&m, reinterpret_cast<const uint8_t*>(imy.data()), &slot), 0);
  }
  // The melody number sits above the two lowest bits of the byte, so 33 is stored as 132.
  SetBlockByte(eep::block::HEE_SOUNDSET_BITFIELDS, 0, static_cast<uint8_t>(33 << 2));
  EXPECT_EQ(sms6_MelodySymbol(2), kMboxSymbolInUse);
  // The result is the number of the melody in use, not a yes or no.
  EXPECT_EQ(Mbox_IsUseAsRingtone(), 2);
  sms6_DeleteAllMboxMelodies();
  EXPECT_EQ(gv_NbMelody, 1);
  EXPECT_EQ(gMboxMelodyList[0], 2);
  // Voice clips: all go; the index of a name not stored is 0.
  PutFile("/data/mms/voice/a.amr", "a");
  PutFile("/data/mms/voice/b.amr", "b");
  sms6_ReadMmsDirectories();
  EXPECT_EQ(Mbox_GetVoiceNameIndex("b.amr"), 1);
  // A result of 0 is also the index of the first clip, a.amr, so it does not tell a caller whether
  // the name was found.
  EXPECT_EQ(Mbox_GetVoiceNameIndex("zzz"), 0);
  sms6_DeleteAllMmsVoices();
  EXPECT_EQ(gv_NbMMSVoice, 0);
  EXPECT_EQ(sms6_IsNothingToDelete(kMboxKindVoices), 1);
  // An unknown kind is answered with 0, the same as a kind that still has something to delete.
  EXPECT_EQ(sms6_IsNothingToDelete(99), 0);
}

TEST_F(MboxStore, DeleteOne) {
  const uint8_t a = Save(Picture(16, 16, "a"), 1);
  EXPECT_EQ(sms6_DeleteMboxImage(a), 0);
  EXPECT_EQ(gv_NbImage, 0);
  // Deleting an empty slot counts as success, so the call can be repeated without harm.
  EXPECT_EQ(sms6_DeleteMboxImage(a), 0);  // not there: 0
  EXPECT_EQ(FileOf(sms6_ImagePath(a)), "<none>");
}

// A child saves two pictures in turn into slot 0 without end; it is
// killed at moments spread over a save. The slot file is whole: the
// first picture or the second, never a mixture or a cut file.
TEST_F(MboxStore, ASaveKilledPartWayLeavesTheOldOrTheNewFile) {
  // 128 x 128 gives 128 * 16 = 2048 bytes of pixels.
  const MboxImageHeader h = Picture(128, 128, "big");
  ASSERT_EQ(h.byte_size, 2048);
  Save(h, 0x11, 0);
  const std::string first = FileOf(sms6_ImagePath(0));
  int olds = 0, news = 0;
  for (int round = 0; round < 30; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::vector<uint8_t> one(h.byte_size, 0x11), two(h.byte_size, 0x22);
      // The loop has no exit, so the child never returns into the test framework and ends only by
      // the signal. The first write is 0x22 and the fills then alternate.
      for (uint32_t i = 0;; ++i) {
        uint8_t slot = 0;
        Mbox_UserSaveImage(&h, (i & 1) != 0 ? one.data() : two.data(), &slot);
      }
    }
    // The waits run from 200 to 10350 microseconds in steps of 350, so the kill falls at a
    // different point of the writing each round.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + 350 * round));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // The child has to be gone before the file is read, otherwise a write still under way could
    // change it during the check.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string now = FileOf(sms6_ImagePath(0));
    // The size is checked first, because the substr below needs at least a full header and a cut
    // file is reported more clearly this way.
    ASSERT_EQ(now.size(), kMboxImageHeaderBytes + h.byte_size) << round;
    const std::string pixels = now.substr(kMboxImageHeaderBytes);
    const bool old = pixels == std::string(h.byte_size, '\x11');
    const bool fresh = pixels == std::string(h.byte_size, '\x22');
    ASSERT_TRUE(old || fresh) << round;
    // Which picture survives depends on timing, so the two counts are only recorded at the end and
    // not asserted.
    olds += old;
    news += fresh;
    sms6_LoadMailbox();
    EXPECT_EQ(gv_NbImage, 1);
  }
  (void)first;
  // The load removes what the killed writes left beside the slot file.
  sms6_LoadMailbox();
  const int fd = plat::fs::OpenDir("/phone/wap/images");
  ASSERT_GE(fd, 0);
  // fdopendir takes over the descriptor, so closedir below closes both and no separate close is
  // needed.
  DIR* dir = fdopendir(fd);
  ASSERT_NE(dir, nullptr);
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(dir);
  // The comparison is with the whole list of names: a temporary file left in the folder would fail
  // it even though the slot file is whole.
  EXPECT_EQ(names, std::vector<std::string>{"image00.ani"});
  RecordProperty("old", olds);
  RecordProperty("new", news);
}

}  // namespace
