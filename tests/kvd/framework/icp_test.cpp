// The idle-CPU profiler: host commands, statistics steps and reports.
#include "kvd/framework/icp/icp.h"
#include "kvd/framework/lhapi/lhapi.h"
#include "kvd/framework/knl/knl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

namespace {

struct Seen {
  uint16_t header;
  uint16_t len;
  ICP_STATS stats;
};
std::vector<Seen> gSeen;
std::vector<std::string> gAsserts;
uint32_t gIdle = 0;

// The message is released at the end, so its contents are copied out first. Statistics are copied
// only when the length matches ICP_STATS; for a configuration reply stats stays zeroed, and only
// header and len carry meaning.
void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  Seen s{msg->msg.ext.header, msg->msg.ext.len, {}};
  if (msg->msg.ext.len == sizeof(ICP_STATS)) std::memcpy(&s.stats, msg->msg.ext.bufp, sizeof(ICP_STATS));
  gSeen.push_back(s);
  LDX_FreeSocketMsg_Unprotected(msg);
}
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }
uint32_t ReadIdle() { return gIdle; }

class IcpTest : public ::testing::Test {
 protected:
  // The order matters. The counter source is set before calibration, which takes the starting
  // point for later differences, so gIdle may keep its value from an earlier test. Disabling comes
  // before CLEAR and SetConfig, because both are refused with -1 while the profiler is enabled.
  void SetUp() override {
    gSeen.clear();
    gAsserts.clear();
    xchgAssertSetHandler(RecordAssert);
    LDX_SetHostCallback(Host);
    KNL_Init();
    LDX_InitMemory();
    lhapiIcpSetIdleCounter(ReadIdle);
    lhapiIcpCalibrate();  // the idle deltas start here
    Std(ICP_CMD_ENABLE, 0);
    EXPECT_EQ(Std(ICP_CMD_CLEAR), 0);
    ICP_CONFIG cfg = {50, 0, 0, 5};
    EXPECT_EQ(SetConfig(cfg), 0);
  }
  void TearDown() override {
    lhapiIcpSetIdleCounter(nullptr);
    xchgAssertSetHandler(nullptr);
  }
  // freeMsg starts at -1 so that the check for 1 proves icpio wrote it. The message lives on this
  // stack, so the helper suits only commands that leave the message with the caller;
  // ICP_CMD_GET_CONFIG reuses it as the reply and needs one from the pool.
  int Std(uint16_t cmd, uint16_t op1 = 0, uint16_t op2 = 0) {
    LDX_SOCKET_MSG msg{};
    msg.msg.std.header = cmd;
    msg.msg.std.op1 = op1;
    msg.msg.std.op2 = op2;
    int freeMsg = -1, reply = -1;
    int rc = icpio(&msg, &freeMsg, &reply);
    EXPECT_EQ(freeMsg, 1);
    return rc;
  }
  int SetConfig(ICP_CONFIG cfg) {
    LDX_SOCKET_MSG msg{};
    msg.msg.ext.header = ICP_CMD_SET_CONFIG;
    msg.msg.ext.len = sizeof(cfg);
    msg.msg.ext.bufp = &cfg;
    int freeMsg = 0, reply = 0;
    return icpio(&msg, &freeMsg, &reply);
  }
};

// With a period of 50, the first 49 ticks leave the statistics alone and the 50th stores 50 * 10 =
// 500; the next 50 give 50 * 4 = 200. The average moves halfway to each new value: (0 + 500) / 2 =
// 250, then (250 + 200) / 2 = 225.
TEST_F(IcpTest, StatisticsStepEveryPeriodOfTicks) {
  EXPECT_EQ(Std(ICP_CMD_ENABLE, 1), 0);
  for (int i = 0; i < 49; ++i) {
    gIdle += 10;
    icpProcess();
  }
  EXPECT_EQ(ICP_gState.stats.measurements, 0u);
  gIdle += 10;
  icpProcess();
  EXPECT_EQ(ICP_gState.stats.measurements, 1u);
  EXPECT_EQ(ICP_gState.stats.last, 500u);
  for (int i = 0; i < 50; ++i) {
    gIdle += 4;
    icpProcess();
  }
  const ICP_STATS& st = ICP_gState.stats;
  EXPECT_EQ(st.measurements, 2u);
  EXPECT_EQ(st.last, 200u);
  EXPECT_EQ(st.sum, 700u);
  EXPECT_EQ(st.maximum, 500u);
  EXPECT_EQ(st.minimum, 200u);
  EXPECT_EQ(st.average, (250u + 200u) / 2);
  EXPECT_TRUE(gSeen.empty());  // no periodic reports, no report on change
}

TEST_F(IcpTest, ReportsPeriodicallyAndOnSignificantChange) {
  ICP_CONFIG cfg = {1, 3, 1, 5};
  ASSERT_EQ(SetConfig(cfg), 0);
  ASSERT_EQ(Std(ICP_CMD_ENABLE, 1), 0);
  const uint32_t deltas[] = {100, 104, 106, 120};
  // The comparison is with the last reported value, not the previous one: 104 is 4 % above 100 and
  // stays silent, while 106 is a change against 100 but would not be one against 104. The third
  // tick is also the periodic one, so 106 appears twice.
  for (uint32_t d : deltas) {
    gIdle += d;
    icpProcess();
  }
  // On change: 100 (from 0), then 106 (over 5 % of 100), then 120; every
  // third tick a periodic report.
  std::vector<uint32_t> lasts;
  for (const Seen& s : gSeen) {
    EXPECT_EQ(s.header, ICP_EVT_STATS);
    lasts.push_back(s.stats.last);
  }
  EXPECT_EQ(lasts, (std::vector<uint32_t>{100, 106, 106, 120}));
}

TEST_F(IcpTest, CommandsAndRefusals) {
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  msg->msg.std.header = ICP_CMD_GET_CONFIG;
  int freeMsg = 1, reply = 1;
  EXPECT_EQ(icpio(msg, &freeMsg, &reply), 0);
  EXPECT_EQ(freeMsg, 0);
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].header, ICP_CMD_GET_CONFIG);
  EXPECT_EQ(gSeen[0].len, sizeof(ICP_CONFIG));

  // op1 is a byte offset into the configuration and op2 the new word. Offset 6 reaches
  // changeThreshold, offset 8 is just past the end, and the odd offset 3 would split a word, so it
  // also asserts.
  EXPECT_EQ(Std(ICP_CMD_SET_CONFIG_WORD, 6, 9), 0);
  EXPECT_EQ(ICP_gState.config.changeThreshold, 9);
  EXPECT_EQ(Std(ICP_CMD_SET_CONFIG_WORD, 8, 1), -1);  // beyond the configuration
  EXPECT_TRUE(gAsserts.empty());
  EXPECT_EQ(Std(ICP_CMD_SET_CONFIG_WORD, 3, 1), -1);
  ASSERT_EQ(gAsserts.size(), 1u);
  EXPECT_EQ(gAsserts[0], "( (msg->msg.std.op1) & 1 ) == 0");

  EXPECT_EQ(Std(ICP_CMD_ENABLE, 1), 0);
  EXPECT_EQ(SetConfig({10, 0, 0, 5}), -1);
  EXPECT_EQ(Std(ICP_CMD_SET_CONFIG_WORD, 0, 10), -1);
  EXPECT_EQ(Std(ICP_CMD_CLEAR), -1);
  EXPECT_EQ(ICP_gState.config.statsPeriod, 50);
  EXPECT_EQ(Std(ICP_CMD_VR02_STATS), -1);  // no co-processor queue
  EXPECT_EQ(Std(0x8399), -1);
}

// The co-processor's load requests go to its queue as messages 9 and 10;
// one that cannot be queued fails the command.
std::vector<uint16_t> gQueued;
int gQueueResult = 1;

TEST_F(IcpTest, CoProcessorLoadRequestsAreQueued) {
  icpSetVR02QueueFn([](uint16_t, uint16_t type, const uint16_t*) {
    // The type is recorded before the result is returned, so the third request shows up in gQueued
    // although its command fails.
    gQueued.push_back(type);
    return gQueueResult;
  });
  EXPECT_EQ(Std(ICP_CMD_VR02_STATS), 0);
  EXPECT_EQ(Std(ICP_CMD_VR02_RESET), 0);
  gQueueResult = 0;
  EXPECT_EQ(Std(ICP_CMD_VR02_STATS), -1);
  icpSetVR02QueueFn(nullptr);
  EXPECT_EQ(gQueued, (std::vector<uint16_t>{VR02_GET_ICP_STATS, VR02_RESET_ICP_STATS, VR02_GET_ICP_STATS}));
}

TEST_F(IcpTest, CalibrationSetsTheCountAndClearKeepsIt) {
  icpCalibrate();
  EXPECT_EQ(ICP_gState.stats.calibration, static_cast<uint32_t>(ICP_CALIBRATION_COUNT));
  ICP_gState.stats.maximum = 7;
  EXPECT_EQ(Std(ICP_CMD_CLEAR), 0);
  EXPECT_EQ(ICP_gState.stats.maximum, 0u);
  EXPECT_EQ(ICP_gState.stats.minimum, 0xFFFFFFFFu);
  EXPECT_EQ(ICP_gState.count, 0u);
  EXPECT_EQ(ICP_gState.stats.calibration, static_cast<uint32_t>(ICP_CALIBRATION_COUNT));
}

}  // namespace
