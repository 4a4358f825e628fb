// The 176-byte SMS packet the module reads, stores and hands to the
// messaging engine: the service-centre address, the TPDU's fields and the
// user data, in the form of a SIM record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sms {

inline constexpr size_t kPacketSize = 176;
inline constexpr size_t kAddressFieldSize = 12;  // length, type, 10 semi-octet bytes
inline constexpr size_t kUserDataOctets = 140;
inline constexpr size_t kTextMax = 160;

// Byte offsets within a packet.
inline constexpr size_t kPkServiceCentre = 0;
inline constexpr size_t kPkFirstOctet = 12;
inline constexpr size_t kPkReference = 13;
inline constexpr size_t kPkAddress = 14;  // digits, type, 10 bytes
inline constexpr size_t kPkPid = 26;
inline constexpr size_t kPkDcs = 27;
inline constexpr size_t kPkTime = 28;  // 7 bytes
inline constexpr size_t kPkUserDataLength = 35;
inline constexpr size_t kPkUserData = 36;

inline constexpr uint8_t kFirstOctetUdhi = 0x40;
inline constexpr uint8_t kFirstOctetReplyPath = 0x80;

// The alphabet of a data coding scheme: 0 GSM 7-bit, 1 8-bit data, 2 UCS-2.
uint8_t DcsAlphabet(uint8_t dcs);
// The data-coding class (0..3), or 4 for none.
uint8_t DcsClass(uint8_t dcs);

// The user data of a packet decoded to UTF-8 (at most 160 characters,
// NUL-terminated in `out` of `size` bytes), the header skipped. Reads only
// within the 140 octets. Returns the bytes written.
size_t DecodeText(const uint8_t packet[kPacketSize], char* out, size_t size);
// The address field {digits, type, semi-octets} as text (at most 22
// characters), '+' for an international number; a field with more than 20
// digits gives "".
void AddressText(const uint8_t* field, char* out, size_t size);
// The service-centre field {octets, type, semi-octets} as text.
void ServiceCentreText(const uint8_t* field, char* out, size_t size);
// A number text as an address field; digits beyond 20 and characters
// other than 0-9 * # are dropped.
void AddressField(const char* text, uint8_t field[kAddressFieldSize]);

}  // namespace sms

namespace sms {

// A packet from {service-centre field, TPDU} of n bytes (a DELIVER or a
// SUBMIT); false when a field runs past n or the user data past 140 octets.
bool PacketFromPdu(const uint8_t* bytes, size_t n, uint8_t packet[kPacketSize]);
// Octets of the packet's user data by its coding and length (at most 140).
size_t UserDataOctets(const uint8_t packet[kPacketSize]);

}  // namespace sms
