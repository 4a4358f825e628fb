// libFuzzer target: the alert inbox's saved buffer as stored bytes (with
// and without its mark, or records built from a text and then damaged),
// loaded and walked by every list operation and "device:status" command.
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
// Stores one input as the saved alert list, loads it and runs the list operations and status
// commands over it. The record area, heap and store are set up again for each input, so one
// input's alerts do not reach the next. An input starting with 'R' is first built into well-formed
// records and then has one byte changed; others are stored nearly as they come.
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
  // A fixed clock makes a run repeatable; it is the same instant as the time text given to
  // AlertFind below.
  ops.DevGetTimeHook = [] { return uint32_t{1767225600}; };
  browser_InstallDevOps(ops);
  StoreInit();
  std::string bytes(reinterpret_cast<const char*>(data), size < 8000 ? size : 8000);
  if (bytes.size() > 3 && bytes[0] == 'R') {
    // "R", then records "state urgency text,text,…" separated by '|', then
    // two bytes: a position of the built buffer and a value XORed there.
    std::string spec = bytes.substr(1, bytes.size() - 3);
    uint8_t at = static_cast<uint8_t>(bytes[bytes.size() - 2]), flip = static_cast<uint8_t>(bytes.back());
    std::string built(1, static_cast<char>(kAlertListMark));
    // The second byte counts the records. It is raised after each one, and the loop stops at 255
    // before it could wrap.
    built.push_back(0);
    size_t start = 0;
    while (start <= spec.size() && static_cast<uint8_t>(built[1]) < 255) {
      size_t bar = spec.find('|', start);
      std::string r = spec.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      std::string body = r.size() >= 2 ? r.substr(0, 2) : std::string("NM");
      body.push_back(0);
      std::string texts = r.size() > 2 ? r.substr(2) : std::string();
      int count = 0;
      // Writes exactly six zero-terminated texts: "a,b" gives "a", "b" and four empty ones, and
      // texts after the sixth are dropped.
      for (size_t t = 0; count < 6; ++count) {
        size_t comma = texts.find(',', t);
        body += texts.substr(t < texts.size() ? t : texts.size(), comma == std::string::npos ? std::string::npos : comma - t);
        body.push_back(0);
        t = comma == std::string::npos ? texts.size() : comma + 1;
      }
      // The length counts its own two bytes and is stored high byte first: an empty record has a
      // 9-byte body, so it is stored as 0, 11.
      uint32_t length = static_cast<uint32_t>(body.size() + 2);
      built.push_back(static_cast<char>(length >> 8));
      built.push_back(static_cast<char>(length));
      built += body;
      built[1] = static_cast<char>(built[1] + 1);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    // The remainder keeps the position inside the buffer: 20 in a 13-byte buffer changes byte 7. A
    // flip of 0 leaves the records intact.
    if (flip != 0) built[at % built.size()] = static_cast<char>(built[at % built.size()] ^ flip);
    bytes = built;
  } else if (!bytes.empty() && (bytes[0] & 1) != 0) {
    // An odd first byte puts the mark in front of the input.
    bytes[0] = static_cast<char>(kAlertListMark);
  }
  StoreIndex store = StoreFindOrCreate("alert", 0);
  StoreSegSetData(store, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
  StoreWrite(store);
  AlertListReset();
  int count = AlertCount();
  if (count < 0 || count > 255) __builtin_trap();
  // Runs one step past both ends, so AlertGetInfo is asked for -1 and for count as well; only the
  // indexes between must give a label and an address.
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
    // Expiring and dropping after each command lets the next one meet a changed list.
    AlertDropOldest();
  }
  AlertListReset();
  StoreShutdown();
  return 0;
}
