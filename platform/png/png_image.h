// PNG files of pictures of 16-bit 5-6-5 pixels (red in bits 15 to 11), as
// 8-bit RGB. Writing and reading back at scale 1 gives the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::png {

struct Picture565 {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> pixels;  // rows of width pixels
};

// Writes the picture with every pixel as a scale x scale block (scale 1
// to 16). False with a reason in *err when the file cannot be written.
bool WriteRgb565(const std::string& path, const Picture565& picture, int scale, std::string* err);
// Reads an RGB or RGBA PNG of 8 bits a channel; each pixel keeps the top
// 5, 6 and 5 bits of its channels.
bool ReadRgb565(const std::string& path, Picture565* picture, std::string* err);

// The 8-bit channels of a 5-6-5 pixel, the low bits repeating the high
// ones, and back.
inline void Rgb565ToRgb888(uint16_t p, uint8_t rgb[3]) {
  const unsigned r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
  rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
  rgb[1] = static_cast<uint8_t>(g << 2 | g >> 4);
  rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}
inline uint16_t Rgb888ToRgb565(const uint8_t rgb[3]) {
  return static_cast<uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
}

}  // namespace plat::png
