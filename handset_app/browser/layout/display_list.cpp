/*
 * Keeps the drawables of a laid-out page, menu or dialog in one flat, growable table of handles,
 * with a viewport over it and a focus index into it. Layout fills the table in order and then
 * closes groups, which stay flat too: a key stands before its members, a highlight after them, and
 * a cover count tells how many there are. Positions are in content coordinates and the scroll
 * offset is zero or negative, so the band in view begins at minus the offset. Whatever moves the
 * offset has to rebuild the fore and back arrays afterwards, because the focus search can walk the
 * fore array instead of the table. Opening a list therefore runs from initialising and adding
 * items through fitting the height to choosing the first focus.
 */
#include "handset_app/browser/layout/display_list.h"

#include <algorithm>
#include <cstring>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/plugin.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/regions.h"

namespace {

void Assert(int line, const char* expression) {
  BrowserAssertFailed(kModuleDisplayList, static_cast<uint16_t>(line), expression);
}

// Fetched anew for each use instead of being kept, since adding an item may resize the memory
// behind the handle.
KitMID* Table(const DisplayList* dl) {
  if (!dl->elements) return nullptr;
  return static_cast<KitMID*>(HZN32GetMIDData(dl->elements.get()));
}

// An index outside the list gives type 0, so callers may probe the entry before the first or after
// the last without a bounds check of their own.
uint32_t TypeAt(const DisplayList* dl, int index) {
  const DrawableHeader* h = DrawableAt(DispListItemAt(dl, index));
  return h != nullptr ? h->m_type : 0;
}

bool IsListItem(HZN32MID d) {
  const DrawableHeader* h = DrawableAt(d);
  return h != nullptr && h->m_type == kTypeListItem;
}

uint32_t ItemKind(HZN32MID d) {
  const ButtonData* b = IsListItem(d) ? GetButtonData(d) : nullptr;
  return b != nullptr ? b->markerKind : 0;
}

bool IsKind12Item(HZN32MID d) { return IsListItem(d) && ItemKind(d) == kSelectRadio; }

bool IsFocusable(HZN32MID d) {
  const DrawableHeader* h = DrawableAt(d);
  return h != nullptr && (h->m_flags & kDrawFocusable) != 0;
}

bool Visible(const DisplayList* dl, int index, int margin) {
  return DispListIsItemVisible(dl, DispListItemAt(dl, index), &dl->viewport, margin, index) != 0;
}

// Appends an index to a visible array, growing it by 32 entries when full.
void Append(KitMID* array, int16_t* count, int16_t index) {
  HZN32MID mid = array->get();
  // The capacity is not stored but read back from the size of the memory. With 32 entries in use
  // and room for 32, the array is resized to 64 before entry 32 is written.
  const uint32_t room = HZN32GetMIDSize(mid) / sizeof(int16_t);
  if (static_cast<uint32_t>(*count) >= room &&
      DocMemResizeMID(mid, static_cast<uint32_t>((room + kListGrowth) * sizeof(int16_t))) != 0) {
    // On failed growth the index is left out and the count stays as it was, so the array still
    // holds only valid entries.
    return;
  }
  static_cast<int16_t*>(HZN32GetMIDData(mid))[*count] = index;
  ++*count;
}

// Code 2 goes to the drawable that loses the focus and code 1 to the one that gains it; types
// other than an object are passed over.
void NotifyObjectFocus(const DisplayList* dl, int index, int code) {
  HZN32MID d = DispListItemAt(dl, index);
  if (TypeAt(dl, index) == kTypeObject) layout_Neighbours().ObjectFocusNotify(d, code);
}

// The number of anchors is derived from the size of the memory, so that memory has to be exactly
// as long as its entries, without spare room.
int AnchorCount(const DisplayList* dl) {
  return dl->anchors ? static_cast<int>(HZN32GetMIDSize(dl->anchors.get()) / sizeof(DispAnchor)) : 0;
}

DispAnchor* Anchors(const DisplayList* dl) {
  return dl->anchors ? static_cast<DispAnchor*>(HZN32GetMIDData(dl->anchors.get())) : nullptr;
}

// Frees through the DocMem functions, which also allocate the tables, and clears the field so that
// a second release does nothing. Strings go through ReleaseString, which frees with HZN32FreeMID
// instead.
void ReleaseHandle(KitMID* field) {
  if (*field) DocMemFreeMID(field->get());
  field->set(kNoMID);
}

void ReleaseString(KitMID* field) {
  if (*field) HZN32FreeMID(field->get());
  field->set(kNoMID);
}

}  // namespace

int16_t DispListKindInset(int16_t kind) {
  switch (kind) {
    case 0: return 0;
    case 2: case 3: case 5: return kInsetMenu;
    case 7: return kInsetMultiWindow;
    default: return kInsetDialog;
  }
}

uint32_t DispListKindStyle(int16_t kind) {
  switch (kind) {
    case 0: return 0;
    case 2: case 3: case 5: return 0x80000;
    case 7: return 0x400000;
    default: return 0x800;
  }
}

uint32_t DispListKindStyleSet(int16_t kind) { return DispListKindStyle(kind) | 0x1; }

// The distance from one text line to the next: the default line height for this kind of list plus
// the spacing.
int16_t DispListLineStep(const DisplayList* dl) {
  return static_cast<int16_t>(layout_Neighbours().DefaultLineHeight(dl->kind) + kLineSpacing);
}

// The structure is zeroed without releasing anything, so a list that still owns handles must go
// through DispListClear before it is initialised again.
void DispListInit(DisplayList* dl, int16_t kind, const DispListRequest* request, uint16_t flags) {
  std::memset(dl, 0, sizeof(*dl));
  dl->kind = kind;
  // The list owns a duplicate of the base text, which DispListClear frees; the request keeps its
  // own handle.
  if (request != nullptr && request->baseText != kNoMID) dl->baseText.set(MemDuplicateMID(request->baseText));
  // Zero is a valid index, so "none" has to be -1 and must be set after the memset.
  dl->focus = dl->second = dl->third = dl->firstFloat = dl->tabPosition = dl->highestTabIndex = -1;
  dl->capacity = kListGrowth;
  dl->elements.set(DocMemAllocMID(kListGrowth * sizeof(KitMID)));
  // A capacity of 0 makes the first DispListAddItem see a full list and try the allocation again,
  // instead of writing through a missing table.
  if (!dl->elements) dl->capacity = 0;
  dl->viewport.x = dl->viewport.y = kInsetProper;
  dl->marquee = {0, 0, 4};
  dl->linkColour = dl->activeColour = kDefaultLinkColor;
  dl->visitedColour = kDefaultVLinkColor;
  int16_t width = 0, height = 0;
  DispListAvailableSize(&width, &height, kind, request != nullptr ? request->widthHint : 0,
                        request != nullptr ? request->heightHint : 0);
  dl->viewport.width = width;
  dl->viewport.height = height;
  if (kind != 0) {
    // Lists other than kind 0 are moved in by the inset of their kind on top of the proper inset
    // set above; the request's left offset shifts them horizontally only.
    dl->viewport.x = static_cast<int16_t>(dl->viewport.x + DispListKindInset(kind) +
                                          (request != nullptr ? request->leftOffset : 0));
    dl->viewport.y = static_cast<int16_t>(dl->viewport.y + DispListKindInset(kind));
  }
  dl->viewport.kind = kind;
  if (kind == 0 && !layout_Neighbours().SettingGetBool("browser:disable.title")) dl->flags |= kListShowsTitle;
  MarkInit(&dl->mark);
  layout_Neighbours().UIMarqueeStop();
  // The caller's flags are added to those set above, so a title flag already given survives.
  dl->flags |= flags;
  dl->softkeyMode = request != nullptr ? request->softkeyMode : 0;
}

HZN32MID DispListItemAt(const DisplayList* dl, int index) {
  if (dl == nullptr || index < 0 || index >= dl->m_numElems) return kNoMID;
  KitMID* table = Table(dl);
  return table != nullptr ? table[index].get() : kNoMID;
}

// Each lock needs a DispListUnlockItem with the same index while the slot still holds the same
// drawable, because the unlock looks the handle up again.
HZN32MID DispListLockItem(const DisplayList* dl, int index) {
  HZN32MID d = DispListItemAt(dl, index);
  if (d != kNoMID) HZN32LockMID(d);
  return d;
}

void DispListUnlockItem(const DisplayList* dl, int index) {
  HZN32MID d = DispListItemAt(dl, index);
  if (d != kNoMID) HZN32UnlockMID(d);
}

// On 1 the list owns the drawable and frees it in DispListFreeItem; on 0 nothing was stored and
// the caller still has to free it.
int DispListAddItem(DisplayList* dl, HZN32MID drawable) {
  if (dl == nullptr || drawable == kNoMID) return 0;
  if (dl->m_numElems >= dl->capacity) {
    const int16_t grown = static_cast<int16_t>(dl->capacity + kListGrowth);
    if (!dl->elements) {
      dl->elements.set(DocMemAllocMID(static_cast<uint32_t>(grown) * sizeof(KitMID)));
      if (!dl->elements) return 0;
    } else if (DocMemResizeMID(dl->elements.get(), static_cast<uint32_t>(grown) * sizeof(KitMID)) != 0) {
      return 0;
    }
    // The capacity is raised only once the memory is there, so a failed growth leaves the list
    // usable at its old size.
    dl->capacity = grown;
  }
  Table(dl)[dl->m_numElems].set(drawable);
  ++dl->m_numElems;
  const DrawableHeader* h = DrawableAt(drawable);
  if (h != nullptr && h->m_tabIndex > dl->highestTabIndex) dl->highestTabIndex = static_cast<int16_t>(h->m_tabIndex);
  // Only the first image or object with float value 3 or 4 is recorded; later ones find firstFloat
  // already set.
  if (h != nullptr && dl->firstFloat < 0 && (h->m_type == kTypeImage || h->m_type == kTypeObject) &&
      (h->m_float == 3 || h->m_float == 4)) {
    dl->firstFloat = static_cast<int16_t>(dl->m_numElems - 1);
  }
  // The value is stored last because the call takes the index, which is valid only after the count
  // has gone up.
  DispListStoreValue(dl, dl->m_numElems - 1);
  return 1;
}

// Empties the slot but does not close the gap or lower the count, so the indexes of the other
// items, the focus and the group ranges keep their meaning.
void DispListFreeItem(DisplayList* dl, int index, int) {
  HZN32MID d = DispListItemAt(dl, index);
  if (d == kNoMID) return;
  DrawableFree(d, kNoMID);
  Table(dl)[index].set(kNoMID);
}

void DispListClear(DisplayList* dl, int releaseArgument, int) {
  if (dl == nullptr) return;
  layout_Neighbours().StyleCollectionRelease(dl->styles.get());
  dl->styles.set(kNoMID);
  ReleaseHandle(&dl->requestCopy);
  ReleaseHandle(&dl->blocks);
  ReleaseHandle(&dl->accessKeys);
  RegionsRelease(dl);
  ReleaseString(&dl->formVariables);
  ReleaseString(&dl->pageVariables);
  ReleaseString(&dl->baseText);
  if (dl->elements) {
    // The items are freed before the table, which holds the only handles to them that the list
    // keeps.
    for (int i = dl->m_numElems - 1; i >= 0; --i) DispListFreeItem(dl, i, releaseArgument);
    ReleaseHandle(&dl->elements);
    dl->m_numElems = 0;
    dl->capacity = 0;
  }
  for (auto& slot : dl->imageSlots) {
    for (KitMID& h : slot) ReleaseHandle(&h);
  }
  MarkRelease(&dl->mark);
  ReleaseHandle(&dl->m_backMID);
  ReleaseHandle(&dl->m_foreMID);
  dl->foreCount = dl->backCount = 0;
  DispListFreeAnchors(dl);
  ReleaseString(&dl->fragment);
  dl->focus = -1;
  PluginRefreshReset();
}

const int16_t* DispListFore(const DisplayList* dl) {
  return dl->m_foreMID ? static_cast<const int16_t*>(HZN32GetMIDData(dl->m_foreMID.get())) : nullptr;
}

const int16_t* DispListBack(const DisplayList* dl) {
  return dl->m_backMID ? static_cast<const int16_t*>(HZN32GetMIDData(dl->m_backMID.get())) : nullptr;
}

// Sorts the visible drawables into the back array (backgrounds and spans) and the fore array (the
// rest). Both are filled in ascending index order, which DispListFindNextFocus relies on to find
// its starting place. Along the way animations are started or stopped and plugin controls are told
// whether they are in view.
void DispListRebuildArrays(DisplayList* dl) {
  if (dl == nullptr) return;
  for (KitMID* array : {&dl->m_backMID, &dl->m_foreMID}) {
    if (!*array) array->set(DocMemAllocMID(kListGrowth * sizeof(int16_t)));
  }
  // The counts are zeroed before the check below, so a failed allocation leaves two empty arrays
  // rather than old counts.
  dl->foreCount = dl->backCount = 0;
  if (!dl->m_backMID || !dl->m_foreMID) return;
  const LayoutNeighbours& n = layout_Neighbours();
  for (int i = 0; i < dl->m_numElems; ++i) {
    HZN32MID d = DispListLockItem(dl, i);
    const DrawableHeader* h = DrawableAt(d);
    // A background sound has no place on the screen and goes into neither array. The lock taken
    // above must be given back on this early way out too.
    if (h == nullptr || h->m_type == kTypeBackSound) {
      DispListUnlockItem(dl, i);
      continue;
    }
    const bool visible = DispListIsItemVisible(dl, d, &dl->viewport, 0, i) != 0;
    if (visible) {
      if (h->m_type == kTypeBackground || h->m_type == kTypeSpan) {
        Append(&dl->m_backMID, &dl->backCount, static_cast<int16_t>(i));
      } else {
        Append(&dl->m_foreMID, &dl->foreCount, static_cast<int16_t>(i));
      }
      DrawableAnimate(d, 1, static_cast<uint32_t>(i));
    } else {
      DrawableStopAnimation(d);
    }
    switch (h->m_type) {
      // These types are told in both cases, so that a control scrolled out of view is also
      // switched to not visible.
      case kTypeImage: case kTypeButton: case kTypeReset: case kTypeSubmit: case kTypeLabelledButton:
      case kTypeObject:
        n.PluginSetVisible(d, visible ? 1 : 0);
        break;
      default:
        break;
    }
    DispListUnlockItem(dl, i);
  }
}

// Tests the drawable's box against the band in view, in content coordinates. The index matters
// only for a key, whose members are looked up from it, so it must then be the key's own position.
int DispListIsItemVisible(const DisplayList* dl, HZN32MID drawable, const DispViewport* vp, int margin, int index) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (dl == nullptr || h == nullptr || vp == nullptr) return 0;
  int32_t m = 0;
  // With a margin the drawable must reach into the band by a text line, or by its full height if
  // that is less. With the band 100 to 300, a line of 12 and a box from 290 to 330, it is visible
  // without the margin (290 <= 300) but not with it (302 > 300).
  if (margin) m = std::min<int32_t>(h->m_height, layout_Neighbours().DefaultLineHeight(dl->kind));
  // A key is in view as soon as one of its members is; its own box and hidden flag are not looked
  // at.
  if (h->m_type == kTypeKey) {
    const int n = DispListCoverCount(drawable);
    for (int k = 1; k <= n; ++k) {
      if (DispListIsItemVisible(dl, DispListItemAt(dl, index + k), vp, margin, index + k)) return 1;
    }
    return 0;
  }
  if ((h->m_flags & kDrawHidden) != 0) return 0;
  // A string without recorded breaks counts as not visible wherever its box lies.
  if (h->m_type == kTypeString) {
    const StringData* s = GetStringData(drawable);
    if (s == nullptr || s->run.m_numBreaks == 0) return 0;
  }
  const int32_t top = h->m_y;
  const int32_t bottom = top + h->m_height;
  const int32_t bandTop = -vp->offset;
  const int32_t bandBottom = bandTop + vp->height;
  return bottom - m >= bandTop && top + m <= bandBottom ? 1 : 0;
}

// Keeps the offset between viewport height minus content height and 0: a height of 200 over a
// content of 500 allows -300 to 0. Content that fits is put back to 0. Callers that pass no
// rebuild have to rebuild the arrays themselves later.
void DispListClampScroll(DisplayList* dl, int rebuild) {
  DispViewport& vp = dl->viewport;
  if (vp.height < vp.contentHeight) {
    vp.offset = static_cast<int16_t>(std::clamp<int32_t>(vp.offset, vp.height - vp.contentHeight, 0));
  } else {
    vp.offset = 0;
  }
  if (rebuild) DispListRebuildArrays(dl);
}

// The index may stand at -1 or at the number of items after a search ran off an end. Both mean no
// focus, yet still tell which end was left.
int DispListHasFocus(const DisplayList* dl) {
  return dl != nullptr && dl->focus >= 0 && dl->focus < dl->m_numElems ? 1 : 0;
}

int DispListGetFocus(const DisplayList* dl) { return dl != nullptr ? dl->focus : -1; }

// Stores the index alone: no scrolling, no rebuild and no notice to objects.
void DispListSetFocus(DisplayList* dl, int index) {
  if (dl != nullptr) dl->focus = static_cast<int16_t>(index);
}

// The members of a key are the entries right after it, those of a highlight the entries right
// before it.
int DispListCoverCount(HZN32MID drawable) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return 0;
  if (h->m_type == kTypeKey) return GetKeyData(drawable)->extra;
  if (h->m_type == kTypeHighlight) return GetHighlightData(drawable)->covered;
  return 0;
}

// Finds the highlight whose covered range begins directly after the index; a negative index stands
// for the focus. For a control at 4, texts at 5 and 6 and a highlight at 7 covering 2, 7 - 2
// equals 4 + 1, so the result is 7.
int DispListStartsHighlight(const DisplayList* dl, int index) {
  if (dl == nullptr) return -1;
  if (index < 0) index = dl->focus;
  for (int i = index + 1; i < dl->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    if (TypeAt(dl, i) == kTypeHighlight && i - DispListCoverCount(d) == index + 1) return i;
  }
  return -1;
}

namespace {

// The focus rules without the visibility test.
bool CountsAsFocused(const DisplayList* dl, HZN32MID d, int index) {
  const DrawableHeader* h = DrawableAt(d);
  if (h == nullptr || !DispListHasFocus(dl)) return false;
  HZN32MID f = DispListItemAt(dl, dl->focus);
  const DrawableHeader* fh = DrawableAt(f);
  // Group members have lost their own focusable flag, so they count as focused through their
  // owner: behind a focused key, or in front of a focused highlight, within its cover count.
  if ((h->m_flags & kDrawKeyGroup) != 0) {
    if (fh->m_type == kTypeKey && index > dl->focus && index <= dl->focus + DispListCoverCount(f)) return true;
  } else if ((h->m_flags & kDrawFocusGroup) != 0) {
    if (fh->m_type == kTypeHighlight && index >= dl->focus - DispListCoverCount(f) && index < dl->focus) return true;
  } else if (index == dl->focus && (h->m_flags & kDrawFocusable) != 0) {
    return true;
  }
  // A list item outside the covered range lights up together with the highlight that begins right
  // after it. The recursion goes one level deep, as the entry asked about is a highlight and not a
  // list item.
  if (h->m_type == kTypeListItem) {
    const int hl = DispListStartsHighlight(dl, index);
    if (hl >= 0 && CountsAsFocused(dl, DispListItemAt(dl, hl), hl)) return true;
  }
  return false;
}

}  // namespace

// Nothing shows as focused while a mark mode is on, and the focused drawable must have at least a
// text line, or all of a smaller box, in view.
int DispListIsFocused(const DisplayList* dl, HZN32MID drawable, int index) {
  if (dl == nullptr || dl->mark.markMode != 0) return 0;
  if (!CountsAsFocused(dl, drawable, index)) return 0;
  return DispListIsItemVisible(dl, drawable, &dl->viewport, 1, index);
}

// Returns the height of the tallest highlight, not a number of highlights, and 0 when there is
// none. DispListFitRows takes it as the row height of a multi-window list.
int DispListCountHighlights(const DisplayList* dl) {
  int16_t tallest = 0;
  for (int i = 0; i < dl->m_numElems; ++i) {
    const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
    if (h != nullptr && h->m_type == kTypeHighlight) tallest = std::max(tallest, h->m_height);
  }
  return tallest;
}

// The position among the highlights alone, counted from 0; -1 when the focus is not on a
// highlight.
int DispListHighlightOrdinal(const DisplayList* dl) {
  if (!DispListHasFocus(dl) || TypeAt(dl, dl->focus) != kTypeHighlight) return -1;
  int n = 0;
  for (int i = 0; i < dl->focus; ++i) {
    if (TypeAt(dl, i) == kTypeHighlight) ++n;
  }
  return n;
}

int DispListOwnerOfFocus(const DisplayList* dl) {
  if (!DispListHasFocus(dl) || TypeAt(dl, dl->focus) != kTypeHighlight) return -1;
  // For a highlight at 7 covering 2 the range begins at 5: a control at 4 is the owner, otherwise
  // a control at 5 is. If neither is one, the result is still 4, and it is -1 for a range that
  // begins at 0.
  const int first = dl->focus - DispListCoverCount(DispListItemAt(dl, dl->focus));
  auto control = [dl](int i) {
    const uint32_t t = i >= 0 ? TypeAt(dl, i) : 0;
    return t == kTypeListItem || t == kTypeRadio || t == kTypeCheckBox;
  };
  // The control just before the covered range; an option's highlight
  // that covers its own marker item too has it first in the range.
  if (!control(first - 1) && first < dl->focus && control(first)) return first;
  return first - 1;
}

// The caller must know that a marquee follows; finding none raises an assertion and gives -1.
int DispListNextMarquee(const DisplayList* dl, int index) {
  for (int i = index + 1; i < dl->m_numElems; ++i) {
    if (TypeAt(dl, i) == kTypeMarquee) return i;
  }
  Assert(__LINE__, "0");
  return -1;
}

uint32_t DispListLastType(const DisplayList* dl) {
  return dl->m_numElems > 0 ? TypeAt(dl, dl->m_numElems - 1) : 0;
}

// Turns the entries after a key into its members. They give up their own focus, so the key is the
// single stop for all of them, and the key's box becomes the smallest one that encloses them.
void DispListCloseKeyGroup(DisplayList* dl, int keyIndex, int count) {
  HZN32MID key = DispListItemAt(dl, keyIndex);
  DrawableHeader* kh = DrawableAt(key);
  if (kh == nullptr || kh->m_type != kTypeKey) return;
  // The count is limited to what really follows: with 10 items and the key at 7, a count of 5
  // becomes 2.
  count = std::min(count, dl->m_numElems - keyIndex - 1);
  int32_t top = INT32_MAX, left = INT32_MAX, bottom = INT32_MIN, right = INT32_MIN;
  bool sized = false, allStrings = true;
  for (int k = 1; k <= count; ++k) {
    DrawableHeader* h = DrawableAt(DispListItemAt(dl, keyIndex + k));
    h->m_flags = static_cast<uint16_t>((h->m_flags & ~kDrawFocusable) | kDrawKeyGroup);
    if (h->m_type != kTypeString) allStrings = false;
    if (h->m_width > 0 || h->m_height > 0) sized = true;
    top = std::min<int32_t>(top, h->m_y);
    left = std::min<int32_t>(left, h->m_x);
    bottom = std::max<int32_t>(bottom, h->m_y + h->m_height);
    right = std::max<int32_t>(right, h->m_x + h->m_width);
  }
  KeyData* kd = GetKeyData(key);
  kd->extra = static_cast<uint16_t>(std::max(count, 0));
  kd->cached = count > 1 && !allStrings ? 1 : 0;
  // Without members the four limits still hold their extreme start values and must not reach the
  // key's box.
  if (count > 0) {
    kh->m_y = static_cast<int16_t>(top);
    kh->m_x = static_cast<int16_t>(left);
    kh->m_height = static_cast<int16_t>(bottom - top);
    kh->m_width = static_cast<int16_t>(right - left);
  }
  // A key whose members all have no size gets the marker flag instead of the focus, as there would
  // be nothing to show it on.
  kh->m_flags |= sized ? kDrawFocusable : kDrawMarker;
}

// Gathers the last entries of the list under a new highlight, which takes over their focus. The
// walk goes backwards from the end and the highlight is appended at once, since its cover count is
// only right while it stands directly behind its members. Returns the highlight's index, or -1
// when none was added.
int DispListCloseFocusGroup(DisplayList* dl, LayoutPen* pen, int first, int16_t top, int16_t bottom, int inset,
                            int force) {
  const int last = dl->m_numElems - 1;
  if (last < 0 || TypeAt(dl, last) == kTypeHighlight || (pen->link == 0 && !force)) return -1;
  int members = 0;
  int32_t smallest = INT32_MAX;
  bool focusable = false;
  int i = last;
  for (; i >= std::max(first, 0); --i) {
    HZN32MID d = DispListItemAt(dl, i);
    DrawableHeader* h = DrawableAt(d);
    // A span, check box or radio button ends the walk and stays outside the group, whereas a list
    // item further down is taken in as its first member.
    if (h->m_type == kTypeSpan || h->m_type == kTypeCheckBox || h->m_type == kTypeRadio) break;
    h->m_flags |= kDrawFocusGroup;
    h->m_float = 0;
    if ((h->m_flags & kDrawFocusable) != 0) {
      focusable = true;
      h->m_flags = static_cast<uint16_t>(h->m_flags & ~kDrawFocusable);
    }
    // Because the walk goes backwards, the link of the text nearest the group's start is the one
    // that remains in the pen and goes to the highlight.
    if (h->m_type == kTypeString && GetStringData(d)->link != 0) pen->link = GetStringData(d)->link;
    smallest = std::min<int32_t>(smallest, h->m_y);
    ++members;
    if (h->m_type == kTypeListItem) {
      --i;
      break;
    }
  }
  if (members == 0) return -1;
  int16_t left = pen->leftIndent;
  // Here i is the entry just before the group, possibly -1. If it is a check box or radio button,
  // the highlight begins at its right edge: x 10 and width 14 give at least 24.
  const uint32_t before = TypeAt(dl, i);
  if (i >= 0 && (before == kTypeCheckBox || before == kTypeRadio)) {
    const DrawableHeader* b = DrawableAt(DispListItemAt(dl, i));
    left = static_cast<int16_t>(std::max<int32_t>(left, b->m_x + b->m_width));
  }
  HZN32MID highlight = DrawableNew(pen, kTypeHighlight, pen->link);
  if (highlight == kNoMID) return -1;
  DrawableHeader* h = DrawableAt(highlight);
  // A negative top means that the highest member decides. The height is derived from y afterwards,
  // so the inset makes the highlight taller and leaves its bottom in place.
  h->m_y = static_cast<int16_t>((top >= 0 ? top : smallest) - (inset ? kInsetOption : 0));
  h->m_height = static_cast<int16_t>(bottom - h->m_y);
  h->m_x = left;
  h->m_width = static_cast<int16_t>(pen->rightLimit - left);
  h->m_flags = static_cast<uint16_t>(focusable ? kDrawFocusable : 0);
  HighlightData* hd = GetHighlightData(highlight);
  hd->link = pen->link;
  hd->linkKind = pen->linkKind;
  hd->covered = static_cast<uint16_t>(members);
  if (!DispListAddItem(dl, highlight)) {
    // The list did not take the highlight, so it is still owned here.
    DrawableFree(highlight, kNoMID);
    return -1;
  }
  return dl->m_numElems - 1;
}

// Scrolls no further than needed, and not at all if the focused drawable is wholly in view. Moving
// back aligns its top with the band, moving forward its bottom.
void DispListScrollToFocus(DisplayList* dl, int direction, int force) {
  HZN32MID d = DispListItemAt(dl, dl->focus);
  const DrawableHeader* h = DrawableAt(d);
  if (h == nullptr) return;
  const int32_t top = h->m_y, bottom = top + h->m_height;
  const int32_t bandTop = -dl->viewport.offset, bandBottom = bandTop + dl->viewport.height;
  if (top >= bandTop && bottom <= bandBottom) return;
  // A drawable taller than the viewport cannot fit and moves the offset only when forced. Moving
  // forward to a box at 450 of height 30 with a viewport of 200 gives -450 + 200 - 30 = -280, so
  // the band ends at 480, exactly at the bottom of the box.
  if (force || dl->viewport.height >= h->m_height) {
    dl->viewport.offset = static_cast<int16_t>(direction < 0 ? -top : -top + dl->viewport.height - h->m_height);
  }
  DispListClampScroll(dl, 1);
}

// Unlike DispListScrollToFocus this puts the drawable at the top of the viewport, as far as the
// clamp allows, and rebuilds the arrays on every path. Force moves it there even if it is already
// in view.
void DispListRevealFocus(DisplayList* dl, int force) {
  const DrawableHeader* h = DrawableAt(DispListItemAt(dl, dl->focus));
  if (h == nullptr) {
    DispListRebuildArrays(dl);
    return;
  }
  const bool inside =
      h->m_y >= -dl->viewport.offset && h->m_y + h->m_height <= dl->viewport.height - dl->viewport.offset;
  if (inside && !force) {
    DispListRebuildArrays(dl);
    return;
  }
  dl->viewport.offset = static_cast<int16_t>(-h->m_y);
  DispListClampScroll(dl, 1);
}

// Walks from the focus in the key's direction to the next drawable that may take it. Returns the
// step, 1 or -1, when the focus moved and 0 when it did not; running off the end with takeFirst
// and without keep also returns the step.
int DispListFindNextFocus(DisplayList* dl, int key, int takeFirst, int keep, int navigate, int restrict, int takeAny) {
  if (dl == nullptr) return 0;
  const int step = key == kKeyRight || key == kKeyDown || key == kKeyEnd || key == kKeyVolumeDown ? 1 : -1;
  HZN32MID f = DispListItemAt(dl, dl->focus);
  const DrawableHeader* fh = DrawableAt(f);
  const uint16_t g = fh != nullptr ? fh->m_block : 0;
  const uint16_t r = fh != nullptr ? fh->m_sequence : 0;
  const LayoutNeighbours& nb = layout_Neighbours();
  // Navigation outside a block looks only at what is in view. In the other cases the whole table
  // is searched, so p below is either a position in the fore array or an item index.
  const bool useFore = g == 0 && navigate;
  const int16_t* fore = DispListFore(dl);
  if (useFore && fore == nullptr) {
    Assert(__LINE__, "foreArray");
    return 0;
  }
  const int count = useFore ? dl->foreCount : dl->m_numElems;
  int start;
  if (useFore) {
    // A focus scrolled out of view is not in the array, so the search begins between its
    // neighbours. With entries 3, 5, 9 and the focus at 6, forward begins at 9 and backward at 5;
    // with the focus at 12, forward has nothing to visit.
    start = step > 0 ? count : count - 1;
    for (int p = 0; p < count; ++p) {
      if (fore[p] == dl->focus) {
        start = p + step;
        break;
      }
      if (fore[p] > dl->focus) {
        start = step > 0 ? p : p - 1;
        break;
      }
    }
  } else if (fh != nullptr) {
    start = dl->focus + step;
  } else {
    start = step > 0 ? 0 : count - 1;
  }
  const int fBlock = fh != nullptr ? nb.LayoutBlockOf(dl, dl->focus) : -1;
  // The middle of the band in content coordinates: a height of 200 and an offset of -100 give 200.
  const int32_t middle = dl->viewport.height / 2 - dl->viewport.offset;
  int taken = -1;
  bool restrictPass = restrict != 0;
  // The second pass runs only if the first took nothing and had passed over unchecked list items;
  // it then admits those as well.
  for (int pass = 0; pass < 2 && taken < 0; ++pass) {
    bool skippedItem = false;
    bool markedItem = false;
    int remembered = -1;
    int rememberedRow = -1;
    bool ended = false;
    for (int p = start; p >= 0 && p < count && !ended; p += step) {
      const int ci = useFore ? fore[p] : p;
      HZN32MID c = DispListItemAt(dl, ci);
      const DrawableHeader* ch = DrawableAt(c);
      if (ch == nullptr) continue;
      // The entry directly before a highlight is its last member; the highlight itself is the
      // candidate for the group.
      if (TypeAt(dl, ci + 1) == kTypeHighlight) continue;
      // With no focused drawable the stored index still limits the search: from -1 nothing can be
      // found backwards, and from the number of items nothing forwards.
      if (fh == nullptr && (step > 0 ? ci <= dl->focus : ci >= dl->focus)) continue;
      // What follows a list item that was passed over is left out with it, up to the next list
      // item.
      if (skippedItem && ch->m_type != kTypeListItem) continue;
      if (restrictPass && ch->m_type == kTypeListItem) {
        const uint32_t kind = ItemKind(c);
        const ButtonData* b = GetButtonData(c);
        if (kind >= 7 && kind <= 16 && kind != 9 && (b == nullptr || !b->checked)) {
          skippedItem = markedItem = true;
          continue;
        }
      }
      // Tests the parameter and not the pass, so images stay excluded in the second pass too.
      if (restrict && ch->m_type == kTypeImage) continue;
      if (!navigate && fh != nullptr && IsKind12Item(f) && IsKind12Item(c)) {
        // The focus index moves along here although nothing is taken yet, while f and the block
        // values still describe where the search began.
        dl->focus = static_cast<int16_t>(ci);
        continue;
      }
      if ((ch->m_flags & kDrawFocusable) == 0) continue;
      // Both options accept the first focusable drawable without asking whether it is in view.
      if (takeFirst || takeAny) {
        taken = ci;
        break;
      }
      const bool visible = Visible(dl, ci, 1);
      if (g != 0 && ch->m_block != 0) {
        // Left and right inside a block: the next focusable drawable of the same block is taken if
        // visible, and otherwise ends the search instead of letting it run on.
        if (key == kKeyLeft || key == kKeyRight) {
          if (ch->m_block == g) {
            if (visible) taken = ci;
            ended = true;
            continue;
          }
          if (step > 0 ? ch->m_y <= fh->m_y + 1 : ch->m_y >= fh->m_y + 1) {
            taken = ci;
            break;
          }
          if (ch->m_sequence != r) {
            if (visible) taken = ci;
            ended = true;
            continue;
          }
        } else if (nb.LayoutBlockOf(dl, ci) == fBlock) {
          // For the other keys, different blocks with the same sequence as the focus are beside it
          // and not in the direction of the move.
          if (ch->m_block != g && ch->m_sequence == r) continue;
          if (visible) {
            if (rememberedRow < 0) {
              rememberedRow = ch->m_sequence;
            } else if (ch->m_sequence != rememberedRow) {
              if (remembered >= 0) taken = remembered;
              ended = true;
              continue;
            }
            if (step > 0 ? ch->m_block < g : ch->m_block > g) {
              if (remembered < 0) remembered = ci;
              continue;
            }
            taken = remembered >= 0 ? remembered : ci;
            break;
          }
          // A candidate out of view beyond the middle of the band ends the search, so that it does
          // not go on to entries still further away.
          const bool beyond = step > 0 ? (ch->m_block == g && ch->m_y > middle) : ch->m_y < middle;
          if (beyond) {
            ended = true;
            continue;
          }
        }
      }
      if (visible) {
        taken = ci;
        break;
      }
    }
    if (taken >= 0 || !markedItem) break;
    restrictPass = false;
  }
  if (taken >= 0) {
    const int old = dl->focus;
    dl->focus = static_cast<int16_t>(taken);
    // A restricted search leaves the offset alone, so its caller has to see to scrolling and to
    // the arrays; the exception is takeAny in a list other than kind 0.
    if (!restrict || (takeAny && dl->viewport.kind != 0)) DispListScrollToFocus(dl, step, 0);
    if (old != taken) {
      NotifyObjectFocus(dl, old, 2);
      NotifyObjectFocus(dl, taken, 1);
    }
    return step;
  }
  if (takeFirst) {
    NotifyObjectFocus(dl, dl->focus, 2);
    if (!keep) {
      // Parks the index just past the end that was reached, which DispListHasFocus reads as no
      // focus.
      dl->focus = static_cast<int16_t>(step < 0 ? -1 : dl->m_numElems);
      return step;
    }
  }
  if (!navigate && IsKind12Item(DispListItemAt(dl, dl->focus))) ++dl->focus;
  return 0;
}

void DispListFocusStartOver(DisplayList* dl, int takeAny, int unrestricted) {
  // With a title shown, the search starts after index 1, so the first two entries are not chosen.
  dl->focus = (dl->flags & kListShowsTitle) != 0 ? 1 : -1;
  DispListFindNextFocus(dl, kKeyRight, dl->kind == kListKindSelect, 0, 0, !unrestricted, takeAny);
  // The search may have left the arrays as they were, because a restricted one does not scroll.
  DispListRebuildArrays(dl);
}

void DispListFitRows(DisplayList* dl, int rows) {
  if (dl->kind == 0) return;
  int32_t row = dl->kind == kListKindMultiWindow ? DispListCountHighlights(dl) : DispListLineStep(dl);
  row += dl->kind != kListKindSoftkeyMenu ? 2 * kInsetOption : 0;
  DispViewport& vp = dl->viewport;
  // Fewer rows than fit shrink the viewport to them: 5 rows of 20 in a height of 200 give 100.
  // Otherwise longer content gets whole rows, so that none is cut: 130 gives 6 * 20 = 120, less
  // the line spacing. Shorter content sets the height itself.
  if (rows > 0 && row > 0 && rows * row < vp.height) {
    vp.height = static_cast<int16_t>(rows * row);
  } else if (vp.height < vp.contentHeight && row > 0) {
    vp.height = static_cast<int16_t>(vp.height / row * row - kLineSpacing);
  } else {
    vp.height = vp.contentHeight;
  }
}

void DispListSetListHeight(DisplayList* dl, int16_t height) {
  int16_t w = 0, h = 0;
  DispListAvailableSize(&w, &h, dl->kind, 50, 0);
  // The wanted height is capped at what the screen offers this kind of list, then cut to rows.
  dl->viewport.height = std::min(h, height);
  DispListFitRows(dl, 0);
}

void DispListInitialFocus(DisplayList* dl, int16_t rows, const DispListRequest* request, int hasPageObject,
                          int takeAny, int unrestricted) {
  DispViewport& vp = dl->viewport;
  // The content height only grows here, up to its maximum, and must be settled first because
  // fitting the rows and clamping both read it.
  vp.contentHeight = std::min<int16_t>(std::max(vp.contentHeight, request->height), kMaxContentHeight);
  DispListFitRows(dl, rows);
  if ((dl->flags & kListFocusSettled) == 0) {
    if ((request->firstFlags & kRequestFreshFocus) != 0) {
      // A focus already on a focusable drawable is kept and brought into view; the request's
      // offset counts only when there is none.
      if (DispListHasFocus(dl) && IsFocusable(DispListItemAt(dl, dl->focus))) {
        DispListRevealFocus(dl, 0);
      } else {
        vp.offset = request->offset;
        DispListClampScroll(dl, 0);
        const int first = dl->kind == kListKindSelect;
        if (!DispListFindNextFocus(dl, kKeyRight, first, 0, 0, 1, 0)) DispListFindNextFocus(dl, kKeyLeft, first, 0, 0, 1, 0);
      }
      dl->flags |= kListFocusSettled;
    } else if (hasPageObject) {
      // This way out leaves the arrays and the settled flag untouched.
      return;
    } else if ((request->secondFlags & kRequestKeepFocus) == 0) {
      DispListFocusStartOver(dl, takeAny, unrestricted);
      // Starting over has already rebuilt the arrays.
      return;
    }
  }
  DispListRebuildArrays(dl);
}

void DispListAddAnchor(DisplayList* dl, WbxmlPos element, const char* name) {
  if (name == nullptr) return;
  const int n = AnchorCount(dl);
  // Grows by exactly one entry, as AnchorCount reads the count from the size.
  const uint32_t size = static_cast<uint32_t>((n + 1) * sizeof(DispAnchor));
  if (!dl->anchors) {
    dl->anchors.set(DocMemAllocMID(size));
    if (!dl->anchors) return;
  } else if (DocMemResizeMID(dl->anchors.get(), size) != 0) {
    return;
  }
  DispAnchor* a = Anchors(dl);
  a[n].key = element;
  a[n].name.set(MemNewStringMID(name));
}

void DispListFreeAnchors(DisplayList* dl) {
  DispAnchor* a = Anchors(dl);
  // The names must go first, as their handles live in the table released next.
  for (int i = 0; i < AnchorCount(dl); ++i) ReleaseString(&a[i].name);
  ReleaseHandle(&dl->anchors);
}

// A null name just clears the fragment.
void DispListSetFragment(DisplayList* dl, const char* name) {
  ReleaseString(&dl->fragment);
  if (name != nullptr) dl->fragment.set(MemNewStringMID(name));
}

// Looks for the first anchor whose name equals the fragment byte for byte, then for the first
// drawable of its element. Returns 0 if either is missing, without trying further anchors of the
// same name.
int DispListFocusAnchor(DisplayList* dl) {
  if (!dl->fragment) return 0;
  const char* wanted = static_cast<const char*>(HZN32GetMIDData(dl->fragment.get()));
  const size_t length = std::strlen(wanted);
  DispAnchor* a = Anchors(dl);
  for (int i = 0; i < AnchorCount(dl); ++i) {
    if (!a[i].name) continue;
    const char* name = static_cast<const char*>(HZN32GetMIDData(a[i].name.get()));
    if (std::strlen(name) != length || std::memcmp(name, wanted, length) != 0) continue;
    for (int k = 0; k < dl->m_numElems; ++k) {
      const DrawableHeader* h = DrawableAt(DispListItemAt(dl, k));
      if (h == nullptr || h->m_element != a[i].key) continue;
      dl->focus = static_cast<int16_t>(k);
      DispListRevealFocus(dl, 1);
      if ((h->m_flags & kDrawFocusable) == 0) {
        // An anchor's target is often not focusable, so the focus goes on to the next visible
        // drawable that is. The search is restricted and does not scroll, which keeps the target
        // where it was just revealed; if nothing is found, the focus stays on the target.
        DispListFindNextFocus(dl, kKeyRight, dl->kind == kListKindSelect, 0, 0, 1, 0);
      }
      return 1;
    }
    return 0;
  }
  return 0;
}

// Fills the table of functions through which the rest of the layout code reaches a list by its
// handle. Most of them answer a handle without a list with a neutral value or do nothing.
void DispListFillNeighbours(LayoutNeighbours* n) {
  // A select's option knows its select: the group it was laid out in.
  n->ListItemSelect = [](HZN32MID item) -> WbxmlPos {
    const DrawableHeader* h = DrawableAt(item);
    return h != nullptr && h->m_type == kTypeListItem ? GetButtonData(item)->group : 0;
  };
  n->DispListLineMargins = [](HZN32MID list, int16_t y, int16_t* left, int16_t* right) {
    const DisplayList* dl = ListOf(list);
    *left = *right = 0;
    if (dl != nullptr) DispListFloatExtent(dl, y, left, right, 1);
  };
  n->DispListAppend = [](HZN32MID list, HZN32MID drawable) {
    DisplayList* dl = ListOf(list);
    // The result is the new item's index; on -1 the drawable still belongs to the caller.
    return dl != nullptr && DispListAddItem(dl, drawable) ? dl->m_numElems - 1 : -1;
  };
  n->DispListLinkColour = [](HZN32MID list, uint32_t* colour) {
    const DisplayList* dl = ListOf(list);
    if (dl == nullptr) return 0;
    *colour = dl->linkColour;
    return 1;
  };
  n->DispListRaiseTabIndex = [](HZN32MID list, int32_t tabIndex) {
    DisplayList* dl = ListOf(list);
    if (dl != nullptr && tabIndex > dl->highestTabIndex) dl->highestTabIndex = static_cast<int16_t>(tabIndex);
  };
  n->DispListClear = [](void* list) { DispListClear(static_cast<DisplayList*>(list), 0, 0); };
  n->DispListAddFragment = [](HZN32MID list, uint32_t element) {
    DisplayList* dl = ListOf(list);
    if (dl == nullptr) return;
    for (const char* attribute : {"id", "name"}) {
      HZN32MID name = layout_Neighbours().ElementAttribute(element, attribute);
      if (name == kNoMID) continue;
      DispListAddAnchor(dl, element, static_cast<const char*>(HZN32GetMIDData(name)));
      // The anchor keeps its own copy of the name, so the attribute's string can be freed at once.
      HZN32FreeMID(name);
    }
  };
  n->DispListCount = [](HZN32MID list) {
    const DisplayList* dl = ListOf(list);
    return dl != nullptr ? static_cast<int>(dl->m_numElems) : 0;
  };
  n->DispListItem = [](HZN32MID list, int index) { return DispListItemAt(ListOf(list), index); };
  n->DispListFocusIndex = [](HZN32MID list) { return DispListGetFocus(ListOf(list)); };
  n->DispListFocusAt = [](HZN32MID list, int index, int key) {
    DisplayList* dl = ListOf(list);
    if (dl == nullptr) return;
    dl->focus = static_cast<int16_t>(index);
    // Key 0 puts the focus exactly on the index. Any other key searches on from there, and keep
    // leaves the focus on the index when nothing is found.
    if (key != 0) DispListFindNextFocus(dl, key, 1, 1, 0, 0, 0);
    DispListRevealFocus(dl, 0);
  };
  n->DispListVisibleTop = [](HZN32MID list) -> int32_t {
    const DisplayList* dl = ListOf(list);
    return dl != nullptr ? -dl->viewport.offset : 0;
  };
  n->DispListVisibleHeight = [](HZN32MID list) -> int32_t {
    const DisplayList* dl = ListOf(list);
    return dl != nullptr ? dl->viewport.height : 0;
  };
  n->DispListShowBand = [](HZN32MID list, int32_t top, int32_t bottom) {
    DisplayList* dl = ListOf(list);
    if (dl == nullptr) return;
    DispViewport& vp = dl->viewport;
    // Scrolls just enough to show the band, the top having priority. With a height of 200 at
    // offset 0, a band from 250 to 270 gives 200 - 270 = -70, so 70 to 270 is in view.
    if (top < -vp.offset) {
      vp.offset = static_cast<int16_t>(-top);
    } else if (bottom > -vp.offset + vp.height) {
      vp.offset = static_cast<int16_t>(vp.height - bottom);
    }
    DispListClampScroll(dl, 1);
  };
  n->DispListRedraw = [](HZN32MID list) {
    DisplayList* dl = ListOf(list);
    if (dl != nullptr) DispListMoveFocus(dl, -1, -1, nullptr, 0);
  };
}
