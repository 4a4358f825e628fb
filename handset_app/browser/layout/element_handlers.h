// What the walk does when it enters and leaves an element: line breaks
// with clearing of floats, block indents and alignment, forms, links,
// quotes, RSS channels and items, marquees, the element's box, and the
// bookkeeping that gives a measuring pass the width of a nested table.
#pragma once

#include <cstdint>

#include "handset_app/browser/layout/layout_walk.h"

// The indent of a blockquote.
inline constexpr int16_t kQuoteLag = 12;
// The indent of an RSS description inside an item.
inline constexpr int16_t kRssDescriptionIndent = 10;
// RSS text: title and smaller sizes, and their grey.
inline constexpr uint16_t kRssTitleSize = 9;
inline constexpr uint16_t kRssSmallSize = 7;
inline constexpr uint32_t kRssGrey = 0x808080;
// Device resources of the quote marks.
inline constexpr int kResOpenQuote = 6413;
inline constexpr int kResCloseQuote = 6414;
// The columns a measured table without a width starts with.
inline constexpr int16_t kMeasuredTableColumns = 10;

// The start and end of an element (the walk's rows of every kind).
void LayoutElementStart(LayoutGlobals* g, ElementRef element);
void LayoutElementEnd(LayoutGlobals* g, ElementRef element);

// The first y below the floats the element's clear value names (0 none)
// in y; 1 when it has a clear value.
int LayoutClearValue(ElementRef element, int16_t* y, HZN32MID list, LayoutGlobals* g);
// Reads text-align and vertical-align again; a changed text-align breaks
// the line.
void LayoutAlignChanged(HZN32MID list, ElementRef element, LayoutGlobals* g);
// Whether an element is shown as a marquee.
int DisplayIsMarquee(const LayoutGlobals* g, ElementRef element);

// Sets the start and end of every kind's row to the handlers above (the
// other entries kept). It runs before the rows that add a kind's own start
// or end, which call the row they found.
void LayoutElementHandlersInstall();
