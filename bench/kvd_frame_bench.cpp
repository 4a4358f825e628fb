// One 10 ms audio frame on the board's virtual clock: the simulated DSP
// moving the microphone and earpiece halves, its status interrupt, the
// frame tick with the frame scheduler, and the audio hardware layer's
// ingress and egress through the framework's HAL shim (each block offered
// to a switchboard that takes none). The frame's cost in CPU time must
// stay far below its 10 ms (5% is 500 us).
#include <benchmark/benchmark.h>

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

namespace {

namespace sim = plat::dsp;
using plat::board::Clock;

void BM_AudioFrame(benchmark::State& state) {
  Clock::SetVirtual(true);
  if (bosInit() != BOS_STATUS_OK) {
    state.SkipWithError("bosInit failed");
    return;
  }
  sim::SimReset();
  kvd::kvdEchoOps = kvd::KVD_ECHO_OPS{};
  kvd::kvdEchoOps.echoBlockIngress = [](int16_t*, int16_t*, int) {};
  kvd::kvdEchoOps.echoBlockEgress = [](const int16_t*, const int16_t*, int16_t*, int16_t*, int) {};
  kvd::kvdEchoOps.dspEchoInit = [] {};
  kvd::kvdEchoOps.dspEchoCleanup = [] {};
  KNL_Init();
  LDX_InitMemory();
  halShimInit([](uint16_t, LDX_SOCKET_MSG*) { return 0; });
  kvd::HalAudioExternalParams params{};
  params.config = kvd::kSysCfgVoice;
  if (halInit(&params) != 0) {
    state.SkipWithError("halInit failed");
    return;
  }
  sim::MicPlay(std::vector<int16_t>(8000 * 600, 100));
  for (auto _ : state) {
    Clock::Advance(sim::kFrameNanos);
    plat::kernel::SyncIrqs();
  }
  state.counters["frames"] = static_cast<double>(sim::SimFrames());
  halExit();
  bosTerm();
  bosCritSectTerm();
  Clock::SetVirtual(false);
}
// Wall time: the frame, its interrupt and the tasklet run on the board's
// timer thread.
BENCHMARK(BM_AudioFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
