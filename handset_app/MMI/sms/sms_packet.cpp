/*
 * Lays a received or outgoing PDU into the fixed 176-byte packet and turns packet fields into
 * readable text and back. PacketFromPdu places each variable-length field at its kPk offset, so
 * DecodeText and the address functions can read fixed positions without parsing again. DcsAlphabet
 * decides throughout whether the user data length counts septets or octets, so a change there
 * alters parsing, sizing and decoding together. No state is kept between calls.
 */
#include "handset_app/MMI/sms/sms_packet.h"

#include <cstring>

#include "handset_app/charset/cnv_text.h"

namespace sms {

// With bit 7 clear, bits 3-2 choose the alphabet: 0x04 gives 1, 0x08 gives 2, and the value 3
// falls back to 7-bit. In the 0xF0 group bit 2 alone decides, so 0xF4 gives 1.
uint8_t DcsAlphabet(uint8_t dcs) {
  if ((dcs & 0x80) == 0) {
    const uint8_t a = static_cast<uint8_t>((dcs >> 2) & 3);
    return a == 1 ? 1 : a == 2 ? 2 : 0;
  }
  if ((dcs & 0xF0) == 0xF0) return (dcs & 0x04) != 0 ? 1 : 0;
  if ((dcs & 0xF0) == 0xE0) return 2;
  return 0;
}

uint8_t DcsClass(uint8_t dcs) {
  // Bit 4 says whether the low two bits hold a class: 0x11 gives class 1, while 0x01 gives 4.
  if ((dcs & 0x80) == 0) return (dcs & 0x10) != 0 ? static_cast<uint8_t>(dcs & 3) : 4;
  if ((dcs & 0xF0) == 0xF0) return static_cast<uint8_t>(dcs & 3);
  return 4;
}

namespace {

// Septets are packed from the low bit up and may straddle two octets. Septet 9 starts at bit 63,
// taking one bit of octet 7 and six of octet 8. Octets past the end read as zero.
uint8_t Septet(const uint8_t* ud, size_t octets, size_t n) {
  const size_t bit = n * 7;
  const size_t at = bit / 8;
  const unsigned shift = static_cast<unsigned>(bit % 8);
  unsigned v = at < octets ? ud[at] : 0;
  if (at + 1 < octets) v |= static_cast<unsigned>(ud[at + 1]) << 8;
  return static_cast<uint8_t>((v >> shift) & 0x7F);
}

}  // namespace

size_t DecodeText(const uint8_t packet[kPacketSize], char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = '\0';
  const uint8_t* ud = packet + kPkUserData;
  const uint8_t udl = packet[kPkUserDataLength];
  const uint8_t alphabet = DcsAlphabet(packet[kPkDcs]);
  const bool udhi = (packet[kPkFirstOctet] & kFirstOctetUdhi) != 0;
  uint16_t chars[kTextMax + 1];
  size_t n = 0;
  if (alphabet == 0) {
    size_t septets = udl;
    if (septets > kUserDataOctets * 8 / 7) septets = kUserDataOctets * 8 / 7;
    size_t first = 0;
    // Text resumes on a septet boundary after the header, so the bit count is rounded up. A length
    // byte of 5 means 6 octets, 48 bits, and the text starts at septet 7.
    if (udhi) first = ((static_cast<size_t>(ud[0]) + 1) * 8 + 6) / 7;
    for (size_t i = first; i < septets && n < kTextMax; ++i) {
      const uint8_t c = Septet(ud, kUserDataOctets, i);
      // An escape uses two septets for one character. As the last septet it has no partner and
      // goes through the default table.
      if (c == kGsmEscape && i + 1 < septets) {
        chars[n++] = cnv_GsmExtensionToUcs2(Septet(ud, kUserDataOctets, ++i));
      } else {
        chars[n++] = kGsmDefaultToUcs2[c];
      }
    }
  } else {
    size_t octets = udl < kUserDataOctets ? udl : kUserDataOctets;
    size_t first = udhi ? static_cast<size_t>(ud[0]) + 1 : 0;
    if (alphabet == 2) {
      // A trailing odd octet is dropped, as it is only half a character.
      for (size_t i = first; i + 1 < octets && n < kTextMax; i += 2) {
        chars[n++] = static_cast<uint16_t>(ud[i] << 8 | ud[i + 1]);
      }
    } else {
      for (size_t i = first; i < octets && n < kTextMax; ++i) chars[n++] = ud[i];
    }
  }
  // A UCS-2 unit takes at most three UTF-8 bytes.
  uint8_t utf8[kTextMax * 3 + 1];
  const int written = UCS2toUTF8byLen(chars, static_cast<int>(n), utf8, static_cast<int>(sizeof utf8 - 1));
  size_t len = written > 0 ? static_cast<size_t>(written) : 0;
  if (len >= size) len = cnv_Utf8FitLength(reinterpret_cast<const char*>(utf8), size - 1);
  std::memcpy(out, utf8, len);
  out[len] = '\0';
  return len;
}

void ServiceCentreText(const uint8_t* field, char* out, size_t size) {
  uint8_t digits[kAddressFieldSize];
  std::memcpy(digits, field, kAddressFieldSize);
  const uint8_t octets = field[0];
  // The service centre's length counts octets including the type, but AddressText expects digits:
  // 7 octets become 12. An odd number's filler nibble then ends the text early.
  digits[0] = octets >= 2 && octets <= 11 ? static_cast<uint8_t>((octets - 1) * 2) : 0;
  AddressText(digits, out, size);
}

void AddressText(const uint8_t* field, char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  const uint8_t digits = field[0];
  if (digits > 20 || digits == 0xFF) return;
  size_t k = 0;
  if ((field[1] & 0x70) == 0x10 && k + 1 < size) out[k++] = '+';
  static constexpr char kDigits[] = "0123456789*#abc";
  for (uint8_t i = 0; i < digits && k + 1 < size; ++i) {
    const uint8_t b = field[2 + i / 2];
    const uint8_t d = (i % 2) == 0 ? (b & 0x0F) : (b >> 4);
    // This stop also keeps the index within kDigits, which has 15 characters.
    if (d == 0x0F) break;
    out[k++] = kDigits[d];
  }
  out[k] = '\0';
}

void AddressField(const char* text, uint8_t field[kAddressFieldSize]) {
  std::memset(field, 0xFF, kAddressFieldSize);
  field[0] = 0;
  field[1] = 0x81;
  if (text == nullptr) return;
  if (*text == '+') {
    field[1] = 0x91;
    ++text;
  }
  uint8_t n = 0;
  for (; *text != '\0' && n < 20; ++text) {
    uint8_t d;
    if (*text >= '0' && *text <= '9') d = static_cast<uint8_t>(*text - '0');
    else if (*text == '*') d = 10;
    else if (*text == '#') d = 11;
    else continue;
    uint8_t& b = field[2 + n / 2];
    // The first digit of a pair sets the high nibble to filler and the second replaces it, so
    // "123" is stored as 0x21 0xF3.
    b = (n % 2) == 0 ? static_cast<uint8_t>(0xF0 | d) : static_cast<uint8_t>((b & 0x0F) | d << 4);
    ++n;
  }
  field[0] = n;
}

}  // namespace sms

namespace sms {

size_t UserDataOctets(const uint8_t packet[kPacketSize]) {
  const size_t udl = packet[kPkUserDataLength];
  const size_t n = DcsAlphabet(packet[kPkDcs]) == 0 ? (udl * 7 + 7) / 8 : udl;
  return n < kUserDataOctets ? n : kUserDataOctets;
}

// Each length is checked before its field is copied. On false the packet may be partly filled; on
// success, bytes not supplied by the PDU stay 0xFF.
bool PacketFromPdu(const uint8_t* bytes, size_t n, uint8_t packet[kPacketSize]) {
  std::memset(packet, 0xFF, kPacketSize);
  if (n == 0) return false;
  const size_t sca = bytes[0];
  if (sca > kAddressFieldSize - 1 || 1 + sca > n) return false;
  std::memcpy(packet + kPkServiceCentre, bytes, 1 + sca);
  size_t at = 1 + sca;
  auto has = [&](size_t k) { return at + k <= n; };
  if (!has(1)) return false;
  const uint8_t fo = bytes[at++];
  packet[kPkFirstOctet] = fo;
  const uint8_t type = fo & 3;
  if (type != 0 && type != 1) return false;
  if (type == 1) {
    if (!has(1)) return false;
    packet[kPkReference] = bytes[at++];
  } else {
    packet[kPkReference] = 0;
  }
  if (!has(2)) return false;
  const uint8_t digits = bytes[at];
  // Digits are packed two to an octet and rounded up: 11 digits take 2 + 6 octets. The limit of 20
  // keeps the field within its 12 bytes.
  const size_t address_octets = 2 + (static_cast<size_t>(digits) + 1) / 2;
  if (digits > 20 || !has(address_octets)) return false;
  std::memcpy(packet + kPkAddress, bytes + at, address_octets);
  at += address_octets;
  if (!has(2)) return false;
  packet[kPkPid] = bytes[at++];
  packet[kPkDcs] = bytes[at++];
  size_t time = 7;
  if (type == 1) {
    const uint8_t vpf = fo >> 3 & 3;
    // A SUBMIT's validity period takes no octets, one or seven, depending on bits 4-3 of the first
    // octet. A DELIVER has a seven-octet time stamp here.
    time = vpf == 0 ? 0 : vpf == 2 ? 1 : 7;
  }
  if (!has(time + 1)) return false;
  std::memcpy(packet + kPkTime, bytes + at, time);
  at += time;
  packet[kPkUserDataLength] = bytes[at++];
  const size_t octets = DcsAlphabet(packet[kPkDcs]) == 0 ? (packet[kPkUserDataLength] * 7u + 7) / 8
                                                          : packet[kPkUserDataLength];
  if (octets > kUserDataOctets || !has(octets)) return false;
  std::memcpy(packet + kPkUserData, bytes + at, octets);
  return true;
}

}  // namespace sms
