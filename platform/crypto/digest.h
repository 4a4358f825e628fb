// Message digests over OpenSSL's EVP: MD5 (RFC 1321) and SHA-1 (FIPS 180-1).
#pragma once

#include <cstddef>

constexpr size_t kDigestMD5Size = 16;
constexpr size_t kDigestSHA1Size = 20;

// The MD5 digest of data[0..length) into out (16 bytes); 1 on success, 0
// when the digest could not be made (out is then left unchanged).
int DigestMD5(const void* data, size_t length, unsigned char* out);
// The SHA-1 digest of data[0..length) into out (20 bytes); 1 or 0 as above.
int DigestSHA1(const void* data, size_t length, unsigned char* out);
