// Key to echo in a predictive editor: one key step of the editor process
// (the engine's lookup and the copy into the editor record) for each of
// the five languages, typing a four-key word and clearing it; beside it
// the same keys in the digits mode, which takes no dictionary. The
// counter db_bytes is the language's database.
#include <benchmark/benchmark.h>

#include "handset_app/PROT/spv/edp/edp4_p9.h"
#include "handset_app/PROT/spv/edp/p9_modes.h"
#include "handset_app/PROT/spv/edp/p9_res.h"

namespace {

constexpr uint16_t kCapacity = 40;

struct Editor {
  EdpEditor ed{};
  char text[3 * kCapacity + 9] = {};
  Editor(uint8_t kind, int language) {
    static const bool loaded = (p9_LoadResources(), true);
    (void)loaded;
    ed.s.kind = kind;
    ed.s.capacity = kCapacity;
    ed.s.counting_mode = 1;
    ed.text = text;
    ed.text_size = sizeof text;
    p9_SelectLanguage(language);
    p9_StartField(&ed, nullptr);
    if (kind == 19) p9_SwitchLanguage(p9_StartLanguageMode(p9_GetLanguageId(language)));
  }
  ~Editor() { edp4_DestroyP9Client(&ed); }
};

void Type(benchmark::State& state, uint8_t kind) {
  auto guard = p9_Guard();
  const int language = static_cast<int>(state.range(0));
  Editor e(kind, language);
  static constexpr uint8_t kWord[] = {4, 6, 6, 3};
  for (auto _ : state) {
    for (uint8_t digit : kWord) {
      EdpKeyInfo key{3, 0, digit};
      benchmark::DoNotOptimize(edp4_P9KeyInfo(&e.ed, &key));
    }
    for (size_t i = 0; i < sizeof kWord; ++i) {
      EdpKeyInfo clear{2, 0, 0};
      benchmark::DoNotOptimize(edp4_P9KeyInfo(&e.ed, &clear));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(sizeof kWord));
  const P9LanguageRecord* record = p9_GetLanguageName(language, nullptr);
  state.counters["db_bytes"] = record != nullptr ? record->db_length : 0;
}

void PredictiveKeyToEcho(benchmark::State& state) { Type(state, 19); }
void DigitsKeyToEcho(benchmark::State& state) { Type(state, 25); }

}  // namespace

BENCHMARK(PredictiveKeyToEcho)->DenseRange(0, 4);
BENCHMARK(DigitsKeyToEcho)->Arg(0);
BENCHMARK_MAIN();
