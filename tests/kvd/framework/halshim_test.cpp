// The HAL shim: captured audio as framework blocks, playback from the egress
// queue with underrun reports, flushes through the command ring, and video
// buffers.
#include "kvd/framework/halshim/halshim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

// Drives the shim directly, with a fake switchboard and a host callback around it. Captured
// samples come out as messages offered to FakeSwitchboard, which copies them into gOffered;
// playback blocks go in through QueueEgress and come out in the test's own buffer. Entry 0 carries
// audio and entry 1 video. No scheduler thread runs, so each test sets the frame counter and steps
// the frames itself. The message and data pools must be back at their starting counts when a test
// ends.
struct Offered {
  uint16_t handle;
  uint16_t header;
  uint16_t op1;
  uint32_t kind;
  uint32_t flags;
  std::vector<int16_t> samples;
  uint16_t tag;
};
std::vector<Offered> gOffered;
std::vector<LDX_SOCKET_MSG> gHost;
std::vector<std::string> gAsserts;
bool gTake = false;  // the fake switchboard takes (and frees) what it sees

// Returning 0 leaves the message with the shim, which then has to free it; the pool counts in
// TearDown would show a leak. The samples are copied because the block does not outlive the offer.
// Its length is in bytes, so 160 bytes make 80 samples.
int FakeSwitchboard(uint16_t handle, LDX_SOCKET_MSG* msg) {
  Offered o{handle, msg->msg.std.header, msg->msg.std.op1, LDX_MsgDataKind(msg), msg->msgFlags, {}, 0};
  if (msg->msgFlags & LDX_MsgFlagExtData) {
    const auto* s = static_cast<const int16_t*>(msg->msg.ext.bufp);
    o.samples.assign(s, s + msg->msg.ext.len / 2);
    o.tag = LDX_ExtDataHdr(msg->msg.ext.bufp)->tag;
  }
  gOffered.push_back(o);
  if (!gTake) return 0;
  LDX_FreeSocketMsg_Unprotected(msg);
  return 1;
}

// The copy is shallow: a data pointer in it is stale once the message is freed, so tests read just
// the standard fields from gHost.
void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  gHost.push_back(*msg);
  LDX_FreeSocketMsg_Unprotected(msg);
}
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

// Consecutive values make a lost, repeated or shifted sample visible: Ramp(80, 100) runs from 100
// to 179 and cannot be confused with Ramp(80, 300).
std::vector<int16_t> Ramp(int n, int16_t from) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<int16_t>(from + i);
  return v;
}

class HalShimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gOffered.clear();
    gHost.clear();
    gAsserts.clear();
    gTake = false;
    xchgAssertSetHandler(RecordAssert);
    LDX_SetHostCallback(Host);
    KNL_Init();
    LDX_InitMemory();
    halShimInit(FakeSwitchboard);
    halShimSetHalHandle(0, 0);
    // With the counter at 1 playback runs normally; the overload test raises it to 2.
    gKnlFrameSyncCount = 1;
    // The baseline is taken after the pools are set up and before a test takes its first block.
    freeMsgs_ = LDX_NumFreeMsgs();
    freeData_ = LDX_NumFreeExtData(false);
  }
  void TearDown() override {
    // Blocks still waiting in the egress queues would count as lost, so both queues are flushed
    // before the pools are compared.
    halShimSendFlushInfo(0, HALSHIM_FLUSH_CMD, 0);
    halShimSendFlushInfo(1, HALSHIM_FLUSH_CMD, 0);
    gKnlFrameSyncCount = 0;
    EXPECT_EQ(LDX_NumFreeMsgs(), freeMsgs_) << "message blocks lost";
    EXPECT_EQ(LDX_NumFreeExtData(false), freeData_) << "data blocks lost";
    xchgAssertSetHandler(nullptr);
  }
  // An egress block of 80 samples for HAL device index, as the router gives it.
  void QueueEgress(uint16_t index, const std::vector<int16_t>& s, uint32_t kind = LDX_DATA_NB_AUDIO) {
    // The block belongs to the shim once halShimEgressQueue is called: it is queued, or freed
    // there if the device refuses it, and the test must not touch it again.
    LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(LDX_AllocSocketMsgExtData(msg, s.data(), static_cast<uint16_t>(s.size() * 2), 0x51), 1);
    LDX_SetMsgDataKind(msg, kind);
    // The flag is added with an OR so that those set when the data block was attached stay in
    // place.
    msg->msgFlags |= LDX_MsgFlagEgressData;
    unsigned long flags;
    local_irq_save(flags);
    halShimEgressQueue(index, msg);
    local_irq_restore(flags);
  }
  size_t HostEvents(uint16_t code) const {
    size_t n = 0;
    for (const auto& m : gHost) n += m.msg.std.header == code;
    return n;
  }
  uint32_t freeMsgs_ = 0;
  uint32_t freeData_ = 0;
};

TEST_F(HalShimTest, IngressEmitsTimestampedBlocksOfEightySamples) {
  const auto wide = Ramp(160, 1);
  halShimIngress(wide.data(), 0);
  ASSERT_EQ(gOffered.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    // A wideband device marks each block with both audio kinds, while the narrowband one below
    // carries the narrowband kind alone.
    EXPECT_EQ(gOffered[i].kind, static_cast<uint32_t>(LDX_DATA_NB_AUDIO | LDX_DATA_WB_AUDIO));
    EXPECT_EQ(gOffered[i].flags & (LDX_MsgFlagIngressData | LDX_MsgFlagPriority),
              static_cast<uint32_t>(LDX_MsgFlagIngressData | LDX_MsgFlagPriority));
    EXPECT_EQ(gOffered[i].samples, std::vector<int16_t>(wide.begin() + 80 * i, wide.begin() + 80 * (i + 1)));
  }

  gOffered.clear();
  halShimAudio_Set_Narrowband(0);
  // A new HAL handle must show both in the handle offered to the switchboard and in the tag of the
  // data block.
  halShimSetHalHandle(0, 0x0007);
  const auto narrow = Ramp(80, 500);
  halShimIngress(narrow.data(), 0);
  ASSERT_EQ(gOffered.size(), 1u);
  EXPECT_EQ(gOffered[0].kind, static_cast<uint32_t>(LDX_DATA_NB_AUDIO));
  EXPECT_EQ(gOffered[0].handle, 0x0007);
  EXPECT_EQ(gOffered[0].tag, 0x0007);
  EXPECT_EQ(gOffered[0].samples, narrow);

  gOffered.clear();
  halShimIngress(narrow.data(), 1);  // the video entry takes no audio
  EXPECT_TRUE(gOffered.empty());
  EXPECT_EQ(halShimSetHalHandle(2, 0x22), -1);  // the shim has two entries
}

TEST_F(HalShimTest, IngressOutsideNormalSchedulingAndWithoutReserveEmitsNothing) {
  const auto s = Ramp(160, 0);
  KNL_gGlobals.flags &= ~static_cast<uint32_t>(KNL_FLAG_NORMAL);
  halShimIngress(s.data(), 0);
  EXPECT_TRUE(gOffered.empty());
  KNL_gGlobals.flags |= KNL_FLAG_NORMAL;

  // Down to the reserve of message blocks: nothing sent, and the stale
  // leftover is dropped at the next frame, which emits in full again.
  std::vector<LDX_SOCKET_MSG*> held;
  while (LDX_PeekMsgPool()) held.push_back(LDX_AllocSocketMsg());
  halShimIngress(s.data(), 0);
  EXPECT_TRUE(gOffered.empty());
  // One frame of 160 is held, not 320, so the call made without the normal flag stored nothing.
  EXPECT_EQ(gHalShimDevices[0].ingressFill, 160);
  unsigned long flags;
  local_irq_save(flags);
  for (LDX_SOCKET_MSG* m : held) LDX_FreeSocketMsg_Unprotected(m);
  local_irq_restore(flags);
  const auto next = Ramp(160, 1000);
  halShimIngress(next.data(), 0);
  ASSERT_EQ(gOffered.size(), 2u);
  // The first sample is 1000, not 0: the stale frame was discarded, not sent late. The dropped
  // counter counts samples, hence 160 for one frame.
  EXPECT_EQ(gOffered[0].samples[0], 1000);
  EXPECT_EQ(gHalShimDevices[0].ingressFill, 0);
  EXPECT_EQ(gHalShimDevices[0].ingressDropped, 160u);
}

TEST_F(HalShimTest, EgressPlaysQueuedBlocksAndReportsOneUnderrunPerGap) {
  const auto a = Ramp(80, 100);
  const auto b = Ramp(80, 300);
  QueueEgress(0, a);
  QueueEgress(0, b);
  // The -1 filling differs from both silence and the ramps, so a sample the shim leaves unwritten
  // is noticed.
  std::vector<int16_t> out(160, -1);
  halShimEgress(out.data(), 0);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 80), a);
  EXPECT_EQ(std::vector<int16_t>(out.begin() + 80, out.end()), b);
  EXPECT_EQ(HostEvents(HALSHIM_EVT_UNDERRUN), 0u);

  // The queue runs dry: silence and exactly one report while it stays dry.
  for (int frame = 0; frame < 3; ++frame) {
    // Refilled for each frame, since zeros left from the one before would hide a frame that was
    // not written.
    std::fill(out.begin(), out.end(), -1);
    halShimEgress(out.data(), 0);
    EXPECT_EQ(out, std::vector<int16_t>(160, 0));
  }
  EXPECT_EQ(HostEvents(HALSHIM_EVT_UNDERRUN), 1u);
  // The same gap is also reported to the switchboard, as a message of the flush kind.
  ASSERT_FALSE(gOffered.empty());
  EXPECT_EQ(gOffered[0].header, HALSHIM_UNDERRUN_INFO);
  EXPECT_EQ(gOffered[0].op1, 80);
  EXPECT_EQ(gOffered[0].kind, static_cast<uint32_t>(LDX_DATA_HALSHIM_FLUSH));
  EXPECT_EQ(gHost[0].msg.std.op1, 0);  // the HAL handle

  // Playback resumes, then a new gap is reported once more.
  QueueEgress(0, a);
  halShimEgress(out.data(), 0);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 80), a);
  halShimEgress(out.data(), 0);
  // The resumed frame holds one block for two halves, so it runs dry in its second half; the
  // wholly silent frame after it belongs to the same gap, and the total rises by one, not two.
  EXPECT_EQ(HostEvents(HALSHIM_EVT_UNDERRUN), 2u);
}

// Under overload a queued block starts only directly behind one that has just ended. Once silence
// has set in, queued blocks wait until the counter is back at 1. Narrowband is set so that one
// block fills one frame.
TEST_F(HalShimTest, DuringAnOverloadOnlyAJustFinishedBlockIsFollowed) {
  halShimAudio_Set_Narrowband(0);
  const auto a = Ramp(80, 1);
  const auto b = Ramp(80, 200);
  QueueEgress(0, a);
  QueueEgress(0, b);
  std::vector<int16_t> out(80);
  halShimEgress(out.data(), 0);  // counter 1: a starts
  EXPECT_EQ(out, a);
  gKnlFrameSyncCount = 2;  // the scheduler is behind
  halShimEgress(out.data(), 0);  // a finished at this step: b follows
  EXPECT_EQ(out, b);
  halShimEgress(out.data(), 0);  // b finished, the queue is empty: silence
  EXPECT_EQ(out, std::vector<int16_t>(80, 0));
  QueueEgress(0, a);
  halShimEgress(out.data(), 0);  // nothing just finished: stays silent
  EXPECT_EQ(out, std::vector<int16_t>(80, 0));
  // The block queued during the silence was kept, so it is the first to play when the counter
  // returns to normal.
  gKnlFrameSyncCount = 1;
  halShimEgress(out.data(), 0);
  EXPECT_EQ(out, a);
  EXPECT_TRUE(gAsserts.empty());
}

TEST_F(HalShimTest, EgressQueueTakesOnlyKindsOfTheMaskOnEnabledDevices) {
  halShimAudio_Set_Narrowband(0);
  QueueEgress(0, Ramp(80, 0), LDX_DATA_WB_AUDIO);  // narrowband mask: freed
  QueueEgress(1, Ramp(80, 0), LDX_DATA_VIDEO_FRAME);  // video not enabled: freed
  EXPECT_EQ(gHalShimDevices[0].egress.queue.count, 0u);
  EXPECT_EQ(gHalShimDevices[1].egress.queue.count, 0u);
  halShimConfigVideo(1);
  halShimInit(FakeSwitchboard);  // the framework's start keeps the module parameter
  QueueEgress(1, Ramp(80, 0), LDX_DATA_VIDEO_FRAME);
  EXPECT_EQ(gHalShimDevices[1].egress.queue.count, 1u);
  halShimSendFlushInfo(1, HALSHIM_FLUSH_CMD, 0);
  // The video setting outlives halShimInit, so it has to be switched off here or the next test
  // would start with video enabled.
  halShimConfigVideo(0);
}

TEST_F(HalShimTest, FlushCommandsGoThroughAThreeSlotRing) {
  QueueEgress(0, Ramp(80, 0));
  LDX_SOCKET_MSG cmd{};
  cmd.msg.std.header = HALSHIM_FLUSH_CMD;
  cmd.dstId = 0x0000;
  int freeMsg = 1;
  int respond = 1;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(halShimProcessMessageInRm(&cmd, &freeMsg, &respond), 0);
  EXPECT_EQ(halShimProcessMessageInRm(&cmd, &freeMsg, &respond), -1);  // full until the next frame
  LDX_SOCKET_MSG other = cmd;
  other.msg.std.header = 0x8682;
  LDX_SOCKET_MSG far = cmd;
  far.dstId = 0x0002;
  EXPECT_EQ(halShimProcessMessageInRm(&other, &freeMsg, &respond), -1);
  EXPECT_EQ(halShimProcessMessageInRm(&far, &freeMsg, &respond), -1);
  // Accepting a command merely puts it in the ring; the egress queue stays untouched until
  // halShimProcessMessagesInHal runs on the HAL's side.
  EXPECT_EQ(gHalShimDevices[0].egress.queue.count, 1u);

  halShimProcessMessagesInHal();
  EXPECT_EQ(gHalShimDevices[0].egress.queue.count, 0u);  // emptied by the flush
  size_t flushes = 0;
  for (const auto& o : gOffered) flushes += o.header == HALSHIM_FLUSH_CMD;
  // Each accepted command is passed on to the switchboard, even though there was a single block to
  // discard.
  EXPECT_EQ(flushes, 3u);
  EXPECT_EQ(halShimProcessMessageInRm(&cmd, &freeMsg, &respond), 0);
  // Drains the command just accepted so that none is left in the ring.
  halShimProcessMessagesInHal();
}

TEST_F(HalShimTest, SplitBandBlocksInAndOut) {
  const auto low = Ramp(80, 10);
  const auto high = Ramp(160, 2000);
  halShimIngressSplit(low.data(), high.data(), 0);
  // One low-band block of 80 and two high-band blocks from the 160 samples, the low band first.
  ASSERT_EQ(gOffered.size(), 3u);
  EXPECT_EQ(gOffered[0].kind, static_cast<uint32_t>(LDX_DATA_NB_AUDIO));
  EXPECT_EQ(gOffered[0].samples, low);
  EXPECT_EQ(gOffered[1].kind, static_cast<uint32_t>(LDX_DATA_WB_AUDIO));
  EXPECT_EQ(gOffered[2].samples, std::vector<int16_t>(high.begin() + 80, high.end()));

  // On the way out the kind picks the band: narrowband blocks fill the low buffer and wideband
  // blocks the high one. With one wideband block queued, the second half of the high band stays
  // silent.
  QueueEgress(0, low, LDX_DATA_NB_AUDIO);
  QueueEgress(0, Ramp(80, 7000), LDX_DATA_WB_AUDIO);
  std::vector<int16_t> lowOut(80, -1);
  std::vector<int16_t> highOut(160, -1);
  halShimEgressSplit(lowOut.data(), highOut.data(), 0);
  EXPECT_EQ(lowOut, low);
  EXPECT_EQ(std::vector<int16_t>(highOut.begin(), highOut.begin() + 80), Ramp(80, 7000));
  EXPECT_EQ(std::vector<int16_t>(highOut.begin() + 80, highOut.end()), std::vector<int16_t>(80, 0));

  // A second low-band block in one frame is refused, not copied past the band.
  QueueEgress(0, low, LDX_DATA_NB_AUDIO);
  QueueEgress(0, low, LDX_DATA_NB_AUDIO);
  halShimEgressSplit(lowOut.data(), highOut.data(), 0);
  // The first block fills all 80 low-band samples, so the second meets an index equal to the
  // band's length. RecordAssert returns, so the shim carries on and must still free that block.
  EXPECT_EQ(gAsserts, std::vector<std::string>{"lowIdx < lowbandLen"});
  EXPECT_EQ(highOut, std::vector<int16_t>(160, 0));
}

TEST_F(HalShimTest, VideoBuffersTravelWithTheirPreamble) {
  halShimConfigVideo(1);
  const uint32_t headroom = 12;
  void* buf = video_halShimAllocBuffer(400, headroom);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(LDX_NumFreeExtData(false), freeData_ - 1);
  // The headroom given here must match the one given on allocation, because buf points past it.
  video_halShimFreeBuffer(buf, headroom);
  EXPECT_EQ(LDX_NumFreeExtData(false), freeData_);
  EXPECT_EQ(video_halShimAllocBuffer(10, 65), nullptr);

  buf = video_halShimAllocBuffer(400, headroom);
  ASSERT_NE(buf, nullptr);
  video_halShimIngress(buf, 400, headroom, 1);  // not taken: freed
  ASSERT_EQ(gOffered.size(), 1u);
  EXPECT_EQ(gOffered[0].kind, static_cast<uint32_t>(LDX_DATA_VIDEO_FRAME));
  EXPECT_EQ(gOffered[0].handle, 1);
  EXPECT_EQ(LDX_NumFreeExtData(false), freeData_);

  // Egress: the offset of the data behind the preamble; the block stays out.
  LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
  char pkt[100] = {};
  ASSERT_EQ(LDX_AllocSocketMsgExtData_Pad(msg, pkt, 0, sizeof(pkt), 0x51), 1);
  LDX_SetMsgDataKind(msg, LDX_DATA_VIDEO_FRAME);
  char* data = static_cast<char*>(msg->msg.ext.bufp);
  unsigned long flags;
  local_irq_save(flags);
  halShimEgressQueue(1, msg);
  local_irq_restore(flags);
  // The result is an offset from the base address passed in; the base here is the block's start,
  // so it equals the preamble size.
  EXPECT_EQ(video_halShimEgress(data, 1), static_cast<uintptr_t>(LDX_CFG_PKT_PREAMBLE_SIZE));
  EXPECT_EQ(video_halShimEgress(data, 1), 0u);
  EXPECT_EQ(LDX_NumFreeMsgs(), freeMsgs_);
  // Egress has already returned the message block, but the data block now belongs to the caller,
  // who frees it by the address of its payload.
  video_halShimFreeBuffer(data + LDX_CFG_PKT_PREAMBLE_SIZE, 0);
  halShimConfigVideo(0);
}

}  // namespace
