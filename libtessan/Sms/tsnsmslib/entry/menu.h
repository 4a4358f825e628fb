// The record of a Menu node (kind 3): a title and a list of items, each
// with its text, item-bar glyphs, function, argument and two data words
// given by the menu's initialise function.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

struct MenuItem {
  const uint16_t* text;
  uint32_t glyphs[4];  // item bar: left outer, left inner, right inner, right outer
  uint8_t hidden;
  uint16_t scrollOffset;
  NodeActionFunction function;  // called with (menu, argument, data1, data2)
  uintptr_t argument;
  uintptr_t data1;
  uintptr_t data2;
};

struct MenuTitle {
  const uint16_t* text;
  uint32_t words[4];
};

struct Menu {
  Node node;
  MenuTitle* title;
  uint16_t count;
  uint16_t first;        // first shown item
  uint16_t highlighted;
  MenuItem** items;
  uint32_t word;
  uint8_t timer;  // scroll timer handle, 0 for none
};

inline Menu* AsMenu(Node* node) { return reinterpret_cast<Menu*>(node); }

// Appends an item (the menu takes it); 0, or 1 when the heap is exhausted.
EngineResult Menu_AddItem(Node* menu, MenuItem* item);
// Frees every item and the item array.
void Menu_RemoveItems(Node* menu);
