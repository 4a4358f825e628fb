#include "platform/fs/root_fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace stdfs = std::filesystem;

// A fresh temporary folder per test, removed afterwards.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/test_fs.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  std::string dir_;
};

bool IsDir(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(RootFsNoRoot, AbsolutePathsLeadNowhere) {
  // ctest runs each case in its own process; a run of the whole binary
  // may have set a root already.
  if (plat::fs::HasRoot()) GTEST_SKIP() << "root already set in this process";
  EXPECT_EQ(plat::fs::Root(), "");
  EXPECT_EQ(plat::fs::Map("/etc/hostname"), "/dev/null/no-root/etc/hostname");
  EXPECT_EQ(plat::fs::Map("/../dev/watchdog"), "/dev/null/no-root/dev/watchdog");
  EXPECT_EQ(plat::fs::Map("relative/x"), "relative/x");
  std::string err;
  EXPECT_FALSE(plat::fs::MakeLayout(&err));
  EXPECT_FALSE(err.empty());
}

class RootFsMap : public TempDir {};

TEST_F(RootFsMap, MapsUnderRoot) {
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(dir_, &err)) << err;
  const std::string r = plat::fs::Root();
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"/", r},
      {"/etc/hostname", r + "/etc/hostname"},
      {"/data/../etc", r + "/etc"},
      {"/..", r},
      {"/../../../etc/passwd", r + "/etc/passwd"},
      {"/data/../../..//etc/./x", r + "/etc/x"},
      {"//data///sms//", r + "/data/sms"},
      {"/./dev/./watchdog", r + "/dev/watchdog"},
      {"/proc/sys/kvd/stats", r + "/proc/sys/kvd/stats"},
      {"relative/../x", "relative/../x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::fs::Map(c.in), c.out) << c.in;
}

class RootFsSetRoot : public TempDir {};

TEST_F(RootFsSetRoot, CreatesMissingFolderAndResolvesIt) {
  std::string want = dir_ + "/a/b/root";
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(dir_ + "/a/./b/../b/root", &err)) << err;
  EXPECT_TRUE(plat::fs::HasRoot());
  EXPECT_TRUE(IsDir(want));
  EXPECT_EQ(plat::fs::Root(), stdfs::canonical(want).string());
}

TEST_F(RootFsSetRoot, RelativeFolderIsTakenFromWorkingDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  std::string err;
  bool ok = plat::fs::SetRoot("rel", &err);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(ok) << err;
  EXPECT_EQ(plat::fs::Root(), stdfs::canonical(dir_ + "/rel").string());
}

TEST_F(RootFsSetRoot, RefusesFoldersItCannotMake) {
  { std::ofstream(dir_ + "/file") << "x"; }
  const std::string bad[] = {"", "/", dir_ + "/..//../", dir_ + "/file", dir_ + "/file/sub",
                             "/proc/no-such-dir"};
  for (const auto& b : bad) {
    std::string err;
    EXPECT_FALSE(plat::fs::SetRoot(b, &err)) << b;
    EXPECT_FALSE(err.empty()) << b;
  }
}

TEST_F(RootFsSetRoot, FailureKeepsThePreviousRoot) {
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(dir_ + "/good", &err)) << err;
  { std::ofstream(dir_ + "/file") << "x"; }
  EXPECT_FALSE(plat::fs::SetRoot(dir_ + "/file/sub", &err));
  EXPECT_EQ(plat::fs::Root(), stdfs::canonical(dir_ + "/good").string());
}

class RootFsLayout : public TempDir {};

TEST_F(RootFsLayout, MakesTheHandsetFolders) {
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(dir_, &err)) << err;
  ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  for (const char* d : {"/data", "/data/eep", "/data/sms", "/home", "/phone", "/dev", "/proc/sys",
                        "/etc", "/tmp", "/var/log", "/run", "/board"}) {
    EXPECT_TRUE(IsDir(plat::fs::Map(d))) << d;
  }
  struct stat st {};
  ASSERT_EQ(stat(plat::fs::Map("/tmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u);
  ASSERT_EQ(stat(plat::fs::Map("/data/eep").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // A second run over an existing layout is fine.
  EXPECT_TRUE(plat::fs::MakeLayout(&err)) << err;
}

TEST_F(RootFsLayout, FileInTheWayIsReported) {
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(dir_, &err)) << err;
  { std::ofstream(dir_ + "/data") << "x"; }
  EXPECT_FALSE(plat::fs::MakeLayout(&err));
  EXPECT_NE(err.find("/data"), std::string::npos) << err;
}

TEST_F(TempDir, MakeDirsCreatesEveryLevel) {
  std::string err;
  ASSERT_TRUE(plat::fs::MakeDirs(dir_ + "/x/y/z", 0700, &err)) << err;
  EXPECT_TRUE(IsDir(dir_ + "/x/y/z"));
  EXPECT_TRUE(plat::fs::MakeDirs(dir_ + "/x/y/z", 0700, &err)) << err;
  { std::ofstream(dir_ + "/f") << "x"; }
  EXPECT_FALSE(plat::fs::MakeDirs(dir_ + "/f/g", 0700, &err));
  EXPECT_FALSE(plat::fs::MakeDirs(dir_ + "/f", 0700, &err));
}

}  // namespace
