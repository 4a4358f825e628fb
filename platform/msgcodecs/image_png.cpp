/*
 * Decodes a PNG held in memory into a 16-bit RGB565 picture of the size the caller asks for.
 * PNG_InitDecoder reads the header, which fixes the source size and the row buffer; the wanted
 * size then goes into the state that PNG_State returns, and PNG_Decompress reads and scales row by
 * row. Errors inside libpng leave by longjmp to the setjmp in ReadHeader or ReadRows and come back
 * as return codes. A successful decode releases the reading structures at once, and
 * PNG_CloseDecoder frees whatever is left.
 */
#include "platform/msgcodecs/image_png.h"

#include <png.h>

#include <cstring>
#include <new>

namespace msgimg {

namespace {

struct Reader {
  const uint8_t* data;
  uint32_t length;
  uint32_t at;
};

}  // namespace

struct PngDecoder {
  ImageState state;
  Allocator alloc{};
  png_structp png = nullptr;
  png_infop info = nullptr;
  Reader* reader = nullptr;
  uint8_t* row = nullptr;
  uint32_t rowBytes = 0;
  int passes = 1;
  uint16_t* columns = nullptr;
};

namespace {

constexpr size_t kSignature = 8;

// libpng requires its error handler not to return. The jump lands in the setjmp set last, so
// ReadHeader and ReadRows each set their own.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t want) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // at never passes length, so the subtraction cannot wrap. With length 100 and at 96, a request
  // for 8 bytes exceeds the 4 left and ends the decode.
  if (want > r->length - r->at) png_error(png, "cut short");
  std::memcpy(out, r->data + r->at, want);
  r->at += static_cast<uint32_t>(want);
}

// The release that decoding and closing share: the row buffer, the reader
// and libpng's structures.
void ReleaseReading(PngDecoder* d) {
  if (d->row != nullptr) d->alloc.release(d->row);
  d->row = nullptr;
  if (d->reader != nullptr) d->alloc.release(d->reader);
  d->reader = nullptr;
  if (d->png != nullptr) png_destroy_read_struct(&d->png, d->info != nullptr ? &d->info : nullptr, nullptr);
  d->png = nullptr;
  d->info = nullptr;
}

int ReadHeader(PngDecoder* d) {
  png_structp png = d->png;
  png_infop info = d->info;
  if (setjmp(png_jmpbuf(png)) != 0) return kPngLibraryError;
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_read_fn(png, d->reader, ReadFromMemory);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (!SizeAllowed(width, height)) return kPngLibraryError;
  const int colour = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (depth == 16) png_set_strip_16(png);
  // Grey is scaled, not merely unpacked: a 4-bit 15 becomes 255, where png_set_packing alone would
  // leave 15. Palette indices must keep their value, so they get only the unpacking.
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (depth < 8) png_set_packing(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma) != 0) png_set_gamma(png, 2.2, fileGamma);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  png_set_strip_alpha(png);
  d->passes = png_set_interlace_handling(png);
  // Applies the transformations requested above to info, so the row size read next is that of the
  // converted row.
  png_read_update_info(png, info);
  d->rowBytes = static_cast<uint32_t>(png_get_rowbytes(png, info));
  // ReadRows touches 3 * width bytes of the row, so a shorter buffer would be overrun.
  if (d->rowBytes < 3 * width) return kPngLibraryError;
  d->row = static_cast<uint8_t*>(d->alloc.allocate(d->rowBytes));
  if (d->row == nullptr) return kPngNoMemory;
  d->state.width = static_cast<uint16_t>(width);
  d->state.height = static_cast<uint16_t>(height);
  return 0;
}

int ReadRows(PngDecoder* d) {
  png_structp png = d->png;
  if (setjmp(png_jmpbuf(png)) != 0) return kPngLibraryError;
  const uint32_t pw = d->state.width, ph = d->state.height;
  const uint32_t ww = d->state.wantedWidth, wh = d->state.wantedHeight;
  uint8_t* out = d->state.picture + kUpcHeaderSize;
  // Output columns per source column in units of 1/1024, rounded down: 200 columns to 100 gives
  // 512, and x = 199 lands on 99, so the offset stays inside the line.
  const uint64_t step = static_cast<uint64_t>(ww) * 1024 / pw;
  for (int pass = 0; pass < d->passes; ++pass) {
    for (uint32_t y = 0; y < ph; ++y) {
      uint8_t* line = out + static_cast<size_t>(SourceOf(y, ph, wh)) * ww * 2;
      // The output's pixels back into the row, so the passes combine.
      for (uint32_t x = 0; x < pw; ++x) {
        const uint8_t* px = line + static_cast<size_t>(x * step / 1024) * 2;
        const uint8_t low = px[0], high = px[1];
        d->row[3 * x] = static_cast<uint8_t>(high & 0xF8);
        // Green's six bits straddle both bytes: for the pixel 0xFD20, high 0xFD and low 0x20 give
        // 0xA0 | 0x04 = 0xA4.
        d->row[3 * x + 1] = static_cast<uint8_t>(high << 5 | (low >> 5) << 2);
        d->row[3 * x + 2] = static_cast<uint8_t>(low << 3);
      }
      png_read_row(png, d->row, nullptr);
      int previous = -1;
      for (uint32_t x = 0; x < pw; ++x) {
        const int column = d->columns[x];
        // The table never falls, so the first source pixel of each column is the one kept: 6
        // columns to 3 gives 0, 0, 1, 1, 2, 2, and x = 0, 2 and 4 are written.
        if (column == previous) continue;
        previous = column;
        const uint8_t* p = d->row + 3 * x;
        const uint16_t v = Rgb565(p[0], p[1], p[2]);
        line[2 * column] = static_cast<uint8_t>(v);
        line[2 * column + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
  // Reads on to the end chunk, so a file cut off after its last row still fails.
  png_read_end(png, nullptr);
  return 0;
}

}  // namespace

PngDecoder* PNG_InitDecoder(const uint8_t* data, int* error, uint32_t length, const Allocator& alloc) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  if (data == nullptr || length == 0) {
    *error = kPngNoData;
    return nullptr;
  }
  if (length < kSignature || png_sig_cmp(data, 0, kSignature) != 0) {
    *error = kPngBadSignature;
    return nullptr;
  }
  void* block = alloc.allocate(sizeof(PngDecoder));
  if (block == nullptr) {
    *error = kPngNoMemory;
    return nullptr;
  }
  std::memset(block, 0, sizeof(PngDecoder));
  auto* d = new (block) PngDecoder();
  d->alloc = alloc;
  d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (d->png != nullptr) d->info = png_create_info_struct(d->png);
  d->reader = static_cast<Reader*>(alloc.allocate(sizeof(Reader)));
  if (d->png == nullptr || d->info == nullptr || d->reader == nullptr) {
    *error = kPngNoMemory;
    return d;
  }
  *d->reader = Reader{data, length, 0};
  *error = ReadHeader(d);
  return d;
}

ImageState* PNG_State(PngDecoder* decoder) { return decoder == nullptr ? nullptr : &decoder->state; }

int PNG_Passes(const PngDecoder* decoder) { return decoder == nullptr ? 0 : decoder->passes; }

int PNG_Decompress(PngDecoder* d) {
  // row is null after a failed header and after a successful decode, so a second call on a
  // finished decoder ends here.
  if (d == nullptr || d->png == nullptr || d->row == nullptr) return kPngLibraryError;
  const uint16_t ww = d->state.wantedWidth, wh = d->state.wantedHeight;
  if (ww == 0 || wh == 0) return kPngBadSize;
  if (d->state.picture != nullptr) d->alloc.release(d->state.picture);
  d->state.picture = NewPicture(d->alloc, ww, wh, kUpcLowByteFirst);
  if (d->state.picture == nullptr) return kPngNoMemory;
  const uint32_t pw = d->state.width;
  d->columns = static_cast<uint16_t*>(d->alloc.allocate(pw * 2));
  if (d->columns == nullptr) return kPngNoMemory;
  // Rounds down to below ww: 300 columns to 100 puts x = 299 at 99. Two 16-bit factors cannot
  // overflow 32 bits.
  for (uint32_t x = 0; x < pw; ++x) d->columns[x] = static_cast<uint16_t>(x * ww / pw);
  const int rc = ReadRows(d);
  d->alloc.release(d->columns);
  d->columns = nullptr;
  if (rc == 0) {
    ReleaseReading(d);
  } else {
    // A picture cut short is not handed out.
    d->alloc.release(d->state.picture);
    d->state.picture = nullptr;
  }
  return rc;
}

void PNG_CloseDecoder(PngDecoder** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  PngDecoder* d = *slot;
  *slot = nullptr;
  // Copied out because the original is destroyed with d before d's own block is released.
  const Allocator alloc = d->alloc;
  ReleaseReading(d);
  if (d->columns != nullptr) alloc.release(d->columns);
  if (d->state.picture != nullptr) alloc.release(d->state.picture);
  d->~PngDecoder();
  alloc.release(d);
}

}  // namespace msgimg
