// The sizes and places of form controls (select, progress, check box,
// radio button, text input and textarea), the line breaks around them, and
// the widths the flow walker's measuring asks of elements; the walk's
// handler rows of those kinds.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/layout_walk.h"

// The extra size of a select's box around its options: 2 x the window
// inset of kind 5 (7 with rows) + 2 x kInsetProper in height; that and the
// scroll bar (a closed one: the larger of the bar and the arrow glyph with
// its insets) in width.
void PopControlSize(int16_t kind, int16_t rows, int16_t* width, int16_t* heightExtra);

// What a text input's or textarea's size comes from: the line width, the
// width and height of "W" in its font, the reserve its text never uses,
// and the markup's size (-1 not given), rows, cols, width and height (0
// not given), and whether it is a textarea.
struct InputSizeArgs {
  int16_t lineWidth = 0;
  int16_t charWidth = 0;
  int16_t charHeight = 0;
  int16_t reserve = 1;
  int16_t size = -1;
  int16_t rows = 0;
  int16_t cols = 0;
  int16_t width = 0;
  int16_t height = 0;
  int textarea = 0;
};
struct InputSize {
  int16_t width;
  int16_t height;
  int16_t rows;      // -1: a textarea that grows with its text
  uint8_t restOfLine;  // takes the rest of the line (its width is the minimum)
  uint8_t newLine;     // starts a new line and takes the whole of it
};
InputSize InputBoxSize(const InputSizeArgs& args);

// The layouts of the controls' drawables (the drawable made at the pen).
void InputLayout(HZN32MID drawable, LayoutGlobals* g, ElementRef element);
void ChoiceLayout(HZN32MID drawable, LayoutGlobals* g, ElementRef element);
// The room an option's check mark or radio mark takes on its line (the
// glyph and a space); 0 for any other mark.
int16_t OptionMarkWidth(uint32_t markKind, const TextStyle* style);
void ProgressLayout(HZN32MID drawable, LayoutGlobals* g, ElementRef element);
void SelectBoxLayout(HZN32MID drawable, LayoutGlobals* g, ElementRef element, int16_t defaultHeight);
// A pop-up select's drawable at the pen, its options measured at a width
// (the list type in the globals is its presentation), laid out as a box.
void SelectControlMake(LayoutGlobals* g, ElementRef element, int16_t measured);
// The height of a select's options: its viewport's for an open select,
// else its first row's.
int16_t SelectOptionsLayout(HZN32MID drawable, ElementRef element, int16_t width, int16_t x, LayoutGlobals* g,
                            int16_t rows);

// The clear property of a select or text input ("left", "right", "both",
// "none" in any case): the line broken below the floats of that side and
// the control started there; without one, the control moved beside the
// floats at the pen when it fits there, else put below them.
void ClearApply(HZN32MID drawable, ElementRef element, LayoutGlobals* g, int16_t width, int16_t lineWidth);
// The texts of an element's children joined in order (a new handle); none
// when its first child has no text.
HZN32MID ElementTextJoin(ElementRef element, const LayoutGlobals* g);

// The flow's no-wrap switch around a control: cleared for text inputs,
// labelled buttons, tables and rules (the value to restore).
uint32_t TextLineBreakAllowed(uint8_t kind, LayoutGlobals* g);
// With no-wrap on, the line breaks before a labelled button, select, p:do,
// text input, button, reset or submit and, after it, a check box or radio
// button.
void LineBreakBeforeControl(ElementRef element, HZN32MID list, LayoutGlobals* g, int before);
// Makes and lays out an element's control drawable at the pen.
void InlineLeafLayout(ElementRef element, HZN32MID list, LayoutGlobals* g);

// The width an element adds to the running line while measuring. Inside a
// measured table cell the width goes to the cell's running width instead
// and 0 is returned; a br ends the cell's measured line.
int16_t ElementMinWidth(uint8_t previousKind, ElementRef element, LayoutGlobals* g, int16_t running);
// The width of an option (a list item) made as a drawable in measuring
// mode: its marker's; 0 for any other element.
int16_t OptionLayout(ElementRef element, LayoutGlobals* g);
// Raises the measured table's current column to the cell's running width
// and restarts that width (not in a nested measuring walk, and only when
// the table keeps column widths).
void TableCellMaxUpdate(LayoutGlobals* g);

// Sets the handler rows of the form controls' kinds.
void FormControlHandlersInstall();
