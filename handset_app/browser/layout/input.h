// Input drawables: a text-entry field and the run that shows its text.
// What the field records when it is made, the entry settings the markup
// gives, switching between browsing and editing, the keys shared between
// the entry, the suggestion list and focus moves, and keeping the cursor
// line in view.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/markup/style/style_lookup.h"

struct DisplayList;

// editFlags of an input.
inline constexpr uint8_t kInputEditing = 0x01;
inline constexpr uint8_t kInputLineMoved = 0x02;
inline constexpr uint8_t kInputHttpsAsProxy = 0x04;
inline constexpr uint8_t kInputFileData = 0x08;
// A textarea that grows with its text.
inline constexpr uint8_t kInputGrows = 0x10;

// The clear colour index of a field's background.
inline constexpr int kInputClearColour = 128;
// The key event an idle field gets before it is switched to editing.
inline constexpr uint32_t kInputActivateKey = 212;
// Window flags while a field is edited and after.
inline constexpr uint16_t kInputWindowEditing = 4;
inline constexpr uint16_t kInputWindowBrowsing = 1;
// The creator values of a field's entry.
inline constexpr int16_t kInputCreatorValue = 100;

// A rectangle of the screen (the focus rectangle of a field).
struct InputRect {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
};

// The arguments of EntryCreate the markup gives a field.
struct InputEntrySettings {
  uint16_t flags = 0;
  uint32_t fieldTypeKey = 0;  // 1 a phone-number field
  std::string format;
  std::string name;
  int16_t maxLength = -1;     // -1 the entry's own cap
};

// The settings of an element's field (attributes through the neighbour
// table, style properties through the context when there is one).
InputEntrySettings InputEntrySettingsOf(WbxmlPos element, const StyleContext* context);
// Creates the field's entry and activates it; kNoMID when it cannot.
HZN32MID InputEntryCreate(WbxmlPos element, const StyleContext* context);
// Fills a new input drawable for its element and lays its text out; the
// height.
int16_t InputCreate(LayoutPen* pen, HZN32MID drawable, HZN32MID list);

// The select action on a focused field: 1 when the whole window wants
// a refresh (the field is not editing afterwards).
int InputActivate(HZN32MID drawable, const InputRect* focus);
// Switches editing on or off.
void InputToggleEdit(HZN32MID drawable, const InputRect* focus, int16_t* heightChange);
// A key (class 1) or character (class 2) event: 1 used. focusMove is -1
// or +1 when the focus should leave the field.
int InputHandleEvent(HZN32MID drawable, uint16_t eventClass, uint32_t code, int16_t* heightChange, int* relayout,
                     int* focusMove, const StyleContext* context);
// The form reset of a field: its initial text (none for a file-data
// field without a value of its own) set again and laid out; the height
// change.
int16_t InputReset(const DisplayList* list, HZN32MID drawable);
// Lays the field's text out again from its entry.
void InputRelayout(HZN32MID drawable, int16_t* heightChange, int* relayout);
// Records the cursor's line and position; sets kInputLineMoved when the
// cursor went to another line with the line count unchanged. The line.
int32_t InputTrackCursor(HZN32MID drawable);
// Keeps the cursor line among the field's visible lines.
void InputScrollToCursor(HZN32MID drawable);
// The y of the cursor line; -1 for other kinds.
int32_t InputCursorY(HZN32MID drawable);
// The name of the entry's current mode as a new string handle, or kNoMID.
HZN32MID InputCurrentMode(HZN32MID drawable);
// Whether a field is being edited (a list select: whether it is open).
int InputIsEditing(HZN32MID drawable);
// The distance between two lines of a field's text.
int16_t InputLineStep(HZN32MID drawable);
// The height of a growing field with that many text lines of a font
// whose "W" is charHeight high: a row more than its lines.
int16_t InputGrownHeight(int16_t charHeight, int lines);
// The least layout of a field's text: its run broken inside the field's
// insets; a field not yet sized takes one line (or "rows" lines) of the
// room left on the line. The height change.
int16_t layout_InputTextLayout(HZN32MID drawable, HZN32MID text);
