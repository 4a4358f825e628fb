// Base64 (RFC 4648, the standard alphabet with '=' padding) over OpenSSL's
// EVP block coder.
#pragma once

#include <cstddef>
#include <string>

// The Base64 text of data[0..length).
std::string Base64Encode(const void* data, size_t length);
// The bytes of a Base64 text (white space allowed between groups); false
// when it is not Base64 (bad letter, bad length or padding).
bool Base64Decode(const std::string& text, std::string* out);
