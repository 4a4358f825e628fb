// Least forms of the subsystems the display toolkit reads and calls.
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"

#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"

uint8_t mmi_mms_vib_counter = 0;
uint8_t mmi_sms_vib_counter = 0;
uint8_t mmi_vib_on_flag = 0;
uint16_t gv_BuiltInMelodyCount = 0;
uint8_t gv_MelodyVibratorOn = 0;

namespace {

SmsImageHeader g_fixed_header{};
uint8_t g_mbox_header[sizeof(SmsImageHeader)] = {};

}  // namespace

const char* sms3_GetListEntryText(uint8_t, uint16_t) { return nullptr; }
const char* sms6_GetMboxImageName(uint16_t) { return nullptr; }
const char* sms6_GetMboxMelodyName(uint16_t) { return nullptr; }
const char* sms6_GetMboxVoiceName(uint16_t) { return nullptr; }
const SmsImageHeader* sms6_ReadFixedImageHeader(uint16_t) {
  g_fixed_header = SmsImageHeader{};
  return &g_fixed_header;
}
const uint8_t* sms6_ReadMboxImageHeader(uint16_t) {
  for (uint8_t& b : g_mbox_header) b = 0;
  return g_mbox_header;
}
const uint8_t* sms6_GetImageFrame(uint16_t, uint32_t, uint16_t) { return nullptr; }
const uint8_t* sms6_LoadMboxImage(uint16_t, uint32_t, uint16_t) { return nullptr; }
void sms_DrawCountBar(uint16_t, uint16_t) {}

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

const char* wap1_0ReadEeprom(uint8_t, uint8_t) { return ""; }

uint8_t sms_NameLookupByte = 0;
uint8_t sms_ListSelector = 0;
uint8_t sms_TitleRequest = 0;
uint8_t sms_TitleEntry = 0;
uint16_t sms_LookupStart[2] = {kSmsPosUndefined, kSmsPosUndefined};
uint16_t sms_LookupEnd[2] = {kSmsPosUndefined, kSmsPosUndefined};
bool sms3_FindNextListEntry(uint8_t, uint16_t*, uint16_t, char (&number)[kSmsLookupNumberSize]) {
  number[0] = '\0';
  return false;
}
void sms3_SetListEntryNoName(uint8_t, uint16_t) {}
void tsn_DrawEditorHeader() {}
void tsn_DrawEditorTitle(uint8_t) {}
void tsn_CloseClient() {}
void tsn_RefreshTitle(uint8_t, uint8_t) {}
void tsn_SendRefreshEvent() {}
void tsn_UpdateEditSoftkeys() {}

void dir2_FitTextWithEllipsis(char* text, uint16_t width, uint8_t font) {
  StringAbbreviation(text, font, width, GetFontMetrics(font).height);
}

void org_SetEditOption(uint8_t) {}

uint8_t gv_MelodyVolumeChange = 0;
