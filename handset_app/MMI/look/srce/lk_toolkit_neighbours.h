// What the menu, list, report and image code of the display toolkit reads
// and calls of the subsystems outside the look engine (MMS, directory,
// organizer, melody process, call module), in one place, each in the
// least form its callers need: lists are empty, no picture loads, no icon
// changes, texts are absent and the byte values start at 0. The directory search answers with its error at once, so
// that a name lookup that waits for it ends.
#pragma once

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/hw/mel/mel.h"

#include <cstddef>
#include <cstdint>

// ---- MMS -------------------------------------------------------------------------

// The name and size texts of the n-th picture, melody or voice recording,
// or null when out of range.
const char* mms_GetImageListName(uint16_t index);
const char* mms_GetMelodyListName(uint16_t index);
const char* mms_GetVoiceListName(uint16_t index);
const char* mms_GetImageListSize(uint16_t index);
const char* mms_GetMelodyListSize(uint16_t index);
const char* mms_GetVoiceListSize(uint16_t index);
// The icon of the n-th row: pictures 45 (44 for the one chosen on the edit
// page), melodies 45, voice recordings 43.
uint8_t mms_GetImageListIndex(uint16_t index);
uint8_t mms_GetMelodyListIndex(uint16_t index);
uint8_t mms_GetVoiceListIndex(uint16_t index);
// 1 while an MMS retrieval is in progress.
uint8_t mms3_13GetRetrievingStatus();
// Sets or clears the memory-full look flag and updates the status icons.
void mms3_116ControlMemoryFullIcon();
// Redraws the message-box icons.
void mms3_90UpdateMsgBoxIcon();
// Decodes a compressed picture frame into 16-bit screen pixels; 1 with
// its width, height and frame period, 0 when it cannot.
uint8_t mmsdal1_17ConvertImageToLcd(const uint8_t* source, uint16_t* destination, uint16_t frame, uint8_t format,
                                    uint32_t size, uint16_t* width, uint16_t* height, uint16_t* period,
                                    uint8_t depth, uint8_t mode);
// MMS alert vibrations done, and the byte that is 1 while an alert
// preview vibrates.
extern uint8_t mmi_mms_vib_counter;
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

