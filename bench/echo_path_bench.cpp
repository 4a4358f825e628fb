// The DSP echo canceller: CPU per 10 ms frame at the two configurations'
// lengths, and the frames it takes to reach 20 dB ERLE on a fixed echo
// path (reported as the counter "frames_to_20dB").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/dsp/echo_canceller.h"

namespace {

using plat::dsp::EchoCanceller;
using plat::dsp::EchoParams;
using plat::dsp::kEcFrame;

struct Signals {
  std::vector<int16_t> far, mic;
  explicit Signals(size_t n) : far(n), mic(n) {
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0, 3000);
    for (auto& s : far) s = static_cast<int16_t>(std::clamp(g(rng), -32768.0, 32767.0));
    const double fir[4] = {0.5, 0.22, -0.1, 0.05};
    for (size_t i = 0; i < n; ++i) {
      double acc = 0;
      for (int k = 0; k < 4; ++k) {
        if (i >= static_cast<size_t>(37 + k)) acc += fir[k] * far[i - 37 - static_cast<size_t>(k)];
      }
      mic[i] = static_cast<int16_t>(acc);
    }
  }
};

void BM_EchoFrame(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  Signals sig(8000 * 2);
  EchoCanceller ec;
  EchoParams p;
  p.taps = taps;
  ec.SetParams(p);
  int16_t out[kEcFrame];
  size_t f = 0;
  for (auto _ : state) {
    ec.Process(sig.mic.data() + f, sig.far.data() + f, out);
    benchmark::DoNotOptimize(out);
    f = (f + kEcFrame) % (sig.far.size() - kEcFrame);
  }
}
BENCHMARK(BM_EchoFrame)->Arg(128)->Arg(320);

void BM_EchoConvergence(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  Signals sig(8000 * 20);
  double frames = 0;
  for (auto _ : state) {
    EchoCanceller ec;
    EchoParams p;
    p.taps = taps;
    p.uStep = taps > 128 ? 400 : 2000;
    ec.SetParams(p);
    int16_t out[kEcFrame];
    frames = -1;
    for (size_t f = 0; f + kEcFrame <= sig.far.size(); f += kEcFrame) {
      const auto lv = ec.Process(sig.mic.data() + f, sig.far.data() + f, out);
      if (lv.farIn - lv.onlineOut >= 16 * 20) {
        frames = static_cast<double>(f / kEcFrame + 1);
        break;
      }
    }
  }
  state.counters["frames_to_20dB"] = frames;
}
BENCHMARK(BM_EchoConvergence)->Arg(128)->Arg(320)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
