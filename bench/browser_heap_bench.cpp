// The browser kit's relocatable heap at 50 % and 90 % fill: allocate and
// free a block among many, resize one, and a full compaction; and writes of
// the device record store when its free space is fragmented.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "handset_app/WAP/wctr/record_store.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/heap.h"

namespace {

// Times the relocatable heap on an area filled and then holed, and the record store after every
// other record is deleted. FilledHeap sets up global heap state over its own vector, so the HZN32
// calls that follow take no heap argument and need that object alive. Fixed random seeds repeat
// the same sequence of sizes in every run.
constexpr uint32_t kHeapBytes = 512 * 1024;

struct FilledHeap {
  std::vector<uint32_t> area;
  std::vector<HZN32MID> mids;
  explicit FilledHeap(int percent) : area(kHeapBytes / 4) {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    HZN32InitHeap(area.data(), kHeapBytes);
    std::mt19937 rng(1);
    // The percentage is of the space left after the master bytes, and is the fill aimed at before
    // the holes are made.
    uint32_t target = (kHeapBytes - kHZN32MasterBytes) / 100 * static_cast<uint32_t>(percent);
    uint32_t used = 0;
    while (used < target) {
      uint32_t size = 16 + rng() % 400;
      HZN32MID m = HZN32AllocMID(size, 1);
      if (m == kNoMID) break;
      mids.push_back(m);
      // Counts whole block sizes rather than the 16 to 415 bytes asked for, so the overhead is
      // part of the fill.
      used += HZN32USEDSIZE_TO_BLOCKSIZE(size);
    }
    // Holes everywhere: every third block goes.
    for (size_t i = 0; i < mids.size(); i += 3) {
      HZN32FreeMID(mids[i]);
      mids[i] = kNoMID;
    }
  }
};

void BM_HeapAllocFree(benchmark::State& state) {
  FilledHeap heap(static_cast<int>(state.range(0)));
  std::mt19937 rng(2);
  for (auto _ : state) {
    HZN32MID m = HZN32AllocMID(16 + rng() % 300, 1);
    benchmark::DoNotOptimize(m);
    HZN32FreeMID(m);
  }
}
BENCHMARK(BM_HeapAllocFree)->Arg(50)->Arg(90);

void BM_HeapResize(benchmark::State& state) {
  FilledHeap heap(static_cast<int>(state.range(0)));
  HZN32MID m = HZN32AllocMID(100, 0);
  uint32_t size = 100;
  for (auto _ : state) {
    // Switches between 100 and 900, so every iteration really changes the size, starting with a
    // growth.
    size = size == 100 ? 900 : 100;
    benchmark::DoNotOptimize(HZN32ResizeMID(m, size, 1));
  }
}
BENCHMARK(BM_HeapResize)->Arg(50)->Arg(90);

void BM_HeapCompact(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Compaction uses up the holes, so each iteration needs a newly fragmented heap, built while
    // the timing is paused.
    FilledHeap heap(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    HZN32CompactHeap(kHZN32CompactAll);
  }
}
BENCHMARK(BM_HeapCompact)->Arg(50)->Arg(90);

void BM_RecordStoreFragmentedWrite(benchmark::State& state) {
  std::memset(wctr_RecordStoreArea(), 0, kRecordStoreAreaBytes);
  wctr_RecordStoreSetUp();
  std::vector<uint16_t> ids;
  std::vector<uint8_t> bytes(3000, 0x5A);
  // Ends when no id is given (0) or 60 records of 3000 bytes are written.
  for (uint16_t id; (id = DevStoreNewRecordId(0)) != 0 && ids.size() < 60;) {
    DevStoreOpenRecord(0, id, 2);
    DevPMWrite(0, id, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    DevStoreCloseRecord(0, id);
    ids.push_back(id);
  }
  for (size_t i = 0; i < ids.size(); i += 2) DevStoreDeleteRecord(0, ids[i]);
  // With 60 records this is index 31; odd indexes survived the deletion above.
  uint16_t grow = ids[ids.size() / 2 + 1];
  std::vector<uint8_t> large(20000, 0x33);
  for (auto _ : state) {
    // A record growing past its neighbours' holes, then back to its size.
    DevStoreOpenRecord(0, grow, 2);
    DevPMWrite(0, grow, 0, large.data(), static_cast<uint32_t>(large.size()));
    DevStoreCloseRecord(0, grow);
    DevStoreOpenRecord(0, grow, 2);
    DevPMWrite(0, grow, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    DevStoreCloseRecord(0, grow);
  }
}
BENCHMARK(BM_RecordStoreFragmentedWrite);

}  // namespace

BENCHMARK_MAIN();
