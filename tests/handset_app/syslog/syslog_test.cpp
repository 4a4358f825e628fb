// The system log: the threshold of the last start, the argument vector
// syslogd gets, the idents, and the lines of absent processes.
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/syslog/syslog.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "tests/support/temp_root.h"

namespace {

using Strings = std::vector<std::string>;

const Strings kFixedArgs = {"syslogd", "-n", "-S", "-m", "0", "-s", "32", "-L", "-P", "/dev/ttyS1"};

Strings With(Strings tail) {
  Strings all = kFixedArgs;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

class SyslogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
  }
  void TearDown() override {
    SyslogdStop();
    if (plat::os::SyslogdRunning()) plat::os::SyslogdStop();
  }

  static std::string Log() {
    std::ifstream in(plat::os::SyslogPath());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }

  handset_testing::TempRoot root_{"test_syslog"};
};

TEST_F(SyslogTest, NothingIsLoggedBeforeTheFirstStart) {
  // Even with a daemon running, the threshold is the one our start sets.
  ASSERT_GT(plat::os::SyslogdStart({"syslogd"}), 0);
  EXPECT_EQ(syslog_Threshold(), -1);
  orvex_syslog("Voip", LOG_EMERG, "too early %d", 1);
  ProcessSyslog(39, LOG_EMERG, "too early %d", 2);
  EXPECT_FALSE(Logged("too early")) << Log();
}

struct StartCase {
  int local;
  int remote;
  const char* server;
  Strings argv;
  int threshold;
};

TEST_F(SyslogTest, StartSetsTheThresholdAndTheArguments) {
  const StartCase cases[] = {
      {3, 6, nullptr, kFixedArgs, 6},
      {4, 1, nullptr, kFixedArgs, 4},
      {7, 0, "127.0.0.1", With({"-R", "127.0.0.1"}), 7},
      {2, 5, "127.0.0.1:5514", With({"-R", "127.0.0.1:5514", "-Q", "5"}), 5},
      {1, 3, "", kFixedArgs, 3},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.local << "," << c.remote << "," << (c.server ? c.server : "null"));
    SyslogdStart(c.local, c.remote, c.server);
    EXPECT_EQ(plat::os::SyslogdArgs(), c.argv);
    EXPECT_EQ(syslog_Threshold(), c.threshold);
    const std::string tag = std::to_string(c.local) + "-" + std::to_string(c.remote);
    orvex_syslog("Voip", c.threshold, "within %s", tag.c_str());
    if (c.threshold < LOG_DEBUG) orvex_syslog("Voip", c.threshold + 1, "above %s", tag.c_str());
    EXPECT_TRUE(Logged(" Voip: within " + tag + "\n")) << Log();
    EXPECT_FALSE(Logged("above " + tag)) << Log();
    SyslogdStop();
  }
}

TEST_F(SyslogTest, StopEndsLoggingAndRestartReplacesTheDaemon) {
  SyslogdStart(7, 0, nullptr);
  SyslogdStop();
  EXPECT_EQ(syslog_Threshold(), -1);
  EXPECT_FALSE(plat::os::SyslogdRunning());
  orvex_syslog("Voip", LOG_ERR, "after the stop");

  SyslogdRestart(2, 4, "127.0.0.1");
  EXPECT_TRUE(plat::os::SyslogdRunning());
  EXPECT_EQ(syslog_Threshold(), 4);
  EXPECT_EQ(plat::os::SyslogdArgs(), With({"-R", "127.0.0.1", "-Q", "4"}));
  orvex_syslog("MMI SETTINGS", LOG_WARNING, "after the restart");
  EXPECT_TRUE(Logged(" MMI SETTINGS: after the restart\n")) << Log();
  EXPECT_FALSE(Logged("after the stop")) << Log();
}

TEST_F(SyslogTest, RefusedStartKeepsTheThresholdAndTheDaemon) {
  SyslogdStart(3, 0, nullptr);
  testing::internal::CaptureStderr();
  SyslogdStart(7, 9, "127.0.0.1");  // syslogd knows no remote level 9
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("fork: syslogd: "), std::string::npos) << err;
  EXPECT_EQ(syslog_Threshold(), 3);
  EXPECT_EQ(plat::os::SyslogdArgs(), kFixedArgs);
  orvex_syslog("Voip", LOG_ERR, "still logged");
  EXPECT_TRUE(Logged(" Voip: still logged\n")) << Log();
}

TEST_F(SyslogTest, ProcessLinesCarryTheProcessName) {
  SyslogdStart(6, 0, nullptr);
  testing::internal::CaptureStdout();
  ProcessSyslog(39, LOG_INFO, "joined %s", "ssid-1");
  ProcessSyslog(60, LOG_INFO, "virtual %d", 60);
  ProcessSyslog(40, LOG_DEBUG, "too detailed");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ACCVIR : virtual 60");
  EXPECT_TRUE(Logged(" WIFI: joined ssid-1\n")) << Log();
  EXPECT_FALSE(Logged("virtual")) << Log();
  EXPECT_FALSE(Logged("too detailed")) << Log();
}

TEST_F(SyslogTest, LevelsOutsideTheSyslogRangeAreNotWritten) {
  SyslogdStart(7, 0, nullptr);
  orvex_syslog("Voip", -1, "negative");
  orvex_syslog("Voip", 8, "eight");
  EXPECT_FALSE(Logged("negative")) << Log();
  EXPECT_FALSE(Logged("eight")) << Log();
}

}  // namespace
