// libFuzzer target: a received picture converted for the LCD by the MMS
// device layer. The first byte chooses the object type (every type the
// codec table holds, and some it does not), the second the conversion type
// and the free flag; the rest is the file. The conversion must stay inside
// its 0x8800-byte destination and hand back every decoder state it frees.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/mmsctr/srce/image/mmsdal_image.h"
#include "tests/fuzz/seed_dir.h"

namespace {

constexpr uint32_t kTypes[] = {8, 9, 23, 24, 32, 0, 7};
alignas(16) uint8_t g_heap[4u << 20];
uint8_t g_lcd[kMmsLcdBufferBytes + 64];

std::vector<std::string> Seeds() {
  const std::string gif("GIF89a\x01\0\x01\0\x80\0\0\xFF\0\0\0\0\0"
                        "!\xF9\x04\x04\x0A\0\0\0"
                        ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;",
                        43);
  std::string bmp("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0", 30);
  bmp += std::string(24, '\0');
  bmp += std::string("\x10\x20\x30\0", 4);
  const std::string wbmp("\0\0\x0A\x03\xFF\xC0\x55\x40\x00\x80", 10);
  return {std::string("\x01\x01", 2) + gif, std::string("\x02\x00", 2) + wbmp, std::string("\x04\x03", 2) + bmp};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv, Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if (MMS_MemMgr_Initialise(g_heap, sizeof g_heap) != 1) return 0;
  const uint32_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  const auto conversion = static_cast<uint8_t>(data[1] & 7);
  const auto freeContext = static_cast<uint8_t>((data[1] >> 3) & 1);
  std::vector<uint8_t> file(data + 2, data + size);
  std::memset(g_lcd + kMmsLcdBufferBytes, 0x5A, 64);
  gp_ImageCodecInfo = nullptr;
  uint16_t w = 0;
  uint16_t h = 0;
  const uint32_t status = mmsdal1_17ConvertImageToLcd(file.data(), g_lcd, 0, type, static_cast<uint32_t>(file.size()),
                                                      &w, &h, 0, conversion, freeContext);
  for (int k = 0; k < 64; ++k) {
    if (g_lcd[kMmsLcdBufferBytes + k] != 0x5A) __builtin_trap();
  }
  if (status == 0 && uint32_t{w} * h * 2 >= kMmsLcdBufferBytes) __builtin_trap();
  if (status != 0 && !file.empty() && (w != kMmsErrorImageSide || h != kMmsErrorImageSide)) __builtin_trap();
  if (gp_ImageCodecInfo != nullptr) DeviceImageDeallocate(&gp_ImageCodecInfo, type);
  return 0;
}
