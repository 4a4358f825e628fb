// The image codec table and its dispatchers: each selects the codec entry
// of its object type (8 JPEG, 9 GIF, 23 WBMP, 24 PNG, 32 BMP) and passes its
// arguments through. An unknown type gives ENotSupported (22); a null
// data, size or position pointer EBadArgument (16).
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/imgcodec/image_codecs.h"

struct ImageCodecRow {
  uint32_t type;
  ImageGetParametersFn getParameters;
  ImageGetFn get;  // null: the type is not served by DeviceImageGet
  ImageRenderFn render;
  ImageDeallocateFn deallocate;
};

// The rows, and the row of a type; null for a type without one.
extern const ImageCodecRow ImageCodecTable[5];
const ImageCodecRow* ImageCodecRowOf(uint32_t type);

uint32_t DeviceImageGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* disposal,
                                  uint16_t* frames, uint16_t* repeat, uint32_t length);
// Types 8, 9, 23 and 24.
uint32_t DeviceImageGet(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,
                        const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay, ImageOutRect* out,
                        void** slot, uint32_t length, uint8_t** buffer);
// The decode buffer of the display toolkit (ga_GraphicBuffer2): no picture
// is decoded to more 16-bit pixels than it holds.
inline constexpr uint32_t kMmsGraphicBufferBytes = 0x8800;
// True when a picture of the size is not empty and fits the decode buffer.
bool ImageFitsDecodeBuffer(const ImageSize& size);
// The picture's size scaled down, keeping its proportions, into the box
// (height x 65536 + width) and into the decode buffer; 37 for a picture of
// size 0 or one that cannot be scaled into it, else the size's status.
uint32_t DeviceImageGetScaledSize(const uint8_t* data, uint32_t type, uint32_t box, ImageSize* size, uint32_t length);
// A wanted size of 0 or one the decode buffer cannot hold is not decoded:
// Get answers 37, Render draws the placeholder and answers 37.
// A render that fails with any status but ECodecInComplete is answered by
// the placeholder picture (resource 1, a decoded picture) at the position.
uint32_t DeviceImageRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,
                           const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay,
                           ImageOutRect* out, void** slot, uint32_t length);
uint32_t DeviceImageDeallocate(void** slot, uint32_t type);
