// The message index's backup and recovery on a private root.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>
#include <cstring>
#include <cstdio>

#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

namespace {

// Googletest builds a new fixture object for each test, so every test gets its own private root
// and defence recorder. Paths in the tests are handset paths; the helpers turn them into host
// paths through Map.
class MmsStore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root_.ok()) << root_.error(); }
  std::string Host(const std::string& p) const { return plat::fs::Map(p); }
  // An existing file is cut to the new content. The folder must already be there, since ofstream
  // creates none and a failed open is silent.
  void Make(const std::string& p, const std::string& content) const {
    std::ofstream(Host(p), std::ios::binary) << content;
  }
  // A missing file reads as an empty string, the same as an empty one; Exists tells the two apart.
  std::string Read(const std::string& p) const {
    std::ifstream f(Host(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& p) const { return std::filesystem::exists(Host(p)); }

  handset_testing::TempRoot root_{"mms-store-test", true};
  handset_testing::DefenceRecorder defences_;
};

constexpr const char* kIndex = "/data/mms/inbox/1";
constexpr const char* kBackup = "/data/mms/1.bak";

TEST_F(MmsStore, BackupSetAndDelete) {
  mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_SET);
  EXPECT_FALSE(Exists(kBackup));  // no index, no backup
  Make(kIndex, "first index");
  mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_SET);
  EXPECT_EQ(Read(kBackup), "first index");
  // A newer set command replaces an older backup.
  Make(kIndex, "second index, longer");
  mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_SET);
  EXPECT_EQ(Read(kBackup), "second index, longer");
  mms3_208HandleMmBackup(5);
  EXPECT_TRUE(Exists(kBackup));
  mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_DEL);
  EXPECT_FALSE(Exists(kBackup));
  EXPECT_EQ(Read(kIndex), "second index, longer");
}

// The cases bracket the limit: with a backup present, an index of four bytes is replaced and one
// of five is kept. Without a backup a three-byte index stays as it is.
TEST_F(MmsStore, RecoveryReplacesOnlyAShortOrMissingIndex) {
  struct Case {
    const char* index;  // null: no index
    bool backup;
    std::string after;
  } const cases[] = {
      {nullptr, true, "backup"}, {"", true, "backup"},        {"abcd", true, "backup"},
      {"abcde", true, "abcde"},  {"abc", false, "abc"},       {nullptr, false, ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Host(kIndex));
    std::filesystem::remove(Host(kBackup));
    if (c.index != nullptr) Make(kIndex, c.index);
    if (c.backup) Make(kBackup, "backup");
    mms3_210RecoverMmIdx();
    EXPECT_EQ(Read(kIndex), c.after) << (c.index ? c.index : "(none)");
    // A backup that was used is gone afterwards, one that was not needed remains: for "abcde" the
    // index keeps its text and the backup still exists.
    EXPECT_EQ(Exists(kBackup), c.backup && c.after != "backup") << (c.index ? c.index : "(none)");
  }
}

// A process killed while it writes the backup leaves the old one or the
// new one, never a part of either.
TEST_F(MmsStore, AKillDuringTheBackupLeavesAWholeBackup) {
  const std::string older(20000, 'o');
  const std::string newer(60000, 'n');
  for (int round = 0; round < 12; ++round) {
    Make(kIndex, older);
    // The old index is backed up before the new one is written, so a kill before the child's first
    // finished backup still finds the older text.
    mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_SET);
    ASSERT_EQ(Read(kBackup), older);
    Make(kIndex, newer);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child loops until the signal and so never runs on into the test framework.
      for (;;) mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_SET);
    }
    // The wait grows from 200 to 3500 microseconds over the twelve rounds, so that the kill falls
    // at different points of the write.
    std::this_thread::sleep_for(std::chrono::microseconds(200 + 300 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string got = Read(kBackup);
    EXPECT_TRUE(got == older || got == newer) << "round " << round << ": " << got.size() << " bytes";
  }
}

// Files under a host folder, by name.
std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), folder).string());
  // Directory order is unspecified, so the names are sorted before a test compares them.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(MmsStore, CutMediaAreSavedInsideTheirFolder) {
  // A name with a slash, an empty stem or a control character becomes mms001 with an extension,
  // and 60 letters are cut to 43. One literal is split before its b, which would otherwise be read
  // as another hex digit.
  struct Case {
    bool sound;
    uint32_t type;
    std::string name;
    std::string folder;
    std::string saved;  // the file's name in the folder
  } const cases[] = {
      {false, 8, "photo.jpg", "/data/mms/mmsimage", "photo.jpg"},
      {false, 8, "../evil.jpg", "/data/mms/mmsimage", "mms001.jpg"},
      {false, 8, "a/b.jpg", "/data/mms/mmsimage", "mms001.jpg"},
      {false, 9, ".gif", "/data/mms/mmsimage", "mms001.gif"},
      {false, 8, "", "/data/mms/mmsimage", "mms001.jpg"},
      {false, 8, std::string(60, 'p'), "/data/mms/mmsimage", std::string(43, 'p')},
      {true, 11, "tune\xC4\xAF..mid", "/data/mms/mmssound", "mms001.mid"},
      {true, 11, "a\xC4\xAF" "b.mid", "/data/mms/mmssound", "mms001.mid"},
      {true, 11, "tune\x01.mid", "/data/mms/mmssound", "mms001.mid"},
      {true, 10, "voice.amr", "/data/mms/voice", "voice.amr"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(Host("/data/mms"));
    ASSERT_TRUE(plat::fs::MakeLayout(nullptr));
    const std::string before_root = Host("/data");
    MmsCutGroup& g = c.sound ? gs_CutMedia.sound : gs_CutMedia.picture;
    g = MmsCutGroup{};
    g.count = 1;
    g.type[0] = c.type;
    std::snprintf(g.name[0], sizeof g.name[0], "%s", c.name.c_str());
    g.size[0] = 4;
    g.data[0] = static_cast<uint8_t*>(RtkGetDynMemory(4));
    std::memcpy(g.data[0], "data", 4);
    gs_CutMedia.selected = 0;
    const int r = c.sound ? mms3_70ExtractableMediaSaveSound() : mms3_69ExtractableMediaSavePicture();
    EXPECT_EQ(r, 0) << c.name;
    EXPECT_EQ(Files(Host(c.folder)), std::vector<std::string>{c.saved}) << c.name;
    EXPECT_EQ(Read(c.folder + "/" + c.saved), "data") << c.name;
    std::size_t everywhere = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Host("/")))
      everywhere += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(everywhere, 1u) << c.name;
    // The save leaves the buffer to its owner; the group is then reset so that the global
    // gs_CutMedia holds no released pointer.
    RtkReleaseMemory(g.data[0]);
    g = MmsCutGroup{};
  }
}

// On an emulated flash filled to 128 KiB or less above the 512 KiB reserve
// the memory is full: flag and status bit set; freeing space clears them.
TEST_F(MmsStore, MemoryFullFollowsTheFlashsFreeSpace) {
  Make("/data/mms/temp/filler", std::string(400 * 1024, 'f'));
  // Sets the size from what is used now, filler included, so exactly 640 KiB are free: the 512 KiB
  // reserve and the 128 KiB limit.
  plat::fs::SetFlashSize(plat::fs::FlashUsedBytes() + 512 * 1024 + 128 * 1024);
  EXPECT_EQ(mms3_75IsMemoryFull(), 1);
  mms3_96ControlLookFlag();
  EXPECT_NE(GetLookFlag2() & FL_MMS_MEMORY_FULL, 0u);
  EXPECT_EQ(mms3_97CheckMemoryStatus() & 0x01, 0x01);
  std::filesystem::remove(Host("/data/mms/temp/filler"));
  EXPECT_EQ(mms3_75IsMemoryFull(), 0);
  // The reserve is not part of this value: 128 KiB above it plus the 400 KiB of the removed filler
  // give 528 KiB.
  EXPECT_EQ(gv_MmsAvailableSpace, 128u * 1024 + 400u * 1024);
  mms3_96ControlLookFlag();
  EXPECT_EQ(GetLookFlag2() & FL_MMS_MEMORY_FULL, 0u);
  // The flash size is not part of the fixture, so it is reset here for the tests that follow.
  plat::fs::SetFlashSize(0);
}

}  // namespace
