/*
 * Lays a document out into a display list, then settles the list's height, focus and title.
 * LayoutPage prepares the flow state, styles and document and takes one of four paths: symbol
 * page, regions, first slice of a new page, or the whole flow at once. A sliced page lives in one
 * shared Progress record, which LayoutProgressStep carries a slice further per call until the walk
 * ends or is cancelled. While active, that record owns the flow state and the open document.
 * LayoutMeasureWidth runs the same flow without a list, for a width alone.
 */
#include "handset_app/browser/layout/layout_page.h"

#include <algorithm>
#include <cstring>

#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/browser/core/ui/layout_ops.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/layout/access_keys.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/element_boxes.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/regions.h"
#include "handset_app/browser/layout/table_layout.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/markup/deck/deck_queries.h"

namespace {

inline constexpr int16_t kEventPageLaidOut = 100;
// List flag: the page is made of one select.
inline constexpr int kTopWindowSingleSelect = 2;
inline constexpr int kTopWindowPage = 1;

// Option lists and expanded selects are laid out without beginning or ending a window manager page
// and leave the top window's flags alone.
bool EntersWindowManager(int16_t kind) { return kind != kLayoutSelectOptions && kind != kLayoutExpandedSelect; }

// The page laid out slice by slice: its state between the slices.
struct Progress {
  // While this is set, globals and doc belong to this record and ProgressDrop is what frees them;
  // when it is clear, the other fields mean nothing.
  bool active = false;
  HZN32MID list = kNoMID;
  LayoutDoc* doc = nullptr;
  LayoutGlobals globals{};
  LayoutWalkState walk{};
  int16_t step = 0;
};

Progress& TheProgress() {
  static Progress progress;
  return progress;
}

// Frees the flow state and closes the document without finishing the list. It does nothing when no
// layout is going on, so callers need not check first.
void ProgressDrop() {
  Progress& p = TheProgress();
  if (!p.active) return;
  p.active = false;
  LayoutGlobalsFree(&p.globals);
  LayoutDocClose(p.doc);
  p.doc = nullptr;
  p.list = kNoMID;
}

// The record keeps a handle while callers hold the list's address, so the handle is resolved
// before comparing. A null list never matches.
bool IsProgressOf(const DisplayList* dl) {
  const Progress& p = TheProgress();
  return p.active && dl != nullptr && ListOf(p.list) == dl;
}

// Ends the progressive layout of a page: the height, the title and the
// elements placed; the end is posted.
void ProgressEnd() {
  Progress& p = TheProgress();
  DisplayList* dl = ListOf(p.list);
  // The height and the fragment flag are copied out first, because ProgressDrop frees the globals
  // they are read from.
  const int16_t y = p.globals.y;
  const int fragment = (p.globals.flags & kFlowFragmentFound) != 0;
  ProgressDrop();
  if (dl == nullptr) return;
  LayoutSetTitleOnce(dl);
  dl->viewport.contentHeight = std::min<int16_t>(std::max(dl->viewport.contentHeight, y), kMaxContentHeight);
  // The arrays are rebuilt here unless a fragment was found and DispListFocusAnchor succeeded.
  if (!fragment || !DispListFocusAnchor(dl)) DispListRebuildArrays(dl);
  DispListStartAnimations(dl);
}

// Runs a slice of the progressive layout; whether the walk is over.
bool ProgressSlice() {
  Progress& p = TheProgress();
  p.walk.first = 1;
  // Any result but kWalkSliceEnd counts as the end of the walk, so a failed walk is not resumed
  // either.
  const int result = LayoutWalkRun(&p.walk, p.list, &p.globals, nullptr, nullptr, 0);
  if (DisplayList* dl = ListOf(p.list)) {
    // The height only grows: with 300 recorded and the flow at 420 it becomes 420, while a flow at
    // 250 leaves 300. The cap is kMaxContentHeight.
    dl->viewport.contentHeight = std::min<int16_t>(std::max(dl->viewport.contentHeight, p.globals.y),
                                                   kMaxContentHeight);
    DispListRebuildArrays(dl);
  }
  return result != kWalkSliceEnd;
}

}  // namespace

int LayoutGlobalsReset(int x) {
  FontMetricsReset();
  return x;
}

void LayoutDisplayChanged() {
  LayoutGlobalsReset(0);
  FontRecordDefaultReset();
}

void LayoutOpsInstall() {
  // The current table is copied, one entry changed and the whole put back, so entries installed by
  // others are kept.
  UILayoutOps ops = ui_LayoutOps();
  ops.DisplayChanged = LayoutDisplayChanged;
  ui_InstallLayoutOps(ops);
  LayoutGlobalsReset(0);
}

int LayoutIsNewPage(int16_t kind) { return kind == kLayoutPage ? 1 : 0; }

void LayoutSetTitleOnce(DisplayList* dl) {
  if (dl == nullptr || (dl->flags & kListTitlePassed) != 0 || dl->kind != kLayoutPage) return;
  if (const char* title = layout_Neighbours().PageTitleText(dl)) CallDevSetTitle(title);
  // The flag is set even when the page has no title, so the title is looked up once per list.
  dl->flags |= kListTitlePassed;
}

// Settles the height, then the focus by precedence: a fragment target that takes the focus, then
// the state saved in pageObject unless this is a refresh, then the kept focus of a refresh or a
// fresh focus.
void DispListFinish(DisplayList* dl, int16_t y, int refresh, int fragmentFound, HZN32MID pageObject) {
  DispListRequest request{};
  request.height = std::min<int16_t>(std::max(dl->viewport.contentHeight, y), kMaxContentHeight);
  // This happens only when both the recorded height and y are negative: -1 and -5 give -1, which
  // is replaced by the maximum.
  if (request.height < 0) request.height = kMaxContentHeight;
  dl->viewport.contentHeight = request.height;
  if (fragmentFound && DispListFocusAnchor(dl)) {
    dl->flags |= kListFocusSettled;
    DispListRebuildArrays(dl);
    return;
  }
  if (pageObject != kNoMID && !refresh) {
    // The initial focus is set before the saved state is restored over it.
    DispListInitialFocus(dl, 0, &request, 1, 0, 0);
    DispListRestoreState(dl, pageObject);
    return;
  }
  if (refresh) {
    request.secondFlags = kRequestKeepFocus;
  } else {
    request.firstFlags = kRequestFreshFocus;
  }
  DispListInitialFocus(dl, 0, &request, 0, 0, 0);
}

void DispListPlaceElements(DisplayList* dl) {
  DispListRebuildArrays(dl);
  DispListStartAnimations(dl);
  // LayoutPage sets kListNoBlocks for every kind but kLayoutPage, so those layouts post no event.
  if ((dl->flags & kListNoBlocks) == 0) EventPostEx(kEventPageLaidOut, 0, 0);
}

// Returns 1 only when the whole flow was laid out at once; the symbol page, the regions, a sliced
// page and a document that did not open all give 0. The steps depend on each other: the list is
// initialised before its width is read, and the styles are collected before the document gets
// them.
int LayoutPage(HZN32MID list, ElementRef root, const WmlDeckReader* page, const LayoutRequest* request) {
  const LayoutNeighbours& n = layout_Neighbours();
  const int16_t kind = request->kind;
  if (ListOf(list) == nullptr) return 0;
  // 1-2: the action completed; a new layout chain.
  if (kind == kLayoutPage || kind == kLayoutNestedPage) browser_DevOps().DevActionCompleted(0);
  if (!request->continues) n.SelectCounterReset();
  // One page goes on progressively at a time; a list laid out anew drops
  // what was going on in it.
  if (kind == kLayoutPage || IsProgressOf(ListOf(list))) ProgressDrop();
  // 3-5: the window manager's page, its actions, the list reset.
  LayoutGlobals g{};
  if (EntersWindowManager(kind)) n.UIPageBegin(ListOf(list));
  DispListRequest setup{};
  setup.widthHint = kind != kLayoutPage ? request->width : 0;
  setup.heightHint = kind != kLayoutPage ? request->height : 0;
  setup.leftOffset = request->xOffset;
  DispListInit(ListOf(list), kind, &setup, kind == kLayoutSymbols ? kListNoSelectActivation : 0);
  if (request->actions != kNoMID) {
    // Only whole positions count: a 10-byte handle holds 2, and the number is capped at
    // kLayoutMaxActions.
    const int count = std::min<int>(static_cast<int>(HZN32GetMIDSize(request->actions) / sizeof(uint32_t)),
                                     kLayoutMaxActions);
    n.UISetActions(ListOf(list), static_cast<const uint32_t*>(HZN32GetMIDData(request->actions)), count,
                   request->fresh != 0);
  }
  // 6-7: the layout state and its switches.
  LayoutGlobalsInit(&g, ListOf(list)->viewport.width, kind);
  g.list = list;
  g.page = request->docInfo;
  if (request->fresh != 0 || request->uncached != 0) {
    g.startFlags |= kStartFreshOrUncached;
  } else {
    g.startFlags |= kStartNeitherFreshNorUncached;
  }
  if (request->interaction != nullptr) g.startFlags |= kStartHasInteraction;
  g.interaction = static_cast<HZN32MID>(const_cast<void*>(request->interaction));
  // The parts take precedence here, but the flag below is decided by pageObjects alone.
  g.pageObject = request->pageObjectParts != kNoMID ? request->pageObjectParts : request->pageObjects;
  if (kind == kLayoutSelectOptions || kind == kLayoutExpandedSelect) {
    if ((request->third & 1) != 0) g.startFlags |= kStartMultiple;
  } else if (request->pageObjects == kNoMID) {
    g.startFlags |= kStartNoPageObjects;
  }
  // 8-9: laid out again for every kind but a new page; the variables.
  DisplayList* dl = ListOf(list);
  if (kind != kLayoutPage) dl->flags |= kListNoBlocks;
  // The list gets its own duplicate, so the request's variables stay with the caller; without them
  // it starts with an empty list.
  dl->pageVariables.set(request->variables != kNoMID ? MemDuplicateMID(request->variables) : VarListNew());
  // 10-11: the line record; the style collection.
  LineRecordReset(&g.line, 0);
  HZN32MID styles = kNoMID;
  // The request's previous styles are given up on both branches, released here or handed to
  // StyleCollect, so the caller must not release them again. The first three kinds are laid out
  // with no styles.
  switch (kind) {
    case kLayoutPopupList: case kLayoutSymbols: case kLayoutRefresh:
      n.StyleCollectionRelease(request->previousStyles);
      break;
    default:
      styles = n.StyleCollect(page, request->previousStyles, kind, (g.startFlags & kStartNeitherFreshNorUncached) != 0);
      break;
  }
  g.styles = styles;
  ListOf(list)->styles.set(styles);
  // 12-14: one select, the document's nodes, the title.
  LayoutDoc* doc = LayoutDocOpen(page);
  if (doc != nullptr) LayoutDocSetStyles(doc, styles);
  g.doc = doc;
  if (root.pos == 0) root = LayoutDocRoot(doc);
  const int singleSelect = doc != nullptr ? SingleSelectPage(&g, root.pos) : 0;
  if (kind == kLayoutSelectOptions || kind == kLayoutExpandedSelect) {
    g.noWrap = 1;
  } else if (doc != nullptr) {
    NodeClassify(&root, doc);
  }
  PageTitleSet(ListOf(list), &g, root.pos, request->docInfo == nullptr || (request->docInfoFlags & 0x80) != 0);
  // 15: the symbol page, the first slice of a new page, or the whole flow.
  int result = 0;
  bool progressive = false;
  if (kind == kLayoutSymbols) {
    n.SymbolPageLayout(ListOf(list), &g);
  } else if (kind == kLayoutPage && (ListOf(list)->flags & kListNoBlocks) == 0 && doc != nullptr &&
             n.LayoutRegionsStart(list, &g, root.pos, root.kind, doc)) {
    // The regions keep the document and lay the page out region by region.
    doc = nullptr;
  } else if (kind == kLayoutPage && (ListOf(list)->flags & kListNoBlocks) == 0 && doc != nullptr) {
    Progress& p = TheProgress();
    p.active = true;
    p.list = list;
    p.doc = doc;
    p.globals = g;
    // A slice is one viewport high, and at least 1 so that each step moves on. With a height of
    // 200 the first slice ends at 200 and the next at 400.
    p.step = std::max<int16_t>(ListOf(list)->viewport.height, 1);
    p.globals.sliceBottom = p.step;
    LayoutWalkBegin(&p.walk, root, &p.globals);
    progressive = !ProgressSlice();
    // The finishing steps below read g, so the position and flags reached by the slice are copied
    // back.
    g = p.globals;
    if (!progressive) {
      // The walk ended within the first slice, so ownership returns to g and doc. The record is
      // cleared by hand, since ProgressDrop would free what the cleanup below frees as well.
      p.active = false;
      p.doc = nullptr;
    }
  } else if (doc != nullptr) {
    LayoutFlowRange(root, list, &g, nullptr, nullptr, 0, 0);
    LayoutSetTitleOnce(ListOf(list));
    result = 1;
  }
  dl = ListOf(list);
  // 16-18: drawing allowed again; access keys; the list finished.
  dl->flags = static_cast<uint16_t>(dl->flags & ~kListNoDrawing);
  if ((dl->flags & kListNoBlocks) != 0)
    LayoutAccessKeysResolve(dl, &g);
  DispListFinish(dl, g.y, kind == kLayoutRefresh, (g.flags & kFlowFragmentFound) != 0, request->pageObjectParts);
  // 19-21: the top window, the elements placed, the soft keys.
  if (EntersWindowManager(kind)) n.UISetTopWindowFlags(singleSelect ? kTopWindowSingleSelect : kTopWindowPage);
  DispListPlaceElements(dl);
  if (EntersWindowManager(kind)) n.UIPageEnd(dl);
  n.UISoftkeysRefresh();
  // A layout that goes on keeps its globals and document in the progress record; freeing them here
  // would break the next slice.
  if (!progressive) {
    if (kind == kLayoutPage && doc != nullptr) LayoutSetTitleOnce(dl);
    // The state of a slice run kept nothing open; an at-once walk closed
    // what it opened.
    LayoutGlobalsFree(&g);
    LayoutDocClose(doc);
  }
  return result;
}

// Returns 4 whenever a slice was run, including the last one, and 0 when this list is not the one
// being laid out.
int LayoutProgressStep(DisplayList* dl) {
  if (!IsProgressOf(dl)) return 0;
  Progress& p = TheProgress();
  // The sum is made in 32 bits and held at the int16_t limit: 32700 + 200 gives 32767 instead of
  // wrapping to a negative bottom.
  p.globals.sliceBottom = static_cast<int16_t>(std::min<int32_t>(int32_t{p.globals.sliceBottom} + p.step, 32767));
  if (ProgressSlice()) ProgressEnd();
  return 4;
}

// Also 1 for a null list and for one that was never laid out in slices.
int LayoutProgressComplete(const DisplayList* dl) { return IsProgressOf(dl) ? 0 : 1; }

void LayoutProgressCancel(const DisplayList* dl) {
  if (IsProgressOf(dl)) ProgressDrop();
}

void LayoutFillNeighbours(LayoutNeighbours* n) {
  ElementBoxesFillNeighbours(n);
}

// Lays the element out with no list and with kStartNoDraw set, then adds the scroll bar and the
// insets. The third parameter is unused. If the document does not open, the content counts as 0
// and only the additions remain.
int16_t LayoutMeasureWidth(ElementRef root, const WmlDeckReader* page, int, int16_t layoutKind) {
  int16_t width = 0, height = 0;
  browser_DevOps().DevGetDisplaySize(&width, &height);
  LayoutGlobals g{};
  LayoutGlobalsInit(&g, width, layoutKind);
  g.startFlags |= kStartNoDraw;
  LayoutDoc* doc = LayoutDocOpen(page);
  g.doc = doc;
  int16_t measured = 0;
  if (doc != nullptr) {
    if (root.pos == 0) root = LayoutDocRoot(doc);
    // Classified first, because the branch below is chosen by root.kind.
    NodeClassify(&root, doc);
    if (root.kind == kKindSelect || root.kind == kKindExpandedSelect) {
      // The widest option.
      int32_t widest = 0;
      for (ElementRef option = NodeFirstChild(root, doc); !ElementRefEmpty(option); option = NodeNextSibling(option, doc)) {
        // Both widths start at 0 for each option, so one option's width does not run into the
        // next. A select without options measures 0.
        int16_t running = 0, one = 0;
        LayoutFlowRange(option, kNoMID, &g, &running, &one, 1, 0);
        widest = std::max<int32_t>(widest, one);
      }
      measured = static_cast<int16_t>(std::min<int32_t>(widest, 32767));
      if (measured < 0) measured = g.flowWidth;
    } else if (root.kind == kKindTable) {
      // A negative table width counts as 0.
      measured = std::max<int16_t>(TableLayout(root, kNoMID, &g, 0), 0);
    } else {
      int16_t running = 0;
      LayoutFlowRange(root, kNoMID, &g, &running, &measured, 0, 0);
    }
  }
  LayoutGlobalsFree(&g);
  LayoutDocClose(doc);
  int16_t bar = 0, arrow = 0;
  DispListBarSize(&bar, &arrow);
  // Summed in 32 bits, because a content width of 32760 and a bar of 10 already pass the int16_t
  // limit; the result is capped at 32767. Both insets count twice.
  const int32_t total = int32_t{measured} + bar + 2 * kInsetProper +
                        2 * DispListKindInset(layoutKind);
  return static_cast<int16_t>(std::min<int32_t>(total, 32767));
}
