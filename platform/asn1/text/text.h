// Readable text form of values, close to ASN.1 value notation, printed and
// parsed from the type descriptors alone:
//   { requestSeqNum 5, protocolIdentifier { 0 0 8 2250 0 2 },
//     rasAddress ipAddress : { ip '7F000001'H, port 1719 } }
// CHOICE "alt : value", BOOLEAN TRUE/FALSE, NULL, character strings "..."
// (BMP as UTF-8, '"' doubled), OCTET STRING and open types 'hex'H, BIT STRING
// 'bits'B, ENUMERATED by item name, SEQUENCE OF "{ v1, v2 }"; absent optional
// components are left out. "--" starts a comment that ends at the next "--"
// or at the end of the line.
#pragma once

#include <string>
#include <string_view>

#include "platform/asn1/per.h"

namespace plat::asn1 {

struct TextOptions {
  bool multiline = false;  // one component a line, indented by two spaces a level
};

// Prints a value of the type. Alternatives and items that the table lacks
// (kept by the decoder) are printed as comments. Returns kOk, kBadTable,
// kBadArgument (a null pointer where the value needs data) or kTooDeep.
int FormatValue(const Type& type, const void* value, std::string* out,
                const TextOptions& options = {});

// Where and why a text did not parse.
struct TextError {
  int line = 0;    // 1-based
  int column = 0;  // 1-based, in bytes
  std::string message;
  std::string ToString() const;  // "line L, column C: message"
};

// Parses the text form into *value (zeroed first, type.size bytes); strings,
// arrays and pointed-to values are allocated from the arena. Components may
// come in any order; each at most once. Returns kOk, kBadArgument (syntax,
// unknown names, missing components), kConstraint (a value or size outside
// the type's constraint or the C field), kBadAlphabet, kNoMemory, kTooDeep or
// kBadTable; *error says where and what was expected.
int ParseValue(const Type& type, std::string_view text, void* value, Arena* arena,
               TextError* error);

}  // namespace plat::asn1
