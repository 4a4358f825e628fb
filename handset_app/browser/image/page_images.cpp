// The pictures of a page through the decoder table: the first decoder
// whose detect takes a body is started on it, and its frames are decoded
// one call at a time.
#include <cstring>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/image/image_decoder.h"

namespace {

// The record sits in a HZN32 memory block and is copied in and out with memcpy. The decoder field
// is the row of ImageDecoders that took the body, and state is what that row's begin returned.
struct PageImage {
  uint32_t decoder;
  ImageMemRef data;
  ImageMemRef state;
};

PageImage* At(HZN32MID image) { return static_cast<PageImage*>(HZN32GetMIDData(image)); }

HZN32MID Open(HZN32MID body) {
  const ImageMemServices* svc = ImageMemServicesGet();
  if (body == kNoMID || svc->memAlloc == nullptr) return kNoMID;
  ImageMemRef data;
  data.handle = body;
  for (uint32_t k = 0; k < NumImageDecoders; ++k) {
    const ImageDecoderDesc* d = ImageDecoders[k];
    if (!d->detect(svc, data)) continue;
    uint16_t width = 0, height = 0;
    d->info(svc, data, &width, &height);
    // The first decoder that detects the body settles the choice: a zero or oversized side ends
    // the search, and later rows are not asked.
    if (width == 0 || height == 0 || width > kImageMaxSide || height > kImageMaxSide) return kNoMID;
    // The block for the record is made before begin, so a failure here leaves no decoder state to
    // end.
    HZN32MID image = HZN32AllocMID(sizeof(PageImage), 1);
    if (image == kNoMID) return kNoMID;
    ImageMemRef state = d->begin(svc, data);
    if (svc->memIsNull(state)) {
      HZN32FreeMID(image);
      return kNoMID;
    }
    // The body's use count is raised only once nothing can fail any more, so the returns above owe
    // it nothing. Close gives the count back.
    HZN32MemIncUseCount(body);
    PageImage record{k, data, state};
    std::memcpy(At(image), &record, sizeof record);
    return image;
  }
  return kNoMID;
}

int Frame(HZN32MID image, int restart, uint16_t reqWidth, uint16_t reqHeight, HZN32MID* pixels, HZN32MID* mask,
          uint16_t* width, uint16_t* height, uint32_t* delay) {
  *delay = 0;
  if (image == kNoMID) return kImageMalformed;
  PageImage record;
  std::memcpy(&record, At(image), sizeof record);
  const ImageMemServices* svc = ImageMemServicesGet();
  ImageMemRef px, mk;
  // The caller's handles go in as they are and come back whatever the result. The size is written
  // only on kImageOk.
  px.handle = *pixels;
  mk.handle = *mask;
  uint16_t w = 0, h = 0;
  const int result =
      ImageDecoders[record.decoder]->decode(svc, record.state, delay, restart, &px, &mk, reqWidth, reqHeight, &w, &h);
  *pixels = px.handle;
  *mask = mk.handle;
  if (result == kImageOk) {
    // Decoders that keep the full size leave the output sizes alone.
    if (w == 0 || h == 0) {
      uint16_t fw = 0, fh = 0;
      ImageDecoders[record.decoder]->info(svc, record.data, &fw, &fh);
      w = fw;
      h = fh;
    }
    *width = w;
    *height = h;
  }
  return result;
}

void Close(HZN32MID image) {
  if (image == kNoMID) return;
  PageImage record;
  std::memcpy(&record, At(image), sizeof record);
  const ImageMemServices* svc = ImageMemServicesGet();
  // The state ends before the body's count drops, since it may still refer to the body; the PNG
  // and WBMP states are the body itself.
  ImageDecoders[record.decoder]->end(svc, record.state);
  HZN32MemDecUseCount(record.data.handle);
  HZN32FreeMID(image);
}

}  // namespace

void ImagePageCallsInstall() {
  // Starting from the installed table keeps the entries other than these three as they were.
  BrowserNeighbours n = browser_Neighbours();
  n.PageImageOpen = Open;
  n.PageImageFrame = Frame;
  n.PageImageClose = Close;
  browser_InstallNeighbours(n);
}
