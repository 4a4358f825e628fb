/*
 * Escapes and unescapes URL text byte by byte, with UrlIsUnreserved deciding both the measured
 * length and the written form so that the two agree.
 */
#include "platform/browserkit/url_escape.h"

#include <cstring>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int UrlIsUnreserved(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return 1;
  // strchr also finds the terminator, so a zero byte must be ruled out first.
  return c != '\0' && std::strchr("-_.!~*'()", c) != nullptr;
}

size_t UrlEscapedLength(const char* text, size_t length) {
  size_t total = 0;
  // "a b" counts 1 + 3 + 1 = 5, for "a%20b".
  for (size_t i = 0; i < length; ++i) total += UrlIsUnreserved(static_cast<unsigned char>(text[i])) ? 1 : 3;
  return total;
}

size_t UrlEscape(const char* text, size_t length, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (UrlIsUnreserved(c)) {
      out[n++] = static_cast<char>(c);
    } else {
      out[n++] = '%';
      out[n++] = kHex[c >> 4];
      out[n++] = kHex[c & 15];
    }
  }
  return n;
}

size_t UrlUnescapeInPlace(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0';) {
    // in[2] is read only if in[1] is a hex digit, so a text ending in "%" is not overrun. Output
    // is not scanned again: "%2541" becomes "%41".
    if (in[0] == '%' && HexValue(in[1]) >= 0 && HexValue(in[2]) >= 0) {
      *out++ = static_cast<char>(HexValue(in[1]) * 16 + HexValue(in[2]));
      in += 3;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  // "%00" writes a zero byte, so this length can exceed what strlen finds.
  return static_cast<size_t>(out - text);
}
