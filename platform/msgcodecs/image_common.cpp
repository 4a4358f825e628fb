/*
 * Creates decoded pictures and accesses their pixels and header fields byte by byte, so the layout
 * does not depend on the machine's byte order. NewPicture writes the flag byte that PutPixel and
 * GetPixel consult on each call, so the pixel order must be settled before the first pixel is
 * stored.
 */
#include "platform/msgcodecs/image_common.h"

#include <cstring>

namespace msgimg {

namespace {

void PutBig16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

uint8_t* NewPicture(const Allocator& alloc, uint16_t width, uint16_t height, uint8_t flags) {
  if (width == 0 || height == 0) return nullptr;
  // Computed in 64 bits: 65535 x 65535 pixels need about 8.6 billion bytes, which would wrap in 32
  // bits and yield a buffer far too small.
  const uint64_t size = static_cast<uint64_t>(width) * height * 2 + kUpcHeaderSize;
  if (size > 0xFFFFFFFFu) return nullptr;
  auto* p = static_cast<uint8_t*>(alloc.allocate(static_cast<uint32_t>(size)));
  if (p == nullptr) return nullptr;
  std::memset(p, 0, static_cast<size_t>(size));
  p[0] = 'C';
  p[1] = 'F';
  p[2] = kUpcBitsPerPixel;
  p[3] = flags;
  PutBig16(p + 4, static_cast<uint16_t>(2u * width));
  PutBig16(p + 6, width);
  PutBig16(p + 8, height);
  return p;
}

// The index is not checked and must be below width * height. 0xF81F is stored as F8 1F, or as 1F
// F8 with the low-byte-first flag.
void PutPixel(uint8_t* picture, uint32_t index, uint16_t rgb565) {
  uint8_t* at = picture + kUpcHeaderSize + 2 * static_cast<size_t>(index);
  if ((picture[3] & kUpcLowByteFirst) != 0) {
    at[0] = static_cast<uint8_t>(rgb565);
    at[1] = static_cast<uint8_t>(rgb565 >> 8);
  } else {
    at[0] = static_cast<uint8_t>(rgb565 >> 8);
    at[1] = static_cast<uint8_t>(rgb565);
  }
}

uint16_t GetPixel(const uint8_t* picture, uint32_t index) {
  const uint8_t* at = picture + kUpcHeaderSize + 2 * static_cast<size_t>(index);
  if ((picture[3] & kUpcLowByteFirst) != 0) return static_cast<uint16_t>(at[1] << 8 | at[0]);
  return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

uint16_t PictureWidth(const uint8_t* picture) { return Big16(picture + 6); }
uint16_t PictureHeight(const uint8_t* picture) { return Big16(picture + 8); }

void SetColourKey(uint8_t* picture, uint16_t key) {
  picture[3] = static_cast<uint8_t>(picture[3] | kUpcColourKey);
  PutBig16(picture + 12, key);
}

}  // namespace msgimg
