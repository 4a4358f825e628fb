// The item list of a Menu node.
#include "libtessan/Sms/tsnsmslib/entry/menu.h"

#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

// Grows a menu's item array by one slot per append, copying the old pointers into a new block, and
// empties it again.
EngineResult Menu_AddItem(Node* node, MenuItem* item) {
  Menu* menu = AsMenu(node);
  if (menu == nullptr || item == nullptr || menu->count == 0xFFFF) return kEngineOutOfMemory;
  auto** items = static_cast<MenuItem**>(MemMgr_Allocate(sizeof(MenuItem*) * (menu->count + 1u)));
  if (items == nullptr) return kEngineOutOfMemory;
  for (uint16_t i = 0; i < menu->count; ++i) items[i] = menu->items[i];
  items[menu->count] = item;
  // The old array is released only after the copy, so a failed allocation leaves the menu's list
  // unchanged.
  MemMgr_Deallocate(menu->items);
  menu->items = items;
  ++menu->count;
  return kEngineOk;
}

// The counters return to zero together with the array.
void Menu_RemoveItems(Node* node) {
  Menu* menu = AsMenu(node);
  if (menu == nullptr) return;
  for (uint16_t i = 0; i < menu->count; ++i) MemMgr_Deallocate(menu->items[i]);
  MemMgr_Deallocate(menu->items);
  menu->items = nullptr;
  menu->count = 0;
  menu->first = 0;
  menu->highlighted = 0;
}
