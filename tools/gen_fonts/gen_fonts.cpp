// Renders the handset's bitmap fonts from TrueType faces into the glyph
// range tables (C++ source): gen_fonts FONT_DIR ICONS_FILE OUTPUT.CPP
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"

namespace {

// Draws characters with FreeType, or takes icon pictures from a text file, and writes them as C++
// tables of packed bitmaps. main lists the slots (size, style, code ranges) and calls EmitRange
// for their ranges; that gets a Glyph per code from RenderChar or IconGlyph, packs it with Encode
// and appends the arrays to g_out. Ranges with the same key share one pair of arrays through
// g_emitted. The icons must be read and the faces opened before the first range is emitted.
struct Range {
  uint16_t first;
  uint16_t last;
  uint8_t kind;
};

// Latin, Greek, Cyrillic, Latin extended additional, euro and ellipsis.
const std::vector<Range> kTextRanges = {
    {0x0020, 0x007F, 1}, {0x00A0, 0x00FF, 1}, {0x0100, 0x017F, 1}, {0x0180, 0x023F, 1},
    {0x0374, 0x03F5, 1}, {0x0400, 0x047F, 1}, {0x0480, 0x04FF, 1}, {0x1E00, 0x1E7F, 1},
    {0x1E80, 0x1EFF, 1}, {0x20AC, 0x20AC, 1}, {0x2026, 0x2026, 1}};
const Range kAscii = {0x0020, 0x007F, 1};
// Icon codes lie above 0xE000, in Unicode's private use area, which is how main tells them from
// text. kIconsE0 is of kind 2 and keeps its grey levels.
const Range kIcons10 = {0xE810, 0xE81F, 1};
const Range kIcons20 = {0xE820, 0xE82F, 1};
const Range kIconsE0 = {0xE8E0, 0xE8EF, 2};
const Range kIcons70 = {0xE970, 0xE97F, 1};

// Sets the cell width: the face's own advance, a fixed 6 pixels, or a fixed 16 with the character
// centred.
enum class Render { kProportional, kFixed6, kFigure };

struct Icon {
  uint8_t width = 0;
  std::vector<std::string> rows;  // '.', '+' light grey, 'o' grey, '#' ink
};

// A default Glyph, width 0 and no levels, stands for a code without a picture. Levels run row by
// row from the top.
struct Glyph {
  uint8_t width = 0;
  std::vector<uint8_t> levels;  // height x width, 0..3
};

FT_Library g_library;
std::string g_font_dir;
std::map<uint16_t, Icon> g_icons;

// Needs g_library and g_font_dir set. A failure ends the program, so callers test nothing; main
// releases the face.
FT_Face OpenFace(const std::string& name) {
  FT_Face face = nullptr;
  const std::string path = g_font_dir + "/" + name;
  if (FT_New_Face(g_library, path.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "gen_fonts: cannot open %s\n", path.c_str());
    std::exit(1);
  }
  return face;
}

Glyph RenderChar(FT_Face face, uint16_t code, int height, Render render) {
  Glyph glyph;
  // Nine tenths of the height an em: the descenders fit below the
  // baseline, the rare marks above capitals may be cut.
  int ppem = height * 9 / 10;
  if (render == Render::kFixed6) ppem = 10;
  if (render == Render::kFigure) ppem = 26;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
  // The descender is negative, in font units, and its size in pixels is rounded up. With -500 of
  // 2000 units at 14 pixels, 3.5 becomes 4, which puts the baseline of a 16-row cell at row 12.
  const int descent = (-face->descender * ppem + face->units_per_EM - 1) / face->units_per_EM;
  const int baseline = height - descent;
  const FT_UInt index = FT_Get_Char_Index(face, code);
  // Index 0 means the face lacks the character; the empty Glyph keeps its placeholder box out of
  // the font.
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER) != 0) return glyph;
  const FT_GlyphSlot slot = face->glyph;
  // Advances count 64ths of a pixel, and adding 32 rounds to the nearest: 550 gives 582 >> 6 = 9.
  int width = static_cast<int>((slot->advance.x + 32) >> 6);
  int shift = 0;
  if (render == Render::kFixed6) width = 6;
  if (render == Render::kFigure) {
    width = 16;
    shift = (16 - static_cast<int>(slot->advance.x >> 6)) / 2;
  }
  width = std::min<int>(width, kGlyphMaxWidth);
  if (width <= 0) return glyph;
  glyph.width = static_cast<uint8_t>(width);
  glyph.levels.assign(static_cast<size_t>(height * width), 0);
  const FT_Bitmap& bitmap = slot->bitmap;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    // bitmap_top counts up from the baseline, y down from the top of the cell: with baseline 12
    // and bitmap_top 10, row 0 lands on y 2.
    const int y = baseline - slot->bitmap_top + static_cast<int>(row);
    for (unsigned col = 0; col < bitmap.width; ++col) {
      const int x = slot->bitmap_left + shift + static_cast<int>(col);
      // One bit per pixel, the leftmost in the high bit: column 10 is bit 0x20 of the row's second
      // byte.
      const uint8_t byte = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col / 8];
      if ((byte & (0x80 >> (col % 8))) == 0) continue;
      // Ink can fall outside the cell, such as marks above capitals; dropping it keeps the index
      // inside levels.
      if (x < 0 || x >= width || y < 0 || y >= height) continue;
      glyph.levels[static_cast<size_t>(y * width + x)] = 3;
    }
  }
  return glyph;
}

Glyph IconGlyph(uint16_t code, int height) {
  Glyph glyph;
  const auto found = g_icons.find(code);
  if (found == g_icons.end()) return glyph;
  const Icon& icon = found->second;
  glyph.width = icon.width;
  glyph.levels.assign(static_cast<size_t>(height * icon.width), 0);
  // Centres the icon: 11 rows in a height of 16 start at row 2. 12 rows in a height of 10 start at
  // -1 and lose the first and the last.
  const int top = (height - static_cast<int>(icon.rows.size())) / 2;
  for (size_t r = 0; r < icon.rows.size(); ++r) {
    const int y = top + static_cast<int>(r);
    if (y < 0 || y >= height) continue;
    for (size_t c = 0; c < icon.width && c < icon.rows[r].size(); ++c) {
      const char ch = icon.rows[r][c];
      const uint8_t level = ch == '#' ? 3 : ch == 'o' ? 2 : ch == '+' ? 1 : 0;
      glyph.levels[static_cast<size_t>(y * icon.width) + c] = level;
    }
  }
  return glyph;
}

// Width byte, then per 8-row band the columns (kind 2: two planes a column).
std::vector<uint8_t> Encode(const Glyph& glyph, int height, uint8_t kind) {
  // Width 6 in 12 rows takes 2 bands: 1 + 2 x 6 = 13 bytes in kind 1, 25 in kind 2. Width 0 gives
  // the single byte 0.
  std::vector<uint8_t> out{glyph.width};
  const int bands = (height + 7) / 8;
  for (int band = 0; band < bands; ++band) {
    for (int x = 0; x < glyph.width; ++x) {
      uint8_t first = 0;
      uint8_t second = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int y = band * 8 + bit;
        if (y >= height) break;
        const uint8_t level = glyph.levels[static_cast<size_t>(y * glyph.width + x)];
        if (kind == kGlyphKindMono) {
          if (level != 0) first |= static_cast<uint8_t>(1 << bit);
        } else {
          // The level's high bit goes to the first plane and its low bit to the second, so 'o' (2)
          // sets the first alone, '+' (1) the second alone and '#' (3) both.
          if (level & 2) first |= static_cast<uint8_t>(1 << bit);
          if (level & 1) second |= static_cast<uint8_t>(1 << bit);
        }
      }
      out.push_back(first);
      if (kind == kGlyphKindGrey) out.push_back(second);
    }
  }
  return out;
}

// Picks the characters the figure font draws; the other codes of its range become empty glyphs.
// '0' to ':' includes the colon, which follows '9' in ASCII.
bool IsFigure(uint16_t code) {
  return code == ' ' || code == '#' || code == '*' || code == '+' || code == '-' || code == '/' ||
         (code >= '0' && code <= ':') || code == 'P' || code == 'W';
}

std::ostringstream g_out;
std::map<std::string, std::string> g_emitted;  // range key -> symbol
int g_symbol = 0;

// Emits the data and offsets of one range; returns the record's text.
std::string EmitRange(const std::string& key, FT_Face face, const Range& range, int height, Render render,
                      bool icons) {
  // The key holds size, style (or "i") and first code. Height and render mode follow from the
  // size, but the last code is not in it: two ranges of one size and style that start alike would
  // share the first one's data.
  auto it = g_emitted.find(key);
  if (it != g_emitted.end()) return it->second;
  std::vector<uint8_t> data;
  std::vector<uint16_t> offsets;
  for (uint32_t code = range.first; code <= range.last; ++code) {
    Glyph glyph;
    const auto c = static_cast<uint16_t>(code);
    if (icons) {
      glyph = IconGlyph(c, height);
    } else if (render != Render::kFigure || IsFigure(c)) {
      // Control codes, 0x00 to 0x1F and 0x7F to 0x9F, keep width 0 without a look at the face.
      if (code >= 0x20 && !(code >= 0x7F && code < 0xA0)) glyph = RenderChar(face, c, height, render);
    }
    if (c == ' ' && glyph.width == 0) glyph.width = 1;  // every font holds the space
    if (glyph.levels.empty()) glyph.levels.assign(static_cast<size_t>(height * glyph.width), 0);
    // Taken before the bytes are added, so it points at this glyph's width byte. The size check
    // below keeps the next offset within 16 bits.
    offsets.push_back(static_cast<uint16_t>(data.size()));
    const std::vector<uint8_t> bytes = Encode(glyph, height, range.kind);
    data.insert(data.end(), bytes.begin(), bytes.end());
    if (data.size() > 0xFFFF) {
      std::fprintf(stderr, "gen_fonts: range %s too large\n", key.c_str());
      std::exit(1);
    }
  }
  const std::string name = "r" + std::to_string(g_symbol++);
  g_out << "const uint8_t " << name << "_data[] = {";
  for (size_t i = 0; i < data.size(); ++i) g_out << (i % 24 == 0 ? "\n" : "") << static_cast<int>(data[i]) << ",";
  g_out << "};\nconst uint16_t " << name << "_offsets[] = {";
  for (size_t i = 0; i < offsets.size(); ++i) g_out << (i % 16 == 0 ? "\n" : "") << offsets[i] << ",";
  g_out << "};\n";
  char record[160];
  std::snprintf(record, sizeof record, "{0x%04X, 0x%04X, %s_data, %s_offsets, %d}", range.first, range.last,
                name.c_str(), name.c_str(), range.kind);
  g_emitted[key] = record;
  return record;
}

// Size and style index the generated table; size also picks the glyph height.
struct Slot {
  int size;
  int style;
  std::vector<Range> ranges;
};

// Reads headers such as "U+E810 9" (code in hex, width in decimal), with the icon's rows after
// them. Empty lines are skipped, so a blank row must be written with dots.
void ReadIcons(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "gen_fonts: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::string line;
  Icon* icon = nullptr;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';') continue;
    unsigned code = 0;
    unsigned width = 0;
    if (std::sscanf(line.c_str(), "U+%x %u", &code, &width) == 2) {
      if (width > kGlyphMaxWidth) {
        std::fprintf(stderr, "gen_fonts: icon %04X too wide\n", code);
        std::exit(1);
      }
      icon = &g_icons[static_cast<uint16_t>(code)];
      icon->width = static_cast<uint8_t>(width);
      continue;
    }
    if (icon != nullptr) icon->rows.push_back(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_fonts FONT_DIR ICONS_FILE OUTPUT.CPP\n");
    return 2;
  }
  g_font_dir = argv[1];
  ReadIcons(argv[2]);
  if (FT_Init_FreeType(&g_library) != 0) return 1;
  const char* kStyleFaces[3] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"};
  FT_Face faces[3];
  for (int i = 0; i < 3; ++i) faces[i] = OpenFace(kStyleFaces[i]);
  FT_Face mono = OpenFace("DejaVuSansMono.ttf");
  FT_Face figure = OpenFace("DejaVuSansMono-Bold.ttf");

  std::vector<Slot> slots;
  slots.push_back({0, 0, {{0x0000, 0x00FF, 1}}});
  for (int size : {1, 2, 3, 5}) {
    for (int style = 0; style < 3; ++style) {
      Slot slot{size, style, kTextRanges};
      // Relies on 0x2026 being the last entry of kTextRanges.
      if (size == 1 && style == 2) slot.ranges.pop_back();  // no 2026
      if (size == 2 && style == 0) slot.ranges.insert(slot.ranges.end(), {kIcons20, kIconsE0});
      if (size == 2 && style == 1) slot.ranges.push_back(kIconsE0);
      if (size == 3 && style == 0) slot.ranges.insert(slot.ranges.end(), {kIcons10, kIcons20, kIconsE0, kIcons70});
      if (size == 3 && style == 1) slot.ranges.insert(slot.ranges.end(), {kIcons10, kIcons20, kIconsE0});
      slots.push_back(slot);
    }
  }
  for (int size : {4, 6, 7})
    for (int style = 0; style < 3; ++style) slots.push_back({size, style, {kAscii}});
  for (int size : {8, 10, 12, 13}) slots.push_back({size, 0, {kAscii}});
  slots.push_back({9, 0, {{0x0020, 0x005F, 1}}});
  slots.push_back({11, 0, kTextRanges});

  g_out << "// Generated by tools/gen_fonts from the DejaVu faces and data/fonts/icons.txt.\n"
        << "#include \"handset_app/MMI/look/srce/toolkit/lk_common_font.h\"\n\nnamespace {\n";
  // Kept apart because EmitRange writes its arrays to g_out at once; added after the loop, the
  // lists follow the arrays they name.
  std::string lists;
  std::string table[kLkFontSizes][kLkFontStyles];
  for (const Slot& slot : slots) {
    const int height = kreFontHeightTable[slot.size];
    std::string records;
    for (const Range& range : slot.ranges) {
      const bool icons = range.first >= 0xE000;
      Render render = Render::kProportional;
      FT_Face face = faces[slot.style];
      if (slot.size == 10) {
        render = Render::kFixed6;
        face = mono;
      } else if (slot.size == 9) {
        render = Render::kFigure;
        face = figure;
      }
      // Icon ranges are shared by the styles of a size.
      const std::string key = std::to_string(slot.size) + "/" + (icons ? "i" : std::to_string(slot.style)) + "/" +
                              std::to_string(range.first);
      records += "    " + EmitRange(key, face, range, height, render, icons) + ",\n";
    }
    const std::string name = "list_" + std::to_string(slot.size) + "_" + std::to_string(slot.style);
    // The record with null pointers marks the end, as no count is written with the list.
    lists += "const GlyphRange " + name + "[] = {\n" + records + "    {0, 0, nullptr, nullptr, 0}};\n";
    table[slot.size][slot.style] = name;
  }
  g_out << lists << "}  // namespace\n\nconst GlyphRange* const FontGlyphTable[kLkFontSizes][kLkFontStyles] = {\n";
  for (int size = 0; size < kLkFontSizes; ++size) {
    g_out << "    {";
    for (int style = 0; style < kLkFontStyles; ++style)
      g_out << (table[size][style].empty() ? "nullptr" : table[size][style]) << (style < 3 ? ", " : "");
    g_out << "},\n";
  }
  g_out << "};\n";

  for (FT_Face face : faces) FT_Done_Face(face);
  FT_Done_Face(mono);
  FT_Done_Face(figure);
  FT_Done_FreeType(g_library);
  // Opened this late, so a run that fails earlier leaves an existing output file as it was.
  std::ofstream file(argv[3]);
  file << g_out.str();
  return file ? 0 : 1;
}
