// libFuzzer target: the connectivity document mapper over arbitrary WBXML,
// onto empty settings kept in memory; a run ends with a known status and
// no backup left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/net/provisioning/prov_map.h"
#include "tests/fuzz/seed_dir.h"

namespace {

// Kept behind a function so that the lambdas, which capture nothing, and the checks after a run
// reach the same map.
std::map<std::string, std::string>& Store() {
  static std::map<std::string, std::string> s;
  return s;
}
std::map<std::string, std::string>& Device() {
  static std::map<std::string, std::string> d;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // One heap serves the whole run; between inputs only Store() and Device() are emptied.
  static std::vector<uint32_t> heap(512 * 1024 / 4);
  browser_early_globals.apiDepth = 1;
  HZN32InitHeap(heap.data(), 512 * 1024);
  // Starts from the operations already installed and replaces Set, Get, Delete and Commit; the
  // rest stay as they were.
  BrowserStoreKeyOps keys = browser_StoreKeys();
  keys.Set = [](const char* key, HZN32MID value) {
    // The value is copied by its size, not up to a NUL, so binary values stay whole and the map
    // does not depend on the handle once Set returns.
    Store()[key] = std::string(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value));
    return 0;
  };
  keys.Get = [](const char* key) -> HZN32MID {
    auto it = Store().find(key);
    if (it == Store().end()) return kNoMID;
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(it->second.size()), 0);
    // A failed allocation skips the copy and returns kNoMID, which the caller cannot tell from a
    // missing key.
    if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), it->second.data(), it->second.size());
    return mid;
  };
  keys.Delete = [](const char* key) {
    Store().erase(key);
    return 0;
  };
  keys.Commit = [](const char*) { return 0; };
  browser_InstallStoreKeys(keys);
  BrowserDevOps ops;
  ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t) {
    auto it = Device().find(name);
    if (it == Device().end()) return kStsMMCBadObject;
    int32_t size = static_cast<int32_t>(it->second.size());
    // A null buffer only asks for the size, and the caller's *length is not read.
    if (buffer == nullptr) {
      *length = size;
      return 0;
    }
    // At most *length bytes are copied, and a short buffer still gets status 0: with an object of
    // 10 bytes and *length 4, four bytes are copied and *length stays 4.
    int32_t n = size < *length ? size : *length;
    std::memcpy(buffer, it->second.data(), static_cast<size_t>(n));
    *length = n;
    return 0;
  };
  // Null data or a zero length erases the object, so Device() never holds an empty one and an
  // empty map means that nothing is stored.
  ops.DevWriteObject = [](const char* name, const void* data, int32_t length, int32_t) {
    if (data == nullptr || length == 0) Device().erase(name);
    else Device()[name] = std::string(static_cast<const char*>(data), static_cast<size_t>(length));
    return 0;
  };
  browser_InstallDevOps(ops);
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x03\x0b\x6a\x07\x70\x72\x6f\x78\x79\x31\x00\xc5\x46\x01\xc6\x51\x01\x87\x15\x06\x83\x00"
                              "\x01\x87\x2a\x01\xc6\x52\x01\x87\x21\x06\x85\x01\x87\x22\x06\x03\x49\x4e\x54\x45\x52\x4e"
                              "\x45\x54\x00\x01\x01\x01\xc6\x00\x01\x55\x01\x87\x36\x00\x00\x06\x03\x77\x32\x00\x01\x87"
                              "\x00\x01\x39\x00\x00\x06\x83\x00\x01\xc6\x00\x01\x59\x01\x87\x3a\x00\x00\x06\x03\x68\x74"
                              "\x74\x70\x3a\x2f\x2f\x78\x2f\x00\x01\x01\x01\xc6\x55\x01\x87\x10\x06\xab\x01\x87\x07\x06"
                              "\x03\x46\x6f\x6f\x20\x42\x61\x72\x00\x01\x01\x01",
                              122),
                  std::string("\x03\x0b\x6a\x00\xc5\x46\x01\xc6\x00\x01\x55\x01\x86\x59\x01\x87\x2e\x00\x00\x06\x00"
                              "\x01\x91\x01\x87\x2e\x00\x00\x06\x00\x01\x90\x01\x01\xc6\x00\x00\x55\x01\x87\x07\x06\x00"
                              "\x01\x91\x01\x01\x01",
                              48)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both maps must start empty, or entries left by the previous input would trip the last check,
  // which expects nothing written after -1 or a refusal.
  Store().clear();
  Device().clear();
  const int result = ProvMapBytes(data, size, ProvOrigin::kOther);
  if (result != -1 && result != kProvStatusOk && result != kProvStatusNoProxy && result != kProvStatusRefused)
    std::abort();
  // This holds for every status, success included. The comparison takes at most the first four
  // characters of a key, so tmp:x aborts while a shorter key such as tm passes.
  for (const auto& kv : Store()) {
    if (kv.first.compare(0, 4, "tmp:") == 0 || kv.first == "browser:boot.url") std::abort();
  }
  // Nothing is written by a document that does not read, or one refused.
  if ((result == -1 || result == kProvStatusRefused) && !(Store().empty() && Device().empty())) std::abort();
  return 0;
}
