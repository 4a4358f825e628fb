// Least forms of the subsystems the display toolkit reads and calls.
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"

#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"

uint8_t mmi_mms_vib_counter = 0;
uint8_t mmi_vib_on_flag = 0;
uint16_t gv_BuiltInMelodyCount = 0;
uint8_t gv_MelodyVibratorOn = 0;

const char* mms_GetImageListName(uint16_t) { return nullptr; }
const char* mms_GetMelodyListName(uint16_t) { return nullptr; }
const char* mms_GetVoiceListName(uint16_t) { return nullptr; }
const char* mms_GetImageListSize(uint16_t) { return nullptr; }
const char* mms_GetMelodyListSize(uint16_t) { return nullptr; }
const char* mms_GetVoiceListSize(uint16_t) { return nullptr; }
uint8_t mms_GetImageListIndex(uint16_t) { return 45; }
uint8_t mms_GetMelodyListIndex(uint16_t) { return 45; }
uint8_t mms_GetVoiceListIndex(uint16_t) { return 43; }
uint8_t mms3_13GetRetrievingStatus() { return 0; }
void mms3_116ControlMemoryFullIcon() {}
void mms3_90UpdateMsgBoxIcon() {}
uint8_t mmsdal1_17ConvertImageToLcd(const uint8_t*, uint16_t*, uint16_t, uint8_t, uint32_t, uint16_t* width,
                                    uint16_t* height, uint16_t* period, uint8_t, uint8_t) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (period != nullptr) *period = 0;
  return 0;
}

void dir2_FitTextWithEllipsis(char* text, uint16_t width, uint8_t font) {
  StringAbbreviation(text, font, width, GetFontMetrics(font).height);
}

void org_SetEditOption(uint8_t) {}

uint8_t gv_MelodyVolumeChange = 0;
