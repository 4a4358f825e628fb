// Text runs in the flow: room beside floats, the run's lines broken around
// the floats they pass, the slack of its first and last lines, the rows of
// no-wrap content, and the first line of a run that wraps placed inside
// the line it ends; the walk's text rows.
#pragma once

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/layout_walk.h"

// Lays out a string drawable just made at the pen, with extra text put
// after its own (the extra is released).
void TextRunLayout(HZN32MID drawable, LayoutGlobals* g, ElementRef element, HZN32MID extraText);

// A blank text node the walk passes over: between inline content on a
// line it stands for one blank (none after content that ends in one).
// Measuring, it adds to the running width given.
void BlankTextBetweenInlines(LayoutGlobals* g, int16_t* running);

// Sets the leaf of the text and non-breaking-space rows.
void TextRunHandlersInstall();
