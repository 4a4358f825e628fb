// HMAC (RFC 2104) with SHA-1 and SHA-256 over OpenSSL's EVP_MAC.
#pragma once

#include <cstddef>

#include "platform/crypto/digest.h"

constexpr size_t kHmacSHA256Size = 32;

// The HMAC-SHA1 of data[0..length) under key[0..keyLength) into out (20
// bytes); 1 on success, 0 when it could not be made (out left unchanged).
int HmacSHA1(const void* key, size_t keyLength, const void* data, size_t length, unsigned char* out);
// The HMAC-SHA256 (RFC 4231) into out (32 bytes); 1 or 0 as above.
int HmacSHA256(const void* key, size_t keyLength, const void* data, size_t length, unsigned char* out);

// 1 when a[0..length) equals b[0..length), in a time that depends only on
// the length (OpenSSL's CRYPTO_memcmp); 0 otherwise.
int ConstantTimeEqual(const void* a, const void* b, size_t length);
