// libFuzzer target: a store's entry area as persistent memory gives it
// back, read, counted, changed and read again through the store keys; the
// area's size word must match its handle and its entries.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "tests/fuzz/seed_dir.h"

namespace {

std::string Be32(uint32_t v) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  return out;
}

std::string Entry(const std::string& key, const std::string& value) {
  std::string e = Be32(static_cast<uint32_t>(key.size())) + Be32(static_cast<uint32_t>(value.size())) + key + value;
  e.resize((key.size() + value.size() + 11) & ~size_t{3}, '\0');
  return e;
}

void CheckArea(StoreIndex index) {
  HZN32MID seg = StoreSegGetMID(index, 0);
  if (seg == kNoMID) return;
  const auto* bytes = static_cast<const uint8_t*>(HZN32GetMIDData(seg));
  const uint32_t size = HZN32GetMIDSize(seg);
  if (size < 4) __builtin_trap();
  const uint32_t dataSize = static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  if (dataSize != size) __builtin_trap();
  // Every entry of the area lies inside it.
  uint32_t at = 4;
  for (const auto& e : StoreKeyParseArea(bytes, size)) at += static_cast<uint32_t>((e.first.size() + e.second.size() + 11) & ~size_t{3});
  if (at != dataSize) __builtin_trap();
  HZN32MemDecUseCount(seg);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::string area = Entry("a1", "x") + Entry("a2", "") + Entry("a10", "long value");
  std::string seed = Be32(static_cast<uint32_t>(area.size() + 4)) + area;
  WriteSeedsInto(*argc, *argv, {seed, Be32(4), Be32(0xFFFFFFFFu) + Entry("k", "v"), Be32(20) + Be32(0x7FFFFFFF) + Be32(1)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint32_t> heap(1024 * 1024 / 4);
  BrowserEarlyGlobalsClear();
  browser_early_globals.apiDepth = 1;
  HZN32InitHeap(heap.data(), static_cast<uint32_t>(heap.size() * 4));
  StoreInit();
  StoreIndex index = StoreFindOrCreate("fz:", kStoreKeySubsystem);
  StoreSegSetData(index, 0, data, static_cast<uint32_t>(size > 8192 ? 8192 : size));
  // Reads never go past the area.
  HZN32MID v = StoreKeyGet(kNoMID, "fz:a1");
  HZN32MemDecUseCount(v);
  StoreKeyCount(kNoMID, '*', "fz:a");
  HZN32MID child = StoreKeyChildName(kNoMID, '+', 0, 1, "fz:a");
  HZN32MemDecUseCount(child);
  // A write cuts the area to its good entries and keeps it consistent.
  HZN32MID value = HZN32AllocMID(3, 0);
  std::memcpy(HZN32GetMIDData(value), "new", 3);
  StoreKeySet(kNoMID, value, "fz:a%d", 5);
  StoreKeySet(kNoMID, value, "fz:b");
  HZN32MemDecUseCount(value);
  CheckArea(index);
  HZN32MID back = StoreKeyGet(kNoMID, "fz:b");
  if (back == kNoMID || HZN32GetMIDSize(back) != 3) __builtin_trap();
  HZN32MemDecUseCount(back);
  StoreKeyDelete(kNoMID, "fz:a5");
  CheckArea(index);
  StoreShutdown();
  BrowserEarlyGlobalsClear();
  return 0;
}
