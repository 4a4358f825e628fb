// The decoders of the image decoder table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/image/image_decoder.h"
#include "platform/msgcodecs/image_common.h"

extern const ImageDecoderDesc kWbmpDecoder;
extern const ImageDecoderDesc kGifDecoder;
extern const ImageDecoderDesc kJpegDecoder;
extern const ImageDecoderDesc kBmpDecoder;
extern const ImageDecoderDesc kPngDecoder;
// The PNG operations under the WAP MIME type.
extern const ImageDecoderDesc kWpngDecoder;
extern const ImageDecoderDesc kCbmpDecoder;

// The platform readers' blocks: locked handles of the services last given
// to ImageReaderUse, counted in the document budget, each block on a
// 16-byte boundary with the handle's index just in front.
void ImageReaderUse(const ImageMemServices* svc);
extern const msgimg::Allocator kImageReaderAlloc;

// BMP: the file and info headers checked against the data's size.
struct BmpFileHeader {
  uint16_t type;
  uint32_t fileSize;
  uint32_t dataOffset;
};
struct BmpInfoHeader {
  uint32_t headerSize;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
};
int BmpHeadersValid(const uint8_t* data, uint32_t size, BmpFileHeader* file, BmpInfoHeader* info);
