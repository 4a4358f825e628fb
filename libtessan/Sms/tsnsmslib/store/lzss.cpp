#include "libtessan/Sms/tsnsmslib/store/lzss.h"

#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"

namespace {

struct Match {
  uint16_t length = 0;
  uint16_t offset = 0;
};

// The longest earlier copy of the bytes at p that does not overlap them;
// the smallest offset wins ties.
Match LongestMatch(const uint8_t* input, uint32_t p, uint32_t length) {
  Match best;
  const uint32_t furthest = p < kLzssMaxOffset ? p : kLzssMaxOffset;
  for (uint32_t o = 1; o <= furthest; ++o) {
    if (input[p] != input[p - o]) continue;
    uint32_t j = 1;
    while (j < o && j <= kLzssMaxSlice - 1 && p + j < length && input[p + j] == input[p + j - o]) ++j;
    if (j > best.length) best = Match{static_cast<uint16_t>(j), static_cast<uint16_t>(o)};
  }
  return best;
}

}  // namespace

void WriteOutLiterals(const uint8_t* source, uint16_t count, uint8_t* destination, uint32_t* position, int write) {
  if (count == 0) return;
  if (write != 0) {
    destination[*position] = static_cast<uint8_t>(0x80u | count);
    MEM_CPY(destination + *position + 1, source, count);
  }
  *position += count + 1u;
}

uint32_t LZSSCompress(const uint8_t* source, uint8_t* destination, uint32_t length, int write) {
  uint32_t out = 0;
  uint32_t pending_start = 0;
  uint16_t pending = 0;
  uint32_t p = 0;
  while (p < length) {
    const Match match = LongestMatch(source, p, length);
    if (match.length >= kLzssMinSlice) {
      WriteOutLiterals(source + pending_start, pending, destination, &out, write);
      if (write != 0) {
        const uint16_t word = static_cast<uint16_t>((match.length << 9) | match.offset);
        destination[out] = static_cast<uint8_t>(word >> 8);
        destination[out + 1] = static_cast<uint8_t>(word);
      }
      out += 2;
      p += match.length;
      pending_start = p;
      pending = 0;
    } else {
      ++pending;
      ++p;
      if (pending == kLzssMaxLiterals) {
        WriteOutLiterals(source + pending_start, pending, destination, &out, write);
        pending_start = p;
        pending = 0;
      }
    }
  }
  WriteOutLiterals(source + pending_start, pending, destination, &out, write);
  return out;
}

uint32_t LZSSExpand(const uint8_t* source, uint8_t* destination, uint32_t length, int write, uint32_t capacity) {
  uint32_t in = 0;
  uint32_t out = 0;
  while (in < length) {
    const uint8_t first = source[in];
    if ((first & 0x80u) != 0) {
      const uint32_t count = first & 0x7Fu;
      if (count > length - in - 1 || count > capacity - out) return kLzssMalformed;
      if (write != 0) MEM_CPY(destination + out, source + in + 1, count);
      in += count + 1;
      out += count;
    } else {
      if (length - in < 2) return kLzssMalformed;
      const uint32_t word = (uint32_t{first} << 8) | source[in + 1];
      const uint32_t slice = word >> 9;
      const uint32_t offset = word & 0x1FFu;
      if (offset == 0 || offset > out || slice > capacity - out) return kLzssMalformed;
      // Byte by byte: a slice may repeat bytes it has just written.
      if (write != 0) MEM_CPY(destination + out, destination + out - offset, slice);
      in += 2;
      out += slice;
    }
  }
  return out;
}
