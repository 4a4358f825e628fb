// The compact bitmap decoder: "CF", raw 8-bit R3 G3 B2 or 16-bit R5 G6 B5
// rows with an optional colour key.
#include <cstring>

#include "handset_app/browser/image/decoders.h"

namespace {

constexpr uint32_t kHeader = 16;
constexpr uint8_t kLittleEndian = 0x01;
constexpr uint8_t kColourKey = 0x02;

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

const uint8_t* Bytes(const ImageMemServices* svc, ImageMemRef ref, uint32_t* size) {
  if (svc->memIsNull(ref)) {
    *size = 0;
    return nullptr;
  }
  *size = svc->memSize(ref);
  return static_cast<const uint8_t*>(svc->memAddress(ref));
}

// Widens each channel by repeating its high bits below: 0xB4 has red 5 and green 5, which become
// 22 and 45, and blue 0, giving 0xB5A0.
uint16_t Expand332(uint8_t v) {
  const uint32_t r3 = v >> 5, g3 = (v >> 2) & 7, b2 = v & 3;
  const uint32_t r = r3 << 2 | r3 >> 1;
  const uint32_t g = g3 << 3 | g3;
  const uint32_t b = (b2 << 3) | (b2 << 1);
  return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

int Detect(const ImageMemServices* svc, ImageMemRef ref) {
  uint32_t size;
  const uint8_t* d = Bytes(svc, ref, &size);
  // The size test must come first, since a null reference yields a null pointer with size 0.
  return size >= kHeader && d[0] == 'C' && d[1] == 'F' ? 1 : 0;
}

void Info(const ImageMemServices* svc, ImageMemRef ref, uint16_t* width, uint16_t* height) {
  uint32_t size;
  const uint8_t* d = Bytes(svc, ref, &size);
  if (size < kHeader) {
    *width = 0;
    *height = 0;
    return;
  }
  *width = Be16(d + 6);
  *height = Be16(d + 8);
}

ImageMemRef Begin(const ImageMemServices* svc, ImageMemRef ref) {
  // The state is the source data with an extra reference, so Decode reads the rows in place and
  // End drops that reference.
  svc->memRetain(ref);
  return ref;
}

void End(const ImageMemServices* svc, ImageMemRef state) { svc->memRelease(0, state); }

int Decode(const ImageMemServices* svc, ImageMemRef state, uint32_t* delay, int, ImageMemRef* pixels,
           ImageMemRef* mask, uint16_t, uint16_t, uint16_t*, uint16_t*) {
  *delay = 0;
  uint32_t size;
  const uint8_t* d = Bytes(svc, state, &size);
  if (size < kHeader) return kImageMalformed;
  const uint8_t depth = d[2];
  const uint8_t flags = d[3];
  const uint32_t stride = Be16(d + 4);
  const uint32_t width = Be16(d + 6);
  const uint32_t height = Be16(d + 8);
  // All three fields are 16-bit, so even 65535 * 65535 + 16 still fits in 32 bits and the sum
  // cannot wrap.
  if (size < height * stride + kHeader) return kImageMalformed;
  // Only 8 and 16 bits exist, and every row must hold its pixels.
  if (depth != 8 && depth != 16) return kImageMalformed;
  const uint32_t bpp = depth / 8;
  // Together with the size test this keeps every pixel read inside the data; a stride larger than
  // the row is accepted as padding.
  if (stride < width * bpp) return kImageMalformed;

  bool pixelsMade;
  int taken = ImageTakeOutput(svc, pixels, width * height * 2, &pixelsMade);
  if (taken != kImageOk) return taken;
  const bool keyed = (flags & kColourKey) != 0;
  const uint32_t maskRow = (width + 7) / 8;
  bool maskMade = false;
  if (keyed) {
    taken = ImageTakeOutput(svc, mask, height * maskRow, &maskMade);
    if (taken != kImageOk) {
      // When the mask cannot be had, pixels are freed only if this call made them; a buffer the
      // caller brought stays with the caller.
      if (pixelsMade) {
        svc->memFree(0, *pixels);
        svc->memSetNull(pixels);
      }
      return taken;
    }
  }
  // The key is compared with the value as stored: at 8 bits with the raw byte before expansion, at
  // 16 bits after the pixel's byte order is resolved. The key itself is big-endian whatever the
  // flag says.
  const uint16_t key = depth == 8 ? d[12] : Be16(d + 12);
  auto* out = static_cast<uint16_t*>(svc->memLock(*pixels));
  uint8_t* bits = keyed ? static_cast<uint8_t*>(svc->memLock(*mask)) : nullptr;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = d + kHeader + y * stride;
    uint16_t* o = out + y * width;
    uint8_t* m = keyed ? bits + y * maskRow : nullptr;
    // Mask bits are only ever set below, so each row has to start cleared, padding bits included.
    if (m) std::memset(m, 0, maskRow);
    for (uint32_t x = 0; x < width; ++x) {
      uint16_t stored;
      if (depth == 8) {
        stored = row[x];
        o[x] = Expand332(row[x]);
      } else {
        const uint8_t* p = row + 2 * x;
        stored = (flags & kLittleEndian) ? static_cast<uint16_t>(p[0] | p[1] << 8) : Be16(p);
        o[x] = stored;
      }
      // A set bit marks a pixel that differs from the key, lowest bit first: x = 10 sets bit 2 of
      // byte 1.
      if (m && stored != key) m[x / 8] = static_cast<uint8_t>(m[x / 8] | 1u << (x % 8));
    }
  }
  if (keyed) svc->memUnlock(*mask);
  svc->memUnlock(*pixels);
  return kImageOk;
}

}  // namespace

const ImageDecoderDesc kCbmpDecoder = {Detect, Info, Begin, Decode, End, "image/x-up-cbmp"};
