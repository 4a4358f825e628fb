// The router, the builders, sockets and their service stacks.
#include "kvd/framework/ldx/ldx_socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

struct Seen {
  uint16_t handle;
  LDX_SOCKET_MSG msg;
};
std::vector<Seen> gHost;
std::vector<Seen> gHalEgress;
std::vector<std::string> gAsserts;
std::vector<std::string> gCalls;  // "init 2", "exit 2", "msg 2 0x0280", ...

// The router calls this with interrupts off and hands the message over, so it must be freed here
// with the _Unprotected call. gHost keeps a copy of the message structure only: an extended
// message's bufp in that copy must not be followed, because the data block went back with the
// message.
void Host(uint16_t handle, LDX_SOCKET_MSG* msg) {
  EXPECT_TRUE(irqs_disabled());
  gHost.push_back({handle, *msg});
  LDX_FreeSocketMsg_Unprotected(msg);
}
void HalEgress(uint16_t index, LDX_SOCKET_MSG* msg) {
  gHalEgress.push_back({index, *msg});
  LDX_FreeSocketMsg_Unprotected(msg);
}
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

std::string Hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}

// A service instance records its id; message handling is steered per test.
struct Instance {
  uint16_t id;
  uint32_t pad[3];
};
int gStatus = 0;            // what the message functions answer
bool gRaiseEvent = false;   // the message function raises an event
bool gSwitchOnMsg = false;  // the message function asks for stack 2
std::vector<int> gCallbacks;

// The id doubles as a check and a label. Reading 0 proves that the instance memory was cleared
// before init, and the stored id later tells Msg, Exit and SwitchDone which service they were
// called for.
int InitFor(void* inst, uint16_t id) {
  auto* in = static_cast<Instance*>(inst);
  EXPECT_EQ(in->id, 0);  // zeroed
  in->id = id;
  gCalls.push_back("init " + Hex(id));
  return 0;
}
void Exit(void* inst) { gCalls.push_back("exit " + Hex(static_cast<Instance*>(inst)->id)); }
// Packs caller and status into one number: the network service, id 0x30 or 48, with status 0 gives
// 4800.
void SwitchDone(void* arg, int status) { gCallbacks.push_back(static_cast<Instance*>(arg)->id * 100 + status); }
// Stands in for a service's command handler. It checks that curService points at the running
// service, then raises an event or asks for a stack switch if the test wants that. Only op1 of the
// response is filled in, with 0x77, so a test can tell the service's own answer from one built out
// of the command's head, whose op1 differs.
int Msg(void* inst, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* rsp) {
  const uint16_t id = static_cast<Instance*>(inst)->id;
  gCalls.push_back("msg " + Hex(id) + " " + Hex(msg->msg.std.header));
  EXPECT_EQ(LDX_gSocketContext.curService->serviceData, inst);
  if (gRaiseEvent) {
    LDX_MSG_HEAD evt{};
    // The two bits add 0xC0, so the codec raises 0x02C1 and the network service 0x30C1.
    evt.std.header = static_cast<uint16_t>((id << 8) | HSF_STD_BIT | HSF_EVT_BIT | 1);
    evt.std.op1 = id;
    LDX_QueueMsgInServices(&evt, 1, 0, 0);
  }
  if (gSwitchOnMsg) hsfStackSwitch(2, SwitchDone);
  rsp->msg.std.op1 = 0x77;
  return gStatus;
}

// The init function receives only the instance pointer, so each archive wraps InitFor in a lambda
// without captures to supply its id. The id given there must match the archive's first field,
// because the tests compare both with the destination of messages.
const LDX_SERVICE_ARCHIVE kNet = {0x30, sizeof(Instance), Msg, nullptr, nullptr,
                                  [](void* i) { return InitFor(i, 0x30); }, Exit};
const LDX_SERVICE_ARCHIVE kCodec = {0x02, sizeof(Instance), Msg, nullptr, nullptr,
                                    [](void* i) { return InitFor(i, 0x02); }, Exit};
const LDX_SERVICE_ARCHIVE kTone = {0x09, sizeof(Instance), Msg, nullptr, nullptr,
                                   [](void* i) { return InitFor(i, 0x09); }, Exit};
// Has no instance data and no functions at all, so starting, stopping and calling a service must
// each cope with null pointers.
const LDX_SERVICE_ARCHIVE kMute = {0x2E, 0, nullptr, nullptr, nullptr, nullptr, nullptr};

// The codec's events are addressed to the network service, and that service's own events to the
// host. The network service is the core service of both stacks but sits at index 1 here and index
// 0 in kStack2, so a switch has to move its entry without restarting it.
const LDX_SRV_LIST_ENTRY kStack1[] = {
    {&kCodec, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},
    {&kNet, LDX_SRV_CORE, LDX_EVTDST_HOST},
};
const LDX_SRV_LIST_ENTRY kStack2[] = {
    {&kNet, LDX_SRV_CORE, LDX_EVTDST_HOST},
    {&kTone, LDX_SRV_SWAP, LDX_EVTDST_HOST},
    {&kMute, LDX_SRV_SWAP, LDX_EVTDST_HOST},
};
const LDX_STACK_ARCHIVE kStacks[] = {{1, 80, kStack1, 2}, {2, 80, kStack2, 3}};
const LDX_SOCKET_CFG kCfg = {4000, kStacks, 2, 1, 0, 0x1802, 0x600, 0, 0, 480, 480};
const LDX_SOCKET_CFG kNoIngressCfg = {4000, kStacks, 2, 1, LDX_SOCKCFG_NO_INGRESS, 0x1802, 0, 0, 0, 0, 480};

constexpr uint16_t kVhd = 0x0050;

uint32_t Count(const MEM_QUEUE& q) {
  unsigned long f;
  local_irq_save(f);
  const uint32_t n = q.count;
  local_irq_restore(f);
  return n;
}

// The dequeue call requires a queue that is not empty, so the count is tested under the same
// interrupt lock; otherwise the queue could change between test and removal. The caller owns the
// returned message and has to pass it to Free. An empty queue gives nullptr.
LDX_SOCKET_MSG* Take(MEM_QUEUE* q) {
  unsigned long f;
  local_irq_save(f);
  auto* m = q->count > 0 ? static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(q)) : nullptr;
  local_irq_restore(f);
  return m;
}

void Free(LDX_SOCKET_MSG* m) {
  unsigned long f;
  local_irq_save(f);
  LDX_FreeSocketMsg_Unprotected(m);
  local_irq_restore(f);
}

class SocketTest : public ::testing::Test {
 protected:
  // TearDown closes no sockets, yet nearly all tests open kVhd again and a duplicate handle is
  // refused. The initialisation calls here therefore have to give each test an empty socket table,
  // heap and message pools. The recorders are installed before them, so an assert raised during
  // initialisation is caught too.
  void SetUp() override {
    gHost.clear();
    gHalEgress.clear();
    gAsserts.clear();
    gCalls.clear();
    gCallbacks.clear();
    gStatus = 0;
    gRaiseEvent = gSwitchOnMsg = false;
    xchgAssertSetHandler(RecordAssert);
    LDX_SetHostCallback(Host);
    KNL_Init();
    LDX_InitMemory();
    LDX_SetHalShimEgressFn(HalEgress);
  }
  void TearDown() override {
    LDX_SetHalShimEgressFn(nullptr);
    xchgAssertSetHandler(nullptr);
  }

  // A socket with both stacks' first one started, as a device open does.
  LDX_SOCKET* Open(uint16_t handle, const LDX_SOCKET_CFG* cfg = &kCfg) {
    // Core services are started before swap services, whatever their order in the stack list; this
    // is why the network service's init is recorded ahead of the codec's. curSocket is set around
    // both calls and cleared afterwards, since code outside a device thread must not see a current
    // socket. A failed creation returns nullptr with nothing started.
    LDX_SOCKET* s = LDX_CreateSocket(handle, cfg, 0);
    if (s == nullptr) return nullptr;
    LDX_gSocketContext.curSocket = s;
    LDX_SocketStartCoreServices(handle, cfg->initialStackId);
    LDX_SocketStartSwapServices(handle, cfg->initialStackId);
    LDX_gSocketContext.curSocket = nullptr;
    for (LDX_MEDQ* q : {s->ingressMedq, s->egressMedq}) {
      // The queue masks decide which data kinds the router accepts. They are filled in from the
      // configuration here, each queue with the mask for its own direction; a socket without an
      // ingress queue skips that one.
      if (q != nullptr) q->dataMask = q == s->ingressMedq ? cfg->ingressDataMask : cfg->egressDataMask;
    }
    return s;
  }

  // One run of a device thread's command processing.
  void Run(LDX_SOCKET* s) {
    // The order of these steps is what the switch tests depend on. The switch step comes before
    // the messages, so a step that a message makes pending is taken only in the next run. Deferred
    // blocks are released last, because data that a service received has to stay valid for the
    // whole run.
    LDX_ResetScratch();
    LDX_gSocketContext.curSocket = s;
    LDX_SocketStackSwitchStep(s);
    LDX_SocketProcessMessages(s);
    LDX_FreeDeferred();
    LDX_gSocketContext.curSocket = nullptr;
  }

  std::vector<uint16_t> HostHeaders() {
    std::vector<uint16_t> v;
    for (const Seen& s : gHost) v.push_back(s.msg.msg.std.header);
    return v;
  }
};

TEST_F(SocketTest, RouterPicksHalShimResourceManagerOrSocketQueue) {
  LDX_SOCKET* s = Open(kVhd);
  ASSERT_NE(s, nullptr);
  gCalls.clear();
  const uint32_t free0 = LDX_NumFreeMsgs();
  // HAL-shim device 1 with the egress flag; without it the resource manager.
  EXPECT_EQ(LDX_QueueStdIbdMsg(0x0001, 0, 0, 0, LDX_DATA_NB_AUDIO, LDX_MsgFlagEgressData), 0);
  ASSERT_EQ(gHalEgress.size(), 1u);
  EXPECT_EQ(gHalEgress[0].handle, 1);
  EXPECT_EQ(LDX_QueueStdObdMsg(0x0001, 0x8082, 0, 0, 0, 0x80, 0, 0), 0);
  ASSERT_EQ(Count(RM_gMsgQueue), 1u);
  LDX_SOCKET_MSG* m = Take(&RM_gMsgQueue);
  EXPECT_EQ(m->dstId, 0x0001);
  EXPECT_EQ(m->msgFlags, static_cast<uint32_t>(LDX_MsgFlagCtrl));
  Free(m);

  // Control messages: priority to the asynchronous queue, flag cleared.
  LDX_QueueStdObdMsg(kVhd, 0x0281, 1, 2, 0, 2, 5, LDX_MsgFlagPriority | LDX_MsgFlagSync);
  LDX_QueueStdObdMsg(kVhd, 0x0282, 1, 2, 0, 2, 6, LDX_MsgFlagSync);
  ASSERT_EQ(Count(s->asyncQ), 1u);
  ASSERT_EQ(Count(s->syncQ), 1u);
  m = Take(&s->asyncQ);
  EXPECT_EQ(m->msgFlags, static_cast<uint32_t>(LDX_MsgFlagCtrl | LDX_MsgFlagSync));
  Free(m);
  Free(Take(&s->syncQ));

  // Data: by direction and mask; priority to the priority list.
  struct Case {
    // The three counts after the flags are the expected queue lengths. A row with three zeros is a
    // kind that the mask refuses: the builder still returns 0, and the message is dropped.
    uint32_t kind, flags;
    uint32_t ingressNormal, ingressPrio, egressNormal;
  };
  const Case cases[] = {
      {LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, 1, 0, 0},
      {LDX_DATA_WB_AUDIO, LDX_MsgFlagIngressData | LDX_MsgFlagPriority, 0, 1, 0},
      {LDX_DATA_RTP, LDX_MsgFlagIngressData, 0, 0, 0},  // not in the ingress mask
      {LDX_DATA_RTP, LDX_MsgFlagEgressData, 0, 0, 1},
      {LDX_DATA_NB_AUDIO, LDX_MsgFlagEgressData, 0, 0, 0},  // not in the egress mask
  };
  for (const Case& c : cases) {
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(LDX_QueueExtIbdMsg(kVhd, 0, data, sizeof data, c.kind, c.flags, kVhd), 0);
    EXPECT_EQ(Count(s->ingressMedq->normal), c.ingressNormal) << c.kind;
    EXPECT_EQ(Count(s->ingressMedq->priority), c.ingressPrio) << c.kind;
    EXPECT_EQ(Count(s->egressMedq->normal), c.egressNormal) << c.kind;
    // Emptying the queues after each row lets the next one count from zero. It also shows that the
    // priority flag is used up by routing, for data as for control messages.
    for (MEM_QUEUE* q : {&s->ingressMedq->normal, &s->ingressMedq->priority, &s->egressMedq->normal}) {
      while (LDX_SOCKET_MSG* d = Take(q)) {
        EXPECT_EQ(d->msgFlags & LDX_MsgFlagPriority, 0u);
        EXPECT_EQ(LDX_MsgDataKind(d), c.kind);
        Free(d);
      }
    }
  }
  // Both pools are back at their starting level, so the refused rows gave up their message and
  // data block as well as the accepted ones.
  EXPECT_EQ(LDX_NumFreeMsgs(), free0);
  EXPECT_EQ(LDX_NumFreeExtData(false), static_cast<uint32_t>(LDX_MEMCFG_NUM_EXTDATA));
  EXPECT_TRUE(gHost.empty());

  // No socket: error 6 with the handle, nothing kept.
  LDX_QueueStdObdMsg(0x0057, 0x0281, 0, 0, 0, 2, 0, 0);
  ASSERT_EQ(gHost.size(), 1u);
  EXPECT_EQ(gHost[0].msg.msg.std.header, LDX_EVT_ERROR);
  EXPECT_EQ(gHost[0].msg.msg.std.op1, LDX_ERR_NO_HANDLE);
  EXPECT_EQ(gHost[0].msg.msg.std.op2, 0x0057);
  EXPECT_EQ(LDX_NumFreeMsgs(), free0);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(SocketTest, IngressDataWithoutAnIngressQueueGoesToTheEgressQueue) {
  LDX_SOCKET* s = Open(kVhd, &kNoIngressCfg);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ingressMedq, nullptr);
  LDX_QueueStdIbdMsg(kVhd, 0, 0, 0, LDX_DATA_RTP, LDX_MsgFlagIngressData);
  EXPECT_EQ(Count(s->egressMedq->normal), 1u);
}

TEST_F(SocketTest, ExtendedBuilderWithoutADataBlockSendsNothing) {
  LDX_SOCKET* s = Open(kVhd);
  const uint32_t free0 = LDX_NumFreeMsgs();
  // Holds every big data block so that the builders run out of them. Their 1000 bytes do not fit a
  // small block, so both calls return -1, and the message they may already have taken has to be
  // back in the pool.
  std::vector<LDX_EXTDATA*> held;
  while (LDX_NumFreeExtData(true) > 0) held.push_back(LDX_AllocExtData(20000, 0));
  std::vector<uint8_t> big(1000);
  EXPECT_EQ(LDX_QueueExtIbdMsg(kVhd, 0, big.data(), 1000, LDX_DATA_RTP, LDX_MsgFlagEgressData, 0), -1);
  EXPECT_EQ(LDX_QueueExtObdMsg(kVhd, 0x0201, big.data(), 1000, 0, 2, 0, 0, 0), -1);
  EXPECT_EQ(Count(s->egressMedq->normal), 0u);
  EXPECT_EQ(Count(s->syncQ), 0u);
  EXPECT_EQ(LDX_NumFreeMsgs(), free0);
  unsigned long f;
  local_irq_save(f);
  // Allocation returns the block's header but the free call expects the data address, so the
  // header size is added first.
  for (LDX_EXTDATA* h : held) LDX_FreeExtData_Unprotected(reinterpret_cast<char*>(h) + LDX_EXTDATA_HDR_SIZE);
  local_irq_restore(f);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(SocketTest, CreationRefusesBadDuplicateAndUnaffordableSockets) {
  EXPECT_EQ(LDX_CreateSocket(0x0030, &kCfg, 0), nullptr);
  LDX_SOCKET* s = LDX_CreateSocket(kVhd, &kCfg, 16);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(LDX_isValidSocket(s), 1);
  EXPECT_NE(s->extra, nullptr);
  EXPECT_EQ(LDX_CreateSocket(kVhd, &kCfg, 0), nullptr);
  // One heap of this size fits beside the 4000 already taken, a second does not. That lets the
  // last creation fail for lack of heap and succeed once the first big socket is closed.
  const LDX_SOCKET_CFG huge = {60000, kStacks, 2, 1, 0, 0, 0, 0, 0, 480, 480};
  LDX_SOCKET* a = LDX_CreateSocket(0x0051, &huge, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LDX_CreateSocket(0x0052, &huge, 0), nullptr);
  ASSERT_EQ(gHost.size(), 3u);
  // The expected errors in the order of the refusals above: a handle that is no valid socket
  // handle, one already in use, and a heap that cannot be had. Each error carries the refused
  // handle in op2.
  const uint16_t codes[][2] = {{LDX_ERR_NO_HANDLE, 0x0030}, {LDX_ERR_EXISTS, kVhd}, {LDX_ERR_NO_HEAP, 0x0052}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(gHost[i].msg.msg.std.op1, codes[i][0]);
    EXPECT_EQ(gHost[i].msg.msg.std.op2, codes[i][1]);
  }
  EXPECT_EQ(gAsserts, (std::vector<std::string>{"scratchMem"}));
  // Closing gives the heap back: the second big socket now fits.
  LDX_CloseSocket(a);
  EXPECT_EQ(LDX_FindSocket(0x0051), nullptr);
  EXPECT_NE(LDX_CreateSocket(0x0052, &huge, 0), nullptr);
  EXPECT_EQ(LDX_FindSocket(kVhd), s);
}

TEST_F(SocketTest, ServiceCommandsAnswerAsTheirStatusSays) {
  LDX_SOCKET* s = Open(kVhd);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"init 0x0030", "init 0x0002"}));
  // The answer depends on both the status and the sync flag: success is reported only when asked
  // for, a failure in any case, and a deferred status leaves the response to the service. A
  // command for a service that the running stack lacks is dropped without an answer.
  struct Case {
    int status;
    uint32_t flags;
    uint16_t dst;
    bool answered;
    uint16_t rspStatus;
  };
  const Case cases[] = {
      {0, 0, 0x02, false, 0},                      // no response wanted, success
      {0, LDX_MsgFlagSync, 0x02, true, 0},         // wanted
      {-1, 0, 0x02, true, 0xFE},                   // a failure always answers
      {LDX_SRV_DEFERRED, LDX_MsgFlagSync, 0x02, false, 0},  // the service keeps it
      {0, LDX_MsgFlagSync, 0x2E, false, 0},        // not in the running stack
  };
  for (const Case& c : cases) {
    gHost.clear();
    gStatus = c.status;
    // Taken anew for each row, because the deferred row leaves one message block with the service
    // for good and would otherwise upset the row after it.
    const uint32_t free0 = LDX_NumFreeMsgs();
    LDX_QueueStdObdMsg(kVhd, 0x0283, 9, 10, 0, c.dst, 42, c.flags);
    Run(s);
    ASSERT_EQ(gHost.size(), c.answered ? 1u : 0u) << c.status;
    if (c.answered) {
      const LDX_SOCKET_MSG& r = gHost[0].msg;
      EXPECT_EQ(gHost[0].handle, kVhd);
      EXPECT_EQ(r.msg.std.header, 0x0283);
      // Success keeps the service's operand; a failure with no header set
      // answers with the command's head.
      EXPECT_EQ(r.msg.std.op1, c.status == 0 ? 0x77 : 9);
      EXPECT_EQ(r.transId, 42);
      EXPECT_EQ(r.srcId, 0x02);
      EXPECT_EQ(r.dstId, 0);
      EXPECT_EQ(LDX_MsgStatus(&r), c.rspStatus);
      EXPECT_TRUE(r.msgFlags & LDX_MsgFlagResponse);
    }
    // A deferred response stays with the service: one block less.
    EXPECT_EQ(LDX_NumFreeMsgs(), free0 - (c.status == LDX_SRV_DEFERRED ? 1 : 0));
  }
  // A failed extended command is answered with its own data, which lives
  // until the response is freed.
  gHost.clear();
  gStatus = -1;
  const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint32_t small0 = LDX_NumFreeExtData(false);
  LDX_QueueExtObdMsg(kVhd, 0x0201, payload, sizeof payload, 0, 0x02, 43, 0, LDX_EXTDATA_TAG_HOST);
  // The command is processed by hand instead of through Run, because Run would also deliver the
  // response and free it. Here the queue can be inspected in between.
  LDX_gSocketContext.curSocket = s;
  LDX_SOCKET_MSG* cmd = Take(&s->syncQ);
  int keep = 0;
  LDX_SocketProcessMessage(s, cmd, &keep);
  Free(cmd);  // the command goes; the queued response still holds the data
  // Command and response share one data block, so the count is one lower and not two. The block
  // returns to the pool only when its last holder, the response, is freed.
  EXPECT_EQ(LDX_NumFreeExtData(false), small0 - 1);
  LDX_SOCKET_MSG* rsp = Take(&s->syncQ);
  LDX_gSocketContext.curSocket = nullptr;
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(rsp->msg.ext.len, sizeof payload);
  EXPECT_EQ(std::memcmp(rsp->msg.ext.bufp, payload, sizeof payload), 0);
  Free(rsp);
  EXPECT_EQ(LDX_NumFreeExtData(false), small0);

  // A service without a message function answers 3 with the command's head.
  const LDX_SRV_LIST_ENTRY mute[] = {{&kMute, LDX_SRV_SWAP, 0}};
  const LDX_STACK_ARCHIVE st[] = {{5, 80, mute, 1}};
  const LDX_SOCKET_CFG cfg = {100, st, 1, 5, 0, 0, 0, 0, 0, 480, 480};
  LDX_SOCKET* m = Open(0x0051, &cfg);
  gHost.clear();
  LDX_QueueStdObdMsg(0x0051, 0x2E85, 3, 4, 0, 0x2E, 1, 0);
  Run(m);
  ASSERT_EQ(gHost.size(), 1u);
  EXPECT_EQ(gHost[0].msg.msg.std.header, 0x2E85);
  EXPECT_EQ(gHost[0].msg.msg.std.op1, 3);
  // The flags keep bits 1 to 7 of the status (as -1 reads 0xFE), so 3 reads 2.
  EXPECT_EQ(LDX_MsgStatus(&gHost[0].msg), LDX_SRV_UNSUPPORTED & 0xFE);
}

// Both services raise an event for the message they handle, since gRaiseEvent applies to each of
// them. The host still sees only one: the codec's 0x02C1 ends at the network service and is not
// passed on. The whole chain is worked off in a single run.
TEST_F(SocketTest, EventsGoThroughTheNetworkServiceOrStraightToTheHost) {
  LDX_SOCKET* s = Open(kVhd);
  gCalls.clear();
  gRaiseEvent = true;
  // The codec's event (destination 0x30) reaches the network service, whose
  // own event (destination 0) reaches the host.
  LDX_QueueStdObdMsg(kVhd, 0x0281, 0, 0, 0, 0x02, 0, 0);
  Run(s);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"msg 0x0002 0x0281", "msg 0x0030 0x02C1"}));
  ASSERT_EQ(gHost.size(), 1u);
  EXPECT_EQ(gHost[0].msg.msg.std.header, 0x30C1);
  EXPECT_EQ(gHost[0].msg.srcId, 0x30);
  EXPECT_EQ(gHost[0].msg.dstId, 0);
}

// Plays both sides of a switch by hand. The network service asks, the socket posts a request to
// the resource manager, the services are exchanged in that manager's context, and its completion
// message lets the socket finish over two more runs. From the request until the end, commands in
// the asynchronous queue are held back.
TEST_F(SocketTest, StackSwitchReplacesSwapServicesKeepsCoreAndHoldsAsyncCommands) {
  LDX_SOCKET* s = Open(kVhd);
  // The address is kept to prove that the core service's instance survives: it must turn up at
  // index 0 after the switch.
  void* netInstance = s->services[1].serviceData;
  gCalls.clear();
  gSwitchOnMsg = true;
  LDX_QueueStdObdMsg(kVhd, 0x3081, 0, 0, 0, 0x30, 0, 0);
  Run(s);
  gSwitchOnMsg = false;
  EXPECT_TRUE(s->ss_ctl.switchRequested);
  EXPECT_TRUE(s->ss_ctl.stackswitchInprogress);
  // The request went to the resource manager, which performs the switch.
  ASSERT_EQ(Count(RM_gMsgQueue), 1u);
  LDX_SOCKET_MSG* req = Take(&RM_gMsgQueue);
  EXPECT_EQ(req->msg.std.header, LDX_CMD_STACK_SWITCH);
  EXPECT_EQ(req->msg.std.op1, kVhd);
  EXPECT_EQ(req->msg.std.op2, 2);
  EXPECT_EQ(req->srcId, LDX_SRCID_NO_REPLY);
  Free(req);
  // An asynchronous command now waits.
  LDX_QueueStdObdMsg(kVhd, 0x0982, 0, 0, 0, 0x09, 0, LDX_MsgFlagPriority);
  gCalls.clear();
  // The exchange is the resource manager's job, so its context is the current one during the call,
  // not the socket being switched.
  LDX_gSocketContext.curSocket = LDX_RmSocketContext();
  // The return value is the new stack's frame size. The same 80 follows in a LDX_CMD_SET_FRAMESIZE
  // message that the resource manager queues to itself.
  EXPECT_EQ(LDX_SocketStackSwitch(kVhd, 2), 80);
  LDX_gSocketContext.curSocket = nullptr;
  EXPECT_EQ(gCalls, (std::vector<std::string>{"exit 0x0002", "init 0x0009"}));
  EXPECT_EQ(s->curStack->stackId, 2);
  EXPECT_EQ(s->services[0].serviceData, netInstance);  // the core service moved, not restarted
  EXPECT_EQ(s->services[0].arc, &kNet);
  ASSERT_EQ(Count(RM_gMsgQueue), 1u);
  LDX_SOCKET_MSG* fs = Take(&RM_gMsgQueue);
  EXPECT_EQ(fs->msg.std.header, LDX_CMD_SET_FRAMESIZE);
  EXPECT_EQ(fs->msg.std.op1, kVhd);
  EXPECT_EQ(fs->msg.std.op2, 80);
  Free(fs);
  // The resource manager tells the socket; the next runs step the switch.
  LDX_QueueStdObdMsg(kVhd, LDX_CMD_SWAP_DONE, 0, 0, LDX_RM_HANDLE, 0, 0, 0);
  gCalls.clear();
  Run(s);  // 0x80C2: step pending
  EXPECT_TRUE(s->ss_ctl.stepPending);
  EXPECT_TRUE(gCallbacks.empty());
  Run(s);  // the callback, then 0x00B9, 0x00F0 and 0x00F1 to the requester
  EXPECT_EQ(gCallbacks, (std::vector<int>{0x30 * 100 + 0}));
  EXPECT_FALSE(s->ss_ctl.switchRequested);
  EXPECT_FALSE(s->ss_ctl.stackswitchInprogress);
  // The switch completes in this run, but the held command 0x0982 is not yet among the calls; it
  // is only picked up by the run after.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"msg 0x0030 0x00F1"}));
  Run(s);  // the held command reaches the tone engine
  EXPECT_EQ(gCalls, (std::vector<std::string>{"msg 0x0030 0x00F1", "msg 0x0009 0x0982"}));
  EXPECT_TRUE(gAsserts.empty());
  EXPECT_TRUE(gHost.empty());
}

// The codec is a swap service, so its instance, which is also the callback's argument, is gone
// once the exchange is done. Calling SwitchDone would read freed memory, so the callback has to be
// skipped, while the pending request is cleared all the same. Otherwise the asynchronous queue
// would stay blocked.
TEST_F(SocketTest, ASwapServiceThatLeftTheStackIsNotCalledBack) {
  LDX_SOCKET* s = Open(kVhd);
  gSwitchOnMsg = true;
  LDX_QueueStdObdMsg(kVhd, 0x0281, 0, 0, 0, 0x02, 0, 0);  // the codec asks
  Run(s);
  gSwitchOnMsg = false;
  Free(Take(&RM_gMsgQueue));
  EXPECT_EQ(LDX_SocketStackSwitch(kVhd, 2), 80);  // the codec's instance is freed
  Free(Take(&RM_gMsgQueue));
  LDX_QueueStdObdMsg(kVhd, LDX_CMD_SWAP_DONE, 0, 0, LDX_RM_HANDLE, 0, 0, 0);
  Run(s);
  gCalls.clear();
  Run(s);
  EXPECT_TRUE(gCallbacks.empty());
  EXPECT_FALSE(s->ss_ctl.switchRequested);
  EXPECT_TRUE(gCalls.empty());  // 0x00F1 finds no codec
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(SocketTest, SwitchToTheCurrentStackCompletesWithoutTouchingServices) {
  LDX_SOCKET* s = Open(kVhd);
  gCalls.clear();
  LDX_gSocketContext.curSocket = s;
  // hsfStackSwitch takes the requester from curService, which processing a message would normally
  // set, so the test sets it by hand. The entry at index 1 is the network service, hence the
  // callback value of 4800.
  LDX_gSocketContext.curService = &s->services[1];  // the network service asks
  hsfStackSwitch(1, SwitchDone);
  LDX_gSocketContext.curService = nullptr;
  LDX_gSocketContext.curSocket = nullptr;
  EXPECT_EQ(gCallbacks, (std::vector<int>{0x30 * 100}));
  // No request goes to the resource manager and the callback runs at once, inside the call.
  // switchRequested nevertheless stays set until the closing messages have been processed, so the
  // asynchronous command queued below waits for one more run.
  EXPECT_EQ(Count(RM_gMsgQueue), 0u);
  EXPECT_TRUE(s->ss_ctl.switchRequested);
  EXPECT_FALSE(s->ss_ctl.stackswitchInprogress);
  LDX_QueueStdObdMsg(kVhd, 0x3082, 0, 0, 0, 0x30, 0, LDX_MsgFlagPriority);
  Run(s);  // 0x00B9 -> 0x00F0 -> 0x00F1 to the network service
  EXPECT_FALSE(s->ss_ctl.switchRequested);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"msg 0x0030 0x00F1"}));
  Run(s);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"msg 0x0030 0x00F1", "msg 0x0030 0x3082"}));
  // A second request while one is pending is refused.
  LDX_gSocketContext.curSocket = s;
  // Set directly to imitate a request that is still open; the second call then only asserts.
  s->ss_ctl.switchRequested = 1;
  hsfStackSwitch(1, SwitchDone);
  LDX_gSocketContext.curSocket = nullptr;
  EXPECT_EQ(gAsserts.size(), 1u);
  // The resource manager's side refuses an unlisted stack and a lost socket.
  gHost.clear();
  // 0 is no frame size, so it serves as the failure result. The first error names the unlisted
  // stack, 7, in op2; the second is for a handle with no socket.
  EXPECT_EQ(LDX_SocketStackSwitch(kVhd, 7), 0);
  EXPECT_EQ(LDX_SocketStackSwitch(0x0057, 2), 0);
  ASSERT_EQ(gHost.size(), 2u);
  EXPECT_EQ(gHost[0].msg.msg.std.op1, LDX_ERR_BAD_STACK);
  EXPECT_EQ(gHost[0].msg.msg.std.op2, 7);
  EXPECT_EQ(gHost[1].msg.msg.std.op1, LDX_ERR_NO_HANDLE);
}

// Three messages are queued, narrowband, wideband, narrowband, but only the first two are pending.
// Services search by data kind and by an index among the matches, so index 1 for narrowband would
// be the third message and finds nothing. Receiving takes a message off the queue and lowers
// pending; peeking changes neither.
TEST_F(SocketTest, ServicesPeekAndReceiveTheirPendingMedia) {
  LDX_SOCKET* s = Open(kVhd);
  const uint16_t a[2] = {1, 2}, b[2] = {3, 4};
  LDX_QueueExtIbdMsg(kVhd, 0, a, sizeof a, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, kVhd);
  LDX_QueueExtIbdMsg(kVhd, 0, b, sizeof b, LDX_DATA_WB_AUDIO, LDX_MsgFlagIngressData, kVhd);
  LDX_QueueExtIbdMsg(kVhd, 0, a, sizeof a, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData, kVhd);
  const uint32_t small0 = LDX_NumFreeExtData(false);
  LDX_gSocketContext.curSocket = s;
  LDX_gSocketContext.curDirection = LDX_DIR_INGRESS;
  s->pending = 2;  // the third arrived after the service was called
  LDX_MSG_HEAD head{};
  EXPECT_EQ(hsfIbdPeekOrRecv(LDX_DATA_WB_AUDIO, &head, 0, HSF_PEEK), static_cast<uint32_t>(LDX_DATA_WB_AUDIO));
  EXPECT_EQ(std::memcmp(head.ext.bufp, b, sizeof b), 0);
  EXPECT_EQ(hsfIbdPeekOrRecv(LDX_DATA_NB_AUDIO, &head, 1, HSF_PEEK), 0u);  // only among the pending
  EXPECT_EQ(hsfIbdPeekOrRecv(LDX_DATA_NB_AUDIO, &head, 0, HSF_RECV), static_cast<uint32_t>(LDX_DATA_NB_AUDIO));
  EXPECT_EQ(s->pending, 1);
  EXPECT_EQ(Count(s->ingressMedq->normal), 2u);
  // The received data stays valid until the thread run ends.
  EXPECT_EQ(std::memcmp(head.ext.bufp, a, sizeof a), 0);
  EXPECT_EQ(LDX_NumFreeExtData(false), small0);
  // HSF_RECV_KEEP hands the data to the caller: LDX_FreeDeferred below releases only the block
  // from the plain receive, giving small0 + 1, and this one has to be freed explicitly to reach
  // small0 + 2.
  LDX_MSG_HEAD kept{};
  EXPECT_EQ(hsfIbdPeekOrRecv(LDX_DATA_WB_AUDIO, &kept, 0, HSF_RECV_KEEP), static_cast<uint32_t>(LDX_DATA_WB_AUDIO));
  EXPECT_EQ(s->pending, 0);
  // The all-ones mask matches any kind, yet the result is 0 because pending is used up, although
  // the third message is still queued.
  EXPECT_EQ(hsfIbdPeekOrRecv(~0u, &head, 0, HSF_PEEK), 0u);
  LDX_FreeDeferred();
  LDX_gSocketContext.curSocket = nullptr;
  EXPECT_EQ(LDX_NumFreeExtData(false), small0 + 1);
  unsigned long f;
  local_irq_save(f);
  LDX_FreeExtData_Unprotected(kept.ext.bufp);
  local_irq_restore(f);
  EXPECT_EQ(LDX_NumFreeExtData(false), small0 + 2);
  // The list still links: the third message comes out whole.
  LDX_SOCKET_MSG* last = Take(&s->ingressMedq->normal);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::memcmp(last->msg.ext.bufp, a, sizeof a), 0);
  Free(last);
  EXPECT_EQ(Count(s->ingressMedq->normal), 0u);
  // Taking out the last message must also reset the tail, or the next one queued would be linked
  // behind a freed block.
  EXPECT_EQ(s->ingressMedq->normal.tailPtr, nullptr);
}

TEST_F(SocketTest, ServicesQueueDataInTheirDirectionAndMixSaturated) {
  LDX_SOCKET* s = Open(kVhd);
  LDX_gSocketContext.curSocket = s;
  LDX_MSG_HEAD head{};
  head.std.header = 0x0200;
  // A service names only the data kind; the current direction chooses the queue and the flag.
  // Egress gives LDX_MsgFlagEgressData and the egress list.
  LDX_gSocketContext.curDirection = LDX_DIR_EGRESS;
  LDX_QueueMsgInServices(&head, 0, LDX_DATA_PCM_FRAME, 0);
  LDX_gSocketContext.curSocket = nullptr;
  ASSERT_EQ(Count(s->egressMedq->normal), 1u);
  LDX_SOCKET_MSG* m = Take(&s->egressMedq->normal);
  EXPECT_EQ(LDX_MsgDataKind(m), static_cast<uint32_t>(LDX_DATA_PCM_FRAME));
  EXPECT_EQ(m->msgFlags, static_cast<uint32_t>(LDX_MsgFlagEgressData));
  Free(m);
  // Outside a device thread nothing is queued.
  LDX_QueueMsgInServices(&head, 0, LDX_DATA_PCM_FRAME, 0);
  EXPECT_EQ(Count(s->egressMedq->normal), 0u);

  // The sums 33000 and -33000 do not fit 16 bits and are held at 32767 and -32768 instead of
  // wrapping to the opposite sign. The other two pairs add up normally.
  int16_t dst[4] = {32000, -32000, 100, -5};
  const int16_t src[4] = {1000, -1000, -200, 5};
  hsfMedqAdd(dst, src, 4);
  EXPECT_EQ(dst[0], 32767);
  EXPECT_EQ(dst[1], -32768);
  EXPECT_EQ(dst[2], -100);
  EXPECT_EQ(dst[3], 0);
}

TEST_F(SocketTest, SupportCallsReportExhaustionAndSendNothing) {
  LDX_SOCKET* s = Open(kVhd);
  LDX_ResetScratch();
  // Leaves 8 bytes free, so the request for 16 returns nullptr and raises the first of the two
  // asserts expected at the end.
  EXPECT_NE(hsfMemAllocScratch(LDX_HAPI_SCRATCH_SIZE - 8), nullptr);
  EXPECT_EQ(hsfMemAllocScratch(16), nullptr);
  LDX_ResetScratch();  // the next thread run starts again at the bottom
  EXPECT_NE(hsfMemAllocScratch(16), nullptr);
  std::vector<LDX_SOCKET_MSG*> held;
  while (LDX_NumFreeMsgs() > 0) held.push_back(LDX_AllocSocketMsg());
  LDX_gSocketContext.curSocket = s;
  LDX_MSG_HEAD head{};
  head.std.header = 0x0281;
  // With the message pool empty the call has no result to return, so the failure shows only as an
  // assert and an unchanged synchronous queue.
  LDX_QueueMsgInServices(&head, 1, 0, 0);
  LDX_gSocketContext.curSocket = nullptr;
  EXPECT_EQ(Count(s->syncQ), 0u);
  EXPECT_EQ(gAsserts, (std::vector<std::string>{"scratch", "( datamsg = LDX_AllocSocketMsg() ) != ((void *)0)"}));
  for (LDX_SOCKET_MSG* m : held) Free(m);
}

// One message waits in the synchronous queue, one in the asynchronous, one in the ingress priority
// list and one in the egress list. Closing must empty all four, so the message count and the pool
// of big data blocks end up full again. Exits run in the order of the stack list, codec first,
// unlike the start, where the core service leads.
TEST_F(SocketTest, CloseRunsExitsAndReturnsEveryQueuedMessage) {
  LDX_SOCKET* s = Open(kVhd);
  const uint32_t free0 = LDX_NumFreeMsgs();
  LDX_QueueStdObdMsg(kVhd, 0x0281, 0, 0, 0, 2, 0, 0);
  LDX_QueueStdObdMsg(kVhd, 0x0281, 0, 0, 0, 2, 0, LDX_MsgFlagPriority);
  const uint8_t d[700] = {};
  LDX_QueueExtIbdMsg(kVhd, 0, d, sizeof d, LDX_DATA_NB_AUDIO, LDX_MsgFlagIngressData | LDX_MsgFlagPriority, 0);
  LDX_QueueExtIbdMsg(kVhd, 0, d, sizeof d, LDX_DATA_RTP, LDX_MsgFlagEgressData, 0);
  gCalls.clear();
  LDX_CloseSocket(s);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"exit 0x0002", "exit 0x0030"}));
  EXPECT_EQ(LDX_NumFreeMsgs(), free0);
  EXPECT_EQ(LDX_NumFreeExtData(true), static_cast<uint32_t>(LDX_MEMCFG_NUM_BIG_EXTDATA));
  EXPECT_EQ(LDX_FindSocket(kVhd), nullptr);
}

}  // namespace
