// The PNG decoder over libpng's read interface: every picture becomes 8-bit
// RGB (16-bit samples cut, low-bit grey expanded, samples unpacked, grey
// and palettes to RGB, a file gamma corrected for a screen gamma of 2.2,
// transparency to alpha and alpha stripped, interlace passes combined) and
// is written straight to the wanted size through a column table, pixels
// stored low byte first.
#pragma once

#include <cstdint>

#include "platform/msgcodecs/image_common.h"

namespace msgimg {

// Decoder codes.
inline constexpr int kPngLibraryError = 1;  // what libpng refused (damaged, too large)
inline constexpr int kPngNoMemory = 2;
inline constexpr int kPngBadSignature = 3;
inline constexpr int kPngNoData = 4;
inline constexpr int kPngBadSize = 5;  // a zero output size

struct PngDecoder;

// Null with error 4 for no data and 3 for data without the PNG signature.
// Otherwise the state, also when *error reports a failure after it was
// allocated: the caller closes it.
PngDecoder* PNG_InitDecoder(const uint8_t* data, int* error, uint32_t length, const Allocator& alloc);
ImageState* PNG_State(PngDecoder* decoder);
// The interlace passes libpng reads (1, or 7 for an interlaced picture).
int PNG_Passes(const PngDecoder* decoder);
// Decodes to the state's wanted size into its picture; the data given to
// PNG_InitDecoder must still be there.
int PNG_Decompress(PngDecoder* decoder);
// Releases the row buffer, the reader, libpng's structures, the picture
// and the state, and empties the slot.
void PNG_CloseDecoder(PngDecoder** slot);

}  // namespace msgimg
