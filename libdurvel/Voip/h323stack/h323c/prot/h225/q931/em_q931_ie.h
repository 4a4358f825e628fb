// The information elements the Q.931 library knows: kind, flag, fixed size
// and codecs. Used by the message library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931.h"

// Bounded output of the message encoder: nothing is written past the end;
// an octet that does not fit marks the writer full.
struct EmQ931Writer {
  uint8_t* buffer;
  size_t capacity;
  size_t length = 0;
  bool full = false;

  void Put(uint8_t octet) {
    if (length < capacity)
      buffer[length++] = octet;
    else
      full = true;
  }
  void Put(const uint8_t* octets, size_t n) {
    for (size_t i = 0; i < n; ++i) Put(octets[i]);
  }
};

// contents: the octets after the length octet(s), length of them, all
// inside the received message. Returns a status number.
typedef int (*EmQ931DecodeFn)(EmQ931Rec* rec, const uint8_t* contents, size_t length,
                              uint8_t rule);
// Writes identifier, length and contents; a status number.
typedef int (*EmQ931EncodeFn)(const EmQ931Rec* rec, EmQ931Writer* out);

struct EmQ931IeInfo {
  uint8_t id;
  EmQ931IeKind kind;
  EmQ931Flag flag;  // mask 0: no flag of its own
  uint16_t size;    // fixed part in the storage
  bool allocatable;
  EmQ931DecodeFn decode;  // null: never decoded
  EmQ931EncodeFn encode;  // null: never encoded
};

// Null for an identifier the library does not know.
const EmQ931IeInfo* EmQ931FindIE(uint8_t id);
const EmQ931IeInfo& EmQ931KindInfo(EmQ931IeKind kind);

// The element flag in a set of at least 8 bytes; the Facility counts itself.
bool EmQ931FlagIsSet(const uint8_t* set, EmQ931IeKind kind);
void EmQ931SetFlag(uint8_t* set, EmQ931IeKind kind);
void EmQ931ClearFlag(uint8_t* set, EmQ931IeKind kind);

// Writes the defaults of a freshly allocated element into its decoded form.
void EmQ931WriteDefaults(EmQ931IeKind kind, uint8_t* form);

// The decoded form of a kind in the storage.
inline uint8_t* EmQ931Form(EmQ931Rec* rec, EmQ931IeKind kind) {
  return rec->storage + rec->offsets[kind];
}
inline const uint8_t* EmQ931Form(const EmQ931Rec* rec, EmQ931IeKind kind) {
  return rec->storage + rec->offsets[kind];
}
