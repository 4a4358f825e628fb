// The caller-name lookup over a phonebook of 500 contacts: numbers whose
// last two digits spread over all values (one file read per match at
// most), and numbers that all end alike (a file read per contact).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "handset_app/SMP/smpb/smpb.h"
#include "platform/fs/root_fs.h"

namespace {

// A root folder with 500 contacts; numbers 0301000nnn, or 03010nnn00 when
// they all end alike.
// The root folder, removed when the program ends.
struct Root {
  std::string path;
  ~Root() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

bool Load(bool same_ending) {
  static Root root;
  if (root.path.empty()) {
    char pattern[] = "/tmp/smpb_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    root.path = pattern;
    std::string err;
    if (!plat::fs::SetRoot(root.path, &err) || !plat::fs::MakeFolders("/home", 0755, &err)) return false;
  }
  std::string text;
  for (unsigned i = 0; i < kSmbListMax; ++i) {
    char block[256];
    char number[16];
    snprintf(number, sizeof number, same_ending ? "03010%03u00" : "0301000%03u", i);
    snprintf(block, sizeof block,
             "\r\nABKNAME%03u=Contact %03u\r\nABKNUMBER%03u=%s\x1F \x1F \x1F \x1F \r\n"
             "ABKTYPE%03u=2\x1F \x1F \x1F \x1F \r\nABKALERT%03u=0\r\nABKGROUP%03u=0\r\nABKNUMMAIN%03u=0\r\n",
             i, i, i, number, i, i, i, i);
    text += block;
  }
  smc0_0Init(0, 0);
  smb0_1Initialization();
  return plat::fs::ReplaceFile(kSmbExportPath, text, 0644, false) == 0 &&
         smb0_RestoreContactsFromFile() == 0;
}

void BM_LookupFound(benchmark::State& state) {
  if (!Load(state.range(0) != 0)) {
    state.SkipWithError("phonebook not loaded");
    return;
  }
  const char* number = state.range(0) != 0 ? "0301049900" : "0301000499";
  uint8_t name[42];
  uint8_t length = 0;
  for (auto _ : state) benchmark::DoNotOptimize(smb4_LookupNameByNumber(number, name, &length));
}
BENCHMARK(BM_LookupFound)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LookupUnknown(benchmark::State& state) {
  if (!Load(state.range(0) != 0)) {
    state.SkipWithError("phonebook not loaded");
    return;
  }
  uint8_t name[42];
  uint8_t length = 0;
  for (auto _ : state) benchmark::DoNotOptimize(smb4_LookupNameByNumber("0999999900", name, &length));
}
BENCHMARK(BM_LookupUnknown)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
