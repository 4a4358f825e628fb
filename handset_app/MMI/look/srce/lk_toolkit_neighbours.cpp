// Least forms of the subsystems the display toolkit reads and calls.
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"

#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"

uint8_t mmi_vib_on_flag = 0;
uint16_t gv_BuiltInMelodyCount = 0;
uint8_t gv_MelodyVibratorOn = 0;

void dir2_FitTextWithEllipsis(char* text, uint16_t width, uint8_t font) {
  StringAbbreviation(text, font, width, GetFontMetrics(font).height);
}

void org_SetEditOption(uint8_t) {}

uint8_t gv_MelodyVolumeChange = 0;
