// URL escaping of RFC 2396: every byte outside the unreserved set
// (letters, digits and "-_.!~*'()") becomes "%" and two upper-case hex
// digits; unescaping turns each "%" and two hex digits back into a byte.
#pragma once

#include <cstddef>

// 1 when the byte stands for itself in an escaped URL.
int UrlIsUnreserved(unsigned char c);
// The escaped length of text[0..length).
size_t UrlEscapedLength(const char* text, size_t length);
// Writes the escaped form of text[0..length) into out (UrlEscapedLength
// bytes, no terminator); returns the bytes written.
size_t UrlEscape(const char* text, size_t length, char* out);
// Unescapes a terminated text in place; a "%" not followed by two hex
// digits stays as it is. Returns the new length.
size_t UrlUnescapeInPlace(char* text);
