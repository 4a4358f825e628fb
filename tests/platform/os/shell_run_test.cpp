// The shell's runner: refused lines run nothing, command words reach the
// registry, output reaches the redirections and the device writer, and
// every line is kept in the history.
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "shell_fixture.h"

namespace {

using os_test::Case;
using os_test::Check;
using os_test::Sh;
using os_test::ShellTest;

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

// The folders of the system's own commands name the builtins; any other
// folder, or a deeper one, does not.
TEST_F(ShellTest, SystemFoldersNameTheBuiltins) {
  const Case cases[] = {
      {"/bin/echo hi", 0, "hi\n", ""},
      {"/usr/bin/echo -n x", 0, "x", ""},
      {"/sbin/mount /data", 0, "", "sh: /sbin/mount: emulated"},
      {"/usr/sbin/setkey -F", 0, "", "sh: /usr/sbin/setkey: emulated"},
      {"/bin/frob", 127, "", "sh: /bin/frob: not found"},
      {"/bin/sub/echo x", 127, "", "sh: /bin/sub/echo: not found"},
      {"/usr/local/bin/echo x", 127, "", "sh: /usr/local/bin/echo: not found"},
      {"/sbin//home/setkey", 127, "", "sh: /sbin//home/setkey: not found"},
      {"/sbin/", 127, "", "sh: /sbin/: not found"},
  };
  for (const auto& c : cases) Check(c);
}

// Redirections are opened before the command runs: one that fails runs
// nothing.
TEST_F(ShellTest, FailedRedirectionRunsNothing) {
  const Case cases[] = {
      {"reboot > /data/none/x", 1, "", "sh: can't create /data/none/x"},
      {"halt 2> /dev/watchdog", 1, "", "sh: can't create /dev/watchdog: No such device"},
      {"reboot > /data/x 2> /data/none/y", 1, "", "sh: can't create /data/none/y"},
  };
  for (const auto& c : cases) Check(c);
  EXPECT_TRUE(requests_.empty());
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
