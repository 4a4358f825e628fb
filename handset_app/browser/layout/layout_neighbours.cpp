#include "handset_app/browser/layout/layout_neighbours.h"

namespace {
LayoutNeighbours g_neighbours;
}

const LayoutNeighbours& layout_Neighbours() { return g_neighbours; }
void layout_InstallNeighbours(const LayoutNeighbours& neighbours) { g_neighbours = neighbours; }

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/layout/text_style.h"

int16_t layout_MeasuredLineHeight(int16_t) {
  TextStyle style{};
  style.size = 12;
  int16_t w = 0, h = 0, b = 0;
  browser_DevOps().DevIFontTextMeasure("A", 1, &style, &w, &h, &b);
  return h;
}

HZN32MID layout_InteractionUrl(HZN32MID interaction) { return InteractionGetEffectiveUrlMID(interaction); }
#include <algorithm>

#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/layout_walk.h"

namespace {

DisplayList* NeighbourList(HZN32MID list) {
  return list != kNoMID ? static_cast<DisplayList*>(HZN32GetMIDData(list)) : nullptr;
}

// The drawable starts the line the pen stands on.
void StartAtPen(HZN32MID drawable, const LayoutGlobals* g) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return;
  h->m_x = g->x;
  h->m_y = g->y;
  h->m_lineLeft = g->left;
}

}  // namespace

int16_t layout_LineFitOrBreak(HZN32MID drawable, LayoutGlobals* g, int16_t width, int16_t right) {
  int32_t end = int32_t{g->left} + g->x + width;
  if (end > right && g->x > 0) {
    LayoutLineBreak(g->list, g, 0, 0, 0, 1, 0);
    StartAtPen(drawable, g);
    end = int32_t{g->left} + g->x + width;
  }
  return static_cast<int16_t>(std::clamp<int32_t>(end, -32768, 32767));
}

void layout_DrawableSizeSet(HZN32MID drawable, LayoutGlobals* g, int16_t width, int16_t height) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return;
  h->m_width = width;
  h->m_height = height;
  h->m_slack = static_cast<int16_t>(std::max<int32_t>(int32_t{g->right} - width - h->m_x - h->m_lineLeft, 0));
  LineMetricsAdd(&g->line, drawable, h->m_slack);
  g->x = static_cast<int16_t>(std::min<int32_t>(int32_t{g->x} + width, 32767));
}

void layout_FloatsClearForWidth(HZN32MID drawable, LayoutGlobals* g, int16_t width) {
  const DisplayList* dl = NeighbourList(g->list);
  for (int pass = 0; dl != nullptr && pass < 2; ++pass) {
    int16_t left = 0, right = 0;
    const int16_t bottom = FloatClearance(dl, g->y, &left, &right, 0);
    if (bottom == 0 || int32_t{g->left} + g->x + left + width + right <= g->right) return;
    LayoutLineBreak(g->list, g, bottom, 1, 0, 0, 0);
    StartAtPen(drawable, g);
  }
}
