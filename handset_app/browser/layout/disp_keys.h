// Keys on a display list: focus moves and line scrolling, page and
// home/end scrolling, activation, access keys and the tab order.
#pragma once

#include <cstdint>

#include "handset_app/browser/layout/display_list.h"

// The upper half: 1 used, 0 not used (the window manager acts), -1
// refused; the lower half: a value for the caller.
struct DispResult {
  int used;
  int value;
};

// Bit 31 of a key code: the repeated delivery of a held key.
inline constexpr uint32_t kKeyHeld = 0x80000000u;

DispResult DispListHandleEvent(DisplayList* dl, int16_t eventClass, uint32_t code);
void DispListSetKeyDirection(DisplayList* dl, int16_t eventClass, int key);
int DispListLineScroll(DisplayList* dl, int key, int navigate);
void DispListStepInFocus(DisplayList* dl, int key, int navigate);
DispResult DispListActivateFocus(DisplayList* dl);
int DispListFindAccessKey(const DisplayList* dl, int key);
DispResult DispListAccessKey(DisplayList* dl, int key);
int DispListNextTabIndex(DisplayList* dl);
void DispListMarqueeReset(DisplayList* dl);
// Starts the focus marquee for a multi-line text or a marquee; 1 used.
int DispListMarqueeOnFocus(DisplayList* dl, int index, int key);
// Moves the focus to the next link whose text begins with one of the
// key's letters; the key is refused when none does.
int DispListJumpToLetter(DisplayList* dl, int key);
// Scrolls so that the focused input's cursor line is in view; 1 when the
// offset changed.
int DispListShowInput(DisplayList* dl);
// Whether the focused drawable is an input being edited.
int DispListFocusInEntry(const DisplayList* dl);

// The action codes of the focused drawable for the soft keys.
inline constexpr int kActionSelect = 506;
inline constexpr int kActionToggle = 507;
inline constexpr int kActionEdit = 508;
inline constexpr int kActionChoose = 509;
int DispListActionCode(DisplayList* dl, int level);
// The first drawable, not disabled and of the type (0 any), whose element's
// attribute ("name" or "id") equals the text; -1 none.
int DispListFindByName(const DisplayList* dl, const char* name, uint32_t type, const char* attribute);
// The submit (reset 0) or reset (1) control of an element: its form, or a
// hidden control's word; 1 when found.
int DispListFormOf(const DisplayList* dl, WbxmlPos element, int reset, WbxmlPos* form, uint32_t* word);
// Window-manager event class 16: not handled.
void DispListOtherEvent(DisplayList* dl, uint32_t code);
