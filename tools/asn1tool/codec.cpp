// Tables by name, and the text form through the codec.
#include "tools/asn1tool/codec.h"

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h245.h"
#include "libmerrow/h323/h225ext.h"
#include "platform/asn1/text/text.h"

namespace asn1tool {
namespace {

using plat::asn1::ControlTable;
using plat::asn1::Type;

// Converts PDUs of the ASN.1 control tables listed here between their text form and their
// encoding, and supplies the names, status texts and hex that the tool prints. A table is looked
// up by name, then a PDU inside it, and the type found drives both directions. Encoding parses the
// text into an in-memory value and encodes that value; decoding fills such a value and prints it.
// Nothing is kept between calls, since each conversion has its own arena and value buffer. A
// failed lookup gives null, and a failed conversion gives false with a message.
const ControlTable* const kTables[] = {&em_h225, &em_h245, &h225ext};

// Values of the tool's PDUs stay well below this.
constexpr size_t kArenaCap = 16 << 20;

}  // namespace

const ControlTable* FindTable(std::string_view name) {
  for (const ControlTable* t : kTables)
    if (name == t->name) return t;
  return nullptr;
}

std::string TableNames() {
  std::string s;
  for (const ControlTable* t : kTables) s += std::string(s.empty() ? "" : ", ") + t->name;
  return s;
}

const Type* FindPdu(const ControlTable& table, std::string_view name) {
  // The digit test alone would also hold for an empty name, hence the check before it; an empty
  // name goes on to the comparison with the type names.
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos) {
    // Nine digits reach at most 999999999, which fits uint32_t and keeps std::stoul from throwing.
    // A longer number is refused even if it is a small one with zeros in front.
    if (name.size() > 9) return nullptr;
    uint32_t n = static_cast<uint32_t>(std::stoul(std::string(name)));
    return n < table.pduCount ? table.pdus[n] : nullptr;
  }
  for (uint32_t i = 0; i < table.pduCount; ++i) {
    const Type* t = table.pdus[i];
    if (t && t->name && name == t->name) return t;
  }
  return nullptr;
}

std::string PduNames(const ControlTable& table) {
  std::string s;
  for (uint32_t i = 0; i < table.pduCount; ++i) {
    const Type* t = table.pdus[i];
    if (!t || !t->name) continue;
    if (!s.empty()) s += ", ";
    // The number is the index in the table, with skipped entries still counted, so FindPdu takes
    // it back unchanged.
    s += std::to_string(i) + " " + t->name;
  }
  return s;
}

const char* StatusText(int status) {
  switch (status) {
    case plat::asn1::kOk: return "success";
    case plat::asn1::kMoreInput: return "the encoding ends before the value does";
    case plat::asn1::kBadEncoding: return "malformed encoding";
    case plat::asn1::kConstraint: return "a value or size outside the type's constraint";
    case plat::asn1::kBufferTooSmall: return "buffer too small";
    case plat::asn1::kNoMemory: return "out of memory";
    case plat::asn1::kBadPdu: return "no such PDU";
    case plat::asn1::kBadArgument: return "bad argument";
    case plat::asn1::kTooDeep: return "value nested too deeply";
    case plat::asn1::kBadAlphabet: return "character outside the permitted alphabet";
    case plat::asn1::kBadTable: return "inconsistent type table";
    case plat::asn1::kNotInitialised: return "not initialised";
    case plat::asn1::kUnknownValue: return "an alternative or item the table lacks";
  }
  return "unknown status";
}

bool EncodeText(const Type& pdu, std::string_view text, std::vector<uint8_t>* out, std::string* error) {
  plat::asn1::Arena arena(kArenaCap);
  // At least one octet, so that data() points to storage even for a type of size 0.
  std::vector<uint8_t> value(std::max<size_t>(pdu.size, 1));
  plat::asn1::TextError e;
  if (plat::asn1::ParseValue(pdu, text, value.data(), &arena, &e) != plat::asn1::kOk) {
    *error = e.ToString();
    return false;
  }
  int rc = plat::asn1::Encode(pdu, value.data(), out);
  if (rc != plat::asn1::kOk) {
    *error = std::string("encoding failed: ") + StatusText(rc);
    return false;
  }
  return true;
}

bool DecodeToText(const Type& pdu, const uint8_t* data, size_t n, bool multiline, std::string* text,
                  size_t* consumed, std::string* error) {
  plat::asn1::Arena arena(kArenaCap);
  std::vector<uint8_t> value(std::max<size_t>(pdu.size, 1));
  // Octets left over after the value do not fail the call; the caller compares *consumed with n to
  // notice them.
  int rc = plat::asn1::Decode(pdu, data, n, value.data(), &arena, consumed);
  if (rc != plat::asn1::kOk) {
    *error = std::string("decoding failed: ") + StatusText(rc);
    return false;
  }
  rc = plat::asn1::FormatValue(pdu, value.data(), text, plat::asn1::TextOptions{.multiline = multiline});
  if (rc != plat::asn1::kOk) {
    *error = std::string("printing failed: ") + StatusText(rc);
    return false;
  }
  return true;
}

bool ParseHex(std::string_view hex, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  // The first digit of a pair waits here; -1 means that no octet is half read. In "4a 0F" the 4
  // waits, the a completes 4 << 4 | 10 = 0x4A, and the space passes because nothing waits. "4 a"
  // fails at the space, position 2. Empty input succeeds with no octets.
  int high = -1;
  for (size_t i = 0; i < hex.size(); ++i) {
    char c = hex[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (high >= 0) {
        *error = "odd number of hex digits before position " + std::to_string(i + 1);
        return false;
      }
      continue;
    }
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) {
      *error = std::string("not a hex digit at position ") + std::to_string(i + 1) + ": '" + c + "'";
      return false;
    }
    if (high < 0) {
      high = d;
    } else {
      out->push_back(static_cast<uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0) {
    *error = "odd number of hex digits";
    return false;
  }
  return true;
}

std::string ToHex(const uint8_t* data, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(kDigits[data[i] >> 4]);
    s.push_back(kDigits[data[i] & 15]);
  }
  return s;
}

}  // namespace asn1tool
