// The DSP echo canceller: CPU per 10 ms frame at the two configurations'
// lengths, and the frames it takes to reach 20 dB ERLE on a fixed echo
// path (reported as the counter "frames_to_20dB"); the host's control
// per frame, and the frames until the filter it sends on (moved there by
// the host's transfer decisions) reaches 20 dB.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kvd/hal/hec/hec.h"
#include "platform/dsp/echo_canceller.h"

namespace {

using plat::dsp::EchoCanceller;
using plat::dsp::EchoParams;
using plat::dsp::kEcFrame;

struct Signals {
  std::vector<int16_t> far, mic;
  explicit Signals(size_t n, double pathGain = 1.0) : far(n), mic(n) {
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0, 3000);
    for (auto& s : far) s = static_cast<int16_t>(std::clamp(g(rng), -32768.0, 32767.0));
    const double fir[4] = {0.5, 0.22, -0.1, 0.05};
    for (size_t i = 0; i < n; ++i) {
      double acc = 0;
      for (int k = 0; k < 4; ++k) {
        if (i >= static_cast<size_t>(37 + k)) acc += fir[k] * far[i - 37 - static_cast<size_t>(k)];
      }
      mic[i] = static_cast<int16_t>(acc * pathGain);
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

// An idle line, silence both ways after speech: the idle handset's frame,
// beside BM_EchoFrame's speech in the same run.
void BM_EchoFrameSilence(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  Signals sig(8000 * 2);
  EchoCanceller ec;
  EchoParams p;
  p.taps = taps;
  ec.SetParams(p);
  int16_t out[kEcFrame];
  for (size_t f = 0; f + kEcFrame <= sig.far.size(); f += kEcFrame) ec.Process(sig.mic.data() + f, sig.far.data() + f, out);
  const int16_t silence[kEcFrame] = {};
  for (auto _ : state) {
    ec.Process(silence, silence, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_EchoFrameSilence)->Arg(128)->Arg(320);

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

// The line configuration's registers the control reads.
void LineObject(kvd::hec::Object* o) {
  int16_t r[kvd::hec::kRegs] = {};
  const int16_t t[][2] = {{4, 96},   {14, 352},  {15, 560},   {16, 96},   {17, 288}, {18, 48},
                          {19, 96},  {20, 96},   {21, 320},   {125, 96},  {126, 96}, {160, -240},
                          {161, -80}, {162, -160}, {164, 400}};
  for (const auto& e : t) r[e[0]] = e[1];
  kvd::hec::hec_init(o, r, 6, 0);
}

kvd::hec::Levels ToLevels(const plat::dsp::EchoLevels& lv) {
  return kvd::hec::Levels{lv.farIn, lv.farOut, lv.onlineOut, lv.nearIn, lv.nearIn};
}

// The host's share of a frame: the control step and both frames' gains.
void BM_HostEchoControl(benchmark::State& state) {
  Signals sig(8000 * 2, 0.05);
  EchoCanceller ec;
  kvd::hec::Object o;
  LineObject(&o);
  int16_t out[kEcFrame], eg[kEcFrame];
  size_t f = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto lv = ec.Process(sig.mic.data() + f, sig.far.data() + f, out);
    std::copy_n(sig.far.data() + f, kEcFrame, eg);
    state.ResumeTiming();
    kvd::hec::hec_egress(&o, ToLevels(lv), eg);
    kvd::hec::hecGain(eg, o.regs[2] - 16 * o.state[kvd::hec::kStEgressLoss], kEcFrame);
    kvd::hec::hecGain(out, o.regs[3] - 16 * o.state[kvd::hec::kStIngressLoss], kEcFrame);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(eg);
    f = (f + kEcFrame) % (sig.far.size() - kEcFrame);
  }
}
BENCHMARK(BM_HostEchoControl);

// The sent filter's convergence under the host's transfers, on a path
// 26 dB down (the line configuration assumes at least 22 dB).
void BM_SteeredConvergence(benchmark::State& state) {
  Signals sig(8000 * 20, 0.1);
  double frames = -1;
  for (auto _ : state) {
    EchoCanceller ec;
    EchoParams p;
    p.taps = 128;
    ec.SetParams(p);
    kvd::hec::Object o;
    LineObject(&o);
    int16_t out[kEcFrame], eg[kEcFrame];
    frames = -1;
    for (size_t f = 0; f + kEcFrame <= sig.far.size(); f += kEcFrame) {
      const auto lv = ec.Process(sig.mic.data() + f, sig.far.data() + f, out);
      std::copy_n(sig.far.data() + f, kEcFrame, eg);
      kvd::hec::hec_egress(&o, ToLevels(lv), eg);
      if (o.rec.newCoefs) {
        ec.Transfer();
        o.rec.newCoefs = 0;
      }
      if (lv.farIn - lv.farOut >= 16 * 20) {
        frames = static_cast<double>(f / kEcFrame + 1);
        break;
      }
    }
  }
  state.counters["frames_to_20dB"] = frames;
}
BENCHMARK(BM_SteeredConvergence)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
