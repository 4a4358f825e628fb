#include "handset_app/browser/layout/layout_lists.h"

#include "handset_app/browser/layout/access_keys.h"
#include "handset_app/browser/layout/form_controls.h"
#include "handset_app/browser/layout/form_values.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/element_handlers.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/image_ctx.h"
#include "handset_app/browser/layout/form_controls.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/line_box.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/text_attributes.h"

namespace {

// The rows the list kinds chain to: what the table held before they were
// installed.
LayoutElementHandler gBefore[256];

bool Flag(const LayoutGlobals* g, uint32_t flag) { return (g->flags & flag) != 0; }

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool ValueIs(const LayoutGlobals* g, WbxmlPos element, const char* name, const char* text) {
  std::optional<std::string> v = LayoutStyleNamed(g, element, name);
  return v && Same(*v, text);
}

// Select presentations: every list type but the numbered, glyph and
// definition lists.
bool IsSelectType(uint32_t type) { return !(type >= kMarkerDecimal && type <= kMarkerBullet) && type != kMarkerNone; }
bool HasNoIndent(uint32_t type) { return type == kSelectPopup || type == kSelectAlpha; }

void ReleaseImage(HZN32MID image) {
  if (image != kNoMID) HZN32MemDecUseCount(image);
}

// The element's own list-style-position: "inside" clears marker outside,
// any other value sets it, no value keeps it.
void MarkerPositionApply(LayoutGlobals* g, WbxmlPos element) {
  std::optional<std::string> v = LayoutStyleNamed(g, element, "list-style-position");
  if (v) SetFlag(g, kFlowMarkerOutside, !Same(*v, "inside"));
}

// The left float's width at y; 0 without a list or float.
int16_t LeftFloatAt(const LayoutGlobals* g, int16_t y) {
  int16_t left = 0, right = 0;
  const DisplayList* dl = ListOf(g->list);
  if (dl == nullptr) return 0;
  FloatClearance(dl, y, &left, &right, 0);
  return left;
}

// The index of the first drawable and the top of the list item being laid
// out.
int gItemFirst = 0;
int16_t gItemTop = 0;

// The options an expanded select shows checked, by option number from 1.
std::vector<char> gOptionState;

// An option's drawables, from its mark to the end of its label, become one
// focus group under a highlight that takes the focus.
void OptionFocusGroupClose(LayoutGlobals* g, ElementRef element, int16_t bottom) {
  DisplayList* dl = ListOf(g->list);
  if (dl == nullptr || Flag(g, kFlowMeasuring) || gItemFirst >= dl->m_numElems) return;
  LayoutPen pen = LayoutPenOf(g);
  pen.link = element.pos;
  DispListCloseFocusGroup(dl, &pen, gItemFirst, gItemTop, bottom, 0, 1);
}

// While set, the list item row's inline leaf makes the item's marker (the
// walk's own call before the item opens makes nothing).
bool gMakingMarker = false;

// The width of an item's marker; the item's value attribute first
// replaces the number.
int16_t MarkerWidth(LayoutGlobals* g, ElementRef item) {
  int16_t width = 0;
  ElementDrawablesMake(g, item, 0, kNoMID, kKindListItem, &width);
  return width;
}

// A bullet marker shows the list's bullet image at its own size; the
// marker holds a use of it.
void BulletImageTake(HZN32MID marker, HZN32MID image) {
  ButtonData* b = GetButtonData(marker);
  if (b == nullptr || image == kNoMID) return;
  HZN32MID context = ImageCtxGet(image, kImageNaturalSize, kImageNaturalSize);
  if (context == kNoMID) return;
  ImageStoreAddUse(image);
  b = GetButtonData(marker);
  b->image.set(image);
  b->context.set(context);
}

// The marker drawable of a list item at the pen: its number text, or the
// option mark of a select's presentation.
void MarkerLeaf(LayoutGlobals* g, ElementRef element) {
  DisplayList* dl = ListOf(g->list);
  if (!gMakingMarker || dl == nullptr) return;
  ListItemSetup setup;
  setup.listMarkerKind = g->listType;
  setup.counter = g->listItemNumber;
  if (IsSelectType(g->listType) && setup.counter >= 1 && static_cast<size_t>(setup.counter) <= gOptionState.size()) {
    setup.checked = gOptionState[static_cast<size_t>(setup.counter - 1)] == 't' ? 1 : 0;
  }
  setup.group = g->select;
  setup.form = g->form;
  setup.disabled = Flag(g, kFlowDisabled) ? 1 : 0;
  setup.style = g->style;
  layout_Neighbours().DispListLinkColour(g->list, &setup.linkColour);
  LayoutPen pen = LayoutPenOf(g);
  pen.item = &setup;
  const int before = dl->m_numElems;
  int16_t width = 0;
  DrawableCreate(&pen, element.pos, kTypeListItem, g->list, &width);
  dl = ListOf(g->list);
  if (dl->m_numElems == before) return;
  g->x = pen.x;
  HZN32MID marker = DispListItemAt(dl, dl->m_numElems - 1);
  uint32_t kind = 0;
  ListItemMarkerKind(marker, &kind);
  if (kind == kSelectMultiple || kind == kSelectRadio || (kind >= kMarkerDecimal && kind <= kMarkerBullet)) {
    // An option's check mark, a list's number or bullet takes its room on
    // the line.
    HZN32Lock pinned(marker);
    if (kind == kMarkerBullet) BulletImageTake(marker, g->listImage);
    ChoiceLayout(marker, g, element);
    return;
  }
  LineMetricsAdd(&g->line, marker, static_cast<int16_t>(g->right - g->left - g->x));
}

// The drawables the layout services make: a select's pop-up control over
// its options' measured width, a group's label text and its frame line.
bool gMakingPopup = false;
int16_t gPopupWidth = 0;
void PopupMake(LayoutGlobals* g, ElementRef select, int16_t width) {
  gMakingPopup = true;
  gPopupWidth = width;
  // The control's room is the line's; the measured width goes on the drawable.
  ElementDrawablesMake(g, select, 0, g->list, kKindSelect, nullptr);
  gMakingPopup = false;
}

// The select row's inline leaf: while a pop-up is made, the select control
// at the pen; otherwise the row's own leaf.
void PopupLeaf(LayoutGlobals* g, ElementRef element) {
  if (!gMakingPopup) {
    gBefore[kKindSelect].inlineLeaf(g, element);
    return;
  }
  SelectControlMake(g, element, gPopupWidth);
}
void GroupLabelAdd(LayoutGlobals* g, const char* label) { DispListAddText(g->list, g, label, 0); }
void GroupFrameAdd(LayoutGlobals* g, WbxmlPos element) { HruleAdd(g->list, g, element, 0); }

// ---- List containers ----

void ListContainerStart(LayoutGlobals* g, ElementRef element) {
  HZN32MID list = g->list;
  const StyleContext context = LayoutStyleContext(g);
  if (element.kind == kKindDefinitionList) {
    LayoutLineBreak(list, g, 0, 1, 1, 1, 0);
    g->listType = kListTypeDefinition;
    g->listItemNumber = 1;
    g->listImage = kNoMID;
  } else {
    int16_t clearY = 0;
    LayoutClearValue(element, &clearY, list, g);
    LayoutLineBreak(list, g, clearY, 1, 0, 1, 0);
    g->listFloatOffset = LeftFloatAt(g, g->y);
    g->x = 0;
    g->listItemNumber = 1;
    const int32_t fallback = element.kind == kKindOrderedList ? kMarkerDecimal : kMarkerBullet;
    int given = 0, glyph = 0, inherit = 0;
    g->listType = static_cast<uint32_t>(
        ListStyleTypeParse(&context, element.pos, &given, &glyph, &inherit, fallback, static_cast<int32_t>(g->listType)));
    if (inherit && g->listImage != kNoMID) {
      // The enclosing list's bullet, as a copy of its own.
      g->listImage = MemDuplicateMID(g->listImage);
    } else {
      const int useDefault = element.kind == kKindUnorderedList && g->listType == kMarkerBullet;
      g->listImage = ListBulletImage(element.pos, g, useDefault, glyph);
    }
    if (element.kind == kKindOrderedList) {
      ListNumberAttrApply(&context, element.pos, static_cast<int32_t>(g->listType), "start", &g->listItemNumber);
      if (g->listItemNumber == 0) g->listItemNumber = 1;
    }
  }
  if (Flag(g, kFlowInList) && !(Flag(g, kFlowInListItem) && Flag(g, kFlowMarkerOutside))) ListIndentStep(list, g);
  MarkerPositionApply(g, element.pos);
  g->listIndent = ListIndent(element, g);
  g->flags |= kFlowInList;
}

void ListContainerStartChained(LayoutGlobals* g, ElementRef element) {
  gBefore[element.kind].start(g, element);
  ListContainerStart(g, element);
}

// ---- Expanded selects ----

// A select's options in document order; with a list, whether each is in
// a disabled option group.
void CollectOptions(ElementRef parent, const LayoutDoc* doc, std::vector<WbxmlPos>* out, int depth,
                    std::vector<bool>* inDisabledGroup = nullptr, bool disabled = false);

void OptionStateStart(LayoutGlobals* g, ElementRef select, const DisplayList* dl) {
  std::vector<WbxmlPos> positions;
  std::vector<bool> groupOff;
  CollectOptions(select, g->doc, &positions, 0, &groupOff);
  std::vector<std::string> values(positions.size());
  std::vector<FormOption> options(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    bool has = false;
    values[i] = ElementAttributeText(positions[i], "value", &has);
    FormOption& o = options[i];
    o.value = has ? values[i].c_str() : nullptr;
    bool attr = false;
    ElementAttributeText(positions[i], "checked", &attr);
    o.checked = attr ? 1 : 0;
    ElementAttributeText(positions[i], "selected", &attr);
    o.selected = attr ? 1 : 0;
    ElementAttributeText(positions[i], "disabled", &attr);
    o.hasDisabledAttribute = attr ? 1 : 0;
    o.disabled = o.hasDisabledAttribute;
    o.groupDisabled = groupOff[i] ? 1 : 0;
  }
  gOptionState = FormSelectState(options, select.pos, dl != nullptr ? dl->pageVariables.get() : kNoMID,
                                 dl != nullptr ? dl->formVariables.get() : kNoMID, g->form,
                                 g->listType == kSelectMultiple ? 1 : 0, 1);
}

void ExpandedSelectStart(LayoutGlobals* g, ElementRef element) {
  const StyleContext context = LayoutStyleContext(g);
  const DisplayList* dl = ListOf(g->list);
  g->listType = static_cast<uint32_t>(
      SelectTypeParse(&context, element.pos, Flag(g, kFlowInForm), 0, dl != nullptr ? dl->kind : 0));
  OptionStateStart(g, element, dl);
  ReleaseImage(g->listMID);
  g->listMID = SelectOptionList(element, g, g->listType == kSelectMultiple, g->form);
  g->listItemNumber = 1;
  g->listIndent = ListIndent(element, g);
  g->flags |= kFlowMarkerOutside | kFlowInList;
  g->select = element.pos;
  g->listImage = ListBulletImage(element.pos, g, 0, 0);
  g->textAlign = 0;
}

void ExpandedSelectEnd(LayoutGlobals* g, ElementRef) {
  ReleaseImage(g->listMID);
  g->listMID = kNoMID;
  gOptionState.clear();
}

// ---- List items ----

void ListItemStart(LayoutGlobals* g, ElementRef element) {
  gBefore[element.kind].start(g, element);
  HZN32MID list = g->list;
  const uint32_t type = g->listType;
  g->x = 0;
  if (IsSelectType(type)) g->y = static_cast<int16_t>(std::min<int32_t>(int32_t{g->y} + kInsetOption, kLayoutMaxY));
  MarkerPositionApply(g, element.pos);
  if (!HasNoIndent(type) && !Flag(g, kFlowMarkerOutside)) ListIndentStep(list, g);
  g->flags |= kFlowInListItem;
  if (const DisplayList* dl = ListOf(list)) gItemFirst = dl->m_numElems;
  gItemTop = g->y;
  if (!Flag(g, kFlowMeasuring) && list != kNoMID) {
    gMakingMarker = true;
    ElementDrawablesMake(g, element, 0, list, kKindListItem, nullptr);
    gMakingMarker = false;
  }
  g->x = 0;
  if (g->listFloatOffset != 0 && LeftFloatAt(g, g->y) == 0) g->x = g->listFloatOffset;
  if (!HasNoIndent(type)) {
    if (!Flag(g, kFlowMarkerOutside)) {
      g->x = g->listIndent;
    } else {
      ListIndentStep(list, g);
      if (!Flag(g, kFlowMarkerOutside)) g->x = g->listIndent;
    }
  }
  if (IsSelectType(type)) {
    g->left = static_cast<int16_t>(g->left + kInsetOption);
    g->right = static_cast<int16_t>(g->right - kInsetOption);
    g->link = element.pos;
    // A pop-up list's options are its items, not links on a page.
    if (g->kind == kLayoutPopup || g->kind == kLayoutPopupList) g->optionLink = element.pos;
  }
}

void ListItemEnd(LayoutGlobals* g, ElementRef element) {
  HZN32MID list = g->list;
  const uint32_t type = g->listType;
  const bool select = IsSelectType(type);
  if (select) {
    g->left = static_cast<int16_t>(g->left - kInsetOption);
    g->right = static_cast<int16_t>(g->right + kInsetOption);
  }
  const uint32_t digit = g->accessDigit;
  ListItemAccessKeys(g, element.pos);
  FragmentTargetsAdd(list, g, element);
  g->accessDigit = digit;
  LayoutLineBreak(list, g, 0, 1, 0, 1, select ? 1 : 0);
  // A select control's own options are drawn and focused by the control.
  const bool control = g->kind == kLayoutExpandedSelect || g->kind == kLayoutSelectOptions;
  if (select && !HasNoIndent(type) && !control) OptionFocusGroupClose(g, element, static_cast<int16_t>(g->y - kInsetOption));
  if (!HasNoIndent(type) && Flag(g, kFlowMarkerOutside)) g->left = static_cast<int16_t>(g->left - g->listIndent);
  ListItemNumberNext(g);
  gBefore[element.kind].end(g, element);
}

// ---- Fieldsets and optgroups ----

void GroupStart(LayoutGlobals* g, ElementRef element) {
  gBefore[element.kind].start(g, element);
  FieldsetStart(g->list, element, g, 1);
}

void GroupEnd(LayoutGlobals* g, ElementRef element) {
  FieldsetStart(g->list, element, g, 0);
  gBefore[element.kind].end(g, element);
}

int SelectInline(LayoutGlobals* g, ElementRef element) {
  SelectLayout(element, g->list, g);
  return 0;
}

// The options of a select in document order, optgroups walked into.
void CollectOptions(ElementRef parent, const LayoutDoc* doc, std::vector<WbxmlPos>* out, int depth,
                    std::vector<bool>* inDisabledGroup, bool disabled) {
  for (ElementRef c = NodeFirstChild(parent, doc); !ElementRefEmpty(c); c = NodeNextSibling(c, doc)) {
    if (c.kind == kKindListItem) {
      out->push_back(c.pos);
      if (inDisabledGroup != nullptr) inDisabledGroup->push_back(disabled);
    } else if (c.kind == kKindOptionGroup && depth < 8) {
      bool off = false;
      ElementAttributeText(c.pos, "disabled", &off);
      CollectOptions(c, doc, out, depth + 1, inDisabledGroup, disabled || off);
    }
  }
}

}  // namespace

int32_t ListStyleTypeParse(const StyleContext* context, WbxmlPos element, int* given, int* glyph, int* inherit,
                           int32_t defaultType, int32_t currentType) {
  if (given != nullptr) *given = 0;
  if (glyph != nullptr) *glyph = 0;
  if (inherit != nullptr) *inherit = 0;
  std::optional<std::string> v = StyleLookupNamed(context, element, "list-style-type");
  if (!v) v = StyleLookupNamed(context, element, "type");
  if (!v) return defaultType;
  if (given != nullptr) *given = 1;
  struct Exact {
    const char* text;
    int32_t type;
  };
  static const Exact kExact[] = {{"a", 4}, {"alpha", 4}, {"A", 5}, {"ALPHA", 5}, {"i", 2},
                                 {"roman", 2}, {"I", 3}, {"ROMAN", 3}, {"1", 1}};
  for (const Exact& e : kExact)
    if (*v == e.text) return e.type;
  struct Named {
    const char* text;
    int32_t type;
    int glyph;
  };
  static const Named kNamed[] = {{"lower-alpha", 4, 0}, {"lower-latin", 4, 0}, {"upper-alpha", 5, 0},
                                 {"upper-latin", 5, 0}, {"lower-roman", 2, 0}, {"upper-roman", 3, 0},
                                 {"decimal", 1, 0},     {"western-decimal", 1, 0}, {"disc", 6, kBulletDisc},
                                 {"circle", 6, kBulletCircle}, {"square", 6, kBulletSquare}, {"none", 6, kBulletNone}};
  for (const Named& n : kNamed) {
    if (Same(*v, n.text)) {
      if (glyph != nullptr) *glyph = n.glyph;
      return n.type;
    }
  }
  if (Same(*v, "inherit")) {
    if (inherit != nullptr) *inherit = 1;
    return currentType;
  }
  if (defaultType == kMarkerBullet) {
    if (glyph != nullptr) *glyph = kBulletDisc;
    return kMarkerBullet;
  }
  return kMarkerDecimal;
}

HZN32MID LocalIconImage(const char* name, int code) {
  if (name != nullptr) code = browser_DevOps().DevLocalSrcIndex(name);
  if (code == 0) return kNoMID;
  HZN32MID image = LocalSrcImageToStoreMID(code);
  if (image != kNoMID) HZN32MemIncUseCount(image);
  return image;
}

HZN32MID ImageValueLoad(WbxmlPos element, LayoutGlobals* g, const char* property, int force, int* found,
                        const char** type) {
  if (found != nullptr) *found = 0;
  if (type != nullptr) *type = nullptr;
  std::optional<std::string> v = LayoutStyleNamed(g, element, property);
  if (!v) return kNoMID;
  std::string argument = *v;
  bool localsrc = false, function = false;
  const size_t open = v->find('(');
  if (open != std::string::npos) {
    std::string name = v->substr(0, open);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    const size_t close = v->find(')', open + 1);
    std::string inner = v->substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    inner.erase(0, inner.find_first_not_of(" \t"));
    if (!inner.empty() && (inner[0] == '"' || inner[0] == '\'')) {
      // The quote is matched with the next same quote not after a backslash.
      size_t end = 1;
      while (end < inner.size() && !(inner[end] == inner[0] && inner[end - 1] != '\\')) ++end;
      inner = inner.substr(1, end - 1);
    } else {
      inner.erase(inner.find_last_not_of(" \t") + 1);
    }
    if ((Same(name, "localsrc") || Same(name, "url")) && !inner.empty()) {
      function = true;
      localsrc = Same(name, "localsrc");
      argument = inner;
    }
  }
  if (found != nullptr) *found = function ? 1 : 0;
  if (localsrc) {
    if (HZN32MID icon = LocalIconImage(argument.c_str(), 0)) return icon;
    if (std::strcmp(property, "background-image") == 0) return kNoMID;
  }
  const LayoutNeighbours& n = layout_Neighbours();
  if (!force && n.SettingGetBool("browser:disable.images")) return kNoMID;
  return n.ImageValueRequest(g, element, argument.c_str(), type);
}

HZN32MID ListBulletImage(WbxmlPos element, LayoutGlobals* g, int useDefault, int glyph) {
  int found = 0;
  if (HZN32MID image = ImageValueLoad(element, g, "list-style-image", 0, &found)) return image;
  if (glyph == 0) {
    if (!useDefault) return kNoMID;
    glyph = kBulletDisc;
  }
  return LocalIconImage(nullptr, glyph);
}

int16_t ListIndent(ElementRef element, LayoutGlobals* g) {
  if (element.kind == kKindDefinitionList) return kDefinitionListIndent;
  return OptionListWidth(element, g, 1, 1);
}

int16_t OptionListWidth(ElementRef element, LayoutGlobals* g, int markerOnly, int restore) {
  const LayoutGlobals snapshot = *g;
  g->flags |= kFlowMeasuring;
  const HZN32MID list = g->list;
  g->list = kNoMID;
  if (!markerOnly) LayoutElementHandlerOf(element.kind).start(g, element);
  g->left = 0;
  int16_t widest = 0;
  for (ElementRef c = NodeFirstChild(element, g->doc); !ElementRefEmpty(c); c = NodeNextSibling(c, g->doc)) {
    int16_t w = 0;
    if (c.kind == kKindOptionGroup) {
      w = OptionListWidth(c, g, markerOnly, 0);
    } else if (c.kind == kKindListItem) {
      if (markerOnly) {
        w = MarkerWidth(g, c);
        ListItemNumberNext(g);
      } else {
        int16_t line = 0, most = 0;
        LayoutFlowRange(c, kNoMID, g, &line, &most, 0, 0);
        w = std::max(line, most);
      }
    }
    widest = std::max(widest, w);
  }
  if (restore) {
    LayoutSnapshotRestore(g, &snapshot);
  } else {
    g->list = list;
    g->flags = (g->flags & ~kFlowMeasuring) | (snapshot.flags & kFlowMeasuring);
  }
  if (!markerOnly) widest = static_cast<int16_t>(std::min<int32_t>(int32_t{widest} + 2 * kInsetOption, 32767));
  return widest;
}

void ListIndentStep(HZN32MID list, LayoutGlobals* g) {
  const DisplayList* dl = ListOf(list);
  if (dl == nullptr) return;
  if (g->left < dl->viewport.width / 2) {
    g->left = static_cast<int16_t>(std::min<int32_t>(int32_t{g->left} + g->listIndent, 32767));
  } else {
    g->flags &= ~kFlowMarkerOutside;
  }
}

void ListItemNumberNext(LayoutGlobals* g) {
  if (g->listItemNumber < 32767) ++g->listItemNumber;
  g->accessDigit = g->accessDigit >= '9' ? '0' : g->accessDigit + 1;
}

int32_t SelectTypeParse(const StyleContext* context, WbxmlPos element, int inForm, int popupContext, int listKind) {
  int32_t fallback = inForm || popupContext ? kSelectPopup : listKind != 0 ? kSelectDefaultOther : kSelectDefault;
  int32_t type = fallback;
  std::optional<std::string> t = StyleLookupNamed(context, element, "type");
  if (t) {
    if (Same(*t, "popup") || Same(*t, "spin")) type = kSelectPopup;
    else if (Same(*t, "radio")) type = kSelectRadio;
    else if (Same(*t, "list")) type = kSelectList;
  } else {
    std::optional<std::string> m = StyleLookupNamed(context, element, "method");
    if (m && Same(*m, "alpha")) type = kSelectAlpha;
  }
  std::optional<std::string> multiple = StyleLookupNamed(context, element, "multiple");
  if (multiple && (Same(*multiple, "true") || Same(*multiple, "multiple"))) type = kSelectMultiple;
  return type;
}

int SelectPresentationAttrs(const StyleContext* context, WbxmlPos element) {
  if (StyleLookupNamed(context, element, "size")) return 1;
  std::optional<std::string> t = StyleLookupNamed(context, element, "type");
  return t && Same(*t, "spin") ? 1 : 0;
}

HZN32MID SelectOptionList(ElementRef select, LayoutGlobals* g, int multiple, WbxmlPos form) {
  std::vector<WbxmlPos> options;
  CollectOptions(select, g->doc, &options, 0);
  if (options.empty()) return kNoMID;
  const uint32_t bytes = static_cast<uint32_t>(sizeof(SelectOptionRecord) + options.size() * sizeof(WbxmlPos));
  HZN32MID mid = DocMemAllocMID(bytes);
  if (mid == kNoMID) return kNoMID;
  auto* r = static_cast<SelectOptionRecord*>(HZN32GetMIDData(mid));
  r->count = static_cast<uint32_t>(options.size());
  r->multiple = multiple ? 1 : 0;
  r->form = form;
  r->select = select.pos;
  std::memcpy(r + 1, options.data(), options.size() * sizeof(WbxmlPos));
  return mid;
}

void SelectLayout(ElementRef select, HZN32MID list, LayoutGlobals* g) {
  const StyleContext context = LayoutStyleContext(g);
  const DisplayList* dl = ListOf(list);
  const int32_t type = SelectTypeParse(&context, select.pos, Flag(g, kFlowInForm), 0, dl != nullptr ? dl->kind : 0);
  const bool disabled = Flag(g, kFlowDisabled);
  if (ValueIs(g, select.pos, "disabled", "disabled")) g->flags |= kFlowDisabled;
  if (type == kSelectPopup) {
    const TextStyle style = g->style;
    const uint32_t listType = g->listType;
    FontRecordDefault(kKindText, SelectPresentationAttrs(&context, select.pos) ? 7 : 5, &g->style);
    g->listType = kSelectPopup;
    const int16_t width = OptionListWidth(select, g, 0, 1);
    g->select = select.pos;
    PopupMake(g, select, width);
    g->listType = listType;
    g->style = style;
  } else {
    LayoutLineBreak(list, g, 0, 1, 1, 1, 0);
    const ElementRef expanded{select.pos, kKindExpandedSelect, 0};
    LayoutFlowRange(expanded, list, g, nullptr, nullptr, 0, 0);
  }
  SetFlag(g, kFlowDisabled, disabled);
}

void FieldsetStart(HZN32MID list, ElementRef element, LayoutGlobals* g, int atStart) {
  int16_t clearY = 0;
  LayoutClearValue(element, &clearY, list, g);
  LayoutLineBreak(list, g, clearY, clearY > 0 ? 1 : 0, 0, 1, 0);
  if (atStart) {
    std::optional<std::string> label = LayoutStyleNamed(g, element.pos, "label");
    if (label) GroupLabelAdd(g, label->c_str());
    if (ValueIs(g, element.pos, "disabled", "disabled")) g->flags |= kFlowDisabled;
  }
  g->x = 0;
  GroupFrameAdd(g, element.pos);
}

void LayoutListHandlersInstall() {
  for (uint8_t kind : {kKindUnorderedList, kKindOrderedList, kKindDefinitionList, kKindExpandedSelect, kKindListItem,
                       kKindOptionGroup, kKindFieldset, kKindSelect}) {
    gBefore[kind] = LayoutElementHandlerOf(kind);
  }
  for (uint8_t kind : {kKindUnorderedList, kKindOrderedList, kKindDefinitionList}) {
    LayoutElementHandler h = gBefore[kind];
    h.start = ListContainerStartChained;
    LayoutSetElementHandler(kind, h);
  }
  LayoutElementHandler h = gBefore[kKindExpandedSelect];
  h.start = ExpandedSelectStart;
  h.end = ExpandedSelectEnd;
  LayoutSetElementHandler(kKindExpandedSelect, h);
  h = gBefore[kKindListItem];
  h.inlineLeaf = MarkerLeaf;
  h.start = ListItemStart;
  h.end = ListItemEnd;
  LayoutSetElementHandler(kKindListItem, h);
  for (uint8_t kind : {kKindOptionGroup, kKindFieldset}) {
    h = gBefore[kind];
    h.start = GroupStart;
    h.end = GroupEnd;
    LayoutSetElementHandler(kind, h);
  }
  h = gBefore[kKindSelect];
  h.inlineLeaf = PopupLeaf;
  h.inlineLayout = SelectInline;
  LayoutSetElementHandler(kKindSelect, h);
}
