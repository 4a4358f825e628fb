// One play tick of "Daziv aziz" with its drawing (two ball moves, the
// frame over the cached stage background), on a full stage and on the
// bonus stage with its pots and bees, in ticks per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "handset_app/MMI/game128/daziv.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_shell.h"

namespace {

void BM_DazivPlayTick(benchmark::State& state) {
  game_ResetShell();
  game_index = 0;
  GameInitScreen();
  gext_SeedRandom(7);
  DazivGame& g = daziv_State();
  g = DazivGame{};
  daziv_NewGame();
  g.stage = static_cast<int32_t>(state.range(0));
  daziv_SetUpStage();
  daziv_DrawStageBackground();
  g.screen = kDazivPlay;
  for (auto _ : state) {
    // A flying ball that never leaves: it is put back whenever it drops.
    if (g.moving == 0 || g.y > 100 || g.screen != kDazivPlay) {
      g.screen = kDazivPlay;
      g.miss = 0;
      g.miss_delay = 0;
      g.x = 60;
      g.y = 90;
      g.dx = 3;
      g.dy = -6;
      g.moving = 1;
    }
    daziv_Entry(kGameEvTick, 0);
    benchmark::DoNotOptimize(GameGetBuffer(0)[64 * 128 + 64]);
  }
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  GameClearTimers();
  game_index = -1;
}
BENCHMARK(BM_DazivPlayTick)->Arg(21)->Arg(kDazivBonusStage);

}  // namespace

BENCHMARK_MAIN();
