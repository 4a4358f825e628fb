/*
 * Translates 8-bit texts through 256-entry tables, measures how much room a text takes in another
 * coding, and picks the charset and encoding for exporting a 16-bit text. The three map functions
 * differ only in the table they hand to Map. Measuring goes character by character:
 * cnv_CountCodedLength adds up what cnv_CharCodedLength reports and stops at the first character
 * that is invalid or does not fit. The functions keep no state between calls.
 */
#include "handset_app/charset/cnv_maps.h"

#include "handset_app/charset/cnv.h"

namespace {

// The converters' error hook: records nothing.
void MapError(uint32_t) {}

// Translates byte by byte and remembers the highest result met: exact, approximated and exact
// again gives kCnvMapApproximated. On an early stop *out_length still tells how many bytes of
// `out` are valid.
uint8_t Map(const CnvMapEntry* table, const uint8_t* in, size_t in_length, uint8_t* out, size_t* out_length,
            size_t maximum) {
  if (out_length == nullptr) return kCnvNoData;
  *out_length = 0;
  if (in == nullptr || out == nullptr) {
    MapError(0x0001);
    return kCnvNoData;
  }
  uint8_t worst = kCnvMapExact;
  size_t written = 0;
  for (size_t i = 0; i < in_length; ++i) {
    const CnvMapEntry& e = table[in[i]];
    // Tested before the room, so an out-of-range character is reported as such even when the
    // output is already full.
    if (e.result == kCnvMapOutOfRange) {
      MapError(0x0002);
      *out_length = written;
      return kCnvMapOutOfRange;
    }
    if (written >= maximum) {
      *out_length = written;
      return kCnvOutputFull;
    }
    out[written++] = e.ch;
    if (e.result > worst) worst = e.result;
  }
  *out_length = written;
  return worst;
}

bool OneByteCoding(uint8_t c) { return c == 1 || c == 2 || c == 3 || c == 8 || c == 11; }

}  // namespace

size_t cnv_CheckTextLength(const uint8_t* text, size_t length) {
  if (text == nullptr || length == 0) {
    MapError(0x0010);
    return 0;
  }
  return length;
}

uint8_t cnv_AsciiToMmiText(const uint8_t* in, size_t in_length, uint8_t* out, size_t* out_length, size_t maximum) {
  return Map(kCnvAsciiToMmi, in, in_length, out, out_length, maximum);
}

uint8_t cnv_MmiTextToAscii(const uint8_t* in, size_t in_length, uint8_t* out, size_t* out_length, size_t maximum) {
  return Map(kCnvMmiToAscii, in, in_length, out, out_length, maximum);
}

uint8_t cnv_Gsm7ToAscii(const uint8_t* in, size_t in_length, uint8_t* out, size_t* out_length, size_t maximum) {
  return Map(kCnvGsmToAscii, in, in_length, out, out_length, maximum);
}

int cnv_CharCodedLength(const uint8_t* at, size_t available, uint8_t source, uint8_t kind, uint8_t target,
                        bool error, size_t* byte_length) {
  if (byte_length == nullptr) return 0;
  *byte_length = 0;
  if (at == nullptr || available == 0) return 0;
  size_t n = 0;
  if (kind == kCnvKindUintvar) {
    n = cnv_UintvarLength(at, available);
  } else if (kind == kCnvKindText) {
    if (OneByteCoding(source)) n = 1;
    else if (source == kCnvCodingUtf8Text) n = static_cast<size_t>(cnv_Utf8SequenceLength(at[0]));
    else MapError(0x0020);
  } else {
    MapError(0x0021);
  }
  // Covers an unknown kind or source coding, a bad lead byte and a character cut off by the end of
  // the text. Only the lead byte of a UTF-8 character is examined.
  if (n == 0 || n > available) return 0;
  if (error) {
    MapError(0x0022);
    return 0;
  }
  int units = 0;
  if (OneByteCoding(target)) units = 1;
  else if (target == kCnvCodingUcs2) units = 2;
  else {
    MapError(0x0023);
    return 0;
  }
  *byte_length = n;
  return units;
}

size_t cnv_CountCodedLength(const uint8_t* text, size_t byte_length, uint8_t source, uint8_t kind, uint8_t target,
                            bool error, size_t maximum) {
  if (text == nullptr) return 0;
  const bool bom = target == kCnvCodingUcs2Bom;
  if (bom) {
    target = kCnvCodingUcs2;
    // Sets the 2 bytes of the byte-order mark aside before counting. With a maximum of 8, three
    // ASCII characters fill the remaining 6 and the mark brings the result to 8.
    maximum = maximum >= 2 ? maximum - 2 : 0;
  }
  size_t count = 0, pos = 0;
  while (pos < byte_length) {
    size_t n = 0;
    const int units = cnv_CharCodedLength(text + pos, byte_length - pos, source, kind, target, error, &n);
    // `count` never passes `maximum`, so the unsigned subtraction cannot wrap. A 2-unit character
    // is left out whole when one unit remains.
    if (n == 0 || static_cast<size_t>(units) > maximum - count) break;
    count += static_cast<size_t>(units);
    pos += n;
  }
  // An empty result gets no byte-order mark.
  if (bom && count != 0) count += 2;
  return count;
}

int cnv_NeedsQuoting(uint8_t byte) {
  if ((byte < 0x20 && byte != '\t') || (byte >= 0x7F && byte <= 0xA0) || byte == '=') return 3;
  return 1;
}

int cnv_ChooseExportCoding(const uint8_t* counted, uint8_t* charset, uint8_t* encoding) {
  if (counted == nullptr || charset == nullptr || encoding == nullptr) {
    MapError(0x0030);
    return 1;
  }
  *charset = kCnvCodingLatin1;
  *encoding = kCnvExportPlain;
  // The mask drops bit 15: a count field of 80 05 means 5 characters.
  const size_t count = static_cast<size_t>((counted[0] & 0x7F) << 8 | counted[1]);
  for (size_t i = 0; i < count; ++i) {
    const uint16_t ch = static_cast<uint16_t>(counted[2 + 2 * i] << 8 | counted[3 + 2 * i]);
    uint8_t bytes[3];
    size_t n = 1;
    if (ch < 0x100) {
      bytes[0] = static_cast<uint8_t>(ch);
    } else {
      *charset = kCnvCodingUtf8Text;
      // The quoting test below looks at the encoded bytes: 0x20AC becomes E2 82 AC, and 0x82 lies
      // in 0x7F to 0xA0, so this character alone selects UTF-8 with quoted-printable.
      n = cnv_Ucs2CharToUtf8(ch, bytes, bytes + sizeof bytes);
    }
    for (size_t k = 0; k < n; ++k)
      if (cnv_NeedsQuoting(bytes[k]) == 3) *encoding = kCnvExportQuotedPrintable;
    // Neither choice is ever taken back, so once both are made the remaining characters cannot
    // change the result.
    if (*charset == kCnvCodingUtf8Text && *encoding == kCnvExportQuotedPrintable) break;
  }
  return 0;
}

int cnv_Ucs2Utf8Length(uint16_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3; }

size_t cnv_Ucs2CharToUtf8(uint16_t ch, uint8_t* out, const uint8_t* end) {
  const int n = cnv_Ucs2Utf8Length(ch);
  // Checked before the first byte is stored, so a character is written whole or not at all.
  if (out == nullptr || end == nullptr || end - out < n) return 0;
  if (n == 1) {
    out[0] = static_cast<uint8_t>(ch);
  } else if (n == 2) {
    out[0] = static_cast<uint8_t>(0xC0 | ch >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
  } else {
    out[0] = static_cast<uint8_t>(0xE0 | ch >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (ch >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
  }
  return static_cast<size_t>(n);
}

int cnv_Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  MapError(0x0040);
  return 0;
}

size_t cnv_UintvarLength(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr) return 0;
  // Bit 7 marks that another byte follows: 81 00 has length 2, while 81 alone has no end and gives
  // 0.
  for (size_t i = 0; i < length; ++i)
    if ((bytes[i] & 0x80) == 0) return i + 1;
  return 0;
}
