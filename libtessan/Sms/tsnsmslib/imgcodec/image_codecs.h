// The image codec entries: four entry points for each picture format
// (GetParameters, Get, Render, Deallocate for JPEG, GIF, WBMP, PNG and
// BMP), the maps of each decoder's codes to engine statuses, and the
// conversions of a decoded picture into the drawing structure. Decoder
// states and decoded pictures come from the MMS engine heap; a decoded
// picture is a 16-byte header ('C' 'F', 16 bits, flag byte, big-endian
// bytes per row, width and height) followed by rows of 5-6-5 pixels.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"

// {height, width} in pixels.
struct ImageSize {
  uint16_t height;
  uint16_t width;
};

// Passed through to drawing and echoed in the output rectangle.
struct ImagePosition {
  int16_t x;
  int16_t y;
};

// What Get and Render fill: the position and the requested size.
struct ImageOutRect {
  int16_t x;
  int16_t y;
  uint16_t height;
  uint16_t width;
};

// The GetParameters entries: the picture's own size into `size`, and where
// given its disposal, frame count (read on entry by JPEG: 2 asks for the
// thumbnail) and repeat count.
using ImageGetParametersFn = uint32_t (*)(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* disposal,
                                          uint16_t* frames, uint16_t* repeat, uint32_t length);
// The Get entries: decode into the state held in `*slot` (opening one when
// empty) at the wanted size; the decoded picture into `*buffer`.
using ImageGetFn = uint32_t (*)(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,
                                const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay,
                                ImageOutRect* out, void** slot, uint32_t length, uint8_t** buffer);
// The Render entries: Get, then draw at the position.
using ImageRenderFn = uint32_t (*)(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,
                                   const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay,
                                   ImageOutRect* out, void** slot, uint32_t length);
// The Deallocate entries: close the state in `*slot` and empty it.
using ImageDeallocateFn = uint32_t (*)(void** slot, uint32_t type);

#define IMAGE_CODEC_ENTRIES(Format)                                                                              \
  uint32_t Format##ImageGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* disposal,    \
                                      uint16_t* frames, uint16_t* repeat, uint32_t length);                     \
  uint32_t Format##ImageGet(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,      \
                            const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay,             \
                            ImageOutRect* out, void** slot, uint32_t length, uint8_t** buffer);                 \
  uint32_t Format##ImageRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,   \
                               const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay,          \
                               ImageOutRect* out, void** slot, uint32_t length);                                \
  uint32_t Format##ImageDeallocate(void** slot, uint32_t type);

IMAGE_CODEC_ENTRIES(JPEG)
IMAGE_CODEC_ENTRIES(GIF)
IMAGE_CODEC_ENTRIES(WBMP)
IMAGE_CODEC_ENTRIES(PNG)
IMAGE_CODEC_ENTRIES(BMP)
#undef IMAGE_CODEC_ENTRIES

// Decoder code to engine status.
uint32_t MapBMPError(int code);
uint32_t MapGIFError(int code);
uint32_t MapJPEGError(int code);
uint32_t MapPNGError(int code);
uint32_t MapWBMPError(int code);

// The drawing structure of a decoded picture; 0.
uint32_t ImageBufferToBitStruct(const uint8_t* buffer, MmsBitStruct* bits);
// Writes a decoded-picture header (flag 0, high byte first) into the first
// 16 bytes of a 16-bit pixel buffer and the matching structure; 0.
uint32_t BMPImageBufferToBitStruct(uint8_t* buffer, uint16_t width, uint16_t height, MmsBitStruct* bits);
