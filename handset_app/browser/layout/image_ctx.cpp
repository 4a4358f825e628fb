/*
 * Turns encoded image data into contexts, heap records that hold handles to the pixels, the mask
 * and the state of a running decoder. ImageCtxGet builds the record through ImageCtxCreate, then
 * either keeps a copy of a wireless bitmap or runs Decode, which opens a decoder on demand and
 * keeps it open between the frames of an animation. ImageCtxAnimate and a timer held in the record
 * drive the later frames, and ImageCtxFree ends timer, decoder and picture together. A record can
 * move when memory is allocated, so its pointer is fetched again after calls that may do so.
 * ImageCtxCallsInstall must run before the decoders can reach the device row and the pacing hook
 * defined here.
 */
#include "handset_app/browser/layout/image_ctx.h"

#include <cstdlib>
#include <cstring>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"

namespace {

// The timer function that shows an image's next frame.
constexpr uint16_t kImageFrameTimerFunc = kTimerFuncMarquee;
constexpr int32_t kYieldValueBytes = 21;
// A picture refused because it would break the document budget.
constexpr int kBudgetRefused = -100;

void Check(bool ok, int line, const char* expression) {
  if (!ok) BrowserAssertFailed(kModuleImageContexts, static_cast<uint16_t>(line), expression);
}

ImageMemRef Ref(HZN32MID handle) {
  ImageMemRef ref;
  ref.handle = handle;
  return ref;
}

// The size the next decode of a context gives: the display size when
// scaled and both sides are set, else the natural size.
void TargetSize(const ImageContext& c, int scaled, uint16_t* width, uint16_t* height) {
  // Zero by zero asks the decoder for the natural size, so a context with just one display side
  // set is not scaled.
  if (scaled && c.displayWidth != 0 && c.displayHeight != 0) {
    *width = c.displayWidth;
    *height = c.displayHeight;
  } else {
    *width = 0;
    *height = 0;
  }
}

// Pixels and mask of a picture of that size, in bytes.
uint32_t PictureBytes(uint32_t width, uint32_t height) { return width * height * 2 + height * ((width + 7) / 8); }

// The stored handle is cleared before the decoder's end runs, so a second call finds it null and
// does nothing. Kinds below 0 have no decoder row and return early.
void EndState(const ImageMemServices* svc, HZN32MID context) {
  ImageContext* c = ImageCtxAt(context);
  if (c->kind < 0 || c->kind >= static_cast<int16_t>(NumImageDecoders) || svc->memIsNull(c->state.get())) return;
  const ImageMemRef state = c->state.get();
  c->state.set(ImageMemRef{});
  ImageDecoders[c->kind]->end(svc, state);
}

// One decode; the frame delay, or -1 with the decoder's status in *status.
int Decode(const ImageMemServices* svc, HZN32MID context, int mode, int scaled, int* status) {
  *status = kImageMalformed;
  ImageContext* c = ImageCtxAt(context);
  if (c == nullptr || c->kind < 0 || c->kind >= static_cast<int16_t>(NumImageDecoders)) return -1;
  const int16_t kind = c->kind;
  const ImageDecoderDesc* desc = ImageDecoders[kind];
  uint16_t reqWidth, reqHeight;
  // The request is copied to locals because c may be stale once a block has been allocated.
  TargetSize(*c, scaled, &reqWidth, &reqHeight);
  // The pixels and mask asked for must fit the document budget before any
  // block is made (a decoder that keeps the full size allocates through
  // the budget as well).
  if (svc->memIsNull(c->pixels.get())) {
    uint16_t outWidth, outHeight;
    ImageOutputSize(c->width, c->height, reqWidth, reqHeight, &outWidth, &outHeight);
    // A 10 by 4 picture counts 80 bytes of pixels plus 4 rows of 2 mask bytes, 88 in all, in 2
    // blocks. Later frames reuse the pixel block and skip this test.
    if (DocMemWouldExceed(PictureBytes(outWidth, outHeight), 2)) {
      EndState(svc, context);
      *status = kBudgetRefused;
      return -1;
    }
  }
  // A null state means the first frame or a picture whose decoder was ended, so decoding starts
  // again from the source.
  if (svc->memIsNull(c->state.get())) {
    const ImageMemRef source = c->source.get();
    ImageMemRef state = desc->begin(svc, source);
    c = ImageCtxAt(context);
    // The status is still kImageMalformed here, so a decoder that can't begin is reported as bad
    // data.
    if (svc->memIsNull(state)) return -1;
    c->state.set(state);
  }
  // The decoder works on local copies of the handles and may allocate either block. They are
  // stored back before the result is looked at, so blocks made by a failed decode still belong to
  // the context and are freed with it.
  ImageMemRef pixels = c->pixels.get(), mask = c->mask.get();
  const ImageMemRef state = c->state.get();
  uint32_t delay = 0;
  uint16_t width = 0, height = 0;
  const int result = desc->decode(svc, state, &delay, mode, &pixels, &mask, reqWidth, reqHeight, &width, &height);
  c = ImageCtxAt(context);
  c->pixels.set(pixels);
  c->mask.set(mask);
  // A decode that reports no size leaves the earlier one in place. Otherwise the natural size is
  // replaced by the size actually decoded, which may be the scaled one.
  if (width != 0 && height != 0) {
    c->width = width;
    c->height = height;
    c->rowBytes = static_cast<uint16_t>(width * 2);
  }
  if (result != kImageOk) {
    EndState(svc, context);
    *status = result;
    return -1;
  }
  *status = kImageOk;
  // No delay means no further frame, so the decoder is ended at once. The device kind keeps its
  // state until a later failure, a budget refusal or ImageCtxFree ends it.
  if (delay == 0 && kind != kImageKindDevice) EndState(svc, context);
  // The delay must fit the record's 16-bit frameDelay, where a negative value has its own meaning;
  // 40000 becomes 32767.
  return delay > 0x7FFF ? 0x7FFF : static_cast<int>(delay);
}

void DisplaySize(const ImageContext& c, int16_t* width, int16_t* height) {
  const bool set = c.displayWidth != 0 && c.displayHeight != 0;
  *width = static_cast<int16_t>(set ? c.displayWidth : c.width);
  *height = static_cast<int16_t>(set ? c.displayHeight : c.height);
}

// Zero stands for no timer, so clearing the field keeps a timer from being cancelled twice.
void CancelTimer(ImageContext* c) {
  if (c->timer != 0) TimerCancel(c->timer);
  c->timer = 0;
}

// Calls of DecodeYield still to be skipped before the next interrupt check.
int g_yieldCountdown = 0;
int g_yieldInterval = 0;

// A multibyte integer of a wireless bitmap header.
bool ReadMultiByte(const uint8_t* data, uint32_t length, uint32_t* at, uint32_t* value) {
  *value = 0;
  // Each byte gives 7 bits, high bits first, and a set top bit says another follows: 0x81 0x00
  // gives 1 * 128 + 0 = 128. A fourth byte that still asks for more fails.
  for (int k = 0; k < 4; ++k) {
    if (*at >= length) return false;
    const uint8_t b = data[(*at)++];
    *value = *value << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

int layout_WbmpRowExpand(const uint8_t* data, uint32_t length, uint16_t row, uint16_t* out, uint16_t width) {
  if (data == nullptr || out == nullptr) return 0;
  uint32_t at = 0, type = 0, w = 0, h = 0;
  if (!ReadMultiByte(data, length, &at, &type) || type != 0) return 0;
  // The fixed header byte must be present and must not announce extension headers, which are not
  // parsed here.
  if (at >= length || (data[at++] & 0x80) != 0) return 0;
  if (!ReadMultiByte(data, length, &at, &w) || !ReadMultiByte(data, length, &at, &h)) return 0;
  // The width must match exactly, since the caller's buffer is only known to hold that many
  // pixels.
  if (w != width || row >= h) return 0;
  const uint32_t rowBytes = (w + 7) / 8;
  // The 64-bit product keeps a large row number times a large row size from wrapping past the
  // length test below.
  const uint64_t start = at + static_cast<uint64_t>(row) * rowBytes;
  if (start + rowBytes > length) return 0;
  const uint8_t* bits = data + start;
  // The leftmost pixel is the top bit: pixel 10 is read from byte 1, bit 5.
  for (uint32_t i = 0; i < w; ++i) out[i] = (bits[i / 8] >> (7 - i % 8) & 1) != 0 ? 0xFFFF : 0x0000;
  return 1;
}

ImageContext* ImageCtxAt(HZN32MID context) {
  return context == kNoMID ? nullptr : static_cast<ImageContext*>(HZN32GetMIDData(context));
}

HZN32MID ImageCtxCreate(const ImageMemServices* svc, HZN32MID source) {
  if (svc == nullptr || svc->memAlloc == nullptr || source == kNoMID) return kNoMID;
  const ImageMemRef data = Ref(source);
  // The first decoder that recognises the data decides, so table order matters. If its size is
  // unusable, no other decoder is tried.
  for (uint16_t k = 0; k < NumImageDecoders; ++k) {
    if (!ImageDecoders[k]->detect(svc, data)) continue;
    uint16_t width = 0, height = 0;
    ImageDecoders[k]->info(svc, data, &width, &height);
    if (width == 0 || height == 0 || width > kImageMaxSide || height > kImageMaxSide) return kNoMID;
    ImageMemRef ref;
    svc->memAlloc(&ref, 0, sizeof(ImageContext));
    if (svc->memIsNull(ref)) return kNoMID;
    ImageContext c{};
    c.kind = static_cast<int16_t>(k);
    c.clonedKind = c.kind;
    c.svc.set(svc);
    // Only the handle is kept. ImageCtxFree does not free the source, which must stay valid while
    // a decoder may still read it.
    c.source.set(data);
    c.width = width;
    c.height = height;
    c.rowBytes = static_cast<uint16_t>(width * 2);
    // Negative means no frame decoded yet, 0 a still picture, and above 0 the wait before the next
    // frame.
    c.frameDelay = -1;
    c.dataKey = data.reserved[1];
    std::memcpy(svc->memAddress(ref), &c, sizeof c);
    return ref.handle;
  }
  return kNoMID;
}

HZN32MID ImageCtxGet(HZN32MID image, uint16_t displayWidth, uint16_t displayHeight) {
  const ImageMemServices* svc = ImageMemServicesGet();
  HZN32MID context = ImageCtxCreate(svc, image);
  if (context == kNoMID) return kNoMID;
  ImageContext* c = ImageCtxAt(context);
  // The bit on either side drops both sizes: 0x8000 by 50 shows the natural size, not a height of
  // 50.
  const bool sized = (displayWidth & kImageNaturalSize) == 0 && (displayHeight & kImageNaturalSize) == 0;
  if (sized) {
    c->displayWidth = displayWidth;
    c->displayHeight = displayHeight;
  }
  if (c->kind == kImageKindBuffer) return context;
  if (c->kind == kImageKindWbmp) {
    // Kept as its 1-bit source; drawing expands the rows.
    uint16_t w = 0, h = 0;
    ImageDecoders[kImageKindWbmp]->info(svc, c->source.get(), &w, &h);
    const uint32_t bytes = svc->memSize(Ref(image));
    ImageMemRef copy;
    if (w != 0 && h != 0 && !DocMemWouldExceed(bytes, 1)) svc->memAlloc(&copy, 0, bytes);
    // The copy is also null when the size or budget test above skipped the allocation.
    if (svc->memIsNull(copy)) {
      ImageCtxFree(svc, context);
      return kNoMID;
    }
    // Both addresses are taken after the allocation, which may have moved the source block.
    std::memcpy(svc->memAddress(copy), svc->memAddress(Ref(image)), bytes);
    c = ImageCtxAt(context);
    c->pixels.set(copy);
    c->frameDelay = 0;
    return context;
  }
  int status = kImageOk;
  const int delay = Decode(svc, context, 0, sized ? 1 : 0, &status);
  if (delay < 0) {
    // Decode's own budget refusal has a separate status and doesn't raise the memory notice.
    if (status == kImageNoMemory) layout_Neighbours().ImageMemoryShort();
    ImageCtxFree(svc, context);
    return kNoMID;
  }
  ImageCtxAt(context)->frameDelay = static_cast<int16_t>(delay);
  return context;
}

void ImageCtxFree(const ImageMemServices* svc, HZN32MID context) {
  ImageContext* c = ImageCtxAt(context);
  if (c == nullptr) return;
  if (svc == nullptr) svc = c->svc.get() != nullptr ? c->svc.get() : ImageMemServicesGet();
  // The screen buffer pointer must have been detached before the context is freed.
  Check(c->pelsptr.get() == nullptr && c->pelsptrsize == 0, __LINE__, "!ctx->pelsptr && !ctx->pelsptrsize");
  CancelTimer(c);
  EndState(svc, context);
  c = ImageCtxAt(context);
  // A clone holds the same pixel and mask handles as its original, which alone frees them. The
  // original must therefore outlive any drawing from its clones.
  if (c->kind != kImageKindClone) {
    const ImageMemRef pixels = c->pixels.get(), mask = c->mask.get();
    if (!svc->memIsNull(pixels)) svc->memFree(0, pixels);
    if (!svc->memIsNull(mask)) svc->memFree(0, mask);
  }
  svc->memFree(0, Ref(context));
}

void ImageCtxDiscard(HZN32MID context) {
  if (context == kNoMID) return;
  ImageCtxStopAnimation(context);
  ImageCtxFree(ImageCtxAt(context)->svc.get(), context);
}

void ImageDataSize(HZN32MID image, uint16_t* width, uint16_t* height) {
  *width = 0;
  *height = 0;
  const ImageMemServices* svc = ImageMemServicesGet();
  if (image == kNoMID || svc->memAlloc == nullptr) return;
  for (const ImageDecoderDesc* d : ImageDecoders) {
    if (!d->detect(svc, Ref(image))) continue;
    uint16_t w = 0, h = 0;
    d->info(svc, Ref(image), &w, &h);
    // A picture over the limit reports 0 by 0, in line with ImageCtxCreate giving no context for
    // it.
    if (w <= kImageMaxSide && h <= kImageMaxSide) {
      *width = w;
      *height = h;
    }
    return;
  }
}

void ImageCtxSize(HZN32MID context, uint16_t* width, uint16_t* height) {
  const ImageContext* c = ImageCtxAt(context);
  Check(c != nullptr, __LINE__, "ctx");
  *width = c != nullptr ? c->width : 0;
  *height = c != nullptr ? c->height : 0;
}

// For a wireless bitmap made by ImageCtxGet the handle leads to the encoded data with its header,
// to be read through layout_WbmpRowExpand, while rowBytes is that of an expanded 16-bit row.
HZN32MID ImageCtxPixels(HZN32MID context, uint8_t* offset, uint16_t* rowBytes) {
  const ImageContext* c = ImageCtxAt(context);
  if (c == nullptr) {
    if (offset != nullptr) *offset = 0;
    if (rowBytes != nullptr) *rowBytes = 0;
    return kNoMID;
  }
  if (offset != nullptr) *offset = c->pixelOffset;
  if (rowBytes != nullptr) *rowBytes = c->rowBytes;
  return c->pixels.mid();
}

HZN32MID ImageCtxMask(HZN32MID context) {
  const ImageContext* c = ImageCtxAt(context);
  return c == nullptr ? kNoMID : c->mask.mid();
}

const char* ImageTypeForData(HZN32MID image) {
  const ImageMemServices* svc = ImageMemServicesGet();
  if (image != kNoMID && svc->memAlloc != nullptr) {
    for (const ImageDecoderDesc* d : ImageDecoders)
      if (d->detect(svc, Ref(image))) return d->mimeType;
  }
  return "image/";
}

// Returns the delay without storing it in the record; ImageCtxGet and ImageCtxAnimate store it
// themselves. The failure status is dropped, so every failure reads as -1.
int ImageCtxDecode(const ImageMemServices* svc, HZN32MID context, int mode, int scaled) {
  if (svc == nullptr || context == kNoMID) return -1;
  int status;
  return Decode(svc, context, mode, scaled, &status);
}

int ImageCtxNextFrame(HZN32MID context, int scaled) {
  const ImageContext* c = ImageCtxAt(context);
  if (c == nullptr) return -1;
  // The pixel block of a wireless bitmap is its packed source, which a decode would take for a
  // 16-bit output block.
  if (c->kind == kImageKindWbmp) return 0;
  return ImageCtxDecode(c->svc.get(), context, 0, scaled);
}

void ImageCtxAnimate(ImageArea* area, HZN32MID, HZN32MID context, uint32_t userData, int noDecode, int scaled) {
  *area = ImageArea{0, 0, 0, 0};
  ImageContext* c = ImageCtxAt(context);
  if (c == nullptr) return;
  // While a timer is running, a timer granted by the neighbour call takes its place and no frame
  // is decoded. The area then stays empty.
  if (c->timer != 0) {
    uint32_t slot = 0;
    if (layout_Neighbours().UIStartAnimationTimer(&slot, kImageFrameTimerFunc, userData)) {
      c = ImageCtxAt(context);
      CancelTimer(c);
      c->timer = slot;
      return;
    }
    c = ImageCtxAt(context);
  }
  // A negative delay passes this test, so a context whose last decode failed is tried again from
  // the start.
  if (c->frameDelay == 0 || noDecode) return;
  const int delay = ImageCtxNextFrame(context, scaled);
  c = ImageCtxAt(context);
  c->frameDelay = static_cast<int16_t>(delay);
  // The old timer goes before a new one is set, so the context never owns two, and after a failure
  // it owns none.
  CancelTimer(c);
  if (delay < 0) return;
  if (delay > 0) c->timer = TimerSetByIndex(delay, kImageFrameTimerFunc, userData);
  DisplaySize(*c, &area->width, &area->height);
}

void ImageCtxStopAnimation(HZN32MID context) {
  ImageContext* c = ImageCtxAt(context);
  if (c != nullptr) CancelTimer(c);
}

void ImageCtxStartAnimation(HZN32MID context, uint32_t userData) {
  ImageContext* c = ImageCtxAt(context);
  if (c == nullptr || c->timer != 0 || c->frameDelay <= 0) return;
  // The record is looked up again after the timer call instead of keeping a pointer across it.
  const uint32_t timer = TimerSetByIndex(c->frameDelay, kImageFrameTimerFunc, userData);
  ImageCtxAt(context)->timer = timer;
}

HZN32MID ImageCtxClone(HZN32MID context) {
  const ImageContext* c = ImageCtxAt(context);
  if (c == nullptr) return kNoMID;
  const ImageMemServices* svc = c->svc.get() != nullptr ? c->svc.get() : ImageMemServicesGet();
  ImageMemRef ref;
  svc->memAlloc(&ref, 0, sizeof(ImageContext));
  if (svc->memIsNull(ref)) return kNoMID;
  ImageContext copy = *ImageCtxAt(context);
  // A clone of a clone keeps the kind of the first original, not kImageKindClone.
  copy.clonedKind = copy.kind == kImageKindClone ? copy.clonedKind : copy.kind;
  copy.kind = kImageKindClone;
  // Decoder state, timer and screen pointer stay with the original. Otherwise freeing the clone
  // would end the original's decoder and cancel its timer.
  copy.state.set(ImageMemRef{});
  copy.timer = 0;
  copy.pelsptr.set(nullptr);
  copy.pelsptrsize = 0;
  std::memcpy(svc->memAddress(ref), &copy, sizeof copy);
  return ref.handle;
}

// With an interval of 3, the first call checks for an interrupt, the next three only count down
// and the fifth checks again. An interval of 0 checks on every call.
void DecodeYield() {
  if (g_yieldCountdown != 0) {
    --g_yieldCountdown;
    return;
  }
  browser_DevOps().DevCheckInterrupt(5);
  g_yieldCountdown = g_yieldInterval;
}

void DecodeYieldInit() {
  char value[kYieldValueBytes + 1] = {};
  int32_t length = kYieldValueBytes;
  // Reset first, so a missing, malformed or negative setting leaves a check on every call.
  g_yieldInterval = 0;
  g_yieldCountdown = 0;
  if (browser_DevOps().DevReadObject("busy.yield.interval", value, &length, 0) != 0) return;
  if (length < 0 || length > kYieldValueBytes) return;
  value[length] = '\0';
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  // Text without leading digits is refused, but trailing text is ignored: "12x" gives 12.
  if (end == value || n < 0) return;
  g_yieldInterval = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

int DecDevDetect(const ImageMemServices* svc, ImageMemRef data) {
  if (svc->memIsNull(data)) return 0;
  // Without an output buffer this call only tests the data; DecDevDecode makes the same call with
  // a buffer to get the pixels.
  return browser_DevOps().DevDecoderDetect(svc->memAddress(data), svc->memSize(data), nullptr, 0) != 0 ? 1 : 0;
}

void DecDevInfo(const ImageMemServices* svc, ImageMemRef data, uint16_t* width, uint16_t* height) {
  *width = 0;
  *height = 0;
  if (svc->memIsNull(data)) return;
  browser_DevOps().DevDecoderGetImageInfo(svc->memAddress(data), svc->memSize(data), width, height);
}

// The state is a small block holding a copy of the data's reference, not of the data, so the
// source must outlive it.
ImageMemRef DecDevBegin(const ImageMemServices* svc, ImageMemRef data) {
  ImageMemRef state;
  svc->memSetNull(&state);
  if (svc->memIsNull(data)) return state;
  svc->memAlloc(&state, 0, sizeof(ImageMemRef));
  if (!svc->memIsNull(state)) std::memcpy(svc->memAddress(state), &data, sizeof data);
  return state;
}

// The mode and the requested size are ignored: the picture comes out at its natural size with no
// delay, as a single frame.
int DecDevDecode(const ImageMemServices* svc, ImageMemRef state, uint32_t* delay, int, ImageMemRef* pixels,
                 ImageMemRef* mask, uint16_t, uint16_t, uint16_t* widthOut, uint16_t* heightOut) {
  *delay = 0;
  if (svc->memIsNull(state)) return kImageMalformed;
  ImageMemRef data;
  std::memcpy(&data, svc->memAddress(state), sizeof data);
  uint16_t width = 0, height = 0;
  DecDevInfo(svc, data, &width, &height);
  if (width == 0 || height == 0 || width > kImageMaxSide || height > kImageMaxSide) return kImageMalformed;
  const BrowserDevOps& dev = browser_DevOps();
  const bool wantMask = dev.DevDecoderHasMask() != 0;
  const uint32_t pixelBytes = static_cast<uint32_t>(width) * height * 2;
  const uint32_t maskBytes = static_cast<uint32_t>(height) * ((width + 7u) / 8u);
  // Blocks passed in from an earlier decode are reused, and only missing ones count against the
  // budget.
  const bool needPixels = svc->memIsNull(*pixels), needMask = wantMask && svc->memIsNull(*mask);
  if (DocMemWouldExceed((needPixels ? pixelBytes : 0) + (needMask ? maskBytes : 0), 2)) return kImageNoMemory;
  if (needPixels) {
    svc->memAlloc(pixels, 0, pixelBytes);
    if (svc->memIsNull(*pixels)) return kImageNoMemory;
  }
  if (needMask) {
    svc->memAlloc(mask, 0, maskBytes);
    if (svc->memIsNull(*mask)) return kImageNoMemory;
  }
  *widthOut = width;
  *heightOut = height;
  // Addresses are fetched only now, after both allocations, because those may move the blocks.
  const int decoded =
      dev.DevDecoderDetect(svc->memAddress(data), svc->memSize(data), svc->memAddress(*pixels), svc->memSize(*pixels));
  return decoded != 0 ? kImageOk : kImageMalformed;
}

void DecDevEnd(const ImageMemServices* svc, ImageMemRef state) {
  if (svc->memIsNull(state)) return;
  ImageMemRef data;
  // The reference is read out before the state block that holds it is freed, since the device
  // release needs the data's address.
  std::memcpy(&data, svc->memAddress(state), sizeof data);
  browser_DevOps().DevDecoderRelease(svc->memIsNull(data) ? nullptr : svc->memAddress(data));
  svc->memFree(0, state);
}

void ImageCtxCallsInstall() {
  // Each table is copied, changed and installed again, so entries not named here keep their
  // current functions.
  ImageLayoutCalls calls = image_LayoutCalls();
  calls.DecodeYield = DecodeYield;
  calls.DecDevDetect = DecDevDetect;
  calls.DecDevInfo = DecDevInfo;
  calls.DecDevBegin = DecDevBegin;
  calls.DecDevDecode = DecDevDecode;
  calls.DecDevEnd = DecDevEnd;
  image_InstallLayoutCalls(calls);
  LayoutNeighbours n = layout_Neighbours();
  n.ImageCtxDiscard = ImageCtxDiscard;
  n.ImageStoreRelease = ImageStoreRelease;
  layout_InstallNeighbours(n);
}
