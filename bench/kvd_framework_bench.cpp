// One 10 ms audio frame through the voice framework: the frame entry takes
// a captured block into the HAL shim and plays one out, the scheduler's
// tasklet runs the resource manager and a line echo-canceller device's two
// threads, and the switchboard carries the blocks HAL -> device ingress ->
// device egress -> HAL. The share of a 10 ms frame it costs is reported.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/rm/rm.h"
#include "kvd/framework/swb/swb.h"
#include "kvd/framework/vhd/vhd.h"
#include "platform/kernel/ktasklet.h"

namespace {

constexpr uint16_t kDev = 0x50;
int16_t gMic[HALSHIM_BLOCK_SAMPLES];
int16_t gEar[HALSHIM_BLOCK_SAMPLES];
uint32_t gHostMsgs = 0;

void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  gHostMsgs++;
  LDX_FreeSocketMsg_Unprotected(msg);
}
void Ingress() { halShimIngress(gMic, HALSHIM_AUDIO_INDEX); }
void Egress() { halShimEgress(gEar, HALSHIM_AUDIO_INDEX); }

void Command(uint16_t header, const void* data, uint16_t len) {
  LDX_QueueExtObdMsg(LDX_RM_HANDLE, header, data, len, 0, RM_SRCID, 1, LDX_MsgFlagSync, LDX_EXTDATA_TAG_HOST);
  RM_ProcessThread(nullptr);
}

void Connect(uint16_t src, uint16_t srcDir, uint16_t dst, uint16_t dstDir) {
  const SWB_CONNECT_REC rec = {src, srcDir, dst, dstDir, 0, 0};
  Command(SWB_CMD_CONNECT, &rec, sizeof rec);
}

void Frame() {
  lhapiProcessEntrySync();
  tasklet_kill(&KNL_gTasklet);
}

void BM_FrameThroughTheFramework(benchmark::State& state) {
  LDX_HapiInit(Host, 0);
  halShimAudio_Set_Narrowband(HALSHIM_AUDIO_INDEX);
  LDX_SetAudioFrameFns(Ingress, Egress);
  const uint16_t open[6] = {kDev, VHD_TYPE_LINE_ECAN, 0, 0, 0, 0};
  Command(RM_CMD_OPEN_VHD, open, sizeof open);
  Connect(0, SWB_DIR_INGRESS, kDev, SWB_DIR_EGRESS);
  Connect(kDev, SWB_DIR_INGRESS, kDev, SWB_DIR_INGRESS);
  Connect(kDev, SWB_DIR_EGRESS, 0, SWB_DIR_INGRESS);
  for (int i = 0; i < HALSHIM_BLOCK_SAMPLES; ++i) gMic[i] = static_cast<int16_t>(i * 37);
  for (int i = 0; i < 4; ++i) Frame();  // blocks in flight
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Frame();
    benchmark::DoNotOptimize(gEar[0]);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (gEar[1] != gMic[1]) state.SkipWithError("the line does not play the captured blocks");
  state.counters["share_of_10ms_pct"] = seconds / static_cast<double>(state.iterations()) / 0.010 * 100.0;
  LDX_SetAudioFrameFns(nullptr, nullptr);
}
BENCHMARK(BM_FrameThroughTheFramework);

}  // namespace

BENCHMARK_MAIN();
