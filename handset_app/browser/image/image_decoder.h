// The image decoder table, the operations every decoder offers, the output
// formats and the memory services the decoders reach the kit's handles
// through.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

// A memory reference: a kit handle and two words carried along unread.
struct ImageMemRef {
  HZN32MID handle = kNoMID;
  uint32_t reserved[2] = {0, 0};
};

// The 14 memory services, installed once at browser start.
struct ImageMemServices {
  int (*memIsNull)(ImageMemRef ref);
  void (*memSetNull)(ImageMemRef* ref);
  void (*memAlloc)(ImageMemRef* ref, int ignored, uint32_t size);
  void (*memFree)(int ignored, ImageMemRef ref);
  void (*memRetain)(ImageMemRef ref);
  void (*memRelease)(int ignored, ImageMemRef ref);
  void (*memReleaseCounted)(int ignored, ImageMemRef ref);
  void* (*memLock)(ImageMemRef ref);
  void* (*memLockData)(ImageMemRef ref);
  void (*memUnlock)(ImageMemRef ref);
  void* (*memAddress)(ImageMemRef ref);
  uint32_t (*memSize)(ImageMemRef ref);
  void* (*memBlockAlloc)(uint32_t size);
  void (*memBlockFree)(void* block);
};

// Largest plain block memBlockAlloc hands out.
inline constexpr uint32_t kImageBlockMax = 0x3FFFF;

// Fills the memory services; called once when the browser starts.
void ImageMemServicesInstall();
// The installed services.
const ImageMemServices* ImageMemServicesGet();
// Puts the page's picture calls (open, frame, close over this table) in
// the kit's neighbour table; called once when the browser starts.
void ImagePageCallsInstall();

// Results of decode.
inline constexpr int kImageOk = 0;
inline constexpr int kImageNoMemory = -1;
inline constexpr int kImageEnded = -2;
inline constexpr int kImageMalformed = -3;

// One decoder: detect, info, begin, decode, end and its MIME type.
struct ImageDecoderDesc {
  int (*detect)(const ImageMemServices* svc, ImageMemRef data);
  void (*info)(const ImageMemServices* svc, ImageMemRef data, uint16_t* width, uint16_t* height);
  ImageMemRef (*begin)(const ImageMemServices* svc, ImageMemRef data);
  int (*decode)(const ImageMemServices* svc, ImageMemRef state, uint32_t* delay, int restart, ImageMemRef* pixels,
                ImageMemRef* mask, uint16_t reqWidth, uint16_t reqHeight, uint16_t* widthOut, uint16_t* heightOut);
  void (*end)(const ImageMemServices* svc, ImageMemRef state);
  const char* mimeType;
};

inline constexpr uint16_t NumImageDecoders = 8;
// Searched in order; the first whose detect answers wins.
extern const ImageDecoderDesc* const ImageDecoders[NumImageDecoders];

// The largest side the caller accepts from info, and the cap of a
// requested output side.
inline constexpr uint16_t kImageMaxSide = 8000;
inline constexpr uint16_t kImageRequestCap = 320;

// The requested-size rule: the output size for an image of width x height
// asked for at reqWidth x reqHeight (reqWidth 0: the full size).
void ImageOutputSize(uint16_t width, uint16_t height, uint16_t reqWidth, uint16_t reqHeight, uint16_t* outWidth,
                     uint16_t* outHeight);

// A reference to use for `bytes` of output: kept when handed in (0 when it
// is smaller than `bytes`), or allocated. -1 when it cannot be allocated,
// -3 when the one handed in is too small, 0 otherwise; *allocated tells
// whether this call made it.
int ImageTakeOutput(const ImageMemServices* svc, ImageMemRef* ref, uint32_t bytes, bool* allocated);

// RGB to R5 G6 B5.
inline uint16_t ImageRgb565(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// Calls the page layout makes available to the decoders: the yield before
// each source row and the porting layer's decoder.
struct ImageLayoutCalls {
  void (*DecodeYield)() = [] {};
  int (*DecDevDetect)(const ImageMemServices*, ImageMemRef) = [](const ImageMemServices*, ImageMemRef) { return 0; };
  void (*DecDevInfo)(const ImageMemServices*, ImageMemRef, uint16_t* w, uint16_t* h) =
      [](const ImageMemServices*, ImageMemRef, uint16_t* w, uint16_t* h) { *w = *h = 0; };
  ImageMemRef (*DecDevBegin)(const ImageMemServices*, ImageMemRef) = [](const ImageMemServices*, ImageMemRef) {
    return ImageMemRef{};
  };
  int (*DecDevDecode)(const ImageMemServices*, ImageMemRef, uint32_t*, int, ImageMemRef*, ImageMemRef*, uint16_t,
                      uint16_t, uint16_t*, uint16_t*) = [](const ImageMemServices*, ImageMemRef, uint32_t*, int,
                                                           ImageMemRef*, ImageMemRef*, uint16_t, uint16_t, uint16_t*,
                                                           uint16_t*) { return kImageMalformed; };
  void (*DecDevEnd)(const ImageMemServices*, ImageMemRef) = [](const ImageMemServices*, ImageMemRef) {};
};
const ImageLayoutCalls& image_LayoutCalls();
void image_InstallLayoutCalls(const ImageLayoutCalls& calls);

// Marks the kit busy for a scope.
class ImageBusy {
 public:
  ImageBusy();
  ~ImageBusy();
  ImageBusy(const ImageBusy&) = delete;
  ImageBusy& operator=(const ImageBusy&) = delete;
};
