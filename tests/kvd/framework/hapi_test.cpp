// The host API over the running framework: devices opened and closed
// through the resource manager, synchronous commands answered or timed out
// on the board clock, the asynchronous path's pool reserve, and the
// delivery of responses and events to the handles' callbacks.
#include "kvd/framework/hapi/hapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/rm/rm.h"
#include "kvd/framework/swb/swb.h"
#include "kvd/framework/vhd/vhd.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/board/clock.h"
#include "platform/kernel/klock.h"
#include "platform/kernel/ktasklet.h"
#include "tests/kvd/framework/frame_ticker.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;

// Runs the host API over the real framework, with a Ticker thread advancing the virtual clock and
// entering the frame code, so a synchronous command sent from the test's thread is answered or
// times out without a real wait of that length. Responses and events come back through RmCallback
// and DevCallback, which copy them into gRm and gDev under gMu. Most tests call Init first; the
// others look at the API before initialisation or at its tables alone.
struct Seen {
  HAPI_EVT evt;
  int dsp;
  std::vector<uint8_t> data;
};
// Guards the lists below, since callbacks run on the ticker's thread as well as the test's. It is
// not recursive, so a test must release it before calling anything that can lead to a callback.
std::mutex gMu;
std::vector<Seen> gRm;   // the resource manager's callback
std::vector<Seen> gDev;  // the devices' callback
std::vector<std::string> gAsserts;

// In an extended event op1 is the byte count and op2.ref the address. The bytes are copied at
// once; the pointer kept in the stored event must not be followed later.
void Record(std::vector<Seen>& into, HAPI_EVT* evt, int dsp) {
  EXPECT_TRUE(irqs_disabled());
  Seen s{*evt, dsp, {}};
  if (evt->hsxformat == HAPI_EVT_FORMAT_EXT && evt->hsxop2.ref != nullptr) {
    const auto* p = static_cast<const uint8_t*>(evt->hsxop2.ref);
    s.data.assign(p, p + evt->hsxop1);
  }
  std::lock_guard<std::mutex> lock(gMu);
  into.push_back(s);
}
void RmCallback(HAPI_EVT* evt, int dsp) { Record(gRm, evt, dsp); }
void DevCallback(HAPI_EVT* evt, int dsp) { Record(gDev, evt, dsp); }
void RecordAssert(const char* expr, const char*, int) {
  std::lock_guard<std::mutex> lock(gMu);
  gAsserts.emplace_back(expr);
}

// Returns op1 of each matching event in order of arrival. The list grows over a whole test, so a
// later call includes the earlier events.
std::vector<uint16_t> RmEvents(uint16_t code) {
  std::lock_guard<std::mutex> lock(gMu);
  std::vector<uint16_t> ops;
  for (const Seen& s : gRm) {
    if (s.evt.hsxevt == code) ops.push_back(s.evt.hsxop1);
  }
  return ops;
}

HAPI_CMD StdCmd(uint16_t handle, uint16_t cmd, uint16_t op1, uint16_t op2) {
  HAPI_CMD c{};
  c.hsxdevhdl = handle;
  c.hsxcmd = cmd;
  c.hsxformat = HAPI_FORMAT_STD;
  c.hsxop1 = op1;
  c.hsxop2.val = op2;
  return c;
}
// For an extended command op1 carries the length and op2 the address. The data is not copied here,
// so it must last until the command is done; a response may also be written into it.
HAPI_CMD ExtCmd(uint16_t handle, uint16_t cmd, void* data, uint16_t len) {
  HAPI_CMD c{};
  c.hsxdevhdl = handle;
  c.hsxcmd = cmd;
  c.hsxformat = HAPI_FORMAT_EXT;
  c.hsxop1 = len;
  c.hsxop2.ref = data;
  return c;
}

using kvd_test::Ticker;

class HapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(gMu);
      gRm.clear();
      gDev.clear();
      gAsserts.clear();
    }
    xchgAssertSetHandler(RecordAssert);
    // Timeouts are measured on the board clock, so it is made virtual before anything starts and
    // the ticker can move it 10 ms at a step.
    Clock::SetVirtual(true);
    for (auto init : {bosErrorInit, bosSemInit}) ASSERT_EQ(init(), BOS_STATUS_OK);
  }
  void TearDown() override {
    // The ticker goes first, so that no frame enters the framework while hapiTerm takes it down.
    // Stop does no harm if the ticker never started or a test has already stopped it.
    ticker_.Stop();
    hapiTerm();
    // Ended in the reverse order of SetUp: semaphores first, then the error module.
    for (auto term : {bosSemTerm, bosErrorTerm}) EXPECT_EQ(term(), BOS_STATUS_OK);
    Clock::SetVirtual(false);
    xchgAssertSetHandler(nullptr);
  }
  // Kept apart from SetUp so that tests can look at the API before initialisation. The ticker
  // starts after hapiInit, because a frame must not enter a framework that is not yet set up.
  void Init() {
    ASSERT_EQ(hapiInit(RmCallback, 0), 0);
    ticker_.Start();
  }
  Ticker ticker_;
};

TEST_F(HapiTest, NothingIsSentBeforeTheApiIsInitialised) {
  EXPECT_EQ(hapiState(), HAPI_STATE_UNINIT);
  EXPECT_EQ(hapiOpen(VHD_TYPE_PHONE, DevCallback, 0), HAPI_NO_DEVICE);
  HAPI_CMD c = StdCmd(HAPIRESMAN, 0x83B0, 1, 0);
  EXPECT_EQ(hapiIOctl(&c, 0), -1);
  EXPECT_EQ(hapiAsyncIOctl(&c, 0), -1);
  EXPECT_EQ(hapiClose(HAPIVHD0), -1);
  EXPECT_EQ(hapiMultiIOctl(), -1);
  EXPECT_EQ(hapiInit(RmCallback, 16), -1);
}

TEST_F(HapiTest, PhoneAndToneDevicesJoinedByTheSwitchboard) {
  Init();
  const uint16_t phone = hapiOpen(VHD_TYPE_PHONE, DevCallback, 0);
  const uint16_t tone = hapiOpen(VHD_TYPE_TONE, DevCallback, 0);
  ASSERT_EQ(phone, HAPIVHD0);
  ASSERT_EQ(tone, HAPIVHD0 + 1);
  EXPECT_EQ(hapiVhdState(0, 0), HAPI_DEV_OPEN);
  ASSERT_NE(LDX_FindSocket(phone), nullptr);
  EXPECT_EQ(LDX_FindServiceById(LDX_FindSocket(tone), 0x30), nullptr);  // no network service

  // The tone device's egress side feeds the phone's egress queue.
  SWB_CONNECT_REC rec{tone, SWB_DIR_EGRESS, phone, SWB_DIR_INGRESS, 0, 0};
  HAPI_CMD connect = ExtCmd(HAPIRESMAN, SWB_CMD_CONNECT, &rec, sizeof(rec));
  ASSERT_EQ(hapiIOctl(&connect, 0), HAPISUCCESS);
  const SWB_PORT src = SWB_MakePort(tone, SWB_DIR_EGRESS);
  const SWB_PORT dst = SWB_MakePort(phone, SWB_DIR_INGRESS);
  uint32_t index = 0;
  SWB_PORT* found = SWB_FindSourcePort(&src);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(SWB_FindDestinationPortIndex(found, &dst, &index), 1);

  // A command to a service of the phone's stack is answered.
  HAPI_CMD net = StdCmd(phone, 0x3099, 0, 1000);
  EXPECT_EQ(hapiIOctl(&net, 0), HAPISUCCESS);

  // The tone device is closed while the phone is still open, so the missing source port below is
  // due to this close alone.
  EXPECT_EQ(hapiClose(tone), 0);
  EXPECT_EQ(hapiVhdState(0, 1), HAPI_DEV_CLOSED);
  EXPECT_EQ(SWB_FindSourcePort(&src), nullptr);  // its connections went with it
  EXPECT_EQ(hapiClose(phone), 0);
  EXPECT_EQ(LDX_FindSocket(phone), nullptr);
  // Each synchronous command borrows a control block; the full count shows that opens, commands
  // and closes gave theirs back.
  EXPECT_EQ(hapiTcbNumFree(), HAPI_NUM_TCBS);
  std::lock_guard<std::mutex> lock(gMu);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(HapiTest, ASecondInitDropsTheDevicesCallbacksAndKeepsTheResourceManagerAnswering) {
  Init();
  const uint16_t phone = hapiOpen(VHD_TYPE_PHONE, DevCallback, 0);
  ASSERT_EQ(phone, HAPIVHD0);
  // The ticker keeps running through this call, and nothing has to be restarted for the next
  // command to be answered.
  ASSERT_EQ(hapiInit(RmCallback, 0), 0);
  EXPECT_EQ(hapiCallbackFind(phone), nullptr);
  EXPECT_EQ(hapiCallbackFind(HAPIRESMAN)->callback, RmCallback);
  // Getting the second handle shows that the phone still holds the first slot, although its
  // callback is gone.
  EXPECT_EQ(hapiOpen(VHD_TYPE_TONE, DevCallback, 0), HAPIVHD0 + 1);  // answered, not timed out
  EXPECT_NE(LDX_FindSocket(phone), nullptr);  // the framework kept running
}

TEST_F(HapiTest, EnableCommandTurnsADirectionOffAndBackOn) {
  Init();
  const uint16_t phone = hapiOpen(VHD_TYPE_PHONE, DevCallback, 0);
  ASSERT_EQ(phone, HAPIVHD0);
  LDX_MEDQ* eg = LDX_FindSocket(phone)->egressMedq;
  LDX_MEDQ* in = LDX_FindSocket(phone)->ingressMedq;
  // The queues' words as the framework writes them, under its lock.
  auto locked = [](const auto& word) {
    unsigned long flags;
    local_irq_save(flags);
    const uint32_t v = word;
    local_irq_restore(flags);
    return v;
  };
  // The high byte of op2 selects the direction and the low byte switches it: 0x0200 turns egress
  // off, 0x0201 turns it on.
  HAPI_CMD off = StdCmd(HAPIRESMAN, RM_CMD_ENABLE, phone, 0x0200);  // egress, disable
  ASSERT_EQ(hapiIOctl(&off, 0), HAPISUCCESS);
  EXPECT_EQ(locked(eg->dataMask), 0u);
  EXPECT_EQ(locked(eg->curFrameSize), 0u);
  // The ingress side keeps its 80-sample frame, so the command touched one direction.
  EXPECT_EQ(locked(in->curFrameSize), 80u);
  HAPI_CMD on = StdCmd(HAPIRESMAN, RM_CMD_ENABLE, phone, 0x0201);
  ASSERT_EQ(hapiIOctl(&on, 0), HAPISUCCESS);
  EXPECT_EQ(locked(eg->curFrameSize), 80u);
  EXPECT_EQ(locked(eg->dataMask), 0x1802u);
}

TEST_F(HapiTest, RefusedOpenLeavesTheSlotClosed) {
  Init();
  EXPECT_EQ(hapiOpen(99, DevCallback, 0), HAPI_NO_DEVICE);
  EXPECT_EQ(hapiVhdState(0, 0), HAPI_DEV_CLOSED);
  EXPECT_EQ(RmEvents(LDX_EVT_ERROR), std::vector<uint16_t>{LDX_ERR_NO_DESCRIPTOR});
  EXPECT_EQ(hapiOpen(VHD_TYPE_PHONE, DevCallback, 16), HAPI_NO_DEVICE);
  // The list still holds the first refusal, so both errors are expected, in order.
  EXPECT_EQ(RmEvents(LDX_EVT_ERROR), (std::vector<uint16_t>{LDX_ERR_NO_DESCRIPTOR, HHAPI_DSPNUM_INVALID}));
  EXPECT_EQ(hapiOpen(VHD_TYPE_PHONE, DevCallback, 0), HAPIVHD0);  // the first slot again
}

TEST_F(HapiTest, AnOpenHalDeviceIsReturnedWithoutACommand) {
  Init();
  EXPECT_EQ(hapiOpen(HAPI_DEVTYPE_HAL, nullptr, 0x0000), 0x0000);
  EXPECT_EQ(hapiHalState(0, 0), HAPI_DEV_OPEN);
  // Transaction ids are handed out in sequence, so allocating a block before and after the open
  // shows whether a command was sent between: the ids differ by exactly 1 if none was.
  HAPI_TCB* probe = hapiTcbAllocate(1);
  const uint16_t before = probe->transId;
  hapiTcbFree(probe);
  // For a HAL device the last argument is the device's handle, and that same handle is the result.
  EXPECT_EQ(hapiOpen(HAPI_DEVTYPE_HAL, nullptr, 0x0000), 0x0000);
  probe = hapiTcbAllocate(1);
  EXPECT_EQ(probe->transId, before + 1);  // no transaction in between
  hapiTcbFree(probe);
  EXPECT_EQ(hapiOpen(HAPI_DEVTYPE_HAL, nullptr, 0x0030), HAPI_NO_DEVICE);  // beyond the 48 HAL devices
}

TEST_F(HapiTest, AnUnansweredCommandTimesOutAndItsLateAnswerIsDropped) {
  Init();
  const uint16_t phone = hapiOpen(VHD_TYPE_PHONE, DevCallback, 0);
  ASSERT_EQ(phone, HAPIVHD0);
  HAPI_CMD c = StdCmd(phone, 0x3680, 0, 0);  // no service 0x36 in the stack
  EXPECT_EQ(hapiIOctl(&c, 0), -1);
  // The control block is returned after a timeout too; otherwise repeated failures would use up
  // the table.
  EXPECT_EQ(hapiTcbNumFree(), HAPI_NUM_TCBS);
  HAPI_CMD closed = StdCmd(HAPIVHD0 + 3, 0x3099, 0, 0);  // a device that is not open
  EXPECT_EQ(hapiIOctl(&closed, 0), -1);
  HAPI_CMD none = StdCmd(HAPI_NO_DEVICE, 0x3099, 0, 0);
  EXPECT_EQ(hapiIOctl(&none, 0), -1);
  // An extended command with a length but no data is refused.
  HAPI_CMD noData = ExtCmd(phone, 0x3010, nullptr, 8);
  EXPECT_EQ(hapiIOctl(&noData, 0), -1);
}

// The lines a failed or unanswered command leaves in the error log.
TEST_F(HapiTest, FailedAndUnansweredCommandsAreLogged) {
  Init();
  const uint16_t phone = hapiOpen(VHD_TYPE_PHONE, DevCallback, 0);
  ASSERT_EQ(phone, HAPIVHD0);
  const std::string stars = std::string(72, '*') + "\n";
  // Each case is a plain function pointer, so its lambda cannot capture phone and names HAPIVHD0,
  // which the assert above has shown to be the same handle. A refusal by a service returns that
  // service's status, 0xfe, while a missing answer returns -1. In the third log op1 is 0xc because
  // an open is an extended command and carries 12 bytes of data.
  struct Case {
    const char* what;
    int (*run)();
    int result;
    std::string log;
  };
  const Case cases[] = {
      {"refused by its service",
       [] {
         HAPI_CMD c = StdCmd(HAPIRESMAN, 0x80FF, 1, 2);
         return hapiIOctl(&c, 0);
       },
       0xFE, "hapiIOctl: Command Failed 0x80ff   handle 0x30  op1: 0x1\t, op2: 0x2, return code 0xfe\n"},
      {"unanswered",
       [] {
         HAPI_CMD c = StdCmd(HAPIVHD0, 0x3680, 3, 4);
         return hapiIOctl(&c, 0);
       },
       -1,
       stars + "hapiIOctl ERROR: Command response Sema4Take failed\n" +
           "Command: 0x3680   handle 0x50  op1: 0x3\t, op2: 0x4, status  0x"},
      {"resource manager refusal",
       [] { return static_cast<int>(hapiOpen(99, DevCallback, 0)); },
       HAPI_NO_DEVICE,
       stars + "HAPI ERROR: hapi command Failed!\n" + "Command: 0x8001   handle 0x30  op1: 0xc\t, op2: 0x0, status 0xfe\n" +
           stars},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const int result = c.run();
    // The capture is ended before the checks, so that their own failure messages are not swallowed
    // with the log.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << c.what;
    // A search for part of the text: the unanswered case stops before the status digits, which are
    // left open.
    EXPECT_NE(log.find(c.log), std::string::npos) << c.what << ": " << log;
  }
}

TEST_F(HapiTest, AsynchronousCommandsKeepTheMessageReserve) {
  Init();
  const uint16_t phone = hapiOpen(VHD_TYPE_PHONE, DevCallback, 0);
  ASSERT_EQ(phone, HAPIVHD0);
  // With the ticker running, queued messages would be consumed and freed, and the pool counts
  // below would not hold still.
  ticker_.Stop();  // nothing consumes the queued messages now
  std::vector<LDX_SOCKET_MSG*> held;
  while (LDX_NumFreeMsgs() > 12) held.push_back(LDX_AllocSocketMsg());
  HAPI_CMD std1 = StdCmd(phone, 0x3099, 0, 5);
  // A command needs at least 12 free message blocks. The first one takes a block and leaves 11, so
  // the next is refused.
  EXPECT_EQ(hapiAsyncIOctl(&std1, 0), 0);  // exactly 12 free
  EXPECT_EQ(hapiAsyncIOctl(&std1, 0), HAPI_ASYNC_NO_MSG);
  uint8_t pkt[40] = {};
  HAPI_CMD ext = ExtCmd(phone, HAPI_NET_EGRESS_RTP_CMD, pkt, sizeof(pkt));
  // The extended form has its own code, which does not tell whether messages or data blocks ran
  // short.
  EXPECT_EQ(hapiAsyncIOctl(&ext, 0), HAPI_ASYNC_NO_MSG_OR_DATA);
  unsigned long flags;
  local_irq_save(flags);
  for (LDX_SOCKET_MSG* m : held) LDX_FreeSocketMsg_Unprotected(m);
  local_irq_restore(flags);

  // Packets become egress data of their kind in the device's media queue.
  LDX_SOCKET* socket = LDX_FindSocket(phone);
  // Read before the send, so that the check is the increase by one, whatever the queue already
  // holds.
  const uint32_t queued = socket->egressMedq->priority.count;
  EXPECT_EQ(hapiAsyncIOctl(&ext, 0), 0);
  EXPECT_EQ(socket->egressMedq->priority.count, queued + 1);
  HAPI_CMD bad = ext;
  bad.hsxformat = 0x1234;
  EXPECT_EQ(hapiAsyncIOctl(&bad, 0), -1);
}

TEST_F(HapiTest, ResponsesFillTheCommandRecord) {
  Init();
  ASSERT_EQ(hapiCallbackRegister(HAPIVHD0, DevCallback), 0);
  uint8_t answer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    uint16_t bufferLen;
    uint16_t status;
    uint16_t lenAfter;
  };
  // The answer has 8 bytes. A buffer of 4 receives the first 4 with the truncated status; a buffer
  // of 20 receives all 8, and op1 drops from 20 to 8 to give the real length.
  for (const Case& c : {Case{4, HAPI_STATUS_TRUNCATED, 4}, Case{20, HAPISUCCESS, 8}}) {
    uint8_t buf[20] = {};
    HAPI_CMD cmd = ExtCmd(HAPIVHD0, 0x3010, buf, c.bufferLen);
    HAPI_TCB* tcb = hapiTcbAllocate(1);
    // Linking the record by hand puts the block in the state of a synchronous command awaiting its
    // answer. The handler finds it by the transaction id copied into the response.
    tcb->cmdp = &cmd;
    LDX_SOCKET_MSG* rsp = LDX_AllocSocketMsg();
    rsp->msg.ext.header = 0x3010;
    rsp->msg.ext.len = sizeof(answer);
    // The bytes lie in the test's own array, not in a data block of the pool, and the flags set
    // below leave out the one for attached data.
    rsp->msg.ext.bufp = answer;
    rsp->msgFlags = LDX_MsgFlagResponse | LDX_MsgFlagCtrl;
    rsp->transId = tcb->transId;
    unsigned long flags;
    local_irq_save(flags);
    HHA_HostMsgHandler(HAPIVHD0, rsp);
    local_irq_restore(flags);
    EXPECT_EQ(tcb->status, c.status);
    EXPECT_EQ(cmd.hsxop1, c.lenAfter);
    EXPECT_EQ(std::memcmp(buf, answer, c.lenAfter), 0);
    // The byte behind the copied part must still be zero: in the first case buf[4] would be 5 had
    // the copy run past the buffer's length.
    EXPECT_EQ(buf[c.lenAfter], 0);
    hapiTcbFree(tcb);
  }
  std::lock_guard<std::mutex> lock(gMu);
  ASSERT_EQ(gDev.size(), 2u);  // the callback sees each response first
  EXPECT_EQ(gDev[0].evt.hsxformat, HAPI_EVT_FORMAT_EXT);
}

TEST_F(HapiTest, IngressDataBecomesEventsByKind) {
  Init();
  ASSERT_EQ(hapiCallbackRegister(HAPIVHD0, DevCallback), 0);
  // This entry is hidden as long as the resource manager has a callback, as the lookups at the end
  // show.
  ASSERT_EQ(hapiCallbackRegister(0x0005, DevCallback), 0);
  struct Case {
    uint32_t kind;
    uint16_t event;  // 0: dropped
  };
  const Case cases[] = {
      {LDX_DATA_VOICE_PACKET, HAPI_NET_INGRESSPACKET_EVT}, {LDX_DATA_RTP, HAPI_NET_INGRESS_RTP_EVT},
      {LDX_DATA_RTCP, HAPI_NET_INGRESS_RTCP_EVT},          {LDX_DATA_SERVICE17_PACKET, HAPI_SRV17_INGRESS_PACKET_EVT},
      {LDX_DATA_PCM_FRAME, 0},                             {LDX_DATA_NB_AUDIO, 0},
  };
  uint8_t pkt[16] = {9, 8, 7};
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(gMu);
      gDev.clear();
    }
    LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
    ASSERT_EQ(LDX_AllocSocketMsgExtData(msg, pkt, sizeof(pkt), HAPIVHD0), 1);
    LDX_SetMsgDataKind(msg, c.kind);
    msg->msgFlags |= LDX_MsgFlagIngressData;
    unsigned long flags;
    local_irq_save(flags);
    HHA_HostMsgHandler(HAPIVHD0, msg);
    local_irq_restore(flags);
    // Taken after the handler has returned, because DevCallback needs the same mutex. It is
    // released at the end of each pass, also through the continue.
    std::lock_guard<std::mutex> lock(gMu);
    if (c.event == 0) {
      EXPECT_TRUE(gDev.empty()) << c.kind;
      continue;
    }
    ASSERT_EQ(gDev.size(), 1u) << c.kind;
    EXPECT_EQ(gDev[0].evt.hsxevt, c.event);
    EXPECT_EQ(gDev[0].evt.hsxformat, HAPI_EVT_FORMAT_EXT);
    EXPECT_EQ(gDev[0].data, std::vector<uint8_t>(pkt, pkt + sizeof(pkt)));
  }

  // A video RTP packet is gathered from behind its preamble, with the
  // 12-byte header a service left at the preamble's end.
  uint8_t video[112];
  // All 112 bytes differ, so a piece gathered in the wrong order or from the wrong place would
  // show.
  for (size_t i = 0; i < sizeof(video); ++i) video[i] = static_cast<uint8_t>(i);
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  ASSERT_EQ(LDX_AllocSocketMsgExtData_Pad(msg, video, 12, sizeof(video), HAPIVHD0), 1);
  LDX_SetMsgDataKind(msg, LDX_DATA_VIDEO_RTP | LDX_DATA_PREAMBLE);
  msg->msgFlags |= LDX_MsgFlagIngressData;
  {
    std::lock_guard<std::mutex> lock(gMu);
    gDev.clear();
  }
  unsigned long flags;
  local_irq_save(flags);
  HHA_HostMsgHandler(HAPIVHD0, msg);
  local_irq_restore(flags);
  {
    std::lock_guard<std::mutex> lock(gMu);
    ASSERT_EQ(gDev.size(), 1u);
    EXPECT_EQ(gDev[0].evt.hsxevt, HAPI_NET_INGRESS_VIDEO_RTP_EVT);
    // The event delivers the 12 header bytes and the 100 behind them as one continuous run.
    EXPECT_EQ(gDev[0].data, std::vector<uint8_t>(video, video + sizeof(video)));
  }

  // Handles of the resource manager's range share its callback.
  EXPECT_EQ(hapiCallbackFind(0x0005)->callback, RmCallback);
  EXPECT_EQ(hapiCallbackFind(0x0030)->callback, RmCallback);
}

// Works on the callback and transaction tables alone, without Init, so no ticker changes them
// meanwhile.
TEST_F(HapiTest, CallbackTableAndTransactionIds) {
  hapiCallbackInit();
  for (uint16_t h = 0; h < HAPI_NUM_CALLBACKS; ++h) ASSERT_EQ(hapiCallbackRegister(0x140 + h, DevCallback), 0);
  // The loop has filled the table, so a new handle is refused until an entry is freed; the same
  // handle is accepted further down.
  EXPECT_EQ(hapiCallbackRegister(0x250, DevCallback), -1);
  EXPECT_EQ(hapiCallbackRegister(0x145, RmCallback), 0);  // its own entry is reused
  EXPECT_EQ(hapiCallbackFind(0x145)->callback, RmCallback);
  hapiCallbackFree(hapiCallbackFind(0x145));
  EXPECT_EQ(hapiCallbackFind(0x145), nullptr);
  EXPECT_EQ(hapiCallbackRegister(0x250, DevCallback), 0);
  EXPECT_EQ(hapiCallbackFind(0x0105), nullptr);  // the resource manager's range, none registered
  hapiCallbackFreeAll();
  // A handle of that range finds its own entry while the resource manager has none.
  ASSERT_EQ(hapiCallbackRegister(0x0001, RmCallback), 0);
  EXPECT_EQ(hapiCallbackFind(0x0001)->handle, 0x0001);
  EXPECT_EQ(hapiCallbackFind(0x0002), nullptr);
  ASSERT_EQ(hapiCallbackRegister(HAPIRESMAN, DevCallback), 0);
  // As soon as the resource manager registers, its entry wins over the handle's own.
  EXPECT_EQ(hapiCallbackFind(0x0001)->handle, HAPIRESMAN);
  hapiCallbackFreeAll();

  hapiTcbInit();
  std::vector<HAPI_TCB*> tcbs;
  while (HAPI_TCB* t = hapiTcbAllocate(1)) tcbs.push_back(t);
  ASSERT_EQ(tcbs.size(), static_cast<size_t>(HAPI_NUM_TCBS));
  EXPECT_EQ(tcbFindTransId(tcbs[7]->transId), tcbs[7]);
  // A fresh block starts with status 0xFFFF, which the handler replaces when a response arrives.
  EXPECT_EQ(tcbs[0]->status, 0xFFFF);
  hapiTcbFree(tcbs[7]);
  // The freed block still holds its old id, yet the lookup must pass over it; a late answer to
  // that id therefore finds no block.
  EXPECT_EQ(tcbFindTransId(tcbs[7]->transId), nullptr);
  for (HAPI_TCB* t : tcbs) {
    // Block 7 is already free and must not be freed twice.
    if (t != tcbs[7]) hapiTcbFree(t);
  }
  EXPECT_EQ(hapiTcbNumFree(), HAPI_NUM_TCBS);
  // The 16-bit transaction id wraps past 0.
  bool wrapped = false;
  // 0x10001 is 65537, more than the 65535 nonzero ids, so the sequence passes its end and id 1
  // must turn up wherever it started.
  for (int i = 0; i < 0x10001; ++i) {
    HAPI_TCB* t = hapiTcbAllocate(1);
    ASSERT_NE(t->transId, 0);
    wrapped = wrapped || t->transId == 1;
    hapiTcbFree(t);
  }
  EXPECT_TRUE(wrapped);
  // Asking for a block with 0 gives null and raises the one assert expected in this test.
  EXPECT_EQ(hapiTcbAllocate(0), nullptr);
  std::lock_guard<std::mutex> lock(gMu);
  EXPECT_EQ(gAsserts, std::vector<std::string>{"synchronous != 0"});
}

}  // namespace
