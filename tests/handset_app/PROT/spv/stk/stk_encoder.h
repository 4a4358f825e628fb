// A small encoder of the toolkit's BER-TLV and COMPREHENSION-TLV objects,
// written from GSM 11.14's tables, for the tests' proactive commands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace stk_testing {

using Bytes = std::vector<uint8_t>;

inline Bytes Tlv(uint8_t tag, const Bytes& value) {
  Bytes out{tag};
  if (value.size() >= 128) out.push_back(0x81);
  out.push_back(static_cast<uint8_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Text8(const std::string& s, uint8_t dcs = 0x04) {
  // Filled in place: GCC 12 warns falsely on inserting a short string.
  Bytes v(s.size() + 1, dcs);
  for (size_t i = 0; i < s.size(); ++i) v[i + 1] = static_cast<uint8_t>(s[i]);
  return v;
}

// GSM 7-bit packing of ASCII letters (which keep their codes).
inline Bytes Pack7(const std::string& s) {
  Bytes out;
  unsigned acc = 0, bits = 0;
  for (unsigned char c : s) {
    acc |= (c & 0x7Fu) << bits;
    bits += 7;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

inline Bytes Details(uint8_t number, uint8_t type, uint8_t qualifier, uint8_t tag = 0x81) {
  return Tlv(tag, {number, type, qualifier});
}
inline Bytes Devices(uint8_t to = 0x82) { return Tlv(0x82, {0x81, to}); }

// A proactive command of the given type with the data objects after the
// command details and device identities.
inline Bytes Command(uint8_t number, uint8_t type, uint8_t qualifier, std::initializer_list<Bytes> objects) {
  Bytes body = Cat({Details(number, type, qualifier), Devices()});
  for (const Bytes& o : objects) body.insert(body.end(), o.begin(), o.end());
  return Tlv(0xD0, body);
}

}  // namespace stk_testing
