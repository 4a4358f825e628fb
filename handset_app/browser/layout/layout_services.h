// The services the element handlers share while they fill a display list:
// the drawables of an element by its kind, text, icons and rules at the
// pen, the key drawable of a link and the closing of its range, fragment
// targets, the painting order of boxes, quotes attached to text, and the
// vertical moves of drawables. The list is the display list's handle; a
// null list (measuring) makes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/layout_walk.h"
#include "handset_app/browser/layout/style_values.h"

// The style lookups of the state's document.
StyleContext LayoutStyleContext(const LayoutGlobals* g);
// The state's font as the length readers take it.
StyleFont LayoutStyleFont(const LayoutGlobals* g);
// An element's property or attribute value by name; none when absent.
std::optional<std::string> LayoutStyleNamed(const LayoutGlobals* g, WbxmlPos element, const char* name);
// The style table's id of a property or attribute name; 0 none.
int LayoutStyleId(const char* name);

// Makes the drawables of an element as an element of `kind` (its row's
// inline leaf), within `width` pixels from the left edge when it is above
// 0, appended to the list; the height they take. For a list item the
// item's value attribute first replaces the item number. Without a list
// only the width is found: a list item's marker width, else the row's
// measured width. The out width (may be null) is the width made.
int16_t ElementDrawablesMake(LayoutGlobals* g, ElementRef element, int16_t width, HZN32MID list, uint8_t kind,
                             int16_t* outWidth);
// The marker text of the state's current list item (numbered list types
// 1 to 5; empty for the others); the length.
size_t LayoutListMarker(const LayoutGlobals* g, char* out, size_t size);

// Adds a string of the state's text style at the pen (linked: focusable,
// naming the state's current link); its index, -1 when none was added.
int DispListAddText(HZN32MID list, LayoutGlobals* g, const char* text, int linked);
// Adds the device icon of a code as an image at the pen; its index, -1
// when the device has no such icon or it cannot be shown.
int DispListAddIcon(HZN32MID list, LayoutGlobals* g, int icon, int linked);
// Adds a horizontal rule at the pen: the element's width (the content
// width when none) and height (its size attribute, else 2 pixels); the
// flags go to the rule's data. Its index, -1 none.
int HruleAdd(HZN32MID list, LayoutGlobals* g, WbxmlPos element, uint32_t flags);
inline constexpr int16_t kHruleDefaultHeight = 2;

// Adds the key drawable that starts a link, with the column as its block
// word; its index, -1 none.
int LinkKeyAdd(HZN32MID list, LayoutGlobals* g, int16_t column, WbxmlPos link);
// Closes a link's range: the key at `first` covers the `count` drawables
// after it and takes their bounding box.
void LinkRangeClose(HZN32MID list, LayoutGlobals* g, int first, int count);
// Puts the box drawables among the `count` drawables from `first` before
// the others of the range (painted behind them, in their order); the key
// groups keep covering what they covered.
void DispListOrderRange(HZN32MID list, LayoutGlobals* g, int first, int count);

// Gives an element that a URL fragment can name a fragment-target drawable
// (kind 104): an element with an id other than a body, or an a with a
// name; form controls, anchors, selects, list items, titles and labels
// have their own. Nothing without a list.
void FragmentTargetDrawables(HZN32MID list, LayoutGlobals* g, ElementRef element);
// Records the element's id (and an a's or anchor's name) as fragment
// targets of the list.
void FragmentTargetsAdd(HZN32MID list, LayoutGlobals* g, ElementRef element);

// Appends a text node's text to the last drawable when that is a string
// reaching the pen's line; 1 when it was attached.
int QuoteTextAttach(ElementRef element, HZN32MID list, LayoutGlobals* g);
// Appends a text to the last drawable when that is a string reaching the
// pen's line; 1 when it was attached.
int DispListAppendText(HZN32MID list, LayoutGlobals* g, const char* text);

// Moves a drawable down by dy pixels (up when negative).
void DrawableMoveY(HZN32MID drawable, int16_t dy);
// Moves every drawable after the index by dy and the content height with
// them.
void DispListShiftAfter(HZN32MID list, int index, int16_t dy);
// The kind of the list's last drawable; 0 for an empty list.
uint32_t DispListLastKind(HZN32MID list);
