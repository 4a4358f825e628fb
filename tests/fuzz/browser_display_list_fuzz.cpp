// libFuzzer target: a display list made of arbitrary drawables (kinds,
// places, flags, tables, key groups, highlights and selects with their
// options) driven by arbitrary
// events and keys, with its labels, form values and page object taken on
// the way.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/list_select.h"

namespace {

// A byte modulo the table's length picks the entry, so adding or reordering entries changes what
// saved inputs build.
constexpr uint32_t kKinds[] = {kTypeKey, kTypeSpan, kTypeHighlight, kTypeString, kTypeImage, kTypeInput,
                               kTypeCheckBox, kTypeRadio, kTypeListItem, kTypeMarquee, kTypeObject,
                               kTypeBackSound, kTypeReset, kTypeInputHidden, kTypeListSelect};
constexpr uint32_t kSelectKinds[] = {kSelectDefault, kSelectList, kSelectMultiple, kSelectMultipleFollow,
                                     kSelectPopup, kSelectRadio, kSelectDefaultOther, kSelectAlpha};
constexpr int kKeys[] = {210, 211, 232, 233, 212, 213, 226, 227, 242, 243, 244, 237, 235, '5', '#', 0,
                         224, 229, 209, '9'};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // Past the end this yields zero and leaves the position alone, so a short input still builds a
  // complete list from zeros.
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int16_t Word() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::vector<uint32_t> heap(1024 * 1024 / 4);
  browser_early_globals.apiDepth = 1;
  MemCreateHeap(heap.data(), 1024 * 1024);
  BrowserGlobalsCreate();
  DocMemInit();
  BrowserDevOps ops;
  ops.DevGetDisplaySize = [](int16_t* w, int16_t* h) {
    *w = 128;
    *h = 160;
  };
  browser_InstallDevOps(ops);
  LayoutNeighbours n;
  n.DefaultLineHeight = [](int16_t) -> int16_t { return 10; };
  // Eight neighbouring drawables share a block: indexes 0 to 7 are in block 0, 8 to 15 in block 1.
  n.LayoutBlockOf = [](const DisplayList*, int index) { return index / 8; };
  // Binds about one key in five for each element. Element 5 has key 210, as 215 divides by 5, but
  // not key 211.
  n.AccessKeyBound = [](const DisplayList*, WbxmlPos element, int key) { return (element + key) % 5 == 0 ? 1 : 0; };
  n.DispListClear = [](void* list) { DispListClear(static_cast<DisplayList*>(list), 0, 0); };
  layout_InstallNeighbours(n);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  DisplayList dl{};
  DispListRequest request;
  DispListInit(&dl, static_cast<int16_t>(in.Byte() % 9), &request, static_cast<uint16_t>(in.Word()));
  // Adding 1 keeps the height in 1 to 256, never zero.
  dl.viewport.height = static_cast<int16_t>(in.Byte() + 1);
  const int count = in.Byte() % 48;
  std::vector<int> keys;
  for (int i = 0; i < count; ++i) {
    HZN32MID d = DrawableNew(nullptr, kKinds[in.Byte() % (sizeof(kKinds) / sizeof(kKinds[0]))],
                             static_cast<WbxmlPos>(i + 1));
    // When no drawable can be made, the run goes on with those already in the list.
    if (d == kNoMID) break;
    DrawableHeader* h = DrawableAt(d);
    h->m_y = in.Word();
    h->m_height = static_cast<int16_t>(in.Byte());
    // The input chooses the flags freely except kDrawAnimating, which is stripped.
    h->m_flags = static_cast<uint16_t>(in.Word() & ~kDrawAnimating);
    h->m_block = in.Byte() % 3;
    h->m_sequence = in.Byte() % 4;
    h->m_tabIndex = in.Byte() % 5;
    if (h->m_type == kTypeString) GetStringData(d)->run.m_numBreaks = 1;
    if (h->m_type == kTypeHighlight) GetHighlightData(d)->covered = in.Byte() % 6;
    if (h->m_type == kTypeListItem) GetButtonData(d)->markerKind = in.Byte() % 20;
    if (h->m_type == kTypeListSelect) {
      // Kept because the flags are put back from this copy once the select is finished.
      const uint16_t flags = h->m_flags;
      ListSelectSetup setup;
      setup.selectKind = kSelectKinds[in.Byte() % (sizeof(kSelectKinds) / sizeof(kSelectKinds[0]))];
      setup.inPlace = in.Byte() & 1;
      ListSelectCreate(d, setup);
      ListSelect* s = ListSelectOf(d);
      const int options = in.Byte() % 5;
      for (int k = 0; k < options; ++k) {
        HZN32MID o = DrawableNew(nullptr, kTypeListItem, static_cast<WbxmlPos>(k + 1));
        if (o == kNoMID) break;
        ListItemSetup item;
        item.listMarkerKind = in.Byte() % 20;
        item.counter = static_cast<int16_t>(k + 1);
        item.isLink = in.Byte() & 1;
        ListItemCreate(o, item, kNoMID);
        DrawableAt(o)->m_y = static_cast<int16_t>(k * 10);
        DrawableAt(o)->m_height = 10;
        // An option the list did not take is still owned here and must be freed. Those it took go
        // with the list.
        if (!DispListAddItem(&s->options, o)) {
          DrawableFree(o, kNoMID);
          break;
        }
      }
      // Options are stacked 10 high from zero, so three of them make a content height of 30.
      s->options.viewport.contentHeight = static_cast<int16_t>(s->options.m_numElems * 10);
      DispListSetListHeight(&s->options, s->options.viewport.contentHeight);
      DispListRebuildArrays(&s->options);
      // Ranges from -1, no focus, to the last option. With three options, byte 4 gives -1 and byte
      // 7 gives 2. The added 1 also avoids a division by zero when there are no options.
      s->options.focus = static_cast<int16_t>(in.Byte() % (s->options.m_numElems + 1) - 1);
      ListSelectFinish(d, kNoMID);
      // Restores the input's flags, taking over only kDrawFocusable from what the select's setup
      // left.
      h->m_flags = static_cast<uint16_t>(flags | (h->m_flags & kDrawFocusable));
    }
    if (!DispListAddItem(&dl, d)) {
      DrawableFree(d, kNoMID);
      break;
    }
    // The new drawable is the last element, so its index is one less than the count.
    if (h->m_type == kTypeKey) keys.push_back(dl.m_numElems - 1);
  }
  // Groups are closed only after the whole list is built, so a group can take in drawables that
  // follow its key.
  for (int key : keys) DispListCloseKeyGroup(&dl, key, in.Byte() % 4);
  // The mask clears the sign bit, keeping the height in 0 to 32767.
  dl.viewport.contentHeight = static_cast<int16_t>(in.Word() & 0x7FFF);
  DispListRequest laid;
  laid.height = dl.viewport.contentHeight;
  laid.firstFlags = in.Byte();
  DispListInitialFocus(&dl, 0, &laid, 0, in.Byte() & 1, in.Byte() & 1);
  // Each pass reads at least the op byte, so the loop ends with the input.
  while (in.at < in.size) {
    const uint8_t op = in.Byte();
    // Keys get 200 of the 256 op values. Op 10 sends 244, and op 130 picks the same entry but has
    // the top bit set, so it is sent as held.
    if (op < 200) {
      const int key = kKeys[op % (sizeof(kKeys) / sizeof(kKeys[0]))];
      DispListHandleEvent(&dl, 1, static_cast<uint32_t>(key) | ((op & 0x80) != 0 ? kKeyHeld : 0));
    } else if (op < 215) {
      DispListHandleEvent(&dl, op % 2 ? 46 : 100, 0);
    } else if (op < 230) {
      HZN32MID label = DispListGetSoftkeyLabel(&dl, in.Byte() % 3);
      DocMemFreeMID(label);
    } else if (op < 245) {
      // The state is restored into the very list it was taken from, then the object is released
      // within the same step.
      HZN32MID object = PageObjectCreate(&dl, 1);
      DispListRestoreState(&dl, object);
      PageObjectRelease(object);
    } else {
      // The index may be one past the last element, so an out-of-range item is tried too, and an
      // empty list causes no division by zero.
      DispListRelayoutItem(&dl, in.Byte() % (dl.m_numElems + 1), 0, static_cast<int8_t>(in.Byte()), -1);
    }
    // Whatever the step did, the scroll offset must stay zero or negative.
    if (dl.viewport.offset > 0) __builtin_trap();
  }
  // The list itself is a local, but its drawables live on the shared heap and must be freed before
  // the next input.
  DispListClear(&dl, 0, 0);
  return 0;
}
