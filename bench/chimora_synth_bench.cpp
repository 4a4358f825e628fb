// The ringtone synthesizer and the simulated DSP rendering an 8-channel
// MIDI file over the board's wavetable region, beside fluidsynth -F on the
// same file with the region's little-endian twin: each run's real-time
// factor (seconds of sound per second of work), and their ratio.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chimora/engine/microq.h"
#include "chimora/engine/mq_temp.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/poly_player.h"
#include "platform/dsp/poly_ring.h"
#include "platform/dsp/sim_dsp.h"

namespace {

using namespace chimora;
namespace sim = plat::dsp;

constexpr double kSeconds = 8.0;
constexpr int kBlock = 242;

void Be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
void Var(std::vector<uint8_t>& v, uint32_t x) {
  uint8_t b[4];
  int n = 0;
  do {
    b[n++] = x & 0x7F;
    x >>= 7;
  } while (x && n < 4);
  while (n-- > 0) v.push_back(static_cast<uint8_t>(b[n] | (n ? 0x80 : 0)));
}

// Eight channels (seven programs and the drums), a chord of three notes on
// each every half second, at 120 beats a minute and 96 ticks a beat.
std::vector<uint8_t> EightChannels() {
  const uint8_t programs[8] = {0, 11, 16, 27, 33, 40, 73, 0};
  std::vector<uint8_t> ev = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  for (int c = 0; c < 8; ++c) {
    const uint8_t ch = c == 7 ? 9 : static_cast<uint8_t>(c);
    ev.insert(ev.end(), {0x00, static_cast<uint8_t>(0xC0 | ch), programs[c]});
  }
  for (int beat = 0; beat < static_cast<int>(kSeconds * 2); ++beat) {
    for (int c = 0; c < 8; ++c) {
      const uint8_t ch = c == 7 ? 9 : static_cast<uint8_t>(c);
      for (int k = 0; k < 3; ++k) {
        Var(ev, beat > 0 && c == 0 && k == 0 ? 6 : 0);
        const uint8_t key = c == 7 ? static_cast<uint8_t>(36 + 6 * k) : static_cast<uint8_t>(48 + 2 * c + 4 * k + beat % 5);
        ev.insert(ev.end(), {static_cast<uint8_t>(0x90 | ch), key, 90});
      }
    }
    for (int c = 0; c < 8; ++c) {
      const uint8_t ch = c == 7 ? 9 : static_cast<uint8_t>(c);
      for (int k = 0; k < 3; ++k) {
        Var(ev, c == 0 && k == 0 ? 90 : 0);
        const uint8_t key = c == 7 ? static_cast<uint8_t>(36 + 6 * k) : static_cast<uint8_t>(48 + 2 * c + 4 * k + beat % 5);
        ev.insert(ev.end(), {static_cast<uint8_t>(0x80 | ch), key, 0});
      }
    }
  }
  ev.insert(ev.end(), {0x06, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd'};
  Be32(f, 6);
  f.insert(f.end(), {0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'});
  Be32(f, static_cast<uint32_t>(ev.size()));
  f.insert(f.end(), ev.begin(), ev.end());
  return f;
}

struct Deleter {
  void operator()(MicroQ* q) const { ::operator delete(q); }
};

// One whole rendering: the engine's records into a ring, the DSP's player
// taking them a frame at a time. Returns the samples played.
size_t RenderOnce(const std::vector<uint8_t>& file) {
  static uint8_t arena[kTempBytes];
  std::unique_ptr<MicroQ, Deleter> q(static_cast<MicroQ*>(::operator new(MQ_GetSize())));
  mQ_InitTemp(arena, sizeof arena);
  size_t size = 0;
  const uint8_t* bank = sim::SimWavetable(&size);
  MQ_Init(q.get(), MQ_GetSize(), 22050);
  SetPageBase(kPageWavetable, bank, static_cast<uint32_t>(size));
  if (!MQ_OpenDlsMemory(q.get(), SetupBytePtr(kPageWavetable, bank), static_cast<uint32_t>(size))) return 0;
  MQ_CreateMidiSynth(q.get());
  MQ_SetMidiVelocityMapping(q.get(), 1);
  MQ_SetNoteLimiting(q.get(), 6, 4);
  SetPageBase(kPageFile, file.data(), static_cast<uint32_t>(file.size()));
  CSynthSource* src = MQ_OpenMidiMemory(q.get(), SetupBytePtr(kPageFile, file.data()), static_cast<uint32_t>(file.size()));
  if (src == nullptr) return 0;
  CSynthSource_Play(src, 1);
  std::vector<uint8_t> shared(sim::kSharedSize);
  char* area = reinterpret_cast<char*>(shared.data()) + sim::kPolyArea * sim::kAreaSize;
  sim::PolyPlayer dsp;
  dsp.Command(shared.data(), sim::kCmdPolyStart, kBlock, 0);
  (void)sim::TakeHifiOutput();
  std::vector<uint16_t> events;
  size_t played = 0;
  uint16_t work[1020];
  auto freeWords = [&] {
    int f = static_cast<int>(sim::ShmGet16(area, sim::kPolyReadIndex)) -
            static_cast<int>(sim::ShmGet16(area, sim::kPolyWriteIndex)) - 1;
    return f < 0 ? f + static_cast<int>(sim::kPolyRingWords) : f;
  };
  for (bool more = true; more || dsp.Running();) {
    while (more && freeWords() > 2040) {
      uint32_t bytes = 0;
      MQ_Parse(q.get(), kBlock, work, sizeof work, &bytes);
      const unsigned n = bytes / 2;
      unsigned w = sim::ShmGet16(area, sim::kPolyWriteIndex);
      sim::ShmPut16(area, sim::PolyRingOffset(w), static_cast<uint16_t>(n));
      w = (w + 1) % sim::kPolyRingWords;
      for (unsigned i = 0; i < n; ++i, w = (w + 1) % sim::kPolyRingWords) sim::ShmPut16(area, sim::PolyRingOffset(w), work[i]);
      sim::ShmPut16(area, sim::kPolyWriteIndex, static_cast<uint16_t>(w));
      more = n != 0;
    }
    events.clear();
    dsp.Frame(shared.data(), events);
    played += sim::TakeHifiOutput().size();
  }
  return played;
}

std::string Tmp(const char* name) { return std::string("/tmp/chimora-bench-") + name; }

void BM_ChimoraSynthAndDsp(benchmark::State& state) {
  const std::vector<uint8_t> file = EightChannels();
  size_t samples = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    samples = RenderOnce(file);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["realtime_factor"] = samples / 22050.0 * state.iterations() / seconds;
}
BENCHMARK(BM_ChimoraSynthAndDsp)->Unit(benchmark::kMillisecond);

void BM_FluidsynthFile(benchmark::State& state) {
  const std::vector<uint8_t> file = EightChannels();
  const std::string mid = Tmp("8ch.mid"), wav = Tmp("8ch.wav");
  if (FILE* f = std::fopen(mid.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const char* argv[] = {"fluidsynth", "-ni", "-q", "-r", "22050", "-F", wav.c_str(), WAVETABLE_LE, mid.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "fluidsynth", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      state.SkipWithError("fluidsynth is not installed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  std::remove(mid.c_str());
  std::remove(wav.c_str());
  if (seconds > 0) state.counters["realtime_factor"] = kSeconds * state.iterations() / seconds;
}
BENCHMARK(BM_FluidsynthFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
