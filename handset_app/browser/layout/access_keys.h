// The page's access keys: the twelve key slots ("0"-"9", "*", "#") an
// element, a label's target or a numbered option takes while the page is
// laid out, label targets resolved once the display list exists, and the
// key lookup.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/layout/layout_walk.h"

struct DisplayList;
struct LayoutNeighbours;
struct StyleContext;

inline constexpr int kAccessKeySlots = 12;
inline constexpr int kAccessKeyInvalid = 12;
// A slot a label keeps for the element it names, not yet found.
inline constexpr uint32_t kAccessKeyReserved = 1;

// The access-key block of a layout (the layout state's page-wide block).
struct AccessKeyBlock {
  uint32_t slots[kAccessKeySlots];
  KitMID myFors[kAccessKeySlots];
};

// "*" 10, "#" 11, else the character minus "0".
int AccessKeyIndex(int character);
// A token of exactly one "0"-"9", "*" or "#"; anything else 12.
int AccessKeyTokenIndex(const char* start, const char* end);
// 1 when the slot was (testing: is) free; a label's slot gets 1 and the
// for handle (one use added), else the element.
int AccessKeyAssign(int slot, AccessKeyBlock* keys, HZN32MID forHandle, uint32_t element, int testOnly);
// Parses a key value (given, else the element's, else the other
// element's) into the slots; releases the value and the for handle.
int AccessKeyParse(AccessKeyBlock* keys, HZN32MID forHandle, uint32_t element, uint32_t otherElement,
                   HZN32MID value, int keyCharacter, const StyleContext* context);
int AccessKeyForLabel(AccessKeyBlock* keys, HZN32MID forHandle, uint32_t element, uint32_t otherElement,
                      const StyleContext* context);
int AccessKeyForKey(AccessKeyBlock* keys, uint32_t element, uint32_t otherElement, int keyCharacter,
                    const StyleContext* context);
// The walk's entry for every element in layout mode.
void AccessKeyForElement(HZN32MID list, ElementRef element, LayoutGlobals* g);
// Resolves the labels' slots over the list's drawables and copies the
// slots into the list.
void AccessKeysResolve(DisplayList* dl, AccessKeyBlock* keys, const StyleContext* context);
void AccessKeysMerge(AccessKeyBlock* into, const AccessKeyBlock* from);
void AccessKeysClear(AccessKeyBlock* keys);
void AccessKeysRelease(AccessKeyBlock* keys);
// 1 when the element is nonzero and holds the key's slot.
int AccessKeyMatches(const uint32_t* slots, uint32_t element, int keyCharacter);

// The layout state's block, made (cleared) when it has none; null when
// there is no room.
AccessKeyBlock* LayoutAccessKeys(LayoutGlobals* g);
// Releases the layout state's block and its handles.
void LayoutAccessKeysFree(LayoutGlobals* g);
// The list's resolved slot values (12), null when it has none.
const uint32_t* DispListAccessSlots(const DisplayList* dl);

// Sets the walk's row of the marker kind (103).
void AccessKeysHandlersInstall();

// The page's labels resolved once it is laid out and the slots copied
// into the list (none without a block); the layout state's block freed.
void LayoutAccessKeysResolve(DisplayList* dl, LayoutGlobals* g);
// A list item's own access keys.
void ListItemAccessKeys(LayoutGlobals* g, WbxmlPos element);

// Fills the neighbour entry the access keys answer (key lookups).
void AccessKeysFillNeighbours(LayoutNeighbours* n);
