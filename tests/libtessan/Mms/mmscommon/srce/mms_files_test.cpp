// The MMS file functions and the engine's file adapter on a private root.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "libtessan/Mms/mmscommon/srce/mms_files.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

namespace {

std::u16string U(const char* s) { return std::u16string(s, s + std::strlen(s)); }
const uint16_t* W(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

class MmsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    mmscommon0_63TFSFreeSetFileList();
    mmscommon0_31TFSInitDir(kTfsDirMms);
  }
  void TearDown() override { mmscommon0_63TFSFreeSetFileList(); }
  std::string Host(const std::string& p) const { return plat::fs::Map(p); }
  void Make(const std::string& p, const std::string& content) const {
    std::ofstream(Host(p), std::ios::binary) << content;
  }
  std::string Read(const std::string& p) const {
    std::ifstream f(Host(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& p) const { return std::filesystem::exists(Host(p)); }
  std::vector<std::string> Names(uint16_t dir) {
    std::vector<std::string> out;
    for (uint16_t k = 0; k < mmscommon0_42TFSGetNumOfFiles(dir); ++k) {
      char n[44];
      EXPECT_EQ(mmscommon0_35TFSGetAsciiFileName(dir, k, n), 0);
      out.emplace_back(n);
    }
    return out;
  }

  handset_testing::TempRoot root_{"mms-files-test", true};
  handset_testing::DefenceRecorder defences_;
};

TEST_F(MmsFiles, SingleFileOperations) {
  const std::u16string a = U("a.txt");
  EXPECT_EQ(mmscommon0_0TFSCreateFile(12, W(a), "hello", 5), 0);
  EXPECT_EQ(Read("/data/mms/outbox/a.txt"), "hello");
  EXPECT_EQ(mmscommon0_0TFSCreateFile(12, W(a), "other", 5), kTfsFileExist);
  EXPECT_EQ(Read("/data/mms/outbox/a.txt"), "hello") << "the old file stays";
  char buf[8] = {};
  EXPECT_EQ(mmscommon0_1TFSReadFile(12, W(a), buf, 6, 5), kTfsBufferFull);
  EXPECT_EQ(mmscommon0_1TFSReadFile(12, W(a), buf, 5, 8), 0);
  EXPECT_EQ(std::string(buf), "hello");
  EXPECT_EQ(mmscommon0_2TFSModifyFile(12, W(a), "bye", 3), 0);
  EXPECT_EQ(Read("/data/mms/outbox/a.txt"), "bye");
  EXPECT_EQ(mmscommon0_2TFSModifyFile(12, W(U("none")), "x", 1), kTfsError) << "a missing file is not made";
  uint32_t size = 0;
  EXPECT_EQ(mmscommon0_7TFSGetFileSize(12, W(a), &size), 0);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(mmscommon0_3TFSDeleteFile(12, W(a)), 0);
  EXPECT_FALSE(Exists("/data/mms/outbox/a.txt"));
}

TEST_F(MmsFiles, NamesThatLeaveTheirDirectoryAreRefused) {
  const std::u16string slash = u"\u012Fx";  // narrows to "/x"
  for (const std::u16string& n : {slash, U("../x"), U(".hidden"), U("a\\b"), std::u16string(u"a\u0001b"), U("")}) {
    EXPECT_EQ(mmscommon0_0TFSCreateFile(11, W(n), "x", 1), kTfsInvalidPath);
  }
  EXPECT_FALSE(Exists("/data/mms/x"));
}

TEST_F(MmsFiles, MovesKeepTheAttributeWord) {
  Make("/data/mms/draft/pic", "PIC");
  EXPECT_EQ(mmscommon0_50TFSSetFileAttr(13, W(U("pic")), kTfsAttrDefault | kTfsAttrDrm), 0);
  EXPECT_EQ(mmscommon0_53TFSDRMCheck(13, W(U("pic"))), 1);
  EXPECT_EQ(mmscommon0_52TFSReadOnlyCheck(13, W(U("pic"))), 0) << "a default file can be written";
  EXPECT_EQ(mmscommon0_2TFSModifyFile(13, W(U("pic")), "PIC2", 4), 0);
  EXPECT_EQ(mmscommon0_53TFSDRMCheck(13, W(U("pic"))), 1) << "a rewrite keeps the bit";
  EXPECT_EQ(mmscommon0_4TFSRenameFile(13, 14, W(U("pic")), W(U("pic")), 1), 0);
  EXPECT_FALSE(Exists("/data/mms/draft/pic"));
  EXPECT_EQ(Read("/data/mms/myfolder/pic"), "PIC2");
  EXPECT_EQ(mmscommon0_53TFSDRMCheck(14, W(U("pic"))), 1);
  struct stat st{};
  ASSERT_EQ(stat(Host("/data/mms/myfolder/pic").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_ISGID, 0u) << "not kept as setgid";
  EXPECT_EQ(mmscommon0_51TFSGetFileAttr(14, W(U("missing"))), kTfsAttrDefault);
  EXPECT_EQ(mmscommon0_50TFSSetFileAttr(14, W(U("pic")), kTfsAttrReadOnly), 0);
  EXPECT_EQ(mmscommon0_52TFSReadOnlyCheck(14, W(U("pic"))), 1);
  EXPECT_EQ(mmscommon0_60TFSDeleteFileWithAttrib(14, W(U("pic")), kTfsAttrDrm), kTfsPermissionError);
  EXPECT_EQ(mmscommon0_60TFSDeleteFileWithAttrib(14, W(U("pic")), kTfsAttrReadOnly), 0);
}

TEST_F(MmsFiles, MovesOntoThemselves) {
  Make("/data/mms/temp/a", "A");
  EXPECT_EQ(mmscommon0_4TFSRenameFile(18, 18, W(U("a")), W(U("a")), 1), 0);
  EXPECT_EQ(Read("/data/mms/temp/a"), "A");
  EXPECT_EQ(mmscommon0_4TFSRenameFile(18, 18, W(U("a")), W(U(" a")), 1), 0);
  EXPECT_TRUE(Exists("/data/mms/temp/a")) << "the trimmed names agree: the source stays";
  EXPECT_TRUE(Exists("/data/mms/temp/ a"));
  Make("/data/mms/temp/empty", "");
  EXPECT_EQ(mmscommon0_4TFSRenameFile(18, 12, W(U("empty")), W(U("empty")), 1), 0);
  EXPECT_TRUE(Exists("/data/mms/outbox/empty"));
}

TEST_F(MmsFiles, ListingsInOrderByPosition) {
  EXPECT_EQ(mmscommon0_32TFSReadDir(13, 1), 0);
  EXPECT_EQ(mmscommon0_42TFSGetNumOfFiles(13), 0);
  char n[44];
  EXPECT_EQ(mmscommon0_35TFSGetAsciiFileName(13, 0, n), kTfsNotFound) << "an empty directory has no listing";
  for (const char* f : {"b", "ABC", "abcd", "a"}) Make(std::string("/data/mms/draft/") + f, f);
  EXPECT_EQ(mmscommon0_32TFSReadDir(13, 1), 0);
  EXPECT_EQ(Names(13), (std::vector<std::string>{"ABC", "a", "abcd", "b"})) << "a case-blind tie goes byte-wise";
  uint32_t size = 0;
  EXPECT_EQ(mmscommon0_34TFSGetFileSize(13, 2, &size), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(mmscommon0_34TFSGetFileSize(13, 4, &size), kTfsNotFound);
  EXPECT_EQ(size, 0u);
  uint16_t at = 0;
  EXPECT_EQ(mmscommon0_44TFSGetFileIndexByAsciiName(13, "abcd", &at), 0);
  EXPECT_EQ(at, 2);
  EXPECT_EQ(mmscommon0_44TFSGetFileIndexByAsciiName(13, "zz", &at), kTfsNotFound);
  EXPECT_EQ(mmscommon0_42TFSGetNumOfFiles(12), 0) << "another directory has no listing here";
  uint16_t wide[44];
  EXPECT_EQ(mmscommon0_36TFSGetUCS2FileName(13, 1, wide), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"a");
  EXPECT_EQ(mmscommon0_46TFSDeleteAllFilesInDirectory(13), 0);
  EXPECT_FALSE(Exists("/data/mms/draft/b"));
}

TEST_F(MmsFiles, AListingReloadedInOneTaskReadsWholeInAnother) {
  const std::vector<std::string> files = {"a1", "b2", "c3", "d4", "e5"};
  for (const std::string& f : files) Make("/data/mms/draft/" + f, f);
  ASSERT_EQ(mmscommon0_32TFSReadDir(13, 1), 0);
  std::atomic<bool> stop{false};
  std::thread reloads([&] {
    for (int k = 0; k < 200; ++k) EXPECT_EQ(mmscommon0_32TFSReadDir(13, 1), 0);
    stop = true;
  });
  int read = 0;
  while (!stop) {
    char n[44];
    for (uint16_t k = 0; k < files.size(); ++k) {
      const int r = mmscommon0_35TFSGetAsciiFileName(13, k, n);
      if (r != 0) {
        EXPECT_EQ(r, kTfsNotFound) << "only a listing being made reads as none";
        continue;
      }
      EXPECT_EQ(n, files[k]) << "a name read while the listing is made again";
      ++read;
    }
  }
  reloads.join();
  EXPECT_EQ(Names(13), files);
  EXPECT_GT(read, 0);
}

TEST_F(MmsFiles, InsertingIntoAListing) {
  Make("/data/mms/draft/ABC", "1");
  Make("/data/mms/draft/zz", "1");
  ASSERT_EQ(mmscommon0_32TFSReadDir(13, 1), 0);
  mmscommon0_38TFSAddFileName(13, "ABC", 9);
  EXPECT_EQ(Names(13), (std::vector<std::string>{"ABC", "zz"})) << "an equal name is refused (and nothing grows)";
}

TEST_F(MmsFiles, OrderOfNames) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {{"ABC", "abc", -1}, {"abc", "abcd", -1}, {"b", "ABC", 1}, {"Ab", "aB", -1}, {"x", "x", 0}};
  for (const Case& c : cases) EXPECT_EQ(mmscommon0_47ReadDirStrCmp(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST_F(MmsFiles, ImageListingKeepsItsDirectory) {
  Make("/data/mms/camera/image/p1", "x");
  ASSERT_EQ(mmscommon0_32TFSReadDir(21, 1), 0);
  EXPECT_EQ(mmscommon0_32TFSReadDir(24, 0), 0);
  EXPECT_EQ(mmscommon0_42TFSGetNumOfFiles(21), 1);
  EXPECT_EQ(mmscommon0_33TFSReadImageDir(13, 1), kTfsNotFound);
  EXPECT_EQ(mmscommon0_48TFSReadSoundDir(21, 1), kTfsNotFound);
}

TEST_F(MmsFiles, SpaceFiguresFollowTheirRules) {
  struct Free {
    uint64_t bytes;
    uint32_t available;
    int status;
  } frees[] = {{655360, 131072, kTfsMemoryFull}, {655361, 131073, 0}, {524287, 0, kTfsMemoryFull}};
  for (const Free& f : frees) {
    uint32_t a = 1;
    EXPECT_EQ(mms_SpaceFromFree(f.bytes, &a), f.status);
    EXPECT_EQ(a, f.available);
  }
  Make("/data/mms/inbox/1", std::string(100, 'i'));
  Make("/data/mms/inbox/a", "x");
  Make("/data/mms/inbox/b", std::string(4096, 'b'));
  Make("/data/mms/inbox/c", std::string(4097, 'c'));
  Make("/data/mms/inbox/d", "");
  uint32_t space = 0, bytes = 0;
  EXPECT_EQ(mmscommon0_37TFSGetDirSize(11, &space, &bytes), 0);
  EXPECT_EQ(space, 8192u + 8192u + 20480u) << "the index adds nothing";
  EXPECT_EQ(bytes, 100u + 1 + 4096 + 4097);
  EXPECT_EQ(s_MmsInfo.indexFileSize.load(), 100u);
}

// ---- the NFS layer ----

TEST_F(MmsFiles, OpeningByKeyAndMode) {
  NfsFileInfo* f = nullptr;
  EXPECT_EQ(NFS_OpenFile(5, 1, nullptr, kNfsRead, &f, 0), EInvalidArgument);
  EXPECT_EQ(NFS_OpenFile(5, 1, nullptr, kNfsAppend, &f, 0), ENoError);
  NfsFileInfo* again = nullptr;
  EXPECT_EQ(NFS_OpenFile(5, 1, nullptr, kNfsWrite, &again, 0), ENoError);
  EXPECT_EQ(again, f);
  EXPECT_EQ(NFS_DeleteFile(5, 1, nullptr), EFSAlreadyOpen);
  EXPECT_EQ(NFS_CloseFile(5), ENoError);
  EXPECT_TRUE(Exists("/data/mms/inbox/5"));
  EXPECT_EQ(Read("/data/mms/inbox/5"), "");
  EXPECT_EQ(NFS_CloseFile(5), EIdNotFound) << "one close frees it";
  EXPECT_EQ(NFS_OpenFile(0, 3, nullptr, kNfsWrite, &f, 0), ENoError);
  uint32_t n = 0;
  EXPECT_EQ(NFS_WriteFile(0, "draft", 5, &n), ENoError);
  EXPECT_EQ(NFS_WriteFile(0, "more", 4, &n), EOutOfMemory) << "the buffer never grows";
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(NFS_CloseFile(0), ENoError);
  EXPECT_EQ(Read("/data/mms/draft/Untitled"), "draft");
  EXPECT_EQ(NFS_OpenFile(-7, 2, nullptr, kNfsWrite, &f, 0), ENoError);
  EXPECT_EQ(NFS_CloseFile(-7), ENoError);
  EXPECT_TRUE(Exists("/data/mms/outbox/-7"));
}

TEST_F(MmsFiles, ReadsAndWritesInMemory) {
  Make("/data/mms/inbox/9", "0123456789");
  NfsFileInfo* f = nullptr;
  ASSERT_EQ(NFS_OpenFile(9, 1, nullptr, kNfsReadWrite, &f, 32), ENoError);
  char buf[16] = {};
  uint32_t n = 0;
  EXPECT_EQ(NFS_SetActivePos(9, 6), ENoError);
  EXPECT_EQ(NFS_ReadFile(9, buf, 10, &n), EFSEndOfFile);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(NFS_WriteFile(9, "AB", 2, &n), ENoError);
  uint32_t size = 0;
  EXPECT_EQ(NFS_GetFileSize(9, 1, nullptr, &size), ENoError);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(Read("/data/mms/inbox/9"), "0123456789") << "flash changes at close";
  EXPECT_EQ(NFS_MoveFile(9, 1, 2), EFSAlreadyOpen);
  EXPECT_EQ(NFS_CloseFile(9), ENoError);
  EXPECT_EQ(Read("/data/mms/inbox/9"), "0123456789AB");
  EXPECT_EQ(NFS_MoveFile(9, 1, 2), ENoError);
  EXPECT_EQ(Read("/data/mms/outbox/9"), "0123456789AB");
  ASSERT_EQ(NFS_OpenFile(9, 2, nullptr, kNfsWrite, &f, 0), ENoError);
  EXPECT_EQ(NFS_ReadFile(9, buf, 1, &n), EFSOpenModeDiffer);
  EXPECT_EQ(NFS_CloseFile(9), ENoError);
  EXPECT_EQ(Read("/data/mms/outbox/9"), "0123456789AB") << "opened for writing and left clean: unchanged";
}

struct Done {
  EngineRequest base;
  uint32_t event = 0;
  DalValue value = 99;
};

TEST_F(MmsFiles, AsynchronousClosePostsItsCompletion) {
  std::vector<uint32_t> heap(kMmsClientHeapSize / 4);
  ASSERT_EQ(DAL_ApplicationInitialise(heap.data(), kMmsClientHeapSize), 0);
  Done done{{[](uint32_t e, uint16_t, DalValue v, EngineRequest* r) {
    reinterpret_cast<Done*>(r)->event = e;
    reinterpret_cast<Done*>(r)->value = v;
    return 0;
  }}};
  NfsFileInfo* f = nullptr;
  ASSERT_EQ(NFS_OpenFile(1, 1, nullptr, kNfsWrite, &f, 4), ENoError);
  uint32_t n = 0;
  EXPECT_EQ(NFS_WriteFile(1, "\0\0\0\0", 4, &n), ENoError);
  EXPECT_EQ(NFS_CloseFileAsync(&done.base, 1), ENoError);
  EXPECT_EQ(DAL_ProcessRTOSMessage(-1), 1);
  EXPECT_EQ(done.event, ETSN_FileOpDone);
  EXPECT_EQ(done.value, 0u);
  EXPECT_EQ(Read("/data/mms/inbox/1"), std::string(4, '\0'));
  DAL_ApplicationUnInitialise();
}

TEST(MmsFileStatus, TranslationTable) {
  const uint32_t want[23] = {0, 18, 18, 18, 18, 18, 18, 1, 18, 18, 43, 17, 18, 18, 18, 18, 18, 18, 43, 43, 32, 18, 18};
  for (int s = 0; s < 23; ++s) EXPECT_EQ(mms_EngineResultOf(s), want[s]) << s;
  EXPECT_EQ(mms_TfsDirOf(10), 21);
  EXPECT_EQ(mms_TfsDirOf(19), 10);
  EXPECT_EQ(mms_TfsDirOf(22), 0);
}

}  // namespace
