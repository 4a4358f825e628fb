// The games' drawing: a 128 x 128 type-12 picture (8 bits a pixel, 255 RGB
// colours) drawn plain and mirrored, in frames per second, beside a fill of
// the buffer; and one menu tick of the shell with its drawing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "handset_app/MMI/game128/game_shell.h"
#include "handset_app/MMI/game128/gfx.h"

namespace {

constexpr int kSide = 128;

std::vector<uint8_t> Picture() {
  constexpr int kColours = 255;
  std::vector<uint8_t> p = {12, kSide, kSide, 0, 0, 1, kColours};
  for (int i = 0; i < kColours; ++i) {
    p.push_back(static_cast<uint8_t>(i));
    p.push_back(static_cast<uint8_t>(255 - i));
    p.push_back(static_cast<uint8_t>(i * 7));
  }
  for (int i = 0; i < kSide * kSide; ++i) p.push_back(static_cast<uint8_t>((i * 31 + i / kSide) % kColours));
  return p;
}

uint16_t g_first[kSide * kSide];
uint16_t g_second[kSide * kSide];

void BM_DrawImage128Type12(benchmark::State& state) {
  const std::vector<uint8_t> picture = Picture();
  gfx_Init(kSide, kSide, g_first, g_second);
  for (auto _ : state) {
    // Mirrored, the picture's left edge is at x - width.
    const auto mirror = static_cast<int32_t>(state.range(0));
    gfx_DrawImageFlip(picture.data(), mirror != 0 ? kSide : 0, 0, mirror);
    benchmark::DoNotOptimize(g_first[kSide * kSide / 2]);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawImage128Type12)->Arg(0)->Arg(1);

void BM_Fill(benchmark::State& state) {
  gfx_Init(kSide, kSide, g_first, g_second);
  for (auto _ : state) {
    gfx_Fill(kGfxGrey);
    benchmark::DoNotOptimize(g_first[kSide * kSide / 2]);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Fill);

void BM_MenuTick(benchmark::State& state) {
  game_ResetShell();
  game_task(static_cast<uint8_t>(state.range(0)));
  for (auto _ : state) GameDispatch(1, 0);
  Game_8End();
}
BENCHMARK(BM_MenuTick)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
