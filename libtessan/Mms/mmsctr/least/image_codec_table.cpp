/*
 * Routes an image request to the codec functions of its object type. The dispatchers find the row
 * with ImageCodecRowOf, refuse a type without one and return the codec's own status. A render that
 * the codec fails may also draw a placeholder through the device operations.
 */
#include "libtessan/Mms/mmsctr/least/image_codec_table.h"

// The rows are filled by position in the field order of ImageCodecRow. The BMP row has no get
// function, so DeviceImageGet answers ENotSupported for it while the other calls work.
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
  // Without the resource nothing is drawn, and the render still reports its own failure.
  if (picture == nullptr) return;
  MmsBitStruct bits{};
  ImageBufferToBitStruct(picture, &bits);
  const MmsDevicePoint at{pos->x, pos->y};
  (void)mms_DeviceOps().DeviceDrawMMSBitStruct(&at, &bits);
}

}  // namespace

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
  // The type is tested before the pointers, so an unknown type with null data gives ENotSupported.
  // The remaining output pointers go to the codec unchecked.
  if (data == nullptr || size == nullptr) return EBadArgument;
  return row->getParameters(data, type, size, disposal, frames, repeat, length);
}

uint32_t DeviceImageGet(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,
                        const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay, ImageOutRect* out,
                        void** slot, uint32_t length, uint8_t** buffer) {
  const ImageCodecRow* row = ImageCodecRowOf(type);
  if (row == nullptr || row->get == nullptr) return ENotSupported;
  if (data == nullptr || wanted == nullptr || pos == nullptr) return EBadArgument;
  return row->get(data, type, wanted, unused, pos, frame, flag, delay, out, slot, length, buffer);
}

uint32_t DeviceImageRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,
                           const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay,
                           ImageOutRect* out, void** slot, uint32_t length) {
  const ImageCodecRow* row = ImageCodecRowOf(type);
  if (row == nullptr) return ENotSupported;
  if (data == nullptr || wanted == nullptr || pos == nullptr) return EBadArgument;
  const uint32_t status = row->render(data, type, wanted, unused, pos, frame, flag, delay, out, slot, length);
  // The codec's status is returned even after the placeholder is drawn. The argument failures
  // above draw nothing, since the position may be null there.
  if (status != ENoError && status != ECodecInComplete) DrawPlaceholder(pos);
  return status;
}

uint32_t DeviceImageDeallocate(void** slot, uint32_t type) {
  const ImageCodecRow* row = ImageCodecRowOf(type);
  if (row == nullptr) return ENotSupported;
  // The type picks the release function, so it has to be the type the slot was filled with.
  return row->deallocate(slot, type);
}
