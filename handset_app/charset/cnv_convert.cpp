// The converter: readers, checkers, the writer and the loop.
#include <cstring>

#include "handset_app/charset/cnv.h"

namespace {

// Called on every failure; kept as the place to hang a trace on.
void cnv_ErrorHook(uint8_t code, uint32_t where) {}

uint8_t Fail(uint8_t code, uint32_t where) {
  cnv_ErrorHook(code, where);
  return code;
}

// Reports one character read from n input bytes. The produced size is 2 whatever n is, since the
// output is UCS-2.
uint8_t Produce(uint16_t value, size_t n, uint16_t* ch, size_t* used, size_t* produced) {
  *ch = value;
  *used = n;
  *produced = 2;
  return kCnvDone;
}

// Bytes a UTF-8 lead announces, 0 when it leads nothing.
size_t Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Decodes n bytes of one UTF-8 sequence; false when they do not form one.
bool DecodeUtf8(const uint8_t* b, size_t n, uint16_t* ch) {
  // The length check also refuses a continuation byte or 0xF8 and above in first place, as
  // Utf8Length gives 0 for them. Example: E2 82 AC has length 3 and gives 0x2000 + 0x0080 + 0x002C
  // = 0x20AC.
  if (n == 0 || Utf8Length(b[0]) != n) return false;
  for (size_t i = 1; i < n; ++i) {
    if ((b[i] & 0xC0) != 0x80) return false;
  }
  switch (n) {
    case 1: *ch = b[0]; return true;
    case 2: *ch = static_cast<uint16_t>(((b[0] & 0x1F) << 6) | (b[1] & 0x3F)); return true;
    case 3:
      *ch = static_cast<uint16_t>(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
      return true;
    default: *ch = 0xFFFF; return true;  // beyond the 16-bit range
  }
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One quoted-printable unit: *has_byte is false when the bytes taken stand
// for nothing (a soft line break, a control byte).
void QpUnit(const uint8_t* in, size_t length, uint8_t* byte, bool* has_byte, size_t* used) {
  const uint8_t c = in[0];
  *has_byte = true;
  *used = 1;
  if (c == '=') {
    // Both digits must be hexadecimal, in either case: "=41" gives 4 * 16 + 1 = 0x41 and takes 3
    // bytes.
    if (length >= 3 && HexValue(in[1]) >= 0 && HexValue(in[2]) >= 0) {
      *byte = static_cast<uint8_t>(HexValue(in[1]) * 16 + HexValue(in[2]));
      *used = 3;
      return;
    }
    if (length >= 2 && (in[1] == '\r' || in[1] == '\n')) {
      *has_byte = false;
      *used = 2;
      // CR LF or LF CR counts as one line break. Two equal bytes are two breaks, so the second
      // stays in the input.
      if (length >= 3 && (in[2] == '\r' || in[2] == '\n') && in[2] != in[1]) *used = 3;
      return;
    }
    *byte = c;
    // An '=' that starts neither an escape nor a soft break stands for itself, and the bytes after
    // it are read as usual.
    return;
  }
  // Drops control bytes, TAB included, and raw 0x7F to 0xA0. CR and LF pass, and an escape such as
  // "=09" was handled above, so it still yields its byte.
  if ((c <= 0x1F || (c >= 0x7F && c <= 0xA0)) && c != '\r' && c != '\n') {
    *has_byte = false;
    return;
  }
  *byte = c;
}

using Reader = uint8_t (*)(const uint8_t*, size_t, uint16_t*, size_t*, size_t*);

// A backslash escape in front of the next reader.
uint8_t SkipBackslash(Reader next, const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                      size_t* produced) {
  // A backslash that is the last byte has nothing to escape and goes to the next reader as an
  // ordinary character.
  if (in[0] != '\\' || length < 2) return next(in, length, ch, used, produced);
  const uint8_t r = next(in + 1, length - 1, ch, used, produced);
  *used += 1;
  return r;
}

}  // namespace

uint8_t cnv_ReadLatin1(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                       size_t* produced) {
  return Produce(in[0], 1, ch, used, produced);
}

uint8_t cnv_ReadUcs2(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                     size_t* produced) {
  // An odd last byte cannot form a character and fails the conversion.
  if (length < 2) {
    *used = length;
    *produced = 0;
    return Fail(kCnvMalformed, 0x0401);
  }
  return Produce(static_cast<uint16_t>(in[0] << 8 | in[1]), 2, ch, used, produced);
}

uint8_t cnv_ReadUtf8(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                     size_t* produced) {
  const size_t n = Utf8Length(in[0]);
  uint16_t value = 0;
  // The test against `length` must come before DecodeUtf8, which reads all n bytes without knowing
  // where the input ends.
  if (n != 0 && n <= length && DecodeUtf8(in, n, &value)) return Produce(value, n, ch, used, produced);
  Produce('?', 1, ch, used, produced);
  return Fail(kCnvMalformed, 0x0701);
}

uint8_t cnv_ReadQp(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                   size_t* produced) {
  uint8_t byte = 0;
  bool has_byte = false;
  QpUnit(in, length, &byte, &has_byte, used);
  *produced = has_byte ? 2 : 0;
  *ch = byte;
  return kCnvDone;
}

uint8_t cnv_ReadQpUtf8(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                       size_t* produced) {
  uint8_t bytes[4];
  size_t have = 0;
  size_t want = 1;
  size_t pos = 0;
  // Collects the bytes of one UTF-8 character, each of which may be written plain or as an escape.
  // The first byte sets `want`: "=E2=82=AC" raises it to 3 and ends with pos at 9 and the value
  // 0x20AC. At most 4 bytes are wanted, which is the size of `bytes`.
  while (have < want && pos < length) {
    bool has_byte = false;
    size_t n = 0;
    QpUnit(in + pos, length - pos, &bytes[have], &has_byte, &n);
    pos += n;
    if (!has_byte) {
      if (have == 0) {  // nothing before the character: report the bytes taken
        *used = pos;
        *produced = 0;
        return kCnvDone;
      }
      // A soft break inside a character is passed over: "=C3=", CR, LF, "=A9" still gives 0x00E9,
      // with 9 bytes taken.
      continue;
    }
    if (have == 0) {
      want = Utf8Length(bytes[0]);
      // A byte that leads nothing ends the loop at once; DecodeUtf8 then refuses it.
      if (want == 0) want = 1;
    }
    ++have;
  }
  uint16_t value = 0;
  if (have == want && DecodeUtf8(bytes, have, &value)) return Produce(value, pos, ch, used, produced);
  Produce('?', pos, ch, used, produced);
  return Fail(kCnvMalformed, 0x0601);
}

uint8_t cnv_ReadBackslash(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                          size_t* produced) {
  if (in[0] == '\\' && length >= 2) return Produce(in[1], 2, ch, used, produced);
  return Produce(in[0], 1, ch, used, produced);
}

uint8_t cnv_ReadBackslashUtf8(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                              size_t* produced) {
  return SkipBackslash(cnv_ReadUtf8, in, length, ch, used, produced);
}

uint8_t cnv_ReadBackslashQp(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                            size_t* produced) {
  return SkipBackslash(cnv_ReadQp, in, length, ch, used, produced);
}

uint8_t cnv_ReadBackslashQpUtf8(const uint8_t* in, size_t length, uint16_t* ch, size_t* used,
                                size_t* produced) {
  return SkipBackslash(cnv_ReadQpUtf8, in, length, ch, used, produced);
}

uint8_t cnv_CheckPass(uint16_t* ch) { return kCnvDone; }

uint8_t cnv_CheckLatin1(uint16_t* ch) {
  // Matters when a transfer coding has replaced the Latin-1 reader: UTF-8 input can then hold
  // characters above 0xFF, and the first of them ends the conversion.
  if (*ch <= 0xFF) return kCnvDone;
  *ch = '?';
  return Fail(kCnvOutOfRepertoire, 0x0801);
}

size_t cnv_WriteUcs2(uint8_t* out, size_t room, uint16_t ch) {
  if (room < 2) return 0;
  out[0] = static_cast<uint8_t>(ch >> 8);
  out[1] = static_cast<uint8_t>(ch);
  return 2;
}

uint8_t cnv_ConvertCore(const uint8_t* input, size_t input_length, uint8_t* output,
                        size_t* out_length, size_t capacity, const CnvTable* table) {
  *out_length = 0;
  if (input == nullptr || input_length == 0 || output == nullptr) return Fail(kCnvNoData, 0x0001);
  if (capacity == 0) return Fail(kCnvOutputFull, 0x0002);
  size_t pos = 0;
  size_t written = 0;
  while (pos < input_length) {
    // Room for a character is required before each read, so the writer below has its 2 bytes. Text
    // converted up to this point stays in the output with its length, unlike after a reader or
    // checker failure.
    if (capacity - written < 2) return Fail(kCnvOutputFull, 0x0003);
    uint16_t ch = 0;
    size_t used = 0;
    size_t produced = 0;
    uint8_t r = table->reader(input + pos, input_length - pos, &ch, &used, &produced);
    if (r == kCnvDone && produced != 0) r = table->checker(&ch);
    // A refused character discards the whole result, so the caller does not get half a text
    // together with an error.
    if (r != kCnvDone) {
      memset(output, 0, written);
      *out_length = 0;
      return r;
    }
    // Moves on by at least one byte, so the loop ends even if a reader reports nothing taken.
    pos += used == 0 ? 1 : used;
    if (produced != 0) written += table->writer(output + written, capacity - written, ch);
    *out_length = written;
  }
  return kCnvDone;
}

uint8_t cnv_ConvertText(const uint8_t* input, size_t input_length, uint8_t source_set,
                        uint8_t coding, size_t output_size, uint8_t* output) {
  if (output == nullptr || output_size < 2) return Fail(kCnvNoData, 0x0010);
  // Sets the count to 0 first, so a refused character set or coding leaves an empty string.
  output[0] = 0;
  output[1] = 0;
  CnvTable table{nullptr, nullptr, cnv_WriteUcs2};
  switch (source_set) {
    case kCnvSetUcs2: table.reader = cnv_ReadUcs2; table.checker = cnv_CheckPass; break;
    case kCnvSetUtf8:
      table.reader = cnv_ReadUtf8;
      table.checker = cnv_CheckPass;
      // Adds the UTF-8 flag so that a further coding picks a reader that decodes both:
      // quoted-printable (4) becomes 6, backslash (16) becomes 18.
      coding |= kCnvCodingUtf8;
      break;
    case kCnvSetLatin1: table.reader = cnv_ReadLatin1; table.checker = cnv_CheckLatin1; break;
    default: return Fail(kCnvBadCharset, 0x0011);
  }
  switch (coding) {
    // With no coding the character set's own reader stays. Every other case replaces the reader
    // but keeps the checker, so the character set still decides which characters are accepted.
    case 0: break;
    case 2: table.reader = cnv_ReadUtf8; break;
    case 4: table.reader = cnv_ReadQp; break;
    case 6: table.reader = cnv_ReadQpUtf8; break;
    case 16: table.reader = cnv_ReadBackslash; break;
    case 18: table.reader = cnv_ReadBackslashUtf8; break;
    case 20: table.reader = cnv_ReadBackslashQp; break;
    case 22: table.reader = cnv_ReadBackslashQpUtf8; break;
    default: return Fail(kCnvBadCoding, 0x0012);
  }
  // The count field holds at most 0xFFFF characters.
  const size_t capacity = output_size - 2 < 0x1FFFE ? output_size - 2 : 0x1FFFE;
  size_t written = 0;
  const uint8_t r = cnv_ConvertCore(input, input_length, output + 2, &written, capacity, &table);
  // The count is in characters: 6 bytes written give 3. It is also stored after a failure, as 0 or
  // as the part that fitted.
  const size_t count = written / 2;
  output[0] = static_cast<uint8_t>(count >> 8);
  output[1] = static_cast<uint8_t>(count);
  return r;
}

int ucs2_HasWideScript(const uint8_t* text, size_t length) {
  if (text == nullptr || length == 0) return 2;
  // Steps by whole characters; an odd last byte is ignored.
  for (size_t i = 0; i + 1 < length; i += 2) {
    const unsigned c = static_cast<unsigned>(text[i] << 8 | text[i + 1]);
    if ((c >= 0x3000 && c <= 0x303F) || (c >= 0x0E00 && c <= 0x0E70) || (c >= 0x4E00 && c <= 0x9FAF)) {
      return 1;
    }
  }
  return 0;
}
