// Wireless bitmaps of type 0 (one bit a pixel, 1 white), decoded straight
// to a wanted size by nearest neighbour. The decoded picture's pixels are
// stored high byte first.
#pragma once

#include <cstdint>

#include "platform/msgcodecs/image_common.h"

namespace msgimg {

// Decoder codes.
inline constexpr int kWbmpBadArgument = 1;  // no data, or a zero output size
inline constexpr int kWbmpBadData = 3;      // another type, too large, cut short
inline constexpr int kWbmpNoMemory = 5;

struct WbmpDecoder;

WbmpDecoder* WBMP_Open(const uint8_t* data, int* error, uint32_t length, const Allocator& alloc);
ImageState* WBMP_State(WbmpDecoder* decoder);
// Decodes from the data Open was given, which must still be there.
int WBMP_Decode(WbmpDecoder* decoder, uint16_t width, uint16_t height);
void WBMP_Close(WbmpDecoder** slot);

}  // namespace msgimg
