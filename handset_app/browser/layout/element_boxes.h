// Element boxes: background colour and image with its repeat mode,
// borders, margins, paddings, a specified height and the placement of
// blocks with a width, as a box drawable opened at an element's start and
// closed at its end; links opened and ended in the display list; floats
// cleared before block-like inline children; label targets, the page
// title, pages made of one select, motion images and device pictures.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_walk.h"

struct LayoutNeighbours;
struct WmlDeckReader;

// Sides, in the order margins, paddings and borders are passed.
inline constexpr int kSideTop = 0;
inline constexpr int kSideBottom = 1;
inline constexpr int kSideLeft = 2;
inline constexpr int kSideRight = 3;
// Bits of a border-sides byte: the side has its own colour and is drawn.
inline constexpr uint8_t kBorderSideTop = 0x02;
inline constexpr uint8_t kBorderSideLeft = 0x04;
inline constexpr uint8_t kBorderSideRight = 0x08;
inline constexpr uint8_t kBorderSideBottom = 0x10;

// Repeat modes of a background image.
inline constexpr uint32_t kRepeatBoth = 0;
inline constexpr uint32_t kRepeatX = 1;
inline constexpr uint32_t kRepeatY = 2;
inline constexpr uint32_t kRepeatStretch = 3;
inline constexpr uint32_t kRepeatNone = 4;

// Box flags: the background colour given, each side's own colour given.
inline constexpr uint8_t kBoxBackgroundGiven = 0x01;
inline constexpr uint8_t kBoxColourTop = 0x02;
inline constexpr uint8_t kBoxColourBottom = 0x04;
inline constexpr uint8_t kBoxColourLeft = 0x08;
inline constexpr uint8_t kBoxColourRight = 0x10;
// Page flags: a fixed background, the box of the body, of the html.
inline constexpr uint8_t kBoxFixed = 0x01;
inline constexpr uint8_t kBoxBody = 0x02;
inline constexpr uint8_t kBoxHtml = 0x04;

// Drawing style of a link's span.
inline constexpr uint32_t kBoxStyleLinkSpan = 5;

// RSS items' shades and their paddings.
inline constexpr uint32_t kRssOddShade = 0xB0C4DE;
inline constexpr uint32_t kRssEvenShade = 0xFFFFFF;
inline constexpr int16_t kRssItemPadding = 2;

// The box style of an element, kept in its box drawable.
struct BoxStyle {
  uint32_t background;
  KitMID image;
  uint32_t borderColour[4];  // top, bottom, left, right
  int16_t borderWidth[4];
  uint8_t flags;
  uint8_t pageFlags;
  int16_t height;  // specified height, 0 none
  KitMID context;  // the background image's context
  uint32_t repeat;
  uint32_t position;       // background position
  uint32_t positionFlags;  // kBackgroundPercentX, kBackgroundPercentY
  uint32_t drawStyle;      // kBoxStyleLinkSpan for a link's span
};
static_assert(sizeof(BoxStyle) <= sizeof(BoxData));

// The box style of a box drawable; null for another kind.
BoxStyle* BoxStyleOf(HZN32MID drawable);

// Whether an element of a kind lies in the line (a span box) rather than
// making a block.
int ElementIsInline(uint8_t kind);

// The box of an element: its style, margins and paddings (top, bottom,
// left, right); 1 when it needs a box drawable.
int BoxStyleGet(ElementRef element, LayoutGlobals* g, BoxStyle* box, int16_t margins[4], int16_t paddings[4],
                int atStart, int atEnd, int loadImages, int16_t available);
void BoxOpen(ElementRef element, HZN32MID list, LayoutGlobals* g);
void BoxClose(ElementRef element, HZN32MID list, LayoutGlobals* g, int16_t startY);
void BoxSetHeight(HZN32MID list, int index, int16_t bottom);
void BoxGrowWidth(HZN32MID list, int index, int16_t width);

// Links: an anchor's or RSS title's start; a link's span and key at the
// pen; the end of the open link (its element, or none).
void LinkStart(ElementRef element, HZN32MID list, LayoutGlobals* g);
void LinkSpanOpen(WbxmlPos link, HZN32MID list, LayoutGlobals* g, int16_t column);
WbxmlPos AnchorLinkEnd(HZN32MID list, LayoutGlobals* g);

void ClearForBlockChild(ElementRef element, HZN32MID list, LayoutGlobals* g);
int TextInFieldCheck(ElementRef element, HZN32MID list, LayoutGlobals* g);
void LabelForSet(ElementRef label, LayoutGlobals* g);

void PageTitleSet(DisplayList* dl, LayoutGlobals* g, WbxmlPos element, int useDefault);
int SingleSelectPage(LayoutGlobals* g, WbxmlPos element);
int ObjectIsLocalPicture(WbxmlPos object, const WmlDeckReader* page);

// The motion images of an element: the one at an index resolved against
// the base (a new handle in url), or, asked for all, each requested with
// the image reference; the flash level. The number of motion images (at
// least 1).
int MotionFramesLoad(const LayoutGlobals* g, WbxmlPos element, HZN32MID* url, int* flashLevel, int index,
                     const char* baseUrl, int requestAll, int copyright, uint32_t imageReference);
void MotionFramesRequest(const LayoutGlobals* g, WbxmlPos element, const char* baseUrl, uint32_t imageReference,
                         int copyright);

// Lays an element's children out 5 pixels in, leaving the state as it was.
void ChildrenLayoutIndented(ElementRef element, HZN32MID list, LayoutGlobals* g, int boxHint);
inline constexpr int16_t kChildIndent = 5;

// The open link's span carried to the next line (no-wrap lines).
void LinkSpanBreak(LayoutGlobals* g);
// Releases what a box drawable's record holds (its background image).
void BoxRelease(HZN32MID drawable);

// Fills the neighbour entry the boxes answer (objects naming a missing
// device picture).
void ElementBoxesFillNeighbours(LayoutNeighbours* n);
