// The page layout in the window manager's windows: a page's card or
// document, a generated menu or the symbol table laid out into a display
// list kept in the view, drawn, scrolled, focused and edited through the
// window manager's layout operations, and the page's links followed.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/ui/layout_ops.h"
#include "handset_app/browser/layout/display_list.h"

struct WmlDeckReader;

// What a page view's handle holds: the display list first (the handle is
// the list's for the neighbour entries), then the document it shows.
struct LayoutView {
  DisplayList list;
  KitMID deck;     // no use of its own: the window holds the document
  KitMID content;  // the interaction, no use of its own
  uint32_t card;
};

// The view's list, or null when the view holds none.
DisplayList* LayoutViewList(const UIView* view);

// The document of the view being worked on (laid out, drawn or handling a
// key); null outside the operations.
const WmlDeckReader* LayoutCurrentPage();
HZN32MID LayoutCurrentDeck();

// Replaces the window manager's layout operations with the page layout's
// (pages as pages, the overlays as the pop-ups and the symbol page of their
// kind).
void LayoutViewOpsInstall();
