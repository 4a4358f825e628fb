// The flash file API on a private root folder.
#include <sys/stat.h>

#include "handset_app/files/ffs.h"
#include "tests/support/defence_recorder.h"
#include "tests/handset_app/files/files_fixture.h"

namespace {

using files_testing::RootFixture;
using FfsTest = RootFixture;

TEST_F(FfsTest, CreateOpenReadWrite) {
  MakeFile("/data/f", "0123456789");
  int fd = -1;
  // The refused call still writes the descriptor: fd goes from -1 to 0, so callers must go by the
  // return code. The old contents must survive, unlike in the create with flags 0 further down.
  EXPECT_EQ(ffsCreateFile(&fd, "/data/f", kFfsCreateExclusive), kFfsExists);
  EXPECT_EQ(fd, 0);
  EXPECT_EQ(Read("/data/f"), "0123456789");

  const int before = ffsOpenFileCount();
  ASSERT_EQ(ffsOpenFile(&fd, "/data/f", 2), kFfsOk);  // bit 2 clear: read only
  EXPECT_EQ(ffsOpenFileCount(), before + 1);
  EXPECT_EQ(ffsWriteFile(fd, "x", 1), kFfsFailed);
  char buf[16] = {};
  uint32_t count = 0;
  EXPECT_EQ(ffsReadFile(fd, buf, 4, &count), kFfsOk);
  EXPECT_EQ(count, 4u);
  uint32_t pos = 0;
  // The second argument picks the origin and the third the distance: origin 2 with distance 0
  // lands on the end, position 10 of this ten-byte file. Origin 3 does not exist and is refused
  // below.
  EXPECT_EQ(ffsSeekFile(fd, 2, 0, &pos), kFfsOk);
  EXPECT_EQ(pos, 10u);
  // Reading at the end is a failure, not a success with nothing read, and count is reset from 4 to
  // 0. A read loop has to treat this result as its normal finish.
  EXPECT_EQ(ffsReadFile(fd, buf, 4, &count), kFfsFailed);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ffsSeekFile(fd, 3, 0, &pos), kFfsFailed);
  EXPECT_EQ(ffsCloseFile(fd), kFfsOk);
  EXPECT_EQ(ffsOpenFileCount(), before);
  // Closing the same descriptor twice fails and must not lower the open-file count a second time.
  EXPECT_EQ(ffsCloseFile(fd), kFfsFailed);
  EXPECT_EQ(ffsOpenFileCount(), before);

  ASSERT_EQ(ffsCreateFile(&fd, "/data/f", 0), kFfsOk);  // truncates
  EXPECT_EQ(ffsWriteFile(fd, "abc", 3), kFfsOk);
  EXPECT_EQ(ffsCloseFile(fd), kFfsOk);
  EXPECT_EQ(Read("/data/f"), "abc");
  struct stat st;
  ASSERT_EQ(stat(Host("/data/f").c_str(), &st), 0);

  uint32_t size = 0;
  EXPECT_EQ(ffsGetFileSize("/data/f", &size), kFfsOk);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(ffsRemoveFile("/data/f"), kFfsOk);
  EXPECT_EQ(ffsRemoveFile("/data/f"), kFfsFailed);
  EXPECT_EQ(ffsOpenFile(&fd, "/data/f", kFfsOpenWrite), kFfsFailed);
  EXPECT_EQ(fd, 0);
  EXPECT_EQ(ffsGetFileSize("/data/f", &size), kFfsFailed);
}

TEST_F(FfsTest, NewFilesAreOwnerOnly) {
  MakeDir("/data");
  int fd = -1;
  ASSERT_EQ(ffsCreateFile(&fd, "/data/n", kFfsCreateExclusive), kFfsOk);
  ffsCloseFile(fd);
  struct stat st;
  ASSERT_EQ(stat(Host("/data/n").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FfsTest, StatAndAttributes) {
  MakeFile("/data/a", "12345");
  FfsStat s;
  ASSERT_EQ(ffsReadStat("/data/a", &s), kFfsOk);
  EXPECT_EQ(s.type, kFfsTypeFile);
  // The sum runs over the characters of the whole path, slashes included, and keeps the low eight
  // bits: for /data/a it is 601, which leaves 89.
  EXPECT_EQ(s.name_sum, static_cast<uint8_t>('/' * 2 + 'd' + 'a' + 't' + 'a' + 'a'));
  EXPECT_EQ(s.size, 5u);
  ASSERT_EQ(ffsReadStat("/data", &s), kFfsOk);
  EXPECT_EQ(s.type, kFfsTypeOther);

  ASSERT_EQ(chmod(Host("/data/a").c_str(), 0600), 0);
  // 0x800 is octal 04000, the set-user-ID bit. It is added to the present mode, so 0600 becomes
  // 04600, whereas the plain mode 0644 below replaces everything and clears the bit again.
  EXPECT_EQ(ffsChangeFileAttr("/data/a", 0x800), kFfsOk);
  ASSERT_EQ(ffsReadStat("/data/a", &s), kFfsOk);
  EXPECT_EQ(s.mode & 07777, 04600u);
  EXPECT_EQ(ffsChangeFileAttr("/data/a", 0644), kFfsOk);
  ASSERT_EQ(ffsReadStat("/data/a", &s), kFfsOk);
  EXPECT_EQ(s.mode & 07777, 0644u);
  EXPECT_EQ(ffsChangeFileAttr("/data/none", 0644), kFfsFailed);
}

TEST_F(FfsTest, DirectoryListing) {
  MakeFile("/data/d/one", "1");
  MakeFile("/data/d/two", "22");
  MakeFile("/data/d/" + std::string(50, 'n'), "");
  DIR* dir = nullptr;
  ASSERT_EQ(ffsOpenDir(&dir, "/data/d"), kFfsOk);
  // Three files plus the "." and ".." entries. Counting consumes the stream, which is why the
  // listing has to be rewound before it can be read.
  EXPECT_EQ(ffsGetNumOfFiles(dir), 5);
  FfsDirEntry e;
  EXPECT_EQ(ffsReadDir(dir, &e), kFfsOk);
  EXPECT_EQ(e.name[0], '\0');  // the stream stood at its end
  EXPECT_EQ(ffsRewindDir(dir), kFfsOk);
  int entries = 0;
  bool saw_long = false;
  // The end of a listing is reported as kFfsOk with an empty name, so the loop must test both: the
  // code for errors, the name for the end.
  while (ffsReadDir(dir, &e) == kFfsOk && e.name[0] != '\0') {
    ++entries;
    if (e.name[0] == 'n') {
      saw_long = true;
      // The 50-character name comes back cut to its first 43, so a path built from a listed name
      // may not lead to the file.
      EXPECT_EQ(std::string(e.name), std::string(43, 'n'));
    }
    if (std::string(e.name) == "two") {
      EXPECT_EQ(e.stat.size, 2u);
    }
  }
  EXPECT_EQ(entries, 5);
  EXPECT_TRUE(saw_long);
  EXPECT_EQ(ffsCloseDir(dir), kFfsOk);
  EXPECT_EQ(ffsOpenDir(&dir, "/data/none"), kFfsFailed);
}

using FfsWatchdogTest = files_testing::WatchdogFixture;

TEST_F(FfsWatchdogTest, MmsCleanUpKeepsMarkedFilesAndFolders) {
  MakeFile("/data/mms/inbox/plain", "p");
  MakeFile("/data/mms/inbox/kept", "k");
  MakeFile("/data/mms/inbox/sub/inner", "i");
  MakeFile("/data/mms/outbox/o1", "o");
  MakeFile("/data/mms/outbox/o2", "o");
  MakeDir("/data/mms/draft");
  MakeDir("/data/mms/myfolder");
  // 04000 is the mark that keeps a file, the same bit ffsChangeFileAttr sets for 0x800.
  ASSERT_EQ(chmod(Host("/data/mms/inbox/kept").c_str(), 04600), 0);
  const int kicks = Kicks();
  EXPECT_EQ(tfs_DeleteMmsFiles(), kFfsOk);
  EXPECT_FALSE(std::filesystem::exists(Host("/data/mms/inbox/plain")));
  EXPECT_TRUE(std::filesystem::exists(Host("/data/mms/inbox/kept")));
  EXPECT_TRUE(std::filesystem::exists(Host("/data/mms/inbox/sub/inner")));
  EXPECT_TRUE(std::filesystem::is_empty(Host("/data/mms/outbox")));
  // One kick for each file removed: plain, o1 and o2. The kept file and the subfolder add none.
  EXPECT_EQ(Kicks() - kicks, 3);

  // A missing folder stops the clean-up with its error.
  std::filesystem::remove_all(Host("/data/mms/draft"));
  MakeFile("/data/mms/myfolder/m", "m");
  // The file in myfolder survives because the missing draft folder is reached first and ends the
  // run; folders after the failing one are not cleaned.
  EXPECT_EQ(tfs_DeleteMmsFiles(), kFfsFailed);
  EXPECT_TRUE(std::filesystem::exists(Host("/data/mms/myfolder/m")));
  EXPECT_EQ(tfs_DeleteMmsVoiceFiles(), kFfsFailed);
}

TEST_F(FfsTest, NamedFiles) {
  MakeDir("/data/sms");
  const char data[] = "stored";
  // sizeof counts the terminating zero, so seven bytes are stored and the text loads back as a
  // complete string.
  ffsSaveNamedFile(kFfsSmsStoreRow, data, sizeof data);
  char back[sizeof data] = {};
  ffsLoadNamedFile(kFfsSmsStoreRow, back, sizeof back);
  EXPECT_STREQ(back, "stored");

  // The load's outcome is checked through what it prints. Row 0 has a name but no file here; a row
  // number equal to the row count has no name, so the parentheses stay empty. Both print code 21.
  testing::internal::CaptureStdout();
  char none[4] = {};
  ffsLoadNamedFile(0, none, sizeof none);
  ffsLoadNamedFile(kFfsFileNameRows, none, sizeof none);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Open File(/phone/tfsVersionCode.tfs) error code = 21\nOpen File() error code = 21\n");
}

TEST(FfsTable, Rows) {
  // Callers use row numbers, so a row inserted or dropped ahead of these would shift them and fail
  // here. Row 148 is the first past the end and gives null.
  EXPECT_STREQ(ffsFileNameOfRow(19), "/phone/images/menu11.ani");
  EXPECT_STREQ(ffsFileNameOfRow(50), "/phone/images/menu84.ani");
  EXPECT_STREQ(ffsFileNameOfRow(113), "/phone/images/idle/idle_11.ani");
  EXPECT_STREQ(ffsFileNameOfRow(144), "/phone/images/idle/idle_48.ani");
  EXPECT_STREQ(ffsFileNameOfRow(147), "/phone/wap/wappush.dat");
  EXPECT_EQ(ffsFileNameOfRow(148), nullptr);
  EXPECT_STREQ(TFS3FsDirs[30], "/data/mms/updwload");
}

// Every call resolves its path without leaving the root folder: a link out
// of it, absolute or climbing, leads nowhere, and the folder outside stays
// as it was; a link that stays inside is followed.
using FfsOutsideTest = files_testing::OutsideFixture;

TEST_F(FfsOutsideTest, LinksOutOfTheRootLeadNowhere) {
  int fd = 0;
  uint32_t size = 0;
  FfsStat st;
  DIR* dir = nullptr;
  for (const char* path : {"/data/file", "/data/abs/secret", "/data/up/secret"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ffsOpenFile(&fd, path, 0), kFfsFailed);
    EXPECT_EQ(ffsOpenFile(&fd, path, kFfsOpenWrite), kFfsFailed);
    EXPECT_EQ(ffsCreateFile(&fd, path, 0), kFfsFailed);
    EXPECT_EQ(ffsGetFileSize(path, &size), kFfsFailed);
    EXPECT_EQ(ffsReadStat(path, &st), kFfsFailed);
    EXPECT_EQ(ffsChangeFileAttr(path, 0644), kFfsFailed);
    EXPECT_EQ(ffsChangeFileAttr(path, 0x800), kFfsFailed);
    EXPECT_TRUE(Untouched());
  }
  // Here the link is a folder on the way to the name, so the parent has to be resolved inside the
  // root too. The exclusive create must fail even for a new name, or a file would appear outside.
  for (const char* path : {"/data/abs/secret", "/data/up/secret", "/data/abs/new"}) {
    EXPECT_EQ(ffsRemoveFile(path), kFfsFailed) << path;
    EXPECT_EQ(ffsCreateFile(&fd, path, kFfsCreateExclusive), kFfsFailed) << path;
  }
  for (const char* path : {"/data/abs", "/data/up", "/data/abs/sub"}) {
    EXPECT_EQ(ffsOpenDir(&dir, path), kFfsFailed) << path;
  }
  EXPECT_TRUE(Untouched());

  // The listing of /data reads the status of the links out as unreadable:
  // the first of them ends it.
  ASSERT_EQ(ffsOpenDir(&dir, "/data"), kFfsOk);
  FfsDirEntry e;
  // The host gives no fixed order of entries, so the links out may come early or late. The loop
  // therefore checks only that whatever is listed is allowed, not that each allowed name turns up.
  while (ffsReadDir(dir, &e) == kFfsOk && e.name[0] != '\0') {
    const std::string name = e.name;
    EXPECT_TRUE(name == "." || name == ".." || name == "real" || name == "in") << name;
    if (name == "in") {
      EXPECT_EQ(e.stat.type, kFfsTypeOther);  // the folder it leads to
    }
  }
  EXPECT_EQ(ffsCloseDir(dir), kFfsOk);

  // Inside the root, links are followed.
  ASSERT_EQ(ffsOpenFile(&fd, "/data/in/f", 0), kFfsOk);
  EXPECT_EQ(ffsCloseFile(fd), kFfsOk);
  ASSERT_EQ(ffsReadStat("/data/in/f", &st), kFfsOk);
  EXPECT_EQ(st.size, 6u);
  // The mode is changed through the link "in" and read back from "real", which shows that both
  // paths reach the same file. The removal below is checked the same way.
  EXPECT_EQ(ffsChangeFileAttr("/data/in/f", 0640), kFfsOk);
  EXPECT_EQ(std::filesystem::status(Host("/data/real/f")).permissions(), std::filesystem::perms(0640));
  ASSERT_EQ(ffsOpenDir(&dir, "/data/in"), kFfsOk);
  EXPECT_EQ(ffsGetNumOfFiles(dir), 3);
  EXPECT_EQ(ffsCloseDir(dir), kFfsOk);
  EXPECT_EQ(ffsRemoveFile("/data/in/f"), kFfsOk);
  EXPECT_FALSE(std::filesystem::exists(Host("/data/real/f")));
}

TEST_F(FfsTest, VolumeInformation) {
  MakeDir("/data");
  FfsVolInfo info;
  ASSERT_EQ(ffsGetVolInfo(nullptr, &info), kFfsOk);
  EXPECT_GT(info.total_blocks, 0u);
  EXPECT_GT(info.block_size, 0u);
  EXPECT_EQ(info.used_blocks, info.total_blocks - info.free_blocks);
  std::filesystem::remove_all(Host("/data"));
  // The volume query needs /data to exist although no path is passed. On failure it clears the
  // result, so the totals of the earlier call do not linger in info.
  ASSERT_EQ(ffsGetVolInfo(nullptr, &info), kFfsFailed);
  EXPECT_EQ(info.total_blocks, 0u);
}

// A board with an emulated flash: its size, and its files' blocks as used.
TEST_F(FfsTest, EmulatedFlashReportsItsSizeAndItsFilesUse) {
  MakeDir("/data");
  MakeDir("/data/sub");
  std::ofstream(Host("/data/a"), std::ios::binary) << std::string(5000, 'a');  // two blocks
  std::ofstream(Host("/data/sub/b"), std::ios::binary) << "b";                 // one block
  // Files are charged in whole 4096-byte blocks: 5000 bytes take two and one byte takes one,
  // leaving 37 of 40. The folder /data/sub is not charged.
  plat::fs::SetFlashSize(40 * 4096);
  FfsVolInfo info;
  ASSERT_EQ(ffsGetVolInfo(nullptr, &info), kFfsOk);
  EXPECT_EQ(info.block_size, 4096u);
  EXPECT_EQ(info.total_blocks, 40u);
  EXPECT_EQ(info.used_blocks, 3u);
  EXPECT_EQ(info.free_blocks, 37u);
  // Fuller than the flash: nothing free.
  plat::fs::SetFlashSize(2 * 4096);
  // Three blocks are in use on a flash of two. The free count must stop at zero, as 2 - 3 in
  // unsigned arithmetic would wrap to a huge number.
  ASSERT_EQ(ffsGetVolInfo(nullptr, &info), kFfsOk);
  EXPECT_EQ(info.free_blocks, 0u);
  // Size zero ends the emulation, so the figures no longer come from the two-block flash. The
  // product below is widened to 64 bits because a host volume can exceed what 32 bits hold.
  plat::fs::SetFlashSize(0);
  ASSERT_EQ(ffsGetVolInfo(nullptr, &info), kFfsOk);
  EXPECT_NE(info.block_size * static_cast<uint64_t>(info.total_blocks), 2u * 4096u);
}

}  // namespace
