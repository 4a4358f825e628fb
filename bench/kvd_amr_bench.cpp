// One 20 ms GSM-AMR frame (MR122) encoded and decoded through the DSP's
// control area and command ring, beside opencore-amrnb called directly,
// the DSP's own codec, and the two in turn as a ratio.
#include <benchmark/benchmark.h>
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <time.h>

#include <array>
#include <chrono>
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

// The DSP started on the virtual clock, with both coders made afresh.
class DspSession {
 public:
  DspSession() {
    Clock::SetVirtual(true);
    if (bosInit() != BOS_STATUS_OK) {
      error_ = "bosInit failed";
      return;
    }
    sim::SimReset();
    if (dspInit(DSP_CONFIG_BASE) != 0) {
      error_ = "dspInit failed";
      return;
    }
    started_ = true;
    gsmamr_Speech_Encode_Frame_init(nullptr, 0);
    gsmamr_Speech_Decode_Frame_init(nullptr);
  }
  ~DspSession() {
    if (started_) dspCleanup();
    bosTerm();
    bosCritSectTerm();
    Clock::SetVirtual(false);
  }
  DspSession(const DspSession&) = delete;
  DspSession& operator=(const DspSession&) = delete;
  const char* error() const { return error_; }
  // One frame encoded and decoded through the command ring.
  bool Frame(const std::array<int16_t, 160>& in, std::array<int16_t, 160>& out) {
    return gsmamr_Speech_Encode_Frame(nullptr, kMode, in.data(), serial_.data()) == 0 &&
           gsmamr_Speech_Decode_Frame(nullptr, serial_.data(), out.data()) == 0;
  }

 private:
  const char* error_ = nullptr;
  bool started_ = false;
  std::array<int16_t, 246> serial_{};
};

// opencore-amrnb called directly.
class Direct {
 public:
  Direct() : enc_(Encoder_Interface_init(0)), dec_(Decoder_Interface_init()) {}
  ~Direct() {
    Encoder_Interface_exit(enc_);
    Decoder_Interface_exit(dec_);
  }
  Direct(const Direct&) = delete;
  Direct& operator=(const Direct&) = delete;
  void Frame(const std::array<int16_t, 160>& in, std::array<int16_t, 160>& out) {
    std::array<int16_t, 160> work = in;  // the encoder works in place
    Encoder_Interface_Encode(enc_, static_cast<enum Mode>(kMode), work.data(), frame_.data(), 0);
    Decoder_Interface_Decode(dec_, frame_.data(), out.data(), 0);
  }

 private:
  void* enc_;
  void* dec_;
  std::array<uint8_t, 32> frame_{};
};

void BM_AmrFrameThroughDsp(benchmark::State& state) {
  DspSession dsp;
  if (dsp.error() != nullptr) {
    state.SkipWithError(dsp.error());
    return;
  }
  const std::array<int16_t, 160> in = Tone();
  std::array<int16_t, 160> out{};
  for (auto _ : state) {
    if (!dsp.Frame(in, out)) {
      state.SkipWithError("DSP command failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
}
// Wall time: each command crosses to the DSP and back.
BENCHMARK(BM_AmrFrameThroughDsp)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_AmrFrameDirect(benchmark::State& state) {
  Direct direct;
  const std::array<int16_t, 160> in = Tone();
  std::array<int16_t, 160> out{};
  for (auto _ : state) {
    direct.Frame(in, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AmrFrameDirect)->Unit(benchmark::kMicrosecond);

// CPU time of the whole process (every thread) so far.
std::chrono::nanoseconds ProcessCpu() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Both in turn, frame by frame, so that the machine's load falls on each
// alike: the cost through the DSP as a ratio to the codec called directly,
// in wall time and in the process's CPU time (a waiting caller's polls
// included).
void BM_AmrFrameDspToDirect(benchmark::State& state) {
  DspSession dsp;
  if (dsp.error() != nullptr) {
    state.SkipWithError(dsp.error());
    return;
  }
  Direct direct;
  const std::array<int16_t, 160> in = Tone();
  std::array<int16_t, 160> out{};
  std::chrono::steady_clock::duration through{}, plain{};
  std::chrono::nanoseconds through_cpu{}, plain_cpu{};
  for (auto _ : state) {
    const auto c0 = ProcessCpu();
    const auto t0 = std::chrono::steady_clock::now();
    if (!dsp.Frame(in, out)) {
      state.SkipWithError("DSP command failed");
      break;
    }
    const auto t1 = std::chrono::steady_clock::now();
    const auto c1 = ProcessCpu();
    direct.Frame(in, out);
    const auto t2 = std::chrono::steady_clock::now();
    const auto c2 = ProcessCpu();
    benchmark::DoNotOptimize(out);
    through += t1 - t0;
    plain += t2 - t1;
    through_cpu += c1 - c0;
    plain_cpu += c2 - c1;
  }
  const double n = static_cast<double>(state.iterations());
  const auto us = [n](auto d) { return std::chrono::duration<double, std::micro>(d).count() / n; };
  const double dsp_us = us(through), direct_us = us(plain);
  const double dsp_cpu_us = us(through_cpu), direct_cpu_us = us(plain_cpu);
  state.counters["dsp_us"] = dsp_us;
  state.counters["direct_us"] = direct_us;
  state.counters["ratio_to_direct"] = direct_us > 0 ? dsp_us / direct_us : 0;
  state.counters["dsp_cpu_us"] = dsp_cpu_us;
  state.counters["direct_cpu_us"] = direct_cpu_us;
  state.counters["cpu_ratio_to_direct"] = direct_cpu_us > 0 ? dsp_cpu_us / direct_cpu_us : 0;
}
BENCHMARK(BM_AmrFrameDspToDirect)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
