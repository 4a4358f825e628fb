/*
 * Turns list entries into what the message screens show: the rows of a box, a date line or an
 * opened message. An entry is resolved to its parts, and each part is read as a packet from the
 * handset store or the SIM image, so the same type and text code serves both. OpenMessage looks
 * for a status report first, then gathers the packets, offers them to the engine's viewer and
 * builds a plain text only when there is no viewer. The record functions re-encode decoded
 * messages to bring them into that packet form.
 */
#include "handset_app/MMI/sms/sms_view.h"

#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/sms/sms_lists.h"
#include "handset_app/MMI/sms/sms_records.h"
#include "handset_app/MMI/sms/sms_store.h"
#include "handset_app/MMI/sms/sms_trace.h"
#include "handset_app/MMI/sms/tsn/tsn_editor.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/PROT/spv/spvmsg/spm_image.h"
#include "handset_app/uitexts/lk_texts.h"

namespace sms {

namespace {

constexpr uint8_t kIconList = 2;
constexpr uint8_t kFieldText1 = 2;
constexpr uint8_t kFieldText2 = 3;
constexpr uint8_t kDateFormat = 0;
constexpr uint8_t kTimeFormat = 0;

// A received message carries a time stamp; an outgoing one does not.
bool HasStamp(uint8_t status) { return !IsOutgoing(status); }

// A handset part's stamp comes straight from the handset table, without reading the store file. A
// SIM part has to be re-encoded as a packet first, and its stamp is copied from there.
bool StampOf(const GroupPart& part, uint8_t stamp[7]) {
  if (part.storage == kInHandset) {
    HandsetEntry h{};
    if (!GetHandsetEntry(part.index, &h) || h.status == 0 || !HasStamp(h.status)) return false;
    std::memcpy(stamp, h.stamp, 7);
    return true;
  }
  if (part.storage != kOnSim) return false;
  uint8_t packet[kPacketSize];
  SimEntry e{};
  if (!GetSimEntry(part.index, &e) || !HasStamp(e.status) || !ReadPart(part.index, kOnSim, packet)) return false;
  std::memcpy(stamp, packet + kPkTime, 7);
  return true;
}

void Append(char* out, size_t size, const char* text) {
  // Text that does not fit is cut, and a full buffer is left as it is, so calls can be chained
  // without checking the room left.
  const size_t n = strnlen(out, size);
  if (n + 1 < size) std::snprintf(out + n, size - n, "%s", text);
}

// The status text of a report by its status (bits 6-4).
const char* ReportStatusText(uint8_t status) {
  static constexpr uint16_t kDelivered = 1274, kPending = 1275, kFailed = 1276;
  // Only bits 6 to 4 decide: 0x25 masks to 0x20 and reads as pending, 0x46 masks to 0x40 and reads
  // as failed.
  switch (status & 0x70) {
    case 0x00:
    case 0x10: return lk_get_text(kDelivered);
    case 0x20:
    case 0x30: return lk_get_text(kPending);
    default: return lk_get_text(kFailed);
  }
}

// A stored report's recipient, status and discharge time, when the
// entry's first part is one.
bool ReportOf(const GroupPart& part, char recipient[kNumberSize], uint8_t discharge[7], uint8_t* status) {
  if (part.storage == kInHandset) {
    HandsetEntry h{};
    if (!GetHandsetEntry(part.index, &h) || !IsReport(h.status)) return false;
    std::snprintf(recipient, kNumberSize, "%s", h.address);
    std::memcpy(discharge, h.discharge, 7);
    *status = h.report;
    return true;
  }
  // SIM records count from 1, and the image read takes a byte: without the upper limit, index 257
  // would be cut to 1 and read the wrong record.
  if (part.storage != kOnSim || part.index == 0 || part.index > 255) return false;
  spm::SpmMessageEntry e{};
  if (!spm_ImageRead(static_cast<uint8_t>(part.index), &e) || !IsReport(e.status)) return false;
  std::snprintf(recipient, kNumberSize, "%s", e.tpdu.address.text);
  // The image holds the time decoded; encoding it again gives the same seven-byte form as the
  // handset table.
  spm2_45EncodeAbsoluteTime(e.tpdu.report.discharge, discharge);
  *status = e.tpdu.report.status;
  return true;
}

}  // namespace

bool PacketOfRecord(const spm::SmsPhoneNumber& service_centre, const spm::SmsDecodedTpdu& tpdu, uint8_t status,
                    uint8_t packet[kPacketSize]) {
  spm::SmsDecodedRecord record{};
  record.status = status;
  record.service_centre = service_centre;
  record.tpdu = tpdu;
  spm::SmsEncodedMessage encoded{};
  if (!spm2_35EncodeSms(&record, &encoded, 0) || !PacketFromPdu(encoded.bytes, encoded.length, packet)) return false;
  // The user data keep their header; its bit comes from the decoded flags.
  if ((tpdu.flags[0] & kFirstOctetUdhi) != 0) packet[kPkFirstOctet] |= kFirstOctetUdhi;
  return true;
}

bool ReportPacketOfRecord(const spm::SmsPhoneNumber& service_centre, const spm::SmsDecodedTpdu& tpdu,
                          uint8_t packet[kPacketSize], uint8_t discharge[7]) {
  // Encoded as a DELIVER without user data for the service centre and the
  // recipient, its time stamp the report's.
  spm::SmsDecodedTpdu fields{};
  fields.address = tpdu.address;
  std::memcpy(fields.msg.time, tpdu.report.scts, sizeof fields.msg.time);
  if (!PacketOfRecord(service_centre, fields, spm::kSmsStatusUnread, packet)) return false;
  packet[kPkFirstOctet] = tpdu.flags[0] & 0x24;
  packet[kPkReference] = tpdu.reference;
  packet[kPkPid] = 0xFF;
  packet[kPkDcs] = 0xFF;
  std::memset(packet + kPkUserDataLength, 0xFF, kPacketSize - kPkUserDataLength);
  spm2_45EncodeAbsoluteTime(tpdu.report.discharge, discharge);
  return true;
}

// Handset slots count from 0 and SIM records from 1, so index 0 is valid only in the handset. A
// free SIM record counts as unreadable.
bool ReadPart(uint16_t index, uint8_t storage, uint8_t packet[kPacketSize]) {
  if (storage == kInHandset) return index < kHandsetSlots && ReadSlotPacket(index, packet);
  if (storage != kOnSim || index == 0 || index > 255) return false;
  spm::SpmMessageEntry e{};
  if (!spm_ImageRead(static_cast<uint8_t>(index), &e) || e.status == spm::kSmsStatusFree) return false;
  return PacketOfRecord(e.service_centre, e.tpdu, e.status, packet);
}

// The buffer needs at least one byte, as it is emptied before anything else. Parts without a stamp
// are passed over, so a later part can supply the time.
void EntryDateTime(uint8_t box, uint16_t list_index, char* out, size_t size) {
  out[0] = '\0';
  GroupPart parts[kMaxParts];
  const uint8_t n = EntryParts(list_index, box, parts);
  uint8_t stamp[7];
  for (uint8_t i = 0; i < n; ++i) {
    if (!StampOf(parts[i], stamp)) continue;
    // Day, month, hours and minutes: the row's value box holds no more.
    DateTimeTexts t{};
    TimeStampTexts(stamp, &t);
    std::snprintf(out, size, "%s/%s %s:%s", t.part[2], t.part[1], t.part[3], t.part[4]);
    return;
  }
}

void BuildBoxList(uint8_t box) {
  const uint16_t count = box <= kOutbox ? Count(box) : 0;
  // The list takes its count as a byte, so a box of 300 entries shows the first 255. A box number
  // above kOutbox gives an empty list.
  CreateList(&DspList, kIconList, static_cast<uint8_t>(count > 255 ? 255 : count), 0);
  for (uint16_t i = 0; i < count && i < 255; ++i) {
    const char* sender = sms3_GetListEntryText(box, i);
    AddList(&DspList, i, kFieldText1, sender != nullptr ? sender : "", static_cast<uint8_t>(ListIcon(box, i)));
    char when[40];
    EntryDateTime(box, i, when, sizeof when);
    AddList(&DspList, i, kFieldText2, when, 0);
  }
}

// The result is cleared first, so a caller finds zeros in whatever an early return did not reach.
uint8_t OpenMessage(uint8_t box, uint16_t list_index, OpenedMessage* out) {
  *out = OpenedMessage{};
  if (box > kOutbox) return kOpenBadBox;
  GroupPart parts[kMaxParts];
  const uint8_t n = EntryParts(list_index, box, parts);
  char recipient[kNumberSize];
  uint8_t discharge[7], report = 0;
  // Only the first part is tested for a report. The time shown is then the discharge time, and the
  // viewer is not asked.
  if (n > 0 && ReportOf(parts[0], recipient, discharge, &report)) {
    out->type = kOpenReport;
    TimeStampTexts(discharge, &out->when);
    char date[16], time[16];
    DateText(out->when, kDateFormat, date, sizeof date);
    TimeText(out->when, kTimeFormat, time, sizeof time);
    std::snprintf(out->view, sizeof out->view, "%.22s\n%.50s\n%s\n%s", recipient, ReportStatusText(report), date, time);
    return kOpenReport;
  }
  // Static, so the pointers handed to the viewer still point at valid storage after the return.
  // The next call overwrites the packets.
  static uint8_t area[kMaxParts][kPacketSize];
  const uint8_t* pointers[kMaxParts] = {};
  std::memset(area, 0xFF, sizeof area);
  uint8_t valid = 0;
  bool dated = false;
  for (uint8_t i = 0; i < n; ++i) {
    const GroupPart& p = parts[i];
    const bool usable = (p.storage == kOnSim && p.index != 0) || (p.storage == kInHandset && p.index < kHandsetSlots);
    // A part with no usable place is skipped and the packets stay packed: if the second of three
    // is missing, the others land in area[0] and area[1]. A usable part that cannot be read ends
    // the whole opening instead.
    if (!usable) continue;
    if (!ReadPart(p.index, p.storage, area[valid])) return kOpenBadPart;
    pointers[valid] = area[valid];
    uint8_t stamp[7];
    if (!dated && StampOf(p, stamp)) {
      TimeStampTexts(stamp, &out->when);
      dated = true;
    }
    ++valid;
  }
  SMS_TRACE("1 Menu Type %d", box);
  if (valid == 0) return kOpenNoPart;
  // Type, first octet and centre field come from the first packet gathered, and are set before the
  // text check so that a kOpenNotText result carries them too.
  out->type = Classify(area[0]);
  out->first_octet = area[0][kPkFirstOctet];
  std::memcpy(out->centre_field, area[0] + kPkServiceCentre, kAddressFieldSize);
  SMS_TRACE("2 Msg Type %d", out->type);
  if (IsText(area[0]) == 0) return kOpenNotText;
  // The viewer's header shows the first received part's date and time.
  TsnTimeStamp header{};
  if (dated) {
    // The copy needs both arrays to have the same size; a change to either one stops the build
    // here. Without a dated part the header goes out zeroed.
    static_assert(sizeof header.field == sizeof out->when.part);
    std::memcpy(header.field, out->when.part, sizeof header.field);
  }
  tsn_SetDateTimeTexts(header);
  const uint16_t answer = tsn_PlayMessage(pointers, valid);
  SMS_TRACE(">>>>MU_PlayMessage ErrCode %d", answer);
  // Any other answer, an error code included, counts as handled by the viewer, and the view text
  // stays empty.
  if (answer != kTsnNoViewer) {
    out->in_viewer = true;
    return kOpenShown;
  }
  const char* sender = sms3_GetListEntryText(box, list_index);
  Append(out->view, sizeof out->view, sender != nullptr ? sender : "");
  if (dated) {
    char date[16], time[16], line[40];
    DateText(out->when, kDateFormat, date, sizeof date);
    TimeText(out->when, kTimeFormat, time, sizeof time);
    std::snprintf(line, sizeof line, "\n%s %s", date, time);
    Append(out->view, sizeof out->view, line);
  }
  Append(out->view, sizeof out->view, "\n");
  for (uint8_t i = 0; i < valid; ++i) {
    char text[kTextMax * 4 + 1];
    // Each part is decoded on its own and added in order; what exceeds the 700-byte view is cut by
    // Append.
    DecodeText(area[i], text, sizeof text);
    Append(out->view, sizeof out->view, text);
  }
  return kOpenShown;
}

}  // namespace sms
