// What the drawables ask of the display list and of the page layout that
// sits above them. The display list and the layout install their entries
// at init; until then each entry does the least its callers need.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

struct LayoutNeighbours {
  // The margins (pixels taken by floating boxes) on the left and right of
  // a line at y; none by default.
  void (*DispListLineMargins)(HZN32MID list, int16_t y, int16_t* left, int16_t* right) =
      [](HZN32MID, int16_t, int16_t* left, int16_t* right) {
        *left = 0;
        *right = 0;
      };
  // Fills a box with the page background.
  void (*FillBackground)(int16_t x, int16_t y, int16_t width, int16_t height) = [](int16_t, int16_t, int16_t,
                                                                                   int16_t) {};
  // Appends a drawable to a display list; its index, -1 when it was not
  // taken (the caller then releases it).
  int (*DispListAppend)(HZN32MID list, HZN32MID drawable) = [](HZN32MID, HZN32MID) { return -1; };
  // The display list's link colour; 0 when it has none.
  int (*DispListLinkColour)(HZN32MID list, uint32_t* colour) = [](HZN32MID, uint32_t*) { return 0; };
  // Raises the display list's largest tab index to the value.
  void (*DispListRaiseTabIndex)(HZN32MID list, int32_t tabIndex) = [](HZN32MID, int32_t) {};
  // Releases what a display list record holds (a select's options, an
  // input's suggestions).
  void (*DispListClear)(void* list) = [](void*) {};
  // Releases an image context and an image-store entry.
  void (*ImageCtxDiscard)(HZN32MID context) = [](HZN32MID) {};
  void (*ImageStoreRelease)(HZN32MID image) = [](HZN32MID) {};
  // Destroys a text entry.
  void (*EntryDestroy)(HZN32MID entry) = [](HZN32MID) {};
  // Records an element's "id" (and "name") as a fragment target.
  void (*DispListAddFragment)(HZN32MID list, uint32_t element) = [](HZN32MID, uint32_t) {};
  // Records the drawable at an index as the page's back sound.
  void (*DispListSetBackSound)(HZN32MID list, int index) = [](HZN32MID, int) {};
  // The text content of an element as a new string handle; none.
  HZN32MID (*ElementText)(uint32_t element, int preformatted) = [](uint32_t, int) -> HZN32MID { return nullptr; };
  // Whether an element carries an attribute.
  int (*ElementHasAttribute)(uint32_t element, const char* name) = [](uint32_t, const char*) { return 0; };
  // The display list's drawables: their count and the one at an index.
  int (*DispListCount)(HZN32MID list) = [](HZN32MID) { return 0; };
  HZN32MID (*DispListItem)(HZN32MID list, int index) = [](HZN32MID, int) -> HZN32MID { return nullptr; };
  // The focused drawable's index, -1 none; focusing an index and then
  // stepping by a key (210 up, 211 down, 0 none).
  int (*DispListFocusIndex)(HZN32MID list) = [](HZN32MID) { return -1; };
  void (*DispListFocusAt)(HZN32MID list, int index, int key) = [](HZN32MID, int, int) {};
  // The page's scroll offset (the top of the visible area in page
  // coordinates) and height; scrolls so that a band of the page is shown.
  int32_t (*DispListVisibleTop)(HZN32MID list) = [](HZN32MID) -> int32_t { return 0; };
  int32_t (*DispListVisibleHeight)(HZN32MID list) = [](HZN32MID) -> int32_t { return 0x7FFF; };
  void (*DispListShowBand)(HZN32MID list, int32_t top, int32_t bottom) = [](HZN32MID, int32_t, int32_t) {};
  // Redraws the page.
  void (*DispListRedraw)(HZN32MID list) = [](HZN32MID) {};
  // Starts and stops a string's blinking with the window manager.
  void (*BlinkStart)(HZN32MID drawable) = [](HZN32MID) {};
  void (*BlinkStop)(HZN32MID drawable) = [](HZN32MID) {};
};

const LayoutNeighbours& layout_Neighbours();
void layout_InstallNeighbours(const LayoutNeighbours& neighbours);
