// libFuzzer target: the alert inbox's saved buffer as stored bytes (with
// and without its mark), loaded and walked by every list operation and
// "device:status" command.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/record_store.h"
#include "handset_app/browser/builtin/alert_list.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/store/store.h"

namespace {
std::vector<uint32_t> heap(256 * 1024 / 4);
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::memset(wctr_RecordStoreArea(), 0, kRecordStoreAreaBytes);
  wctr_RecordStoreSetUp();
  BrowserEarlyGlobalsClear();
  browser_early_globals.apiDepth = 1;
  MemCreateHeap(heap.data(), 256 * 1024);
  BrowserDevOps ops;
  wctr_RecordStoreFill(&ops);
  ops.DevGetTimeHook = [] { return uint32_t{1767225600}; };
  browser_InstallDevOps(ops);
  StoreInit();
  // An odd first byte puts the mark in front of the input.
  std::string bytes(reinterpret_cast<const char*>(data), size < 8000 ? size : 8000);
  if (!bytes.empty() && (bytes[0] & 1) != 0) bytes[0] = static_cast<char>(kAlertListMark);
  StoreIndex store = StoreFindOrCreate("alert", 0);
  StoreSegSetData(store, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
  StoreWrite(store);
  AlertListReset();
  int count = AlertCount();
  if (count < 0 || count > 255) __builtin_trap();
  for (int n = 0; n <= count + 1; ++n) {
    AlertInfo info;
    AlertGetInfo(n - 1, &info);
    if (n >= 1 && n <= count && (info.label == nullptr || info.href == nullptr)) __builtin_trap();
    AlertState(n);
    AlertRecordLength(n);
  }
  AlertFindNew(0);
  AlertFind("x", "y", "2026-01-01T00:00:00Z");
  AlertFind(nullptr, "y", nullptr);
  static const char* const kCommands[] = {"", "?x", "?x=e", "?g=1", "?g=2", "?u", "?d=1", "-set?i=0", "?z", "?a"};
  for (const char* command : kCommands) {
    AlertStatusResult r;
    AlertStatusCommand(command, &r);
    if (r.vars != kNoMID) HZN32MemDecUseCount(r.vars);
    AlertReadByAddress("device:status?g=1");
    AlertExpire();
    AlertDropOldest();
  }
  AlertListReset();
  StoreShutdown();
  return 0;
}
