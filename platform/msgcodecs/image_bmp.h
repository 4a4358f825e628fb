// Windows bitmaps (1, 4, 8, 16, 24 and 32 bits a pixel, uncompressed or
// with bit-field masks; bottom-up or top-down rows), decoded straight to a
// wanted size by nearest neighbour. The decoded picture's pixels are stored
// high byte first.
#pragma once

#include <cstdint>

#include "platform/msgcodecs/image_common.h"

namespace msgimg {

// Decoder codes.
inline constexpr int kBmpBadArgument = 1;  // no data, or a zero output size
inline constexpr int kBmpNoMemory = 2;
inline constexpr int kBmpBadData = 3;  // not a bitmap, a kind not read, too large, cut short

struct BmpDecoder;

// Reads the headers; null with *error set when they cannot be used.
BmpDecoder* BMP_Open(const uint8_t* data, int* error, uint32_t length, const Allocator& alloc);
ImageState* BMP_State(BmpDecoder* decoder);
// Decodes the picture (from the data Open was given, which must still be
// there) into the state's picture of width x height pixels.
int BMP_Decode(BmpDecoder* decoder, uint16_t width, uint16_t height);
// Releases the state and its picture and empties the slot.
void BMP_Close(BmpDecoder** slot);

}  // namespace msgimg
