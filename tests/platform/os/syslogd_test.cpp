// The emulated syslogd: its options, its file, its threshold and its
// forwarding.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "syslogd_fixture.h"

namespace {

using os_test::Strings;
using os_test::SyslogdTest;

TEST_F(SyslogdTest, RecordsArgumentsAndWritesTheLogFile) {
  const Strings argv = {"/sbin/syslogd", "-n", "-S", "-m", "0", "-s", "200", "-L", "-P", "/dev/x", "-Z"};
  testing::internal::CaptureStderr();
  int id = plat::os::SyslogdStart(argv);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_GE(id, 100);
  EXPECT_NE(err.find("-Z"), std::string::npos) << err;
  EXPECT_TRUE(plat::os::SyslogdRunning());
  EXPECT_EQ(plat::os::SyslogdArgs(), argv);
  EXPECT_EQ(plat::os::SyslogPath(), plat::fs::Root() + "/var/log/messages");

  const timeval when{1709622480, 0};  // 2024-03-05 07:08:00 UTC
  ASSERT_EQ(plat::os::SetTimeOfDay(&when), 0);
  ASSERT_EQ(plat::os::SetHostName("ward-3", 6), 0);
  plat::os::OpenLog("handset", 0, LOG_USER);
  plat::os::Syslog(LOG_DEBUG, "call %d to %s", 7, "4711");
  plat::os::CloseLog();

  Strings lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The seconds run on from :00.
  ASSERT_EQ(lines[0].size(), 46u) << lines[0];
  EXPECT_EQ(lines[0].substr(0, 13), "Mar  5 07:08:") << lines[0];
  EXPECT_TRUE(isdigit(lines[0][13]) && isdigit(lines[0][14])) << lines[0];
  EXPECT_EQ(lines[0].substr(15), " ward-3 handset: call 7 to 4711");
  struct stat st {};
  ASSERT_EQ(stat(plat::os::SyslogPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SyslogdTest, LocalThresholdAndStop) {
  ASSERT_GT(plat::os::SyslogdStart({"syslogd", "-l", "7"}), 0);
  plat::os::SyslogIdent("app", LOG_INFO, "kept");
  plat::os::SyslogIdent("app", LOG_DEBUG, "dropped");
  plat::os::SyslogIdent("app", LOG_EMERG, "kept too");
  ASSERT_EQ(plat::os::SyslogdStop(), 0);
  EXPECT_FALSE(plat::os::SyslogdRunning());
  plat::os::SyslogIdent("app", LOG_ERR, "while stopped");
  errno = 0;
  EXPECT_EQ(plat::os::SyslogdStop(), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(Messages(), (Strings{"app: kept", "app: kept too"}));
}

TEST_F(SyslogdTest, RestartReplacesTheRunningOne) {
  int first = plat::os::SyslogdStart({"syslogd", "-l4"});
  plat::os::SyslogIdent("a", LOG_INFO, "dropped by -l4");
  int second = plat::os::SyslogdStart({"syslogd", "-n"});
  EXPECT_GT(second, first);
  EXPECT_EQ(plat::os::SyslogdArgs(), (Strings{"syslogd", "-n"}));
  plat::os::SyslogIdent("a", LOG_DEBUG, "kept by the default");
  EXPECT_EQ(Messages(), (Strings{"a: kept by the default"}));
}

TEST_F(SyslogdTest, BadOptionsKeepThePreviousDaemon) {
  ASSERT_GT(plat::os::SyslogdStart({"syslogd", "-l", "3"}), 0);
  const Strings bad[] = {{"syslogd", "-l"}, {"syslogd", "-l", "9"}, {"syslogd", "-l", "x"},
                         {"syslogd", "-R", "host:99999"}, {"syslogd", "-R", ":514"},
                         {"syslogd", "-Q", "8"}};
  testing::internal::CaptureStderr();
  for (const auto& argv : bad) {
    errno = 0;
    EXPECT_EQ(plat::os::SyslogdStart(argv), -1) << argv.back();
    EXPECT_EQ(errno, EINVAL);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(plat::os::SyslogdArgs(), (Strings{"syslogd", "-l", "3"}));
  plat::os::SyslogIdent("a", LOG_ERR, "still -l 3");
  plat::os::SyslogIdent("a", LOG_CRIT, "kept");
  EXPECT_EQ(Messages(), (Strings{"a: kept"}));
}

TEST_F(SyslogdTest, ConcurrentLinesArriveWhole) {
  ASSERT_GT(plat::os::SyslogdStart({"syslogd"}), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      plat::os::OpenLog(("t" + std::to_string(t)).c_str(), 0, 0);
      for (int i = 0; i < 200; ++i) plat::os::Syslog(LOG_INFO, "line %d of %d", i, t);
    });
  }
  for (auto& th : threads) th.join();
  Strings m = Messages();
  ASSERT_EQ(m.size(), 800u);
  int count[4] = {};
  for (const auto& l : m) {
    int t = -1, i = -1, t2 = -2;
    char extra;
    ASSERT_EQ(std::sscanf(l.c_str(), "t%d: line %d of %d%c", &t, &i, &t2, &extra), 3) << l;
    ASSERT_EQ(t, t2) << l;
    ASSERT_TRUE(t >= 0 && t < 4) << l;
    EXPECT_EQ(i, count[t]++) << l;  // each thread's lines in its order
  }
}

class SyslogdRemoteTest : public SyslogdTest {
 protected:
  void SetUp() override {
    SyslogdTest::SetUp();
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    SyslogdTest::TearDown();
  }
  std::string Receive() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return "";
    char buf[2048];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(SyslogdRemoteTest, ForwardsLinesWithinTheRemoteLevel) {
  const std::string dest = "127.0.0.1:" + std::to_string(port_);
  ASSERT_GT(plat::os::SyslogdStart({"syslogd", "-R", dest, "-Q", "3", "-l", "5"}), 0);
  plat::os::OpenLog("app", 0, LOG_LOCAL0);
  plat::os::Syslog(LOG_WARNING, "local only");
  plat::os::Syslog(LOG_ERR, "both");
  plat::os::Syslog(LOG_AUTH | LOG_CRIT, "own facility");
  // The first datagram is the first line within -Q 3.
  EXPECT_EQ(Receive(), "<131>app: both");
  EXPECT_EQ(Receive(), "<34>app: own facility");
  EXPECT_EQ(Messages(), (Strings{"app: local only", "app: both", "app: own facility"}));
}

TEST_F(SyslogdRemoteTest, DefaultForwardsEverythingAndStopEndsIt) {
  const std::string dest = "127.0.0.1:" + std::to_string(port_);
  ASSERT_GT(plat::os::SyslogdStart({"syslogd", "-R" + dest, "-l", "1"}), 0);
  plat::os::SyslogIdent("kvd", LOG_DAEMON | LOG_DEBUG, "not in the file");
  EXPECT_EQ(Receive(), "<31>kvd: not in the file");
  plat::os::SyslogdStop();
  plat::os::SyslogIdent("kvd", LOG_EMERG, "stopped");
  ASSERT_GT(plat::os::SyslogdStart({"syslogd", "-R", dest}), 0);
  plat::os::SyslogIdent("kvd", LOG_INFO, "again");
  EXPECT_EQ(Receive(), "<14>kvd: again");  // no facility: LOG_USER
  EXPECT_EQ(Messages(), (Strings{"kvd: again"}));
}

}  // namespace
