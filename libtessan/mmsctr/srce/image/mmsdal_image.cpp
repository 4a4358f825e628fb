/*
 * Routes picture requests by object type to the codecs of ImageCodecTable and turns pictures into
 * bounded 16-bit LCD bitmaps. The engine enters through the lambdas of mmsdal_FillImageOps, which
 * adapt its arguments to the Device functions; these check pointers and sizes before a codec runs.
 * A conversion measures the picture, fits it to a box, has the codec decode it and copies the rows
 * out as packed native pixels. A failed conversion with usable arguments leaves a generated error
 * picture instead. Calls share the codec context in gp_ImageCodecInfo and the error block, which
 * is refilled under a mutex.
 */
#include "libtessan/mmsctr/srce/image/mmsdal_image.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"

// The lookup takes the first row whose type matches, so a type must appear once. BMP has no bitmap
// decoder: it can be measured and rendered, but DeviceImageGet answers ENotSupported for it and a
// conversion to LCD ends in the error image.
const ImageCodecEntry ImageCodecTable[5] = {
    {mms_object::kJpeg, JPEGImageGetParameters, JPEGImageGet, JPEGImageRender, JPEGImageDeallocate},
    {mms_object::kGif, GIFImageGetParameters, GIFImageGet, GIFImageRender, GIFImageDeallocate},
    {mms_object::kWbmp, WBMPImageGetParameters, WBMPImageGet, WBMPImageRender, WBMPImageDeallocate},
    {mms_object::kPng, PNGImageGetParameters, PNGImageGet, PNGImageRender, PNGImageDeallocate},
    {mms_object::kBmp, BMPImageGetParameters, nullptr, BMPImageRender, BMPImageDeallocate},
};

// One context serves all conversions. It outlives a call unless that call passes freeContext 1,
// and the release then goes to the codec of that call's type.
void* gp_ImageCodecInfo = nullptr;

namespace {

constexpr int kHeader = 16;
constexpr uint16_t kSide = kMmsErrorImageSide;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kGrey = 0x8410;
constexpr uint16_t kRed = 0xF800;
// The letters 'C' and 'F' that open the block, as one number.
constexpr uint16_t kErrorTag = 0x4346;
// Pixels low byte first.
constexpr uint8_t kLowFirst = 1;
constexpr uint8_t kTransparent = 2;

std::mutex g_errorMu;
uint8_t g_errorBlock[kMmsLcdBufferBytes];
MmsBitStruct g_errorBits{};

void Put16Big(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Fills the shared block and its descriptor, as on every request.
void FillErrorImage() {
  // Only 16 + 34 * 34 * 2 = 2328 of the 0x8800 bytes are filled below; the rest stays zero.
  std::memset(g_errorBlock, 0, sizeof g_errorBlock);
  uint8_t* h = g_errorBlock;
  h[0] = 'C';
  h[1] = 'F';
  h[2] = 16;
  h[3] = kLowFirst;
  // Header numbers are stored high byte first although the pixels go low byte first. The stride is
  // 34 * 2 = 68 bytes.
  Put16Big(h + 4, kSide * 2);
  Put16Big(h + 6, kSide);
  Put16Big(h + 8, kSide);
  uint16_t pixels[kSide * kSide];
  mms1_48GetMmsDecodingErrorImage(pixels);
  for (int k = 0; k < kSide * kSide; ++k) {
    g_errorBlock[kHeader + 2 * k] = static_cast<uint8_t>(pixels[k]);
    g_errorBlock[kHeader + 2 * k + 1] = static_cast<uint8_t>(pixels[k] >> 8);
  }
  g_errorBits = MmsBitStruct{};
  g_errorBits.magic = kErrorTag;
  g_errorBits.bitsPerPixel = 16;
  g_errorBits.flags = kLowFirst;
  // This engine reads the field as the row stride.
  g_errorBits.bytesPerRow = kSide * 2;
  g_errorBits.width = kSide;
  g_errorBits.height = kSide;
  g_errorBits.buffer = g_errorBlock;
}

// Reports the full 34 x 34 rectangle whatever the draw call answers. The draw entry must already
// be in the device table, since mmsdal_FillImageOps does not set it.
void DrawErrorImage(const ImagePosition* pos, ImageOutRect* drawn) {
  const MmsBitStruct* bits = mmsdal_ErrorImage();
  const MmsDevicePoint at{pos->x, pos->y};
  (void)mms_DeviceOps().DeviceDrawMMSBitStruct(&at, bits);
  if (drawn != nullptr) *drawn = ImageOutRect{pos->x, pos->y, kSide, kSide};
}

// Integer division can take a thin side down to 0, and a later division or decode needs at least
// 1; the upper bound keeps the cast from wrapping.
uint16_t AtLeastOne(uint64_t v) { return static_cast<uint16_t>(std::clamp<uint64_t>(v, 1, 0xFFFF)); }

bool InTable(uint32_t type) { return mmsdal_CodecOf(type) != nullptr; }

// No picture is decoded to more pixels than an LCD buffer holds.
bool Decodable(const ImageSize& size) {
  // One side is widened first, so the product of two 16-bit sides cannot overflow. The limit is
  // 0x8800 / 2 = 17408 pixels, and a zero side is refused too.
  const uint32_t pixels = uint32_t{size.height} * size.width;
  return pixels != 0 && pixels <= kMmsLcdBufferBytes / 2;
}

uint16_t Pixel(const uint8_t* p, bool lowFirst) {
  return lowFirst ? static_cast<uint16_t>(p[1] << 8 | p[0]) : static_cast<uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace

const ImageCodecEntry* mmsdal_CodecOf(uint32_t type) {
  for (const ImageCodecEntry& e : ImageCodecTable) {
    if (e.type == type) return &e;
  }
  return nullptr;
}

void mms1_48GetMmsDecodingErrorImage(uint16_t* pixels) {
  if (pixels == nullptr) return;
  // A grey frame with a red cross on white.
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint16_t c = kWhite;
      if (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1) c = kGrey;
      const int d = x - y;
      // d is 0 on the falling diagonal and e on the rising one, which gives strokes three pixels
      // wide. In row 10 the red pixels are x = 9 to 11 and 22 to 24; the limits 7 to 26 on x keep
      // the cross clear of the frame.
      const int e = x + y - (kSide - 1);
      if (x > 6 && x < kSide - 7 && ((d >= -1 && d <= 1) || (e >= -1 && e <= 1))) c = kRed;
      pixels[y * kSide + x] = c;
    }
  }
}

const MmsBitStruct* mmsdal_ErrorImage() {
  std::lock_guard<std::mutex> lock(g_errorMu);
  FillErrorImage();
  return &g_errorBits;
}

uint32_t DeviceImageGetParameters(const uint8_t* data, uint32_t type, ImageSize* size, uint16_t* depth,
                                  uint16_t* frames, uint16_t* loops, uint32_t length) {
  if (data == nullptr || size == nullptr) return EBadArgument;
  const ImageCodecEntry* e = mmsdal_CodecOf(type);
  if (e == nullptr) return ENotSupported;
  return e->getParameters(data, type, size, depth, frames, loops, length);
}

// Unlike rendering, a failure here draws nothing: the caller gets the status and must supply its
// own substitute. The size is the one to decode at, so it is checked against the LCD buffer before
// the codec sees it.
uint32_t DeviceImageGet(const uint8_t* data, uint32_t type, const ImageSize* size, const ImagePosition* region,
                        uint16_t frame, uint8_t flag, uint16_t* delay, ImageOutRect* out, void** context,
                        uint32_t length, uint8_t** bitmap) {
  if (data == nullptr || size == nullptr || region == nullptr || bitmap == nullptr) return EBadArgument;
  const ImageCodecEntry* e = mmsdal_CodecOf(type);
  if (e == nullptr || e->get == nullptr) return ENotSupported;
  if (!Decodable(*size)) return EInvalidMediaType;
  return e->get(data, type, size, nullptr, region, frame, flag, delay, out, context, length, bitmap);
}

uint32_t DeviceImageRender(const uint8_t* data, uint32_t type, const ImageSize* size, const void* destination,
                           const ImagePosition* pos, uint16_t frame, uint8_t flags, uint16_t* status,
                           ImageOutRect* drawn, void** context, uint32_t length) {
  (void)status;
  if (data == nullptr || size == nullptr || destination == nullptr || pos == nullptr) return EBadArgument;
  // Type 0 is answered before the table lookup, which would refuse it, and counts as success.
  if (type == 0) {
    DrawErrorImage(pos, drawn);
    return ENoError;
  }
  const ImageCodecEntry* e = mmsdal_CodecOf(type);
  // A type outside the table returns here with nothing drawn, unlike a codec failure.
  if (e == nullptr) return ENotSupported;
  const uint32_t result = !Decodable(*size) ? EInvalidMediaType : e->render(data, type, size, destination, pos, frame, flags, status, drawn, context, length);
  // ECodecInComplete is passed on without the error image, so what the codec has drawn so far is
  // not covered.
  if (result != ENoError && result != ECodecInComplete) DrawErrorImage(pos, drawn);
  return result;
}

uint32_t DeviceImageDeallocate(void** context, uint32_t type) {
  if (context == nullptr) return EBadArgument;
  const ImageCodecEntry* e = mmsdal_CodecOf(type);
  if (e == nullptr) return ENotSupported;
  return e->deallocate(context, type);
}

void DeviceGetImageScalingRules(int* rule) {
  if (rule != nullptr) *rule = kMmsDeviceScalingRule;
}

// Works out the new size in 64 bits and rounds down. With rule 1 a 100 x 400 picture (width first)
// in a 50 x 60 box becomes 50 x 200, as the box height is not looked at. Rule 2 then sees 200 > 60
// and gives 15 x 60. Any rule other than 1 and 2 keeps the image size.
uint32_t ScaleSize(ImageSize* out, const ImageSize& image, const ImageSize& box, int rule) {
  if (out == nullptr) return EBadArgument;
  if (image.height == 0 || image.width == 0 || box.height == 0 || box.width == 0) return EBadArgument;
  uint64_t w = image.width;
  uint64_t h = image.height;
  if (rule == 1 || rule == 2) {
    const bool keep = rule == 1 ? image.width < box.width : image.width < box.width && image.height < box.height;
    if (!keep) {
      w = box.width;
      h = uint64_t{box.width} * image.height / image.width;
      if (rule == 2 && h > box.height) {
        h = box.height;
        w = uint64_t{box.height} * image.width / image.height;
      }
    }
  }
  out->width = AtLeastOne(w);
  out->height = AtLeastOne(h);
  return ENoError;
}

uint32_t DeviceImageGetScaledSize(const uint8_t* data, uint32_t type, const ImageSize& box, ImageSize* out,
                                  uint32_t length) {
  // The type is tested before the data, so an unknown type gives ENotSupported even with null
  // data.
  if (!InTable(type)) return ENotSupported;
  if (data == nullptr) return EBadArgument;
  ImageSize image{};
  const uint32_t status = DeviceImageGetParameters(data, type, &image, nullptr, nullptr, nullptr, length);
  if (status != ENoError) return status;
  return ScaleSize(out, image, box, kMmsDeviceScalingRule);
}

uint32_t DeviceImageGetScaledSizeWithFit(const uint8_t* data, uint32_t type, const ImageSize& box, ImageSize* out,
                                         uint32_t length, int) {
  return DeviceImageGetScaledSize(data, type, box, out, length);
}

// Reduces only: a picture inside the box keeps its size. With rule 2, 640 x 480 in a 128 x 90 box
// first becomes 128 x 96, then, as 96 > 90, 120 x 90. Without rule 2 the height may stay above the
// box.
void mmsdal1_23MmsImageScaledSize(uint16_t width, uint16_t height, uint16_t* outWidth, uint16_t* outHeight,
                                  uint16_t boxWidth, uint16_t boxHeight, int rule) {
  if (outWidth == nullptr || outHeight == nullptr) return;
  if (width <= boxWidth && height <= boxHeight) {
    *outWidth = width;
    *outHeight = height;
    return;
  }
  // A zero side would divide by zero below, so the sides are only cut to the box here.
  if (width == 0 || height == 0) {
    *outWidth = std::min(width, boxWidth);
    *outHeight = std::min(height, boxHeight);
    return;
  }
  uint64_t w = std::min(width, boxWidth);
  uint64_t h = w * height / width;
  if (rule == 2 && h > boxHeight) {
    h = boxHeight;
    w = h * width / height;
  }
  *outWidth = AtLeastOne(w);
  *outHeight = AtLeastOne(h);
}

// Expects a destination of kMmsLcdBufferBytes and non-null size pointers;
// mmsdal1_17ConvertImageToLcd checks the buffers and passes its own locals. The codec context is
// left in gp_ImageCodecInfo for the caller to release.
uint32_t mmsdal1_25ImageConvertUseSoftwareDecoder(const uint8_t* data, uint8_t* destination, uint16_t frame,
                                                  uint32_t type, uint32_t length, uint16_t* width, uint16_t* height,
                                                  uint8_t conversion) {
  std::memset(destination, 0, kMmsLcdBufferBytes);
  ImageSize image{};
  uint32_t status = DeviceImageGetParameters(data, type, &image, nullptr, nullptr, nullptr, length);
  if (status != ENoError) return status;
  // ImageSize holds the height first: this box is 90 high and 128 wide.
  ImageSize box{90, 128};
  if (conversion == kMmsConvertThumbnail) {
    box = ImageSize{39, 40};
  } else if (conversion == 3 || conversion == 4) {
    box = ImageSize{96, 128};
  }
  ImageSize fitted{};
  // Rule 2 bounds both sides here because the next step applies the device rule, which looks at
  // the width alone. A 100 x 400 picture is fitted to 22 x 90, and the width 22 then gives the
  // final 22 x 88.
  mmsdal1_23MmsImageScaledSize(image.width, image.height, &fitted.width, &fitted.height, box.width, box.height, 2);
  ImageSize size{};
  status = DeviceImageGetScaledSizeWithFit(data, type, fitted, &size, length, 2);
  if (status != ENoError) return status;
  // Very thin pictures can still be too large: 1 x 20000 cannot go below width 1, so the device
  // rule keeps its height, and 40000 bytes exceed 0x8800. An exact fit is refused as well, because
  // the closing zero byte needs room.
  if (uint32_t{size.width} * size.height * 2 >= kMmsLcdBufferBytes) {
    *width = kSide;
    *height = kSide;
    return ENotSupported;
  }
  const ImagePosition at{0, 0};
  ImageOutRect out{};
  uint8_t* bitmap = nullptr;
  status = DeviceImageGet(data, type, &size, &at, frame, 0, nullptr, &out, &gp_ImageCodecInfo, length, &bitmap);
  // A codec that reports success without a bitmap counts as a failure.
  if (status != ENoError || bitmap == nullptr) {
    std::memset(destination, 0, kMmsLcdBufferBytes);
    return status != ENoError ? status : EBadArgument;
  }
  MmsBitStruct bits{};
  ImageBufferToBitStruct(bitmap, &bits);
  // The codec decodes at the size asked; a picture of any other size is
  // not copied past what was asked.
  const uint16_t w = std::min(bits.width, size.width);
  const uint16_t h = std::min(bits.height, size.height);
  // A row shorter than w pixels would make the copy read into the next row and, at the last one,
  // past the picture.
  if (bits.bytesPerRow < uint32_t{w} * 2) {
    std::memset(destination, 0, kMmsLcdBufferBytes);
    return EBadArgument;
  }
  const bool lowFirst = (bits.flags & kLowFirst) != 0;
  const bool keyed = (bits.flags & kTransparent) != 0;
  // The key is put together high byte first, then compared with pixels already brought to native
  // order.
  const uint16_t key = static_cast<uint16_t>(bits.colourKey[0] << 8 | bits.colourKey[1]);
  auto* px = reinterpret_cast<uint16_t*>(destination);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = bitmap + kHeader + y * bits.bytesPerRow;
    for (uint32_t x = 0; x < w; ++x) {
      uint16_t c = Pixel(row + 2 * x, lowFirst);
      // The output has no key of its own, so transparent pixels become white.
      if (keyed && c == key) c = kWhite;
      // Rows are packed w pixels apart, without the padding that the codec's stride may hold.
      std::memcpy(px + y * w + x, &c, sizeof c);
    }
  }
  // The size check above keeps this offset inside the buffer.
  destination[uint32_t{w} * h * 2] = 0;
  *width = w;
  *height = h;
  return ENoError;
}

// On failure the status is returned together with the 34 x 34 picture and its size, so a caller
// may show the result without looking at the status.
uint32_t mmsdal1_17ConvertImageToLcd(const uint8_t* data, uint8_t* destination, uint16_t frame, uint32_t type,
                                     uint32_t length, uint16_t* width, uint16_t* height, uint16_t,
                                     uint8_t conversion, uint8_t freeContext) {
  uint16_t w = 0;
  uint16_t h = 0;
  // The exception: with no data or no destination, nothing is drawn and the size is 0 x 0.
  if (data == nullptr || destination == nullptr || length == 0) {
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    return ENotSupported;
  }
  uint32_t result = ENotSupported;
  if (InTable(type)) {
    result = mmsdal1_25ImageConvertUseSoftwareDecoder(data, destination, frame, type, length, &w, &h, conversion);
    // The release comes after the copy, since the bitmap belongs to the codec, and it runs after a
    // failed decode too. Other freeContext values keep the context for a later call.
    if (freeContext == 1) {
      const uint32_t released = DeviceImageDeallocate(&gp_ImageCodecInfo, type);
      // A failed decode stays a failure whatever the release answers.
      if (result == ENoError) result = released;
    }
  }
  // A failed release also lands here and replaces a picture that was decoded well.
  if (result != ENoError) {
    w = kSide;
    h = kSide;
    std::memset(destination, 0, kMmsLcdBufferBytes);
    uint16_t pixels[kSide * kSide];
    mms1_48GetMmsDecodingErrorImage(pixels);
    std::memcpy(destination, pixels, sizeof pixels);
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return result;
}

// An odd last byte stays where it is: length 5 swaps bytes 0 and 1, then 2 and 3.
void mmsdal1_16SwapHighByteLowByte(uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr) return;
  for (uint32_t k = 0; k + 1 < length; k += 2) std::swap(buffer[k], buffer[k + 1]);
}

void mmsdal_FillImageOps(MmsDeviceOps* ops) {
  if (ops == nullptr) return;
  // Refills the shared block first; the pointer returned is to its 16-byte header, not to the
  // pixels.
  ops->DeviceGetResource = [](int) -> const void* {
    mmsdal_ErrorImage();
    return g_errorBlock;
  };
  ops->DeviceGetImageScalingRules = DeviceGetImageScalingRules;
  ops->DeviceImageDeallocate = [](void* state, int type) -> int {
    return static_cast<int>(DeviceImageDeallocate(static_cast<void**>(state), static_cast<uint32_t>(type)));
  };
  // The size goes out only on success, height before width, and either pointer may be null.
  ops->DeviceImageGetParameters = [](const uint8_t* data, uint32_t type, uint16_t* height, uint16_t* width,
                                     uint16_t* frames, uint16_t* loops, uint32_t length) -> uint32_t {
    ImageSize size{};
    const uint32_t status = DeviceImageGetParameters(data, type, &size, nullptr, frames, loops, length);
    if (status != ENoError) return status;
    if (height != nullptr) *height = size.height;
    if (width != nullptr) *width = size.width;
    return ENoError;
  };
  ops->DeviceImageGetScaledSize = [](const uint8_t* data, uint32_t type, uint32_t box, uint16_t* height,
                                     uint16_t* width, uint32_t length) -> uint32_t {
    ImageSize size{};
    // The box is packed with the height in the upper half: 0x005A0080 is 90 high and 128 wide.
    const ImageSize b{static_cast<uint16_t>(box >> 16), static_cast<uint16_t>(box)};
    const uint32_t status = DeviceImageGetScaledSize(data, type, b, &size, length);
    if (status != ENoError) return status;
    if (height != nullptr) *height = size.height;
    if (width != nullptr) *width = size.width;
    return ENoError;
  };
  ops->DeviceImageRender = [](const uint8_t* data, uint32_t type, uint16_t height, uint16_t width, int16_t x,
                              int16_t y, uint16_t frame, uint8_t first, uint16_t* delay, void** decoder,
                              uint32_t length) -> uint32_t {
    // Static, so the rectangle of one call is still there at the next; a nonzero `first` empties
    // it.
    static ImageOutRect drawn{};
    if (first != 0) drawn = ImageOutRect{};
    const ImageSize size{height, width};
    const ImagePosition at{x, y};
    // The engine counts frames from 1, the codecs from 0.
    const uint16_t codecFrame = frame > 0 ? static_cast<uint16_t>(frame - 1) : 0;
    return DeviceImageRender(data, type, &size, &drawn, &at, codecFrame, first, delay, &drawn, decoder, length);
  };
}
