// libFuzzer target: pushed bodies through the dispatcher's content table
// over the kit's heap (the first byte picks the row and the origin), each
// service loading going through the queue and a fetch that ends by the
// second byte; the heap is checked after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/push.h"
#include "tests/fuzz/seed_dir.h"

using namespace reqman;

namespace {

std::vector<uint32_t> gArea(1024 * 1024 / 4);
std::vector<HZN32MID> gFetches;

template <size_t N>
std::string Seed(const char (&text)[N]) {
  return std::string(text, N - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {Seed("\x06\x00\x03\x06\x6a\x00\x85\x0c\x03" "acme\x00\x88\x03x\x00\x06\x01"),
                  Seed("\x05\x01\x03\x05\x6a\x00\x45\xc6\x0d\x03" "acme\x00\x85\x03news\x00\x01\x03You\x00\x01\x01"),
                  Seed("\x0e\x02<sl href=\"http://x/\" action=\"cache\"/>"),
                  Seed("\x0d\x00<si><indication href=\"http://x/\">hi</indication></si>")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  BrowserEarlyGlobalsClear();
  browser_early_globals.apiDepth = 1;
  std::fill(gArea.begin(), gArea.end(), 0u);
  HZN32InitHeap(gArea.data(), static_cast<uint32_t>(gArea.size() * 4));
  BrowserGlobalsCreate();
  browser_globals_ptr->uiActive = 1;
  StoreInit();
  ProxyModuleInit();
  PushNeighboursReset();
  gFetches.clear();
  gPushNeighbours.Submit = [](const Action& d) {
    HZN32MID a = ActionFromDesc(d);
    gFetches.push_back(a);
    return a;
  };
  SlModuleInit();
  const int row = data[0] % kPushContentRows;
  const uint8_t origin[kPushOriginBytes] = {'o'};
  HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType,
                                     row == 0 ? "application/octet-stream" : gPushContentDefinitions[row].mimeType);
  HZN32MID body = HZN32AllocMID(static_cast<uint32_t>(size - 2), 0);
  if (size > 2) std::memcpy(HZN32GetMIDData(body), data + 2, size - 2);
  gPushContentDefinitions[row].handler(headers, body, (data[0] & 0x80) ? origin : nullptr);
  HeaderListFree(headers);
  // Each fetch ends: completed with the body as a page, or failed.
  for (size_t i = 0; i < gFetches.size() && i < 8; ++i) {
    HZN32MID a = gFetches[i];
    if (data[1] & 1) {
      HZN32MID entity = HZN32AllocMID(static_cast<uint32_t>(size - 2), 0);
      if (size > 2) std::memcpy(HZN32GetMIDData(entity), data + 2, size - 2);
      ActionRec(a)->document.entityMID = entity;
      ActionRec(a)->document.type = static_cast<uint8_t>(data[1] >> 1);
      ActionRec(a)->block->complete(a, 200, kNoMID);
    } else {
      ActionRec(a)->block->fail(a, data[1] >> 1, kNoMID);
    }
  }
  SlModuleStop();
  ProxyShutdown();
  StoreShutdown();
  if (HZN32CheckHeap() == 0) std::abort();
  BrowserEarlyGlobalsClear();
  return 0;
}
