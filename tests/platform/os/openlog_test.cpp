// The handset's openlog/syslog/closelog: identity per thread, one bounded
// line per call.
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "syslogd_fixture.h"

namespace {

using os_test::Strings;
using OpenLogTest = os_test::SyslogdTest;

TEST_F(OpenLogTest, IdentIsPerThread) {
  ASSERT_GT(plat::os::SyslogdStart({"syslogd"}), 0);
  plat::os::OpenLog("main", 0, 0);
  // The thread sets an ident and LOG_PID of its own. Main's next line must still start with "main"
  // and carry no pid.
  std::thread t([] {
    plat::os::OpenLog("kvd", LOG_PID, LOG_KERN);
    plat::os::Syslog(LOG_INFO, "from the driver");
  });
  // Joined before main logs, which fixes the order of the messages compared below.
  t.join();
  plat::os::Syslog(LOG_INFO, "from main");
  plat::os::SyslogIdent("chimora", LOG_INFO, "explicit");
  plat::os::CloseLog();
  plat::os::Syslog(LOG_INFO, "after close");
  EXPECT_EQ(Messages(), (Strings{"kvd[" + std::to_string(getpid()) + "]: from the driver",
                                 "main: from main", "chimora: explicit",
                                 std::string(program_invocation_short_name) + ": after close"}));
}

TEST_F(OpenLogTest, MessagesStayOneBoundedLine) {
  ASSERT_GT(plat::os::SyslogdStart({"syslogd"}), 0);
  plat::os::OpenLog("x", 0, 0);
  // The inner newline comes out as "^J" and the last one is dropped, so the forged text can't
  // begin a log line of its own.
  plat::os::Syslog(LOG_INFO, "%s", "forged\nMar  5 07:08:00 localhost root: hi\n");
  // Of the 3000 characters 1023 are kept, not counting the "x: " in front.
  plat::os::Syslog(LOG_INFO, "%s", std::string(3000, 'a').c_str());
  // %m takes its text from errno, and the call must leave errno as it found it.
  errno = ENOENT;
  plat::os::Syslog(LOG_ERR, "open: %m");
  EXPECT_EQ(errno, ENOENT);
  Strings m = Messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], "x: forged^JMar  5 07:08:00 localhost root: hi");
  EXPECT_EQ(m[1], "x: " + std::string(1023, 'a'));
  EXPECT_EQ(m[2], "x: open: No such file or directory");
}
}  // namespace
