// The GIF front-end: the block stream read through the platform's reader
// one record at a time, each image composed on a canvas of the logical
// screen with its mask (background, transparency, disposal methods, images
// clipped to the screen), delays in milliseconds, the loop count, and the
// end of the animation.
#include <cstring>
#include <new>

#include "handset_app/browser/image/decoders.h"
#include "platform/msgcodecs/image_gif.h"

namespace {

// The decompression work area of one image.
constexpr uint32_t kWorkArea = 16668;

constexpr uint8_t kLabelApplication = 0xFF;
constexpr uint8_t kDisposeBackground = 2;
constexpr uint8_t kDisposePrevious = 3;

struct GifState {
  msgimg::GifStream* stream = nullptr;
  uint16_t width = 0, height = 0;  // the logical screen
  uint16_t background = 0;         // R5 G6 B5
  int nextBlock = 0;               // 0 not read yet, else a kGifRecord* kind
  int stuck = 0;                   // the answer until a restart, once the stream cannot go on
  uint32_t framesDrawn = 0;
  uint32_t loopsDone = 0;
  int32_t loopCount = -1;
  int32_t frameDelay = -1;
  // The graphic control of the next image.
  uint8_t disposal = 0;
  int16_t transparent = -1;
  // The last image's disposal and its rectangle on the screen.
  uint8_t lastDisposal = 0;
  uint16_t lastX0 = 0, lastY0 = 0, lastX1 = 0, lastY1 = 0;
  // Canvas pixels and mask, and their copies for disposal 3.
  ImageMemRef canvas, mask, saved, savedMask;
};

const uint8_t* Bytes(const ImageMemServices* svc, ImageMemRef ref, uint32_t* size) {
  if (svc->memIsNull(ref)) {
    *size = 0;
    return nullptr;
  }
  *size = svc->memSize(ref);
  return static_cast<const uint8_t*>(svc->memAddress(ref));
}

bool Signature(const uint8_t* d, uint32_t size) {
  return size >= 13 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t MaskRow(uint32_t width) { return (width + 7) / 8; }

int Detect(const ImageMemServices* svc, ImageMemRef ref) {
  uint32_t size;
  const uint8_t* d = Bytes(svc, ref, &size);
  return d != nullptr && Signature(d, size) ? 1 : 0;
}

void Info(const ImageMemServices* svc, ImageMemRef ref, uint16_t* width, uint16_t* height) {
  uint32_t size;
  const uint8_t* d = Bytes(svc, ref, &size);
  *width = 0;
  *height = 0;
  if (d == nullptr || !Signature(d, size)) return;
  *width = Le16(d + 6);
  *height = Le16(d + 8);
}

// The state record on a 16-byte boundary of its (locked) block.
GifState* StateOf(const ImageMemServices* svc, ImageMemRef state) {
  const auto at = reinterpret_cast<uintptr_t>(svc->memAddress(state));
  return reinterpret_cast<GifState*>((at + 15) & ~uintptr_t{15});
}

void FreeRef(const ImageMemServices* svc, ImageMemRef* ref) {
  if (svc->memIsNull(*ref)) return;
  svc->memFree(0, *ref);
  svc->memSetNull(ref);
}

void Release(const ImageMemServices* svc, ImageMemRef state) {
  GifState* s = StateOf(svc, state);
  ImageReaderUse(svc);
  msgimg::GIF_StreamClose(&s->stream);
  FreeRef(svc, &s->canvas);
  FreeRef(svc, &s->mask);
  FreeRef(svc, &s->saved);
  FreeRef(svc, &s->savedMask);
  s->~GifState();
  svc->memUnlock(state);
  svc->memFree(0, state);
}

ImageMemRef Begin(const ImageMemServices* svc, ImageMemRef data) {
  ImageMemRef state;
  uint32_t size;
  const uint8_t* d = Bytes(svc, data, &size);
  if (d == nullptr || !Signature(d, size)) return state;
  const uint16_t w = Le16(d + 6), h = Le16(d + 8);
  if (w == 0 || h == 0 || w > kImageMaxSide || h > kImageMaxSide) return state;
  svc->memAlloc(&state, 0, sizeof(GifState) + 16);
  if (svc->memIsNull(state)) return state;
  // Kept locked from begin to end: it holds the reader's address.
  svc->memLock(state);
  GifState* s = new (StateOf(svc, state)) GifState();
  ImageReaderUse(svc);
  int error = 0;
  s->stream = msgimg::GIF_StreamOpen(d, size, kImageReaderAlloc, &error);
  if (s->stream != nullptr) {
    const msgimg::GifScreen* screen = msgimg::GIF_StreamScreen(s->stream);
    s->width = screen->width;
    s->height = screen->height;
    if (screen->background < screen->paletteSize) {
      const uint8_t* c = screen->palette[screen->background];
      s->background = ImageRgb565(c[0], c[1], c[2]);
    }
    svc->memAlloc(&s->canvas, 0, uint32_t{s->width} * s->height * 2);
    svc->memAlloc(&s->mask, 0, s->height * MaskRow(s->width));
  }
  if (s->stream == nullptr || svc->memIsNull(s->canvas) || svc->memIsNull(s->mask)) {
    Release(svc, state);
    return ImageMemRef{};
  }
  return state;
}

void End(const ImageMemServices* svc, ImageMemRef state) {
  if (svc->memIsNull(state)) return;
  Release(svc, state);
}

// Row of the screen image a row `r` of the stream lands on.
uint32_t ImageRow(uint32_t r, uint32_t height, bool interlaced) {
  if (!interlaced) return r;
  static const uint32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const uint32_t rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (r < rows) return kStart[pass] + r * kStep[pass];
    r -= rows;
  }
  return height;
}

// Draws the image the stream is at onto the canvas. kImageOk,
// kImageNoMemory or kImageMalformed.
int Compose(const ImageMemServices* svc, GifState* s, uint8_t* work) {
  msgimg::GifImage image;
  if (msgimg::GIF_StreamReadImage(s->stream, &image) != 0) return kImageMalformed;
  const uint32_t W = s->width, H = s->height, maskRow = MaskRow(W);
  auto* canvas = static_cast<uint16_t*>(svc->memLock(s->canvas));
  auto* bits = static_cast<uint8_t*>(svc->memLock(s->mask));
  int result = kImageOk;
  if (s->framesDrawn == 0) {
    for (uint32_t i = 0; i < W * H; ++i) canvas[i] = s->background;
    std::memset(bits, 0, H * maskRow);
  } else if (s->lastDisposal == kDisposeBackground) {
    for (uint32_t y = s->lastY0; y < s->lastY1; ++y)
      for (uint32_t x = s->lastX0; x < s->lastX1; ++x) {
        canvas[y * W + x] = s->background;
        bits[y * maskRow + x / 8] = static_cast<uint8_t>(bits[y * maskRow + x / 8] & ~(1u << (x % 8)));
      }
  } else if (s->lastDisposal == kDisposePrevious && !svc->memIsNull(s->saved)) {
    std::memcpy(canvas, svc->memAddress(s->saved), W * H * 2);
    std::memcpy(bits, svc->memAddress(s->savedMask), H * maskRow);
  }
  if (s->disposal == kDisposePrevious) {
    if (svc->memIsNull(s->saved)) svc->memAlloc(&s->saved, 0, W * H * 2);
    if (svc->memIsNull(s->savedMask)) svc->memAlloc(&s->savedMask, 0, H * maskRow);
    if (svc->memIsNull(s->saved) || svc->memIsNull(s->savedMask)) {
      result = kImageNoMemory;
    } else {
      std::memcpy(svc->memAddress(s->saved), canvas, W * H * 2);
      std::memcpy(svc->memAddress(s->savedMask), bits, H * maskRow);
    }
  }
  // The part of the image on the screen.
  const uint32_t x0 = image.left < W ? image.left : W, y0 = image.top < H ? image.top : H;
  const uint32_t x1 = uint32_t{image.left} + image.width < W ? uint32_t{image.left} + image.width : W;
  const uint32_t y1 = uint32_t{image.top} + image.height < H ? uint32_t{image.top} + image.height : H;
  uint16_t palette[256] = {};
  for (uint32_t i = 0; i < image.paletteSize; ++i)
    palette[i] = ImageRgb565(image.palette[i][0], image.palette[i][1], image.palette[i][2]);
  for (uint32_t r = 0; result == kImageOk && r < image.height; ++r) {
    image_LayoutCalls().DecodeYield();
    const uint32_t y = image.top + ImageRow(r, image.height, image.interlaced);
    for (uint32_t done = 0; done < image.width;) {
      const uint32_t n = image.width - done < kWorkArea ? image.width - done : kWorkArea;
      if (msgimg::GIF_StreamReadPixels(s->stream, work, n) != 0) {
        result = kImageMalformed;
        break;
      }
      if (y < y1) {
        for (uint32_t k = 0; k < n; ++k) {
          const uint32_t x = image.left + done + k;
          if (x >= x1) break;
          if (x < x0 || work[k] == s->transparent) continue;
          canvas[y * W + x] = work[k] < image.paletteSize ? palette[work[k]] : 0;
          bits[y * maskRow + x / 8] = static_cast<uint8_t>(bits[y * maskRow + x / 8] | 1u << (x % 8));
        }
      }
      done += n;
    }
  }
  svc->memUnlock(s->mask);
  svc->memUnlock(s->canvas);
  s->lastDisposal = s->disposal;
  s->lastX0 = static_cast<uint16_t>(x0);
  s->lastY0 = static_cast<uint16_t>(y0);
  s->lastX1 = static_cast<uint16_t>(x1 > x0 ? x1 : x0);
  s->lastY1 = static_cast<uint16_t>(y1 > y0 ? y1 : y0);
  s->disposal = 0;
  s->transparent = -1;
  return result;
}

// Back to the first block of the stream.
bool Rewind(GifState* s) {
  s->nextBlock = 0;
  s->stuck = 0;
  s->framesDrawn = 0;
  s->lastDisposal = 0;
  s->disposal = 0;
  s->transparent = -1;
  return msgimg::GIF_StreamRewind(s->stream) == 0;
}

int Decode(const ImageMemServices* svc, ImageMemRef state, uint32_t* delay, int restart, ImageMemRef* pixels,
           ImageMemRef* mask, uint16_t, uint16_t, uint16_t*, uint16_t*) {
  *delay = 0;
  ImageBusy busy;
  if (svc->memIsNull(state)) return kImageMalformed;
  GifState* s = StateOf(svc, state);
  if (s->stream == nullptr) return kImageMalformed;
  ImageReaderUse(svc);
  // A broken stream stays where it broke until a restart.
  auto broken = [&] {
    s->stuck = kImageMalformed;
    *delay = 0;
    return kImageMalformed;
  };
  if (restart) {
    s->loopsDone = 0;
    if (!Rewind(s)) return broken();
  }
  if (s->stuck != 0) return s->stuck;
  bool appSeen = false;
  for (;;) {
    if (s->nextBlock == 0 && msgimg::GIF_StreamNextRecord(s->stream, &s->nextBlock) != 0) return broken();
    if (s->nextBlock == msgimg::kGifRecordExtension) {
      msgimg::GifExtension ext;
      if (msgimg::GIF_StreamReadExtension(s->stream, &ext) != 0) return broken();
      if (ext.label == kLabelApplication) {
        appSeen = true;
        if (ext.loopFound) s->loopCount = ext.loopCount;
      }
      if (ext.control) {
        s->frameDelay = ext.delay;
        // A delay of 0 with disposal 2, 3, 6 or 7 is a tenth of a second.
        if (ext.delay == 0 && (ext.disposal & 2) != 0) s->frameDelay = 10;
        s->disposal = ext.disposal;
        s->transparent = ext.transparent;
      }
      if (s->frameDelay > 0) *delay = 10u * static_cast<uint32_t>(s->frameDelay);
      s->nextBlock = 0;
      continue;
    }
    if (s->nextBlock == msgimg::kGifRecordTrailer) {
      *delay = 0;
      // A pass without an image would repeat for ever.
      if (s->framesDrawn == 0) return broken();
      if (s->loopCount == -1) return kImageEnded;
      if (s->loopCount > 0) {
        if (s->loopsDone >= static_cast<uint32_t>(s->loopCount)) return kImageEnded;
        ++s->loopsDone;
      }
      if (!Rewind(s)) return broken();
      continue;
    }
    break;  // an image
  }
  if (appSeen && s->frameDelay == -1) s->frameDelay = 0;

  const uint32_t w = s->width, h = s->height;
  bool pixelsMade = false, maskMade = false;
  int result = ImageTakeOutput(svc, pixels, w * h * 2, &pixelsMade);
  if (result == kImageOk) result = ImageTakeOutput(svc, mask, h * MaskRow(w), &maskMade);
  ImageMemRef work;
  if (result == kImageOk) {
    svc->memAlloc(&work, 0, kWorkArea);
    if (svc->memIsNull(work)) result = kImageNoMemory;
  }
  if (result == kImageOk) {
    s->nextBlock = 0;
    result = Compose(svc, s, static_cast<uint8_t*>(svc->memLock(work)));
    svc->memUnlock(work);
    svc->memFree(0, work);
    ++s->framesDrawn;
  }
  if (result == kImageOk) {
    std::memcpy(svc->memLock(*pixels), svc->memAddress(s->canvas), w * h * 2);
    std::memcpy(svc->memLock(*mask), svc->memAddress(s->mask), h * MaskRow(w));
    svc->memUnlock(*mask);
    svc->memUnlock(*pixels);
  }
  if (result != kImageOk) {
    if (pixelsMade) FreeRef(svc, pixels);
    if (maskMade) FreeRef(svc, mask);
    *delay = 0;
    // The stream is inside the image: only a restart reads on.
    if (s->nextBlock == 0) s->stuck = kImageMalformed;
    return result;
  }
  // The data ends where another block should begin: this frame stays.
  if (msgimg::GIF_StreamNextRecord(s->stream, &s->nextBlock) != 0) {
    s->stuck = kImageEnded;
    *delay = 0;
    return kImageEnded;
  }
  if (appSeen || s->framesDrawn > 1 || s->nextBlock != msgimg::kGifRecordTrailer) {
    if (s->frameDelay > 0) *delay = 10u * static_cast<uint32_t>(s->frameDelay);
    if (s->frameDelay == 0) *delay = 10;
    return kImageOk;
  }
  *delay = 0;
  return kImageOk;
}

}  // namespace

const ImageDecoderDesc kGifDecoder = {Detect, Info, Begin, Decode, End, "image/gif"};
