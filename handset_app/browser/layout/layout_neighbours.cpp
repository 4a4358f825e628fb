/*
 * Holds one process-wide table of entry points, which starts with the header's defaults until an
 * install copies a whole new table over it.
 */
#include "handset_app/browser/layout/layout_neighbours.h"

namespace {
LayoutNeighbours g_neighbours;
}

const LayoutNeighbours& layout_Neighbours() { return g_neighbours; }
void layout_InstallNeighbours(const LayoutNeighbours& neighbours) { g_neighbours = neighbours; }

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/layout/text_style.h"

// The kind is ignored: the result is the height of "A" at size 12.
int16_t layout_MeasuredLineHeight(int16_t) {
  TextStyle style{};
  style.size = 12;
  int16_t w = 0, h = 0, b = 0;
  browser_DevOps().DevIFontTextMeasure("A", 1, &style, &w, &h, &b);
  return h;
}

HZN32MID layout_InteractionUrl(HZN32MID interaction) { return InteractionGetEffectiveUrlMID(interaction); }
