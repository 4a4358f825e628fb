// The host name seam: an emulated name under the root folder, the host's
// own name unchanged.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "os_fixture.h"

namespace {

using os_test::OsTest;

// Checks that setting a host name changes only the file under the root folder, by comparing the
// emulated name with the real gethostname result. It then covers refused arguments, short buffers
// and folders replaced by links. OsTest supplies the root folder and the file helpers.
std::string HostName() {
  char buf[256] = {};
  // The last byte is held back, so the zeroed buffer stays terminated even if the name is cut.
  gethostname(buf, sizeof buf - 1);
  return buf;
}

std::string EmulatedName() {
  char buf[80] = {};
  EXPECT_EQ(plat::os::GetHostName(buf, sizeof buf), 0);
  return buf;
}

using HostNameTest = OsTest;

TEST_F(HostNameTest, RoundTripLeavesTheHostNameAlone) {
  const std::string host_before = HostName();
  EXPECT_EQ(EmulatedName(), "localhost");  // never set
  ASSERT_EQ(plat::os::SetHostName("ward-3-handset", 14), 0);
  EXPECT_EQ(EmulatedName(), "ward-3-handset");
  EXPECT_EQ(Read(Host("/etc/hostname")), "ward-3-handset\n");
  // Only len bytes count, as with sethostname.
  ASSERT_EQ(plat::os::SetHostName("abcdef", 3), 0);
  EXPECT_EQ(EmulatedName(), "abc");
  EXPECT_EQ(HostName(), host_before);
}

TEST_F(HostNameTest, BadArgumentsAreRefused) {
  const std::string longest(64, 'h');
  const std::string too_long(65, 'h');
  struct Case {
    const char* name;
    size_t len;
    int err;
  } cases[] = {
      {nullptr, 4, EFAULT},
      {too_long.c_str(), too_long.size(), ENAMETOOLONG},
      {"two\nlines", 9, EINVAL},
  };
  // A known name is set first, so the check after the loop shows that refused calls left it in
  // place.
  ASSERT_EQ(plat::os::SetHostName("kept", 4), 0);
  for (const auto& c : cases) {
    // Cleared each round so that a value from the previous case cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(plat::os::SetHostName(c.name, c.len), -1) << c.len;
    EXPECT_EQ(errno, c.err) << c.len;
  }
  EXPECT_EQ(EmulatedName(), "kept");
  ASSERT_EQ(plat::os::SetHostName(longest.c_str(), longest.size()), 0);
  EXPECT_EQ(EmulatedName(), longest);

  // The 64-byte name does not fit: the call fails, yet leaves seven characters and a terminator.
  char small[8];
  errno = 0;
  EXPECT_EQ(plat::os::GetHostName(small, sizeof small), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(std::string(small), "hhhhhhh");
  errno = 0;
  EXPECT_EQ(plat::os::GetHostName(nullptr, 10), -1);
  EXPECT_EQ(errno, EFAULT);
}


// A root folder whose /etc, /board or /tmp was replaced by a link to a host
// folder: preparing it, naming the host and setting the clock change
// nothing there.
TEST_F(OsTest, PlantedLinksLeaveHostFoldersAlone) {
  const std::string outside = dir_ + "/outside";
  for (const char* dir : {"/etc", "/board", "/tmp"}) {
    std::filesystem::remove_all(outside);
    ASSERT_TRUE(std::filesystem::create_directory(outside));
    // Set explicitly because the umask affects create_directory; the mode check below relies on
    // exactly 0755.
    ASSERT_EQ(chmod(outside.c_str(), 0755), 0);
    // Same file names as the emulated ones, so a write that followed the link would overwrite
    // them.
    Write(outside + "/hostname", "host\n");
    Write(outside + "/timeofday", "0\n");
    std::filesystem::remove_all(Host(dir));
    ASSERT_EQ(symlink(outside.c_str(), Host(dir).c_str()), 0) << dir;
    std::string err;
    EXPECT_FALSE(plat::fs::MakeLayout(&err)) << dir;
    const std::string d = dir;
    // Must fail exactly when its own folder is the link; with /board or /tmp linked, naming still
    // succeeds.
    EXPECT_EQ(plat::os::SetHostName("handset", 7) != 0, d == "/etc") << dir;
    const timeval when{1000000000, 0};
    EXPECT_EQ(plat::os::SetTimeOfDay(&when) != 0, d == "/board") << dir;
    struct stat st {};
    ASSERT_EQ(stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << dir;
    EXPECT_EQ(Read(outside + "/hostname"), "host\n") << dir;
    EXPECT_EQ(Read(outside + "/timeofday"), "0\n") << dir;
    size_t entries = 0;
    for (auto it = std::filesystem::directory_iterator(outside); it != std::filesystem::directory_iterator(); ++it)
      ++entries;
    // A temporary file left behind through the link would make this three.
    EXPECT_EQ(entries, 2u) << dir;
    // unlink removes the link and not its target, so MakeLayout can build a real folder for the
    // next round.
    ASSERT_EQ(unlink(Host(dir).c_str()), 0);
    ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  }
}

}  // namespace
