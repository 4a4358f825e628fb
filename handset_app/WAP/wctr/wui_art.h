// The browser screen's pictures, rendered at build time by tools/gen_wap_art
// from data/wap: the start-up picture, the two security icons, the special
// glyphs and the built-in icons that pages name with localsrc.
#pragma once

#include <cstddef>
#include <cstdint>

// An RGB565 picture of native 16-bit words, rows of `width` pixels.
struct WuiPicture {
  uint16_t width;
  uint16_t height;
  const uint16_t* pixels;  // null: none
};

// 128 x 96.
extern const WuiPicture kWuiSplash;
// 15 x 20: level 0, then secure (levels 1 and 2); the first pixel is the
// transparent colour.
extern const WuiPicture kWuiSecurePictures[2];

// Special glyphs by type (0 to 13; type 0 is drawn from text) and style
// column (0 style 0, 1 style 8, 2 any other); a width of 0 is none. The
// first pixel of each is its transparent colour.
inline constexpr int kWuiSpecialTypes = 14;
inline constexpr int kWuiSpecialColumns = 3;
extern const WuiPicture kWuiSpecialGlyphs[kWuiSpecialTypes][kWuiSpecialColumns];

// The built-in icons in table order (codes 1 to 175, then 500 to 536),
// each an 8-bit "CF" image of `size` bytes.
struct WuiLocalSrcIcon {
  uint16_t code;
  const char* name;
  const uint8_t* image;
  uint32_t size;
};
inline constexpr int kWuiLocalSrcCount = 212;
extern const WuiLocalSrcIcon kWuiLocalSrcIcons[kWuiLocalSrcCount];
