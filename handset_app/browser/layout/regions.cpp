#include "handset_app/browser/layout/regions.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/browser/layout/access_keys.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_services.h"
#include "handset_app/browser/layout/layout_util.h"

namespace {

inline constexpr int16_t kEventRegionStep = 100;
inline constexpr const char* kMarkerText = " ";

void Assert(bool ok, uint16_t line, const char* what) {
  if (!ok) BrowserAssertFailed(kModuleRegions, line, what);
}

// The nested regions and drawables of the region being laid out again,
// offered for reuse. Drawable and region indexes are relative to the
// region's first drawable and its first nested region; parents relative
// to the first nested region (-1: the region itself).
struct RegionStore {
  std::vector<RegionRecord> regions;
  std::vector<HZN32MID> drawables;
  int currentRegion = 0;
  int currentDrawIndex = 0;
  int firstNested = 0;  // the list index of the first nested region
};

// The pen where a region's element began: the open line it ends (kept by
// element; no part of it depends on y).
struct RegionPen {
  int16_t x = 0;
  LineRecord line{};
  uint8_t pendingLineHeight = 0;
  uint8_t lineFlags = 0;
};

RegionPen PenAt(const LayoutGlobals* g) {
  RegionPen pen;
  pen.x = g->x;
  pen.line = g->line;
  pen.pendingLineHeight = g->pendingLineHeight;
  pen.lineFlags = g->lineFlags;
  return pen;
}

struct Regions {
  std::map<uint32_t, RegionPen> pens;
  HZN32MID list = kNoMID;
  HZN32MID array = kNoMID;  // RegionRecord[capacity]
  uint16_t capacity = 0;
  uint16_t count = 0;
  uint16_t current = 0;
  LayoutGlobals saved{};
  bool hasSaved = false;
  uint8_t flags = 0;
  uint8_t notified = 0;
  uint8_t started = 0;
  LayoutDoc* doc = nullptr;
  RegionStore* store = nullptr;
};

std::vector<Regions*>& AllRegions() {
  static std::vector<Regions*> all;
  return all;
}

Regions* RegionsFor(const DisplayList* dl) {
  if (dl == nullptr) return nullptr;
  for (Regions* r : AllRegions())
    if (ListOf(r->list) == dl) return r;
  return nullptr;
}

RegionRecord* Records(const Regions* r) {
  return r->array != kNoMID ? static_cast<RegionRecord*>(HZN32GetMIDData(r->array)) : nullptr;
}

LayoutGlobals* Saved(Regions* r) { return r->hasSaved ? &r->saved : nullptr; }

// Room for n more records (grown by 20 at a time).
bool MakeRoom(Regions* r, int n) {
  if (r->count + n <= r->capacity) return true;
  uint32_t capacity = r->capacity;
  while (r->count + n > static_cast<int>(capacity)) capacity += kRegionGrowth;
  if (capacity > 0xFFFF) return false;
  if (r->array == kNoMID) {
    r->array = DocMemAllocMID(capacity * sizeof(RegionRecord));
    if (r->array == kNoMID) return false;
  } else if (DocMemResizeMID(r->array, capacity * sizeof(RegionRecord)) != 0) {
    return false;
  }
  r->capacity = static_cast<uint16_t>(capacity);
  return true;
}

int Append(Regions* r, const RegionRecord& record) {
  if (!MakeRoom(r, 1)) return -1;
  Records(r)[r->count] = record;
  return r->count++;
}

bool RegionKind(uint8_t kind) {
  switch (kind) {
    case 46: case 18: case 22: case 25: case 70: case 71: case 78: case 79: case 80: case 86:
      return true;
    default:
      return false;
  }
}

bool KeepsFloats(uint8_t kind) { return kind == 22 || kind == 18 || kind == 71 || kind == 70; }

// The element of the innermost open element of the state; 0 none.
uint32_t InnermostOpen(const LayoutGlobals* g) {
  const int depth = LayoutStackDepth(g);
  if (depth == 0) return 0;
  const auto* items = static_cast<const uint32_t*>(HZN32GetMIDData(g->stack.items));
  HZN32MID top = HZN32MIDFromIndex(items[depth - 1]);
  const auto* s = top != kNoMID ? static_cast<const SavedGlobals*>(HZN32GetMIDData(top)) : nullptr;
  return s != nullptr ? s->element.pos : 0;
}

// Adds the marker of a region and breaks the line after it.
void MarkerAdd(HZN32MID list, LayoutGlobals* g) {
  DispListAddText(list, g, kMarkerText, 0);
  // The marker's line and gap: a block of one line keeps the height.
  LayoutLineBreak(list, g, 0, 1, 1, 1, 0);
}

void UseHandles(LayoutGlobals* g, int delta) {
  for (HZN32MID h : {g->styles, g->listMID, g->listImage}) {
    if (h == kNoMID) continue;
    if (delta > 0) {
      HZN32MemIncUseCount(h);
    } else if (h == g->styles) {
      layout_Neighbours().StyleCollectionRelease(h);
    } else {
      HZN32MemDecUseCount(h);
    }
  }
}

// The focusable drawables' elements, in order.
std::vector<uint32_t> FocusOrder(const DisplayList* dl) {
  std::vector<uint32_t> order;
  for (int i = 0; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h != nullptr && (h->m_flags & kDrawFocusable) != 0) order.push_back(h->m_element);
  }
  return order;
}

// Takes the drawables from an index to the end out of the list.
std::vector<HZN32MID> TakeDrawables(DisplayList* dl, int from) {
  std::vector<HZN32MID> taken;
  for (int i = std::max(from, 0); i < dl->m_numElems; ++i) taken.push_back(DispListItemAt(dl, i));
  auto* table = static_cast<KitMID*>(HZN32GetMIDData(dl->elements.get()));
  for (int i = std::max(from, 0); i < dl->m_numElems; ++i) table[i].set(kNoMID);
  if (from < dl->m_numElems) dl->m_numElems = static_cast<int16_t>(std::max(from, 0));
  if (dl->focus >= dl->m_numElems) dl->focus = -1;
  if (dl->firstFloat >= dl->m_numElems) dl->firstFloat = -1;
  return taken;
}

void FreeDrawable(HZN32MID d, HZN32MID list) {
  if (d != kNoMID) DrawableFree(d, list);
}

// Frees the store's drawables before a relative index.
void RegionStoreFree(RegionStore* store, int upTo, HZN32MID list) {
  for (int i = store->currentDrawIndex; i < upTo && i < static_cast<int>(store->drawables.size()); ++i) {
    FreeDrawable(store->drawables[i], list);
    store->drawables[i] = kNoMID;
  }
  store->currentDrawIndex = std::max(store->currentDrawIndex, upTo);
}

// The region's own drawables and nested regions become the store; its
// own first drawables (up to its first nested region) are freed.
RegionStore* RegionStoreMake(Regions* r, int index, const std::vector<HZN32MID>& own,
                             const std::vector<RegionRecord>& nested) {
  auto* store = new RegionStore;
  const RegionRecord region = Records(r)[index];
  store->drawables = own;
  store->firstNested = index + 1;
  for (RegionRecord rec : nested) {
    rec.firstDrawable = static_cast<uint16_t>(rec.firstDrawable - region.firstDrawable);
    rec.parent = static_cast<int16_t>(rec.parent == index ? -1 : rec.parent - (index + 1));
    store->regions.push_back(rec);
  }
  const int ownEnd = store->regions.empty() ? static_cast<int>(own.size()) : store->regions[0].firstDrawable;
  RegionStoreFree(store, ownEnd, r->list);
  return store;
}

void StoreEmpty(Regions* r) {
  if (r->store == nullptr) return;
  RegionStoreFree(r->store, static_cast<int>(r->store->drawables.size()), r->list);
  delete r->store;
  r->store = nullptr;
}

// Appends a stored region's drawables, moved down by dy.
void RegionsCopyDrawables(DisplayList* dl, RegionStore* store, const RegionRecord& rec, int16_t dy) {
  for (int i = rec.firstDrawable; i < rec.firstDrawable + rec.drawableCount; ++i) {
    if (i >= static_cast<int>(store->drawables.size())) break;
    HZN32MID d = store->drawables[i];
    store->drawables[i] = kNoMID;
    if (d == kNoMID) continue;
    if (dy != 0) DrawableMoveY(d, dy);
    if (!DispListAddItem(dl, d)) DrawableFree(d, kNoMID);
  }
}

// Appends a stored region's records, rebased to the list.
void RegionsCopyRegions(Regions* r, RegionStore* store, int at, int16_t dy, int listFirst) {
  const RegionRecord head = store->regions[at];
  const int base = r->count;
  for (int k = at; k < at + head.span && k < static_cast<int>(store->regions.size()); ++k) {
    RegionRecord rec = store->regions[k];
    rec.firstDrawable = static_cast<uint16_t>(listFirst + (rec.firstDrawable - head.firstDrawable));
    rec.y = Clamp16(int32_t{rec.y} + dy);
    rec.parent = static_cast<int16_t>(k == at ? r->current : base + (rec.parent - at));
    if (Append(r, rec) < 0) break;
  }
}

// Takes a stored region of the element over; 1 when one was found.
int RegionsReuse(Regions* r, HZN32MID list, LayoutGlobals* g, uint32_t element, int16_t top) {
  RegionStore* store = r->store;
  DisplayList* dl = ListOf(list);
  if (store == nullptr || dl == nullptr) return 0;
  for (int k = store->currentRegion; k < static_cast<int>(store->regions.size()); ++k) {
    const RegionRecord rec = store->regions[k];
    if (rec.element != element) continue;
    RegionStoreFree(store, rec.firstDrawable, list);
    Assert(store->currentDrawIndex == rec.firstDrawable, __LINE__,
           "regions->currentDrawIndex == curr->drawableIndex");
    const int16_t dy = Clamp16(int32_t{top} - rec.y);
    const int listFirst = dl->m_numElems;
    RegionsCopyDrawables(dl, store, rec, dy);
    RegionsCopyRegions(r, store, k, dy, listFirst);
    g->y = Clamp16(int32_t{top} + rec.height);
    g->x = 0;
    store->currentRegion = k + rec.span;
    store->currentDrawIndex = rec.firstDrawable + rec.drawableCount;
    return 1;
  }
  return 0;
}

// The ancestors' element stack, from the root down to the parent: their
// start effects on the state, without drawables.
void RegionRestoreStack(Regions* r, int index, LayoutGlobals* g) {
  std::vector<int> chain;
  for (int p = Records(r)[index].parent; p >= 0; p = Records(r)[p].parent) chain.push_back(p);
  const HZN32MID list = g->list;
  g->list = kNoMID;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    ElementRef ref{Records(r)[*it].element, static_cast<uint8_t>(Records(r)[*it].kind), 0};
    HZN32MID saved = LayoutElementOpen(kNoMID, ref, g, 0);
    if (saved == kNoMID) break;
    if (!LayoutStackPush(g, saved)) {
      DocMemFreeMID(saved);
      break;
    }
  }
  g->list = list;
}

void FreeStackRecords(LayoutGlobals* g) {
  while (LayoutStackDepth(g) > 0) {
    HZN32MID saved = LayoutStackPop(g);
    auto* s = static_cast<SavedGlobals*>(HZN32GetMIDData(saved));
    if (s != nullptr && s->tableData.colWidths) HZN32MemDecUseCount(s->tableData.colWidths.get());
    DocMemFreeMID(saved);
  }
  if (g->stack.items != kNoMID) HZN32MemDecUseCount(g->stack.items);
  PtrVecInit(&g->stack, 5);
}

void Post() { EventPostEx(kEventRegionStep, 0, 0); }

// Ends the progressive layout.
void Finish(Regions* r, DisplayList* dl, int notify);

// The list's page height follows the root region.
void RecordHeight(DisplayList* dl, const Regions* r) {
  if (r->count == 0) return;
  const RegionRecord& root = Records(r)[0];
  dl->viewport.contentHeight = Clamp16(std::min<int32_t>(int32_t{root.y} + root.height, kMaxContentHeight));
}

void Drop(Regions* r) {
  auto& all = AllRegions();
  all.erase(std::remove(all.begin(), all.end(), r), all.end());
  StoreEmpty(r);
  if (LayoutGlobals* s = Saved(r)) {
    LayoutAccessKeysFree(s);
    UseHandles(s, -1);
  }
  if (r->array != kNoMID) DocMemFreeMID(r->array);
  LayoutDocClose(r->doc);
  delete r;
}

}  // namespace

int RegionsStart(HZN32MID list, LayoutGlobals* g, ElementRef body, LayoutDoc* doc) {
  DisplayList* dl = ListOf(list);
  if (dl == nullptr || (dl->flags & kListNoBlocks) != 0) return 0;
  if (Regions* old = RegionsFor(dl)) Drop(old);
  auto* r = new Regions;
  r->list = list;
  r->doc = doc;
  AllRegions().push_back(r);
  const int16_t before = g->y;
  r->pens[body.pos] = PenAt(g);
  MarkerAdd(list, g);
  dl = ListOf(list);
  RegionRecord root{};
  root.firstDrawable = static_cast<uint16_t>(std::max(dl->m_numElems - 1, 0));
  root.drawableCount = dl->m_numElems > 0 ? 1 : 0;
  root.span = 1;
  root.parent = -1;
  root.y = before;
  root.height = Clamp16(int32_t{g->y} - before);
  root.element = body.pos;
  root.kind = body.kind;
  Append(r, root);
  r->hasSaved = true;
  if (LayoutGlobals* s = Saved(r)) {
    std::memcpy(static_cast<void*>(s), g, sizeof *g);
    // The page-wide block passes to the saved state.
    g->pageBlock = kNoMID;
    PtrVecInit(&s->stack, 5);
    UseHandles(s, +1);
  }
  r->flags = kRegionsStepping;
  r->current = 0;
  return 1;
}

int RegionBegin(HZN32MID list, LayoutGlobals* g, ElementRef element) {
  DisplayList* dl = ListOf(list);
  Regions* r = RegionsFor(dl);
  if (r == nullptr || (dl->flags & kListNoBlocks) != 0 || (r->flags & kRegionsStepping) == 0) return 0;
  if (g->tableDepth != 0 || g->inTable != 0 || (g->flags & kFlowMeasuring) != 0) return 0;
  if (!RegionKind(element.kind) || r->current >= r->count) return 0;
  if (InnermostOpen(g) != Records(r)[r->current].element) return 0;
  // The region starts where the element began: laid out again, its own
  // start ends the open line as it does in a layout at once.
  const int16_t before = g->y;
  const RegionPen pen = PenAt(g);
  LayoutLineBreak(list, g, 0, 1, KeepsFloats(element.kind) ? 0 : 1, 0, 0);
  if (RegionsReuse(r, list, g, element.pos, before)) {
    g->flags &= ~kFlowQuoteContext;
    r->pens[element.pos] = pen;
    return 1;
  }
  r->pens[element.pos] = pen;
  MarkerAdd(list, g);
  g->flags &= ~kFlowQuoteContext;
  dl = ListOf(list);
  RegionRecord rec{};
  rec.firstDrawable = static_cast<uint16_t>(std::max(dl->m_numElems - 1, 0));
  rec.drawableCount = 1;
  rec.span = 1;
  rec.parent = static_cast<int16_t>(r->current);
  rec.y = before;
  rec.height = Clamp16(int32_t{g->y} - before);
  rec.element = element.pos;
  rec.kind = element.kind;
  Append(r, rec);
  return 1;
}

int RegionStep(DisplayList* dl, int16_t* heightChange) {
  Regions* r = RegionsFor(dl);
  if (r == nullptr || (dl->flags & kListNoBlocks) != 0) return 0;
  const LayoutNeighbours& n = layout_Neighbours();
  if (n.UIStartAnimationTimer(nullptr, 0, 0) == 1) {
    Post();
    return 0;
  }
  if (Saved(r) == nullptr || r->current >= r->count) return 0;
  if (DocMemWouldExceed(0, 0)) {
    RegionsFinish(dl, nullptr, 1);
    return 0;
  }
  if (n.LayoutPendingLoads(dl) != 0 || (r->flags & kRegionsStepping) == 0 || (dl->flags & kListEntryMode) != 0)
    return 0;
  const std::vector<uint32_t> focusBefore = FocusOrder(dl);
  LayoutGlobals g;
  std::memcpy(static_cast<void*>(&g), Saved(r), sizeof g);
  PtrVecInit(&g.stack, 5);
  const int index = r->current;
  RegionRestoreStack(r, index, &g);
  // What follows the region is moved out; what it holds is offered again.
  RegionRecord region = Records(r)[index];
  const HZN32MID focused = dl->focus >= 0 ? DispListItemAt(dl, dl->focus) : kNoMID;
  const DrawableHeader* focusedHeader = DrawableAt(focused);
  const uint32_t focusedType = focusedHeader != nullptr ? focusedHeader->m_type : 0;
  const WbxmlPos focusedElement = focusedHeader != nullptr ? focusedHeader->m_element : 0;
  std::vector<HZN32MID> after = TakeDrawables(dl, region.firstDrawable + region.drawableCount);
  std::vector<RegionRecord> laterRegions(Records(r) + index + region.span, Records(r) + r->count);
  std::vector<RegionRecord> nested(Records(r) + index + 1, Records(r) + index + region.span);
  std::vector<HZN32MID> own = TakeDrawables(dl, region.firstDrawable);
  r->count = static_cast<uint16_t>(index + 1);
  r->store = RegionStoreMake(r, index, own, nested);
  // The region laid out anew from its top.
  g.y = region.y;
  const auto pen = r->pens.find(region.element);
  if (pen != r->pens.end()) {
    g.x = pen->second.x;
    g.line = pen->second.line;
    g.pendingLineHeight = pen->second.pendingLineHeight;
    g.lineFlags = pen->second.lineFlags;
  } else {
    g.x = 0;
    LineRecordReset(&g.line, g.lineHeight);
    g.pendingLineHeight = 0;
  }
  ElementRef ref{region.element, static_cast<uint8_t>(region.kind), 0};
  if (g.doc != nullptr) NodeClassify(&ref, g.doc);
  // The screen reserve and 50 handles are kept free while it is laid out.
  DocMemSetReserveMode(1);
  LayoutFlowRange(ref, r->list, &g, nullptr, nullptr, 0, 0);
  DocMemSetReserveMode(0);
  const bool shortOfMemory = (g.flags & kFlowBudgetExceeded) != 0;
  dl = ListOf(r->list);
  FreeStackRecords(&g);
  LayoutSetTitleOnce(dl);
  StoreEmpty(r);
  // The moved-out drawables and regions back after the new ones.
  RegionRecord* records = Records(r);
  const int16_t newEnd = g.y;
  const int16_t oldEnd = Clamp16(int32_t{region.y} + region.height);
  const int16_t dy = Clamp16(int32_t{newEnd} - oldEnd);
  const int newCount = dl->m_numElems - region.firstDrawable;
  const int drawDelta = newCount - region.drawableCount;
  const int newSpan = r->count - index;
  const int spanDelta = newSpan - region.span;
  records[index].drawableCount = static_cast<uint16_t>(newCount);
  records[index].span = static_cast<uint16_t>(newSpan);
  records[index].height = Clamp16(int32_t{newEnd} - region.y);
  const int lastOfRegion = dl->m_numElems - 1;
  for (HZN32MID d : after) {
    if (!DispListAddItem(dl, d)) DrawableFree(d, kNoMID);
  }
  // The focus stays on its drawable when that was kept or reused, else
  // goes to the one made anew for its element.
  dl->focus = -1;
  for (int i = 0; focused != kNoMID && i < dl->m_numElems && dl->focus < 0; ++i) {
    if (DispListItemAt(dl, i) == focused) dl->focus = static_cast<int16_t>(i);
  }
  for (int i = 0; focusedType != 0 && i < dl->m_numElems && dl->focus < 0; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h->m_type == focusedType && h->m_element == focusedElement && (h->m_flags & kDrawFocusable) != 0)
      dl->focus = static_cast<int16_t>(i);
  }
  for (RegionRecord rec : laterRegions) {
    rec.firstDrawable = static_cast<uint16_t>(rec.firstDrawable + drawDelta);
    rec.y = Clamp16(int32_t{rec.y} + dy);
    if (rec.parent > index) rec.parent = static_cast<int16_t>(rec.parent + spanDelta);
    if (Append(r, rec) < 0) break;
  }
  records = Records(r);
  for (int p = records[index].parent; p >= 0; p = records[p].parent) {
    records[p].drawableCount = static_cast<uint16_t>(records[p].drawableCount + drawDelta);
    records[p].span = static_cast<uint16_t>(records[p].span + spanDelta);
    records[p].height = Clamp16(int32_t{records[p].height} + dy);
  }
  if (dy != 0 && !after.empty()) DispListShiftAfter(r->list, lastOfRegion, dy);
  dl = ListOf(r->list);
  RecordHeight(dl, r);
  if (heightChange != nullptr) *heightChange = Clamp16(int32_t{*heightChange} + dy);
  // The page's access keys again.
  if (g.pageBlock != kNoMID) {
    const StyleContext context = LayoutStyleContext(&g);
    AccessKeysResolve(dl, static_cast<AccessKeyBlock*>(HZN32GetMIDData(g.pageBlock)), &context);
  }
  if (LayoutGlobals* s = Saved(r)) s->pageBlock = g.pageBlock;
  const int focusChanged = FocusOrder(dl) != focusBefore;
  if (shortOfMemory) {
    // The budget ran out: what was laid out stays and the layout ends.
    Finish(r, dl, 1);
  } else if (r->current + 1 < r->count) {
    ++r->current;
    Post();
  } else {
    r->flags &= static_cast<uint8_t>(~kRegionsStepping);
    const bool loading = n.LayoutPendingLoads(dl) != 0;
    if ((r->flags & kRegionsRelayoutWanted) != 0 && !loading) {
      r->flags &= static_cast<uint8_t>(~kRegionsRelayoutWanted);
      RegionsRestart(dl);
    } else if (loading) {
      r->flags |= kRegionsRelayoutWanted;
    } else {
      Finish(r, dl, 1);
    }
  }
  DispListRebuildArrays(dl);
  return kRegionStepDone | (focusChanged ? kRegionStepFocusChanged : 0) | (dy != 0 ? kRegionStepHeightChanged : 0);
}

void RegionsRestart(DisplayList* dl) {
  Regions* r = RegionsFor(dl);
  if (r == nullptr || (dl->flags & kListNoBlocks) != 0) return;
  r->flags |= kRegionsRelayoutWanted;
  if ((r->flags & kRegionsStepping) != 0) return;
  r->flags = kRegionsStepping;
  r->current = 0;
  Post();
}

void RegionsFinish(DisplayList* dl, const void*, int notify) {
  Regions* r = RegionsFor(dl);
  if (r == nullptr || r->flags == 0) return;
  Finish(r, dl, notify);
}

namespace {

void Finish(Regions* r, DisplayList* dl, int notify) {
  // The end posts nothing: the navigation takes {115, 8965} for the
  // image-limit message.
  if (notify && !r->notified) r->notified = 1;
  r->flags = 0;
  layout_Neighbours().UIRequestScreenCheck();
  if (!r->started) {
    r->started = 1;
    DispListRebuildArrays(dl);
    DispListStartAnimations(dl);
  }
}

}  // namespace

void RegionsFinishNow(DisplayList* dl, const void* interaction) { RegionsFinish(dl, interaction, 0); }

int RegionsIdle(const DisplayList* dl) {
  const Regions* r = RegionsFor(dl);
  return r == nullptr || r->flags == 0 ? 1 : 0;
}

void RegionsRelease(DisplayList* dl) {
  if (dl == nullptr || (dl->flags & kListNoBlocks) != 0) return;
  if (Regions* r = RegionsFor(dl)) Drop(r);
}

void RegionFind(const DisplayList* dl, int drawable, int* region, int* end) {
  *region = -1;
  *end = 0;
  const Regions* r = RegionsFor(dl);
  if (r == nullptr || (dl->flags & kListNoBlocks) != 0) return;
  const RegionRecord* records = Records(r);
  for (int k = r->count - 1; k >= 0; --k) {
    if (drawable >= records[k].firstDrawable && drawable < records[k].firstDrawable + records[k].drawableCount) {
      *region = k;
      *end = k + records[k].span;
      return;
    }
  }
}

const RegionRecord* RegionsOf(const DisplayList* dl, int* count) {
  const Regions* r = RegionsFor(dl);
  *count = r != nullptr ? r->count : 0;
  return r != nullptr ? Records(r) : nullptr;
}

int RegionCurrent(const DisplayList* dl) {
  const Regions* r = RegionsFor(dl);
  return r != nullptr ? r->current : -1;
}

uint8_t RegionsFlags(const DisplayList* dl) {
  const Regions* r = RegionsFor(dl);
  return r != nullptr ? r->flags : 0;
}

int LayoutRelayoutStep(DisplayList* dl) {
  if (RegionsFor(dl) == nullptr) return LayoutProgressStep(dl);
  int16_t change = 0;
  return RegionStep(dl, &change) != 0 ? 4 : 0;
}

int LayoutIsComplete(const DisplayList* dl) { return RegionsIdle(dl) && LayoutProgressComplete(dl) ? 1 : 0; }

void RegionsFillNeighbours(LayoutNeighbours* n) {
  n->LayoutRegionsStart = [](HZN32MID list, LayoutGlobals* g, uint32_t body, uint8_t kind, LayoutDoc* doc) {
    if (!RegionsStart(list, g, ElementRef{body, kind, 0}, doc)) return 0;
    DisplayList* dl = ListOf(list);
    int16_t change = 0;
    RegionStep(dl, &change);
    return 1;
  };
}
