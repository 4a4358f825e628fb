// One play tick of "Zo! Razivor" with its drawing (ten enemies, the hamster
// running), in ticks per second: over the cached scene, and with the scene
// drawn and cached again as after a claim.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_table.h"
#include "handset_app/MMI/game128/hamster.h"

namespace {

uint32_t g_state = 1;
int32_t Lcg() {
  g_state = g_state * 1103515245u + 12345u;
  return static_cast<int32_t>((g_state >> 8) & 0x7FFFFF);
}

void StartPlay() {
  HamsterGame& g = hamster_Game();
  g.screen = kHamsterPlay;
  g.stage = 18;
  g.lives = 3;
  hamster_StartStage();
  g.death = 0;
  g.column = 0;
  g.row = 17;
  g.direction = 2;
}

void BM_HamsterPlayTick(benchmark::State& state) {
  GameInitScreen();
  game_SetRandomSource(Lcg);
  hamster_Game().sound_on = 0;
  StartPlay();
  const bool redraw = state.range(0) != 0;
  for (auto _ : state) {
    HamsterGame& g = hamster_Game();
    if (g.screen != kHamsterPlay || g.death != 0) {
      state.PauseTiming();
      StartPlay();
      state.ResumeTiming();
    }
    if (g.direction == kHamsterStanding) g.direction = 2;
    if (redraw) g.redraw = 1;
    HamsterEntry(kGameEvTick, 0);
    benchmark::DoNotOptimize(GameGetBuffer(0)[64 * kGameSide + 64]);
  }
  game_SetRandomSource(nullptr);
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HamsterPlayTick)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
