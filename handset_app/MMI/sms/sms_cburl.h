// Service-link messages: texts that begin with "//CBURL " and carry an
// address, a number, an expiry time and a message text in coded fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/sms/sms_packet.h"

namespace sms {

inline constexpr size_t kLinkAddressMax = 80;
inline constexpr size_t kLinkTextMax = 48;

struct ServiceLink {
  char address[kLinkAddressMax + 1];
  uint8_t number;
  uint8_t expired;
  char text[kLinkTextMax + 1];
};

// 1 when the packet's text begins with "//CBURL ".
uint8_t IsServiceLink(const uint8_t packet[kPacketSize]);

// The current time as "YYYY-MM-DDTHH:MM:SSZ"; tests replace it.
using NowText = void (*)(char out[21]);
void SetServiceLinkClock(NowText now);

}  // namespace sms

// Decodes the first `length` bytes of text into record (cleared first).
// Returns 1 for a service-link message, else 0. A coded character outside
// '0'..'w' ends its field; the address keeps 80 and the text 48 characters.
uint8_t sms5_10GetURLComponent(const char* text, size_t length, sms::ServiceLink* record);
// The view of entry `list_index` of box 0 or 1: "SFC Message", a line
// break and the message text, with " [ Expired ! ] " on a line of its own
// once expired; UI text 1294 when the message is no service link. Returns
// the decoder's result; 0 without a text for another box, an index past
// the list or a concatenated message.
uint8_t sms5_BuildServiceLinkView(uint8_t box, uint16_t list_index, char* view, size_t size);
// The service-link record the decoder fills, read by the condition test
// and the WAP module.
extern sms::ServiceLink gs_sms_ServiceLink;
