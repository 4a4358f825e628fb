// What the menu, list, report and image code of the display toolkit reads
// and calls of the subsystems outside the look engine (directory,
// organizer, melody process, call module), in one place, each in the
// least form its callers need: lists are empty, no picture loads, no icon
// changes, texts are absent and the byte values start at 0. The directory search answers with its error at once, so
// that a name lookup that waits for it ends.
#pragma once

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/hw/mel/mel.h"

#include <cstddef>
#include <cstdint>

// ---- Alerts --------------------------------------------------------------------

// The byte that is 1 while an alert preview vibrates.
extern uint8_t mmi_vib_on_flag;

// ---- Directory and organizer -----------------------------------------------------------

// Cuts a UTF-8 text in place to fit `width` pixels in `font`, ending it
// in "..." when it was cut.
void dir2_FitTextWithEllipsis(char* text, uint16_t width, uint8_t font);
// Tells the organizer which field of the conversion screen is edited.
void org_SetEditOption(uint8_t field);
// Converts an amount between two units of a category into `out`; false
// when no conversion is known (the organizer holds the rates and factors).
bool org_ConvertUnits(uint8_t category, uint8_t from, uint8_t to, const char* amount, char* out, unsigned size);

// ---- Melody process ------------------------------------------------------------------

// The melody process's functions and data (UserMelodyList,
// gv_DspMelodyList, gv_MMSSoundFileName) are mel.h's. The number of
// built-in melodies and the byte that is non-zero while the vibrator runs:
extern uint16_t gv_BuiltInMelodyCount;
extern uint8_t gv_MelodyVibratorOn;
// 1 while the volume keys change the volume of a playing melody.
extern uint8_t gv_MelodyVolumeChange;

