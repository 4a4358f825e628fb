// Replaced boxes: images, objects and the button-like controls that show
// a picture or a label. Their size from the style values and the picture,
// margins, paddings and borders, the 2000-pixel limit, the shrink of a box
// that is too wide, the placeholder glyphs, the picture's request, and the
// placement on the line or as a float, with the placement helpers the
// other layout modules share.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/layout_walk.h"
#include "handset_app/browser/layout/text_style.h"
#include "handset_app/browser/markup/style/style_lookup.h"


// Bits of the box flags.
inline constexpr uint8_t kBoxFrame = 0x04;       // a one-pixel frame around the content
inline constexpr uint8_t kBoxBackground = 0x10;  // a background colour is set

// Border styles.
inline constexpr uint32_t kBorderNone = 0;
inline constexpr uint32_t kBorderSolid = 1;
inline constexpr uint32_t kBorderDotted = 2;
inline constexpr uint32_t kBorderDashed = 3;

// Image status of a box.
inline constexpr uint8_t kImagePending = 1;
inline constexpr uint8_t kImageFailed = 3;
inline constexpr uint8_t kImageUnprepared = 4;

// Drawable flag: the box shows its placeholder glyph because the page
// shows no images.
inline constexpr uint16_t kDrawPlaceholder = 0x0200;


// The largest laid-out side of a box with its metrics.
inline constexpr int16_t kReplacedMaxSide = 2000;

// The box metrics of a replaced box (sides in BoxSide order).
struct ReplacedBox {
  int16_t margin[4];
  int16_t padding[4];
  int16_t row;  // no-wrap row (0: none)
  int16_t reserved;
  int16_t border[4];
  uint32_t borderColour[4];
  uint32_t borderStyle[4];
  TextStyle font;  // of the alternate text
  uint8_t flags;
  uint8_t sides;
  uint8_t status;
  uint8_t pad;
  uint32_t background;
};

// The box metrics of an image, object or button-like drawable; null for
// another kind.
ReplacedBox* ReplacedBoxOf(HZN32MID drawable);

// Horizontal and vertical extra of a box: margins, borders, paddings and
// twice the kind's control inset.
int32_t BoxHorizontalExtra(const ReplacedBox* box, int16_t inset);
int32_t BoxVerticalExtra(const ReplacedBox* box, int16_t inset);

void BoxMarginsGet(const StyleContext* context, WbxmlPos element, const LayoutGlobals* g, ReplacedBox* box,
                   int32_t reference, int16_t fallback);
void BoxPaddingsGet(const StyleContext* context, WbxmlPos element, const LayoutGlobals* g, ReplacedBox* box,
                    int32_t reference);
// Reads a border-*-style property: 1 when it gives a style (then the side
// is not none); "none" and "hidden" set none.
int BorderStyleRead(const StyleContext* context, WbxmlPos element, int property, int* none, uint32_t* style);
void BoxBordersGet(const StyleContext* context, WbxmlPos element, const LayoutGlobals* g, ReplacedBox* box,
                   int32_t reference);

// Shrinks the box's horizontal metrics and content width to the flow width
// less the reserved width and twice the inset; with scaleHeight the height
// follows the width.
void BoxShrinkToFit(const LayoutGlobals* g, ReplacedBox* box, int16_t* width, int16_t reserved, int16_t* height,
                    int16_t inset, int scaleHeight);

// The placeholder glyph of a box and its size; 0 for a kind without one.
int PlaceholderGlyph(HZN32MID drawable, int imagesOff, int refused);
void PlaceholderGlyphSize(HZN32MID drawable, int16_t* width, int16_t* height, int imagesOff, int refused);

// Whether the layout's page shows images.
int LayoutImagesShown(const LayoutGlobals* g);

HZN32MID LocalSrcImage(const StyleContext* context, WbxmlPos element);
HZN32MID DataPictImage(const StyleContext* context, WbxmlPos element);
// Requests the box's picture; the picture when the page has it.
HZN32MID ImageRequestStart(HZN32MID drawable, const LayoutGlobals* g, WbxmlPos element);
// The picture of a box, stored in it with one use; the MIME type of the
// picture when one was found.
HZN32MID ReplacedImageGet(HZN32MID drawable, LayoutGlobals* g, ElementRef element, int* imageFound,
                          const char** mimeType);
// 1 when the picture could not be prepared at the size (it is released);
// else the box holds its context.
int ImageContextMake(HZN32MID drawable, int16_t width, int16_t height);

// Fetches and prepares the picture of an image drawable that has none
// and has not failed (flag 0x0400, set when no context can be made): 1
// when it is ready.
int BackgroundImageFetch(HZN32MID drawable, const WmlDeckReader* page, const void* record);
// Asks for the drawable's picture again for showing, then for the
// element's motion frames.
void BackgroundImageRequest(HZN32MID drawable, const WmlDeckReader* page, const void* record);

// Adds an object's request to the page's requests: 1 when it was taken;
// else the URL (a counted handle it takes over) is released.
int ObjectRequestAdd(const void* record, HZN32MID url, WbxmlPos referrer, int32_t size, int flag);

// 1 for an object drawable that no plug-in shows.
int ObjectIsNotPlugin(HZN32MID drawable);

// Lays a replaced box out and places it.
void ReplacedBoxLayout(HZN32MID drawable, LayoutGlobals* g, ElementRef element, int* imageFound, int16_t indentHint);

// Placement helpers.
int FloatPlace(HZN32MID drawable, LayoutGlobals* g, WbxmlPos element, int16_t width, int16_t height);
void AlignShiftLeft(HZN32MID drawable, int16_t floatWidth);
int16_t LineFitOrBreak(HZN32MID drawable, LayoutGlobals* g, int16_t width, int16_t rightEdge);
void DrawableSizeSet(HZN32MID drawable, LayoutGlobals* g, int16_t width, int16_t height);
void DrawableSizeZero(HZN32MID drawable, LayoutGlobals* g);
void FloatsClearForWidth(HZN32MID drawable, LayoutGlobals* g, int16_t width);

// Sets the walk's rows of the replaced kinds laid out here (img).
void ReplacedBoxHandlersInstall();

// Puts the pictures' entries among the drawables' neighbours: a picture
// asked for showing is the shown page's image request.
struct LayoutNeighbours;
void ReplacedBoxFillNeighbours(LayoutNeighbours* n);
