// libFuzzer target: the browser kit's go response handlers fed arbitrary
// statuses, content kinds, response headers and bodies (bodies read by the
// text deck reader), through the scripted request manager.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "tests/handset_app/browser/core/scripted_net.h"
#include "tests/handset_app/browser/core/text_deck.h"

namespace {

ScriptedResponse gResponse;

ScriptedNet& Net() {
  static ScriptedNet* net = [] {
    InstallDeckReader();
    auto* n = new ScriptedNet;
    n->responder = [](const RecordedRequest&) { return gResponse; };
    return n;
  }();
  return *net;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::vector<uint32_t> heap(1024 * 1024 / 4);
  browser_early_globals.apiDepth = 1;
  HZN32InitHeap(heap.data(), 1024 * 1024);
  BrowserGlobalsCreate();
  Net();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  static const int kStatuses[] = {200, 204, 205, 206, 300, 301, 404, 500, static_cast<int>(0x80000000u | 200u)};
  ScriptedResponse r;
  r.status = kStatuses[data[0] % (sizeof kStatuses / sizeof kStatuses[0])];
  r.contentFlags = (static_cast<uint32_t>(data[1]) << 8 | data[2]) & 0x1824u;
  r.contentTypeId = data[3] % 12;
  r.method = data[4] & 1;
  r.error = (data[4] & 0x80) != 0 ? ((data[4] & 0x40) != 0 ? 22 : 5) : 0;
  r.trustedProxy = (data[4] & 0x20) != 0;
  // The rest: header lines ("name:value", each ended by a zero), then a
  // second zero, then the body.
  std::string rest(reinterpret_cast<const char*>(data + 5), size - 5);
  size_t end = rest.find(std::string("\0\0", 2));
  std::string headers = end == std::string::npos ? std::string() : rest.substr(0, end);
  r.body = end == std::string::npos ? rest : rest.substr(end + 2);
  for (size_t at = 0; at < headers.size();) {
    size_t stop = headers.find('\0', at);
    if (stop == std::string::npos) stop = headers.size();
    std::string line = headers.substr(at, stop - at);
    size_t colon = line.find(':');
    if (colon != std::string::npos) r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    at = stop + 1;
  }
  if ((data[4] & 0x10) != 0) r.finalUrl = "http://h/moved";
  gResponse = r;

  HZN32MID root = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
  InteractionSetRoot(root);
  InteractionDecUseCount(root);
  HZN32MID body = (data[4] & 0x08) != 0 ? MemNewStringMID("a=1") : kNoMID;
  InteractionGo(root, "http://h/x.wml", body, (data[4] & 0x04) != 0);
  HZN32MemDecUseCount(body);
  Net().Pump(64);
  // A second go over what the first left.
  InteractionGo(root, "http://h/y.wml", kNoMID, 0);
  Net().Pump(64);
  InteractionSetRoot(kNoMID);
  Net().requests.clear();
  Net().cancelled.clear();
  return 0;
}
