/*
 * Turns a JPEG, or a thumbnail in its APP0 segments, into a 5-6-5 picture of the wanted size.
 * Opening walks the markers, settles which bytes are the source and records that source's size in
 * the state; decoding then makes a new picture from those bytes at each call. A JPEG stream goes
 * through libjpeg, while palette and RGB thumbnails are sampled directly from the caller's data,
 * which must therefore outlive the decoder. libjpeg's fatal errors return by longjmp to a setjmp
 * in the function that started the work, so what must be released then is kept where that branch
 * can reach it.
 */
#include "platform/msgcodecs/image_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace msgimg {

// The row buffer lives here, not in a local of DecodeStream, because a local changed after setjmp
// has no reliable value once longjmp returns. It is null except while a stream is being decoded.
struct JpegDecoder {
  ImageState state;
  Allocator alloc{};
  JpegThumbnail source;  // kNone: the picture itself, in data and length
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint8_t* row = nullptr;
};

namespace {

// pub must stay the first member: libjpeg only knows the jpeg_error_mgr, and OnError casts that
// pointer back to the whole struct.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int code;
};

// libjpeg requires its fatal error handler not to return. The code is stored before the jump, so
// the setjmp branch can hand it on.
[[noreturn]] void OnError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  e->code = e->pub.msg_code == JERR_OUT_OF_MEMORY ? kJpegNoMemory : kJpegBadData;
  std::longjmp(e->jump, 1);
}

// Silences libjpeg's messages, which go to stderr by default. Damage that libjpeg only warns about
// does not fail the decode.
void OnMessage(j_common_ptr) {}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Reads the stream's header into `cinfo`; a decoder code.
int ReadHeader(jpeg_decompress_struct* cinfo, const uint8_t* data, uint32_t length) {
  jpeg_mem_src(cinfo, data, length);
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return kJpegBadData;
  if (!SizeAllowed(cinfo->image_width, cinfo->image_height)) return kJpegBadData;
  return 0;
}

// Must run before jpeg_create_decompress, which already reports errors through cinfo->err.
void Setup(jpeg_decompress_struct* cinfo, ErrorManager* err) {
  cinfo->err = jpeg_std_error(&err->pub);
  err->pub.error_exit = OnError;
  err->pub.output_message = OnMessage;
  err->code = 0;
}

// Decodes a JPEG stream straight into `out` (width x height).
int DecodeStream(JpegDecoder* d, const uint8_t* data, uint32_t length, uint8_t* out, uint16_t width,
                 uint16_t height) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  Setup(&cinfo, &err);
  jpeg_create_decompress(&cinfo);
  // Reached again on any fatal libjpeg error below, including those raised inside ReadHeader.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    if (d->row != nullptr) d->alloc.release(d->row);
    d->row = nullptr;
    return err.code;
  }
  const int rc = ReadHeader(&cinfo, data, length);
  if (rc != 0) {
    jpeg_destroy_decompress(&cinfo);
    return rc;
  }
  // The smallest scale M/8 whose output covers the wanted size.
  unsigned scale = 8;
  // For a 1000 x 800 picture wanted at 300 x 200, m = 2 gives 250 x 200, too narrow, and m = 3
  // gives 375 x 300, so the scale is 3/8. If the wanted size exceeds the picture, no m fits and
  // 8/8 stays; sampling then repeats pixels.
  for (unsigned m = 1; m <= 8; ++m) {
    const uint64_t w = (static_cast<uint64_t>(cinfo.image_width) * m + 7) / 8;
    const uint64_t h = (static_cast<uint64_t>(cinfo.image_height) * m + 7) / 8;
    if (w >= width && h >= height) {
      scale = m;
      break;
    }
  }
  cinfo.scale_num = scale;
  cinfo.scale_denom = 8;
  // Grey and YCbCr sources are converted to three bytes a pixel. A source libjpeg cannot convert
  // to RGB, such as CMYK, ends in OnError.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const uint32_t sw = cinfo.output_width, sh = cinfo.output_height;
  if (cinfo.output_components != 3 || sw == 0 || sh == 0) {
    jpeg_destroy_decompress(&cinfo);
    return kJpegBadData;
  }
  d->row = static_cast<uint8_t*>(d->alloc.allocate(sw * 3));
  if (d->row == nullptr) {
    jpeg_destroy_decompress(&cinfo);
    return kJpegNoMemory;
  }
  JSAMPROW rows[1] = {d->row};
  uint32_t have = 0;  // scanlines read; the row buffer holds line have - 1
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t sy = SourceOf(y, height, sh);
    // Lines are read forward only, so this relies on sy not falling as y grows. When enlarging,
    // several output rows share one sy and reuse the buffer without reading.
    while (have <= sy) {
      if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
      ++have;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = d->row + 3 * SourceOf(x, width, sw);
      PutPixel(out, y * width + x, Rgb565(p[0], p[1], p[2]));
    }
  }
  // Destroyed without jpeg_finish_decompress, which raises an error when scanlines are left
  // unread, as they can be after sampling.
  jpeg_destroy_decompress(&cinfo);
  d->alloc.release(d->row);
  d->row = nullptr;
  return 0;
}

}  // namespace

// Both outputs may be null and are written only on success. The thumbnail's pointers lead into p;
// nothing is copied.
bool JPEG_FindThumbnail(const uint8_t* p, uint32_t n, JpegThumbnail* thumbnail, bool* app0AfterJfif) {
  JpegThumbnail found;
  bool after = false;
  bool jfifFirst = false;
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  uint32_t at = 2;
  int segment = 0;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return false;
    while (at < n && p[at] == 0xFF) ++at;
    if (at >= n) return false;
    const uint8_t marker = p[at++];
    // These markers stand alone with no length field, so they are skipped and not counted as
    // segments.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) break;
    if (at + 2 > n) return false;
    const uint32_t len = Be16(p + at);
    // The length counts its own two bytes, hence the minimum of 2 and the payload of len - 2.
    if (len < 2 || at + len > n) return false;
    const uint8_t* s = p + at + 2;
    const uint32_t sl = len - 2;
    if (marker == 0xE0) {
      // Five bytes are compared to include the terminating zero. The thumbnail's sides are at
      // offsets 12 and 13 and its pixels start at 14, so a 16 x 16 one needs 14 + 768 = 782 bytes.
      if (segment == 0 && sl >= 14 && std::memcmp(s, "JFIF", 5) == 0) {
        jfifFirst = true;
        const uint8_t tw = s[12], th = s[13];
        if (tw != 0 && th != 0 && 14u + 3u * tw * th <= sl && found.kind == JpegThumbnailKind::kNone) {
          found.kind = JpegThumbnailKind::kRgb;
          found.width = tw;
          found.height = th;
          found.data = s + 14;
          found.length = 3u * tw * th;
        }
      } else {
        if (jfifFirst) after = true;
        // The first usable extension thumbnail replaces the JFIF one, and later extensions are
        // then ignored. An unknown code or a short segment leaves t at kNone and keeps what was
        // found before.
        if (sl >= 6 && std::memcmp(s, "JFXX", 5) == 0 && !found.fromExtension) {
          const uint8_t code = s[5];
          const uint8_t* e = s + 6;
          const uint32_t el = sl - 6;
          JpegThumbnail t;
          t.fromExtension = true;
          if (code == 0x10 && el > 0) {
            t.kind = JpegThumbnailKind::kJpeg;
            t.data = e;
            t.length = el;
          } else if (code == 0x11 && el >= 2 && e[0] != 0 && e[1] != 0 && 2u + 768u + e[0] * e[1] <= el) {
            // The 768 palette bytes precede one index per pixel: 10 x 10 needs 2 + 768 + 100 = 870
            // bytes.
            t.kind = JpegThumbnailKind::kPalette;
            t.width = e[0];
            t.height = e[1];
            t.palette = e + 2;
            t.data = e + 2 + 768;
            t.length = static_cast<uint32_t>(e[0] * e[1]);
          } else if (code == 0x13 && el >= 2 && e[0] != 0 && e[1] != 0 && 2u + 3u * e[0] * e[1] <= el) {
            t.kind = JpegThumbnailKind::kRgb;
            t.width = e[0];
            t.height = e[1];
            t.data = e + 2;
            t.length = 3u * e[0] * e[1];
          }
          if (t.kind != JpegThumbnailKind::kNone) found = t;
        }
      }
    }
    ++segment;
    at += len;
  }
  if (thumbnail != nullptr) *thumbnail = found;
  if (app0AfterJfif != nullptr) *app0AfterJfif = after;
  return true;
}

int JPEG_ReadHeader(const uint8_t* data, uint32_t length, JpegHeader* header) {
  if (data == nullptr || length == 0 || header == nullptr) return kJpegBadArgument;
  bool after = false;
  // The marker walk comes first, so data it rejects never reaches libjpeg. The header is filled
  // only when both succeed.
  if (!JPEG_FindThumbnail(data, length, nullptr, &after)) return kJpegBadData;
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  Setup(&cinfo, &err);
  jpeg_create_decompress(&cinfo);
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return err.code;
  }
  const int rc = ReadHeader(&cinfo, data, length);
  if (rc == 0) {
    header->width = static_cast<uint16_t>(cinfo.image_width);
    header->height = static_cast<uint16_t>(cinfo.image_height);
    header->app0AfterJfif = after;
  }
  jpeg_destroy_decompress(&cinfo);
  return rc;
}

JpegDecoder* JPEG_Open(const uint8_t* data, int* error, uint32_t length, uint16_t frame, const Allocator& alloc) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  if (data == nullptr || length == 0) {
    *error = kJpegBadArgument;
    return nullptr;
  }
  void* block = alloc.allocate(sizeof(JpegDecoder));
  if (block == nullptr) {
    *error = kJpegNoMemory;
    return nullptr;
  }
  auto* d = new (block) JpegDecoder();
  d->alloc = alloc;
  d->data = data;
  d->length = length;
  *error = 0;
  if (frame == kJpegThumbnailFrame) {
    if (!JPEG_FindThumbnail(data, length, &d->source, nullptr)) {
      *error = kJpegBadData;
    } else if (d->source.kind == JpegThumbnailKind::kNone) {
      *error = kJpegNoThumbnail;
    } else if (d->source.kind == JpegThumbnailKind::kJpeg) {
      // An embedded JPEG becomes the decoder's own stream. Resetting kind to kNone makes the size
      // check below and JPEG_Decode treat it like a main picture.
      d->data = d->source.data;
      d->length = d->source.length;
      d->source.kind = JpegThumbnailKind::kNone;
    } else {
      d->state.width = d->source.width;
      d->state.height = d->source.height;
    }
  }
  if (*error == 0 && d->source.kind == JpegThumbnailKind::kNone) {
    JpegHeader header;
    *error = JPEG_ReadHeader(d->data, d->length, &header);
    d->state.width = header.width;
    d->state.height = header.height;
  }
  if (*error != 0) {
    // Releases the block just allocated; the code in *error is kept for the caller.
    JPEG_Close(&d);
    return nullptr;
  }
  return d;
}

ImageState* JPEG_State(JpegDecoder* decoder) { return decoder == nullptr ? nullptr : &decoder->state; }

int JPEG_Decode(JpegDecoder* d, uint16_t width, uint16_t height) {
  if (d == nullptr || width == 0 || height == 0) return kJpegBadArgument;
  uint8_t* out = NewPicture(d->alloc, width, height, 0);
  if (out == nullptr) return kJpegNoMemory;
  int rc = 0;
  const JpegThumbnail& t = d->source;
  if (t.kind == JpegThumbnailKind::kNone) {
    rc = DecodeStream(d, d->data, d->length, out, width, height);
  } else {
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t sy = SourceOf(y, height, t.height);
      for (uint32_t x = 0; x < width; ++x) {
        // Pixels are row by row without padding: in a thumbnail 10 wide, row 2, column 3 is index
        // 23, at byte 69 for RGB.
        const uint32_t i = sy * t.width + SourceOf(x, width, t.width);
        const uint8_t* c = t.kind == JpegThumbnailKind::kRgb ? t.data + 3 * i : t.palette + 3 * t.data[i];
        PutPixel(out, y * width + x, Rgb565(c[0], c[1], c[2]));
      }
    }
  }
  if (rc != 0) {
    d->alloc.release(out);
    return rc;
  }
  // The old picture is replaced only after success, so a failed decode leaves it in place.
  // Pointers to it from an earlier call end here.
  if (d->state.picture != nullptr) d->alloc.release(d->state.picture);
  d->state.picture = out;
  return 0;
}

void JPEG_Close(JpegDecoder** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  JpegDecoder* d = *slot;
  *slot = nullptr;
  // Copied out first, because the allocator is stored in the block it is about to release.
  const Allocator alloc = d->alloc;
  if (d->row != nullptr) alloc.release(d->row);
  if (d->state.picture != nullptr) alloc.release(d->state.picture);
  d->~JpegDecoder();
  alloc.release(d);
}

}  // namespace msgimg
