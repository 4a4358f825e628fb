#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "os_fixture.h"

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result Sh(const std::string& line) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = plat::os::RunCommand(line);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  return {status, out, err};
}

class ShellTest : public os_test::OsTest {
 protected:
  void SetUp() override {
    OsTest::SetUp();
    plat::os::SetInitRequestHook([this](plat::os::InitRequest r) { requests_.push_back(r); });
  }
  std::vector<plat::os::InitRequest> requests_;
};

struct Case {
  const char* line;
  int status;
  const char* out;  // exact stdout
  const char* err;  // a part of stderr ("" when it must be empty)
};

void Check(const Case& c) {
  Result r = Sh(c.line);
  EXPECT_EQ(r.status, c.status) << c.line << "\n" << r.err;
  EXPECT_EQ(r.out, c.out) << c.line;
  if (*c.err == '\0')
    EXPECT_EQ(r.err, "") << c.line;
  else
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.line << ": " << r.err;
}

TEST_F(ShellTest, WordsAndQuoting) {
  const Case cases[] = {
      {"echo hello   world", 0, "hello world\n", ""},
      {"echo 'a  b' \"c d\" e\\ f", 0, "a  b c d e f\n", ""},
      {"echo 'a;b|c&&d $HOME `x`'", 0, "a;b|c&&d $HOME `x`\n", ""},
      {"echo a\\;b \"q\\\"q\" 'it'\\''s'", 0, "a;b q\"q it's\n", ""},
      {"echo 5$ \"\"", 0, "5$ \n", ""},
      {"echo -n x", 0, "x", ""},
      {"echo", 0, "\n", ""},
      {"", 0, "", ""},
      {"   # nothing to run", 0, "", ""},
      {"echo a#b # comment", 0, "a#b\n", ""},
      {"echo '/data/*' /data/none/*", 0, "/data/* /data/none/*\n", ""},
  };
  for (const auto& c : cases) Check(c);
}

TEST_F(ShellTest, UnsupportedSyntaxIsRefusedAndRunsNothing) {
  const Case cases[] = {
      {"echo a; reboot", 127, "", "sh: unsupported: ;"},
      {"echo a && reboot", 127, "", "sh: unsupported: &&"},
      {"false || reboot", 127, "", "sh: unsupported: ||"},
      {"cat /etc/hostname | reboot", 127, "", "sh: unsupported: |"},
      {"echo `reboot`", 127, "", "sh: unsupported: `"},
      {"echo \"`reboot`\"", 127, "", "sh: unsupported: `"},
      {"echo $(reboot)", 127, "", "sh: unsupported: $"},
      {"echo \"$HOME\"", 127, "", "sh: unsupported: $"},
      {"reboot &", 127, "", "sh: unsupported: &"},
      {"cat < /etc/hostname", 127, "", "sh: unsupported: <"},
      {"(reboot)", 127, "", "sh: unsupported: ("},
      {"reboot\nreboot", 127, "", "sh: unsupported: newline"},
      {"echo hi > /data/x 2>&1", 127, "", "sh: unsupported: >&"},
      {"echo hi 3> /data/x", 127, "", "sh: unsupported: 3>"},
      {"echo 'open", 2, "", "sh: syntax error: unterminated"},
      {"echo \"open", 2, "", "sh: syntax error: unterminated"},
      {"echo hi >", 2, "", "sh: syntax error: missing redirection target"},
  };
  for (const auto& c : cases) Check(c);
  EXPECT_TRUE(requests_.empty());
  EXPECT_FALSE(Exists(Host("/data/x")));
}

TEST_F(ShellTest, CommandsThatAreNotHere) {
  const Case cases[] = {
      {"frobnicate --all", 127, "", "sh: frobnicate: not found"},
      {"/bin/sh -c reboot", 127, "", "sh: /bin/sh: not found"},
      {"/home/bin/reboot", 127, "", "sh: /home/bin/reboot: not found"},
      {"mount -t jffs2 /dev/mtdblock3 /data", 0, "", "sh: mount: emulated"},
      {"umount /data", 0, "", "sh: umount: emulated"},
      {"losetup /dev/loop0 /data/img", 0, "", "sh: losetup: emulated"},
      {"/sbin/ifconfig eth0 10.0.0.2 up", 0, "", "sh: /sbin/ifconfig: emulated"},
      {"route add default gw 10.0.0.1", 0, "", "sh: route: emulated"},
      {"/home/setkey -f /etc/ipsec.conf", 0, "", "sh: /home/setkey: emulated"},
      {"setkey -F", 0, "", "sh: setkey: emulated"},
      {"ping -c 1 10.0.0.1", 0, "", "sh: ping: emulated"},
  };
  for (const auto& c : cases) Check(c);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(ShellTest, SystemRequests) {
  EXPECT_EQ(Sh("reboot").status, 0);
  EXPECT_EQ(Sh("/sbin/halt").status, 0);
  EXPECT_EQ(Sh("poweroff").status, 0);
  using plat::os::InitRequest;
  EXPECT_EQ(requests_, (std::vector<InitRequest>{InitRequest::kReboot, InitRequest::kSystemStop,
                                                 InitRequest::kSystemStop}));
}

TEST_F(ShellTest, RedirectionAndFiles) {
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
  EXPECT_EQ(Read(Host("/data/y")), "");
  EXPECT_FALSE(Exists(Host("/data/b")));
  EXPECT_FALSE(Exists(Host("/data/moved")));
  EXPECT_TRUE(Exists(Host("/data/a/t")));
  EXPECT_EQ(Read(Host("/data/a/x")), "3\n");
}

TEST_F(ShellTest, PatternsExpandInsideTheRoot) {
  for (const char* f : {"/data/sms/1", "/data/sms/2", "/data/sms/.keep"}) Write(Host(f), "x");
  Check({"echo /data/sms/*", 0, "/data/sms/1 /data/sms/2\n", ""});
  Check({"echo /data/sms/[2]", 0, "/data/sms/2\n", ""});
  Check({"rm -f /data/sms/*", 0, "", ""});
  EXPECT_FALSE(Exists(Host("/data/sms/1")));
  EXPECT_TRUE(Exists(Host("/data/sms/.keep")));

  // Pattern characters in the root folder's own name match literally.
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(dir_ + "/r[1]*", &err)) << err;
  ASSERT_TRUE(plat::fs::MakeLayout(&err)) << err;
  Write(Host("/data/sms/3"), "x");
  Check({"echo /data/sms/*", 0, "/data/sms/3\n", ""});
}

TEST_F(ShellTest, NothingEscapesTheRoot) {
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
  std::filesystem::create_directories(root_ + "/a/b/c/d");
  ASSERT_EQ(chdir((root_ + "/a/b/c/d").c_str()), 0);
  for (const auto& l : lines) Sh(l);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_FALSE(Exists("/tmp/escape-" + tag));
  EXPECT_FALSE(Exists("/tmp/escape-dir-" + tag));
  EXPECT_FALSE(Exists("/tmp/escape-touch-" + tag));
  EXPECT_EQ(Read(outside), "keep");
  EXPECT_TRUE(Exists(root_));

  Check({"rm -rf /", 1, "", "rm: refusing to remove '/'"});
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
  const auto mtime = std::filesystem::last_write_time(outside + "/keep");
  ASSERT_EQ(symlink(outside.c_str(), Host("/data/out").c_str()), 0);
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
  Write(Host("/etc/hostname"), "handset\n");
  for (const auto& c : cases) Check(c);
  // The link itself is the root folder's own.
  Check({"rm -rf /data/out", 0, "", ""});
  EXPECT_FALSE(Exists(Host("/data/out")));
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(outside)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"keep"});
  EXPECT_EQ(Read(outside + "/keep"), "keep");
  EXPECT_EQ(std::filesystem::last_write_time(outside + "/keep"), mtime);
}

TEST_F(ShellTest, DeviceWritesGoThroughTheHook) {
  Check({"echo 1 > /dev/watchdog", 1, "", "sh: can't create /dev/watchdog"});
  EXPECT_FALSE(Exists(Host("/dev/watchdog")));

  std::vector<std::pair<std::string, std::string>> writes;
  plat::os::SetDeviceWriteHook([&](const std::string& path, const std::string& data) {
    writes.emplace_back(path, data);
    return path == "/dev/broken" ? -EIO : 0;
  });
  Check({"echo 1 > /dev/watchdog", 0, "", ""});
  Check({"echo -n 5 >> /proc/sys/kvd/../kvd/debug", 0, "", ""});
  Check({"echo x > /dev/broken", 1, "", "sh: can't create /dev/broken: Input/output error"});
  EXPECT_EQ(writes, (std::vector<std::pair<std::string, std::string>>{
                        {"/dev/watchdog", "1\n"}, {"/proc/sys/kvd/debug", "5"}, {"/dev/broken", "x\n"}}));
  EXPECT_FALSE(Exists(Host("/dev/watchdog")));
}

TEST_F(ShellTest, UptimeAndHostName) {
  Result r = Sh("cat /proc/uptime");
  EXPECT_EQ(r.status, 0);
  double up = -1, idle = -1;
  char end = 0;
  EXPECT_EQ(std::sscanf(r.out.c_str(), "%lf %lf%c", &up, &idle, &end), 3) << r.out;
  EXPECT_GE(up, 0.0);
  EXPECT_EQ(end, '\n');
  plat::os::SetUptimeSource([] { return 42.5; });
  Check({"cat /proc/uptime", 0, "42.50 42.50\n", ""});

  char host_before[256] = {};
  gethostname(host_before, sizeof host_before - 1);
  Check({"hostname", 0, "localhost\n", ""});
  Check({"hostname ward-3", 0, "", ""});
  Check({"hostname", 0, "ward-3\n", ""});
  const std::string too_long = "hostname " + std::string(65, 'h');
  Check({too_long.c_str(), 1, "", "hostname: sethostname: File name too long"});
  Check({"hostname -F /etc/x", 1, "", "usage: hostname"});
  char host_after[256] = {};
  gethostname(host_after, sizeof host_after - 1);
  EXPECT_STREQ(host_after, host_before);
}

TEST_F(ShellTest, HistoryKeepsTheLastLines) {
  Sh("frob; x");
  Sh("echo one > /dev/null");
  auto h = plat::os::CommandHistory();
  ASSERT_GE(h.size(), 2u);
  EXPECT_EQ(h[h.size() - 2], "frob; x");
  EXPECT_EQ(h.back(), "echo one > /dev/null");
  for (int i = 0; i < 300; ++i) plat::os::RunCommand("echo " + std::to_string(i) + " > /dev/null");
  h = plat::os::CommandHistory();
  ASSERT_EQ(h.size(), 256u);
  EXPECT_EQ(h.front(), "echo 44 > /dev/null");
  EXPECT_EQ(h.back(), "echo 299 > /dev/null");
}

}  // namespace
