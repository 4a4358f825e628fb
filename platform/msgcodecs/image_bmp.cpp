/*
 * Checks a bitmap's headers once, up front, so that rows can later be read without checking bounds
 * again. BMP_Open allocates the decoder and runs Parse, which makes sure that the palette and all
 * rows lie inside the data and leaves palette, masks, offset and stride in the decoder. BMP_Decode
 * hands these to SampleRows, which asks PixelAt for just the source pixels the output needs.
 */
#include "platform/msgcodecs/image_bmp.h"

#include <cstddef>
#include <new>

namespace msgimg {

struct BmpDecoder {
  ImageState state;
  Allocator alloc{};
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t pixelOffset = 0;
  uint32_t stride = 0;
  bool topDown = false;
  uint16_t bitsPerPixel = 0;
  // Palette entries as 5-6-5 pixels, for 1, 4 and 8 bits.
  uint16_t palette[256] = {};
  uint32_t paletteSize = 0;
  // Channel masks for 16 and 32 bits.
  uint32_t mask[3] = {};
};

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The 8-bit value of a masked channel.
uint8_t Channel(uint32_t value, uint32_t mask) {
  // A zero mask has no set bit, so the loop below would not end.
  if (mask == 0) return 0;
  unsigned shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // The largest value the channel can hold, which scales the result to 0 to 255. With mask 0x7C00
  // and value 0x4000, shift is 10, top 31 and v 16, giving 16 * 255 / 31 = 131.
  const uint32_t top = mask >> shift;
  const uint32_t v = (value & mask) >> shift;
  return static_cast<uint8_t>(static_cast<uint64_t>(v) * 255 / top);
}

// Accepts a mask whose set bits form one run, as Channel's scaling expects. 0x7C00 shifts down to
// 0x1F, and 0x1F & 0x20 is 0; for 0x5 the test is 0x5 & 0x6 = 4, so it is refused. A zero mask
// passes and its channel reads as 0.
bool ContiguousMask(uint32_t mask) {
  if (mask == 0) return true;
  while ((mask & 1) == 0) mask >>= 1;
  return (mask & (mask + 1)) == 0;
}

int Parse(BmpDecoder* d) {
  const uint8_t* p = d->data;
  const uint32_t n = d->length;
  // 26 bytes cover the 14-byte file header and the shortest info header of 12, so the fields read
  // before the longer header's own length check are present.
  if (n < 26 || p[0] != 'B' || p[1] != 'M') return kBmpBadData;
  const uint32_t headerSize = Le32(p + 14);
  // 64 bits wide so that negating the lowest 32-bit height does not overflow.
  int64_t width = 0, height = 0;
  uint32_t compression = 0, colours = 0, paletteEntry = 4;
  if (headerSize == 12) {
    width = Le16(p + 18);
    height = static_cast<int16_t>(Le16(p + 20));
    d->bitsPerPixel = Le16(p + 24);
    paletteEntry = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    if (n < 14 + headerSize) return kBmpBadData;
    width = static_cast<int32_t>(Le32(p + 18));
    height = static_cast<int32_t>(Le32(p + 22));
    d->bitsPerPixel = Le16(p + 28);
    compression = Le32(p + 30);
    colours = Le32(p + 46);
  } else {
    return kBmpBadData;
  }
  d->topDown = height < 0;
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || !SizeAllowed(static_cast<uint32_t>(width), static_cast<uint32_t>(height))) {
    return kBmpBadData;
  }
  const uint16_t bpp = d->bitsPerPixel;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return kBmpBadData;
  // 0 uncompressed, 3 bit fields, 6 bit fields with alpha; run-length
  // and embedded JPEG or PNG are not read.
  if (compression != 0 && compression != 3 && compression != 6) return kBmpBadData;
  if (compression != 0 && bpp != 16 && bpp != 32) return kBmpBadData;

  const uint32_t paletteAt = 14 + headerSize;
  if (bpp <= 8) {
    const uint32_t most = 1u << bpp;
    // A count of 0 means a full palette, and a count beyond what the depth can index is cut: 300
    // colours at 8 bits become 256, which keeps the loop inside palette.
    d->paletteSize = colours == 0 || colours > most ? most : colours;
    if (static_cast<uint64_t>(paletteAt) + static_cast<uint64_t>(d->paletteSize) * paletteEntry > n) {
      return kBmpBadData;
    }
    for (uint32_t i = 0; i < d->paletteSize; ++i) {
      const uint8_t* e = p + paletteAt + i * paletteEntry;
      d->palette[i] = Rgb565(e[2], e[1], e[0]);
    }
  } else if (compression == 0) {
    if (bpp == 16) {
      d->mask[0] = 0x7C00, d->mask[1] = 0x03E0, d->mask[2] = 0x001F;
    } else {
      d->mask[0] = 0xFF0000, d->mask[1] = 0x00FF00, d->mask[2] = 0x0000FF;
    }
  } else {
    // The masks follow a 40-byte header, or stand inside a longer one.
    if (static_cast<uint64_t>(14) + 40 + 12 > n) return kBmpBadData;
    for (int i = 0; i < 3; ++i) d->mask[i] = Le32(p + 54 + 4 * i);
    for (int i = 0; i < 3; ++i) {
      if (!ContiguousMask(d->mask[i])) return kBmpBadData;
    }
  }
  d->pixelOffset = Le32(p + 10);
  // Rows are padded to 4 bytes: 3 pixels of 24 bits make 72 bits, (72 + 31) / 32 = 3 words, so 12
  // bytes.
  d->stride = static_cast<uint32_t>((static_cast<uint64_t>(width) * bpp + 31) / 32 * 4);
  // PixelAt relies on this check for each row it is given. The sum is in 64 bits, as a large
  // offset would wrap in 32.
  if (static_cast<uint64_t>(d->pixelOffset) + static_cast<uint64_t>(d->stride) * static_cast<uint64_t>(height) > n) {
    return kBmpBadData;
  }
  d->state.width = static_cast<uint16_t>(width);
  d->state.height = static_cast<uint16_t>(height);
  return 0;
}

uint16_t PixelAt(const BmpDecoder* d, const uint8_t* row, uint32_t x) {
  switch (d->bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
      const unsigned bpp = d->bitsPerPixel;
      const uint32_t bit = x * bpp;
      // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8 and takes
      // row[1] shifted by 4; x = 3 starts at bit 12 and takes the same byte unshifted.
      const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
      return index < d->paletteSize ? d->palette[index] : 0;
    }
    case 16: {
      const uint32_t v = Le16(row + 2 * x);
      return Rgb565(Channel(v, d->mask[0]), Channel(v, d->mask[1]), Channel(v, d->mask[2]));
    }
    case 24: {
      const uint8_t* e = row + 3 * x;
      return Rgb565(e[2], e[1], e[0]);
    }
    default: {
      const uint32_t v = Le32(row + 4 * x);
      return Rgb565(Channel(v, d->mask[0]), Channel(v, d->mask[1]), Channel(v, d->mask[2]));
    }
  }
}

}  // namespace

BmpDecoder* BMP_Open(const uint8_t* data, int* error, uint32_t length, const Allocator& alloc) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  if (data == nullptr || length == 0) {
    *error = kBmpBadArgument;
    return nullptr;
  }
  void* block = alloc.allocate(sizeof(BmpDecoder));
  if (block == nullptr) {
    *error = kBmpNoMemory;
    return nullptr;
  }
  auto* d = new (block) BmpDecoder();
  d->alloc = alloc;
  d->data = data;
  d->length = length;
  *error = Parse(d);
  if (*error != 0) {
    BMP_Close(&d);
    return nullptr;
  }
  return d;
}

ImageState* BMP_State(BmpDecoder* decoder) { return decoder == nullptr ? nullptr : &decoder->state; }

int BMP_Decode(BmpDecoder* d, uint16_t width, uint16_t height) {
  if (d == nullptr || width == 0 || height == 0) return kBmpBadArgument;
  const bool decoded = SampleRows(d->state, d->alloc, d->data + d->pixelOffset, d->stride, !d->topDown, width, height,
                                  [d](const uint8_t* row, uint32_t x) { return PixelAt(d, row, x); });
  // A size that NewPicture refuses as too large also ends here as kBmpNoMemory.
  return decoded ? 0 : kBmpNoMemory;
}

void BMP_Close(BmpDecoder** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  BmpDecoder* d = *slot;
  *slot = nullptr;
  // Copied out because the decoder's own block, which holds the allocator, is released through it.
  const Allocator alloc = d->alloc;
  if (d->state.picture != nullptr) alloc.release(d->state.picture);
  d->~BmpDecoder();
  alloc.release(d);
}

}  // namespace msgimg
