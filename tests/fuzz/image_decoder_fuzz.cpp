// libFuzzer target: a received picture through one of the messaging
// picture decoders (FUZZ_FORMAT: 1 BMP, 2 GIF, 3 JPEG, 4 PNG, 5 WBMP). The
// first two bytes choose the output size (1 to 64 each way), the rest is
// the file; GIF decodes up to eight frames, JPEG its thumbnail as well. The
// decoders allocate from a budget of 16 MiB, so refusals of memory are
// met too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// After <cstdio>, which it needs.
#include <jpeglib.h>
#include <zlib.h>

#include "platform/msgcodecs/image_bmp.h"
#include "platform/msgcodecs/image_gif.h"
#include "platform/msgcodecs/image_jpeg.h"
#include "platform/msgcodecs/image_png.h"
#include "platform/msgcodecs/image_wbmp.h"
#include "tests/fuzz/seed_dir.h"

namespace {

// Counts the bytes the decoders ask for; the size word that Allocate puts before each block is not
// included.
constexpr size_t kBudget = 16u << 20;
size_t g_used = 0;

// Stores the size in front of the block so that Release can return the same amount to the budget.
// The test subtracts instead of adding: g_used never exceeds kBudget, so the difference cannot
// wrap, whereas a sum could for a large n.
void* Allocate(uint32_t n) {
  if (n > kBudget - g_used) return nullptr;
  auto* p = static_cast<size_t*>(std::malloc(n + sizeof(size_t)));
  if (p == nullptr) return nullptr;
  *p = n;
  g_used += n;
  return p + 1;
}

void Release(void* block) {
  if (block == nullptr) return;
  size_t* p = static_cast<size_t*>(block) - 1;
  g_used -= *p;
  std::free(p);
}

const msgimg::Allocator kAlloc{Allocate, Release};

// Reads the picture to the end that its own header states, at two bytes a pixel, so that a memory
// checker sees a buffer that is too short. A 64 by 64 picture gives 8192 bytes plus the header.
// The volatile sum keeps the reads from being optimised away.
void Touch(const uint8_t* picture) {
  if (picture == nullptr) return;
  const uint32_t n = msgimg::PictureWidth(picture) * 2u * msgimg::PictureHeight(picture) + msgimg::kUpcHeaderSize;
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + picture[i]);
}

// Compresses a small gradient in memory with libjpeg, then cuts the result open to insert a
// thumbnail segment, which libjpeg does not write by itself.
std::string Jpeg() {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 16;
  c.image_height = 8;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  uint8_t row[16 * 3];
  for (int y = 0; y < 8; ++y) {
    // 48 is 16 pixels of 3 samples; values above 255 wrap.
    for (int i = 0; i < 48; ++i) row[i] = static_cast<uint8_t>(i * 5 + y * 30);
    JSAMPROW r = row;
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string s(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&c);
  // jpeg_mem_dest allocated this buffer and leaves freeing it to the caller; s already holds a
  // copy.
  std::free(out);
  // A JFXX RGB thumbnail of 1 x 1 after the JFIF segment.
  const std::string jfxx("\xFF\xE0\x00\x0D" "JFXX\0\x13\x01\x01\x10\x20\x30", 15);
  // The file starts with two marker bytes for the start of image and two for the JFIF segment,
  // then a big-endian length that counts itself but not the marker. With a length of 16 the
  // segment ends at 4 + 16 = 20. The casts stop a negative char from spreading its sign.
  const size_t jfifEnd = 4 + (static_cast<uint8_t>(s[4]) << 8 | static_cast<uint8_t>(s[5]));
  return s.substr(0, jfifEnd) + jfxx + s.substr(jfifEnd);
}

// The length field counts the body alone, while the CRC covers the chunk type and the body; both
// are written high byte first.
std::string PngChunk(const char* kind, const std::string& body) {
  std::string out;
  const uint32_t n = static_cast<uint32_t>(body.size());
  out += static_cast<char>(n >> 24);
  out += static_cast<char>(n >> 16);
  out += static_cast<char>(n >> 8);
  out += static_cast<char>(n);
  const std::string typed = std::string(kind, 4) + body;
  out += typed;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  for (int shift : {24, 16, 8, 0}) out += static_cast<char>(crc >> shift);
  return out;
}

std::string Png(bool interlaced) {
  // 3 x 2 RGB, each row a filter byte then the samples; interlaced, the
  // rows of passes 1, 4, 6 and 7.
  const std::string raw =
      interlaced ? std::string("\0\x10\x20\x30\0\x70\x80\x90\0\x40\x50\x60\0\xA0\xB0\xC0\xD0\xE0\xF0\x01\x02\x03", 22)
                 : std::string("\0\x10\x20\x30\x40\x50\x60\x70\x80\x90\0\xA0\xB0\xC0\xD0\xE0\xF0\x01\x02\x03", 20);
  // size goes in as the room available and comes out as the bytes written, so only that much of z
  // goes into the IDAT chunk.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<Bytef> z(size);
  compress(z.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  const std::string ihdr("\0\0\0\x03\0\0\0\x02\x08\x02\0\0", 12);
  // The interlace flag is the last of the 13 header bytes, so both variants share the first 12.
  std::string header = ihdr + std::string(1, interlaced ? '\x01' : '\0');
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) +
         PngChunk("IDAT", std::string(reinterpret_cast<char*>(z.data()), size)) + PngChunk("IEND", "");
}

std::vector<std::string> Seeds() {
  // These two bytes ask for an 8 by 6 output, as the target adds 1 to each. The lengths given with
  // the strings here are needed because a plain literal would end at its first zero byte.
  const std::string size("\x07\x05", 2);
  switch (FUZZ_FORMAT) {
    case 1: {
      std::string bmp("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0", 30);
      bmp += std::string(24, '\0');
      bmp += std::string("\x10\x20\x30\0", 4);
      return {size + bmp};
    }
    case 2: {
      const std::string gif("GIF89a\x01\0\x01\0\x80\0\0\xFF\0\0\0\0\0"
                            "!\xF9\x04\x04\x0A\0\0\0"
                            ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;",
                            43);
      return {size + gif};
    }
    case 3: return {size + Jpeg()};
    case 4: return {size + Png(false), size + Png(true)};
    default: return {size + std::string("\0\0\x0A\x03\xFF\xC0\x55\x40\x00\x80", 10)};
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv, Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Keeps both sizes in 1 to 64: a byte of 63 gives 64, and a byte of 64 gives 1 again.
  const uint16_t w = static_cast<uint16_t>(data[0] % 64 + 1), h = static_cast<uint16_t>(data[1] % 64 + 1);
  const uint8_t* file = data + 2;
  const auto length = static_cast<uint32_t>(size - 2);
  int error = 0;
  switch (FUZZ_FORMAT) {
    case 1: {
      // The formats share one pattern: decode only if the open succeeded, read the picture only if
      // the decode returned 0, and close in either case, before the check on g_used.
      msgimg::BmpDecoder* d = msgimg::BMP_Open(file, &error, length, kAlloc);
      if (d != nullptr && msgimg::BMP_Decode(d, w, h) == 0) Touch(msgimg::BMP_State(d)->picture);
      msgimg::BMP_Close(&d);
      break;
    }
    case 2: {
      msgimg::GifDecoder* d = msgimg::GIF_Open(file, &error, length, kAlloc);
      uint16_t frames = 0;
      if (d != nullptr && msgimg::GIF_FrameCount(d, &frames) == 0) {
        // The file states the frame count, so the cap keeps one input from taking too long.
        for (uint16_t i = 0; i < frames && i < 8; ++i) {
          if (msgimg::GIF_Decode(d, i, w, h) == 0) Touch(msgimg::GIF_State(d)->picture);
        }
        // Goes back to the first frame after later ones, so a decoder that carries state from
        // frame to frame is also tried out of order.
        if (frames > 1 && msgimg::GIF_Decode(d, 0, w, h) == 0) Touch(msgimg::GIF_State(d)->picture);
      }
      msgimg::GIF_Close(&d);
      break;
    }
    case 3: {
      msgimg::JpegHeader header;
      (void)msgimg::JPEG_ReadHeader(file, length, &header);
      // The main picture and the thumbnail each get a decoder of their own, closed before the next
      // is opened.
      for (uint16_t frame : {uint16_t{0}, msgimg::kJpegThumbnailFrame}) {
        msgimg::JpegDecoder* d = msgimg::JPEG_Open(file, &error, length, frame, kAlloc);
        if (d != nullptr && msgimg::JPEG_Decode(d, w, h) == 0) Touch(msgimg::JPEG_State(d)->picture);
        msgimg::JPEG_Close(&d);
      }
      break;
    }
    case 4: {
      msgimg::PngDecoder* d = msgimg::PNG_InitDecoder(file, &error, length, kAlloc);
      // Here a decoder may come back together with an error, so both are tested. The output size
      // is set in the state, and must be there before PNG_Decompress runs.
      if (d != nullptr && error == 0) {
        msgimg::PNG_State(d)->wantedWidth = w;
        msgimg::PNG_State(d)->wantedHeight = h;
        if (msgimg::PNG_Decompress(d) == 0) Touch(msgimg::PNG_State(d)->picture);
      }
      msgimg::PNG_CloseDecoder(&d);
      break;
    }
    default: {
      msgimg::WbmpDecoder* d = msgimg::WBMP_Open(file, &error, length, kAlloc);
      if (d != nullptr && msgimg::WBMP_Decode(d, w, h) == 0) Touch(msgimg::WBMP_State(d)->picture);
      msgimg::WBMP_Close(&d);
      break;
    }
  }
  // Holds for refused and damaged files too. The count carries over from one input to the next, so
  // a block left behind would also shrink the budget of later runs.
  if (g_used != 0) std::abort();  // every block went back
  return 0;
}
