// Audio frames through the whole framework: captured blocks enter at the HAL
// shim, the switchboard carries them through a line echo-canceller device's
// two threads and back to the HAL shim, which plays them out. The frame
// entry ticks the scheduler; the resource manager runs the host's commands.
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
#include "platform/kernel/ktasklet.h"

namespace {

constexpr uint16_t kDev = 0x50;
constexpr int kSamples = HALSHIM_BLOCK_SAMPLES;

std::vector<LDX_SOCKET_MSG> gHost;
std::vector<std::string> gAsserts;
int16_t gMic[kSamples];
int16_t gEar[kSamples];

void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  gHost.push_back(*msg);
  LDX_FreeSocketMsg_Unprotected(msg);
}
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }
void Ingress() { halShimIngress(gMic, HALSHIM_AUDIO_INDEX); }
void Egress() { halShimEgress(gEar, HALSHIM_AUDIO_INDEX); }

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHost.clear();
    gAsserts.clear();
    xchgAssertSetHandler(RecordAssert);
    LDX_HapiInit(Host, 0);
    halShimAudio_Set_Narrowband(HALSHIM_AUDIO_INDEX);
    LDX_SetAudioFrameFns(Ingress, Egress);
    const uint16_t open[6] = {kDev, VHD_TYPE_LINE_ECAN, 0, 0, 0, 0};
    Command(RM_CMD_OPEN_VHD, open, sizeof open);
    // Capture into the device's ingress side; its ingress output to its own
    // egress side; its egress output to the line.
    Connect(0, SWB_DIR_INGRESS, kDev, SWB_DIR_EGRESS);
    Connect(kDev, SWB_DIR_INGRESS, kDev, SWB_DIR_INGRESS);
    Connect(kDev, SWB_DIR_EGRESS, 0, SWB_DIR_INGRESS);
  }
  void TearDown() override {
    LDX_SetAudioFrameFns(nullptr, nullptr);
    tasklet_kill(&KNL_gTasklet);
    xchgAssertSetHandler(nullptr);
  }

  void Command(uint16_t header, const void* data, uint16_t len) {
    gHost.clear();
    LDX_QueueExtObdMsg(LDX_RM_HANDLE, header, data, len, 0, RM_SRCID, 1, LDX_MsgFlagSync, LDX_EXTDATA_TAG_HOST);
    RM_ProcessThread(nullptr);
    ASSERT_EQ(gHost.size(), 1u);
    EXPECT_EQ(LDX_MsgStatus(&gHost[0]), 0) << std::hex << header;
    gHost.clear();
  }
  void Connect(uint16_t src, uint16_t srcDir, uint16_t dst, uint16_t dstDir) {
    const SWB_CONNECT_REC rec = {src, srcDir, dst, dstDir, 0, 0};
    Command(SWB_CMD_CONNECT, &rec, sizeof rec);
  }
  void Std(uint16_t header, uint16_t op1) {
    LDX_QueueStdObdMsg(LDX_RM_HANDLE, header, op1, 0, 0, RM_SRCID, 1, LDX_MsgFlagSync);
    RM_ProcessThread(nullptr);
  }
  bool ListEmpty() { return SWB_gConnectionList.used == 1; }
  // One 10 ms frame from the audio interrupt, and the scheduler's run.
  void Frame() {
    lhapiProcessEntrySync();
    tasklet_kill(&KNL_gTasklet);
  }
  int Underruns() {
    int n = 0;
    for (const LDX_SOCKET_MSG& m : gHost) n += m.msg.std.header == HALSHIM_EVT_UNDERRUN;
    return n;
  }
};

TEST_F(FrameTest, CapturedBlocksComeBackOutAfterAFixedDelay) {
  const uint32_t msgs0 = LDX_NumFreeMsgs();
  const uint32_t data0 = LDX_NumFreeExtData(false);
  std::vector<int> heard;  // the frame number each output frame carries, 0 for silence
  for (int f = 1; f <= 20; ++f) {
    for (int i = 0; i < kSamples; ++i) gMic[i] = static_cast<int16_t>(f * 100 + i);
    Frame();
    const int tag = gEar[0] / 100;
    for (int i = 0; i < kSamples; ++i) {
      ASSERT_EQ(gEar[i], tag == 0 ? 0 : tag * 100 + i) << "frame " << f << " sample " << i;
    }
    heard.push_back(tag);
  }
  // Silence until the first block has made the round, then every frame in
  // order, none lost or repeated.
  size_t first = 0;
  while (first < heard.size() && heard[first] == 0) ++first;
  ASSERT_LT(first, 4u);
  // Two frames of delay: the egress thread runs before the ingress thread
  // (the higher priority value first), so a block captured in one frame
  // leaves the device in the next and is played in the one after.
  EXPECT_EQ(first, 2u);
  for (size_t k = first; k < heard.size(); ++k) EXPECT_EQ(heard[k], static_cast<int>(k - first + 1)) << k;
  EXPECT_EQ(Underruns(), 0);
  EXPECT_TRUE(gAsserts.empty());
  // Capture cut off: the device's conference service mixes silence for the
  // missing source and keeps the line fed, so the line falls silent without
  // running dry.
  const SWB_CONNECT_REC rec = {0, SWB_DIR_INGRESS, kDev, SWB_DIR_EGRESS, 0, 0};
  Command(SWB_CMD_DISCONNECT, &rec, sizeof rec);
  for (int f = 0; f < 6; ++f) Frame();
  for (int i = 0; i < kSamples; ++i) ASSERT_EQ(gEar[i], 0);
  EXPECT_EQ(Underruns(), 0);
  // Only the blocks in flight and those waiting in the conference queues
  // are out of the pools.
  EXPECT_GE(LDX_NumFreeMsgs() + 8, msgs0);
  EXPECT_GE(LDX_NumFreeExtData(false) + 8, data0);
}

TEST_F(FrameTest, ClosingTheDeviceSilencesTheLineAndReturnsEveryBlock) {
  for (int f = 0; f < 5; ++f) Frame();
  Std(RM_CMD_CLOSE_VHD, kDev);
  EXPECT_TRUE(ListEmpty());
  gHost.clear();
  for (int f = 0; f < 3; ++f) {
    for (int i = 0; i < kSamples; ++i) gMic[i] = 1000;
    Frame();
    for (int i = 0; i < kSamples; ++i) ASSERT_EQ(gEar[i], 0);
  }
  EXPECT_EQ(LDX_NumFreeMsgs(), static_cast<uint32_t>(LDX_MEMCFG_NUM_MSGS));
  EXPECT_EQ(LDX_NumFreeExtData(false), static_cast<uint32_t>(LDX_MEMCFG_NUM_EXTDATA));
  EXPECT_TRUE(gAsserts.empty());
}

}  // namespace
