// Reads one request a line on standard input and answers one line, for
// the alphabet checks against an independent codec:
//   pack HEADER TEXT   a submit to "12345" through "+4412", user data
//                      HEADER (hex octets, its length octet first, or -)
//                      and TEXT (hex UCS-2 characters) in GSM 7-bit; the
//                      stream in hex
//   parse STREAM       a stream with its service centre: "result
//                      TEXT", TEXT the user data after any header as hex
//                      UCS-2 characters
//   char CHARACTER     "representable escape code" of one UCS-2 character
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

// Main hands this whole area to the memory manager, and the streams that Pack requests are
// allocated from it.
alignas(8) uint8_t gHeap[kMemMgrMaxArea];

// Two digits make one octet. "-" stands for no octets, and an odd last digit is dropped: "0a1"
// gives just 0x0a.
std::vector<uint8_t> Octets(const std::string& hex) {
  std::vector<uint8_t> out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Takes four digits a character, high octet first: "00410042" gives 0x0041 and 0x0042. A tail of
// fewer than four digits is dropped.
std::vector<uint16_t> Characters(const std::string& hex) {
  std::vector<uint16_t> out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 3 < hex.size(); i += 4)
    out.push_back(static_cast<uint16_t>(std::stoul(hex.substr(i, 4), nullptr, 16)));
  return out;
}

std::string Hex(const uint8_t* data, size_t count) {
  std::string out;
  char digits[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", data[i]);
    out += digits;
  }
  return out;
}

std::string Pack(const std::string& header_hex, const std::string& text_hex) {
  const std::vector<uint8_t> header = Octets(header_hex);
  const std::vector<uint16_t> text = Characters(text_hex);
  SMS_PACKET packet{};
  TsnSmsRecord& record = packet.record;
  // The length counts octets, the type octet included: one for 0x91 (international, the "+") and
  // two of digits. Digits are stored with their nibbles swapped, so "12" becomes 0x21.
  record.smscLength = 3;
  record.smscType = 0x91;
  record.smscDigits[0] = 0x44;
  record.smscDigits[1] = 0x21;
  // 0x11 is a submit with a one-octet validity period. The header bit has to agree with the user
  // data, since Parse looks for a header only when it is set.
  record.firstOctet = static_cast<uint8_t>(0x11 | (header.empty() ? 0 : kSmsFirstOctetUdhi));
  // Unlike the service centre length this counts digits: 5 digits fill three octets, the last one
  // padded with 0xF.
  record.addressLength = 5;
  record.addressType = 0x81;
  record.addressDigits[0] = 0x21;
  record.addressDigits[1] = 0x43;
  record.addressDigits[2] = 0xF5;
  for (size_t i = 0; i < header.size(); ++i) record.userData[i] = header[i];
  const uint16_t headerOctets = static_cast<uint16_t>(header.size());
  const uint16_t bits = PackSevenBitsToEight(record.userData + headerOctets, text.data(), headerOctets,
                                             static_cast<uint16_t>(text.size()));
  const uint16_t septets = FindSeptetsInText(text.data(), static_cast<uint16_t>(text.size()));
  // Checks the packer's bit count against its own sum. Text after a header starts on a septet
  // boundary: 6 header octets are 48 bits, so 1 fill bit leads to 49, and 3 septets then make 22
  // bits.
  if (bits != (headerOctets == 0 ? 0 : (7 - headerOctets % 7) % 7) + 7 * septets) return "bits-mismatch";
  // The length is in septets, with the header and its fill bits rounded up: 6 octets count as (48
  // + 6) / 7 = 7, so 3 septets of text give 10.
  record.userDataLength = static_cast<uint8_t>((headerOctets * 8 + 6) / 7 + septets);
  uint8_t* stream = nullptr;
  uint8_t length = 0;
  if (SmsToBytestream(&packet, 1, &stream, &length) != kEngineOk) return "refused";
  std::string out = Hex(stream, length);
  // The stream belongs to the caller; without this each pack request would use up more of the
  // heap.
  MemMgr_Deallocate(stream);
  return out;
}

std::string Parse(const std::string& stream_hex) {
  const std::vector<uint8_t> stream = Octets(stream_hex);
  SMS_PACKET packet{};
  const EngineResult result = BytestreamToSms(stream.data(), static_cast<uint16_t>(stream.size()), 1, &packet);
  if (result != kEngineOk) return std::to_string(result);
  const TsnSmsRecord& record = packet.record;
  uint16_t header = 0;
  // The first header octet does not count itself, hence the 1 added.
  if ((record.firstOctet & kSmsFirstOctetUdhi) != 0) header = static_cast<uint16_t>(record.userData[0] + 1);
  uint16_t characters[200];
  // UnPack7BitToUCS2 moves this pointer past the last character written, so the result is read
  // through the array instead.
  uint16_t* out = characters;
  const uint16_t septets = static_cast<uint16_t>(record.userDataLength - (header * 8 + 6) / 7);
  const uint16_t count = UnPack7BitToUCS2(record.userData + header, &out, header, septets);
  std::string text;
  char digits[5];
  for (uint16_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%04x", characters[i]);
    text += digits;
  }
  return "0 " + (text.empty() ? std::string("-") : text);
}

std::string Char(const std::string& hex) {
  uint8_t escape = 0;
  // IsGSM7Char leaves the code alone when it refuses a character, so 255, which no septet can
  // hold, then shows in the answer.
  uint8_t code = 0xFF;
  const int ok = IsGSM7Char(static_cast<uint16_t>(std::stoul(hex, nullptr, 16)), &escape, &code);
  return std::to_string(ok) + " " + std::to_string(escape) + " " + std::to_string(code);
}

}  // namespace

int main() {
  MemMgr_Initialise(gHeap, sizeof gHeap);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb, first, second;
    words >> verb >> first >> second;
    if (verb == "pack") {
      std::cout << Pack(first, second) << '\n';
    } else if (verb == "parse") {
      std::cout << Parse(first) << '\n';
    } else if (verb == "char") {
      std::cout << Char(first) << '\n';
    } else {
      std::cout << "unknown\n";
    }
    // Lets a program that waits for each answer through a pipe go on before the input ends.
    std::cout.flush();
  }
  return 0;
}
