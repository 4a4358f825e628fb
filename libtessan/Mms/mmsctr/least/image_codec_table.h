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
// A render that fails with any status but ECodecInComplete is answered by
// the placeholder picture (resource 1, a decoded picture) at the position.
uint32_t DeviceImageRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,
                           const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay,
                           ImageOutRect* out, void** slot, uint32_t length);
uint32_t DeviceImageDeallocate(void** slot, uint32_t type);
