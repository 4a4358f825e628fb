// The password field of a network profile (14 bytes) protected at rest:
// enciphered with the device key. A sealed field is the marker byte, a
// random 2-byte nonce and the 11 bytes of the text (zero-filled) XORed
// with a key stream of HMAC-SHA256(device key, label, nonce). An all-zero field is
// the empty password; any other field is clear text written by earlier
// software and is read as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace h323set {

inline constexpr size_t kPasswordFieldSize = 14;
inline constexpr size_t kSealedPasswordMax = 11;  // characters a sealed field holds
inline constexpr size_t kSealNonceSize = 2;
inline constexpr uint8_t kSealMarker = 0x80;

// Seals the text of `text` (up to its first 0 within 14 bytes) into
// `field`. False, with `field` untouched, for a text longer than 11
// characters or without a device key.
bool SealPassword(const char* text, uint8_t field[kPasswordFieldSize]);
// The clear text of a stored field into `text` (14 bytes, zero-filled).
// False (text empty) for a sealed field without the device key.
bool OpenPassword(const uint8_t field[kPasswordFieldSize], char text[kPasswordFieldSize]);

}  // namespace h323set
