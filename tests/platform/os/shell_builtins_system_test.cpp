// The shell's system builtins: the host name, reboot, halt and poweroff
// through their seams.
#include <unistd.h>

#include <string>
#include <vector>

#include "shell_fixture.h"

namespace {

using os_test::Check;
using os_test::Sh;
using os_test::ShellTest;

TEST_F(ShellTest, SystemRequests) {
  EXPECT_EQ(Sh("reboot").status, 0);
  EXPECT_EQ(Sh("/sbin/halt").status, 0);
  EXPECT_EQ(Sh("poweroff").status, 0);
  using plat::os::InitRequest;
  // halt and poweroff both ask for a system stop, and "/sbin/halt" is found by its last part. The
  // fixture's hook collects the requests, so none goes to init's socket.
  EXPECT_EQ(requests_, (std::vector<InitRequest>{InitRequest::kReboot, InitRequest::kSystemStop,
                                                 InitRequest::kSystemStop}));
}

TEST_F(ShellTest, HostName) {
  char host_before[256] = {};
  // One byte less than the buffer, so that its last zero stays as terminator even if the name is
  // cut.
  gethostname(host_before, sizeof host_before - 1);
  Check({"hostname", 0, "localhost\n", ""});
  Check({"hostname ward-3", 0, "", ""});
  Check({"hostname", 0, "ward-3\n", ""});
  // One character over Linux's limit of 64. The string has a name because Case keeps a bare
  // pointer into it.
  const std::string too_long = "hostname " + std::string(65, 'h');
  Check({too_long.c_str(), 1, "", "hostname: sethostname: File name too long"});
  Check({"hostname -F /etc/x", 1, "", "usage: hostname"});
  char host_after[256] = {};
  gethostname(host_after, sizeof host_after - 1);
  EXPECT_STREQ(host_after, host_before);
}

}  // namespace
