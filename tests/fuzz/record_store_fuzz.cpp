// libFuzzer target: the device record store's set-up and the kit's store
// start over a corrupted area, then a write and a read of every record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "handset_app/WAP/wctr/record_store.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/store/store.h"

namespace {
std::vector<uint32_t> heap(256 * 1024 / 4);
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* area = wctr_RecordStoreArea();
  std::memset(area, 0, kRecordStoreAreaBytes);
  // The input overwrites the start of a formatted area: magic, move
  // record, lists, slots and the first blocks.
  wctr_RecordStoreSetUp();
  if (size != 0) std::memcpy(area, data, size < kRecordStoreAreaBytes ? size : kRecordStoreAreaBytes);
  std::memcpy(area, &kRecordStoreMagic, 4);
  wctr_RecordStoreSetUp();
  BrowserEarlyGlobalsClear();
  browser_early_globals.apiDepth = 1;
  MemCreateHeap(heap.data(), 256 * 1024);
  BrowserDevOps ops;
  wctr_RecordStoreFill(&ops);
  browser_InstallDevOps(ops);
  StoreInit();
  StoreIndex i = StoreFindOrCreate("fuzz", 0);
  if (size != 0) StoreSegSetData(i, 0, data, static_cast<uint32_t>(size < 4000 ? size : 4000));
  StoreWrite(i);
  for (StoreIndex s = StoreFirst(0); s != kNoStoreIndex; s = StoreNext(0, s)) {
    uint8_t buffer[64];
    for (int n = 0; n < 5; ++n) StoreSegGetData(s, n, buffer, sizeof buffer);
  }
  StoreShutdown();
  if (HZN32CheckHeap() != 1) __builtin_trap();
  return 0;
}
