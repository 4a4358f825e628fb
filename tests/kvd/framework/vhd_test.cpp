// Virtual devices: opening the device types with their stacks, frame sizes,
// modes and masks of both directions, closing, and the thread runs that hand
// leftover media on.
#include "kvd/framework/vhd/vhd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/services/services.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

// Copies of the messages that reached the host callback, oldest first. They are copies because the
// callback frees the block at once, so tests can read them after the block is back in the pool.
std::vector<LDX_SOCKET_MSG> gHost;
std::vector<uint16_t> gOfferedBy;
std::vector<std::string> gAsserts;
bool gTake = false;

// Owns the message it is given: the copy has to be taken before the free, and without the free the
// block count in TearDown would come out short.
void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  gHost.push_back(*msg);
  LDX_FreeSocketMsg_Unprotected(msg);
}
// Notes which socket offered the message, then refuses or takes it by gTake. Returning 0 leaves
// the block with the caller; returning 1 means it was consumed here, so it is freed first.
int FakeSwitchboard(uint16_t handle, LDX_SOCKET_MSG* msg) {
  gOfferedBy.push_back(handle);
  if (!gTake) return 0;
  LDX_FreeSocketMsg_Unprotected(msg);
  return 1;
}
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

class VhdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHost.clear();
    gOfferedBy.clear();
    gAsserts.clear();
    gTake = false;
    xchgAssertSetHandler(RecordAssert);
    LDX_SetHostCallback(Host);
    KNL_Init();
    VHD_Init(FakeSwitchboard);
    LDX_InitMemory();
    // The baseline is read after the pool is set up and before a device opens, so TearDown
    // compares against a pool with nothing in use.
    freeMsgs_ = LDX_NumFreeMsgs();
  }
  // Closes whatever the test left open before counting blocks, since queued messages of an open
  // device would otherwise look like a leak. The handle is read from the socket, so instances
  // without one are skipped.
  void TearDown() override {
    for (VHD_INSTANCE& inst : VHD_gInstance) {
      if (inst.socket != nullptr) Close(inst.socket->handle);
    }
    EXPECT_EQ(LDX_NumFreeMsgs(), freeMsgs_) << "message blocks lost";
    tasklet_kill(&KNL_gTasklet);
    xchgAssertSetHandler(nullptr);
  }
  // Runs the close with local interrupts off, as Put does for the unprotected queue call.
  static void Close(uint16_t handle) {
    unsigned long flags;
    local_irq_save(flags);
    VHD_CloseInstance(handle);
    local_irq_restore(flags);
  }
  // Picks the error codes out of everything the host received, in the order they were raised. It
  // reads the whole of gHost, so a test clears gHost first when it wants the errors of one step.
  std::vector<uint16_t> ErrorEvents() const {
    std::vector<uint16_t> codes;
    for (const auto& m : gHost) {
      if (m.msg.std.header == LDX_EVT_ERROR) codes.push_back(m.msg.std.op1);
    }
    return codes;
  }
  // A data message into a media list of the socket.
  static void Put(MEM_QUEUE* q, uint32_t kind) {
    LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
    ASSERT_NE(msg, nullptr);
    LDX_SetMsgDataKind(msg, kind);
    unsigned long flags;
    local_irq_save(flags);
    MEM_QueueEnq_Unprotected(q, msg);
    local_irq_restore(flags);
  }
  uint32_t freeMsgs_ = 0;
};

TEST_F(VhdTest, DeviceTypesOpenWithTheirStacksAndEventRoutes) {
  ASSERT_EQ(VHD_OpenInstance(0x50, VHD_TYPE_PHONE), 1);
  ASSERT_EQ(VHD_OpenInstance(0x51, VHD_TYPE_TONE), 1);
  ASSERT_EQ(VHD_OpenInstance(0x52, VHD_TYPE_LINE_ECAN), 1);
  LDX_SOCKET* phone = VHD_GetInstance(0x50)->socket;
  LDX_SOCKET* tone = VHD_GetInstance(0x51)->socket;
  LDX_SOCKET* ecan = VHD_GetInstance(0x52)->socket;
  ASSERT_NE(phone, nullptr);
  EXPECT_EQ(phone->curStack->stackId, 1);
  EXPECT_EQ(tone->curStack->stackId, 9);
  EXPECT_EQ(ecan->curStack->stackId, 13);

  // The phone's services send their events through the network service; a
  // tone device has no network service and its events go to the host.
  LDX_SERVICE* net = LDX_FindServiceById(phone, SRV_ID_NETSRV);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->evtDstId, LDX_EVTDST_HOST);
  EXPECT_EQ(LDX_FindServiceById(phone, SRV_ID_CODEC)->evtDstId, LDX_EVTDST_NETSRV);
  EXPECT_EQ(LDX_FindServiceById(tone, SRV_ID_NETSRV), nullptr);
  EXPECT_EQ(LDX_FindServiceById(tone, SRV_ID_PTE)->evtDstId, LDX_EVTDST_HOST);

  // Frame size 80 both ways; priorities from the class; single band drops
  // the wideband bit, the split-band echo canceller keeps it.
  EXPECT_EQ(phone->ingressMedq->curFrameSize, 80);
  // The priority combines a class step of 4096 with the frame size: -3 * 4096 - 80 = -12368 for
  // phone ingress and 3 * 4096 - 80 = 12208 for phone egress. The echo canceller's ingress uses a
  // factor of 2, giving -8272.
  EXPECT_EQ(phone->ingressMedq->thread->priority, -12368);
  EXPECT_EQ(phone->egressMedq->thread->priority, 12208);
  EXPECT_EQ(ecan->ingressMedq->thread->priority, 2 * -4096 - 80);
  EXPECT_EQ(phone->ingressMedq->dataMask, static_cast<uint32_t>(LDX_DATA_NB_AUDIO));
  EXPECT_EQ(phone->egressMedq->dataMask, 0x1802u);
  EXPECT_EQ(ecan->ingressMedq->dataMask, static_cast<uint32_t>(LDX_DATA_NB_AUDIO | LDX_DATA_WB_AUDIO));
  EXPECT_EQ(ecan->ingressMedq->mode, VHD_MODE_SPLIT);
  EXPECT_EQ(phone->ingressMedq->thread->state, static_cast<uint32_t>(KNL_STATE_WAITING));
  EXPECT_TRUE(ErrorEvents().empty());
  EXPECT_TRUE(gAsserts.empty()) << gAsserts.front();
}

TEST_F(VhdTest, TheStartUpDevicesFitTheFrameworkHeap) {
  // Three voice devices, video and the line echo canceller, as the driver
  // opens them with video on.
  for (uint16_t h = 0x50; h < 0x53; ++h) ASSERT_EQ(VHD_OpenInstance(h, VHD_TYPE_PHONE), 1) << h;
  ASSERT_EQ(VHD_OpenInstance(0x53, VHD_TYPE_VIDEO), 1);
  ASSERT_EQ(VHD_OpenInstance(0x54, VHD_TYPE_LINE_ECAN), 1);
  EXPECT_TRUE(ErrorEvents().empty());
  // The heap holds no more: a refused open raises its errors and leaks nothing.
  EXPECT_EQ(VHD_OpenInstance(0x55, VHD_TYPE_PHONE), 0);
  // One refused open raises two errors, and the vector comparison fixes their order as well as
  // their number.
  EXPECT_EQ(ErrorEvents(), (std::vector<uint16_t>{LDX_ERR_NO_HEAP, LDX_ERR_NO_SLOT}));
  EXPECT_EQ(VHD_GetInstance(0x55), nullptr);
  // Closing one phone has to give back enough heap for another phone, which fails if the close or
  // the refused open kept any of it.
  Close(0x52);
  EXPECT_EQ(VHD_OpenInstance(0x55, VHD_TYPE_PHONE), 1);
}

TEST_F(VhdTest, HalfDuplexTypesHaveOneDirection) {
  ASSERT_EQ(VHD_OpenInstance(0x50, VHD_TYPE_HALF_IN), 1);
  ASSERT_EQ(VHD_OpenInstance(0x51, VHD_TYPE_HALF_EG), 1);
  EXPECT_NE(VHD_GetInstance(0x50)->socket->ingressMedq, nullptr);
  EXPECT_EQ(VHD_GetInstance(0x50)->socket->egressMedq, nullptr);
  EXPECT_EQ(VHD_GetInstance(0x51)->socket->ingressMedq, nullptr);
  EXPECT_EQ(VHD_GetInstance(0x51)->socket->egressMedq->dataMask, 0x1800u);
  VHD_SetEgressFrameSizeAndMode(0x50, 0, VHD_MODE_UNCHANGED);  // disabled by its configuration: nothing
  EXPECT_TRUE(ErrorEvents().empty());
}

TEST_F(VhdTest, OpenAndCloseRefusals) {
  struct Case {
    uint16_t handle;
    uint16_t type;
    uint16_t error;
  };
  // The echo canceller type is used because eight of them fit the heap, which lets the test reach
  // the limit on instances.
  ASSERT_EQ(VHD_OpenInstance(0x50, VHD_TYPE_LINE_ECAN), 1);
  const Case cases[] = {
      {0x51, 6, LDX_ERR_NO_DESCRIPTOR},
      {0x51, 99, LDX_ERR_NO_DESCRIPTOR},
      {0x50, VHD_TYPE_TONE, LDX_ERR_EXISTS},
  };
  for (const Case& c : cases) {
    gHost.clear();
    EXPECT_EQ(VHD_OpenInstance(c.handle, c.type), 0) << c.type;
    EXPECT_EQ(ErrorEvents(), std::vector<uint16_t>{c.error}) << c.type;
  }
  // Seven more handles, 0x51 to 0x57, make eight with 0x50. This also shows that the refused opens
  // above kept no slot, or one of these would fail.
  for (uint16_t h = 0x51; h < 0x58; ++h) ASSERT_EQ(VHD_OpenInstance(h, VHD_TYPE_LINE_ECAN), 1) << h;
  gHost.clear();
  EXPECT_EQ(VHD_OpenInstance(0x58, VHD_TYPE_LINE_ECAN), 0);  // all eight in use
  EXPECT_EQ(ErrorEvents(), std::vector<uint16_t>{LDX_ERR_NO_SLOT});

  gHost.clear();
  Close(0x57);
  EXPECT_EQ(VHD_GetInstance(0x57), nullptr);
  EXPECT_EQ(LDX_FindSocket(0x57), nullptr);
  // The first close raises nothing; the two expected errors come from closing the handle again and
  // from setting a frame size on it, in that order.
  Close(0x57);
  VHD_SetIngressFrameSizeAndMode(0x57, 80, 0);
  EXPECT_EQ(ErrorEvents(), (std::vector<uint16_t>{LDX_ERR_NO_DESCRIPTOR, LDX_ERR_NO_HANDLE}));
  EXPECT_EQ(VHD_OpenInstance(0x57, VHD_TYPE_TONE), 1);  // the slot is free again
}

TEST_F(VhdTest, DisabledDirectionHasNoMaskAndRestoresItsPreviousSize) {
  ASSERT_EQ(VHD_OpenInstance(0x50, VHD_TYPE_PHONE), 1);
  LDX_MEDQ* eg = VHD_GetInstance(0x50)->socket->egressMedq;
  // Moves away from the opening size of 80 first, so that the restore below can be told apart from
  // a return to the default.
  VHD_SetEgressFrameSizeAndMode(0x50, 160, VHD_MODE_UNCHANGED);
  VHD_SetEgressFrameSizeAndMode(0x50, 0, VHD_MODE_UNCHANGED);
  EXPECT_EQ(eg->dataMask, 0u);
  EXPECT_EQ(eg->thread->state, static_cast<uint32_t>(KNL_STATE_IDLE));
  VHD_SetEgressFrameSizeAndMode(0x50, VHD_FRAMESIZE_RESTORE, VHD_MODE_UNCHANGED);
  EXPECT_EQ(eg->curFrameSize, 160);
  EXPECT_EQ(eg->dataMask, 0x1802u);
  // The priority follows the restored size: 3 * 4096 - 160 = 12128, against 12208 at size 80.
  EXPECT_EQ(eg->thread->priority, 3 * 4096 - 160);
  VHD_SetEgressFrameSizeAndMode(0x50, VHD_FRAMESIZE_RESTORE, VHD_MODE_UNCHANGED);  // running: nothing
  EXPECT_EQ(eg->curFrameSize, 160);
  EXPECT_EQ(eg->prevFrameSize, 0);

  // Split band switched on at run time admits the wideband kind.
  LDX_MEDQ* in = VHD_GetInstance(0x50)->socket->ingressMedq;
  // The size stays at 80, so only the mode changes and the mask has to be worked out again from
  // it.
  VHD_SetIngressFrameSizeAndMode(0x50, 80, VHD_MODE_SPLIT);
  EXPECT_EQ(in->dataMask, static_cast<uint32_t>(LDX_DATA_NB_AUDIO | LDX_DATA_WB_AUDIO));
}

TEST_F(VhdTest, ThreadRunsHandLeftoversToTheSwitchboardOrTheHost) {
  ASSERT_EQ(VHD_OpenInstance(0x50, VHD_TYPE_PHONE), 1);
  VHD_INSTANCE* inst = VHD_GetInstance(0x50);
  LDX_SOCKET* socket = inst->socket;
  // The two kinds differ so that the host's copies show which list each came from. The thread
  // functions are called directly, so a run happens exactly where the test asks for it.
  Put(&socket->ingressMedq->normal, LDX_DATA_RTP);
  Put(&socket->ingressMedq->priority, LDX_DATA_RTCP);
  VHD_IngressThread(inst);
  EXPECT_EQ(gOfferedBy, (std::vector<uint16_t>{0x50, 0x50}));
  ASSERT_EQ(gHost.size(), 2u);  // untaken ingress media goes to the host
  EXPECT_EQ(LDX_MsgDataKind(&gHost[0]), static_cast<uint32_t>(LDX_DATA_RTP));
  EXPECT_EQ(LDX_MsgDataKind(&gHost[1]), static_cast<uint32_t>(LDX_DATA_RTCP));  // the priority list joins at the end
  EXPECT_EQ(socket->ingressMedq->normal.count, 0u);
  // A run has to leave no current socket behind, because a frame size change made while one is set
  // is only requested and not carried out.
  EXPECT_EQ(LDX_gSocketContext.curSocket, nullptr);

  gHost.clear();
  gOfferedBy.clear();
  Put(&socket->egressMedq->normal, LDX_DATA_NB_AUDIO);
  VHD_EgressThread(inst);
  EXPECT_EQ(gOfferedBy, std::vector<uint16_t>{0x50});
  EXPECT_TRUE(gHost.empty());  // untaken egress media is freed

  gTake = true;
  gOfferedBy.clear();
  // With the switchboard taking the message, one offer is the end of it: FakeSwitchboard frees the
  // block and the host must not see it.
  Put(&socket->ingressMedq->normal, LDX_DATA_RTCP);
  VHD_IngressThread(inst);
  EXPECT_EQ(gOfferedBy, std::vector<uint16_t>{0x50});
  EXPECT_TRUE(gHost.empty());
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(VhdTest, OnlyASplitBandDeviceAcceptsWidebandBlocks) {
  ASSERT_EQ(VHD_OpenInstance(0x50, VHD_TYPE_PHONE), 1);
  ASSERT_EQ(VHD_OpenInstance(0x51, VHD_TYPE_LINE_ECAN), 1);
  int16_t block[80] = {};
  for (uint16_t handle : {0x50, 0x51}) {
    for (uint32_t kind : {LDX_DATA_NB_AUDIO, LDX_DATA_WB_AUDIO}) {
      // The call returns 0 in all four cases, also for wideband to the phone. Only the queue
      // counts below tell an admitted block from a dropped one, and TearDown checks that the
      // dropped one did not cost a message block.
      ASSERT_EQ(LDX_QueueExtIbdMsg(handle, 0, block, sizeof(block), kind, LDX_MsgFlagIngressData, 0), 0);
    }
  }
  EXPECT_EQ(VHD_GetInstance(0x50)->socket->ingressMedq->normal.count, 1u);
  EXPECT_EQ(VHD_GetInstance(0x51)->socket->ingressMedq->normal.count, 2u);
}

TEST_F(VhdTest, FrameSizeChangedInsideADeviceThreadIsRequested) {
  ASSERT_EQ(VHD_OpenInstance(0x50, VHD_TYPE_PHONE), 1);
  LDX_SOCKET* socket = VHD_GetInstance(0x50)->socket;
  KNL_THREAD* t = socket->ingressMedq->thread;
  // Setting the current socket by hand makes the call look as if it came from inside this device's
  // thread.
  LDX_gSocketContext.curSocket = socket;
  VHD_SetIngressFrameSizeAndMode(0x50, 160, VHD_MODE_UNCHANGED);
  LDX_gSocketContext.curSocket = nullptr;
  EXPECT_EQ(t->frameSize, 80);
  // The thread keeps running at 80 while the new size and its priority, -3 * 4096 - 160 = -12448,
  // wait together as requests.
  EXPECT_EQ(t->changeRequests, KNL_CHANGE_FRAMESIZE | KNL_CHANGE_PRIORITY);
  EXPECT_EQ(t->requestedFrameSize, 160);
  EXPECT_EQ(t->requestedPriority, -3 * 4096 - 160);
  // The thread is not run here to serve the requests, so they are dropped before TearDown closes
  // the device.
  t->changeRequests = 0;
}

TEST_F(VhdTest, ServicesAnswerCommands) {
  ASSERT_EQ(VHD_OpenInstance(0x53, VHD_TYPE_VIDEO), 1);
  // The counter is compared with its value before the command, so answers counted by earlier tests
  // do not matter.
  const uint32_t before = srvNumAnswered(SRV_ID_VIDSRV);
  ASSERT_EQ(LDX_QueueStdObdMsg(0x53, 0x45B7, 0, 0, 0, SRV_ID_VIDSRV, 9, LDX_MsgFlagSync), 0);
  // Queueing only stores the command; the egress run is what delivers it to the service. The
  // response is matched to it by the transaction number 9.
  VHD_EgressThread(VHD_GetInstance(0x53));
  EXPECT_EQ(srvNumAnswered(SRV_ID_VIDSRV), before + 1);
  ASSERT_EQ(gHost.size(), 1u);
  EXPECT_TRUE(gHost[0].msgFlags & LDX_MsgFlagResponse);
  EXPECT_EQ(gHost[0].transId, 9);
  EXPECT_EQ(LDX_MsgStatus(&gHost[0]), 0);
}

}  // namespace
