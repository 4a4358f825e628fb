/*
 * Puts five picture decoders behind one class and converts their output to plain 16-bit pixels.
 * Open picks the decoder by object type and records it in kind_, with its handle in the untyped
 * state_; Delay, Decode and Close use kind_ to cast the handle back. Decode has the decoder scale
 * to the wanted size, then copies its picture out pixel by pixel. The free functions supply the
 * type, the fitted size and the frame time that a caller needs around these calls.
 */
#include "handset_app/MMI/mbox/mbox_image.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "platform/msgcodecs/image_bmp.h"
#include "platform/msgcodecs/image_common.h"
#include "platform/msgcodecs/image_gif.h"
#include "platform/msgcodecs/image_jpeg.h"
#include "platform/msgcodecs/image_png.h"
#include "platform/msgcodecs/image_wbmp.h"

namespace {

// kNone must stay 0, because open() and the member's initial value rely on it.
enum Kind : uint8_t { kNone = 0, kJpeg, kGif, kPng, kBmp, kWbmp };

void* Allocate(uint32_t size) { return std::malloc(size); }
void Release(void* block) { std::free(block); }
constexpr msgimg::Allocator kAlloc{Allocate, Release};

// Folds A to Z of s to lower case but takes e as it is, so e must be written in lower case.
bool EndsWith(const std::string& s, const char* e) {
  const size_t n = std::strlen(e);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char a = s[s.size() - n + i];
    if ((a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) != e[i]) return false;
  }
  return true;
}

}  // namespace

uint8_t sms6_ImageTypeOfName(const char* name) {
  if (name == nullptr) return 0;
  const std::string s(name);
  if (EndsWith(s, ".jpg") || EndsWith(s, ".jpeg") || EndsWith(s, ".jepg")) return mms_object::kJpeg;
  if (EndsWith(s, ".gif")) return mms_object::kGif;
  if (EndsWith(s, ".png")) return mms_object::kPng;
  if (EndsWith(s, ".bmp")) return mms_object::kBmp;
  // The dot keeps this apart from the test above: "a.wbmp" does not end in ".bmp".
  if (EndsWith(s, ".wbmp")) return mms_object::kWbmp;
  return 0;
}

// Cross-multiplying compares the two scales without fractions, and 16-bit sides cannot overflow
// the 32-bit products. For 640 by 480 in a 128 by 90 box, 57600 is less than 61440, so the height
// binds and the result is 120 by 90.
void sms6_FitSize(uint16_t w, uint16_t h, uint16_t bw, uint16_t bh, uint16_t* ow, uint16_t* oh) {
  *ow = w, *oh = h;
  if (w == 0 || h == 0 || (w <= bw && h <= bh)) return;
  // The smaller of the two scales, each side at least one pixel.
  if (static_cast<uint32_t>(w) * bh >= static_cast<uint32_t>(h) * bw) {
    *ow = bw;
    *oh = static_cast<uint16_t>(static_cast<uint32_t>(h) * bw / w);
  } else {
    *oh = bh;
    *ow = static_cast<uint16_t>(static_cast<uint32_t>(w) * bh / h);
  }
  // A very flat or narrow picture rounds down to 0: 1000 by 2 in a 128 by 90 box gives a height of
  // 0, raised to 1 here.
  if (*ow == 0) *ow = 1;
  if (*oh == 0) *oh = 1;
}

uint16_t sms6_FrameTimeOfDelay(uint16_t delay) {
  // Delay 20000 gives 2000 ms, while delay 7000 would give 70000 and is held at 65534 below.
  if (delay > 10000) return static_cast<uint16_t>(delay / 10);
  // 0xFFFF means a still picture: a longer time stops just short of it.
  const uint32_t ms = delay * 10u;
  return static_cast<uint16_t>(ms >= 0xFFFF ? 0xFFFE : ms);
}

MboxImage::~MboxImage() { Close(); }

bool MboxImage::Open(uint8_t type, const uint8_t* data, uint32_t size) {
  // Whatever was open is released first, so an object can be reused and a failed Open leaves it
  // closed.
  Close();
  if (data == nullptr || size == 0) return false;
  int error = 0;
  msgimg::ImageState* s = nullptr;
  switch (type) {
    case mms_object::kJpeg: {
      auto* d = msgimg::JPEG_Open(data, &error, size, 1, kAlloc);
      if (d == nullptr) return false;
      // Handle and kind are set together, and only once the handle is not null, because Close
      // picks the release call by kind_.
      state_ = d, kind_ = kJpeg, s = msgimg::JPEG_State(d);
      break;
    }
    case mms_object::kGif: {
      auto* d = msgimg::GIF_Open(data, &error, size, kAlloc);
      if (d == nullptr) return false;
      state_ = d, kind_ = kGif, s = msgimg::GIF_State(d);
      break;
    }
    case mms_object::kPng: {
      auto* d = msgimg::PNG_InitDecoder(data, &error, size, kAlloc);
      if (d == nullptr) return false;
      state_ = d, kind_ = kPng, s = msgimg::PNG_State(d);
      break;
    }
    case mms_object::kBmp: {
      auto* d = msgimg::BMP_Open(data, &error, size, kAlloc);
      if (d == nullptr) return false;
      state_ = d, kind_ = kBmp, s = msgimg::BMP_State(d);
      break;
    }
    case mms_object::kWbmp: {
      auto* d = msgimg::WBMP_Open(data, &error, size, kAlloc);
      if (d == nullptr) return false;
      state_ = d, kind_ = kWbmp, s = msgimg::WBMP_State(d);
      break;
    }
    default: return false;
  }
  type_ = type;
  data_ = data, size_ = size;
  frames_ = 1;
  // A GIF whose frames cannot be counted gets 0, which the next test refuses; callers may
  // therefore divide by frames().
  if (kind_ == kGif && msgimg::GIF_FrameCount(static_cast<msgimg::GifDecoder*>(state_), &frames_) != 0) frames_ = 0;
  // The decoder exists by now, so a refusal has to go through Close to free it.
  if (error != 0 || s == nullptr || s->width == 0 || s->height == 0 || frames_ == 0) {
    Close();
    return false;
  }
  width_ = s->width, height_ = s->height;
  return true;
}

// May be called repeatedly: with kNone nothing is released and the fields are just reset. The
// close calls get the address of a local copy, so state_ has to be cleared separately.
void MboxImage::Close() {
  switch (kind_) {
    case kJpeg: { auto* d = static_cast<msgimg::JpegDecoder*>(state_); msgimg::JPEG_Close(&d); break; }
    case kGif: { auto* d = static_cast<msgimg::GifDecoder*>(state_); msgimg::GIF_Close(&d); break; }
    case kPng: { auto* d = static_cast<msgimg::PngDecoder*>(state_); msgimg::PNG_CloseDecoder(&d); break; }
    case kBmp: { auto* d = static_cast<msgimg::BmpDecoder*>(state_); msgimg::BMP_Close(&d); break; }
    case kWbmp: { auto* d = static_cast<msgimg::WbmpDecoder*>(state_); msgimg::WBMP_Close(&d); break; }
    default: break;
  }
  kind_ = kNone;
  type_ = 0;
  state_ = nullptr;
  data_ = nullptr;
  size_ = 0;
  width_ = height_ = frames_ = 0;
}

uint16_t MboxImage::Delay(uint16_t frame) const {
  if (kind_ != kGif || frames_ <= 1) return 0;
  return msgimg::GIF_FrameDelay(static_cast<msgimg::GifDecoder*>(state_), static_cast<uint16_t>(frame % frames_));
}

bool MboxImage::Decode(uint16_t frame, uint16_t w, uint16_t h, uint8_t* out, size_t room, uint16_t transparent) {
  // Each pixel takes two bytes, so 120 by 90 needs 21600 bytes of room.
  if (kind_ == kNone || out == nullptr || w == 0 || h == 0 || static_cast<size_t>(w) * h * 2 > room) return false;
  int r = 0;
  msgimg::ImageState* s = nullptr;
  switch (kind_) {
    case kJpeg: {
      auto* d = static_cast<msgimg::JpegDecoder*>(state_);
      r = msgimg::JPEG_Decode(d, w, h), s = msgimg::JPEG_State(d);
      break;
    }
    case kGif: {
      auto* d = static_cast<msgimg::GifDecoder*>(state_);
      r = msgimg::GIF_Decode(d, static_cast<uint16_t>(frame % frames_), w, h), s = msgimg::GIF_State(d);
      break;
    }
    case kPng: {
      auto* d = static_cast<msgimg::PngDecoder*>(state_);
      s = msgimg::PNG_State(d);
      // The PNG decoder takes its target size from its state, so this must come before
      // PNG_Decompress.
      s->wantedWidth = w, s->wantedHeight = h;
      r = msgimg::PNG_Decompress(d);
      break;
    }
    case kBmp: {
      auto* d = static_cast<msgimg::BmpDecoder*>(state_);
      r = msgimg::BMP_Decode(d, w, h), s = msgimg::BMP_State(d);
      break;
    }
    case kWbmp: {
      auto* d = static_cast<msgimg::WbmpDecoder*>(state_);
      r = msgimg::WBMP_Decode(d, w, h), s = msgimg::WBMP_State(d);
      break;
    }
    default: return false;
  }
  const uint8_t* p = s != nullptr ? s->picture : nullptr;
  // The loop below reads w times h pixels, so a picture of another size is refused.
  if (r != 0 || p == nullptr || msgimg::PictureWidth(p) != w || msgimg::PictureHeight(p) != h) return false;
  const bool keyed = (p[3] & msgimg::kUpcColourKey) != 0;
  // The transparent colour lies high byte first in the picture's header, unlike the pixels written
  // below.
  const uint16_t key = static_cast<uint16_t>(p[12] << 8 | p[13]);
  for (uint32_t i = 0; i < static_cast<uint32_t>(w) * h; ++i) {
    uint16_t v = msgimg::GetPixel(p, i);
    if (keyed && v == key) v = transparent;
    // Low byte first: 0xF800 is written as 00 F8.
    out[2 * i] = static_cast<uint8_t>(v);
    out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return true;
}
