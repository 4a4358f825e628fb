// Reading and writing the integers of a C value by their size, for the
// codec and the text form.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/asn1/per.h"

namespace plat::asn1::detail {

inline bool ValidIntSize(uint32_t s) { return s == 1 || s == 2 || s == 4 || s == 8; }
// INTEGER values are signed without a lower bound or with a negative one,
// and in an 8-byte field of an extensible type (whose extension values may
// be negative).
inline bool IsSigned(const Type& t) {
  return !t.hasLb || t.lb < 0 || (t.extensible && t.size == 8);
}

inline uint64_t LoadUnsigned(const void* p, unsigned size) {
  switch (size) {
    case 1: { uint8_t v; std::memcpy(&v, p, 1); return v; }
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: { uint64_t v; std::memcpy(&v, p, 8); return v; }
  }
}

inline int64_t LoadSigned(const void* p, unsigned size) {
  switch (size) {
    case 1: { int8_t v; std::memcpy(&v, p, 1); return v; }
    case 2: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, p, 4); return v; }
    default: { int64_t v; std::memcpy(&v, p, 8); return v; }
  }
}

inline void StoreUnsigned(void* p, unsigned size, uint64_t v) {
  switch (size) {
    case 1: { uint8_t x = static_cast<uint8_t>(v); std::memcpy(p, &x, 1); break; }
    case 2: { uint16_t x = static_cast<uint16_t>(v); std::memcpy(p, &x, 2); break; }
    case 4: { uint32_t x = static_cast<uint32_t>(v); std::memcpy(p, &x, 4); break; }
    default: std::memcpy(p, &v, 8); break;
  }
}

// The length and data of a BIT STRING (length in bits) or OCTET STRING or
// open type value: inline (a 16-bit length, then the data within the
// value's size) or a count and a pointer. kConstraint when an inline length
// runs past the value, kBadArgument for a count without data.
inline int LoadStringData(const Type& t, const uint8_t* v, uint64_t* n, const uint8_t** data) {
  bool bits = t.kind == Kind::BitString;
  if (t.store == Store::Inline && t.kind != Kind::OpenType) {
    uint16_t len;
    std::memcpy(&len, v, 2);
    uint64_t octets = bits ? (uint64_t{len} + 7) / 8 : len;
    if (2 + octets > t.size) return kConstraint;
    *n = len;
    *data = v + 2;
    return kOk;
  }
  Octets o;  // same layout as Bits
  std::memcpy(&o, v, sizeof o);
  if (o.length && !o.value) return kBadArgument;
  *n = o.length;
  *data = o.value;
  return kOk;
}

// The characters of a character string value: BMP as count and pointer,
// 8-bit inline (NUL-terminated within the value's size) or a pointer to a
// C string (null: empty). kConstraint for an inline string without its
// terminator, kBadArgument for a BMP count without characters.
inline int LoadText(const Type& t, const uint8_t* v, std::u32string* text) {
  text->clear();
  if (t.charset == CharSet::BMP) {
    BmpChars b;
    std::memcpy(&b, v, sizeof b);
    if (b.length && !b.value) return kBadArgument;
    text->assign(b.value, b.value + b.length);
  } else if (t.store == Store::Inline) {
    size_t n = strnlen(reinterpret_cast<const char*>(v), t.size);
    if (n == t.size) return kConstraint;
    text->assign(v, v + n);
  } else {
    const char* p;
    std::memcpy(&p, v, sizeof p);
    for (; p && *p; ++p) text->push_back(static_cast<unsigned char>(*p));
  }
  return kOk;
}

}  // namespace plat::asn1::detail
