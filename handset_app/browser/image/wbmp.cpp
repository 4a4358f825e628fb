// The WBMP front-end: type 0 wireless bitmaps read by the platform's
// reader at their full size, delivered as 16-bit pixels.

#include "handset_app/browser/image/decoders.h"
#include "platform/msgcodecs/image_wbmp.h"

namespace {

// The reader opened over the data; null when it is not a usable WBMP.
msgimg::WbmpDecoder* Open(const ImageMemServices* svc, ImageMemRef ref, int* error) {
  *error = msgimg::kWbmpBadData;
  // The error is already set to bad data, so a null reference reports as malformed and not as a
  // lack of memory.
  if (svc->memIsNull(ref)) return nullptr;
  ImageReaderUse(svc);
  const auto* d = static_cast<const uint8_t*>(svc->memAddress(ref));
  msgimg::WbmpDecoder* r = msgimg::WBMP_Open(d, error, svc->memSize(ref), kImageReaderAlloc);
  if (r == nullptr) return nullptr;
  const msgimg::ImageState* s = msgimg::WBMP_State(r);
  if (s->width > kImageMaxSide || s->height > kImageMaxSide) {
    // An oversized picture is refused here. The return of r below counts on WBMP_Close having set
    // it to null through its address.
    msgimg::WBMP_Close(&r);
    *error = msgimg::kWbmpBadData;
  }
  return r;
}

int Detect(const ImageMemServices* svc, ImageMemRef ref) {
  int error;
  // Opening is the whole test; the reader is closed again at once, and Info and Decode each open
  // their own.
  msgimg::WbmpDecoder* r = Open(svc, ref, &error);
  if (r == nullptr) return 0;
  msgimg::WBMP_Close(&r);
  return 1;
}

void Info(const ImageMemServices* svc, ImageMemRef ref, uint16_t* width, uint16_t* height) {
  *width = 0;
  *height = 0;
  int error;
  msgimg::WbmpDecoder* r = Open(svc, ref, &error);
  if (r == nullptr) return;
  *width = msgimg::WBMP_State(r)->width;
  *height = msgimg::WBMP_State(r)->height;
  msgimg::WBMP_Close(&r);
}

// The retained data serves as the state, and End drops that reference.
ImageMemRef Begin(const ImageMemServices* svc, ImageMemRef ref) {
  svc->memRetain(ref);
  return ref;
}

void End(const ImageMemServices* svc, ImageMemRef state) { svc->memRelease(0, state); }

int Decode(const ImageMemServices* svc, ImageMemRef state, uint32_t* delay, int, ImageMemRef* pixels, ImageMemRef*,
           uint16_t, uint16_t, uint16_t*, uint16_t*) {
  *delay = 0;
  image_LayoutCalls().DecodeYield();
  // The data stays locked until the reader is closed, because the reader was opened over its
  // address. Each path below runs on to the single unlock at the end.
  svc->memLockData(state);
  int error;
  msgimg::WbmpDecoder* r = Open(svc, state, &error);
  int result = kImageOk;
  if (r == nullptr) {
    result = error == msgimg::kWbmpNoMemory ? kImageNoMemory : kImageMalformed;
  } else {
    msgimg::ImageState* s = msgimg::WBMP_State(r);
    const uint16_t w = s->width, h = s->height;
    const int code = msgimg::WBMP_Decode(r, w, h);
    // A decode that reports success but leaves no picture counts as malformed.
    if (code != 0 || s->picture == nullptr) {
      result = code == msgimg::kWbmpNoMemory ? kImageNoMemory : kImageMalformed;
    } else {
      // The flag goes unused because nothing can fail once the output is taken, so there is never
      // a new buffer to give back.
      bool made;
      result = ImageTakeOutput(svc, pixels, static_cast<uint32_t>(w) * h * 2, &made);
      if (result == kImageOk) {
        auto* out = static_cast<uint16_t*>(svc->memLock(*pixels));
        // The cast matters: two 16-bit sides are multiplied as int otherwise, which large values
        // would overflow. Pixels are copied one by one in index order.
        for (uint32_t i = 0; i < static_cast<uint32_t>(w) * h; ++i) out[i] = msgimg::GetPixel(s->picture, i);
        svc->memUnlock(*pixels);
      }
    }
    msgimg::WBMP_Close(&r);
  }
  svc->memUnlock(state);
  return result;
}

}  // namespace

const ImageDecoderDesc kWbmpDecoder = {Detect, Info, Begin, Decode, End, "image/vnd.wap.wbmp"};
