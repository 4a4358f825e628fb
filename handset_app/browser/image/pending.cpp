// Rows of the decoder table whose formats this build does not decode yet:
// they detect nothing, so the rows after them are asked.
#include "handset_app/browser/image/decoders.h"

namespace {

int DetectNone(const ImageMemServices*, ImageMemRef) { return 0; }
void InfoNone(const ImageMemServices*, ImageMemRef, uint16_t* width, uint16_t* height) {
  *width = 0;
  *height = 0;
}
ImageMemRef BeginNone(const ImageMemServices*, ImageMemRef) { return ImageMemRef{}; }
int DecodeNone(const ImageMemServices*, ImageMemRef, uint32_t* delay, int, ImageMemRef*, ImageMemRef*, uint16_t,
               uint16_t, uint16_t*, uint16_t*) {
  *delay = 0;
  return kImageMalformed;
}
void EndNone(const ImageMemServices*, ImageMemRef) {}

}  // namespace

const ImageDecoderDesc kGifDecoder = {DetectNone, InfoNone, BeginNone, DecodeNone, EndNone, "image/gif"};
