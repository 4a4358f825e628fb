// The GIF front-end: the block stream walked for each image's graphic
// control and the loop extension, one composed frame a call through the
// platform's reader at the logical screen size, delays in milliseconds and
// the end of the animation after its loop count.
#include <cstring>
#include <new>

#include "handset_app/browser/image/decoders.h"
#include "platform/msgcodecs/image_gif.h"

namespace {

constexpr uint32_t kWorkArea = 16668;
constexpr uint16_t kMaxFrames = 1024;

// The blocks in front of one image.
struct Segment {
  bool app = false;     // an application extension
  bool gce = false;     // a graphic control extension
  int32_t delay = 0;    // its delay in hundredths (0 made 10 for disposals 2, 3, 6, 7)
};

struct GifState {
  msgimg::GifDecoder* reader;
  uint16_t width, height;
  uint16_t frames;
  bool trailer;      // the stream ends in a trailer right after the last image's blocks
  bool tailBlocks;   // extensions follow the last image
  int32_t loopCount; // -1 none
  int32_t frameDelay;
  uint32_t loopsDone;
  uint32_t framesDrawn;
  uint16_t next;     // the next image
  Segment segments[kMaxFrames];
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

// Walks the blocks; false when their structure is broken before the first
// image.
bool Walk(const uint8_t* d, uint32_t size, GifState* s) {
  uint64_t at = 13;
  if (d[10] & 0x80) at += 3u << ((d[10] & 7) + 1);
  Segment seg;
  bool pending = false;
  s->frames = 0;
  s->loopCount = -1;
  s->trailer = false;
  s->tailBlocks = false;
  auto skipSubBlocks = [&](uint64_t* p) {
    while (*p < size) {
      const uint8_t n = d[*p];
      *p += 1 + n;
      if (n == 0) return true;
    }
    return false;
  };
  while (at < size) {
    const uint8_t kind = d[at];
    if (kind == 0x3B) {
      s->trailer = !pending;
      s->tailBlocks = pending;
      return s->frames > 0;
    }
    if (kind == 0x21) {
      if (at + 2 >= size) break;
      const uint8_t label = d[at + 1];
      uint64_t p = at + 2;
      const uint8_t n = d[p];
      if (p + 1 + n > size) break;
      if (label == 0xFF) {
        seg.app = true;
        if (n == 11 && (std::memcmp(d + p + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(d + p + 1, "ANIMEXTS1.0", 11) == 0)) {
          const uint64_t q = p + 1 + n;
          if (q + 4 <= size && d[q] == 3) s->loopCount = Le16(d + q + 2);
        }
      } else if (label == 0xF9 && n >= 4) {
        seg.gce = true;
        const uint8_t disposal = (d[p + 1] >> 2) & 7;
        seg.delay = Le16(d + p + 2);
        if (seg.delay == 0 && (disposal & 2)) seg.delay = 10;
      }
      if (!skipSubBlocks(&p)) break;
      at = p;
      pending = true;
      continue;
    }
    if (kind == 0x2C) {
      if (at + 10 >= size) break;
      uint64_t p = at + 10;
      if (d[at + 9] & 0x80) p += 3u << ((d[at + 9] & 7) + 1);
      p += 1;  // LZW minimum code size
      if (s->frames < kMaxFrames) s->segments[s->frames++] = seg;
      seg = Segment{};
      pending = false;
      if (!skipSubBlocks(&p)) break;
      at = p;
      continue;
    }
    break;
  }
  // The stream ends without its trailer.
  return s->frames > 0;
}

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

ImageMemRef Begin(const ImageMemServices* svc, ImageMemRef data) {
  ImageMemRef state;
  uint32_t size;
  const uint8_t* d = Bytes(svc, data, &size);
  if (d == nullptr || !Signature(d, size)) return state;
  svc->memAlloc(&state, 0, sizeof(GifState) + 16);
  if (svc->memIsNull(state)) return state;
  // Kept locked from begin to end: it holds the reader's address.
  svc->memLock(state);
  GifState* s = new (StateOf(svc, state)) GifState();
  ImageReaderUse(svc);
  int error = 0;
  s->reader = msgimg::GIF_Open(d, &error, size, kImageReaderAlloc);
  if (s->reader == nullptr || !Walk(d, size, s)) {
    if (s->reader != nullptr) msgimg::GIF_Close(&s->reader);
    svc->memUnlock(state);
    svc->memFree(0, state);
    return ImageMemRef{};
  }
  uint16_t count = 0;
  msgimg::GIF_FrameCount(s->reader, &count);
  if (count < s->frames) s->frames = count;
  s->width = msgimg::GIF_State(s->reader)->width;
  s->height = msgimg::GIF_State(s->reader)->height;
  s->frameDelay = -1;
  return state;
}

void End(const ImageMemServices* svc, ImageMemRef state) {
  if (svc->memIsNull(state)) return;
  GifState* s = StateOf(svc, state);
  ImageReaderUse(svc);
  msgimg::GIF_Close(&s->reader);
  svc->memUnlock(state);
  svc->memFree(0, state);
}

int Decode(const ImageMemServices* svc, ImageMemRef state, uint32_t* delay, int restart, ImageMemRef* pixels,
           ImageMemRef* mask, uint16_t, uint16_t, uint16_t*, uint16_t*) {
  *delay = 0;
  ImageBusy busy;
  if (svc->memIsNull(state)) return kImageMalformed;
  GifState* s = StateOf(svc, state);
  ImageReaderUse(svc);
  if (restart) {
    s->next = 0;
    s->loopsDone = 0;
    s->framesDrawn = 0;
  }
  bool appSeen = false;
  for (;;) {
    image_LayoutCalls().DecodeYield();
    if (s->next >= s->frames) {
      if (!s->trailer && !s->tailBlocks) return kImageEnded;
      if (s->loopCount == -1) return kImageEnded;
      if (s->loopCount > 0 && s->loopsDone >= static_cast<uint32_t>(s->loopCount)) return kImageEnded;
      ++s->loopsDone;
      s->framesDrawn = 0;
      s->next = 0;
      continue;
    }
    const Segment& seg = s->segments[s->next];
    appSeen = appSeen || seg.app;
    if (seg.gce) s->frameDelay = seg.delay;
    if (s->frameDelay > 0) *delay = 10u * static_cast<uint32_t>(s->frameDelay);
    break;
  }
  if (appSeen && s->frameDelay == -1) s->frameDelay = 0;

  const uint32_t w = s->width, h = s->height;
  const uint32_t maskRow = (w + 7) / 8;
  bool pixelsMade = false, maskMade = false;
  int result = ImageTakeOutput(svc, pixels, w * h * 2, &pixelsMade);
  if (result == kImageOk) result = ImageTakeOutput(svc, mask, h * maskRow, &maskMade);
  ImageMemRef work;
  if (result == kImageOk) {
    svc->memAlloc(&work, 0, kWorkArea);
    if (svc->memIsNull(work)) result = kImageNoMemory;
  }
  if (result == kImageOk) {
    if (msgimg::GIF_Decode(s->reader, s->next, static_cast<uint16_t>(w), static_cast<uint16_t>(h)) != 0) {
      result = kImageMalformed;
    } else {
      const uint8_t* picture = msgimg::GIF_State(s->reader)->picture;
      const bool keyed = (picture[3] & msgimg::kUpcColourKey) != 0;
      const uint16_t key = static_cast<uint16_t>(picture[12] << 8 | picture[13]);
      auto* out = static_cast<uint16_t*>(svc->memLock(*pixels));
      auto* bits = static_cast<uint8_t*>(svc->memLock(*mask));
      std::memset(bits, 0, h * maskRow);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint16_t v = msgimg::GetPixel(picture, y * w + x);
          out[y * w + x] = v;
          if (!keyed || v != key) bits[y * maskRow + x / 8] = static_cast<uint8_t>(bits[y * maskRow + x / 8] | 1u << (x % 8));
        }
      svc->memUnlock(*mask);
      svc->memUnlock(*pixels);
    }
    svc->memFree(0, work);
  }
  if (result != kImageOk) {
    if (pixelsMade) {
      svc->memFree(0, *pixels);
      svc->memSetNull(pixels);
    }
    if (maskMade) {
      svc->memFree(0, *mask);
      svc->memSetNull(mask);
    }
    *delay = 0;
    return result;
  }
  ++s->framesDrawn;
  ++s->next;
  const bool nextIsTrailer = s->next >= s->frames && s->trailer;
  if (s->next >= s->frames && !s->trailer && !s->tailBlocks) {
    // The data ends where another block should begin.
    if (!appSeen && s->framesDrawn <= 1) {
      *delay = 0;
      return kImageOk;
    }
  }
  if (appSeen || s->framesDrawn > 1 || !nextIsTrailer) {
    if (s->frameDelay == 0) *delay = 10;
    if (s->frameDelay == -1) *delay = 0;
    return kImageOk;
  }
  *delay = 0;
  return kImageOk;
}

}  // namespace

const ImageDecoderDesc kGifDecoder = {Detect, Info, Begin, Decode, End, "image/gif"};
