// The artwork, drawn once into the stored pixel form: a battery outline
// with chevrons moving towards it from both sides, one to three bars of
// charge, and the two letterings in a 5 by 7 type drawn twice as tall.
#include "charge_mode/chg/pictures.h"

#include <array>
#include <cstring>
#include <vector>

namespace chg {
namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBlack = 0x0000;
constexpr uint16_t kGreen = 0x07E0;
constexpr uint16_t kGrey = 0x8410;

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w * h), kWhite) {}
  void Set(int x, int y, uint16_t c) {
    if (x >= 0 && x < w_ && y >= 0 && y < h_) px_[static_cast<size_t>(y * w_ + x)] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, uint16_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }
  void Box(int x0, int y0, int x1, int y1, uint16_t c) {
    Fill(x0, y0, x1, y0, c);
    Fill(x0, y1, x1, y1, c);
    Fill(x0, y0, x0, y1, c);
    Fill(x1, y0, x1, y1, c);
  }
  // Low byte first, as the pictures are stored.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(px_.size() * 2);
    for (size_t i = 0; i < px_.size(); ++i) {
      out[2 * i] = static_cast<uint8_t>(px_[i]);
      out[2 * i + 1] = static_cast<uint8_t>(px_[i] >> 8);
    }
    return out;
  }

 private:
  int w_, h_;
  std::vector<uint16_t> px_;
};

// A chevron 7 wide and 15 tall pointing right (or left).
void Chevron(Canvas& c, int x, int y, bool right, uint16_t colour) {
  for (int i = 0; i < 8; ++i) {
    for (int t = 0; t < 3; ++t) {
      const int dx = right ? i + t : 7 - i + t;
      c.Set(x + dx - 1, y + i, colour);
      c.Set(x + dx - 1, y + 14 - i, colour);
    }
  }
}

// Frame n (0..2): the outline at columns 34-97 of rows 0-43 of the frame
// (rows 31-74 of the screen); the icon sits inside, at frame rows 11-32.
std::vector<uint8_t> Frame(int n) {
  Canvas c(128, 44);
  c.Box(34, 6, 93, 37, kBlack);
  c.Box(35, 7, 92, 36, kBlack);
  c.Fill(94, 15, 97, 28, kBlack);
  for (int k = 0; k < 3; ++k) {
    const uint16_t colour = k == n ? kGreen : kGrey;
    Chevron(c, 4 + 9 * k, 14, true, colour);
    Chevron(c, 117 - 9 * k, 14, false, colour);
  }
  return c.Bytes();
}

std::vector<uint8_t> Level(int bars) {
  Canvas c(45, 22);
  for (int b = 0; b < 3; ++b) {
    const int x0 = 3 + b * 14;
    if (b < bars) c.Fill(x0, 2, x0 + 11, 19, kGreen);
  }
  return c.Bytes();
}

struct Glyph {
  char ch;
  std::array<uint8_t, 7> rows;  // bit 4 is the left column
};

constexpr Glyph kGlyphs[] = {
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {'g', {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}},
    {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}}, {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}}, {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}},
    {'y', {0x00, 0x11, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};

const Glyph* Find(char ch) {
  for (const Glyph& g : kGlyphs)
    if (g.ch == ch) return &g;
  return nullptr;  // a space
}

// Text centred, 7 columns a letter, each type row drawn twice.
std::vector<uint8_t> Lettering(const char* text, int w, int h) {
  Canvas c(w, h);
  const int len = static_cast<int>(std::strlen(text));
  const int x0 = (w - len * 7 + 2) / 2;
  const int y0 = (h - 14) / 2;
  for (int i = 0; i < len; ++i) {
    const Glyph* g = Find(text[i]);
    if (g == nullptr) continue;
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col)
        if (g->rows[static_cast<size_t>(r)] & (0x10 >> col)) {
          c.Set(x0 + i * 7 + col, y0 + 2 * r, kBlack);
          c.Set(x0 + i * 7 + col, y0 + 2 * r + 1, kBlack);
        }
  }
  return c.Bytes();
}

struct Store {
  std::vector<uint8_t> frames[3] = {Frame(0), Frame(1), Frame(2)};
  std::vector<uint8_t> high = Level(3), middle = Level(2), low = Level(1);
  std::vector<uint8_t> charging = Lettering("Charging...", 86, 16);
  std::vector<uint8_t> full = Lettering("Fully Charged", 107, 17);
  Picture pictures[8] = {
      {128, 44, 0, 31, frames[0].data()}, {128, 44, 0, 31, frames[1].data()},
      {128, 44, 0, 31, frames[2].data()}, {45, 22, 44, 42, high.data()},
      {45, 22, 44, 42, middle.data()},    {45, 22, 44, 42, low.data()},
      {86, 16, 20, 85, charging.data()},  {107, 17, 9, 85, full.data()},
  };
};

}  // namespace

const Picture& GetPicture(PictureId id) {
  static const Store store;
  return store.pictures[static_cast<int>(id)];
}

}  // namespace chg
