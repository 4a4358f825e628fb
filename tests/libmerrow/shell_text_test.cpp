// Text entries of the debug shell: functions that get the typed texts, and
// the program's platform commands that the shell task registers.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/main/voip_task.h"
#include "libmerrow/shell/cmd_shell.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "tests/libmerrow/shell_client.h"

namespace {

std::mutex g_mu;
std::vector<std::vector<std::string>> g_calls;

long Record(int argc, const char* const argv[]) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_calls.emplace_back(argv, argv + argc);
  return argc;
}

std::vector<std::vector<std::string>> Calls() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_calls;
}

using Client = merrow_testing::ShellClient;

class ShellTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> lk(g_mu);
    g_calls.clear();
  }
  void TearDown() override {
    if (!shell_.joinable()) return;
    mCMD_Stop();
    shell_.join();
  }

  merrow_test::TempRoot root_;
  std::thread shell_;
};

TEST_F(ShellTextTest, TextEntriesGetTheTypedTextsQuotedOrNot) {
  mCMD_Init();
  mCMD_Add("tany", reinterpret_cast<void*>(&Record), eCMD_TextFunction, -1);
  mCMD_Add("tone", reinterpret_cast<void*>(&Record), eCMD_TextFunction, 1);
  shell_ = std::thread([] { mCMD_Task("unix", 0, nullptr); });
  Client c(root_.Host("/data/debug"));
  ASSERT_TRUE(c.connected());
  c.Send("tany wifi \"a b\" 0x10 'q,r' 5\r"
         "tany\r"
         "tone\r"
         "tone a b\r"
         "tone MMI\r"
         "h\r"
         "x\r");
  ASSERT_TRUE(c.ReadToEnd()) << c.out();
  const std::vector<std::vector<std::string>> expected = {
      {"wifi", "a b", "0x10", "q,r", "5"},
      {},
      {"MMI"},
  };
  EXPECT_EQ(Calls(), expected);
  for (const char* text : {"\r\nreturn value = 5\r\n", "\r\nreturn value = 0\r\n",
                           "\r\nreturn value = 1\r\n", "\ntone() needs 1 arguments.",
                           "function tany();\r\n", "function tone();\r\n"}) {
    EXPECT_NE(c.out().find(text), std::string::npos) << text << "\n" << c.out();
  }
}

TEST_F(ShellTextTest, ShellTaskRegistersThePlatformCommandsAfterItsOwn) {
  shell_ = std::thread([] { tCmdTask(nullptr); });
  Client c(root_.Host("/data/debug"));
  ASSERT_TRUE(c.connected());
  c.Send("platform_texts 'MMI' one\rh\rx\r");
  ASSERT_TRUE(c.ReadToEnd()) << c.out();
  EXPECT_EQ(merrow_test::PlatformInitCalls(), 1);
  const std::vector<std::vector<std::string>> expected = {{"MMI", "one"}};
  EXPECT_EQ(merrow_test::PlatformTextCalls(), expected);
  const size_t own = c.out().find("function msg_trace_on();");
  const size_t platform = c.out().find("function platform_texts();");
  ASSERT_NE(own, std::string::npos) << c.out();
  ASSERT_NE(platform, std::string::npos) << c.out();
  EXPECT_LT(own, platform);
}

}  // namespace
