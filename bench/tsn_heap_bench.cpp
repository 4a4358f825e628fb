// The messaging engine's heap over the edit of a long message: 612
// characters typed one at a time (four 153-character segments), the text
// grown by one character a keystroke, a content tag every 20 characters,
// and per keystroke the size check's working copy (the text, every tag and
// four segment packets) made and freed. Reports the heap's high-water mark
// of bytes in blocks and the holes left; beside it the same edit on the
// C library's allocator (the anchor).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"

namespace {

constexpr int kCharacters = 612;
constexpr int kCharactersPerTag = 20;
constexpr uint32_t kTagBytes = 48;
constexpr int kSegments = 4;

alignas(8) uint8_t gArea[kMemMgrMaxArea];

struct EngineHeap {
  static void* Allocate(uint32_t n) { return MemMgr_Allocate(n); }
  static void* Reallocate(void* p, uint32_t n) { return MemMgr_Reallocate(p, n); }
  static void Free(void* p) { MemMgr_Deallocate(p); }
};

struct LibraryHeap {
  static void* Allocate(uint32_t n) { return std::malloc(n); }
  static void* Reallocate(void* p, uint32_t n) { return std::realloc(p, n); }
  static void Free(void* p) { std::free(p); }
};

// One edit; false when the heap ran out.
template <typename Heap>
bool Edit() {
  auto* text = static_cast<uint16_t*>(Heap::Allocate(2));
  if (text == nullptr) return false;
  text[0] = 0;
  std::vector<void*> tags;
  std::vector<void*> copies;
  bool ok = true;
  for (int typed = 1; typed <= kCharacters && ok; ++typed) {
    auto* longer = static_cast<uint16_t*>(Heap::Reallocate(text, static_cast<uint32_t>(typed + 1) * 2));
    if (longer == nullptr) {
      ok = false;
      break;
    }
    text = longer;
    text[typed - 1] = static_cast<uint16_t>('a' + typed % 26);
    text[typed] = 0;
    if (typed % kCharactersPerTag == 0) {
      void* tag = Heap::Allocate(kTagBytes);
      if (tag == nullptr) ok = false;
      if (tag != nullptr) std::memset(tag, typed, kTagBytes);
      tags.push_back(tag);
    }
    // The size check's working copy.
    void* copy = Heap::Allocate(static_cast<uint32_t>(typed + 1) * 2);
    if (copy == nullptr) ok = false;
    if (copy != nullptr) std::memcpy(copy, text, static_cast<size_t>(typed + 1) * 2);
    copies.push_back(copy);
    for (void* tag : tags) {
      void* clone = Heap::Allocate(kTagBytes);
      if (clone == nullptr || tag == nullptr) ok = false;
      if (clone != nullptr && tag != nullptr) std::memcpy(clone, tag, kTagBytes);
      copies.push_back(clone);
    }
    for (int segment = 0; segment < kSegments; ++segment) {
      void* packet = Heap::Allocate(sizeof(SMS_PACKET));
      if (packet == nullptr) ok = false;
      copies.push_back(packet);
    }
    for (void* block : copies) Heap::Free(block);
    copies.clear();
  }
  for (void* tag : tags) Heap::Free(tag);
  Heap::Free(text);
  return ok;
}

void BM_EngineHeapLongEdit(benchmark::State& state) {
  uint32_t high_water = 0;
  uint16_t holes = 0;
  for (auto _ : state) {
    MemMgr_Initialise(gArea, sizeof gArea);
    if (!Edit<EngineHeap>()) {
      state.SkipWithError("the engine heap ran out");
      return;
    }
    high_water = MemMgr_HighWater();
    holes = MemMgr_HoleCount();
  }
  state.counters["high_water_bytes"] = high_water;
  state.counters["heap_bytes"] = sizeof gArea;
  state.counters["holes_after"] = holes;
  state.counters["keystrokes"] = benchmark::Counter(kCharacters, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EngineHeapLongEdit)->Unit(benchmark::kMicrosecond);

void BM_LibraryHeapLongEdit(benchmark::State& state) {
  for (auto _ : state) {
    if (!Edit<LibraryHeap>()) {
      state.SkipWithError("malloc failed");
      return;
    }
  }
  state.counters["keystrokes"] = benchmark::Counter(kCharacters, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LibraryHeapLongEdit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
