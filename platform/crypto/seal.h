// Secrets sealed for storage: AES-256-GCM under a 32-byte key with a fresh
// 12-byte nonce, kept as Base64 text of nonce, ciphertext and 16-byte tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kSealKeySize = 32;

// The sealed text of plain, bound to aad; empty when it could not be made.
std::string SealText(const uint8_t key[kSealKeySize], const std::string& plain, const std::string& aad);
// true and plain when sealed opens under key and aad (its tag checked);
// false, plain untouched, otherwise.
bool OpenSealedText(const uint8_t key[kSealKeySize], const std::string& sealed, const std::string& aad,
                    std::string* plain);
