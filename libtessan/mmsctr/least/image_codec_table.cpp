#include "libtessan/mmsctr/least/image_codec_table.h"

#include <algorithm>
#include <cmath>

const ImageCodecRow ImageCodecTable[5] = {
    {mms_object::kJpeg, JPEGImageGetParameters, JPEGImageGet, JPEGImageRender, JPEGImageDeallocate},
    {mms_object::kGif, GIFImageGetParameters, GIFImageGet, GIFImageRender, GIFImageDeallocate},
    {mms_object::kWbmp, WBMPImageGetParameters, WBMPImageGet, WBMPImageRender, WBMPImageDeallocate},
    {mms_object::kPng, PNGImageGetParameters, PNGImageGet, PNGImageRender, PNGImageDeallocate},
    {mms_object::kBmp, BMPImageGetParameters, nullptr, BMPImageRender, BMPImageDeallocate},
};

namespace {

constexpr int kPlaceholderResource = 1;

void DrawPlaceholder(const ImagePosition* pos) {
  const auto* picture = static_cast<const uint8_t*>(mms_DeviceOps().DeviceGetResource(kPlaceholderResource));
  if (picture == nullptr) return;
  MmsBitStruct bits{};
  ImageBufferToBitStruct(picture, &bits);
  const MmsDevicePoint at{pos->x, pos->y};
  (void)mms_DeviceOps().DeviceDrawMMSBitStruct(&at, &bits);
}

}  // namespace

bool ImageFitsDecodeBuffer(const ImageSize& size) {
  const uint32_t pixels = static_cast<uint32_t>(size.height) * size.width;
  return pixels != 0 && pixels <= kMmsGraphicBufferBytes / 2;
}

uint32_t DeviceImageGetScaledSize(const uint8_t* data, uint32_t type, uint32_t box, ImageSize* size, uint32_t length) {
  if (size == nullptr) return EBadArgument;
  ImageSize natural{};
  const uint32_t status = DeviceImageGetParameters(data, type, &natural, nullptr, nullptr, nullptr, length);
  if (status != ENoError) return status;
  if (natural.height == 0 || natural.width == 0) return EInvalidMediaType;
  double h = natural.height;
  double w = natural.width;
  const double boxHeight = box >> 16;
  const double boxWidth = box & 0xFFFF;
  if (boxHeight > 0 && boxWidth > 0) {
    const double f = std::min({1.0, boxHeight / h, boxWidth / w});
    h *= f;
    w *= f;
  }
  const double pixels = std::floor(h) * std::floor(w);
  if (pixels > kMmsGraphicBufferBytes / 2) {
    const double f = std::sqrt((kMmsGraphicBufferBytes / 2) / (h * w));
    h *= f;
    w *= f;
  }
  const ImageSize scaled{static_cast<uint16_t>(std::floor(h)), static_cast<uint16_t>(std::floor(w))};
  if (!ImageFitsDecodeBuffer(scaled)) return EInvalidMediaType;
  *size = scaled;
  return ENoError;
}

const ImageCodecRow* ImageCodecRowOf(uint32_t type) {
  for (const ImageCodecRow& row : ImageCodecTable) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

uint32_t DeviceImageGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* disposal,
                                  uint16_t* frames, uint16_t* repeat, uint32_t length) {
  const ImageCodecRow* row = ImageCodecRowOf(type);
  if (row == nullptr) return ENotSupported;
  if (data == nullptr || size == nullptr) return EBadArgument;
  return row->getParameters(data, type, size, disposal, frames, repeat, length);
}

uint32_t DeviceImageGet(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,
                        const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay, ImageOutRect* out,
                        void** slot, uint32_t length, uint8_t** buffer) {
  const ImageCodecRow* row = ImageCodecRowOf(type);
  if (row == nullptr || row->get == nullptr) return ENotSupported;
  if (data == nullptr || wanted == nullptr || pos == nullptr) return EBadArgument;
  if (!ImageFitsDecodeBuffer(*wanted)) return EInvalidMediaType;
  return row->get(data, type, wanted, unused, pos, frame, flag, delay, out, slot, length, buffer);
}

uint32_t DeviceImageRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,
                           const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay,
                           ImageOutRect* out, void** slot, uint32_t length) {
  const ImageCodecRow* row = ImageCodecRowOf(type);
  if (row == nullptr) return ENotSupported;
  if (data == nullptr || wanted == nullptr || pos == nullptr) return EBadArgument;
  if (!ImageFitsDecodeBuffer(*wanted)) {
    DrawPlaceholder(pos);
    return EInvalidMediaType;
  }
  const uint32_t status = row->render(data, type, wanted, unused, pos, frame, flag, delay, out, slot, length);
  if (status != ENoError && status != ECodecInComplete) DrawPlaceholder(pos);
  return status;
}

uint32_t DeviceImageDeallocate(void** slot, uint32_t type) {
  const ImageCodecRow* row = ImageCodecRowOf(type);
  if (row == nullptr) return ENotSupported;
  return row->deallocate(slot, type);
}
