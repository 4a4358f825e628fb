// 10 ms frames between a WAV-fed microphone, the simulated DSP, the audio
// hardware layer and the framework's real HAL shim: each microphone frame
// becomes one 80-sample block offered to the switchboard, and blocks
// queued for the shim's audio entry come out of the earpiece in order.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/hal/audio/halAudio.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "platform/board/clock.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/board_side.h"
#include "platform/kernel/kapi.h"

namespace {

using plat::board::Clock;
namespace sim = plat::dsp;

std::mutex g_mu;
std::vector<int16_t> g_offered;
std::vector<uint32_t> g_kinds;

// The switchboard's place: keeps a copy of each audio block, leaves every
// message to the shim.
int Capture(uint16_t, LDX_SOCKET_MSG* msg) {
  if (!(msg->msgFlags & LDX_MsgFlagIngressData) || msg->msg.ext.bufp == nullptr) return 0;
  std::lock_guard<std::mutex> lk(g_mu);
  const auto* s = static_cast<const int16_t*>(msg->msg.ext.bufp);
  g_offered.insert(g_offered.end(), s, s + HALSHIM_BLOCK_SAMPLES);
  g_kinds.push_back(LDX_MsgDataKind(msg));
  return 0;
}

class HalShimFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    ASSERT_EQ(bosInit(), BOS_STATUS_OK);
    sim::SimReset();
    kvd::kvdEchoOps = kvd::KVD_ECHO_OPS{};
    kvd::kvdEchoOps.echoBlockIngress = [](int16_t*, int16_t*, int) {};
    kvd::kvdEchoOps.echoBlockEgress = [](const int16_t*, const int16_t*, int16_t*, int16_t*, int) {};
    kvd::kvdEchoOps.dspEchoInit = [] {};
    kvd::kvdEchoOps.dspEchoCleanup = [] {};
    {
      std::lock_guard<std::mutex> lk(g_mu);
      g_offered.clear();
      g_kinds.clear();
    }
    KNL_Init();
    LDX_InitMemory();
    halShimInit(Capture);
    kvd::HalAudioExternalParams params{};
    params.config = kvd::kSysCfgVoice;
    ASSERT_EQ(halInit(&params), 0);
  }
  void TearDown() override {
    halExit();
    sim::MicStop();
    sim::EarpieceRecordStop();
    EXPECT_EQ(bosTerm(), BOS_STATUS_OK);
    EXPECT_EQ(bosCritSectTerm(), BOS_STATUS_OK);
    Clock::SetVirtual(false);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Clock::Advance(sim::kFrameNanos);
      plat::kernel::SyncIrqs();
    }
  }
  static void QueueBlock(int16_t value) {
    int16_t block[HALSHIM_BLOCK_SAMPLES];
    std::fill_n(block, HALSHIM_BLOCK_SAMPLES, value);
    unsigned long flags;
    local_irq_save(flags);
    LDX_SOCKET_MSG* msg = LDX_AllocSocketMsg();
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(LDX_AllocSocketMsgExtData(msg, block, sizeof block, 0), 1);
    LDX_SetMsgDataKind(msg, LDX_DATA_NB_AUDIO);
    halShimEgressQueue(HALSHIM_AUDIO_INDEX, msg);
    local_irq_restore(flags);
  }
};

TEST_F(HalShimFramesTest, WavFramesReachTheShimAsNarrowbandBlocks) {
  // The narrowband start set the shim's audio entry to 80 samples a call.
  EXPECT_EQ(HALSHIM_gConfig[HALSHIM_AUDIO_INDEX].samplesPerCall, HALSHIM_BLOCK_SAMPLES);
  std::vector<int16_t> tone(8000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>((i * 97) % 20000 - 10000);
  sim::Wav wav;
  std::string err;
  ASSERT_TRUE(sim::ParseWav(sim::MakeWav(tone, 8000), &wav, &err)) << err;
  sim::MicPlay(sim::ToMono(wav, 8000));
  Frames(25);
  std::lock_guard<std::mutex> lk(g_mu);
  ASSERT_EQ(g_kinds.size(), 25U);
  for (uint32_t k : g_kinds) EXPECT_EQ(k, static_cast<uint32_t>(LDX_DATA_NB_AUDIO));
  ASSERT_EQ(g_offered.size(), 25U * 80U);
  EXPECT_TRUE(std::equal(g_offered.begin(), g_offered.end(), tone.begin()));
}

TEST_F(HalShimFramesTest, QueuedEgressBlocksPlayInOrderThroughTheEarpiece) {
  sim::EarpieceRecordStart();
  Frames(2);
  for (int16_t v : {111, 222, 333}) QueueBlock(v);
  Frames(8);
  std::vector<int16_t> ear = sim::EarpieceRecordStop();
  std::vector<int16_t> blocks;
  for (size_t i = 0; i + 80 <= ear.size(); i += 80) {
    EXPECT_TRUE(std::all_of(ear.begin() + static_cast<long>(i), ear.begin() + static_cast<long>(i + 80),
                            [&](int16_t v) { return v == ear[i]; }))
        << "a frame is one block";
    if (ear[i] != 0) blocks.push_back(ear[i]);
  }
  EXPECT_EQ(blocks, (std::vector<int16_t>{111, 222, 333}));
}

}  // namespace
