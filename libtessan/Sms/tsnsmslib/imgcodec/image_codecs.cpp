#include "libtessan/Sms/tsnsmslib/imgcodec/image_codecs.h"

#include <cstring>

#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/msgcodecs/image_bmp.h"
#include "platform/msgcodecs/image_gif.h"
#include "platform/msgcodecs/image_jpeg.h"
#include "platform/msgcodecs/image_png.h"
#include "platform/msgcodecs/image_wbmp.h"

namespace {

const msgimg::Allocator kHeap{MMS_MemMgr_Allocate, MMS_MemMgr_Deallocate};

uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

bool SameSize(const msgimg::ImageState* state, const ImageSize* wanted) {
  return state->wantedWidth == wanted->width && state->wantedHeight == wanted->height;
}

void Record(msgimg::ImageState* state, const ImageSize* wanted) {
  state->wantedWidth = wanted->width;
  state->wantedHeight = wanted->height;
}

void FillOutputs(const ImagePosition* pos, const ImageSize* size, uint16_t delayValue, uint16_t* delay,
                 ImageOutRect* out) {
  if (delay != nullptr) *delay = delayValue;
  if (out != nullptr) {
    out->x = pos != nullptr ? pos->x : 0;
    out->y = pos != nullptr ? pos->y : 0;
    out->height = size->height;
    out->width = size->width;
  }
}

void Draw(const ImagePosition* pos, const uint8_t* buffer) {
  MmsBitStruct bits{};
  ImageBufferToBitStruct(buffer, &bits);
  const MmsDevicePoint at{pos != nullptr ? pos->x : int16_t{0}, pos != nullptr ? pos->y : int16_t{0}};
  (void)mms_DeviceOps().DeviceDrawMMSBitStruct(&at, &bits);
}

// The decoders of the still formats, as the shared Get needs them.
struct BmpCodec {
  using State = msgimg::BmpDecoder;
  static constexpr uint32_t kType = mms_object::kBmp;
  static State* Open(const uint8_t* data, int* error, uint32_t length, uint16_t) {
    return msgimg::BMP_Open(data, error, length, kHeap);
  }
  static msgimg::ImageState* Base(State* s) { return msgimg::BMP_State(s); }
  static int Decode(State* s) { return msgimg::BMP_Decode(s, Base(s)->wantedWidth, Base(s)->wantedHeight); }
  static void Close(State** slot) { msgimg::BMP_Close(slot); }
  static uint32_t Map(int code) { return MapBMPError(code); }
};

struct WbmpCodec {
  using State = msgimg::WbmpDecoder;
  static constexpr uint32_t kType = mms_object::kWbmp;
  static State* Open(const uint8_t* data, int* error, uint32_t length, uint16_t) {
    return msgimg::WBMP_Open(data, error, length, kHeap);
  }
  static msgimg::ImageState* Base(State* s) { return msgimg::WBMP_State(s); }
  static int Decode(State* s) { return msgimg::WBMP_Decode(s, Base(s)->wantedWidth, Base(s)->wantedHeight); }
  static void Close(State** slot) { msgimg::WBMP_Close(slot); }
  static uint32_t Map(int code) { return MapWBMPError(code); }
};

struct JpegCodec {
  using State = msgimg::JpegDecoder;
  static constexpr uint32_t kType = mms_object::kJpeg;
  static State* Open(const uint8_t* data, int* error, uint32_t length, uint16_t frame) {
    return msgimg::JPEG_Open(data, error, length, frame, kHeap);
  }
  static msgimg::ImageState* Base(State* s) { return msgimg::JPEG_State(s); }
  static int Decode(State* s) { return msgimg::JPEG_Decode(s, Base(s)->wantedWidth, Base(s)->wantedHeight); }
  static void Close(State** slot) { msgimg::JPEG_Close(slot); }
  static uint32_t Map(int code) { return MapJPEGError(code); }
};

struct PngCodec {
  using State = msgimg::PngDecoder;
  static constexpr uint32_t kType = mms_object::kPng;
  static State* Open(const uint8_t* data, int* error, uint32_t length, uint16_t) {
    return msgimg::PNG_InitDecoder(data, error, length, kHeap);
  }
  static msgimg::ImageState* Base(State* s) { return msgimg::PNG_State(s); }
  static int Decode(State* s) { return msgimg::PNG_Decompress(s); }
  static void Close(State** slot) { msgimg::PNG_CloseDecoder(slot); }
  static uint32_t Map(int code) { return MapPNGError(code); }
};

template <typename Codec>
uint32_t StillGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* disposal,
                            uint16_t* frames, uint16_t* repeat, uint32_t length) {
  if (type != Codec::kType || size == nullptr) return EBadArgument;
  int error = 0;
  typename Codec::State* state = Codec::Open(data, &error, length, 0);
  if (state == nullptr || error != 0) {
    Codec::Close(&state);
    return Codec::Map(error);
  }
  size->height = Codec::Base(state)->height;
  size->width = Codec::Base(state)->width;
  if (disposal != nullptr) *disposal = 0;
  if (frames != nullptr) *frames = 1;
  if (repeat != nullptr) *repeat = 0;
  Codec::Close(&state);
  return ENoError;
}

template <typename Codec>
uint32_t StillGet(const uint8_t* data, uint32_t type, const ImageSize* wanted, const ImagePosition* pos,
                  uint16_t frame, uint16_t* delay, ImageOutRect* out, void** slot, uint32_t length,
                  uint8_t** buffer) {
  if (type != Codec::kType || slot == nullptr || buffer == nullptr || wanted == nullptr) return EBadArgument;
  auto* state = static_cast<typename Codec::State*>(*slot);
  if (state != nullptr) {
    if (!SameSize(Codec::Base(state), wanted)) return EBadArgument;
  } else {
    int error = 0;
    state = Codec::Open(data, &error, length, frame);
    if (state == nullptr || error != 0) {
      Codec::Close(&state);
      return Codec::Map(error);
    }
    Record(Codec::Base(state), wanted);
    *slot = state;
    const int rc = Codec::Decode(state);
    if (rc != 0) {
      // The PNG state stays for the caller's Deallocate.
      if (Codec::kType != mms_object::kPng) {
        Codec::Close(&state);
        *slot = nullptr;
      }
      return Codec::Map(rc);
    }
  }
  if (Codec::Base(state)->picture == nullptr) return EBadArgument;
  FillOutputs(pos, wanted, 0, delay, out);
  *buffer = Codec::Base(state)->picture;
  return ENoError;
}

template <typename Codec>
uint32_t StillRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const ImagePosition* pos,
                     uint16_t frame, uint16_t* delay, ImageOutRect* out, void** slot, uint32_t length) {
  uint8_t* buffer = nullptr;
  const uint32_t status = StillGet<Codec>(data, type, wanted, pos, frame, delay, out, slot, length, &buffer);
  if (status == ENoError) Draw(pos, buffer);
  return status;
}

template <typename Codec>
uint32_t StillDeallocate(void** slot, uint32_t type) {
  if (type != Codec::kType) return EBadArgument;
  if (slot != nullptr && *slot != nullptr) {
    auto* state = static_cast<typename Codec::State*>(*slot);
    Codec::Close(&state);
    *slot = nullptr;
  }
  return ENoError;
}

}  // namespace

// ---- Error maps ----

uint32_t MapBMPError(int code) {
  switch (code) {
    case 0: return ENoError;
    case 1: return EBadArgument;
    case 2: return EOutOfMemory;
    default: return EUnknownError;
  }
}

uint32_t MapGIFError(int code) {
  switch (code) {
    case 0: return ENoError;
    case 3: return EInvalidMediaType;
    case 4: return EOutOfMemory;
    case 7: return EBadCommand;
    case 11: return EFileNotFound;
    default: return EUnknownError;
  }
}

uint32_t MapJPEGError(int code) { return code == 0 ? ENoError : code == 11 ? EOutOfMemory : EUnknownError; }
uint32_t MapPNGError(int code) { return code == 0 ? ENoError : code == 2 ? EOutOfMemory : EUnknownError; }
uint32_t MapWBMPError(int code) { return code == 0 ? ENoError : code == 5 ? EOutOfMemory : EUnknownError; }

// ---- Drawing structures ----

uint32_t ImageBufferToBitStruct(const uint8_t* buffer, MmsBitStruct* bits) {
  bits->bitsPerPixel = buffer[2];
  bits->flags = buffer[3];
  bits->header10 = buffer[10];
  bits->header11 = buffer[11];
  std::memcpy(bits->colourKey, buffer + 12, 4);
  bits->magic = msgimg::kUpcMagic;
  bits->bytesPerRow = Big16(buffer + 4);
  bits->width = Big16(buffer + 6);
  bits->height = Big16(buffer + 8);
  bits->buffer = buffer;
  return ENoError;
}

uint32_t BMPImageBufferToBitStruct(uint8_t* buffer, uint16_t width, uint16_t height, MmsBitStruct* bits) {
  const uint16_t bytesPerRow = static_cast<uint16_t>(2u * width);
  const uint8_t header[msgimg::kUpcHeaderSize] = {
      'C', 'F', msgimg::kUpcBitsPerPixel, 0, static_cast<uint8_t>(bytesPerRow >> 8), static_cast<uint8_t>(bytesPerRow),
      static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(height >> 8),
      static_cast<uint8_t>(height), 0, 0, 0, 0, 0, 0};
  std::memcpy(buffer, header, sizeof header);
  bits->magic = msgimg::kUpcMagic;
  bits->bitsPerPixel = msgimg::kUpcBitsPerPixel;
  bits->flags = 0;
  bits->bytesPerRow = bytesPerRow;
  bits->width = width;
  bits->height = height;
  bits->header10 = 0;
  bits->header11 = 0;
  const uint32_t unusedKey = 255;
  std::memcpy(bits->colourKey, &unusedKey, sizeof unusedKey);
  bits->buffer = buffer;
  return ENoError;
}

// ---- BMP, WBMP, JPEG, PNG ----

uint32_t BMPImageGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* disposal,
                               uint16_t* frames, uint16_t* repeat, uint32_t length) {
  return StillGetParameters<BmpCodec>(data, type, size, disposal, frames, repeat, length);
}
uint32_t WBMPImageGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* disposal,
                                uint16_t* frames, uint16_t* repeat, uint32_t length) {
  return StillGetParameters<WbmpCodec>(data, type, size, disposal, frames, repeat, length);
}
uint32_t PNGImageGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* disposal,
                               uint16_t* frames, uint16_t* repeat, uint32_t length) {
  return StillGetParameters<PngCodec>(data, type, size, disposal, frames, repeat, length);
}

uint32_t JPEGImageGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* disposal,
                                uint16_t* frames, uint16_t* repeat, uint32_t length) {
  if (type != mms_object::kJpeg || size == nullptr) return EBadArgument;
  const uint16_t frame = frames != nullptr ? *frames : 0;
  msgimg::JpegHeader header;
  int error = msgimg::JPEG_ReadHeader(data, length, &header);
  if (error != 0) return MapJPEGError(error);
  size->height = header.height;
  size->width = header.width;
  if (frame == msgimg::kJpegThumbnailFrame) {
    msgimg::JpegDecoder* thumbnail = msgimg::JPEG_Open(data, &error, length, frame, kHeap);
    if (thumbnail == nullptr) return MapJPEGError(error);
    size->height = msgimg::JPEG_State(thumbnail)->height;
    size->width = msgimg::JPEG_State(thumbnail)->width;
    msgimg::JPEG_Close(&thumbnail);
  }
  if (disposal != nullptr) *disposal = 0;
  if (frames != nullptr) *frames = header.app0AfterJfif ? 2 : 1;
  if (repeat != nullptr) *repeat = 0;
  return ENoError;
}

uint32_t BMPImageGet(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void*,
                     const ImagePosition* pos, uint16_t frame, uint8_t, uint16_t* delay, ImageOutRect* out,
                     void** slot, uint32_t length, uint8_t** buffer) {
  return StillGet<BmpCodec>(data, type, wanted, pos, frame, delay, out, slot, length, buffer);
}
uint32_t WBMPImageGet(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void*,
                      const ImagePosition* pos, uint16_t frame, uint8_t, uint16_t* delay, ImageOutRect* out,
                      void** slot, uint32_t length, uint8_t** buffer) {
  return StillGet<WbmpCodec>(data, type, wanted, pos, frame, delay, out, slot, length, buffer);
}
uint32_t JPEGImageGet(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void*,
                      const ImagePosition* pos, uint16_t frame, uint8_t, uint16_t* delay, ImageOutRect* out,
                      void** slot, uint32_t length, uint8_t** buffer) {
  return StillGet<JpegCodec>(data, type, wanted, pos, frame, delay, out, slot, length, buffer);
}
uint32_t PNGImageGet(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void*,
                     const ImagePosition* pos, uint16_t frame, uint8_t, uint16_t* delay, ImageOutRect* out,
                     void** slot, uint32_t length, uint8_t** buffer) {
  return StillGet<PngCodec>(data, type, wanted, pos, frame, delay, out, slot, length, buffer);
}

uint32_t BMPImageRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void*,
                        const ImagePosition* pos, uint16_t frame, uint8_t, uint16_t* delay, ImageOutRect* out,
                        void** slot, uint32_t length) {
  return StillRender<BmpCodec>(data, type, wanted, pos, frame, delay, out, slot, length);
}
uint32_t WBMPImageRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void*,
                         const ImagePosition* pos, uint16_t frame, uint8_t, uint16_t* delay, ImageOutRect* out,
                         void** slot, uint32_t length) {
  return StillRender<WbmpCodec>(data, type, wanted, pos, frame, delay, out, slot, length);
}
uint32_t JPEGImageRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void*,
                         const ImagePosition* pos, uint16_t frame, uint8_t, uint16_t* delay, ImageOutRect* out,
                         void** slot, uint32_t length) {
  return StillRender<JpegCodec>(data, type, wanted, pos, frame, delay, out, slot, length);
}
uint32_t PNGImageRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void*,
                        const ImagePosition* pos, uint16_t frame, uint8_t, uint16_t* delay, ImageOutRect* out,
                        void** slot, uint32_t length) {
  return StillRender<PngCodec>(data, type, wanted, pos, frame, delay, out, slot, length);
}

uint32_t BMPImageDeallocate(void** slot, uint32_t type) { return StillDeallocate<BmpCodec>(slot, type); }
uint32_t WBMPImageDeallocate(void** slot, uint32_t type) { return StillDeallocate<WbmpCodec>(slot, type); }
uint32_t JPEGImageDeallocate(void** slot, uint32_t type) { return StillDeallocate<JpegCodec>(slot, type); }
uint32_t PNGImageDeallocate(void** slot, uint32_t type) { return StillDeallocate<PngCodec>(slot, type); }

// ---- GIF ----

uint32_t GIFImageGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* disposal,
                               uint16_t* frames, uint16_t* repeat, uint32_t length) {
  if (type != mms_object::kGif || size == nullptr) return EBadArgument;
  int error = 0;
  msgimg::GifDecoder* state = msgimg::GIF_Open(data, &error, length, kHeap);
  if (state == nullptr) return MapGIFError(error);
  size->height = msgimg::GIF_State(state)->height;
  size->width = msgimg::GIF_State(state)->width;
  if (disposal != nullptr) *disposal = msgimg::GIF_Disposal(state);
  uint32_t status = ENoError;
  if (frames != nullptr) {
    uint16_t count = 0;
    const int rc = msgimg::GIF_FrameCount(state, &count);
    if (rc != 0) status = MapGIFError(rc);
    *frames = count == 0 ? 1 : count;
  }
  if (repeat != nullptr && status == ENoError) {
    const int rc = msgimg::GIF_LoopCount(state, repeat);
    if (rc != 0) status = MapGIFError(rc);
  }
  msgimg::GIF_Close(&state);
  return status;
}

uint32_t GIFImageGet(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void*,
                     const ImagePosition* pos, uint16_t frame, uint8_t, uint16_t* delay, ImageOutRect* out,
                     void** slot, uint32_t length, uint8_t** buffer) {
  if (type != mms_object::kGif || slot == nullptr || buffer == nullptr || wanted == nullptr) return EBadArgument;
  auto* state = static_cast<msgimg::GifDecoder*>(*slot);
  if (state != nullptr) {
    if (!SameSize(msgimg::GIF_State(state), wanted)) return EBadArgument;
    if (frame != msgimg::GIF_CurrentFrame(state)) {
      const int rc = msgimg::GIF_Decode(state, frame, wanted->width, wanted->height);
      if (rc != 0) {
        msgimg::GIF_Close(&state);
        *slot = nullptr;
        return MapGIFError(rc);
      }
    }
  } else {
    int error = 0;
    state = msgimg::GIF_Open(data, &error, length, kHeap);
    if (state == nullptr) return MapGIFError(error);
    Record(msgimg::GIF_State(state), wanted);
    *slot = state;
    const int rc = msgimg::GIF_Decode(state, frame, wanted->width, wanted->height);
    if (rc != 0) {
      msgimg::GIF_Close(&state);
      *slot = nullptr;
      return MapGIFError(rc);
    }
  }
  FillOutputs(pos, wanted, msgimg::GIF_FrameDelay(state, msgimg::GIF_CurrentFrame(state)), delay, out);
  *buffer = msgimg::GIF_State(state)->picture;
  return ENoError;
}

uint32_t GIFImageRender(const uint8_t* data, uint32_t type, const ImageSize* wanted, const void* unused,
                        const ImagePosition* pos, uint16_t frame, uint8_t flag, uint16_t* delay, ImageOutRect* out,
                        void** slot, uint32_t length) {
  if (type != mms_object::kGif) return EBadArgument;
  if (flag == 1) {
    uint8_t* buffer = nullptr;
    const uint32_t status = GIFImageGet(data, type, wanted, unused, pos, frame, flag, delay, out, slot, length, &buffer);
    return status != ENoError ? status : ECodecInComplete;
  }
  if (slot == nullptr || *slot == nullptr || wanted == nullptr) return EBadArgument;
  auto* state = static_cast<msgimg::GifDecoder*>(*slot);
  const uint8_t* picture = msgimg::GIF_State(state)->picture;
  if (picture == nullptr) return EBadArgument;
  // The size the previous decode reported, within the picture held.
  uint16_t width = msgimg::PictureWidth(picture), height = msgimg::PictureHeight(picture);
  if (out != nullptr && out->width <= width && out->height <= height) {
    width = out->width;
    height = out->height;
  }
  MmsBitStruct bits{};
  bits.magic = msgimg::kUpcMagic;
  bits.bitsPerPixel = msgimg::kUpcBitsPerPixel;
  bits.flags = picture[3];
  bits.bytesPerRow = static_cast<uint16_t>(2u * msgimg::PictureWidth(picture));
  bits.width = width;
  bits.height = height;
  bits.header10 = picture[10];
  bits.header11 = picture[11];
  std::memcpy(bits.colourKey, picture + 12, 4);
  bits.buffer = picture;
  const MmsDevicePoint at{pos != nullptr ? pos->x : int16_t{0}, pos != nullptr ? pos->y : int16_t{0}};
  (void)mms_DeviceOps().DeviceDrawMMSBitStruct(&at, &bits);
  FillOutputs(pos, wanted, msgimg::GIF_FrameDelay(state, msgimg::GIF_CurrentFrame(state)), delay, out);
  return ENoError;
}

uint32_t GIFImageDeallocate(void** slot, uint32_t type) {
  if (type != mms_object::kGif) return EBadArgument;
  if (slot != nullptr && *slot != nullptr) {
    auto* state = static_cast<msgimg::GifDecoder*>(*slot);
    msgimg::GIF_Close(&state);
    *slot = nullptr;
  }
  return ENoError;
}
