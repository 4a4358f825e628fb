// The symbol page (the grid of punctuation offered for text input) and
// elements laid out as buttons.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/layout_walk.h"

struct DisplayList;
struct LayoutNeighbours;

inline constexpr int kSymTableColumns = 4;
// The device text shown for a line-break entry.
inline constexpr int kSymbolReturnResource = 6677;
// The icon whose size sets a cell of the refresh kind.
inline constexpr int kSymbolRefreshIcon = 527;

// Lays the device's symbol table out as the page (layout kind 4 only).
void SymbolPageLayout(DisplayList* dl, LayoutGlobals* g, int16_t layoutKind);
// The width the symbol page takes.
int16_t SymbolPageWidth(int16_t layoutKind);

// 3 when the element's type is "button" and it was laid out as a labelled
// button; else 0 (its caller lays it out as usual).
int ButtonElementLayout(ElementRef element, HZN32MID list, LayoutGlobals* g);

// Fills the neighbour entries of the symbol page and of button elements.
void SymbolPageFillNeighbours(LayoutNeighbours* n);
