#include "handset_app/browser/layout/form_controls.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/draw_rules.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/input.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/replaced_box.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/markup/deck/deck_queries.h"

namespace {

// An attribute of the element: from the page when there is one, else
// through the neighbours.
std::optional<std::string> Attr(const LayoutGlobals* g, WbxmlPos element, const char* name) {
  const StyleContext c = LayoutStyleContext(g);
  if (c.page != nullptr) return StyleLookupNamed(&c, element, name);
  HZN32MID mid = layout_Neighbours().ElementAttribute(element, name);
  if (mid == kNoMID) return std::nullopt;
  std::string value = static_cast<const char*>(HZN32GetMIDData(mid));
  HZN32MemDecUseCount(mid);
  return value;
}

// A number attribute; fallback when absent or not a number.
int16_t NumberAttr(const LayoutGlobals* g, WbxmlPos element, const char* name, int16_t fallback) {
  const std::optional<std::string> v = Attr(g, element, name);
  if (!v || v->empty()) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v->c_str(), &end, 10);
  if (end == v->c_str()) return fallback;
  return Clamp16(n);
}

bool IsTextarea(const LayoutGlobals* g, WbxmlPos element) {
  if (const WmlDeckReader* page = LayoutDocPage(g->doc)) {
    const WbxmlElement* e = page->reader.Element(element);
    if (e != nullptr && e->name != nullptr) {
      const std::string name(reinterpret_cast<const char*>(e->name), e->nameLength);
      return strcasecmp(name.c_str(), "textarea") == 0;
    }
    return false;
  }
  return layout_Neighbours().ElementIsTextarea(element) != 0;
}

void Glyph(int glyph, const TextStyle* style, int16_t* w, int16_t* h) {
  int16_t b = 0;
  *w = *h = 0;
  browser_DevOps().DevSpecialMeasure(glyph, style, w, h, &b);
}

bool IsRadio(HZN32MID d) {
  const DrawableHeader* h = DrawableAt(d);
  return h->m_type == kTypeRadio || (h->m_type == kTypeListItem && GetButtonData(d)->markerKind == kSelectRadio);
}
bool IsCheck(HZN32MID d) {
  const DrawableHeader* h = DrawableAt(d);
  return h->m_type == kTypeCheckBox || (h->m_type == kTypeListItem && GetButtonData(d)->markerKind == kSelectMultiple);
}

int16_t RowHeight(int16_t charHeight) { return charHeight + kBufferY != 0 ? static_cast<int16_t>(charHeight + kBufferY) : 1; }

InputSizeArgs InputArgsOf(const LayoutGlobals* g, WbxmlPos element, const TextStyle* font, int16_t reserve) {
  InputSizeArgs a;
  const FontMetrics m = FontMetricsW(font);
  a.lineWidth = LineWidth(g);
  a.charWidth = m.width;
  a.charHeight = m.height;
  a.reserve = std::max<int16_t>(reserve, 1);
  a.size = NumberAttr(g, element, "size", -1);
  a.rows = NumberAttr(g, element, "rows", 0);
  a.cols = NumberAttr(g, element, "cols", 0);
  a.width = NumberAttr(g, element, "width", 0);
  a.height = NumberAttr(g, element, "height", 0);
  a.textarea = IsTextarea(g, element) ? 1 : 0;
  return a;
}

// The rows of a select: its size, or 1 for the type "spin".
int16_t SelectRows(const LayoutGlobals* g, WbxmlPos element) {
  const StyleContext c = LayoutStyleContext(g);
  if (c.page != nullptr) return StyleSelectRows(&c, element);
  const int16_t size = NumberAttr(g, element, "size", 0);
  if (size != 0) return size;
  const std::optional<std::string> type = Attr(g, element, "type");
  return type && strcasecmp(type->c_str(), "spin") == 0 ? 1 : 0;
}

bool IsControlKind(uint32_t kind) {
  return kind == kKindInput || kind == kKindCheckBox || kind == kKindRadio || kind == kTypeProgress;
}

// The widths and lowest bottoms of the left and right floats that span y.
struct FloatSides {
  int16_t leftWidth = 0, rightWidth = 0;
  int16_t leftBottom = 0, rightBottom = 0;
};
FloatSides FloatsAt(const DisplayList* dl, int16_t y) {
  FloatSides f;
  if (dl == nullptr) return f;
  for (int i = dl->firstFloat < 0 ? dl->m_numElems : dl->firstFloat; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h == nullptr || (h->m_type != kTypeImage && h->m_type != kTypeObject)) continue;
    if ((h->m_float != 3 && h->m_float != 4) || y < h->m_y || y >= h->m_y + h->m_height) continue;
    const int16_t bottom = Clamp16(int32_t{h->m_y} + h->m_height);
    if (h->m_float == 3) {
      f.leftWidth = Clamp16(int32_t{f.leftWidth} + h->m_width);
      f.leftBottom = std::max(f.leftBottom, bottom);
    } else {
      f.rightWidth = Clamp16(int32_t{f.rightWidth} + h->m_width);
      f.rightBottom = std::max(f.rightBottom, bottom);
    }
  }
  return f;
}

void StartAtPen(HZN32MID d, const LayoutGlobals* g) {
  DrawableHeader* h = DrawableAt(d);
  if (h == nullptr) return;
  h->m_x = g->x;
  h->m_y = g->y;
  h->m_lineLeft = g->left;
}

// Breaks the line at y at least (forced) and starts the drawable there.
void BreakTo(HZN32MID d, LayoutGlobals* g, int16_t y) {
  LayoutLineBreak(g->list, g, y, 1, 0, 0, 0);
  StartAtPen(d, g);
}

// A control of a width on the line: when it does not fit beside what
// stands there, the line is broken and the control starts the new one.
void FitOrBreak(HZN32MID d, LayoutGlobals* g, int16_t width) {
  if (int32_t{g->left} + g->x + width > g->right && g->x > 0) {
    LayoutLineBreak(g->list, g, 0, 0, 0, 1, 0);
    StartAtPen(d, g);
  }
}

bool FitsBeside(const LayoutGlobals* g, const FloatSides& f, int16_t width, int16_t lineWidth) {
  return int32_t{g->x} + f.leftWidth + width + f.rightWidth <= lineWidth;
}

}  // namespace

// ---- Sizes ----

void PopControlSize(int16_t, int16_t rows, int16_t* width, int16_t* heightExtra) {
  const int16_t extra =
      Clamp16(2 * DispListKindInset(rows != 0 ? kListKindMultiWindow : kListKindSelect) + 2 * kInsetProper);
  int16_t bar = ScrollBarWidth();
  if (rows == 0) {
    int16_t gw = 0, gh = 0;
    GlyphSizeInset(&gw, &gh, kGlyphSelectArrow, kInsetScroll);
    bar = std::max(bar, gw);
  }
  *heightExtra = extra;
  *width = Clamp16(int32_t{extra} + bar);
}

InputSize InputBoxSize(const InputSizeArgs& in) {
  InputSizeArgs a = in;
  const int32_t insets = 2 * kInsetInput;
  const int16_t row = RowHeight(a.charHeight);
  const int32_t minWidth = a.charWidth + insets + a.reserve;
  const int32_t oneRow = row + insets;
  InputSize out{};
  if (a.rows <= 0 && a.size < 0) {
    a.rows = 0;
    if (!a.textarea) a.size = 0;
  }
  const bool nothing = a.rows <= 0 && a.cols <= 0 && a.width <= 0 && a.height <= 0 && a.size <= 0;
  if (nothing) {
    if (a.size == 0 && !a.textarea) {
      out.width = Clamp16(minWidth);
      out.height = Clamp16(oneRow);
      out.rows = 1;
      out.restOfLine = 1;
      return out;
    }
    out.width = std::max<int16_t>(a.lineWidth, Clamp16(minWidth));
    out.height = Clamp16(oneRow);
    out.rows = -1;
    out.newLine = 1;
    return out;
  }
  int32_t width;
  if (a.width > 0) {
    width = a.width;
  } else if (a.cols > 0) {
    width = int32_t{a.cols} * a.charWidth + a.reserve + insets;
  } else if (a.size > 0) {
    width = int32_t{a.size} * a.charWidth + a.reserve + insets;
    const int32_t inner = int32_t{a.lineWidth} - insets - a.reserve;
    if (a.rows <= 0 && a.height <= 0 && width > a.lineWidth && inner > 0) {
      a.rows = Clamp16(width / inner + 1);
      width = a.lineWidth;
    }
  } else {
    width = a.lineWidth;
  }
  int32_t height = a.height > 0 ? a.height : 0;
  if (a.rows > 0 && a.height <= 0) height = int32_t{a.rows} * row + insets;
  height = std::max(height, oneRow);
  width = std::max<int32_t>(std::min<int32_t>(a.lineWidth, width), minWidth);
  out.width = Clamp16(width);
  out.height = Clamp16(height);
  out.rows = a.rows > 0 ? a.rows : 1;
  return out;
}


// ---- The controls' layouts ----

void InputLayout(HZN32MID d, LayoutGlobals* g, ElementRef element) {
  InputData* in = GetInputData(d);
  if (in == nullptr) return;
  const TextStyle font = in->style;
  const InputSizeArgs args = InputArgsOf(g, element.pos, &font, in->cursorWidth);
  const InputSize size = InputBoxSize(args);
  int16_t width = size.width;
  if (size.restOfLine) {
    FitOrBreak(d, g, size.width);
    width = std::max<int16_t>(size.width, Clamp16(int32_t{g->right} - g->left - g->x));
  } else if (size.newLine) {
    FitOrBreak(d, g, Clamp16(int32_t{args.lineWidth} + 1));
  } else {
    if (FloatClearance(ListOf(g->list), g->y, nullptr, nullptr, 0) == 0) FitOrBreak(d, g, width);
    ClearApply(d, element, g, width, LineWidth(g));
  }
  DrawableHeader* h = DrawableAt(d);
  h->m_width = width;
  h->m_height = size.height;
  in = GetInputData(d);
  // The first line's indent, within the inner width.
  const int16_t inner = Clamp16(std::max<int32_t>(int32_t{width} - 2 * kInsetInput - args.reserve, 0));
  if (const std::optional<std::string> indent = Attr(g, element.pos, "text-indent")) {
    const StyleFont sf = LayoutStyleFont(g);
    int relative = 0;
    const int16_t value = StyleParseLength(indent->c_str(), inner, &sf, kLengthPixels, &relative, 0, nullptr);
    in->firstLineShift = std::clamp<int16_t>(value, 0, inner);
  }
  if (size.rows < 0) in->editFlags |= kInputGrows;
  // The text is broken again inside the field's new width.
  HZN32MID text = in->entry.get() != kNoMID ? EntryGetFormattedText(in->entry.get(), 1) : kNoMID;
  layout_InputTextLayout(d, text);
  h = DrawableAt(d);
  in = GetInputData(d);
  if (size.rows < 0 && g->list != kNoMID) {
    // A growing textarea starts below floats.
    const int16_t below = FloatClearance(ListOf(g->list), g->y, nullptr, nullptr, 0);
    if (below != 0) BreakTo(d, g, below);
  }
  h = DrawableAt(d);
  DrawableSizeSet(d, g, h->m_width, h->m_height);
}

int16_t OptionMarkWidth(uint32_t markKind, const TextStyle* style) {
  if (markKind != kSelectMultiple && markKind != kSelectRadio) return 0;
  int16_t width = 0, height = 0;
  Glyph(markKind == kSelectMultiple ? kGlyphCheckOn : kGlyphRadioOn, style, &width, &height);
  return width != 0 ? Clamp16(int32_t{width} + SpaceWidthOf(style)) : 0;
}

void ChoiceLayout(HZN32MID d, LayoutGlobals* g, ElementRef) {
  ButtonData* b = GetButtonData(d);
  if (b == nullptr) return;
  int16_t width = 0, height = 0;
  if (IsCheck(d) || IsRadio(d)) {
    Glyph(IsCheck(d) ? kGlyphCheckOn : kGlyphRadioOn, &b->style, &width, &height);
  } else if (b->image.get() != kNoMID && b->context.get() != kNoMID) {
    uint16_t iw = 0, ih = 0;
    ImageCtxSize(b->context.get(), &iw, &ih);
    width = Clamp16(iw);
    height = Clamp16(ih);
  } else if (DrawTextLength(&b->marker) > 0) {
    int16_t x = g->x, y = g->y;
    TextBox box{};
    DrawTextBreakLines(&b->marker, kNoMID, &x, &y, g->right, &b->style, g->left, &box, nullptr, 0, g->noWrap != 0, 0, 0,
                       0);
    b = GetButtonData(d);
    width = Clamp16(int32_t{x} - g->x);
    height = DrawTextHeight(&b->marker, b->marker.m_lineHeight, g->noWrap != 0);
  }
  // A list's number or bullet stands in the list's indent, which leaves
  // the room after it; an option's mark or label takes a blank after it.
  const bool listMarker = b->markerKind >= kMarkerDecimal && b->markerKind <= kMarkerBullet;
  if (width != 0 && !listMarker) width = Clamp16(int32_t{width} + SpaceWidthOf(&g->style));
  FitOrBreak(d, g, width);
  DrawableAt(d)->m_valign = 1;
  DrawableSizeSet(d, g, width, height);
}

void ProgressLayout(HZN32MID d, LayoutGlobals* g, ElementRef element) {
  ProgressData* p = GetProgressData(d);
  if (p == nullptr) return;
  if (const std::optional<std::string> id = Attr(g, element.pos, "id")) {
    p->source.set(DocMemAdoptMID(MemNewStringMID(id->c_str())));
  }
  p->value = static_cast<uint32_t>(std::max<int16_t>(NumberAttr(g, element.pos, "value", 0), 0));
  p->maximum = static_cast<uint32_t>(std::max<int16_t>(NumberAttr(g, element.pos, "max", 100), 0));
  int16_t width = NumberAttr(g, element.pos, "width", 0);
  int16_t height = NumberAttr(g, element.pos, "height", 0);
  LayoutLineBreak(g->list, g, 0, 0, 0, 0, 0);
  DrawableHeader* h = DrawableAt(d);
  h->m_x = g->x;
  h->m_y = g->y;
  h->m_lineLeft = g->left;
  const int16_t available = Clamp16(int32_t{g->right} - g->left - g->x);
  if (width <= 0 || width > available) width = available;
  browser_DevOps().DevProgressMeasure(&width, &height);
  width = std::min(width, available);
  DrawableSizeSet(d, g, width, height);
  LayoutLineBreak(g->list, g, 0, 0, 0, 0, 0);
}

int16_t SelectOptionsLayout(HZN32MID d, ElementRef element, int16_t width, int16_t x, LayoutGlobals* g,
                            int16_t rows) {
  const WmlDeckReader* page = LayoutDocPage(g->doc);
  if (ListSelectOf(d) == nullptr || page == nullptr || element.pos == 0) return 0;
  // The options are laid out as an expanded select into a list of their
  // own, which then becomes the select's.
  HZN32MID laid = HZN32AllocMID(sizeof(DisplayList), 0);
  if (laid == kNoMID) return 0;
  std::memset(HZN32GetMIDData(laid), 0, sizeof(DisplayList));
  const DisplayList* outer = ListOf(g->list);
  LayoutRequest request{};
  request.kind = rows != 0 ? kLayoutExpandedSelect : kLayoutSelectOptions;
  request.width = width;
  request.xOffset = 0;
  request.height = x;
  request.variables = outer != nullptr ? outer->pageVariables.get() : kNoMID;
  request.docInfo = g->page;
  if (g->styles != kNoMID) HZN32MemIncUseCount(g->styles);
  request.previousStyles = g->styles;
  request.fresh = (g->startFlags & kStartFreshOrUncached) != 0 ? 1 : 0;
  request.third = ListSelectOf(d)->selectKind == kSelectMultiple ? 1 : 0;
  request.continues = 1;
  request.value = 2;
  LayoutPage(laid, ElementRef{element.pos, kKindExpandedSelect, 0}, page, &request);
  ListSelect* s = ListSelectOf(d);
  DispListClear(&s->options, 0, 0);
  std::memcpy(static_cast<void*>(&s->options), HZN32GetMIDData(laid), sizeof(DisplayList));
  HZN32FreeMID(laid);
  DisplayList& options = s->options;
  if (!DispListHasFocus(&options)) options.focus = -1;
  ListSelectFinish(d, kNoMID);
  s = ListSelectOf(d);
  if (s->options.m_numElems == 0) return 0;
  // The height of the first rows (one for a closed select): to the bottom
  // of the drawables above the next row's top.
  const DrawableHeader* first = DrawableAt(DispListItemAt(&s->options, 0));
  if (first == nullptr) return 0;
  const int shown = rows > 0 ? rows : 1;
  int tops = 1;
  int32_t top = first->m_y, bottom = int32_t{first->m_y} + first->m_height;
  for (int i = 1; i < s->options.m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(&s->options, i));
    if (h == nullptr || (h->m_flags & kDrawHidden) != 0) continue;
    if (h->m_y > top) {
      if (tops == shown) break;
      ++tops;
      top = h->m_y;
    }
    bottom = std::max<int32_t>(bottom, int32_t{h->m_y} + h->m_height);
  }
  const int16_t height = Clamp16(bottom - first->m_y);
  if (rows != 0) s->options.viewport.height = std::min(s->options.viewport.height, height);
  return height;
}

void SelectBoxLayout(HZN32MID d, LayoutGlobals* g, ElementRef element, int16_t defaultHeight) {
  const int16_t rows = SelectRows(g, element.pos);
  int16_t popWidth = 0, extra = 0;
  PopControlSize(g->kind, rows, &popWidth, &extra);
  const int16_t width = std::min<int16_t>(LineWidth(g), Clamp16(int32_t{popWidth} + DrawableAt(d)->m_width));
  FitOrBreak(d, g, width);
  int16_t options = element.pos != 0 ? SelectOptionsLayout(d, element, width, g->x, g, rows) : 0;
  if (options == 0) options = defaultHeight;
  ClearApply(d, element, g, width, LineWidth(g));
  DrawableSizeSet(d, g, width, Clamp16(int32_t{options} + extra));
}

void SelectControlMake(LayoutGlobals* g, ElementRef element, int16_t measured) {
  DisplayList* dl = ListOf(g->list);
  if (dl == nullptr) return;
  ListSelectSetup setup;
  setup.selectKind = g->listType;
  setup.width = measured;
  setup.form = g->form;
  layout_Neighbours().DispListLinkColour(g->list, &setup.focusColour);
  LayoutPen pen = LayoutPenOf(g);
  pen.select = &setup;
  const int before = dl->m_numElems;
  DrawableCreate(&pen, element.pos, kTypeListSelect, g->list, nullptr);
  dl = ListOf(g->list);
  if (dl->m_numElems == before) return;
  HZN32MID d = DispListItemAt(dl, dl->m_numElems - 1);
  HZN32Lock pinned(d);
  DrawableAt(d)->m_width = measured;
  SelectBoxLayout(d, g, element, FontHeightOf(&g->style, 1));
}

void ClearApply(HZN32MID d, ElementRef element, LayoutGlobals* g, int16_t width, int16_t lineWidth) {
  const DisplayList* dl = ListOf(g->list);
  if (dl == nullptr) return;
  const std::optional<std::string> clear = Attr(g, element.pos, "clear");
  const bool left = clear && (strcasecmp(clear->c_str(), "left") == 0 || strcasecmp(clear->c_str(), "both") == 0);
  const bool right = clear && (strcasecmp(clear->c_str(), "right") == 0 || strcasecmp(clear->c_str(), "both") == 0);
  FloatSides f = FloatsAt(dl, g->y);
  if (left || right) {
    int16_t below = 0;
    if (left) below = std::max(below, f.leftBottom);
    if (right) below = std::max(below, f.rightBottom);
    if (below != 0) BreakTo(d, g, below);
    f = FloatsAt(ListOf(g->list), g->y);
    if (left && !right && !FitsBeside(g, f, width, lineWidth) && f.rightBottom != 0) {
      BreakTo(d, g, f.rightBottom);
    } else if (right && !left) {
      if (g->x < f.leftWidth) {
        g->x = f.leftWidth;
        StartAtPen(d, g);
      }
      if (!FitsBeside(g, FloatSides{0, f.rightWidth, 0, f.rightBottom}, width, lineWidth) && f.leftBottom != 0) {
        BreakTo(d, g, f.leftBottom);
      }
    }
    return;
  }
  if (f.leftBottom == 0 && f.rightBottom == 0) return;
  if (FitsBeside(g, f, width, lineWidth)) {
    g->x = Clamp16(int32_t{g->x} + f.leftWidth);
    StartAtPen(d, g);
    return;
  }
  if (g->x != 0) BreakTo(d, g, 0);
  f = FloatsAt(ListOf(g->list), g->y);
  if ((f.leftBottom != 0 || f.rightBottom != 0) && !FitsBeside(g, f, width, lineWidth)) {
    BreakTo(d, g, std::max(f.leftBottom, f.rightBottom));
  } else if (f.leftWidth != 0) {
    g->x = Clamp16(int32_t{g->x} + f.leftWidth);
    StartAtPen(d, g);
  }
}

HZN32MID ElementTextJoin(ElementRef element, const LayoutGlobals* g) {
  ElementRef child = NodeFirstChild(element, g->doc);
  std::string text;
  bool first = true;
  for (; !ElementRefEmpty(child); child = NodeNextSibling(child, g->doc)) {
    uint32_t length = 0;
    const uint8_t* bytes = LayoutDocText(g->doc, child.pos, &length);
    if (bytes == nullptr) {
      if (first) return kNoMID;
      continue;
    }
    text.append(reinterpret_cast<const char*>(bytes), length);
    first = false;
  }
  return first ? kNoMID : MemNewStringMID(text.c_str());
}

// ---- Line breaks around controls ----

uint32_t TextLineBreakAllowed(uint8_t kind, LayoutGlobals* g) {
  const uint32_t saved = g->noWrap;
  if (kind == kKindInput || kind == kKindLabelledButton || kind == kKindTable || kind == kKindRule) g->noWrap = 0;
  return saved;
}

void LineBreakBeforeControl(ElementRef element, HZN32MID list, LayoutGlobals* g, int before) {
  if (g->noWrap == 0) return;
  bool breaks = false;
  switch (element.kind) {
    case kKindLabelledButton: case kKindSelect: case 5: case kKindInput: case kKindButton: case kKindReset:
    case kKindSubmit:
      breaks = before != 0;
      break;
    case kKindCheckBox: case kKindRadio:
      breaks = before == 0;
      break;
    default:
      break;
  }
  if (breaks) LayoutLineBreak(list, g, 0, 0, 0, 1, 0);
}

void InlineLeafLayout(ElementRef element, HZN32MID list, LayoutGlobals* g) {
  const uint8_t kind = element.kind;
  ClearForBlockChild(element, list, g);
  // The break before looks at the flow's no-wrap state; the control is
  // laid out with it cleared where it is, and the state comes back after.
  LineBreakBeforeControl(element, list, g, 1);
  const uint32_t noWrap = TextLineBreakAllowed(kind, g);
  DisplayList* dl = ListOf(list);
  if (dl != nullptr && IsControlKind(kind)) {
    LayoutPen pen = LayoutPenOf(g);
    ListItemSetup item;
    if (kind == kKindCheckBox || kind == kKindRadio) {
      item.form = g->form;
      item.style = g->style;
      item.checked = Attr(g, element.pos, "checked") ? 1 : 0;
      item.disabled = (g->flags & kFlowDisabled) != 0 || Attr(g, element.pos, "disabled") ? 1 : 0;
      pen.item = &item;
    }
    const int before = dl->m_numElems;
    int16_t made = 0;
    DrawableCreate(&pen, element.pos, kind, list, &made);
    dl = ListOf(list);
    if (dl->m_numElems > before) {
      HZN32MID d = DispListItemAt(dl, dl->m_numElems - 1);
      HZN32Lock pinned(d);
      switch (kind) {
        case kKindInput: InputLayout(d, g, element); break;
        case kKindCheckBox: case kKindRadio: ChoiceLayout(d, g, element); break;
        case kTypeProgress: ProgressLayout(d, g, element); break;
        default: break;
      }
    }
  }
  g->noWrap = noWrap;
  LineBreakBeforeControl(element, list, g, 0);
}

// ---- Measuring ----

namespace {

// A control's own width while measuring.
int16_t ControlMinWidth(ElementRef element, LayoutGlobals* g) {
  switch (element.kind) {
    case kKindInput: {
      TextStyle font{};
      FontRecordDefault(kKindInput, g->kind, &font);
      int16_t cw = 0, cb = 0, ch = 0;
      browser_DevOps().DevIFontCursorMeasure(&font, &cw, &cb, &ch);
      InputSizeArgs args = InputArgsOf(g, element.pos, &font, cw);
      args.lineWidth = 32767;
      const InputSize size = InputBoxSize(args);
      return size.newLine ? 0 : size.width;
    }
    case kKindCheckBox:
    case kKindRadio: {
      int16_t w = 0, h = 0;
      Glyph(element.kind == kKindCheckBox ? kGlyphCheckOn : kGlyphRadioOn, &g->style, &w, &h);
      return w != 0 ? Clamp16(int32_t{w} + SpaceWidthOf(&g->style)) : 0;
    }
    case kTypeProgress: {
      int16_t w = NumberAttr(g, element.pos, "width", 0), h = NumberAttr(g, element.pos, "height", 0);
      browser_DevOps().DevProgressMeasure(&w, &h);
      return std::max<int16_t>(w, 0);
    }
    case kKindSelect: {
      int16_t w = 0, extra = 0;
      PopControlSize(g->kind, SelectRows(g, element.pos), &w, &extra);
      return w;
    }
    default:
      return 0;
  }
}

// Inside a cell of a table being measured.
bool InMeasuredCell(const LayoutGlobals* g) { return g->inTable != 0 && g->cellsEntered != 0; }

}  // namespace

void TableCellMaxUpdate(LayoutGlobals* g) {
  if (g->measureDepth > 1 || !g->tableData.colWidths) return;
  HZN32MID mid = g->tableData.colWidths.get();
  const int count = static_cast<int>(HZN32GetMIDSize(mid) / sizeof(int16_t));
  const int16_t col = g->tableData.curCol;
  if (col >= 0 && col < count) {
    int16_t* widths = static_cast<int16_t*>(HZN32GetMIDData(mid));
    widths[col] = std::max(widths[col], g->cellData.width);
  }
  g->cellData.width = 0;
}

int16_t OptionLayout(ElementRef element, LayoutGlobals* g) {
  if (element.kind != kKindListItem) return 0;
  int16_t width = 0;
  ElementDrawablesMake(g, element, 0, kNoMID, kKindListItem, &width);
  return width;
}

int16_t ElementMinWidth(uint8_t, ElementRef element, LayoutGlobals* g, int16_t) {
  int16_t width = 0;
  switch (element.kind) {
    case kKindTable:
      return 0;
    case kKindListItem:
      // An item's marker is in its list's indent.
      break;
    case kKindBreak:
      if (InMeasuredCell(g)) TableCellMaxUpdate(g);
      return 0;
    case kKindNbsp:
      width = SpaceWidthOf(&g->style);
      break;
    default:
      width = LayoutElementHandlerOf(element.kind).minWidth(g, element);
      break;
  }
  if (!InMeasuredCell(g)) return width;
  if (g->measureDepth <= 1) g->cellData.width = Clamp16(int32_t{g->cellData.width} + width);
  return 0;
}

// ---- The handler rows ----

namespace {

void ControlLeaf(LayoutGlobals* g, ElementRef element) { InlineLeafLayout(element, g->list, g); }

// A hidden field: a drawable that is never drawn and takes no room, kept
// with its form so that the form's submission sends it.
void HiddenFieldLeaf(LayoutGlobals* g, ElementRef element) {
  if (ListOf(g->list) == nullptr) return;
  LayoutPen pen = LayoutPenOf(g);
  DisplayList* dl = ListOf(g->list);
  const int before = dl->m_numElems;
  DrawableCreate(&pen, element.pos, element.kind, g->list, nullptr);
  dl = ListOf(g->list);
  if (dl->m_numElems > before) GetHiddenData(DispListItemAt(dl, dl->m_numElems - 1))->form = g->form;
}
int16_t NoWidth(LayoutGlobals*, ElementRef) { return 0; }

// The text row's leaf these rows were installed over.
void (*g_textLeaf)(LayoutGlobals* g, ElementRef element) = nullptr;

// Text right after a disabled check box or radio button (its label) is
// made grey; the text after it is not.
void TextAfterChoiceLeaf(LayoutGlobals* g, ElementRef element) {
  const DisplayList* dl = ListOf(g->list);
  bool grey = false;
  if (dl != nullptr && dl->m_numElems > 0) {
    const DrawableHeader* last = DrawableAt(DispListItemAt(dl, dl->m_numElems - 1));
    grey = last != nullptr && (last->m_type == kTypeCheckBox || last->m_type == kTypeRadio) &&
           (last->m_flags & kDrawDisabled) != 0;
  }
  const uint32_t flags = g->style.flags;
  if (grey) g->style.flags |= kTextDisabled;
  (g_textLeaf != nullptr ? g_textLeaf : LayoutDefaultElementHandler(element.kind).inlineLeaf)(g, element);
  g->style.flags = flags;
}
int16_t ControlWidth(LayoutGlobals* g, ElementRef element) { return ControlMinWidth(element, g); }
int16_t OptionWidth(LayoutGlobals* g, ElementRef element) { return OptionLayout(element, g); }

}  // namespace

void FormControlHandlersInstall() {
  for (uint8_t kind : {static_cast<uint8_t>(kTypeProgress), kKindInput, kKindCheckBox, kKindRadio}) {
    // Only the fields of these rows; the start and end stay as installed.
    LayoutElementHandler h = LayoutElementHandlerOf(kind);
    h.inlineLeaf = ControlLeaf;
    h.inlineLayout = SkipChildren;
    h.minWidth = ControlWidth;
    LayoutSetElementHandler(kind, h);
  }
  for (uint8_t kind : {kKindHidden, kKindHiddenSubmit, kKindHiddenReset}) {
    LayoutElementHandler h = LayoutElementHandlerOf(kind);
    h.inlineLeaf = HiddenFieldLeaf;
    h.inlineLayout = SkipChildren;
    h.minWidth = NoWidth;
    LayoutSetElementHandler(kind, h);
  }
  // A select is laid out by the lists (a pop-up or an expanded list); this
  // row gives only its measured width.
  LayoutElementHandler select = LayoutElementHandlerOf(kKindSelect);
  select.minWidth = ControlWidth;
  LayoutSetElementHandler(kKindSelect, select);
  // Measured for its marker only, an option gives its marker's width.
  LayoutElementHandler option = LayoutElementHandlerOf(kKindListItem);
  option.minWidth = OptionWidth;
  LayoutSetElementHandler(kKindListItem, option);
  LayoutElementHandler text = LayoutElementHandlerOf(kKindText);
  if (text.inlineLeaf != TextAfterChoiceLeaf) g_textLeaf = text.inlineLeaf;
  text.inlineLeaf = TextAfterChoiceLeaf;
  LayoutSetElementHandler(kKindText, text);
}
