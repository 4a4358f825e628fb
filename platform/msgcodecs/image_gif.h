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

}  // namespace msgimg
