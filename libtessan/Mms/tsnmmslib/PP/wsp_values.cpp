/*
 * Decodes WSP values that may arrive split over several chunks and converts text between UTF-8,
 * UTF-16, single-byte charsets and UCS-2. The resumable routines keep no state of their own: the
 * caller passes the same count, buffer, WspIntState or carry for each chunk of a value and starts
 * it zeroed. A decoder answers EEndOfBuffer when it needs more input, having used up what it was
 * given, whereas the UCS-2 converters return 0 and leave a split character in the carry. The text
 * decoders share DecodeUntil and Append, and the integer decoders share DecodeInteger.
 */
#include "libtessan/Mms/tsnmmslib/PP/wsp_values.h"

#include <cstring>

#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

// ---- Decoders ----

int DecodeUintVar(const uint8_t* bytes, uint32_t length, uint32_t* value, uint32_t* octets) {
  // *octets changes meaning during the call: the earlier count comes in, this call's count goes
  // out, so the caller has to add them up. For 81 00 split in two, the first call leaves value 1
  // and one octet; the second, entered with 1, makes 1 << 7 | 0 = 128.
  uint32_t before = *octets;
  uint32_t i = 0;
  if (before >= 5) return wsp::kParseError;
  if (before == 0) *value = 0;
  while (i < length && before + i < 5) {
    uint8_t b = bytes[i++];
    *value = (*value << 7) | (b & 0x7Fu);
    // A clear top bit ends the value, and so does the fifth octet whatever its top bit. Five
    // groups carry 35 bits, so the upper three are shifted out of the 32-bit result.
    if (!(b & 0x80) || before + i == 5) {
      *octets = i;
      return 0;
    }
  }
  *octets = i;
  return EEndOfBuffer;
}

namespace {

// Appends bytes[0..n) to the heap buffer, keeping it terminated.
int Append(uint8_t** buffer, uint32_t* written, const uint8_t* bytes, uint32_t n) {
  // Summed in 64 bits so that large lengths cannot wrap round; the extra 1 is for the terminator.
  uint64_t need = static_cast<uint64_t>(*written) + n + 1;
  if (need > 0xFFFFFFF0u) return wsp::kOutOfMemory;
  if (*buffer == nullptr || MMS_MemMgr_BlockSize(*buffer) < need) {
    uint8_t* grown = static_cast<uint8_t*>(heap_realloc_or_free(*buffer, static_cast<uint32_t>(need)));
    *buffer = grown;
    // The old block is gone at this point, so the count is reset to match the null buffer.
    if (grown == nullptr) {
      *written = 0;
      return wsp::kOutOfMemory;
    }
  }
  if (n > 0) std::memcpy(*buffer + *written, bytes, n);
  *written += n;
  (*buffer)[*written] = 0;
  return 0;
}

// Text up to one of two terminators (the second 0 for none), after an
// optional leading byte dropped at the value's start.
int DecodeUntil(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written, uint32_t* consumed,
                int lead, uint8_t other) {
  uint32_t i = 0;
  // The lead is dropped only while no text has been stored, so the same byte later in the text is
  // kept.
  if (lead >= 0 && *written == 0 && length > 0 && bytes[0] == lead) i = 1;
  uint32_t start = i;
  while (i < length && bytes[i] != 0 && (other == 0 || bytes[i] != other)) ++i;
  // Runs for an empty stretch too, which gives the caller an allocated, terminated empty string
  // instead of null.
  int r = Append(buffer, written, bytes + start, i - start);
  if (r != 0) {
    *consumed = i;
    return r;
  }
  // Stopping short of length means a terminator was met, and it counts as consumed: "ab", NUL, "c"
  // gives 2 bytes written and 3 consumed.
  if (i < length) {
    *consumed = i + 1;
    return 0;
  }
  *consumed = i;
  return EEndOfBuffer;
}

// The first octet decides the form and the remaining octets are collected over as many calls as
// needed. 85 is a short integer, 5; 02 01 00 announces two octets and yields 256. A length of 0
// completes at once with the value 0.
int DecodeInteger(const uint8_t* bytes, uint32_t length, WspIntState* state, uint32_t* consumed, bool short_ok) {
  uint32_t i = 0;
  if (!state->started) {
    if (length == 0) {
      *consumed = 0;
      return EEndOfBuffer;
    }
    uint8_t b = bytes[i++];
    state->started = 1;
    std::memset(state->octets, 0, sizeof(state->octets));
    if (short_ok && (b & 0x80)) {
      state->announced = 1;
      state->read = 1;
      state->octets[0] = b & 0x7F;
      *consumed = i;
      return 0;
    }
    // The octets array holds 30, so this test keeps the copy loop within it. For DecodeLongInt it
    // also refuses a short integer, whose top bit makes it at least 128.
    if (b > 30) {
      *consumed = i;
      return EIntValNot;
    }
    state->announced = b;
    state->read = 0;
  }
  while (i < length && state->read < state->announced) state->octets[state->read++] = bytes[i++];
  *consumed = i;
  return state->read < state->announced ? EEndOfBuffer : 0;
}

}  // namespace

int DecodeTextString(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written,
                     uint32_t* consumed) {
  return DecodeUntil(bytes, length, buffer, written, consumed, 127, 0);
}

int DecodeQuotedString(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written,
                       uint32_t* consumed) {
  return DecodeUntil(bytes, length, buffer, written, consumed, '"', 0);
}

int DecodeTextValue(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written,
                    uint32_t* consumed) {
  return DecodeUntil(bytes, length, buffer, written, consumed, -1, ';');
}

int DecodeExtensionMedia(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written,
                         uint32_t* consumed) {
  return DecodeUntil(bytes, length, buffer, written, consumed, -1, 0);
}

int DecodeTokenText(const uint8_t* bytes, uint32_t length, uint8_t** buffer, uint32_t* written,
                    uint32_t* consumed) {
  return DecodeUntil(bytes, length, buffer, written, consumed, -1, 0);
}

int DecodeIntValue(const uint8_t* bytes, uint32_t length, WspIntState* state, uint32_t* consumed) {
  return DecodeInteger(bytes, length, state, consumed, true);
}

int DecodeLongInt(const uint8_t* bytes, uint32_t length, WspIntState* state, uint32_t* consumed) {
  return DecodeInteger(bytes, length, state, consumed, false);
}

uint32_t WspIntValue(const WspIntState& state) {
  uint32_t value = 0;
  // Octets beyond the fourth push the earliest ones out, leaving the low 32 bits.
  for (uint8_t i = 0; i < state.read && i < sizeof(state.octets); ++i) value = (value << 8) | state.octets[i];
  return value;
}

uint32_t GetCharCount(const uint8_t* bytes, uint32_t length, int* status) {
  for (uint32_t i = 0; i < length; ++i) {
    if (bytes[i] == 0) {
      *status = EStringTerminatorFound;
      return i + 1;
    }
  }
  *status = EMimeError;
  return length;
}

uint32_t GetAbsVal(const uint8_t* a, const uint8_t* b) {
  return static_cast<uint32_t>(a > b ? a - b : b - a);
}

uint32_t STRING_CPY(uint8_t* target, const uint8_t* source) {
  uint32_t n = 0;
  while ((target[n] = source[n]) != 0) ++n;
  return n;
}

// Returns 1 for equality and 0 for a difference, the reverse of the strcmp convention, and gives
// no ordering.
int ByteStringComp(const uint8_t* a, const uint8_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return 0;
    if (*a == 0) return 1;
  }
}

// The end test comes before case folding and needs the same terminator on both sides: "Text;a"
// equals "text;b", but "text;" does not equal "text" ended by NUL.
int ByteStrCaseInSenComp(const uint8_t* a, const uint8_t* b) {
  for (;; ++a, ++b) {
    uint8_t x = *a;
    uint8_t y = *b;
    if ((x == 0 || x == ';') && x == y) return 1;
    if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y - 'A' + 'a');
    if (x != y) return 0;
  }
}

// ---- Conversions to UCS-2 ----

namespace {

// The one place where converted characters are stored, so this test keeps every conversion to
// UCS-2 inside its target.
int Put(uint16_t* target, uint32_t* index, uint32_t capacity, uint16_t character) {
  if (*index >= capacity) return EMimeError;
  target[(*index)++] = character;
  return 0;
}

// A dropped mark counts as success and takes no room, so it passes even when the target is full.
int PutUtf8(uint16_t* target, uint32_t* index, uint32_t capacity, uint16_t character) {
  if (character == 0xFEFF || character == 0xFFFE) return 0;
  return Put(target, index, capacity, character);
}

uint16_t Utf8Value(const uint8_t* s, int n) {
  if (n == 1) return s[0];
  if (n == 2) return Extract2ByteUTF8(s);
  return Extract3ByteUTF8(s);
}

// Returns 0 for a byte that cannot start a sequence here: NUL, continuation bytes and leads from
// F0 up.
int Utf8Length(uint8_t lead) {
  if (lead >= 0x01 && lead <= 0x7F) return 1;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  return 0;
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

// First completes a sequence left by the previous piece, then converts whole sequences, then
// stores an incomplete tail. With E2 82 in one piece and AC in the next, the carry holds two bytes
// with one missing, and the second call appends 20AC.
int ConvertUTF8ToUCS2(const uint8_t* bytes, uint32_t length, uint16_t* target, uint32_t* index,
                      uint32_t capacity, Utf8Carry* carry) {
  uint32_t i = 0;
  while (carry->missing > 0 && i < length) {
    uint8_t b = bytes[i++];
    if (!IsContinuation(b) || carry->held >= sizeof(carry->bytes)) return wsp::kParseError;
    carry->bytes[carry->held++] = b;
    if (--carry->missing == 0) {
      int r = PutUtf8(target, index, capacity, Utf8Value(carry->bytes, carry->held));
      carry->held = 0;
      if (r != 0) return r;
    }
  }
  while (i < length) {
    uint8_t lead = bytes[i];
    if (lead == 0) return 0;
    int n = Utf8Length(lead);
    if (n == 0) return wsp::kParseError;
    uint32_t have = length - i;
    uint32_t check = have < static_cast<uint32_t>(n) ? have : static_cast<uint32_t>(n);
    // The continuation bytes at hand are checked even when the sequence is cut, so a malformed one
    // fails now and never enters the carry.
    for (uint32_t k = 1; k < check; ++k)
      if (!IsContinuation(bytes[i + k])) return wsp::kParseError;
    if (have < static_cast<uint32_t>(n)) {
      std::memcpy(carry->bytes, bytes + i, have);
      carry->held = static_cast<uint16_t>(have);
      carry->missing = static_cast<int16_t>(n - static_cast<int>(have));
      return 0;
    }
    int r = PutUtf8(target, index, capacity, Utf8Value(bytes + i, n));
    if (r != 0) return r;
    i += static_cast<uint32_t>(n);
  }
  return 0;
}

int Convert8BitToUCS2AndAppend(const uint8_t* bytes, uint32_t length, uint16_t* target, uint32_t* index,
                               uint32_t capacity) {
  for (uint32_t i = 0; i < length; ++i) {
    int r = Put(target, index, capacity, bytes[i]);
    if (r != 0) return r;
    if (bytes[i] == 0) break;
  }
  return 0;
}

int Convert7BitToUCS2AndAppend(const uint8_t* bytes, uint32_t length, uint16_t* target, uint32_t* index,
                               uint32_t capacity) {
  for (uint32_t i = 0; i < length; ++i) {
    uint16_t c = bytes[i] & 0x7F;
    int r = Put(target, index, capacity, c);
    if (r != 0) return r;
    if (c == 0) break;
  }
  return 0;
}

// The carry lives only for this call, which is why an odd last byte is lost here but kept by the
// multi-part form.
int ConvertUtf_16ToUCS2(const uint8_t* bytes, uint32_t length, uint16_t* target, uint32_t* index,
                        uint32_t capacity) {
  Utf16Carry carry{};
  return ConvertUtf_16ToUCS2_MultipleParts(bytes, length, target, index, capacity, &carry);
}

int ConvertUtf_16ToUCS2_MultipleParts(const uint8_t* bytes, uint32_t length, uint16_t* target,
                                      uint32_t* index, uint32_t capacity, Utf16Carry* carry) {
  uint32_t i = 0;
  for (;;) {
    uint8_t pair[2];
    // A held byte is always the first of its pair, so it is joined with the new piece's first byte
    // before whole pairs are read.
    if (carry->leftover == 1) {
      if (i >= length) return 0;
      pair[0] = carry->first;
      pair[1] = bytes[i++];
      carry->leftover = 0;
    } else {
      if (i >= length) return 0;
      if (length - i < 2) {
        carry->first = bytes[i];
        carry->leftover = 1;
        return 0;
      }
      pair[0] = bytes[i];
      pair[1] = bytes[i + 1];
      i += 2;
    }
    // Only the first pair of the whole text is tested for a mark; the same bytes later are
    // ordinary data. FF FE 41 00 gives 0041, and so does 00 41 without a mark.
    if (!carry->mark_checked) {
      carry->mark_checked = 1;
      if (pair[0] == 0xFF && pair[1] == 0xFE) {
        carry->little_endian = 1;
        continue;
      }
      if (pair[0] == 0xFE && pair[1] == 0xFF) {
        carry->little_endian = 0;
        continue;
      }
      carry->little_endian = 0;
    }
    uint16_t c = carry->little_endian ? static_cast<uint16_t>(pair[0] | (pair[1] << 8))
                                      : static_cast<uint16_t>((pair[0] << 8) | pair[1]);
    int r = Put(target, index, capacity, c);
    if (r != 0) return r;
  }
}

// ---- UCS-2 to UTF-8 ----

void EncIn2ByteUtf(uint16_t character, uint8_t* out) {
  out[0] = static_cast<uint8_t>(0xC0 | (character >> 6));
  out[1] = static_cast<uint8_t>(0x80 | (character & 0x3F));
}

// Splits the character into 4, 6 and 6 bits: 20AC becomes E2 82 AC.
void EncIn3ByteUtf(uint16_t character, uint8_t* out) {
  out[0] = static_cast<uint8_t>(0xE0 | (character >> 12));
  out[1] = static_cast<uint8_t>(0x80 | ((character >> 6) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (character & 0x3F));
}

// Masks the marker bits without checking them; ConvertUTF8ToUCS2 has verified the lead and the
// continuation bytes before it gets here.
uint16_t Extract2ByteUTF8(const uint8_t* bytes) {
  return static_cast<uint16_t>(((bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F));
}

uint16_t Extract3ByteUTF8(const uint8_t* bytes) {
  return static_cast<uint16_t>(((bytes[0] & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F));
}

uint8_t GetLsbByte(uint16_t character) { return static_cast<uint8_t>(character & 0xFF); }
uint8_t GetMsbByte(uint16_t character) { return static_cast<uint8_t>(character >> 8); }

// Takes no capacity, so the caller must provide up to three bytes per character. Each 16-bit unit
// is encoded on its own, and no terminator is added.
void ConvertUCS2ToUtf_8(const uint16_t* characters, uint32_t count, uint8_t* target, uint32_t* written) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t c = characters[i];
    if (c <= 0x7F) {
      target[n++] = static_cast<uint8_t>(c);
    } else if (c <= 0x7FF) {
      EncIn2ByteUtf(c, target + n);
      n += 2;
    } else {
      EncIn3ByteUtf(c, target + n);
      n += 3;
    }
  }
  *written = n;
}

// ---- Byte order ----

int IsLittleEndian() {
  const uint16_t probe = 1;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 1 ? 1 : 0;
}

namespace {

// The two areas must not overlap: a reversal in place would overwrite bytes still to be read.
void CopyOrdered(uint32_t count, const uint8_t* bytes, uint8_t* target, bool reverse) {
  for (uint32_t i = 0; i < count; ++i) target[i] = reverse ? bytes[count - 1 - i] : bytes[i];
}

}  // namespace

void ReadBigEndianDataToHostOrder(uint32_t count, const uint8_t* bytes, uint8_t* target) {
  CopyOrdered(count, bytes, target, IsLittleEndian() == 1);
}

void ReadLittleEndianDataToHostOrder(uint32_t count, const uint8_t* bytes, uint8_t* target) {
  CopyOrdered(count, bytes, target, IsLittleEndian() == 0);
}
