/*
 * Builds the boxes of pictures, objects and button-like controls, from style lookup and picture
 * request to a finished size and place on the line. ReplacedBoxLayout is the centre: it gets a
 * picture, reads margins, padding and borders, shrinks what is too wide, falls back to a glyph and
 * alternate text, then places the box as a float, in a no-wrap row or in the flow. The metrics sit
 * inside the drawable's image data, so pointers to them are fetched again after calls that
 * request, measure or release. The pen and line state are shared through LayoutGlobals. Pictures
 * that arrive after layout are fitted into the size already laid out, and
 * ReplacedBoxHandlersInstall hooks the boxes into the walk.
 */
#include "handset_app/browser/layout/replaced_box.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/element_kinds.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_lists.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/line_box.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/nav/show.h"

// ReplacedBoxOf casts the animation array to a ReplacedBox, so a struct that outgrew the array
// would write over whatever lies behind it.
static_assert(sizeof(ReplacedBox) <= sizeof(ImageData::animation), "the box metrics live in the image data");

namespace {

// Bit of the page record's flags byte and of its request flags.
constexpr uint8_t kPageShowsImages = 0x08;
// Has the same value as kPageShowsImages but is tested on what PageRequestFlags returns, not on
// PageRecordFlags.
constexpr uint8_t kPageAsksReload = 0x08;
constexpr uint8_t kPageRequestMotion = 0x40;
// Content-type flag of image types.
constexpr uint32_t kContentImage = 0x4;
// Globals' flags byte: floats are not placed.
constexpr uint8_t kStartNoFloats = kStartMultiple;

bool IsReplacedKind(uint32_t k) {
  return k == kTypeImage || k == kTypeObject || k == kTypeButton || k == kTypeReset || k == kTypeSubmit ||
         k == kTypeLabelledButton;
}

// Reads one length in the current style font. The value passed out through found lets a caller
// tell a length that was given from the fallback; BoxBordersGet depends on that to rank its
// sources.
int16_t Length(const StyleContext* context, WbxmlPos element, const LayoutGlobals* g, const char* property, int kind,
               int32_t reference, int16_t fallback, int* found = nullptr) {
  const StyleFont font = LayoutStyleFont(g);
  int relative = 0;
  int given = 0;
  const int16_t v = StyleLength(context, element, LayoutStyleId(property), &font, kind, &relative, &given, reference, fallback);
  if (found != nullptr) *found = given;
  return v;
}

// The lowest bottom of the floats of a side (3 left, 4 right) spanning y.
int16_t SideBottom(const DisplayList* dl, int16_t y, uint32_t side) {
  if (dl == nullptr) return 0;
  int32_t bottom = 0;
  // A negative firstFloat starts the loop at the end, so a list without floats gives 0. Callers
  // read 0 as "no float on this side".
  for (int i = dl->firstFloat < 0 ? dl->m_numElems : dl->firstFloat; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h == nullptr || (h->m_type != kTypeImage && h->m_type != kTypeObject) || h->m_float != side) continue;
    // The span is half open: a float at y 10 with height 20 covers 10 to 29, and its bottom is 30,
    // the first row clear of it.
    if (y < h->m_y || y >= h->m_y + h->m_height) continue;
    bottom = std::max<int32_t>(bottom, int32_t{h->m_y} + h->m_height);
  }
  return Clamp16Wide(bottom);
}

void MoveToPen(HZN32MID drawable, const LayoutGlobals* g) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return;
  h->m_x = g->x;
  h->m_y = g->y;
}

// Drops the context before the picture and clears both handles, so that later code sees a box
// without a picture and BackgroundImageFetch may fetch again.
void ReleaseBoxImage(HZN32MID drawable) {
  ImageData* d = GetImageData(drawable);
  if (d == nullptr) return;
  ImageCtxDiscard(d->context.get());
  d->context.set(kNoMID);
  ImageStoreRelease(d->image.get());
  d->image.set(kNoMID);
}

}  // namespace

// Null for a drawable of another kind or without image data. The result points into the drawable's
// own data, so take it again after a call that may change that data instead of holding it.
ReplacedBox* ReplacedBoxOf(HZN32MID drawable) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || !IsReplacedKind(h->m_type)) return nullptr;
  ImageData* d = GetImageData(drawable);
  return d != nullptr ? reinterpret_cast<ReplacedBox*>(d->animation) : nullptr;
}

// What the box adds to its content's width; the inset counts once per side. Margins 2 and 2,
// borders 1 and 1, paddings 3 and 3 with an inset of 4 give 4 + 2 + 6 + 8 = 20. The sum is 32-bit
// so that six 16-bit values cannot overflow it.
int32_t BoxHorizontalExtra(const ReplacedBox* box, int16_t inset) {
  return int32_t{box->margin[kSideLeft]} + box->margin[kSideRight] + box->border[kSideLeft] + box->border[kSideRight] +
         box->padding[kSideLeft] + box->padding[kSideRight] + 2 * int32_t{inset};
}

int32_t BoxVerticalExtra(const ReplacedBox* box, int16_t inset) {
  return int32_t{box->margin[kSideTop]} + box->margin[kSideBottom] + box->border[kSideTop] + box->border[kSideBottom] +
         box->padding[kSideTop] + box->padding[kSideBottom] + 2 * int32_t{inset};
}

// The vspace and hspace attributes serve as fallbacks for the margin properties, and the caller's
// fallback stands behind both. With hspace 4 and margin-left 10 the left margin is 10 and the
// right one 4.
void BoxMarginsGet(const StyleContext* context, WbxmlPos element, const LayoutGlobals* g, ReplacedBox* box,
                   int32_t reference, int16_t fallback) {
  const int16_t vertical = Length(context, element, g, "vspace", kLengthPixels, reference, fallback);
  const int16_t horizontal = Length(context, element, g, "hspace", kLengthPixels, reference, fallback);
  box->margin[kSideBottom] = Length(context, element, g, "margin-bottom", kLengthPixels, reference, vertical);
  box->margin[kSideTop] = Length(context, element, g, "margin-top", kLengthPixels, reference, vertical);
  box->margin[kSideLeft] = Length(context, element, g, "margin-left", kLengthPixels, reference, horizontal);
  box->margin[kSideRight] = Length(context, element, g, "margin-right", kLengthPixels, reference, horizontal);
}

// An absent padding is 0. The reference is one value for all four sides; ReplacedBoxLayout passes
// the line width, for top and bottom too.
void BoxPaddingsGet(const StyleContext* context, WbxmlPos element, const LayoutGlobals* g, ReplacedBox* box,
                    int32_t reference) {
  box->padding[kSideTop] = Length(context, element, g, "padding-top", kLengthPixels, reference, 0);
  box->padding[kSideBottom] = Length(context, element, g, "padding-bottom", kLengthPixels, reference, 0);
  box->padding[kSideLeft] = Length(context, element, g, "padding-left", kLengthPixels, reference, 0);
  box->padding[kSideRight] = Length(context, element, g, "padding-right", kLengthPixels, reference, 0);
}

// Leaves both outputs alone when the property says nothing, so the caller's defaults survive. If
// both results are set, the given style is written last and wins.
int BorderStyleRead(const StyleContext* context, WbxmlPos element, int property, int* none, uint32_t* style) {
  int isNone = 0;
  int code = 0;
  const int given = StyleBorderStyle(context, element, property, &isNone, &code);
  if (isNone) {
    *none = 1;
    *style = kBorderNone;
  }
  if (given) {
    *none = 0;
    *style = static_cast<uint32_t>(code);
  }
  return given;
}

// A side counts as borderless until the border shorthand or its own style says otherwise, and the
// colours and widths of borderless sides are not read. With border 2 and a left style of none, the
// left side is skipped and the other three get 2 unless they name their own width.
void BoxBordersGet(const StyleContext* context, WbxmlPos element, const LayoutGlobals* g, ReplacedBox* box,
                   int32_t reference) {
  int none[4] = {1, 1, 1, 1};
  const int16_t all = Length(context, element, g, "border", kLengthBorderWidth, reference, 0);
  // A shorthand width turns on every side first; the styles read below can still switch single
  // sides off.
  if (all != 0) std::fill(std::begin(none), std::end(none), 0);
  static constexpr struct {
    int side;
    const char* style;
    const char* colour;
    const char* width;
    uint8_t bit;
  } kSides[] = {
      {kSideBottom, "border-bottom-style", "border-bottom-color", "border-bottom-width", kBorderSideBottom},
      {kSideTop, "border-top-style", "border-top-color", "border-top-width", kBorderSideTop},
      {kSideRight, "border-right-style", "border-right-color", "border-right-width", kBorderSideRight},
      {kSideLeft, "border-left-style", "border-left-color", "border-left-width", kBorderSideLeft},
  };
  for (const auto& s : kSides)
    BorderStyleRead(context, element, LayoutStyleId(s.style), &none[s.side], &box->borderStyle[s.side]);
  // The fallback colour for each side: the element's color if it has one, else the colour of the
  // box's font, which must therefore be set before this call.
  uint32_t colour = box->font.colour;
  StyleColor(context, element, LayoutStyleId("color"), &colour, nullptr);
  // Colours and widths go bottom, top, left, right.
  for (int k : {0, 1, 3, 2}) {
    const auto& s = kSides[k];
    if (none[s.side]) continue;
    uint32_t c = colour;
    int found = 0;
    StyleColor(context, element, LayoutStyleId(s.colour), &c, &found);
    box->borderColour[s.side] = c;
    // The bit marks a side that names its own colour; a side using the fallback colour leaves it
    // clear.
    if (found) box->sides = static_cast<uint8_t>(box->sides | s.bit);
  }
  for (int k : {0, 1, 3, 2}) {
    const auto& s = kSides[k];
    if (none[s.side]) continue;
    int found = 0;
    const int16_t w = Length(context, element, g, s.width, kLengthBorderWidth, reference, 0, &found);
    // The side's own width wins, even when it is 0, then the shorthand, then the value already in
    // the box.
    box->border[s.side] = found ? w : all != 0 ? all : box->border[s.side];
  }
}

// ---- Shrink to fit ----

namespace {

// The horizontal metrics in order: margin, border, padding left; padding,
// border, margin right.
struct Row {
  int16_t* m[6];
};

// Holds pointers, so changes through the row land in the box. Indices 0 to 2 run inwards from the
// left edge and 5 down to 3 inwards from the right, which lets both sides share
// ShrinkRedistribute.
Row RowOf(ReplacedBox* box) {
  return Row{{&box->margin[kSideLeft], &box->border[kSideLeft], &box->padding[kSideLeft], &box->padding[kSideRight],
              &box->border[kSideRight], &box->margin[kSideRight]}};
}

// Takes one pixel, but not from a metric that is 0 or negative; the result tells the caller
// whether there is a pixel to give on.
bool Take(int16_t* from) {
  if (*from <= 0) return false;
  --*from;
  return true;
}

// Gives one pixel to a metric that the shrink made 0, from its neighbours.
void ShrinkRedistribute(int16_t* margin, int16_t* border, int16_t* padding, int16_t* content, const bool zeroed[3]) {
  // Each step moves a pixel from one metric to another, so the total width stays as fitted. For a
  // margin scaled to 0 beside border 1 and padding 3, the padding is not smaller than the border,
  // so it gives the pixel: margin 1, border 1, padding 2.
  if (zeroed[0]) {
    if ((*padding < *border && Take(border)) || Take(padding)) ++*margin;
  }
  if (zeroed[2]) {
    if ((*margin < *border && Take(border)) || Take(margin)) ++*padding;
  }
  // Only the border may take from the content, and only when neither margin nor padding can give a
  // pixel.
  if (zeroed[1]) {
    if ((*margin < *padding && Take(padding)) || Take(margin) || Take(content)) ++*border;
  }
}

// Multiplies by a 16.16 fixed-point factor: 10 with factor 32768, one half, gives 5. The product
// is 64-bit, so it cannot overflow before the shift.
int16_t Scaled(int16_t v, int64_t factor) { return Clamp16Wide((int64_t{v} * factor) >> 16); }

}  // namespace

// Scales the horizontal metrics and the content width by one factor so that they fill the line.
// With 100 available, margins of 10 and 10 and a width of 181, the total is 201 and the factor
// 32604: the margins become 4 each, the width 90, and the 2 pixels lost to rounding make the right
// margin 6.
void BoxShrinkToFit(const LayoutGlobals* g, ReplacedBox* box, int16_t* width, int16_t reserved, int16_t* height,
                    int16_t inset, int scaleHeight) {
  const int32_t available = int32_t{LineWidth(g)} - reserved - 2 * int32_t{inset};
  Row row = RowOf(box);
  int32_t nonZero = 0, sum = 0;
  for (int16_t* m : row.m) {
    if (*m != 0) ++nonZero;
    sum += *m;
  }
  int16_t* vertical[] = {&box->margin[kSideTop],  &box->margin[kSideBottom],  &box->border[kSideTop],
                         &box->border[kSideBottom], &box->padding[kSideTop], &box->padding[kSideBottom]};
  // Too little room for even one pixel per non-zero metric. Each is cut to 1 rather than scaled,
  // so borders and spacing stay visible. Pictures, which scale their height, do not take this
  // path.
  if (!scaleHeight && available < nonZero) {
    for (int16_t* m : row.m) *m = *m != 0 ? 1 : 0;
    for (int16_t* m : vertical) *m = *m != 0 ? 1 : 0;
    // A line narrower than the metrics leaves no content.
    *width = Clamp16Wide(std::max<int32_t>(available - nonZero, 0));
    return;
  }
  const int32_t total = sum + *width;
  // A box that already fits is left untouched, and a total of 0 must not reach the division below.
  if (available >= total || total <= 0) return;
  // Since the room is smaller than the total here, the factor stays below 65536, which stands for
  // 1. Negative room counts as 0.
  const int64_t factor = (std::max<int64_t>(available, 0) << 16) / total;
  bool zeroed[6] = {};
  int32_t used = 0;
  for (int i = 0; i < 6; ++i) {
    int16_t* m = row.m[i];
    if (*m == 0) continue;
    *m = Scaled(*m, factor);
    // Marks only metrics that had a value and lost it to rounding; those that were 0 from the
    // start were skipped and must stay 0.
    zeroed[i] = *m == 0;
    used += *m;
  }
  if (*width != 0) *width = Scaled(*width, factor);
  // The width is added after it was scaled, so the remainder below is exactly what rounding left
  // over.
  used += *width;
  // The rounding remainder goes to the right margin.
  *row.m[5] = Clamp16Wide(int32_t{*row.m[5]} + std::max<int32_t>(available, 0) - used);
  // Both triples run margin, border, padding, the order ShrinkRedistribute expects, so the right
  // side is read backwards.
  const bool left[3] = {zeroed[0], zeroed[1], zeroed[2]};
  const bool right[3] = {zeroed[5], zeroed[4], zeroed[3]};
  ShrinkRedistribute(row.m[0], row.m[1], row.m[2], width, left);
  ShrinkRedistribute(row.m[5], row.m[4], row.m[3], width, right);
  // The vertical metrics follow the same factor to keep the box's proportions, but a non-zero one
  // does not drop below 1.
  for (int16_t* m : vertical) {
    if (*m == 0) continue;
    *m = std::max<int16_t>(Scaled(*m, factor), 1);
  }
  if (scaleHeight) {
    const int16_t old = *height;
    *height = Scaled(*height, factor);
    // A height rounded away comes back as 2, or as the old height if that was smaller, so a very
    // flat picture does not vanish.
    if (*height == 0) *height = std::min<int16_t>(old, 2);
  }
}

// ---- Placeholders ----

int PlaceholderGlyph(HZN32MID drawable, int imagesOff, int refused) {
  // Picks the glyph, and also changes the drawable: a refused picture is marked unprepared, and
  // with images off the placeholder flag is set. Result 0 means the kind has no glyph.
  DrawableHeader* h = DrawableAt(drawable);
  ReplacedBox* box = ReplacedBoxOf(drawable);
  if (h == nullptr || box == nullptr) return 0;
  const uint8_t status = box->status;
  if (h->m_type == kTypeImage) {
    if (refused || status == kImageUnprepared) {
      box->status = kImageUnprepared;
      return kGlyphUnprepared;
    }
    // The four statuses RequestPicture derives from a request map to four consecutive glyphs:
    // request status 10 becomes box status 6, which gives kGlyphRequestFirst + 1. They are tested
    // before imagesOff, so they win over it.
    if (status >= 5 && status <= 8) return kGlyphRequestFirst + status - 5;
    if (imagesOff) {
      h->m_flags |= kDrawPlaceholder;
      return kGlyphImageOff;
    }
    return kGlyphImage;
  }
  if (h->m_type == kTypeObject && ObjectIsNotPlugin(drawable)) {
    if (status >= 5 && status <= 8) return kGlyphRequestFirst + status - 5;
    if (imagesOff) {
      h->m_flags |= kDrawPlaceholder;
      return kGlyphObjectOff;
    }
    return kGlyphObject;
  }
  return 0;
}

void PlaceholderGlyphSize(HZN32MID drawable, int16_t* width, int16_t* height, int imagesOff, int refused) {
  *width = *height = 0;
  // Has the side effects of PlaceholderGlyph although it only measures. Without a glyph the size
  // stays 0 by 0.
  const int glyph = PlaceholderGlyph(drawable, imagesOff, refused);
  const ReplacedBox* box = ReplacedBoxOf(drawable);
  if (glyph == 0 || box == nullptr) return;
  int16_t baseline = 0;
  browser_DevOps().DevSpecialMeasure(glyph, &box->font, width, height, &baseline);
}

// Also 0 for a drawable that is no object, so a 0 alone does not mean a plugin; ReplacedBoxLayout
// checks the type first.
int ObjectIsNotPlugin(HZN32MID drawable) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || h->m_type != kTypeObject) return 0;
  const int state = layout_Neighbours().ObjectPluginState(drawable);
  return state == 0 || state == 1 ? 1 : 0;
}

// ---- The picture ----

int LayoutImagesShown(const LayoutGlobals* g) {
  const LayoutNeighbours& n = layout_Neighbours();
  // The page's own flag matters only while the setting disables images; with no page there is
  // nothing to ask and pictures are shown.
  if (!n.SettingGetBool("browser:disable.images") || g->page == nullptr) return 1;
  return (n.PageRecordFlags(g->page) & kPageShowsImages) != 0 ? 1 : 0;
}

namespace {

// A device picture held by the image store; the box takes its own use of it.
HZN32MID DevicePicture(const char* name) {
  HZN32MID image = LocalIconImage(name, 0);
  if (image != kNoMID) HZN32MemDecUseCount(image);
  return image;
}

}  // namespace

HZN32MID LocalSrcImage(const StyleContext* context, WbxmlPos element) {
  const std::optional<std::string> name = StyleLookupNamed(context, element, "localsrc");
  if (!name || name->empty()) return kNoMID;
  return DevicePicture(name->c_str());
}

HZN32MID DataPictImage(const StyleContext* context, WbxmlPos element) {
  const std::optional<std::string> data = StyleLookupNamed(context, element, "data");
  // The length test rejects a bare "pict:" with no name behind it. The prefix matches in any case,
  // so "PICT:logo" asks for the device picture "logo".
  if (!data || data->size() <= 5 || strncasecmp(data->c_str(), "pict:", 5) != 0) return kNoMID;
  return DevicePicture(data->c_str() + 5);
}

namespace {

// Whether a picture's type is an image type. The registry has no row for
// the kit's own compact bitmap, so a type it does not know counts when a
// decoder of the kit reads the data.
bool IsImageType(HZN32MID image) {
  // An id of 0 means the registry does not know the type, and the size read from the data decides
  // instead.
  const uint8_t id = ContentTypeFromName(ImageTypeForData(image));
  if (id != 0) return (ContentTypeGetFlags(id) & kContentImage) != 0;
  uint16_t width = 0, height = 0;
  ImageDataSize(image, &width, &height);
  return width != 0 && height != 0;
}

// Asks for the picture of a box for showing and sets its status from the
// request's; the picture when the page has it.
HZN32MID RequestPicture(HZN32MID drawable, const WmlDeckReader* page, const void* record, int fresh,
                        WbxmlPos element) {
  ReplacedBox* box = ReplacedBoxOf(drawable);
  const DrawableHeader* h = DrawableAt(drawable);
  if (box == nullptr || h == nullptr) return kNoMID;
  const LayoutNeighbours& n = layout_Neighbours();
  HZN32MID url = n.ImageSourceUrl(page, element, h->m_type == kTypeObject ? 1 : 0);
  uint32_t flags = n.ImageIsCopyrighted(page, element) ? kRequestCopyrighted : 0;
  // The page's wish to reload counts only for a fresh request; the background calls pass 0 and so
  // do not force one.
  if (fresh) {
    flags |= kRequestFreshOrUncached;
    if (record != nullptr && (n.PageRequestFlags(record) & kPageAsksReload) != 0) flags |= kRequestReload;
  }
  int status = 0;
  HZN32MID image = n.ShowRequestImage(url, flags, 0, record, &status);
  // The request is done with the URL, so the use that came with it from ImageSourceUrl is dropped
  // here whatever the outcome.
  if (url != kNoMID) HZN32MemDecUseCount(url);
  box = ReplacedBoxOf(drawable);
  // Request statuses 9 to 12 are stored as 5 to 8, the range PlaceholderGlyph tests, and no
  // picture is handed back.
  if (status >= 9 && status <= 12) {
    box->status = static_cast<uint8_t>(status - 4);
    return kNoMID;
  }
  box->status = status >= 0 && status <= 2 ? kImagePending : kImageFailed;
  // Data that is not an image is still returned; the failed status is what makes ReplacedBoxLayout
  // drop it and show the placeholder.
  if (image != kNoMID && !IsImageType(image)) box->status = kImageFailed;
  return image;
}

}  // namespace

// With images not shown no request is made at all, and the box status stays as it was.
HZN32MID ImageRequestStart(HZN32MID drawable, const LayoutGlobals* g, WbxmlPos element) {
  if (!LayoutImagesShown(g)) return kNoMID;
  return RequestPicture(drawable, LayoutDocPage(g->doc), g->page, (g->startFlags & kStartFreshOrUncached) != 0,
                        element);
}

// Tries the sources in order: localsrc, then for an object its pict: data, then a request. Only
// the first two set imageFound. On success the drawable holds its own use of the picture, which
// ReleaseBoxImage gives back; the caller must not release the result.
HZN32MID ReplacedImageGet(HZN32MID drawable, LayoutGlobals* g, ElementRef element, int* imageFound,
                          const char** mimeType) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || GetImageData(drawable) == nullptr) return kNoMID;
  const StyleContext context = LayoutStyleContext(g);
  WbxmlPos source = element.pos;
  if (h->m_type == kTypeLabelledButton) {
    // A button shows the picture of its img child.
    source = 0;
    // Only direct children are searched, and the first img wins.
    for (ElementRef c = NodeFirstChild(element, g->doc); !ElementRefEmpty(c); c = NodeNextSibling(c, g->doc)) {
      if (c.kind == kTypeImage) {
        source = c.pos;
        break;
      }
    }
    // Position 0 stands for "no img child": the button then shows its label.
    if (source == 0) return kNoMID;
  }
  HZN32MID image = LocalSrcImage(&context, source);
  if (image == kNoMID && h->m_type == kTypeObject) image = DataPictImage(&context, source);
  if (image != kNoMID) {
    if (imageFound != nullptr) *imageFound = 1;
  } else {
    image = ImageRequestStart(drawable, g, source);
  }
  if (image == kNoMID) return kNoMID;
  // The handle returned so far carries no use for this box, so one is added before it is stored.
  ImageStoreAddUse(image);
  GetImageData(drawable)->image.set(image);
  if (mimeType != nullptr) *mimeType = ImageTypeForData(image);
  return image;
}

// Returns 0 when the context is made and 1 when it is not. Failure, which includes a missing
// picture or a size that is not positive, also releases the box's picture, so the caller need not
// clean up.
int ImageContextMake(HZN32MID drawable, int16_t width, int16_t height) {
  ImageData* d = GetImageData(drawable);
  ReplacedBox* box = ReplacedBoxOf(drawable);
  if (d == nullptr || box == nullptr) return 1;
  const HZN32MID image = d->image.get();
  HZN32MID context = image != kNoMID && width > 0 && height > 0
                         ? ImageCtxGet(image, static_cast<uint16_t>(width), static_cast<uint16_t>(height))
                         : kNoMID;
  // Fetched again, since making the context may have changed the drawable's data.
  d = GetImageData(drawable);
  box = ReplacedBoxOf(drawable);
  if (context == kNoMID) {
    ReleaseBoxImage(drawable);
    // Makes PlaceholderGlyph answer with the unprepared glyph for an img; an object keeps its
    // status.
    if (DrawableAt(drawable)->m_type == kTypeImage) box->status = kImageUnprepared;
    return 1;
  }
  // The old context is given up only once the new one exists.
  ImageCtxDiscard(d->context.get());
  d->context.set(context);
  return 0;
}

// Fills in the picture of an img that was laid out without one, keeping the box's size. The result
// is 1 only when a context was made.
int BackgroundImageFetch(HZN32MID drawable, const WmlDeckReader* page, const void* record) {
  DrawableHeader* h = DrawableAt(drawable);
  ImageData* d = GetImageData(drawable);
  // An existing context needs no work, and kDrawImageRecorded marks a picture whose context failed
  // before, so it is not tried over and over.
  if (h == nullptr || h->m_type != kTypeImage || d == nullptr || d->context || (h->m_flags & kDrawImageRecorded) != 0)
    return 0;
  if (!d->image) {
    HZN32MID image = RequestPicture(drawable, page, record, 0, h->m_element);
    // The picture has not come; nothing is recorded, so a later call can ask again.
    if (image == kNoMID) return 0;
    ImageStoreAddUse(image);
    GetImageData(drawable)->image.set(image);
  }
  const ReplacedBox* box = ReplacedBoxOf(drawable);
  h = DrawableAt(drawable);
  const int16_t inset = ControlInset(h->m_type);
  // Undoes the sum made at layout: an outer width of 120 with 20 of margins, borders, padding and
  // inset leaves 100 for the picture.
  const int16_t width = Clamp16Wide(int32_t{h->m_width} - BoxHorizontalExtra(box, inset));
  const int16_t height = Clamp16Wide(int32_t{h->m_height} - BoxVerticalExtra(box, inset));
  if (ImageContextMake(drawable, width, height) != 0) {
    DrawableAt(drawable)->m_flags |= kDrawImageRecorded;
    return 0;
  }
  return 1;
}

// Makes the request for its effect on the box status and keeps no picture. The motion flag is
// cleared first, so MotionFramesRequest starts without it.
void BackgroundImageRequest(HZN32MID drawable, const WmlDeckReader* page, const void* record) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || ReplacedBoxOf(drawable) == nullptr) return;
  const LayoutNeighbours& n = layout_Neighbours();
  if (record != nullptr) n.PageRequestFlagsClear(record, kPageRequestMotion);
  RequestPicture(drawable, page, record, 0, h->m_element);
  n.MotionFramesRequest(drawable, page, record);
}

// Takes over the caller's use of the URL in either case: an accepted request keeps it, otherwise
// it is dropped here. The caller must not release it afterwards.
int ObjectRequestAdd(const void* record, HZN32MID url, WbxmlPos referrer, int32_t size, int flag) {
  if (url == kNoMID) return 0;
  if (record != nullptr && layout_Neighbours().PageRequestAdd(record, url, referrer, size, flag)) return 1;
  HZN32MemDecUseCount(url);
  return 0;
}

// ---- Placement ----

void AlignShiftLeft(HZN32MID drawable, int16_t floatWidth) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return;
  // A box in normal flow moves past the left float by its full width, a centred one by half. For a
  // float 40 wide that is 40 or 20; real floats, 3 and 4, do not move.
  if (h->m_float == 0) h->m_x = Clamp16Wide(int32_t{h->m_x} + floatWidth);
  else if (h->m_float == 1) h->m_x = Clamp16Wide(int32_t{h->m_x} + floatWidth / 2);
}

int16_t LineFitOrBreak(HZN32MID drawable, LayoutGlobals* g, int16_t width, int16_t rightEdge) {
  int32_t end = int32_t{g->left} + g->x + width;
  // Breaks only when something stands before the box. A box too wide for an empty line stays
  // there, as another line would be no wider.
  if (end > rightEdge && g->x > 0) {
    LayoutLineBreak(g->list, g, 0, 0, 0, 1, 0);
    MoveToPen(drawable, g);
    end = int32_t{g->left} + g->x + width;
  }
  return Clamp16Wide(end);
}

void DrawableSizeSet(HZN32MID drawable, LayoutGlobals* g, int16_t width, int16_t height) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return;
  h->m_width = width;
  h->m_height = height;
  // The room left to the right of the box, so its x must be set before this call. With right 200,
  // width 50, x 30 and line left 10 the slack is 110.
  h->m_slack = Clamp16Wide(std::max<int32_t>(int32_t{g->right} - width - h->m_x - h->m_lineLeft, 0));
  LineMetricsAdd(&g->line, drawable, h->m_slack);
  g->x = Clamp16Wide(int32_t{g->x} + width);
}

void DrawableSizeZero(HZN32MID drawable, LayoutGlobals* g) { DrawableSizeSet(drawable, g, 0, 0); }

void FloatsClearForWidth(HZN32MID drawable, LayoutGlobals* g, int16_t width) {
  const DisplayList* dl = ListOf(g->list);
  // Two passes suit floats on both sides: with bottoms at 40 and 60, the first pass drops to 40,
  // where the left or right side is free, and the second to 60 if the box still does not fit.
  for (int pass = 0; pass < 2 && dl != nullptr; ++pass) {
    int16_t left = 0, right = 0;
    if (FloatClearance(dl, g->y, &left, &right, 0) == 0) return;
    if (int32_t{g->x} + width <= int32_t{LineWidth(g)} - left - right) return;
    const int16_t lb = SideBottom(dl, g->y, 3), rb = SideBottom(dl, g->y, 4);
    // A bottom of 0 means that side has no float, so the other one is used; with both present the
    // nearer one is tried first.
    const int16_t below = lb == 0 ? rb : rb == 0 ? lb : std::min(lb, rb);
    // Stops when the break would not move the pen down.
    if (below <= g->y) return;
    LayoutLineBreak(g->list, g, below, 0, 0, 0, 0);
    MoveToPen(drawable, g);
    dl = ListOf(g->list);
  }
}

// Returns 1 when the box was placed as a float, with position and size set. On 0 the box still
// needs placing by the caller.
int FloatPlace(HZN32MID drawable, LayoutGlobals* g, WbxmlPos element, int16_t width, int16_t height) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || g->noWrap != 0 || (g->startFlags & kStartNoFloats) != 0) return 0;
  const StyleContext context = LayoutStyleContext(g);
  const int kind = static_cast<int>(h->m_type == kTypeObject ? kElementObject : kElementImg);
  int32_t code = 0;
  StyleAlign(&context, element, kind, &code);
  // Read after the alignment into the same variable, so a float property that sets it takes
  // precedence.
  StyleFloat(&context, element, kind, &code);
  if (code != 3 && code != 4) return 0;
  const DisplayList* dl = ListOf(g->list);
  const int16_t line = LineWidth(g);
  int16_t left = 0, right = 0;
  const int16_t bottom = FloatClearance(dl, g->y, &left, &right, 0);
  const uint32_t last = DispListLastKind(g->list);
  // Starts a new line for a float that follows other content, or when no float is in the way yet.
  // A right float that still fits beside the left ones stays on the current line.
  if ((last != kTypeImage && g->x != 0) || bottom == 0) {
    if (code == 3 || int32_t{left} + width > line) {
      LayoutLineBreak(g->list, g, last == kTypeString ? 0 : bottom, 0, 0, 0, 0);
      dl = ListOf(g->list);
      FloatClearance(dl, g->y, &left, &right, 0);
    }
  }
  int32_t x = 0;
  if (code == 4) {
    // Placed against the right edge, inside existing right floats. On a line of 200 a width of 60
    // beside a float of 50 gives x 90. On a line of 100 it gives -10, so the box goes below those
    // floats, to x 40.
    x = int32_t{line} - width - right;
    if (x < 0) {
      const int16_t below = SideBottom(dl, g->y, 4);
      if (below > g->y) LayoutLineBreak(g->list, g, below, 0, 0, 0, 0);
      x = int32_t{line} - width;
    }
  } else {
    x = left;
    if (int32_t{left} + width > line) {
      const int16_t below = SideBottom(dl, g->y, 3);
      if (below > g->y) LayoutLineBreak(g->list, g, below, 0, 0, 0, 0);
      x = 0;
    }
  }
  h = DrawableAt(drawable);
  h->m_float = static_cast<uint32_t>(code);
  // A float wider than the line starts at 0 and runs over on the right.
  h->m_x = Clamp16Wide(std::max<int32_t>(x, 0));
  h->m_y = g->y;
  h->m_width = width;
  h->m_height = height;
  // The pen does not advance and the line metrics are not touched, unlike in DrawableSizeSet, so
  // text keeps flowing beside the float.
  h->m_slack = 0;
  return 1;
}

// ---- The box ----

namespace {

bool IsImageOrObject(uint32_t type) { return type == kTypeImage || type == kTypeObject; }

// Returns a new string the caller must release or hand on, or kNoMID. Pictures and objects use a
// non-empty alt, buttons their label.
HZN32MID AlternateText(const StyleContext* context, WbxmlPos element, uint32_t type) {
  if (IsImageOrObject(type)) {
    const std::optional<std::string> alt = StyleValueText(context, element, LayoutStyleId("alt"));
    return alt && !alt->empty() ? MemNewStringMID(alt->c_str()) : kNoMID;
  }
  const uint8_t kind = static_cast<uint8_t>(type);
  return ButtonLabelGet(context, element, kind, kind);
}

int16_t TextWidthOf(const char* text, const TextStyle* font) {
  int16_t w = 0, h = 0, b = 0;
  browser_DevOps().DevIFontTextMeasure(text, static_cast<int32_t>(std::strlen(text)), font, &w, &h, &b);
  return w;
}

}  // namespace

// Works in a fixed order: size and picture first, then metrics, then shrinking, and placement
// last, since each step needs the results of those before. It expects image data on the drawable
// and does nothing without it.
void ReplacedBoxLayout(HZN32MID drawable, LayoutGlobals* g, ElementRef element, int* imageFound, int16_t indentHint) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || ReplacedBoxOf(drawable) == nullptr) return;
  const uint32_t type = h->m_type;
  const StyleContext context = LayoutStyleContext(g);
  const int16_t flow = LineWidth(g);
  // While measuring, no picture context is made; the size alone is wanted.
  const bool measuring = g->list == kNoMID || (g->flags & kFlowMeasuring) != 0;
  // 1. The size asked for.
  int widthGiven = 0, heightGiven = 0;
  int16_t width = Length(&context, element.pos, g, "width", kLengthPixels, flow, 0, &widthGiven);
  int16_t height = Length(&context, element.pos, g, "height", kLengthPixels, flow, 0, &heightGiven);
  // A zero or negative size counts as not given, so the picture or the text decides.
  if (width <= 0) widthGiven = 0;
  if (height <= 0) heightGiven = 0;
  // 2. The picture.
  const bool plugin = type == kTypeObject && !ObjectIsNotPlugin(drawable);
  int local = 0;
  // A plugin gets no picture; its natural size comes from ObjectMeasuredSize below.
  HZN32MID image = plugin ? kNoMID : ReplacedImageGet(drawable, g, element, &local, nullptr);
  if (imageFound != nullptr) *imageFound = local;
  // 3. Metrics and background.
  const int16_t inset = ControlInset(type);
  // Taken only now, because getting the picture can change the drawable's data.
  ReplacedBox* box = ReplacedBoxOf(drawable);
  // 4. The font of the alternate text.
  if (IsImageOrObject(type)) {
    FontRecordDefault(static_cast<uint8_t>(type), g->kind, &box->font);
  } else {
    box->font = g->style;
  }
  BoxMarginsGet(&context, element.pos, g, box, flow, indentHint);
  BoxPaddingsGet(&context, element.pos, g, box, flow);
  BoxBordersGet(&context, element.pos, g, box, flow);
  uint32_t background = 0;
  if (StyleColor(&context, element.pos, LayoutStyleId("background-color"), &background, nullptr)) {
    box->background = background;
    box->flags = static_cast<uint8_t>(box->flags | kBoxBackground);
  }
  // A copy, so the later steps do not depend on the box pointer, which is fetched anew several
  // times.
  const TextStyle font = box->font;
  const int16_t lineH = FontHeightOf(&font, 1);
  const int shown = LayoutImagesShown(g);
  // 5. A picture's own size, by its aspect when one side is given.
  bool usedImage = false;
  int32_t hx = 0, vx = 0;
  if ((image != kNoMID || plugin) && shown) {
    uint16_t nw = 0, nh = 0;
    if (plugin) {
      int16_t mw = 0, mh = 0;
      layout_Neighbours().ObjectMeasuredSize(drawable, flow, &mw, &mh);
      nw = static_cast<uint16_t>(std::max<int16_t>(mw, 0));
      nh = static_cast<uint16_t>(std::max<int16_t>(mh, 0));
    } else {
      ImageDataSize(image, &nw, &nh);
    }
    if (nw == 0 || nh == 0) {
      width = height = 0;
    } else if (!widthGiven && !heightGiven) {
      width = Clamp16Wide(nw);
      height = Clamp16Wide(nh);
    } else if (!heightGiven) {
      // Keeps the aspect: width 100 for a 400 by 300 picture gives height 75. The product is
      // 64-bit, and the zero sizes were sorted out above, so the division is defined.
      height = Clamp16Wide(int64_t{width} * nh / nw);
    } else if (!widthGiven) {
      width = Clamp16Wide(int64_t{height} * nw / nh);
    }
    BoxShrinkToFit(g, box, &width, 0, &height, inset, 1);
    // Read after the shrink, which changes the metrics; these sums are added to the content at the
    // end.
    hx = BoxHorizontalExtra(box, inset);
    vx = BoxVerticalExtra(box, inset);
    if (width + hx > kReplacedMaxSide || height + vx > kReplacedMaxSide || box->status == kImageFailed) {
      // Too large, or not a picture: the box shows its placeholder.
      width = height = 0;
      ReleaseBoxImage(drawable);
    } else if (!measuring && !plugin && ImageContextMake(drawable, width, height) != 0) {
      // ImageContextMake has already released the picture here, so only the size is reset.
      width = height = 0;
    } else if (width == 0 || height == 0) {
      // A picture without a size shows nothing of itself.
      ReleaseBoxImage(drawable);
      width = height = 0;
    } else {
      usedImage = true;
      // From here on both sides are fixed by the picture, and the placeholder and text steps are
      // skipped.
      widthGiven = heightGiven = 1;
    }
    box = ReplacedBoxOf(drawable);
    // A picture dropped leaves the box to its placeholder's own size.
    if (!usedImage) widthGiven = heightGiven = 0;
  }
  // 6. The frame and the placeholder.
  int16_t frame = 0;
  int16_t gw = 0, gh = 0;
  if (IsImageOrObject(type)) {
    const bool bordered = box->border[0] != 0 || box->border[1] != 0 || box->border[2] != 0 || box->border[3] != 0;
    if (!bordered) box->flags = static_cast<uint8_t>(box->flags | kBoxFrame);
    // A box with its own border needs one pixel a side around the content; one without gets the
    // drawn frame and two.
    frame = bordered ? 1 : 2;
    if (!usedImage) PlaceholderGlyphSize(drawable, &gw, &gh, !shown, 0);
    box = ReplacedBoxOf(drawable);
  }
  if (!usedImage) {
    // 7. The alternate text.
    HZN32MID text = AlternateText(&context, element.pos, type);
    int16_t tw = 0;
    if (text != kNoMID) {
      tw = TextWidthOf(static_cast<const char*>(HZN32GetMIDData(text)), &font);
      // Text that measures 0 wide still gets some room, as wide as the font is high.
      if (tw == 0) tw = FontHeightOf(&font, 0);
    }
    const int16_t gap = tw != 0 && gw != 0 ? kBufferX : 0;
    // 8. Too wide for the line.
    bool shrunk = false;
    hx = BoxHorizontalExtra(box, inset);
    // Compares the content, given or text, plus the extras with the line. The glyph is not part of
    // this test.
    if ((widthGiven ? width : tw) + hx > flow) {
      int16_t none = 0;
      BoxShrinkToFit(g, box, widthGiven ? &width : &tw, 0, &none, inset, 0);
      // The shrink changed the metrics, so the extra is summed again before it goes into the
      // width.
      hx = BoxHorizontalExtra(box, inset);
      shrunk = true;
    }
    // 9. The width.
    if (!widthGiven) width = Clamp16Wide(hx + tw + gap + gw + 2 * frame);
    else width = Clamp16Wide(int32_t{width} + hx);
    // 10. The text inside, at most four lines.
    int16_t textHeight = 0;
    ImageData* d = GetImageData(drawable);
    if (text != kNoMID && d != nullptr) {
      // Four lines at most, or the given height if that is less.
      int16_t limit = Clamp16Wide((int32_t{lineH} + kBufferY) * 4);
      if (heightGiven && height < limit) limit = height;
      // The label may still hold an earlier run; it is released before the new one is set.
      DrawTextRelease(&d->label);
      DrawTextInitFromMID(&d->label, text);
      text = kNoMID;  // the run holds it
      int16_t x = 0, y = 0;
      TextBox tb{};
      // The room for text within the box. For an automatic width this returns the text's own
      // width: extras 6, text 40 and frame 2 with no glyph make 50, and 50 - 6 - 4 is 40. It is at
      // least 1, so the breaker gets a usable width.
      const int16_t inner = Clamp16Wide(std::max<int32_t>(int32_t{width} - hx - gap - gw - 2 * frame, 1));
      DrawTextBreakLines(&GetImageData(drawable)->label, kNoMID, &x, &y, inner, &font, 0, &tb, nullptr, 0, 0, 0, 1,
                         limit);
      textHeight = tb.height;
    }
    // Reached with a string only when there was no image data to take it over.
    if (text != kNoMID) HZN32MemDecUseCount(text);
    box = ReplacedBoxOf(drawable);
    // 11. The height.
    if (!heightGiven) {
      height = std::max(textHeight, gh);
      // Even an empty box is one text line high before the frame is added.
      if (height < lineH) height = lineH;
      height = Clamp16Wide(int32_t{height} + 2 * frame);
    } else if (shrunk) {
      // A box squeezed in width keeps its given height only up to eight lines.
      height = std::min<int16_t>(height, Clamp16Wide((int32_t{lineH} + kBufferY) * 8));
    }
    // 12. The vertical extra.
    height = Clamp16Wide(int32_t{height} + BoxVerticalExtra(box, inset));
  } else {
    width = Clamp16Wide(int32_t{width} + hx);
    height = Clamp16Wide(int32_t{height} + vx);
  }
  // 13. Placement.
  if (FloatPlace(drawable, g, element.pos, width, height)) return;
  // In no-wrap mode a box that does not fit restarts at x 0 in a new row. Only the row count goes
  // up; y stays as it is, and the box records its row, counted from 1.
  if (g->noWrap != 0) {
    if (g->x > 0 && int32_t{g->x} + width > flow) {
      g->x = 0;
      ++g->noWrapRows;
    }
    box = ReplacedBoxOf(drawable);
    box->row = Clamp16Wide(int32_t{g->noWrapRows} + 1);
    MoveToPen(drawable, g);
    DrawableSizeSet(drawable, g, width, height);
    return;
  }
  int16_t left = 0, right = 0;
  if (FloatClearance(ListOf(g->list), g->y, &left, &right, 0) != 0) {
    FloatsClearForWidth(drawable, g, width);
    // Clearing may have moved the pen down, where other floats apply, so the clearance is read
    // again before the shift.
    FloatClearance(ListOf(g->list), g->y, &left, &right, 0);
    MoveToPen(drawable, g);
    AlignShiftLeft(drawable, left);
    DrawableSizeSet(drawable, g, width, height);
    h = DrawableAt(drawable);
    // The right float takes its width from the slack, but only half of it for a centred box,
    // matching the half shift of AlignShiftLeft.
    const int16_t in = h->m_float == 1 ? static_cast<int16_t>(right / 2) : right;
    h->m_slack = Clamp16Wide(std::max<int32_t>(int32_t{h->m_slack} - in, 0));
    return;
  }
  LineFitOrBreak(drawable, g, width, g->right);
  DrawableSizeSet(drawable, g, width, height);
}

// ---- The walk's rows ----

namespace {

// Makes and lays out the box of an img; with no list the box is measured
// and released. Its width.
// An img, or a button-like control (its label or its picture in a box).
int16_t ImageBox(LayoutGlobals* g, ElementRef element, uint32_t type = kTypeImage) {
  // Creates the drawable at the pen, lays it out and hands it to the list, which then owns it.
  LayoutPen pen = LayoutPenOf(g);
  HZN32MID d = DrawableNew(&pen, type, element.pos);
  if (d == kNoMID) return 0;
  if (ImageData* data = GetImageData(d)) {
    data->link = g->link;
    // A button belongs to the form it stands in.
    if (type != kTypeImage) data->form = g->form;
  }
  if (type != kTypeImage) {
    DrawableHeader* h = DrawableAt(d);
    // A control is either disabled or focusable, never both.
    h->m_flags = static_cast<uint16_t>((h->m_flags & ~kDrawFocusable) |
                                       ((g->flags & kFlowDisabled) != 0 ? kDrawDisabled : kDrawFocusable));
  }
  const StyleContext context = LayoutStyleContext(g);
  // Must be set before the layout, which reads it to shift centred boxes.
  if (StyleAttrEquals(&context, element.pos, kAttrAlign, "center", nullptr)) DrawableAt(d)->m_float = 1;
  int32_t valign = 0;
  if (StyleVerticalAlign(&context, element.pos, &valign, kPropVerticalAlign))
    DrawableAt(d)->m_valign = static_cast<uint32_t>(valign);
  int found = 0;
  ReplacedBoxLayout(d, g, element, &found, 0);
  // Read before the drawable may be freed below.
  const int16_t width = DrawableAt(d)->m_width;
  DisplayList* dl = ListOf(g->list);
  // Without a list, or if the list does not take the drawable, it has no owner and is freed here.
  if (dl == nullptr || !DispListAddItem(dl, d)) DrawableFree(d, kNoMID);
  return width;
}

void ImageLeaf(LayoutGlobals* g, ElementRef element) {
  if (g->list != kNoMID) ImageBox(g, element);
}

int16_t ImageMinWidth(LayoutGlobals* g, ElementRef element) {
  // Measures on a copy, so the caller's pen and line state do not change. With x at 0 nothing
  // stands before the box, so LineFitOrBreak has no reason to break.
  LayoutGlobals scratch = *g;
  scratch.list = kNoMID;
  scratch.flags |= kFlowMeasuring;
  scratch.x = 0;
  return ImageBox(&scratch, element);
}

void ButtonLeaf(LayoutGlobals* g, ElementRef element) {
  if (g->list != kNoMID) ImageBox(g, element, element.kind);
}

int16_t ButtonMinWidth(LayoutGlobals* g, ElementRef element) {
  LayoutGlobals scratch = *g;
  scratch.list = kNoMID;
  scratch.flags |= kFlowMeasuring;
  scratch.x = 0;
  return ImageBox(&scratch, element, element.kind);
}

constexpr uint8_t kKindImg = kTypeImage;

}  // namespace

void ReplacedBoxHandlersInstall() {
  // The img handler is built from the default one and replaces what was installed. The buttons
  // below start from their current handler, so entries set earlier and not overwritten here
  // survive.
  LayoutElementHandler h = LayoutDefaultElementHandler(kKindImg);
  h.inlineLeaf = ImageLeaf;
  h.minWidth = ImageMinWidth;
  h.inlineLayout = SkipChildren;
  LayoutSetElementHandler(kKindImg, h);
  // Buttons, reset and submit inputs and labelled buttons are boxes with
  // their label.
  for (uint32_t type : {kTypeButton, kTypeReset, kTypeSubmit, kTypeLabelledButton}) {
    const uint8_t kind = static_cast<uint8_t>(type);
    LayoutElementHandler button = LayoutElementHandlerOf(kind);
    button.inlineLeaf = ButtonLeaf;
    button.minWidth = ButtonMinWidth;
    LayoutSetElementHandler(kind, button);
  }
}

void ReplacedBoxFillNeighbours(LayoutNeighbours* n) {
  // Counted for the shown page; a reload asks for the picture afresh. The
  // image store keeps the picture, so the request's use of it is dropped.
  n->ShowRequestImage = [](HZN32MID url, uint32_t flags, uint32_t, const void*, int* status) -> HZN32MID {
    // Stands as the status when there is no URL and no request is made.
    int result = kImageBadUrl;
    // Of the flags only the reload bit is passed on; the page record is not used.
    HZN32MID image = url != kNoMID ? ShowRequestImage(url, kNoMID, 1, (flags & kRequestReload) != 0 ? 1 : 0, kNoMID,
                                                      &result)
                                   : kNoMID;
    *status = result;
    if (image != kNoMID) HZN32MemDecUseCount(image);
    return image;
  };
}
