/*
 * Exercises the calls that give the handset its own file tree inside a host folder. SetRoot picks
 * that folder, Map turns a handset path into a host path as text alone, and Open, ReplaceFile,
 * BindSocket and the like resolve handset paths while refusing links that lead out. The root and
 * the flash size are state of the whole process, so a test calls SetRoot before it relies on a
 * mapping, and MakeLayout before it uses folders such as /etc or /run. The fixtures build on one
 * temporary folder, and the confined one runs its tests under both ways of resolving a path.
 */
#include "platform/fs/root_fs.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace {

namespace stdfs = std::filesystem;

// A fresh temporary folder per test, removed afterwards; the roots the
// tests set lie inside it.
class TempDir : public ::testing::Test {
 protected:
  // A failed assertion here makes gtest skip the test body, so tests can take dir_ as an existing
  // folder. The path may itself run through links, which is why roots are compared in canonical
  // form.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok()) << folder_.error();
    dir_ = folder_.path();
  }
  handset_testing::TempDir folder_{"test_fs"};
  std::string dir_;
};

// Follows links, so a link to a folder counts as one; a missing path or any other stat failure
// gives false.
bool IsDir(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(RootFsNoRoot, AbsolutePathsLeadNowhere) {
  // ctest runs each case in its own process; a run of the whole binary
  // may have set a root already.
  if (plat::fs::HasRoot()) GTEST_SKIP() << "root already set in this process";
  EXPECT_EQ(plat::fs::Root(), "");
  // /dev/null is not a folder, so nothing below this prefix can be opened or created. In the next
  // case the ".." is dropped before the prefix goes on; joined as plain text it would climb out of
  // no-root.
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
  // Map works on the text and the paths need not exist. In "/data/../../..//etc/./x" the first
  // ".." cancels data, the other two stop at the top, and the empty and "." parts vanish, leaving
  // /etc/x. Relative and empty paths come back unchanged, ".." included.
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
  // The path reduces to a/b/root, and none of these levels exists beforehand.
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
  // The result is held until the working directory is restored: an assertion failing in between
  // would leave the process inside a folder that is about to be removed.
  bool ok = plat::fs::SetRoot("rel", &err);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(ok) << err;
  EXPECT_EQ(plat::fs::Root(), stdfs::canonical(dir_ + "/rel").string());
}

TEST_F(RootFsSetRoot, RefusesFoldersItCannotMake) {
  { std::ofstream(dir_ + "/file") << "x"; }
  // A regular file is refused both as the root itself and as a parent of it, and /proc accepts no
  // new folders.
  const std::string bad[] = {"", "/", dir_ + "/..//../", dir_ + "/file", dir_ + "/file/sub",
                             "/proc/no-such-dir"};
  for (const auto& b : bad) {
    // Declared anew for each case, so a message left by the previous one cannot satisfy the check.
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

// The emulated flash's size is a setting of the board kept under its root:
// another root has its own, the first one's comes back with it, and a kept
// text that does not read as a size is no flash.
TEST_F(RootFsSetRoot, TheFlashSizeIsKeptUnderEachRoot) {
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(dir_ + "/one", &err)) << err;
  // The size is stored as decimal text with a newline, 1 << 20 becoming "1048576\n". It goes under
  // the current root, so SetRoot has to come first.
  plat::fs::SetFlashSize(1 << 20);
  std::ifstream kept(dir_ + "/one/board/flash");
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(text, "1048576\n");
  ASSERT_TRUE(plat::fs::SetRoot(dir_ + "/two", &err)) << err;
  // The new root has no kept size, and the value from the first root must not carry over.
  EXPECT_EQ(plat::fs::FlashSize(), 0u);
  ASSERT_TRUE(plat::fs::SetRoot(dir_ + "/one", &err)) << err;
  EXPECT_EQ(plat::fs::FlashSize(), 1u << 20);
  // In order: a sign, trailing letters, no text, a number beyond 64 bits, and 2^41 + 1. The last
  // fits in 64 bits but would turn into 1 if cut to 32, so the expected 0 also rules out
  // truncation.
  for (const char* bad : {"-5\n", "12x\n", "", "99999999999999999999\n", "2199023255553\n"}) {
    SCOPED_TRACE(bad);
    { std::ofstream(dir_ + "/one/board/flash", std::ios::trunc) << bad; }
    // The file was changed directly, so the size has to be read again. The stream above is closed
    // by its own block, which flushes the text first.
    plat::fs::LoadFlashSize();
    EXPECT_EQ(plat::fs::FlashSize(), 0u);
  }
  // Size zero removes the file instead of storing "0".
  plat::fs::SetFlashSize(0);
  EXPECT_FALSE(stdfs::exists(dir_ + "/one/board/flash"));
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
  // The mask keeps the permission bits and the sticky bit. The match is exact, so a umask such as
  // 022, which would cut 0777 to 0755, must not show in the result.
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

// MakeDirs takes a host path, not a handset path. An existing folder counts as success, a regular
// file fails as parent and as last level.
TEST_F(TempDir, MakeDirsCreatesEveryLevel) {
  std::string err;
  ASSERT_TRUE(plat::fs::MakeDirs(dir_ + "/x/y/z", 0700, &err)) << err;
  EXPECT_TRUE(IsDir(dir_ + "/x/y/z"));
  EXPECT_TRUE(plat::fs::MakeDirs(dir_ + "/x/y/z", 0700, &err)) << err;
  { std::ofstream(dir_ + "/f") << "x"; }
  EXPECT_FALSE(plat::fs::MakeDirs(dir_ + "/f/g", 0700, &err));
  EXPECT_FALSE(plat::fs::MakeDirs(dir_ + "/f", 0700, &err));
}

// A root folder inside the test folder, with a folder "outside" beside it
// that the handset must never reach; run once resolving with openat2 and
// once walking the components, as on kernels without it.
class RootFsConfined : public TempDir, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    // Set before SetRoot, so that everything after it resolves in the chosen way. The switch
    // outlives the test object, hence the reset in TearDown.
    plat::fs::testing::ForceComponentWalk(GetParam());
    root_ = dir_ + "/root";
    outside_ = dir_ + "/outside";
    ASSERT_EQ(mkdir(outside_.c_str(), 0700), 0);
    { std::ofstream(outside_ + "/hostname") << "host\n"; }
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(root_, &err)) << err;
    // From here root_ is the resolved host path, which Link and the direct mkdir calls build on.
    root_ = plat::fs::Root();
  }
  void TearDown() override {
    plat::fs::testing::ForceComponentWalk(false);
    TempDir::TearDown();
  }
  // The target is stored as given, without mapping: an absolute one names a host path, a relative
  // one starts at the link's own folder. A failed assertion leaves only this helper, not the
  // calling test.
  void Link(const std::string& target, const std::string& handset_path) {
    ASSERT_EQ(symlink(target.c_str(), (root_ + handset_path).c_str()), 0) << handset_path;
  }
  // The outside folder as the test made it.
  void ExpectOutsideUntouched() {
    struct stat st {};
    ASSERT_EQ(lstat(outside_.c_str(), &st), 0);
    // MakeLayout sets /tmp to 01777, so following a link placed there would change this mode.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    std::ifstream in(outside_ + "/hostname");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "host\n");
    size_t entries = 0;
    for (auto it = stdfs::directory_iterator(outside_); it != stdfs::directory_iterator(); ++it) ++entries;
    EXPECT_EQ(entries, 1u);
  }
  std::string root_, outside_;
};

TEST_P(RootFsConfined, LayoutRefusesLinksThatLeaveTheRoot) {
  // An absolute target, a relative one, and one that climbs above the test folder and comes back
  // down by its name.
  struct Case {
    const char* dir;
    std::string target;
  } cases[] = {
      {"/tmp", outside_},
      {"/etc", "../outside"},
      {"/run", "../../" + stdfs::path(dir_).filename().string() + "/outside"},
  };
  for (const auto& c : cases) {
    // Each round starts from an empty root holding a single link. remove_all deletes links without
    // following them, and SetRoot runs again because the folder is a new one.
    stdfs::remove_all(root_);
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(root_, &err)) << err;
    Link(c.target, c.dir);
    EXPECT_FALSE(plat::fs::MakeLayout(&err)) << c.dir;
    EXPECT_NE(err.find(c.dir), std::string::npos) << err;
    ExpectOutsideUntouched();
    EXPECT_FALSE(plat::fs::MakeFolders(std::string(c.dir) + "/sub", 0777, &err)) << c.dir;
    EXPECT_EQ(plat::fs::ReplaceFile(std::string(c.dir) + "/hostname", "x\n", 0644), -1) << c.dir;
    ExpectOutsideUntouched();
  }
}

TEST_P(RootFsConfined, CallsRefuseLinksThatLeaveTheRoot) {
  std::string err;
  ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  Link(outside_, "/etc/out");
  Link(outside_ + "/hostname", "/etc/file");
  Link("../../outside/hostname", "/etc/up");
  // Reaches the outside file through the kernel's own link in /proc, which leads to the process's
  // root directory.
  Link("/proc/self/root" + outside_ + "/hostname", "/etc/magic");
  for (const char* p : {"/etc/out/hostname", "/etc/file", "/etc/up", "/etc/magic"}) {
    // Cleared so that EXDEV from the previous path cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(plat::fs::Open(p, O_RDONLY), -1) << p;
    EXPECT_EQ(errno, EXDEV) << p;
    // O_TRUNC would empty the outside file if a link were followed, which the check at the end
    // would notice.
    EXPECT_EQ(plat::fs::Open(p, O_WRONLY | O_CREAT | O_TRUNC, 0644), -1) << p;
    struct stat st {};
    EXPECT_EQ(plat::fs::Stat(p, &st), -1) << p;
    std::string text;
    EXPECT_EQ(plat::fs::ReadFile(p, &text, 100), -1) << p;
  }
  EXPECT_EQ(plat::fs::ReplaceFile("/etc/out/hostname", "x\n", 0644), -1);
  EXPECT_EQ(plat::fs::Unlink("/etc/out/hostname"), -1);
  EXPECT_EQ(plat::fs::MakeDir("/etc/out/new", 0777), -1);
  EXPECT_EQ(plat::fs::Mkfifo("/etc/out/fifo", 0666), -1);
  EXPECT_EQ(plat::fs::Rename("/etc/out/hostname", "/etc/taken"), -1);
  // The source has to exist, so that the rename can only fail over its destination.
  ASSERT_EQ(plat::fs::ReplaceFile("/etc/hosts", "127.0.0.1 localhost\n", 0644), 0);
  EXPECT_EQ(plat::fs::Rename("/etc/hosts", "/etc/out/hosts"), -1);
  // A host path is held to the root as well once it lies below it.
  EXPECT_FALSE(plat::fs::MakeDirs(root_ + "/etc/out/new", 0777, &err));
  plat::fs::PinnedPath pinned("/etc/out/sock");
  EXPECT_FALSE(pinned.ok());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(plat::fs::BindSocket(fd, "/etc/out/sock"), -1);
  close(fd);
  // The link itself is the root's own: it can be inspected and removed.
  struct stat st {};
  ASSERT_EQ(plat::fs::Lstat("/etc/out", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Removes the link alone; the outside file it names must survive.
  EXPECT_EQ(plat::fs::Unlink("/etc/file"), 0);
  ExpectOutsideUntouched();
}

TEST_P(RootFsConfined, LinksInsideTheRootAreFollowed) {
  std::string err;
  ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  ASSERT_EQ(plat::fs::ReplaceFile("/home/settings", "on\n", 0600), 0);
  Link("../home/settings", "/etc/settings");
  Link("../home", "/etc/home");
  // Resolved step by step: sub, back to /data, up to the root, then home. The link dangles until
  // sub is made on the next line.
  Link("sub/../../home", "/data/home");
  ASSERT_EQ(mkdir((root_ + "/data/sub").c_str(), 0755), 0);
  for (const char* p : {"/etc/settings", "/etc/home/settings", "/data/home/settings"}) {
    std::string text;
    EXPECT_EQ(plat::fs::ReadFile(p, &text, 100), 0) << p << ": " << std::strerror(errno);
    EXPECT_EQ(text, "on\n") << p;
  }
  ASSERT_EQ(plat::fs::ReplaceFile("/etc/home/new", "n", 0644), 0);
  EXPECT_TRUE(stdfs::exists(root_ + "/home/new"));
  // O_NOFOLLOW refuses a link as the last component even when its target is inside the root.
  int fd = plat::fs::Open("/etc/settings", O_RDONLY | O_NOFOLLOW);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, ELOOP);
  // ".." of a handset path stops at the top, as in Map.
  std::string text;
  EXPECT_EQ(plat::fs::ReadFile("/../../home/settings", &text, 100), 0);
}

TEST_P(RootFsConfined, RelativePathsStayBelowTheWorkingFolder) {
  std::string err;
  ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  ASSERT_EQ(plat::fs::ReplaceFile("/phone/here", "h", 0644), 0);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((root_ + "/phone").c_str()), 0);
  std::string text;
  const int here = plat::fs::ReadFile("here", &text, 10);
  errno = 0;
  // /etc lies inside the root, yet the call fails: a relative path is confined to the working
  // folder, not to the root.
  const int up = plat::fs::Open("../etc", O_RDONLY | O_DIRECTORY);
  // Saved at once, since the chdir that follows may overwrite errno.
  const int up_errno = errno;
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(here, 0);
  EXPECT_EQ(text, "h");
  EXPECT_EQ(up, -1);
  EXPECT_EQ(up_errno, EXDEV);
}

TEST_P(RootFsConfined, SocketsBindWhateverTheRootLength) {
  // A root deeper than a socket address can name.
  std::string deep = dir_ + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(deep, &err)) << err;
  ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  // The two long names and their slashes alone add 122 characters, while sun_path holds 108 bytes
  // on Linux.
  ASSERT_GT(plat::fs::Map("/run/s.sock").size(), sizeof(sockaddr_un::sun_path));
  int server = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int client = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  ASSERT_GE(client, 0);
  ASSERT_EQ(plat::fs::BindSocket(server, "/run/s.sock"), 0) << std::strerror(errno);
  struct stat st {};
  ASSERT_EQ(plat::fs::Lstat("/run/s.sock", &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Datagram sockets need no listen or accept, and the message waits in the queue, so one thread
  // can send and then receive.
  ASSERT_EQ(plat::fs::ConnectSocket(client, "/run/s.sock"), 0) << std::strerror(errno);
  ASSERT_EQ(send(client, "hi", 2, 0), 2);
  // Zero-filled, so the two bytes received are already terminated for the string comparison.
  char buf[4] = {};
  EXPECT_EQ(recv(server, buf, sizeof buf, 0), 2);
  EXPECT_STREQ(buf, "hi");
  close(server);
  close(client);
}

INSTANTIATE_TEST_SUITE_P(Resolution, RootFsConfined, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ComponentWalk" : "Openat2"; });

}  // namespace
