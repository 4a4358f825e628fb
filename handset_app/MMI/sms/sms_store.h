// The handset store /data/sms/sms.dat: 200 slots of 200 bytes, each one
// packet in SIM record form with its status and the "DEADBEEF" stamp. The
// file is read whole and written whole, each time to a file beside it that
// is renamed over it, so an interrupted write leaves the old file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/sms/sms_lists.h"
#include "handset_app/MMI/sms/sms_packet.h"

namespace sms {

inline constexpr size_t kSlotSize = 200;
inline constexpr size_t kStoreSize = kSlotSize * kHandsetSlots;
// Slot bytes.
inline constexpr size_t kSlStatus = 1;
inline constexpr size_t kSlPacket = 2;  // the 176-byte packet
inline constexpr size_t kSlDischarge = 178;
inline constexpr size_t kSlReportStatus = 185;
inline constexpr size_t kSl186 = 186;
inline constexpr size_t kSlStamp = 190;
inline constexpr char kStamp[] = "DEADBEEF";
inline constexpr uint16_t kSlotListEnd = 0xFFFF;

// Writes one record per listed slot (the list ends with kSlotListEnd);
// 1 on success, 0 when the file could not be replaced.
uint8_t WriteSlots(const uint16_t* slots, const uint8_t* records);
// Fills the listed slots with 0xFF.
uint8_t EraseSlots(const uint16_t* slots);
// Rebuilds the handset table and the lists from the file, sorts them and
// sets the loaded flag.
void LoadStore();
uint8_t StoreLoaded();
// Reads slot bytes 2..177 of one slot; false when it cannot be read.
bool ReadSlotPacket(uint16_t slot, uint8_t packet[kPacketSize]);

// Stores a received message (service-centre field and fields of its
// packet) with its status (unread, or read for a shown class-0 message);
// 1 when its message is complete, 0 when parts are missing, 2 when no slot
// is free.
uint8_t StoreReceived(const uint8_t packet[kPacketSize], uint8_t status = kStUnread);
// Stores a received status report.
uint8_t StoreReport(const uint8_t packet[kPacketSize], const uint8_t discharge[7], uint8_t report_status);
// Saves composed packets (count of them) with status 1, 5 or 7; the
// number of parts is taken from the concatenation element of the first
// packet's header. 0 when more than four parts are asked for or no slot is
// free for one of them: nothing is written. Else 1.
uint8_t SaveComposed(const uint8_t (*packets)[kPacketSize], uint8_t count, uint8_t status);
// Copies engine packets (up to 12, each a valid packet) to the handset as
// status 7 (outbox) or 1; 1 on success.
uint8_t CopyPackets(const uint8_t (*packets)[kPacketSize], uint8_t count, uint8_t box);
// Erases the handset slots of a list entry and removes it; 1 on success.
uint8_t DeleteEntry(uint8_t box, uint16_t list_index);
// Erases the handset slots of a list entry and takes them out of it, the
// entry kept; 1 on success.
uint8_t EraseHandsetParts(uint8_t box, uint16_t list_index);
// Rewrites the handset parts of an entry whose status (its low three
// bits) is `from` with `to`, the report bits kept; with a destination,
// also their destination address and the entry's. 1 on success.
uint8_t SetHandsetStatus(uint8_t box, uint16_t list_index, uint8_t from, uint8_t to,
                         const char* destination = nullptr);

}  // namespace sms
