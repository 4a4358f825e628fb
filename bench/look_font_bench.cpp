// Glyph drawing rate of fonts 4 and 7 (characters per second) into screen
// memory, and the measuring of a 40-character text beside it.
#include <benchmark/benchmark.h>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"

namespace {

const char kText[] = "The quick brown fox jumps over the dog.";

void BM_DrawGlyphs(benchmark::State& state) {
  const auto font = static_cast<uint8_t>(state.range(0));
  lcd_SetWorkingScreen(0);
  int64_t drawn = 0;
  for (auto _ : state) {
    int x = 0;
    for (const char* p = kText; *p != '\0'; ++p) {
      x += lk_DrawGlyph(x % 120, 40, static_cast<uint8_t>(*p), font, 0, 1);
      ++drawn;
    }
    benchmark::DoNotOptimize(vScreenMem[40 * kLcdWidth]);
  }
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawGlyphs)->Arg(4)->Arg(7);

void BM_TextWidth(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kreGetTextWidth(3, 0, kText, 0, 0));
}
BENCHMARK(BM_TextWidth);

}  // namespace

BENCHMARK_MAIN();
