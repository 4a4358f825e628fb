// The metrics of reference texts in a font: "M" gives the line height,
// "W" the character width of inputs and the baseline step of runs, "y"
// the ascent the line boxes use, " " the width of a space. Each helper
// keeps one entry, valid while the asking font's face, size and style
// flags equal its key.
#pragma once

#include <cstdint>

#include "handset_app/browser/layout/text_style.h"

struct FontMetrics {
  int16_t width;
  int16_t height;
  int16_t ascent;
};

// The height of "M" (its width with wantHeight 0).
int16_t FontHeightOf(const TextStyle* font, int wantHeight);
FontMetrics FontMetricsW(const TextStyle* font);
FontMetrics FontMetricsY(const TextStyle* font);
// As FontMetricsW, with an entry of its own for a second set of callers.
FontMetrics FontMetricsW2(const TextStyle* font);
int16_t SpaceWidthOf(const TextStyle* font);
// Forgets every entry (the layout's globals are reset).
void FontMetricsReset();
