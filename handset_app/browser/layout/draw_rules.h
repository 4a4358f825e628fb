// The drawing rules of drawables: one rule per group of drawable types,
// reached through one table by type, painting straight to the screen
// through the porting layer or into the composition list the painter
// hands over.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/drawable.h"

struct DisplayList;

// What the painter gives every rule.
struct DrawContext {
  int16_t originX = 0;  // the list's x and y origin on the screen
  int16_t originY = 0;
  int16_t scroll = 0;   // the list's vertical scroll (0 or negative)
  int16_t scrollX = 0;  // its horizontal scroll
  int16_t visibleTop = 0;
  int16_t visibleHeight = 0x7FFF;
  uint32_t clearStyle = 0;
  uint32_t clearColour = 0;
  HZN32MID offscreen = nullptr;  // the composition list painted through; none: the screen
  const DisplayList* list = nullptr;
};

// Request flags.
inline constexpr uint16_t kRequestFocused = 0x0001;
inline constexpr uint16_t kRequestPressed = 0x0002;
inline constexpr uint16_t kRequestLinkMarker = 0x0004;
inline constexpr uint16_t kRequestHighlighted = 0x0008;
inline constexpr uint16_t kRequestStyle1000 = 0x0080;
inline constexpr uint16_t kRequestStyle100000 = 0x0100;
inline constexpr uint16_t kRequestStyle800000 = 0x0200;
// The pass value of a measuring pass: the rule only answers the end x.
inline constexpr uint32_t kDrawPassMeasure = 1024;

struct DrawRequest {
  uint32_t erase = 0;  // not 0: the area is cleared before painting
  uint32_t pass = 0;
  uint16_t flags = 0;
  int painted = 0;     // set by a rule that only erased
  int32_t textFlag = 1;  // the text drawer's plain-lines switch
  int16_t selStart = -1;
  int16_t selEnd = -1;
};

// Style bits the rules hand to the porting layer.
inline constexpr uint32_t kStyleFocusedBit = 0x00000008;
inline constexpr uint32_t kStyleHighlightedBit = 0x00000020;
inline constexpr uint32_t kStyleButtonFace = 0x00000040;
inline constexpr uint32_t kStylePressedBit = 0x00000200;
inline constexpr uint32_t kStyle1000 = 0x00001000;
inline constexpr uint32_t kStyleAreaFrame = 0x00010000;
inline constexpr uint32_t kStyleAreaEdit = 0x00030000;
inline constexpr uint32_t kStyle100000 = 0x00100000;
inline constexpr uint32_t kStyleSelectedLook = 0x00400000;
inline constexpr uint32_t kStyle800000 = 0x00800000;
inline constexpr uint32_t kStyleDisabledLook = 0x01000000;
inline constexpr uint32_t kStyleDisabledButton = 0x02000000;

// No special glyph.
inline constexpr int kGlyphNone = -1;

// What a rule returns when it painted or skipped the drawable.
inline constexpr int16_t kDrawRuleDone = -1000;

using DrawRule = int16_t (*)(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
// The rule of a drawable type.
DrawRule DrawRuleOf(uint32_t type);
// Paints a drawable by its type: its line edges shifted by the list's x
// origin for the rule, the horizontal scroll left out for drawables that
// do not follow it.
int16_t DrawableDrawRule(HZN32MID drawable, const DrawContext& context, DrawRequest* request);

int16_t KeyDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
int16_t BackgroundDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
int16_t HighlightDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
int16_t TableFrameDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
int16_t ProgressDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
int16_t ReplacedDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
int16_t InputDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
int16_t ChoiceDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
int16_t NothingDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
int16_t ListSelectDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);
int16_t TextRunDraw(HZN32MID drawable, const DrawContext& context, DrawRequest* request);

// The helpers.
struct DrawPoint {
  int16_t x;
  int16_t y;
};
// The drawable's place on the screen and the width of its line.
void DrawOrigin(HZN32MID drawable, const DrawContext& context, DrawPoint* pos, DrawPoint* size);
// The shift an alignment (0 left, 1 centre, 2 right) gives a slack.
int16_t AlignShift(int16_t slack, int16_t leftEdge, uint32_t alignment);
// DrawOrigin with the drawable's alignment shift.
void DrawableScreenPos(HZN32MID drawable, const DrawContext& context, DrawPoint* pos, DrawPoint* size);

// The borders of a box: widths top, bottom, left, right, their colours
// and the sides drawn (kBorderSideTop ...).
struct BorderSides {
  int16_t width[4];
  uint32_t colour[4];
  uint8_t sides;
};
// Fills each side given as a rectangle in its colour, into the
// composition list or, without one, on the screen.
void BorderSidesDraw(HZN32MID composition, int16_t x, int16_t y, int16_t width, int16_t height,
                     const BorderSides& borders);
// What the box layout records of a box for drawing: its background
// colour (decoration bit 0) or picture with position and repeat mode (0
// repeat, 1 repeat-x, 2 repeat-y, 3 stretch, 4 no-repeat; fixed: both
// attachment bits), its borders (widths top, bottom, left, right, their
// colours, the sides drawn: 0x02 top, 0x04 left, 0x08 right, 0x10 bottom),
// its paddings, the one-pixel frame flag 0x04, and a wrapped span's first-
// and last-line rectangles (x, y, width, height; width 0 none).
struct LayoutBoxLook {
  uint32_t decoration = 0;
  uint32_t background = 0;
  HZN32MID image = nullptr;
  HZN32MID imageContext = nullptr;
  int16_t positionX = 0;
  int16_t positionY = 0;
  uint8_t percentX = 0;
  uint8_t percentY = 0;
  uint8_t fixed = 0;
  uint8_t frame = 0;
  uint32_t repeat = 0;
  int16_t border[4] = {0, 0, 0, 0};
  uint32_t borderColour[4] = {0, 0, 0, 0};
  uint8_t sides = 0;
  int16_t padding[4] = {0, 0, 0, 0};
  int16_t firstLine[4] = {0, 0, 0, 0};
  int16_t lastLine[4] = {0, 0, 0, 0};
};

// The look of a box drawable as its box style records it: 0 for other
// kinds. A side is drawn when it has a width.
int layout_BoxLookOf(HZN32MID drawable, LayoutBoxLook* look);

// Clears a box in a colour with a style and draws a glyph centred in it
// (none for kGlyphNone; a glyph larger than the box at the box's place).
void GlyphBoxDraw(int16_t x, int16_t y, int16_t width, int16_t height, int glyph, uint32_t style, uint32_t colour);
