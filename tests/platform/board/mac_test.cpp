// The board's MAC address: its own per root folder, kept there.
#include "platform/board/mac.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace plat::board {
namespace {

using handset_testing::TempDir;

std::string Text(const Mac& m) {
  char t[18];
  std::snprintf(t, sizeof t, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  return t;
}

Mac MacOf(const std::string& root) {
  std::string err;
  EXPECT_TRUE(plat::fs::SetRoot(root, &err)) << err;
  return BoardMac();
}

std::string MacFile() {
  std::string text;
  EXPECT_EQ(plat::fs::ReadFile("/board/mac", &text, 64), 0);
  return text;
}

// Two boards differ; each is a locally administered unicast address and
// stays the board's when the root is taken again, also from a folder moved
// elsewhere (the address is what the root holds, not its path).
TEST(BoardMac, EachRootHasItsOwnAndKeepsIt) {
  TempDir a("board-mac-a"), b("board-mac-b"), moved("board-mac-moved");
  const Mac mac_a = MacOf(a.path());
  EXPECT_EQ(MacFile(), Text(mac_a) + "\n");
  const Mac mac_b = MacOf(b.path());
  EXPECT_NE(mac_a, mac_b);
  for (const Mac& m : {mac_a, mac_b}) {
    EXPECT_EQ(m[0] & 0x01, 0) << Text(m);
    EXPECT_EQ(m[0] & 0x02, 0x02) << Text(m);
  }
  EXPECT_EQ(MacOf(a.path()), mac_a);
  const std::string to = moved.path() + "/root";
  std::filesystem::rename(a.path(), to);
  EXPECT_EQ(MacOf(to), mac_a);
  std::filesystem::rename(to, a.path());
}

// What the root holds is the board's address; a file that is no unicast
// address (or the all-zero one) is made again.
TEST(BoardMac, TakesTheRootsFileAndRemakesABadOne) {
  struct Case {
    const char* file;
    const char* want;  // nullptr: a new address
  } const kCases[] = {
      {"02:1A:2B:3C:4D:5E\n", "02:1A:2B:3C:4D:5E"},
      {"00:90:7a:00:00:07", "00:90:7A:00:00:07"},
      {"01:00:5E:00:00:01\n", nullptr},  // multicast
      {"00:00:00:00:00:00\n", nullptr},
      {"02:1A:2B:3C:4D\n", nullptr},
      {"02:1A:2B:3C:4D:5E:6F\n", nullptr},
      {"", nullptr},
  };
  for (const Case& c : kCases) {
    TempDir dir("board-mac");
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(dir.path(), &err)) << err;
    ASSERT_EQ(plat::fs::ReplaceFile("/board/mac", c.file, 0644), 0);
    const Mac mac = BoardMac();
    if (c.want != nullptr) {
      EXPECT_EQ(Text(mac), c.want) << c.file;
    } else {
      EXPECT_EQ(mac[0], 0x02) << c.file;
      EXPECT_EQ(MacFile(), Text(mac) + "\n") << c.file;
    }
  }
}

}  // namespace
}  // namespace plat::board
