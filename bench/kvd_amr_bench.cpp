// One 20 ms GSM-AMR frame (MR122) encoded and decoded through the DSP's
// control area and command ring, beside opencore-amrnb called directly,
// the DSP's own codec.
#include <benchmark/benchmark.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/lhapi/amr/lhapi_amr.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "platform/board/clock.h"
#include "platform/dsp/sim_dsp.h"

namespace {

namespace sim = plat::dsp;
using plat::board::Clock;

constexpr int kMode = 7;  // MR122

std::array<int16_t, 160> Tone() {
  std::array<int16_t, 160> s{};
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(std::lround(6000.0 * std::sin(2.0 * M_PI * static_cast<double>(i) / 8.0)));
  return s;
}

void BM_AmrFrameThroughDsp(benchmark::State& state) {
  Clock::SetVirtual(true);
  if (bosInit() != BOS_STATUS_OK) {
    state.SkipWithError("bosInit failed");
    return;
  }
  sim::SimReset();
  if (dspInit(DSP_CONFIG_BASE) != 0) {
    state.SkipWithError("dspInit failed");
    return;
  }
  const std::array<int16_t, 160> in = Tone();
  std::array<int16_t, 246> serial{};
  std::array<int16_t, 160> out{};
  gsmamr_Speech_Encode_Frame_init(nullptr, 0);
  gsmamr_Speech_Decode_Frame_init(nullptr);
  for (auto _ : state) {
    if (gsmamr_Speech_Encode_Frame(nullptr, kMode, in.data(), serial.data()) != 0 ||
        gsmamr_Speech_Decode_Frame(nullptr, serial.data(), out.data()) != 0) {
      state.SkipWithError("DSP command failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  dspCleanup();
  bosTerm();
  bosCritSectTerm();
  Clock::SetVirtual(false);
}
// Wall time: each command crosses to the DSP's thread and back.
BENCHMARK(BM_AmrFrameThroughDsp)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_AmrFrameDirect(benchmark::State& state) {
  void* enc = Encoder_Interface_init(0);
  void* dec = Decoder_Interface_init();
  const std::array<int16_t, 160> in = Tone();
  std::array<uint8_t, 32> frame{};
  std::array<int16_t, 160> out{};
  for (auto _ : state) {
    std::array<int16_t, 160> work = in;  // the encoder works in place
    Encoder_Interface_Encode(enc, static_cast<enum Mode>(kMode), work.data(), frame.data(), 0);
    Decoder_Interface_Decode(dec, frame.data(), out.data(), 0);
    benchmark::DoNotOptimize(out);
  }
  Encoder_Interface_exit(enc);
  Decoder_Interface_exit(dec);
}
BENCHMARK(BM_AmrFrameDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
