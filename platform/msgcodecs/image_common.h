// What the picture decoders share: the allocator they take every block of
// their own from, the decoded-picture buffer they write (a 16-byte header,
// then rows of 16-bit 5-6-5 pixels), the state header every decoder's state
// begins with, and the bounds a picture read from data must keep.
#pragma once

#include <cstddef>
#include <cstdint>

namespace msgimg {

// The allocator of a decoder's blocks; a null answer is "out of memory".
struct Allocator {
  void* (*allocate)(uint32_t size);
  void (*release)(void* block);
};

// The decoded-picture header: 'C' 'F', bits per pixel, flag byte, then
// big-endian bytes per row, width and height, and six decoder bytes.
inline constexpr uint32_t kUpcHeaderSize = 16;
inline constexpr uint16_t kUpcMagic = 0x4346;
inline constexpr uint8_t kUpcBitsPerPixel = 16;
// Flag bit 0: each pixel stored low byte first; bit 1: a colour key in use,
// held big-endian in header bytes 12 and 13.
inline constexpr uint8_t kUpcLowByteFirst = 0x01;
inline constexpr uint8_t kUpcColourKey = 0x02;

// Bounds on what a file may ask for before any buffer is sized: a side of
// the picture (or of an output), its pixels, and for an animation its
// frames and the pixels of all its frames together.
inline constexpr uint32_t kMaxImageSide = 8192;
inline constexpr uint32_t kMaxImagePixels = 8u * 1024 * 1024;
inline constexpr uint32_t kMaxAnimationFrames = 1024;
inline constexpr uint32_t kMaxAnimationPixels = 32u * 1024 * 1024;

// The first member of every decoder's state: the picture's own size, the
// output size the caller recorded and the decoded picture, null until
// decoded.
struct ImageState {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t wantedWidth = 0;
  uint16_t wantedHeight = 0;
  uint8_t* picture = nullptr;
};

// One output buffer of width x height pixels with its header written and
// every pixel 0; null when the sizes are 0, too large, or the allocator
// has no room.
uint8_t* NewPicture(const Allocator& alloc, uint16_t width, uint16_t height, uint8_t flags);
// Stores pixel `index` of a picture in the byte order its flag byte gives.
void PutPixel(uint8_t* picture, uint32_t index, uint16_t rgb565);
uint16_t GetPixel(const uint8_t* picture, uint32_t index);
// Header fields.
uint16_t PictureWidth(const uint8_t* picture);
uint16_t PictureHeight(const uint8_t* picture);
void SetColourKey(uint8_t* picture, uint16_t key);

inline uint16_t Rgb565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// True when a picture of this size may be decoded.
inline bool SizeAllowed(uint32_t width, uint32_t height) {
  return width != 0 && height != 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         static_cast<uint64_t>(width) * height <= kMaxImagePixels;
}

// Nearest-neighbour source index of output position `out` of `outSize`
// positions over `inSize` source positions.
inline uint32_t SourceOf(uint32_t out, uint32_t outSize, uint32_t inSize) {
  return static_cast<uint32_t>(static_cast<uint64_t>(out) * inSize / outSize);
}

// Decodes state's picture at width x height by nearest-neighbour sampling
// of its rows, `stride` bytes apart from `rows` (the last row first when
// `bottomUp`); pixel(row, x) is the 5-6-5 value of source pixel x of a row.
// The new picture replaces state.picture; false when the allocator has no
// room (state left as it was).
template <typename PixelOf>
bool SampleRows(ImageState& state, const Allocator& alloc, const uint8_t* rows, uint32_t stride, bool bottomUp,
                uint16_t width, uint16_t height, PixelOf pixel) {
  uint8_t* out = NewPicture(alloc, width, height, 0);
  if (out == nullptr) return false;
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t sy = SourceOf(y, height, state.height);
    if (bottomUp) sy = state.height - 1 - sy;
    const uint8_t* row = rows + static_cast<size_t>(sy) * stride;
    for (uint32_t x = 0; x < width; ++x) PutPixel(out, y * width + x, pixel(row, SourceOf(x, width, state.width)));
  }
  if (state.picture != nullptr) alloc.release(state.picture);
  state.picture = out;
  return true;
}

}  // namespace msgimg
