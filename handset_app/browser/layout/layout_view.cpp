#include "handset_app/browser/layout/layout_view.h"

#include <strings.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/layout/autofill_list.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/input.h"
#include "handset_app/browser/layout/layout_keys.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/regions.h"
#include "handset_app/browser/layout/symbol_page.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "handset_app/browser/markup/style/style_lookup.h"
#include "platform/browserkit/url_resolve.h"

namespace {

// The navigation's go action.
constexpr int kActionGoTask = 6;
// The most slices of a page laid out in one layout.
constexpr int kLayoutSteps = 1000;

bool IsPageView(const UIView* view) { return view != nullptr && view->kind == kWindowPage; }

// The layout kind of a window: a page (over another one a pop-up of its
// size), the browser menu a pop-up list, the symbol mode's table the
// symbol page, the other overlays pop-ups.
int16_t LayoutKindOf(const UILayoutParams* p) {
  switch (p->kind) {
    case kWindowPage:
      return p->popup ? kLayoutPopup : kLayoutPage;
    case kWindowBrowserMenu:
      return kLayoutPopupList;
    case kWindowSymbolTable:
      return UIGetSymbolMode() == kSymbolModeSymbols ? kLayoutSymbols : kLayoutPopup;
    default:
      return kLayoutPopup;
  }
}

// Overlays take the keys that move their focus or scroll them; the window
// manager picks with the others.
bool OverlayKey(uint16_t eventClass, uint32_t code) {
  const int key = static_cast<int>(code);
  return eventClass == 1 && (key == kKeyUp || key == kKeyDown || key == kKeyVolumeUp || key == kKeyVolumeDown ||
                             key == kKeyLeft || key == kKeyRight);
}

LayoutView* Record(const UIView* view) {
  return view != nullptr && view->displayList ? static_cast<LayoutView*>(HZN32GetMIDData(view->displayList.get()))
                                              : nullptr;
}

// The document being worked on: its reader, opened afresh at the start of
// each outermost operation (the heap may have moved it in between).
struct CurrentPage {
  WmlDeckReader reader;
  HZN32MID deck = kNoMID;
  HZN32MID content = kNoMID;
  bool open = false;
};

CurrentPage& Current() {
  static CurrentPage page;
  return page;
}

HZN32MID VariablesOf(HZN32MID content) {
  if (content == kNoMID) return kNoMID;
  const KitMID& vars = WI(content)->activation.currentVarsMID;
  return vars ? vars.get() : kNoMID;
}

// Opens the view's document for the length of one operation (nested
// operations keep the outer one's).
class PageScope {
 public:
  explicit PageScope(HZN32MID deck, HZN32MID content) : saved_(Current()) {
    CurrentPage& c = Current();
    c = CurrentPage{};
    c.deck = deck;
    c.content = content;
    if (deck != kNoMID) {
      c.open = WmlDeckOpen(static_cast<const uint8_t*>(HZN32GetMIDData(deck)), HZN32GetMIDSize(deck), &c.reader,
                           VariablesOf(content)) != 0;
    }
  }
  explicit PageScope(const LayoutView* record)
      : PageScope(record != nullptr ? record->deck.get() : kNoMID, record != nullptr ? record->content.get() : kNoMID) {}
  ~PageScope() { Current() = saved_; }
  PageScope(const PageScope&) = delete;
  PageScope& operator=(const PageScope&) = delete;

 private:
  CurrentPage saved_;
};

std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}

std::string Resolved(const std::string& base, const std::string& reference) {
  const long length = UrlResolve(base.c_str(), reference.c_str(), nullptr, 0);
  if (length <= 0) return std::string();
  std::vector<char> out(static_cast<size_t>(length) + 1);
  if (UrlResolve(base.c_str(), reference.c_str(), out.data(), out.size()) != length) return std::string();
  return std::string(out.data(), static_cast<size_t>(length));
}

// A reference against the page's base (or its own URL); an absolute one
// stands alone.
std::string Resolve(HZN32MID content, const std::string& reference) {
  std::string base;
  if (content != kNoMID) {
    const KitMID& b = WI(content)->activation.baseUrl;
    base = Text(b ? b.get() : InteractionGetUrlMID(content));
  }
  std::string url = Resolved(base, reference);
  return url.empty() ? Resolved(reference, "") : url;
}

// A text as a new string handle of the document budget (a resolved URL is
// released with the budget's calls).
HZN32MID DocString(const std::string& text) {
  HZN32MID mid = DocMemAllocMID(static_cast<uint32_t>(text.size() + 1));
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), text.c_str(), text.size() + 1);
  return mid;
}

bool Attribute(WbxmlPos element, const char* name, std::string* out) {
  const CurrentPage& c = Current();
  return c.open && element != 0 && WmlDeckAttributeNamed(&c.reader, element, name, out);
}

bool TagIs(WbxmlPos element, const char* tag) {
  const CurrentPage& c = Current();
  return c.open && element != 0 && WmlDeckTagNamed(&c.reader, element, tag);
}

// ---- Links ----

// Follows the link of an a or anchor element: a go that posts or sends
// fields runs as the deck's task, which builds its body; another goes to
// its address (variables substituted) in the page's own interaction.
bool FollowLink(WbxmlPos link, HZN32MID content) {
  std::string target;
  uint32_t goTask = 0;
  if (!Attribute(link, "href", &target)) {
    const WbxmlReader& r = Current().reader.reader;
    for (WbxmlPos c = r.FirstChild(link); c != kWbxmlNoElement && c != 0; c = r.NextSibling(c)) {
      if (!TagIs(c, "go")) continue;
      Attribute(c, "href", &target);
      std::string method;
      Attribute(c, "method", &method);
      bool fields = strcasecmp(method.c_str(), "post") == 0 || Attribute(c, "postdata", nullptr);
      for (WbxmlPos f = r.FirstChild(c); !fields && f != kWbxmlNoElement && f != 0; f = r.NextSibling(f)) {
        fields = TagIs(f, "postfield");
      }
      if (fields) goTask = c;
      break;
    }
  }
  if (goTask != 0 && content != kNoMID) {
    browser_Neighbours().TaskRun(content, goTask);
    return true;
  }
  if (target.empty()) return false;
  const std::string url = Resolve(content, InteractionSubstituteVars(content, target));
  if (url.empty()) return false;
  HZN32MID task = content != kNoMID ? MemNewStringMID(url.c_str()) : kNoMID;
  if (task == kNoMID) {
    EventPostGoUrl(url.c_str());
    return true;
  }
  browser_Neighbours().ActionPerform(content, kActionGoTask, task, kNoMID, 0);
  HZN32MemDecUseCount(task);
  return true;
}

// The link element the focused drawable stands for; 0 when none.
WbxmlPos FocusedLink(const DisplayList* dl) {
  HZN32MID f = DispListItemAt(dl, DispListGetFocus(dl));
  const DrawableHeader* h = DrawableAt(f);
  if (h == nullptr) return 0;
  const WbxmlPos element = DrawableElement(f);
  if (TagIs(element, "a") || TagIs(element, "anchor")) return element;
  if (h->m_type == kTypeString && GetStringData(f)->link != 0) return GetStringData(f)->link;
  return 0;
}

// The task of a focused labelled button made from a do element.
WbxmlPos FocusedButtonTask(const DisplayList* dl) {
  HZN32MID f = DispListItemAt(dl, DispListGetFocus(dl));
  const DrawableHeader* h = DrawableAt(f);
  if (h == nullptr || h->m_type != kTypeLabelledButton) return 0;
  const WbxmlPos element = DrawableElement(f);
  if (!TagIs(element, "do")) return 0;
  const WbxmlReader& r = Current().reader.reader;
  for (WbxmlPos c = r.FirstChild(element); c != kWbxmlNoElement && c != 0; c = r.NextSibling(c)) {
    for (const char* task : {"go", "prev", "refresh", "noop", "spawn", "exit", "throw"})
      if (TagIs(c, task)) return c;
  }
  return 0;
}

// A focused submit button sends its form with the values of the form's
// controls; false when the focus is not on one.
bool SubmitFocusedForm(LayoutView* r) {
  HZN32MID f = DispListItemAt(&r->list, DispListGetFocus(&r->list));
  const DrawableHeader* h = DrawableAt(f);
  if (h == nullptr || h->m_type != kTypeSubmit || r->content.get() == kNoMID) return false;
  WbxmlPos form = 0;
  if (!DispListFormOf(&r->list, h->m_element, 0, &form, nullptr) || form == 0) return false;
  HZN32MID fields = MemNewStringMID("");
  HZN32MID kinds = MemNewStringMID("");
  DispListCollectValues(&r->list, nullptr, form, &fields, &kinds);
  browser_Neighbours().FormTaskRun(r->content.get(), form, fields, kinds);
  HZN32MemDecUseCount(fields);
  HZN32MemDecUseCount(kinds);
  return true;
}

// ---- The view ----

// The view's fields from its list.
void Sync(UIView* view) {
  const LayoutView* r = Record(view);
  if (r == nullptr) return;
  const DispViewport& vp = r->list.viewport;
  view->x = vp.x;
  view->y = vp.y;
  view->width = vp.width;
  view->height = vp.height;
  view->scroll = -vp.offset;
  view->contentHeight = vp.contentHeight;
  view->focus = r->list.focus;
}

// The interaction's variables take what the page's controls stored.
void StoreVariables(const LayoutView* r) {
  const HZN32MID content = r->content.get();
  const HZN32MID values = r->list.pageVariables.get();
  if (content == kNoMID || values == kNoMID || (WI(content)->activation.flags & kActivationCurrent) == 0) return;
  KitMID& vars = WI(content)->activation.currentVarsMID;
  HZN32MID target = vars ? vars.get() : VarListNew();
  if (target == kNoMID) return;
  HZN32MID merged = VarListMerge(target, r->list.pageVariables.get());
  if (merged != kNoMID) WI(content)->activation.currentVarsMID.set(merged);
}

void Redraw(UIView* view) {
  LayoutView* r = Record(view);
  if (r == nullptr || view->width <= 0) return;
  PageScope scope(r);
  LayoutSetTitleOnce(&r->list);
  DispListMoveFocus(&r->list, -1, -1, nullptr, 0);
  Sync(view);
}

// The page's named fields are remembered when it is left or replaced.
void RememberFields(UIView* view) {
  LayoutView* r = IsPageView(view) ? Record(view) : nullptr;
  if (r == nullptr || r->list.m_numElems == 0) return;
  PageScope scope(r);
  AutofillCollectForm(view->displayList.get());
}

void Clear(UIView* view, int) {
  RememberFields(view);
  LayoutView* r = Record(view);
  if (r != nullptr) {
    PageScope scope(r);
    LayoutProgressCancel(&r->list);
    DispListClear(&r->list, 1, 1);
  }
  if (view->displayList) HZN32MemDecUseCount(view->displayList.get());
  view->displayList.index = 0;
  view->contentHeight = 0;
  view->focus = -1;
}

// The card the layout starts from: the element asked for when it is a
// card, else the deck's first; 0 (the document's root) for a page without
// cards.
WbxmlPos CardOf(uint32_t element) {
  const CurrentPage& c = Current();
  if (!c.open) return 0;
  if (element != 0 && TagIs(element, "card")) return element;
  const WbxmlReader& r = c.reader.reader;
  for (WbxmlPos e = r.FirstChild(r.Root()); e != kWbxmlNoElement && e != 0; e = r.NextSibling(e)) {
    if (r.TagIs(e, 0, kWmlTokenCard)) return e;
  }
  return 0;
}

// The title of the card a page shows; empty when it has none or the list
// shows no title.
std::string CardTitle(const DisplayList* dl, uint32_t card) {
  std::string title;
  if (dl->kind != kLayoutPage || (dl->flags & kListShowsTitle) == 0) return title;
  if (!Attribute(CardOf(card), "title", &title)) title.clear();
  return title;
}

// A page whose card has a title is shown below the title the device draws
// at the top of the browser area.
void TitleRoom(DisplayList* dl, const UILayoutParams* p) {
  if (p->popup || CardTitle(dl, p->element).empty()) return;
  const int16_t room = browser_DevOps().DevGetTitleHeight();
  if (room <= 0 || room >= dl->viewport.height) return;
  dl->viewport.y = static_cast<int16_t>(dl->viewport.y + room);
  dl->viewport.height = static_cast<int16_t>(dl->viewport.height - room);
}

// A page drawn whole draws its title again over it (whatever stood there
// meanwhile is gone).
void TitleRedraw(const LayoutView* r) {
  if (r->list.viewport.y < browser_DevOps().DevGetTitleHeight()) return;
  const std::string title = CardTitle(&r->list, r->card);
  if (!title.empty()) CallDevSetTitle(title.c_str());
}

int PageLayout(HZN32MID content, UIView* view, const UILayoutParams* p) {
  if (!view->displayList) {
    HZN32MID mid = HZN32AllocMID(sizeof(LayoutView), 1);
    if (mid == kNoMID) return 0;
    std::memset(HZN32GetMIDData(mid), 0, sizeof(LayoutView));
    view->displayList.set(mid);
  }
  view->kind = p->kind;
  view->card = p->element;
  LayoutView* r = Record(view);
  // The same page laid out again offers its style collection for reuse.
  const bool samePage = r->deck.get() == p->deck && r->content.get() == (p->content != kNoMID ? p->content : content);
  if (!samePage) {
    RememberFields(view);
    r = Record(view);
  }
  HZN32MID previousStyles = samePage && r->list.styles ? HZN32MemIncUseCount(r->list.styles.get()) : kNoMID;
  LayoutProgressCancel(&r->list);
  DispListClear(&r->list, 1, 1);
  r->deck.set(p->deck);
  r->content.set(p->content != kNoMID ? p->content : content);
  r->card = p->element;
  HZN32MID list = view->displayList.get();
  {
    PageScope scope(r);
    if (Current().open) {
      LayoutRequest request{};
      request.kind = LayoutKindOf(p);
      browser_DevOps().DevGetDisplaySize(&request.width, &request.height);
      if (p->popup && p->width > 0) request.width = p->width;
      if (p->popup && p->height > 0) request.height = p->height;
      // The symbol page is as wide as its grid.
      if (request.kind == kLayoutSymbols) request.width = std::min(request.width, SymbolPageWidth(kLayoutSymbols));
      request.variables = VariablesOf(r->content.get());
      request.fresh = 1;
      request.previousStyles = previousStyles;
      previousStyles = kNoMID;
      request.interaction = r->content.get();
      // The interaction stands for the document information: the page's
      // title comes from its card.
      request.docInfo = r->content.get();
      ElementRef root{};
      root.pos = CardOf(p->element);
      LayoutPage(list, root, &Current().reader, &request);
      // The rest of the page is laid out while its document is open.
      r = Record(view);
      for (int step = 0; step < kLayoutSteps && !LayoutIsComplete(&r->list); ++step) {
        LayoutRelayoutStep(&r->list);
        r = Record(view);
      }
      LayoutProgressCancel(&r->list);
      TitleRoom(&r->list, p);
      DispListRebuildArrays(&r->list);
      // The focus goes to the first focusable element of the whole page
      // (the first slice may have had none).
      if (!DispListHasFocus(&r->list)) {
        r->list.flags = static_cast<uint16_t>(r->list.flags & ~kListFocusSettled);
        DispListFinish(&r->list, r->list.viewport.contentHeight, 0, 0, kNoMID);
      }
      // A pop-up is as high as its content.
      DispViewport& vp = r->list.viewport;
      if (p->popup && vp.contentHeight < vp.height) vp.height = std::max<int16_t>(vp.contentHeight, 1);
      if (p->scroll > 0) {
        r->list.viewport.offset = static_cast<int16_t>(-std::min<int32_t>(p->scroll, kMaxContentHeight));
        DispListClampScroll(&r->list, 1);
      }
    }
  }
  layout_Neighbours().StyleCollectionRelease(previousStyles);
  int16_t displayWidth = 0, displayHeight = 0;
  browser_DevOps().DevGetDisplaySize(&displayWidth, &displayHeight);
  view->layoutWidth = displayWidth;
  view->layoutHeight = displayHeight;
  Sync(view);
  if (!IsPageView(view)) return 1;
  HZN32MID tasks = p->softkeySource;
  const int count = tasks != kNoMID ? static_cast<int>(HZN32GetMIDSize(tasks) / sizeof(uint32_t)) : 0;
  std::vector<uint32_t> elements(static_cast<size_t>(count));
  if (count > 0) std::memcpy(elements.data(), HZN32GetMIDData(tasks), elements.size() * sizeof(uint32_t));
  UIBuildSoftkeyList(p->deck, elements.data(), count, view->softkeys, 0);
  return 1;
}

int HandleEvent(UIView* view, uint16_t eventClass, uint32_t code, HZN32MID) {
  LayoutView* r = Record(view);
  if (r == nullptr || (!IsPageView(view) && !OverlayKey(eventClass, code))) return 0;
  // The soft keys are the window manager's.
  if (eventClass == 1 && (code == kKeySoftLeft || code == kKeySoftRight)) return 0;
  PageScope scope(r);
  // A key bound to an element focuses it; a bound link is followed.
  const bool accessKey = eventClass == 1 && (code == '#' || code == '*' || (code >= '0' && code <= '9')) &&
                         !DispListFocusInEntry(&r->list) && DispListFindAccessKey(&r->list, static_cast<int>(code)) >= 0;
  const DispResult result = DispListHandleEvent(&r->list, static_cast<int16_t>(eventClass), code);
  r = Record(view);
  Sync(view);
  if (!IsPageView(view)) return result.used != 0 ? 1 : 0;
  if (accessKey) {
    const WbxmlPos link = FocusedLink(&r->list);
    if (link != 0) {
      FollowLink(link, r->content.get());
      return 1;
    }
  }
  if (result.used != 0) {
    StoreVariables(r);
    return 1;
  }
  if (eventClass == 1 && code == kKeyMenuAlt) {
    const WbxmlPos link = FocusedLink(&r->list);
    if (link != 0) return FollowLink(link, r->content.get()) ? 1 : 0;
  }
  return 0;
}

int TakeActivation(UIView* view, int entry) {
  LayoutView* r = IsPageView(view) ? Record(view) : nullptr;
  if (r == nullptr || entry != 1 || !DispListHasFocus(&r->list)) return 0;
  PageScope scope(r);
  // An open option list takes the key as its pick.
  if (!ListSelectIsClosed(DispListItemAt(&r->list, DispListGetFocus(&r->list)))) {
    DispListHandleEvent(&r->list, 1, kKeySoftLeft | kKeyHeld);
    r = Record(view);
    Sync(view);
    StoreVariables(r);
    return 1;
  }
  const WbxmlPos link = FocusedLink(&r->list);
  if (link != 0) return FollowLink(link, r->content.get()) ? 1 : 0;
  if (const WbxmlPos task = FocusedButtonTask(&r->list); task != 0 && r->content.get() != kNoMID) {
    browser_Neighbours().TaskRun(r->content.get(), task);
    return 1;
  }
  if (SubmitFocusedForm(r)) return 1;
  // An option ticked or picked in place is all the key does, unless it
  // names a task of its own to pick.
  const int owner = DispListOwnerOfFocus(&r->list);
  const uint32_t ownerType = owner >= 0 ? DrawableAt(DispListItemAt(&r->list, owner))->m_type : 0;
  HZN32MID focused = DispListItemAt(&r->list, DispListGetFocus(&r->list));
  const WbxmlPos optionElement = DrawableAt(focused)->m_type == kTypeHighlight ? GetHighlightData(focused)->link : 0;
  const bool option = (ownerType == kTypeListItem || ownerType == kTypeRadio || ownerType == kTypeCheckBox) &&
                      !Attribute(optionElement, "onpick", nullptr);
  // On a web page the field's editing is all the key starts or ends: the
  // focus stays on it. On a card the key that ends it goes on only to a
  // task the card binds to the soft key, never to the default Back.
  const UISoftkeyEntry& bound = view->softkeys[1];
  const bool cardTask = (bound.flags & kSoftkeyShown) != 0 &&
                        (bound.flags & (kSoftkeyUnavailable | kSoftkeyDefaultBack)) == 0;
  const bool field = DrawableAt(focused)->m_type == kTypeInput && (WmlDeckIsWebPage(&Current().reader) || !cardTask);
  const DispResult result = DispListActivateFocus(&r->list);
  r = Record(view);
  Sync(view);
  StoreVariables(r);
  return option || field || result.used != 0 ? 1 : 0;
}

uint16_t ScrollStep(UIView* view, int16_t distance, uint32_t) {
  LayoutView* r = Record(view);
  if (r == nullptr) return 0x8000;
  DispViewport& vp = r->list.viewport;
  const int16_t before = vp.offset;
  vp.offset = static_cast<int16_t>(vp.offset - distance);
  DispListClampScroll(&r->list, 1);
  const bool moved = r->list.viewport.offset != before;
  if (moved) Redraw(view);
  r = Record(view);
  const int32_t end = std::max<int32_t>(r->list.viewport.contentHeight - r->list.viewport.height, 0);
  Sync(view);
  const int32_t top = -r->list.viewport.offset;
  return distance == 0 || !moved || (distance > 0 && top >= end) || (distance < 0 && top <= 0) ? 0x8000 : 0;
}

// The width a generated page's card needs as a pop-up, within the display.
int16_t MeasurePage(HZN32MID deck, int16_t displayWidth) {
  PageScope scope(deck, kNoMID);
  if (!Current().open) return 0;
  ElementRef root{};
  root.pos = CardOf(0);
  const int16_t need = LayoutMeasureWidth(root, &Current().reader, 0, kLayoutPopup);
  return need < displayWidth ? need : displayWidth;
}

HZN32MID FocusedDrawable(const UIView* view) {
  const LayoutView* r = Record(view);
  return r != nullptr ? DispListItemAt(&r->list, DispListGetFocus(&r->list)) : kNoMID;
}

}  // namespace

DisplayList* LayoutViewList(const UIView* view) {
  LayoutView* r = Record(view);
  return r != nullptr ? &r->list : nullptr;
}

const WmlDeckReader* LayoutCurrentPage() { return Current().open ? &Current().reader : nullptr; }

HZN32MID LayoutCurrentDeck() { return Current().deck; }

void LayoutViewOpsInstall() {
  UILayoutOps ops = ui_LayoutOps();
  ops.LayoutPage = PageLayout;
  ops.DispListClear = Clear;
  ops.DispListUpdate = [](UIView* view) {
    if (LayoutView* r = Record(view)) DispListUpdate(&r->list);
  };
  ops.DispListComputeViewport = [](UIView* view, uint16_t placement) {
    LayoutView* r = Record(view);
    if (r == nullptr) return;
    // The window manager's placements are the list's own positions; a
    // page over the whole screen stays where it was laid out.
    if (r->list.kind != kLayoutPage && placement != kPositionFullScreen && placement != kPositionUnknown) {
      DispListComputeViewport(&r->list, static_cast<int16_t>(placement));
    }
    Sync(view);
  };
  ops.DispListMoveFocus = [](UIView* view, int32_t oldIndex, int32_t newIndex, const void* paint, int notify) {
    LayoutView* r = Record(view);
    if (r == nullptr) return;
    PageScope scope(r);
    LayoutSetTitleOnce(&r->list);
    DispListMoveFocus(&r->list, oldIndex, newIndex, nullptr, notify);
    if (oldIndex < 0 && newIndex < 0) TitleRedraw(r);
    Sync(view);
  };
  ops.DispListGetFocusEntry = [](UIView* view) -> void* {
    // The field's text entry only while it is being edited.
    HZN32MID f = FocusedDrawable(view);
    const DrawableHeader* h = DrawableAt(f);
    if (h == nullptr || h->m_type != kTypeInput || !GetInputData(f)->entry || !InputIsEditing(f)) return nullptr;
    return browser_Neighbours().EntryRecord(GetInputData(f)->entry.get());
  };
  ops.DispListGetFocusTarget = [](UIView*) -> uint32_t { return 0; };
  ops.DispListFocusElement = [](UIView* view) -> uint32_t {
    HZN32MID f = FocusedDrawable(view);
    const DrawableHeader* h = DrawableAt(f);
    if (h == nullptr || (h->m_flags & kDrawFocusable) == 0) return 0;
    const WbxmlPos element = DrawableElement(f);
    return element != 0 ? element : 1;
  };
  ops.DispListFocusActivate = [](UIView*) -> HZN32MID { return kNoMID; };
  ops.DispListFocusText = [](UIView* view) -> HZN32MID {
    HZN32MID f = FocusedDrawable(view);
    const DrawableHeader* h = DrawableAt(f);
    if (h == nullptr || h->m_type != kTypeString || !GetStringData(f)->run.m_textMID) return kNoMID;
    return MemDuplicateMID(GetStringData(f)->run.m_textMID.get());
  };
  ops.DispListGetSoftkeyLabel = [](UIView* view, int level) -> HZN32MID {
    LayoutView* r = Record(view);
    if (r == nullptr) return kNoMID;
    PageScope scope(r);
    return DispListGetSoftkeyLabel(&r->list, level);
  };
  ops.LayoutMeasurePage = MeasurePage;
  ops.DispListHandleEvent = HandleEvent;
  ops.ViewTakeActivation = TakeActivation;
  ops.ViewClaimsMenuKey = [](UIView* view) {
    const LayoutView* r = Record(view);
    return r != nullptr ? DispListFocusInEntry(&r->list) : 0;
  };
  ops.ViewReset = [](UIView* view) {
    if (LayoutView* r = Record(view)) {
      r->list.viewport.offset = 0;
      Sync(view);
    }
  };
  ops.DispListScrollStep = ScrollStep;
  // The frame timer of an animated picture (its index as the value).
  ops.DispListMarqueeStep = [](UIView* view, uint32_t user) {
    LayoutView* r = Record(view);
    if (r == nullptr) return;
    PageScope scope(r);
    DispListAnimateImage(&r->list, static_cast<int>(user));
  };
  ops.DispListPeriodicStep = [](UIView* view) {
    Redraw(view);
  };
  ops.StyleLookupValue = [](HZN32MID deck, uint32_t element, int property) -> HZN32MID {
    PageScope scope(deck, kNoMID);
    if (!Current().open) return kNoMID;
    StyleContext context;
    context.page = &Current().reader;
    return StyleLookupValue(&context, element, property);
  };
  ui_InstallLayoutOps(ops);

  // What the layout asks of the page it works on.
  LayoutNeighbours n = layout_Neighbours();
  n.ElementAttribute = [](WbxmlPos element, const char* name) -> HZN32MID {
    std::string value;
    return Attribute(element, name, &value) ? MemNewStringMID(value.c_str()) : kNoMID;
  };
  n.ElementHasAttribute = [](uint32_t element, const char* name) {
    std::string value;
    return Attribute(element, name, &value) ? 1 : 0;
  };
  n.DocResolveUrl = [](const WmlDeckReader*, const char* url) -> HZN32MID {
    if (url == nullptr) return kNoMID;
    const std::string resolved = Resolve(Current().content, url);
    return DocString(resolved.empty() ? std::string(url) : resolved);
  };
  n.ImageSourceUrl = [](const WmlDeckReader*, WbxmlPos element, int object) -> HZN32MID {
    std::string src;
    if (!Attribute(element, object ? "data" : "src", &src) || src.empty()) return kNoMID;
    const std::string url = Resolve(Current().content, InteractionSubstituteVars(Current().content, src));
    return url.empty() ? kNoMID : MemNewStringMID(url.c_str());
  };
  n.TopWindowList = []() -> DisplayList* { return LayoutViewList(UIGetTopWindowView()); };
  n.UIRequestScreenCheck = UIRequestScreenCheck;
  n.UISetTopWindowFlags = [](int flags) { UISetTopWindowFlags(static_cast<uint16_t>(flags)); };
  // A sheet that arrives lays the windows showing its page out again.
  n.UIRefreshContent = UIRefreshContent;
  n.UIGetOffscreenBuffer = UIGetOffscreenBuffer;
  // A box of the top window filled with its list's background: a text
  // drawn again in a plain look no longer stands on its focused bar. The
  // fill stops where the window's scroll bar begins.
  n.FillBackground = [](int16_t x, int16_t y, int16_t width, int16_t height) {
    const DisplayList* dl = LayoutViewList(UIGetTopWindowView());
    const uint32_t style = dl != nullptr ? DispListKindStyle(dl->kind) : 0;
    const uint32_t colour = dl != nullptr ? DispListBackground(dl) : browser_DevOps().DevGetClearColor(0);
    if (dl != nullptr) {
      const int32_t right = int32_t{dl->viewport.x} + dl->viewport.width + kInsetProper;
      width = static_cast<int16_t>(std::min<int32_t>(width, right - x));
    }
    if (width > 0) browser_DevOps().DevClearAreaColor(x, y, width, height, style, colour);
  };
  layout_InstallNeighbours(n);
}
