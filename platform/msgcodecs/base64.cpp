#include "platform/msgcodecs/base64.h"

namespace {

int Sextet(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void M4_Base64Init(M4Base64State* state) {
  state->bits = 0;
  state->count = 0;
  state->ended = 0;
}

uint32_t M4_Base64Decode(M4Base64State* state, uint8_t* data, uint32_t length) {
  uint32_t out = 0;
  for (uint32_t i = 0; i < length && !state->ended; ++i) {
    if (data[i] == '=') {
      state->ended = 1;
      state->bits = 0;
      state->count = 0;
      break;
    }
    int v = Sextet(data[i]);
    if (v < 0) continue;
    // Below 8 bits are held before a sextet joins, so each character
    // writes at most one byte and the writer never passes the reader.
    state->bits = (state->bits << 6) | static_cast<uint32_t>(v);
    state->count = static_cast<uint8_t>(state->count + 6);
    if (state->count >= 8) {
      state->count = static_cast<uint8_t>(state->count - 8);
      data[out++] = static_cast<uint8_t>(state->bits >> state->count);
      state->bits &= (1u << state->count) - 1u;
    }
  }
  return out;
}
