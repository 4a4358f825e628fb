// The suggestion list under a named text input: the remembered values of
// its name, filtered by what was typed, opened, moved through and taken.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/layout/input.h"

// The input data's autofill flags.
inline constexpr uint8_t kAutofillAbove = 0x01;      // the list is shown above the field
inline constexpr uint8_t kAutofillFocusRect = 0x02;  // the field has its focus rectangle

// The porting layer's glyphs beside an empty field with suggestions.
// A list needs more room than this beside the field.
inline constexpr int16_t kAutofillMinRoom = 20;

// Loads the suggestions for the field's name, clears the mask and filters.
void AutofillLoad(HZN32MID input);
// Shows the suggestions that match the typed text; vanished set when one
// shown before is now hidden.
void AutofillFilter(HZN32MID input, int* vanished);
// Opens the list when the field has its focus rectangle; 1 when open.
int AutofillOpen(HZN32MID input);
// Closes the list, the focused suggestion replacing the field's text when
// take is set (redraw then set); 1 when it was open.
int AutofillClose(HZN32MID input, int take, int* redraw);
int AutofillIsOpen(HZN32MID input);
int AutofillHasFocus(HZN32MID input);
// The list's share of a field's key events; used set when it took one.
void AutofillHandleEvent(HZN32MID input, uint16_t eventClass, uint32_t code, int* used);
// Places the list below or above the field in a view of the given height.
void AutofillPlaceList(HZN32MID input, const InputRect* field, int closeFirst, int16_t viewHeight);
// Draws the field's suggestion glyph with its right edge at x.
void AutofillDrawIndicator(HZN32MID input, const InputRect* field, int16_t viewHeight, int16_t x, int16_t y,
                           int16_t height);
// Whether the last placement found no room (the list and glyph stay off).
int AutofillNoRoom();
// The shown bits of the suggestion slots.
uint16_t AutofillVisibleMask(HZN32MID input);
// Remembers the value of every named, unmasked text input of a page.
void AutofillCollectForm(HZN32MID list);
// Puts the form-fill entries among the kit's and the drawables' neighbours.
void AutofillInstall();
