// JPEG pictures over libjpeg: a header reader (size, and whether an APP0
// segment follows the leading JFIF one, as a JFIF extension does), and a
// decoder of the picture or of its thumbnail that decodes at the smallest
// DCT scale (M/8) that covers the wanted size and samples the rest by
// nearest neighbour. Thumbnails: a JFIF extension (JFXX) segment's JPEG,
// palette or RGB thumbnail, else the JFIF segment's own RGB one. The
// decoded picture's pixels are stored high byte first.
#pragma once

#include <cstdint>

#include "platform/msgcodecs/image_common.h"

namespace msgimg {

// Decoder codes.
inline constexpr int kJpegBadArgument = 1;  // no data, or a zero output size
inline constexpr int kJpegBadData = 3;      // not a JPEG, damaged, too large, a colour space not read
inline constexpr int kJpegNoThumbnail = 7;  // the thumbnail asked for is not there
inline constexpr int kJpegNoMemory = 11;

// The frame that asks for the thumbnail.
inline constexpr uint16_t kJpegThumbnailFrame = 2;

struct JpegHeader {
  uint16_t width = 0;
  uint16_t height = 0;
  bool app0AfterJfif = false;
};
int JPEG_ReadHeader(const uint8_t* data, uint32_t length, JpegHeader* header);

// Where the APP0 segments put a thumbnail.
enum class JpegThumbnailKind { kNone, kJpeg, kPalette, kRgb };
struct JpegThumbnail {
  JpegThumbnailKind kind = JpegThumbnailKind::kNone;
  uint16_t width = 0;   // for kPalette and kRgb
  uint16_t height = 0;  // for kPalette and kRgb
  const uint8_t* palette = nullptr;  // 256 RGB triples, for kPalette
  const uint8_t* data = nullptr;     // a JPEG stream, indices or RGB triples
  uint32_t length = 0;
  bool fromExtension = false;  // a JFXX segment, not the JFIF one
};
// The markers up to the first scan: the thumbnail, and whether an APP0
// segment follows the leading JFIF one. False when the markers are damaged.
bool JPEG_FindThumbnail(const uint8_t* data, uint32_t length, JpegThumbnail* thumbnail, bool* app0AfterJfif);

struct JpegDecoder;

// Frame kJpegThumbnailFrame opens the thumbnail, any other the picture.
JpegDecoder* JPEG_Open(const uint8_t* data, int* error, uint32_t length, uint16_t frame, const Allocator& alloc);
ImageState* JPEG_State(JpegDecoder* decoder);
// Decodes from the data Open was given, which must still be there.
int JPEG_Decode(JpegDecoder* decoder, uint16_t width, uint16_t height);
void JPEG_Close(JpegDecoder** slot);

}  // namespace msgimg
