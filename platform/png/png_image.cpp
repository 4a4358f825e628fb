/*
 * Converts pictures of 5-6-5 pixels to PNG files and back through libpng, one row at a time. Each
 * direction checks what it was given, then works between creating and destroying the libpng
 * structs. An error inside libpng goes to OnPngError, which keeps the message and jumps back to
 * the setjmp branch of the running function; that branch frees the structs and returns through
 * Fail. The FILE is closed by its owner on every return.
 */
#include "platform/png/png_image.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace plat::png {
namespace {

constexpr int kMaxScale = 16;
constexpr int kMaxSide = 8192;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng requires that an error handler does not return. The message is copied to the caller's
// png_err first, because the jump abandons the libpng frames.
void OnPngError(png_structp png, png_const_charp message) {
  auto* err = static_cast<std::string*>(png_get_error_ptr(png));
  if (err != nullptr) *err = message;
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

bool Fail(std::string* err, const std::string& why) {
  if (err != nullptr) *err = why;
  return false;
}

}  // namespace

bool WriteRgb565(const std::string& path, const Picture565& picture, int scale, std::string* err) {
  if (scale < 1 || scale > kMaxScale) return Fail(err, "scale must be 1 to 16");
  if (picture.width <= 0 || picture.height <= 0 || picture.width > kMaxSide || picture.height > kMaxSide ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    return Fail(err, "bad picture size");
  }
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return Fail(err, path + ": " + std::strerror(errno));
  std::string png_err;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_err, OnPngError, OnPngWarning);
  if (png == nullptr) return Fail(err, "out of memory");
  png_infop info = png_create_info_struct(png);
  const size_t out_width = static_cast<size_t>(picture.width) * static_cast<size_t>(scale);
  // One output row, built before setjmp so that a jump back never skips its construction or
  // destruction. A width of 100 at scale 2 needs 600 bytes.
  std::vector<png_byte> row(out_width * 3);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Fail(err, path + ": " + (png_err.empty() ? "cannot write" : png_err));
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(out_width), static_cast<png_uint_32>(picture.height * scale), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      uint8_t rgb[3];
      Rgb565ToRgb888(picture.pixels[static_cast<size_t>(y) * picture.width + x], rgb);
      // At scale 3, pixel 2 fills output pixels 6 to 8, which are bytes 18 to 26 of the row.
      for (int k = 0; k < scale; ++k) std::memcpy(&row[(static_cast<size_t>(x) * scale + k) * 3], rgb, 3);
    }
    for (int k = 0; k < scale; ++k) png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The deleter drops the result of fclose, so buffered bytes are forced out here, where a full
  // disk can still be reported.
  if (std::fflush(f.get()) != 0) return Fail(err, path + ": " + std::strerror(errno));
  return true;
}

bool ReadRgb565(const std::string& path, Picture565* picture, std::string* err) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return Fail(err, path + ": " + std::strerror(errno));
  std::string png_err;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_err, OnPngError, OnPngWarning);
  if (png == nullptr) return Fail(err, "out of memory");
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(err, path + ": " + (png_err.empty() ? "cannot read" : png_err));
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  // No libpng conversions are requested, so only layouts the loop below can index directly pass.
  // The side limit also bounds the allocation and keeps the casts to int exact.
  if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA) ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width > kMaxSide || height > kMaxSide) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(err, path + ": not an 8-bit RGB picture");
  }
  const size_t channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
  row.resize(width * channels);
  picture->width = static_cast<int>(width);
  picture->height = static_cast<int>(height);
  // The picture is resized before any row is read; if a later row fails, the rows not reached stay
  // 0.
  picture->pixels.assign(static_cast<size_t>(width) * height, 0);
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    // Alpha is stepped over, not blended.
    for (png_uint_32 x = 0; x < width; ++x) picture->pixels[y * width + x] = Rgb888ToRgb565(&row[x * channels]);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace plat::png
