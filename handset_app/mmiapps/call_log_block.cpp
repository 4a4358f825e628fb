#include "handset_app/mmiapps/call_log_block.h"

#include <cstring>

namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v >> 16));
  Put16(p + 2, static_cast<uint16_t>(v));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t* p) { return static_cast<uint32_t>(Get16(p)) << 16 | Get16(p + 2); }

// The length of `text` within `room` bytes, never ending inside a
// character.
size_t Fit(const char* text, size_t room) {
  size_t n = strnlen(text, kCalTextBytes - 1);
  if (n <= room) return n;
  n = room;
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

void cal_EncodeCallLogBlock(uint32_t sequence, const CalCallLogEntry& e, uint8_t (&out)[kDirCallLogBlockSize]) {
  std::memset(out, 0, sizeof out);
  Put32(out, sequence);
  Put16(out + 4, static_cast<uint16_t>(e.call_type));
  Put16(out + 6, static_cast<uint16_t>(e.call_value));
  Put32(out + 8, e.date_time);
  const size_t number = Fit(e.number, kCalBlockTextBytes);
  const size_t name = Fit(e.name, kCalBlockTextBytes - number);
  out[12] = static_cast<uint8_t>(number);
  out[13] = static_cast<uint8_t>(name);
  std::memcpy(out + kCalBlockTextAt, e.number, number);
  std::memcpy(out + kCalBlockTextAt + number, e.name, name);
}

bool cal_DecodeCallLogBlock(const uint8_t* block, uint32_t* sequence, CalCallLogEntry* e) {
  const uint32_t seq = Get32(block);
  const size_t number = block[12], name = block[13];
  if (seq == 0 || number + name > kCalBlockTextBytes) return false;
  *e = CalCallLogEntry{};
  e->call_type = static_cast<int16_t>(Get16(block + 4));
  e->call_value = static_cast<int16_t>(Get16(block + 6));
  e->date_time = Get32(block + 8);
  std::memcpy(e->number, block + kCalBlockTextAt, number);
  std::memcpy(e->name, block + kCalBlockTextAt + number, name);
  // A 0 inside a text ends it there, as the entry's own texts do.
  e->number[strnlen(e->number, number)] = '\0';
  e->name[strnlen(e->name, name)] = '\0';
  *sequence = seq;
  return true;
}
