// List selects (a select element with its own small display list of
// options), list items, options, check boxes and radio buttons, and the
// marker texts of ordered lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/list_marker.h"
#include "platform/browserkit/wbxml_reader.h"

// Select kinds (selectKind) and item marker kinds (markerKind).
inline constexpr uint32_t kMarkerDecimal = 1;
inline constexpr uint32_t kMarkerLowerRoman = 2;
inline constexpr uint32_t kMarkerUpperRoman = 3;
inline constexpr uint32_t kMarkerLowerAlpha = 4;
inline constexpr uint32_t kMarkerUpperAlpha = 5;
inline constexpr uint32_t kMarkerBullet = 6;
inline constexpr uint32_t kSelectDefault = 7;
inline constexpr uint32_t kSelectList = 8;
inline constexpr uint32_t kSelectMultiple = 9;
inline constexpr uint32_t kSelectMultipleFollow = 10;
inline constexpr uint32_t kSelectPopup = 11;
inline constexpr uint32_t kSelectRadio = 12;
inline constexpr uint32_t kSelectDefaultOther = 14;
inline constexpr uint32_t kMarkerNone = 17;
inline constexpr uint32_t kSelectAlpha = 18;

// The select's part of a kTypeListSelect drawable.
struct ListSelect {
  DisplayList options;  // each a kTypeListItem; its focus is the focused option
  uint8_t open;         // 1 while shown as a pop-up
  uint8_t pad;
  int16_t savedFocus;  // the option focused when the list was last confirmed
  uint32_t selectKind;
  WbxmlPos element;
  WbxmlPos form;
  uint32_t focusColour;
  int16_t inPlace;  // not 0: never moved as a pop-up
  int16_t pad2;
};
static_assert(sizeof(ListSelect) <= sizeof(ListSelectData));
static_assert(offsetof(ListSelect, options) == 0);

// The select's part; null (after the kind's assertion) for another kind.
ListSelect* ListSelectOf(HZN32MID drawable);

// What the layout hands over for a select: its kind, width, form and the
// page's link colour.
struct ListSelectSetup {
  uint32_t selectKind = kSelectDefault;
  int16_t width = 0;
  WbxmlPos form = 0;
  uint32_t focusColour = 0;
  int16_t inPlace = 0;
};
// First step of a select's creation: the part set up with an empty option
// list, focusable. ListSelectFinish after the layout filled the options:
// the options' focus becomes the confirmed one; a select without options
// is not focusable, one with options registers its element with the page.
void ListSelectCreate(HZN32MID drawable, const ListSelectSetup& setup);
void ListSelectFinish(HZN32MID drawable, HZN32MID page);

// What the layout hands over for a list item, an option, a check box or a
// radio button.
struct ListItemSetup {
  uint32_t listMarkerKind = 0;  // the list's marker kind, or the select's kind for options
  int16_t counter = 0;
  uint32_t group = 0;  // the enclosing list's group value (options)
  WbxmlPos form = 0;
  HZN32MID name = nullptr;  // the control's "name" (copied)
  int isLink = 0;
  int disabled = 0;
  int checked = 0;  // from the form value lookup
  TextStyle style{};
  uint32_t linkColour = 0;
  uint32_t value = 0;
};
// Fills the item's part and its marker run; the page registers focusable
// controls' elements.
void ListItemCreate(HZN32MID drawable, const ListItemSetup& setup, HZN32MID page);

// The open flag of a select, 0 for others; whether it is not an open select.
int ListSelectOpenFlag(HZN32MID drawable);
int ListSelectIsClosed(HZN32MID drawable);
// Opens or closes the option list; the new open flag.
int ListSelectToggle(HZN32MID drawable);
// The select action: places a closed pop-up against the viewport, then
// toggles; the new open flag.
int ListSelectActivate(HZN32MID drawable, const DispViewport* viewport);
// The pop-up's top on the screen for a select at top (screen), of height,
// in a viewport of viewportHeight, with an option list of listHeight.
int16_t ListSelectPopupTop(int32_t top, int32_t height, int32_t viewportHeight, int32_t listHeight);

// Keys on an open list; 1 used. change: a height change; follow: the
// focused option's target is to be followed; close: the list closed;
// focusMove: the focus of the page is to be redrawn.
int ListSelectHandleKey(HZN32MID drawable, uint32_t code, int* change, int* follow, int* close, int* focusMove);

// The soft key's label (a new string handle; none).
HZN32MID ListSelectSoftkeyLabel(HZN32MID drawable, int softkey);
// The action code of the select: 506 closed, 0 with no focused option,
// else that of the focused option.
int ListSelectFocusedLabel(HZN32MID drawable);

// The group of a list item, option, check box or radio button, with its
// marker kind; 0 and 0 for other kinds.
uint32_t ListItemMarkerKind(HZN32MID drawable, uint32_t* markerKind);
// The mark an option of a list of a kind shows: kSelectRadio or
// kSelectMultiple for a glyph, else the kind as the item keeps it.
uint32_t ListItemMarkKind(uint32_t listMarkerKind, int isLink);
// The radio behaviour: an option of the group, or a radio button of the
// group with the name, is unchecked.
void ListItemUncheckGroup(HZN32MID drawable, uint32_t group, HZN32MID name);
// The value submitted for a control (a new string handle; none): with the
// value flag its "value" attribute; else, or when it has none and the
// number flag is given, its counter in decimal.
HZN32MID ListItemValue(HZN32MID drawable, int valueFlag, int numberFlag);
// The element's "name" (a new string handle in name) and the bound
// variable's value from the variables (a new string handle in value), the
// scoped one in scoped mode; 1 when the element has a name.
int ListItemBindName(HZN32MID variables, uint16_t scope, WbxmlPos element, HZN32MID* name, HZN32MID* value,
                     int scoped);
