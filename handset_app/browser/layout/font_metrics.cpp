#include "handset_app/browser/layout/font_metrics.h"

#include "handset_app/browser/core/dev_ops.h"

namespace {

struct Entry {
  bool filled = false;
  uint32_t font = 0;
  uint16_t size = 0;
  uint32_t flags = 0;
  FontMetrics value{0, 0, 0};
};

enum Slot { kM, kW, kY, kW2, kSpace, kSlots };
Entry gEntries[kSlots];
constexpr const char* kTexts[kSlots] = {"M", "W", "y", "W", " "};

const FontMetrics& Lookup(Slot slot, const TextStyle* font) {
  Entry& e = gEntries[slot];
  if (!e.filled || e.font != font->font || e.size != font->size || e.flags != font->flags) {
    e.filled = true;
    e.font = font->font;
    e.size = font->size;
    e.flags = font->flags;
    int16_t w = 0, h = 0, b = 0;
    browser_DevOps().DevIFontTextMeasure(kTexts[slot], 1, font, &w, &h, &b);
    e.value = {w, h, b};
  }
  return e.value;
}

}  // namespace

int16_t FontHeightOf(const TextStyle* font, int wantHeight) {
  const FontMetrics& m = Lookup(kM, font);
  return wantHeight != 0 ? m.height : m.width;
}

FontMetrics FontMetricsW(const TextStyle* font) { return Lookup(kW, font); }
FontMetrics FontMetricsY(const TextStyle* font) { return Lookup(kY, font); }
FontMetrics FontMetricsW2(const TextStyle* font) { return Lookup(kW2, font); }
int16_t SpaceWidthOf(const TextStyle* font) { return Lookup(kSpace, font).width; }

void FontMetricsReset() {
  for (Entry& e : gEntries) e.filled = false;
}
