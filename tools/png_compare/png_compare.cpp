// png_compare GOLDEN GOT [--mask X,Y,W,H]...: exit 0 when the two 5-6-5
// pictures have the same size and the same pixels outside every mask, 1
// when they differ (the first differing pixel printed), 2 on a usage or
// read error.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/png/png_image.h"

namespace {

// Walks the pixel arrays of two decoded pictures in step and stops at the first difference that no
// mask holds. The arguments are gathered first, masks and paths in any order, and the sizes are
// compared before any pixel because one index serves both arrays. A mask includes its left and top
// edges and excludes its right and bottom ones.
struct Rect {
  int x, y, width, height;
  bool Holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The trailing %c catches leftovers: "1,2,3,4" converts four fields and passes, "1,2,3,4x"
// converts five and fails.
bool ParseRect(const char* text, Rect* r) {
  char tail = 0;
  return std::sscanf(text, "%d,%d,%d,%d%c", &r->x, &r->y, &r->width, &r->height, &tail) == 4 && r->width > 0 &&
         r->height > 0;
}

int Usage() {
  std::fprintf(stderr, "usage: png_compare GOLDEN GOT [--mask X,Y,W,H]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::vector<Rect> masks;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mask") {
      Rect r{};
      if (i + 1 >= argc || !ParseRect(argv[++i], &r)) return Usage();
      masks.push_back(r);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Usage();
  plat::png::Picture565 want, got;
  std::string err;
  if (!plat::png::ReadRgb565(files[0], &want, &err) || !plat::png::ReadRgb565(files[1], &got, &err)) {
    std::fprintf(stderr, "png_compare: %s\n", err.c_str());
    return 2;
  }
  if (want.width != got.width || want.height != got.height) {
    std::printf("size %dx%d, golden %dx%d\n", got.width, got.height, want.width, want.height);
    return 1;
  }
  const size_t width = static_cast<size_t>(got.width);
  for (size_t i = 0; i < got.pixels.size(); ++i) {
    if (got.pixels[i] == want.pixels[i]) continue;
    // Pixels lie row by row, so at width 320 index 650 is x = 10, y = 2.
    const int px = static_cast<int>(i % width), py = static_cast<int>(i / width);
    bool masked = false;
    for (const Rect& m : masks) masked = masked || m.Holds(px, py);
    if (masked) continue;
    std::printf("pixel (%d, %d) is 0x%04x, golden 0x%04x\n", px, py, got.pixels[i], want.pixels[i]);
    return 1;
  }
  return 0;
}
