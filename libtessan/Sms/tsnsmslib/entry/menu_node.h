// The menu node (kind 3): a title and a list of item bars built from the
// menu resources, a highlight moved with the navigation keys (hidden items
// skipped, wrapping at both ends), the highlighted item's text scrolled on
// a one-second timer when it does not fit, and the highlighted item's
// function run by a select softkey. The media library's item function
// CountMedia opens the gallery of a kind, or a note when there is none.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

inline constexpr uint32_t kMenuResources = 21;
inline constexpr uint32_t kMenuSlots = 13;
inline constexpr uint16_t kMenuNoneShown = 0xFFFF;
// The smallest height of an item bar.
inline constexpr uint16_t kMenuItemMinHeight = 8;
inline constexpr uint32_t kMenuScrollMs = 1000;

struct MenuResourceItem {
  uint32_t text;
  uint32_t glyphs[4];
  NodeActionFunction function;
  uintptr_t argument;
};

struct MenuResource {
  uint32_t title;
  uint32_t words[4];
  uint16_t itemCount;
  MenuResourceItem items[kMenuSlots];
};

// The menu resources (generated from data/tsn/menus.tsv).
extern const MenuResource mrMenus[kMenuResources];

// The title: its text (owned) and the resource's four words.
struct MenuTitle {
  uint16_t* text;
  uint32_t words[4];
};

// An item: its text (owned), the glyph words of its bar, whether it is
// hidden, the first character shown of a scrolling text, and the function
// run with (menu, argument, data1, data2).
struct MenuItem {
  uint16_t* text;
  uint32_t glyphs[4];
  uint8_t hidden;
  uint16_t scrollOffset;
  NodeActionFunction function;
  uintptr_t argument;
  uintptr_t data1;
  uintptr_t data2;
};

struct Menu {
  Node node;
  MenuTitle* title;
  uint16_t itemCount;
  uint16_t firstShown;
  uint16_t highlighted;
  MenuItem** items;
  uint32_t word;
  uint8_t timer;  // the scroll timer's handle, 0 for none
};

// The list state of the last drawing: the items shown and the index of
// the last one (kMenuNoneShown after a wrap to the top).
extern uint16_t gMenuItemsShown;
extern uint16_t gMenuLastShown;

EngineResult Menu_New(Node** node);
void Menu_Preset(Node* node);
EngineResult Menu_Set(Node* node);
EngineResult Menu_Reset(Node* node);
EngineResult Menu_Delete(Node* node);
EngineResult Menu_Load(Node* node, uint32_t row);
EngineResult Menu_Initialise(Node* node, uintptr_t value, uintptr_t value2);
EngineResult MediaLibrary_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult Menu_MMI_Draw(Node* node);

// A new item on the engine heap with a copy of `text` (an empty text for
// null), the resource item's glyph words; null when out of memory.
MenuItem* MenuItem_New(const uint16_t* text, NodeActionFunction function, uintptr_t argument);
void MenuItem_Delete(MenuItem* item);
// Appends an item, which the menu owns from then on; 1 when out of memory
// (the item stays the caller's).
EngineResult Menu_AddItem(Node* node, MenuItem* item);
void Menu_RemoveItems(Node* node);
EngineResult Menu_RemoveItem(Node* node, uint16_t index);
// Replaces the title record (the menu owns the new one); 0.
EngineResult Menu_SetTitleBar(Node* node, MenuTitle* title);

// The media library's item: the gallery of stored items of `kind` (5
// pictures, 7 animations, 6 melodies), or an information note when the
// store holds none; 1 when out of memory.
EngineResult CountMedia(Node* menu, uintptr_t argument, uintptr_t kind, uintptr_t unused);
