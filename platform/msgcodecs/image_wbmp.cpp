/*
 * Opens a one-bit bitmap in memory and samples it to a wanted size. WBMP_Open parses the header
 * and checks that all the rows are present, so WBMP_Decode can pass the pixels on without a
 * length. The input is borrowed, not copied, while the decoder and its picture belong to the
 * allocator given at opening and are freed by WBMP_Close.
 */
#include "platform/msgcodecs/image_wbmp.h"

#include <cstddef>
#include <new>

namespace msgimg {

struct WbmpDecoder {
  ImageState state;
  Allocator alloc{};
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t pixelOffset = 0;
  uint32_t stride = 0;
};

namespace {

// A multi-byte integer: seven bits a byte, the top bit telling that more
// follow; at most four bytes are taken.
bool ReadUintvar(const uint8_t* p, uint32_t n, uint32_t* at, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (*at >= n) return false;
    const uint8_t b = p[(*at)++];
    // The bytes 0x81 0x20 give 1 << 7 | 0x20 = 160. Four bytes hold at most 28 bits, so v cannot
    // overflow.
    v = v << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) {
      *value = v;
      return true;
    }
  }
  return false;
}

int Parse(WbmpDecoder* d) {
  const uint8_t* p = d->data;
  const uint32_t n = d->length;
  uint32_t at = 0, type = 0, width = 0, height = 0;
  if (!ReadUintvar(p, n, &at, &type) || type != 0) return kWbmpBadData;
  // The fixed header byte; type 0 has no extension headers.
  if (at >= n || p[at] != 0) return kWbmpBadData;
  ++at;
  if (!ReadUintvar(p, n, &at, &width) || !ReadUintvar(p, n, &at, &height)) return kWbmpBadData;
  if (!SizeAllowed(width, height)) return kWbmpBadData;
  // Rows are padded to whole bytes: 10 pixels take 2.
  d->stride = (width + 7) / 8;
  // Summed in 64 bits so that a large product cannot wrap past the test; bytes after the last row
  // are tolerated.
  if (static_cast<uint64_t>(at) + static_cast<uint64_t>(d->stride) * height > n) return kWbmpBadData;
  d->pixelOffset = at;
  d->state.width = static_cast<uint16_t>(width);
  d->state.height = static_cast<uint16_t>(height);
  return 0;
}

}  // namespace

WbmpDecoder* WBMP_Open(const uint8_t* data, int* error, uint32_t length, const Allocator& alloc) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  if (data == nullptr || length == 0) {
    *error = kWbmpBadArgument;
    return nullptr;
  }
  void* block = alloc.allocate(sizeof(WbmpDecoder));
  if (block == nullptr) {
    *error = kWbmpNoMemory;
    return nullptr;
  }
  auto* d = new (block) WbmpDecoder();
  d->alloc = alloc;
  d->data = data;
  d->length = length;
  *error = Parse(d);
  if (*error != 0) {
    // Unlike the PNG opener, a failure past allocation leaves no state for the caller to close.
    WBMP_Close(&d);
    return nullptr;
  }
  return d;
}

ImageState* WBMP_State(WbmpDecoder* decoder) { return decoder == nullptr ? nullptr : &decoder->state; }

int WBMP_Decode(WbmpDecoder* d, uint16_t width, uint16_t height) {
  if (d == nullptr || width == 0 || height == 0) return kWbmpBadArgument;
  const bool decoded = SampleRows(d->state, d->alloc, d->data + d->pixelOffset, d->stride, false, width, height,
                                  [](const uint8_t* row, uint32_t x) -> uint16_t {
                                    // The leftmost pixel is the top bit: x = 10 reads byte 1
                                    // shifted right by 5.
                                    return ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 0xFFFF : 0x0000;
                                  });
  return decoded ? 0 : kWbmpNoMemory;
}

void WBMP_Close(WbmpDecoder** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  WbmpDecoder* d = *slot;
  *slot = nullptr;
  const Allocator alloc = d->alloc;
  if (d->state.picture != nullptr) alloc.release(d->state.picture);
  d->~WbmpDecoder();
  alloc.release(d);
}

}  // namespace msgimg
