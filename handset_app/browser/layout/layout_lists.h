// Lists and expanded selects in the flow: the list style of ul, dir,
// menu, ol and dl, the item numbers, bullet images, the room markers take,
// the indents of nested lists, list items (li, dd, option), selects as one
// pop-up control or as an expanded list of options, fieldsets and
// optgroups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/layout_walk.h"
#include "handset_app/browser/markup/style/style_lookup.h"

inline constexpr uint8_t kKindUnorderedList = 70;  // ul, dir, menu
inline constexpr uint8_t kKindOrderedList = 71;
inline constexpr uint8_t kKindDefinitionList = 73;
inline constexpr uint8_t kKindOptionGroup = 77;
inline constexpr uint8_t kKindFieldset = 26;

// The list type of a definition list, and the room its items keep.
inline constexpr int32_t kListTypeDefinition = 17;
inline constexpr int16_t kDefinitionListIndent = 13;

// Device icon codes of the bullets.
inline constexpr int kBulletDisc = 24;
inline constexpr int kBulletCircle = 23;
inline constexpr int kBulletSquare = 18;
inline constexpr int kBulletNone = 173;

// The list type of a list element from list-style-type (else its type
// attribute): given tells whether there was a value, glyph the bullet's
// icon code (0 none), inherit whether the value was "inherit" (then the
// current type is kept).
int32_t ListStyleTypeParse(const StyleContext* context, WbxmlPos element, int* given, int* glyph, int* inherit,
                           int32_t defaultType, int32_t currentType);

// An image value of a property ("localsrc(...)", "url(...)" or a bare URL)
// as an image-store handle with a use for the caller; found tells whether
// the value had a function form, type the content type of a requested
// picture. A localsrc name is a device icon first; otherwise the picture
// is requested, unless images are switched off and the caller does not
// force it.
HZN32MID ImageValueLoad(WbxmlPos element, LayoutGlobals* g, const char* property, int force, int* found,
                        const char** type = nullptr);
// A device icon (by localsrc name, else by code) as an image-store handle
// with a use for the caller; none for an unknown name or a missing icon.
HZN32MID LocalIconImage(const char* name, int code);
// The bullet of a list: its list-style-image, else the glyph's icon (the
// disc when asked for the default and no glyph is given).
HZN32MID ListBulletImage(WbxmlPos element, LayoutGlobals* g, int useDefault, int glyph);

// The room a list keeps for its markers (13 for dl, else its widest
// marker).
int16_t ListIndent(ElementRef element, LayoutGlobals* g);
// The widest item of a list or select: the marker only, or the item's
// content with the option insets; the state is put back when asked.
int16_t OptionListWidth(ElementRef element, LayoutGlobals* g, int markerOnly, int restore);
// Moves the left edge in by the list indent while it is left of the
// middle of the display; past it the markers go inside.
void ListIndentStep(HZN32MID list, LayoutGlobals* g);
// The item number and the option access-key digit after an item.
void ListItemNumberNext(LayoutGlobals* g);

// A select's presentation: 11 pop-up, 12 radio, 8 list, 9 multiple, 18
// alphabetic, else 7 (14 on a display list of another kind).
int32_t SelectTypeParse(const StyleContext* context, WbxmlPos element, int inForm, int popupContext, int listKind);
// Whether a select has a size attribute or is of type "spin".
int SelectPresentationAttrs(const StyleContext* context, WbxmlPos element);
// The option list of an expanded select: the options' positions in
// document order (optgroups walked into), its form and whether it is
// multiple, in a document handle; none without options or memory.
struct SelectOptionRecord {
  uint32_t count;
  uint32_t multiple;
  WbxmlPos form;
  WbxmlPos select;
  // count positions follow.
};
HZN32MID SelectOptionList(ElementRef select, LayoutGlobals* g, int multiple, WbxmlPos form);
// A select laid out as its presentation asks: a pop-up drawable, or its
// options as an expanded list.
void SelectLayout(ElementRef select, HZN32MID list, LayoutGlobals* g);
// A fieldset or optgroup at its start or end: its line, label and frame.
void FieldsetStart(HZN32MID list, ElementRef element, LayoutGlobals* g, int atStart);

// Sets the rows of the list kinds (70-77, fieldsets) in the walk's table.
void LayoutListHandlersInstall();
