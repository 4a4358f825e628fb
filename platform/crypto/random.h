// Random bytes from a deterministic random bit generator (OpenSSL 3's
// HASH-DRBG over SHA-256), seeded from the library's entropy source.
#pragma once

#include <cstddef>

// Fills out[0..length) with generator output; 1 on success, 0 when the
// generator could not be had (out is then left unchanged).
int RandomBytes(void* out, size_t length);
