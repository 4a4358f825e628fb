/*
 * Holds a pushed document in stored objects until its code has been checked, then maps it and
 * deletes those objects. ProvDocumentArrived stores the bytes and, by the first character of the
 * security entry, either commits at once or activates the browser so that a PIN can be entered.
 * ProvCommitDocument runs ProvCheckMac first, and only a result other than 0 leads on to
 * ProvMapBytes, the clearing and the events.
 */
#include "handset_app/browser/net/provisioning/prov_commit.h"

#include <cstring>

#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/net/provisioning/prov_map.h"
#include "handset_app/browser/net/provisioning/prov_objects.h"
#include "platform/crypto/hmac.h"

namespace {

constexpr size_t kDigest = 20;

ProvCommitHooks& Hooks() {
  static ProvCommitHooks hooks;
  return hooks;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 255;
}

// Clears a secret before its buffer goes.
void Wipe(std::string* s) {
  // The volatile pointer keeps the compiler from dropping these writes as stores to memory that is
  // never read again.
  volatile char* p = s->empty() ? nullptr : &(*s)[0];
  for (size_t i = 0; p != nullptr && i < s->size(); ++i) p[i] = 0;
  s->clear();
}

// Its destructor runs on each return of ProvCheckMac after the method character is read, so an
// early exit clears both strings too.
struct WipeOnExit {
  std::string* a;
  std::string* b;
  ~WipeOnExit() {
    Wipe(a);
    Wipe(b);
  }
};

}  // namespace

void ProvInstallCommitHooks(const ProvCommitHooks& hooks) { Hooks() = hooks; }

void ProvMacTextToBytes(const std::string& text, uint8_t out[20]) {
  size_t at = 0;
  for (size_t i = 0; i < kDigest; ++i) {
    if (at >= text.size()) {
      out[i] = 0;
      continue;
    }
    if (at + 1 >= text.size()) {
      out[i] = 0;
      at += 1;
      continue;
    }
    // The sum is cut to one byte: "1A" gives 16 + 10 = 26, while "1G" gives 16 + 255 = 271, stored
    // as 15.
    out[i] = static_cast<uint8_t>(HexValue(text[at]) * 16 + HexValue(text[at + 1]));
    at += 2;
  }
}

int ProvDocumentPending() { return ProvObjectExists(kProvSecKey) ? 1 : 0; }

// The first character of the security entry picks the key: '0' the network PIN, '1' the user PIN,
// '2' the network PIN followed by the user PIN. With '3' the PIN carries its own check digits and
// the stored MAC is not read.
int ProvCheckMac(const char* pin) {
  std::string sec;
  if (ProvObjectRead(kProvSecKey, &sec) != 0 || sec.empty()) return 0;
  const char method = sec[0];
  std::string key, networkPin;
  WipeOnExit wipe{&key, &networkPin};
  std::string document;
  const size_t pinLength = pin != nullptr ? std::strlen(pin) : 0;

  if (method == '0' || method == '1' || method == '2') {
    if (method == '0' || method == '2') {
      if (ProvObjectReadBytes(kProvNetworkPinKey, &networkPin) != 0) return 0;
      // A text object ends in its terminator, which is no part of the key.
      if (!networkPin.empty() && networkPin.back() == '\0') networkPin.pop_back();
      if (networkPin.size() > kProvNetworkPinMax) return 0;
      // A document pushed with the network PIN is never checked against an
      // empty one.
      if (networkPin.empty()) return 0;
      key = networkPin;
    }
    if (method == '1' || method == '2') {
      if (pinLength > kProvUserPinMax) return 0;
      key.append(pin != nullptr ? pin : "", pinLength);
    }
    std::string mac;
    if (ProvObjectRead(kProvMacKey, &mac) != 0 || mac.size() > kProvMacTextMax) return 0;
    std::string body;
    if (ProvObjectReadBytes(kProvMessageKey, &body) != 0) return 1;
    uint8_t digest[kDigest], expected[kDigest];
    if (!HmacSHA1(key.data(), key.size(), body.data(), body.size(), digest)) return 0;
    ProvMacTextToBytes(mac, expected);
    return ConstantTimeEqual(digest, expected, kDigest);
  }
  if (method == '3') {
    // An entry longer than the user PIN's room is refused.
    if (pinLength == 0 || pinLength > kProvUserPinMax) return 0;
    if (pinLength > 8 && pinLength % 2 == 1) return 0;
    // Eight characters split into a key of four and four check digits. At the longest PIN, 40,
    // half is 20, just the digest's length, so digest[i] below stays in range.
    const size_t half = pinLength / 2;
    key.assign(pin, half);
    const std::string digits(pin + half, half);
    std::string body;
    if (ProvObjectReadBytes(kProvMessageKey, &body) != 0) return 1;
    uint8_t digest[kDigest];
    if (!HmacSHA1(key.data(), key.size(), body.data(), body.size(), digest)) return 0;
    std::string made(half, '0');
    // A digest byte of 47 gives the digit '7'.
    for (size_t i = 0; i < half; ++i) made[i] = static_cast<char>('0' + digest[i] % 10);
    return ConstantTimeEqual(made.data(), digits.data(), half);
  }
  return 0;
}

void ProvClearDocument() {
  ProvObjectDelete(kProvMessageKey);
  ProvObjectDelete(kProvMacKey);
  ProvObjectDelete(kProvSecKey);
}

int ProvCommitDocument(const char* pin) {
  if (ProvCheckMac(pin) == 0) return 0;
  std::string body;
  if (ProvObjectReadBytes(kProvMessageKey, &body) == 0) {
    ProvMapBytes(reinterpret_cast<const uint8_t*>(body.data()), body.size(), ProvOrigin::kAuthenticated);
  }
  ProvClearDocument();
  EventPostEx(kProvEventClass, kProvEventCode, 0);
  if (Hooks().ProvisioningPageCurrent()) EventPostGoUrl(kProvUrlHome);
  return 1;
}

int ProvDocumentArrived(const uint8_t* document, size_t length, const char* pin) {
  ProvObjectWriteBytes(kProvMessageKey, std::string(reinterpret_cast<const char*>(document), document != nullptr ? length : 0));
  std::string sec;
  // Without a security entry the document stays stored and is not applied.
  if (ProvObjectRead(kProvSecKey, &sec) != 0 || sec.empty()) return 1;
  if (sec[0] == '1' || sec[0] == '2' || sec[0] == '3') {
    if (pin != nullptr) return ProvCommitDocument(pin);
    browser_DevOps().DevActivate(0);
    return 1;
  }
  if (sec[0] == '0') ProvCommitDocument(nullptr);
  return 1;
}
