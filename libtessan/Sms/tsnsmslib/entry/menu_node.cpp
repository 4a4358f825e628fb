/*
 * Builds menu nodes from resource tables, draws them as a page of item bars and turns keys,
 * softkeys and notifications into highlight moves or item calls. Menu_New presets and sets an
 * empty node, Menu_Load fills in the title and items, and an initialise function then supplies the
 * data words. Client events arrive in Procedure, which moves the highlight and redraws or runs the
 * highlighted item's function. Drawing records the page size and last shown index in two globals
 * that the key handling reads afterwards, so these describe the menu drawn last. The menu owns its
 * title, items and scroll timer until Menu_Reset releases them.
 */
#include "libtessan/Sms/tsnsmslib/entry/menu_node.h"

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/gallery_request.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"

uint16_t gMenuItemsShown = 0;
uint16_t gMenuLastShown = kMenuNoneShown;

namespace {

constexpr uint8_t kFont = 0;
constexpr int32_t kScrollBarBoth = 9;
// Softkey commands of a menu.
constexpr uint32_t kCommandSelect = 3;
// All three commands run the highlighted item; they differ only in their number.
constexpr uint32_t kCommandOpen = 11;
constexpr uint32_t kCommandChoose = 12;
// The media library's note.
constexpr uint32_t kNoMediaLine = 132;
constexpr uint32_t kNoPicturesTitle = 42, kNoAnimationsTitle = 43, kNoMelodiesTitle = 44;

// Its address is handed to the pushed dialog, so it needs static storage to outlive NoMediaNote.
uint32_t gNoteAnswer = 0;

// The cast relies on node being the first member of Menu, and on the caller passing only nodes of
// this kind.
Menu* AsMenu(Node* node) { return reinterpret_cast<Menu*>(node); }

void StopTimer(Menu* menu) { Node_StopTimer(&menu->timer); }

// Clears the timer handle without stopping the timer, so a running one must be stopped first, as
// Menu_Reset does.
void ResetListState(Menu* menu) {
  gMenuLastShown = kMenuNoneShown;
  gMenuItemsShown = 0;
  menu->timer = 0;
  menu->highlighted = 0;
  menu->firstShown = 0;
}

// Measures with the same font as DrawList, so the count of fitting bars matches what is drawn.
uint16_t BarHeight(const MenuItem* item) {
  DLEditText text{};
  text.text = item->text;
  text.font = kFont;
  return DL_GetItemBarHeight(&text, kMenuItemMinHeight);
}

// How many non-hidden bars from `first` fit into `height`.
uint16_t CountFitting(const Menu* menu, uint16_t first, uint16_t height) {
  uint16_t fitting = 0;
  uint32_t used = 0;
  for (uint16_t i = first; i < menu->itemCount; ++i) {
    if (menu->items[i]->hidden != 0) continue;
    used += BarHeight(menu->items[i]);
    // The count ends at the first bar that overflows, even if a later one is lower. With a height
    // of 30 and bars of 10, 12 and 10 the sums are 10, 22 and 32, giving 2.
    if (used > height) break;
    ++fitting;
  }
  return fitting;
}

// The last index of the `count` non-hidden items shown from `first`.
uint16_t LastOfPage(const Menu* menu, uint16_t first, uint16_t count) {
  uint16_t last = first;
  for (uint16_t i = first; i < menu->itemCount && count > 0; ++i) {
    if (menu->items[i]->hidden != 0) continue;
    // With item 1 hidden, first 0 and count 3, items 0, 2 and 3 are counted and the result is 3.
    // When nothing is counted, first itself is returned.
    last = i;
    --count;
  }
  return last;
}

// The next start of a scrolling text after `shown` characters from `start`.
uint16_t NextScrollStart(const uint16_t* text, uint16_t length, uint16_t start, uint16_t shown) {
  // Once the rest of the text has been shown, scrolling starts over at 0. Otherwise the text is
  // cut after the last break character in the shown part: length 20, start 0, 8 shown and a break
  // at 5 give 6, and without a break 8.
  if (start + shown >= length) return 0;
  for (uint16_t k = static_cast<uint16_t>(start + shown - 1); k > start; --k) {
    if (DL_IsBreakChar(text[k]) != 0) return static_cast<uint16_t>(k + 1);
  }
  return static_cast<uint16_t>(start + shown);
}

// Settles which page holds the highlight, draws its bars downwards and prepares the next scroll
// step of the selected text.
void DrawList(Menu* menu) {
  const DeviceRect area = DL_GetAvailableRect();
  const uint16_t height = DL_RectHeight(area);
  if (menu->highlighted < menu->firstShown) menu->firstShown = menu->highlighted;
  uint16_t fitting = CountFitting(menu, menu->firstShown, height);
  // The highlight stays on the page.
  while (menu->firstShown < menu->highlighted && fitting > 0 &&
         LastOfPage(menu, menu->firstShown, fitting) < menu->highlighted) {
    // The fit is counted again at each step because bars differ in height. With three equal bars
    // fitting, first 0 and highlight 4, the page ends at 2, then 3, then 4, so first stops at 2.
    ++menu->firstShown;
    fitting = CountFitting(menu, menu->firstShown, height);
  }
  gMenuItemsShown = fitting;
  int32_t y = area.topY;
  uint16_t drawn = 0;
  for (uint16_t i = menu->firstShown; i < menu->itemCount && drawn < fitting; ++i) {
    MenuItem* item = menu->items[i];
    if (item->hidden != 0) continue;
    const uint16_t h = BarHeight(item);
    // The bottom edge is inclusive: a bar of height 10 at y 20 covers 20 to 29.
    const DeviceRect r{area.topX, static_cast<int16_t>(y), area.bottomX, static_cast<int16_t>(y + h - 1)};
    const bool selected = i == menu->highlighted;
    DLEditText text{};
    text.text = item->text;
    text.font = kFont;
    text.firstChar = selected ? item->scrollOffset : 0;
    DLItemBar bar{};
    for (int g = 0; g < 4; ++g) bar.glyphs[g] = item->glyphs[g];
    bar.text = &text;
    bar.highlight = selected ? 1 : 0;
    DL_DrawItemBar(&bar, r);
    if (selected) {
      const uint16_t length = GetStringChars(item->text);
      const uint16_t start = text.firstChar;
      // A start other than 0 also counts as scrolling, so that the tail of the text, though it
      // fits, is followed by a return to the beginning.
      if (start != 0 || text.charsDrawn < length) {
        // The new offset takes effect at the next drawing, normally the one the timer brings
        // about; the zero test keeps a redraw from starting a second timer.
        item->scrollOffset = NextScrollStart(item->text, length, start, text.charsDrawn);
        if (menu->timer == 0) menu->timer = tsn_DeviceOps().DeviceCreateTimer(kMenuScrollMs, 0);
      } else {
        item->scrollOffset = 0;
      }
    }
    gMenuLastShown = i;
    ++drawn;
    y += h;
  }
}

EngineResult Draw(Node* node) {
  Menu* menu = AsMenu(node);
  DL_ClearDisplay();
  DL_DrawBackground();
  DL_DrawTitle(menu->title != nullptr ? menu->title->text : nullptr);
  DrawList(menu);
  DL_DrawScrollBar(kScrollBarBoth);
  DL_RefreshDisplay();
  return kEngineOk;
}

EngineResult Redraw(Node* node) { return Node_Draw(node); }

EngineResult RunHighlighted(Menu* menu) {
  // An empty menu, or a highlight past the end, is answered as success without a call.
  if (menu->itemCount == 0 || menu->highlighted >= menu->itemCount) return kEngineOk;
  const MenuItem* item = menu->items[menu->highlighted];
  if (item->function == nullptr) return kEngineOk;
  // The function may close the menu: nothing of it is used afterwards.
  return item->function(&menu->node, item->argument, item->data1, item->data2);
}

// Must run before the highlight moves, since it rewinds the scrolled text of the item being left.
void LeaveHighlight(Menu* menu) {
  StopTimer(menu);
  if (menu->highlighted < menu->itemCount) menu->items[menu->highlighted]->scrollOffset = 0;
}

uint16_t VisibleCount(const Menu* menu) {
  uint16_t visible = 0;
  for (uint16_t i = 0; i < menu->itemCount; ++i) visible = static_cast<uint16_t>(visible + (menu->items[i]->hidden == 0));
  return visible;
}

void Previous(Menu* menu) {
  if (menu->itemCount == 0) return;
  LeaveHighlight(menu);
  // At most one round is made, so a menu whose items are all hidden does not loop forever.
  for (uint16_t steps = 0; steps < menu->itemCount; ++steps) {
    if (menu->highlighted > 0) {
      --menu->highlighted;
      if (menu->highlighted < menu->firstShown) menu->firstShown = menu->highlighted;
    } else {
      menu->highlighted = static_cast<uint16_t>(menu->itemCount - 1);
      if (VisibleCount(menu) <= gMenuItemsShown) {
        menu->firstShown = 0;
      } else if (menu->firstShown == 0) {
        // The last page: back over (shown - 1) non-hidden items.
        menu->firstShown = menu->highlighted;
        // With 10 visible items and 4 shown, the wrap puts the highlight on 9 and walks back 3, so
        // the page starts at 6 and ends at the highlight.
        uint16_t back = gMenuItemsShown > 0 ? static_cast<uint16_t>(gMenuItemsShown - 1) : 0;
        while (back > 0 && menu->firstShown > 0) {
          --menu->firstShown;
          if (menu->items[menu->firstShown]->hidden == 0) --back;
        }
      }
    }
    if (menu->items[menu->highlighted]->hidden == 0) break;
  }
  Redraw(&menu->node);
}

void Next(Menu* menu) {
  if (menu->itemCount == 0) return;
  LeaveHighlight(menu);
  for (uint16_t steps = 0; steps < menu->itemCount; ++steps) {
    const uint16_t previous = menu->highlighted;
    ++menu->highlighted;
    if (menu->highlighted >= menu->itemCount) {
      menu->highlighted = 0;
      menu->firstShown = 0;
      // After the wrap the old last index no longer applies; leaving it set could make a further
      // step over hidden items scroll the page.
      gMenuLastShown = kMenuNoneShown;
    } else if (previous == gMenuLastShown) {
      // Leaving the last shown bar moves the page by one item; DrawList moves it further if the
      // new highlight still does not fit.
      ++menu->firstShown;
    }
    if (menu->items[menu->highlighted]->hidden == 0) break;
  }
  Redraw(&menu->node);
}

// The data word is the address of a softkey index from 0 to 2. A null address or larger index
// gives kEngineNoSoftkey, while a disabled softkey is accepted and does nothing.
EngineResult PressSoftkey(Menu* menu, uintptr_t data) {
  if (data == 0) return kEngineNoSoftkey;
  const uint32_t index = *reinterpret_cast<const uint32_t*>(data);
  if (index > 2) return kEngineNoSoftkey;
  const Softkey& softkey = menu->node.softkeys[index];
  if (softkey.enabled == 0) return kEngineOk;
  switch (softkey.command) {
    case kSoftkeyCommandBack:
      return Node_Pop(&menu->node, menu->node.popCount);
    case kCommandSelect:
    case kCommandOpen:
    case kCommandChoose:
      return RunHighlighted(menu);
    default:
      return kEngineOk;
  }
}

// For kClientNotify, param selects the notification; for every other event type a non-zero param
// means the event is ignored with kEngineOk.
EngineResult Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  Menu* menu = AsMenu(node);
  if (type == kClientNotify) {
    switch (param) {
      case kNotifyNewMessage:
        tsn_DeviceOps().DeviceSetNewMessageIndication(1, static_cast<int>(kClientNotify));
        return kEngineOk;
      case kNotifyToFront: {
        if (node->pending != 0) {
          const EngineResult again = RunHighlighted(menu);
          if (again != kEngineOk) return again;
        }
        // The front node is looked up only after the pending item has run, because that item may
        // have opened or closed nodes.
        Node* front = Navigator_Foreground();
        if (front != nullptr && front->pending == 0 && gNodeRedrawAllowed != 0) {
          const EngineResult drawn = Node_Draw(front);
          if (drawn != kEngineOk) return drawn;
        }
        // A cleared flag therefore suppresses just one redraw, unless an earlier return leaves it
        // as it was.
        gNodeRedrawAllowed = 1;
        return kEngineOk;
      }
      case kNotifyCovered:
        // Its expiry would reach the node in front; the draw in front again restarts it.
        StopTimer(menu);
        return kEngineOk;
      case kNotifyRunItem:
        return RunHighlighted(menu);
      default:
        return kEngineOk;
    }
  }
  if (param != 0) return kEngineOk;
  switch (type) {
    case kClientTimerExpired:
      // Another timer's expiry is not the menu's.
      if (!Node_OwnTimerExpired(&menu->timer, data)) return kEngineOk;
      return Redraw(node);
    case kClientStoreContext:
      StopTimer(menu);
      return Node_StoreContext(node);
    case kClientSoftkey:
      return PressSoftkey(menu, data);
    case kClientBack:
      Node_CancelLong(node);
      return kEngineOk;
    case kClientKeyUp:
    case kClientKeyLeft:
    case kClientKeyUpAlternative:
      Previous(menu);
      return kEngineOk;
    case kClientKeyDown:
    case kClientKeyRight:
    case kClientKeyDownAlternative:
      Next(menu);
      return kEngineOk;
    default:
      return Node_Answer(node, type, data);
  }
}

// Both initialise functions install this as the terminate step: the data words they set are plain
// values that the menu does not release.
EngineResult NoTerminate(Node*) { return kEngineOk; }

// Adapts Menu_Delete to the delete function Node_PresetKind takes; the null result reflects that
// the node is gone.
Node* DeleteNode(Node* node) {
  Menu_Delete(node);
  return nullptr;
}

// The note of a media kind the store holds none of.
EngineResult NoMediaNote(uint32_t title) {
  auto** lines = static_cast<DialogLineBlock**>(MemMgr_Allocate(sizeof(DialogLineBlock*)));
  uint16_t* text = lines != nullptr ? Node_CopyText(GetResourceString(kNoMediaLine)) : nullptr;
  DialogLineBlock* block = text != nullptr ? DialogLineBlock_New(kDialogLineNote, text) : nullptr;
  if (block == nullptr) {
    MemMgr_Deallocate(text);
    MemMgr_Deallocate(lines);
    return kEngineOutOfMemory;
  }
  lines[0] = block;
  // The request lives on the stack, so its address holds only for the duration of the push,
  // whereas the lines are on the engine heap.
  const DialogRequest request{kDialogKindInformation, GetResourceString(title), lines, 1, 1, 0};
  const EngineResult result = Navigator_Push(kRowDialog, reinterpret_cast<uintptr_t>(&request),
                                             reinterpret_cast<uintptr_t>(&gNoteAnswer));
  // After a successful push the lines are left to the dialog; only a failed push has them released
  // here.
  if (result != kEngineOk) {
    DialogLineBlock_Delete(block);
    MemMgr_Deallocate(lines);
  }
  return result;
}

}  // namespace

MenuItem* MenuItem_New(const uint16_t* text, NodeActionFunction function, uintptr_t argument) {
  auto* item = static_cast<MenuItem*>(MemMgr_Allocate(sizeof(MenuItem)));
  if (item == nullptr) return nullptr;
  *item = MenuItem{};
  item->text = Node_CopyText(text);
  if (item->text == nullptr) {
    MemMgr_Deallocate(item);
    return nullptr;
  }
  // A default for items made directly; Menu_Load overwrites all four glyph words from the
  // resource.
  item->glyphs[0] = kDLGlyphPresent;
  item->function = function;
  item->argument = argument;
  return item;
}

void MenuItem_Delete(MenuItem* item) {
  if (item == nullptr) return;
  MemMgr_Deallocate(item->text);
  MemMgr_Deallocate(item);
}

EngineResult Menu_New(Node** node) {
  if (node == nullptr) return kEngineNothingToActOn;
  *node = nullptr;
  auto* menu = static_cast<Menu*>(MemMgr_Allocate(sizeof(Menu)));
  if (menu == nullptr) return kEngineOutOfMemory;
  // The fresh block is not relied on to be zeroed, so the preset must come before anything reads
  // the fields.
  Menu_Preset(&menu->node);
  const EngineResult set = Menu_Set(&menu->node);
  if (set != kEngineOk) {
    MemMgr_Deallocate(menu);
    return set;
  }
  *node = &menu->node;
  return kEngineOk;
}

void Menu_Preset(Node* node) {
  Menu* menu = AsMenu(node);
  Node_PresetKind(node, kNodeKindMenu, DeleteNode, Menu_Load, Menu_MMI_Draw, Procedure);
  // Pointers are overwritten without being freed, so a loaded menu has to go through Menu_Reset
  // instead.
  menu->title = nullptr;
  menu->itemCount = 0;
  menu->firstShown = 0;
  menu->highlighted = 0;
  menu->items = nullptr;
  menu->word = 0;
  menu->timer = 0;
}

EngineResult Menu_Set(Node* node) {
  ResetListState(AsMenu(node));
  DL_Reset();
  return kEngineOk;
}

EngineResult Menu_Reset(Node* node) {
  Menu* menu = AsMenu(node);
  // The timer is stopped while its handle is still known, since the next call zeroes it. The
  // closing preset then drops the freed title pointer, so a second reset finds nothing to free.
  StopTimer(menu);
  ResetListState(menu);
  Menu_RemoveItems(node);
  if (menu->title != nullptr) {
    MemMgr_Deallocate(menu->title->text);
    MemMgr_Deallocate(menu->title);
  }
  Menu_Preset(node);
  return kEngineOk;
}

EngineResult Menu_Delete(Node* node) {
  if (node == nullptr) return kEngineOk;
  Menu_Reset(node);
  MemMgr_Deallocate(node);
  return kEngineOk;
}

EngineResult Menu_Load(Node* node, uint32_t row) {
  // Must come first, because node->resource, checked and used below as the table index, is read
  // only after it.
  const EngineResult loaded = Node_Load(node, row);
  if (loaded != kEngineOk) return loaded;
  if (node->resource >= kMenuResources) return kEngineRowNotServed;
  const MenuResource& resource = mrMenus[node->resource];
  auto* title = static_cast<MenuTitle*>(MemMgr_Allocate(sizeof(MenuTitle)));
  if (title == nullptr) return kEngineOutOfMemory;
  title->text = Node_CopyText(GetResourceString(resource.title));
  if (title->text == nullptr) {
    MemMgr_Deallocate(title);
    return kEngineOutOfMemory;
  }
  for (int i = 0; i < 4; ++i) title->words[i] = resource.words[i];
  Menu_SetTitleBar(node, title);
  // On a failure part way, the title and the items added so far stay attached to the node, and
  // Menu_Delete releases them.
  for (uint16_t i = 0; i < resource.itemCount && i < kMenuSlots; ++i) {
    const MenuResourceItem& slot = resource.items[i];
    MenuItem* item = MenuItem_New(GetResourceString(slot.text), slot.function, slot.argument);
    if (item == nullptr) return kEngineOutOfMemory;
    for (int g = 0; g < 4; ++g) item->glyphs[g] = slot.glyphs[g];
    if (Menu_AddItem(node, item) != kEngineOk) {
      MenuItem_Delete(item);
      return kEngineOutOfMemory;
    }
  }
  return kEngineOk;
}

EngineResult Menu_Initialise(Node* node, uintptr_t value, uintptr_t value2) {
  Menu* menu = AsMenu(node);
  // Only items already present receive the words, so the menu has to be loaded before this.
  for (uint16_t i = 0; i < menu->itemCount; ++i) {
    menu->items[i]->data1 = value;
    menu->items[i]->data2 = value2;
  }
  node->terminate = NoTerminate;
  return kEngineOk;
}

EngineResult MediaLibrary_Initialise(Node* node, uintptr_t, uintptr_t) {
  Menu* menu = AsMenu(node);
  static constexpr uint8_t kKinds[] = {kFsKindPicture, kFsKindAnimation, kFsKindMelody};
  // The kinds go by position, picture, animation, melody, so the resource's first three items must
  // keep that order; CountMedia receives the value as its kind.
  for (uint16_t i = 0; i < 3 && i < menu->itemCount; ++i) menu->items[i]->data1 = kKinds[i];
  node->terminate = NoTerminate;
  return kEngineOk;
}

EngineResult Menu_MMI_Draw(Node* node) { return Draw(node); }

EngineResult Menu_AddItem(Node* node, MenuItem* item) {
  if (item == nullptr) return kEngineOutOfMemory;
  Menu* menu = AsMenu(node);
  auto** grown = static_cast<MenuItem**>(
      MemMgr_Reallocate(menu->items, static_cast<uint32_t>(sizeof(MenuItem*) * (menu->itemCount + 1u))));
  // The menu's pointer and count change only after this test, so a failed append leaves both as
  // they were.
  if (grown == nullptr) return kEngineOutOfMemory;
  menu->items = grown;
  menu->items[menu->itemCount++] = item;
  return kEngineOk;
}

// The first shown and highlighted indices are left alone; Menu_Reset has already zeroed them by
// the time it calls this.
void Menu_RemoveItems(Node* node) {
  Menu* menu = AsMenu(node);
  for (uint16_t i = 0; i < menu->itemCount; ++i) MenuItem_Delete(menu->items[i]);
  MemMgr_Deallocate(menu->items);
  menu->items = nullptr;
  menu->itemCount = 0;
}

EngineResult Menu_RemoveItem(Node*, uint16_t) { return kEngineOk; }

EngineResult Menu_SetTitleBar(Node* node, MenuTitle* title) {
  Menu* menu = AsMenu(node);
  // Setting the record already held must not free it, hence the comparison. A null title simply
  // removes the old one.
  if (menu->title != nullptr && menu->title != title) {
    MemMgr_Deallocate(menu->title->text);
    MemMgr_Deallocate(menu->title);
  }
  menu->title = title;
  return kEngineOk;
}

EngineResult CountMedia(Node*, uintptr_t, uintptr_t kind, uintptr_t) {
  uint32_t row = 0, title = 0;
  switch (kind) {
    case kFsKindPicture: row = kRowGalleryPictures, title = kNoPicturesTitle; break;
    case kFsKindAnimation: row = kRowGalleryAnimations, title = kNoAnimationsTitle; break;
    case kFsKindMelody: row = kRowGalleryMelodies, title = kNoMelodiesTitle; break;
    default: return kEngineMediaNotSupported;
  }
  // The request is on the heap because it goes with the gallery node when the push succeeds; on a
  // failed push or an empty store it is freed here.
  auto* request = static_cast<GalleryRequest*>(MemMgr_Allocate(sizeof(GalleryRequest)));
  if (request == nullptr) return kEngineOutOfMemory;
  *request = GalleryRequest{};
  request->mediaKind = static_cast<uint8_t>(kind);
  if (FS_HowManyFiles(static_cast<uint8_t>(kind), kFsListAll) != 0) {
    const EngineResult pushed = Navigator_Push(row, reinterpret_cast<uintptr_t>(request), 0);
    if (pushed != kEngineOk) MemMgr_Deallocate(request);
    return pushed;
  }
  MemMgr_Deallocate(request);
  return NoMediaNote(title);
}
