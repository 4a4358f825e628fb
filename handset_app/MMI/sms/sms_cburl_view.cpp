// The view of a stored service-link message.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/sms/sms_cburl.h"
#include "handset_app/MMI/sms/sms_lists.h"
#include "handset_app/MMI/sms/sms_store.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/uitexts/lk_texts.h"

uint8_t sms5_BuildServiceLinkView(uint8_t box, uint16_t list_index, char* view, size_t size) {
  using namespace sms;
  constexpr uint32_t kDefenceView = 0x8C030105;
  if (size != 0) view[0] = '\0';
  ListEntry e{};
  if (box > 1 || !GetEntry(box, list_index, &e) || e.group != nullptr) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefenceView);
    return 0;
  }
  uint8_t packet[kPacketSize];
  char text[kTextMax * 3 + 1] = "";
  if (e.storage == kInHandset && ReadSlotPacket(e.index, packet)) DecodeText(packet, text, sizeof text);
  const uint8_t result = sms5_10GetURLComponent(text, std::strlen(text), &gs_sms_ServiceLink);
  if (result == 1) {
    std::snprintf(view, size, "SFC Message\n%s%s", gs_sms_ServiceLink.text,
                  gs_sms_ServiceLink.expired != 0 ? "\n [ Expired ! ] " : "");
  } else {
    const char* t = lk_get_text(1294);
    std::snprintf(view, size, "%s", t != nullptr ? t : "");
  }
  return result;
}
