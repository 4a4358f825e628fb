// libFuzzer target: a "CF" bitmap from a page copied into the browser
// area (DevBitBlt with and without the clip and scroll rectangles, and the
// soft-key mode's copy): no read past the image's bytes, no write outside
// page 4 (a page of the target's own between two guard pages).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/WAP/wctr/wui_draw.h"
#include "handset_app/WAP/wctr/wui_screen.h"

namespace {

constexpr size_t kGeometryBytes = 16;
constexpr uint16_t kGuard = 0x5A5A;
constexpr size_t kPagePixels = size_t{kWuiColumns} * kWuiScreenRows;

// The page with a guard page on either side.
uint16_t g_memory[3 * kPagePixels];

int16_t Word(const uint8_t* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WuiScreenServices services;
  services.page = g_memory + kPagePixels;
  services.black = kLcdBlack;
  services.white = kLcdWhite;
  wui_InstallScreenServices(services);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kGeometryBytes) return 0;
  uint16_t* below = g_memory;
  uint16_t* above = g_memory + 2 * kPagePixels;
  std::fill_n(below, kPagePixels, kGuard);
  std::fill_n(above, kPagePixels, kGuard);
  // The image in a buffer of its own size, so that a read past it is seen.
  std::vector<uint8_t> image(data + kGeometryBytes, data + size);
  const uint8_t* g = data;
  const uint8_t mode = g[14];
  // Mostly a well-formed header, so that the copy itself is reached.
  if ((mode & 0x18) != 0x18 && image.size() >= 4) {
    image[0] = 'C';
    image[1] = 'F';
    image[2] = 16;
  }
  if (mode & 1) DevPushClipRect(Word(g + 8), Word(g + 10), static_cast<int16_t>(g[12]), static_cast<int16_t>(g[13]));
  if (mode & 2) DevBeginScroll(Word(g + 10), Word(g + 8), static_cast<int16_t>(g[13]), static_cast<int16_t>(g[12]), 0, 0);
  DevBitBlt(Word(g), Word(g + 2), Word(g + 4), Word(g + 6), static_cast<int16_t>(g[15] & 0x3F),
            static_cast<int16_t>(g[15] >> 6), image.empty() ? nullptr : image.data(), image.size());
  wui_UPCBMPDisplay(WuiRect{Word(g), Word(g + 2), Word(g + 4), Word(g + 6)}, g[15] & 0x0F, g[15] >> 4,
                    image.empty() ? nullptr : image.data(), image.size(), (mode & 4) != 0);
  DevPopClipRect(1);
  DevEndScroll();
  for (size_t i = 0; i < kPagePixels; ++i)
    if (below[i] != kGuard || above[i] != kGuard) std::abort();
  return 0;
}
