// The MMS device layer's pictures: the codec table by engine object type,
// rendering with the decoding-error image after a failure, the size
// scaling rules, and the conversion of a picture into a bounded 16-bit LCD
// bitmap.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/imgcodec/image_codecs.h"

struct ImageCodecEntry {
  uint32_t type;
  ImageGetParametersFn getParameters;
  ImageGetFn get;  // null: not decoded to a bitmap
  ImageRenderFn render;
  ImageDeallocateFn deallocate;
};
extern const ImageCodecEntry ImageCodecTable[5];
const ImageCodecEntry* mmsdal_CodecOf(uint32_t type);

// The LCD conversion buffer and the error image: 0x8800 bytes each.
inline constexpr uint32_t kMmsLcdBufferBytes = 0x8800;
inline constexpr uint16_t kMmsErrorImageSide = 34;
// The device scaling rule.
inline constexpr int kMmsDeviceScalingRule = 1;
// Conversion types with their own boxes.
inline constexpr uint8_t kMmsConvertThumbnail = 1;

// The 34 x 34 decoding-error image as native 16-bit pixels.
void mms1_48GetMmsDecodingErrorImage(uint16_t* pixels);
// The error image as a bitmap descriptor over a shared 0x8800-byte block
// whose first 16 bytes repeat the descriptor.
const MmsBitStruct* mmsdal_ErrorImage();

uint32_t DeviceImageGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* depth,
                                  uint16_t* frames, uint16_t* loops, uint32_t length);
uint32_t DeviceImageGet(const uint8_t* data, uint32_t type, const ImageSize* size, const ImagePosition* region,
                        uint16_t frame, uint8_t flag, uint16_t* delay, ImageOutRect* out, void** context,
                        uint32_t length, uint8_t** bitmap);
// Type 0 draws the error image; a codec failure other than 1031 draws it
// too and its status is returned.
uint32_t DeviceImageRender(const uint8_t* data, uint32_t type, const ImageSize* size, const void* destination,
                           const ImagePosition* pos, uint16_t frame, uint8_t flags, uint16_t* status,
                           ImageOutRect* drawn, void** context, uint32_t length);
uint32_t DeviceImageDeallocate(void** context, uint32_t type);
void DeviceGetImageScalingRules(int* rule);

// Rules: 0 the image size; 1 fit the width; 2 fit width and height. 16 for
// a zero side; no side of the result is 0.
uint32_t ScaleSize(ImageSize* out, const ImageSize& image, const ImageSize& box, int rule);
uint32_t DeviceImageGetScaledSize(const uint8_t* data, uint32_t type, const ImageSize& box, ImageSize* out,
                                  uint32_t length);
// The rule argument gives way to the device rule.
uint32_t DeviceImageGetScaledSizeWithFit(const uint8_t* data, uint32_t type, const ImageSize& box, ImageSize* out,
                                         uint32_t length, int rule);
// Fits an image into a box, never enlarging it; with rule 2 the height
// is bounded too.
void mmsdal1_23MmsImageScaledSize(uint16_t width, uint16_t height, uint16_t* outWidth, uint16_t* outHeight,
                                  uint16_t boxWidth, uint16_t boxHeight, int rule);

// The codec context of the last conversion.
extern void* gp_ImageCodecInfo;
// Decodes into `destination` (0x8800 bytes: native 16-bit pixels, then a
// zero byte) at the size of the conversion type's box; on any failure the
// 34 x 34 error image.
uint32_t mmsdal1_17ConvertImageToLcd(const uint8_t* data, uint8_t* destination, uint16_t frame, uint32_t type,
                                     uint32_t length, uint16_t* width, uint16_t* height, uint16_t position,
                                     uint8_t conversion, uint8_t freeContext);
uint32_t mmsdal1_25ImageConvertUseSoftwareDecoder(const uint8_t* data, uint8_t* destination, uint16_t frame,
                                                  uint32_t type, uint32_t length, uint16_t* width, uint16_t* height,
                                                  uint8_t conversion);
// Swaps the bytes of length / 2 16-bit values.
void mmsdal1_16SwapHighByteLowByte(uint8_t* buffer, uint32_t length);

// The picture entries of the engine's device table.
void mmsdal_FillImageOps(MmsDeviceOps* ops);
