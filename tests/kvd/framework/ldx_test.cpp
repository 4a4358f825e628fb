// Framework messages to the host, the message pool and the frame entry.
#include "kvd/framework/ldx/ldx.h"

#include <gtest/gtest.h>

#include <cstring>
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
    LDX_SetHostCallback(Host);
    KNL_Init();
    LDX_InitMemory();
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

std::vector<std::string> gFrame;
void FrameStep(const char* what) {
  gFrame.push_back(std::string(what) + " " + std::to_string(gKnlFrameSyncCount) + " " +
                   std::to_string(gLhapiContextInApm));
}

TEST_F(LdxTest, FrameEntryRunsTheFramesWorkInsideWithThisFramesCount) {
  gFrame.clear();
  LDX_SetHalShimCommandFn([] { FrameStep("commands"); });
  LDX_SetAudioFrameFns([] { FrameStep("ingress"); }, [] { FrameStep("egress"); });
  lhapiProcessEntrySync();
  tasklet_kill(&KNL_gTasklet);
  EXPECT_EQ(gFrame, (std::vector<std::string>{"commands 1 1", "ingress 1 1", "egress 1 1"}));
  EXPECT_EQ(gKnlFrameSyncCount, 0u);
  EXPECT_EQ(gLhapiContextInApm, 0);
  EXPECT_EQ(KNL_gGlobals.frameSyncCounter, 1u);
  // A frame while the previous one's scheduling is still active leaves the
  // count raised and does not tick.
  gFrame.clear();
  gKnlFrameSyncCount = 1;
  lhapiProcessEntrySync();
  EXPECT_EQ(gFrame, (std::vector<std::string>{"commands 2 1", "ingress 2 1", "egress 2 1"}));
  EXPECT_EQ(gKnlFrameSyncCount, 2u);
  EXPECT_EQ(KNL_gGlobals.frameSyncCounter, 1u);
  gKnlFrameSyncCount = 0;
  LDX_SetHalShimCommandFn(nullptr);
  LDX_SetAudioFrameFns(nullptr, nullptr);
}

}  // namespace

namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

TEST_F(LdxTest, ExtendedDataPicksItsPoolAndComesBackWhole) {
  struct Case {
    uint16_t len;
    uint32_t small, big;  // blocks taken
  };
  const Case cases[] = {{656, 1, 0}, {657, 0, 1}, {20480, 0, 1}};
  for (const Case& c : cases) {
    const uint32_t small0 = LDX_NumFreeExtData(false), big0 = LDX_NumFreeExtData(true);
    LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
    msg->msg.ext.header = 0x0300;
    const std::vector<uint8_t> data = Pattern(c.len);
    ASSERT_EQ(LDX_AllocSocketMsgExtData(msg, data.data(), c.len, LDX_EXTDATA_TAG_HOST), 1);
    EXPECT_EQ(small0 - LDX_NumFreeExtData(false), c.small) << c.len;
    EXPECT_EQ(big0 - LDX_NumFreeExtData(true), c.big) << c.len;
    EXPECT_EQ(msg->msgFlags, static_cast<uint32_t>(LDX_MsgFlagExtData | LDX_MsgFlagExtDataWithSrcHeader));
    std::vector<uint8_t> out(c.len);
    LDX_LinearizeData(msg->msg.ext.bufp, out.data(), c.len, 0, 0, 0);
    EXPECT_EQ(out, data);
    local_irq_disable();
    LDX_FreeSocketMsg_Unprotected(msg);
    local_irq_enable();
    EXPECT_EQ(LDX_NumFreeExtData(false), small0);
    EXPECT_EQ(LDX_NumFreeExtData(true), big0);
  }
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(LdxTest, LongDataChainsLargeBlocksAndSharedDataLivesUntilTheLastHolder) {
  const uint32_t len = 20481;
  const std::vector<uint8_t> data = Pattern(len);
  LDX_EXTDATA* hdr = LDX_AllocExtData(len, 0);
  ASSERT_NE(hdr, nullptr);
  EXPECT_EQ(LDX_NumFreeExtData(true), LDX_MEMCFG_NUM_BIG_EXTDATA - 2u);
  LDX_CopyExtData(data.data(), hdr, 0, len);
  std::vector<uint8_t> out(len);
  LDX_LinearizeData(reinterpret_cast<char*>(hdr) + LDX_EXTDATA_HDR_SIZE, out.data(), len, 0, 0, 0);
  EXPECT_EQ(out, data);

  LDX_SOCKET_MSG* a = LDX_AllocSocketMsg();
  LDX_SOCKET_MSG* b = LDX_AllocSocketMsg();
  a->msgFlags = b->msgFlags = LDX_MsgFlagExtData | LDX_MsgFlagExtDataWithSrcHeader;
  a->msg.ext.bufp = b->msg.ext.bufp = reinterpret_cast<char*>(hdr) + LDX_EXTDATA_HDR_SIZE;
  hdr->refCount = 1;
  local_irq_disable();
  LDX_FreeSocketMsg_Unprotected(a);
  local_irq_enable();
  EXPECT_EQ(LDX_NumFreeExtData(true), LDX_MEMCFG_NUM_BIG_EXTDATA - 2u);
  local_irq_disable();
  LDX_FreeSocketMsg_Unprotected(b);
  local_irq_enable();
  EXPECT_EQ(LDX_NumFreeExtData(true), static_cast<uint32_t>(LDX_MEMCFG_NUM_BIG_EXTDATA));
  // More than the large pool holds: nothing is taken.
  EXPECT_EQ(LDX_AllocExtData(31u * LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE, 0), nullptr);
  EXPECT_EQ(LDX_NumFreeExtData(true), static_cast<uint32_t>(LDX_MEMCFG_NUM_BIG_EXTDATA));
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(LdxTest, PaddedDataSitsBehindThePreamble) {
  const std::vector<uint8_t> data = Pattern(100);
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  msg->msg.ext.header = 0x0300;
  ASSERT_EQ(LDX_AllocSocketMsgExtData_Pad(msg, data.data(), 12, 100, 0x51), 1);
  const auto* bufp = static_cast<const uint8_t*>(msg->msg.ext.bufp);
  EXPECT_EQ(std::memcmp(bufp + LDX_CFG_PKT_PREAMBLE_SIZE - 12, data.data(), 100), 0);
  std::vector<uint8_t> out(88);
  LDX_LinearizeData(bufp, out.data(), 88, 12, 12, 1);  // the payload behind the 12 header bytes
  EXPECT_EQ(std::memcmp(out.data(), data.data() + 12, 88), 0);
  local_irq_disable();
  LDX_FreeSocketMsg_Unprotected(msg);
  local_irq_enable();
  EXPECT_EQ(LDX_AllocSocketMsgExtData_Pad(msg = LDX_AllocSocketMsg(), data.data(), 64, 100, 0), 0);
  EXPECT_EQ(gAsserts.size(), 1u);
  local_irq_disable();
  LDX_FreeSocketMsg_Unprotected(msg);
  local_irq_enable();
}

TEST_F(LdxTest, PeekKeepsAReserve) {
  std::vector<LDX_EXTDATA*> held;
  while (LDX_NumFreeExtData(false) > LDX_EXTDATA_RESERVE + 1) held.push_back(LDX_AllocExtData(100, 0));
  EXPECT_EQ(LDX_PeekExtMsgPool(100), 1);
  held.push_back(LDX_AllocExtData(100, 0));
  EXPECT_EQ(LDX_PeekExtMsgPool(100), 0);  // exactly 64 free
  EXPECT_EQ(LDX_PeekExtMsgPool(20415), 1);
  EXPECT_EQ(LDX_PeekExtMsgPool(20416), 0);
  local_irq_disable();
  for (LDX_EXTDATA* h : held) {
    LDX_SOCKET_MSG* m = LDX_AllocSocketMsg();
    m->msgFlags = LDX_MsgFlagExtData;
    m->msg.ext.bufp = reinterpret_cast<char*>(h) + LDX_EXTDATA_HDR_SIZE;
    LDX_FreeSocketMsg_Unprotected(m);
  }
  local_irq_enable();
  EXPECT_EQ(LDX_NumFreeExtData(false), static_cast<uint32_t>(LDX_MEMCFG_NUM_EXTDATA));
}

}  // namespace
