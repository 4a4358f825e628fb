// GIF pictures and animations over giflib. Opening reads every frame's
// colour indices (within the bounds of image_common.h); a frame is then
// composed on the canvas as GIF89a's disposal methods say and sampled
// straight to the wanted size by nearest neighbour. Pixels are stored low
// byte first; an animation, or a picture with a transparent colour, has a
// colour key (a 5-6-5 value no palette entry takes) where the canvas shows
// nothing.
#pragma once

#include <cstdint>

#include "platform/msgcodecs/image_common.h"

namespace msgimg {

// Decoder codes.
inline constexpr int kGifBadMedia = 3;     // not a GIF, damaged, too large
inline constexpr int kGifNoMemory = 4;
inline constexpr int kGifBadCommand = 7;   // a frame index past the last, a zero output size
inline constexpr int kGifNoData = 11;      // no data, or no frame in it

struct GifDecoder;

GifDecoder* GIF_Open(const uint8_t* data, int* error, uint32_t length, const Allocator& alloc);
// width and height are the canvas's.
ImageState* GIF_State(GifDecoder* decoder);
int GIF_FrameCount(const GifDecoder* decoder, uint16_t* count);
// The NETSCAPE2.0 loop count (0: for ever); 1 when the file has none.
int GIF_LoopCount(const GifDecoder* decoder, uint16_t* loops);
// The first frame's disposal method (0 to 7).
uint16_t GIF_Disposal(const GifDecoder* decoder);
// The delay of frame `index` in hundredths of a second.
uint16_t GIF_FrameDelay(const GifDecoder* decoder, uint16_t index);
// Composes frame `index` and samples it into the state's picture.
int GIF_Decode(GifDecoder* decoder, uint16_t index, uint16_t width, uint16_t height);
// The frame the state's picture holds; 0xFFFF before any decode.
uint16_t GIF_CurrentFrame(const GifDecoder* decoder);
void GIF_Close(GifDecoder** slot);

// ---- The record stream, for callers that compose frames themselves ----
//
// The blocks of the data one at a time: the next record's kind, an
// extension's graphic control or loop count, an image's descriptor and its
// colour indices in stream order, and a rewind to the first block.

struct GifStream;

// The logical screen.
struct GifScreen {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t background = 0;     // index into the global palette
  uint16_t paletteSize = 0;   // 0: no global palette
  uint8_t palette[256][3] = {};
};

inline constexpr int kGifRecordImage = 2;
inline constexpr int kGifRecordExtension = 3;
inline constexpr int kGifRecordTrailer = 4;

// One extension, all its sub-blocks read.
struct GifExtension {
  uint8_t label = 0;
  // A graphic control (label 0xF9, a block of 4 bytes or more).
  bool control = false;
  uint8_t disposal = 0;       // 0 to 7
  uint16_t delay = 0;         // hundredths of a second, as stored
  int16_t transparent = -1;   // the transparent index, -1 none
  // An application extension (label 0xFF) named "NETSCAPE2.0" or
  // "ANIMEXTS1.0"; loopFound when its next sub-block has 3 bytes.
  bool application = false;
  bool loopFound = false;
  uint16_t loopCount = 0;
};

// One image's descriptor; the palette is the local one or else the global.
struct GifImage {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  uint16_t paletteSize = 0;
  uint8_t palette[256][3] = {};
};

// Opens the stream over data (kept by the caller) at its first block; null
// with a kGif* code in *error.
GifStream* GIF_StreamOpen(const uint8_t* data, uint32_t length, const Allocator& alloc, int* error);
const GifScreen* GIF_StreamScreen(const GifStream* stream);
// Back to the first block; 0 or a kGif* code (the stream is then unusable).
int GIF_StreamRewind(GifStream* stream);
// The next record's kind (kGifRecord*); 0 or kGifBadMedia (also at the end
// of the data).
int GIF_StreamNextRecord(GifStream* stream, int* kind);
// After kGifRecordExtension: the whole extension; 0 or kGifBadMedia.
int GIF_StreamReadExtension(GifStream* stream, GifExtension* out);
// After kGifRecordImage: its descriptor; 0 or kGifBadMedia (a side of 0).
int GIF_StreamReadImage(GifStream* stream, GifImage* out);
// The image's next `count` colour indices in stream order (rows in their
// interlace passes); 0 or kGifBadMedia (damaged or missing data).
int GIF_StreamReadPixels(GifStream* stream, uint8_t* out, uint32_t count);
void GIF_StreamClose(GifStream** slot);

}  // namespace msgimg
