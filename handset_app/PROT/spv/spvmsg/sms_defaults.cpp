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

uint16_t tsn_PlayMessage(const uint8_t* const*, uint8_t) { return kTsnNoViewer; }
namespace {
TsnPacketBuilder g_packet_builder = nullptr;
}  // namespace

void tsn_InstallPacketBuilder(TsnPacketBuilder builder) { g_packet_builder = builder; }
uint8_t tsn_BuildPackets(const uint8_t* packets[12]) {
  for (int i = 0; i < 12; ++i) packets[i] = nullptr;
  if (g_packet_builder == nullptr) return 0;
  const uint8_t n = g_packet_builder(packets);
  return n <= 12 ? n : 12;
}
void tsn_FreeBuiltMessages() {}
bool tsn_GetSenderNumber(char* out, size_t size) {
  if (out != nullptr && size > 0) out[0] = '\0';
  return false;
}

void tsn_EndSend() {}

void tsn_RestoreScreen() {}
void tsn_EditMessages() {}
void tsn_BuildMessagesToSave(uint8_t) {}
void tsn_LoadPackets(const uint8_t* const*, uint8_t) {}

// ---- Mailbox --------------------------------------------------------------------

bool Mbox_DisplayImage(uint16_t) { return false; }

void sms6_DrawDetails(const MboxDetails*) {}
void sms6_SetTwoLineEditBuffer(const char*, const char*, const char*) {}
