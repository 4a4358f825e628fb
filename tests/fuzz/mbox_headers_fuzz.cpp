// libFuzzer target: a mailbox picture file (FUZZ_WALLPAPER: the wallpaper
// file) read from an exact-size copy; every frame its header lets the
// reader address is read whole, so a frame past the bytes is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset_app/MMI/mbox/mbox_headers.h"
#include "tests/fuzz/seed_dir.h"

namespace {

std::string Seed(size_t header, const std::vector<std::pair<size_t, uint8_t>>& bytes, size_t data) {
  std::string s(header + data, '\0');
  for (auto [at, v] : bytes) s[at] = static_cast<char>(v);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
#ifdef FUZZ_WALLPAPER
  WriteSeedsInto(*argc, *argv,
                 {Seed(kMboxWallpaperHeaderBytes, {{5, 16}, {7, 16}, {12, 3}, {13, 6}, {71, 2}, {72, 1}}, 1024)});
#else
  WriteSeedsInto(*argc, *argv,
                 {Seed(kMboxImageHeaderBytes, {{4, 16}, {6, 16}, {8, 128}, {10, 1}, {11, 1}, {16, 0xF4}, {17, 1}, {18, 4}},
                       128),
                  Seed(kMboxImageHeaderBytes, {{4, 16}, {6, 16}, {8, 32}, {10, 1}, {11, 1}, {16, 0xFF}, {17, 0xFF}}, 32)});
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 40000) return 0;
  const std::vector<uint8_t> copy(data, data + size);
  unsigned sum = 0;
  for (uint16_t frame : {0, 1, 3, 5, 17, 18, 0xFFFF}) {
    uint32_t bytes = 0;
#ifdef FUZZ_WALLPAPER
    const uint8_t* p = sms6_WallpaperFrameIn(copy.data(), copy.size(), frame, &bytes);
#else
    const uint8_t* p = sms6_ImageFrameIn(copy.data(), copy.size(), frame, &bytes);
#endif
    if (p == nullptr) continue;
    if (p < copy.data() || p + bytes > copy.data() + copy.size()) std::abort();
    for (uint32_t i = 0; i < bytes; ++i) sum += p[i];
  }
  return static_cast<int>(sum & 0);
}
