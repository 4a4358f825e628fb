// The control tables the tool knows, and encoding from and decoding to the
// text form of platform/asn1/text/text.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asn1/per.h"

namespace asn1tool {

// em_h225, em_h245 or h225ext; null for another name.
const plat::asn1::ControlTable* FindTable(std::string_view name);
std::string TableNames();  // "em_h225, em_h245, h225ext"

// A PDU of the table by its type name (RasMessage) or number; null when none.
const plat::asn1::Type* FindPdu(const plat::asn1::ControlTable& table, std::string_view name);
std::string PduNames(const plat::asn1::ControlTable& table);

// What a run-time status means, for messages.
const char* StatusText(int status);

// Parses the text form and encodes it. False with *error set on failure.
bool EncodeText(const plat::asn1::Type& pdu, std::string_view text, std::vector<uint8_t>* out,
                std::string* error);
// Decodes one value and prints its text form; *consumed gets the octets it took.
bool DecodeToText(const plat::asn1::Type& pdu, const uint8_t* data, size_t n, bool multiline,
                  std::string* text, size_t* consumed, std::string* error);

// Hex digits, white space allowed between octets.
bool ParseHex(std::string_view hex, std::vector<uint8_t>* out, std::string* error);
std::string ToHex(const uint8_t* data, size_t n);

}  // namespace asn1tool
