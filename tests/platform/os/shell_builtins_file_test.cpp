// The shell's file builtins: their texts and statuses, and paths that never
// leave the root folder.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

using os_test::Case;
using os_test::Check;
using os_test::Result;
using os_test::Sh;
using os_test::ShellTest;

TEST_F(ShellTest, RedirectionAndFiles) {
  // The order matters, as the cases share one root folder and build on each other. /data/x holds
  // "1" and "2" after the append and just "3" after the next ">". /data/y is made by cp, goes into
  // the folder /data/b as /data/b/y, and from there to /data/moved.
  const Case cases[] = {
      {"echo 1 > /data/x", 0, "", ""},
      {"echo 2 >> /data/x", 0, "", ""},
      {"cat /data/x", 0, "1\n2\n", ""},
      {"echo 3 >/data/x", 0, "", ""},
      {"cat /data/x /data/missing /data/x", 1, "3\n3\n", "cat: /data/missing: No such file"},
      {"cat /data", 1, "", "cat: /data: Is a directory"},
      {"cat", 1, "", "cat: reading standard input"},
      {"frob 2> /data/err", 127, "", ""},
      {"cat /data/err", 0, "sh: frob: not found\n", ""},
      {"echo gone > /dev/null", 0, "", ""},
      {"echo a>/data/w 1>>/data/w", 0, "", ""},
      {"cat /data/w", 0, "a\n", ""},
      {"echo x > /data/no/such/file", 1, "", "sh: can't create /data/no/such/file"},
      {"mkdir /data/a", 0, "", ""},
      {"mkdir /data/a", 1, "", "mkdir: can't create directory '/data/a': File exists"},
      {"mkdir /data/b/c", 1, "", "No such file"},
      {"mkdir -p /data/b/c /data/b/d", 0, "", ""},
      {"mkdir -x /data/e", 1, "", "mkdir: invalid option -- 'x'"},
      {"mkdir", 1, "", "mkdir: missing operand"},
      {"touch /data/b/c/f /data/a/t", 0, "", ""},
      {"touch /data/none/f", 1, "", "touch: /data/none/f: No such file"},
      {"cp /data/x /data/a", 0, "", ""},
      {"cat /data/a/x", 0, "3\n", ""},
      {"cp /data/x /data/y", 0, "", ""},
      {"cp /data/x /data/../data/./x", 1, "", "are the same file"},
      {"cp /data/missing /data/y", 1, "", "cp: can't stat '/data/missing'"},
      {"cp /data/a /data/z", 1, "", "cp: omitting directory '/data/a'"},
      {"cp /data/x", 1, "", "usage: cp SRC DST"},
      {"mv /data/y /data/b", 0, "", ""},
      {"mv /data/b/y /data/moved", 0, "", ""},
      {"mv /data/missing /data/z", 1, "", "mv: can't stat '/data/missing'"},
      {"rm /data/b", 1, "", "rm: can't remove '/data/b': Is a directory"},
      {"rm /data/missing", 1, "", "rm: can't remove '/data/missing': No such file"},
      {"rm -f /data/missing", 0, "", ""},
      {"rm -rf /data/b /data/moved", 0, "", ""},
      {"rm /data/a/.", 1, "", "rm: refusing to remove"},
      {"sync", 0, "", ""},
  };
  for (const auto& c : cases) Check(c);
  // Read also gives "" for a file that can't be opened, which is the case here after the mv.
  EXPECT_EQ(Read(Host("/data/y")), "");
  EXPECT_FALSE(Exists(Host("/data/b")));
  EXPECT_FALSE(Exists(Host("/data/moved")));
  // The refused "rm /data/a/." must have left the folder's contents alone.
  EXPECT_TRUE(Exists(Host("/data/a/t")));
  EXPECT_EQ(Read(Host("/data/a/x")), "3\n");
}


TEST_F(ShellTest, NothingEscapesTheRoot) {
  // The process id and the test folder's name make the names in /tmp unique, so that files left
  // there by another run can't fail the checks.
  const std::string tag = std::to_string(getpid()) + "-" + std::filesystem::path(dir_).filename().string();
  const std::string outside = dir_ + "/outside";  // beside the root folder
  Write(outside, "keep");
  const std::string lines[] = {
      "echo x > /../../tmp/escape-" + tag,
      "mkdir -p /../../../tmp/escape-dir-" + tag,
      "touch ../../../../tmp/../tmp/escape-touch-" + tag,
      "cp /../../outside /data/copy",
      "mv /../outside /data/moved",
      "rm -rf /../*",
  };
  // Relative paths stay relative to the working directory: run them there.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Four folders deep, so that the four ".." that open the touch line climb from here to the root
  // folder itself.
  std::filesystem::create_directories(root_ + "/a/b/c/d");
  ASSERT_EQ(chdir((root_ + "/a/b/c/d").c_str()), 0);
  // The statuses aren't looked at: a line may fail or act inside the root folder, and what counts
  // is the state of the host afterwards.
  for (const auto& l : lines) Sh(l);
  // The working directory belongs to the whole process and this one is deleted with the test
  // folder, so it is put back before the checks.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_FALSE(Exists("/tmp/escape-" + tag));
  EXPECT_FALSE(Exists("/tmp/escape-dir-" + tag));
  EXPECT_FALSE(Exists("/tmp/escape-touch-" + tag));
  EXPECT_EQ(Read(outside), "keep");
  EXPECT_TRUE(Exists(root_));

  Check({"rm -rf /", 1, "", "rm: refusing to remove '/'"});
  // The same folder under another spelling: ".." at the top stays at the top, so this is refused
  // too.
  Check({"rm -rf /../..", 1, "", "rm: refusing to remove"});
  Check({"mv / /x", 1, "", "mv: can't move '/'"});
  EXPECT_TRUE(Exists(root_));
}

// A link planted in the root folder that leads out of it: no builtin
// reads, writes, lists or removes what is behind it.
TEST_F(ShellTest, PlantedLinksLeadNowhere) {
  const std::string outside = dir_ + "/outside";
  ASSERT_TRUE(std::filesystem::create_directory(outside));
  Write(outside + "/keep", "keep");
  // Taken before the commands run, because a touch through the link would change the time and
  // leave the contents as they are.
  const auto mtime = std::filesystem::last_write_time(outside + "/keep");
  ASSERT_EQ(symlink(outside.c_str(), Host("/data/out").c_str()), 0);
  // In the last case the pattern finds nothing through the link, so echo prints it as typed and
  // still succeeds.
  const Case cases[] = {
      {"echo x > /data/out/new", 1, "", "sh: can't create /data/out/new"},
      {"cat /data/out/keep", 1, "", "cat: /data/out/keep"},
      {"mkdir /data/out/d", 1, "", "mkdir: can't create directory"},
      {"mkdir -p /data/out/e/f", 1, "", "mkdir: can't create directory"},
      {"touch /data/out/keep", 1, "", "touch: /data/out/keep"},
      {"cp /data/out/keep /data/copy", 1, "", "cp: can't stat"},
      {"cp /etc/hostname /data/out/", 1, "", "cp: "},
      {"mv /data/out/keep /data/moved", 1, "", "mv: can't stat"},
      {"rm /data/out/keep", 1, "", "rm: can't remove"},
      {"rm -rf /data/out/keep", 1, "", "rm: can't remove"},
      {"echo /data/out/*", 0, "/data/out/*\n", ""},
  };
  // Gives the cp into /data/out/ a source that can be read, so that its failure comes from the
  // target.
  Write(Host("/etc/hostname"), "handset\n");
  for (const auto& c : cases) Check(c);
  // The link itself is the root folder's own.
  Check({"rm -rf /data/out", 0, "", ""});
  EXPECT_FALSE(Exists(Host("/data/out")));
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(outside)) left.push_back(e.path().filename());
  // The exact listing also catches files or folders created through the link, such as "new", "d"
  // or "e".
  EXPECT_EQ(left, std::vector<std::string>{"keep"});
  EXPECT_EQ(Read(outside + "/keep"), "keep");
  EXPECT_EQ(std::filesystem::last_write_time(outside + "/keep"), mtime);
}

TEST_F(ShellTest, Uptime) {
  Result r = Sh("cat /proc/uptime");
  EXPECT_EQ(r.status, 0);
  double up = -1, idle = -1;
  char end = 0;
  // The %c takes the character straight after the second number. Three conversions with a newline
  // in end mean that exactly two numbers stand on the line.
  EXPECT_EQ(std::sscanf(r.out.c_str(), "%lf %lf%c", &up, &idle, &end), 3) << r.out;
  EXPECT_GE(up, 0.0);
  EXPECT_EQ(end, '\n');
  // With a fixed source the text can be compared exactly: 42.5 is printed with two decimals, and
  // the idle field repeats the uptime.
  plat::os::SetUptimeSource([] { return 42.5; });
  Check({"cat /proc/uptime", 0, "42.50 42.50\n", ""});
}

}  // namespace
