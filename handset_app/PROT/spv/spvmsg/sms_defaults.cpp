#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"

// ---- MMI SMS module and mailbox ------------------------------------------------


uint8_t sms_NameLookupByte = 0;
uint8_t sms_ListSelector = 0;
uint8_t sms_TitleRequest = 0;
uint8_t sms_TitleEntry = 0;
uint16_t sms_LookupStart[2] = {kSmsPosUndefined, kSmsPosUndefined};
uint16_t sms_LookupEnd[2] = {kSmsPosUndefined, kSmsPosUndefined};

uint8_t gv_SpeakerPhoneMode = 0;
uint8_t sms_AlertSetting = 0;
uint8_t mmi_sms_vib_counter = 0;

// ---- Message editor ------------------------------------------------------------

void tsn_EndSend() {}

// ---- Mailbox --------------------------------------------------------------------

