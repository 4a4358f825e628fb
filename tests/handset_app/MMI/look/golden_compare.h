// Screenshots of the panel through boardctl, compared pixel for pixel with
// the golden pictures under golden/ (HANDSET_UPDATE_GOLDEN=1 writes them).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/support/spawn.h"

namespace look_testing {

inline plat::png::Picture565 Screenshot(const std::string& root) {
  const std::string file = root + "/shot.png";
  const handset_testing::RunResult r =
      handset_testing::RunProgram({BOARDCTL_PATH, "--root", root, "screenshot", file, "1"}, root);
  plat::png::Picture565 shot;
  EXPECT_EQ(r.status, 0) << r.err;
  std::string err;
  EXPECT_TRUE(plat::png::ReadRgb565(file, &shot, &err)) << err;
  return shot;
}

// A rectangle of the panel left out of a comparison (a field whose
// content changes from run to run, such as a running timer).
struct MaskRect {
  int x, y, width, height;
  bool Holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The first rectangle of a mask file ("x y width height" lines, '#'
// comments); an empty one when there is none.
inline MaskRect ReadMaskFile(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  MaskRect r{0, 0, 0, 0};
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream(line) >> r.x >> r.y >> r.width >> r.height;
    break;
  }
  return r;
}

inline void ExpectGoldenPicture(const std::string& name, const plat::png::Picture565& got,
                                const std::string& scratch, const std::vector<MaskRect>& masks = {}) {
  const std::string path = std::string(LOOK_GOLDEN_DIR) + "/" + name + ".png";
  std::string err;
  const char* update = std::getenv("HANDSET_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(plat::png::WriteRgb565(path, got, 1, &err)) << err;
    return;
  }
  plat::png::Picture565 want;
  ASSERT_TRUE(plat::png::ReadRgb565(path, &want, &err)) << err;
  ASSERT_EQ(want.width, got.width) << name;
  ASSERT_EQ(want.height, got.height) << name;
  const size_t width = static_cast<size_t>(got.width);
  for (size_t i = 0; i < got.pixels.size(); ++i) {
    if (got.pixels[i] == want.pixels[i]) continue;
    const int px = static_cast<int>(i % width), py = static_cast<int>(i / width);
    if (std::any_of(masks.begin(), masks.end(), [&](const MaskRect& m) { return m.Holds(px, py); })) continue;
    plat::png::WriteRgb565(scratch + "/" + name + ".png", got, 1, &err);
    FAIL() << name << ": pixel (" << i % static_cast<size_t>(got.width) << ", " << i / static_cast<size_t>(got.width)
           << ") is 0x" << std::hex << got.pixels[i] << ", golden 0x" << want.pixels[i] << "; picture in " << scratch;
  }
}

}  // namespace look_testing
