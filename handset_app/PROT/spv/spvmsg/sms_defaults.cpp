#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/upv/default_processes.h"
#include "handset_app/ids/message_ids.h"

// ---- SMS supervisor SPM ------------------------------------------------------

#define INIT(id) RtkRow(id, acc3_132EndOfSpvInitRow, nullptr)
#define QUIET(id) RtkRow(id, upv_QuietRow, nullptr)

const RtkTransition s_spm_DefaultState[] = {
    INIT(SPV_SMS_START_INIT_SMSS_REQ),
    INIT(SPV_SMS_START_INIT_SMS_REQ),
    INIT(SPV_SMS_START_INIT_SMSR_REQ),
    INIT(SPV_SMS_START_INIT_SMSP_REQ),
    INIT(SPV_SMS_START_INIT_VMWI_REQ),
    QUIET(SPV_LIST_INFO_IND),
    QUIET(SPV_NEW_STATUS_IND),
    QUIET(SPV_SMS_DEPERSONNALISATION_CNF),
    RtkDefaultRow(upv_UnexpectedRow, nullptr),
};

#undef INIT
#undef QUIET

extern "C" {

uint8_t spm2_28InitMsgStatusFromSim(uint8_t status) {
  // 0bxxxxx001 read, 011 unread, 101 sent, 111 unsent; bit 0 clear: free.
  return (status & 0x01) != 0 ? static_cast<uint8_t>(status & 0x07) : 0;
}

void spm2_12DecodeDCS(uint8_t dcs, uint8_t* record, uint8_t) {
  if (record == nullptr) return;
  uint8_t alphabet = 0;
  if ((dcs & 0xC0) == 0x00 || (dcs & 0xF0) == 0xF0) {
    // General coding (and the message class group): bits 2-3; bit 2 alone
    // in the F group.
    alphabet = (dcs & 0xF0) == 0xF0 ? static_cast<uint8_t>(dcs >> 2 & 1) : static_cast<uint8_t>(dcs >> 2 & 3);
  } else if ((dcs & 0xF0) == 0xE0) {
    alphabet = 2;  // message waiting, UCS2 stored
  }
  record[0] = alphabet > 2 ? 0 : alphabet;
}

uint8_t gv_sms_VoicemailStep = 0;

}  // extern "C"

// ---- MMI SMS module and mailbox ------------------------------------------------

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

uint8_t sms_AlertSetting = 0;
uint8_t mmi_sms_vib_counter = 0;

// ---- Message editor ------------------------------------------------------------

void tsn_DrawEditorHeader() {}
void tsn_DrawEditorTitle(uint8_t) {}
void tsn_CloseClient() {}
void tsn_RefreshTitle(uint8_t, uint8_t) {}
void tsn_SendRefreshEvent() {}
void tsn_UpdateEditSoftkeys() {}

extern "C" {
uint16_t TsnInputParser(uint16_t, uint16_t, uint8_t, uint16_t) { return 0; }
uint16_t tsn_CalculateMsgSize(void) { return 0; }
void Tsn_ContextActive(void) {}
void Tsn_ContextDeactive(void) {}
void Tsn_ContextDestroy(void) {}
uint8_t gv_tsn_BlockState = 0;
uint8_t gv_tsn_LastPartFlag = 0;
}
