// Base64 decoding of RFC 2045, in place and chunk by chunk: a quantum split
// between two chunks is carried in the state to the next call.
#pragma once

#include <cstdint>

struct M4Base64State {
  uint32_t bits;   // bits decoded but not yet written, low `count` bits
  uint8_t count;   // number of those bits (0 to 6)
  uint8_t ended;   // 1 once a pad character was read
};

// A state before the first chunk.
void M4_Base64Init(M4Base64State* state);

// Decodes data[0..length) in place: the decoded bytes are written from
// data[0] on, never past the character being read. Characters outside the
// alphabet (line breaks, spaces) are skipped; after "=" the rest is ignored.
// Returns the number of bytes written.
uint32_t M4_Base64Decode(M4Base64State* state, uint8_t* data, uint32_t length);
