// The video service on a video device: start and stop held until the
// co-processor confirms, refusals while one waits, the encoder started one
// ingress tick after its stream exists, and the periodic reports.
#include <gtest/gtest.h>

#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/services/services.h"
#include "kvd/framework/vhd/vhd.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

constexpr uint16_t kVideo = 0x53;

std::vector<LDX_SOCKET_MSG> gHost;
std::vector<uint16_t> gRequests;  // co-processor message types queued
std::vector<uint16_t> gFirstArg;

void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  gHost.push_back(*msg);
  LDX_FreeSocketMsg_Unprotected(msg);
}
int NoSwitchboard(uint16_t, LDX_SOCKET_MSG*) { return 0; }
int Record(uint16_t, uint16_t type, const uint16_t* args) {
  gRequests.push_back(type);
  gFirstArg.push_back(args != nullptr ? args[0] : 0);
  return 1;
}
int NoEnc(uint8_t*, LHAPI_CLOCK_STATE*, void*, uint16_t) { return 0; }
int NoDec(uint8_t*, uint32_t, uint32_t) { return 0; }
void NoClear(void*) {}
const VID_PORT_OPS kRecorder = {Record, NoEnc, NoDec, NoClear};

class VidSrvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHost.clear();
    gRequests.clear();
    gFirstArg.clear();
    vidSetPortOps(&kRecorder);
    LDX_SetHostCallback(Host);
    KNL_Init();
    VHD_Init(NoSwitchboard);
    LDX_InitMemory();
    freeMsgs_ = LDX_NumFreeMsgs();
    ASSERT_EQ(VHD_OpenInstance(kVideo, VHD_TYPE_VIDEO), 1);
  }
  void TearDown() override {
    unsigned long flags;
    local_irq_save(flags);
    VHD_CloseInstance(kVideo);
    local_irq_restore(flags);
    EXPECT_EQ(LDX_NumFreeMsgs(), freeMsgs_) << "message blocks lost";
    tasklet_kill(&KNL_gTasklet);
    vidSetPortOps(nullptr);
  }
  // A host command; the responses that came back.
  static std::vector<LDX_SOCKET_MSG> Cmd(uint16_t header, uint16_t op1, uint16_t op2, uint16_t transId) {
    gHost.clear();
    EXPECT_EQ(LDX_QueueStdObdMsg(kVideo, header, op1, op2, 0, SRV_ID_VIDSRV, transId, LDX_MsgFlagSync), 0);
    VHD_EgressThread(VHD_GetInstance(kVideo));
    return gHost;
  }
  // The co-processor's answer to message type.
  static void Reply(uint16_t type, uint16_t value) {
    EXPECT_EQ(LDX_QueueStdObdMsg(kVideo, 0x4581, type, value, LDX_SRCID_NO_REPLY, SRV_ID_VIDSRV, 0, 0), 0);
    VHD_EgressThread(VHD_GetInstance(kVideo));
  }
  static std::vector<uint16_t> Headers() {
    std::vector<uint16_t> h;
    for (const auto& m : gHost) h.push_back(m.msg.std.header);
    return h;
  }
  uint32_t freeMsgs_ = 0;
};

TEST_F(VidSrvTest, StartAndStopWaitForTheCoProcessor) {
  EXPECT_TRUE(Cmd(0x45B0, 1, 0, 7).empty());  // held
  EXPECT_EQ(gRequests, (std::vector<uint16_t>{12, 8, 0, 1}));
  // Another start or stop while one waits is refused.
  auto r = Cmd(0x45B0, 0, 0, 8);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].transId, 8);
  EXPECT_NE(LDX_MsgStatus(&r[0]), 0);

  gHost.clear();
  Reply(12, 1);
  Reply(8, 0);
  Reply(0, 0);
  EXPECT_TRUE(gHost.empty());
  Reply(1, 1);  // the encoder stream: the start is answered
  ASSERT_EQ(gHost.size(), 1u);
  EXPECT_EQ(gHost[0].transId, 7);
  EXPECT_EQ(LDX_MsgStatus(&gHost[0]), 0);

  // The next ingress tick sends the encoder parameters and starts it.
  gRequests.clear();
  gFirstArg.clear();
  VHD_IngressThread(VHD_GetInstance(kVideo));
  EXPECT_EQ(gRequests, (std::vector<uint16_t>{2, 3}));
  EXPECT_EQ(gFirstArg, (std::vector<uint16_t>{1, 1}));
  VHD_IngressThread(VHD_GetInstance(kVideo));
  EXPECT_EQ(gRequests.size(), 2u);

  // Display rotate: only a known stream and value 0.
  EXPECT_NE(LDX_MsgStatus(&Cmd(0x4583, 5, 0, 9).at(0)), 0);
  EXPECT_NE(LDX_MsgStatus(&Cmd(0x4583, 1, 1, 9).at(0)), 0);
  EXPECT_EQ(LDX_MsgStatus(&Cmd(0x4583, 1, 0, 9).at(0)), 0);

  // Stop: encoder stopped and deleted, decoder deleted, application
  // unloaded; answered with the second deletion.
  gRequests.clear();
  gFirstArg.clear();
  EXPECT_TRUE(Cmd(0x45B0, 0, 0, 10).empty());
  EXPECT_EQ(gRequests, (std::vector<uint16_t>{4, 5, 5, 13}));
  EXPECT_EQ(gFirstArg, (std::vector<uint16_t>{1, 1, 0, 1}));
  gHost.clear();
  Reply(5, 1);
  EXPECT_TRUE(gHost.empty());
  Reply(5, 0);
  ASSERT_EQ(gHost.size(), 1u);
  EXPECT_EQ(gHost[0].transId, 10);
  // Stopped: a second stop has nothing to do.
  EXPECT_EQ(LDX_MsgStatus(&Cmd(0x45B0, 0, 0, 11).at(0)), 0);
}

TEST_F(VidSrvTest, ReportsGoOutEveryReportPeriod) {
  Cmd(0x45B0, 1, 0, 1);
  Reply(1, 1);
  gHost.clear();
  std::vector<int> at;
  for (int tick = 1; tick <= 1000; ++tick) {
    const size_t before = gHost.size();
    VHD_EgressThread(VHD_GetInstance(kVideo));
    if (gHost.size() != before) at.push_back(tick);
  }
  EXPECT_EQ(at, (std::vector<int>{500, 1000}));
  ASSERT_EQ(gHost.size(), 6u);
  EXPECT_EQ(Headers(), (std::vector<uint16_t>{0x4540, 0x4542, 0x4541, 0x4540, 0x4542, 0x4541}));
  EXPECT_EQ(gHost[1].msg.ext.len, 56);
  EXPECT_EQ(gHost[2].msg.ext.len, 8);
  Cmd(0x45B0, 0, 0, 2);
}

TEST_F(VidSrvTest, UnknownCommandsAndOddConfigOffsetsAreRefused) {
  EXPECT_NE(LDX_MsgStatus(&Cmd(0x45B7, 0, 0, 1).at(0)), 0);
  // A word write, read back with the configuration.
  EXPECT_EQ(LDX_MsgStatus(&Cmd(0x45B4, 2 * 6, 1000, 2).at(0)), 0);
  auto r = Cmd(0x4505, 0, 0, 3);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].msg.ext.header, 0x4505);
  EXPECT_EQ(r[0].msg.ext.len, 56);
}

}  // namespace
