// Predictive text, key to echo: each key goes through the engine and the
// whole field is copied out as UTF-8 into a 1032-byte echo block, per
// language, beside the anchor of the copy alone; and the memory each
// language's database takes when a field first starts in it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "handset_app/charset/cnv_text.h"
#include "platform/predictive/p9_engine.h"
#include "platform/predictive/p9_languages.h"

namespace {

int g_language = 0;

uint32_t ReadLdb(P9Field*, uint32_t offset, uint8_t* destination, uint32_t length) {
  const P9LanguageDatabase& db = kP9LanguageDatabases[g_language];
  if (offset >= db.size) return 0;
  const uint32_t n = std::min(length, db.size - offset);
  std::memcpy(destination, db.data + offset, n);
  return n;
}
uint16_t Requests(P9Field*, P9Request*) { return 0; }

constexpr uint32_t kCapacity = 512;
constexpr size_t kEchoSize = 1032;

// A word of each language and its keys.
const char* const kKeys[kP9LanguageCount] = {"43556", "2283", "72437", "72836", "46637"};

struct Field {
  std::vector<uint16_t> text = std::vector<uint16_t>(kCapacity + 5), second = std::vector<uint16_t>(kCapacity + 5);
  std::vector<uint8_t> work = std::vector<uint8_t>(kP9WorkBlockSize), udb = std::vector<uint8_t>(kP9UserDatabaseSize);
  P9Field f;
  explicit Field(int language) {
    g_language = language;
    udb[0] = 0x04;
    udb[7] = 15;
    f.text = text.data();
    f.second = second.data();
    f.capacity = kCapacity;
    f.language = kP9LanguageDatabases[language].id;
    f.work = work.data();
    f.user_database = udb.data();
    f.request_callback = Requests;
    f.read_ldb_callback = ReadLdb;
    Send(kP9ReqInit, 0);
    Send(kP9ReqDatabase, kP9DbOpen);
  }
  uint16_t Send(uint16_t type, uint16_t value) {
    P9Request r;
    r.type = type;
    r.value = value;
    return p9_ProcessEvent(&f, &r);
  }
};

void Echo(const P9Field& f, uint8_t* block) {
  const int n = UCS2toUTF8byLen(f.text, static_cast<int>(f.length), block + 8, static_cast<int>(kEchoSize - 9));
  block[8 + n] = 0;
}

// The first field of a language: the database read through the callback,
// checked and indexed once, and what the engine keeps of it. Runs first,
// before the other benchmarks have read the databases.
void BM_LanguageMemory(benchmark::State& state) {
  const int language = static_cast<int>(state.range(0));
  size_t grown = 0;
  for (auto _ : state) {
    const size_t before = p9_EngineDatabaseBytes();
    Field field(language);
    grown = p9_EngineDatabaseBytes() - before;
    benchmark::DoNotOptimize(field.f.work);
  }
  state.counters["database_bytes"] = kP9LanguageDatabases[language].size;
  state.counters["engine_bytes"] = static_cast<double>(grown);
  state.SetLabel(kP9LanguageDatabases[language].name);
}
BENCHMARK(BM_LanguageMemory)->DenseRange(0, kP9LanguageCount - 1)->Iterations(1);

void BM_KeyToEcho(benchmark::State& state) {
  const int language = static_cast<int>(state.range(0));
  auto field = std::make_unique<Field>(language);
  std::vector<uint8_t> echo(kEchoSize);
  const std::string keys = kKeys[language];
  size_t at = 0;
  int64_t presses = 0;
  for (auto _ : state) {
    const uint16_t key = at < keys.size() ? static_cast<uint16_t>(keys[at] - '0') : static_cast<uint16_t>(kP9KeyHash);
    benchmark::DoNotOptimize(field->Send(kP9ReqKey, key));
    Echo(field->f, echo.data());
    benchmark::DoNotOptimize(echo.data());
    ++presses;
    if (++at > keys.size()) {
      at = 0;
      if (field->f.length + keys.size() + 1 > kCapacity) {
        state.PauseTiming();
        field = std::make_unique<Field>(language);
        state.ResumeTiming();
      }
    }
  }
  state.SetItemsProcessed(presses);
  state.SetLabel(kP9LanguageDatabases[language].name);
}
BENCHMARK(BM_KeyToEcho)->DenseRange(0, kP9LanguageCount - 1);

// The anchor: the echo copy of a field of the same length, no engine.
void BM_EchoCopyAnchor(benchmark::State& state) {
  Field field(0);
  for (int i = 0; i < 3; ++i) {
    for (const char* k = kKeys[0]; *k; ++k) field.Send(kP9ReqKey, static_cast<uint16_t>(*k - '0'));
    field.Send(kP9ReqKey, kP9KeyHash);
  }
  std::vector<uint8_t> echo(kEchoSize);
  for (auto _ : state) {
    Echo(field.f, echo.data());
    benchmark::DoNotOptimize(echo.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EchoCopyAnchor);

}  // namespace

BENCHMARK_MAIN();
