/*
 * Enciphers the password field of a network profile and reads it back. Both directions XOR the
 * text with a stream that KeyStream derives from the device key and the nonce kept in the field,
 * so a field opens only with the key that sealed it. Sealing works out the stream before it writes
 * the field, which leaves the stored value whole when a step fails.
 */
#include "handset_app/callsettings/password_seal.h"

#include <string.h>
#include <sys/random.h>

#include "platform/crypto/hmac.h"
#include "platform/devices/device_key.h"

namespace h323set {

namespace {

// Part of the HMAC input: with another label, fields already sealed would no longer open.
constexpr char kLabel[] = "handset profile password";

// The key stream for `nonce`; false without the device key.
bool KeyStream(const uint8_t* nonce, uint8_t out[kSealedPasswordMax]) {
  uint8_t key[plat::devices::kDeviceKeySize];
  if (!plat::devices::DeviceKey(key)) return false;
  // The label's terminating zero is left out: 24 characters and 2 nonce bytes make 26.
  uint8_t input[sizeof kLabel - 1 + kSealNonceSize];
  memcpy(input, kLabel, sizeof kLabel - 1);
  memcpy(input + sizeof kLabel - 1, nonce, kSealNonceSize);
  static_assert(kSealedPasswordMax <= kHmacSHA256Size, "one HMAC block covers the field");
  uint8_t mac[kHmacSHA256Size];
  const bool ok = HmacSHA256(key, sizeof key, input, sizeof input, mac) == 1;
  if (ok) memcpy(out, mac, kSealedPasswordMax);
  explicit_bzero(key, sizeof key);
  explicit_bzero(mac, sizeof mac);
  return ok;
}

}  // namespace

bool SealPassword(const char* text, uint8_t field[kPasswordFieldSize]) {
  const size_t n = strnlen(text, kPasswordFieldSize);
  if (n > kSealedPasswordMax) return false;
  if (n == 0) {
    memset(field, 0, kPasswordFieldSize);
    return true;
  }
  uint8_t nonce[kSealNonceSize];
  if (getrandom(nonce, sizeof nonce, 0) != static_cast<ssize_t>(sizeof nonce)) return false;
  uint8_t stream[kSealedPasswordMax];
  if (!KeyStream(nonce, stream)) return false;
  field[0] = kSealMarker;
  memcpy(field + 1, nonce, sizeof nonce);
  for (size_t i = 0; i < kSealedPasswordMax; ++i) {
    // Zeros pad the text to 11 characters, so a 4-character password fills the field like a longer
    // one.
    const uint8_t c = i < n ? static_cast<uint8_t>(text[i]) : 0;
    field[1 + kSealNonceSize + i] = c ^ stream[i];
  }
  explicit_bzero(stream, sizeof stream);
  return true;
}

bool OpenPassword(const uint8_t field[kPasswordFieldSize], char text[kPasswordFieldSize]) {
  memset(text, 0, kPasswordFieldSize);
  if (field[0] != kSealMarker) {
    memcpy(text, field, kPasswordFieldSize);
    return true;
  }
  uint8_t stream[kSealedPasswordMax];
  if (!KeyStream(field + 1, stream)) return false;
  for (size_t i = 0; i < kSealedPasswordMax; ++i)
    text[i] = static_cast<char>(field[1 + kSealNonceSize + i] ^ stream[i]);
  explicit_bzero(stream, sizeof stream);
  return true;
}

}  // namespace h323set
