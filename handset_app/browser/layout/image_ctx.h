// Image contexts: decoded pictures with their mask, display size,
// animation and place on the screen; the same record serves as an
// offscreen buffer and as a colour rectangle. The decode pacing hook and
// the device decoder row of the decoder table live here too.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/image/image_decoder.h"

// Kinds below 0 (0-7 are the decoder's index in ImageDecoders).
inline constexpr int16_t kImageKindColour = -1;
inline constexpr int16_t kImageKindBuffer = -2;
inline constexpr int16_t kImageKindClone = -3;
inline constexpr int16_t kImageKindWbmp = 0;
inline constexpr int16_t kImageKindDevice = 1;

// Tile modes.
inline constexpr uint32_t kTileBoth = 0;
inline constexpr uint32_t kTileAcross = 1;
inline constexpr uint32_t kTileDown = 2;
inline constexpr uint32_t kTileOnce = 3;
inline constexpr uint32_t kTileNone = 4;

// A display width or height with this bit keeps the natural size.
inline constexpr uint16_t kImageNaturalSize = 0x8000;
// The bytes in front of an offscreen buffer's rows.
inline constexpr uint8_t kOffscreenHeaderBytes = 16;
// Results of ImageCtxGet's decode that give no context.
inline constexpr int kImageCtxNoMemory = -2;
inline constexpr int kImageCtxBadData = -3;

// A memory-interface handle kept in a heap record.
struct ImageCtxHandle {
  KitMID handle;
  uint32_t reserved[2];
  ImageMemRef get() const {
    ImageMemRef ref;
    ref.handle = handle.get();
    ref.reserved[0] = reserved[0];
    ref.reserved[1] = reserved[1];
    return ref;
  }
  void set(const ImageMemRef& ref) {
    handle.set(ref.handle);
    reserved[0] = ref.reserved[0];
    reserved[1] = ref.reserved[1];
  }
  HZN32MID mid() const { return handle.get(); }
};

struct ImageContext {
  int16_t kind;
  int16_t clonedKind;  // a clone: the kind of the context it copies
  ImageCtxHandle state;
  KitFn<const ImageMemServices*> svc;
  ImageCtxHandle source;
  int16_t x;
  int16_t y;
  uint16_t width;  // natural size
  uint16_t height;
  uint16_t rowBytes;
  uint8_t pixelOffset;
  ImageCtxHandle pixels;
  KitFn<void*> pelsptr;  // the window's screen buffer only
  uint32_t pelsptrsize;
  ImageCtxHandle mask;
  int16_t frameDelay;
  uint32_t tileMode;
  int16_t tileX;
  int16_t tileY;
  uint16_t displayWidth;
  uint16_t displayHeight;
  // The part shown when composed (0: the display size).
  uint16_t visibleWidth;
  uint16_t visibleHeight;
  uint16_t colour;
  uint32_t timer;
  uint32_t dataKey;
};

static_assert(alignof(ImageContext) == 4, "an image context sits in a 4-byte aligned heap block");

// 24-bit 0xRRGGBB to R5 G6 B5.
inline uint16_t ColourToRgb565(uint32_t c) {
  return static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
}

// The record of a context handle (null for none); it moves when the heap
// is compacted, so it is asked for again after any allocation.
ImageContext* ImageCtxAt(HZN32MID context);

HZN32MID ImageCtxGet(HZN32MID image, uint16_t displayWidth, uint16_t displayHeight);
HZN32MID ImageCtxCreate(const ImageMemServices* svc, HZN32MID source);
void ImageCtxDiscard(HZN32MID context);
void ImageCtxFree(const ImageMemServices* svc, HZN32MID context);
void ImageDataSize(HZN32MID image, uint16_t* width, uint16_t* height);
void ImageCtxSize(HZN32MID context, uint16_t* width, uint16_t* height);
HZN32MID ImageCtxPixels(HZN32MID context, uint8_t* offset, uint16_t* rowBytes);
HZN32MID ImageCtxMask(HZN32MID context);
const char* ImageTypeForData(HZN32MID image);
int ImageCtxDecode(const ImageMemServices* svc, HZN32MID context, int mode, int scaled);
int ImageCtxNextFrame(HZN32MID context, int scaled);
struct ImageArea {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
};
void ImageCtxAnimate(ImageArea* area, HZN32MID image, HZN32MID context, uint32_t userData, int noDecode, int scaled);
void ImageCtxStopAnimation(HZN32MID context);
// Starts the timer that shows the next frame after the current frame's
// delay (nothing for a still picture or while the timer runs).
void ImageCtxStartAnimation(HZN32MID context, uint32_t userData);
HZN32MID ImageCtxClone(HZN32MID context);

// The decoders' pacing hook and its interval ("busy.yield.interval").
void DecodeYield();
void DecodeYieldInit();

// The device decoder row ("image/*").
int DecDevDetect(const ImageMemServices* svc, ImageMemRef data);
void DecDevInfo(const ImageMemServices* svc, ImageMemRef data, uint16_t* width, uint16_t* height);
ImageMemRef DecDevBegin(const ImageMemServices* svc, ImageMemRef data);
int DecDevDecode(const ImageMemServices* svc, ImageMemRef state, uint32_t* delay, int mode, ImageMemRef* pixels,
                 ImageMemRef* mask, uint16_t reqWidth, uint16_t reqHeight, uint16_t* widthOut, uint16_t* heightOut);
void DecDevEnd(const ImageMemServices* svc, ImageMemRef state);

// Expands one row of a type 0 wireless bitmap into 16-bit pixels (1
// white, 0 black); 0 when the data holds no such row.
int layout_WbmpRowExpand(const uint8_t* data, uint32_t length, uint16_t row, uint16_t* out, uint16_t width);

// Gives the decoders DecodeYield and the device row, and the drawables
// the discard of contexts.
void ImageCtxCallsInstall();
