// The resource manager's commands and the switchboard, over stand-in
// virtual devices (plain sockets) and a HAL shim that records its calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/rm/rm.h"
#include "kvd/framework/swb/swb.h"
#include "kvd/framework/vhd/vhd.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

// Sends host commands to the resource manager and checks three logs: gDev for calls that reach the
// layer below, gHost for messages that come back, and gAsserts for failed checks. The VHD and shim
// functions defined here take the place of the real ones at link time, and the device ones open
// and close plain sockets. Std and Ext queue a command and then run RM_ProcessThread in the test's
// own thread, so the results are in the logs when they return. SetUp clears the logs before
// LDX_HapiInit, because the start itself writes the first two gDev entries.
std::vector<std::string> gDev;  // calls reaching the devices and the shim
std::vector<LDX_SOCKET_MSG> gHost;
std::vector<std::string> gAsserts;
// Set by a test to make VHD_OpenInstance fail after it has logged the call.
bool gOpenFails = false;

const LDX_SRV_LIST_ENTRY kNone[] = {{nullptr, LDX_SRV_SWAP, 0}};
// Stack ids 1 and 2 exist, which makes 2 a valid switch target and 9 an unknown one in the stack
// switch test.
const LDX_STACK_ARCHIVE kStacks[] = {{1, 80, kNone, 0}, {2, 80, kNone, 0}};
const LDX_SOCKET_CFG kBoth = {0, kStacks, 2, 1, 0, 0x1802, 0x600, 0, 0, 480, 480};
// Opened as device type 5: a port that can receive from the switchboard but has no ingress side to
// send from.
const LDX_SOCKET_CFG kEgressOnly = {0, kStacks, 2, 1, LDX_SOCKCFG_NO_INGRESS, 0x1802, 0, 0, 0, 0, 480};

// Formats may use fewer than three values, since printf ignores surplus arguments. Text beyond 63
// characters would be cut.
std::string Fmt(const char* f, unsigned a, unsigned b = 0, unsigned c = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

// Takes ownership of the message: it must be freed here, with interrupts off, or the free counts
// checked by the tests would drift. The logged copy is shallow, so an extended message's bufp
// points to a block that has gone back to its pool and holds its contents until reused.
void Host(uint16_t handle, LDX_SOCKET_MSG* msg) {
  EXPECT_TRUE(irqs_disabled());
  EXPECT_EQ(handle, LDX_RM_HANDLE);
  gHost.push_back(*msg);
  LDX_FreeSocketMsg_Unprotected(msg);
}
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

}  // namespace

// ---- recording VHD and HAL-shim entries: what the resource manager calls below it ----

void VHD_Init(LDX_IBD_SEND_FN) { gDev.push_back("vhd init"); }
// Returns 1 for success and 0 for failure, which the resource manager turns into status 0xFE.
int VHD_OpenInstance(uint16_t handle, uint16_t type) {
  gDev.push_back(Fmt("open %04X %u", handle, type));
  if (gOpenFails) return 0;
  LDX_SOCKET* s = LDX_CreateSocket(handle, type == 5 ? &kEgressOnly : &kBoth, 0);
  if (s == nullptr) return 0;
  LDX_SocketStartCoreServices(handle, 1);
  // A side the configuration leaves out has no queue, hence the null check. Setting all mask bits
  // lets the fan-out test's audio reach the queues.
  for (LDX_MEDQ* q : {s->ingressMedq, s->egressMedq}) {
    if (q != nullptr) q->dataMask = ~0u;
  }
  return 1;
}
// The socket is closed under the caller's protection, so interrupts must already be off on entry.
void VHD_CloseInstance(uint16_t handle) {
  EXPECT_TRUE(irqs_disabled());
  gDev.push_back(Fmt("close %04X", handle));
  LDX_CloseSocket(LDX_FindSocket(handle));
}
void VHD_SetIngressFrameSizeAndMode(uint16_t handle, uint16_t size, uint16_t mode) {
  gDev.push_back(Fmt("ingress %04X %X %X", handle, size, mode));
}
void VHD_SetEgressFrameSizeAndMode(uint16_t handle, uint16_t size, uint16_t mode) {
  gDev.push_back(Fmt("egress %04X %X %X", handle, size, mode));
}
void halShimInit(LDX_IBD_SEND_FN) { gDev.push_back("shim init"); }
void halShimProcessMessagesInHal() { gDev.push_back("shim drain"); }
// Returns 0 for an index in range and -1 beyond it.
int halShimSetHalHandle(uint16_t index, uint32_t handle) {
  gDev.push_back(Fmt("hal %u %04X", index, handle));
  return index < HALSHIM_NUM_CONFIGS ? 0 : -1;
}
// Asks the caller to free the message and to answer it. The log keeps the header and the
// destination port, so a flush of HAL port 0 reads "shim 8681 0000".
int halShimProcessMessageInRm(LDX_SOCKET_MSG* msg, int* freeMsg, int* respond) {
  *freeMsg = 1;
  *respond = 1;
  gDev.push_back(Fmt("shim %04X %04X", msg->msg.std.header, msg->dstId));
  return 0;
}

namespace {

class RmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gDev.clear();
    gHost.clear();
    gAsserts.clear();
    gOpenFails = false;
    xchgAssertSetHandler(RecordAssert);
    LDX_HapiInit(Host, 0);
  }
  void TearDown() override {
    // Waits for a tasklet run still under way, so that it cannot write to the logs of the next
    // test.
    tasklet_kill(&KNL_gTasklet);
    xchgAssertSetHandler(nullptr);
  }

  // A host command to the resource manager, run at once.
  void Std(uint16_t header, uint16_t op1, uint16_t op2, uint16_t srcId = 0, uint16_t transId = 1) {
    // The direct call to the thread function stands in for the frame tick and tasklet, which the
    // first test uses instead.
    LDX_QueueStdObdMsg(LDX_RM_HANDLE, header, op1, op2, srcId, RM_SRCID, transId, LDX_MsgFlagSync);
    RM_ProcessThread(nullptr);
  }
  void Ext(uint16_t header, const void* data, uint16_t len, uint16_t srcId = 0) {
    LDX_QueueExtObdMsg(LDX_RM_HANDLE, header, data, len, srcId, RM_SRCID, 2, LDX_MsgFlagSync,
                       LDX_EXTDATA_TAG_HOST);
    RM_ProcessThread(nullptr);
  }
  // Sends one connection record and returns the status of its answer: 0 for success, -1 for 0xFE,
  // 99 if the last message was no response. The last one is read because an error event can come
  // before it. The log is emptied afterwards, so a test that wants the events has to queue the
  // record itself.
  int Connect(uint16_t header, uint16_t src, uint16_t srcDir, uint16_t dst, uint16_t dstDir, uint16_t duplex) {
    const SWB_CONNECT_REC rec = {src, srcDir, dst, dstDir, duplex, 0};
    gHost.clear();
    Ext(header, &rec, sizeof rec);
    if (gHost.empty() || !(gHost.back().msgFlags & LDX_MsgFlagResponse)) return 99;
    const uint16_t status = LDX_MsgStatus(&gHost.back());
    gHost.clear();
    return status == 0xFE ? -1 : status;
  }
  // Drops the answer, so a test has to check the socket or a later result to know that the open
  // worked.
  void Open(uint16_t handle, uint16_t type = 1) {
    const uint16_t d[6] = {handle, type, 0, 0, 0, 0};
    gHost.clear();
    Ext(RM_CMD_OPEN_VHD, d, sizeof d);
    gHost.clear();
  }
  // Copies the used slots including the end marker, which therefore appears in the expected lists.
  std::vector<SWB_PORT> List() {
    return std::vector<SWB_PORT>(SWB_gConnectionList.slots, SWB_gConnectionList.slots + SWB_gConnectionList.used);
  }
};

::testing::AssertionResult ListIs(const std::vector<SWB_PORT>& got, const std::vector<std::pair<uint32_t, int>>& want) {
  // In a source's info the top bit is its direction and the rest the number of destinations that
  // follow; in a destination's info the top bit is the direction. So 0x82 is a source of direction
  // 1 with two destinations. Comparing as text lets a mismatch print both lists.
  std::string g, w;
  for (const SWB_PORT& p : got) g += Fmt("%04X:%02X ", p.handle, p.info);
  for (const auto& p : want) w += Fmt("%04X:%02X ", p.first, static_cast<unsigned>(p.second));
  if (g == w) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "list " << g << "\nwant " << w;
}

TEST_F(RmTest, StartRunsInOrderAndTheThreadDrainsItsQueue) {
  EXPECT_EQ(gDev, (std::vector<std::string>{"shim init", "vhd init"}));
  EXPECT_EQ(RM_gThread.frameSize, RM_THREAD_FRAMESIZE);
  EXPECT_EQ(RM_gThread.priority, RM_THREAD_PRIORITY);
  EXPECT_EQ(RM_gThread.state, static_cast<uint32_t>(KNL_STATE_WAITING));
  EXPECT_TRUE(ListIs(List(), {{SWB_END_HANDLE, 0}}));
  // The start leaves the thread waiting; this flag changes with the thread's first run.
  EXPECT_EQ(RM_gInitialized, 0u);
  // One frame tick readies the thread; the tasklet runs it.
  LDX_QueueStdObdMsg(LDX_RM_HANDLE, 0x80A5, 0, 0, 0, RM_SRCID, 3, LDX_MsgFlagSync);
  // The tick makes the thread ready, and tasklet_kill returns after the tasklet has finished, so
  // the checks below do not race with it.
  KNL_FrameSync();
  tasklet_kill(&KNL_gTasklet);
  EXPECT_EQ(RM_gInitialized, 1u);
  ASSERT_EQ(gHost.size(), 1u);
  EXPECT_EQ(gHost[0].transId, 3);
}

TEST_F(RmTest, TheStartRunsTheInstalledVideoThreadStart) {
  // Static, so the lambda can use it without a capture and still convert to a plain function
  // pointer.
  static int starts = 0;
  RM_SetVideoThreadStartFn([] { return ++starts, 0; });
  LDX_HapiInit(Host, 0);
  EXPECT_EQ(starts, 1);
  // The installed function outlives LDX_HapiInit, so it has to be removed here or later tests
  // would call it from SetUp.
  RM_SetVideoThreadStartFn(nullptr);
  LDX_HapiInit(Host, 0);
  EXPECT_EQ(starts, 1);
}

TEST_F(RmTest, ResponsesCarryTheStatusBackToTheSender) {
  struct Case {
    uint16_t header, srcId;
    bool answered;
    uint16_t status;
  };
  const Case cases[] = {
      {0x8083, 0, true, 0},           // frame size
      {0x80A5, 0, true, 0xFE},        // unknown command
      {0x8180, 0, true, 2},           // a service the resource manager does not serve
      {0x8483, 0, true, 2},
      {0x8083, LDX_SRCID_NO_REPLY, false, 0},
  };
  for (const Case& c : cases) {
    gHost.clear();
    // Taken before the command is queued. Equal counts at the end show that the command and its
    // answer were both given back, also when no answer is sent.
    const uint32_t free0 = LDX_NumFreeMsgs();
    Std(c.header, 0x50, 0x1050, c.srcId, 9);
    ASSERT_EQ(gHost.size(), c.answered ? 1u : 0u) << std::hex << c.header;
    if (c.answered) {
      const LDX_SOCKET_MSG& r = gHost[0];
      EXPECT_EQ(r.msg.std.header, c.header);
      EXPECT_EQ(LDX_MsgStatus(&r), c.status);
      EXPECT_EQ(r.srcId, RM_SRCID);
      EXPECT_EQ(r.dstId, c.srcId);
      EXPECT_EQ(r.transId, 9);
      // The answer is marked as a response and a control message but does not carry over the
      // command's sync flag.
      EXPECT_EQ(r.msgFlags & (LDX_MsgFlagResponse | LDX_MsgFlagCtrl | LDX_MsgFlagSync),
                static_cast<uint32_t>(LDX_MsgFlagResponse | LDX_MsgFlagCtrl));
    }
    EXPECT_EQ(LDX_NumFreeMsgs(), free0);
  }
  // Entries 0 and 1 come from the start. For the first case op2 0x1050 reaches both sides as size
  // 0x50 and mode 1.
  EXPECT_EQ(gDev[2], "ingress 0050 50 1");
  EXPECT_EQ(gDev[3], "egress 0050 50 1");
}

TEST_F(RmTest, DeviceOpenCloseEnableAndHalConfiguration) {
  Open(0x50);
  EXPECT_NE(LDX_FindSocket(0x50), nullptr);
  // The open is logged and then fails, so the answer has to carry the failure status under the
  // same header.
  gOpenFails = true;
  const uint16_t d[2] = {0x51, 1};
  Ext(RM_CMD_OPEN_VHD, d, sizeof d);
  ASSERT_EQ(gHost.size(), 1u);
  EXPECT_EQ(gHost[0].msg.ext.header, RM_CMD_OPEN_VHD);
  EXPECT_EQ(LDX_MsgStatus(&gHost[0]), 0xFE);
  gDev.clear();
  // The high byte of op2 picks the side, 1 for ingress, 2 for egress and 0 for both; the low byte
  // is on or off. Off arrives below as size 0 and on as size FFF, with mode F in either case.
  Std(RM_CMD_ENABLE, 0x50, 0x0100);  // ingress off
  Std(RM_CMD_ENABLE, 0x50, 0x0201);  // egress back on
  Std(RM_CMD_ENABLE, 0x50, 0x0001);  // both on
  Std(RM_CMD_HAL_CONFIG, 0, 0);
  // The index is checked before the shim is called: an assert and a failure status result, and
  // gDev gets no entry.
  Std(RM_CMD_HAL_CONFIG, 5, 7);  // beyond HAPIHALMAX
  EXPECT_EQ(gDev, (std::vector<std::string>{"ingress 0050 0 F", "egress 0050 FFF F", "ingress 0050 FFF F",
                                            "egress 0050 FFF F", "hal 0 0000"}));
  EXPECT_EQ(gAsserts, (std::vector<std::string>{"msg->msg.std.op2 < HAPIHALMAX"}));
  EXPECT_EQ(LDX_MsgStatus(&gHost.back()), 0xFE);
  gDev.clear();
  Std(RM_CMD_CLOSE_VHD, 0x50, 0);
  EXPECT_EQ(gDev, (std::vector<std::string>{"close 0050"}));
  EXPECT_EQ(LDX_FindSocket(0x50), nullptr);
}

TEST_F(RmTest, MemoryAndScratchStatisticsComeBackInTheMessage) {
  uint16_t buf[7] = {0xAAAA, 0, 0, 0, 0, 0, 0};
  LDX_SOCKET_MSG* held = LDX_AllocSocketMsg();  // one message block out
  Ext(RM_CMD_MEM_STATS, buf, sizeof buf);
  ASSERT_EQ(gHost.size(), 1u);
  const LDX_SOCKET_MSG& r = gHost[0];
  EXPECT_EQ(r.msg.ext.header, RM_CMD_MEM_STATS);
  EXPECT_TRUE(r.msgFlags & LDX_MsgFlagResponse);
  const auto* w = static_cast<const uint16_t*>(r.msg.ext.bufp);  // the block is back in its pool, unchanged
  EXPECT_EQ(w[0], 0xAAAA);
  EXPECT_EQ(w[1], LDX_MEMCFG_NUM_MSGS - 2);  // the held one and the command itself
  EXPECT_EQ(w[2], LDX_MEMCFG_NUM_MSGS - 2);
  EXPECT_EQ(w[3], LDX_MEMCFG_NUM_EXTDATA - 1);
  EXPECT_EQ(w[5], LDX_MEMCFG_NUM_BIG_EXTDATA);
  // A buffer too short for the figures is refused.
  gHost.clear();
  // 12 bytes hold six words, one fewer than the buffer accepted above.
  Ext(RM_CMD_MEM_STATS, buf, 12);
  ASSERT_EQ(gHost.size(), 1u);
  EXPECT_EQ(LDX_MsgStatus(&gHost[0]), 0xFE);

  // Scratch: the fill above the highest word ever used.
  gHost.clear();
  // Zeroing 100 bytes overwrites the fill in 50 words, and the figure is counted in words, hence
  // half the scratch size less 50.
  std::memset(hsfMemAllocScratch(100), 0, 100);
  Ext(RM_CMD_SCRATCH_USAGE, buf, 4);
  ASSERT_EQ(gHost.size(), 1u);
  EXPECT_EQ(static_cast<const uint16_t*>(gHost[0].msg.ext.bufp)[1], LDX_HAPI_SCRATCH_SIZE / 2 - 50);
  unsigned long f;
  local_irq_save(f);
  // Held until both queries are done, since the figures above count it as missing.
  LDX_FreeSocketMsg_Unprotected(held);
  local_irq_restore(f);
}

TEST_F(RmTest, StackSwitchReachesTheSocketAndEventsPassToTheHost) {
  Open(0x50);
  LDX_SOCKET* s = LDX_FindSocket(0x50);
  // Sent without asking for a reply, so that gHost staying empty proves the switch itself tells
  // the host nothing.
  Std(LDX_CMD_STACK_SWITCH, 0x50, 2, LDX_SRCID_NO_REPLY);
  EXPECT_EQ(s->curStack->stackId, 2);
  // 0x8083 and 0x80C2 went to the resource manager itself and are run by
  // the same thread run; the socket now holds 0x80C2.
  ASSERT_EQ(s->syncQ.count, 1u);
  // Looks at the head without dequeuing. The queue links headers, so the message is found behind
  // the header.
  auto* m = static_cast<LDX_SOCKET_MSG*>(s->syncQ.headPtr ? MEM_HdrBlock(s->syncQ.headPtr) : nullptr);
  EXPECT_EQ(m->msg.std.header, LDX_CMD_SWAP_DONE);
  EXPECT_EQ(m->msg.std.op1, 0);
  EXPECT_TRUE(gHost.empty());
  EXPECT_EQ(gDev.back(), "egress 0050 50 0");
  Std(LDX_CMD_STACK_SWITCH, 0x50, 9);
  ASSERT_EQ(gHost.size(), 2u);  // error 2, then the failure
  EXPECT_EQ(gHost[0].msg.std.header, LDX_EVT_ERROR);
  EXPECT_EQ(gHost[0].msg.std.op1, LDX_ERR_BAD_STACK);
  EXPECT_EQ(LDX_MsgStatus(&gHost[1]), 0xFE);
  gHost.clear();
  // Events are handed on with their operands and get no response of their own.
  for (uint16_t evt : {uint16_t{LDX_EVT_ERROR}, uint16_t{HALSHIM_EVT_UNDERRUN}, uint16_t{0x8340}}) {
    Std(evt, 4, 5, 0, 0);
  }
  ASSERT_EQ(gHost.size(), 3u);
  for (const LDX_SOCKET_MSG& e : gHost) {
    EXPECT_FALSE(e.msgFlags & LDX_MsgFlagResponse);
    EXPECT_EQ(e.msg.std.op1, 4);
  }
}

TEST_F(RmTest, ConnectionsAreKeptOnceAndRemovedWithTheirLastDestination) {
  Open(0x50);
  Open(0x51);
  EXPECT_EQ(Connect(SWB_CMD_CONNECT, 0x50, 1, 0x51, 0, 0), 0);
  // Repeating a connection succeeds but adds no slot, as the count of 2 after the third command
  // shows.
  EXPECT_EQ(Connect(SWB_CMD_CONNECT, 0x50, 1, 0x51, 0, 0), 0);
  EXPECT_EQ(Connect(SWB_CMD_CONNECT, 0x50, 1, 0x00, 0, 0), 0);
  EXPECT_TRUE(ListIs(List(), {{0x50, 0x82}, {0x51, 0x00}, {0x00, 0x00}, {SWB_END_HANDLE, 0}}));
  EXPECT_EQ(Connect(SWB_CMD_DISCONNECT, 0x50, 1, 0x51, 0, 0), 0);
  EXPECT_TRUE(ListIs(List(), {{0x50, 0x81}, {0x00, 0x00}, {SWB_END_HANDLE, 0}}));
  // The pair is already gone, so removing it again fails and leaves the list alone.
  EXPECT_EQ(Connect(SWB_CMD_DISCONNECT, 0x50, 1, 0x51, 0, 0), -1);
  gDev.clear();
  // With its last destination the source entry goes too, leaving the end marker.
  EXPECT_EQ(Connect(SWB_CMD_DISCONNECT, 0x50, 1, 0x00, 0, 0), 0);
  EXPECT_TRUE(ListIs(List(), {{SWB_END_HANDLE, 0}}));
  // The HAL port was flushed first.
  EXPECT_EQ(gDev, (std::vector<std::string>{"shim 8681 0000"}));
  // A short record is refused.
  const uint16_t rec[4] = {0x50, 1, 0x51, 0};
  Ext(SWB_CMD_CONNECT, rec, sizeof rec);
  EXPECT_EQ(LDX_MsgStatus(&gHost.back()), 0xFE);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(RmTest, FiftySlotsHoldOneSourceWithFortyEightDestinations) {
  Open(0x50);
  // Created directly, without the device layer, because the destinations only need to exist as
  // sockets.
  for (uint16_t i = 0; i < 48; ++i) ASSERT_NE(LDX_CreateSocket(0x60 + i, &kBoth, 0), nullptr);
  for (uint16_t i = 0; i < 48; ++i) {
    ASSERT_EQ(Connect(SWB_CMD_CONNECT, 0x50, 0, 0x60 + i, 1, 0), 0) << i;
  }
  // One source, 48 destinations and the end marker fill the 50 slots.
  EXPECT_EQ(SWB_gConnectionList.used, 50u);
  EXPECT_EQ(SWB_gConnectionList.slots[0].info, 48);
  // With no slot left the connection is refused before anything is written: the used count holds
  // and slot 49 is still the end marker.
  EXPECT_EQ(Connect(SWB_CMD_CONNECT, 0x50, 0, 0x01, 1, 0), -1);
  EXPECT_EQ(SWB_gConnectionList.used, 50u);
  EXPECT_EQ(SWB_gConnectionList.slots[49].handle, static_cast<uint32_t>(SWB_END_HANDLE));
}

TEST_F(RmTest, DuplexConnectKeepsTheForwardHalfWhenTheReverseIsInvalid) {
  Open(0x50);
  Open(0x51, 5);  // no ingress side
  // The forward half is stored first. The reverse half needs 0x51 to send, which it cannot, so the
  // command reports failure without undoing the forward half.
  EXPECT_EQ(Connect(SWB_CMD_CONNECT, 0x50, 1, 0x51, 0, 1), -1);
  EXPECT_TRUE(ListIs(List(), {{0x50, 0x81}, {0x51, 0x00}, {SWB_END_HANDLE, 0}}));
  // Error 5 named the port that cannot send.
  const uint16_t rec[6] = {0x50, 1, 0x51, 0, 1, 0};
  gHost.clear();
  // Queued by hand, because Connect would throw away the error event that comes before the answer.
  LDX_QueueExtObdMsg(LDX_RM_HANDLE, SWB_CMD_CONNECT, rec, sizeof rec, 0, RM_SRCID, 2, 0, 0);
  RM_ProcessThread(nullptr);
  ASSERT_EQ(gHost.size(), 2u);
  EXPECT_EQ(gHost[0].msg.std.header, LDX_EVT_ERROR);
  EXPECT_EQ(gHost[0].msg.std.op1, LDX_ERR_BAD_PORT);
  EXPECT_EQ(gHost[0].msg.std.op2, 0x51);
  // A source without a socket is refused too.
  EXPECT_EQ(Connect(SWB_CMD_CONNECT, 0x57, 1, 0x51, 0, 0), -1);
}

TEST_F(RmTest, FanOutSharesOneDataBlockUntilTheLastRelease) {
  Open(0x50);
  Open(0x51);
  Open(0x52);
  ASSERT_EQ(Connect(SWB_CMD_CONNECT, 0x00, 0, 0x50, 1, 0), 0);
  ASSERT_EQ(Connect(SWB_CMD_CONNECT, 0x00, 0, 0x51, 1, 0), 0);
  ASSERT_EQ(Connect(SWB_CMD_CONNECT, 0x00, 0, 0x52, 1, 0), 0);
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  const int16_t samples[80] = {7};
  ASSERT_EQ(LDX_AllocSocketMsgExtData(msg, samples, sizeof samples, 0), 1);
  const uint32_t small0 = LDX_NumFreeExtData(false);
  LDX_SetMsgDataKind(msg, LDX_DATA_NB_AUDIO);
  // The priority flag decides which queue inside the destination's media queue receives the
  // message, and the checks below read that one.
  msg->msgFlags |= LDX_MsgFlagIngressData | LDX_MsgFlagPriority;
  EXPECT_EQ(SWB_IbdRecv(0x00, msg), 1);
  // The count holds the references beyond the first, so three messages sharing the block give 2.
  EXPECT_EQ(LDX_ExtDataHdr(msg->msg.ext.bufp)->refCount, 2);
  std::vector<LDX_SOCKET_MSG*> got;
  for (uint16_t h : {0x50, 0x51, 0x52}) {
    LDX_MEDQ* q = LDX_FindSocket(h)->ingressMedq;
    ASSERT_EQ(q->priority.count, 1u) << h;
    auto* m = static_cast<LDX_SOCKET_MSG*>(MEM_HdrBlock(q->priority.headPtr));
    EXPECT_EQ(m->msgFlags & (LDX_MsgFlagIngressData | LDX_MsgFlagEgressData),
              static_cast<uint32_t>(LDX_MsgFlagIngressData));
    EXPECT_EQ(m->msg.ext.bufp, msg->msg.ext.bufp);
    got.push_back(m);
  }
  unsigned long f;
  for (LDX_MEDQ* q : {LDX_FindSocket(0x50)->ingressMedq, LDX_FindSocket(0x51)->ingressMedq,
                      LDX_FindSocket(0x52)->ingressMedq}) {
    local_irq_save(f);
    LDX_FreeSocketMsg_Unprotected(static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(&q->priority)));
    local_irq_restore(f);
    // small0 was taken with the block already out, so the first two releases leave it unchanged
    // and the third raises it by one.
    EXPECT_EQ(LDX_NumFreeExtData(false), q == LDX_FindSocket(0x52)->ingressMedq ? small0 + 1 : small0);
  }
  // A port without connections leaves the message with the caller.
  LDX_SOCKET_MSG* other = LDX_AllocSocketMsg();
  // A result of 0 means the message was not taken, so the caller still owns it and frees it.
  EXPECT_EQ(SWB_IbdRecv(0x01, other), 0);
  local_irq_save(f);
  LDX_FreeSocketMsg_Unprotected(other);
  local_irq_restore(f);
}

TEST_F(RmTest, ClosingADeviceRemovesItsConnectionsAndFlushesHalPorts) {
  Open(0x50);
  Open(0x51);
  // The duplex flag stores two connections, (0x50, 1) to (0x00, 0) and (0x00, 0) to (0x50, 1),
  // each with its own source entry.
  ASSERT_EQ(Connect(SWB_CMD_CONNECT, 0x50, 1, 0x00, 0, 1), 0);  // with the HAL device both ways
  ASSERT_EQ(Connect(SWB_CMD_CONNECT, 0x51, 0, 0x50, 1, 0), 0);
  ASSERT_EQ(Connect(SWB_CMD_CONNECT, 0x51, 0, 0x01, 0, 0), 0);
  EXPECT_TRUE(ListIs(List(), {{0x50, 0x81}, {0x00, 0x00}, {0x00, 0x01}, {0x50, 0x80}, {0x51, 0x02},
                              {0x50, 0x80}, {0x01, 0x00}, {SWB_END_HANDLE, 0}}));
  gDev.clear();
  Std(RM_CMD_CLOSE_VHD, 0x50, 0);
  // 0x50 disappears both as a source and as a destination. Source 0x00 goes because 0x50 was its
  // sole destination, while 0x51 drops from two destinations to one.
  EXPECT_TRUE(ListIs(List(), {{0x51, 0x01}, {0x01, 0x00}, {SWB_END_HANDLE, 0}}));
  // HAL port 0 lost its feed and is flushed once; port 1 is still fed by 0x51 and is left alone.
  EXPECT_EQ(gDev, (std::vector<std::string>{"close 0050", "shim 8681 0000"}));
  // The switchboard's flush command flushes the HAL destinations of (handle, 1).
  ASSERT_EQ(Connect(SWB_CMD_CONNECT, 0x51, 1, 0x00, 0, 0), 0);
  gDev.clear();
  Std(SWB_CMD_FLUSH, 0x51, 0);
  // Port 1 is fed by (0x51, 0), the other direction, so this flush does not touch it.
  EXPECT_EQ(gDev, (std::vector<std::string>{"shim 8681 0000"}));
}

}  // namespace
