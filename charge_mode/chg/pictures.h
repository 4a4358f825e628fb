// The charging screen's pictures: raw 5-6-5 pixels, row by row, each
// pixel two bytes with the low byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chg {

struct Picture {
  int width;
  int height;
  int left;  // where it is drawn
  int top;
  const uint8_t* pixels;  // width * height * 2 bytes
};

enum class PictureId {
  kFrame1,
  kFrame2,
  kFrame3,
  kLevelHigh,
  kLevelMiddle,
  kLevelLow,
  kCharging,
  kFullyCharged,
};

const Picture& GetPicture(PictureId id);

}  // namespace chg
