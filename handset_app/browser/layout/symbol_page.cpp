/*
 * Lays the device's punctuation table out as a grid of focusable text cells, works out how wide
 * such a grid must be, and turns elements of type button into labelled buttons. The grid and its
 * width take their font and their line-break text from the same helpers, so a change to either
 * helper moves both. Text goes into the display list through the shared layout state: x is set by
 * hand for each symbol, and line breaks move on to the next row. The last function offers the
 * layout entry points to other layout code through the neighbour table.
 */
#include "handset_app/browser/layout/symbol_page.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_attributes.h"

namespace {

// The device's text for a line-break entry ("CR").
std::string ReturnText() {
  int32_t length = 0;
  const auto* bytes = static_cast<const char*>(browser_DevOps().DevGetResource(kSymbolReturnResource, &length));
  if (bytes == nullptr || length <= 0) return {};
  // The resource need not be terminated: the text ends at its first zero byte or at its length,
  // whichever comes first.
  return std::string(bytes, strnlen(bytes, static_cast<size_t>(length)));
}

TextStyle SymbolFont(int16_t layoutKind) {
  TextStyle font{};
  FontRecordDefault(static_cast<uint8_t>(kTypeString), layoutKind, &font);
  return font;
}

int16_t TextWidth(const std::string& text, const TextStyle* font) {
  int16_t w = 0, h = 0, b = 0;
  if (!text.empty()) browser_DevOps().DevIFontTextMeasure(text.c_str(), static_cast<int32_t>(text.size()), font, &w, &h, &b);
  return w;
}

// The width of the device icon; 0 when it has none.
int16_t IconWidth(int icon) {
  HZN32MID image = LocalSrcImageToMID(icon);
  if (image == kNoMID) return 0;
  // Both sizes start at 0, so an icon whose context cannot be had counts as 0 wide; the image
  // handle is freed on that path too.
  uint16_t w = 0, h = 0;
  HZN32MID context = ImageCtxGet(image, kImageNaturalSize, kImageNaturalSize);
  if (context != kNoMID) {
    ImageCtxSize(context, &w, &h);
    ImageCtxDiscard(context);
  }
  HZN32FreeMID(image);
  return static_cast<int16_t>(w);
}

}  // namespace

void SymbolPageLayout(DisplayList* dl, LayoutGlobals* g, int16_t layoutKind) {
  if (dl == nullptr || layoutKind != kLayoutSymbols) return;
  dl->flags |= kListSymbolPage;
  int rows = 0;
  const DevSymbolPage* table = browser_DevOps().DevGetPunctuationList(&rows);
  g->style = SymbolFont(layoutKind);
  // Crossed bounds give a cell of 0, not a negative one. A span of 130 gives 130 / 4 = 32 per
  // cell, and the 2 left over stay empty.
  const int16_t cell = static_cast<int16_t>(std::max<int32_t>(int32_t{g->right} - g->left, 0) / kSymTableColumns);
  const std::string ret = ReturnText();
  int cells = 0;
  for (int r = 0; table != nullptr && r < rows; ++r) {
    for (const char* entry : table[r].symbols) {
      const int column = cells % kSymTableColumns;
      if (entry != nullptr && entry[0] != '\0') {
        g->x = static_cast<int16_t>(column * cell);
        const std::string text = std::strcmp(entry, "\n") == 0 ? ret : std::string(entry);
        // Each symbol is a focus stop of its own.
        const int index = DispListAddText(g->list, g, text.c_str(), 0);
        if (index >= 0) {
          HZN32MID cellText = DispListItemAt(dl, index);
          if (DrawableHeader* h = DrawableAt(cellText)) h->m_flags |= kDrawFocusable;
        }
      }
      // Null and empty entries are counted as well, so they leave a gap and later symbols keep
      // their columns. The count runs on across table rows.
      ++cells;
      if (cells % kSymTableColumns == 0) LayoutLineBreak(g->list, g, 0, 1, 0, 1, 0);
    }
  }
  LayoutLineBreak(g->list, g, 0, 1, 0, 1, 0);
}

int16_t SymbolPageWidth(int16_t layoutKind) {
  int32_t cell = 0;
  if (layoutKind == kLayoutRefresh) {
    cell = int32_t{IconWidth(kSymbolRefreshIcon)} + 6;
  } else {
    const TextStyle font = SymbolFont(layoutKind);
    cell = std::max<int32_t>(2 * FontHeightOf(&font, 0), TextWidth(ReturnText(), &font));
    // Rounds an odd cell up to an even width: 13 becomes 14, and 14 stays.
    cell += cell & 1;
  }
  const int32_t width = 2 * kInsetDialog + kSymTableColumns * cell + ScrollBarWidth() + 2 * kInsetProper;
  return static_cast<int16_t>(std::min<int32_t>(width, 32767));
}

int ButtonElementLayout(ElementRef element, HZN32MID list, LayoutGlobals* g) {
  if (g->doc == nullptr) return 0;
  const StyleContext context = LayoutStyleContext(g);
  if (StyleAttrEquals(&context, element.pos, kAttrType, "button", nullptr) == 0) return 0;
  ElementDrawablesMake(g, element, 0, list, static_cast<uint8_t>(kTypeLabelledButton), nullptr);
  return 3;
}

void SymbolPageFillNeighbours(LayoutNeighbours* n) {
  n->SymbolPageLayout = [](DisplayList* dl, LayoutGlobals* g) { SymbolPageLayout(dl, g, kLayoutSymbols); };
  n->ButtonElementLayout = [](LayoutGlobals* g, WbxmlPos element) {
    // The neighbour entry gets a bare position, so the kind is worked out from the document first.
    ElementRef ref{element, 0, 0};
    if (g->doc != nullptr) NodeClassify(&ref, g->doc);
    ButtonElementLayout(ref, g->list, g);
  };
}
