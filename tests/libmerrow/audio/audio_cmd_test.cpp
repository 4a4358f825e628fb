// The audio task's debug commands, typed into the shell's unix socket.
#include "libmerrow/audio/audio_cmd.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/main/voip_task.h"
#include "libmerrow/shell/cmd_shell.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "tests/libmerrow/shell_client.h"

namespace {

int Load(const int& v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }

class AudioCmdTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mMSG_MakeQue(), 0); }
  void TearDown() override {
    mCMD_Stop();
    if (shell_.joinable()) shell_.join();
    mMSG_DeleteQue();
    mAAL_FuncTraceOff();
    mAAL_RTPTraceOff();
  }
  void Type(const std::string& lines) {
    if (!shell_.joinable()) shell_ = std::thread([] { tCmdTask(nullptr); });
    merrow_testing::ShellClient c(root_.Host("/data/debug"));
    ASSERT_TRUE(c.connected());
    c.Send(lines + "x\r");
    EXPECT_TRUE(c.ReadToEnd()) << c.out();
  }

  merrow_test::TempRoot root_;
  std::thread shell_;
};

TEST_F(AudioCmdTest, TraceLevelsByNameAndAlias) {
  EXPECT_EQ(Load(vAUDIO_FuncDebug), -1);
  EXPECT_EQ(Load(vAUDIO_RTPDebug), 0);
  Type("aal_trace_on 7\rrtp_trace_on 3\r");
  EXPECT_EQ(Load(vAUDIO_FuncDebug), 7);
  EXPECT_EQ(Load(vAUDIO_RTPDebug), 3);
  Type("atf\rrtf\r");
  EXPECT_EQ(Load(vAUDIO_FuncDebug), -1);
  EXPECT_EQ(Load(vAUDIO_RTPDebug), 0);
  Type("atn 9\rrtn 2\r");
  EXPECT_EQ(Load(vAUDIO_FuncDebug), 9);
  EXPECT_EQ(Load(vAUDIO_RTPDebug), 2);
  Type("aal_trace_off\rrtp_trace_off\r");
  EXPECT_EQ(Load(vAUDIO_FuncDebug), -1);
  EXPECT_EQ(Load(vAUDIO_RTPDebug), 0);
}

}  // namespace
