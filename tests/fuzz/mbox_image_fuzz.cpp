// libFuzzer target: an MMS picture as the mailbox decodes it for the
// wallpaper and the picture viewer. The first byte picks the object type,
// the next two the output size; each of the first frames is decoded into
// an exact-size buffer, so a write past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset_app/MMI/mbox/mbox_image.h"
#include "tests/fuzz/seed_dir.h"

namespace {

constexpr uint8_t kTypes[] = {8, 9, 23, 24, 32};

std::string Seed(uint8_t type, const std::string& body) { return std::string(1, static_cast<char>(type)) + "\x40\x30" + body; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A 1 x 1 GIF and a 2 x 2 WBMP.
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35);
  const std::string wbmp("\x00\x00\x02\x02\x80\x40", 6);
  WriteSeedsInto(*argc, *argv, {Seed(1, gif), Seed(2, wbmp)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 40000) return 0;
  const uint8_t type = kTypes[data[0] % sizeof kTypes];
  const std::vector<uint8_t> copy(data + 3, data + size);
  MboxImage image;
  if (!image.Open(type, copy.data(), static_cast<uint32_t>(copy.size()))) return 0;
  uint16_t w = 0, h = 0;
  sms6_FitSize(image.width(), image.height(), static_cast<uint16_t>(data[1] % 129 + 1), static_cast<uint16_t>(data[2] % 97 + 1),
               &w, &h);
  if (w == 0 || h == 0 || w > 129 || h > 97) std::abort();
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2);
  unsigned sum = 0;
  for (uint16_t f = 0; f < image.frames() && f < 4; ++f) {
    if (image.Decode(f, w, h, out.data(), out.size(), 0xFFFF)) sum += out[0];
    sum += sms6_FrameTimeOfDelay(image.Delay(f));
  }
  // A room too small is refused, never written past.
  if (out.size() > 2 && image.Decode(0, w, h, out.data(), out.size() - 1, 0)) std::abort();
  return static_cast<int>(sum & 0);
}
