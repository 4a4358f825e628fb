// The messages screens' contents: a box as the display list (sender, its
// date and time, the list icon) and the selected message opened for
// reading, its parts read in order, its type and date held, and its text
// for the screen when no engine viewer shows it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/sms/sms_packet.h"
#include "handset_app/MMI/sms/sms_read.h"
#include "handset_app/PROT/spv/spvmsg/spm_messages.h"

namespace sms {

// Results of opening a message.
enum : uint8_t {
  kOpenShown = 0,
  kOpenNotText = 12,
  kOpenReport = 15,
  kOpenNoPart = 16,
  kOpenBadBox = 19,
  kOpenBadPart = 20
};

// A decoded record as a packet: encoded again and read into its fields;
// false when it does not encode.
bool PacketOfRecord(const spm::SmsPhoneNumber& service_centre, const spm::SmsDecodedTpdu& tpdu, uint8_t status,
                    uint8_t packet[kPacketSize]);
// A decoded STATUS-REPORT as a packet (service centre, first octet bits
// 0x24, reference, recipient, service-centre time stamp; the message
// fields 0xFF) with its discharge time; false when it does not encode.
bool ReportPacketOfRecord(const spm::SmsPhoneNumber& service_centre, const spm::SmsDecodedTpdu& tpdu,
                          uint8_t packet[kPacketSize], uint8_t discharge[7]);
// A part's packet: a handset slot from the store, a SIM record from the
// supervisor's image; false when it is neither.
bool ReadPart(uint16_t index, uint8_t storage, uint8_t packet[kPacketSize]);
// "DD/MM hh:mm" of a list entry's first part with a time stamp ("" when
// none).
void EntryDateTime(uint8_t box, uint16_t list_index, char* out, size_t size);
// The box's entries as the display list (type 2, icons by entry).
void BuildBoxList(uint8_t box);

struct OpenedMessage {
  uint8_t type;
  // The first part's first octet and service-centre field, for a reply.
  uint8_t first_octet;
  uint8_t centre_field[kAddressFieldSize];
  DateTimeTexts when;
  // The engine's viewer shows it; else the screen shows view.
  bool in_viewer;
  char view[700];
};
// Opens the entry for reading: a status report gives kOpenReport and the
// view "recipient\nstatus text\ndate\ntime" of its discharge time.
// Otherwise: the parts read, the date and time from the
// first received one, the type classified; the engine's viewer asked to
// show it, and, when none does, the view text "sender\ndate time\ntext"
// (the parts' text in order) for the screen.
uint8_t OpenMessage(uint8_t box, uint16_t list_index, OpenedMessage* out);

}  // namespace sms
