// The main task's and the adaptation's debug commands, typed into the
// shell's unix socket as a developer would, and the call generator.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/transport/hal_ping.h"
#include "libmerrow/h323/config/hcm_cfg.h"
#include "libmerrow/main/hcm_cmd.h"
#include "libmerrow/main/hcm_main.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/main/voip_task.h"
#include "libmerrow/shell/cmd_shell.h"
#include "libmerrow/probe/traceroute.h"
#include "platform/board/clock.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "tests/libmerrow/shell_client.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;

// ---- A call manager that the commands drive ---------------------------

std::mutex g_mu;
// Every key event in the order it came, presses and releases alike, guarded by g_mu like the other
// state here.
std::vector<std::pair<int, int>> g_keys;  // event, code
bool g_active = false;
bool g_answer = true;   // a call key press makes the call active
// Raised by StoreKey when a call connects; the call generator reads and sets it through the ops.
int g_call_gen_flag = 0;
int g_calls = 0;
// Numbers as counted by g_calls, so the first call is 1.
std::vector<int> g_fail_calls;  // calls that never connect
// With 0 no call matches, since g_calls is at least 1 when it is compared.
int g_stop_in_call = 0;         // cg_stop typed during this call

bool IsActive() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_active;
}
int GetFlag() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_call_gen_flag;
}
void SetFlag(int f) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_call_gen_flag = f;
}
// Plays the call manager's key input. A press of the call key starts a call if g_answer is set, a
// press of the end key ends it, and any other event, releases included, is only recorded.
void StoreKey(uint8_t event, uint8_t code) {
  bool stop = false;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_keys.emplace_back(event, code);
    if (event == kHCM_KeyPress && code == kHCM_KeyCall && g_answer) {
      ++g_calls;
      g_active = true;
      // A listed call becomes active but leaves the flag alone, which the generator counts as a
      // failed set-up. With {2}, calls 1 and 3 raise the flag and call 2 does not.
      if (std::find(g_fail_calls.begin(), g_fail_calls.end(), g_calls) == g_fail_calls.end()) {
        g_call_gen_flag = 1;
      }
      stop = g_calls == g_stop_in_call;
    }
    if (event == kHCM_KeyPress && code == kHCM_KeyEnd) g_active = false;
  }
  // Called after the lock is released: g_mu is not recursive, so a command that came back through
  // GetFlag or SetFlag on this thread would block for good.
  if (stop) mHCM_CmdStopCallGen();
}

std::vector<std::pair<int, int>> Keys() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_keys;
}

// Steps the virtual board clock while it lives, so that the commands'
// waits pass quickly.
class ClockPump {
 public:
  // The clock is made virtual before the thread starts. Each round adds 10 ms of board time for
  // about 0.2 ms of real time, so waits pass up to about 50 times faster.
  ClockPump() {
    Clock::SetVirtual(true);
    thread_ = std::thread([this] {
      while (!stop_) {
        Clock::Advance(10 * kMillis);
        usleep(200);
      }
    });
  }
  ~ClockPump() {
    // The thread is joined before the clock goes back to real time, so no Advance can come after
    // the switch.
    stop_ = true;
    thread_.join();
    Clock::SetVirtual(false);
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

using Client = merrow_testing::ShellClient;

// The library's shared words, read and written as its threads do.
int Load(const int& v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }
void Store(int& v, int value) { __atomic_store_n(&v, value, __ATOMIC_RELAXED); }

std::vector<std::string> Lines() {
  std::vector<std::string> out;
  for (const std::string& l : merrow_test::SyslogLines()) {
    // Cuts at the first colon and space, which drops the ident and level; a line without them is
    // kept whole.
    const size_t at = l.find(": ");
    out.push_back(at == std::string::npos ? l : l.substr(at + 2));
  }
  return out;
}
// Compares whole lines, not parts of them, so the expected text must be complete.
bool Logged(const std::string& text) {
  const std::vector<std::string> lines = Lines();
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}
bool WaitLogged(const std::string& text) {
  // Up to 20000 sleeps of 1 ms, thus at least 20 seconds of real time before giving up, whatever
  // the board clock does.
  for (int i = 0; i < 20000; ++i) {
    if (Logged(text)) return true;
    usleep(1000);
  }
  return false;
}

// The next message of a queue: type and sub type, or -1/-1.
std::pair<int, int> Next(int queue) {
  mMSG_MsgHdr hdr{};
  // Anything but exactly one header's worth counts as no message, so -1/-1 also stands for a
  // message of another length.
  if (mMSG_QueRecvNoWait(queue, &hdr, sizeof hdr) != static_cast<int>(sizeof hdr)) return {-1, -1};
  return {static_cast<int>(hdr.type), static_cast<int>(hdr.subType)};
}

class HcmCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mMSG_MakeQue(), 0);
    merrow_test::ClearSyslogLines();
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_keys.clear();
      g_active = false;
      g_answer = true;
      g_call_gen_flag = 0;
      g_calls = 0;
      g_fail_calls.clear();
      g_stop_in_call = 0;
    }
    HCM_CallMgrOps ops;
    ops.isActive = IsActive;
    ops.getCallGenFlag = GetFlag;
    ops.setCallGenFlag = SetFlag;
    ops.storeKey = StoreKey;
    mHCM_SetCallMgrOps(&ops);
    vHAL_FuncDebug = 0;
    mHCM_Init();
  }
  void TearDown() override {
    // The shell task is stopped and joined before the ops and the queues go, so no typed command
    // can still be using them. A thread left joinable would also end the whole program when shell_
    // is destroyed.
    mCMD_Stop();
    if (shell_.joinable()) shell_.join();
    mHCM_SetCallMgrOps(nullptr);
    mMSG_DeleteQue();
    vHAL_FuncDebug = 0;
    mHCM_Init();
  }
  // Types the lines into one session of the shell task; its output.
  std::string Type(const std::string& lines) {
    // The shell task starts with the first call and serves the later ones of the same test, each
    // in a session of its own. Tests that call the commands directly never start it.
    if (!shell_.joinable()) shell_ = std::thread([] { tCmdTask(nullptr); });
    Client c(root_.Host("/data/debug"));
    EXPECT_TRUE(c.connected());
    if (!c.connected()) return "";
    // The added x ends the session, so that ReadToEnd comes to an end. Each line passed in must
    // close with its own \r, or the x would join the last command: "si\r" is sent as "si\rx\r".
    c.Send(lines + "x\r");
    EXPECT_TRUE(c.ReadToEnd()) << c.out();
    return c.out();
  }

  merrow_test::TempRoot root_;
  std::thread shell_;
};

TEST_F(HcmCmdTest, SysInitGoesToTheMainTheAudioAndTheQosQueues) {
  Type("si\r");
  // Each queue must hold exactly one message: the second read finds it empty.
  for (int q : {eMSG_QueHCM, eMSG_QueAAL, eMSG_QueQOS}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(Next(q), std::make_pair(static_cast<int>(mtSYSINIT), 0));
    EXPECT_EQ(Next(q), std::make_pair(-1, -1));
  }
  for (const char* q : {"HCM", "AAL", "QOS"}) {
    EXPECT_TRUE(Logged(std::string("mHCM_CmdSysInit: Sent mtSYSINIT msg to ") + q)) << q;
  }
}

TEST_F(HcmCmdTest, AFailedQueueIsReportedAndTheNextOnesAreStillTried) {
  mMSG_DeleteTQue(eMSG_QueAAL);
  // One failed queue makes the result -1, although the other two sends succeed.
  EXPECT_EQ(mHCM_CmdSysInit(), -1);
  EXPECT_TRUE(Logged("mHCM_CmdSysInit: Failed to send SYSINIT message to AAL"));
  EXPECT_FALSE(Logged("mHCM_CmdSysInit: Sent mtSYSINIT msg to AAL"));
  EXPECT_EQ(Next(eMSG_QueHCM), std::make_pair(static_cast<int>(mtSYSINIT), 0));
  EXPECT_EQ(Next(eMSG_QueQOS), std::make_pair(static_cast<int>(mtSYSINIT), 0));
}

TEST_F(HcmCmdTest, TraceLevelsOfTheModules) {
  // Two different levels show that each command reaches its own module only; vtn and vtf below
  // change both at once.
  Type("hctn 8\rhatn 5\r");
  EXPECT_EQ(Load(vHCM_FuncDebug), 8);
  EXPECT_EQ(Load(vHAL_FuncDebug), 5);
  // Off is stored as -1, not as 0, the level from which the fixture starts vHAL_FuncDebug.
  Type("hcm_trace_off\rhal_trace_off\r");
  EXPECT_EQ(Load(vHCM_FuncDebug), -1);
  EXPECT_EQ(Load(vHAL_FuncDebug), -1);
  Type("vtn 4\r");
  EXPECT_EQ(Load(vHCM_FuncDebug), 4);
  EXPECT_EQ(Load(vHAL_FuncDebug), 4);
  Type("vtf\r");
  EXPECT_EQ(Load(vHCM_FuncDebug), -1);
  EXPECT_EQ(Load(vHAL_FuncDebug), -1);
}

TEST_F(HcmCmdTest, HookCommandsGoToTheAudioTask) {
  // The queue keeps the order of typing: hf gives the speaker-on message, hn the speaker-off one.
  Type("hf\rhn\r");
  EXPECT_EQ(Next(eMSG_QueAAL), std::make_pair(static_cast<int>(mtSWHOOK), static_cast<int>(stSPEAKERON)));
  EXPECT_EQ(Next(eMSG_QueAAL), std::make_pair(static_cast<int>(mtSWHOOK), static_cast<int>(stSPEAKEROFF)));
  EXPECT_TRUE(Logged("sendAudMsgH: Sent msg to AAL"));
}

TEST_F(HcmCmdTest, LoginAndLogoffCommandsPostToTheMainTask) {
  Type("login 2001 pw7\rlogoff\rlogoff_reset\r");
  EXPECT_EQ(Next(eMSG_QueHCM),
            std::make_pair(static_cast<int>(mtLOCALKEYS), static_cast<int>(stLOCKEYSWINFO)));
  EXPECT_EQ(Next(eMSG_QueHCM), std::make_pair(static_cast<int>(mtCONTROL), static_cast<int>(stLOGOFF)));
  EXPECT_EQ(Next(eMSG_QueHCM), std::make_pair(static_cast<int>(mtCONTROL), static_cast<int>(stRESET)));
  // Too long a password is refused and nothing is posted.
  EXPECT_EQ(mHCM_CmdLocalKeys("2001", "123456789012"), -1);
  // A null password is refused as well, and the empty queue checked next covers both refusals.
  EXPECT_EQ(mHCM_CmdLocalKeys("2001", nullptr), -1);
  EXPECT_EQ(Next(eMSG_QueHCM), std::make_pair(-1, -1));
}

TEST_F(HcmCmdTest, NsmTestSetsTheRequestTypeAndAsksTheMainTask) {
  // Starts from 0, so the 3 found afterwards can only come from the command.
  Store(g_ras_term_info.switchInfoRequestIndex, 0);
  Type("hal_nsm_test 3\r");
  EXPECT_EQ(Load(g_ras_term_info.switchInfoRequestIndex), 3);
  EXPECT_EQ(Next(eMSG_QueHCM), std::make_pair(static_cast<int>(mtCONTROL), static_cast<int>(stFEATBTN)));
  // The 24 octets are a bare header: the request type travels in the shared endpoint record and
  // not in the message.
  EXPECT_TRUE(Logged("mHAL_NSMTest: msg(mtCONTROL/stFEATBTN) sent, length = 24"));
}

// The ping and traceroute commands reach the call server's probes: the
// ping with its test count and interval, the traceroute running to its
// answer (which finds no signalling channel to go to).
TEST_F(HcmCmdTest, PingAndTracerouteCommandsReachTheirEngines) {
  Type("hal_ping_debug \"on\"\rhal_tr_debug 1\r");
  EXPECT_EQ(mHAL_pgdebugOn(), 1);
  EXPECT_EQ(mHAL_TrdebugOn(), 1);
  Type("hal_ping_debug \"off\"\rhal_tr_debug 0\r");
  EXPECT_EQ(mHAL_pgdebugOn(), 0);
  EXPECT_EQ(mHAL_TrdebugOn(), 0);
  // An empty address is answered at once, so no ping thread outlives the test.
  Type("hal_ping_test \"\"\r");
  // Only the address was typed; the count of 2 and the interval of 10 are the command's own.
  EXPECT_TRUE(Logged("mHAL_rPing: Remote Address = , cnt = 2, interval = 10"));
  Type("hal_tr_test \"127.0.0.1\"\r");
  // One limit of 20 seconds in real time serves both loops below.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Logged("mHAL_hopResult: Failed to build the traceroute response") &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(Logged("mHAL_hopResult: Failed to build the traceroute response"));
  // Lets the traceroute finish, so that it does not run on into the teardown. Nothing is asserted
  // here: at the time limit the test simply goes on.
  while (getTrStartFlag() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(HcmCmdTest, RasStateIsLoggedByNameAndAnUnknownStateNotAtAll) {
  Store(g_ras_term_info.currentState, CURRENT_STATE_REG_DONE);
  Type("hal_show_rasstate\r");
  EXPECT_TRUE(Logged("mHAL_GetRASStatus:current RAS state is CURRENT_STATE_REG_DONE(4)"));
  merrow_test::ClearSyslogLines();
  // State 9 has no name to log. The log was cleared just before, so the line for the state above
  // cannot be mistaken for one.
  Store(g_ras_term_info.currentState, 9);
  Type("hal_show_rasstate\r");
  for (const std::string& l : Lines()) EXPECT_EQ(l.find("mHAL_GetRASStatus"), std::string::npos) << l;
  // The record is global and outlives the test, so it goes back to idle.
  Store(g_ras_term_info.currentState, CURRENT_STATE_IDLE);
}

TEST_F(HcmCmdTest, PrintInfoShowsTheCallSimulationOptionsReadFromTheFile) {
  {
    std::ofstream f(root_.Host("/home/h323ua.conf"));
    // TX_FLAGS is not a known key, so TX_FLAG must stay 0 in spite of the 7. RX_FILE is left out
    // and has to print as empty.
    f << "# call simulation\nTX_FILE = /data/tx\nRX_FLAG = 1\nTX_FLAGS = 7\nWAV_FLAG = 3\n";
  }
  mHCM_CfgInit();
  const std::string text = Type("hcm_print_info\r");
  for (const char* line : {"TX_FILE          = /data/tx\n", "RX_FILE          = \n",
                           "TX_FLAG          = 0\n", "RX_FLAG          = 1\n",
                           "WAV_FLAG         = 3\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // Read again at the next opening: a removed file leaves every option 0.
  std::remove(root_.Host("/home/h323ua.conf").c_str());
  mHCM_CfgInit();
  EXPECT_STREQ(mHCM_cfg_get().txFile, "");
  EXPECT_EQ(mHCM_cfg_get().rxFlag, 0);
}

TEST_F(HcmCmdTest, DialPressesTheCallKeyThenTheDigitsOfTheNumber) {
  ClockPump pump;
  Type("cs 2a07\r");
  // Five keys, each pressed (1) and released (2). First comes the call key, 6; then 2 gives code
  // 2, the letter a gives 23 just as 0 does, and 7 gives 15.
  const std::vector<std::pair<int, int>> want = {
      {1, 6}, {2, 6}, {1, 2}, {2, 2}, {1, 23}, {2, 23}, {1, 23}, {2, 23}, {1, 15}, {2, 15}};
  EXPECT_EQ(Keys(), want);
}

TEST_F(HcmCmdTest, DialWithoutAnActiveCallDialsNothing) {
  // The call key is recorded but no call becomes active, so the set-up gives up after that one key
  // and no digit follows. The pump lets its wait run out quickly.
  g_answer = false;
  ClockPump pump;
  EXPECT_EQ(mHCM_CmdSetup("2000"), -1);
  const std::vector<std::pair<int, int>> want = {{1, 6}, {2, 6}};
  EXPECT_EQ(Keys(), want);
}

TEST_F(HcmCmdTest, ReleasePressesTheEndKeyAndWaitsForTheCallToEnd) {
  // Set without the lock, since no other thread of the test runs yet. The end key's press clears
  // it in StoreKey.
  g_active = true;
  ClockPump pump;
  Type("cr\r");
  const std::vector<std::pair<int, int>> want = {{1, 30}, {2, 30}};
  EXPECT_EQ(Keys(), want);
  EXPECT_FALSE(IsActive());
}

TEST_F(HcmCmdTest, CallGeneratorCountsTheCallsThatNeverConnect) {
  g_fail_calls = {2};
  ClockPump pump;
  Type("cg_start 2000 1 2 3\r");
  // The typed command does not wait for the calls, so the test waits for the total. The checks
  // after it do not wait and rely on this line coming last. One failure in three is 33.33 percent,
  // padded to three digits before the point.
  ASSERT_TRUE(WaitLogged("[TEST] CallGen total fail cnt / total setup cnt = 1 / 3 (033.33)"));
  EXPECT_TRUE(Logged("[TEST] CallGen test finished!!"));
  EXPECT_TRUE(Logged("[TEST] CallGen setup fail in  2"));
  EXPECT_FALSE(Logged("[TEST] CallGen setup fail in  1"));
  // The running ratio after each call: 0 of 1, then 1 of 2 once call 2 has failed, then 1 of 3.
  EXPECT_TRUE(Logged("[TEST] CallGen fail cnt / setup cnt = 0 / 1 (000.00)"));
  EXPECT_TRUE(Logged("[TEST] CallGen fail cnt / setup cnt = 1 / 2 (050.00)"));
  EXPECT_TRUE(Logged("[TEST] CallGen fail cnt / setup cnt = 1 / 3 (033.33)"));
  EXPECT_TRUE(Logged("[TEST] CallGen total fail cnt / total setup cnt = 1 / 3 (033.33)"));
  EXPECT_EQ(g_calls, 3);
}

TEST_F(HcmCmdTest, CallGeneratorStopEndsTheLoopAfterTheRunningCall) {
  // StoreKey gives the stop while call 2 is being set up. That call still counts, the third is
  // never made, and the total reads 0 of 2.
  g_stop_in_call = 2;
  ClockPump pump;
  EXPECT_EQ(mHCM_CmdStartCallGen(2000, 1, 1, 3), 0);
  ASSERT_TRUE(WaitLogged("[TEST] CallGen total fail cnt / total setup cnt = 0 / 2 (000.00)"));
  EXPECT_EQ(g_calls, 2);
}

TEST_F(HcmCmdTest, CallGeneratorWithoutCallsLogsOnlyTheEnd) {
  // No calls is not an error. There is no ratio to give for 0 of 0, so the closing line has only
  // the count.
  EXPECT_EQ(mHCM_CmdStartCallGen(2000, 5, 10, 0), 0);
  ASSERT_TRUE(WaitLogged("[TEST]  total setup cnt = 0"));
  EXPECT_TRUE(Logged("[TEST] CallGen test finished!!"));
  EXPECT_TRUE(Keys().empty());
}

}  // namespace
