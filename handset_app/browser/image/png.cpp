// The PNG front-end over libpng: every colour type and depth to RGB or
// RGBA rows, scaled row by row (Adam7 pass by pass), alpha to the mask.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <initializer_list>

#include "handset_app/browser/image/decoders.h"
#include "handset_app/browser/image/scaler.h"

namespace {

// PNG stores lengths, sizes and CRCs high byte first, so the bytes 00 00 01 2C read as 300.
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What the chunk walk learnt of a file.
struct Walk {
  bool png = false;
  uint32_t width = 0, height = 0;
  uint8_t depth = 0, colourType = 0, interlace = 0;
  uint64_t firstIdat = 0;  // offset of the first IDAT's data, 0 none
  uint64_t impt = 0;       // offset of the "ImPT" chunk, 0 none
  uint32_t imptLength = 0;
  bool plte = false;
};

// Neither checks CRCs nor inflates anything. png turns true only at an IEND that follows an IHDR
// and an IDAT; an early return leaves it false, though fields read before it stay filled.
Walk WalkChunks(const uint8_t* d, uint32_t size) {
  Walk w;
  if (d == nullptr || size < 8 || png_sig_cmp(d, 0, 8) != 0) return w;
  bool ihdr = false, idat = false;
  uint64_t at = 8;
  for (;;) {
    // Length and type take the eight bytes from at to at + 7. The same test ends the walk when the
    // data runs out before an IEND.
    if (at + 8 >= size) return w;
    const uint32_t length = Be32(d + at);
    const uint8_t* type = d + at + 4;
    for (int i = 0; i < 4; ++i)
      if (!IsLetter(type[i])) return w;
    // Length, type and CRC add twelve bytes to the data. The sum is 64-bit because a length near
    // 2^32 would wrap in 32 bits and pass the size test.
    const uint64_t next = at + static_cast<uint64_t>(length) + 12;
    if (next > size) return w;
    // Only the first chunk counts as the header. IHDR data is 13 bytes long, so the reads from at
    // + 8 to at + 20 stay inside it.
    if (std::memcmp(type, "IHDR", 4) == 0 && at == 8 && length >= 13) {
      ihdr = true;
      w.width = Be32(d + at + 8);
      w.height = Be32(d + at + 12);
      w.depth = d[at + 16];
      w.colourType = d[at + 17];
      w.interlace = d[at + 20];
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      if (!idat && length > 0) w.firstIdat = at + 8;
      idat = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      w.plte = true;
    } else if (std::memcmp(type, "ImPT", 4) == 0 && w.impt == 0) {
      // The first ImPT is the one kept. Chunk offsets start at 8, which leaves 0 free to stand for
      // none.
      w.impt = at;
      w.imptLength = length;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      w.png = ihdr && idat;
      return w;
    }
    at = next;
  }
}

// Info and Decode narrow the sides to 16 bits only after this test.
bool SidesUsable(const Walk& w) {
  return w.width > 0 && w.height > 0 && w.width <= kImageMaxSide && w.height <= kImageMaxSide;
}

// A null reference comes out as a null pointer and size 0, which WalkChunks answers with png
// false.
const uint8_t* Bytes(const ImageMemServices* svc, ImageMemRef ref, uint32_t* size) {
  if (svc->memIsNull(ref)) {
    *size = 0;
    return nullptr;
  }
  *size = svc->memSize(ref);
  return static_cast<const uint8_t*>(svc->memAddress(ref));
}

int Detect(const ImageMemServices* svc, ImageMemRef ref) {
  uint32_t size;
  const uint8_t* d = Bytes(svc, ref, &size);
  const Walk w = WalkChunks(d, size);
  return w.png && SidesUsable(w) ? 1 : 0;
}

void Info(const ImageMemServices* svc, ImageMemRef ref, uint16_t* width, uint16_t* height) {
  uint32_t size;
  const uint8_t* d = Bytes(svc, ref, &size);
  const Walk w = WalkChunks(d, size);
  if (!w.png || !SidesUsable(w)) {
    *width = 0;
    *height = 0;
    return;
  }
  *width = static_cast<uint16_t>(w.width);
  *height = static_cast<uint16_t>(w.height);
}

// The state is the file data itself with one more reference, which End gives back. Nothing else is
// carried between calls, so each Decode reads the file from its start.
ImageMemRef Begin(const ImageMemServices* svc, ImageMemRef ref) {
  svc->memRetain(ref);
  return ref;
}

void End(const ImageMemServices* svc, ImageMemRef state) { svc->memRelease(0, state); }

// The implied palettes an "ImPT" byte names.
void ImpliedPalette(uint8_t which, uint8_t* rgb, uint32_t* count) {
  // The index splits into 3 bits of red, 3 of green and 2 of blue. Adding 3 before dividing by 7
  // rounds to nearest: index 146 splits into 4, 4 and 2 and gives 146, 146, 170.
  if (which == 0) {
    static const uint8_t kBlue[4] = {0, 85, 170, 255};
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t r = i >> 5, g = (i >> 2) & 7, b = i & 3;
      rgb[3 * i] = static_cast<uint8_t>((r * 255 + 3) / 7);
      rgb[3 * i + 1] = static_cast<uint8_t>((g * 255 + 3) / 7);
      rgb[3 * i + 2] = kBlue[b];
    }
    *count = 256;
    return;
  }
  // A 6 x 6 x 6 cube counted down from white: index 0 is 255, 255, 255, index 1 is 255, 255, 204
  // and index 215 is black. Decode lets only 0 and 1 through as the palette byte.
  for (uint32_t i = 0; i < 216; ++i) {
    const uint32_t r = i / 36, g = (i / 6) % 6, b = i % 6;
    rgb[3 * i] = static_cast<uint8_t>(255 - 51 * r);
    rgb[3 * i + 1] = static_cast<uint8_t>(255 - 51 * g);
    rgb[3 * i + 2] = static_cast<uint8_t>(255 - 51 * b);
  }
  *count = 216;
}

// The stream as ReadData consumes it; offset never passes size.
struct Io {
  const uint8_t* data;
  uint32_t size;
  uint32_t offset;
};

void ReadData(png_structp png, png_bytep out, size_t length) {
  auto* io = static_cast<Io*>(png_get_io_ptr(png));
  // The length is compared with what is left instead of being added to offset, so a huge value
  // cannot wrap. png_error does not return.
  if (length > io->size - io->offset) png_error(png, "Read past the end.");
  std::memcpy(out, io->data + io->offset, length);
  io->offset += static_cast<uint32_t>(length);
}

png_voidp Alloc(png_structp png, png_alloc_size_t size) {
  const auto* svc = static_cast<const ImageMemServices*>(png_get_mem_ptr(png));
  // The limit is tested before the size is narrowed to 32 bits. Failure leaves through png_error,
  // so libpng never gets a null block from here.
  void* p = size <= kImageBlockMax ? svc->memBlockAlloc(static_cast<uint32_t>(size)) : nullptr;
  if (p == nullptr) png_error(png, "Out of memory.");
  return p;
}

void Free(png_structp png, png_voidp p) {
  const auto* svc = static_cast<const ImageMemServices*>(png_get_mem_ptr(png));
  svc->memBlockFree(p);
}

void Quiet(png_structp, png_const_charp) {}
// During Run this jumps to the setjmp in Decode and skips destructors on the way, so whatever
// needs releasing is recorded in Work and not owned by Run's locals.
void ErrorExit(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// What one decode made, released on every way out.
struct Work {
  Work(const ImageMemServices* s, ImageMemRef* p, ImageMemRef* m) : svc(s), pixels(p), mask(m) {}
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  const ImageMemServices* svc;
  ImageMemRef* pixels;
  ImageMemRef* mask;
  // The made flags tell buffers created by this decode from those the caller already had; only the
  // former are freed on failure.
  bool pixelsMade = false;
  bool maskMade = false;
  bool pixelsLocked = false;
  bool maskLocked = false;
  ImageMemRef rewritten;   // the stream with PLTE in place of "ImPT"
  ImageMemRef rgbRow;      // RGBA split: RGB row
  ImageMemRef bitRow;      // RGBA split: mask bits
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_bytep row = nullptr;
  // Decode sets this last, and only for kImageOk, so each earlier return after Work exists counts
  // as a failure.
  bool ok = false;

  ~Work() {
    // The row came from png_malloc and goes back through png, so it is freed before png is
    // destroyed.
    if (row != nullptr) png_free(png, row);
    if (png != nullptr) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    for (ImageMemRef* r : {&rewritten, &rgbRow, &bitRow})
      if (!svc->memIsNull(*r)) svc->memFree(0, *r);
    // Outputs are unlocked before they can be freed, and a freed handle is set to null so that the
    // caller keeps no dangling one.
    if (pixelsLocked) svc->memUnlock(*pixels);
    if (maskLocked) svc->memUnlock(*mask);
    if (!ok) {
      if (pixelsMade) {
        svc->memFree(0, *pixels);
        svc->memSetNull(pixels);
      }
      if (maskMade) {
        svc->memFree(0, *mask);
        svc->memSetNull(mask);
      }
    }
  }
};

// Adam7: first row, row step, first column, column step of each pass.
constexpr uint8_t kPass[7][4] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                                 {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};

// The steps after the recovery point; volatile-free, since every object it
// touches lives in the caller's frame.
int Run(Work& w, const ImageMemServices* svc, Io& io, ImageScaler& scaler, uint16_t outW, uint16_t outH) {
  png_structp png = w.png;
  png_infop info = w.info;
  png_set_read_fn(png, &io, ReadData);
  png_read_info(png, info);
  png_uint_32 width, height;
  int depth, colourType, interlace;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  // The scaler's maps have one entry per row and column of the size the chunk walk read, so a
  // different size from libpng would index past them.
  if (width != scaler.srcWidth || height != scaler.srcHeight) return kImageMalformed;
  // These steps bring the colour types to 8-bit RGB or RGBA. A 2-bit grey file with tRNS, for
  // example, is expanded to 8 bits, gains an alpha channel and then becomes RGBA.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  const int passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
  // Channel count and row size describe the converted rows only after this call, so it has to
  // follow the last png_set call.
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  if ((channels != 3 && channels != 4) || rowBytes < static_cast<size_t>(width) * channels) return kImageMalformed;

  // Mask rows are padded to whole bytes: 10 pixels take 2 bytes. A picture without alpha leaves
  // the caller's mask handle as it came.
  const uint32_t maskRow = (outW + 7u) / 8;
  if (channels == 4) {
    const int taken = ImageTakeOutput(svc, w.mask, maskRow * outH, &w.maskMade);
    if (taken != kImageOk) return taken;
    std::memset(svc->memAddress(*w.mask), 0, maskRow * outH);
  }
  w.row = static_cast<png_bytep>(png_malloc(png, rowBytes));

  auto* out = static_cast<uint16_t*>(svc->memLock(*w.pixels));
  // The flag is set right after the lock, so the destructor unlocks even when libpng jumps out of
  // a later row.
  w.pixelsLocked = true;
  uint8_t* bits = nullptr;
  if (channels == 4) {
    bits = static_cast<uint8_t*>(svc->memLock(*w.mask));
    w.maskLocked = true;
  }
  ScalerLock(svc, &scaler);
  const uint16_t* rowMap = ScalerRowMap(svc, &scaler);
  const uint16_t* colMap = ScalerColumnMap(svc, &scaler);

  if (passes == 1) {
    uint8_t* rgb = nullptr;
    uint8_t* srcBits = nullptr;
    if (channels == 4) {
      svc->memAlloc(&w.rgbRow, 0, width * 3);
      svc->memAlloc(&w.bitRow, 0, (width + 7) / 8);
      if (svc->memIsNull(w.rgbRow) || svc->memIsNull(w.bitRow)) return kImageNoMemory;
      rgb = static_cast<uint8_t*>(svc->memAddress(w.rgbRow));
      srcBits = static_cast<uint8_t*>(svc->memAddress(w.bitRow));
    }
    uint32_t outRow = 0;
    for (uint32_t y = 0; y < height; ++y) {
      image_LayoutCalls().DecodeYield();
      // Rows to be dropped are read too, because libpng hands them out strictly in order.
      png_read_row(png, w.row, nullptr);
      if (rowMap[y] == 0 || outRow >= outH) continue;
      if (channels == 3) {
        ScaleRowRgb(svc, w.row, out + static_cast<size_t>(outRow) * outW, &scaler);
      } else {
        std::memset(srcBits, 0, (width + 7) / 8);
        for (uint32_t x = 0; x < width; ++x) {
          std::memcpy(rgb + 3 * x, w.row + 4 * x, 3);
          // Alpha of 128 and above counts as opaque. Bits fill from the low end, so column 10 is
          // bit 2 of byte 1.
          if (w.row[4 * x + 3] >= 128) srcBits[x / 8] = static_cast<uint8_t>(srcBits[x / 8] | 1u << (x % 8));
        }
        ScaleRowRgb(svc, rgb, out + static_cast<size_t>(outRow) * outW, &scaler);
        ScaleRowBits(svc, srcBits, bits + static_cast<size_t>(outRow) * maskRow, &scaler);
      }
      ++outRow;
    }
  } else {
    // With interlace handling on, libpng expects height reads in each pass and fills only that
    // pass's pixels of the row. The loops therefore take just those positions and place them
    // directly through the maps.
    for (int pass = 0; pass < passes && pass < 7; ++pass) {
      for (uint32_t y = 0; y < height; ++y) {
        png_read_row(png, w.row, nullptr);
        // The first test keeps the unsigned subtraction from wrapping. For pass index 2, rows 4,
        // 12, 20 and so on count, with columns 0, 4, 8 and so on.
        if (y < kPass[pass][0] || (y - kPass[pass][0]) % kPass[pass][1] != 0) continue;
        // Map entries are one-based: 3 means output row 2, and 0 means the source row is dropped.
        const uint32_t k = rowMap[y];
        if (k == 0 || k > outH) continue;
        for (uint32_t x = kPass[pass][2]; x < width; x += kPass[pass][3]) {
          const uint32_t c = colMap[x];
          if (c == 0 || c > outW) continue;
          const uint8_t* p = w.row + static_cast<size_t>(x) * channels;
          if (channels == 4) {
            // A transparent pixel keeps its cleared values, colour 0 and mask bit 0.
            if (p[3] < 128) continue;
            uint8_t& b = bits[(k - 1) * maskRow + (c - 1) / 8];
            b = static_cast<uint8_t>(b | 1u << ((c - 1) % 8));
          }
          out[(k - 1) * outW + (c - 1)] = ImageRgb565(p[0], p[1], p[2]);
        }
      }
      image_LayoutCalls().DecodeYield();
    }
  }
  return kImageOk;
}

int Decode(const ImageMemServices* svc, ImageMemRef state, uint32_t* delay, int, ImageMemRef* pixels,
           ImageMemRef* mask, uint16_t reqWidth, uint16_t reqHeight, uint16_t* widthOut, uint16_t* heightOut) {
  *delay = 0;
  ImageBusy busy;
  uint32_t size;
  const uint8_t* d = Bytes(svc, state, &size);
  const Walk walk = WalkChunks(d, size);
  if (!walk.png || !SidesUsable(walk)) return kImageMalformed;
  const uint16_t width = static_cast<uint16_t>(walk.width);
  const uint16_t height = static_cast<uint16_t>(walk.height);

  uint16_t outW, outH;
  ImageOutputSize(width, height, reqWidth, reqHeight, &outW, &outH);
  ImageScaler scaler;
  if (!ScalerInit(svc, &scaler, width, height, outW, outH)) return kImageNoMemory;
  ScalerHold scalerHold(svc, &scaler);
  // The output sizes stay untouched at full size, and the caller then takes them from Info.
  if (outW < width || outH < height) {
    *widthOut = outW;
    *heightOut = outH;
  }
  Work w(svc, pixels, mask);
  int taken = ImageTakeOutput(svc, pixels, static_cast<uint32_t>(outW) * outH * 2, &w.pixelsMade);
  if (taken != kImageOk) return taken;
  // Pixels skipped by the alpha test are not written later, so the buffer has to start as zeros.
  std::memset(svc->memAddress(*pixels), 0, static_cast<size_t>(outW) * outH * 2);

  // The window a stream's header declares is no limit on what it may
  // reference: no distance reaches past the data inflated so far, which is
  // never more than the raw image. So a stream declaring a larger window
  // than the image needs (zlib's 32 KB, or libpng's size plus its margin)
  // inflates as well as one declaring the smallest.

  // An implied palette becomes a PLTE chunk of a copy of the stream.
  Io io{d, size, 0};
  // libpng does not know ImPT, and the capital first letter marks a chunk as critical, so a PLTE
  // takes its place at the same offset.
  if (walk.impt != 0 && !walk.plte) {
    const uint64_t at = walk.impt;
    // The length is tested first, because in an empty chunk d[at + 8] would be a CRC byte.
    if (walk.imptLength != 1 || d[at + 8] > 1) return kImageMalformed;
    uint8_t palette[256 * 3];
    uint32_t count;
    ImpliedPalette(d[at + 8], palette, &count);
    // An ImPT chunk with one data byte takes 13 bytes, a PLTE 12 + 3 * count. With 256 colours
    // that is 780 bytes, and the copy is 767 bytes longer than the file.
    const uint32_t chunk = 12 + 3 * count;
    const uint32_t newSize = size - 13 + chunk;
    svc->memAlloc(&w.rewritten, 0, newSize);
    if (svc->memIsNull(w.rewritten)) return kImageNoMemory;
    auto* c = static_cast<uint8_t*>(svc->memAddress(w.rewritten));
    std::memcpy(c, d, at);
    PutBe32(c + at, 3 * count);
    std::memcpy(c + at + 4, "PLTE", 4);
    std::memcpy(c + at + 8, palette, 3 * count);
    // A PNG CRC covers type and data but not the length, hence 4 + 3 * count bytes starting at the
    // type.
    PutBe32(c + at + 8 + 3 * count, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), c + at + 4, 4 + 3 * count)));
    std::memcpy(c + at + chunk, d + at + 13, size - at - 13);
    io = Io{c, newSize, 0};
  }

  w.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, Quiet,
                                   const_cast<ImageMemServices*>(svc), Alloc, Free);
  if (w.png == nullptr) return kImageNoMemory;
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) return kImageNoMemory;
  int result;
  // An error raised inside Run, a read past the end among them, comes back here with 1 and takes
  // the first branch.
  if (setjmp(png_jmpbuf(w.png)) != 0) {
    result = kImageMalformed;
  } else {
    result = Run(w, svc, io, scaler, outW, outH);
  }
  // Run may leave the maps locked, whether it returned or was jumped out of.
  if (scaler.mapsLocked) ScalerUnlock(svc, &scaler);
  w.ok = result == kImageOk;
  return result;
}

}  // namespace

const ImageDecoderDesc kPngDecoder = {Detect, Info, Begin, Decode, End, "image/png"};
// Shares its functions with the row above and differs only in the type name.
const ImageDecoderDesc kWpngDecoder = {Detect, Info, Begin, Decode, End, "image/vnd.wap.wpng"};
