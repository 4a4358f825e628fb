// Framework messages to the host, the message pool and the frame entry.
#include "kvd/framework/ldx/ldx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

struct Seen {
  uint16_t handle;
  LDX_SOCKET_MSG msg;
};
std::vector<Seen> gSeen;
std::vector<std::string> gAsserts;

void Host(uint16_t handle, LDX_SOCKET_MSG* msg) {
  EXPECT_TRUE(irqs_disabled());
  gSeen.push_back({handle, *msg});
  LDX_FreeSocketMsg_Unprotected(msg);
}
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

class LdxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen.clear();
    gAsserts.clear();
    xchgAssertSetHandler(RecordAssert);
    LDX_HapiInit(Host, 0);
  }
  void TearDown() override {
    tasklet_kill(&KNL_gTasklet);
    xchgAssertSetHandler(nullptr);
  }
};

TEST_F(LdxTest, ErrorEventReachesTheHostAndGivesTheBlockBack) {
  const uint32_t before = LDX_NumFreeMsgs();
  EXPECT_EQ(before, static_cast<uint32_t>(LDX_MEMCFG_NUM_MSGS));
  EXPECT_EQ(LDX_ErrorEvent(6, 0x51), 0);
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].handle, LDX_RM_HANDLE);
  EXPECT_EQ(gSeen[0].msg.msg.std.header, LDX_EVT_ERROR);
  EXPECT_EQ(gSeen[0].msg.msg.std.op1, 6);
  EXPECT_EQ(gSeen[0].msg.msg.std.op2, 0x51);
  EXPECT_EQ(gSeen[0].msg.msgFlags, static_cast<uint32_t>(LDX_MsgFlagCtrl));
  EXPECT_EQ(LDX_NumFreeMsgs(), before);
}

TEST_F(LdxTest, ExtendedMessageCarriesItsDataPointer) {
  char data[32] = {};
  EXPECT_EQ(LDX_SendExtMsgToHost(LDX_RM_HANDLE, 0x8340 & ~HSF_STD_BIT, data, sizeof(data), 0, 0, 7, 0), 0);
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].msg.msg.ext.bufp, data);
  EXPECT_EQ(gSeen[0].msg.msg.ext.len, sizeof(data));
  EXPECT_EQ(gSeen[0].msg.transId, 7);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(LdxTest, WrongMessageFormAsserts) {
  LDX_SendStdMsgToHost(LDX_RM_HANDLE, 0x0100, 0, 0, 0, 0, 0, 0);
  LDX_SendExtMsgToHost(LDX_RM_HANDLE, 0x0180, nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(gAsserts, (std::vector<std::string>{"HSF_IS_STD( header )", "HSF_IS_EXT( header )"}));
}

TEST_F(LdxTest, PoolExhaustionAndReserve) {
  std::vector<LDX_SOCKET_MSG*> held;
  while (LDX_NumFreeMsgs() > LDX_MSG_POOL_RESERVE + 1) held.push_back(LDX_AllocSocketMsg());
  EXPECT_EQ(LDX_PeekMsgPool(), 1);
  held.push_back(LDX_AllocSocketMsg());
  EXPECT_EQ(LDX_PeekMsgPool(), 0);
  while (LDX_NumFreeMsgs() > 0) held.push_back(LDX_AllocSocketMsg());
  EXPECT_EQ(held.size(), static_cast<size_t>(LDX_MEMCFG_NUM_MSGS));
  EXPECT_TRUE(gAsserts.empty());
  EXPECT_EQ(LDX_AllocSocketMsg(), nullptr);
  EXPECT_EQ(gAsserts.size(), 1u);
  // An event with no block is not sent, and nothing crashes.
  EXPECT_EQ(LDX_ErrorEvent(8, 0x50), 0);
  EXPECT_TRUE(gSeen.empty());
  local_irq_disable();
  for (LDX_SOCKET_MSG* m : held) LDX_FreeSocketMsg_Unprotected(m);
  local_irq_enable();
  EXPECT_EQ(LDX_NumFreeMsgs(), static_cast<uint32_t>(LDX_MEMCFG_NUM_MSGS));
}

TEST_F(LdxTest, FrameEntryTicksTheSchedulerWhoseOverloadReachesTheHost) {
  KNL_THREAD t;
  KNL_InitThread(&t, nullptr, nullptr);
  local_irq_disable();
  t.frameSize = 80;
  t.credit = 160;
  t.creditAdjust = KNL_CREDIT_NORMAL;
  KNL_SetThreadPriority_Unprotected(&t, -4176);
  KNL_SetThreadState_Unprotected(&t, KNL_STATE_WAITING);
  local_irq_enable();
  lhapiProcessEntrySync();
  tasklet_kill(&KNL_gTasklet);
  EXPECT_EQ(KNL_gGlobals.frameSyncCounter, 1u);
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].msg.msg.std.header, KNL_EVT_OVERLOAD);
  EXPECT_EQ(gSeen[0].msg.msg.std.op1, 1);
  EXPECT_EQ(gSeen[1].msg.msg.std.op1, 0);
  KNL_TermThread(&t);
}

}  // namespace
