// libFuzzer target: the browser's image decoder table. Every row's detect
// and info see the data; the first row that detects it decodes it at full
// size and at a requested size taken from the first and last bytes, an
// animation frame after frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/image/image_decoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  constexpr uint32_t kHeap = 16u * 1024 * 1024;
  static std::vector<uint32_t> heap(kHeap / 4);
  browser_early_globals.apiDepth = 1;
  MemCreateHeap(heap.data(), kHeap);
  BrowserGlobalsCreate();
  DocMemInit();
  ImageMemServicesInstall();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1u << 20) return 0;
  const ImageMemServices* svc = ImageMemServicesGet();
  ImageMemRef ref;
  svc->memAlloc(&ref, 0, static_cast<uint32_t>(size));
  if (svc->memIsNull(ref)) return 0;
  std::memcpy(svc->memAddress(ref), data, size);
  const ImageDecoderDesc* chosen = nullptr;
  for (const ImageDecoderDesc* d : ImageDecoders) {
    uint16_t w, h;
    d->info(svc, ref, &w, &h);
    if (chosen == nullptr && d->detect(svc, ref)) chosen = d;
  }
  if (chosen != nullptr) {
    uint16_t w = 0, h = 0;
    chosen->info(svc, ref, &w, &h);
    // The caller refuses empty and oversized images, and large ones here
    // keep each run short.
    if (w != 0 && h != 0 && w <= kImageMaxSide && h <= kImageMaxSide && uint32_t{w} * h <= 1024 * 1024) {
      const uint16_t requests[2][2] = {{0, 0}, {static_cast<uint16_t>(data[0] + 1), static_cast<uint16_t>(data[size - 1] + 1)}};
      for (const auto& req : requests) {
        ImageMemRef state = chosen->begin(svc, ref);
        ImageMemRef px, mask;
        uint32_t delay;
        uint16_t ow, oh;
        // An animation's next frames as the caller asks for them, then
        // a restart.
        int frames = 0;
        while (chosen->decode(svc, state, &delay, 0, &px, &mask, req[0], req[1], &ow, &oh) == 0 && delay != 0 &&
               ++frames < 8) {
        }
        if (frames > 0) chosen->decode(svc, state, &delay, 1, &px, &mask, req[0], req[1], &ow, &oh);
        if (!svc->memIsNull(px)) svc->memFree(0, px);
        if (!svc->memIsNull(mask)) svc->memFree(0, mask);
        chosen->end(svc, state);
      }
    }
  }
  svc->memFree(0, ref);
  return 0;
}
