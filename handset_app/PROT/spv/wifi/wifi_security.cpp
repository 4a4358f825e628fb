#include "handset_app/PROT/spv/wifi/wifi_security.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kKeyMax = 64;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

size_t HexLengthOf(int type) {
  switch (type) {
    case 1: return 10;
    case 2: return 26;
    case 3:
    case 5: return 64;
    case 4:
    case 6: return 32;
    default: return 0;
  }
}

// The cipher and AKM bits of one suite (OUI and type) of the given OUI.
uint8_t CipherBit(const uint8_t* suite, const uint8_t oui[3]) {
  if (std::memcmp(suite, oui, 3) != 0) return 0;
  return suite[3] == 2 ? kWifiPrivTkip : suite[3] == 4 ? kWifiPrivCcmp : 0;
}
uint8_t AkmBit(const uint8_t* suite, const uint8_t oui[3]) {
  if (std::memcmp(suite, oui, 3) != 0) return 0;
  return suite[3] == 1 ? kWifiPrivAkm8021x : suite[3] == 2 ? kWifiPrivAkmPsk : 0;
}

// Pairwise suites from `pairwise` (count's low byte at pairwise - 2), then
// the AKM suites; only what lies inside the element's data is read.
uint8_t Suites(const uint8_t* data, size_t len, size_t count_at, const uint8_t oui[3]) {
  uint8_t bits = 0;
  if (count_at + 2 > len) return bits;
  const size_t pairwise = data[count_at];
  const size_t first = count_at + 2;
  if (pairwise > 0 && first + 4 <= len) bits |= CipherBit(data + first, oui);
  const size_t akm_count_at = first + 4 * pairwise;
  if (akm_count_at + 2 + 4 <= len && data[akm_count_at] > 0) bits |= AkmBit(data + akm_count_at + 2, oui);
  return bits;
}

}  // namespace

int wifi_wlcd_parse_key(const char* key, int type, uint8_t* out, int* length, int* key_is_text, int format) {
  if (key == nullptr || key[0] == '\0' || out == nullptr || length == nullptr || key_is_text == nullptr) return -1;
  const size_t n = strnlen(key, kKeyMax + 1);
  if (format == 0) {
    if (n > kKeyMax) return -1;
    std::printf("Key type is ASCII\n");
    std::memcpy(out, key, n);
    out[n] = 0;
    *length = static_cast<int>(n);
    *key_is_text = 1;
    return 0;
  }
  std::printf("Key type is HEX\n");
  if (n != HexLengthOf(type)) {
    std::printf("%s() : Invalid key length.\n", "wifi_wlcd_parse_key");
    return -1;
  }
  for (size_t i = 0; i < n; i += 2) {
    const int hi = HexDigit(key[i]), lo = HexDigit(key[i + 1]);
    if (hi < 0 || lo < 0) return -1;
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  *length = static_cast<int>(n / 2);
  *key_is_text = 0;
  return 0;
}

uint8_t wifi_ParseWpaIeFlags(const uint8_t* ies, size_t size, uint8_t flags) {
  static constexpr uint8_t kRsnOui[3] = {0x00, 0x0F, 0xAC};
  static constexpr uint8_t kWpaOui[3] = {0x00, 0x50, 0xF2};
  size_t at = 0;
  while (ies != nullptr && at + 2 <= size) {
    const uint8_t id = ies[at], len = ies[at + 1];
    if (id == 0 && len == 0) break;
    if (at + 2 + len > size) break;  // an element running past the list
    const uint8_t* data = ies + at + 2;
    if (id == 48 && len >= 6 && std::memcmp(data + 2, kRsnOui, 3) == 0) {
      flags |= kWifiPrivRsn;
      flags |= Suites(data, len, 6, kRsnOui);
    } else if (id == 221 && len >= 4 && std::memcmp(data, kWpaOui, 3) == 0 && data[3] == 1) {
      flags |= kWifiPrivWpa;
      flags |= Suites(data, len, 10, kWpaOui);
    }
    at += 2 + len;
  }
  return flags;
}
