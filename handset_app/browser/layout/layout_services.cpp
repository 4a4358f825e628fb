/*
 * Turns elements, text, icons and rules into drawables at the pen kept in LayoutGlobals and
 * appends them to a display list. The adders that advance the pen share one path: a LayoutPen is
 * taken from the state, a drawable is made from it and appended, then x moves past it and it
 * enters the current line's metrics. Code that reads g->list instead of the list argument gets it
 * swapped in for the call and restored afterwards. A link takes a fixed order: its key is added,
 * then its contents, then the range is closed over them. Returned indexes are plain list
 * positions, so reordering a range can make an index held from earlier stale.
 */
#include "handset_app/browser/layout/layout_services.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/form_controls.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/line_box.h"
#include "handset_app/browser/layout/list_marker.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/style_collection.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "platform/browserkit/css_engine.h"

namespace {

// Boxes lie behind other drawables, so they are left out of measured widths and moved to the front
// of a range when it is ordered.
bool IsBox(uint32_t type) { return type == kTypeBackground || type == kTypeSpan; }

// The pen's x counts from the left edge, not from the display's: with left 10, right 230 and x 50,
// 170 pixels remain. The result goes negative once the pen is past the right edge.
int16_t FreeWidth(const LayoutGlobals* g) { return Clamp16(int32_t{g->right} - g->left - g->x); }

// A string just made at the pen: a run that wrapped closes the line it
// started on and leaves the pen on its last line; a space that ends it
// stays between it and what follows.
void PlaceText(LayoutGlobals* g, HZN32MID d, const LayoutPen& pen) {
  // Reads g->list, so the caller must have set it to the list that holds the drawable, and pen.x
  // must already be where the string ends.
  DisplayList* dl = ListOf(g->list);
  const DrawText* run = DrawableRun(d);
  if (run != nullptr && run->m_numBreaks > 1) {
    // The string goes into the record of the line it started on, and that line is aligned at the
    // old y before the pen moves. The reset then opens a record for the last line, to which the
    // same string is added again at the end.
    LineMetricsAdd(&g->line, d, 0);
    LineAlign(&g->line, dl, g->y, 0, kNoMID, nullptr);
    run = DrawableRun(d);
    const int32_t step = int32_t{run->m_lineHeight} + kLineSpacing;
    // The pen goes down one step less than the count: a run with m_numBreaks 3 moves it two line
    // steps.
    SetY(g, int32_t{g->y} + step * (run->m_numBreaks - 1));
    LineRecordReset(&g->line, g->lineHeight);
  }
  g->x = pen.x;
  const int32_t length = run != nullptr ? DrawTextLength(run) : 0;
  if (length > 0 && DrawTextChars(run)[length - 1] == ' ') {
    const int32_t after = int32_t{g->x} + SpaceWidthOf(&g->style);
    // The space advances the pen only if it fits: with left 0, right 100, x 97 and a space of 4,
    // 101 is past the edge and x stays 97.
    if (g->left + after <= g->right) g->x = Clamp16(after);
  }
  LineMetricsAdd(&g->line, d, FreeWidth(g));
}

// Appends a drawable; its index, -1 (the drawable freed) when the list
// did not take it.
int Append(HZN32MID list, HZN32MID d) {
  // Takes over the drawable whatever the outcome, so a caller that gets -1 must not use or free
  // the handle.
  DisplayList* dl = ListOf(list);
  if (dl == nullptr || !DispListAddItem(dl, d)) {
    DrawableFree(d, kNoMID);
    return -1;
  }
  return ListOf(list)->m_numElems - 1;
}

int16_t TextWidthIn(const TextStyle* style, const char* text, size_t length) {
  int16_t w = 0, h = 0, b = 0;
  if (length > 0) browser_DevOps().DevIFontTextMeasure(text, static_cast<int32_t>(length), style, &w, &h, &b);
  return w;
}

// The width of a bullet image at its own size; 0 without one.
int16_t BulletWidth(HZN32MID image) {
  // The context is made just to read the size and is discarded before returning; the image itself
  // stays with the caller.
  if (image == kNoMID) return 0;
  HZN32MID context = ImageCtxGet(image, kImageNaturalSize, kImageNaturalSize);
  uint16_t w = 0, h = 0;
  ImageCtxSize(context, &w, &h);
  if (context != kNoMID) ImageCtxDiscard(context);
  return Clamp16(w);
}

}  // namespace

StyleContext LayoutStyleContext(const LayoutGlobals* g) {
  StyleContext context;
  context.page = LayoutDocPage(g->doc);
  context.sheets = StyleCollectionRules(g->styles);
  return context;
}

std::optional<std::string> LayoutStyleNamed(const LayoutGlobals* g, WbxmlPos element, const char* name) {
  const StyleContext context = LayoutStyleContext(g);
  return StyleLookupNamed(&context, element, name);
}

int LayoutStyleId(const char* name) { return name != nullptr ? CssTableId(name, std::strlen(name)) : 0; }

StyleFont LayoutStyleFont(const LayoutGlobals* g) {
  int count = 0;
  const DevFontEntry* fonts = browser_DevOps().DevGetFontList(&count);
  // The style's font is an index into the device's font list; an index past the end, or no list at
  // all, gives a null face while the size is still passed on.
  const char* face = fonts != nullptr && g->style.font < static_cast<uint32_t>(count) ? fonts[g->style.font].name
                                                                                      : nullptr;
  return StyleFont{face, static_cast<int16_t>(g->style.size)};
}

size_t LayoutListMarker(const LayoutGlobals* g, char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  // The buffer is emptied before the type check, so a caller that ignores the length still reads
  // an empty string for unnumbered lists.
  out[0] = '\0';
  if (g->listType < 1 || g->listType > 5) return 0;
  return ListMarkerText(g->listType, g->listItemNumber, out, size);
}

int16_t ElementDrawablesMake(LayoutGlobals* g, ElementRef element, int16_t width, HZN32MID list, uint8_t kind,
                             int16_t* outWidth) {
  if (outWidth != nullptr) *outWidth = 0;
  // The element is a copy, so the kind given here picks the handler row without changing the
  // caller's reference.
  element.kind = kind;
  if (kind == kKindListItem) {
    const StyleContext context = LayoutStyleContext(g);
    // This writes to the state's item number in both modes, so measuring a list item can change
    // the number too.
    ListNumberAttrApply(&context, element.pos, static_cast<int32_t>(g->listType), "value", &g->listItemNumber);
  }
  const LayoutElementHandler& row = LayoutElementHandlerOf(kind);
  if (ListOf(list) == nullptr) {
    int16_t measured = 0;
    if (kind == kKindListItem) {
      // A list item's measured width is that of its mark alone: an option mark, a bullet image, or
      // the marker text in the current style.
      const uint32_t mark = ListItemMarkKind(g->listType, 0);
      if (mark == kSelectMultiple || mark == kSelectRadio) {
        measured = OptionMarkWidth(mark, &g->style);
      } else {
        if (g->listType == kMarkerBullet) {
          measured = BulletWidth(g->listImage);
        } else {
          char marker[64];
          const size_t n = LayoutListMarker(g, marker, sizeof marker);
          measured = TextWidthIn(&g->style, marker, n);
        }
      }
    } else {
      const HZN32MID outer = g->list;
      // The row's measuring function runs with a null list in the state, the sign that nothing is
      // to be made, and the outer list is put back after it.
      g->list = kNoMID;
      measured = row.minWidth(g, element);
      g->list = outer;
    }
    if (outWidth != nullptr) *outWidth = measured;
    return 0;
  }
  const HZN32MID outerList = g->list;
  const int16_t outerRight = g->right;
  g->list = list;
  // The width can narrow the right edge but not widen it: with left 10 and right 230, a width of
  // 100 gives 110, while 300 leaves 230. Both the edge and the list are restored after the leaf
  // has run.
  if (width > 0) g->right = std::min<int16_t>(g->right, Clamp16(int32_t{g->left} + width));
  // Remembering the count and the pen's y here lets the loop below measure just what the leaf
  // appended.
  const int before = ListOf(list)->m_numElems;
  const int16_t top = g->y;
  row.inlineLeaf(g, element);
  g->list = outerList;
  g->right = outerRight;
  const DisplayList* dl = ListOf(list);
  int32_t made = 0, bottom = top;
  for (int i = before; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    // Boxes, keys and highlights share the area of other drawables, so counting them would add the
    // same pixels twice. Two strings at the starting y, 30 by 16 and 40 by 24, give width 70 and
    // height 24. Widths are summed even when the drawables stand on different lines.
    if (h == nullptr || IsBox(h->m_type) || h->m_type == kTypeKey || h->m_type == kTypeHighlight) continue;
    made += h->m_width;
    bottom = std::max<int32_t>(bottom, int32_t{h->m_y} + h->m_height);
  }
  if (outWidth != nullptr) *outWidth = Clamp16(made);
  return Clamp16(bottom - top);
}

int DispListAddText(HZN32MID list, LayoutGlobals* g, const char* text, int linked) {
  if (ListOf(list) == nullptr || text == nullptr || text[0] == '\0') return -1;
  LayoutPen pen = LayoutPenOf(g);
  pen.link = linked ? g->link : 0;
  pen.pendingText = MemNewStringMID(text);
  if (pen.pendingText == kNoMID) return -1;
  // PlaceText works on the state's list, so it has to be this one until the string is placed.
  const HZN32MID outer = g->list;
  g->list = list;
  const int before = ListOf(list)->m_numElems;
  int16_t width = 0;
  DrawableCreate(&pen, kWbxmlNoElement, kTypeString, list, &width);
  // A text handle still in the pen was not taken over by a drawable, so the use held here is given
  // up.
  if (pen.pendingText != kNoMID) HZN32MemDecUseCount(pen.pendingText);
  int index = -1;
  const DisplayList* dl = ListOf(list);
  if (dl->m_numElems > before) {
    index = dl->m_numElems - 1;
    HZN32MID d = DispListItemAt(dl, index);
    // Linked text takes the list's active colour only when the page sets its own colours;
    // otherwise it keeps the state's style colour.
    if (linked && g->link != 0 && dl->pageColours != 0) GetStringData(d)->style.colour = dl->activeColour;
    PlaceText(g, d, pen);
  }
  g->list = outer;
  return index;
}

int DispListAddIcon(HZN32MID list, LayoutGlobals* g, int icon, int linked) {
  if (ListOf(list) == nullptr) return -1;
  int32_t size = 0;
  const void* bytes = browser_DevOps().DevGetLocalSrcImage(icon, &size);
  // The memory budget is checked before allocating, so an icon that would exceed it is skipped
  // with -1.
  if (bytes == nullptr || size <= 0 || DocMemWouldExceed(static_cast<uint32_t>(size), 1)) return -1;
  HZN32MID image = DocMemAllocMID(static_cast<uint32_t>(size));
  if (image == kNoMID) return -1;
  // The drawable gets its own copy of the device's bytes in document memory.
  std::memcpy(HZN32GetMIDData(image), bytes, static_cast<size_t>(size));
  HZN32MID context = ImageCtxGet(image, kImageNaturalSize, kImageNaturalSize);
  uint16_t w = 0, h = 0;
  ImageCtxSize(context, &w, &h);
  // Until the drawable holds them, the context and the image belong to this function, so each
  // failure path from here on releases both, the context first.
  if (context == kNoMID || w == 0 || h == 0) {
    if (context != kNoMID) ImageCtxDiscard(context);
    DocMemFreeMID(image);
    return -1;
  }
  LayoutPen pen = LayoutPenOf(g);
  HZN32MID d = DrawableNew(&pen, kTypeImage, kWbxmlNoElement);
  if (d == kNoMID) {
    ImageCtxDiscard(context);
    DocMemFreeMID(image);
    return -1;
  }
  DrawableHeader* header = DrawableAt(d);
  header->m_width = Clamp16(w);
  header->m_height = Clamp16(h);
  header->m_slack = Clamp16(int32_t{g->right} - g->left - g->x - w);
  ImageData* data = GetImageData(d);
  // From here the drawable holds the image and the context. If the append fails, Append frees the
  // drawable and nothing more is released here.
  data->image.set(image);
  data->context.set(context);
  if (linked && g->link != 0) {
    data->link = g->link;
    header->m_flags |= kDrawFocusable;
  }
  const int index = Append(list, d);
  if (index < 0) return -1;
  // The pen moves first, so the free width passed to the line is what remains to the right of the
  // icon.
  g->x = Clamp16(int32_t{g->x} + w);
  LineMetricsAdd(&g->line, d, FreeWidth(g));
  return index;
}

int HruleAdd(HZN32MID list, LayoutGlobals* g, WbxmlPos element, uint32_t flags) {
  if (ListOf(list) == nullptr) return -1;
  // Edges that have crossed give a content width of 0 rather than a negative one.
  const int16_t content = Clamp16(std::max<int32_t>(int32_t{g->right} - g->left, 0));
  int16_t width = content;
  int16_t height = kHruleDefaultHeight;
  if (element != kWbxmlNoElement) {
    const StyleContext context = LayoutStyleContext(g);
    const StyleFont font = LayoutStyleFont(g);
    int found = 0;
    const int16_t w = StyleLength(&context, element, LayoutStyleId("width"), &font, kLengthPixels, nullptr, &found, content, content);
    // A width of zero or less is ignored and a larger one is cut to the content width: in 200
    // pixels, 300 becomes 200 and 50 stays 50.
    if (found && w > 0) width = std::min(w, content);
    const int16_t hh = StyleLength(&context, element, LayoutStyleId("height"), &font, kLengthPixels, nullptr, &found, 0, 0);
    if (found && hh > 0) {
      height = hh;
    } else {
      // The size attribute counts only when the height property is absent or not positive; if
      // neither helps, the default height stays.
      const int16_t s = StyleNumber(&context, element, kAttrSize, &found);
      if (found && s > 0) height = s;
    }
  }
  LayoutPen pen = LayoutPenOf(g);
  HZN32MID d = DrawableNew(&pen, kTypeHrule, element);
  if (d == kNoMID) return -1;
  DrawableHeader* h = DrawableAt(d);
  h->m_width = width;
  h->m_height = height;
  h->m_slack = Clamp16(int32_t{content} - g->x - width);
  HruleData* rule = GetHruleData(d);
  rule->word = flags;
  rule->colour = g->style.colour;
  const int index = Append(list, d);
  if (index < 0) return -1;
  g->x = Clamp16(int32_t{g->x} + width);
  LineMetricsAdd(&g->line, d, FreeWidth(g));
  return index;
}

int LinkKeyAdd(HZN32MID list, LayoutGlobals* g, int16_t column, WbxmlPos link) {
  if (ListOf(list) == nullptr) return -1;
  // The key takes no room: neither the pen nor the line metrics change. How many drawables it
  // covers is not known yet and is set when the range is closed.
  LayoutPen pen = LayoutPenOf(g);
  pen.block = static_cast<uint16_t>(column);
  HZN32MID d = DrawableNew(&pen, kTypeKey, link);
  if (d == kNoMID) return -1;
  KeyData* key = GetKeyData(d);
  key->element = link;
  uint32_t colour = 0;
  if (layout_Neighbours().DispListLinkColour(list, &colour)) key->focusColour = colour;
  return Append(list, d);
}

void LinkRangeClose(HZN32MID list, LayoutGlobals*, int first, int count) {
  DisplayList* dl = ListOf(list);
  // A count of 0 is accepted, while a first index outside the list, such as the -1 of a key that
  // was not added, makes this do nothing.
  if (dl == nullptr || first < 0 || first >= dl->m_numElems || count < 0) return;
  DispListCloseKeyGroup(dl, first, count);
}

void DispListOrderRange(HZN32MID list, LayoutGlobals*, int first, int count) {
  DisplayList* dl = ListOf(list);
  if (dl == nullptr || first < 0 || count <= 0) return;
  // The range is cut to the list's end, and fewer than two drawables leave nothing to reorder.
  const int end = std::min<int>(first + count, dl->m_numElems);
  if (end - first < 2) return;
  // The new place of each drawable of the range: its boxes first.
  std::vector<int> boxes, others;
  for (int i = first; i < end; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    (h != nullptr && IsBox(h->m_type) ? boxes : others).push_back(i);
  }
  // Nothing needs to move when the range has no boxes, has nothing but boxes, or has its last box
  // already ahead of the first other drawable.
  if (boxes.empty() || others.empty() || boxes.back() < others.front()) return;
  std::vector<int> order = boxes;
  order.insert(order.end(), others.begin(), others.end());
  std::vector<int> placeOf(static_cast<size_t>(end - first));
  // order lists old indexes by new place, and placeOf is its inverse. With first 4 and boxes at 5
  // and 7, order is 5, 7, 4, 6, so 5 goes to 4, 7 to 5, 4 to 6 and 6 to 7. Indexes outside the
  // range map to themselves.
  for (size_t k = 0; k < order.size(); ++k) placeOf[static_cast<size_t>(order[k] - first)] = first + static_cast<int>(k);
  auto place = [&](int i) { return i >= first && i < end ? placeOf[static_cast<size_t>(i - first)] : i; };
  // The key groups that reach into the range keep covering what they
  // covered; a box moved before its key is no longer covered by it.
  struct Group {
    int key;
    int covered;
  };
  std::vector<Group> groups;
  // The scan starts at 0 because a key ahead of the range may cover drawables inside it.
  for (int i = 0; i < end; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    const DrawableHeader* h = DrawableAt(d);
    if (h == nullptr || h->m_type != kTypeKey) continue;
    const int covered = GetKeyData(d)->extra;
    if (i + covered >= first) groups.push_back({i, covered});
  }
  std::vector<uint16_t> newCounts;
  for (const Group& group : groups) {
    // The new count runs from the key's new place to the furthest drawable it still covers. A key
    // at 4 covering a box at 5 and a string at 6 moves to 5, the box to 4, and the string stays at
    // 6: the box loses its key-group flag and the count drops from 2 to 1.
    const int at = place(group.key);
    int last = at;
    for (int k = 1; k <= group.covered && group.key + k < dl->m_numElems; ++k) {
      const int moved = place(group.key + k);
      if (moved > at) {
        last = std::max(last, moved);
      } else if (DrawableHeader* h = DrawableAt(DispListItemAt(dl, group.key + k))) {
        h->m_flags = static_cast<uint16_t>(h->m_flags & ~kDrawKeyGroup);
      }
    }
    newCounts.push_back(static_cast<uint16_t>(last - at));
  }
  std::vector<HZN32MID> handles;
  // All handles are collected before any slot is written, since the writes below overwrite slots
  // that later places still need.
  for (int i : order) handles.push_back(DispListItemAt(dl, i));
  KitMID* table = static_cast<KitMID*>(HZN32GetMIDData(dl->elements.get()));
  for (size_t k = 0; k < handles.size(); ++k) table[first + static_cast<int>(k)].set(handles[k]);
  // The table is already in its new order, so each key is found at its new place.
  for (size_t k = 0; k < groups.size(); ++k) GetKeyData(DispListItemAt(dl, place(groups[k].key)))->extra = newCounts[k];
  // A first float ahead of the range keeps its index. Otherwise it is searched for again from the
  // start of the range to the end of the list, and stays -1 when no image or object there has
  // float 3 or 4.
  if (dl->firstFloat >= first) {
    dl->firstFloat = -1;
    for (int i = first; i < dl->m_numElems && dl->firstFloat < 0; ++i) {
      const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
      if (h != nullptr && (h->m_type == kTypeImage || h->m_type == kTypeObject) && (h->m_float == 3 || h->m_float == 4))
        dl->firstFloat = static_cast<int16_t>(i);
    }
  }
}

void FragmentTargetDrawables(HZN32MID list, LayoutGlobals* g, ElementRef element) {
  if (ListOf(list) == nullptr || element.pos == 0) return;
  switch (element.kind) {
    case 30: case 31: case 32: case 36: case 37: case 38: case kKindLabelledButton: case kKindAnchor:
    case kKindSelect: case kKindListItem: case kKindTitle: case 102:
      return;
    default:
      break;
  }
  // The lookups only decide whether a target is needed; the drawable carries the element's
  // position, not the name.
  const bool byId = element.kind != kKindBody && LayoutStyleNamed(g, element.pos, "id").has_value();
  const bool byName = element.kind == kKindA && LayoutStyleNamed(g, element.pos, "name").has_value();
  if (!byId && !byName) return;
  LayoutPen pen = LayoutPenOf(g);
  HZN32MID d = DrawableNew(&pen, kTypeNothing, element.pos);
  if (d == kNoMID) return;
  // Hidden and without an advance of the pen, the target marks a place in the list without
  // affecting the line.
  DrawableAt(d)->m_flags = kDrawHidden;
  Append(list, d);
}

void FragmentTargetsAdd(HZN32MID list, LayoutGlobals* g, ElementRef element) {
  DisplayList* dl = ListOf(list);
  if (dl == nullptr || element.pos == 0) return;
  if (element.kind != kKindBody) {
    if (const auto id = LayoutStyleNamed(g, element.pos, "id")) DispListAddAnchor(ListOf(list), element.pos, id->c_str());
  }
  // Unlike the target drawables above, names are recorded for anchors as well as for an a, and an
  // element with both an id and a name gets two entries.
  if (element.kind == kKindA || element.kind == kKindAnchor) {
    if (const auto name = LayoutStyleNamed(g, element.pos, "name"))
      DispListAddAnchor(ListOf(list), element.pos, name->c_str());
  }
}

int DispListAppendText(HZN32MID list, LayoutGlobals* g, const char* text) {
  DisplayList* dl = ListOf(list);
  if (dl == nullptr || text == nullptr || dl->m_numElems == 0) return 0;
  const int index = dl->m_numElems - 1;
  HZN32MID d = DispListItemAt(dl, index);
  const DrawableHeader* h = DrawableAt(d);
  if (h == nullptr || h->m_type != kTypeString) return 0;
  // Only a string that reaches the pen's line.
  if (int32_t{h->m_y} + h->m_height <= g->y) return 0;
  const std::string joined = std::string(DrawTextChars(DrawableRun(d))) + text;
  HZN32MID newText = MemNewStringMID(joined.c_str());
  if (newText == kNoMID) return 0;
  StringData* s = GetStringData(d);
  // The style is copied out of the drawable, so the update reads a local copy while it changes the
  // run in the same data.
  const TextStyle style = s->style;
  h = DrawableAt(d);
  int16_t x = h->m_x, y = h->m_y;
  const int16_t left = h->m_lineLeft, right = h->m_lineRight;
  TextBox box{};
  // The joined text is laid out again from the string's own start and within its recorded line
  // edges, not from the pen, so the addition can make it wrap. Afterwards x is where the text
  // ends, which gives the slack and the new pen position.
  DrawTextUpdate(&GetStringData(d)->run, &x, &y, right, &style, left, &box, newText);
  DrawableHeader* header = DrawableAt(d);
  header->m_width = box.width;
  header->m_height = box.height;
  header->m_slack = Clamp16(int32_t{right} - x);
  LayoutPen pen = LayoutPenOf(g);
  pen.x = x;
  const HZN32MID outer = g->list;
  g->list = list;
  PlaceText(g, d, pen);
  g->list = outer;
  return 1;
}

int QuoteTextAttach(ElementRef element, HZN32MID list, LayoutGlobals* g) {
  if (element.kind != kKindText && element.kind != kKindNbsp) return 0;
  if (DispListLastKind(list) != kTypeString) return 0;
  // A non-breaking space is attached as an ordinary space.
  if (element.kind == kKindNbsp) return DispListAppendText(list, g, " ");
  uint32_t length = 0;
  const uint8_t* bytes = LayoutDocText(g->doc, element.pos, &length);
  if (bytes == nullptr) return 0;
  // The document's text comes with a length, so it is copied into a string to get the terminator
  // the append needs.
  const std::string text(reinterpret_cast<const char*>(bytes), length);
  return DispListAppendText(list, g, text.c_str());
}

void DrawableMoveY(HZN32MID drawable, int16_t dy) {
  DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr || dy == 0) return;
  // The sum is formed in 32 bits and capped at the layout's largest y, so a large move stops there
  // instead of wrapping round to a negative position.
  h->m_y = Clamp16(std::min<int32_t>(int32_t{h->m_y} + dy, kLayoutMaxY));
}

void DispListShiftAfter(HZN32MID list, int index, int16_t dy) {
  DisplayList* dl = ListOf(list);
  if (dl == nullptr || dy == 0) return;
  // The drawable at the index itself stays put; an index of -1 moves the whole list.
  for (int i = std::max(index + 1, 0); i < dl->m_numElems; ++i) DrawableMoveY(DispListItemAt(dl, i), dy);
  // The content height follows the move but is kept between 0 and its maximum, so shifting down
  // and back up near a limit may not restore the old height.
  const int32_t height = std::clamp<int32_t>(int32_t{dl->viewport.contentHeight} + dy, 0, kMaxContentHeight);
  dl->viewport.contentHeight = static_cast<int16_t>(height);
}

uint32_t DispListLastKind(HZN32MID list) {
  const DisplayList* dl = ListOf(list);
  return dl != nullptr ? DispListLastType(dl) : 0;
}
