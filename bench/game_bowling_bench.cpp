// The bowling game's play ticks with their drawing: an aim tick with the
// spin and power meters running, a tick of the ball's run and a pin-deck
// row with falling pins, in ticks per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "handset_app/MMI/game128/bowling.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_table.h"

namespace {

void Setup() {
  GameInitScreen();
  gext_SeedRandom(5);
  bowling_Entry(kGameEvNew, 0);
  bowling_FullReset();
  BowlingGame& g = bowling_State();
  g.screen = kBowlingPlay;
}

void Count(benchmark::State& state) {
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AimTickWithMeters(benchmark::State& state) {
  Setup();
  BowlingGame& g = bowling_State();
  for (auto _ : state) {
    g.phase = 3;
    g.aim_step = 2;
    g.control_step = kBowlingPowerRunning;
    bowling_PlayTick();
    benchmark::DoNotOptimize(GameGetBuffer(0)[64 * kGameSide + 64]);
  }
  Count(state);
}
BENCHMARK(BM_AimTickWithMeters);

void BM_BallRunTick(benchmark::State& state) {
  Setup();
  BowlingGame& g = bowling_State();
  g.path_steps = 10;
  bowling_ComputePath();
  for (auto _ : state) {
    g.phase = 41;
    g.run_step = 10;
    bowling_PlayTick();
    benchmark::DoNotOptimize(GameGetBuffer(0)[64 * kGameSide + 64]);
  }
  Count(state);
}
BENCHMARK(BM_BallRunTick);

void BM_DeckRowTick(benchmark::State& state) {
  Setup();
  BowlingGame& g = bowling_State();
  for (auto _ : state) {
    bowling_ClearPins();
    for (int p = 1; p <= kBowlingPins; ++p) g.hit[p] = p;
    g.phase = 5;
    g.ball_number = 1;
    g.deck_row = 2;
    g.deck_x = 64;
    bowling_DeckTick();
    benchmark::DoNotOptimize(GameGetBuffer(0)[20 * kGameSide + 64]);
  }
  Count(state);
}
BENCHMARK(BM_DeckRowTick);

}  // namespace

BENCHMARK_MAIN();
