// A 64-second MIDI file of eight channels rendered in this process by the
// ringtone synthesizer with the simulated DSP over the board's wavetable
// region, and by libfluidsynth with the region's little-endian twin (reverb
// and chorus off). Each iteration renders the file once with each, so both
// see the same load; opening the bank and the file stays outside the
// measure. Figures: rendered seconds per second of the process's CPU time
// for each, and the synthesizer's as a ratio to FluidSynth's.
#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <ctime>
#include <memory>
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

constexpr int kSeconds = 64;
constexpr int kBlock = 242;
constexpr double kRate = sim::kPolySynthRate;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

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
  for (int beat = 0; beat < kSeconds * 2; ++beat) {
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

// One whole rendering by the synthesizer: the engine's records into a
// ring, the DSP's player taking them a frame at a time. Returns the samples
// played and adds the CPU time from the start of play to the end.
size_t ChimoraRender(const std::vector<uint8_t>& file, double& cpu) {
  static uint8_t arena[kTempBytes];
  std::unique_ptr<MicroQ, Deleter> q(static_cast<MicroQ*>(::operator new(MQ_GetSize())));
  mQ_InitTemp(arena, sizeof arena);
  size_t size = 0;
  const uint8_t* bank = sim::SimWavetable(&size);
  MQ_Init(q.get(), MQ_GetSize(), sim::kPolySynthRate);
  SetPageBase(kPageWavetable, bank, static_cast<uint32_t>(size));
  if (!MQ_OpenDlsMemory(q.get(), SetupBytePtr(kPageWavetable, bank), static_cast<uint32_t>(size))) return 0;
  MQ_CreateMidiSynth(q.get());
  MQ_SetMidiVelocityMapping(q.get(), 1);
  MQ_SetNoteLimiting(q.get(), 6, 4);
  SetPageBase(kPageFile, file.data(), static_cast<uint32_t>(file.size()));
  CSynthSource* src = MQ_OpenMidiMemory(q.get(), SetupBytePtr(kPageFile, file.data()), static_cast<uint32_t>(file.size()));
  if (src == nullptr) return 0;
  std::vector<uint8_t> shared(sim::kSharedSize);
  char* area = reinterpret_cast<char*>(shared.data()) + sim::kPolyArea * sim::kAreaSize;
  sim::PolyPlayer dsp;
  (void)sim::TakeHifiOutput();
  std::vector<uint16_t> events;
  size_t played = 0;
  uint16_t work[1020];
  auto freeWords = [&] {
    int f = static_cast<int>(sim::ShmGet16(area, sim::kPolyReadIndex)) -
            static_cast<int>(sim::ShmGet16(area, sim::kPolyWriteIndex)) - 1;
    return f < 0 ? f + static_cast<int>(sim::kPolyRingWords) : f;
  };
  const double t0 = CpuSeconds();
  CSynthSource_Play(src, 1);
  dsp.Command(shared.data(), sim::kCmdPolyStart, kBlock, 0);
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
  cpu += CpuSeconds() - t0;
  return played;
}

// FluidSynth with the sound font loaded once, playing the file from memory
// on its sample clock until the player stops.
class Fluid {
 public:
  Fluid() {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    fluid_settings_setstr(settings_, "player.timing-source", "sample");
    fluid_settings_setint(settings_, "synth.lock-memory", 0);
    synth_ = new_fluid_synth(settings_);
    loaded_ = synth_ != nullptr && fluid_synth_sfload(synth_, WAVETABLE_LE, 1) != FLUID_FAILED;
  }
  ~Fluid() {
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }
  Fluid(const Fluid&) = delete;
  Fluid& operator=(const Fluid&) = delete;
  bool Loaded() const { return loaded_; }

  // Returns the frames rendered and adds the CPU time from play to the end.
  size_t Render(const std::vector<uint8_t>& file, double& cpu) {
    constexpr int kFrames = 64;
    int16_t pcm[2 * kFrames];
    fluid_synth_system_reset(synth_);
    fluid_player_t* player = new_fluid_player(synth_);
    fluid_player_add_mem(player, file.data(), file.size());
    size_t frames = 0;
    const double t0 = CpuSeconds();
    fluid_player_play(player);
    while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING) {
      fluid_synth_write_s16(synth_, kFrames, pcm, 0, 2, pcm, 1, 2);
      frames += kFrames;
    }
    cpu += CpuSeconds() - t0;
    benchmark::DoNotOptimize(pcm);
    delete_fluid_player(player);
    return frames;
  }

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  bool loaded_ = false;
};

void BM_ChimoraBesideFluidSynth(benchmark::State& state) {
  const std::vector<uint8_t> file = EightChannels();
  Fluid fluid;
  if (!fluid.Loaded()) {
    state.SkipWithError("FluidSynth could not load the wavetable region's twin");
    return;
  }
  double chimoraSamples = 0, chimoraCpu = 0, fluidFrames = 0, fluidCpu = 0;
  for (auto _ : state) {
    fluidFrames += static_cast<double>(fluid.Render(file, fluidCpu));
    chimoraSamples += static_cast<double>(ChimoraRender(file, chimoraCpu));
  }
  if (chimoraSamples == 0 || fluidFrames == 0) {
    state.SkipWithError("a renderer played nothing");
    return;
  }
  const double iterations = static_cast<double>(state.iterations());
  const double chimoraRate = chimoraSamples / kRate / chimoraCpu;
  const double fluidRate = fluidFrames / kRate / fluidCpu;
  state.counters["chimora_rendered_s"] = chimoraSamples / kRate / iterations;
  state.counters["fluidsynth_rendered_s"] = fluidFrames / kRate / iterations;
  state.counters["chimora_s_per_cpu_s"] = chimoraRate;
  state.counters["fluidsynth_s_per_cpu_s"] = fluidRate;
  state.counters["ratio_to_fluidsynth"] = chimoraRate / fluidRate;
}
BENCHMARK(BM_ChimoraBesideFluidSynth)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
